// CholmodMatrix and Umfpack against dense references, their failures and their exception texts.
// Every test runs in its own CHOLMOD context; the fixture checks that nothing leaked.

#include <cmath>
#include <cstring>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <RAVLO/CholmodMatrix.h>
#include <RAVLO/Umfpack.h>

#include "CholmodFixture.h"

using RAVLO::CholmodMatrix;
using RAVLO::Umfpack;
using Triplets = std::vector<CholmodMatrix::Triplet>;

namespace {

// A zero-filled, row-major dense reference. Entry (i, j) sits at i * cols + j, so in a 2 x 3
// matrix entry (1, 2) is a[5]. There is no bounds check.
struct Dense {
    int rows = 0;
    int cols = 0;
    std::vector<double> a;  // row-major
    Dense(int r, int c) : rows(r), cols(c), a(static_cast<size_t>(r) * c, 0.0) {}
    double& operator()(int i, int j) { return a[static_cast<size_t>(i) * cols + j]; }
    double operator()(int i, int j) const { return a[static_cast<size_t>(i) * cols + j]; }
};

// Repeated positions are added together, which is the same rule the sparse forms follow in
// RepeatedTripletsAreSummedByBothForms.
Dense dense_of(const Triplets& t, int rows, int cols) {
    Dense d(rows, cols);
    for (const auto& e : t) d(e.row, e.col) += e.value;
    return d;
}

// Reads the compressed-column export. Column j owns the positions p[j] to p[j+1] - 1 of the row
// indices and values, so both arrays must have p.back() entries.
Dense dense_of(const CholmodMatrix& m) {
    Dense d(static_cast<int>(m.A_->nrow), static_cast<int>(m.A_->ncol));
    const std::vector<int> p = m.column_pointers();
    const std::vector<int> i = m.row_indices();
    const std::vector<double> x = m.values();
    EXPECT_EQ(i.size(), static_cast<size_t>(p.back()));
    EXPECT_EQ(x.size(), i.size());
    for (int j = 0; j < d.cols; ++j)
        for (int k = p[j]; k < p[j + 1]; ++k) d(i[k], j) += x[k];
    return d;
}

Dense transposed(const Dense& m) {
    Dense t(m.cols, m.rows);
    for (int i = 0; i < m.rows; ++i)
        for (int j = 0; j < m.cols; ++j) t(j, i) = m(i, j);
    return t;
}

Dense sum(const Dense& a, const Dense& b) {
    Dense s = a;
    for (size_t k = 0; k < s.a.size(); ++k) s.a[k] += b.a[k];
    return s;
}

// Plain triple loop; a.cols must equal b.rows, and only the callers' shapes keep that true.
Dense product(const Dense& a, const Dense& b) {
    Dense p(a.rows, b.cols);
    for (int i = 0; i < a.rows; ++i)
        for (int j = 0; j < b.cols; ++j)
            for (int k = 0; k < a.cols; ++k) p(i, j) += a(i, k) * b(k, j);
    return p;
}

std::vector<double> product(const Dense& a, const std::vector<double>& x) {
    std::vector<double> y(a.rows, 0.0);
    for (int i = 0; i < a.rows; ++i)
        for (int k = 0; k < a.cols; ++k) y[i] += a(i, k) * x[k];
    return y;
}

// Names parameterized cases after their name field.
struct CaseName {
    // gtest takes the returned string as the case's test name, which is why every name field is
    // written as a single identifier.
    template <typename P>
    std::string operator()(const ::testing::TestParamInfo<P>& i) const {
        return i.param.name;
    }
};

// Gaussian elimination with partial pivoting.
std::vector<double> dense_solve(Dense m, std::vector<double> b) {
    // m and b are taken by value, so the elimination works on copies. For [[4, 1], [1, 3]] with b
    // = [1, 2], row 0 stays as pivot because 4 > 1. Then f = 0.25 turns row 1 into [0, 2.75] and
    // b[1] into 1.75, giving x1 = 7/11 and x0 = (1 - 7/11) / 4 = 1/11.
    const int n = m.rows;
    for (int c = 0; c < n; ++c) {
        int pivot = c;
        for (int r = c + 1; r < n; ++r)
            if (std::fabs(m(r, c)) > std::fabs(m(pivot, c))) pivot = r;
        // The whole row is swapped, including the columns left of c, which are already zero below
        // the diagonal. Choosing the largest pivot keeps every multiplier f within [-1, 1].
        for (int k = 0; k < n; ++k) std::swap(m(c, k), m(pivot, k));
        std::swap(b[c], b[pivot]);
        for (int r = c + 1; r < n; ++r) {
            const double f = m(r, c) / m(c, c);
            for (int k = c; k < n; ++k) m(r, k) -= f * m(c, k);
            b[r] -= f * b[c];
        }
    }
    std::vector<double> x(n);
    // Back substitution runs from the last row up, since row r needs the x[k] for every k > r
    // already solved.
    for (int r = n - 1; r >= 0; --r) {
        double s = b[r];
        for (int k = r + 1; k < n; ++k) s -= m(r, k) * x[k];
        x[r] = s / m(r, r);
    }
    return x;
}

// Compares entries with an absolute tolerance of 1e-12. A failed ASSERT here returns only from
// this helper, and the caller goes on.
void expect_near(const Dense& got, const Dense& want) {
    ASSERT_EQ(got.rows, want.rows);
    ASSERT_EQ(got.cols, want.cols);
    for (size_t k = 0; k < got.a.size(); ++k) EXPECT_NEAR(got.a[k], want.a[k], 1e-12) << "entry " << k;
}

void expect_near(const std::vector<double>& got, const std::vector<double>& want, double tol) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], want[k], tol) << "entry " << k;
}

