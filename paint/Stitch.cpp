#include "paint/Stitch.h"

#include "paint/PaintValues.h"

#include <RAVLO/Triangulate.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

typedef RAVLO::Vector2f V2;
typedef RAVLO::Vector3f V3;

bool finite(const V3& p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

// Twice the signed area of the triangle a, b, c (counter-clockwise positive), in double.
double area2(const V2& a, const V2& b, const V2& c) {
    return (double(b[0]) - a[0]) * (double(c[1]) - a[1]) - (double(b[1]) - a[1]) * (double(c[0]) - a[0]);
}

template <class Mesh>
void face_uv(const Mesh& m, typename Mesh::FaceHandle f, V2 uv[3]) {
    int i = 0;
    for (auto v : m.fv_range(f)) uv[i++] = m.data(v).uv_;
}

template <class Mesh>
bool positive_in_uv(const Mesh& m, typename Mesh::FaceHandle f) {
    V2 uv[3];
    face_uv(m, f, uv);
    return area2(uv[0], uv[1], uv[2]) > 0.0;
}

template <class Mesh>
void push_centroid(const Mesh& m, typename Mesh::FaceHandle f, std::vector<double>& holes) {
    V2 uv[3];
    face_uv(m, f, uv);
    holes.push_back((double(uv[0][0]) + uv[1][0] + uv[2][0]) / 3.0);
    holes.push_back((double(uv[0][1]) + uv[1][1] + uv[2][1]) / 3.0);
}

bool kept(const MeshSrc& m, MeshSrc::FaceHandle f) { return m.data(f).in_patch_ && m.data(f).kept_; }

// A target face stays in the result; a missing one (mesh border) counts as staying.
bool remains(const MeshTgt& m, MeshTgt::FaceHandle f) {
    return !f.is_valid() || !m.data(f).in_patch_ || m.data(f).kept_;
}

std::uint64_t edge_key(int a, int b) {
    if (a > b) std::swap(a, b);
    return (std::uint64_t(std::uint32_t(a)) << 32) | std::uint32_t(b);
}

// Triangle's input, gathered from the two borders. Point k stands for vertex owner_[k] of the source
// mesh (k < n_src_) or of the target mesh; border vertices with equal uv_ share one point.
struct Gap {
    std::vector<double> points_, holes_;
    std::vector<int> segments_;
    std::vector<char> optional_;  // per segment: a target edge along the mesh border (may end up covered)
    std::vector<char> holed_;     // per source segment: its kept face gave a hole
    std::vector<int> owner_;
    int n_src_ = 0;
    bool bad_uv_ = false;  // a border vertex without finite parameter coordinates
    std::map<std::pair<float, float>, int> by_uv_;

    int point(int& stitch_index, const V2& uv, int vertex) {
        if (stitch_index >= 0) return stitch_index;
        if (!std::isfinite(uv[0]) || !std::isfinite(uv[1])) {
            bad_uv_ = true;
            return 0;
        }
        const auto found = by_uv_.find({uv[0], uv[1]});
        if (found != by_uv_.end()) return stitch_index = found->second;
        stitch_index = static_cast<int>(owner_.size());
        by_uv_.emplace(std::make_pair(uv[0], uv[1]), stitch_index);
        points_.push_back(uv[0]);
        points_.push_back(uv[1]);
        owner_.push_back(vertex);
        return stitch_index;
    }
    void segment(int a, int b, bool optional) {
        segments_.push_back(a);
        segments_.push_back(b);
        optional_.push_back(optional);
    }
};

void gather_source_border(MeshSrc& src, Gap& gap) {
    std::unordered_set<int> holed_faces;
    for (int e : src.patch_.edges_) {
        const MeshSrc::EdgeHandle eh(e);
        const auto h0 = src.halfedge_handle(eh, 0), h1 = src.halfedge_handle(eh, 1);
        const auto f0 = src.face_handle(h0), f1 = src.face_handle(h1);
        if (!f0.is_valid() || !f1.is_valid()) continue;
        const bool k0 = kept(src, f0);
        if (k0 == kept(src, f1)) continue;
        const MeshSrc::FaceHandle k = k0 ? f0 : f1;
        bool holed = positive_in_uv(src, k);
        if (holed && holed_faces.insert(k.idx()).second) push_centroid(src, k, gap.holes_);
        const auto v0 = src.to_vertex_handle(h0), v1 = src.to_vertex_handle(h1);
        const int a = gap.point(src.data(v0).stitch_index_, src.data(v0).uv_, v0.idx());
        const int b = gap.point(src.data(v1).stitch_index_, src.data(v1).uv_, v1.idx());
        gap.segment(a, b, false);
        gap.holed_.push_back(holed);
    }
    gap.n_src_ = static_cast<int>(gap.owner_.size());
}

// Whether every loop of source border segments got a hole point.
bool every_source_loop_holed(const Gap& gap) {
    std::vector<int> parent(gap.n_src_);
    for (int i = 0; i < gap.n_src_; ++i) parent[i] = i;
    auto root = [&](int i) {
        while (parent[i] != i) i = parent[i] = parent[parent[i]];
        return i;
    };
    const std::size_t n = gap.holed_.size();
    for (std::size_t s = 0; s < n; ++s) parent[root(gap.segments_[2 * s])] = root(gap.segments_[2 * s + 1]);
    std::vector<char> holed(gap.n_src_, 0);
    for (std::size_t s = 0; s < n; ++s)
        if (gap.holed_[s]) holed[root(gap.segments_[2 * s])] = 1;
    for (std::size_t s = 0; s < n; ++s)
        if (!holed[root(gap.segments_[2 * s])]) return false;
    return true;
}

void gather_target_border(MeshTgt& tgt, Gap& gap) {
    std::unordered_set<int> holed_faces;
    for (int e : tgt.patch_.edges_) {
        const MeshTgt::EdgeHandle eh(e);
        const auto h0 = tgt.halfedge_handle(eh, 0), h1 = tgt.halfedge_handle(eh, 1);
        const bool r0 = remains(tgt, tgt.face_handle(h0));
        if (r0 == remains(tgt, tgt.face_handle(h1))) continue;
        const auto kept_side = r0 ? h0 : h1, removed_side = tgt.opposite_halfedge_handle(kept_side);
        const MeshTgt::FaceHandle stays = tgt.face_handle(kept_side);

        // A hole on the remaining side keeps an island of remaining target open; one outside every
        // border loop changes nothing.
        if (stays.is_valid() && tgt.data(stays).in_patch_ && positive_in_uv(tgt, stays)) {
            if (holed_faces.insert(stays.idx()).second) push_centroid(tgt, stays, gap.holes_);
        } else {
            const V2& p = tgt.data(tgt.from_vertex_handle(removed_side)).uv_;
            const V2& q = tgt.data(tgt.to_vertex_handle(removed_side)).uv_;
            const V2& c = tgt.data(tgt.to_vertex_handle(tgt.next_halfedge_handle(removed_side))).uv_;
            const double dx = double(q[0]) - p[0], dy = double(q[1]) - p[1];
            const double side = -dy * (double(c[0]) - p[0]) + dx * (double(c[1]) - p[1]);
            if (side != 0.0) {
                const double away = side > 0.0 ? -1e-3 : 1e-3;  // a thousandth of the edge, off the removed face
                gap.holes_.push_back(0.5 * (double(p[0]) + q[0]) - away * dy);
                gap.holes_.push_back(0.5 * (double(p[1]) + q[1]) + away * dx);
            }
        }
        const auto v0 = tgt.to_vertex_handle(h0), v1 = tgt.to_vertex_handle(h1);
        const int a = gap.point(tgt.data(v0).stitch_index_, tgt.data(v0).uv_, v0.idx());
        const int b = gap.point(tgt.data(v1).stitch_index_, tgt.data(v1).uv_, v1.idx());
        gap.segment(a, b, !stays.is_valid());
    }
}

// Twice the signed area of a, b, c in the point list (counter-clockwise positive), in long double:
// the differences and products of the float coordinates are exact there.
long double turn(const std::vector<double>& pts, int a, int b, int c) {
    const long double ax = pts[2 * a], ay = pts[2 * a + 1];
    return (pts[2 * b] - ax) * (pts[2 * c + 1] - ay) - (pts[2 * b + 1] - ay) * (pts[2 * c] - ax);
}

// Whether point p lies on the segment a-b strictly between its ends (p collinear with them).
bool inside_segment(const std::vector<double>& pts, int a, int b, int p) {
    if (p == a || p == b || turn(pts, a, b, p) != 0.0L) return false;
    const long double dx = pts[2 * b] - pts[2 * a], dy = pts[2 * b + 1] - pts[2 * a + 1];
    const long double t = (pts[2 * p] - pts[2 * a]) * dx + (pts[2 * p + 1] - pts[2 * a + 1]) * dy;
    return t > 0.0L && t < dx * dx + dy * dy;
}

// Whether two border segments meet anywhere but at shared ends, so that one of them would be cut: a
// proper crossing, an end of one inside the other, or collinear overlap. Segments along the target
// mesh's border may be crossed by one another (they can vanish under the kept source). Such a gap
// cannot close, and Triangle, which must then add points on segments it may not split, is not
// trusted with it (it can crash on a border that crosses itself).
bool borders_cross(const Gap& gap) {
    const std::vector<double>& pts = gap.points_;
    const int n = static_cast<int>(gap.optional_.size());
    struct Box {
        double lo_x, hi_x, lo_y, hi_y;
        int s;
    };
    std::vector<Box> boxes(n);
    for (int s = 0; s < n; ++s) {
        const int a = gap.segments_[2 * s], b = gap.segments_[2 * s + 1];
        boxes[s] = {std::min(pts[2 * a], pts[2 * b]), std::max(pts[2 * a], pts[2 * b]),
                    std::min(pts[2 * a + 1], pts[2 * b + 1]), std::max(pts[2 * a + 1], pts[2 * b + 1]), s};
    }
    std::sort(boxes.begin(), boxes.end(), [](const Box& p, const Box& q) { return p.lo_x < q.lo_x; });
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n && boxes[j].lo_x <= boxes[i].hi_x; ++j) {
            if (boxes[j].lo_y > boxes[i].hi_y || boxes[j].hi_y < boxes[i].lo_y) continue;
            const int s = boxes[i].s, t = boxes[j].s;
            if (gap.optional_[s] && gap.optional_[t]) continue;
            const int a = gap.segments_[2 * s], b = gap.segments_[2 * s + 1];
            const int c = gap.segments_[2 * t], d = gap.segments_[2 * t + 1];
            if (edge_key(a, b) == edge_key(c, d)) continue;  // the same edge on both sides
            if (inside_segment(pts, a, b, c) || inside_segment(pts, a, b, d) || inside_segment(pts, c, d, a) ||
                inside_segment(pts, c, d, b))
                return true;
            if (a == c || a == d || b == c || b == d) continue;
            const long double t1 = turn(pts, a, b, c), t2 = turn(pts, a, b, d);
            const long double t3 = turn(pts, c, d, a), t4 = turn(pts, c, d, b);
            if (((t1 > 0 && t2 < 0) || (t1 < 0 && t2 > 0)) && ((t3 > 0 && t4 < 0) || (t3 < 0 && t4 > 0)))
                return true;
        }
    return false;
}

