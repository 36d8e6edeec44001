#pragma once
// The mesh a commit puts in place of the target: the kept source patch at its pasted positions, the
// target faces that remain, and the stitch that closes the gap between them, joined into one mesh.
//
// Reads what the painting pipeline leaves: source patch faces' kept_, source vertices' pasted_point_,
// paint_value_ and stitch_index_; target faces' in_patch_ and kept_ (a face remains when it is outside
// the patch or kept), target vertices' in_patch_, paint_value_ and stitch_index_; the stitch's points
// and faces. A corner whose stitch_index_ is set stands for that stitch vertex; any other corner must
// pass its side's paint test (see CommitMergeCounts) to stand for itself.

#include "mesh/MeshSrc.h"
#include "mesh/MeshTgt.h"
#include "mesh/StitchMesh.h"

// What a merge left out.
struct CommitMergeCounts {
    int refused_ = 0;         // faces the mesh library refused (they would make an edge or vertex non-manifold)
    // Faces with a corner that stands for no vertex: a stitch index out of range, or a vertex that the
    // paint neither takes from its side (source: paint_value_ at least 0; target: outside the patch or
    // paint_value_ below 0) nor replaces by a stitch vertex.
    int missing_corner_ = 0;
    // Faces two of whose corners stand for one vertex: the seam shares one point among border vertices
    // at the same parameter point (a face of zero size in a scan), so the face has no area left. They
    // are left out quietly; their neighbours meet across them.
    int collapsed_ = 0;
};

// Builds the new target mesh into out (emptied first; pass a freshly built MeshTgt). Faces in three runs,
// each with its corners in its own order (orientation kept): the kept faces of the source patch
// (patch_.faces_ order), the remaining target faces (index order), the stitch faces (index order).
// Vertices in three runs in the same order (source patch vertices in patch_.vertices_ order at
// pasted_point_, target vertices in index order at their points, stitch vertices in index order), each
// only when an added face uses it. out gets tgt's frame_ (it lies in the target's normalised frame, so a
// save writes it in the loaded file's coordinates), face and vertex normals, and every other member
// and record at its default.
//
// Faces that do not fit are left out and counted (counts, when given), with one line on standard error:
// those the mesh library refuses, and those it would end the program on (face_fits, mesh/FaceFit.h);
// the merge goes on. A face two of whose corners stand for one vertex is left out and counted as
// collapsed, without a line. Returns false when stitch has no vertex (nothing to commit; no line), or, with a
// line on standard error, when a used position is not finite or no face could be added; out then holds
// no result and the caller keeps its target.
bool merge_commit(const MeshSrc& src, const MeshTgt& tgt, const StitchMesh& stitch, MeshTgt& out,
                  CommitMergeCounts* counts = nullptr);
