#pragma once
// Frame arithmetic shared by the exponential maps of both meshes.
//
// Each vertex v reached by a map has a local tangent frame (n, e1, e2): n its normal, e1 a tangent
// direction, e2 = n x e1. Offsets to its neighbours are measured in that frame and turned into the
// seed's frame (seed normal, reference axis) by the rotation of ExpMapFrame::rotation_to_seed.
// Everything here is finite for any finite input, zero vectors included: a zero normal gives a frame
// with e2 = 0, a zero tangent direction gives e1 = e2 = 0, and neither throws.

#include <RAVLO/Matrix.h>
#include <RAVLO/Vector.h>


class ExpMapFrame {
public:
    RAVLO::Vector3f n_;   // the vertex's normal, as given (not normalised)
    RAVLO::Vector3f e1_;  // unit tangent, or zero when the direction it came from had no tangent part
    RAVLO::Vector3f e2_;  // n_ x e1_

    // Below this |unit normal x unit normal| the tipping rotation is skipped: the two tangent planes
    // are the same up to float noise (or opposite, where any tipping axis is as good as another).
    static constexpr float PARALLEL_SINE = 1e-5f;

    ExpMapFrame() = default;
    ExpMapFrame(const RAVLO::Vector3f& n, const RAVLO::Vector3f& e1) : n_(n), e1_(e1), e2_(RAVLO::cross(n, e1)) {}

    // The frame whose e1 is d projected onto the plane of n, normalised.
    static ExpMapFrame toward(const RAVLO::Vector3f& n, const RAVLO::Vector3f& d) {
        return ExpMapFrame(n, tangent_part(n, d).normalize());
    }

    // d minus its component along n (n taken as it is, normally unit).
    static RAVLO::Vector3f tangent_part(const RAVLO::Vector3f& n, const RAVLO::Vector3f& d) {
        return d - n * RAVLO::dot(n, d);
    }

    // Offset of q from the frame's origin p in tangent coordinates (along e1, along e2).
    RAVLO::Vector2f coord(const RAVLO::Vector3f& p, const RAVLO::Vector3f& q) const {
        const RAVLO::Vector3f t = tangent_part(n_, q - p);
        return RAVLO::Vector2f(RAVLO::dot(t, e1_), RAVLO::dot(t, e2_));
    }

    // Rotation that turns this frame's tangent coordinates into the seed frame's: e1 is tipped from
    // this plane onto the seed plane, then t is the signed angle from axis to the tipped e1 about
    // seed_normal, and the result is [[cos t, -sin t], [sin t, cos t]]. axis: unit, tangent to the seed.
    RAVLO::Matrix2f rotation_to_seed(const RAVLO::Vector3f& seed_normal, const RAVLO::Vector3f& axis) const;

    // The seed's reference direction: axis projected onto the plane of n and normalised. A projection
    // of length 0 (axis zero or parallel to n) is replaced by random components in [0, 1] from
    // std::rand, projected again, until one has a length.
    static RAVLO::Vector3f reference_axis(const RAVLO::Vector3f& axis, const RAVLO::Vector3f& n);
};