// Every segment must be a side of exactly one band triangle, or of none where a source and a target
// segment coincide (the kept and the remaining face then meet directly) or where a target segment along
// the mesh border lies under the kept source; and every side of one triangle only must be a segment.
// Anything else is a crack: a segment Triangle split (crossing borders), a region filled that should
// stay open, or one eaten that should be filled.
bool band_closes(const Gap& gap, const std::vector<int>& triangles) {
    struct Count {
        int copies = 0, optional = 0;
    };
    std::unordered_map<std::uint64_t, Count> segments;
    for (std::size_t s = 0; s < gap.optional_.size(); ++s) {
        Count& c = segments[edge_key(gap.segments_[2 * s], gap.segments_[2 * s + 1])];
        ++c.copies;
        c.optional += gap.optional_[s];
    }
    std::unordered_map<std::uint64_t, int> uses;
    for (std::size_t t = 0; t + 2 < triangles.size(); t += 3)
        for (int k = 0; k < 3; ++k) ++uses[edge_key(triangles[t + k], triangles[t + (k + 1) % 3])];
    for (const auto& s : segments) {
        const auto u = uses.find(s.first);
        const int used = u == uses.end() ? 0 : u->second;
        const bool may_vanish = s.second.optional == s.second.copies && used == 0;
        if (used != 2 - s.second.copies && !may_vanish) return false;
    }
    for (const auto& u : uses)
        if (u.second == 1 && !segments.count(u.first)) return false;
    return true;
}

