#pragma once
// A finer copy of a mesh for the benchmarks: every face split into four at its edge midpoints.

#include <vector>

// Replaces m by its split, with face and vertex normals recomputed. Any of the program's meshes
// over Vector3f points.
template <class Mesh>
void split_faces(Mesh& m) {
    typedef typename Mesh::VertexHandle VH;
    Mesh out;
    for (auto v : m.vertices()) out.add_vertex(m.point(v));
    std::vector<VH> mid(m.n_edges());
    for (auto e : m.edges()) {
        const auto h = m.halfedge_handle(e, 0);
        mid[e.idx()] = out.add_vertex(0.5f * (m.point(m.from_vertex_handle(h)) + m.point(m.to_vertex_handle(h))));
    }
    for (auto f : m.faces()) {
        VH c[3], e[3];
        int k = 0;
        for (auto h : m.fh_range(f)) {
            c[k] = m.from_vertex_handle(h);
            e[k++] = mid[m.edge_handle(h).idx()];
        }
        out.add_face(c[0], e[0], e[2]);
        out.add_face(e[0], c[1], e[1]);
        out.add_face(e[2], e[1], c[2]);
        out.add_face(e[0], e[1], e[2]);
    }
    out.request_face_normals();
    out.request_vertex_normals();
    out.update_normals();
    m = out;
}
