#pragma once
// The source mesh, from which a patch is taken: the kernel with the records of MeshSrcTraits, the
// exponential map's seed state, the patch, and the frame of the file it was loaded from.
//
// Assignment replaces the kernel with all its records, every member and the patch lists; the
// destination's patch kd-tree is released and left without a tree (PatchData's copy).

#include "mesh/ExpMapFrame.h"
#include "mesh/GuardedTriMesh.h"
#include "mesh/MeshFrame.h"
#include "mesh/MeshSrcTraits.h"
#include "mesh/PatchData.h"

#include <RAVLO/Matrix.h>
#include <RAVLO/Vector.h>

#include "mesh/OpenMeshHeaders.h"

#include <string>

class GCMesh;

namespace RAVLO {
class FramebufferObject;
template <typename T>
class TextureObjectCPU;
}  // namespace RAVLO

class MeshSrc : public GuardedTriMesh<MeshSrcTraits> {
public:

    // k of the neighbour graph when the caller gives none (the expmap_knn setting's default).
    static const int DEFAULT_KNN = 6;

    RAVLO::Vector3f axis_;         // reference direction of the exponential map at the seed
    RAVLO::Vector3f seed_normal_;  // normal_ of the seed vertex, set by the map
    int seed_vertex_;              // origin of the exponential map, -1 none
    // Computed factor (0.45 / largest raw coordinate) that scales the raw map into the unit square;
    // not a user zoom like MeshTgt::uv_scale_.
    float uv_scale_;
    PatchData patch_;
    // The patch faces' corners as positions in patch_.vertices_, three per face of patch_.faces_ in
    // halfedge order: what the evaluation in the deformed cage reads instead of the connectivity.
    // Built by compute_gc_coord (and by compute_gc_deform when it does not fit the patch).
    std::vector<int> patch_corners_;
    MeshFrame frame_;  // how to get back to the coordinates of the loaded file

    MeshSrc();
    MeshSrc(const MeshSrc&) = default;
    // Kernel (with records), members and patch lists; self-assignment is a no-op.
    MeshSrc& operator=(const MeshSrc& o) = default;

    // Field groups of the records (and of the members), each put back to its defaults by one method
    // for the resets and the lasso; every other field is left as it is. Whole mesh unless said.
    void reset_seed();             // axis_ (0, 1, 0), seed_normal_ 0, seed_vertex_ -1, uv_scale_ 0
    void clear_patch_marks();      // vertex paramed_, face and edge in_patch_
    void clear_lasso_samples();    // vertex lasso_mask_ (FLT_MAX: not sampled)
    // What the normal interpolation and the map wrote: vertex finalized_, distance_, weight_sum_,
    // uv_, normal_; face reversed_.
    void clear_map();
    void clear_kept_and_stitch();  // face kept_, vertex stitch_index_: what a commit takes over
    // The painting's marks on the patch_ lists' elements only: vertex paint_value_ and stitch_index_,
    // face kept_, edge paintBoundary_crossed_, visited_, crossing_uv_ and crossing_point_.
    void clear_patch_paint();
    void clear_patch_deformed();  // gc_data.point_deformed_ of the patch_ vertices only

    // Replaces this mesh by the file's, normalised, with face and vertex normals and the neighbour
    // graph over knn nearest vertices. On failure prints "Failed to load file!" on standard error,
    // returns false and leaves this mesh, its records, members and patch exactly as they were.
    bool load(const std::string& filename, int knn = DEFAULT_KNN);

    // Rebuilds neighbors_ of every vertex: each vertex is linked both ways with its knn nearest other
    // vertices (exact search; coincident vertices are neighbours of each other, never of themselves).
    // knn < 1 or no vertices: every set empty. At most knn vertices: every vertex linked to all others.
    void compute_neighbor(int knn = DEFAULT_KNN);

    // The exponential map of the patch around seed_vertex_: a shortest-path front over the neighbour
    // graph, restricted to patch vertices (paramed_), that gives every vertex it reaches the
    // inverse-distance mean of its earlier neighbours' predictions, each a neighbour's uv_ plus the
    // offset measured in that neighbour's tangent plane (normal_) and turned into the seed frame
    // (seed_normal_ = the seed's normal_; axis_ made its unit tangent, a random one when it has none).
    // Then the coordinates are scaled into [0.05, 0.95] with the seed at (0.5, 0.5) (uv_scale_), the
    // patch faces whose normal disagrees with their corners' normal_ (dot below reversed_threshold)
    // are marked reversed_ and the mark grown by reversed_grow_iter face rings, the patch kd-tree
    // is rebuilt over uv_, and patch_.boundary_ becomes the outer border loop in the map
    // (walk_outer_boundary: the loop round the whole patch, not one round a hole; kept as it was
    // when the patch has no closed border). Prints the patch counts and the lap report (milliseconds).
    //
    // Needs: face normals, neighbors_ of this mesh, the patch lists with seed_vertex_ among them.
    // Returns false, with a line saying why, when some patch vertex is not reached from the seed
    // (it keeps finalized_ false and sits at (0.5, 0.5)) or the map has no extent (every reached
    // vertex at the seed's position) or seed_vertex_ is not a patch vertex (then nothing is touched).
    // Every coordinate is finite in every case.
    bool compute_expmap(float reversed_threshold, int reversed_grow_iter);

    // Tangent-plane offset of u from v in v's local frame: n = normal_ of v; e1 = axis_ at the seed,
    // else the direction to v's smallest-handle graph neighbour projected onto the plane; e2 = n x e1.
    RAVLO::Vector2f local_coord(VertexHandle v, VertexHandle u) const;
    // Turns coordinates in v's local frame into the seed's (seed_normal_, axis_); identity at the seed.
    RAVLO::Matrix2f frame_rotation(VertexHandle v) const;
    // v's local frame as local_coord describes it.
    ExpMapFrame local_frame(VertexHandle v) const;

    // reversed_ of every patch face = threshold > (face normal . normalised sum of its corners'
    // normal_), false where that sum is zero; then grow_iter times every face across an edge from a
    // reversed patch face is marked too (faces outside the patch never spread the mark).
    void mark_reversed_faces(float threshold, int grow_iter);

    // Green coordinates of every patch vertex (point_original_ = its position) in gcMesh's original
    // cage; gcMesh.init_original must have run after the last original fit.
    void compute_gc_coord(const GCMesh& gcMesh);
    // Every patch vertex moved into gcMesh's deformed cage (point_deformed_), with the deformed unit
    // normals of the patch faces and, from the patch faces around them, of the patch vertices (zero
    // where they cancel or degenerate). Needs compute_gc_coord on the same cage and
    // gcMesh.init_deformed after the last deformed fit.
    void compute_gc_deform(const GCMesh& gcMesh);
    // The patch's footprint in the parameter square: texture (a float RGBA texture covering the unit
    // square) becomes (1, 1, 1, 1) where a patch triangle's uv_ covers a texel and 0 elsewhere, drawn
    // through fbo and read back into its CPU copy. The texture stays attached to fbo for its next user.
    void render_paramedPatch_mask(RAVLO::FramebufferObject& fbo, RAVLO::TextureObjectCPU<RAVLO::Vector4f>& texture);

private:
    void build_patch_corners();
    // mark_reversed_faces with the corners' normal_ read through corner_normal(vertex handle).
    template <class CornerNormal>
    void mark_reversed_faces(float threshold, int grow_iter, CornerNormal corner_normal);
};
