#include "paint/Stitch.h"

#include "mesh/PatchSteps.h"
#include "paint/PaintValues.h"

#include <RAVLO/KdTree.h>
#include <RAVLO/Triangulate.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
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

// The corners' parameter points in halfedge order (the to-vertices of the face's halfedge, of the next
// and of the one after, as fv_range gives them).
template <class Mesh>
void face_uv(const Mesh& m, typename Mesh::FaceHandle f, V2 uv[3]) {
    auto h = m.halfedge_handle(f);
    for (int i = 0; i < 3; ++i, h = m.next_halfedge_handle(h)) uv[i] = m.data(m.to_vertex_handle(h)).uv_;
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

// Every patch face's parameter triangle and whether it keeps the map's orientation, read once per
// stitch: the passes below would otherwise walk the faces' corners again each time.
template <class Mesh>
struct FaceUVs {
    std::vector<int> slot;  // per mesh face: its place in uv and upright; -1 off the patch
    std::vector<std::array<V2, 3>> uv;
    std::vector<char> upright;  // positive area in the parameter plane
    int turned = 0;             // patch faces without positive area: the map folds somewhere
    bool finite = true;         // every corner's parameter point finite

    explicit FaceUVs(const Mesh& m) : slot(m.n_faces(), -1) {
        uv.resize(m.patch_.faces_.size());
        upright.resize(m.patch_.faces_.size());
        for (std::size_t i = 0; i < m.patch_.faces_.size(); ++i) {
            const int f = m.patch_.faces_[i];
            slot[f] = static_cast<int>(i);
            face_uv(m, typename Mesh::FaceHandle(f), uv[i].data());
            for (const V2& q : uv[i]) finite = finite && std::isfinite(q[0]) && std::isfinite(q[1]);
            upright[i] = area2(uv[i][0], uv[i][1], uv[i][2]) > 0.0;
            turned += !upright[i];
        }
    }
    bool positive(int f) const { return f >= 0 && slot[f] >= 0 && upright[slot[f]]; }
    const std::array<V2, 3>& of(int f) const { return uv[slot[f]]; }
};

bool kept(const MeshSrc& m, MeshSrc::FaceHandle f) { return m.data(f).in_patch_ && m.data(f).kept_; }

// A target face stays in the result; a missing one (mesh border) counts as staying.
bool remains(const MeshTgt& m, MeshTgt::FaceHandle f) {
    return !f.is_valid() || !m.data(f).in_patch_ || m.data(f).kept_;
}

void reset_stitch_indices(MeshSrc& src, MeshTgt& tgt) {
    for (int v : src.patch_.vertices_) src.data(MeshSrc::VertexHandle(v)).stitch_index_ = -1;
    for (int v : tgt.patch_.vertices_) tgt.data(MeshTgt::VertexHandle(v)).stitch_index_ = -1;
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
    int source_segments_ = 0;     // the source border's segments come first
    std::vector<int> face_;       // per segment: its kept source face, or its removed target face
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

void gather_source_border(MeshSrc& src, const FaceUVs<MeshSrc>& uvs, Gap& gap) {
    std::unordered_set<int> holed_faces;
    for (int e : src.patch_.edges_) {
        const MeshSrc::EdgeHandle eh(e);
        const auto h0 = src.halfedge_handle(eh, 0), h1 = src.halfedge_handle(eh, 1);
        const auto f0 = src.face_handle(h0), f1 = src.face_handle(h1);
        if (!f0.is_valid() || !f1.is_valid()) continue;
        const bool k0 = kept(src, f0);
        if (k0 == kept(src, f1)) continue;
        const MeshSrc::FaceHandle k = k0 ? f0 : f1;
        if (uvs.positive(k.idx()) && holed_faces.insert(k.idx()).second) push_centroid(src, k, gap.holes_);
        const auto v0 = src.to_vertex_handle(h0), v1 = src.to_vertex_handle(h1);
        const int a = gap.point(src.data(v0).stitch_index_, src.data(v0).uv_, v0.idx());
        const int b = gap.point(src.data(v1).stitch_index_, src.data(v1).uv_, v1.idx());
        // v0 to v1 runs along h1, whose face lies on its left: the kept face goes on the right.
        if (k0) gap.segment(a, b, false);
        else gap.segment(b, a, false);
        gap.face_.push_back(k.idx());
    }
    gap.n_src_ = static_cast<int>(gap.owner_.size());
    gap.source_segments_ = static_cast<int>(gap.face_.size());
}

void gather_target_border(MeshTgt& tgt, const FaceUVs<MeshTgt>& uvs, Gap& gap) {
    std::unordered_set<int> holed_faces;
    for (int e : tgt.patch_.edges_) {
        const MeshTgt::EdgeHandle eh(e);
        const auto h0 = tgt.halfedge_handle(eh, 0), h1 = tgt.halfedge_handle(eh, 1);
        const bool r0 = remains(tgt, tgt.face_handle(h0));
        if (r0 == remains(tgt, tgt.face_handle(h1))) continue;
        const auto removed_side = r0 ? h1 : h0;
        const auto v0 = tgt.to_vertex_handle(h0), v1 = tgt.to_vertex_handle(h1);
        const int a = gap.point(tgt.data(v0).stitch_index_, tgt.data(v0).uv_, v0.idx());
        const int b = gap.point(tgt.data(v1).stitch_index_, tgt.data(v1).uv_, v1.idx());
        // A hole on the remaining side keeps an island of remaining target open (Triangle would
        // refine inside it and split its border); the caller keeps only those the band's winding
        // says lie off it.
        const MeshTgt::FaceHandle stays = tgt.face_handle(tgt.opposite_halfedge_handle(removed_side));
        if (stays.is_valid() && uvs.positive(stays.idx())) {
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
        // v0 to v1 runs along h1, whose face lies on its left: the removed face goes on the left.
        const bool optional = !stays.is_valid();
        if (removed_side == h1) gap.segment(a, b, optional);
        else gap.segment(b, a, optional);
        gap.face_.push_back(tgt.face_handle(removed_side).idx());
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

// The pairs of border segments that meet anywhere but at shared ends, so that one of them would be cut:
// a proper crossing, an end of one inside the other, or collinear overlap. Segments along the target
// mesh's border may be crossed by one another (they can vanish under the kept source). Such a gap
// cannot close, and Triangle, which must then add points on segments it may not split, is not
// trusted with it (it can crash on a border that crosses itself).
std::vector<std::pair<int, int>> crossing_segments(const Gap& gap) {
    std::vector<std::pair<int, int>> pairs;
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
                inside_segment(pts, c, d, b)) {
                pairs.push_back({s, t});
                continue;
            }
            if (a == c || a == d || b == c || b == d) continue;
            const long double t1 = turn(pts, a, b, c), t2 = turn(pts, a, b, d);
            const long double t3 = turn(pts, c, d, a), t4 = turn(pts, c, d, b);
            if (((t1 > 0 && t2 < 0) || (t1 < 0 && t2 > 0)) && ((t3 > 0 && t4 < 0) || (t3 < 0 && t4 > 0)))
                pairs.push_back({s, t});
        }
    return pairs;
}

// Items with boxes in the parameter plane over a grid of cells, each cell listing the items whose box
// meets it (in one array, cell after cell).
class BoxGrid {
public:
    struct Box {
        V2 lo, hi;
    };
    template <class BoxOf>
    void build(int items, BoxOf box_of) {
        start_.clear();
        list_.clear();
        if (items == 0) return;
        lo_ = V2(HUGE_VALF, HUGE_VALF);
        hi_ = -lo_;
        std::vector<Box> boxes(items);
        for (int i = 0; i < items; ++i) {
            boxes[i] = box_of(i);
            for (int c = 0; c < 2; ++c) {
                lo_[c] = std::min(lo_[c], boxes[i].lo[c]);
                hi_[c] = std::max(hi_[c], boxes[i].hi[c]);
            }
        }
        // About four items to a cell: an item then spans few cells, and a query looks at few items.
        side_ = std::max(1, std::min(256, static_cast<int>(std::sqrt(double(items) / 4.0))));
        std::vector<std::array<int, 4>> spans(items);  // first and last column, first and last row
        start_.assign(std::size_t(side_) * side_ + 1, 0);
        for (int i = 0; i < items; ++i) {
            const Box& b = boxes[i];
            const std::array<int, 4> s{cell(b.lo[0], 0), cell(b.hi[0], 0), cell(b.lo[1], 1), cell(b.hi[1], 1)};
            spans[i] = s;
            for (int y = s[2]; y <= s[3]; ++y)
                for (int x = s[0]; x <= s[1]; ++x) ++start_[std::size_t(y) * side_ + x + 1];
        }
        for (std::size_t c = 1; c < start_.size(); ++c) start_[c] += start_[c - 1];
        list_.resize(start_.back());
        std::vector<int> fill(start_.begin(), start_.end() - 1);
        for (int i = 0; i < items; ++i) {
            const std::array<int, 4>& s = spans[i];
            for (int y = s[2]; y <= s[3]; ++y)
                for (int x = s[0]; x <= s[1]; ++x) list_[fill[std::size_t(y) * side_ + x]++] = i;
        }
    }
    // Every item listed in the cells b meets (an item may come more than once).
    template <class Visit>
    void near(const Box& b, Visit visit) const {
        if (start_.empty()) return;
        const int x0 = cell(b.lo[0], 0), x1 = cell(b.hi[0], 0), y1 = cell(b.hi[1], 1);
        for (int y = cell(b.lo[1], 1); y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const std::size_t c = std::size_t(y) * side_ + x;
                for (int k = start_[c]; k < start_[c + 1]; ++k) visit(list_[k]);
            }
    }
    bool holds(const V2& p) const {
        return !start_.empty() && p[0] >= lo_[0] && p[0] <= hi_[0] && p[1] >= lo_[1] && p[1] <= hi_[1];
    }

private:
    V2 lo_, hi_;
    int side_ = 0;
    std::vector<int> start_, list_;

    int cell(float x, int c) const {
        const float extent = hi_[c] - lo_[c];
        const int i = extent > 0.0f ? static_cast<int>((x - lo_[c]) / extent * side_) : 0;
        return std::min(side_ - 1, std::max(0, i));
    }
};

BoxGrid::Box box_of(const std::array<V2, 3>& t) {
    return {V2(std::min({t[0][0], t[1][0], t[2][0]}), std::min({t[0][1], t[1][1], t[2][1]})),
            V2(std::max({t[0][0], t[1][0], t[2][0]}), std::max({t[0][1], t[1][1], t[2][1]}))};
}

// A patch's faces over the parameter square, for finding the faces under a point.
template <class Mesh>
class FaceGrid {
public:
    // Over the patch faces `take` keeps (every one without it).
    FaceGrid(const Mesh& mesh, const FaceUVs<Mesh>& uvs, const std::function<bool(int face)>& take = nullptr)
        : mesh_(mesh), uvs_(uvs) {
        for (std::size_t i = 0; i < uvs.uv.size(); ++i)
            if (!take || take(mesh.patch_.faces_[i])) items_.push_back(static_cast<int>(i));
        grid_.build(static_cast<int>(items_.size()), [&](int k) { return box_of(uvs.uv[items_[k]]); });
    }

    // The patch faces whose parameter triangle holds p (either orientation, sides included), each with
    // p's barycentric weights in it.
    template <class Visit>
    void faces_at(const V2& p, Visit visit) const {
        if (!grid_.holds(p)) return;
        grid_.near({p, p}, [&](int k) {
            const int i = items_[k];
            const std::array<V2, 3>& uv = uvs_.uv[i];
            const double whole = area2(uv[0], uv[1], uv[2]);
            if (whole == 0.0) return;
            const double w0 = area2(p, uv[1], uv[2]) / whole, w1 = area2(uv[0], p, uv[2]) / whole;
            const double w2 = 1.0 - w0 - w1;
            if (w0 >= 0.0 && w1 >= 0.0 && w2 >= 0.0) visit(mesh_.patch_.faces_[i], w0, w1, w2);
        });
    }

    // p's point on the face f at the weights faces_at gave.
    V3 point(int f, double w0, double w1, double w2) const {
        V3 q[3];
        int i = 0;
        for (auto v : mesh_.fv_range(typename Mesh::FaceHandle(f))) q[i++] = mesh_.point(v);
        return float(w0) * q[0] + float(w1) * q[1] + float(w2) * q[2];
    }

private:
    const Mesh& mesh_;
    const FaceUVs<Mesh>& uvs_;
    std::vector<int> items_;  // the faces listed, as places in uvs_
    BoxGrid grid_;
};

bool removed(const MeshTgt& tgt, MeshTgt::FaceHandle f) { return f.is_valid() && !remains(tgt, f); }

// The target face each kept source face lies on: among the target patch faces under its parameter
// centroid that are not turned over in the target map, the one nearest in space to its pasted
// centroid (where the target map folds, faces of other sheets of the surface lie under it too,
// elsewhere in space). That face is removed even where its own samples miss the paint: a target face
// larger than the kept region still lies under it. anchor_of: per source face, its anchor, -1 none,
// NOT_LOOKED for a kept face inside the kept region where only the border faces look.
// border_only: only the faces on the kept region's border look.
constexpr int NOT_LOOKED = -2;

std::vector<int> seam_anchors(MeshSrc& src, MeshTgt& tgt, const FaceUVs<MeshTgt>& uvs, const FaceGrid<MeshTgt>& grid,
                              bool border_only, std::vector<int>& anchor_of) {
    std::vector<int> anchors;
    anchor_of.assign(src.n_faces(), -1);
    for (int f : src.patch_.faces_) {
        const MeshSrc::FaceHandle fh(f);
        if (!kept(src, fh)) continue;
        if (border_only) {
            int kept_neighbours = 0;
            for (auto g : src.ff_range(fh)) kept_neighbours += kept(src, g);
            if (kept_neighbours == 3) {
                anchor_of[f] = NOT_LOOKED;
                continue;
            }
        }
        V2 c;
        V3 p;
        for (auto v : src.fv_range(fh)) {
            c += src.data(v).uv_ / 3.0f;
            p += src.data(v).pasted_point_ / 3.0f;
        }
        int best = -1;
        float nearest = HUGE_VALF;
        grid.faces_at(c, [&](int g, double w0, double w1, double w2) {
            if (!uvs.positive(g)) return;
            const float d = (grid.point(g, w0, w1, w2) - p).sqrnorm();
            if (d < nearest || best < 0) {
                nearest = d;
                best = g;
            }
        });
        if (best < 0) continue;
        tgt.data(MeshTgt::FaceHandle(best)).kept_ = false;
        anchors.push_back(best);
        anchor_of[f] = best;
    }
    return anchors;
}

// A kept face whose anchor is no longer removed lies over remaining target: it goes back (kept_ false).
// So does every connected part of the kept region none of whose faces has an anchor (the target map
// does not reach under it): it has nothing to close against.
void drop_unanchored_parts(MeshSrc& src, const MeshTgt& tgt, const std::vector<int>& anchor_of) {
    bool unanchored = false;
    for (int f : src.patch_.faces_) {
        if (!kept(src, MeshSrc::FaceHandle(f))) continue;
        const int a = anchor_of[f];
        if (a == -1) unanchored = true;
        else if (a >= 0 && !removed(tgt, MeshTgt::FaceHandle(a))) src.data(MeshSrc::FaceHandle(f)).kept_ = false;
    }
    if (!unanchored) return;
    std::vector<char> seen(src.n_faces(), 0);
    for (int f : src.patch_.faces_) {
        if (seen[f] || !kept(src, MeshSrc::FaceHandle(f))) continue;
        std::vector<int> part{f};
        seen[f] = 1;
        bool any = false;
        for (std::size_t i = 0; i < part.size(); ++i) {
            any = any || anchor_of[part[i]] >= 0;
            for (auto g : src.ff_range(MeshSrc::FaceHandle(part[i])))
                if (!seen[g.idx()] && kept(src, g)) {
                    seen[g.idx()] = 1;
                    part.push_back(g.idx());
                }
        }
        if (!any)
            for (int g : part) src.data(MeshSrc::FaceHandle(g)).kept_ = false;
    }
}

// The removed target region the seam closes against. Its faces that are not turned over in the target
// map: those connected over the target's edges, through such faces, to an anchor still removed. Its
// turned faces: each connected group of removed turned faces that the region surrounds (every face
// across their outer sides belongs to it). Every other removed face remains: a part of the paint on
// another sheet of a folded map, across a fold, or away from every kept face takes nothing from the
// source, so the region's border runs on one sheet. depth: per target face, the number of face steps
// from the nearest anchor, -1 off the region.
void flood_removed(MeshTgt& tgt, const FaceUVs<MeshTgt>& uvs, const std::vector<int>& anchors, std::vector<int>& depth) {
    typedef MeshTgt::FaceHandle FH;
    depth.assign(tgt.n_faces(), -1);
    std::vector<int> front;
    auto upright = [&](FH f) { return removed(tgt, f) && uvs.positive(f.idx()); };
    for (int a : anchors)
        if (upright(FH(a)) && depth[a] < 0) {
            depth[a] = 0;
            front.push_back(a);
        }
    for (std::size_t i = 0; i < front.size(); ++i)
        for (auto g : tgt.ff_range(FH(front[i])))
            if (depth[g.idx()] < 0 && upright(g)) {
                depth[g.idx()] = depth[front[i]] + 1;
                front.push_back(g.idx());
            }
    std::vector<char> grouped(tgt.n_faces(), 0);
    for (int f : tgt.patch_.faces_) {
        if (grouped[f] || depth[f] >= 0 || !removed(tgt, FH(f)) || uvs.positive(f)) continue;
        std::vector<int> group{f};
        grouped[f] = 1;
        bool surrounded = true;
        int outer_depth = -1;
        for (std::size_t i = 0; i < group.size(); ++i)
            for (auto h : tgt.fh_range(FH(group[i]))) {
                const FH g = tgt.face_handle(tgt.opposite_halfedge_handle(h));
                if (!g.is_valid()) {
                    surrounded = false;
                } else if (removed(tgt, g) && !uvs.positive(g.idx())) {
                    if (!grouped[g.idx()]) {
                        grouped[g.idx()] = 1;
                        group.push_back(g.idx());
                    }
                } else if (depth[g.idx()] >= 0) {
                    outer_depth = std::max(outer_depth, depth[g.idx()]);
                } else {
                    surrounded = false;
                }
            }
        if (surrounded && outer_depth >= 0)
            for (int g : group) depth[g] = outer_depth + 1;
    }
    for (int f : tgt.patch_.faces_)
        if (removed(tgt, FH(f)) && depth[f] < 0) tgt.data(FH(f)).kept_ = true;
}

// Kept source faces turned over in the source map give their place back to the seam where they lie on
// the kept region's border (again and again, so a fold along the border goes whole): the border then
// runs between faces that keep the map's orientation.
void unkeep_turned_border(MeshSrc& src, const FaceUVs<MeshSrc>& uvs) {
    for (bool changed = true; changed;) {
        changed = false;
        for (int f : src.patch_.faces_) {
            const MeshSrc::FaceHandle fh(f);
            if (!kept(src, fh) || uvs.positive(f)) continue;
            bool border = false;
            for (auto h : src.fh_range(fh)) {
                const MeshSrc::FaceHandle g = src.face_handle(src.opposite_halfedge_handle(h));
                border = border || (g.is_valid() && !kept(src, g));
            }
            if (!border) continue;
            src.data(fh).kept_ = false;
            changed = true;
        }
    }
}

// The source mesh's own border loops (holes of a scan) that patch faces run along: per loop, the face
// on the inner side of each of its sides, -1 where that face is off the patch.
std::vector<std::vector<int>> patch_hole_loops(const MeshSrc& src) {
    std::vector<std::vector<int>> loops;
    std::unordered_set<int> walked;
    for (int e : src.patch_.edges_) {
        for (int i = 0; i < 2; ++i) {
            const auto h = src.halfedge_handle(MeshSrc::EdgeHandle(e), i);
            if (!src.is_boundary(h) || walked.count(h.idx())) continue;
            std::vector<int> faces;
            for (auto g = h; walked.insert(g.idx()).second; g = src.next_halfedge_handle(g)) {
                const MeshSrc::FaceHandle f = src.face_handle(src.opposite_halfedge_handle(g));
                faces.push_back(f.is_valid() && src.data(f).in_patch_ ? f.idx() : -1);
            }
            loops.push_back(std::move(faces));
        }
    }
    return loops;
}

// A hole of the scan that the kept region takes only in part leaves a notch in the paste that no seam
// closes: the kept region's border runs into the hole and out again, and the hole's sides are no
// segments of it. The kept faces along such a hole give it back whole. A hole wholly on kept faces is
// carried into the paste as it is.
void unkeep_partly_kept_holes(MeshSrc& src, const std::vector<std::vector<int>>& holes) {
    for (const std::vector<int>& loop : holes) {
        std::size_t n_kept = 0;
        for (int f : loop) n_kept += f >= 0 && kept(src, MeshSrc::FaceHandle(f));
        if (n_kept == 0 || n_kept == loop.size()) continue;
        for (int f : loop)
            if (f >= 0) src.data(MeshSrc::FaceHandle(f)).kept_ = false;
    }
}

// After the borders were pulled back, a painted target vertex that only remaining faces use (all but
// the border's, which the stitch replaces) stays in the target: its paint value says so, as the commit
// and the relaxation read it.
void settle_target_paint(MeshTgt& tgt) {
    for (int v : tgt.patch_.vertices_) {
        auto& d = tgt.data(MeshTgt::VertexHandle(v));
        if (d.stitch_index_ >= 0 || d.paint_value_ < 0.0f) continue;
        bool any_removed = false;
        for (auto f : tgt.vf_range(MeshTgt::VertexHandle(v))) any_removed = any_removed || removed(tgt, f);
        if (!any_removed) d.paint_value_ = -0.5f;
    }
}

// Whether the parameter triangles a and b overlap in more than their sides: no side of either
// separates them (both in the same orientation's terms, so either may be turned over).
bool triangles_overlap(const V2 a[3], const V2 b[3]) {
    auto separated = [](const V2 p[3], const V2 q[3]) {
        const double s = area2(p[0], p[1], p[2]) > 0.0 ? 1.0 : -1.0;
        for (int i = 0; i < 3; ++i) {
            const V2& e0 = p[i];
            const V2& e1 = p[(i + 1) % 3];
            bool all_out = true;
            for (int k = 0; k < 3 && all_out; ++k) all_out = s * area2(e0, e1, q[k]) <= 0.0;
            if (all_out) return true;
        }
        return false;
    };
    return !separated(a, b) && !separated(b, a);
}

// Where the target map folds, the removed region the flood reached may lie over the same place of the
// parameter square twice, or a remaining face next to its border may lie over it (the border is then a
// slit through the region): the band could not be laid there. Of two removed faces over the same
// place, the one farther from the picked point (steps) gives its removed face back (kept_ true); a
// removed face under a remaining neighbour of the region gives it back too. Returns whether any did;
// the region then needs flooding again.
bool unremove_overlaps(MeshTgt& tgt, const FaceUVs<MeshTgt>& uvs, const std::vector<int>& reached,
                       const std::vector<int>& steps) {
    typedef MeshTgt::FaceHandle FH;
    std::vector<int> region;
    for (int f : tgt.patch_.faces_)
        if (reached[f] >= 0 && uvs.positive(f)) region.push_back(f);
    if (region.empty()) return false;
    BoxGrid grid;
    grid.build(static_cast<int>(region.size()), [&](int i) { return box_of(uvs.of(region[i])); });
    auto far = [&](int f) { return steps[f] < 0 ? std::numeric_limits<int>::max() : steps[f]; };
    std::vector<char> back(region.size(), 0);
    bool any = false;
    for (std::size_t i = 0; i < region.size(); ++i) {
        const int fi = region[i];
        grid.near(box_of(uvs.of(fi)), [&](int j) {
            if (j <= static_cast<int>(i) || back[i] || back[j]) return;
            const int fj = region[j];
            if (!triangles_overlap(uvs.of(fi).data(), uvs.of(fj).data())) return;
            back[far(fi) > far(fj) || (far(fi) == far(fj) && fi > fj) ? i : j] = 1;
            any = true;
        });
    }
    // Remaining faces next to the region, against the region's faces under them.
    std::unordered_set<int> tested;
    for (int f : region)
        for (auto g : tgt.ff_range(FH(f))) {
            if (!uvs.positive(g.idx()) || removed(tgt, g) || !tested.insert(g.idx()).second) continue;
            const std::array<V2, 3>& t = uvs.of(g.idx());
            grid.near(box_of(t), [&](int j) {
                if (!back[j] && triangles_overlap(t.data(), uvs.of(region[j]).data())) {
                    back[j] = 1;
                    any = true;
                }
            });
        }
    for (std::size_t i = 0; i < region.size(); ++i)
        if (back[i]) tgt.data(FH(region[i])).kept_ = true;
    return any;
}

enum class Nesting { nested, nothing_kept, tangled };

// Gathers the two borders into gap and pulls them back until no two segments cross: where the source
// map folds by the kept region's border, where the target map folds by the removed region's border,
// or where the target border runs into the kept region. A source segment in a crossing gives its kept
// face back to the target side (kept_ false); of two target segments that cross, the one farther from
// the anchors over the target's faces gives its removed face back (kept_ true; both at equal depth).
// A hole of the scan the kept region takes in part goes back whole (holes: patch_hole_loops).
// Both regions only shrink, so the rounds end; MAX_ROUNDS bounds them. nothing_kept: the kept region
// was pulled back to nothing; tangled: the borders still cross after MAX_ROUNDS.
Nesting nest_borders(MeshSrc& src, MeshTgt& tgt, const FaceUVs<MeshSrc>& suv, const FaceUVs<MeshTgt>& tuv,
                     const FaceGrid<MeshSrc>* source_grid, const std::vector<int>& steps,
                     const std::vector<int>& anchors, const std::vector<int>& anchor_of,
                     const std::vector<std::vector<int>>& holes, Gap& gap) {
    static constexpr int MAX_ROUNDS = 400;
    std::vector<int> depth;
    for (int round = 0;; ++round) {
        drop_unanchored_parts(src, tgt, anchor_of);
        if (!any_kept_face(src)) return Nesting::nothing_kept;
        flood_removed(tgt, tuv, anchors, depth);
        // Sheets lie over one another only where the map turns over somewhere.
        for (int pass = 0; pass < MAX_ROUNDS && tuv.turned > 0 && unremove_overlaps(tgt, tuv, depth, steps); ++pass)
            flood_removed(tgt, tuv, anchors, depth);
        unkeep_turned_border(src, suv);
        unkeep_partly_kept_holes(src, holes);
        drop_unanchored_parts(src, tgt, anchor_of);
        if (!any_kept_face(src)) return Nesting::nothing_kept;
        reset_stitch_indices(src, tgt);
        gap = Gap();
        gather_source_border(src, suv, gap);
        gather_target_border(tgt, tuv, gap);
        if (gap.bad_uv_) return Nesting::nested;
        const std::vector<std::pair<int, int>> pairs = crossing_segments(gap);
        const int n_src = gap.source_segments_;  // source segments come first
        // A target segment inside the kept region: target is left under the paste there (a segment
        // along the target's own border may lie under it: the paste covers a hole of the target). Only
        // a fold of a map lays a sheet of target there.
        std::vector<int> unkeep, unremove;
        for (std::size_t t = n_src; source_grid && t < gap.face_.size(); ++t) {
            if (gap.optional_[t]) continue;
            const int a = gap.segments_[2 * t], b = gap.segments_[2 * t + 1];
            const V2 mid(0.5f * float(gap.points_[2 * a] + gap.points_[2 * b]),
                         0.5f * float(gap.points_[2 * a + 1] + gap.points_[2 * b + 1]));
            source_grid->faces_at(mid, [&](int f, double, double, double) {
                if (kept(src, MeshSrc::FaceHandle(f))) unkeep.push_back(f);
            });
        }
        if (pairs.empty() && unkeep.empty()) return Nesting::nested;
        if (round == MAX_ROUNDS) return Nesting::tangled;
        for (const auto& st : pairs) {
            const int a = st.first, b = st.second;
            const bool sa = a < n_src, sb = b < n_src;
            if (sa) unkeep.push_back(gap.face_[a]);
            if (sb) unkeep.push_back(gap.face_[b]);
            if (sa || sb) continue;
            const int da = steps[gap.face_[a]], db = steps[gap.face_[b]];
            if (da >= db) unremove.push_back(gap.face_[a]);
            if (db >= da) unremove.push_back(gap.face_[b]);
        }
        for (int f : unkeep) src.data(MeshSrc::FaceHandle(f)).kept_ = false;
        for (int f : unremove) tgt.data(MeshTgt::FaceHandle(f)).kept_ = true;
        if (!any_kept_face(src)) return Nesting::nothing_kept;
    }
}

// How often the oriented border segments wind round p: the kept region's border with the kept faces
// on its right, the removed region's with the removed faces on its left, so a point of the band has
// winding 1, one inside the kept region or an island of remaining target 0 (where a map folds, the
// sheets over p count with the signs of their faces).
int winding(const Gap& gap, double x, double y) {
    const std::vector<double>& pts = gap.points_;
    int w = 0;
    for (std::size_t s = 0; s < gap.optional_.size(); ++s) {
        const int a = gap.segments_[2 * s], b = gap.segments_[2 * s + 1];
        const double ax = pts[2 * a], ay = pts[2 * a + 1], bx = pts[2 * b], by = pts[2 * b + 1];
        const double side = (bx - ax) * (y - ay) - (by - ay) * (x - ax);
        if (ay <= y) {
            if (by > y && side > 0.0) ++w;
        } else if (by <= y && side < 0.0) {
            --w;
        }
    }
    return w;
}

// Keeps of Triangle's triangles those of the band: the regions between segments (triangles joined across
// sides that are not segments) whose winding is 1. Triangle's hole points only spare it refining inside
// the kept region; the winding decides, so no hole point on the wrong side of a fold can eat the band.
void keep_band(const Gap& gap, const std::vector<double>& out_points, std::vector<int>& triangles) {
    const std::size_t n = triangles.size() / 3;
    std::unordered_set<std::uint64_t> segment_keys;
    for (std::size_t s = 0; s < gap.optional_.size(); ++s)
        segment_keys.insert(edge_key(gap.segments_[2 * s], gap.segments_[2 * s + 1]));
    std::unordered_map<std::uint64_t, std::vector<int>> by_side;
    for (std::size_t t = 0; t < n; ++t)
        for (int k = 0; k < 3; ++k)
            by_side[edge_key(triangles[3 * t + k], triangles[3 * t + (k + 1) % 3])].push_back(static_cast<int>(t));
    std::vector<int> region(n, -1);
    std::vector<char> band;
    for (std::size_t t0 = 0; t0 < n; ++t0) {
        if (region[t0] >= 0) continue;
        const int id = static_cast<int>(band.size());
        double x = 0.0, y = 0.0;
        for (int k = 0; k < 3; ++k) {
            x += out_points[2 * triangles[3 * t0 + k]] / 3.0;
            y += out_points[2 * triangles[3 * t0 + k] + 1] / 3.0;
        }
        band.push_back(winding(gap, x, y) == 1);
        std::vector<int> front{static_cast<int>(t0)};
        region[t0] = id;
        while (!front.empty()) {
            const int t = front.back();
            front.pop_back();
            for (int k = 0; k < 3; ++k) {
                const std::uint64_t key = edge_key(triangles[3 * t + k], triangles[3 * t + (k + 1) % 3]);
                if (segment_keys.count(key)) continue;
                for (int u : by_side[key])
                    if (region[u] < 0) {
                        region[u] = id;
                        front.push_back(u);
                    }
            }
        }
    }
    std::vector<int> kept_triangles;
    for (std::size_t t = 0; t < n; ++t)
        if (band[region[t]]) kept_triangles.insert(kept_triangles.end(), triangles.begin() + 3 * t, triangles.begin() + 3 * t + 3);
    triangles.swap(kept_triangles);
}

// Drops the new points that no triangle uses (those Triangle put in regions keep_band left out), and
// renumbers the others after the n_in input points, which keep their numbers.
void drop_unused_new_points(int n_in, std::vector<double>& out_points, std::vector<int>& triangles) {
    const int n_out = static_cast<int>(out_points.size() / 2);
    std::vector<int> number(n_out, -1);
    for (int k = 0; k < n_in; ++k) number[k] = k;
    for (int c : triangles)
        if (c >= n_in && c < n_out) number[c] = 0;
    int next = n_in;
    std::vector<double> points(out_points.begin(), out_points.begin() + 2 * n_in);
    for (int k = n_in; k < n_out; ++k) {
        if (number[k] < 0) continue;
        number[k] = next++;
        points.push_back(out_points[2 * k]);
        points.push_back(out_points[2 * k + 1]);
    }
    for (int& c : triangles) c = c < n_out ? number[c] : -1;
    out_points.swap(points);
}

// Every segment must be a side of exactly one band triangle, or of none where a source and a target
// segment coincide (the kept and the remaining face then meet directly) or where a target segment along
// the mesh border lies under the kept source; and every side of one triangle only must be a segment.
// Anything else is a crack: a segment Triangle split (crossing borders), a region filled that should
// stay open, or one eaten that should be filled.
// The segments that are not so (into faults), and whether every side of one triangle only is a segment.
bool band_closes(const Gap& gap, const std::vector<int>& triangles, std::vector<int>* faults = nullptr) {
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
    bool closes = true;
    for (std::size_t s = 0; s < gap.optional_.size(); ++s) {
        const std::uint64_t key = edge_key(gap.segments_[2 * s], gap.segments_[2 * s + 1]);
        const Count& c = segments[key];
        const auto u = uses.find(key);
        const int used = u == uses.end() ? 0 : u->second;
        const bool may_vanish = c.optional == c.copies && used == 0;
        if (used == 2 - c.copies || may_vanish) continue;
        closes = false;
        if (!faults) return false;
        faults->push_back(static_cast<int>(s));
    }
    for (const auto& u : uses)
        if (u.second == 1 && !segments.count(u.first)) return false;
    return closes;
}

// The border points joined by a side of a band triangle that runs, in the triangle's own direction,
// along an edge of the same mesh whose face there stays in the result (a kept source face, a
// remaining target face): the band covers that face in the parameter square, where the map turns it
// over or lays it on another sheet, and the merge could not take the triangle. Per such side, its two
// points.
std::vector<std::pair<int, int>> band_overlaps(const MeshSrc& src, const MeshTgt& tgt, const Gap& gap,
                                               const std::vector<int>& triangles, int n_in) {
    std::vector<std::pair<int, int>> overlaps;
    for (std::size_t t = 0; t + 2 < triangles.size(); t += 3)
        for (int k = 0; k < 3; ++k) {
            const int a = triangles[t + k], b = triangles[t + (k + 1) % 3];
            if (a < 0 || b < 0 || a >= n_in || b >= n_in || (a < gap.n_src_) != (b < gap.n_src_)) continue;
            bool stays;
            if (a < gap.n_src_) {
                const auto h = src.find_halfedge(MeshSrc::VertexHandle(gap.owner_[a]), MeshSrc::VertexHandle(gap.owner_[b]));
                stays = h.is_valid() && src.face_handle(h).is_valid() && kept(src, src.face_handle(h));
            } else {
                const auto h = tgt.find_halfedge(MeshTgt::VertexHandle(gap.owner_[a]), MeshTgt::VertexHandle(gap.owner_[b]));
                stays = h.is_valid() && tgt.face_handle(h).is_valid() && remains(tgt, tgt.face_handle(h));
            }
            if (stays) overlaps.emplace_back(a, b);
        }
    return overlaps;
}

// Pulls both borders back at the points of band_overlaps: the kept source faces round a source point
// go back to the seam, the removed target faces round a target point stay.
void pull_back_at(MeshSrc& src, MeshTgt& tgt, const Gap& gap, const std::vector<std::pair<int, int>>& overlaps) {
    for (const auto& o : overlaps)
        for (int k : {o.first, o.second}) {
            if (k < gap.n_src_) {
                for (auto f : src.vf_range(MeshSrc::VertexHandle(gap.owner_[k])))
                    if (kept(src, f)) src.data(f).kept_ = false;
            } else {
                for (auto f : tgt.vf_range(MeshTgt::VertexHandle(gap.owner_[k])))
                    if (removed(tgt, f)) tgt.data(f).kept_ = true;
            }
        }
}

// Face steps from the kept region over the source patch, -1 where none lead.
std::vector<int> kept_steps(const MeshSrc& src) {
    std::vector<int> kept_faces;
    for (int f : src.patch_.faces_)
        if (kept(src, MeshSrc::FaceHandle(f))) kept_faces.push_back(f);
    return patch_steps(src, kept_faces);
}

// The two surfaces a new point of the band may lie on, read from the faces under it rather than from
// the position textures, which hold whichever sheet was drawn last where a map folds (and mix two of
// them between texels): the deformed source patch from its face nearest in space to the texel the
// source texture shows there (the sheet the offset field was solved for), or without one the face
// nearest the kept region; the target from the removed face (the band lies over the removed region,
// once over each place) nearest the picked point.
struct BandSurfaces {
    const MeshSrc& src;
    const MeshTgt& tgt;
    const FaceGrid<MeshSrc>* source_grid;  // null: the source texture serves (the source map does not fold)
    const FaceGrid<MeshTgt>& target_grid;
    const std::vector<int>& target_steps;
    std::vector<int> source_steps;

    // Of the faces under uv, the one fewest steps away, or with near_to the one nearest to it.
    template <class Mesh, class Point>
    static bool nearest(const Mesh& mesh, const FaceGrid<Mesh>& grid, const std::vector<int>& steps, const V2& uv,
                        bool want_removed, Point point_of, const V3* near_to, V3& p) {
        double best = HUGE_VAL;
        bool found = false;
        grid.faces_at(uv, [&](int f, double w0, double w1, double w2) {
            const typename Mesh::FaceHandle fh(f);
            if (want_removed && !removed_face(mesh, fh)) return;
            V3 q[3];
            int i = 0;
            for (auto v : mesh.fv_range(fh)) q[i++] = point_of(v);
            const V3 r = float(w0) * q[0] + float(w1) * q[1] + float(w2) * q[2];
            if (!finite(r)) return;
            const double rank = near_to ? double((r - *near_to).sqrnorm())
                                : steps[f] < 0 ? double(std::numeric_limits<int>::max() - 1) : double(steps[f]);
            if (found && rank >= best) return;
            best = rank;
            p = r;
            found = true;
        });
        return found;
    }
    static bool removed_face(const MeshSrc&, MeshSrc::FaceHandle) { return true; }
    static bool removed_face(const MeshTgt& m, MeshTgt::FaceHandle f) { return removed(m, f); }

    bool source(const V2& uv, const V3* shown, V3& p) const {
        if (!source_grid) return false;
        return nearest(src, *source_grid, source_steps, uv, false,
                       [this](MeshSrc::VertexHandle v) { return src.data(v).gc_data.point_deformed_; }, shown, p);
    }
    bool target(const V2& uv, V3& p) const {
        return nearest(tgt, target_grid, target_steps, uv, true, [this](MeshTgt::VertexHandle v) { return tgt.point(v); },
                       nullptr, p);
    }
};

// Where a new point of the band lies: source plus offset where painted and the source covers it (the
// position texture says where it does), else the target where the removed region lies under it, else
// where the target's texture covers it, else source plus offset where the source does. False: neither.
// A painted point where both surfaces lie takes them mixed by toward_source (1 at the kept region's
// border, 0 at the remaining target's): where the borders were pulled back into the paint, the band
// meets the target at its border rather than the offset source surface, which meets it only along
// the paint's own boundary.
bool place_new_point(const StitchInput& in, const BandSurfaces& on, const V2& uv, float toward_source, V3& position) {
    const bool painted = is_painted(paint_value(*in.paint_, uv));
    auto from_source = [&]() {
        V3 base, shown;
        if (!in.source_(uv, base)) return false;
        const bool texel = in.source_texel_ && in.source_texel_(uv, shown);
        on.source(uv, texel ? &shown : nullptr, base);
        const V3 p = (in.membrane_test_ ? V3() : base) + (in.offset_ ? in.offset_(uv) : V3());
        if (!finite(p)) return false;
        position = p;
        return true;
    };
    auto from_target = [&]() {
        V3 p;
        if (!on.target(uv, p) && (!in.target_(uv, p) || !finite(p))) return false;
        position = p;
        return true;
    };
    if (painted && from_source()) {
        const V3 source = position;
        if (!in.membrane_test_ && toward_source < 1.0f && from_target())
            position = toward_source * source + (1.0f - toward_source) * position;
        else
            position = source;
        return true;
    }
    if (from_target()) return true;
    return !painted && from_source();
}

// Distances in the parameter square to the two borders, for mixing the surfaces across the band: the
// nearest of points along each border's segments (their ends, quarters and middle).
class BorderDistance {
public:
    explicit BorderDistance(const Gap& gap) {
        const int n_src = gap.source_segments_;
        for (std::size_t s = 0; s < gap.optional_.size(); ++s) {
            RAVLO::KdTree<2>& tree = static_cast<int>(s) < n_src ? source_ : target_;
            const int a = gap.segments_[2 * s], b = gap.segments_[2 * s + 1];
            for (int k = 0; k <= 4; ++k) {
                const double t = k / 4.0;
                tree.points_.push_back(RAVLO::Vector2d((1.0 - t) * gap.points_[2 * a] + t * gap.points_[2 * b],
                                                       (1.0 - t) * gap.points_[2 * a + 1] + t * gap.points_[2 * b + 1]));
            }
        }
        if (!source_.points_.empty()) source_.build();
        if (!target_.points_.empty()) target_.build();
    }
    // 1 on the kept region's border, 0 on the remaining target's, between by their distances.
    float toward_source(const V2& uv) const {
        if (source_.points_.empty() || target_.points_.empty()) return 1.0f;
        const RAVLO::Vector2d p(uv);
        const double ds = (source_.points_[source_.query(p, 1).indices[0]] - p).length();
        const double dt = (target_.points_[target_.query(p, 1).indices[0]] - p).length();
        return ds + dt > 0.0 ? float(dt / (ds + dt)) : 1.0f;
    }

private:
    RAVLO::KdTree<2> source_, target_;
};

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

}  // namespace

StitchInput stitch_input(const RAVLO::TextureObject3f& paint, const RAVLO::TextureObject4f& source,
                         const RAVLO::TextureObject4f& target, const RAVLO::TextureObject4f& offset,
                         bool membrane_test, int post_smoothing_iter) {
    StitchInput in;
    in.paint_ = &paint;
    in.source_ = covered_lookup(source);
    in.source_texel_ = [&source](const V2& uv, V3& p) {
        const RAVLO::Vector4f t = source.sample(uv, false);
        if (!(t[3] >= 0.5f)) return false;
        p = V3(t[0], t[1], t[2]);
        return finite(p);
    };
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
    const char* const bad_uv = "a border point of the seam has no finite parameter coordinates.";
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
    const char* const open_seam =
        "the seam does not close along the borders (crossing borders?): the paint reaches where the source or the "
        "target map folds; paint nearer the middle of the patch, or take a smaller brush (Down).";
    const char* const nothing_left =
        "the part the paint keeps lies where the source or the target map folds, so no seam closes round it; paint "
        "nearer the middle of the patch, or pick a flatter place on the target.";
    Gap gap;
    const FaceUVs<MeshSrc> suv(src);
    const FaceUVs<MeshTgt> tuv(tgt);
    // Every seam decision below reads the two patches' parameter points.
    if (!suv.finite || !tuv.finite) return fail(bad_uv);
    // Sheets lie over one another only where a map turns a face over.
    const bool folds = suv.turned > 0 || tuv.turned > 0;
    // The target faces an anchor or a new point of the band may lie on: without a fold, the removed
    // ones and those across the kept region's box (a target face larger than the kept region under
    // it); every one where a map folds.
    BoxGrid::Box kept_box{V2(HUGE_VALF, HUGE_VALF), V2(-HUGE_VALF, -HUGE_VALF)};
    for (std::size_t i = 0; !folds && i < src.patch_.faces_.size(); ++i)
        if (kept(src, MeshSrc::FaceHandle(src.patch_.faces_[i])))
            for (const V2& q : suv.uv[i])
                for (int c = 0; c < 2; ++c) {
                    kept_box.lo[c] = std::min(kept_box.lo[c], q[c]);
                    kept_box.hi[c] = std::max(kept_box.hi[c], q[c]);
                }
    const FaceGrid<MeshTgt> target_grid(tgt, tuv, [&](int f) {
        if (folds || removed(tgt, MeshTgt::FaceHandle(f))) return true;
        const BoxGrid::Box b = box_of(tuv.of(f));
        return b.hi[0] >= kept_box.lo[0] && b.lo[0] <= kept_box.hi[0] && b.hi[1] >= kept_box.lo[1] &&
               b.lo[1] <= kept_box.hi[1];
    });
    // Where neither map turns a face over, the source faces need no finding: no sheet of the target
    // lies inside the kept region, and the source texture holds the one sheet there is.
    std::unique_ptr<FaceGrid<MeshSrc>> source_grid;
    if (folds) source_grid.reset(new FaceGrid<MeshSrc>(src, suv));
    const std::vector<int> steps = patch_steps(tgt, {tgt.seed_face_});
    unkeep_turned_border(src, suv);
    const std::vector<std::vector<int>> scan_holes = patch_hole_loops(src);
    std::vector<int> anchor_of;
    // Without a fold the kept region's border faces find enough: one sheet lies under the rest.
    const std::vector<int> anchors = seam_anchors(src, tgt, tuv, target_grid, !folds, anchor_of);

    // The band as Triangle refines it, hole points kept off it by their winding; where a fold of a map
    // still lets a hole point reach it (a flap of the kept region over the band), the band of the
    // borders' points alone: no hole and no new point, so nothing can be eaten or split. Where even
    // that does not close along some segment (the kept region lies over itself there, or the removed
    // region does), that segment's face is pulled back too, and the borders nested again.
    static constexpr int MAX_ATTEMPTS = 24;
    std::vector<double> out_points;
    std::vector<int> triangles;
    int n_in = 0;
    // Where neither map turns a face over, no hole point can fall on the band's side of a fold, and
    // Triangle's holes leave the band as they stand; the winding then only decides the second try.
    auto band = [&](const std::vector<double>& hole_points, const char* switches, std::vector<int>* faults) {
        if (!RAVLO::triangulate_pslg(gap.points_, gap.segments_, hole_points, switches, out_points, triangles))
            return false;
        if (folds || faults) keep_band(gap, out_points, triangles);
        drop_unused_new_points(n_in, out_points, triangles);
        return band_closes(gap, triangles, faults);
    };
    for (int attempt = 0;; ++attempt) {
        switch (nest_borders(src, tgt, suv, tuv, source_grid.get(), steps, anchors, anchor_of, scan_holes, gap)) {
        case Nesting::nested:
            break;
        case Nesting::nothing_kept:
            return fail(nothing_left);
        case Nesting::tangled:
            return fail(open_seam);
        }
        if (gap.bad_uv_) return fail(bad_uv);
        n_in = static_cast<int>(gap.owner_.size());
        std::vector<double> holes;
        for (std::size_t k = 0; k + 1 < gap.holes_.size(); k += 2)
            if (!folds || winding(gap, gap.holes_[k], gap.holes_[k + 1]) != 1) {
                holes.push_back(gap.holes_[k]);
                holes.push_back(gap.holes_[k + 1]);
            }
        std::vector<int> faults;
        if (band(holes, "zpq30YQ", nullptr) || band({}, "zpq30YYQ", &faults)) {
            const std::vector<std::pair<int, int>> overlaps = band_overlaps(src, tgt, gap, triangles, n_in);
            if (overlaps.empty()) break;
            if (attempt == MAX_ATTEMPTS) return fail(open_seam);
            pull_back_at(src, tgt, gap, overlaps);
            continue;
        }
        if (attempt == MAX_ATTEMPTS || faults.empty()) {
            return fail(open_seam);
        }
        const std::size_t n_src = static_cast<std::size_t>(gap.source_segments_);
        for (int f : faults) {
            if (static_cast<std::size_t>(f) < n_src) src.data(MeshSrc::FaceHandle(gap.face_[f])).kept_ = false;
            else tgt.data(MeshTgt::FaceHandle(gap.face_[f])).kept_ = true;
        }
    }
    settle_target_paint(tgt);
    std::vector<V3> pos(n_in);
    for (int k = 0; k < n_in; ++k) {
        pos[k] = k < gap.n_src_ ? src.data(MeshSrc::VertexHandle(gap.owner_[k])).pasted_point_
                                : tgt.point(MeshTgt::VertexHandle(gap.owner_[k]));
        if (!finite(pos[k])) return fail("a border point of the seam has no finite position.");
    }

    stitch.clear();
    const BandSurfaces surfaces{src, tgt, suv.turned > 0 ? source_grid.get() : nullptr, target_grid, steps,
                                suv.turned > 0 ? kept_steps(src) : std::vector<int>()};
    const BorderDistance borders(gap);
    const int n_out = static_cast<int>(out_points.size() / 2);
    pos.resize(n_out);
    std::vector<char> placed(n_out, 1);
    for (int k = 0; k < n_out; ++k) {
        const V2 uv(static_cast<float>(out_points[2 * k]), static_cast<float>(out_points[2 * k + 1]));
        if (k >= n_in) placed[k] = place_new_point(in, surfaces, uv, borders.toward_source(uv), pos[k]);
        const StitchMesh::VertexHandle vh = stitch.add_vertex(pos[k]);
        auto& r = stitch.data(vh);
        r.uv_ = uv;
        if (k < gap.n_src_) r.src_vertex_ = gap.owner_[k];
        else if (k < n_in) r.tgt_vertex_ = gap.owner_[k];
    }
    for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
        if (std::min({triangles[t], triangles[t + 1], triangles[t + 2]}) < 0 ||
            std::max({triangles[t], triangles[t + 1], triangles[t + 2]}) >= n_out)
            continue;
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
