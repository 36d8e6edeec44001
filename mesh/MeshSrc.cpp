#include <RAVLO/GLUtil.h>  // GLEW before any other GL header

#include "mesh/MeshSrc.h"

#include <GL/glu.h>

#include "cage/GCMesh.h"
#include "mesh/MeshFile.h"
#include "mesh/RecordGroups.h"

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

namespace {

// One patch vertex in the front's compact copy of the patch.
struct FrontVertex {
    RAVLO::Vector3f position;
    float distance = FLT_MAX;
    RAVLO::Vector2f uv;  // sum of weighted predictions, then (once finalized) the raw coordinates
    float weight_sum = 0.0f;
    int finalized = 0;
};

}  // namespace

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
    const std::size_t n = patch_.vertices_.size();
    // The front runs on a compact copy of the patch and writes the records back at the end: the
    // records are large and scattered, the copy is not. Copy index k is the k-th patch vertex in
    // handle order, so comparing indices compares handles (the queue's tie rule).
    std::vector<int> local(n_vertices(), -1);  // copy index of each patch vertex
    std::vector<int> handle;                   // vertex handle of each copy index
    std::vector<FrontVertex> front(n);
    std::vector<ExpMapFrame> frame(n);
    {
        RAVLO::LapTimer::Lap lap(timer, 0);
        const VertexHandle seed(seed_vertex_);
        seed_normal_ = data(seed).normal_;
        axis_ = ExpMapFrame::reference_axis(axis_, seed_normal_);

        for (int v : patch_.vertices_) local[v] = 0;
        handle.reserve(n);
        for (std::size_t v = 0; v < local.size(); ++v)
            if (local[v] == 0) {
                local[v] = static_cast<int>(handle.size());
                handle.push_back(static_cast<int>(v));
            }
        for (std::size_t k = 0; k < n; ++k) front[k].position = point(VertexHandle(handle[k]));
        // Graph neighbours inside the patch, ascending: those of k at adjacency[first[k]] to
        // adjacency[first[k + 1]].
        std::vector<std::size_t> first(n + 1, 0);
        std::vector<int> adjacency;
        adjacency.reserve(n * 8);
        for (std::size_t k = 0; k < n; ++k) {
            const VertexHandle v(handle[k]);
            const auto& r = data(v);
            frame[k] = local_frame(v);
            for (int u : r.neighbors_)
                if (local[u] >= 0) adjacency.push_back(local[u]);
            first[k + 1] = adjacency.size();
        }

        const int s = local[seed_vertex_];
        front[s].distance = 0.0f;
        front[s].weight_sum = 1.0f;
        // A vertex is queued again whenever its distance improves; older entries are skipped when
        // popped. Entries that would not improve it are never pushed: they could only pop after the
        // vertex is final, so the order of expansion is the same as with every relaxation queued.
        ExpMapQueue queue;
        auto rotation = [&](int k) {
            return k == s ? RAVLO::Matrix2f::identity() : frame[k].rotation_to_seed(seed_normal_, axis_);
        };
        auto relax = [&](int k, const RAVLO::Matrix2f& rot, int u) {
            const FrontVertex& fv = front[k];
            FrontVertex& fu = front[u];
            if (fu.finalized) return;
            const float d = std::sqrt((fu.position - fv.position).sqrnorm());
            const float dist = fv.distance + d;
            const float w = 1.0f / std::max(d, min_step);
            fu.uv += (fv.uv + rot * frame[k].coord(fv.position, fu.position)) * w;
            fu.weight_sum += w;
            if (dist < fu.distance) {
                fu.distance = dist;
                queue.push(std::make_pair(-dist, u));
            }
        };
        std::vector<std::vector<int>> mesh_links;  // per copy index; empty while the graph suffices
        auto expand = [&]() {
            while (!queue.empty()) {
                const int k = queue.top().second;
                queue.pop();
                FrontVertex& fv = front[k];
                if (fv.finalized) continue;
                fv.finalized = 1;
                fv.uv /= fv.weight_sum;
                const RAVLO::Matrix2f rot = rotation(k);
                for (std::size_t a = first[k]; a < first[k + 1]; ++a) relax(k, rot, adjacency[a]);
                if (!mesh_links.empty())
                    for (int u : mesh_links[k]) relax(k, rot, u);
            }
        };
        queue.push(std::make_pair(-0.0f, s));
        expand();

        // On thin parts of a scan every nearest neighbour of a vertex can lie across the part or
        // outside the patch, so the graph leaves it unjoined to the seed. The patch is connected
        // through its faces: such vertices are reached along the mesh's edges instead.
        bool stranded = false;
        for (const FrontVertex& fv : front) stranded = stranded || !fv.finalized;
        if (stranded) {
            mesh_links.assign(n, std::vector<int>());
            // A pair the graph already links keeps its one prediction: a second would double its weight.
            auto graph_linked = [&](std::size_t a, int b) {
                return std::binary_search(adjacency.begin() + first[a], adjacency.begin() + first[a + 1], b);
            };
            for (std::size_t k = 0; k < n; ++k) {
                if (front[k].finalized) continue;
                for (auto w : vv_range(VertexHandle(handle[k]))) {
                    const int j = local[w.idx()];
                    if (j < 0) continue;
                    if (!graph_linked(k, j)) mesh_links[k].push_back(j);
                    if (front[j].finalized && !graph_linked(j, static_cast<int>(k)))
                        mesh_links[j].push_back(static_cast<int>(k));
                }
            }
            for (std::size_t j = 0; j < n; ++j) {
                if (!front[j].finalized || mesh_links[j].empty()) continue;
                const RAVLO::Matrix2f rot = rotation(static_cast<int>(j));
                for (int u : mesh_links[j]) relax(static_cast<int>(j), rot, u);
            }
            expand();
        }
    }

    bool ok = true;
    {
        RAVLO::LapTimer::Lap lap(timer, 1);
        float m = 0.0f;
        int unreached = 0;
        for (const FrontVertex& fv : front) {
            if (!fv.finalized) ++unreached;
            m = std::max(m, std::max(std::fabs(fv.uv[0]), std::fabs(fv.uv[1])));
        }
        // With no extent the scale would be 0.45 / 0 and every coordinate NaN.
        uv_scale_ = m > 0.0f ? 0.45f / m : 1.0f;
        for (std::size_t k = 0; k < n; ++k) {
            FrontVertex& fv = front[k];
            fv.uv = fv.uv * uv_scale_ + RAVLO::Vector2f(0.5f, 0.5f);
            auto& r = data(VertexHandle(handle[k]));
            r.finalized_ = fv.finalized != 0;
            r.distance_ = fv.distance;
            r.weight_sum_ = fv.weight_sum;
            r.uv_ = fv.uv;
        }

        mark_reversed_faces(reversed_threshold, reversed_grow_iter,
                            [&](VertexHandle v) -> const RAVLO::Vector3f& { return frame[local[v.idx()]].n_; });

        std::cout << patch_.faces_.size() << " faces, " << n << " vertices, " << patch_.edges_.size() << " edges\n";
        if (unreached > 0) {
            std::cout << "The map does not reach " << unreached << " of the " << n << " patch vertices from the seed.\n";
            ok = false;
        } else if (!(m > 0.0f)) {
            std::cout << "The map has no extent: every patch vertex lies at the seed.\n";
            ok = false;
        }

        patch_.kdtree_.clear();
        patch_.kdtree_.points_.reserve(n);
        for (int v : patch_.vertices_) patch_.kdtree_.points_.push_back(RAVLO::Vector2d(front[local[v]].uv));
        if (n > 0) patch_.kdtree_.build();
    }
    timer.report(false);
    return ok;
}

