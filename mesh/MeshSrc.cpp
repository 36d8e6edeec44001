#include "mesh/MeshSrc.h"

#include "cage/GCMesh.h"
#include "mesh/MeshFile.h"

#include <RAVLO/KdTree.h>
#include <RAVLO/Timer.h>

#include <ANN/ANN.h>

#include <algorithm>
#include <vector>

MeshSrc::MeshSrc() : axis_(0.0f, 1.0f, 0.0f), seed_vertex_(-1), uv_scale_(0.0f) {}

MeshSrc& MeshSrc::operator=(const MeshSrc& o) {
    if (this == &o) return *this;
    Kernel::operator=(o);
    axis_ = o.axis_;
    seed_normal_ = o.seed_normal_;
    seed_vertex_ = o.seed_vertex_;
    uv_scale_ = o.uv_scale_;
    patch_ = o.patch_;
    frame_ = o.frame_;
    return *this;
}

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

void MeshSrc::compute_gc_coord(const GCMesh& gcMesh) {
    RAVLO::ScopedTimer timer("MeshSrc::compute_gc_coord");
    for (int v : patch_.vertices_) {
        const VertexHandle vh(v);
        GCData& gc = data(vh).gc_data;
        gc.point_original_ = point(vh);
        gcMesh.compute_coord(gc);
    }
}

void MeshSrc::compute_gc_deform(const GCMesh& gcMesh) {
    RAVLO::ScopedTimer timer("MeshSrc::compute_gc_deform");
    for (int v : patch_.vertices_) gcMesh.deform(data(VertexHandle(v)).gc_data);
    for (int f : patch_.faces_) {
        const FaceHandle fh(f);
        RAVLO::Vector3f q[3];
        int n = 0;
        for (auto fv : fv_range(fh)) q[n++] = data(fv).gc_data.point_deformed_;
        data(fh).deformed_normal_ = RAVLO::triangle_normal(q[0], q[1], q[2]);
    }
    for (int v : patch_.vertices_) {
        const VertexHandle vh(v);
        RAVLO::Vector3f sum;
        for (auto f : vf_range(vh))
            if (data(f).in_patch_) sum += data(f).deformed_normal_;
        data(vh).deformed_normal_ = sum.normalize();
    }
}
