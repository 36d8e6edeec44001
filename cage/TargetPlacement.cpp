#include "cage/TargetPlacement.h"

#include "cage/GCMesh.h"
#include "mesh/MeshSrc.h"
#include "mesh/MeshTgt.h"

#include <RAVLO/KdTree.h>
#include <RAVLO/Vector.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

using RAVLO::Vector2f;
using RAVLO::Vector3f;

namespace {

// The point of the segment ab nearest to p.
Vector3f segment_nearest(const Vector3f& p, const Vector3f& a, const Vector3f& b) {
    const Vector3f ab = b - a;
    const float l2 = ab.sqrnorm();
    const float t = l2 > 0.0f ? std::min(1.0f, std::max(0.0f, RAVLO::dot(p - a, ab) / l2)) : 0.0f;
    return a + t * ab;
}

// The point of the triangle abc nearest to p: its projection onto the plane where that falls inside,
// else the nearest point of its sides (a degenerate triangle is its sides).
Vector3f triangle_nearest(const Vector3f& p, const Vector3f& a, const Vector3f& b, const Vector3f& c) {
    const Vector3f n = RAVLO::cross(b - a, c - a);
    const float n2 = n.sqrnorm();
    if (n2 > 0.0f) {
        // Signed areas of the sub-triangles over the projection of p, against the whole.
        const float u = RAVLO::dot(RAVLO::cross(c - b, p - b), n), v = RAVLO::dot(RAVLO::cross(a - c, p - c), n),
                    w = RAVLO::dot(RAVLO::cross(b - a, p - a), n);
        if (u >= 0.0f && v >= 0.0f && w >= 0.0f) return p - (RAVLO::dot(p - a, n) / n2) * n;
    }
    const Vector3f s[3] = {segment_nearest(p, a, b), segment_nearest(p, b, c), segment_nearest(p, c, a)};
    int best = 0;
    for (int k = 1; k < 3; ++k)
        if ((s[k] - p).sqrnorm() < (s[best] - p).sqrnorm()) best = k;
    return s[best];
}

// A point of the target surface nearest to a placed point, with the unit normal of its face (by the
// face's winding, the way the target's vertex normals face).
struct Nearest {
    Vector3f point, normal;
    float distance = HUGE_VALF;
};

// Nearest-surface queries near the target patch: a walk over its vertices from a start found through
// the parameter square (a placed vertex lands near the target vertex of its own parameters when the
// placement is sound), and, where the walk ends far from the point or the nearest point itself is
// wanted, a search over the whole target round the placed patch (a scan's pieces beside the patch are
// target surface too): walks over the target's vertices from the nearest few of a coarse sample of
// them (at most COARSE_POINTS within the placed patch's padded box, gathered at the first such search
// by one pass over the target's points; no structure over the whole mesh).
class PatchSurface {
public:
    // src: the placed patch, whose box padded by pad bounds the exact search.
    PatchSurface(const MeshTgt& tgt, const MeshSrc& src, float pad) : tgt_(tgt), src_(src), pad_(pad) {
        const PatchData& patch = tgt.patch_;
        if (patch.vertices_.empty()) return;
        lo_ = hi_ = tgt.data(MeshTgt::VertexHandle(patch.vertices_[0])).uv_;
        for (int v : patch.vertices_) {
            const Vector2f& uv = tgt.data(MeshTgt::VertexHandle(v)).uv_;
            for (int c = 0; c < 2; ++c) {
                lo_[c] = std::min(lo_[c], uv[c]);
                hi_[c] = std::max(hi_[c], uv[c]);
            }
        }
        // About two target vertices a cell.
        side_ = std::max(1, std::min(512, static_cast<int>(std::sqrt(0.5 * patch.vertices_.size()))));
        cells_.assign(std::size_t(side_) * side_, -1);
        for (int v : patch.vertices_) {
            int& cell = cells_[cell_of(tgt.data(MeshTgt::VertexHandle(v)).uv_)];
            if (cell < 0) cell = v;
        }
        last_ = patch.vertices_[0];
    }

