/*
 * Owns CHOLMOD sparse matrices, with one process-wide cholmod_common that every CHOLMOD call here
 * is passed. start_cholmod_common must run before a matrix is built (set_triplets asserts it), and
 * finish_cholmod_common after the last matrix is freed; a flag makes repeated starts and finishes
 * do nothing. Matrices are built from triplets, combined by sum, product and transpose into new
 * owning objects, and exported as compressed columns for the solvers. An empty operand or a
 * failing CHOLMOD call gives an empty result rather than an exception.
 */
#include "RAVLO/CholmodMatrix.h"

#include <cassert>
#include <algorithm>
#include <iostream>

namespace RAVLO {

// Shared by every matrix; start_cholmod_common fixes its print level and error handler.
cholmod_common g_cholmod_common;
bool CholmodMatrix::verbose_ = false;

namespace {

// Set only between a successful cholmod_start and the matching cholmod_finish.
bool g_cholmod_started = false;

// CHOLMOD calls this for every error and warning; by default it would also print its own text on
// standard output, between the program's progress lines.
void report_cholmod_error(int status, const char* /*file*/, int /*line*/, const char* message) {
    if (!CholmodMatrix::verbose_) return;
    std::cerr << "[Cholmod: " << (status < 0 ? "error - " : "warning - ") << message << "]" << std::endl;
}

// Takes ownership of A; a null A, which CHOLMOD returns on failure, gives an empty matrix.
CholmodMatrix wrap(cholmod_sparse* A) {
    CholmodMatrix m;
    m.A_ = A;
    return m;
}

}  // namespace

bool start_cholmod_common() {
    if (g_cholmod_started) return true;
    if (!cholmod_start(&g_cholmod_common)) return false;
    // Silences CHOLMOD's own printing, so its messages reach only report_cholmod_error, and only
    // in verbose mode.
    g_cholmod_common.print = 0;
    g_cholmod_common.error_handler = report_cholmod_error;
    g_cholmod_started = true;
    return true;
}

void finish_cholmod_common() {
    if (!g_cholmod_started) return;
    cholmod_finish(&g_cholmod_common);
    g_cholmod_started = false;
}

bool cholmod_common_started() { return g_cholmod_started; }

CholmodMatrix::~CholmodMatrix() { clear(); }

// Ownership moves, and the source is left empty, so its destructor frees nothing.
CholmodMatrix::CholmodMatrix(CholmodMatrix&& o) noexcept : A_(o.A_) { o.A_ = nullptr; }

CholmodMatrix& CholmodMatrix::operator=(CholmodMatrix&& o) noexcept {
    // Skipping self-move matters: clear would otherwise free the very matrix being taken over.
    if (this != &o) {
        clear();
        A_ = o.A_;
        o.A_ = nullptr;
    }
    return *this;
}

void CholmodMatrix::clear() {
    if (A_) cholmod_free_sparse(&A_, &g_cholmod_common);
    A_ = nullptr;
}

bool CholmodMatrix::set_triplets(const std::vector<int>& rows, const std::vector<int>& cols,
                                 const std::vector<double>& values, int nrow, int ncol) {
    if (rows.size() != cols.size() || rows.size() != values.size()) throw "Illegal arguments!";
    assert(cholmod_common_started());
    // The old matrix goes first, so every false return below leaves this matrix empty.
    clear();
    if (nrow < 0 || ncol < 0) return false;
    const size_t nnz = rows.size();
    // Unsymmetric (stype 0) real triplets, with room for every entry.
    cholmod_triplet* T = cholmod_allocate_triplet(nrow, ncol, nnz, 0, CHOLMOD_REAL, &g_cholmod_common);
    if (!T) return false;
    std::copy(rows.begin(), rows.end(), static_cast<int*>(T->i));
    std::copy(cols.begin(), cols.end(), static_cast<int*>(T->j));
    std::copy(values.begin(), values.end(), static_cast<double*>(T->x));
    // Duplicates of one (row, column) pair are summed on conversion: (0, 1, 2.0) and (0, 1, 3.0)
    // become one entry 5.0.
    T->nnz = nnz;
    // CHOLMOD checks every index against the size and gives null when one is outside.
    A_ = cholmod_triplet_to_sparse(T, nnz, &g_cholmod_common);
    cholmod_free_triplet(&T, &g_cholmod_common);
    return A_ != nullptr;
}

bool CholmodMatrix::set_triplets(const std::vector<Triplet>& triplets, int nrow, int ncol) {
    std::vector<int> rows, cols;
    std::vector<double> values;
    rows.reserve(triplets.size());
    cols.reserve(triplets.size());
    values.reserve(triplets.size());
    for (const Triplet& t : triplets) {
        rows.push_back(t.row);
        cols.push_back(t.col);
        values.push_back(t.value);
    }
    return set_triplets(rows, cols, values, nrow, ncol);
}

CholmodMatrix CholmodMatrix::transpose() const {
    if (!A_) return CholmodMatrix();
    // Numerical transpose (values 1) into a new matrix; null from CHOLMOD gives an empty one.
    return wrap(cholmod_transpose(A_, 1, &g_cholmod_common));
}

CholmodMatrix CholmodMatrix::operator+(const CholmodMatrix& B) const {
    if (!A_ || !B.A_) return CholmodMatrix();
    // Scalars are complex pairs as CHOLMOD takes them, real part first, so this computes 1 * A + 1
    // * B with sorted columns.
    double one[2] = {1.0, 0.0};
    return wrap(cholmod_add(A_, B.A_, one, one, 1, 1, &g_cholmod_common));
}

CholmodMatrix CholmodMatrix::operator*(const CholmodMatrix& B) const {
    if (!A_ || !B.A_) return CholmodMatrix();
    // Sparse times sparse, unsymmetric result, with values and sorted columns.
    return wrap(cholmod_ssmult(A_, B.A_, 0, 1, 1, &g_cholmod_common));
}

std::vector<double> CholmodMatrix::operator*(const std::vector<double>& vec) const {
    if (!A_) return std::vector<double>();
    // One value per column is required; the product is y = 1 * A x + 0 * y.
    assert(vec.size() == A_->ncol);
    cholmod_dense* X = cholmod_allocate_dense(A_->ncol, 1, A_->ncol, CHOLMOD_REAL, &g_cholmod_common);
    cholmod_dense* Y = cholmod_allocate_dense(A_->nrow, 1, A_->nrow, CHOLMOD_REAL, &g_cholmod_common);
    std::vector<double> y;
    // If an allocation or the product fails, y stays empty and that is returned.
    if (X && Y) {
        std::copy(vec.begin(), vec.end(), static_cast<double*>(X->x));
        double alpha[2] = {1.0, 0.0};
        double beta[2] = {0.0, 0.0};
        if (cholmod_sdmult(A_, 0, alpha, beta, X, Y, &g_cholmod_common)) {
            const double* yx = static_cast<const double*>(Y->x);
            y.assign(yx, yx + A_->nrow);
        }
    }
    if (X) cholmod_free_dense(&X, &g_cholmod_common);
    if (Y) cholmod_free_dense(&Y, &g_cholmod_common);
    return y;
}

std::vector<int> CholmodMatrix::column_pointers() const {
    if (!A_) return std::vector<int>();
    assert(A_->packed);
    const int* p = static_cast<const int*>(A_->p);
    // ncol + 1 offsets; the last one is the number of stored entries.
    return std::vector<int>(p, p + A_->ncol + 1);
}

// After duplicates are summed, CHOLMOD's arrays may be longer than the stored entries, with an
// uninitialised tail; only the stored entries are exported.
std::vector<int> CholmodMatrix::row_indices() const {
    if (!A_) return std::vector<int>();
    assert(A_->packed);
    const int* i = static_cast<const int*>(A_->i);
    return std::vector<int>(i, i + static_cast<const int*>(A_->p)[A_->ncol]);
}

std::vector<double> CholmodMatrix::values() const {
    if (!A_) return std::vector<double>();
    assert(A_->packed);
    const double* x = static_cast<const double*>(A_->x);
    return std::vector<double>(x, x + static_cast<const int*>(A_->p)[A_->ncol]);
}

}  // namespace RAVLO
