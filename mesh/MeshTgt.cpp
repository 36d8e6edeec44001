#include "mesh/MeshTgt.h"

#include "mesh/ExpMapFront.h"
#include "mesh/FrameExporter.h"
#include "mesh/MeshFile.h"
#include "mesh/PatchBoundary.h"
#include "mesh/RecordGroups.h"

#include <RAVLO/TextureObjectCPU.h>
#include <RAVLO/Timer.h>

#include "mesh/OpenMeshHeaders.h"

#include <algorithm>
#include <cassert>
#include <cfloat>
#include <cmath>
#include <iostream>

MeshTgt::MeshTgt()
    : axis_(0.0f, 1.0f, 0.0f), seed_face_(-1), seed_vertex_(-1), uv_scale_(2.5f) {}

bool MeshTgt::load(const std::string& filename) {
    RAVLO::ScopedTimer timer("MeshTgt::load");
    return replace_from_file(*this, filename);
}

bool MeshTgt::save(const std::string& filename) const {
    std::cout << "Save file: " << filename << std::endl;
    quiet_openmesh_log();
    FrameExporter<MeshTgt> exporter(*this, frame_);
    const bool ok = write_file_whole(filename, [&](std::ostream& out) {
        // Nine significant digits give every float back as it was: the default six moved each vertex of
        // a mesh far from the origin on every save.
        const std::streamsize FLOAT_DIGITS = 9;
        // As OpenMesh's OBJ writer sets up a file it opens itself: no exponents, which some readers refuse.
        if (lower_extension(filename) == ".obj") out << std::fixed;
        OpenMesh::IO::Options opt;
        return OpenMesh::IO::IOManager().write(out, filename, exporter, opt, FLOAT_DIGITS);
    });
    // A full disk or a failed rename leaves any earlier file of that name as it was.
    if (!ok) {
        std::cerr << "Failed to save file!" << std::endl;
        return false;
    }
    return true;
}

// --- clearing field groups --------------------------------------------------------------------------

void MeshTgt::reset_seed() {
    seed_normal_ = RAVLO::Vector3f();
    seed_face_ = -1;
    seed_bary_ = RAVLO::Vector3f();
    seed_vertex_ = -1;
}

void MeshTgt::clear_patch_marks() {
    for (auto v : vertices()) data(v).in_patch_ = false;
    for (auto f : faces()) data(f).in_patch_ = false;
    for (auto e : edges()) data(e).in_patch_ = false;
}

void MeshTgt::clear_map() { clear_map_fields(*this); }

void MeshTgt::clear_kept_and_stitch() { clear_kept_and_stitch_fields(*this); }

void MeshTgt::clear_patch_paint() {
    for (int v : patch_.vertices_) {
        auto& d = data(VertexHandle(v));
        d.paint_value_ = 0.0f;
        d.stitch_index_ = -1;
    }
    for (int f : patch_.faces_) data(FaceHandle(f)).kept_ = false;
}

namespace {

// The target map's side of the front (see ExpMapFront.h): the mesh's own vertices and one-rings with
// its vertex normals; a vertex expands only where the coverage's alpha at its coordinates is at least
// 0.5 (nearest texel, 0 outside the unit square).
struct TargetMapMesh {
    const MeshTgt& mesh;
    const RAVLO::TextureObject4f& coverage;
    bool has_coverage;
    // Map distance a vertex may lie from the seed and still expand: twice the footprint's reach from
    // (0.5, 0.5), in mesh units. A front that runs round a thin part of the target comes back with
    // coordinates inside the footprint again; its distance along the surface tells it apart.
    float reach;
    std::vector<int>& offered;  // every vertex offered a prediction, with repeats
    // The seed vertex, and whether the footprint holds the picked point at (0.5, 0.5) (see
    // footprint_holds_pick). The seed vertex is a corner of the picked face, off (0.5, 0.5) by up to
    // a face's width in the map: it can fall into a hole or a notch of the footprint beside the source
    // seed, and then nothing grew at a pick on the footprint. So it expands wherever the pick is held.
    int seed;
    bool pick_covered;

