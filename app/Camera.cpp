/*
 * Turns right-button pointer motion into orbit, pan or dolly steps of the look-at camera, each
 * scaled by the window size. drag tracks the pointer, calls the step for the current mode, and
 * rolls eye, center and up back if any result is not finite.
 */
#include "app/Camera.h"

#include <cmath>

#include <RAVLO/Matrix.h>

using RAVLO::Vector3d;

namespace {

const double TWO_PI = 6.283185307179586;

bool finite(const Vector3d& v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

}  // namespace

void Camera::drag(int px, int py) {
    if (mode == IDLE) return;
    // Offsets from the previous step; the pointer is stored before the size check, so the first
    // drag after a resize does not jump.
    const int dx = px - x, dy = py - y;
    x = px;
    y = py;
    // Before the first resize there is no size to scale by.
    if (width <= 0 || height <= 0) return;

    const Vector3d old_eye = eye, old_center = center, old_up = up;
    switch (mode) {
        case ORBIT: orbit(dx, dy); break;
        case PAN: pan(dx, dy); break;
        case DOLLY: dolly(dy); break;
        default: break;
    }
    // Whatever the drag, the camera stays usable.
    if (!finite(eye) || !finite(center) || !finite(up)) {
        eye = old_eye;
        center = old_center;
        up = old_up;
    }
}

void Camera::orbit(int dx, int dy) {
    // A drag across the full width turns by 2π about up; for example, width 1600 and dx 400 give
    // −π/2.
    const double a = -(dx * TWO_PI / width);
    const double b = dy * TWO_PI / height;
    RAVLO::Matrix3d r1 = RAVLO::rotation_matrix(up, a);
    Vector3d offset = r1 * (eye - center);
    // The vertical turn goes about the axis perpendicular to both the offset and up.
    Vector3d axis = cross(offset, up);
    // With the offset along `up` there is no vertical axis to turn about: keep the horizontal turn.
    if (length(axis) > 1e-12 * length(offset)) {
        RAVLO::Matrix3d r2 = RAVLO::rotation_matrix(axis, b);
        offset = r2 * offset;
        up = r2 * up;
    }
    eye = center + offset;
}

void Camera::pan(int dx, int dy) {
    const Vector3d view = eye - center;
    const double d = length(view);
    Vector3d side = cross(view, up);
    const double side_length = length(side);
    const double up_length = length(up);
    if (side_length == 0.0 || up_length == 0.0) return;
    side = side / side_length;
    const Vector3d u = up / up_length;
    // The shift scales with the eye distance: a drag across the full width moves by d.
    const Vector3d shift = side * (dx * d / width) + u * (dy * d / height);
    eye += shift;
    center += shift;
}

void Camera::dolly(int dy) {
    double f = static_cast<double>(dy) / height;
    const double d = length(center - eye);
    if (d <= 0.0) return;
    // This clamp keeps the eye at least MIN_DISTANCE away. For example, with d = 1 and f = 1, f
    // becomes 0.999 and the eye stops 0.001 from the centre. A negative dy gives a negative f,
    // which moves the eye away.
    if ((1.0 - f) * d < MIN_DISTANCE) f = 1.0 - MIN_DISTANCE / d;
    eye += (center - eye) * f;
}
