// Fixed-size vectors and small matrices: arithmetic, geometry helpers, rotations, the 4x4 inverse,
// sums of double sequences, memory layout, and use as OpenMesh's point type.

#include <RAVLO/Matrix.h>
#include <RAVLO/Vector.h>

#include "mesh/OpenMeshHeaders.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

using namespace RAVLO;

namespace RAVLO {
// Declared in RAVLO so gtest finds it through argument-dependent lookup, which prints vectors as
// "(x, y, z)" in failure messages.
template <typename T, int N>
void PrintTo(const Vector<T, N>& v, std::ostream* os) {
    *os << "(";
    for (int i = 0; i < N; ++i) *os << (i ? ", " : "") << v[i];
    *os << ")";
}
}  // namespace RAVLO

namespace {

const double PI = 3.14159265358979323846;

// The text of a `const char*` exception, or a marker when none (or another type) was thrown.
template <typename F>
std::string thrown_text(F f) {
    // Turns the const char* the library throws into a string that EXPECT_EQ can compare. Other
    // exception types become a marker.
    try {
        f();
    } catch (const char* e) {
        return e;
    } catch (...) {
        return "<other exception>";
    }
    return "<nothing thrown>";
}

template <typename T, int N>
void expect_near(const Vector<T, N>& got, const Vector<T, N>& want, double tol) {
    // Checks component by component and names the component that fails.
    for (int i = 0; i < N; ++i) EXPECT_NEAR(got[i], want[i], tol) << "component " << i;
}

template <typename T, int R, int C>
void expect_near(const Matrix<T, R, C>& got, const Matrix<T, R, C>& want, double tol) {
    for (int i = 0; i < R; ++i)
        for (int j = 0; j < C; ++j) EXPECT_NEAR(got(i, j), want(i, j), tol) << "element " << i << "," << j;
}

// Normally distributed components give a direction spread evenly over the sphere. v starts at
// zero, so the loop draws at least once and redraws if the length is under 1e-3.
Vector3d random_unit(std::mt19937& rng) {
    std::normal_distribution<double> g(0.0, 1.0);
    Vector3d v;
    while (length(v) < 1e-3) v = Vector3d(g(rng), g(rng), g(rng));
    return v / length(v);
}

template <typename T>
T det3(const Matrix<T, 3, 3>& m) {
    // Cofactor expansion along the first row.
    return m(0, 0) * (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) - m(0, 1) * (m(1, 0) * m(2, 2) - m(1, 2) * m(2, 0)) +
           m(0, 2) * (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0));
}

// Reference determinant: Gaussian elimination with partial pivoting in double.
double det_reference(const Matrix4f& m) {
    // The whole elimination runs in double, so float rounding does not affect the reference.
    double a[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) a[i][j] = m(i, j);
    double det = 1.0;
    for (int k = 0; k < 4; ++k) {
        // Partial pivoting: the row with the largest entry in column k becomes the pivot row.
        int p = k;
        for (int i = k + 1; i < 4; ++i)
            if (std::fabs(a[i][k]) > std::fabs(a[p][k])) p = i;
        // A zero pivot after pivoting means the whole column below is zero, so the matrix is
        // singular.
        if (a[p][k] == 0.0) return 0.0;
        if (p != k) {
            std::swap(a[p], a[k]);
            // Each row swap flips the determinant's sign.
            det = -det;
        }
        // Once elimination finishes, the determinant is the signed product of the pivots.
        det *= a[k][k];
        for (int i = k + 1; i < 4; ++i) {
            double f = a[i][k] / a[k][k];
            for (int j = k; j < 4; ++j) a[i][j] -= f * a[k][j];
        }
    }
    return det;
}

Matrix4f random_matrix(std::mt19937& rng, float lo, float hi) {
    std::uniform_real_distribution<float> u(lo, hi);
    Matrix4f m;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m(i, j) = u(rng);
    return m;
}

