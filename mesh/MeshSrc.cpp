#include "mesh/MeshSrc.h"

#include "mesh/MeshFile.h"

#include <RAVLO/KdTree.h>
#include <RAVLO/Timer.h>

#include <ANN/ANN.h>

#include <algorithm>
#include <cassert>
#include <cfloat>
#include <cmath>
#include <iostream>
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

ExpMapFrame MeshSrc::local_frame(VertexHandle v) const {
    const auto& r = data(v);
    if (v.idx() == seed_vertex_) return ExpMapFrame(r.normal_, axis_);
    if (r.neighbors_.empty()) return ExpMapFrame(r.normal_, RAVLO::Vector3f());
    return ExpMapFrame::toward(r.normal_, point(VertexHandle(r.neighbors_.front())) - point(v));
}

RAVLO::Vector2f MeshSrc::local_coord(VertexHandle v, VertexHandle u) const {
    return local_frame(v).coord(point(v), point(u));
}

RAVLO::Matrix2f MeshSrc::frame_rotation(VertexHandle v) const {
    if (v.idx() == seed_vertex_) return RAVLO::Matrix2f::identity();
    return local_frame(v).rotation_to_seed(seed_normal_, axis_);
}

bool MeshSrc::compute_expmap(float reversed_threshold, int reversed_grow_iter) {
    if (seed_vertex_ < 0 || seed_vertex_ >= static_cast<int>(n_vertices()) ||
        !data(VertexHandle(seed_vertex_)).paramed_)
        return false;
    assert(has_face_normals());
    // Coincident neighbours are this far apart for their weight, which stays finite and makes the
    // nearer vertex's prediction win.
    const float min_step = 1e-20f;

    RAVLO::LapTimer timer("MeshSrc::compute_expmap");
    timer.add_entry("expmap_core");
    timer.add_entry("others");
    const VertexHandle seed(seed_vertex_);
    {
        RAVLO::LapTimer::Lap lap(timer, 0);
        for (int vi : patch_.vertices_) {
            auto& r = data(VertexHandle(vi));
            r.distance_ = FLT_MAX;
            r.weight_sum_ = 0.0f;
            r.finalized_ = false;
            r.uv_ = RAVLO::Vector2f();
        }
        seed_normal_ = data(seed).normal_;
        axis_ = ExpMapFrame::reference_axis(axis_, seed_normal_);
        data(seed).distance_ = 0.0f;
        data(seed).weight_sum_ = 1.0f;

        // A vertex is queued again whenever its distance improves; older entries are skipped when
        // popped. Entries that would not improve it are never pushed: they could only pop after the
        // vertex is final, so the order of expansion is the same as with every relaxation queued.
        ExpMapQueue queue;
        queue.push(std::make_pair(-0.0f, seed_vertex_));
        while (!queue.empty()) {
            const VertexHandle v(queue.top().second);
            queue.pop();
            auto& rv = data(v);
            if (rv.finalized_) continue;
            rv.finalized_ = true;
            rv.uv_ /= rv.weight_sum_;

            const ExpMapFrame frame = local_frame(v);
            const RAVLO::Matrix2f rot =
                v == seed ? RAVLO::Matrix2f::identity() : frame.rotation_to_seed(seed_normal_, axis_);
            const RAVLO::Vector3f pv = point(v);
            for (int ui : rv.neighbors_) {
                const VertexHandle u(ui);
                auto& ru = data(u);
                if (ru.finalized_ || !ru.paramed_) continue;
                const RAVLO::Vector3f pu = point(u);
                const float d = std::sqrt((pu - pv).sqrnorm());
                const float dist = rv.distance_ + d;
                const float w = 1.0f / std::max(d, min_step);
                ru.uv_ += (rv.uv_ + rot * frame.coord(pv, pu)) * w;
                ru.weight_sum_ += w;
                if (dist < ru.distance_) {
                    ru.distance_ = dist;
                    queue.push(std::make_pair(-dist, ui));
                }
            }
        }
    }

    bool ok = true;
    {
        RAVLO::LapTimer::Lap lap(timer, 1);
        float m = 0.0f;
        int unreached = 0;
        for (int vi : patch_.vertices_) {
            const auto& r = data(VertexHandle(vi));
            if (!r.finalized_) ++unreached;
            const float c = std::max(std::fabs(r.uv_[0]), std::fabs(r.uv_[1]));
            m = std::max(m, c);
        }
        // With no extent the scale would be 0.45 / 0 and every coordinate NaN.
        uv_scale_ = m > 0.0f ? 0.45f / m : 1.0f;
        for (int vi : patch_.vertices_) {
            auto& uv = data(VertexHandle(vi)).uv_;
            uv = uv * uv_scale_ + RAVLO::Vector2f(0.5f, 0.5f);
        }

        mark_reversed_faces(reversed_threshold, reversed_grow_iter);

        std::cout << patch_.faces_.size() << " faces, " << patch_.vertices_.size() << " vertices, "
                  << patch_.edges_.size() << " edges\n";
        if (unreached > 0) {
            std::cout << "The map does not reach " << unreached << " of the " << patch_.vertices_.size()
                      << " patch vertices from the seed.\n";
            ok = false;
        } else if (!(m > 0.0f)) {
            std::cout << "The map has no extent: every patch vertex lies at the seed.\n";
            ok = false;
        }

        patch_.kdtree_.clear();
        patch_.kdtree_.points_.reserve(patch_.vertices_.size());
        for (int vi : patch_.vertices_) patch_.kdtree_.points_.push_back(RAVLO::Vector2d(data(VertexHandle(vi)).uv_));
        if (!patch_.kdtree_.points_.empty()) patch_.kdtree_.build();
    }
    timer.report(false);
    return ok;
}

void MeshSrc::mark_reversed_faces(float threshold, int grow_iter) {
    for (int fi : patch_.faces_) {
        const FaceHandle f(fi);
        RAVLO::Vector3f s;
        for (auto v : fv_range(f)) s += data(v).normal_;
        const float len = RAVLO::length(s);
        // Corner normals that cancel out give no direction to disagree with.
        data(f).reversed_ = len > 0.0f && threshold > RAVLO::dot(normal(f), s / len);
    }
    std::vector<FaceHandle> grown;
    for (int i = 0; i < grow_iter; ++i) {
        grown.clear();
        for (int fi : patch_.faces_) {
            const FaceHandle f(fi);
            if (!data(f).reversed_) continue;
            for (auto g : ff_range(f))
                if (!data(g).reversed_) grown.push_back(g);
        }
        for (FaceHandle g : grown) data(g).reversed_ = true;
    }
}
