/*
 * Builds and evaluates the Green-coordinate data of the two-layer cage. init_original stores each
 * face's original unit normal and area, plus a GreenFace holding its corner indices. compute_coord
 * then sums every face's GreenFace terms into per-vertex phi and per-face psi for one point, and
 * completes a point outside the cage with its nearest face's affine coordinates. init_deformed
 * computes deformed normals and stretch factors and packs them with the deformed positions into
 * deformed_terms_; deform takes the dot product of that array with the stored coordinates.
 * Coordinates depend only on original positions, so they serve any number of deformed states.
 */
#include "cage/GCMesh.h"

#include <RAVLO/Timer.h>

#include <algorithm>
#include <cassert>
#include <cmath>

using RAVLO::Vector3d;
using RAVLO::Vector3f;

// The asserts hold the triangle mesh to exactly three corners per face and keep writes inside the
// caller's three-element array.
void GCMesh::face_corners(FaceHandle f, int corners[3]) const {
    int n = 0;
    for (auto fv_it = cfv_iter(f); fv_it.is_valid(); ++fv_it) {
        assert(n < 3 && "!fv_it");
        corners[n++] = fv_it->idx();
    }
    assert(n == 3);
}

void GCMesh::init_original() {
    RAVLO::ScopedTimer timer("GCMesh::init_original");
    // Sized to the face count so each face's entry is reached by f.idx(), the index compute_coord
    // loops over.
    green_faces_.assign(n_faces(), GreenFace());
    for (auto f : faces()) {
        int c[3];
        face_corners(f, c);
        const Vector3f& p0 = data(VertexHandle(c[0])).position_original_;
        const Vector3f& p1 = data(VertexHandle(c[1])).position_original_;
        const Vector3f& p2 = data(VertexHandle(c[2])).position_original_;
        // The cross product's length is twice the area, so one square root yields both the unit
        // normal and the area; a zero-length product gives a zero normal instead of a division by
        // zero.
        const Vector3f n = RAVLO::cross(p1 - p0, p2 - p0);
        const float len = std::sqrt(n.sqrnorm());
        FaceData& fd = data(f);
        fd.normal_original_ = len > 0.0f ? n / len : Vector3f();
        fd.area_ = 0.5f * len;
        GreenFace& g = green_faces_[f.idx()];
        g.set(p0, p1, p2);
        // The corner indices let compute_coord scatter phi to vertices without walking the mesh's
        // connectivity.
        for (int l = 0; l < 3; ++l) g.corners_[l] = c[l];
    }
}

void GCMesh::init_deformed() {
    RAVLO::ScopedTimer timer("GCMesh::init_deformed");
    const float sqrt8 = std::sqrt(8.0f);
    for (auto f : faces()) {
        int c[3];
        face_corners(f, c);
        const VertexData& a = data(VertexHandle(c[0]));
        const VertexData& b = data(VertexHandle(c[1]));
        const VertexData& d = data(VertexHandle(c[2]));
        const Vector3f u = b.position_original_ - a.position_original_;
        const Vector3f v = d.position_original_ - a.position_original_;
        const Vector3f u1 = b.position_deformed_ - a.position_deformed_;
        const Vector3f v1 = d.position_deformed_ - a.position_deformed_;
        FaceData& fd = data(f);
        fd.normal_deformed_ = RAVLO::cross(u1, v1).normalized();
        // With u, v the original edges and u1, v1 the deformed ones, s2 = |u1|^2|v|^2 -
        // 2(u1.v1)(u.v) + |v1|^2|u|^2. An unchanged right triangle u = (1,0,0), v = (0,1,0) gives
        // s2 = 1 - 0 + 1 = 2 and area 0.5, so stretch = sqrt(2) / (sqrt(8) * 0.5) = 1. The max
        // with 0 keeps rounding from taking a root of a negative value.
        const float s2 = u1.sqrnorm() * v.sqrnorm() - 2.0f * RAVLO::dot(u1, v1) * RAVLO::dot(u, v) +
                         v1.sqrnorm() * u.sqrnorm();
        // A zero-area face has psi 0 anyway; keep its factor finite.
        fd.stretch_ = fd.area_ > 0.0f ? std::sqrt(std::max(s2, 0.0f)) / (sqrt8 * fd.area_) : 0.0f;
    }
    // The layout must match deform: all vertex positions in vertex order, then every face's
    // stretch-scaled normal in face order, the same orders compute_coord uses for coord_v_ and
    // coord_n_.
    deformed_terms_.clear();
    deformed_terms_.reserve(n_vertices() + n_faces());
    for (auto v : vertices()) deformed_terms_.push_back(data(v).position_deformed_);
    for (auto f : faces()) deformed_terms_.push_back(data(f).stretch_ * data(f).normal_deformed_);
}

