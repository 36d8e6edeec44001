#include "mesh/ExpMapFrame.h"

#include <cmath>
#include <cstdlib>

using RAVLO::Vector3f;

RAVLO::Matrix2f ExpMapFrame::rotation_to_seed(const Vector3f& seed_normal, const Vector3f& axis) const {
    // Cosines and sines come from dot and cross products of unit vectors, not from angles: the
    // same rotations as turning by the angle between the vectors, without the trigonometry.
    Vector3f e1 = e1_;
    const Vector3f a = n_.normalized(), b = seed_normal.normalized();
    Vector3f k = RAVLO::cross(a, b);
    const float sin_tip = RAVLO::length(k);
    // A zero normal gives a zero product and no tipping, as do (nearly) equal or opposite ones.
    if (sin_tip >= PARALLEL_SINE) {
        const float cos_tip = RAVLO::dot(a, b);
        k /= sin_tip;
        e1 = e1 * cos_tip + RAVLO::cross(k, e1) * sin_tip + k * (RAVLO::dot(k, e1) * (1.0f - cos_tip));
    }

    // cos t and sin t of the signed angle t from axis to e1 about seed_normal.
    float c = 1.0f, s = 0.0f;
    const float le = RAVLO::length(e1), la = RAVLO::length(axis);
    if (le > 0.0f && la > 0.0f) {
        const Vector3f x = axis / la, u = e1 / le;
        const float d = RAVLO::dot(x, u), y = RAVLO::length(u - x * d), h = std::sqrt(d * d + y * y);
        c = d / h;
        s = y / h;
        if (RAVLO::dot(RAVLO::cross(axis, e1), seed_normal) < 0.0f) s = -s;
    }
    RAVLO::Matrix2f r;
    r(0, 0) = c;
    r(0, 1) = -s;
    r(1, 0) = s;
    r(1, 1) = c;
    return r;
}

Vector3f ExpMapFrame::reference_axis(const Vector3f& axis, const Vector3f& n) {
    Vector3f r = tangent_part(n, axis);
    while (RAVLO::length(r) == 0.0f) {
        Vector3f c;
        for (int i = 0; i < 3; ++i) c[i] = static_cast<float>(std::rand() * 1.0 / RAND_MAX);
        r = tangent_part(n, c);
    }
    return r.normalize();
}