// data_ is row-major (see the Matrix products test), so e is read row by row.
Matrix4f from_rows(const float (&e)[16]) {
    Matrix4f m;
    for (int k = 0; k < 16; ++k) m.data_[k] = e[k];
    return m;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction, layout, conversions

TEST(Vector, DefaultBuiltVectorsAndMatricesAreZero) {
    EXPECT_EQ(Vector3f(), Vector3f(0, 0, 0));
    EXPECT_EQ(Vector2d(), Vector2d(0, 0));
    EXPECT_EQ(Vector4f(), Vector4f(0, 0, 0, 0));
    const Matrix3f m3f;
    // Every stored element is checked, not just the diagonal.
    for (float e : m3f.data_) EXPECT_EQ(e, 0.0f);
    const Matrix3d m3;
    for (double e : m3.data_) EXPECT_EQ(e, 0.0);
    const Matrix4f m4;
    for (float e : m4.data_) EXPECT_EQ(e, 0.0f);
    const Matrix2f m2;
    for (float e : m2.data_) EXPECT_EQ(e, 0.0f);
}

TEST(Vector, ComponentsArePackedWithNothingElse) {
    static_assert(sizeof(Vector2f) == 2 * sizeof(float), "");
    // 12 bytes means three floats with no padding. The packed-array reads below depend on this.
    static_assert(sizeof(Vector3f) == 12, "");
    static_assert(sizeof(Vector4f) == 16, "");
    static_assert(sizeof(Vector3d) == 3 * sizeof(double), "");
    static_assert(sizeof(Matrix4f) == 16 * sizeof(float), "");
    static_assert(std::is_standard_layout<Vector3f>::value, "");
    static_assert(std::is_trivially_copyable<Vector4f>::value, "");
    static_assert(Vector3f::size_ == 3 && Vector2d::dim() == 2, "");
    // The count is usable by reference too (it needs to be defined, not only declared).
    const int* volatile count = &Vector4f::size_;
    EXPECT_EQ(std::max(*count, Vector2f::size_), 4);

    // A sequence of Vector3f is a packed float array, component j of point i at 3 i + j ...
    std::vector<Vector3f> pts = {Vector3f(1, 2, 3), Vector3f(4, 5, 6), Vector3f(7, 8, 9)};
    // Reads straight across element boundaries, which is valid only because of the packing
    // asserted above.
    const float* f = &pts[0][0];
    for (int k = 0; k < 9; ++k) EXPECT_EQ(f[k], float(k + 1));

    // ... and raw floats written into a sequence of Vector4f land as RGBA texels.
    const float texels[8] = {0.1f, 0.2f, 0.3f, 1.0f, 0.5f, 0.6f, 0.7f, 0.0f};
    std::vector<Vector4f> rgba(2);
    // memcpy into Vector4f is allowed because the type is trivially copyable.
    std::memcpy(rgba.data(), texels, sizeof texels);
    EXPECT_EQ(rgba[1], Vector4f(0.5f, 0.6f, 0.7f, 0.0f));
}

TEST(Vector, FloatDoubleConversionsAreComponentWise) {
    const Vector3d d(0.1, -1e-3, 123456789.0);
    const Vector3f f(d);
    // Floats between 2^26 and 2^27 are spaced 8 apart. 123456789 lies 5 above 123456784 and 3
    // below 123456792, so it rounds up.
    EXPECT_EQ(f, Vector3f(0.1f, -1e-3f, 123456792.0f));  // nearest floats
    EXPECT_EQ(Vector3d(f), Vector3d(double(0.1f), double(-1e-3f), 123456792.0));

    // Halfway between 1 and the next float rounds to even (1); just above it rounds up.
    const float one_up = std::nextafter(1.0f, 2.0f);
    const double half_step = (double(one_up) - 1.0) / 2.0;
    // half_step is 2^-24, half the float spacing just above 1. The value 1 + 2^-24 is a tie and
    // rounds to the even float 1. The value 1 + 1.5 * 2^-24 is past the midpoint and rounds up to
    // one_up.
    EXPECT_EQ(Vector2f(Vector2d(1.0 + half_step, 1.0 + 1.5 * half_step)), Vector2f(1.0f, one_up));
    EXPECT_EQ(Vector2d(Vector2f(0.25f, -3.5f)), Vector2d(0.25, -3.5));
}

// ---------------------------------------------------------------------------------------------
// Arithmetic and products

TEST(Vector, ArithmeticIsComponentWise) {
    const Vector3f a(1, -2, 3), b(4, 5, -6);
    EXPECT_EQ(a + b, Vector3f(5, 3, -3));
    EXPECT_EQ(a - b, Vector3f(-3, -7, 9));
    EXPECT_EQ(a * 2.0f, Vector3f(2, -4, 6));
    EXPECT_EQ(2.0f * a, Vector3f(2, -4, 6));
    EXPECT_EQ(b / 2.0f, Vector3f(2, 2.5f, -3));
    EXPECT_EQ(Vector2f(1, 2) + Vector2f(3, 4), Vector2f(4, 6));
    EXPECT_EQ(Vector4f(1, 2, 3, 4) * 0.5f, Vector4f(0.5f, 1, 1.5f, 2));
    EXPECT_EQ(Vector3d(1, 2, 3) / 4.0, Vector3d(0.25, 0.5, 0.75));
    // 4 - 10 - 18 = -24.
    EXPECT_EQ(dot(a, b), 4.0f - 10.0f - 18.0f);
    EXPECT_EQ(dot(Vector2d(3, 4), Vector2d(-4, 3)), 0.0);
    // 4 + 9 + 36 = 49, whose root 7 is exact in float.
    EXPECT_EQ(length(Vector3f(2, 3, 6)), 7.0f);
    EXPECT_EQ(length(Vector3d(1, 4, 8)), 9.0);
    EXPECT_EQ(a[0], 1.0f);
    EXPECT_EQ(a[2], 3.0f);
}

TEST(Vector, CrossFollowsTheRightHandRule) {
    EXPECT_EQ(cross(Vector3f(1, 0, 0), Vector3f(0, 1, 0)), Vector3f(0, 0, 1));
    EXPECT_EQ(cross(Vector3f(0, 1, 0), Vector3f(0, 0, 1)), Vector3f(1, 0, 0));
    EXPECT_EQ(cross(Vector3d(0, 0, 1), Vector3d(1, 0, 0)), Vector3d(0, 1, 0));
    EXPECT_EQ(cross(Vector3f(1, 2, 3), Vector3f(4, 5, 6)), Vector3f(-3, 6, -3));

    std::mt19937 rng(7);
    for (int k = 0; k < 50; ++k) {
        // Lengths 3 and 0.5 check that the identities below do not assume unit vectors.
        const Vector3d a = random_unit(rng) * 3.0, b = random_unit(rng) * 0.5;
        const Vector3d c = cross(a, b);
        EXPECT_NEAR(dot(c, a), 0.0, 1e-12);
        EXPECT_NEAR(dot(c, b), 0.0, 1e-12);
        expect_near(cross(b, a), -c, 1e-12);
        // |a x b|^2 + (a.b)^2 = |a|^2 |b|^2
        EXPECT_NEAR(dot(c, c) + dot(a, b) * dot(a, b), dot(a, a) * dot(b, b), 1e-12);
    }
}

struct NormalizeCase {
    Vector3f in;
    Vector3f want;
};

class NormalizeTest : public testing::TestWithParam<NormalizeCase> {};

TEST_P(NormalizeTest, InPlaceAndCopyGiveUnitLengthOrStayZero) {
    const NormalizeCase& c = GetParam();
    Vector3f v = c.in;
    // The member form works in place. The free form below is the one OpenMesh calls, and
    // normalized() returns a copy.
    v.normalize();
    expect_near(v, c.want, 1e-7);
    Vector3f w = c.in;
    normalize(w);  // the free form OpenMesh calls
    expect_near(w, c.want, 1e-7);
    expect_near(Vector3d(c.in).normalized(), Vector3d(c.want), 1e-7);
    // A zero vector stays zero rather than becoming NaN from 0 / 0.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(std::isnan(v[i]));
}

// Worked case: (3, 4, 0) has length 5 and becomes (0.6, 0.8, 0). The 1e-12 vector is still scaled
// up to unit length, so only an exact zero is left alone.
INSTANTIATE_TEST_SUITE_P(Vector, NormalizeTest,
                         testing::Values(NormalizeCase{Vector3f(3, 4, 0), Vector3f(0.6f, 0.8f, 0)},
                                         NormalizeCase{Vector3f(0, 0, -2), Vector3f(0, 0, -1)},
                                         NormalizeCase{Vector3f(1, 1, 1), Vector3f(1, 1, 1) / std::sqrt(3.0f)},
                                         NormalizeCase{Vector3f(0, 1e-12f, 0), Vector3f(0, 1, 0)},
                                         NormalizeCase{Vector3f(0, 0, 0), Vector3f(0, 0, 0)}));

struct MinMaxCase {
    Vector3f a, b;
    Vector3f max, min;
};

class ElementwiseTest : public testing::TestWithParam<MinMaxCase> {};

TEST_P(ElementwiseTest, TakesTheLargerOrSmallerComponent) {
    const MinMaxCase& c = GetParam();
    const Vector3f mx = elementwise_max(c.a, c.b), mn = elementwise_min(c.a, c.b);
    for (int i = 0; i < 3; ++i) {
        // NaN compares unequal to itself: compare bit patterns of the NaN cases by isnan.
        if (std::isnan(c.max[i])) EXPECT_TRUE(std::isnan(mx[i])) << i;
        else EXPECT_EQ(mx[i], c.max[i]) << i;
        // The same NaN handling for the minimum.
        if (std::isnan(c.min[i])) EXPECT_TRUE(std::isnan(mn[i])) << i;
        else EXPECT_EQ(mn[i], c.min[i]) << i;
    }
}

// In the third case, a = (NaN, 2, 3) and b = (7, NaN, 1). Both max and min give 7 in component 0
// and NaN in component 1, because that is b's component each time.
const float QUIET_NAN = std::numeric_limits<float>::quiet_NaN();

// Where the comparison fails (a NaN on either side) the result is b's component.
INSTANTIATE_TEST_SUITE_P(
    Vector, ElementwiseTest,
    testing::Values(MinMaxCase{Vector3f(1, 5, -2), Vector3f(3, 0, -2), Vector3f(3, 5, -2), Vector3f(1, 0, -2)},
                    MinMaxCase{Vector3f(-1, -1, -1), Vector3f(-2, 0, -1), Vector3f(-1, 0, -1), Vector3f(-2, -1, -1)},
                    MinMaxCase{Vector3f(QUIET_NAN, 2, 3), Vector3f(7, QUIET_NAN, 1), Vector3f(7, QUIET_NAN, 3),
                               Vector3f(7, QUIET_NAN, 1)}));

TEST(Vector, TriangleNormalIsUnitAndCounterClockwise) {
    // Swapping the last two points reverses the winding, so the normal turns from +z to -z.
    EXPECT_EQ(triangle_normal(Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)), Vector3f(0, 0, 1));
    EXPECT_EQ(triangle_normal(Vector3f(0, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 0, 0)), Vector3f(0, 0, -1));
    // The edges are (0, 4, 0) and (0, 0, 2). Their cross product (8, 0, 0) normalises to (1, 0,
    // 0).
    expect_near(triangle_normal(Vector3f(5, 5, 5), Vector3f(5, 9, 5), Vector3f(5, 5, 7)), Vector3f(1, 0, 0), 1e-7);

    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-2, 2);
    for (int k = 0; k < 50; ++k) {
        const Vector3f p0(u(rng), u(rng), u(rng)), p1(u(rng), u(rng), u(rng)), p2(u(rng), u(rng), u(rng));
        const Vector3f n = triangle_normal(p0, p1, p2);
        EXPECT_NEAR(length(n), 1.0f, 1e-5f);
        // Dividing by the edge length makes the tolerance relative to the edge's size.
        EXPECT_NEAR(dot(n, p1 - p0) / length(p1 - p0), 0.0f, 1e-4f);
        EXPECT_NEAR(dot(n, p2 - p0) / length(p2 - p0), 0.0f, 1e-4f);
        // Same orientation as the unnormalised cross product, opposite for the reversed order.
        EXPECT_GT(dot(n, cross(p1 - p0, p2 - p0)), 0.0f);
        expect_near(triangle_normal(p0, p2, p1), -n, 1e-5);
    }

    // Degenerate triangles give a zero normal, never NaN.
    EXPECT_EQ(triangle_normal(Vector3f(1, 1, 1), Vector3f(1, 1, 1), Vector3f(1, 1, 1)), Vector3f());
    // Collinear points give a zero cross product, and the normal stays zero.
    EXPECT_EQ(triangle_normal(Vector3f(0, 0, 0), Vector3f(1, 1, 1), Vector3f(2, 2, 2)), Vector3f());
}

