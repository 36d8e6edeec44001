#include "OffsetReference.h"

#include <RAVLO/CholmodMatrix.h>
#include <RAVLO/Umfpack.h>

#include <deque>

using RAVLO::Vector3d;

namespace {

// One grid of the system: w x h texels, the fixed ones with their values; `extra` holds, per texel,
// the sum of the wanted differences toward its neighbours (zero for a membrane).
struct GridSystem {
    int w = 0, h = 0;
    std::vector<char> fixed;
    std::vector<Vector3d> value;  // fixed values in; every value out
    std::vector<Vector3d> extra;

    GridSystem(int width, int height)
        : w(width), h(height), fixed(std::size_t(width) * std::size_t(height), 0),
          value(fixed.size()), extra(fixed.size()) {}

    int index(int x, int y) const { return y * w + x; }

    template <class F>
    void for_neighbours(int p, F f) const {
        const int x = p % w, y = p / w;
        if (x + 1 < w) f(p + 1);
        if (x > 0) f(p - 1);
        if (y + 1 < h) f(p + w);
        if (y > 0) f(p - w);
    }
};

// One grid's system over its unknowns (the free texels reached from a fixed one, numbered in the
// order a breadth-first walk from the fixed texels meets them): the matrix depends on the fixed set
// alone, the right-hand side on the fixed values and the wanted differences.
class GridSolver {
public:
    GridSolver() = default;
    GridSolver(const GridSolver&) = delete;
    GridSolver& operator=(const GridSolver&) = delete;
    ~GridSolver() {
        if (L_) cholmod_free_factor(&L_, &RAVLO::g_cholmod_common);
    }

    // The unknowns and the matrix of g's fixed set.
    bool build(const GridSystem& g) {
        w_ = g.w;
        h_ = g.h;
        fixed_ = g.fixed;
        const int count = g.w * g.h;
        unknown_.assign(std::size_t(count), -1);
        std::deque<int> queue;
        for (int p = 0; p < count; ++p)
            if (g.fixed[std::size_t(p)]) queue.push_back(p);
        n_ = 0;
        while (!queue.empty()) {
            const int p = queue.front();
            queue.pop_front();
            g.for_neighbours(p, [&](int q) {
                if (!g.fixed[std::size_t(q)] && unknown_[std::size_t(q)] < 0) {
                    unknown_[std::size_t(q)] = n_++;
                    queue.push_back(q);
                }
            });
        }
        if (n_ == 0) return true;
        std::vector<RAVLO::CholmodMatrix::Triplet> triplets;
        for (int p = 0; p < count; ++p) {
            const int i = unknown_[std::size_t(p)];
            if (i < 0) continue;
            int neighbours = 0;
            g.for_neighbours(p, [&](int q) {
                ++neighbours;
                if (!g.fixed[std::size_t(q)]) triplets.push_back({i, unknown_[std::size_t(q)], -1.0});
            });
            triplets.push_back({i, i, double(neighbours)});
        }
        return A_.set_triplets(triplets, n_, n_);
    }

    // CHOLMOD's Cholesky factorisation of the matrix (simplicial or supernodal).
    bool factorise(bool supernodal) {
        if (n_ == 0) return true;
        cholmod_common* c = &RAVLO::g_cholmod_common;
        if (L_) cholmod_free_factor(&L_, c);
        A_.A_->stype = 1;  // symmetric: both triangles are stored, the upper one is read
        const int previous = c->supernodal;
        c->supernodal = supernodal ? CHOLMOD_SUPERNODAL : CHOLMOD_SIMPLICIAL;
        L_ = cholmod_analyze(A_.A_, c);
        c->supernodal = previous;
        return L_ && cholmod_factorize(A_.A_, L_, c) && c->status == CHOLMOD_OK && L_->minor == L_->n;
    }

    // Solves g (the fixed set it was built from, with any values) with the factorisation, or with
    // UMFPACK when asked (factorising there); the free texels no fixed one reaches are 0.
    bool solve(GridSystem& g, bool umfpack) const {
        if (g.fixed != fixed_) return false;
        const int count = g.w * g.h;
        for (int p = 0; p < count; ++p)
            if (!g.fixed[std::size_t(p)]) g.value[std::size_t(p)] = Vector3d();
        if (n_ == 0) return true;
        std::vector<std::vector<double>> b(3, std::vector<double>(std::size_t(n_), 0.0)), x(3);
        for (int p = 0; p < count; ++p) {
            const int i = unknown_[std::size_t(p)];
            if (i < 0) continue;
            Vector3d rhs = -g.extra[std::size_t(p)];
            g.for_neighbours(p, [&](int q) {
                if (g.fixed[std::size_t(q)]) rhs += g.value[std::size_t(q)];
            });
            for (int k = 0; k < 3; ++k) b[std::size_t(k)][std::size_t(i)] = rhs[k];
        }
        if (!(umfpack ? solve_umfpack(b, x) : solve_cholmod(b, x))) return false;
        for (int p = 0; p < count; ++p) {
            const int i = unknown_[std::size_t(p)];
            if (i >= 0) g.value[std::size_t(p)] = Vector3d(x[0][std::size_t(i)], x[1][std::size_t(i)], x[2][std::size_t(i)]);
        }
        return true;
    }

private:
    bool solve_cholmod(const std::vector<std::vector<double>>& b, std::vector<std::vector<double>>& x) const {
        if (!L_) return false;
        cholmod_common* c = &RAVLO::g_cholmod_common;
        const std::size_t n = std::size_t(n_);
        cholmod_dense* B = cholmod_allocate_dense(n, 3, n, CHOLMOD_REAL, c);
        if (!B) return false;
        double* bx = static_cast<double*>(B->x);
        for (std::size_t k = 0; k < 3; ++k)
            for (std::size_t i = 0; i < n; ++i) bx[k * n + i] = b[k][i];
        cholmod_dense* X = cholmod_solve(CHOLMOD_A, L_, B, c);
        if (X) {
            const double* xx = static_cast<const double*>(X->x);
            for (std::size_t k = 0; k < 3; ++k) x[k].assign(xx + k * n, xx + (k + 1) * n);
        }
        const bool ok = X != nullptr;
        cholmod_free_dense(&X, c);
        cholmod_free_dense(&B, c);
        return ok;
    }