// Where a new point of the band lies: source plus offset where painted and the source covers it, else
// the target where it covers it, else source plus offset where the source does. False: neither.
bool place_new_point(const StitchInput& in, const V2& uv, V3& position) {
    const bool painted = is_painted(paint_value(*in.paint_, uv));
    auto from_source = [&]() {
        V3 base;
        if (!in.source_(uv, base)) return false;
        const V3 p = (in.membrane_test_ ? V3() : base) + (in.offset_ ? in.offset_(uv) : V3());
        if (!finite(p)) return false;
        position = p;
        return true;
    };
    auto from_target = [&]() {
        V3 p;
        if (!in.target_(uv, p) || !finite(p)) return false;
        position = p;
        return true;
    };
    if (painted && from_source()) return true;
    if (from_target()) return true;
    return !painted && from_source();
}

// New points off both surfaces take the mean of their placed neighbours, spreading inward from the
// border points. False when some point has no way to a placed one.
bool fill_unplaced(const StitchMesh& stitch, std::vector<V3>& pos, std::vector<char>& placed) {
    bool missing = true;
    while (missing) {
        missing = false;
        bool progress = false;
        for (auto v : stitch.vertices()) {
            if (placed[v.idx()]) continue;
            V3 sum;
            int count = 0;
            for (auto w : stitch.vv_range(v))
                if (placed[w.idx()]) {
                    sum += pos[w.idx()];
                    ++count;
                }
            if (count == 0) {
                missing = true;
                continue;
            }
            pos[v.idx()] = sum / float(count);
            placed[v.idx()] = 1;
            progress = true;
        }
        if (missing && !progress) return false;
    }
    return true;
}