struct AngleCase {
    Vector3f a, b;
    double want;
};

class AngleTest : public testing::TestWithParam<AngleCase> {};

TEST_P(AngleTest, IsTheUnsignedAngle) {
    const AngleCase& c = GetParam();
    EXPECT_NEAR(angle(c.a, c.b), c.want, 1e-6);
    // The angle must not depend on argument order.
    EXPECT_NEAR(angle(c.b, c.a), c.want, 1e-6);
}

// The last case needs more than acos of the float dot product: cos(1e-4) rounds to 1 in float,
// which would give 0, outside the 1e-6 tolerance.
INSTANTIATE_TEST_SUITE_P(Vector, AngleTest,
                         testing::Values(AngleCase{Vector3f(1, 0, 0), Vector3f(-1, 0, 0), PI},
                                         AngleCase{Vector3f(1, 2, 3), Vector3f(1, 2, 3), 0.0},
                                         AngleCase{Vector3f(0.3f, -0.7f, 0.2f), Vector3f(3, -7, 2), 0.0},
                                         AngleCase{Vector3f(1, 2, 3), Vector3f(-2, -4, -6), PI},
                                         AngleCase{Vector3f(2, 0, 0), Vector3f(0, 0, 5), PI / 2},
                                         AngleCase{Vector3f(1, 0, 0), Vector3f(1, 1, 0), PI / 4},
                                         AngleCase{Vector3f(1, 0, 0), Vector3f(-1, std::sqrt(3.0f), 0),
                                                   2 * PI / 3},
                                         AngleCase{Vector3f(1, 0, 0), Vector3f(1, 1e-4f, 0), 1e-4}));

