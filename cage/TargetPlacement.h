#pragma once
// Carrying the source patch onto the target: the deformed cage fit, the patch evaluated in the deformed
// cage, and the check that the placed patch lies on the target. The target mode's update and the
// window-free placement of the tests and the lasso sweep both go through place_on_target.

#include "cage/CageGenMesh.h"

#include <RAVLO/TextureObjectCPU.h>
#include <RAVLO/Vector.h>

#include <initializer_list>
#include <string>

class GCMesh;
class MeshSrc;
class MeshTgt;

// Trial placements at other scales of the target map, which tell a refusal's line whether scaling the
// map helps at this pick: the target map over coverage at the scale times a factor, the fit, the
// evaluation and the check, printing nothing. tgt is the target of the placements it serves; after a
// round of trials its map is put back at its own scale.
class ScaleTrial {
public:
    ScaleTrial(MeshTgt& tgt, const RAVLO::TextureObjectCPU<RAVLO::Vector4f>& coverage) : tgt_(tgt), coverage_(coverage) {}
    // Whether the patch lies on the target with the map's scale times one of factors (tried in
    // order, up to the first that does). Leaves tgt's map as it was; the cage, gcMesh and the patch's
    // deformed positions hold the last trial's (the caller puts back its own).
    bool lies_on_at(std::initializer_list<float> factors, MeshSrc& src, CageGenMesh& cage, GCMesh& gcMesh,
                    const CageGenMesh::Settings& settings);
    // Whether the coverage holds (0.5, 0.5), where the source patch's seed lies: else no pick at any
    // scale finds a target patch (the source patch must be lassoed again).
    bool covers_seed() const;

private:
    MeshTgt& tgt_;
    const RAVLO::TextureObjectCPU<RAVLO::Vector4f>& coverage_;
};

// Deformed steps 1 and 2 (CageGenMesh::make_deformed with the settings), the deformed cage's face data
// (GCMesh::init_deformed), the patch moved into it (MeshSrc::compute_gc_deform), then patch_off_target.
// Needs: src's patch with its Green coordinates in gcMesh's original cage; tgt's patch with its map
// and kd-tree. True with the patch placed. False, after one line on standard output saying why and
// what helps, when the fit refuses or the placed patch does not lie on the target: the cage's target
// frames and gradients, gcMesh's deformed cage and the patch's deformed positions and normals are then
// those of the last placement that succeeded (none: zero positions, as after the target mode's
// reset). With trial (for the same tgt), a line advises scaling the target map only where a trial at
// that scale lies on the target, else another place (or a new lasso, where the footprint leaves out
// the seed); without, it advises the scale as if it helped.
bool place_on_target(MeshSrc& src, const MeshTgt& tgt, CageGenMesh& cage, GCMesh& gcMesh,
                     const CageGenMesh::Settings& settings, ScaleTrial* trial = nullptr);

// How far a placed patch vertex may lie from the target's surface: its own height over the plane of
// the source patch's border loop times scale (the fit keeps the patch's shape against its border, so
// a dome placed on a flat target stands as high as it stood over its border), plus OFF_TARGET_ROOM of
// the placed patch's size (scale times the source patch's bounding-box diagonal). Fixed from the lasso
// sweep over the sample meshes: sound placements stay within it, and the placements a fold of the
// target map or a cage that keeps a shape the target does not have carried off lie beyond it.
constexpr float OFF_TARGET_ROOM = 0.3f;

// The shape of the placed patch against the target, over a coarse triangulation of it (the patch
// vertices nearest in the map to the points of a SHAPE_GRID x SHAPE_GRID grid over the parameter
// square, two triangles a grid cell) with the nearest points of its corners on the target (and the
// target's normal there, by its faces' winding):
// - area: the placed triangles' area over the area the patch's size gives (scale squared times the
//   source triangles' area); at least MIN_PLACED_AREA, else the fit collapsed the patch toward a point;
// - facing: the placed triangles' area turned toward the target's normal (each one's area times the
//   cosine between its normal and the target's), over their area; at least 0, else most of the patch
//   lies turned over (mirrored), facing against the target;
// - cover_own: the area the nearest points span (signed by the target's normal) over the placed
//   triangles' area times facing_source, the share of the source triangles' area that their
//   projection onto the plane of the border loop keeps (a dome flattened onto its base covers only its base); at least
//   MIN_COVER_OWN, else the patch stands beside a part of the target narrower than itself (every point
//   near a thin part is near it, but their nearest points crowd onto its near side);
// - sunk: the median over the corners of how far below the target a corner lies (its signed
//   height over the target at its nearest point) beyond what its own depth under the border plane,
//   times scale, puts it, over the placed size; at most MAX_SUNK.
// facing and cover_own are judged only where facing_source is at least MIN_FACING_SOURCE: a source
// patch that curls round has no one side to face nor a base to cover.
// Fixed from the lasso sweep's placements on the six sample pairs that the distances pass and from
// hand-made bad placements (see test_target_placement.cpp): sound placements span at least 0.044 of
// their area; a sheet beside a cylinder of 0.4 of its width spans 0.54 of its own, where a disk wrapped
// round it spans 1.0 (about 5% of the sweep's placements lie below 0.6 too: such sheets beside the
// bunny's ears or the cow's legs, their nearest points on one side of the part); the sweep's
// placements lie at most 0.23 of their size under the target, a patch sunk by 0.29 is refused; and
// more than half of the patch facing against the target is a mirror (it would be stitched in with its
// faces turned against the target's).
constexpr int SHAPE_GRID = 16;
constexpr float MIN_PLACED_AREA = 0.02f;
constexpr float MIN_FACING_SOURCE = 0.5f;
constexpr float MIN_COVER_OWN = 0.6f;
constexpr float MAX_SUNK = 0.25f;

// The placed patch's shape measures (see above); NaN where undefined (no area to divide by), which
// fails them.
struct PlacedShape {
    float area = 0.0f;
    float facing = 0.0f;
    float facing_source = 0.0f;
    float cover_own = 0.0f;
    float sunk = 0.0f;
};

// Why the placed patch (the gc_data.point_deformed_ of src's patch vertices) does not lie on tgt's
// surface, empty when it does, without the advice (the line's end, after ": "): each placed vertex's
// distance to the target near tgt's patch against the room above, then the shape measures. scale: the
// target length of a unit source length (src.uv_scale_ / tgt.uv_scale_). Empty for an empty source
// patch; every placed vertex off when the target patch has no face. shape, when given, receives the
// shape measures where the distances pass.
std::string patch_off_target_reason(const MeshSrc& src, const MeshTgt& tgt, float scale, PlacedShape* shape = nullptr);
// The advice of an off-target refusal: to shrink the patch when that helps, else another place.
std::string off_target_advice(bool shrinking_helps);
// patch_off_target_reason with the advice to shrink the patch ended on it (the whole line), empty when
// the patch lies on the target.
std::string patch_off_target(const MeshSrc& src, const MeshTgt& tgt, float scale);