void smooth(StitchMesh& stitch, const MeshSrc& src, const MeshTgt& tgt, std::vector<V3>& pos, int passes) {
    std::vector<V3> old;
    for (int pass = 0; pass < passes; ++pass) {
        old = pos;
        for (auto v : stitch.vertices()) {
            const auto& r = stitch.data(v);
            V3 sum;
            float count = 0.0f;
            for (auto w : stitch.vv_range(v)) {
                const auto& q = stitch.data(w);
                if ((r.src_vertex_ >= 0 && q.src_vertex_ >= 0) || (r.tgt_vertex_ >= 0 && q.tgt_vertex_ >= 0)) continue;
                sum += old[w.idx()];
                count += 1.0f;
            }
            if (r.src_vertex_ >= 0)
                for (auto u : src.vv_range(MeshSrc::VertexHandle(r.src_vertex_))) {
                    const auto& d = src.data(u);
                    if (!d.paramed_ || !(d.paint_value_ >= 0.0f) || !finite(d.pasted_point_)) continue;
                    sum += d.pasted_point_;
                    count += 1.0f;
                }
            if (r.tgt_vertex_ >= 0)
                for (auto u : tgt.vv_range(MeshTgt::VertexHandle(r.tgt_vertex_))) {
                    if (tgt.data(u).in_patch_ && tgt.data(u).paint_value_ > 0.0f) continue;
                    sum += tgt.point(u);
                    count += 1.0f;
                }
            if (count > 0.0f) pos[v.idx()] = sum / count;
        }
    }
}

