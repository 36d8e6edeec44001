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
    // Whether the coverage holds (0.5, 0.5), where the source patch's seed lies
    // (MeshTgt::footprint_holds_pick): else no pick at any scale finds a target patch (the source
    // patch must be lassoed again).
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

// The shape of the placed patch against the target, over an even sample of its vertices (at most
// SHAPE_SAMPLE_POINTS) with their nearest points on the target and the target's normal there (by its
// faces' winding), and of its faces (at most SHAPE_SAMPLE_FACES). A set's spread: the square root of
// the sum of the products of two eigenvalues of its covariance, an area (about that of the two
// directions the set extends most).
// - area: the placed samples' spread over the source samples' spread times scale squared; at least
//   MIN_PLACED_AREA, else the fit collapsed the patch toward a point;
// - cover: the spread of the samples' nearest points over the placed samples' spread, against what
//   the source patch's relief makes of it: over the spread of the source samples projected onto the
//   plane of the border loop, over their own (a dome flattened onto its base spreads as its base
//   does); at least MIN_COVER, else the patch stands beside a part of the target narrower than itself
//   (every point near a thin part is near it, but their nearest points crowd onto its near side);
// - facing: the sampled placed faces' area turned toward the target's normal (each one's area times
//   the cosine between its normal and the target's nearest its centroid), over their area; at least
//   MIN_FACING, else most of the patch lies turned over (mirrored, or crumpled with its faces
//   turned), facing against the target; judged only where facing_source, the share of the sampled
//   source faces' area that their projection onto the border plane keeps, is at least
//   MIN_FACING_SOURCE (a source patch that curls round has no one side to face);
// - sunk: the median over the samples of how far below the target one lies (its signed height over
//   the target at its nearest point) beyond what its own depth under the border plane, times scale,
//   puts it, over the placed size; at most MAX_SUNK.
// Spreads and means rather than sums of small signed areas: the nearest points of a patch over a
// bumpy target jump from bump to bump, and the signed areas of small triangles of them cancel, so
// such a sum depends on which faces are sampled. The thresholds come from the lasso sweep's placements
// on the six sample pairs that the distances pass and from hand-made bad placements (see
// test_target_placement.cpp); see the notes at each.
constexpr int SHAPE_SAMPLE_POINTS = 256;
constexpr int SHAPE_SAMPLE_FACES = 128;
// The sweep's placements spread over at least 0.034 of the area their size gives; a patch collapsed
// to a point over none.
constexpr float MIN_PLACED_AREA = 0.02f;
// Of the sweep's placements of sources that face one way, 4% face against the target by more than
// half their area (28 of 326 on the cow, 24 of 282 on the dragon): mirrored by a fold of the target
// map under them, their faces would be stitched in turned against the target's. The facing must be at
// least MIN_FACING, a little above 0, for the sample's error (a facing over all faces a little below 0
// passed a sample of them).
constexpr float MIN_FACING_SOURCE = 0.5f;
constexpr float MIN_FACING = 0.03f;
// A flat disk standing beside a cylinder of 0.4 of its width covers 0.56 of its spread, the same disk
// wrapped round it 1.0; 1.5% of the sweep's placements cover less than 0.65 (1st percentile 0.56,
// median 1.2).
constexpr float MIN_COVER = 0.65f;
// The sweep's placements lie at most 0.18 of their size under the target by the median; a patch sunk
// 0.29 of its size under a plane is refused.
constexpr float MAX_SUNK = 0.25f;

// The placed patch's shape measures (see above); NaN where undefined (nothing to divide by), which
// fails them.
struct PlacedShape {
    float area = 0.0f;
    float facing = 0.0f;
    float facing_source = 0.0f;
    float cover = 0.0f;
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