    // Whether p lies within limit of the target, as a distance: a target patch vertex within limit of
    // p found by a walk from the vertex of the parameters uv (the walk stops there), else the distance
    // to the patch faces round the vertex the walk ends at, else to the faces round p's nearest target
    // vertices. Above limit it is the distance to the target but where the nearest face lies round
    // none of those vertices.
    float distance(const Vector3f& p, const Vector2f& uv, float limit) {
        const int v = walk(p, start(uv), limit);
        last_ = v;
        const float near = (tgt_.point(MeshTgt::VertexHandle(v)) - p).length();
        if (near <= limit) return near;
        const float around = faces_nearest(p, v, true).distance;
        if (around <= limit) return around;
        return exact(p, true).distance;
    }

    // The nearest point to p on the target near the patch: the nearer of the walk from the vertex of
    // the parameters uv and the search over the whole target. Across a thin part of the target (where
    // a patch stands beside it, or its map folds round it) either can end on the far side, whose
    // normal faces the other way.
    // A point within close of the target found by the walk is taken: no other part of the target
    // lies nearer by much.
    Nearest nearest(const Vector3f& p, const Vector2f& uv, float close) {
        const int v = walk(p, start(uv), 0.0f);
        last_ = v;
        const Nearest around = faces_nearest(p, v, true);
        if (around.distance <= close) return around;
        const Nearest far = exact(p, false);
        return far.distance < around.distance ? far : around;
    }

    // The placed patch's box, when the caller has it (else the first search over the whole target
    // finds it): the coarse sample is taken within it, padded.
    void bound(const Vector3f& lo, const Vector3f& hi) {
        lo_box_ = lo;
        hi_box_ = hi;
        bounded_ = true;
    }

private:
    Vector3f lo_box_, hi_box_;
    bool bounded_ = false;
    static constexpr int PATCH_NEIGHBOURS = 8, COARSE_POINTS = 2048, COARSE_STARTS = 2;
    const MeshTgt& tgt_;
    const MeshSrc& src_;
    float pad_;
    Vector2f lo_, hi_;
    int side_ = 0;
    std::vector<int> cells_;  // a target patch vertex in each cell of the patch's parameter box, -1 none
    int last_ = -1;           // where the last walk ended
    // Gathered at the first search over the whole target: the coarse sample of the target's vertices
    // within the placed patch's padded box with a tree over their positions; and at the first that
    // looks at the target patch's, a tree over those.
    RAVLO::KdTree<3> patch_tree_;
    std::vector<int> coarse_;
    RAVLO::KdTree<3> tree_;
    bool built_ = false, patch_built_ = false;

    int cell_index(float x, int c) const {
        const float extent = hi_[c] - lo_[c];
        const int i = extent > 0.0f ? static_cast<int>((x - lo_[c]) / extent * side_) : 0;
        return std::min(side_ - 1, std::max(0, i));
    }
    std::size_t cell_of(const Vector2f& uv) const {
        return std::size_t(cell_index(uv[1], 1)) * side_ + cell_index(uv[0], 0);
    }

    // A target vertex in uv's cell or the nearest filled cell within a few rings, else where the last
    // walk ended.
    int start(const Vector2f& uv) const {
        const int cx = cell_index(uv[0], 0), cy = cell_index(uv[1], 1);
        for (int ring = 0; ring <= 3; ++ring)
            for (int y = cy - ring; y <= cy + ring; ++y)
                for (int x = cx - ring; x <= cx + ring; ++x) {
                    if (x < 0 || y < 0 || x >= side_ || y >= side_) continue;
                    if (std::max(std::abs(x - cx), std::abs(y - cy)) != ring) continue;
                    const int v = cells_[std::size_t(y) * side_ + x];
                    if (v >= 0) return v;
                }
        return last_;
    }