// count entries at random positions (repeats included), values in [-1, 1].
Triplets random_triplets(std::mt19937& rng, int rows, int cols, int count) {
    Triplets t;
    // Without this guard, a zero count would build uniform_int_distribution(0, -1), an invalid
    // range. With it, the no_rows shape gets no triplets despite its entry count of 6.
    if (rows == 0 || cols == 0) return t;
    std::uniform_int_distribution<int> row(0, rows - 1), col(0, cols - 1);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    // In a braced list the row, column and value draws happen left to right, so a fixed seed
    // yields the same triplets on every compiler.
    for (int k = 0; k < count; ++k) t.push_back({row(rng), col(rng), value(rng)});
    return t;
}

std::vector<double> random_vector(std::mt19937& rng, int n) {
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::vector<double> v(n);
    for (double& x : v) x = value(rng);
    return v;
}

// Uses EXPECT rather than ASSERT, so a failed set still returns the matrix. The error cases build
// valid operands this way and combine them.
CholmodMatrix matrix_of(const Triplets& t, int rows, int cols) {
    CholmodMatrix m;
    EXPECT_TRUE(m.set_triplets(t, rows, cols));
    return m;
}

// Only const char* exceptions are caught; any other exception propagates and fails the test. The
// "(nothing thrown)" text never equals an expected message.
std::string thrown_text(const std::function<void()>& f) {
    try {
        f();
    } catch (const char* text) {
        return text;
    }
    return "(nothing thrown)";
}

// The whole Umfpack sequence on an exported matrix; false at the first failing step.
bool solve_all(const CholmodMatrix& A, const std::vector<std::vector<double>>& rhs,
               std::vector<std::vector<double>>& solutions) {
    // The steps must run in this order: the symbolic step on the pattern, the numeric step on the
    // values, then one solve per right-hand side, all reusing the same factorisation.
    Umfpack lu;
    if (!lu.factorize_symbolic(A.column_pointers(), A.row_indices(), static_cast<int>(A.A_->ncol))) return false;
    if (!lu.factorize_numeric(A.values())) return false;
    // Each solution starts empty, and solve fills it at the right length.
    solutions.assign(rhs.size(), {});
    for (size_t k = 0; k < rhs.size(); ++k)
        if (!lu.solve(rhs[k], solutions[k])) return false;
    return true;
}

}  // namespace

// Starting twice and finishing twice must both be harmless. A malloc count of zero after finishing
// shows that the scoped matrix gave back everything it allocated.
TEST(CholmodCommon, StartAndFinishAreSafeToRepeat) {
    EXPECT_TRUE(RAVLO::start_cholmod_common());
    EXPECT_TRUE(RAVLO::start_cholmod_common());
    EXPECT_TRUE(RAVLO::cholmod_common_started());
    {
        CholmodMatrix m;
        EXPECT_TRUE(m.set_triplets({{0, 0, 1.0}}, 1, 1));
    }
    RAVLO::finish_cholmod_common();
    RAVLO::finish_cholmod_common();
    EXPECT_FALSE(RAVLO::cholmod_common_started());
    EXPECT_EQ(RAVLO::g_cholmod_common.malloc_count, 0u);
    EXPECT_TRUE(RAVLO::start_cholmod_common());
    EXPECT_EQ(RAVLO::g_cholmod_common.malloc_count, 0u);
    RAVLO::finish_cholmod_common();
}

