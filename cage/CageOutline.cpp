#include "cage/CageOutline.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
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
// The work one outline may take, in steps of one to four nanoseconds here (two boxes compared, a
// border vertex measured against a chord): half a second at most.
const std::int64_t MAX_WORK = 100000000;
// The work, in those steps, of a pair of sides whose boxes overlap, of testing two sides for a
// common point, and of each halving in the four binary searches that find an arc's ends.
const std::int64_t OVERLAP_WORK = 2;
const std::int64_t SEGMENT_TEST_WORK = 4;
const std::int64_t SEARCH_WORK = 8;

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

// The work left of one outline.
struct Budget {
    std::int64_t left = MAX_WORK;
    // False once more has been spent than the bound allows.
    bool spend(std::int64_t work) { return (left -= work) >= 0; }
};

std::int64_t log2_of(std::size_t n) {
    std::int64_t l = 1;
    while (n >>= 1) ++l;
    return l;
}

// The closed bounding box of a polygon's side: x0 to x1 along the sweep's axis, y0 to y1 across it.
struct Box {
    double x0, x1, y0, y1;
    int side;
};

// The axis to sweep along (0 for x, 1 for y): the one along which the sides of the closed polygon
// reach less far in all, so that fewer of them lie open at a time (the sides of a comb's teeth, all
// across it).
int sweep_axis(const std::vector<Vector2d>& p) {
    double along[2] = {0.0, 0.0};
    for (std::size_t i = 0; i < p.size(); ++i)
        for (int c = 0; c < 2; ++c) along[c] += std::fabs(p[(i + 1) % p.size()][c] - p[i][c]);
    return along[1] < along[0] ? 1 : 0;
}

// The boxes of the sides of a closed polygon, sorted by x0.
std::vector<Box> side_boxes(const std::vector<Vector2d>& p, int axis) {
    const std::size_t n = p.size();
    const int other = 1 - axis;
    std::vector<Box> boxes(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Vector2d &a = p[i], &b = p[(i + 1) % n];
        boxes[i] = Box{std::min(a[axis], b[axis]), std::max(a[axis], b[axis]), std::min(a[other], b[other]),
                       std::max(a[other], b[other]), static_cast<int>(i)};
    }
    std::sort(boxes.begin(), boxes.end(), [](const Box& l, const Box& r) { return l.x0 < r.x0; });
    return boxes;
}

// Calls visit(k, l, l_in_a) for every pair of sides whose boxes overlap, side k from a and side l
// from a or b (pairs within b are left out), found by a sweep: the boxes that a box meets lie in the
// run still open where it starts. Both lists sorted by x0. One step of work per pair of boxes
// compared, and more for each pair that overlaps; false as soon as visit returns false or the budget
// is spent.
template <class Visit>
bool overlapping_pairs(const std::vector<Box>& a, const std::vector<Box>& b, Budget& budget, Visit visit) {
    std::vector<Box> open_a, open_b;  // the boxes that may still reach the next one
    // Drops the boxes of `open` that end before q starts; on_meet(side) for those of the rest that
    // meet q.
    const auto against = [&](std::vector<Box>& open, const Box& q, const auto& on_meet) {
        if (!budget.spend(static_cast<std::int64_t>(open.size()))) return false;
        std::size_t kept = 0;
        for (std::size_t r = 0; r < open.size(); ++r) {
            if (open[r].x1 < q.x0) continue;
            open[kept++] = open[r];
            const Box& p = open[r];
            if (!(p.y0 <= q.y1 && q.y0 <= p.y1)) continue;
            if (!budget.spend(OVERLAP_WORK) || !on_meet(p.side)) return false;
        }
        open.resize(kept);
        return true;
    };
    std::size_t ia = 0, ib = 0;
    while (ia < a.size() || ib < b.size()) {
        if (ib == b.size() || (ia < a.size() && a[ia].x0 <= b[ib].x0)) {
            const Box& q = a[ia++];
            if (!against(open_a, q, [&](int k) { return visit(k, q.side, true); })) return false;
            if (!against(open_b, q, [&](int l) { return visit(q.side, l, false); })) return false;
            open_a.push_back(q);
        } else {
            const Box& q = b[ib++];
            if (!against(open_a, q, [&](int k) { return visit(k, q.side, false); })) return false;
            open_b.push_back(q);
        }
    }
    return true;
}

// Whether sides k and l of a closed polygon of n sides share a vertex.
bool neighbours(int k, int l, int n) { return l == (k + 1) % n || k == (l + 1) % n || k == l; }

