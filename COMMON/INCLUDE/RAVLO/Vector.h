#pragma once
// Fixed-size vectors: the point, normal, colour and texel type of the whole program.
//
// A Vector<T, N> is exactly N contiguous components of T and nothing else: texel read-back writes GL
// floats straight into arrays of Vector4f / Vector3f, and OpenMesh stores Vector3f as its point type.
// A default-built vector is all zeros.

#include <cmath>
#include <cstddef>
#include <vector>

namespace RAVLO {

template <typename T, int N>
class Vector;
template <typename T, int N>
T dot(const Vector<T, N>& a, const Vector<T, N>& b);
template <typename T, int N>
T length(const Vector<T, N>& v);

template <typename T, int N>
class Vector {
public:
    typedef T value_type;
    typedef Vector<T, N> vector_type;
    // OpenMesh's vector traits read the count from here; constexpr makes it inline, so taking its
    // address (std::max, std::min bind it by reference) needs no out-of-class definition.
    static constexpr int size_ = N;
    static constexpr int dim() { return N; }

    T data_[N];  // components x, y, z, w in that order

    Vector() : data_{} {}
    explicit Vector(T x) : data_{} { fill(x); }
    Vector(T x, T y) : data_{x, y} { static_assert(N == 2, "two components"); }
    Vector(T x, T y, T z) : data_{x, y, z} { static_assert(N == 3, "three components"); }
    Vector(T x, T y, T z, T w) : data_{x, y, z, w} { static_assert(N == 4, "four components"); }

    // Float <-> double of the same count; double to float rounds to the nearest float.
    template <typename U>
    explicit Vector(const Vector<U, N>& o) : data_{} {
        for (int i = 0; i < N; ++i) data_[i] = static_cast<T>(o[i]);
    }

    T& operator[](int i) { return data_[i]; }
    const T& operator[](int i) const { return data_[i]; }
    T* data() { return data_; }
    const T* data() const { return data_; }

    void fill(T s) {
        for (int i = 0; i < N; ++i) data_[i] = s;
    }

    Vector& operator+=(const Vector& o) {
        for (int i = 0; i < N; ++i) data_[i] += o.data_[i];
        return *this;
    }
    Vector& operator-=(const Vector& o) {
        for (int i = 0; i < N; ++i) data_[i] -= o.data_[i];
        return *this;
    }
    Vector& operator*=(T s) {
        for (int i = 0; i < N; ++i) data_[i] *= s;
        return *this;
    }
    Vector& operator/=(T s) {
        for (int i = 0; i < N; ++i) data_[i] /= s;
        return *this;
    }

    Vector operator-() const {
        Vector r;
        for (int i = 0; i < N; ++i) r.data_[i] = -data_[i];
        return r;
    }

    bool operator==(const Vector& o) const {
        for (int i = 0; i < N; ++i)
            if (!(data_[i] == o.data_[i])) return false;
        return true;
    }
    bool operator!=(const Vector& o) const { return !(*this == o); }

    T sqrnorm() const { return RAVLO::dot(*this, *this); }
    T norm() const { return length(*this); }
    T length() const { return RAVLO::length(*this); }

    // In place; a zero vector stays zero instead of turning into NaN.
    Vector& normalize() {
        T l = RAVLO::length(*this);
        if (l != T(0)) *this /= l;
        return *this;
    }
    Vector normalized() const {
        Vector r(*this);
        return r.normalize();
    }
};

template <typename T, int N>
inline T dot(const Vector<T, N>& a, const Vector<T, N>& b) {
    T s = T(0);
    for (int i = 0; i < N; ++i) s += a.data_[i] * b.data_[i];
    return s;
}

template <typename T, int N>
inline T length(const Vector<T, N>& v) {
    return std::sqrt(dot(v, v));
}

template <typename T, int N>
inline Vector<T, N> operator+(Vector<T, N> a, const Vector<T, N>& b) {
    return a += b;
}
template <typename T, int N>
inline Vector<T, N> operator-(Vector<T, N> a, const Vector<T, N>& b) {
    return a -= b;
}
template <typename T, int N>
inline Vector<T, N> operator*(Vector<T, N> v, typename Vector<T, N>::value_type s) {
    return v *= s;
}
template <typename T, int N>
inline Vector<T, N> operator*(typename Vector<T, N>::value_type s, Vector<T, N> v) {
    return v *= s;
}
template <typename T, int N>
inline Vector<T, N> operator/(Vector<T, N> v, typename Vector<T, N>::value_type s) {
    return v /= s;
}

template <typename T>
inline Vector<T, 3> cross(const Vector<T, 3>& a, const Vector<T, 3>& b) {
    return Vector<T, 3>(a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]);
}

// OpenMesh's free-function vocabulary, found by argument-dependent lookup.
template <typename T, int N>
inline T norm(const Vector<T, N>& v) {
    return length(v);
}
template <typename T, int N>
inline T sqrnorm(const Vector<T, N>& v) {
    return dot(v, v);
}
template <typename T, int N>
inline Vector<T, N>& normalize(Vector<T, N>& v) {
    return v.normalize();
}
template <typename T, int N>
inline Vector<T, N> normalized(const Vector<T, N>& v) {
    return v.normalized();
}
template <typename T, int N>
inline Vector<T, N>& vectorize(Vector<T, N>& v, T s) {
    v.fill(s);
    return v;
}

// Per component the larger (smaller) of the two; where the comparison fails (NaN), b's component.
template <typename T, int N>
inline Vector<T, N> elementwise_max(const Vector<T, N>& a, const Vector<T, N>& b) {
    Vector<T, N> r;
    for (int i = 0; i < N; ++i) r[i] = a[i] > b[i] ? a[i] : b[i];
    return r;
}
template <typename T, int N>
inline Vector<T, N> elementwise_min(const Vector<T, N>& a, const Vector<T, N>& b) {
    Vector<T, N> r;
    for (int i = 0; i < N; ++i) r[i] = a[i] < b[i] ? a[i] : b[i];
    return r;
}

// Unit normal of the triangle p0, p1, p2 (counter-clockwise seen from where it points);
// zero for a degenerate triangle.
template <typename T>
inline Vector<T, 3> triangle_normal(const Vector<T, 3>& p0, const Vector<T, 3>& p1, const Vector<T, 3>& p2) {
    return cross(p1 - p0, p2 - p0).normalize();
}

// Unsigned angle in [0, pi]. Throws "One or both of two vectors are zero." for a zero argument.
template <typename T>
inline T angle(Vector<T, 3> a, Vector<T, 3> b) {
    T la = length(a), lb = length(b);
    if (la == T(0) || lb == T(0)) throw "One or both of two vectors are zero.";
    a /= la;
    b /= lb;
    T d = dot(a, b);
    return std::atan2(length(b - a * d), d);
}

typedef Vector<float, 2> Vector2f;
typedef Vector<float, 3> Vector3f;
typedef Vector<float, 4> Vector4f;
typedef Vector<double, 2> Vector2d;
typedef Vector<double, 3> Vector3d;

// Element-wise sums of sequences of doubles; different lengths throw "Incompatible size.".
inline std::vector<double>& operator+=(std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size()) throw "Incompatible size.";
    for (std::size_t i = 0; i < a.size(); ++i) a[i] += b[i];
    return a;
}
inline std::vector<double> operator+(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> r(a);
    r += b;
    return r;
}

}  // namespace RAVLO