    // From v towards p over the target patch's vertices (all the target's unless patch_only), to one
    // within limit of p or one none of whose neighbours lies nearer.
    int walk(const Vector3f& p, int v, float limit, bool patch_only = true) const {
        float best = (tgt_.point(MeshTgt::VertexHandle(v)) - p).sqrnorm();
        const float enough = limit * limit;
        for (bool moved = true; moved && best > enough;) {
            moved = false;
            for (auto u : tgt_.vv_range(MeshTgt::VertexHandle(v))) {
                if (patch_only && !tgt_.data(u).in_patch_) continue;
                const float d = (tgt_.point(u) - p).sqrnorm();
                if (d < best) {
                    best = d;
                    v = u.idx();
                    moved = true;
                }
            }
        }
        return v;
    }

    // The nearest point to p on the faces around vertex v (only the target patch's when patch_only).
    Nearest faces_nearest(const Vector3f& p, int v, bool patch_only) const {
        Nearest best;
        for (auto f : tgt_.vf_range(MeshTgt::VertexHandle(v))) {
            if (patch_only && !tgt_.data(f).in_patch_) continue;
            Vector3f c[3];
            int k = 0;
            for (auto w : tgt_.fv_range(f)) c[k++] = tgt_.point(w);
            const Vector3f q = triangle_nearest(p, c[0], c[1], c[2]);
            const float d = (q - p).length();
            if (d < best.distance) {
                best.distance = d;
                best.point = q;
                best.normal = RAVLO::cross(c[1] - c[0], c[2] - c[0]).normalized();
            }
        }
        return best;
    }

    // The nearest point to p on the target's faces round the ends of walks over the whole target from
    // p's nearest vertices of the coarse sample or, with in_patch, on the target patch's faces round
    // p's nearest target patch vertices, whichever is nearer.
    Nearest exact(const Vector3f& p, bool in_patch) {
        const PatchData& patch = tgt_.patch_;
        if (!built_) build();
        if (in_patch && !patch_built_) {
            patch_built_ = true;
            patch_tree_.points_.reserve(patch.vertices_.size());
            for (int v : patch.vertices_)
                patch_tree_.points_.push_back(RAVLO::Vector3d(tgt_.point(MeshTgt::VertexHandle(v))));
            if (!patch_tree_.points_.empty()) patch_tree_.build();
        }
        Nearest best;
        if (in_patch && !patch_tree_.points_.empty()) {
            const int k = static_cast<int>(std::min<std::size_t>(PATCH_NEIGHBOURS, patch.vertices_.size()));
            for (int i : patch_tree_.query(RAVLO::Vector3d(p), k).indices) {
                const Nearest n = faces_nearest(p, patch.vertices_[i], true);
                if (n.distance < best.distance) best = n;
            }
        }
        const int k = static_cast<int>(std::min<std::size_t>(COARSE_STARTS, coarse_.size()));
        if (k > 0)
            for (int i : tree_.query(RAVLO::Vector3d(p), k).indices) {
                const Nearest n = faces_nearest(p, walk(p, coarse_[i], 0.0f, false), false);
                if (n.distance < best.distance) best = n;
            }
        return best;
    }

    void build() {
        built_ = true;
        Vector3f lo = lo_box_, hi = hi_box_;
        if (!bounded_) {
            lo = Vector3f(HUGE_VALF, HUGE_VALF, HUGE_VALF);
            hi = -lo;
            for (int v : src_.patch_.vertices_) {
                const Vector3f& q = src_.data(MeshSrc::VertexHandle(v)).gc_data.point_deformed_;
                for (int c = 0; c < 3; ++c) {
                    lo[c] = std::min(lo[c], q[c]);
                    hi[c] = std::max(hi[c], q[c]);
                }
            }
        }
        for (int c = 0; c < 3; ++c) {
            lo[c] -= pad_;
            hi[c] += pad_;
        }
        // The vertices in the box among every stride-th of the target's, in index order, the stride
        // halved until they are enough: a pass looks at the target's vertices at the final stride
        // twice at most, not at every one where the box holds much of the target.
        const Vector3f* points = tgt_.points();
        const int n = static_cast<int>(tgt_.n_vertices());
        const auto inside = [&](int v) {
            const Vector3f& q = points[v];
            return q[0] >= lo[0] && q[0] <= hi[0] && q[1] >= lo[1] && q[1] <= hi[1] && q[2] >= lo[2] && q[2] <= hi[2];
        };
        for (int stride = std::max(1, n / COARSE_POINTS);; stride /= 2) {
            coarse_.clear();
            for (int v = 0; v < n; v += stride)
                if (inside(v)) coarse_.push_back(v);
            if (stride == 1 || 4 * coarse_.size() >= std::size_t(COARSE_POINTS)) break;
        }
        if (coarse_.empty()) return;
        tree_.points_.reserve(coarse_.size());
        for (int v : coarse_) tree_.points_.push_back(RAVLO::Vector3d(tgt_.point(MeshTgt::VertexHandle(v))));
        tree_.build();
    }
};

// The source patch's frame for the check: the plane of its border loop (through the loop's centroid,
// normal to its area vector, which faces the way the patch does) and its bounding-box diagonal.
struct SourceBase {
    Vector3f centre, normal;
    float diagonal = 0.0f;

