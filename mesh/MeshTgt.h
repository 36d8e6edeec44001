#pragma once
// The target mesh, which receives the patch: the kernel with the records of MeshTgtTraits, the
// target map's seed state, the patch, and the frame of the file it was loaded from (kept through a
// commit, so a save writes the edited mesh where the user had it).
//
// Assignment replaces the kernel with all its records, every member (frame_ included) and the patch
// lists; the destination's patch kd-tree is released and left without a tree.

#include "mesh/ExpMapFrame.h"
#include "mesh/ExpMapFront.h"
#include "mesh/GuardedTriMesh.h"
#include "mesh/MeshFrame.h"
#include "mesh/MeshTgtTraits.h"
#include "mesh/PatchData.h"

#include <RAVLO/Matrix.h>
#include <RAVLO/Vector.h>

#include "mesh/OpenMeshHeaders.h"

#include <string>
#include <vector>

namespace RAVLO {
template <typename T>
class TextureObjectCPU;
}  // namespace RAVLO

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
    // Every vertex whose map fields (finalized_, distance_, weight_sum_, uv_, in_patch_,
    // stitch_index_) the last map wrote, or around which it marked faces and edges; the next map
    // resets only these, so its work grows with the region it covers, not with the mesh. Outside them
    // those fields are at their defaults (kept_ may be true or false there: only patch faces' counts).
    // A reset of the records may leave it as it is; empty on a new or assigned mesh.
    std::vector<int> reached_;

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

    // The target map around the picked point (seed_face_, seed_bary_): a shortest-path front over
    // the mesh's one-rings from the corner of largest weight (seed_vertex_), which gives every vertex
    // it reaches the inverse-distance mean of its earlier neighbours' predictions, each a neighbour's
    // uv_ plus uv_scale_ times the offset in that neighbour's tangent plane (its vertex normal), turned
    // into the seed frame (seed_normal_, axis_ made its unit tangent). The picked point (the weights
    // renormalised to sum 1) lands at (0.5, 0.5), measured in the seed face's plane. A vertex expands
    // its neighbours only where the coverage texture's CPU copy has alpha of at least 0.5 at its uv_
    // (nearest texel, 0 outside the unit square): the region the source patch covers; and only while
    // its distance along the front is at most twice the footprint's reach from (0.5, 0.5) over
    // uv_scale_, so a front that runs round a thin part and comes back inside the footprint stops
    // there. The seed vertex expands wherever the footprint holds the picked point (see
    // footprint_holds_pick), whatever its own uv_ (a corner of the picked face beside the source seed
    // can fall into a hole or a notch of the footprint). Then the patch:
    // every face with three reached corners (faces_ ascending, their corners and sides in first
    // appearance), in_patch_ on them and kept_ false, stitch_index_ -1; its border loop; the kd-tree
    // over the patch vertices' uv_. Prints the counts and the lap report (percent).
    //
    // Needs face and vertex normals and the coverage's CPU copy. Returns false and touches nothing when
    // seed_face_ is not a face or no weight is positive; false, with the patch built and boundary_
    // empty (after a line saying why), when the patch border does not close into a loop. An empty
    // patch (the picked point off the footprint) or one without border (it covers a closed part
    // of the mesh) is not a failure; the lists or boundary_ are then empty and an empty patch has no
    // tree. Every coordinate is finite.
    bool compute_expmap(const RAVLO::TextureObjectCPU<RAVLO::Vector4f>& coverage);

    // Whether the coverage holds the picked point at (0.5, 0.5), the source seed's place, which the
    // footprint always reaches (the seed is a source patch vertex): some texel whose centre lies within
    // PICK_REACH_TEXELS of it has alpha of at least 0.5. Texels count by their centres, and a seed at a
    // corner of its patch (a scan's small piece) reaches the square's centre with a thin wedge that
    // may hold no texel's centre next to it. False for a coverage without a CPU copy.
    static bool footprint_holds_pick(const RAVLO::TextureObjectCPU<RAVLO::Vector4f>& coverage);
    static constexpr float PICK_REACH_TEXELS = 2.5f;

    // uv_scale_ times the tangent-plane offset of u from v in v's local frame: n = v's vertex normal;
    // e1 = axis_ at the seed, else the direction to the end vertex of v's outgoing halfedge projected
    // onto the plane; e2 = n x e1.
    RAVLO::Vector2f local_coord(VertexHandle v, VertexHandle u) const;
    // Turns coordinates in v's local frame into the seed's (seed_normal_, axis_); identity at the seed.
    RAVLO::Matrix2f frame_rotation(VertexHandle v) const;
    // v's local frame as local_coord describes it.
    ExpMapFrame local_frame(VertexHandle v) const;

    // Writes vertex positions (in the frame of the loaded file) and faces, the format by extension,
    // OpenMesh's default options, text formats with nine significant digits (floats come back exactly).
    // The file is written whole or not at all (write_file_whole): on failure (an unknown extension, a
    // full disk, a directory that cannot be written) prints "Failed to save file!" on standard error,
    // and an existing file of that name is left as it was.
    bool save(const std::string& filename) const;

private:
    // The map's front state, one node per vertex, kept between maps so that no map pays for the
    // whole mesh: every node is at its default outside compute_expmap.
    std::vector<ExpMapNode> front_nodes_;

    // The records reached_ lists back at their defaults (kept_ false on their faces, in_patch_ false
    // on the previous patch's edges), reached_ emptied.
    void clear_reached();
    // The patch from the finalized vertices of reached_: lists, flags, stitch_index_ -1 and kept_ false.
    void collect_patch();
};
