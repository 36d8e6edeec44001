#pragma once
// The stitch of the painting pipeline: the gap in the parameter square between the border of the kept
// source region (source faces with kept_) and the border of the remaining target (target faces outside
// the patch or with kept_) is triangulated with Triangle ("zpq30YQ") and lifted into the StitchMesh,
// relaxed, and given the normals the target view draws around the seam. The commit then joins the
// kept source faces, the remaining target faces and the StitchMesh through stitch_index_.
//
// Plain C++ over the mesh records and the textures' CPU copies; the settings come in as arguments.

#include "paint/CoveredLookup.h"

#include "mesh/MeshSrc.h"
#include "mesh/MeshTgt.h"
#include "mesh/StitchMesh.h"

#include <RAVLO/TextureObjectCPU.h>
#include <RAVLO/Vector.h>

#include <functional>
#include <vector>

// The offset field at a point of the parameter square (bilinear sample of the solver's level 0 f).
typedef std::function<RAVLO::Vector3f(const RAVLO::Vector2f& uv)> OffsetLookup;

// What the stitch reads besides the meshes. The lookups place the new points Triangle inserts.
struct StitchInput {
    const RAVLO::TextureObject3f* paint_ = nullptr;  // paint texture's CPU copy (nearest red); required
    PositionLookup source_;  // the deformed source patch (textureSrc_, alpha its coverage); required
    PositionLookup target_;  // the target patch (textureTgt_ with its coverage); required
    OffsetLookup offset_;    // the offset field; empty: zero
    bool membrane_test_ = false;  // painted new points take the offset alone (g_dbg_test_membrane)
    int post_smoothing_iter_ = 2;  // relaxation passes (post_smoothing_iter); none when 0 or less
};

// The lookups over RGBA textures: source and target positions with alpha as coverage
// (covered_lookup), the offset field bilinear (its xyz). The textures must outlive the input.
StitchInput stitch_input(const RAVLO::TextureObject3f& paint, const RAVLO::TextureObject4f& source,
                         const RAVLO::TextureObject4f& target, const RAVLO::TextureObject4f& offset,
                         bool membrane_test, int post_smoothing_iter);

// Rebuilds stitch from the current flags. Needs: extract_paint_boundary after the last paint or patch
// change (paint_value_, kept_ on both patches), pasted_point_ of the painted source vertices and
// pasted_normal_ of the kept source faces (the offset field), face normals of the target mesh.
//
// stitch_index_ of both patches' vertices is reset, then set on the vertices of the two borders. Border
// edges: a source patch edge between a kept and an existing non-kept face (a missing face next to a
// kept one counts as kept: the source's own border carries over); a target patch edge between a
// remaining and a removed face, a missing face counting as remaining (the band closes along the
// target's border). Border vertices with the same uv_ become one point of the triangulation. Holes:
// the uv centroid of every kept border face with positive area in the parameter plane (every source
// border loop must get one), and on the remaining side of every target border edge (the centroid of a
// remaining patch face with positive area, else a point just across the edge from the removed face),
// so islands of remaining target inside the paint stay open; hole points outside the border points'
// convex hull are left out (the triangulation call drops them). New points take source + offset where the
// paint is above 0.5 and the source covers them, else the target where it covers them, else the source
// plus offset, else the mean of their placed neighbours. Then post_smoothing_iter passes, the stitch
// normals (face, vertex, and at border points the mean with the adjoining kept or remaining faces), and
// pasted_normal_ (source) and stitched_normal_ (target) of every patch vertex, recomputed where a face
// touches the seam.
//
// No source face kept: stitch emptied (so no earlier stitch outlives its paint), true. Returns false,
// with one line on standard output saying why, stitch emptied and every stitch_index_ -1, when: a
// border point's position or parameter point is not finite; a source border loop has no face to put its hole in (all
// folded); two border segments cross or touch away from their shared ends (checked before Triangle
// runs, which cannot close such a gap and can crash on it; the message then is the one below);
// Triangle fails; or the band does not close along the borders (Triangle added points on the border
// segments, as crossing borders make it do, or filled a region that should stay open). No non-finite
// value is stored in stitch.
bool stitch_patches(MeshSrc& src, MeshTgt& tgt, StitchMesh& stitch, const StitchInput& input);
