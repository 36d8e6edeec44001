/*
 * Prepares one face and evaluates, for many points, the closed-form face terms defined in the
 * header. set converts the corners to double and builds an orthonormal frame at P_0 with the
 * corners' plane coordinates, the barycentric map and the edge-dot table, or marks the face
 * invalid. terms and affine express eta in that frame and read only these cached values, so set
 * must run before either. An invalid face gives neutral outputs from both.
 */
#include "cage/GreenFace.h"

#include <algorithm>
#include <cmath>

using RAVLO::Vector3d;

void GreenFace::set(const RAVLO::Vector3f& p0, const RAVLO::Vector3f& p1, const RAVLO::Vector3f& p2) {
    const Vector3d P[3] = {Vector3d(p0), Vector3d(p1), Vector3d(p2)};
    origin_ = P[0];
    Vector3d e[3];
    for (int k = 0; k < 3; ++k) {
        e[k] = P[(k + 1) % 3] - P[k];
        length_[k] = e[k].length();
    }
    // For counter-clockwise corners, e_0 x (P_2 - P_0) points along n, and its length is twice the
    // area.
    const Vector3d normal = RAVLO::cross(e[0], P[2] - P[0]);
    twice_area_ = normal.length();
    const double longest = std::max({length_[0], length_[1], length_[2]});
    // Below this the frame and the barycentric map are rounding noise.
    valid_ = twice_area_ > 1e-12 * longest * longest && twice_area_ > 0.0;
    if (!valid_) {
        n_ = t1_ = t2_ = Vector3d();
        return;
    }
    n_ = normal / twice_area_;
    t1_ = e[0] / length_[0];
    // n x t1 completes a right-handed frame; since e_0 lies along t1_, x_[0] = y_[0] = y_[1] = 0.
    t2_ = RAVLO::cross(n_, t1_);
    for (int k = 0; k < 3; ++k) {
        const Vector3d d = P[k] - origin_;
        x_[k] = RAVLO::dot(t1_, d);
        y_[k] = RAVLO::dot(t2_, d);
        inv_length_[k] = 1.0 / length_[k];
    }
    const double c = twice_area_;
    for (int l = 0; l < 3; ++l) {
        const int a = (l + 1) % 3, b = (l + 2) % 3;
        // beta_l is the signed area of (point, P_a, P_b) over c, which is 1 at corner l and 0 at
        // the other two. Corners (0,0), (1,0), (0,1) with c = 1 give bx_ = -1, by_ = -1 and b0_ =
        // 1, so beta_0 = 1 - x - y.
        bx_[l] = (y_[a] - y_[b]) / c;
        by_[l] = (x_[b] - x_[a]) / c;
        b0_[l] = (x_[a] * y_[b] - x_[b] * y_[a]) / c;
        for (int k = 0; k < 3; ++k) edge_dot_[l][k] = RAVLO::dot(e[a], e[k]) * inv_length_[k] / c;
    }
}

void GreenFace::terms(const Vector3d& eta, double phi[3], double& psi, double& distance_sum) const {
    if (!valid_) {
        phi[0] = phi[1] = phi[2] = 0.0;
        psi = 0.0;
        distance_sum = HUGE_VAL;  // never the nearest face: it could not place the point
        return;
    }
    const Vector3d d = eta - origin_;
    // Only the in-plane coordinates x, y feed beta; h is eta's offset from the plane, positive
    // when eta lies on the side opposite n.
    const double x = RAVLO::dot(t1_, d), y = RAVLO::dot(t2_, d);
    const double h = -RAVLO::dot(n_, d);  // n . (P_0 - eta)
    const double h2 = h * h;

    double beta[3], dx[3], dy[3], R[3];
    for (int l = 0; l < 3; ++l) {
        beta[l] = bx_[l] * x + by_[l] * y + b0_[l];
        dx[l] = x_[l] - x;
        dy[l] = y_[l] - y;
        R[l] = std::sqrt(dx[l] * dx[l] + dy[l] * dy[l] + h2);
    }
    double dots[3];  // (P_k - eta) . (P_{k+1} - eta)
    for (int k = 0; k < 3; ++k) {
        const int k1 = (k + 1) % 3;
        dots[k] = dx[k] * dx[k1] + dy[k] * dy[k1] + h2;
    }
    const double c = twice_area_;
    // tan(Omega/2) equals h c divided by that sum, and h c is the triple product of the corner
    // vectors from eta. atan2 picks the quadrant, so |Omega| can reach 2 pi and its sign follows
    // h.
    const double omega =
        2.0 * std::atan2(h * c, R[0] * R[1] * R[2] + dots[0] * R[2] + dots[1] * R[0] + dots[2] * R[1]);

    double E[3];
    for (int k = 0; k < 3; ++k) {
        const int k1 = (k + 1) % 3;
        const double rr = R[k] * R[k1];
        // X = R_k R_{k+1} + (P_k - eta) . (P_{k+1} - eta), half of (R_k + R_{k+1})^2 - L_k^2; when
        // the dot product is negative, the same through |(P_k - eta) x (P_{k+1} - eta)|^2 without
        // cancellation. Zero only for eta on the edge, where the edge's coefficients vanish too.
        double X;
        if (dots[k] >= 0.0) {
            X = rr + dots[k];
        } else {
            // c times beta of the corner opposite edge k is twice the signed area of (projection,
            // P_k, P_{k+1}), so h^2 L_k^2 + q^2 is |(P_k - eta) x (P_{k+1} - eta)|^2.
            const double q = c * beta[(k + 2) % 3];
            X = (h2 * length_[k] * length_[k] + q * q) / (rr - dots[k]);
        }
        // Since X = ((R_k + R_{k+1})^2 - L_k^2) / 2, the argument 1 + L_k(R_k + R_{k+1} + L_k) / X
        // equals (R_k + R_{k+1} + L_k) / (R_k + R_{k+1} - L_k), so the logarithm is E_k without
        // subtracting nearly equal values.
        E[k] = X > 1e-300 ? std::log1p(length_[k] * (R[k] + R[k1] + length_[k]) / X) : 0.0;
    }

    // The absolute value keeps psi non-negative, as the header's definition requires.
    psi = std::fabs(INV_4PI * (c * (beta[2] * E[0] * inv_length_[0] + beta[0] * E[1] * inv_length_[1] +
                                    beta[1] * E[2] * inv_length_[2]) -
                               h * omega));
    for (int l = 0; l < 3; ++l)
        phi[l] = INV_4PI * (omega * beta[l] +
                            h * (E[0] * edge_dot_[l][0] + E[1] * edge_dot_[l][1] + E[2] * edge_dot_[l][2]));
    distance_sum = R[0] + R[1] + R[2];
}

bool GreenFace::affine(const Vector3d& eta, double k[4]) const {
    if (!valid_) return false;
    const Vector3d d = eta - origin_;
    const double x = RAVLO::dot(t1_, d), y = RAVLO::dot(t2_, d);
    for (int l = 0; l < 3; ++l) k[l] = bx_[l] * x + by_[l] * y + b0_[l];
    // The barycentric k[0..2] sum to 1 by construction, and k[3] = -h is eta's signed distance
    // along n.
    k[3] = RAVLO::dot(n_, d);
    return true;
}