// The border as a closed chain with the arc length at each vertex.
struct Chain {
    std::vector<Vector2d> p;
    std::vector<double> s;  // s[i] at p[i]; s[m] the whole length, back at p[0]
    double length = 0.0;
    int axis = 0;            // the sweep's, sweep_axis of the border
    std::vector<Box> boxes;  // of the border's sides
    std::int64_t log_m = 1;  // halvings of a binary search over the vertices

    explicit Chain(const std::vector<Vector2f>& border) {
        for (const Vector2f& q : border) p.push_back(Vector2d(q));
        s.assign(1, 0.0);
        for (std::size_t i = 0; i < p.size(); ++i) s.push_back(s.back() + (p[(i + 1) % p.size()] - p[i]).length());
        length = s.back();
        log_m = log2_of(p.size());
        axis = sweep_axis(p);
        boxes = side_boxes(p, axis);
    }

    // The point at arc length t, 0 <= t <= length.
    Vector2d at(double t) const {
        std::size_t i = std::upper_bound(s.begin(), s.end(), t) - s.begin();
        i = std::min(i == 0 ? 0 : i - 1, p.size() - 1);
        const double seg = s[i + 1] - s[i];
        const double f = seg > 0.0 ? std::min(1.0, std::max(0.0, (t - s[i]) / seg)) : 0.0;
        return (1.0 - f) * p[i] + f * p[(i + 1) % p.size()];
    }

    // The vertices strictly between arc lengths t0 and t1 (0 <= t0, t1 <= length), past the end
    // round to the start when t1 <= t0: a range [first, end) of indices counted on round the chain a
    // second time (index i + m for vertex i then).
    void between(double t0, double t1, std::size_t& first, std::size_t& end) const {
        first = std::upper_bound(s.begin(), s.end() - 1, t0) - s.begin();
        end = std::lower_bound(s.begin(), s.end() - 1, t1) - s.begin();
        if (t1 <= t0) end += p.size();
    }
};

// The part of the border between two neighbouring outline points and how it lies against its chord.
struct Arc {
    Vector2d a, b;         // the chord's ends, on the border
    Vector2d normal;       // the chord's outward unit normal (0 for a chord of no length)
    double out = 0.0;      // how far the arc's vertices reach beyond the chord
    double sag = 0.0;      // how far they reach from it on either side
    int farthest = -1;     // the arc's vertex farthest from the chord, -1 when it has none to split at
    int farthest_out = -1; // the one farthest beyond it, -1 when none is beyond
};

// The arc from arc length t0 to t1 (as Chain::between). Vertices marked in `spent` are left out of
// farthest and farthest_out; out and sag count every vertex.
Arc arc_of(const Chain& chain, double t0, double t1, const std::vector<char>& spent, Budget& budget) {
    Arc arc;
    arc.a = chain.at(t0);
    arc.b = chain.at(t1);
    const Vector2d dir = arc.b - arc.a;
    const double len = dir.length();
    if (len > 0.0) arc.normal = Vector2d(dir[1], -dir[0]) / len;
    const std::size_t m = chain.p.size();
    std::size_t first, end;
    chain.between(t0, t1, first, end);
    budget.spend(static_cast<std::int64_t>(end > first ? end - first : 0) + SEARCH_WORK * chain.log_m);
    double worst_out = 0.0, worst_sag = -1.0;
    for (std::size_t j = first; j < end; ++j) {
        const std::size_t i = j % m;
        // Signed distance, positive outward; every vertex counts as outward by its distance from a
        // chord of no length.
        const double d = len > 0.0 ? RAVLO::dot(chain.p[i] - arc.a, arc.normal) : (chain.p[i] - arc.a).length();
        arc.sag = std::max(arc.sag, std::fabs(d));
        arc.out = std::max(arc.out, d);
        if (spent[i]) continue;
        if (std::fabs(d) >= worst_sag) {
            worst_sag = std::fabs(d);
            arc.farthest = static_cast<int>(i);
        }
        if (d > worst_out) {
            worst_out = d;
            arc.farthest_out = static_cast<int>(i);
        }
    }
    return arc;
}

