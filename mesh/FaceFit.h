#pragma once
// Whether OpenMesh's add_face can take a triangle on a mesh as it stands. The library refuses a face on
// a vertex with no border gap or on an edge that has faces on both sides (it prints why and returns no
// face), but where the face closes two existing edges at a vertex whose fans it must relink, it walks
// round the vertex for a free border gap and ends in an assertion when the links there give out. This
// walks the same way first, so a caller can leave such a face out instead.
//
// Mesh: any OpenMesh triangle mesh. The check reads the mesh only.

#include "mesh/OpenMeshHeaders.h"

template <class Mesh>
bool face_fits(const Mesh& mesh, typename Mesh::VertexHandle a, typename Mesh::VertexHandle b,
               typename Mesh::VertexHandle c) {
    typedef typename Mesh::HalfedgeHandle HH;
    const typename Mesh::VertexHandle v[3] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
        if (!mesh.is_valid_handle(v[i]) || v[i] == v[(i + 1) % 3]) return false;
        if (!mesh.is_boundary(v[i])) return false;  // no gap for the face at this corner
    }
    HH side[3];
    bool fresh[3];
    for (int i = 0; i < 3; ++i) {
        side[i] = mesh.find_halfedge(v[i], v[(i + 1) % 3]);
        fresh[i] = !side[i].is_valid();
        if (!fresh[i] && !mesh.is_boundary(side[i])) return false;  // that side has its face already
    }
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        if (fresh[i] || fresh[j]) continue;
        const HH inner_prev = side[i], inner_next = side[j];
        if (mesh.next_halfedge_handle(inner_prev) == inner_next) continue;
        // The fans at the shared corner must be relinked through another border gap there.
        HH gap = mesh.opposite_halfedge_handle(inner_next);
        const std::size_t limit = 4 * mesh.n_halfedges() + 8;
        std::size_t steps = 0;
        do {
            const HH next = mesh.next_halfedge_handle(gap);
            if (!next.is_valid()) return false;
            gap = mesh.opposite_halfedge_handle(next);
            if (!gap.is_valid() || ++steps > limit) return false;
        } while (!mesh.is_boundary(gap) || gap == inner_prev);
        const HH after = mesh.next_halfedge_handle(gap);
        if (!after.is_valid() || after == inner_next) return false;
    }
    return true;
}