TEST(Vector, AngleWithAZeroVectorThrowsItsText) {
    const Vector3f zero, x(1, 0, 0);
    // The exact message is compared, so the wording is part of the contract.
    EXPECT_EQ(thrown_text([&] { angle(x, zero); }), "One or both of two vectors are zero.");
    EXPECT_EQ(thrown_text([&] { angle(zero, x); }), "One or both of two vectors are zero.");
    EXPECT_EQ(thrown_text([&] { angle(zero, zero); }), "One or both of two vectors are zero.");
    // Tiny but non-zero vectors are measured, not rejected.
    EXPECT_NEAR(angle(Vector3f(1e-15f, 0, 0), Vector3f(1e-15f, 1e-15f, 0)), PI / 4, 1e-6);
}

// ---------------------------------------------------------------------------------------------
// Matrices

TEST(Matrix, ProductsTransposeIdentityAndScaling) {
    Matrix3f a, b;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            a(i, j) = float(3 * i + j + 1);  // 1..9 row by row
            // b has 2 on the diagonal, 1 above it and 0 below it.
            b(i, j) = float(i == j ? 2 : (i < j ? 1 : 0));
        }
    EXPECT_EQ(a.data_[5], a(1, 2));  // row-major
    // Each row (r, r+1, r+2) gives r - (r+2) = -2.
    EXPECT_EQ(a * Vector3f(1, 0, -1), Vector3f(-2, -2, -2));
    EXPECT_EQ(a * Vector3f(1, 1, 1), Vector3f(6, 15, 24));

    Matrix3f ab_want;
    // Worked first row: (1,2,3) against b's columns (2,0,0), (1,2,0) and (1,1,2) gives 2, 1 + 4 =
    // 5 and 1 + 2 + 6 = 9.
    const float ab[9] = {2, 5, 9, 8, 14, 21, 14, 23, 33};
    std::copy(ab, ab + 9, ab_want.data_);
    EXPECT_EQ(a * b, ab_want);

    const Matrix3f at = a.transpose();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(at(i, j), a(j, i));
    EXPECT_EQ((a * b).transpose(), b.transpose() * a.transpose());

    const Matrix2f id = Matrix2f::identity();
    EXPECT_EQ(id * Vector2f(3, -4), Vector2f(3, -4));
    EXPECT_EQ(id(0, 1), 0.0f);
    EXPECT_EQ(id(1, 1), 1.0f);

    Matrix4f m = Matrix4f::identity();
    m(0, 3) = 2;
    // *= scales every entry. Row 0 becomes (0.5, 0, 0, 1), which times (1, 1, 1, 1) gives 1.5.
    m *= 0.5f;
    EXPECT_EQ(m * Vector4f(1, 1, 1, 1), Vector4f(1.5f, 0.5f, 0.5f, 0.5f));

    Matrix3d d;
    // A quarter turn about z in the x–y block, so (1, 0, 5) maps to (0, 1, 5).
    d(0, 1) = -1;
    d(1, 0) = 1;
    d(2, 2) = 1;
    EXPECT_EQ(d * Vector3d(1, 0, 5), Vector3d(0, 1, 5));
}

