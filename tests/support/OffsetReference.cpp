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

bool solve_cholmod(RAVLO::CholmodMatrix& A, const std::vector<std::vector<double>>& b,
                   std::vector<std::vector<double>>& x, bool supernodal) {
    cholmod_common* c = &RAVLO::g_cholmod_common;
    A.A_->stype = 1;  // symmetric: both triangles are stored, the upper one is read
    const int previous = c->supernodal;
    c->supernodal = supernodal ? CHOLMOD_SUPERNODAL : CHOLMOD_SIMPLICIAL;
    cholmod_factor* L = cholmod_analyze(A.A_, c);
    c->supernodal = previous;
    bool ok = L && cholmod_factorize(A.A_, L, c) && c->status == CHOLMOD_OK && L->minor == L->n;
    const std::size_t n = A.A_->nrow;
    cholmod_dense* B = cholmod_allocate_dense(n, 3, n, CHOLMOD_REAL, c);
    if (ok && B) {
        double* bx = static_cast<double*>(B->x);
        for (std::size_t k = 0; k < 3; ++k)
            for (std::size_t i = 0; i < n; ++i) bx[k * n + i] = b[k][i];
        cholmod_dense* X = cholmod_solve(CHOLMOD_A, L, B, c);
        ok = X != nullptr;
        if (X) {
            const double* xx = static_cast<const double*>(X->x);
            for (std::size_t k = 0; k < 3; ++k) x[k].assign(xx + k * n, xx + (k + 1) * n);
        }
        cholmod_free_dense(&X, c);
    }
    cholmod_free_dense(&B, c);
    cholmod_free_factor(&L, c);
    return ok;
}

bool solve_umfpack(const RAVLO::CholmodMatrix& A, const std::vector<std::vector<double>>& b,
                   std::vector<std::vector<double>>& x) {
    RAVLO::Umfpack lu;
    const int n = int(A.A_->nrow);
    if (!lu.factorize_symbolic(A.column_pointers(), A.row_indices(), n) || !lu.factorize_numeric(A.values()))
        return false;
    bool ok = true;
    for (int k = 0; k < 3; ++k) ok = lu.solve(b[std::size_t(k)], x[std::size_t(k)]) && ok;
    return ok;
}

// Solves the free texels reached from a fixed one; the rest are 0.
bool solve_grid(GridSystem& g, ReferenceSolver solver) {
    const int count = g.w * g.h;
    std::vector<int> unknown(std::size_t(count), -1);
    std::deque<int> queue;
    for (int p = 0; p < count; ++p)
        if (!g.fixed[std::size_t(p)]) g.value[std::size_t(p)] = Vector3d();
    for (int p = 0; p < count; ++p)
        if (g.fixed[std::size_t(p)]) queue.push_back(p);
    int n = 0;
    while (!queue.empty()) {
        const int p = queue.front();
        queue.pop_front();
        g.for_neighbours(p, [&](int q) {
            if (!g.fixed[std::size_t(q)] && unknown[std::size_t(q)] < 0) {
                unknown[std::size_t(q)] = n++;
                queue.push_back(q);
            }
        });
    }
    if (n == 0) return true;

    std::vector<RAVLO::CholmodMatrix::Triplet> triplets;
    std::vector<std::vector<double>> b(3, std::vector<double>(std::size_t(n), 0.0)), x(3);
    for (int p = 0; p < count; ++p) {
        const int i = unknown[std::size_t(p)];
        if (i < 0) continue;
        int neighbours = 0;
        Vector3d rhs = -g.extra[std::size_t(p)];
        g.for_neighbours(p, [&](int q) {
            ++neighbours;
            if (g.fixed[std::size_t(q)])
                rhs += g.value[std::size_t(q)];
            else
                triplets.push_back({i, unknown[std::size_t(q)], -1.0});
        });
        triplets.push_back({i, i, double(neighbours)});
        for (int k = 0; k < 3; ++k) b[std::size_t(k)][std::size_t(i)] = rhs[k];
    }
    RAVLO::CholmodMatrix A;
    if (!A.set_triplets(triplets, n, n)) return false;
    const bool ok = solver == ReferenceSolver::umfpack
                        ? solve_umfpack(A, b, x)
                        : solve_cholmod(A, b, x, solver == ReferenceSolver::cholmod_supernodal);
    if (!ok) return false;
    for (int p = 0; p < count; ++p) {
        const int i = unknown[std::size_t(p)];
        if (i >= 0) g.value[std::size_t(p)] = Vector3d(x[0][std::size_t(i)], x[1][std::size_t(i)], x[2][std::size_t(i)]);
    }
    return true;
}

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

}  // namespace

ReferenceSolution reference_solve(const ReferenceFields& input, bool without_derivatives, ReferenceSolver solver) {
    ReferenceSolution out;
    const int n = input.rez;
    GridSystem gu = edge_system(input.gu, input.f, 1, 0);
    GridSystem gv = edge_system(input.gv, input.f, 0, 1);
    bool ok = solve_grid(gu, solver);
    ok = solve_grid(gv, solver) && ok;

    GridSystem f(n, n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const std::size_t p = std::size_t(f.index(x, y));
            f.fixed[p] = input.f.at(x, y)[3] == 1.0f;
            f.value[p] = rgb(input.f.at(x, y));
            if (without_derivatives) continue;
            Vector3d sum;  // sum over the neighbours q of the wanted f_q - f_p
            if (x + 1 < n) sum += gu.value[std::size_t(gu.index(x, y))];
            if (x > 0) sum -= gu.value[std::size_t(gu.index(x - 1, y))];
            if (y + 1 < n) sum += gv.value[std::size_t(gv.index(x, y))];
            if (y > 0) sum -= gv.value[std::size_t(gv.index(x, y - 1))];
            f.extra[p] = sum;
        }
    ok = solve_grid(f, solver) && ok;
    out.f = f.value;
    out.gu = gu.value;
    out.gv = gv.value;
    out.ok = ok;
    return out;
}
