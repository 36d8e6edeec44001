#pragma once
// Carrying the source patch onto the target: the deformed cage fit, the patch evaluated in the
// deformed cage, and the check that the placed patch lies on the target. The target mode's update
// and the window-free placement of the tests and the lasso sweep both go through place_on_target.

#include "cage/CageGenMesh.h"

#include <string>

class GCMesh;
class MeshSrc;
class MeshTgt;

// Deformed steps 1 and 2 (CageGenMesh::make_deformed with the settings), the deformed cage's face data
// (GCMesh::init_deformed), the patch moved into it (MeshSrc::compute_gc_deform), then patch_off_target.
// Needs: src's patch with its Green coordinates in gcMesh's original cage; tgt's patch with its map
// and kd-tree. True with the patch placed. False, after one line on standard output saying why,
// when the fit refuses or the placed patch does not lie on the target: the cage's target frames,
// gcMesh's deformed cage and the patch's deformed positions and normals are then those of the last
// placement that succeeded (none: zero positions, as after the target mode's reset).
bool place_on_target(MeshSrc& src, const MeshTgt& tgt, CageGenMesh& cage, GCMesh& gcMesh,
                     const CageGenMesh::Settings& settings);

// How far a placed patch vertex may lie from the target patch's surface: its own height over the
// plane of the source patch's border loop times scale (the fit keeps the patch's shape against its
// border, so a dome placed on a flat target stands as high as it stood over its border), plus
// OFF_TARGET_ROOM of the placed patch's size (scale times the source patch's bounding-box diagonal).
// Fixed from the lasso sweep over the sample meshes: sound placements stay within it, and the
// placements a fold of the target map or a cage that keeps a shape the target does not have carried
// off lie beyond it.
constexpr float OFF_TARGET_ROOM = 0.3f;

// Why the placed patch (the gc_data.point_deformed_ of src's patch vertices) does not lie on tgt's
// patch, empty when it does: each placed vertex's distance to the nearest patch face of tgt against
// the room above. scale: the target length of a unit source length (src.uv_scale_ / tgt.uv_scale_).
// Empty for an empty source patch; every placed vertex off when the target patch has no face.
std::string patch_off_target(const MeshSrc& src, const MeshTgt& tgt, float scale);
