// The exact point-to-surface distance the tests and the lasso sweep judge placements by: the
// point-to-triangle distance against a dense sampling of the triangle, and the tree's answer against
// every triangle of a mesh.

#include "SourceMeshes.h"
#include "SurfaceDistance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

using surface_distance::V3;

// The distance from p to the nearest of the points of (a, b, c) on a barycentric grid of the given
// steps: at least the exact distance, and within the grid's spacing of it.
double sampled(const V3& p, const V3& a, const V3& b, const V3& c, int steps) {
    double best = HUGE_VAL;
    for (int i = 0; i <= steps; ++i)
        for (int j = 0; i + j <= steps; ++j) {
            const double u = double(i) / steps, v = double(j) / steps;
            best = std::min(best, (p - (a + u * (b - a) + v * (c - a))).length());
        }
    return best;
}

TEST(SurfaceDistance, PointTriangleIsTheNearestPointOfTheTriangleInEveryRegion) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> x(-1.0, 1.0);
    const int steps = 200;
    for (int k = 0; k < 300; ++k) {
        const V3 a(x(rng), x(rng), x(rng)), b(x(rng), x(rng), x(rng));
        // Every fifth triangle degenerate: its third corner on the line through the first two.
        const V3 c = k % 5 == 0 ? a + 0.3 * (b - a) : V3(x(rng), x(rng), x(rng));
        const V3 p(2.0 * x(rng), 2.0 * x(rng), 2.0 * x(rng));
        const double d = surface_distance::point_triangle(p, a, b, c);
        const double s = sampled(p, a, b, c, steps);
        const double spacing = std::max((b - a).length(), std::max((c - a).length(), (c - b).length())) / steps;
        EXPECT_LE(d, s + 1e-12) << k;
        EXPECT_GE(d, s - spacing) << k;
    }
    // On the triangle's plane inside it, and at a corner.
    EXPECT_NEAR(surface_distance::point_triangle(V3(0.2, 0.2, 0.5), V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0)), 0.5, 1e-15);
    EXPECT_NEAR(surface_distance::point_triangle(V3(-3, -4, 0), V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0)), 5.0, 1e-15);
}

TEST(SurfaceDistance, TheTreeFindsTheNearestOfAllTriangles) {
    const MeshSrc sphere = make_icosphere(0.7f, 3);
    const surface_distance::Surface surface(sphere);
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> x(-1.5, 1.5);
    for (int k = 0; k < 200; ++k) {
        const V3 p(x(rng), x(rng), x(rng));
        double brute = HUGE_VAL;
        for (auto f : sphere.faces()) {
            V3 c[3];
            int n = 0;
            for (auto v : sphere.fv_range(f)) c[n++] = V3(sphere.point(v));
            brute = std::min(brute, surface_distance::point_triangle(p, c[0], c[1], c[2]));
        }
        EXPECT_DOUBLE_EQ(surface.distance(p), brute) << k;
    }
    EXPECT_TRUE(std::isinf(surface_distance::Surface(MeshSrc()).distance(V3())));
}

}  // namespace
