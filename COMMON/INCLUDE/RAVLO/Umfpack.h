#pragma once
// Square sparse LU factorisation and solve over UMFPACK (double values, int indices, default control).
//
// Calling order: factorize_symbolic with a pattern in compressed columns (CholmodMatrix's
// column_pointers and row_indices), factorize_numeric with its values, then solve for any number of
// right-hand sides. Each step returns false when UMFPACK reports anything but success (a singular
// matrix included) and the caller's step must then fail; solve also fails on a non-finite result and
// then leaves x all zeros. Argument misuse throws a const char* text: "Illegal argument." or
// "Symbolic factorization is not yet done.".
//
// verbose_ writes one line per UMFPACK call on standard error, e.g.
// "[Umfpack: numeric factorization (n=4) ... warning - singular_matrix]".

#include <vector>

namespace RAVLO {

class Umfpack {
public:
    int n_ = 0;                  // order of the square matrix
    void* symbolic_ = nullptr;   // UMFPACK's symbolic object, null when absent
    void* numeric_ = nullptr;    // UMFPACK's numeric object, null when absent
    std::vector<int> Ap_;        // n_ + 1 column pointers
    std::vector<int> Ai_;        // row indices
    std::vector<double> Ax_;     // values, as many as Ai_
    double info_[90] = {};       // UMFPACK's Info array; element 0 is the status of the last call
    bool verbose_ = false;

    Umfpack() = default;
    ~Umfpack();
    Umfpack(const Umfpack&) = delete;
    Umfpack& operator=(const Umfpack&) = delete;

    // Throws "Illegal argument." unless Ap holds n + 1 entries starting at 0. A new pattern also
    // drops the previous numeric factorisation, so factorize_numeric must follow.
    bool factorize_symbolic(const std::vector<int>& Ap, const std::vector<int>& Ai, int n);
    // Throws "Illegal argument." when Ax's length differs from the pattern's row indices, then
    // "Symbolic factorization is not yet done." when there is no symbolic object.
    bool factorize_numeric(const std::vector<double>& Ax);
    // A x = b; b must hold n_ values; x is resized to n_.
    bool solve(const std::vector<double>& b, std::vector<double>& x);
};

}  // namespace RAVLO
