#pragma once
// The exact distance from a point to a triangle mesh, for judging results by a measure of their own:
// a bounding-volume tree over every face, queried for the nearest point-to-triangle distance, in
// double precision. Header-only, for the tests and the lasso sweep; it shares nothing with the
// program's own checks.

#include <RAVLO/Vector.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace surface_distance {

typedef RAVLO::Vector3d V3;

// The point of the triangle (a, b, c) nearest to p, degenerate triangles included (their nearest side
// or corner): the closest point by the triangle's Voronoi regions.
inline V3 triangle_nearest(const V3& p, const V3& a, const V3& b, const V3& c) {
    const V3 ab = b - a, ac = c - a, ap = p - a;
    const double d1 = RAVLO::dot(ab, ap), d2 = RAVLO::dot(ac, ap);
    if (d1 <= 0.0 && d2 <= 0.0) return a;
    const V3 bp = p - b;
    const double d3 = RAVLO::dot(ab, bp), d4 = RAVLO::dot(ac, bp);
    if (d3 >= 0.0 && d4 <= d3) return b;
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0) return a + (d1 / (d1 - d3)) * ab;
    const V3 cp = p - c;
    const double d5 = RAVLO::dot(ab, cp), d6 = RAVLO::dot(ac, cp);
    if (d6 >= 0.0 && d5 <= d6) return c;
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0) return a + (d2 / (d2 - d6)) * ac;
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0.0 && (d4 - d3) >= 0.0 && (d5 - d6) >= 0.0) return b + ((d4 - d3) / ((d4 - d3) + (d5 - d6))) * (c - b);
    const double sum = va + vb + vc;
    if (!(std::fabs(sum) > 0.0)) {  // degenerate: the nearest of its three sides
        auto seg = [&](const V3& s, const V3& e) {
            const V3 d = e - s;
            const double l2 = d.sqrnorm();
            const double t = l2 > 0.0 ? std::clamp(RAVLO::dot(p - s, d) / l2, 0.0, 1.0) : 0.0;
            return V3(s + t * d);
        };
        V3 best = seg(a, b);
        for (const V3& q : {seg(b, c), seg(c, a)})
            if ((q - p).sqrnorm() < (best - p).sqrnorm()) best = q;
        return best;
    }
    return a + (vb / sum) * ab + (vc / sum) * ac;
}

// The distance from p to the triangle (a, b, c).
inline double point_triangle(const V3& p, const V3& a, const V3& b, const V3& c) {
    return (p - triangle_nearest(p, a, b, c)).length();
}

// A nearest point of a mesh: where, the unit normal of its triangle (by the triangle's winding) and
// how far.
struct Nearest {
    V3 point, normal;
    double distance = std::numeric_limits<double>::infinity();
};

// A tree of axis-aligned boxes over the triangles of a mesh (any OpenMesh triangle mesh), split at
// the median of the longest side, a few triangles a leaf.
class Surface {
public:
    template <class Mesh>
    explicit Surface(const Mesh& mesh) {
        tris_.reserve(mesh.n_faces());
        for (auto f : mesh.faces()) {
            Tri t;
            int k = 0;
            for (auto v : mesh.fv_range(f)) {
                if (k == 3) break;
                t.p[k++] = V3(mesh.point(v));
            }
            if (k == 3) tris_.push_back(t);
        }
        if (tris_.empty()) return;
        order_.resize(tris_.size());
        for (std::size_t i = 0; i < order_.size(); ++i) order_[i] = static_cast<int>(i);
        nodes_.reserve(2 * tris_.size() / LEAF + 2);
        build(0, static_cast<int>(order_.size()));
    }

    bool empty() const { return tris_.empty(); }

    // The distance from p to the nearest triangle; infinity for an empty mesh.
    double distance(const V3& p) const { return nearest(p).distance; }

    // The nearest point of the nearest triangle; an infinite distance for an empty mesh.
    Nearest nearest(const V3& p) const {
        Nearest found;
        double& best = found.distance;
        int tri = -1;
        if (nodes_.empty()) return found;
        int stack[128];
        int top = 0;
        stack[top++] = 0;
        while (top > 0) {
            const Node& n = nodes_[stack[--top]];
            if (box_distance2(n, p) >= best * best) continue;
            if (n.count > 0) {
                for (int i = n.first; i < n.first + n.count; ++i) {
                    const Tri& t = tris_[order_[i]];
                    const V3 q = triangle_nearest(p, t.p[0], t.p[1], t.p[2]);
                    const double d = (q - p).length();
                    if (d < best) {
                        best = d;
                        found.point = q;
                        tri = order_[i];
                    }
                }
                continue;
            }
            // The nearer child last, so it is searched first.
            const int a = n.first, b = n.first + 1;
            const bool a_first = box_distance2(nodes_[a], p) <= box_distance2(nodes_[b], p);
            stack[top++] = a_first ? b : a;
            stack[top++] = a_first ? a : b;
        }
        if (tri >= 0) {
            const Tri& t = tris_[tri];
            found.normal = RAVLO::cross(t.p[1] - t.p[0], t.p[2] - t.p[0]).normalized();
        }
        return found;
    }

private:
    static constexpr int LEAF = 4;
    struct Tri {
        V3 p[3];
    };
    struct Node {
        V3 lo, hi;
        int first = 0;  // leaf: first index into order_; inner: index of the first of two children
        int count = 0;  // triangles of a leaf, 0 for an inner node
    };
    std::vector<Tri> tris_;
    std::vector<int> order_;
    std::vector<Node> nodes_;

    static double box_distance2(const Node& n, const V3& p) {
        double d2 = 0.0;
        for (int c = 0; c < 3; ++c) {
            const double e = std::max(0.0, std::max(n.lo[c] - p[c], p[c] - n.hi[c]));
            d2 += e * e;
        }
        return d2;
    }

    V3 centroid(int t) const { return (tris_[t].p[0] + tris_[t].p[1] + tris_[t].p[2]) / 3.0; }

    void build(int begin, int end) {
        nodes_.push_back(Node());
        build_into(0, begin, end);
    }

    // The node at slot over order_[begin, end); its two children, when it has them, side by side.
    void build_into(int slot, int begin, int end) {
        Node n;
        n.lo = V3(std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                  std::numeric_limits<double>::infinity());
        n.hi = -n.lo;
        for (int i = begin; i < end; ++i)
            for (const V3& q : tris_[order_[i]].p)
                for (int c = 0; c < 3; ++c) {
                    n.lo[c] = std::min(n.lo[c], q[c]);
                    n.hi[c] = std::max(n.hi[c], q[c]);
                }
        if (end - begin <= LEAF) {
            n.first = begin;
            n.count = end - begin;
            nodes_[slot] = n;
            return;
        }
        int axis = 0;
        for (int c = 1; c < 3; ++c)
            if (n.hi[c] - n.lo[c] > n.hi[axis] - n.lo[axis]) axis = c;
        const int mid = begin + (end - begin) / 2;
        std::nth_element(order_.begin() + begin, order_.begin() + mid, order_.begin() + end,
                         [&](int a, int b) { return centroid(a)[axis] < centroid(b)[axis]; });
        n.first = static_cast<int>(nodes_.size());
        n.count = 0;
        nodes_[slot] = n;
        nodes_.push_back(Node());
        nodes_.push_back(Node());
        build_into(n.first, begin, mid);
        build_into(n.first + 1, mid, end);
    }
};

}  // namespace surface_distance
