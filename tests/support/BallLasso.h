#pragma once
// A lasso without a window: a ball about a point stands in for the stroke. Header-only, so the
// benchmarks can use it as well as the tests.

#include "mesh/LassoPatch.h"
#include "mesh/MeshSrc.h"

#include <RAVLO/Vector.h>

// A corner inside the ball samples 0.25 (one lasso disk), outside 0.
inline LassoSample ball_lasso(const MeshSrc& mesh, const RAVLO::Vector3f& centre, float radius) {
    return [&mesh, centre, radius](MeshSrc::VertexHandle v) {
        return RAVLO::length(mesh.point(v) - centre) < radius ? 0.25f : 0.0f;
    };
}

// The first face around vertex v, where a lasso about v starts.
inline int first_face_of(const MeshSrc& mesh, int v) {
    return mesh.vf_range(MeshSrc::VertexHandle(v)).begin()->idx();
}

// The radius of a ball about vertex seed whose lasso patch has about `vertices` vertices (bisection
// over (0, 2), the normalised mesh's extent); leaves the last patch tried in mesh.patch_.
inline float ball_radius_for_patch_size(MeshSrc& mesh, int seed, std::size_t vertices) {
    const RAVLO::Vector3f centre = mesh.point(MeshSrc::VertexHandle(seed));
    float lo = 0.0f, hi = 2.0f, r = 1.0f;
    for (int i = 0; i < 30; ++i) {
        r = 0.5f * (lo + hi);
        calc_lasso_patch(mesh, first_face_of(mesh, seed), ball_lasso(mesh, centre, r));
        (mesh.patch_.vertices_.size() < vertices ? lo : hi) = r;
    }
    return r;
}
