#include "mesh/ExpMapFrame.h"

#include <cstdlib>

using RAVLO::Vector3f;

RAVLO::Matrix2f ExpMapFrame::rotation_to_seed(const Vector3f& seed_normal, const Vector3f& axis) const {
    Vector3f e1 = e1_;
    // Unit normals, so that the length of the cross product is the sine of the angle between them;
    // a zero normal gives a zero product and no tipping.
    Vector3f tip_axis = RAVLO::cross(n_.normalized(), seed_normal.normalized());
    if (RAVLO::length(tip_axis) >= parallel_sine)
        e1 = RAVLO::rotation_matrix(tip_axis, RAVLO::angle(seed_normal, n_)) * e1;

    float t = 0.0f;
    if (RAVLO::length(e1) > 0.0f && RAVLO::length(axis) > 0.0f) {
        t = RAVLO::angle(axis, e1);
        if (RAVLO::dot(RAVLO::cross(axis, e1), seed_normal) < 0.0f) t = -t;
    }
    const float c = std::cos(t), s = std::sin(t);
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
