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
    PositionLookup source_texel_;  // the texel of textureSrc_ under a point (the sheet it shows); empty: none
    PositionLookup target_;  // the target patch (textureTgt_ with its coverage); required
    OffsetLookup offset_;    // the offset field; empty: zero
    bool membrane_test_ = false;  // painted new points take the offset alone (g_dbg_test_membrane)
    int post_smoothing_iter_ = 2;  // relaxation passes (post_smoothing_iter); none when 0 or less
};

// The lookups over RGBA textures: source and target positions with alpha as coverage
// (covered_lookup), the source's texel under a point, the offset field bilinear (its xyz). The textures
// must outlive the input.
StitchInput stitch_input(const RAVLO::TextureObject3f& paint, const RAVLO::TextureObject4f& source,
                         const RAVLO::TextureObject4f& target, const RAVLO::TextureObject4f& offset,
                         bool membrane_test, int post_smoothing_iter);

// Rebuilds stitch from the current flags. Needs: extract_paint_boundary after the last paint or patch
// change (paint_value_, kept_ on both patches), pasted_point_ of the painted source vertices and
// pasted_normal_ of the kept source faces (the offset field), face normals of the target mesh, and the
// target's seed_face_ (the picked point's face).
//
// stitch_index_ of both patches' vertices is reset, then set on the vertices of the two borders. Border
// edges: a source patch edge between a kept and an existing non-kept face (a missing face next to a
// kept one counts as kept: the source's own border carries over); a target patch edge between a
// remaining and a removed face, a missing face counting as remaining (the band closes along the
// target's border). Border vertices with the same uv_ become one point of the triangulation.
//
// Before Triangle runs, the two regions are pulled back until their borders nest in the parameter
// square, where a map folds or the target runs into the kept region (kept_ is rewritten on both
// patches, and a target vertex that only remaining faces use gets a paint value below 0, so the
// commit and the drawing follow):
//   - the removed target region is the part of the paint's on one sheet of the target map: grown over
//     the target's edges, through removed faces that keep the map's orientation, from the faces under
//     the kept source faces (of those under each, the one nearest its pasted centroid); removed turned
//     faces stay removed only where the region surrounds them; of two removed faces over the same
//     place, or a removed face under a remaining neighbour of the region, the one farther from the
//     picked point gives its face back;
//   - kept source faces go back where they are turned over in the source map on the kept region's
//     border, where their target face under them went back, where a part of the kept region has no
//     target face under it, and where a border segment of theirs crosses another or a target border
//     segment lies inside them; of two crossing target segments the one farther from the picked point
//     gives its removed face back;
//   - the band is then the region whose winding (kept faces on the right of their border, removed
//     faces on the left of theirs) is 1; where Triangle's band with the hole points off it ("zpq30YQ")
//     does not close along every segment, the band of the border points alone without holes
//     ("zpq30YYQ", no point on a segment) is tried, and the faces along segments it does not close
//     along are pulled back too, a bounded number of times;
//   - a band that closes but runs a side of a triangle along an edge of a face that stays (a kept
//     source face, a remaining target face, laid under the band by a fold) pulls the borders back
//     round that side's two points and is built again, within the same bound;
//   - a hole of the source scan that the kept region takes only in part goes back whole.
// Holes are the uv centroids of kept border faces with positive area and points on the remaining side
// of the target border, each only where the winding says it lies off the band. New points take the
// deformed source (the source patch face under them nearest in space to the source texture's texel
// there, the sheet the offset field was solved for; without one, the face nearest the kept region)
// plus the offset where the paint is above 0.5 and the source covers them, mixed toward the target
// (the removed face under them nearest the picked point) across the band by their distances to the
// two borders; else the target, else the source plus offset, else the mean of their placed
// neighbours. Then
// post_smoothing_iter passes, the stitch normals (face, vertex, and at border points the mean with the
// adjoining kept or remaining faces), and pasted_normal_ (source) and stitched_normal_ (target) of every
// patch vertex, recomputed where a face touches the seam.
//
// No source face kept: stitch emptied (so no earlier stitch outlives its paint), true. Returns false,
// with one line on standard output saying why and what helps, stitch emptied and every stitch_index_ -1,
// when: a patch vertex's parameter point or a border point's position is not finite; nothing of the
// kept region is left once the borders nest; or the band does not close along the borders. No
// non-finite value is stored in stitch.
bool stitch_patches(MeshSrc& src, MeshTgt& tgt, StitchMesh& stitch, const StitchInput& input);