    bool solve_umfpack(const std::vector<std::vector<double>>& b, std::vector<std::vector<double>>& x) const {
        RAVLO::Umfpack lu;
        if (!lu.factorize_symbolic(A_.column_pointers(), A_.row_indices(), n_) || !lu.factorize_numeric(A_.values()))
            return false;
        bool ok = true;
        for (int k = 0; k < 3; ++k) ok = lu.solve(b[std::size_t(k)], x[std::size_t(k)]) && ok;
        return ok;
    }

    int w_ = 0, h_ = 0, n_ = 0;
    std::vector<char> fixed_;
    std::vector<int> unknown_;
    RAVLO::CholmodMatrix A_;
    cholmod_factor* L_ = nullptr;
};

Vector3d rgb(const RAVLO::Vector4f& t) { return Vector3d(t[0], t[1], t[2]); }

// An edge grid: fixed where drawn, and between two fixed f texels (to their difference).
GridSystem edge_system(const ReferenceGrid& edges, const ReferenceGrid& f, int dx, int dy) {
    GridSystem g(edges.width, edges.height);
    for (int y = 0; y < g.h; ++y)
        for (int x = 0; x < g.w; ++x) {
            const std::size_t p = std::size_t(g.index(x, y));
            const RAVLO::Vector4f &f0 = f.at(x, y), &f1 = f.at(x + dx, y + dy);
            if (f0[3] == 1.0f && f1[3] == 1.0f) {
                g.fixed[p] = 1;
                g.value[p] = rgb(f1) - rgb(f0);
            } else if (edges.at(x, y)[3] == 1.0f) {
                g.fixed[p] = 1;
                g.value[p] = rgb(edges.at(x, y));
            }
        }
    return g;
}

// The three systems of one input: the fixed sets and values of gu, gv and f, and f's wanted
// differences from the solved gu and gv.
struct Systems {
    GridSystem gu, gv, f;
    explicit Systems(const ReferenceFields& input)
        : gu(edge_system(input.gu, input.f, 1, 0)), gv(edge_system(input.gv, input.f, 0, 1)), f(input.rez, input.rez) {
        const int n = input.rez;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const std::size_t p = std::size_t(f.index(x, y));
                f.fixed[p] = input.f.at(x, y)[3] == 1.0f;
                f.value[p] = rgb(input.f.at(x, y));
            }
    }
    // f's right-hand side terms: sum over the neighbours q of the wanted f_q - f_p.
    void take_differences(bool without_derivatives) {
        const int n = f.w;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                Vector3d sum;
                if (!without_derivatives) {
                    if (x + 1 < n) sum += gu.value[std::size_t(gu.index(x, y))];
                    if (x > 0) sum -= gu.value[std::size_t(gu.index(x - 1, y))];
                    if (y + 1 < n) sum += gv.value[std::size_t(gv.index(x, y))];
                    if (y > 0) sum -= gv.value[std::size_t(gv.index(x, y - 1))];
                }
                f.extra[std::size_t(f.index(x, y))] = sum;
            }
    }
    ReferenceSolution solution(bool ok) const {
        ReferenceSolution out;
        out.f = f.value;
        out.gu = gu.value;
        out.gv = gv.value;
        out.ok = ok;
        return out;
    }
};

}  // namespace

ReferenceSolution reference_solve(const ReferenceFields& input, bool without_derivatives, ReferenceSolver solver) {
    const bool umfpack = solver == ReferenceSolver::umfpack, supernodal = solver == ReferenceSolver::cholmod_supernodal;
    Systems s(input);
    bool ok = true;
    for (GridSystem* g : {&s.gu, &s.gv, &s.f}) {
        if (g == &s.f) s.take_differences(without_derivatives);
        GridSolver solve;
        ok = solve.build(*g) && (umfpack || solve.factorise(supernodal)) && solve.solve(*g, umfpack) && ok;
    }
    return s.solution(ok);
}

struct ReferenceFactorisation::Parts {
    GridSolver gu, gv, f;
};

ReferenceFactorisation::ReferenceFactorisation() : parts_(new Parts) {}
ReferenceFactorisation::~ReferenceFactorisation() = default;

bool ReferenceFactorisation::factorise(const ReferenceFields& input) {
    Systems s(input);
    ready_ = parts_->gu.build(s.gu) && parts_->gu.factorise(false) && parts_->gv.build(s.gv) &&
             parts_->gv.factorise(false) && parts_->f.build(s.f) && parts_->f.factorise(false);
    return ready_;
}

ReferenceSolution ReferenceFactorisation::solve(const ReferenceFields& input, bool without_derivatives) const {
    Systems s(input);
    bool ok = ready_ && parts_->gu.solve(s.gu, false) && parts_->gv.solve(s.gv, false);
    s.take_differences(without_derivatives);
    ok = ok && parts_->f.solve(s.f, false);
    return s.solution(ok);
}