    explicit SourceBase(const MeshSrc& src) {
        const PatchData& patch = src.patch_;
        auto point = [&](int v) { return src.point(MeshSrc::VertexHandle(v)); };
        const std::vector<int>& loop = patch.boundary_;
        for (std::size_t i = 0; i < loop.size(); ++i) {
            centre += point(loop[i]) / static_cast<float>(loop.size());
            normal += RAVLO::cross(point(loop[i]), point(loop[(i + 1) % loop.size()]));
        }
        const float area = normal.length();
        normal = area > 0.0f && std::isfinite(area) ? normal / area : Vector3f();
        if (patch.vertices_.empty()) return;
        Vector3f lo = point(patch.vertices_[0]), hi = lo;
        for (int v : patch.vertices_)
            for (int c = 0; c < 3; ++c) {
                lo[c] = std::min(lo[c], point(v)[c]);
                hi[c] = std::max(hi[c], point(v)[c]);
            }
        diagonal = (hi - lo).length();
    }
    float height(const Vector3f& p) const { return RAVLO::dot(p - centre, normal); }
};

std::string fixed(float x, int digits) {
    std::ostringstream out;
    out << std::fixed << std::setprecision(digits) << x;
    return out.str();
}

// A sample within this share of the placed size of the target patch found by a walk is taken to lie
// there.
constexpr float SHAPE_CLOSE = 0.01f;

// The spread of a set of points in the two directions it extends most: the square root of the sum of
// the products of two eigenvalues of its covariance (about the largest two where the set is thin in
// the third).
class Spread {
public:
    void add(const Vector3f& p) {
        const RAVLO::Vector3d q(p);
        n_ += 1.0;
        for (int a = 0; a < 3; ++a) {
            sum_[a] += q[a];
            for (int b = 0; b < 3; ++b) products_[a][b] += q[a] * q[b];
        }
    }
    double value() const {
        double c[3][3];
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) c[a][b] = products_[a][b] / n_ - sum_[a] * sum_[b] / (n_ * n_);
        const double minors = c[0][0] * c[1][1] - c[0][1] * c[1][0] + c[0][0] * c[2][2] - c[0][2] * c[2][0] +
                              c[1][1] * c[2][2] - c[1][2] * c[2][1];
        return std::sqrt(std::max(0.0, minors));
    }

private:
    double n_ = 0.0, sum_[3] = {0.0, 0.0, 0.0}, products_[3][3] = {};
};