TEST(Matrix, DeterminantMatchesADoubleReference) {
    struct Case {
        float e[16];
        float want;
    };
    // Integer matrices with small values, so the float determinant must match exactly. For
    // example, the diagonal gives 2 * 4 * 8 * 1 = 64.
    const Case exact[] = {
        {{2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 0, 0, 0, 1}, 64},
        {{0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, -1},  // one swap
        {{0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}, -1},  // 4-cycle
        {{1, 2, 3, 4, 5, 6, 7, 8, 2, 6, 4, 8, 3, 1, 1, 2}, 72},
        {{1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 1, 7, 7, 1, 0}, 0},  // row 1 = 2 * row 0
        {{3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3}, 98},
    };
    for (const Case& c : exact) {
        const Matrix4f m = from_rows(c.e);
        EXPECT_EQ(m.determinant(), c.want);
        EXPECT_NEAR(det_reference(m), double(c.want), 1e-12);
    }

    std::mt19937 rng(3);
    for (int k = 0; k < 200; ++k) {
        const Matrix4f m = random_matrix(rng, -3.0f, 3.0f);
        // Hadamard's bound scales the tolerance: |det| <= product of the row lengths.
        double bound = 1.0;
        for (int i = 0; i < 4; ++i)
            bound *= std::sqrt(double(m(i, 0)) * m(i, 0) + double(m(i, 1)) * m(i, 1) + double(m(i, 2)) * m(i, 2) +
                               double(m(i, 3)) * m(i, 3));
        // The tolerance scales with the Hadamard bound, so it is relative to the determinant's
        // possible size.
        EXPECT_NEAR(m.determinant(), det_reference(m), 1e-5 * bound);
        // A transpose has the same determinant.
        EXPECT_NEAR(m.transpose().determinant(), det_reference(m), 1e-5 * bound);
    }
}

TEST(Matrix, InvertOfADiagonalMatrixInvertsTheDiagonal) {
    Matrix4f m;
    m(0, 0) = 2;
    m(1, 1) = 4;
    m(2, 2) = 8;
    m(3, 3) = 1;
    ASSERT_TRUE(m.invert());
    Matrix4f want;
    want(0, 0) = 0.5f;
    want(1, 1) = 0.25f;
    want(2, 2) = 0.125f;
    want(3, 3) = 1;
    // Exact equality holds because reciprocals of powers of two are exact in float.
    EXPECT_EQ(m, want);
}

TEST(Matrix, InvertOfASingularMatrixFailsAndLeavesItUnchanged) {
    const float singular[][16] = {
        {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 9, 1, 2, 3},     // rows 0 and 2 equal
        {2, 7, 1, 8, 2, 8, 1, 8, 2, 8, 1, 8, 4, 5, 9, 0},     // rows 1 and 2 equal
        {1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8, 1, 3, 5, 7},     // a zero row
        {1, 1, 3, 4, 2, 2, 6, 1, 3, 3, 9, 2, 4, 4, 1, 5},     // two equal columns
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& e : singular) {
        Matrix4f m = from_rows(e);
        const Matrix4f before = m;
        // These singular matrices give an exact zero determinant in float.
        EXPECT_EQ(m.determinant(), 0.0f);
        EXPECT_FALSE(m.invert());
        // A failed invert leaves the matrix exactly as it was.
        EXPECT_EQ(m, before);
    }
}

TEST(Matrix, InvertGivesTheInverseOfWellConditionedMatrices) {
    std::mt19937 rng(5);
    const Matrix4f id = Matrix4f::identity();
    for (int k = 0; k < 200; ++k) {
        // Diagonally dominant, so the condition number stays small.
        Matrix4f m = random_matrix(rng, -1.0f, 1.0f);
        // The diagonal is shifted by ±5, alternating by k. The three off-diagonal entries sum to
        // at most 3, less than the diagonal's smallest size of 4.
        for (int i = 0; i < 4; ++i) m(i, i) += (k % 2 ? 5.0f : -5.0f);
        Matrix4f inv = m;
        ASSERT_TRUE(inv.invert());
        expect_near(m * inv, id, 2e-6);
        expect_near(inv * m, id, 2e-6);
        // The inverse's determinant is the reciprocal of the matrix's.
        EXPECT_NEAR(inv.determinant() * m.determinant(), 1.0f, 1e-5f);
    }
    // A rotation-and-translation matrix: the inverse is the transposed rotation and the back-shift.
    Vector3f axis(1, 2, 2);
    // rotation_matrix normalises its axis argument in place, so axis cannot be const.
    const Matrix3f r = rotation_matrix(axis, 0.7f);
    Matrix4f t = Matrix4f::identity();
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) t(i, j) = r(i, j);
        // The last column is the translation (1, 2, 3).
        t(i, 3) = float(i + 1);
    }
    Matrix4f tinv = t;
    ASSERT_TRUE(tinv.invert());
    const Vector4f p(0.3f, -2, 5, 1);
    expect_near(tinv * (t * p), p, 1e-5);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(tinv(i, j), r(j, i), 1e-6);
}