// The arcs between neighbouring cuts, the last one round to the first cut (the start of the border
// need not be one: a merge may have taken it out).
std::vector<Arc> arcs_of(const Chain& chain, const std::vector<double>& cuts, const std::vector<char>& spent,
                         Budget& budget) {
    const std::size_t n = cuts.size();
    std::vector<Arc> arcs(n);
    for (std::size_t k = 0; k < n; ++k) {
        const double end = k + 1 < n ? cuts[k + 1] : cuts[0] > 0.0 ? cuts[0] : chain.length;
        arcs[k] = arc_of(chain, cuts[k], end, spent, budget);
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
// border; all of them when the outline does not run round the border counter-clockwise. False when
// the budget ran out first.
bool find_faults(const Chain& chain, const std::vector<double>& cuts, const std::vector<Vector2d>& outline,
                 Budget& budget, std::vector<char>& bad) {
    const std::size_t n = outline.size(), m = chain.p.size();
    bad.assign(n, 0);
    bool any = false;
    // The arc that holds each border side.
    std::vector<int> arc_at(m);
    for (std::size_t i = 0, c = 0; i < m; ++i) {
        while (c < n && cuts[c] <= chain.s[i]) ++c;
        arc_at[i] = c == 0 ? static_cast<int>(n) - 1 : static_cast<int>(c) - 1;
    }
    budget.spend(static_cast<std::int64_t>(n) * log2_of(n) + static_cast<std::int64_t>(m));
    const std::vector<Box> boxes = side_boxes(outline, chain.axis);
    const int sides = static_cast<int>(n);
    const bool done = overlapping_pairs(boxes, chain.boxes, budget, [&](int k, int l, bool in_outline) {
        if (in_outline) {
            if (neighbours(k, l, sides) || (bad[k] && bad[l])) return true;
            if (!budget.spend(SEGMENT_TEST_WORK)) return false;
            if (segments_meet(outline[k], outline[(k + 1) % n], outline[l], outline[(l + 1) % n])) {
                bad[k] = bad[l] = 1;
                any = true;
            }
            return true;
        }
        const int arc = arc_at[l];
        if (bad[k] && bad[arc]) return true;
        if (!budget.spend(SEGMENT_TEST_WORK)) return false;
        if (segments_meet(outline[k], outline[(k + 1) % n], chain.p[l], chain.p[(l + 1) % m])) {
            bad[k] = bad[arc] = 1;
            any = true;
        }
        return true;
    });
    if (!done) return false;
    if (any) return true;
    // No crossing at all: the border lies wholly inside or wholly outside; one vertex tells which.
    double area2 = 0.0, winding = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        const Vector2d &a = outline[k], &b = outline[(k + 1) % n];
        area2 += cross(a, b);
        winding += std::atan2(cross(a - chain.p[0], b - chain.p[0]), RAVLO::dot(a - chain.p[0], b - chain.p[0]));
    }
    if (!(area2 > 0.0) || !(winding > 3.141592653589793)) bad.assign(n, 1);
    return true;
}

// The border's lowest vertex, the leftmost of the lowest: a start of the outline that does not hang
// on where the loop happens to begin.
std::size_t lowest_vertex(const std::vector<Vector2f>& border) {
    std::size_t first = 0;
    for (std::size_t i = 1; i < border.size(); ++i)
        if (border[i][1] < border[first][1] || (border[i][1] == border[first][1] && border[i][0] < border[first][0]))
            first = i;
    return first;
}

// The outline from count cuts evenly spaced by arc length from the start of the chain.
OutlineResult outline_of(const Chain& chain, int count, double max_sag, double margin, Budget& budget,
                         std::vector<Vector2d>& outline) {
    const std::size_t m = chain.p.size();
    // Border vertices that a merge took out of the outline: they are not split at again, so that
    // splits and merges cannot undo each other round after round.
    std::vector<char> spent(m, 0);

    // Each arc between the evenly spaced cuts split at its farthest vertex while the border strays far
    // from the chord; every arc on its own.
    std::vector<double> cuts;
    std::vector<std::pair<double, double>> open;
    const auto cut = [&](int k) { return k < count ? chain.length * k / count : chain.length; };
    for (int k = 0; k < count; ++k) {
        cuts.push_back(cut(k));
        open.assign(1, std::make_pair(cut(k), cut(k + 1)));
        while (!open.empty()) {
            if (budget.left < 0) return OutlineResult::OUT_OF_TIME;
            const std::pair<double, double> part = open.back();
            open.pop_back();
            const Arc arc = arc_of(chain, part.first, part.second, spent, budget);
            if (!(arc.sag > max_sag * (arc.b - arc.a).length()) || arc.farthest < 0) continue;
            const double at = chain.s[arc.farthest];
            cuts.push_back(at);
            open.push_back(std::make_pair(part.first, at));
            open.push_back(std::make_pair(at, part.second));
        }
    }
    std::sort(cuts.begin(), cuts.end());

    // The cuts with the marked arcs split at their farthest vertex (the farthest beyond their chord
    // for a fault); false when no marked arc has a vertex to split at.
    const auto split = [&](std::vector<double>& next, const std::vector<Arc>& arcs, const std::vector<char>& marked) {
        bool any = false;
        for (std::size_t k = 0; k < cuts.size(); ++k) {
            next.push_back(cuts[k]);
            if (!marked[k]) continue;
            const int i = arcs[k].farthest_out >= 0 ? arcs[k].farthest_out : arcs[k].farthest;
            if (i < 0) continue;
            next.push_back(chain.s[i]);
            any = true;
        }
        // A split of the last arc past the chain's end belongs in front.
        std::sort(next.begin(), next.end());
        return any;
    };
    // The cuts without those that start marked arcs with no vertex to split at: the chord then spans
    // a notch of the border instead of following it in. False when that would leave fewer than three.
    const auto merge = [&](std::vector<double>& next, const std::vector<Arc>& arcs, const std::vector<char>& marked) {
        for (std::size_t k = 0; k < cuts.size(); ++k) {
            if (!marked[k] || arcs[k].farthest >= 0) {
                next.push_back(cuts[k]);
                continue;
            }
            const std::size_t i = std::lower_bound(chain.s.begin(), chain.s.end() - 1, cuts[k]) - chain.s.begin();
            if (i < m && chain.s[i] == cuts[k]) spent[i] = 1;
        }
        return next.size() >= 3 && next.size() < cuts.size();
    };
    for (int round = 0; round < MAX_ROUNDS; ++round) {
        const std::vector<Arc> arcs = arcs_of(chain, cuts, spent, budget);
        outline = push(arcs, margin);
        std::vector<char> bad;
        if (budget.left < 0 || !find_faults(chain, cuts, outline, budget, bad)) return OutlineResult::OUT_OF_TIME;
        if (std::find(bad.begin(), bad.end(), 1) == bad.end()) return OutlineResult::HELD;
        std::vector<double> next;
        if (!split(next, arcs, bad)) {
            next.clear();
            if (!merge(next, arcs, bad)) return OutlineResult::NONE;
        }
        cuts.swap(next);
    }
    return OutlineResult::NONE;
}

}  // namespace

