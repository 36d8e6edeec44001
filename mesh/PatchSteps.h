#pragma once
// Where a map folds, several sheets of the surface lie over the same place of the parameter square;
// the patch belongs to the sheet of its seed. These count, over a patch's faces, the face steps from
// the seed's faces, so that the nearer sheet can be told from the farther ones.
//
// Mesh is MeshSrc or MeshTgt: its patch_ lists and face records' in_patch_ are read.

#include <algorithm>
#include <vector>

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

// The patch faces ordered from the farthest (unreached ones first) to the seed's own, each group in
// patch_.faces_ order: drawn in this order, the sheet of the seed covers the others where they overlap.
template <class Mesh>
std::vector<int> far_to_near(const Mesh& mesh, const std::vector<int>& steps) {
    std::vector<int> order = mesh.patch_.faces_;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const int sa = steps[a] < 0 ? -1 : steps[a], sb = steps[b] < 0 ? -1 : steps[b];
        if ((sa < 0) != (sb < 0)) return sa < 0;
        return sa > sb;
    });
    return order;
}
