/*
 * Builds the source patch under a lasso stroke. Earlier marks are cleared, a depth-first flood
 * from the start face sets the faces' in_patch_, the lists and the vertex and edge flags are
 * rebuilt from those face flags, and the border is walked using paramed_. The order matters: the
 * rebuild reads only the face flags the flood set, and the walk reads the paramed_ that the
 * rebuild set.
 */
#include "mesh/LassoPatch.h"

#include <iostream>
#include <vector>

bool calc_lasso_patch(MeshSrc& mesh, int start_face, const LassoSample& sample) {
    if (start_face < 0 || start_face >= static_cast<int>(mesh.n_faces())) {
        std::cout << "The lasso starts on no face of the source mesh.\n";
        return false;
    }
    // Must come before the flood. Leftover in_patch_ flags would make it skip faces, and
    // lasso_mask_ must be back at FLT_MAX so that vertices are sampled afresh.
    clear_lasso_marks(mesh);
    flood_lasso_patch(mesh, MeshSrc::FaceHandle(start_face), sample);
    rebuild_patch_lists(mesh);
    switch (walk_source_boundary(mesh)) {
    case BoundaryWalk::CLOSED:
        return true;
    case BoundaryWalk::NO_BORDER:
        std::cout << "The lasso covers a whole closed part of the mesh: the patch has no boundary.\n";
        return false;
    case BoundaryWalk::OPEN:
        break;
    }
    std::cout << "The patch boundary does not close into one loop.\n";
    return false;
}

void clear_lasso_marks(MeshSrc& mesh) {
    mesh.clear_patch_marks();
    mesh.clear_kept_and_stitch();
    mesh.clear_lasso_samples();
}

void flood_lasso_patch(MeshSrc& mesh, MeshSrc::FaceHandle start, const LassoSample& sample) {
    auto inside = [&](MeshSrc::VertexHandle v) {
        float& alpha = mesh.data(v).lasso_mask_;
        // FLT_MAX means not sampled yet, so a corner shared by several faces runs sample once.
        if (alpha == FLT_MAX) alpha = sample(v);
        return alpha > LASSO_INSIDE_ALPHA;
    };
    std::vector<MeshSrc::FaceHandle> stack(1, start);
    while (!stack.empty()) {
        const MeshSrc::FaceHandle f = stack.back();
        stack.pop_back();
        if (mesh.data(f).in_patch_) continue;
        mesh.data(f).in_patch_ = true;
        for (auto h : mesh.fh_range(f)) {
            const auto o = mesh.opposite_halfedge_handle(h);
            // A border edge has no face across it.
            if (mesh.is_boundary(o)) continue;
            const MeshSrc::FaceHandle g = mesh.face_handle(o);
            if (mesh.data(g).in_patch_) continue;
            // One corner inside is enough, and the break skips sampling the rest. For example, a
            // triangle with alphas 0.3, 0, 0 joins because 0.3 > 0.125.
            for (auto v : mesh.fv_range(g))
                if (inside(v)) {
                    stack.push_back(g);
                    break;
                }
        }
    }
}

void rebuild_patch_lists(MeshSrc& mesh) {
    PatchData& patch = mesh.patch_;
    patch.vertices_.clear();
    patch.faces_.clear();
    patch.edges_.clear();
    patch.vertices_.reserve(mesh.n_vertices() / 4);
    patch.faces_.reserve(mesh.n_faces() / 4);
    patch.edges_.reserve(mesh.n_edges() / 4);
    for (auto f : mesh.faces())
        if (mesh.data(f).in_patch_) patch.faces_.push_back(f.idx());
    // The face flags are read; the vertex and edge flags are derived from them afresh.
    mesh.clear_patch_marks();
    for (int fi : patch.faces_) {
        const MeshSrc::FaceHandle f(fi);
        // Restores the face flag that the clear just removed.
        mesh.data(f).in_patch_ = true;
        for (auto v : mesh.fv_range(f))
            if (!mesh.data(v).paramed_) {
                mesh.data(v).paramed_ = true;
                patch.vertices_.push_back(v.idx());
            }
        for (auto e : mesh.fe_range(f))
            if (!mesh.data(e).in_patch_) {
                mesh.data(e).in_patch_ = true;
                patch.edges_.push_back(e.idx());
            }
    }
}

BoundaryWalk walk_source_boundary(MeshSrc& mesh) {
    // paramed_ serves as the test for whether a vertex is in the patch.
    return walk_patch_boundary(mesh, mesh.patch_, [&](MeshSrc::VertexHandle v) { return mesh.data(v).paramed_; });
}
