#include <RAVLO/GLUtil.h>  // GLEW before any other GL header

#include "mesh/MeshSrc.h"

#include <GL/glu.h>

#include "cage/GCMesh.h"
#include "mesh/ExpMapFront.h"
#include "mesh/MeshFile.h"
#include "mesh/PatchBoundary.h"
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

// The source map's side of the front (see ExpMapFront.h): a compact copy of the patch, which the
// front reads far more often than the large, scattered records. Index k is the k-th patch vertex in
// handle order, so comparing indices compares handles.
struct SourceMapGraph {
    std::vector<RAVLO::Vector3f> points;
    std::vector<ExpMapFrame> frames;  // local_frame of each vertex
    // Graph neighbours inside the patch, ascending: those of k at adjacency[first[k]] to
    // adjacency[first[k + 1]].
    std::vector<std::size_t> first;
    std::vector<int> adjacency;
    std::vector<std::vector<int>> mesh_links;  // per index, mesh edges beyond the graph; empty while unused
    int seed = -1;
    RAVLO::Vector3f seed_normal, axis;

    RAVLO::Vector3f position(int k) const { return points[k]; }
    template <class F>
    void for_each_neighbor(int k, F f) const {
        for (std::size_t a = first[k]; a < first[k + 1]; ++a) f(adjacency[a]);
        if (!mesh_links.empty())
            for (int u : mesh_links[k]) f(u);
    }
    bool expands(int, const ExpMapNode&) const { return true; }
    RAVLO::Matrix2f frame_rotation(int k) const {
        return k == seed ? RAVLO::Matrix2f::identity() : frames[k].rotation_to_seed(seed_normal, axis);
    }
    RAVLO::Vector2f local_coord(int k, int u) const { return frames[k].coord(points[k], points[u]); }
    bool graph_linked(std::size_t a, int b) const {
        return std::binary_search(adjacency.begin() + first[a], adjacency.begin() + first[a + 1], b);
    }
};

}  // namespace

bool MeshSrc::compute_expmap(float reversed_threshold, int reversed_grow_iter) {
    if (seed_vertex_ < 0 || seed_vertex_ >= static_cast<int>(n_vertices()) ||
        !data(VertexHandle(seed_vertex_)).paramed_) {
        std::cout << "The seed is not a vertex of the patch: no map.\n";
        return false;
    }
    assert(has_face_normals());

    RAVLO::LapTimer timer("MeshSrc::compute_expmap");
    timer.add_entry("expmap_core");
    timer.add_entry("others");
    const std::size_t n = patch_.vertices_.size();
    std::vector<int> local(n_vertices(), -1);  // index of each patch vertex in the graph
    std::vector<int> handle;                   // vertex handle of each index
    SourceMapGraph graph;
    ExpMapFront<SourceMapGraph> front(graph, n);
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
        graph.points.resize(n);
        graph.frames.resize(n);
        graph.first.assign(n + 1, 0);
        graph.adjacency.reserve(n * 8);
        for (std::size_t k = 0; k < n; ++k) {
            const VertexHandle v(handle[k]);
            graph.points[k] = point(v);
            graph.frames[k] = local_frame(v);
            for (int u : data(v).neighbors_)
                if (local[u] >= 0) graph.adjacency.push_back(local[u]);
            graph.first[k + 1] = graph.adjacency.size();
        }
        graph.seed = local[seed_vertex_];
        graph.seed_normal = seed_normal_;
        graph.axis = axis_;

        front.seed(graph.seed, RAVLO::Vector2f(0.0f, 0.0f));
        front.run();

        // On thin parts of a scan every nearest neighbour of a vertex can lie across the part or
        // outside the patch, so the graph leaves it unjoined to the seed. The patch is connected
        // through its faces: such vertices are reached along the mesh's edges instead.
        std::vector<ExpMapNode>& nodes = front.nodes_;
        bool stranded = false;
        for (const ExpMapNode& node : nodes) stranded = stranded || !node.finalized;
        if (stranded) {
            graph.mesh_links.assign(n, std::vector<int>());
            // A pair the graph already links keeps its one prediction: a second would double its weight.
            for (std::size_t k = 0; k < n; ++k) {
                if (nodes[k].finalized) continue;
                for (auto w : vv_range(VertexHandle(handle[k]))) {
                    const int j = local[w.idx()];
                    if (j < 0) continue;
                    if (!graph.graph_linked(k, j)) graph.mesh_links[k].push_back(j);
                    if (nodes[j].finalized && !graph.graph_linked(j, static_cast<int>(k)))
                        graph.mesh_links[j].push_back(static_cast<int>(k));
                }
            }
            for (std::size_t j = 0; j < n; ++j) {
                if (!nodes[j].finalized || graph.mesh_links[j].empty()) continue;
                const RAVLO::Matrix2f rot = graph.frame_rotation(static_cast<int>(j));
                for (int u : graph.mesh_links[j]) front.relax(static_cast<int>(j), rot, u);
            }
            front.run();
        }
    }

    bool ok = true;
    {
        RAVLO::LapTimer::Lap lap(timer, 1);
        float m = 0.0f;
        int unreached = 0;
        for (const ExpMapNode& node : front.nodes_) {
            if (!node.finalized) ++unreached;
            m = std::max(m, std::max(std::fabs(node.uv[0]), std::fabs(node.uv[1])));
        }
        // With no extent the scale would be 0.45 / 0 and every coordinate NaN.
        uv_scale_ = m > 0.0f ? 0.45f / m : 1.0f;
        for (std::size_t k = 0; k < n; ++k) {
            ExpMapNode& node = front.nodes_[k];
            node.uv = node.uv * uv_scale_ + RAVLO::Vector2f(0.5f, 0.5f);
            auto& r = data(VertexHandle(handle[k]));
            r.finalized_ = node.finalized;
            r.distance_ = node.distance;
            r.weight_sum_ = node.weight_sum;
            r.uv_ = node.uv;
        }

        mark_reversed_faces(reversed_threshold, reversed_grow_iter,
                            [&](VertexHandle v) -> const RAVLO::Vector3f& { return graph.frames[local[v.idx()]].n_; });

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
        for (int v : patch_.vertices_) patch_.kdtree_.points_.push_back(RAVLO::Vector2d(front.nodes_[local[v]].uv));
        if (n > 0) patch_.kdtree_.build();

        // The lasso's walk took the loop through the first vertex it met on the border, which can be
        // a hole's.
        walk_outer_boundary(*this, patch_, [this](int v) { return data(VertexHandle(v)).uv_; });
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
    build_patch_corners();
}

