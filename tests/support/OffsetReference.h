#pragma once
// The offset field's discrete system solved directly on the CPU, as the reference of the multigrid
// solver's tests and benchmark.
//
// Input: level 0 as the boundary passes leave it (f N x N, gu (N - 1) x N, gv N x (N - 1); rgb a
// value, alpha 1 fixed, anything else free). The system:
//   gu, gv: fixed where alpha is 1, and where both end texels of f are fixed (to the difference of
//           f there, which wins); every free edge the mean of its grid neighbours (4-neighbourhood on
//           its own grid, no neighbours outside it);
//   f:      fixed where alpha is 1; every free texel p: sum over its grid neighbours q of
//           (f_q - f_p - g_pq) = 0, g_pq the wanted difference across the edge (gu(i, j) to the
//           right, -gu(i - 1, j) to the left, gv alike), 0 without derivatives.
// A free region that reaches no fixed value is 0 (the solver leaves it without a value).
// Each system is assembled with CholmodMatrix and solved once per coordinate, by UMFPACK (the
// project's wrapper) or by a CHOLMOD Cholesky factorisation; the CHOLMOD context must be started.
// With this platform's reference BLAS the simplicial Cholesky is the fastest of the three (the
// supernodal one also starts OpenMP teams that spin on a loaded machine).

#include <RAVLO/Vector.h>

#include <memory>
#include <vector>

struct ReferenceGrid {
    int width = 0, height = 0;
    std::vector<RAVLO::Vector4f> texels;  // (x, y) at y * width + x, rows from the bottom

    const RAVLO::Vector4f& at(int x, int y) const { return texels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

struct ReferenceFields {
    int rez = 0;
    ReferenceGrid f, gu, gv;
};

enum class ReferenceSolver { umfpack, cholmod_simplicial, cholmod_supernodal };

struct ReferenceSolution {
    std::vector<RAVLO::Vector3d> f, gu, gv;  // every texel, fixed ones included, same layout as the input
    bool ok = false;                         // every factorisation and solve succeeded
};

// `input` must hold the three grids of one level of side rez.
ReferenceSolution reference_solve(const ReferenceFields& input, bool without_derivatives,
                                  ReferenceSolver solver = ReferenceSolver::cholmod_simplicial);

// The same systems as a user of a direct solver keeps them between updates: factorised once (CHOLMOD,
// simplicial) for the fixed set of one input, then solved for the values of any input with that
// fixed set (the painted region the same, the boundary values moved). Needs the CHOLMOD context.
class ReferenceFactorisation {
public:
    ReferenceFactorisation();
    ~ReferenceFactorisation();
    ReferenceFactorisation(const ReferenceFactorisation&) = delete;
    ReferenceFactorisation& operator=(const ReferenceFactorisation&) = delete;

    // False when a factorisation fails; then nothing solves.
    bool factorise(const ReferenceFields& input);
    // ok false when input's fixed set is not the factorised one or a solve fails.
    ReferenceSolution solve(const ReferenceFields& input, bool without_derivatives) const;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
    bool ready_ = false;
};
