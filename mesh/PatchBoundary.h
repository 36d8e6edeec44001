#pragma once
// The ordered border loop of a patch, for the patches of both meshes.
//
// A border halfedge has a patch face on its left and no patch face on its right (a non-patch face,
// or none on the mesh border). The loop goes from border halfedge to border halfedge, so it runs with
// the patch on its left and follows the mesh border where the patch reaches it.

#include "mesh/PatchData.h"

#include <cstddef>
#include <vector>

enum class BoundaryWalk {
    closed,     // patch.boundary_ holds the loop
    no_border,  // no border halfedge: the patch covers a whole closed part of the mesh (or is empty)
    open,       // the walk did not come back to its start (a border that pinches at a vertex)
};

// Walks one border loop into patch.boundary_ (first vertex not repeated); on any other result
// boundary_ is left empty.
//
// The start is the first vertex of patch.vertices_ with a one-ring neighbour outside the patch;
// when there is none (a patch up to the mesh border all round, or one whose only other borders are
// holes between patch vertices), the first one with an outgoing border halfedge. From each vertex
// the walk takes the first outgoing border halfedge in the mesh's circulation order. Where the
// border passes a vertex twice that choice can lead round a part of the border that never returns
// to the start, so the walk gives up after as many steps as the patch has border halfedges.
//
// Needs: patch.faces_ and patch.vertices_ that match the flags, the face flag in_patch_ in
// mesh.data(face), and vertex_in_patch(vertex handle) for the vertex flag.
template <class Mesh, class VertexInPatch>
BoundaryWalk walk_patch_boundary(const Mesh& mesh, PatchData& patch, VertexInPatch vertex_in_patch) {
    typedef typename Mesh::VertexHandle VertexHandle;
    typedef typename Mesh::HalfedgeHandle HalfedgeHandle;
    typedef typename Mesh::FaceHandle FaceHandle;

    patch.boundary_.clear();
    auto face_in_patch = [&](FaceHandle f) { return f.is_valid() && mesh.data(f).in_patch_; };
    auto is_border = [&](HalfedgeHandle h) {
        return face_in_patch(mesh.face_handle(h)) &&
               !face_in_patch(mesh.face_handle(mesh.opposite_halfedge_handle(h)));
    };
    auto first_border_out = [&](VertexHandle v) -> HalfedgeHandle {
        for (HalfedgeHandle h : mesh.voh_range(v))
            if (is_border(h)) return h;
        return HalfedgeHandle();
    };

    std::size_t n_border = 0;
    for (int fi : patch.faces_)
        for (auto h : mesh.fh_range(FaceHandle(fi)))
            if (is_border(h)) ++n_border;
    if (n_border == 0) return BoundaryWalk::no_border;

    int start = -1;
    for (int vi : patch.vertices_) {
        for (auto u : mesh.vv_range(VertexHandle(vi)))
            if (!vertex_in_patch(u)) {
                start = vi;
                break;
            }
        if (start >= 0) break;
    }
    if (start < 0)
        for (int vi : patch.vertices_)
            if (first_border_out(VertexHandle(vi)).is_valid()) {
                start = vi;
                break;
            }

    if (start >= 0) {
        VertexHandle v(start);
        for (std::size_t steps = 0; steps < n_border; ++steps) {
            patch.boundary_.push_back(v.idx());
            const HalfedgeHandle h = first_border_out(v);
            if (!h.is_valid()) break;
            v = mesh.to_vertex_handle(h);
            if (v.idx() == start) return BoundaryWalk::closed;
        }
    }
    patch.boundary_.clear();
    return BoundaryWalk::open;
}
