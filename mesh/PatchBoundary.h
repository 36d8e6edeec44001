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
    CLOSED,     // patch.boundary_ holds the loop
    NO_BORDER,  // no border halfedge: the patch covers a whole closed part of the mesh (or is empty)
    OPEN,       // the walk did not come back to its start (a broken connectivity; not on manifold meshes)
};

// Walks one border loop into patch.boundary_ (first vertex not repeated); on any other result
// boundary_ is left empty.
//
// The start is the first vertex of patch.vertices_ with a one-ring neighbour outside the patch;
// when there is none (a patch up to the mesh border all round, or one whose only other borders are
// holes between patch vertices), the first one with an outgoing border halfedge. The walk leaves the
// start along its first outgoing border halfedge in the mesh's circulation order; from then on it
// leaves each vertex along the border halfedge that closes the wedge of patch faces it arrived
// through. Where the border passes a vertex only once that is its one outgoing border halfedge; where
// it pinches (two parts of the patch meet at a vertex) it keeps the walk on the loop it is on, so the
// walk always returns to its first halfedge and the pinch vertex is listed once per passage. The walk
// is bounded by the number of border halfedges all the same.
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
    if (n_border == 0) return BoundaryWalk::NO_BORDER;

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

    // The border halfedge that leaves to_vertex(h) after the patch faces around it from h's face on.
    auto next_border = [&](HalfedgeHandle h) -> HalfedgeHandle {
        HalfedgeHandle out = mesh.next_halfedge_handle(h);
        for (std::size_t turns = 0; turns <= mesh.valence(mesh.to_vertex_handle(h)); ++turns) {
            if (is_border(out)) return out;
            out = mesh.next_halfedge_handle(mesh.opposite_halfedge_handle(out));
        }
        return HalfedgeHandle();
    };

    const HalfedgeHandle first = start >= 0 ? first_border_out(VertexHandle(start)) : HalfedgeHandle();
    if (first.is_valid()) {
        HalfedgeHandle h = first;
        for (std::size_t steps = 0; steps < n_border; ++steps) {
            patch.boundary_.push_back(mesh.from_vertex_handle(h).idx());
            h = next_border(h);
            if (!h.is_valid()) break;
            if (h == first) return BoundaryWalk::CLOSED;
        }
    }
    patch.boundary_.clear();
    return BoundaryWalk::OPEN;
}
