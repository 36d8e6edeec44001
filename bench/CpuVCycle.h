/*
 * The constructor builds one Level per side from VCycle::level_sides, load fills level 0, and
 * update runs the recursive cycle. Each level above the coarsest is restricted into the next, that
 * level is cycled num_cycle times, the result is prolonged back and the level is smoothed
 * num_smoothing times; the coarsest is only smoothed. Every pass reads the fields as they were
 * before it and writes into copies, so the order of texels within a pass does not change the
 * result.
 */
#pragma once
// The offset field's multigrid cycle run on one CPU thread: the same levels, the same passes in the
// same order and the same arithmetic per texel as VCycle's fragment programs (shaders/vcycle_*.frag),
// in single precision, so that a benchmark can set the fragment-shader solver on the software
// rasterizer against the same work without it. Header-only, for the benchmarks.
//
// Fields as ReferenceFields holds them: texel (x, y) at y * width + x, rgb a value, alpha its state
// (1 fixed, 0.5 free with a value, 0 free without one).

#include <RAVLO/Vector.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "paint/VCycle.h"
#include "tests/support/OffsetReference.h"

class CpuVCycle {
public:
    typedef RAVLO::Vector4f V4;
    typedef RAVLO::Vector3f V3;

    struct Field {
        int w = 0, h = 0;
        std::vector<V4> t;
        V4& at(int x, int y) { return t[std::size_t(y) * std::size_t(w) + std::size_t(x)]; }
        const V4& at(int x, int y) const { return t[std::size_t(y) * std::size_t(w) + std::size_t(x)]; }
        void resize(int width, int height) {
            w = width;
            h = height;
            t.assign(std::size_t(width) * std::size_t(height), V4());
        }
    };
    // gu holds f(x + 1, y) - f(x, y) for each horizontal pair and gv f(x, y + 1) - f(x, y) for
    // each vertical pair, so each is one texel shorter on its own axis: for n = 8, gu is 7 by 8
    // and gv 8 by 7.
    struct Level {
        int n = 0;
        Field f, gu, gv;
    };

    std::vector<Level> levels_;
    // When true, smoothing f takes every difference as zero, so free texels move toward the plain
    // mean of their valued neighbours; the edge passes still run.
    bool without_derivatives_ = false;

    explicit CpuVCycle(int rez) {
        for (int n : VCycle::level_sides(rez)) {
            levels_.emplace_back();
            Level& l = levels_.back();
            l.n = n;
            l.f.resize(n, n);
            l.gu.resize(n - 1, n);
            l.gv.resize(n, n - 1);
        }
    }

    // Level 0 from the boundary passes' result.
    void load(const ReferenceFields& input) {
        Level& l = levels_[0];
        copy(input.f, l.f);
        copy(input.gu, l.gu);
        copy(input.gv, l.gv);
    }

    // num_cycle is the number of recursive calls per level, so with three levels and num_cycle 2
    // the coarsest level is visited four times.
    void update(int num_smoothing, int num_cycle) { vcycle(0, num_smoothing, num_cycle); }

private:
    static void copy(const ReferenceGrid& from, Field& to) { to.t = from.texels; }

    // Means relative to the first value taken, as the shaders compute them.
    struct Mean {
        V3 ref, sum;
        float count = 0.0f;
        // Offsets from the first value keep the running sum small when the values are large and
        // close together; value() divides by count, so callers read it only after checking count >
        // 0.
        void take(const V3& v, float w = 1.0f) {
            if (count == 0.0f) ref = v;
            sum += w * (v - ref);
            count += w;
        }
        V3 value() const { return ref + sum / count; }
    };
    static V3 rgb(const V4& v) { return V3(v[0], v[1], v[2]); }
    static V4 with(const V3& v, float a) { return V4(v[0], v[1], v[2], a); }

    void vcycle(int d, int s, int c) {
        if (std::size_t(d) + 1 == levels_.size()) {
            for (int i = 0; i < s; ++i) smooth(levels_[std::size_t(d)]);
            return;
        }
        restrict_level(levels_[std::size_t(d)], levels_[std::size_t(d) + 1]);
        for (int i = 0; i < c; ++i) vcycle(d + 1, s, c);
        prolong_level(levels_[std::size_t(d) + 1], levels_[std::size_t(d)]);
        for (int i = 0; i < s; ++i) smooth(levels_[std::size_t(d)]);
    }