// The shape measures (see PlacedShape) over an even sample of the patch: the spreads over every k-th
// of its vertices (at most SHAPE_SAMPLE_POINTS), the facing over every k-th of its faces (at most
// SHAPE_SAMPLE_FACES). Spreads and means, not sums of small signed areas: the nearest points of a
// patch over a bumpy target jump from bump to bump, and the areas of small triangles of them cancel.
PlacedShape shape_of(const MeshSrc& src, const SourceBase& base, float scale, PatchSurface& surface) {
    const PatchData& patch = src.patch_;
    PlacedShape shape;
    const float size = scale * base.diagonal;
    Spread source, source_base, placed, near;
    std::vector<float> sunk;
    const std::vector<int>& vertices = patch.vertices_;
    const std::size_t every =
        std::max<std::size_t>(1, (vertices.size() + SHAPE_SAMPLE_POINTS - 1) / SHAPE_SAMPLE_POINTS);
    for (std::size_t i = 0; i < vertices.size(); i += every) {
        const MeshSrc::VertexHandle v(vertices[i]);
        const auto& rec = src.data(v);
        const Vector3f& s = src.point(v);
        const float h = base.height(s);
        const Nearest n = surface.nearest(rec.gc_data.point_deformed_, rec.uv_, SHAPE_CLOSE * size);
        source.add(s);
        source_base.add(s - h * base.normal);
        placed.add(rec.gc_data.point_deformed_);
        near.add(n.point);
        // Below the target by more than its own depth under the border plane puts it.
        const float over = RAVLO::dot(rec.gc_data.point_deformed_ - n.point, n.normal);
        sunk.push_back((std::min(0.0f, scale * h) - over) / size);
    }
    double facing = 0.0, placed_area = 0.0, projected = 0.0, source_area = 0.0;
    const std::vector<int>& faces = patch.faces_;
    const std::size_t stride = std::max<std::size_t>(1, (faces.size() + SHAPE_SAMPLE_FACES - 1) / SHAPE_SAMPLE_FACES);
    for (std::size_t i = 0; i < faces.size(); i += stride) {
        Vector3f p[3], q[3], centre;
        Vector2f uv;
        int k = 0;
        for (auto v : src.fv_range(MeshSrc::FaceHandle(faces[i]))) {
            p[k] = src.data(v).gc_data.point_deformed_;
            q[k] = src.point(v);
            centre += p[k] / 3.0f;
            uv += src.data(v).uv_ / 3.0f;
            ++k;
        }
        const Vector3f placed_normal = RAVLO::cross(p[1] - p[0], p[2] - p[0]);
        const Vector3f source_normal = RAVLO::cross(q[1] - q[0], q[2] - q[0]);
        placed_area += 0.5 * placed_normal.length();
        facing += 0.5 * RAVLO::dot(placed_normal, surface.nearest(centre, uv, SHAPE_CLOSE * size).normal);
        source_area += 0.5 * source_normal.length();
        projected += 0.5 * RAVLO::dot(source_normal, base.normal);
    }

    const auto ratio = [](double x, double y) {
        const double r = x / y;
        return std::isfinite(r) ? static_cast<float>(r) : NAN;
    };
    shape.area = ratio(placed.value(), double(scale) * scale * source.value());
    shape.facing_source = ratio(projected, source_area);
    shape.facing = ratio(facing, placed_area);
    shape.cover = ratio(near.value() * source.value(), placed.value() * source_base.value());
    if (!sunk.empty()) {
        std::nth_element(sunk.begin(), sunk.begin() + sunk.size() / 2, sunk.end());
        shape.sunk = sunk[sunk.size() / 2];
    }
    return shape;
}

// Standard output dropped while it lives (the trials' steps print their progress).
class QuietStdout {
public:
    QuietStdout() : old_(std::cout.rdbuf(&null_)) {}
    ~QuietStdout() { std::cout.rdbuf(old_); }

private:
    struct Null : std::streambuf {
        int overflow(int c) override { return traits_type::not_eof(c); }
    } null_;
    std::streambuf* old_;
};

// What place_on_target puts back when it refuses: the cage's target frames and gcMesh's deformed
// positions. The rest of the last placement follows from them.
struct DeformedCage {
    std::vector<Vector3f> normal, gradient, position, gradient_original;  // per cage vertex record
    std::vector<Vector3f> gc_position;                                    // per GCMesh vertex
    bool placed = false;  // some GCMesh vertex has a deformed position: a placement succeeded

    DeformedCage(const CageGenMesh& cage, const GCMesh& gc) {
        for (auto v : cage.vertices()) {
            const auto& r = cage.data(v);
            normal.push_back(r.normal_deformed_);
            gradient.push_back(r.gradient_deformed_);
            position.push_back(r.position_deformed_);
            gradient_original.push_back(r.gradient_original_);
        }
        for (auto v : gc.vertices()) {
            gc_position.push_back(gc.data(v).position_deformed_);
            placed = placed || gc_position.back().sqrnorm() > 0.0f;
        }
    }

