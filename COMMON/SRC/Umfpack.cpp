#include "RAVLO/Umfpack.h"

#include <cassert>
#include <cmath>
#include <cstddef>
#include <iostream>

#include <suitesparse/umfpack.h>

namespace RAVLO {

static_assert(UMFPACK_INFO == 90, "info_ holds UMFPACK's Info array");

namespace {

enum Call { SYMBOLIC = 0, NUMERIC = 1, SOLVE = 2 };
const char* const CALL_NAMES[3] = {"symbolic factorization", "numeric factorization", "solve"};

// The statuses each call can give; null where that call never gives it.
struct StatusText {
    int status;
    const char* text[3];
};
const StatusText STATUS_TEXTS[] = {
    {UMFPACK_OK, {"done!", "done!", "done!"}},
    {UMFPACK_WARNING_singular_matrix, {nullptr, "warning - singular_matrix", "warning - singular_matrix"}},
    {UMFPACK_ERROR_out_of_memory, {"error - out_of_memory", "error - out_of_memory", "error - out_of_memory"}},
    {UMFPACK_ERROR_invalid_Numeric_object, {nullptr, nullptr, "error - invalid_Numeric_object"}},
    {UMFPACK_ERROR_invalid_Symbolic_object, {nullptr, "error - invalid_Symbolic_object", nullptr}},
    {UMFPACK_ERROR_argument_missing,
     {"error - argument_missing", "error - argument_missing", "error - argument_missing"}},
    {UMFPACK_ERROR_n_nonpositive, {"error - n_nonpositive", nullptr, nullptr}},
    {UMFPACK_ERROR_invalid_matrix, {"error - invalid_matrix", nullptr, nullptr}},
    {UMFPACK_ERROR_different_pattern, {nullptr, "error - different_pattern", nullptr}},
    {UMFPACK_ERROR_invalid_system, {nullptr, nullptr, "error - invalid_system"}},
    {UMFPACK_ERROR_internal_error, {"error - internal_error", nullptr, nullptr}},
};

const char* status_text(Call call, int status) {
    for (const StatusText& s : STATUS_TEXTS)
        if (s.status == status && s.text[call]) return s.text[call];
    return "unknown status";
}

// The verbose log brackets each UMFPACK call: this half before it...
void log_call(bool verbose, Call call, int n) {
    if (verbose) std::cerr << "[Umfpack: " << CALL_NAMES[call] << " (n=" << n << ") ... ";
}

// ...and this half after it.
void log_status(bool verbose, Call call, const double* info) {
    if (verbose) std::cerr << status_text(call, static_cast<int>(info[UMFPACK_STATUS])) << "]" << std::endl;
}

}  // namespace

Umfpack::~Umfpack() {
    if (symbolic_) umfpack_di_free_symbolic(&symbolic_);
    if (numeric_) umfpack_di_free_numeric(&numeric_);
}

bool Umfpack::factorize_symbolic(const std::vector<int>& Ap, const std::vector<int>& Ai, int n) {
    if (n < 0 || Ap.size() != static_cast<size_t>(n) + 1 || Ap[0] != 0) throw "Illegal argument.";
    n_ = n;
    Ap_ = Ap;
    Ai_ = Ai;
    if (symbolic_) umfpack_di_free_symbolic(&symbolic_);
    // A factor of the previous pattern must never serve a solve of this one.
    if (numeric_) umfpack_di_free_numeric(&numeric_);

    // UMFPACK reads Ai up to Ap[n] before it can check anything: catch a pattern it would overrun.
    bool readable = true;
    for (int j = 0; j < n; ++j)
        if (Ap[j + 1] < Ap[j]) readable = false;
    if (static_cast<size_t>(Ap[n]) > Ai.size()) readable = false;
    if (!readable) {
        log_call(verbose_, SYMBOLIC, n_);
        info_[UMFPACK_STATUS] = UMFPACK_ERROR_invalid_matrix;
        log_status(verbose_, SYMBOLIC, info_);
        return false;
    }
    log_call(verbose_, SYMBOLIC, n_);
    umfpack_di_symbolic(n_, n_, Ap_.data(), Ai_.data(), nullptr, &symbolic_, nullptr, info_);
    log_status(verbose_, SYMBOLIC, info_);
    return info_[UMFPACK_STATUS] == UMFPACK_OK && symbolic_;
}

bool Umfpack::factorize_numeric(const std::vector<double>& Ax) {
    if (Ax.size() != Ai_.size()) throw "Illegal argument.";
    if (!symbolic_) throw "Symbolic factorization is not yet done.";
    Ax_ = Ax;
    if (numeric_) umfpack_di_free_numeric(&numeric_);
    log_call(verbose_, NUMERIC, n_);
    umfpack_di_numeric(Ap_.data(), Ai_.data(), Ax_.data(), symbolic_, &numeric_, nullptr, info_);
    log_status(verbose_, NUMERIC, info_);
    // A singular matrix still gets a numeric object; its solves report the same warning.
    return info_[UMFPACK_STATUS] == UMFPACK_OK && numeric_;
}

bool Umfpack::solve(const std::vector<double>& b, std::vector<double>& x) {
    assert(b.size() == static_cast<size_t>(n_) && "b.size() == n_");
    x.assign(n_, 0.0);
    // Without a numeric object UMFPACK answers invalid_Numeric_object and touches nothing.
    log_call(verbose_, SOLVE, n_);
    umfpack_di_solve(UMFPACK_A, Ap_.data(), Ai_.data(), Ax_.data(), x.data(), b.data(), numeric_, nullptr, info_);
    log_status(verbose_, SOLVE, info_);
    bool ok = info_[UMFPACK_STATUS] == UMFPACK_OK;
    for (double v : x)
        if (!std::isfinite(v)) ok = false;
    if (!ok) x.assign(n_, 0.0);
    return ok;
}

}  // namespace RAVLO