    // vcycle_smooth_f, _gu and _gv, each reading the fields as the sweep found them.
    void smooth(Level& l) {
        const int n = l.n;
        const float use_g = without_derivatives_ ? 0.0f : 1.0f;
        // Writes go to these copies while reads use l's fields, so each texel sees its neighbours
        // from before the sweep; the swaps at the end publish all three fields together.
        Field f = l.f, gu = l.gu, gv = l.gv;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const V4& fp = l.f.at(x, y);
                if (fp[3] > 0.75f) continue;
                Mean m;
                auto take = [&](const V4& fq, const V3& g) {
                    // Each valued neighbour predicts this texel through the stored difference: the
                    // right one gives f(x + 1, y) - gu(x, y), the left one f(x - 1, y) + gu(x - 1,
                    // y).
                    if (fq[3] >= 0.25f) m.take(rgb(fq) - g);
                };
                if (x + 1 < n) take(l.f.at(x + 1, y), use_g * rgb(l.gu.at(x, y)));
                if (x > 0) take(l.f.at(x - 1, y), -use_g * rgb(l.gu.at(x - 1, y)));
                if (y + 1 < n) take(l.f.at(x, y + 1), use_g * rgb(l.gv.at(x, y)));
                if (y > 0) take(l.f.at(x, y - 1), -use_g * rgb(l.gv.at(x, y - 1)));
                // A free texel with no valued neighbour keeps what it had, including an alpha of
                // 0.
                if (m.count > 0.0f) f.at(x, y) = with(m.value(), 0.5f);
            }
        // These run before the swaps, so the edge passes also read f from before this sweep.
        smooth_edges(l, l.gu, gu, 1, 0);
        smooth_edges(l, l.gv, gv, 0, 1);
        l.f.t.swap(f.t);
        l.gu.t.swap(gu.t);
        l.gv.t.swap(gv.t);
    }

    static void smooth_edges(const Level& l, const Field& g, Field& out, int dx, int dy) {
        for (int y = 0; y < g.h; ++y)
            for (int x = 0; x < g.w; ++x) {
                const V4 &f0 = l.f.at(x, y), &f1 = l.f.at(x + dx, y + dy);
                // An edge between two fixed texels becomes their exact difference, marked fixed,
                // whatever it held before.
                if (f0[3] > 0.75f && f1[3] > 0.75f) {
                    out.at(x, y) = with(rgb(f1) - rgb(f0), 1.0f);
                    continue;
                }
                // Otherwise a fixed edge stays, and a free one takes the mean of its valued
                // neighbours in the same edge grid.
                if (g.at(x, y)[3] > 0.75f) continue;
                Mean m;
                auto take = [&](const V4& e) {
                    if (e[3] >= 0.25f) m.take(rgb(e));
                };
                if (x + 1 < g.w) take(g.at(x + 1, y));
                if (x > 0) take(g.at(x - 1, y));
                if (y + 1 < g.h) take(g.at(x, y + 1));
                if (y > 0) take(g.at(x, y - 1));
                if (m.count > 0.0f) out.at(x, y) = with(m.value(), 0.5f);
            }
    }

    // First and last fine texel (inclusive) whose centre lies in [k r, (k + 1) r).
    static std::pair<int, int> span(int k, float r) {
        // With r = 2.5, k = 0 gives texels 0 to 1 (centres 0.5, 1.5) and k = 1 gives texels 2 to
        // 4.
        return {int(std::ceil(float(k) * r - 0.5f)), int(std::ceil(float(k + 1) * r - 0.5f)) - 1};
    }

    // Fixed values win, then the known ones; a texel without either has none.
    struct Restricted {
        Mean fixed, known;
        void take(const V4& v, float w) {
            if (v[3] > 0.75f) fixed.take(rgb(v), w);
            else if (v[3] > 0.25f) known.take(rgb(v), w);
        }
        V4 value(float scale) const {
            // scale is 1 for values and r for differences, turning a mean difference per fine step
            // into one per coarse step.
            if (fixed.count > 0.0f) return with(scale * fixed.value(), 1.0f);
            if (known.count > 0.0f) return with(scale * known.value(), 0.5f);
            return V4();
        }
    };

    // vcycle_restrict.
    static void restrict_level(const Level& fine, Level& coarse) {
        const int n = fine.n;
        // The fine side over the halved side: 2 for even sides, 2.5 for n = 5.
        const float r = float(n) / float(n / 2);
        for (int ky = 0; ky < coarse.f.h; ++ky)
            for (int kx = 0; kx < coarse.f.w; ++kx) {
                Restricted m;
                const std::pair<int, int> xs = span(kx, r), ys = span(ky, r);
                for (int y = ys.first; y <= ys.second; ++y)
                    for (int x = xs.first; x <= xs.second; ++x) m.take(fine.f.at(x, y), 1.0f);
                coarse.f.at(kx, ky) = m.value(1.0f);
            }
        restrict_edges(fine.gu, coarse.gu, n, r, true);
        restrict_edges(fine.gv, coarse.gv, n, r, false);
    }

    static void restrict_edges(const Field& fine, Field& coarse, int n, float r, bool is_gu) {
        for (int ky = 0; ky < coarse.h; ++ky)
            for (int kx = 0; kx < coarse.w; ++kx) {
                Restricted m;
                const int along = is_gu ? kx : ky;
                const std::pair<int, int> rows = span(is_gu ? ky : kx, r);
                // Coarse edge k joins coarse centres at fine positions a and b, and fine edge i
                // spans i + 0.5 to i + 1.5, weighted by the overlap; with r = 2 and k = 0, a = 1
                // and b = 3, so edges 0, 1 and 2 weigh 0.5, 1 and 0.5.
                const float a = (float(along) + 0.5f) * r, b = a + r;
                const int first = std::max(int(std::floor(a - 1.5f)), 0), last = std::min(int(std::ceil(b - 0.5f)), n - 2);
                for (int j = rows.first; j <= rows.second; ++j)
                    for (int i = first; i <= last; ++i) {
                        const float w = std::min(float(i) + 1.5f, b) - std::max(float(i) + 0.5f, a);
                        if (w > 0.0f) m.take(is_gu ? fine.at(i, j) : fine.at(j, i), w);
                    }
                coarse.at(kx, ky) = m.value(r);
            }
    }

    // vcycle_prolong.
    static void prolong_level(const Level& coarse, Level& fine) {
        prolong_field(coarse.f, fine.f, fine.n, 0);
        prolong_field(coarse.gu, fine.gu, fine.n, 1);
        prolong_field(coarse.gv, fine.gv, fine.n, 2);
    }

    // kind: 0 f, 1 gu, 2 gv.
    static void prolong_field(const Field& low, Field& high, int n, int kind) {
        const float r = float(n) / float(n / 2);
        // Dividing by r undoes the r that restrict_edges applied.
        const float scale = kind != 0 ? 1.0f / r : 1.0f;
        // Fine texels with no usable coarse sample keep their values from this copy.
        Field out = high;
        for (int py = 0; py < high.h; ++py)
            for (int px = 0; px < high.w; ++px) {
                const V4& fine = high.at(px, py);
                if (fine[3] > 0.75f) continue;
                // For a value texel with r = 2 and px = 0, ax = -0.25, so cx = -1 and tx = 0.75,
                // and the clamp below reads coarse texel 0 for both x samples.
                float ax = (float(px) + 0.5f) / r - 0.5f, ay = (float(py) + 0.5f) / r - 0.5f;
                if (kind == 1) ax = (float(px) + 1.0f) / r - 1.0f;
                if (kind == 2) ay = (float(py) + 1.0f) / r - 1.0f;
                const int cx = int(std::floor(ax)), cy = int(std::floor(ay));
                const float tx = ax - float(cx), ty = ay - float(cy);
                Mean m;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx) {
                        const V4& v = low.at(std::min(std::max(cx + dx, 0), low.w - 1), std::min(std::max(cy + dy, 0), low.h - 1));
                        const float w = (dx == 1 ? tx : 1.0f - tx) * (dy == 1 ? ty : 1.0f - ty);
                        // Samples without a value are dropped, and Mean's division by the
                        // remaining weight renormalises the others.
                        if (v[3] < 0.25f || w <= 0.0f) continue;
                        m.take(rgb(v), w);
                    }
                // The interpolated value replaces the fine one rather than being added to it.
                if (m.count > 0.0f) out.at(px, py) = with(scale * m.value(), 0.5f);
            }
        high.t.swap(out.t);
    }
};