// ---------------------------------------------------------------------------------------------
// Rotations

TEST(Rotation, NormalisesTheCallersAxisInPlace) {
    Vector3f axis(0, 0, 2);
    const Matrix3f r = rotation_matrix(axis, float(PI / 2));
    // The caller's axis (0, 0, 2) is rescaled to unit length.
    EXPECT_EQ(axis, Vector3f(0, 0, 1));
    expect_near(r * Vector3f(1, 0, 0), Vector3f(0, 1, 0), 1e-7);

    Vector3d axis_d(0, -3, 4);
    rotation_matrix(axis_d, 1.0);
    // The axis (0, -3, 4) has length 5.
    expect_near(axis_d, Vector3d(0, -0.6, 0.8), 1e-15);

    // A zero axis stays zero and gives cos(angle) times the identity: finite, no trap.
    Vector3f zero;
    // With a zero axis only the cosine term remains, giving cos(0.25) times the identity.
    const Matrix3f z = rotation_matrix(zero, 0.25f);
    EXPECT_EQ(zero, Vector3f());
    Matrix3f want = Matrix3f::identity();
    want *= float(std::cos(0.25));
    expect_near(z, want, 1e-7);
}

struct RotationCase {
    Vector3d axis;
    double angle;
    Vector3d in, out;
};