void GCMesh::compute_coord(GCData& gc_data) const {
    assert(green_faces_.size() == n_faces() && "init_original after the last change of the cage");
    const int nv = static_cast<int>(n_vertices());
    const int nf = static_cast<int>(n_faces());
    const Vector3d eta(gc_data.point_original_);

    // phi is accumulated in double and only narrowed to float once every face has been added.
    std::vector<double> phi(nv, 0.0);
    gc_data.coord_n_.assign(nf, 0.0f);
    int nearest = -1;
    double nearest_sum = HUGE_VAL;
    for (int j = 0; j < nf; ++j) {
        const GreenFace& g = green_faces_[j];
        double t[3], psi, dist;
        g.terms(eta, t, psi, dist);
        // Invalid faces report an infinite sum, so they never win; if every face is invalid,
        // nearest stays -1 and the completion below is skipped.
        if (dist < nearest_sum) {
            nearest_sum = dist;
            nearest = j;
        }
        // A face with any non-finite term contributes nothing: its psi stays 0 and no phi is
        // added.
        if (!(std::isfinite(t[0]) && std::isfinite(t[1]) && std::isfinite(t[2]) && std::isfinite(psi))) continue;
        gc_data.coord_n_[j] = static_cast<float>(psi);
        phi[g.corners_[0]] += t[0];
        phi[g.corners_[1]] += t[1];
        phi[g.corners_[2]] += t[2];
    }

    double sum = 0.0;
    for (double p : phi) sum += p;
    // Written as a negation so that a NaN sum also takes the completion.
    if (!(sum >= 0.5) && nearest >= 0) {
        const GreenFace& g = green_faces_[nearest];
        double k[4];
        if (g.affine(eta, k)) {
            for (int l = 0; l < 3; ++l) phi[g.corners_[l]] += k[l];
            // k[3] goes into psi, where deform multiplies it by stretch times deformed normal. For
            // the undeformed cage the stretch is 1, so a point at distance 2 along the face's
            // normal gets its offset 2n back.
            gc_data.coord_n_[nearest] += static_cast<float>(k[3]);
        }
    }
    gc_data.coord_v_.resize(nv);
    for (int i = 0; i < nv; ++i) gc_data.coord_v_[i] = static_cast<float>(phi[i]);
}