bool border_crosses_itself(const std::vector<Vector2f>& border) {
    const std::size_t m = border.size();
    std::vector<Vector2d> p;
    for (const Vector2f& q : border) p.push_back(Vector2d(q));
    const std::vector<Box> boxes = side_boxes(p, sweep_axis(p));
    Budget unbounded;
    unbounded.left = std::numeric_limits<std::int64_t>::max();
    bool crosses = false;
    const int sides = static_cast<int>(m);
    overlapping_pairs(boxes, {}, unbounded, [&](int k, int l, bool) {
        if (neighbours(k, l, sides)) return true;
        crosses = segments_meet(p[k], p[(k + 1) % m], p[l], p[(l + 1) % m]);
        return !crosses;
    });
    return crosses;
}

OutlineResult enclose_border(const std::vector<Vector2f>& border, int count, double max_sag, double margin,
                             std::vector<Vector2f>& outline) {
    outline.clear();
    if (border.size() < 3 || count < 3) return OutlineResult::NONE;
    const Chain chain(border);
    if (!(chain.length > 0.0) || !std::isfinite(chain.length)) return OutlineResult::NONE;
    // Not even the arcs of the first cuts within the bound (and no memory for them taken).
    if (static_cast<double>(count) * SEARCH_WORK * chain.log_m > MAX_WORK) return OutlineResult::OUT_OF_TIME;
    Budget budget;
    std::vector<Vector2d> found;
    OutlineResult result = outline_of(chain, count, max_sag, margin, budget, found);
    const std::size_t lowest = lowest_vertex(border);
    if (result == OutlineResult::NONE && lowest != 0) {
        std::vector<Vector2f> turned(border);
        std::rotate(turned.begin(), turned.begin() + lowest, turned.end());
        result = outline_of(Chain(turned), count, max_sag, margin, budget, found);
    }
    if (result == OutlineResult::HELD)
        for (const Vector2d& q : found) outline.push_back(Vector2f(static_cast<float>(q[0]), static_cast<float>(q[1])));
    return result;
}
