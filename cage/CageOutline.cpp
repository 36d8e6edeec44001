#include "cage/CageOutline.h"

#include <algorithm>
#include <cmath>
#include <vector>

using RAVLO::Vector2d;
using RAVLO::Vector2f;

namespace {

// Below this cosine between a point's bisector and its chords' normals (a turn of about 169 degrees)
// the push along the bisector is taken as if the turn were this sharp; the check then tells whether
// the border still fits.
const double MIN_BISECTOR_COS = 0.1;
// Rounds of push, check and split before giving up.
const int MAX_ROUNDS = 64;

double cross(const Vector2d& a, const Vector2d& b) { return a[0] * b[1] - a[1] * b[0]; }

// Whether the closed segments ab and cd have a point in common.
bool segments_meet(const Vector2d& a, const Vector2d& b, const Vector2d& c, const Vector2d& d) {
    const double d1 = cross(b - a, c - a), d2 = cross(b - a, d - a);
    const double d3 = cross(d - c, a - c), d4 = cross(d - c, b - c);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
    const auto on = [](const Vector2d& p, const Vector2d& q, const Vector2d& r, double o) {
        // r on the segment pq, given that the three are collinear (o == 0)
        return o == 0 && std::min(p[0], q[0]) <= r[0] && r[0] <= std::max(p[0], q[0]) && std::min(p[1], q[1]) <= r[1] &&
               r[1] <= std::max(p[1], q[1]);
    };
    return on(a, b, c, d1) || on(a, b, d, d2) || on(c, d, a, d3) || on(c, d, b, d4);
}

// The border as a closed chain with the arc length at each vertex.
struct Chain {
    std::vector<Vector2d> p;
    std::vector<double> s;  // s[i] at p[i]; s[m] the whole length, back at p[0]
    double length = 0.0;

    explicit Chain(const std::vector<Vector2f>& border) {
        for (const Vector2f& q : border) p.push_back(Vector2d(q));
        s.assign(1, 0.0);
        for (std::size_t i = 0; i < p.size(); ++i) s.push_back(s.back() + (p[(i + 1) % p.size()] - p[i]).length());
        length = s.back();
    }

    // The point at arc length t, 0 <= t <= length.
    Vector2d at(double t) const {
        std::size_t i = std::upper_bound(s.begin(), s.end(), t) - s.begin();
        i = std::min(i == 0 ? 0 : i - 1, p.size() - 1);
        const double seg = s[i + 1] - s[i];
        const double f = seg > 0.0 ? std::min(1.0, std::max(0.0, (t - s[i]) / seg)) : 0.0;
        return (1.0 - f) * p[i] + f * p[(i + 1) % p.size()];
    }
};

// The part of the border between two neighbouring outline points and how it lies against its chord.
struct Arc {
    Vector2d a, b;         // the chord's ends, on the border
    Vector2d normal;       // the chord's outward unit normal (0 for a chord of no length)
    double out = 0.0;      // how far the arc's vertices reach beyond the chord
    double sag = 0.0;      // how far they reach from it on either side
    int farthest = -1;     // the arc's vertex farthest from the chord, -1 when it has none
    int farthest_out = -1; // the one farthest beyond it, -1 when none is beyond
};

std::vector<Arc> arcs_of(const Chain& chain, const std::vector<double>& cuts) {
    const std::size_t n = cuts.size();
    std::vector<Arc> arcs(n);
    for (std::size_t k = 0; k < n; ++k) {
        const double t0 = cuts[k], t1 = k + 1 < n ? cuts[k + 1] : chain.length;
        Arc& arc = arcs[k];
        arc.a = chain.at(t0);
        arc.b = chain.at(t1);
        const Vector2d dir = arc.b - arc.a;
        const double len = dir.length();
        if (len > 0.0) arc.normal = Vector2d(dir[1], -dir[0]) / len;
        // The border vertices strictly between t0 and t1.
        const std::size_t first = std::upper_bound(chain.s.begin(), chain.s.end() - 1, t0) - chain.s.begin();
        const std::size_t end = std::lower_bound(chain.s.begin(), chain.s.end() - 1, t1) - chain.s.begin();
        double worst_out = 0.0;
        for (std::size_t i = first; i < end; ++i) {
            // Signed distance, positive outward; every vertex counts as outward by its distance from a
            // chord of no length.
            const double d = len > 0.0 ? RAVLO::dot(chain.p[i] - arc.a, arc.normal) : (chain.p[i] - arc.a).length();
            if (std::fabs(d) >= arc.sag) {
                arc.sag = std::fabs(d);
                arc.farthest = static_cast<int>(i);
            }
            if (d > worst_out) {
                worst_out = d;
                arc.farthest_out = static_cast<int>(i);
            }
        }
        arc.out = worst_out;
    }
    return arcs;
}

std::vector<Vector2d> push(const std::vector<Arc>& arcs, double margin) {
    const std::size_t n = arcs.size();
    std::vector<Vector2d> outline(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Arc& prev = arcs[(i + n - 1) % n];
        const Arc& cur = arcs[i];
        Vector2d bisector = prev.normal + cur.normal;
        const double blen = bisector.length();
        // A chord of no length, or a turn right back: the normal of the other chord alone.
        if (!(blen > 1e-9)) bisector = cur.normal.sqrnorm() > 0.0 ? cur.normal : prev.normal;
        else bisector /= blen;
        const double c = std::max(MIN_BISECTOR_COS, std::max(RAVLO::dot(bisector, cur.normal), RAVLO::dot(bisector, prev.normal)));
        const double d = std::max(prev.out, cur.out) + margin;
        outline[i] = cur.a + (d / c) * bisector;
    }
    return outline;
}

// The arcs to split so that the outline holds the border: those whose chords cross each other or the
// border; all of them when the outline does not run round the border counter-clockwise.
std::vector<bool> faults(const Chain& chain, const std::vector<double>& cuts, const std::vector<Vector2d>& outline) {
    const std::size_t n = outline.size(), m = chain.p.size();
    std::vector<bool> bad(n, false);
    bool any = false;
    for (std::size_t k = 0; k < n; ++k)
        for (std::size_t l = k + 2; l < n; ++l) {
            if (k == 0 && l == n - 1) continue;
            if (segments_meet(outline[k], outline[(k + 1) % n], outline[l], outline[(l + 1) % n]))
                bad[k] = bad[l] = any = true;
        }
    for (std::size_t k = 0; k < n; ++k) {
        const Vector2d &a = outline[k], &b = outline[(k + 1) % n];
        const double x0 = std::min(a[0], b[0]), x1 = std::max(a[0], b[0]);
        const double y0 = std::min(a[1], b[1]), y1 = std::max(a[1], b[1]);
        for (std::size_t i = 0; i < m; ++i) {
            const Vector2d &c = chain.p[i], &d = chain.p[(i + 1) % m];
            if (std::max(c[0], d[0]) < x0 || std::min(c[0], d[0]) > x1 || std::max(c[1], d[1]) < y0 ||
                std::min(c[1], d[1]) > y1)
                continue;
            if (!segments_meet(a, b, c, d)) continue;
            bad[k] = any = true;
            // and the arc that holds this border side
            const std::size_t arc = std::upper_bound(cuts.begin(), cuts.end(), chain.s[i]) - cuts.begin() - 1;
            bad[std::min(arc, n - 1)] = true;
        }
    }
    if (any) return bad;
    // No crossing at all: the border lies wholly inside or wholly outside; one vertex tells which.
    double area2 = 0.0, winding = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        const Vector2d &a = outline[k], &b = outline[(k + 1) % n];
        area2 += cross(a, b);
        winding += std::atan2(cross(a - chain.p[0], b - chain.p[0]), RAVLO::dot(a - chain.p[0], b - chain.p[0]));
    }
    if (!(area2 > 0.0) || !(winding > 3.141592653589793)) bad.assign(n, true);
    return bad;
}

}  // namespace

