#include "paint/PaintBoundary.h"

#include "paint/PaintValues.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace {

// How far beyond its own extent a kept face may lie from the texel under it and still be on its sheet.
const float HIDDEN_MARGIN = 2.0f;

typedef MeshSrc::VertexHandle VH;
typedef MeshSrc::EdgeHandle EH;
typedef MeshSrc::HalfedgeHandle HH;

bool crossed_now(const MeshSrc& m, EH e) {
    const auto& d = m.data(e);
    return d.paintBoundary_crossed_ && d.in_patch_;
}

double cross2(const RAVLO::Vector2f& a, const RAVLO::Vector2f& b) {
    return double(a[0]) * double(b[1]) - double(a[1]) * double(b[0]);
}

// Whether the painted side lies on the left of the walk through points (one per crossed edge, in walk
// order): a vote over the crossings, each comparing the walk's direction there with the side of the
// edge's painted end. A vote, because folded faces can turn single crossings the wrong way.
bool painted_on_left(const MeshSrc& m, const std::vector<EH>& edges, const std::vector<RAVLO::Vector2f>& points) {
    const std::size_t n = points.size();
    long vote = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const VH a = m.to_vertex_handle(m.halfedge_handle(edges[i], 0));
        const VH b = m.to_vertex_handle(m.halfedge_handle(edges[i], 1));
        const VH painted = is_painted(m.data(a).paint_value_) ? a : b;
        const RAVLO::Vector2f dir = points[(i + 1) % n] - points[(i + n - 1) % n];
        const double side = cross2(dir, m.data(painted).uv_ - points[i]);
        vote += side > 0.0 ? 1 : side < 0.0 ? -1 : 0;
    }
    return vote >= 0;
}

}  // namespace

std::vector<int> find_paint_crossings(MeshSrc& src) {
    std::vector<int> crossed;
    for (int e : src.patch_.edges_) {
        const EH eh(e);
        auto& d = src.data(eh);
        d.visited_ = false;
        const VH v0 = src.to_vertex_handle(src.halfedge_handle(eh, 0));
        const VH v1 = src.to_vertex_handle(src.halfedge_handle(eh, 1));
        const auto& a = src.data(v0);
        const auto& b = src.data(v1);
        assert(a.paramed_ && "v_data.paramed_");
        assert(b.paramed_ && "v_data.paramed_");
        const float s0 = a.paint_value_, s1 = b.paint_value_;
        // Exactly one end painted, so s1 - s0 is never zero.
        d.paintBoundary_crossed_ = is_painted(s0) != is_painted(s1);
        if (!d.paintBoundary_crossed_) continue;
        const float den = s1 - s0;
        d.crossing_uv_ = (s1 * a.uv_ - s0 * b.uv_) / den;
        d.crossing_point_ = (s1 * src.point(v0) - s0 * src.point(v1)) / den;
        crossed.push_back(e);
    }
    return crossed;
}

void trace_paint_boundary(MeshSrc& src, const std::vector<int>& crossed, std::vector<PaintBoundaryLoop>& loops) {
    loops.clear();
    std::vector<EH> edges;
    for (int e : crossed) {
        if (src.data(EH(e)).visited_) continue;
        PaintBoundaryLoop loop;
        edges.clear();
        const HH h0 = src.halfedge_handle(EH(e), 0);
        HH h = h0;
        // Each step moves a crossed halfedge to the next one of the face (or mesh hole) it borders and
        // across: a permutation of the crossed halfedges, so the walk returns to h0, passing every edge
        // at most twice (out and back where a face has a single crossed side).
        std::size_t steps = 0;
        do {
            const EH eh = src.edge_handle(h);
            assert(crossed_now(src, eh) && "e_data.paintBoundary_crossed_");
            ++steps;
            assert(steps <= 2 * crossed.size());
            auto& d = src.data(eh);
            d.visited_ = true;
            edges.push_back(eh);
            loop.polyline_uv_.points_.push_back(d.crossing_uv_);
            loop.polyline_point_.points_.push_back(d.crossing_point_);
            do h = src.next_halfedge_handle(h);
            while (!crossed_now(src, src.edge_handle(h)));
            h = src.opposite_halfedge_handle(h);
        } while (h != h0);

        if (!painted_on_left(src, edges, loop.polyline_uv_.points_)) {
            std::reverse(loop.polyline_uv_.points_.begin(), loop.polyline_uv_.points_.end());
            std::reverse(loop.polyline_point_.points_.begin(), loop.polyline_point_.points_.end());
        }
        loop.polyline_uv_.closed_ = true;
        loop.polyline_point_.closed_ = true;
        const unsigned n = static_cast<unsigned>(loop.polyline_uv_.points_.size());
        loop.polyline_uv_.resample(n);
        loop.polyline_point_.resample(n);
        loops.push_back(loop);
    }
}

