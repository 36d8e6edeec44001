#pragma once
// Sparse matrices over CHOLMOD for the cage fits' least-squares systems.
//
// A CholmodMatrix owns one real, unsymmetric (both triangles stored), packed compressed-column matrix
// with int indices, or nothing (A_ == nullptr). Every operation allocates through the one global
// context g_cholmod_common, which must be started before the first and finished after the last matrix
// is gone. A matrix is moved, never copied.
//
// Failures never throw (except the argument misuse below) and are never dereferenced: a CHOLMOD error
// (an index out of range, a dimension mismatch, no memory) leaves the result invalid, and every
// operation on an invalid operand gives an invalid matrix or an empty vector, so a whole chain of
// products and sums can be checked once at its end with valid(). CHOLMOD's own error printing is off;
// with verbose_ set, each CHOLMOD error writes one "[Cholmod: error - ...]" line on standard error.

#include <vector>

#include <suitesparse/cholmod.h>

namespace RAVLO {

extern cholmod_common g_cholmod_common;

// Both safe to call again; start after finish starts a fresh context (malloc_count back at 0).
bool start_cholmod_common();
void finish_cholmod_common();
bool cholmod_common_started();

class CholmodMatrix {
public:
    struct Triplet {
        int row;
        int col;
        double value;
    };

    static bool verbose_;  // off in the program; CHOLMOD errors then print nothing

    cholmod_sparse* A_ = nullptr;

    CholmodMatrix() = default;
    ~CholmodMatrix();
    CholmodMatrix(CholmodMatrix&& o) noexcept;
    CholmodMatrix& operator=(CholmodMatrix&& o) noexcept;
    CholmodMatrix(const CholmodMatrix&) = delete;
    CholmodMatrix& operator=(const CholmodMatrix&) = delete;

    bool valid() const { return A_ != nullptr; }
    void clear();

    // Entries with the same row and column are summed. Throws "Illegal arguments!" when the three
    // lengths differ; returns false (and holds nothing) when a size is negative, an index lies outside
    // nrow x ncol or CHOLMOD fails.
    bool set_triplets(const std::vector<int>& rows, const std::vector<int>& cols,
                      const std::vector<double>& values, int nrow, int ncol);
    bool set_triplets(const std::vector<Triplet>& triplets, int nrow, int ncol);

    CholmodMatrix transpose() const;
    CholmodMatrix operator+(const CholmodMatrix& B) const;  // invalid when the sizes differ
    CholmodMatrix operator*(const CholmodMatrix& B) const;  // invalid when ncol differs from B's nrow
    // nrow values; empty when this matrix is invalid. vec must hold ncol values.
    std::vector<double> operator*(const std::vector<double>& vec) const;

    // Compressed-column export, ready for Umfpack: ncol + 1 column pointers, then the row indices and
    // values of the stored entries (as many as the last column pointer). Empty when invalid.
    std::vector<int> column_pointers() const;
    std::vector<int> row_indices() const;
    std::vector<double> values() const;
};

}  // namespace RAVLO
