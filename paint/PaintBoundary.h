#pragma once
// The paint boundary step of the painting pipeline, on the CPU over the mesh records: paint values on
// both patches, which source faces are taken over and which target faces remain (kept_), where the
// paint boundary crosses the source patch's edges, and the closed loops those crossings form.
//
// The painting mode calls extract_paint_boundary after every change of the paint and after every move
// of the target patch; reset_paint_records when it resets. Nothing here draws or reads GL.

#include "paint/PaintBoundaryLoop.h"

#include "mesh/MeshSrc.h"
#include "mesh/MeshTgt.h"

#include <RAVLO/TextureObjectCPU.h>

#include <vector>

// The whole step. paint: the paint texture's CPU copy (current, width_ * height_ texels). Writes, on the
// patch lists only:
//   - both patches: vertex, edge and face paint_value_ (sample_vertex_paint, sample_edge_face_paint);
//   - source faces: kept_ where all ten samples are painted; target faces: kept_ where none is;
//   - source edges: paintBoundary_crossed_ where exactly one end is painted, visited_, and on crossed
//     edges crossing_uv_ and crossing_point_ (the zero of the end values' linear interpolation, in uv
//     and between the source mesh's own points);
//   - loops: replaced by the closed loops of crossed edges, in the order of their first edge in the
//     source patch's edges_, each oriented with the painted side on its left in uv and resampled to its
//     own point count.
// An empty patch leaves its part empty; no crossed edge leaves loops empty. Never fails.
void extract_paint_boundary(MeshSrc& src, MeshTgt& tgt, const RAVLO::TextureObject3f& paint,
                            std::vector<PaintBoundaryLoop>& loops);

// The loops again, round the kept faces as they stand (after the stitch gave some back where a map
// folds): a source patch vertex that is no corner of a kept face and was painted takes the value of
// unpainted paint (-0.5), then the crossings and the loops as above. The paint texture, the edge and
// face samples and kept_ are not touched. Never fails.
void trace_round_kept_faces(MeshSrc& src, std::vector<PaintBoundaryLoop>& loops);

// Kept source faces on a sheet the source position texture does not show: where the source map folds,
// the texture holds one sheet over each place (the seed's, drawn last), and the offset field, which
// takes its boundary values from it, can move only that sheet onto the target. A kept face whose
// deformed centroid lies farther from the texel under its parameter centroid than twice its corners'
// spread plus a texel, at the face's own scale from the square to space, goes back (kept_ false).
// Faces over uncovered texels stay. Returns how many went back. source: the source position
// texture's CPU copy (deformed positions, alpha 1 where covered).
int unkeep_hidden_faces(MeshSrc& src, const RAVLO::TextureObject4f& source);

// Crossing flags and points of every source patch edge from the vertices' paint_value_ (visited_
// cleared); returns the crossed edges in edges_ order.
std::vector<int> find_paint_crossings(MeshSrc& src);

// The loops through the crossed edges (find_paint_crossings' result), oriented and resampled. The walk
// goes from a crossed edge into a face and on to the next crossed side of that face, and only counts
// edges of the current patch (in_patch_) as crossed, so flags left on edges outside it by an earlier
// patch are never followed.
void trace_paint_boundary(MeshSrc& src, const std::vector<int>& crossed, std::vector<PaintBoundaryLoop>& loops);

// Back to no paint: on every source vertex stitch_index_ -1 and paint_value_ 0; every source face
// kept_ and visited_ false; every source edge without crossing (flags false, crossing points zero);
// every target vertex paint_value_ 0 and stitch_index_ -1; the target patch faces kept_ false. The
// source and the target vertices are cleared whole, not only along the patch lists, so this is sound
// also after another reset has emptied those lists.
void reset_paint_records(MeshSrc& src, MeshTgt& tgt);