void extract_paint_boundary(MeshSrc& src, MeshTgt& tgt, const RAVLO::TextureObject3f& paint,
                            std::vector<PaintBoundaryLoop>& loops) {
    sample_vertex_paint(src, paint);
    sample_edge_face_paint(src, paint);
    mark_kept_faces(src, true);
    sample_vertex_paint(tgt, paint);
    sample_edge_face_paint(tgt, paint);
    mark_kept_faces(tgt, false);
    trace_paint_boundary(src, find_paint_crossings(src), loops);
}

void trace_round_kept_faces(MeshSrc& src, std::vector<PaintBoundaryLoop>& loops) {
    std::vector<char> corner(src.n_vertices(), 0);
    for (int f : src.patch_.faces_) {
        const MeshSrc::FaceHandle fh(f);
        if (!src.data(fh).kept_) continue;
        for (auto v : src.fv_range(fh)) corner[v.idx()] = 1;
    }
    for (int v : src.patch_.vertices_) {
        float& value = src.data(MeshSrc::VertexHandle(v)).paint_value_;
        if (!corner[v] && is_painted(value)) value = -0.5f;
    }
    trace_paint_boundary(src, find_paint_crossings(src), loops);
}

int unkeep_hidden_faces(MeshSrc& src, const RAVLO::TextureObject4f& source) {
    if (source.width_ <= 0 || source.height_ <= 0) return 0;
    const float texel = std::sqrt(2.0f) / float(std::min(source.width_, source.height_));
    int hidden = 0;
    for (int f : src.patch_.faces_) {
        const MeshSrc::FaceHandle fh(f);
        auto& face = src.data(fh);
        if (!face.kept_) continue;
        RAVLO::Vector2f uv[3];
        RAVLO::Vector3f p[3];
        int k = 0;
        for (auto v : src.fv_range(fh)) {
            uv[k] = src.data(v).uv_;
            p[k++] = src.data(v).gc_data.point_deformed_;
        }
        const RAVLO::Vector2f c2 = (uv[0] + uv[1] + uv[2]) / 3.0f;
        const RAVLO::Vector3f c3 = (p[0] + p[1] + p[2]) / 3.0f;
        const RAVLO::Vector4f shown = source.sample(c2, false);
        if (!(shown[3] >= 0.5f)) continue;
        // The face's own scale from the parameter square to space, and how far from its centroid the
        // texel's centre can lie on the same sheet: its corners' spread plus a texel.
        float scale = 0.0f, spread = 0.0f;
        for (int i = 0; i < 3; ++i) {
            const float du = RAVLO::length(uv[(i + 1) % 3] - uv[i]);
            if (du > 0.0f) scale = std::max(scale, RAVLO::length(p[(i + 1) % 3] - p[i]) / du);
            spread = std::max(spread, RAVLO::length(uv[i] - c2));
        }
        const float off = RAVLO::length(RAVLO::Vector3f(shown[0], shown[1], shown[2]) - c3);
        if (!(off > HIDDEN_MARGIN * scale * (spread + texel))) continue;
        face.kept_ = false;
        ++hidden;
    }
    return hidden;
}

void reset_paint_records(MeshSrc& src, MeshTgt& tgt) {
    for (auto v : src.vertices()) {
        src.data(v).stitch_index_ = -1;
        src.data(v).paint_value_ = 0.0f;
    }
    for (auto f : src.faces()) {
        src.data(f).kept_ = false;
        src.data(f).visited_ = false;
    }
    for (auto e : src.edges()) {
        auto& d = src.data(e);
        d.paintBoundary_crossed_ = false;
        d.visited_ = false;
        d.crossing_uv_ = RAVLO::Vector2f();
        d.crossing_point_ = RAVLO::Vector3f();
    }
    for (auto v : tgt.vertices()) {
        tgt.data(v).paint_value_ = 0.0f;
        tgt.data(v).stitch_index_ = -1;
    }
    for (int f : tgt.patch_.faces_) tgt.data(MeshTgt::FaceHandle(f)).kept_ = false;
}