    // The cage records' frames alone: what a fit that refused after its first step changed.
    void restore_frames(CageGenMesh& cage) const {
        for (auto v : cage.vertices()) {
            auto& r = cage.data(v);
            r.normal_deformed_ = normal[v.idx()];
            r.gradient_deformed_ = gradient[v.idx()];
            r.position_deformed_ = position[v.idx()];
            r.gradient_original_ = gradient_original[v.idx()];
        }
    }

    // Everything, the patch evaluated again in the cage put back (quietly: no step of a placement).
    void restore(CageGenMesh& cage, GCMesh& gc, MeshSrc& src) const {
        QuietStdout quiet;
        restore_frames(cage);
        for (auto v : gc.vertices()) gc.data(v).position_deformed_ = gc_position[v.idx()];
        if (!placed) {
            src.clear_patch_deformed();
            return;
        }
        gc.init_deformed();
        src.compute_gc_deform(gc);
    }
};

// The fit (its refusal line printed, with advice), the evaluation and the check: false when the fit
// refused; else why the placed patch does not lie on the target (empty when it does).
bool fit_and_check(MeshSrc& src, const MeshTgt& tgt, CageGenMesh& cage, GCMesh& gcMesh,
                   const CageGenMesh::Settings& settings, const CageGenMesh::ScaleAdvice& advice, std::string& why) {
    if (!cage.make_deformed(src, tgt, gcMesh, settings, advice)) return false;
    gcMesh.init_deformed();
    src.compute_gc_deform(gcMesh);
    why = patch_off_target_reason(src, tgt, src.uv_scale_ / tgt.uv_scale_);
    return true;
}

}  // namespace

std::string off_target_advice(bool shrinking_helps) {
    return shrinking_helps ? "shrink the patch (Ctrl-drag to the left) or pick a flatter place"
                           : "a smaller patch does not lie on the target here either: pick another place";
}

std::string patch_off_target_reason(const MeshSrc& src, const MeshTgt& tgt, float scale, PlacedShape* shape) {
    const PatchData& patch = src.patch_;
    const std::size_t count = patch.vertices_.size();
    if (count == 0) return "";
    const SourceBase base(src);
    const float room = OFF_TARGET_ROOM * scale * base.diagonal;
    // The largest allowance: the exact search looks this far round the placed patch.
    float highest = 0.0f;
    for (int v : patch.vertices_)
        highest = std::max(highest, std::fabs(base.height(src.point(MeshSrc::VertexHandle(v)))));

    PatchSurface surface(tgt, src, scale * highest + room);
    const bool has_faces = !tgt.patch_.faces_.empty();
    std::size_t off = 0;
    Vector3f lo(HUGE_VALF, HUGE_VALF, HUGE_VALF), hi = -lo;  // of the placed patch
    // The vertex records are large and spread over the mesh: the ones some vertices ahead are fetched
    // while one is checked.
    const std::size_t ahead = 16;
    for (std::size_t i = 0; i < count; ++i) {
        if (i + ahead < count) {
            const auto& next = src.data(MeshSrc::VertexHandle(patch.vertices_[i + ahead]));
            __builtin_prefetch(&next.uv_);
            __builtin_prefetch(&next.gc_data.point_deformed_);
        }
        const int v = patch.vertices_[i];
        const auto& r = src.data(MeshSrc::VertexHandle(v));
        const float allowed = scale * std::fabs(base.height(src.point(MeshSrc::VertexHandle(v)))) + room;
        const Vector3f& q = r.gc_data.point_deformed_;
        const float d = has_faces ? surface.distance(q, r.uv_, allowed) : HUGE_VALF;
        if (!(d <= allowed)) ++off;
        for (int c = 0; c < 3; ++c) {
            lo[c] = std::min(lo[c], q[c]);
            hi[c] = std::max(hi[c], q[c]);
        }
    }
    surface.bound(lo, hi);
    if (off != 0)
        return std::to_string(off) + " of " + std::to_string(count) +
               " placed vertices lie far off the target surface (the target map folds or stops short of the patch "
               "here)";

    const PlacedShape s = shape_of(src, base, scale, surface);
    if (shape) *shape = s;
    if (!(s.area >= MIN_PLACED_AREA))
        return "The placed patch spreads over " + fixed(s.area, 3) +
               " of the area its size gives (the fit collapsed it)";
    // A source patch that curls round (little of it faces the way its border does) has no one side to
    // face.
    if (s.facing_source >= MIN_FACING_SOURCE) {
        if (!(s.facing >= MIN_FACING))
            return "The placed patch lies turned over on the target surface (most of it faces against the target)";
    }
    if (!(s.cover >= MIN_COVER))
        return "The placed patch's nearest points on the target surface spread over " + fixed(s.cover, 2) +
               " of the area they would were it lying on it (it stands beside a part of the target narrower than "
               "itself)";
    if (!(s.sunk <= MAX_SUNK))
        return "The placed patch lies " + fixed(s.sunk, 2) +
               " of its size under the target surface, where its heights say it stands on it";
    return "";
}