void MeshSrc::mark_reversed_faces(float threshold, int grow_iter) {
    mark_reversed_faces(threshold, grow_iter, [this](VertexHandle v) -> const RAVLO::Vector3f& { return data(v).normal_; });
}

template <class CornerNormal>
void MeshSrc::mark_reversed_faces(float threshold, int grow_iter, CornerNormal corner_normal) {
    // Faces marked in the last round; only patch faces among them spread the mark. A face that
    // spread once has no unmarked neighbour left, so each round needs to look at the new ones only.
    std::vector<FaceHandle> front, next;
    for (int fi : patch_.faces_) {
        const FaceHandle f(fi);
        const HalfedgeHandle h0 = halfedge_handle(f), h1 = next_halfedge_handle(h0), h2 = next_halfedge_handle(h1);
        const RAVLO::Vector3f s = corner_normal(to_vertex_handle(h0)) + corner_normal(to_vertex_handle(h1)) +
                                  corner_normal(to_vertex_handle(h2));
        const float len = RAVLO::length(s);
        // Corner normals that cancel out give no direction to disagree with.
        data(f).reversed_ = len > 0.0f && threshold > RAVLO::dot(normal(f), s / len);
        if (data(f).reversed_) front.push_back(f);
    }
    for (int i = 0; i < grow_iter && !front.empty(); ++i) {
        next.clear();
        for (FaceHandle f : front) {
            if (!data(f).in_patch_) continue;
            HalfedgeHandle h = halfedge_handle(f);
            for (int k = 0; k < 3; ++k, h = next_halfedge_handle(h)) {
                const FaceHandle g = opposite_face_handle(h);
                if (g.is_valid() && !data(g).reversed_) {
                    data(g).reversed_ = true;
                    next.push_back(g);
                }
            }
        }
        front.swap(next);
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

void MeshSrc::render_paramedPatch_mask(RAVLO::FramebufferObject& fbo, RAVLO::TextureObject4f& texture) {
    RAVLO::ScopedTimer timer("MeshSrc::render_paramedPatch_mask");
    {
        RAVLO::RenderToTexture rtt(fbo, texture, GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_HINT_BIT);
        rtt.keep_attached();  // the next user of the framebuffer attaches its own
        glDisable(GL_LIGHTING);
        glDisable(GL_DEPTH_TEST);

        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        glBegin(GL_TRIANGLES);
        for (int f : patch_.faces_)
            for (auto fv : fv_range(FaceHandle(f))) glVertex2fv(data(fv).uv_.data());
        glEnd();
    }
    texture.copy_gpu2cpu();
    RAVLO::check_gl_error();
}

// --- clearing field groups --------------------------------------------------------------------------

void MeshSrc::reset_seed() {
    axis_ = RAVLO::Vector3f(0.0f, 1.0f, 0.0f);
    seed_normal_ = RAVLO::Vector3f();
    seed_vertex_ = -1;
    uv_scale_ = 0.0f;
}

void MeshSrc::clear_patch_marks() {
    for (auto v : vertices()) data(v).paramed_ = false;
    for (auto f : faces()) data(f).in_patch_ = false;
    for (auto e : edges()) data(e).in_patch_ = false;
}

void MeshSrc::clear_lasso_samples() {
    for (auto v : vertices()) data(v).lasso_mask_ = FLT_MAX;
}

void MeshSrc::clear_map() {
    clear_map_fields(*this);
    for (auto v : vertices()) data(v).normal_ = RAVLO::Vector3f();
    for (auto f : faces()) data(f).reversed_ = false;
}

void MeshSrc::clear_kept_and_stitch() { clear_kept_and_stitch_fields(*this); }

void MeshSrc::clear_patch_paint() {
    for (int v : patch_.vertices_) {
        auto& d = data(VertexHandle(v));
        d.stitch_index_ = -1;
        d.paint_value_ = 0.0f;
    }
    for (int f : patch_.faces_) data(FaceHandle(f)).kept_ = false;
    for (int e : patch_.edges_) {
        auto& d = data(EdgeHandle(e));
        d.paintBoundary_crossed_ = false;
        d.visited_ = false;
        d.crossing_uv_ = RAVLO::Vector2f();
        d.crossing_point_ = RAVLO::Vector3f();
    }
}

void MeshSrc::clear_patch_deformed() {
    for (int v : patch_.vertices_) data(VertexHandle(v)).gc_data.point_deformed_ = RAVLO::Vector3f();
}