float GCMesh::tri_int(const Vector3d& p, const Vector3d& v1, const Vector3d& v2, const Vector3d& eta) {
    const double pi = 3.141592653589793;
    // a and b span the angle at v1 between the direction to p and the edge; c and d span the angle
    // at p between the directions to v1 and v2.
    const Vector3d a = p - v1, b = v2 - v1;  // angle alpha at v1
    const Vector3d c = v1 - p, d = v2 - p;   // angle beta at p
    const double ab = RAVLO::cross(a, b).sqrnorm();
    // A wedge of zero area (p on the line through v1 and v2, or on a corner) has a zero integral.
    if (!(ab > 1e-12 * a.sqrnorm() * b.sqrnorm())) return 0.0f;
    // atan2 of the cross product's length and the dot product yields alpha in [0, pi] and stays
    // accurate near 0 and pi.
    const double alpha = std::atan2(std::sqrt(ab), RAVLO::dot(a, b));
    const double beta = std::atan2(RAVLO::cross(c, d).length(), RAVLO::dot(c, d));
    // |a x b|^2 / |b|^2 is also the squared distance from p to the line through v1 and v2.
    const double lambda = ab / b.sqrnorm();  // |p - v1|^2 sin^2(alpha)
    const double cc = (p - eta).sqrnorm();
    const double sc = std::sqrt(cc), sl = std::sqrt(lambda);

    float I[2];
    // The antiderivative is evaluated at both bounding angles of the wedge; their difference,
    // corrected by sc * beta, gives the wedge integral.
    const double theta[2] = {pi - alpha, pi - alpha - beta};
    for (int i = 0; i < 2; ++i) {
        const double S = std::sin(theta[i]), C = std::cos(theta[i]);
        const double denomi0 = std::sqrt(lambda + S * S * cc);
        const double denomi1 = (1.0 - C) * (1.0 - C);
        const double denomi2 = cc * (1.0 + C) + lambda + std::sqrt(lambda * lambda + lambda * cc * S * S);
        I[i] = 0.0f;
        if (S == 0.0 || std::isnan(S) || denomi0 == 0.0 || denomi1 == 0.0 || denomi2 == 0.0) continue;
        const double sgn = S < 0.0 ? -1.0 : 1.0;
        const double value =
            -0.5 * sgn *
            (2.0 * sc * std::atan(sc * C / denomi0) +
             sl * std::log((2.0 * sl * S * S / denomi1) * (1.0 - 2.0 * cc * C / denomi2)));
        if (std::isfinite(value)) I[i] = static_cast<float>(value);
    }
    // The constant is -1/(4 pi), the same value as GreenFace::INV_4PI. The absolute value is taken
    // before scaling, so the result is never positive; sc is |p - eta|.
    const double ret = -0.07957747154594767 * std::fabs(double(I[0]) - double(I[1]) - sc * beta);
    return std::isfinite(ret) ? static_cast<float>(ret) : 0.0f;
}

void GCMesh::deform(GCData& gc_data) const {
    assert(gc_data.coord_v_.size() == n_vertices() && "gc_data.coord_v_.size() == n_vertices()");
    assert(gc_data.coord_n_.size() == n_faces() && "gc_data.coord_n_.size() == n_faces()");
    assert(deformed_terms_.size() == n_vertices() + n_faces() && "init_deformed after the last change of the cage");
    const std::size_t nv = gc_data.coord_v_.size(), nf = gc_data.coord_n_.size();
    // Raw pointers and three float accumulators keep the loop to plain multiply-adds over the two
    // contiguous blocks of deformed_terms_.
    const Vector3f* terms = deformed_terms_.data();
    const float* phi = gc_data.coord_v_.data();
    const float* psi = gc_data.coord_n_.data();
    float x = 0.0f, y = 0.0f, z = 0.0f;
    for (std::size_t i = 0; i < nv; ++i) {
        x += phi[i] * terms[i][0];
        y += phi[i] * terms[i][1];
        z += phi[i] * terms[i][2];
    }
    // This skips past the vertex block to the face block, whose entries already include each
    // face's stretch factor.
    terms += nv;
    for (std::size_t j = 0; j < nf; ++j) {
        x += psi[j] * terms[j][0];
        y += psi[j] * terms[j][1];
        z += psi[j] * terms[j][2];
    }
    const Vector3f p(x, y, z);
    gc_data.point_deformed_ = p;
}

void GCMesh::clear_deformed() {
    // stretch_ and deformed_terms_ are left as they are, so init_deformed must run again before
    // the next deform.
    for (auto v : vertices()) data(v).position_deformed_ = RAVLO::Vector3f();
    for (auto f : faces()) data(f).normal_deformed_ = RAVLO::Vector3f();
}