void stitch_normals(StitchMesh& stitch, const MeshSrc& src, const MeshTgt& tgt) {
    if (!stitch.has_face_normals()) stitch.request_face_normals();
    if (!stitch.has_vertex_normals()) stitch.request_vertex_normals();
    stitch.update_face_normals();
    stitch.update_vertex_normals();
    for (auto v : stitch.vertices()) {
        const auto& r = stitch.data(v);
        if (r.src_vertex_ < 0 && r.tgt_vertex_ < 0) continue;
        V3 sum;
        for (auto f : stitch.vf_range(v)) sum += stitch.normal(f);
        if (r.src_vertex_ >= 0)
            for (auto f : src.vf_range(MeshSrc::VertexHandle(r.src_vertex_)))
                if (kept(src, f)) sum += src.data(f).pasted_normal_;
        if (r.tgt_vertex_ >= 0 && tgt.has_face_normals())
            for (auto f : tgt.vf_range(MeshTgt::VertexHandle(r.tgt_vertex_)))
                if (remains(tgt, f)) sum += tgt.normal(f);
        const float len = std::sqrt(RAVLO::dot(sum, sum));
        if (len > 0.0f) stitch.set_normal(v, sum / len);
    }
}

// Vertex normals of a patch at the seam: a face with a corner replaced by a stitch vertex takes the
// normal of its corners as drawn (stitch positions there), the others keep their own; stitch corners
// receive nothing.
template <class Mesh, class Position, class FaceNormal, class Normal>
void seam_normals(const Mesh& mesh, const StitchMesh& stitch, Position own_position, FaceNormal own_normal,
                  Normal normal_of) {
    typedef typename Mesh::VertexHandle VH;
    for (int v : mesh.patch_.vertices_) normal_of(VH(v)) = V3();
    for (int f : mesh.patch_.faces_) {
        const typename Mesh::FaceHandle fh(f);
        VH c[3];
        V3 p[3];
        bool seam = false;
        int i = 0;
        for (auto v : mesh.fv_range(fh)) {
            const int s = mesh.data(v).stitch_index_;
            c[i] = v;
            p[i] = s >= 0 ? stitch.point(StitchMesh::VertexHandle(s)) : own_position(v);
            seam = seam || s >= 0;
            ++i;
        }
        const V3 n = seam ? RAVLO::triangle_normal(p[0], p[1], p[2]) : own_normal(fh);
        for (int k = 0; k < 3; ++k)
            if (mesh.data(c[k]).stitch_index_ < 0) normal_of(c[k]) += n;
    }
    for (int v : mesh.patch_.vertices_) normal_of(VH(v)).normalize();
}

void reset_stitch_indices(MeshSrc& src, MeshTgt& tgt) {
    for (int v : src.patch_.vertices_) src.data(MeshSrc::VertexHandle(v)).stitch_index_ = -1;
    for (int v : tgt.patch_.vertices_) tgt.data(MeshTgt::VertexHandle(v)).stitch_index_ = -1;
}

}  // namespace

StitchInput stitch_input(const RAVLO::TextureObject3f& paint, const RAVLO::TextureObject4f& source,
                         const RAVLO::TextureObject4f& target, const RAVLO::TextureObject4f& offset,
                         bool membrane_test, int post_smoothing_iter) {
    StitchInput in;
    in.paint_ = &paint;
    in.source_ = covered_lookup(source);
    in.target_ = covered_lookup(target);
    in.offset_ = [&offset](const V2& uv) {
        const RAVLO::Vector4f o = offset.sample(uv, true);
        return V3(o[0], o[1], o[2]);
    };
    in.membrane_test_ = membrane_test;
    in.post_smoothing_iter_ = post_smoothing_iter;
    return in;
}