bool border_crosses_itself(const std::vector<Vector2f>& border) {
    const std::size_t m = border.size();
    std::vector<Vector2d> p;
    for (const Vector2f& q : border) p.push_back(Vector2d(q));
    for (std::size_t i = 0; i < m; ++i)
        for (std::size_t j = i + 2; j < m; ++j) {
            if (i == 0 && j == m - 1) continue;
            if (segments_meet(p[i], p[(i + 1) % m], p[j], p[(j + 1) % m])) return true;
        }
    return false;
}

bool enclose_border(const std::vector<Vector2f>& border, int count, double max_sag, double margin,
                    std::vector<Vector2f>& outline) {
    outline.clear();
    if (border.size() < 3 || count < 3) return false;
    const Chain chain(border);
    if (!(chain.length > 0.0) || !std::isfinite(chain.length)) return false;
    std::vector<double> cuts(count);
    for (int k = 0; k < count; ++k) cuts[k] = chain.length * k / count;

    // The cuts with the marked arcs split at their farthest vertex (the farthest beyond their chord
    // for a fault); false when no marked arc has a vertex to split at.
    const auto split = [&](std::vector<double>& next, const std::vector<Arc>& arcs, const std::vector<bool>& marked,
                           bool containment) {
        bool any = false;
        for (std::size_t k = 0; k < cuts.size(); ++k) {
            next.push_back(cuts[k]);
            if (!marked[k]) continue;
            const int i = containment && arcs[k].farthest_out >= 0 ? arcs[k].farthest_out : arcs[k].farthest;
            if (i < 0) continue;
            next.push_back(chain.s[i]);
            any = true;
        }
        return any;
    };
    // The cuts without those that start marked arcs with no vertex to split at: the chord then spans
    // a notch of the border instead of following it in. False when that would leave fewer than three.
    const auto merge = [&](std::vector<double>& next, const std::vector<Arc>& arcs, const std::vector<bool>& marked) {
        for (std::size_t k = 0; k < cuts.size(); ++k)
            if (!marked[k] || arcs[k].farthest >= 0) next.push_back(cuts[k]);
        return next.size() >= 3 && next.size() < cuts.size();
    };

    // Refine where the border strays far from its chords.
    for (;;) {
        const std::vector<Arc> arcs = arcs_of(chain, cuts);
        std::vector<bool> marked(cuts.size());
        for (std::size_t k = 0; k < cuts.size(); ++k) {
            const double chord = (arcs[k].b - arcs[k].a).length();
            marked[k] = arcs[k].sag > max_sag * chord;
        }
        std::vector<double> next;
        if (!split(next, arcs, marked, false)) break;
        cuts.swap(next);
    }

    for (int round = 0; round < MAX_ROUNDS; ++round) {
        const std::vector<Arc> arcs = arcs_of(chain, cuts);
        const std::vector<Vector2d> pushed = push(arcs, margin);
        const std::vector<bool> bad = faults(chain, cuts, pushed);
        if (std::find(bad.begin(), bad.end(), true) == bad.end()) {
            for (const Vector2d& q : pushed) outline.push_back(Vector2f(static_cast<float>(q[0]), static_cast<float>(q[1])));
            return true;
        }
        std::vector<double> next;
        if (!split(next, arcs, bad, true)) {
            next.clear();
            if (!merge(next, arcs, bad)) return false;
        }
        cuts.swap(next);
    }
    return false;
}