    RAVLO::Vector3f position(int k) const { return mesh.point(MeshTgt::VertexHandle(k)); }
    template <class F>
    void for_each_neighbor(int k, F f) const {
        for (auto u : mesh.vv_range(MeshTgt::VertexHandle(k))) {
            offered.push_back(u.idx());
            f(u.idx());
        }
    }
    bool expands(int k, const ExpMapNode& node) const {
        if (!has_coverage) return false;
        if (k == seed && pick_covered) return true;
        return node.distance <= reach && coverage.sample(node.uv, false)[3] >= 0.5f;
    }
    RAVLO::Matrix2f frame_rotation(int k) const { return mesh.frame_rotation(MeshTgt::VertexHandle(k)); }
    RAVLO::Vector2f local_coord(int k, int u) const {
        return mesh.local_coord(MeshTgt::VertexHandle(k), MeshTgt::VertexHandle(u));
    }
};

// The largest distance from (0.5, 0.5) of a corner of a covered texel (alpha at least 0.5).
float footprint_reach(const RAVLO::TextureObject4f& coverage) {
    float reach2 = 0.0f;
    for (int y = 0; y < coverage.height_; ++y)
        for (int x = 0; x < coverage.width_; ++x) {
            if (!(coverage.texel(x, y)[3] >= 0.5f)) continue;
            // The corner farthest from the centre in each direction.
            const float u = (x + 0.5f < 0.5f * coverage.width_ ? x : x + 1) / float(coverage.width_) - 0.5f;
            const float v = (y + 0.5f < 0.5f * coverage.height_ ? y : y + 1) / float(coverage.height_) - 0.5f;
            reach2 = std::max(reach2, u * u + v * v);
        }
    return std::sqrt(reach2);
}

}  // namespace

bool MeshTgt::footprint_holds_pick(const RAVLO::TextureObjectCPU<RAVLO::Vector4f>& coverage) {
    const int w = coverage.width_, h = coverage.height_;
    if (w <= 0 || h <= 0 || coverage.data_.size() != std::size_t(w) * std::size_t(h)) return false;
    const float reach = PICK_REACH_TEXELS;
    for (int y = std::max(0, int(0.5f * h - reach)); y <= std::min(h - 1, int(0.5f * h + reach)); ++y)
        for (int x = std::max(0, int(0.5f * w - reach)); x <= std::min(w - 1, int(0.5f * w + reach)); ++x) {
            const float dx = x + 0.5f - 0.5f * w, dy = y + 0.5f - 0.5f * h;
            if (dx * dx + dy * dy <= reach * reach && coverage.texel(x, y)[3] >= 0.5f) return true;
        }
    return false;
}

ExpMapFrame MeshTgt::local_frame(VertexHandle v) const {
    const RAVLO::Vector3f& n = normal(v);
    if (v.idx() == seed_vertex_) return ExpMapFrame(n, axis_);
    const HalfedgeHandle out = halfedge_handle(v);
    if (!out.is_valid()) return ExpMapFrame(n, RAVLO::Vector3f());
    return ExpMapFrame::toward(n, point(to_vertex_handle(out)) - point(v));
}

RAVLO::Vector2f MeshTgt::local_coord(VertexHandle v, VertexHandle u) const {
    return uv_scale_ * local_frame(v).coord(point(v), point(u));
}

RAVLO::Matrix2f MeshTgt::frame_rotation(VertexHandle v) const {
    if (v.idx() == seed_vertex_) return RAVLO::Matrix2f::identity();
    return local_frame(v).rotation_to_seed(seed_normal_, axis_);
}

void MeshTgt::clear_reached() {
    // The patch faces and edges are those of the lists; the vertices are among the reached.
    for (int f : patch_.faces_) data(FaceHandle(f)).in_patch_ = false;
    for (int e : patch_.edges_) data(EdgeHandle(e)).in_patch_ = false;
    for (int vi : reached_) {
        auto& r = data(VertexHandle(vi));
        r.finalized_ = false;
        r.distance_ = FLT_MAX;
        r.weight_sum_ = 0.0f;
        r.uv_ = RAVLO::Vector2f();
        r.in_patch_ = false;
        r.stitch_index_ = -1;
    }
    reached_.clear();
}

void MeshTgt::collect_patch() {
    patch_.faces_.clear();
    patch_.vertices_.clear();
    patch_.edges_.clear();
    // Every face with three finalized corners has them all among the reached vertices; each is taken
    // once, from its corner of smallest handle. Its kept_ goes false with every other face around the
    // reached vertices (only those can have been patch faces).
    for (int vi : reached_) {
        const VertexHandle v(vi);
        data(v).stitch_index_ = -1;
        const bool finalized = data(v).finalized_;
        for (auto h : voh_range(v)) {
            const FaceHandle f = face_handle(h);
            if (!f.is_valid()) continue;
            data(f).kept_ = false;
            if (!finalized) continue;
            const VertexHandle b = to_vertex_handle(h), c = to_vertex_handle(next_halfedge_handle(h));
            if (vi < b.idx() && vi < c.idx() && data(b).finalized_ && data(c).finalized_)
                patch_.faces_.push_back(f.idx());
        }
    }
    std::sort(patch_.faces_.begin(), patch_.faces_.end());
    for (int fi : patch_.faces_) {
        const FaceHandle f(fi);
        data(f).in_patch_ = true;
        for (auto c : fv_range(f))
            if (!data(c).in_patch_) {
                data(c).in_patch_ = true;
                patch_.vertices_.push_back(c.idx());
            }
        for (auto h : fh_range(f)) {
            const EdgeHandle e = edge_handle(h);
            if (!data(e).in_patch_) {
                data(e).in_patch_ = true;
                patch_.edges_.push_back(e.idx());
            }
        }
    }
}