void MeshSrc::build_patch_corners() {
    std::vector<int> local(n_vertices(), -1);  // position of each patch vertex in vertices_
    for (std::size_t i = 0; i < patch_.vertices_.size(); ++i) local[patch_.vertices_[i]] = static_cast<int>(i);
    patch_corners_.clear();
    patch_corners_.reserve(3 * patch_.faces_.size());
    for (int f : patch_.faces_) {
        HalfedgeHandle h = halfedge_handle(FaceHandle(f));
        for (int k = 0; k < 3; ++k, h = next_halfedge_handle(h)) patch_corners_.push_back(local[to_vertex_handle(h).idx()]);
    }
}

void MeshSrc::compute_gc_deform(const GCMesh& gcMesh) {
    RAVLO::ScopedTimer timer("MeshSrc::compute_gc_deform");
    // The vertex records are large and spread over the mesh, and each vertex's coordinates sit in
    // blocks of their own: the evaluation waits on memory. The records and blocks some vertices ahead
    // are fetched while one is summed, and the normals are formed in a compact copy of the patch, so
    // each record is visited once to read and once to write.
    const std::vector<int>& patch = patch_.vertices_;
    const std::size_t n = patch.size(), ahead = 16;
    std::vector<RAVLO::Vector3f> position(n), normal(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (i + 2 * ahead < n) __builtin_prefetch(&data(VertexHandle(patch[i + 2 * ahead])).gc_data);
        if (i + ahead < n) {
            const GCData& next = data(VertexHandle(patch[i + ahead])).gc_data;
            __builtin_prefetch(next.coord_v_.data());
            __builtin_prefetch(next.coord_n_.data());
        }
        GCData& g = data(VertexHandle(patch[i])).gc_data;
        gcMesh.deform(g);
        position[i] = g.point_deformed_;
    }
    // The faces around a patch vertex that are in the patch are the patch faces with it as a corner:
    // each patch face adds its normal to its three corners.
    if (patch_corners_.size() != 3 * patch_.faces_.size()) build_patch_corners();
    const int* c = patch_corners_.data();
    for (int f : patch_.faces_) {
        const RAVLO::Vector3f nf = RAVLO::triangle_normal(position[c[0]], position[c[1]], position[c[2]]);
        data(FaceHandle(f)).deformed_normal_ = nf;
        for (int k = 0; k < 3; ++k) normal[c[k]] += nf;
        c += 3;
    }
    for (std::size_t i = 0; i < n; ++i) data(VertexHandle(patch[i])).deformed_normal_ = normal[i].normalize();
}

void MeshSrc::render_paramedPatch_mask(RAVLO::FramebufferObject& fbo, RAVLO::TextureObject4f& texture) {
    RAVLO::ScopedTimer timer("MeshSrc::render_paramedPatch_mask");
    {
        RAVLO::RenderToTexture rtt(fbo, texture, GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_HINT_BIT);
        rtt.keep_attached();  // the next user of the framebuffer attaches its own
        glDisable(GL_LIGHTING);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);  // a folded face still covers the square; the Drawer culls back faces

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
