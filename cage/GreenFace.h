#pragma once
// One face of the original cage, prepared for the Green coordinates of many points.
//
// For a point eta, the face's share of the coordinates is
//   psi   = 1/(4 pi) * integral over the face of 1 / |x - eta|                  (always >= 0)
//   phi_l = 1/(4 pi) * [Omega beta_l + (h / c) sum_k (E_k / L_k) (e_{l+1} . e_k)]
// with, corners P_0, P_1, P_2 (counter-clockwise about the unit normal n), edge k from P_k to P_{k+1}
// (vector e_k, length L_k), c twice the area, h = n . (P_0 - eta), beta_l the barycentric coordinates
// of eta's projection onto the face's plane, Omega the signed solid angle of the face seen from eta
// (sign of h) and E_k = ln((R_k + R_{k+1} + L_k) / (R_k + R_{k+1} - L_k)), R_k = |P_k - eta|, the
// integral of 1 / |x - eta| along edge k. These are the triangle integrals of the 3-D Green
// coordinates summed in closed form: three logarithms and one arc tangent per face, no angle taken
// through arccos, and no term that depends on where the projection falls relative to the edge lines.
// h cancels between the vertex terms' numerator and denominator, so points in or near the face's
// plane stay finite; a point on an edge drops that edge's term (its coefficient is zero there).
//
// Double precision throughout; positions are taken relative to P_0 in the face's own frame, so points
// far from the origin lose nothing to cancellation.

#include <RAVLO/Vector.h>

class GreenFace {
public:
    int corners_[3] = {-1, -1, -1};  // GCMesh vertex indices along the face's halfedge cycle
    RAVLO::Vector3d origin_;         // P_0
    RAVLO::Vector3d t1_, t2_, n_;    // orthonormal frame: t1_ along e_0, n_ the unit normal
    double x_[3] = {}, y_[3] = {};   // corners in (t1_, t2_) about origin_
    double length_[3] = {};          // L_k
    double inv_length_[3] = {};      // 1 / L_k
    double twice_area_ = 0.0;        // c
    // beta_l = bx_[l] x + by_[l] y + b0_[l] for a point (x, y) of the face's plane
    double bx_[3] = {}, by_[3] = {}, b0_[3] = {};
    double edge_dot_[3][3] = {};     // (e_{l+1} . e_k) / (L_k c)
    bool valid_ = false;             // false for a face of (numerically) zero area: it contributes nothing

    static constexpr double INV_4PI = 0.07957747154594767;

    void set(const RAVLO::Vector3f& p0, const RAVLO::Vector3f& p1, const RAVLO::Vector3f& p2);

    // The face's terms for eta: phi (one per corner) and psi as defined above, and the sum of the
    // three corner distances (the nearest-face measure of the completion outside the cage). Invalid
    // faces give zeros and an infinite distance sum. Terms of a point exactly on an edge are still finite.
    void terms(const RAVLO::Vector3d& eta, double phi[3], double& psi, double& distance_sum) const;

    // eta = k_0 P_0 + k_1 P_1 + k_2 P_2 + k_3 n with k_0 + k_1 + k_2 = 1; false for an invalid face.
    bool affine(const RAVLO::Vector3d& eta, double k[4]) const;
};
