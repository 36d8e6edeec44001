#include "cage/TargetPlacement.h"

#include "cage/GCMesh.h"
#include "mesh/MeshSrc.h"
#include "mesh/MeshTgt.h"

#include <RAVLO/KdTree.h>
#include <RAVLO/Vector.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <string>
#include <vector>

using RAVLO::Vector2f;
using RAVLO::Vector3f;

namespace {

// The distance from p to the segment ab.
float segment_distance(const Vector3f& p, const Vector3f& a, const Vector3f& b) {
    const Vector3f ab = b - a;
    const float l2 = ab.sqrnorm();
    const float t = l2 > 0.0f ? std::min(1.0f, std::max(0.0f, RAVLO::dot(p - a, ab) / l2)) : 0.0f;
    return (p - (a + t * ab)).length();
}

// The distance from p to the triangle abc: to its plane where p projects inside it, else to its
// nearest side (a degenerate triangle is its sides).
float triangle_distance(const Vector3f& p, const Vector3f& a, const Vector3f& b, const Vector3f& c) {
    const Vector3f n = RAVLO::cross(b - a, c - a);
    const float n2 = n.sqrnorm();
    if (n2 > 0.0f) {
        // Signed areas of the sub-triangles over the projection of p, against the whole.
        const float u = RAVLO::dot(RAVLO::cross(c - b, p - b), n), v = RAVLO::dot(RAVLO::cross(a - c, p - c), n),
                    w = RAVLO::dot(RAVLO::cross(b - a, p - a), n);
        if (u >= 0.0f && v >= 0.0f && w >= 0.0f) return std::fabs(RAVLO::dot(p - a, n)) / std::sqrt(n2);
    }
    return std::min(segment_distance(p, a, b), std::min(segment_distance(p, b, c), segment_distance(p, c, a)));
}

// Nearest-surface queries on the target patch: a walk over its vertices from a start found through
// the parameter square (a placed vertex lands near the target vertex of its own parameters when the
// placement is sound), and, where the walk ends far from the point, an exact search over a kd-tree.
class PatchSurface {
public:
    explicit PatchSurface(const MeshTgt& tgt) : tgt_(tgt) {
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

    // Whether p lies within limit of the target patch, as a distance: a target vertex within limit
    // of p found by a walk from the vertex of the parameters uv (the walk stops there), else the
    // distance to the patch faces round the vertex the walk ends at, else to those round p's nearest
    // target vertices. Above limit it is the distance to the patch but where the nearest face lies
    // round none of those vertices.
    float distance(const Vector3f& p, const Vector2f& uv, float limit) {
        const int v = walk(p, start(uv), limit);
        last_ = v;
        const float near = (tgt_.point(MeshTgt::VertexHandle(v)) - p).length();
        if (near <= limit) return near;
        const float around = faces_distance(p, v);
        if (around <= limit) return around;
        return exact(p);
    }

private:
    static constexpr int FALLBACK_NEIGHBOURS = 8;
    const MeshTgt& tgt_;
    Vector2f lo_, hi_;
    int side_ = 0;
    std::vector<int> cells_;  // a target patch vertex in each cell of the patch's parameter box, -1 none
    int last_ = -1;           // where the last walk ended
    RAVLO::KdTree<3> tree_;   // the target patch vertices' positions, built at the first exact search
    bool built_ = false;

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

    // From v towards p over the target patch's vertices, to one within limit of p or one none of
    // whose patch neighbours lies nearer.
    int walk(const Vector3f& p, int v, float limit) const {
        float best = (tgt_.point(MeshTgt::VertexHandle(v)) - p).sqrnorm();
        const float enough = limit * limit;
        for (bool moved = true; moved && best > enough;) {
            moved = false;
            for (auto u : tgt_.vv_range(MeshTgt::VertexHandle(v))) {
                if (!tgt_.data(u).in_patch_) continue;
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

    // The distance from p to the target patch faces around vertex v.
    float faces_distance(const Vector3f& p, int v) const {
        float best = HUGE_VALF;
        for (auto f : tgt_.vf_range(MeshTgt::VertexHandle(v))) {
            if (!tgt_.data(f).in_patch_) continue;
            Vector3f c[3];
            int k = 0;
            for (auto w : tgt_.fv_range(f)) c[k++] = tgt_.point(w);
            best = std::min(best, triangle_distance(p, c[0], c[1], c[2]));
        }
        return best;
    }

    // The distance from p to the patch faces around its nearest target patch vertices.
    float exact(const Vector3f& p) {
        const PatchData& patch = tgt_.patch_;
        if (!built_) {
            built_ = true;
            tree_.points_.reserve(patch.vertices_.size());
            for (int v : patch.vertices_) tree_.points_.push_back(RAVLO::Vector3d(tgt_.point(MeshTgt::VertexHandle(v))));
            tree_.build();
        }
        const int k = static_cast<int>(std::min<std::size_t>(FALLBACK_NEIGHBOURS, patch.vertices_.size()));
        float best = HUGE_VALF;
        for (int i : tree_.query(RAVLO::Vector3d(p), k).indices) best = std::min(best, faces_distance(p, patch.vertices_[i]));
        return best;
    }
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

    void restore(CageGenMesh& cage, GCMesh& gc, MeshSrc& src) const {
        for (auto v : cage.vertices()) {
            auto& r = cage.data(v);
            r.normal_deformed_ = normal[v.idx()];
            r.gradient_deformed_ = gradient[v.idx()];
            r.position_deformed_ = position[v.idx()];
            r.gradient_original_ = gradient_original[v.idx()];
        }
        for (auto v : gc.vertices()) gc.data(v).position_deformed_ = gc_position[v.idx()];
        if (!placed) {
            src.clear_patch_deformed();
            return;
        }
        gc.init_deformed();
        src.compute_gc_deform(gc);
    }
};

}  // namespace

std::string patch_off_target(const MeshSrc& src, const MeshTgt& tgt, float scale) {
    const PatchData& patch = src.patch_;
    const std::size_t count = patch.vertices_.size();
    if (count == 0) return "";
    auto point = [&](int v) { return src.point(MeshSrc::VertexHandle(v)); };

    // The plane of the border loop: through its centroid, normal to its area vector.
    Vector3f centre, normal, lo = point(patch.vertices_[0]), hi = lo;
    const std::vector<int>& loop = patch.boundary_;
    for (std::size_t i = 0; i < loop.size(); ++i) {
        centre += point(loop[i]) / static_cast<float>(loop.size());
        normal += RAVLO::cross(point(loop[i]), point(loop[(i + 1) % loop.size()]));
    }
    const float area = normal.length();
    normal = area > 0.0f && std::isfinite(area) ? normal / area : Vector3f();
    for (int v : patch.vertices_)
        for (int c = 0; c < 3; ++c) {
            lo[c] = std::min(lo[c], point(v)[c]);
            hi[c] = std::max(hi[c], point(v)[c]);
        }
    const float room = OFF_TARGET_ROOM * scale * (hi - lo).length();

    PatchSurface surface(tgt);
    const bool has_faces = !tgt.patch_.faces_.empty();
    std::size_t off = 0;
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
        const float allowed = scale * std::fabs(RAVLO::dot(point(v) - centre, normal)) + room;
        const float d = has_faces ? surface.distance(r.gc_data.point_deformed_, r.uv_, allowed) : HUGE_VALF;
        if (!(d <= allowed)) ++off;
    }
    if (off == 0) return "";
    return std::to_string(off) + " of " + std::to_string(count) +
           " placed vertices lie far off the target surface (the target map folds or stops short of the patch "
           "here): shrink the patch (Ctrl-drag to the left) or pick a flatter place.";
}

bool place_on_target(MeshSrc& src, const MeshTgt& tgt, CageGenMesh& cage, GCMesh& gcMesh,
                     const CageGenMesh::Settings& settings) {
    const DeformedCage last(cage, gcMesh);
    if (!cage.make_deformed(src, tgt, gcMesh, settings)) return false;
    gcMesh.init_deformed();
    src.compute_gc_deform(gcMesh);
    const std::string why = patch_off_target(src, tgt, src.uv_scale_ / tgt.uv_scale_);
    if (why.empty()) return true;
    last.restore(cage, gcMesh, src);
    std::cout << why << "\n";
    return false;
}
