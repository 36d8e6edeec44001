/*
 * Small fixed-function GL helpers: projecting a point with the current matrices and drawing
 * circles in the xy plane.
 */
#include <RAVLO/GLUtil.h>

#include <cmath>

namespace RAVLO {

Vector3d project_to_window(const Vector3d& p) {
    GLint viewport[4];
    GLdouble modelview[16], projection[16];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    GLdouble x = 0, y = 0, z = 0;
    // Uses the viewport and matrices current at the call; if gluProject fails, the zero vector is
    // returned.
    if (gluProject(p[0], p[1], p[2], modelview, projection, viewport, &x, &y, &z) != GL_TRUE) return Vector3d();
    return Vector3d(x, y, z);
}

void draw_disk(double r) {
    const double step = 0.2617993877991494;  // 2 pi / 24
    double a = 0.0;
    glBegin(GL_TRIANGLE_FAN);
    // 25 vertices, the last repeating the first at angle 2 pi; the fan pivots on the rim vertex at
    // angle 0, which fills the convex 24-gon.
    for (int i = 0; i < 25; ++i, a += step) glVertex2d(r * std::cos(a), r * std::sin(a));
    glEnd();
}

void draw_circle(int n, double r) {
    const double step = 6.283185307179586 / n;
    double a = 0.0;
    glBegin(GL_LINE_LOOP);
    // n + 1 vertices, the last repeating the first, which the loop closes to anyway.
    for (int i = 0; i <= n; ++i, a += step) glVertex2d(r * std::cos(a), r * std::sin(a));
    glEnd();
}

}  // namespace RAVLO