class RotationTest : public testing::TestWithParam<RotationCase> {};

TEST_P(RotationTest, TurnsByTheRightHandRule) {
    const RotationCase& c = GetParam();
    Vector3d axis_d = c.axis;
    // Each precision gets its own axis copy, because rotation_matrix rewrites its axis.
    expect_near(rotation_matrix(axis_d, c.angle) * c.in, c.out, 1e-12);
    Vector3f axis_f(c.axis);
    expect_near(rotation_matrix(axis_f, float(c.angle)) * Vector3f(c.in), Vector3f(c.out), 1e-6);
}

// Worked case: a turn of 2π / 3 about (1, 1, 1) cycles the axes, sending x to y. A vector along
// the axis, such as (3, -1, 2), is left fixed at any angle.
INSTANTIATE_TEST_SUITE_P(
    Rotation, RotationTest,
    testing::Values(RotationCase{Vector3d(0, 0, 2), PI / 2, Vector3d(1, 0, 0), Vector3d(0, 1, 0)},
                    RotationCase{Vector3d(1, 0, 0), PI / 2, Vector3d(0, 1, 0), Vector3d(0, 0, 1)},
                    RotationCase{Vector3d(0, 1, 0), PI / 2, Vector3d(0, 0, 1), Vector3d(1, 0, 0)},
                    RotationCase{Vector3d(0, 0, -1), PI / 2, Vector3d(1, 0, 0), Vector3d(0, -1, 0)},
                    RotationCase{Vector3d(1, 1, 1), 2 * PI / 3, Vector3d(1, 0, 0), Vector3d(0, 1, 0)},
                    RotationCase{Vector3d(0, 0, 1), PI, Vector3d(2, 3, 4), Vector3d(-2, -3, 4)},
                    RotationCase{Vector3d(3, -1, 2), 0.0, Vector3d(2, 3, 4), Vector3d(2, 3, 4)},
                    RotationCase{Vector3d(3, -1, 2), 1.3, Vector3d(3, -1, 2), Vector3d(3, -1, 2)}));

TEST(Rotation, IsOrthonormalWithDeterminantOneAndFloatAgreesWithDouble) {
    std::mt19937 rng(13);
    // Axis lengths from 0.1 to 10 exercise the in-place normalisation, and angles cover two full
    // turns each way.
    std::uniform_real_distribution<double> ang(-2 * PI, 2 * PI), len(0.1, 10.0);
    for (int k = 0; k < 100; ++k) {
        const Vector3d unit = random_unit(rng);
        const double a = ang(rng);
        Vector3d axis_d = unit * len(rng);
        Vector3f axis_f(axis_d);
        const Matrix3d rd = rotation_matrix(axis_d, a);
        const Matrix3f rf = rotation_matrix(axis_f, float(a));

        expect_near(rd * rd.transpose(), Matrix3d::identity(), 1e-12);
        EXPECT_NEAR(det3(rd), 1.0, 1e-12);
        expect_near(rd * unit, unit, 1e-12);  // the axis is fixed
        // A vector perpendicular to the axis turns by the angle, counter-clockwise seen from the tip.
        const Vector3d helper = std::fabs(unit[0]) < 0.5 ? Vector3d(1, 0, 0) : Vector3d(0, 1, 0);
        const Vector3d perp = cross(unit, helper).normalized();
        EXPECT_NEAR(dot(rd * perp, perp), std::cos(a), 1e-12);
        // perp × R perp = sin(a) · unit fixes the direction of turn as well as its size.
        expect_near(cross(perp, rd * perp), unit * std::sin(a), 1e-12);

        expect_near(rf * rf.transpose(), Matrix3f::identity(), 1e-6);
        EXPECT_NEAR(det3(rf), 1.0f, 1e-6f);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) EXPECT_NEAR(rf(i, j), rd(i, j), 1e-6);
    }
}

// ---------------------------------------------------------------------------------------------
// Sums of double sequences

struct SeqCase {
    std::vector<double> a, b, sum;
};