bool stitch_patches(MeshSrc& src, MeshTgt& tgt, StitchMesh& stitch, const StitchInput& in) {
    assert(in.paint_ && in.source_ && in.target_);
    reset_stitch_indices(src, tgt);
    auto fail = [&](const char* why) {
        stitch.clear();
        reset_stitch_indices(src, tgt);
        std::cout << "Stitch: " << why << std::endl;
        return false;
    };

    if (!any_kept_face(src)) {
        stitch.clear();
        return true;
    }

    Gap gap;
    gather_source_border(src, gap);
    if (!gap.bad_uv_ && !every_source_loop_holed(gap))
        return fail("a border of the kept region has no face that is not folded in the parameter plane.");
    gather_target_border(tgt, gap);
    if (gap.bad_uv_) return fail("a border point of the seam has no finite parameter coordinates.");
    const int n_in = static_cast<int>(gap.owner_.size());
    std::vector<V3> pos(n_in);
    for (int k = 0; k < n_in; ++k) {
        pos[k] = k < gap.n_src_ ? src.data(MeshSrc::VertexHandle(gap.owner_[k])).pasted_point_
                                : tgt.point(MeshTgt::VertexHandle(gap.owner_[k]));
        if (!finite(pos[k])) return fail("a border point of the seam has no finite position.");
    }

    const char* const open_seam = "the seam does not close along the borders (crossing borders?).";
    std::vector<double> out_points;
    std::vector<int> triangles;
    if (borders_cross(gap)) return fail(open_seam);
    if (!RAVLO::triangulate_pslg(gap.points_, gap.segments_, gap.holes_, "zpq30YQ", out_points, triangles))
        return fail("the gap could not be triangulated.");
    if (!band_closes(gap, triangles)) return fail(open_seam);

    stitch.clear();
    const int n_out = static_cast<int>(out_points.size() / 2);
    pos.resize(n_out);
    std::vector<char> placed(n_out, 1);
    for (int k = 0; k < n_out; ++k) {
        const V2 uv(static_cast<float>(out_points[2 * k]), static_cast<float>(out_points[2 * k + 1]));
        if (k >= n_in) placed[k] = place_new_point(in, uv, pos[k]);
        const StitchMesh::VertexHandle vh = stitch.add_vertex(pos[k]);
        auto& r = stitch.data(vh);
        r.uv_ = uv;
        if (k < gap.n_src_) r.src_vertex_ = gap.owner_[k];
        else if (k < n_in) r.tgt_vertex_ = gap.owner_[k];
    }
    for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
        if (triangles[t] >= n_out || triangles[t + 1] >= n_out || triangles[t + 2] >= n_out) continue;
        const auto fh = stitch.add_face(StitchMesh::VertexHandle(triangles[t]), StitchMesh::VertexHandle(triangles[t + 1]),
                                        StitchMesh::VertexHandle(triangles[t + 2]));
        if (!fh.is_valid()) return fail("the seam's triangles do not join into one surface.");
    }
    if (!fill_unplaced(stitch, pos, placed)) return fail("new points of the seam lie off both surfaces.");
    smooth(stitch, src, tgt, pos, in.post_smoothing_iter_);
    for (auto v : stitch.vertices()) {
        if (!finite(pos[v.idx()])) return fail("the seam's relaxation left a position that is not finite.");
        stitch.point(v) = pos[v.idx()];
    }

    stitch_normals(stitch, src, tgt);
    seam_normals(
        src, stitch, [&](MeshSrc::VertexHandle v) { return src.data(v).pasted_point_; },
        [&](MeshSrc::FaceHandle f) { return src.data(f).pasted_normal_; },
        [&](MeshSrc::VertexHandle v) -> V3& { return src.data(v).pasted_normal_; });
    seam_normals(
        tgt, stitch, [&](MeshTgt::VertexHandle v) { return tgt.point(v); },
        [&](MeshTgt::FaceHandle f) {
            if (tgt.has_face_normals()) return tgt.normal(f);
            V3 p[3];
            int i = 0;
            for (auto v : tgt.fv_range(f)) p[i++] = tgt.point(v);
            return RAVLO::triangle_normal(p[0], p[1], p[2]);
        },
        [&](MeshTgt::VertexHandle v) -> V3& { return tgt.data(v).stitched_normal_; });
    return true;
}