using SparseMatrix = CholmodFixture;

// Two input forms, separate index and value lists or a single triplet list, each with (0, 0)
// twice, holding 1 and 2. Both must compress to one entry of 3 in each column, so the column
// pointers are 0, 1, 2.
TEST_F(SparseMatrix, RepeatedTripletsAreSummedByBothForms) {
    CholmodMatrix a, b;
    ASSERT_TRUE(a.set_triplets({0, 0, 1}, {0, 0, 1}, {1.0, 2.0, 3.0}, 2, 2));
    ASSERT_TRUE(b.set_triplets({{0, 0, 1.0}, {0, 0, 2.0}, {1, 1, 3.0}}, 2, 2));
    for (const CholmodMatrix* m : {&a, &b}) {
        EXPECT_THAT(m->column_pointers(), ::testing::ElementsAre(0, 1, 2));
        EXPECT_THAT(m->row_indices(), ::testing::ElementsAre(0, 1));
        EXPECT_THAT(m->values(), ::testing::ElementsAre(3.0, 3.0));
    }
}

// A is m x k, B is k x n, C is m x k; entry counts include repeats.
struct Shape {
    const char* name;
    int m, k, n;
    int entries;
};
std::ostream& operator<<(std::ostream& os, const Shape& c) { return os << c.name; }

class SparseProducts : public CholmodFixture, public ::testing::WithParamInterface<Shape> {};

// Every shape uses seed 7 and draws ta, tb, tc and then x in that order, so each case is
// reproducible on its own.
TEST_P(SparseProducts, MatchDenseReferences) {
    const Shape s = GetParam();
    std::mt19937 rng(7);
    const Triplets ta = random_triplets(rng, s.m, s.k, s.entries);
    const Triplets tb = random_triplets(rng, s.k, s.n, s.entries);
    const Triplets tc = random_triplets(rng, s.m, s.k, s.entries);
    const Dense A = dense_of(ta, s.m, s.k), B = dense_of(tb, s.k, s.n), C = dense_of(tc, s.m, s.k);
    const CholmodMatrix a = matrix_of(ta, s.m, s.k), b = matrix_of(tb, s.k, s.n), c = matrix_of(tc, s.m, s.k);

    expect_near(dense_of(a), A);
    expect_near(dense_of(a.transpose()), transposed(A));
    expect_near(dense_of(a + c), sum(A, C));
    expect_near(dense_of(a * b), product(A, B));
    // The product of the transpose with the matrix itself checks the normal-equations form that
    // SparseLeastSquares relies on.
    expect_near(dense_of(a.transpose() * a), product(transposed(A), A));
    const std::vector<double> x = random_vector(rng, s.k);
    expect_near(a * x, product(A, x), 1e-12);

    // Assigning a temporary to an existing matrix exercises move assignment. The fixture's leak
    // check would catch the replaced matrix if it were not freed.
    CholmodMatrix twice = a.transpose();
    twice = twice.transpose();  // the move frees the one it replaces
    expect_near(dense_of(twice), A);
}

// no_rows gives a 0 x 4 operand, and no_entries gives three empty matrices. dense puts 60 draws
// into 16 positions, so repeats are certain.
INSTANTIATE_TEST_SUITE_P(Shapes, SparseProducts,
                         ::testing::Values(Shape{"square", 5, 5, 5, 12}, Shape{"tall", 9, 4, 3, 20},
                                           Shape{"wide", 3, 7, 6, 25}, Shape{"dense", 4, 4, 4, 60},
                                           Shape{"no_rows", 0, 4, 3, 6}, Shape{"no_entries", 3, 3, 3, 0}),
                         CaseName());

