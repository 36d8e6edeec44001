#pragma once
// The target mesh, which receives the patch: the kernel with the records of MeshTgtTraits, the
// target map's seed state, the patch, and the frame of the file it was loaded from (kept through a
// commit, so a save writes the edited mesh where the user had it).
//
// Assignment replaces the kernel with all its records, every member (frame_ included) and the patch
// lists; the destination's patch kd-tree is released and left without a tree.

#include "mesh/GuardedTriMesh.h"
#include "mesh/MeshFrame.h"
#include "mesh/MeshTgtTraits.h"
#include "mesh/PatchData.h"

#include <RAVLO/Vector.h>

#include "mesh/OpenMeshHeaders.h"

#include <string>

class MeshTgt : public GuardedTriMesh<MeshTgtTraits> {
public:

    RAVLO::Vector3f axis_;         // reference direction of the target map
    RAVLO::Vector3f seed_normal_;  // vertex normal of the seed vertex, set by the map
    int seed_face_;                // face of the picked point, -1 none
    RAVLO::Vector3f seed_bary_;    // weights of the picked point along seed_face_'s halfedge cycle
    int seed_vertex_;              // corner of seed_face_ with the largest weight, -1 none
    float uv_scale_;               // the user's zoom of the target map (multiplies local coordinates)
    PatchData patch_;
    MeshFrame frame_;  // how to get back to the coordinates of the loaded file

    MeshTgt();
    MeshTgt(const MeshTgt&) = default;
    // Kernel (with records), members and patch lists; self-assignment is a no-op.
    MeshTgt& operator=(const MeshTgt& o) = default;

    // Field groups of the records (and of the members), each put back to its defaults by one method
    // for the resets and the target map; every other field is left as it is. Whole mesh unless said.
    // seed_normal_ 0, seed_face_ -1, seed_bary_ 0, seed_vertex_ -1; axis_ and uv_scale_, which the
    // user turned and scaled, stay.
    void reset_seed();
    void clear_patch_marks();      // vertex, face and edge in_patch_
    void clear_map();              // vertex finalized_, distance_, weight_sum_, uv_
    void clear_kept_and_stitch();  // face kept_ (false, not its default true), vertex stitch_index_ -1
    // The painting's marks on the patch_ lists' elements only: vertex paint_value_ and stitch_index_,
    // face kept_ (false).
    void clear_patch_paint();

    // Replaces this mesh by the file's, normalised, with face and vertex normals. On failure prints
    // "Failed to load file!" on standard error, returns false and leaves this mesh as it was.
    bool load(const std::string& filename);

    // Writes vertex positions (in the frame of the loaded file) and faces, the format by extension,
    // OpenMesh's default options. On failure prints "Failed to save file!" on standard error.
    bool save(const std::string& filename) const;
};
