#pragma once
// Small row-major matrices: R x C elements of T, element (i, j) at i * C + j, all zero when built.

#include <cmath>

#include "Vector.h"

namespace RAVLO {

template <typename T, int R, int C>
class Matrix {
public:
    T data_[R * C];

    Matrix() : data_{} {}

    static Matrix identity() {
        static_assert(R == C, "square");
        Matrix m;
        for (int i = 0; i < R; ++i) m(i, i) = T(1);
        return m;
    }

    T& operator()(int i, int j) { return data_[i * C + j]; }
    const T& operator()(int i, int j) const { return data_[i * C + j]; }

    Matrix& operator*=(T s) {
        for (T& e : data_) e *= s;
        return *this;
    }

    Matrix<T, C, R> transpose() const {
        Matrix<T, C, R> t;
        for (int i = 0; i < R; ++i)
            for (int j = 0; j < C; ++j) t(j, i) = (*this)(i, j);
        return t;
    }

    bool operator==(const Matrix& o) const {
        for (int k = 0; k < R * C; ++k)
            if (!(data_[k] == o.data_[k])) return false;
        return true;
    }

    // 4x4 only: Laplace expansion along the first two rows, evaluated in T.
    T determinant() const {
        static_assert(R == 4 && C == 4, "4x4");
        return determinant(minors());
    }

    // 4x4 only, in place: the adjugate divided by the determinant. A determinant of exactly 0
    // leaves the matrix unchanged and returns false; callers decide what "too small" means.
    bool invert() {
        static_assert(R == 4 && C == 4, "4x4");
        const Minors k = minors();
        T det = determinant(k);
        if (det == T(0)) return false;
        const Matrix m = *this;
        const T *s = k.s, *c = k.c;
        Matrix& a = *this;
        a(0, 0) = m(1, 1) * c[5] - m(1, 2) * c[4] + m(1, 3) * c[3];
        a(0, 1) = -m(0, 1) * c[5] + m(0, 2) * c[4] - m(0, 3) * c[3];
        a(0, 2) = m(3, 1) * s[5] - m(3, 2) * s[4] + m(3, 3) * s[3];
        a(0, 3) = -m(2, 1) * s[5] + m(2, 2) * s[4] - m(2, 3) * s[3];
        a(1, 0) = -m(1, 0) * c[5] + m(1, 2) * c[2] - m(1, 3) * c[1];
        a(1, 1) = m(0, 0) * c[5] - m(0, 2) * c[2] + m(0, 3) * c[1];
        a(1, 2) = -m(3, 0) * s[5] + m(3, 2) * s[2] - m(3, 3) * s[1];
        a(1, 3) = m(2, 0) * s[5] - m(2, 2) * s[2] + m(2, 3) * s[1];
        a(2, 0) = m(1, 0) * c[4] - m(1, 1) * c[2] + m(1, 3) * c[0];
        a(2, 1) = -m(0, 0) * c[4] + m(0, 1) * c[2] - m(0, 3) * c[0];
        a(2, 2) = m(3, 0) * s[4] - m(3, 1) * s[2] + m(3, 3) * s[0];
        a(2, 3) = -m(2, 0) * s[4] + m(2, 1) * s[2] - m(2, 3) * s[0];
        a(3, 0) = -m(1, 0) * c[3] + m(1, 1) * c[1] - m(1, 2) * c[0];
        a(3, 1) = m(0, 0) * c[3] - m(0, 1) * c[1] + m(0, 2) * c[0];
        a(3, 2) = -m(3, 0) * s[3] + m(3, 1) * s[1] - m(3, 2) * s[0];
        a(3, 3) = m(2, 0) * s[3] - m(2, 1) * s[1] + m(2, 2) * s[0];
        a *= T(1) / det;
        return true;
    }

private:
    // The 2x2 minors that the determinant and the adjugate of a 4x4 matrix share: s of rows 0 and 1,
    // c of rows 2 and 3, each over the column pairs (0,1) (0,2) (0,3) (1,2) (1,3) (2,3) in this
    // order, so s[i] and c[5 - i] take complementary columns.
    struct Minors {
        T s[6];
        T c[6];
    };