class SequenceSumTest : public testing::TestWithParam<SeqCase> {};

TEST_P(SequenceSumTest, AddsElementByElement) {
    const SeqCase& c = GetParam();
    std::vector<double> a = c.a;
    // += returns a reference to its left operand, checked on the next line.
    std::vector<double>& r = (a += c.b);
    EXPECT_EQ(&r, &a);
    EXPECT_EQ(a, c.sum);
    EXPECT_EQ(c.a + c.b, c.sum);
}

INSTANTIATE_TEST_SUITE_P(Sequence, SequenceSumTest,
                         testing::Values(SeqCase{{}, {}, {}}, SeqCase{{1.5}, {-0.5}, {1.0}},
                                         SeqCase{{1, 2, 3}, {10, 20, 30}, {11, 22, 33}},
                                         SeqCase{{1e300, -1, 0}, {1e300, 1, -0.0}, {2e300, 0, 0}}));

TEST(Sequence, DifferentLengthsThrowAndLeaveTheOperandsAlone) {
    const std::vector<double> three = {1, 2, 3}, four = {1, 2, 3, 4}, none;
    std::vector<double> a = three;
    // The size mismatch throws before any element of a is changed.
    EXPECT_EQ(thrown_text([&] { a += four; }), "Incompatible size.");
    EXPECT_EQ(a, three);
    std::vector<double> b = four;
    EXPECT_EQ(thrown_text([&] { b += three; }), "Incompatible size.");
    EXPECT_EQ(b, four);
    EXPECT_EQ(thrown_text([&] { std::vector<double> s = three + four; }), "Incompatible size.");
    EXPECT_EQ(thrown_text([&] { std::vector<double> s = four + three; }), "Incompatible size.");
    // An empty sequence against three elements is also a mismatch.
    EXPECT_EQ(thrown_text([&] { std::vector<double> s = none + three; }), "Incompatible size.");
}

// ---------------------------------------------------------------------------------------------
// OpenMesh with Vector3f as its point and normal type

namespace {
// Makes Vector3f the mesh's point and normal type. The attribute lines give every vertex and face
// storage for the normals that update_normals fills.
struct Vector3fTraits : public OpenMesh::DefaultTraits {
    typedef RAVLO::Vector3f Point;
    typedef RAVLO::Vector3f Normal;
    VertexAttributes(OpenMesh::Attributes::Normal);
    FaceAttributes(OpenMesh::Attributes::Normal);
};
typedef OpenMesh::TriMesh_ArrayKernelT<Vector3fTraits> Vector3fMesh;
}  // namespace

TEST(Vector, ServesAsOpenMeshPointAndNormalType) {
    // A unit right-angled corner tetrahedron, faces pointing outwards.
    Vector3fMesh mesh;
    const Vector3fMesh::VertexHandle o = mesh.add_vertex(Vector3f(0, 0, 0)), x = mesh.add_vertex(Vector3f(1, 0, 0)),
                                     y = mesh.add_vertex(Vector3f(0, 1, 0)), z = mesh.add_vertex(Vector3f(0, 0, 1));
    // Windings are chosen so every face normal points out of the tetrahedron. For example, (o, y,
    // x) gives -z.
    const Vector3fMesh::FaceHandle fz = mesh.add_face(o, y, x), fy = mesh.add_face(o, x, z),
                                   fx = mesh.add_face(o, z, y), fd = mesh.add_face(x, y, z);
    // Computes the face normals first, then the vertex normals from them.
    mesh.update_normals();
    expect_near(mesh.normal(fz), Vector3f(0, 0, -1), 1e-6);
    expect_near(mesh.normal(fy), Vector3f(0, -1, 0), 1e-6);
    expect_near(mesh.normal(fx), Vector3f(-1, 0, 0), 1e-6);
    expect_near(mesh.normal(fd), Vector3f(1, 1, 1) / std::sqrt(3.0f), 1e-6);
    for (const Vector3fMesh::FaceHandle f : {fz, fy, fx, fd}) {
        auto fv = mesh.cfv_iter(f);
        // The face circulator may start at any vertex of the face. triangle_normal does not change
        // under cyclic order, so the comparison still holds.
        const Vector3f p0 = mesh.point(*fv), p1 = mesh.point(*++fv), p2 = mesh.point(*++fv);
        expect_near(mesh.normal(f), triangle_normal(p0, p1, p2), 1e-6);
    }
    // The corner's vertex normal is the normalised sum of its three face normals.
    expect_near(mesh.normal(o), Vector3f(-1, -1, -1) / std::sqrt(3.0f), 1e-6);
}