bool MeshTgt::compute_expmap(const RAVLO::TextureObject4f& coverage) {
    if (seed_face_ < 0 || seed_face_ >= static_cast<int>(n_faces())) return false;
    assert(has_face_normals() && has_vertex_normals());
    const FaceHandle seed_face(seed_face_);
    VertexHandle corner[3];
    {
        HalfedgeHandle h = halfedge_handle(seed_face);
        for (int i = 0; i < 3; ++i, h = next_halfedge_handle(h)) corner[i] = to_vertex_handle(h);
    }
    // The corner of largest weight, the first of equal ones. Without a positive weight the pick
    // places nothing: an earlier seed would belong to another face.
    float best = 0.0f;
    int seed = -1;
    for (int i = 0; i < 3; ++i)
        if (seed_bary_[i] > best) {
            best = seed_bary_[i];
            seed = corner[i].idx();
        }
    const float weight_sum = seed_bary_[0] + seed_bary_[1] + seed_bary_[2];
    if (seed < 0 || !(weight_sum > 0.0f)) return false;
    seed_vertex_ = seed;

    RAVLO::LapTimer timer("MeshTgt::compute_expmap");
    timer.add_entry("expmap_core");
    timer.add_entry("kdtree");
    BoundaryWalk walk;
    {
        RAVLO::LapTimer::Lap lap(timer, 0);
        clear_reached();
        const VertexHandle sv(seed);
        seed_normal_ = normal(sv);
        axis_ = ExpMapFrame::reference_axis(axis_, seed_normal_);

        // The picked point, from weights read back at 8 bits (they need not sum to 1), at (0.5, 0.5)
        // in the seed face's plane.
        RAVLO::Vector3f q;
        for (int i = 0; i < 3; ++i) q += (seed_bary_[i] / weight_sum) * point(corner[i]);
        const ExpMapFrame face_frame = ExpMapFrame::toward(normal(seed_face), axis_);
        const RAVLO::Vector2f seed_uv = RAVLO::Vector2f(0.5f, 0.5f) + uv_scale_ * face_frame.coord(q, point(sv));

        // No coverage before a hand-over: then nothing expands.
        const bool has_coverage = coverage.width_ > 0 && coverage.height_ > 0 &&
                                  coverage.data_.size() == std::size_t(coverage.width_) * std::size_t(coverage.height_);
        std::vector<int> offered(1, seed);
        const float reach = has_coverage ? 2.0f * footprint_reach(coverage) / uv_scale_ : 0.0f;
        const bool pick_covered = has_coverage && footprint_holds_pick(coverage);
        const TargetMapMesh side{*this, coverage, has_coverage, reach, offered, seed, pick_covered};
        ExpMapFront<TargetMapMesh> front(side, 0);
        front_nodes_.resize(n_vertices());
        front.nodes_.swap(front_nodes_);
        front.seed(seed, seed_uv);
        front.run();
        // The nodes of the vertices the front reached back into their records (cleared above, so a
        // record still at FLT_MAX is met the first time), and to their defaults for the next map.
        for (int k : offered) {
            ExpMapNode& node = front.nodes_[k];
            auto& r = data(VertexHandle(k));
            if (node.distance == FLT_MAX || r.distance_ != FLT_MAX) continue;
            r.finalized_ = node.finalized;
            r.distance_ = node.distance;
            r.weight_sum_ = node.weight_sum;
            r.uv_ = node.uv;
            reached_.push_back(k);
        }
        for (int k : offered) front.nodes_[k] = ExpMapNode();
        front.nodes_.swap(front_nodes_);
        collect_patch();
        walk = walk_patch_boundary(*this, patch_, [this](VertexHandle v) { return data(v).in_patch_; });
        // The walk starts on the first border it meets, which can be a hole's: the loop round the
        // whole patch is the one of largest area in the map.
        if (walk == BoundaryWalk::CLOSED)
            walk = walk_outer_boundary(*this, patch_, [this](int v) { return data(VertexHandle(v)).uv_; });
        std::cout << patch_.faces_.size() << " faces, " << patch_.vertices_.size() << " vertices, "
                  << patch_.edges_.size() << " edges\n";
    }
    {
        RAVLO::LapTimer::Lap lap(timer, 1);
        patch_.kdtree_.clear();
        patch_.kdtree_.points_.reserve(patch_.vertices_.size());
        for (int v : patch_.vertices_) patch_.kdtree_.points_.push_back(RAVLO::Vector2d(data(VertexHandle(v)).uv_));
        if (!patch_.vertices_.empty()) patch_.kdtree_.build();
    }
    timer.report(true);
    if (walk == BoundaryWalk::OPEN) {
        std::cout << "The target patch boundary does not close into one loop.\n";
        return false;
    }
    return true;
}