    Minors minors() const {
        const Matrix& m = *this;
        Minors k;
        k.s[0] = m(0, 0) * m(1, 1) - m(1, 0) * m(0, 1);
        k.s[1] = m(0, 0) * m(1, 2) - m(1, 0) * m(0, 2);
        k.s[2] = m(0, 0) * m(1, 3) - m(1, 0) * m(0, 3);
        k.s[3] = m(0, 1) * m(1, 2) - m(1, 1) * m(0, 2);
        k.s[4] = m(0, 1) * m(1, 3) - m(1, 1) * m(0, 3);
        k.s[5] = m(0, 2) * m(1, 3) - m(1, 2) * m(0, 3);
        k.c[5] = m(2, 2) * m(3, 3) - m(3, 2) * m(2, 3);
        k.c[4] = m(2, 1) * m(3, 3) - m(3, 1) * m(2, 3);
        k.c[3] = m(2, 1) * m(3, 2) - m(3, 1) * m(2, 2);
        k.c[2] = m(2, 0) * m(3, 3) - m(3, 0) * m(2, 3);
        k.c[1] = m(2, 0) * m(3, 2) - m(3, 0) * m(2, 2);
        k.c[0] = m(2, 0) * m(3, 1) - m(3, 0) * m(2, 1);
        return k;
    }

    // The six products of complementary minors with their signs, in one expression.
    static T determinant(const Minors& k) {
        const T *s = k.s, *c = k.c;
        return s[0] * c[5] - s[1] * c[4] + s[2] * c[3] + s[3] * c[2] - s[4] * c[1] + s[5] * c[0];
    }
};

template <typename T, int R, int C>
inline Vector<T, R> operator*(const Matrix<T, R, C>& m, const Vector<T, C>& v) {
    Vector<T, R> r;
    for (int i = 0; i < R; ++i) {
        T s = T(0);
        for (int j = 0; j < C; ++j) s += m(i, j) * v[j];
        r[i] = s;
    }
    return r;
}

template <typename T, int R, int K, int C>
inline Matrix<T, R, C> operator*(const Matrix<T, R, K>& a, const Matrix<T, K, C>& b) {
    Matrix<T, R, C> r;
    for (int i = 0; i < R; ++i)
        for (int j = 0; j < C; ++j) {
            T s = T(0);
            for (int k = 0; k < K; ++k) s += a(i, k) * b(k, j);
            r(i, j) = s;
        }
    return r;
}

// Rotation by `angle` radians about `axis` (right-hand rule, column vectors: M * v).
// The axis is normalised in place, so the caller's vector ends at unit length; a zero axis
// stays zero and the result is cos(angle) times the identity.
template <typename T>
inline Matrix<T, 3, 3> rotation_matrix(Vector<T, 3>& axis, typename Vector<T, 3>::value_type angle) {
    axis.normalize();
    const double c = std::cos(static_cast<double>(angle));
    const double s = std::sin(static_cast<double>(angle));
    const double x = axis[0], y = axis[1], z = axis[2], t = 1.0 - c;
    Matrix<T, 3, 3> m;
    m(0, 0) = T(c + t * x * x);
    m(0, 1) = T(t * x * y - s * z);
    m(0, 2) = T(t * x * z + s * y);
    m(1, 0) = T(t * x * y + s * z);
    m(1, 1) = T(c + t * y * y);
    m(1, 2) = T(t * y * z - s * x);
    m(2, 0) = T(t * x * z - s * y);
    m(2, 1) = T(t * y * z + s * x);
    m(2, 2) = T(c + t * z * z);
    return m;
}

typedef Matrix<float, 2, 2> Matrix2f;
typedef Matrix<float, 3, 3> Matrix3f;
typedef Matrix<double, 3, 3> Matrix3d;
typedef Matrix<float, 4, 4> Matrix4f;

}  // namespace RAVLO
