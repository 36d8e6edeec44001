#pragma once
// Where a map folds, several sheets of the surface lie over the same place of the parameter square;
// the patch belongs to the sheet of its seed. These count, over a patch's faces, the face steps from
// the seed's faces, so that the nearer sheet can be told from the farther ones.
//
// Mesh is MeshSrc or MeshTgt: its patch_ lists and face records' in_patch_ are read.

#include <algorithm>
#include <limits>
#include <vector>

// The faces round vertex v (none when v is -1).
template <class Mesh>
std::vector<int> faces_round(const Mesh& mesh, int v) {
    std::vector<int> faces;
    if (v >= 0 && v < static_cast<int>(mesh.n_vertices()))
        for (auto f : mesh.vf_range(typename Mesh::VertexHandle(v))) faces.push_back(f.idx());
    return faces;
}

// Per face of the mesh (by index): the fewest steps across edges, through patch faces, from one of the
// seed faces (0 for those); -1 for a face no such walk reaches and for faces outside the patch.
template <class Mesh>
std::vector<int> patch_steps(const Mesh& mesh, const std::vector<int>& seeds) {
    std::vector<int> steps(mesh.n_faces(), -1), front;
    for (int f : seeds)
        if (f >= 0 && f < static_cast<int>(mesh.n_faces()) && mesh.data(typename Mesh::FaceHandle(f)).in_patch_ &&
            steps[f] < 0) {
            steps[f] = 0;
            front.push_back(f);
        }
    for (std::size_t i = 0; i < front.size(); ++i)
        for (auto g : mesh.ff_range(typename Mesh::FaceHandle(front[i])))
            if (steps[g.idx()] < 0 && mesh.data(g).in_patch_) {
                steps[g.idx()] = steps[front[i]] + 1;
                front.push_back(g.idx());
            }
    return steps;
}

// The patch faces ordered from the farthest by steps (unreached ones first) to the nearest, faces at
// the same steps from the farthest by then_steps to the nearest, each group in patch_.faces_ order.
template <class Mesh>
std::vector<int> far_to_near(const Mesh& mesh, const std::vector<int>& steps, const std::vector<int>& then_steps) {
    // Unreached faces count as the farthest.
    auto far = [](int s) { return s < 0 ? std::numeric_limits<int>::max() : s; };
    std::vector<int> order = mesh.patch_.faces_;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const int sa = far(steps[a]), sb = far(steps[b]);
        if (sa != sb) return sa > sb;
        return far(then_steps[a]) > far(then_steps[b]);
    });
    return order;
}

// The patch faces ordered from the farthest (unreached ones first) to the seed's own, each group in
// patch_.faces_ order: drawn in this order, the sheet of the seed covers the others where they overlap.
template <class Mesh>
std::vector<int> far_to_near(const Mesh& mesh, const std::vector<int>& steps) {
    return far_to_near(mesh, steps, std::vector<int>(mesh.n_faces(), 0));
}