std::string patch_off_target(const MeshSrc& src, const MeshTgt& tgt, float scale) {
    const std::string why = patch_off_target_reason(src, tgt, scale);
    return why.empty() ? why : why + ": " + off_target_advice(true) + ".";
}

bool ScaleTrial::covers_seed() const { return MeshTgt::footprint_holds_pick(coverage_); }

bool ScaleTrial::lies_on_at(std::initializer_list<float> factors, MeshSrc& src, CageGenMesh& cage, GCMesh& gcMesh,
                            const CageGenMesh::Settings& settings) {
    QuietStdout quiet;
    const float own = tgt_.uv_scale_;
    bool lies_on = false;
    for (float factor : factors) {
        tgt_.uv_scale_ = own * factor;
        std::string why;
        lies_on = tgt_.compute_expmap(coverage_) && fit_and_check(src, tgt_, cage, gcMesh, settings, {}, why) &&
                  why.empty();
        if (lies_on) break;
    }
    tgt_.uv_scale_ = own;
    tgt_.compute_expmap(coverage_);
    return lies_on;
}

bool place_on_target(MeshSrc& src, const MeshTgt& tgt, CageGenMesh& cage, GCMesh& gcMesh,
                     const CageGenMesh::Settings& settings, ScaleTrial* trial) {
    const DeformedCage last(cage, gcMesh);
    // A fit that refuses asks the trial for its advice, which places the patch: everything goes back
    // to the last placement afterwards.
    bool tried = false;
    const CageGenMesh::ScaleAdvice advice = [&](CageGenMesh::ScaleRefusal refusal) -> std::string {
        typedef CageGenMesh::ScaleRefusal R;
        if (!trial) return CageGenMesh::scale_advice(refusal, true);
        // No pick finds the target under a footprint that leaves out the patch's own seed.
        if (refusal == R::TOO_FEW_TARGET_VERTICES && !trial->covers_seed())
            return "the patch's footprint in the map leaves out its own seed, so no pick finds the target under it: "
                   "lasso the patch again";
        tried = true;
        const bool helps = refusal == R::TOO_FEW_TARGET_VERTICES
                               ? trial->lies_on_at({0.5f, 0.25f}, src, cage, gcMesh, settings)
                               : trial->lies_on_at({1.5f, 3.0f}, src, cage, gcMesh, settings);
        return CageGenMesh::scale_advice(refusal, helps);
    };
    std::string why;
    if (!fit_and_check(src, tgt, cage, gcMesh, settings, advice, why)) {
        // The first step may have written its frames before the second refused.
        if (tried) last.restore(cage, gcMesh, src);
        else last.restore_frames(cage);
        return false;
    }
    if (why.empty()) return true;
    const bool shrinking_helps = !trial || trial->lies_on_at({1.5f, 3.0f}, src, cage, gcMesh, settings);
    last.restore(cage, gcMesh, src);
    std::cout << why << ": " << off_target_advice(shrinking_helps) << ".\n";
    return false;
}