// Each factory either fails set_triplets or combines operands whose sizes do not match. The result
// must be invalid, export empty arrays, give an empty product with a vector, and print nothing
// while verbose_ is off.
TEST_F(SparseMatrix, CholmodErrorsGiveInvalidMatricesSilently) {
    const Triplets identity2 = {{0, 0, 1.0}, {1, 1, 1.0}};
    struct Case {
        const char* name;
        std::function<CholmodMatrix()> make;
    };
    const std::vector<Case> cases = {
        {"row index equal to nrow", [] { CholmodMatrix m; EXPECT_FALSE(m.set_triplets({{2, 0, 1.0}}, 2, 2)); return m; }},
        {"negative column index", [] { CholmodMatrix m; EXPECT_FALSE(m.set_triplets({{0, -1, 1.0}}, 2, 2)); return m; }},
        {"negative row count", [] { CholmodMatrix m; EXPECT_FALSE(m.set_triplets(Triplets{}, -1, 2)); return m; }},
        {"sum of different sizes", [&] { return matrix_of(identity2, 2, 2) + matrix_of({{0, 0, 1.0}}, 2, 3); }},
        {"product of unmatched sizes", [&] { return matrix_of(identity2, 2, 2) * matrix_of({{0, 0, 1.0}}, 3, 3); }},
        {"transpose of an invalid matrix", [] { return CholmodMatrix().transpose(); }},
        {"product with an invalid matrix", [&] { return CholmodMatrix() * matrix_of(identity2, 2, 2); }},
        {"sum with an invalid matrix", [&] { return matrix_of(identity2, 2, 2) + CholmodMatrix(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::testing::internal::CaptureStderr();
        ::testing::internal::CaptureStdout();
        const CholmodMatrix m = c.make();
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_FALSE(m.valid());
        EXPECT_TRUE(m.column_pointers().empty());
        EXPECT_TRUE(m.row_indices().empty());
        EXPECT_TRUE(m.values().empty());
        // An invalid matrix returns an empty product instead of asserting on the vector's length,
        // which the death test requires of a valid matrix.
        EXPECT_TRUE((m * std::vector<double>{1.0, 2.0}).empty());
    }
}

TEST_F(SparseMatrix, CholmodErrorsAreWrittenOnlyWhenVerbose) {
    // verbose_ is static and shared by every matrix, so it is turned off again right after the
    // capture so that later tests run quiet.
    CholmodMatrix::verbose_ = true;
    ::testing::internal::CaptureStderr();
    CholmodMatrix m;
    const bool set = m.set_triplets({{5, 0, 1.0}}, 2, 2);
    const CholmodMatrix p = matrix_of({{0, 0, 1.0}}, 2, 2) * matrix_of({{0, 0, 1.0}}, 3, 3);
    const std::string log = ::testing::internal::GetCapturedStderr();
    CholmodMatrix::verbose_ = false;
    EXPECT_FALSE(set);
    EXPECT_FALSE(p.valid());
    EXPECT_THAT(log, ::testing::HasSubstr("[Cholmod: error - index out of range]\n"));
    EXPECT_THAT(log, ::testing::HasSubstr("[Cholmod: error - A and B inner dimensions must match]\n"));
}

// The index and value lists must all have the same length; a row list of 2 against a column list
// of 1, or values of 2 against indices of 1, throws.
TEST_F(SparseMatrix, TripletListsOfDifferentLengthsThrow) {
    CholmodMatrix m;
    EXPECT_EQ(thrown_text([&] { m.set_triplets({0, 1}, {0}, {1.0, 2.0}, 2, 2); }), "Illegal arguments!");
    EXPECT_EQ(thrown_text([&] { m.set_triplets({0}, {0}, {1.0, 2.0}, 2, 2); }), "Illegal arguments!");
}

using SparseMatrixDeathTest = CholmodFixture;

// A 2 x 3 matrix needs a vector of length 3. The parentheses are escaped because EXPECT_DEATH
// matches its message against a regular expression.
TEST_F(SparseMatrixDeathTest, ProductWithAVectorOfTheWrongLengthAsserts) {
    const CholmodMatrix m = matrix_of({{0, 0, 1.0}, {1, 2, 1.0}}, 2, 3);
    const std::vector<double> shortVector = {1.0, 2.0};
    EXPECT_DEATH(m * shortVector, "vec.size\\(\\) == A_->ncol");
}

using SparseSolve = CholmodFixture;

// Check: 4/11 + 7/11 = 1 and 1/11 + 21/11 = 2, the right-hand side.
TEST_F(SparseSolve, TwoByTwoExample) {
    const CholmodMatrix A = matrix_of({{0, 0, 4.0}, {1, 0, 1.0}, {0, 1, 1.0}, {1, 1, 3.0}}, 2, 2);
    std::vector<std::vector<double>> x;
    ASSERT_TRUE(solve_all(A, {{1.0, 2.0}}, x));
    expect_near(x[0], {1.0 / 11.0, 7.0 / 11.0}, 1e-15);
}

// One factorisation serves four random right-hand sides, and each solution is compared with the
// dense elimination of the same matrix.
TEST_F(SparseSolve, FactorOnceSolveManyMatchesDenseSolve) {
    std::mt19937 rng(11);
    const int n = 9;
    Triplets t = random_triplets(rng, n, n, 30);
    for (int i = 0; i < n; ++i) t.push_back({i, i, 4.0});  // diagonally dominant, unsymmetric
    const Dense D = dense_of(t, n, n);
    const CholmodMatrix A = matrix_of(t, n, n);
    std::vector<std::vector<double>> rhs;
    for (int k = 0; k < 4; ++k) rhs.push_back(random_vector(rng, n));
    std::vector<std::vector<double>> x;
    ASSERT_TRUE(solve_all(A, rhs, x));
    for (size_t k = 0; k < rhs.size(); ++k) expect_near(x[k], dense_solve(D, rhs[k]), 1e-12);
}

// The cage fits' shape: A = W + (B^T B + I^T I), right-hand sides through sparse-dense products,
// one factorisation and three solves. I may have no rows at all.
struct LeastSquaresCase {
    const char* name;
    int n;            // unknowns
    int boundaryRows;
    int interiorRows;
};
std::ostream& operator<<(std::ostream& os, const LeastSquaresCase& c) { return os << c.name; }

class SparseLeastSquares : public CholmodFixture, public ::testing::WithParamInterface<LeastSquaresCase> {};

TEST_P(SparseLeastSquares, NormalEquationsMatchDenseSolve) {
    const LeastSquaresCase c = GetParam();
    std::mt19937 rng(3);
    const Triplets tb = random_triplets(rng, c.boundaryRows, c.n, 4 * c.boundaryRows);
    const Triplets ti = random_triplets(rng, c.interiorRows, c.n, 4 * c.interiorRows);
    Triplets tw;
    for (int j = 0; j < c.n; ++j) tw.push_back({j, j, 0.5});
    const CholmodMatrix B = matrix_of(tb, c.boundaryRows, c.n);
    const CholmodMatrix I = matrix_of(ti, c.interiorRows, c.n);
    const CholmodMatrix W = matrix_of(tw, c.n, c.n);
    const CholmodMatrix Bt = B.transpose();
    const CholmodMatrix It = I.transpose();
    // Built in the same order as the dense reference below: both products are summed first, then W
    // is added.
    const CholmodMatrix A = W + (Bt * B + It * I);
    ASSERT_TRUE(A.valid());

    const Dense DB = dense_of(tb, c.boundaryRows, c.n), DI = dense_of(ti, c.interiorRows, c.n);
    const Dense DW = dense_of(tw, c.n, c.n);
    const Dense DA = sum(DW, sum(product(transposed(DB), DB), product(transposed(DI), DI)));
    expect_near(dense_of(A), DA);

    std::vector<std::vector<double>> rhs;
    // One right-hand side per coordinate, r = B^T bb + I^T bi. With no interior rows, bi is empty,
    // and It * bi must still return n zeros, which the size check confirms.
    for (int coord = 0; coord < 3; ++coord) {
        const std::vector<double> bb = random_vector(rng, c.boundaryRows);
        const std::vector<double> bi = random_vector(rng, c.interiorRows);
        std::vector<double> r = Bt * bb;
        const std::vector<double> ri = It * bi;
        ASSERT_EQ(r.size(), static_cast<size_t>(c.n));
        ASSERT_EQ(ri.size(), static_cast<size_t>(c.n));
        for (int j = 0; j < c.n; ++j) r[j] += ri[j];
        rhs.push_back(r);
    }
    std::vector<std::vector<double>> x;
    ASSERT_TRUE(solve_all(A, rhs, x));
    // The tolerance is looser than elsewhere because the normal equations compound rounding.
    for (size_t k = 0; k < rhs.size(); ++k) expect_near(x[k], dense_solve(DA, rhs[k]), 1e-10);
}

INSTANTIATE_TEST_SUITE_P(Systems, SparseLeastSquares,
                         ::testing::Values(LeastSquaresCase{"overdetermined", 8, 10, 6},
                                           LeastSquaresCase{"no_interior_rows", 6, 6, 0}),
                         CaseName());

// Each case gets a fresh solver. With no pattern, empty values report that the symbolic step is
// missing, while a single value reports an illegal argument.
TEST_F(SparseSolve, MisuseThrowsTheFixedTexts) {
    struct Case {
        const char* name;
        std::function<void(Umfpack&)> call;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"column pointers one short", [](Umfpack& u) { u.factorize_symbolic({0, 1}, {0}, 2); }, "Illegal argument."},
        {"first column pointer not 0", [](Umfpack& u) { u.factorize_symbolic({1, 1, 2}, {0, 1}, 2); },
         "Illegal argument."},
        {"negative order", [](Umfpack& u) { u.factorize_symbolic({}, {}, -1); }, "Illegal argument."},
        {"no values before any pattern", [](Umfpack& u) { u.factorize_numeric({}); },
         "Symbolic factorization is not yet done."},
        {"values before any pattern", [](Umfpack& u) { u.factorize_numeric({1.0}); }, "Illegal argument."},
        {"values of the wrong length",
         [](Umfpack& u) {
             // This pattern holds 2 nonzeros (the last column pointer), but the numeric step is
             // given 3 values.
             u.factorize_symbolic({0, 1, 2}, {0, 1}, 2);
             u.factorize_numeric({1.0, 2.0, 3.0});
         },
         "Illegal argument."},
        {"values after a failed pattern",
         [](Umfpack& u) {
             // Row 7 is out of range for order 2, so the symbolic step fails and leaves nothing
             // for the numeric step to use.
             u.factorize_symbolic({0, 1, 2}, {0, 7}, 2);
             u.factorize_numeric({1.0, 2.0});
         },
         "Symbolic factorization is not yet done."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Umfpack u;
        EXPECT_EQ(thrown_text([&] { c.call(u); }), c.text);
    }
}

// Square systems given in compressed columns that UMFPACK cannot solve.
struct SingularCase {
    const char* name;
    int n;
    std::vector<int> Ap, Ai;
    std::vector<double> Ax;
    bool numericOk;  // what the numeric factorisation reports
};
std::ostream& operator<<(std::ostream& os, const SingularCase& c) { return os << c.name; }

class SingularSystems : public CholmodFixture, public ::testing::WithParamInterface<SingularCase> {};

// Failure must leave x as n zeros rather than NaN or infinity, whether the numeric step reported
// success or not.
TEST_P(SingularSystems, AreReportedAsFailureWithoutNaN) {
    const SingularCase c = GetParam();
    Umfpack u;
    ASSERT_TRUE(u.factorize_symbolic(c.Ap, c.Ai, c.n));
    EXPECT_EQ(u.factorize_numeric(c.Ax), c.numericOk);
    std::vector<double> x;
    EXPECT_FALSE(u.solve(std::vector<double>(c.n, 1.0), x));
    EXPECT_EQ(x, std::vector<double>(c.n, 0.0));
}

// 1e-320 is a subnormal double. The factorisation accepts it, but 1 / 1e-320 exceeds the largest
// double, so the solve is what must fail.
INSTANTIATE_TEST_SUITE_P(
    Cases, SingularSystems,
    ::testing::Values(SingularCase{"rank_one", 2, {0, 2, 4}, {0, 1, 0, 1}, {1.0, 1.0, 1.0, 1.0}, false},
                      SingularCase{"empty_column", 3, {0, 1, 1, 2}, {0, 2}, {1.0, 1.0}, false},
                      SingularCase{"zero_matrix", 2, {0, 1, 2}, {0, 1}, {0.0, 0.0}, false},
                      SingularCase{"nan_entry", 2, {0, 1, 2}, {0, 1}, {std::nan(""), 1.0}, false},
                      SingularCase{"overflowing_solution", 2, {0, 1, 2}, {0, 1}, {1e-320, 1.0}, true}),
    CaseName());

struct BadPatternCase {
    const char* name;
    int n;
    std::vector<int> Ap, Ai;
};
std::ostream& operator<<(std::ostream& os, const BadPatternCase& c) { return os << c.name; }

class BadPatterns : public CholmodFixture, public ::testing::WithParamInterface<BadPatternCase> {};

// A failed pattern must leave no symbolic object behind.
TEST_P(BadPatterns, FailTheSymbolicFactorisation) {
    const BadPatternCase c = GetParam();
    Umfpack u;
    EXPECT_FALSE(u.factorize_symbolic(c.Ap, c.Ai, c.n));
    EXPECT_EQ(u.symbolic_, nullptr);
}

// Row 2 is out of range for order 2. In row_indices_too_few the last pointer promises 4 indices
// but only 2 are given. column_pointers_decrease goes from 2 down to 1, and order_zero has no
// columns.
INSTANTIATE_TEST_SUITE_P(Cases, BadPatterns,
                         ::testing::Values(BadPatternCase{"row_index_out_of_range", 2, {0, 1, 2}, {0, 2}},
                                           BadPatternCase{"row_indices_too_few", 2, {0, 2, 4}, {0, 1}},
                                           BadPatternCase{"column_pointers_decrease", 2, {0, 2, 1}, {0, 1}},
                                           BadPatternCase{"order_zero", 0, {0}, {}}),
                         CaseName());

// A new pattern of order 3 drops the order-2 numeric factor, so a solve fails until new values are
// given. The diagonal 1, 2, 4 then gives 1, 0.5, 0.25.
TEST_F(SparseSolve, NewPatternDropsTheOldFactor) {
    Umfpack u;
    ASSERT_TRUE(u.factorize_symbolic({0, 1, 2}, {0, 1}, 2));
    ASSERT_TRUE(u.factorize_numeric({2.0, 4.0}));
    ASSERT_TRUE(u.factorize_symbolic({0, 1, 2, 3}, {0, 1, 2}, 3));
    std::vector<double> x;
    EXPECT_FALSE(u.solve({1.0, 1.0, 1.0}, x));
    ASSERT_TRUE(u.factorize_numeric({1.0, 2.0, 4.0}));
    ASSERT_TRUE(u.solve({1.0, 1.0, 1.0}, x));
    expect_near(x, {1.0, 0.5, 0.25}, 1e-15);
}

// Each call writes one bracketed line when verbose. The all-ones values are singular, so both the
// numeric step and the following solve warn. The later bad patterns and order 0 fail, leaving the
// final solve with no numeric object. The quiet run must write nothing.
TEST_F(SparseSolve, VerboseLogBracketsEachCall) {
    const std::vector<int> Ap = {0, 2, 4}, Ai = {0, 1, 0, 1};
    auto run = [&](bool verbose) {
        Umfpack u;
        u.verbose_ = verbose;
        std::vector<double> x;
        ::testing::internal::CaptureStderr();
        u.factorize_symbolic(Ap, Ai, 2);
        u.factorize_numeric({4.0, 1.0, 1.0, 3.0});
        u.solve({1.0, 2.0}, x);
        u.factorize_numeric({1.0, 1.0, 1.0, 1.0});
        u.solve({1.0, 2.0}, x);
        u.factorize_symbolic({0, 1, 2}, {0, 5}, 2);
        u.factorize_symbolic({0, 2, 1}, {0, 1}, 2);
        u.factorize_symbolic({0}, {}, 0);
        u.solve({}, x);
        return ::testing::internal::GetCapturedStderr();
    };
    EXPECT_EQ(run(true),
              "[Umfpack: symbolic factorization (n=2) ... done!]\n"
              "[Umfpack: numeric factorization (n=2) ... done!]\n"
              "[Umfpack: solve (n=2) ... done!]\n"
              "[Umfpack: numeric factorization (n=2) ... warning - singular_matrix]\n"
              "[Umfpack: solve (n=2) ... warning - singular_matrix]\n"
              "[Umfpack: symbolic factorization (n=2) ... error - invalid_matrix]\n"
              "[Umfpack: symbolic factorization (n=2) ... error - invalid_matrix]\n"
              "[Umfpack: symbolic factorization (n=0) ... error - n_nonpositive]\n"
              "[Umfpack: solve (n=0) ... error - invalid_Numeric_object]\n");
    EXPECT_EQ(run(false), "");
}

using SparseSolveDeathTest = CholmodFixture;

// The factorisation has order 2, so a right-hand side of length 1 trips the size assertion.
TEST_F(SparseSolveDeathTest, RightHandSideOfTheWrongLengthAsserts) {
    Umfpack u;
    ASSERT_TRUE(u.factorize_symbolic({0, 1, 2}, {0, 1}, 2));
    ASSERT_TRUE(u.factorize_numeric({2.0, 4.0}));
    std::vector<double> x;
    EXPECT_DEATH(u.solve({1.0}, x), "b.size\\(\\) == n_");
}
