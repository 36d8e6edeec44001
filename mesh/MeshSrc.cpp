#include "mesh/MeshSrc.h"

#include "mesh/MeshFile.h"

#include <RAVLO/KdTree.h>
#include <RAVLO/Timer.h>

#include <ANN/ANN.h>

#include <algorithm>
#include <vector>

MeshSrc::MeshSrc() : axis_(0.0f, 1.0f, 0.0f), seed_vertex_(-1), uv_scale_(0.0f) {}

bool MeshSrc::load(const std::string& filename, int knn) {
    RAVLO::ScopedTimer timer("MeshSrc::load");
    if (!replace_from_file(*this, filename)) return false;
    compute_neighbor(knn);
    return true;
}

void MeshSrc::compute_neighbor(int knn) {
    RAVLO::ScopedTimer timer("MeshSrc::compute_neighbor");
    for (auto vh : vertices()) std::vector<int>().swap(data(vh).neighbors_);
    const int n = static_cast<int>(n_vertices());
    if (n == 0 || knn < 1) return;

    // hits[v * knn + j]: v's j-th nearest other vertex, -1 past the last one found.
    std::vector<int> hits(static_cast<std::size_t>(n) * knn, -1);
    {
        RAVLO::KdTree<3> tree;
        tree.points_.reserve(n);
        for (auto vh : vertices()) tree.points_.push_back(RAVLO::Vector3d(point(vh)));
        tree.build();
        for (int v = 0; v < n; ++v) {
            // v is normally its own first hit, but with coincident vertices another may come first:
            // skip v by index, not by rank.
            const RAVLO::KdTree<3>::QueryResult r = tree.query(tree.points_[v], knn + 1);
            int taken = 0;
            for (int u : r.indices) {
                if (u == v || u < 0) continue;
                if (taken == knn) break;
                hits[static_cast<std::size_t>(v) * knn + taken++] = u;
            }
        }
    }
    annClose();

    // Symmetric adjacency in one flat array, then each vertex's run sorted and deduplicated.
    std::vector<std::size_t> start(static_cast<std::size_t>(n) + 1, 0);
    for (int v = 0; v < n; ++v)
        for (int j = 0; j < knn; ++j) {
            const int u = hits[static_cast<std::size_t>(v) * knn + j];
            if (u < 0) break;
            ++start[v + 1];
            ++start[u + 1];
        }
    for (int v = 0; v < n; ++v) start[v + 1] += start[v];
    std::vector<int> adj(start[n]);
    std::vector<std::size_t> fill(start.begin(), start.end() - 1);
    for (int v = 0; v < n; ++v)
        for (int j = 0; j < knn; ++j) {
            const int u = hits[static_cast<std::size_t>(v) * knn + j];
            if (u < 0) break;
            adj[fill[v]++] = u;
            adj[fill[u]++] = v;
        }
    for (int v = 0; v < n; ++v) {
        auto first = adj.begin() + start[v], last = adj.begin() + start[v + 1];
        std::sort(first, last);
        last = std::unique(first, last);
        data(VertexHandle(v)).neighbors_.assign(first, last);
    }
}
