// The exponential map's front over one-rings with a coverage test, as the target map runs it; the
// source exponential map: analytic references on a plane and a sphere, the queue order, the
// scaling, reversed faces, the fallback axis, its output, and finite results on degenerate input.

#include "OutputCapture.h"
#include "SourceMeshes.h"

#include "mesh/ExpMapFrame.h"
#include "mesh/ExpMapFront.h"
#include "mesh/MeshSrc.h"

#include <RAVLO/Matrix.h>
#include <RAVLO/Vector.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

using RAVLO::Vector2f;
using RAVLO::Vector3f;
typedef MeshSrc::VertexHandle VH;

namespace {

const float PI_F = 3.14159265358979f;

// Runs the map with output captured; returns its result.
bool run_map(MeshSrc& mesh, float threshold = 0.2f, int grow = 3, std::string* out = nullptr) {
    bool ok = false;
    const std::string text = captured_stdout([&] { ok = mesh.compute_expmap(threshold, grow); });
    if (out) *out = text;
    return ok;
}

Vector2f raw_uv(const MeshSrc& mesh, int v) {
    return (mesh.data(VH(v)).uv_ - Vector2f(0.5f, 0.5f)) / mesh.uv_scale_;
}

bool finite(const Vector2f& p) { return std::isfinite(p[0]) && std::isfinite(p[1]); }

void expect_scaled_square(const MeshSrc& mesh) {
    float largest = 0.0f;
    for (int v : mesh.patch_.vertices_) {
        const Vector2f uv = mesh.data(VH(v)).uv_;
        for (int k = 0; k < 2; ++k) {
            EXPECT_GE(uv[k], 0.05f - 1e-6f);
            EXPECT_LE(uv[k], 0.95f + 1e-6f);
            largest = std::max(largest, std::fabs(uv[k] - 0.5f));
        }
    }
    EXPECT_NEAR(largest, 0.45f, 1e-6f);
    EXPECT_EQ(mesh.data(VH(mesh.seed_vertex_)).uv_, Vector2f(0.5f, 0.5f));
}

Vector3f rotate(const Vector3f& v, Vector3f axis, float angle) { return RAVLO::rotation_matrix(axis, angle) * v; }

// ---------------------------------------------------------------------------------------------
// Frame arithmetic

struct RotationCase {
    const char* name;
    Vector3f n;            // the vertex's normal
    Vector3f seed_normal;  // unit
    Vector3f e1;           // the vertex's tangent direction
    float expected_t;      // signed angle from the axis (1, 0, 0) to the tipped e1, about seed_normal
};

class RotationToSeed : public ::testing::TestWithParam<RotationCase> {};

// Equal or nearly equal normals tip nothing; tipped planes rotate e1 with them; opposite and zero
// normals give a finite rotation instead of NaN or an exception.
TEST_P(RotationToSeed, GivesTheSignedAngleOfTheTippedDirection) {
    const RotationCase& c = GetParam();
    const Vector3f axis(1, 0, 0);
    RAVLO::Matrix2f r;
    ASSERT_NO_THROW(r = ExpMapFrame(c.n, c.e1).rotation_to_seed(c.seed_normal, axis));
    for (float e : r.data_) ASSERT_TRUE(std::isfinite(e));
    EXPECT_NEAR(r(0, 0), std::cos(c.expected_t), 1e-5f);
    EXPECT_NEAR(r(1, 0), std::sin(c.expected_t), 1e-5f);
    EXPECT_EQ(r(0, 1), -r(1, 0));
    EXPECT_EQ(r(1, 1), r(0, 0));
}

const float S = std::sqrt(0.5f);
INSTANTIATE_TEST_SUITE_P(
    Frames, RotationToSeed,
    ::testing::Values(
        RotationCase{"EqualNormals", {0, 0, 1}, {0, 0, 1}, {0, 1, 0}, PI_F / 2},
        RotationCase{"EqualNormalsNegativeAngle", {0, 0, 1}, {0, 0, 1}, {S, -S, 0}, -PI_F / 4},
        // The float angle between these is not 0 while their cross product is (below PARALLEL_SINE).
        RotationCase{"NearlyEqualNormals", {1e-7f, 0, 1}, {0, 0, 1}, {0, 1, 0}, PI_F / 2},
        RotationCase{"UnnormalisedEqualNormals", {0, 0, 3}, {0, 0, 1}, {-1, 0, 0}, PI_F},
        // Tipped about x by 90 degrees: e1 = (0, 0, -1) in the plane of n = (0, 1, 0) lands on (0, 1, 0).
        RotationCase{"QuarterTurnTip", {0, 1, 0}, {0, 0, 1}, {0, 0, -1}, PI_F / 2},
        RotationCase{"TipAlongTheAxisLeavesE1", {0, S, S}, {0, 0, 1}, {1, 0, 0}, 0.0f},
        RotationCase{"OppositeNormals", {0, 0, -1}, {0, 0, 1}, {0, 1, 0}, PI_F / 2},
        RotationCase{"ZeroNormal", {0, 0, 0}, {0, 0, 1}, {0, 1, 0}, PI_F / 2},
        RotationCase{"ZeroDirection", {0, 0, 1}, {0, 0, 1}, {0, 0, 0}, 0.0f}),
    [](const ::testing::TestParamInfo<RotationCase>& i) { return std::string(i.param.name); });

TEST(ExpMapFrame, FrameFromADirectionProjectsAndNormalises) {
    const ExpMapFrame f = ExpMapFrame::toward(Vector3f(0, 0, 1), Vector3f(2, 0, 5));
    EXPECT_EQ(f.e1_, Vector3f(1, 0, 0));
    EXPECT_EQ(f.e2_, Vector3f(0, 1, 0));
    EXPECT_EQ(f.coord(Vector3f(1, 1, 1), Vector3f(4, -1, 7)), Vector2f(3, -2));
    // A direction along the normal has no tangent part: e1 = e2 = 0 and every offset maps to 0.
    const ExpMapFrame g = ExpMapFrame::toward(Vector3f(0, 0, 1), Vector3f(0, 0, 2));
    EXPECT_EQ(g.e1_, Vector3f());
    EXPECT_EQ(g.coord(Vector3f(), Vector3f(1, 2, 3)), Vector2f());
}

// An axis with no tangent part is replaced by random components in [0, 1] (std::rand / RAND_MAX),
// projected and normalised.
TEST(ExpMapFrame, AxisParallelToTheNormalBecomesARandomTangent) {
    const Vector3f n = Vector3f(1, 2, 2) / 3.0f;
    for (const Vector3f& axis : {n * 5.0f, Vector3f()}) {
        std::srand(7);
        Vector3f c;
        for (int i = 0; i < 3; ++i) c[i] = static_cast<float>(std::rand() * 1.0 / RAND_MAX);
        std::srand(7);
        const Vector3f a = ExpMapFrame::reference_axis(axis, n);
        EXPECT_NEAR(RAVLO::length(a), 1.0f, 1e-6f);
        EXPECT_NEAR(RAVLO::dot(a, n), 0.0f, 1e-6f);
        const Vector3f expected = (c - n * RAVLO::dot(n, c)).normalized();
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], expected[k], 1e-6f);
    }
    EXPECT_EQ(ExpMapFrame::reference_axis(Vector3f(3, 0, 4), Vector3f(0, 0, 1)), Vector3f(1, 0, 0));
}

// ---------------------------------------------------------------------------------------------
// Planar patches: the map is an isometry onto the plane's coordinates along axis and n x axis.

struct PlaneCase {
    const char* name;
    float jitter;       // random offset of each grid vertex, in grid spacings
    float tilt;         // the plane is turned by this about (1, 1, 0)
    float normal_noise; // random per-vertex perturbation of the normals (nearly equal normals)
    Vector3f axis;      // the reference axis before projection
    int knn;
};

class PlanarMap : public ::testing::TestWithParam<PlaneCase> {};

TEST_P(PlanarMap, RawCoordinatesArePlanarCoordinates) {
    const PlaneCase& c = GetParam();
    const int n = 16;
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> jit(-c.jitter, c.jitter);
    const Vector3f tilt_axis(1, 1, 0);
    MeshSrc mesh = make_grid_mesh(n, n, [&](int i, int j) {
        return rotate(Vector3f(i + jit(rng), j + jit(rng), 0.0f) * 0.1f, tilt_axis, c.tilt) + Vector3f(0.3f, -0.2f, 0.1f);
    });
    const Vector3f normal = rotate(Vector3f(0, 0, 1), tilt_axis, c.tilt);
    set_patch_faces(mesh, [](MeshSrc::FaceHandle) { return true; });
    mesh.compute_neighbor(c.knn);
    std::uniform_real_distribution<float> noise(-c.normal_noise, c.normal_noise);
    for (int v : mesh.patch_.vertices_)
        mesh.data(VH(v)).normal_ = (normal + Vector3f(noise(rng), noise(rng), noise(rng))).normalized();
    const int seed = (n / 2) * (n + 1) + n / 2;
    mesh.seed_vertex_ = seed;
    mesh.data(VH(seed)).normal_ = normal;
    mesh.axis_ = c.axis;

    std::srand(11);
    ASSERT_TRUE(run_map(mesh));
    // The axis becomes the unit tangent of the given one, or a random unit tangent when the given
    // one has no tangent part.
    const Vector3f a = mesh.axis_, b = RAVLO::cross(normal, a);
    EXPECT_NEAR(RAVLO::length(a), 1.0f, 1e-6f);
    EXPECT_NEAR(RAVLO::dot(a, normal), 0.0f, 1e-6f);
    const Vector3f tangent = c.axis - normal * RAVLO::dot(normal, c.axis);
    if (RAVLO::length(tangent) > 0.0f) {
        EXPECT_NEAR(RAVLO::dot(a, tangent.normalized()), 1.0f, 1e-6f);
    }
    EXPECT_EQ(mesh.seed_normal_, normal);
    const Vector3f ps = mesh.point(VH(seed));
    float worst = 0.0f;
    for (int v : mesh.patch_.vertices_) {
        const Vector3f d = mesh.point(VH(v)) - ps;
        const Vector2f expected(RAVLO::dot(d, a), RAVLO::dot(d, b));
        worst = std::max(worst, RAVLO::length(raw_uv(mesh, v) - expected));
        EXPECT_TRUE(mesh.data(VH(v)).finalized_);
    }
    // The grid is about 1.6 across: float rounding only.
    EXPECT_LT(worst, 2e-6f);
    expect_scaled_square(mesh);

    // The kd-tree holds the final coordinates in list order; a second run gives the same result.
    ASSERT_EQ(mesh.patch_.kdtree_.points_.size(), mesh.patch_.vertices_.size());
    EXPECT_NE(mesh.patch_.kdtree_.tree_, nullptr);
    std::vector<Vector2f> first;
    for (std::size_t i = 0; i < mesh.patch_.vertices_.size(); ++i) {
        const Vector2f uv = mesh.data(VH(mesh.patch_.vertices_[i])).uv_;
        EXPECT_EQ(mesh.patch_.kdtree_.points_[i], RAVLO::Vector2d(uv));
        first.push_back(uv);
    }
    mesh.axis_ = c.axis;
    std::srand(11);
    ASSERT_TRUE(run_map(mesh));
    for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(mesh.data(VH(mesh.patch_.vertices_[i])).uv_, first[i]);
}

INSTANTIATE_TEST_SUITE_P(
    Plane, PlanarMap,
    ::testing::Values(PlaneCase{"Grid", 0.0f, 0.0f, 0.0f, {1, 0, 0}, 6},
                      PlaneCase{"JitteredTilted", 0.3f, 0.7f, 0.0f, {0.2f, 1, 0.5f}, 6},
                      PlaneCase{"NearlyEqualNormals", 0.3f, 0.7f, 2e-7f, {1, 1, 1}, 6},
                      PlaneCase{"SparseGraph", 0.2f, 1.9f, 0.0f, {0, 0, 1}, 3},
                      PlaneCase{"DenseGraph", 0.2f, -0.4f, 0.0f, {-1, 0.5f, 0}, 12},
                      PlaneCase{"AxisAlongTheNormal", 0.2f, 0.0f, 0.0f, {0, 0, -2}, 6}),
    [](const ::testing::TestParamInfo<PlaneCase>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------------------------
// Sphere caps: against the exact geodesic polar coordinates about the seed.

// Largest |raw uv - exact| over the cap's geodesic radius.
float map_sphere_cap(int subdivisions, float cap_angle, int knn) {
    MeshSrc mesh = make_icosphere(1.0f, subdivisions);
    // Seed: the vertex nearest to a direction that is not special for the icosahedron.
    const Vector3f dir = Vector3f(0.3f, 0.5f, 0.8f).normalized();
    int seed = 0;
    for (auto v : mesh.vertices())
        if (RAVLO::dot(mesh.point(v), dir) > RAVLO::dot(mesh.point(VH(seed)), dir)) seed = v.idx();
    const Vector3f ns = mesh.point(VH(seed)).normalized();
    const float cos_cap = std::cos(cap_angle);
    set_patch_faces(mesh, [&](MeshSrc::FaceHandle f) {
        for (auto v : mesh.fv_range(f))
            if (RAVLO::dot(mesh.point(v).normalized(), ns) < cos_cap) return false;
        return true;
    });
    mesh.compute_neighbor(knn);
    for (int v : mesh.patch_.vertices_) mesh.data(VH(v)).normal_ = mesh.point(VH(v)).normalized();
    mesh.seed_vertex_ = seed;
    mesh.axis_ = Vector3f(0, 0, 1);
    EXPECT_TRUE(run_map(mesh));
    expect_scaled_square(mesh);

    const Vector3f a = mesh.axis_, b = RAVLO::cross(ns, a);
    float worst = 0.0f;
    for (int v : mesh.patch_.vertices_) {
        const Vector3f np = mesh.point(VH(v)).normalized();
        const float geodesic = std::acos(std::min(1.0f, RAVLO::dot(np, ns)));
        const Vector3f t = np - ns * RAVLO::dot(ns, np);
        const float phi = std::atan2(RAVLO::dot(t, b), RAVLO::dot(t, a));
        const Vector2f exact = v == seed ? Vector2f() : Vector2f(std::cos(phi), std::sin(phi)) * geodesic;
        const float e = RAVLO::length(raw_uv(mesh, v) - exact) / cap_angle;
        worst = std::max(worst, e);
    }
    return worst;
}

class SphereCapMap : public ::testing::TestWithParam<float> {};

// Observed: the largest error is about 0.037 theta^2 of the cap's geodesic radius theta (0.12% at 10
// degrees, 1% at 30, 4% at 60, 7% at 80), the same at 2.5k, 10k and 40k sphere vertices: the map's
// own third-order error in the radius, not the mesh's.
TEST_P(SphereCapMap, MatchesGeodesicPolarCoordinates) {
    const float theta = GetParam() * PI_F / 180.0f;
    EXPECT_LT(map_sphere_cap(5, theta, 6), 0.05f * theta * theta);
}

INSTANTIATE_TEST_SUITE_P(Sphere, SphereCapMap, ::testing::Values(10.0f, 30.0f, 60.0f, 80.0f),
                         [](const ::testing::TestParamInfo<float>& i) {
                             return "Cap" + std::to_string(static_cast<int>(i.param)) + "Degrees";
                         });

// ---------------------------------------------------------------------------------------------
// The front over mesh one-rings with a coverage test (the target map's use)

// A flat grid walked along its one-rings with every offset scaled by `scale`; a vertex expands only
// while its coordinates lie within `covered` of (0.5, 0.5).
struct OneRingMap {
    const MeshSrc& mesh;
    float scale;
    float covered;
    int seed;
    Vector3f axis = Vector3f(1, 0, 0);

    Vector3f position(int k) const { return mesh.point(VH(k)); }
    template <class F>
    void for_each_neighbor(int k, F f) const {
        for (auto u : mesh.vv_range(VH(k))) f(u.idx());
    }
    bool expands(int, const ExpMapNode& node) const {
        return RAVLO::length(node.uv - Vector2f(0.5f, 0.5f)) < covered;
    }
    ExpMapFrame frame(int k) const {
        if (k == seed) return ExpMapFrame(Vector3f(0, 0, 1), axis);
        const VH first = mesh.to_vertex_handle(mesh.halfedge_handle(VH(k)));
        return ExpMapFrame::toward(Vector3f(0, 0, 1), mesh.point(first) - mesh.point(VH(k)));
    }
    RAVLO::Matrix2f frame_rotation(int k) const {
        return k == seed ? RAVLO::Matrix2f::identity() : frame(k).rotation_to_seed(Vector3f(0, 0, 1), axis);
    }
    Vector2f local_coord(int k, int u) const { return scale * frame(k).coord(position(k), position(u)); }
};

// The seed keeps the coordinates it is given, every vertex reached has the planar ones scaled about
// them, and the front stops where the coverage ends: a vertex is final exactly when it is the seed or
// a neighbour of a covered final vertex, and only covered vertices pass their predictions on.
TEST(ExpMapFrontOneRings, StopsAtTheCoverageAndKeepsThePlanarCoordinates) {
    const MeshSrc mesh = make_flat_grid(20, 20, 0.05f);
    const int seed = 10 * 21 + 10;
    const Vector2f seed_uv(0.5f, 0.5f);
    OneRingMap map{mesh, 2.0f, 0.3f, seed};
    ExpMapFront<OneRingMap> front(map, mesh.n_vertices());
    front.seed(seed, seed_uv);
    front.run();

    const Vector3f origin = mesh.point(VH(seed));
    int final_count = 0, outside_final = 0;
    for (auto v : mesh.vertices()) {
        const ExpMapNode& node = front.nodes_[v.idx()];
        bool fed = v.idx() == seed;  // a covered final neighbour passed its prediction on
        for (auto u : mesh.vv_range(v)) {
            const ExpMapNode& n = front.nodes_[u.idx()];
            fed = fed || (n.finalized && map.expands(u.idx(), n));
        }
        EXPECT_EQ(node.finalized, fed) << v.idx();
        if (!node.finalized) {
            EXPECT_EQ(node.distance, FLT_MAX);
            continue;
        }
        ++final_count;
        outside_final += !map.expands(v.idx(), node);
        const Vector3f d = mesh.point(v) - origin;
        EXPECT_LT(RAVLO::length(node.uv - (seed_uv + 2.0f * Vector2f(d[0], d[1]))), 1e-5f) << v.idx();
    }
    EXPECT_EQ(front.nodes_[seed].uv, seed_uv);
    EXPECT_GT(outside_final, 0);                         // the ring past the coverage is final but stopped
    EXPECT_LT(final_count, int(mesh.n_vertices()) / 2);  // the grid reaches well past it
}

// ---------------------------------------------------------------------------------------------
// Queue order, unreached vertices, degenerate input

// Seed 0 at the origin and two vertices at distance 1 from it, joined to each other: the one
// expanded first is predicted by the seed alone, which is exact in the plane; the other also gets
// the first one's prediction, measured in its tilted plane, and is off.
class QueueTies : public ::testing::TestWithParam<bool> {};

TEST_P(QueueTies, LargerHandleExpandsFirst) {
    const bool swapped = GetParam();
    MeshSrc mesh;
    const Vector3f px(1, 0, 0), py(0, 1, 0);
    mesh.add_vertex(Vector3f());
    mesh.add_vertex(swapped ? py : px);
    mesh.add_vertex(swapped ? px : py);
    if (swapped)
        mesh.add_face(VH(0), VH(2), VH(1));
    else
        mesh.add_face(VH(0), VH(1), VH(2));
    mesh.request_face_normals();
    mesh.update_face_normals();
    set_patch_faces(mesh, [](MeshSrc::FaceHandle) { return true; });
    mesh.data(VH(0)).neighbors_ = {1, 2};
    mesh.data(VH(1)).neighbors_ = {0, 2};
    mesh.data(VH(2)).neighbors_ = {0, 1};
    mesh.data(VH(0)).normal_ = Vector3f(0, 0, 1);
    mesh.data(VH(1)).normal_ = Vector3f(0.4f, 0.3f, 1).normalized();
    mesh.data(VH(2)).normal_ = Vector3f(-0.3f, 0.4f, 1).normalized();
    mesh.seed_vertex_ = 0;
    mesh.axis_ = Vector3f(1, 0, 0);
    ASSERT_TRUE(run_map(mesh));

    auto planar = [&](int v) { const Vector3f p = mesh.point(VH(v)); return Vector2f(p[0], p[1]); };
    EXPECT_LT(RAVLO::length(raw_uv(mesh, 2) - planar(2)), 1e-6f);
    EXPECT_GT(RAVLO::length(raw_uv(mesh, 1) - planar(1)), 1e-3f);
    EXPECT_EQ(mesh.data(VH(1)).distance_, 1.0f);
    EXPECT_EQ(mesh.data(VH(2)).distance_, 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Order, QueueTies, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Swapped" : "Plain"; });

// A flat 6 x 6 grid, every face in the patch, normal_ +z, the graph over 6 neighbours; seed in the
// middle.
MeshSrc flat_patch() {
    MeshSrc mesh = make_flat_grid(6, 6, 0.1f);
    set_patch_faces(mesh, [](MeshSrc::FaceHandle) { return true; });
    mesh.compute_neighbor(6);
    for (int v : mesh.patch_.vertices_) mesh.data(VH(v)).normal_ = Vector3f(0, 0, 1);
    mesh.seed_vertex_ = 3 * 7 + 3;
    mesh.axis_ = Vector3f(1, 0, 0);
    return mesh;
}

void unlink(MeshSrc& mesh, int v) {
    for (auto u : mesh.vertices()) {
        auto& n = mesh.data(u).neighbors_;
        n.erase(std::remove(n.begin(), n.end(), v), n.end());
    }
    mesh.data(VH(v)).neighbors_.clear();
}

struct UnreachedCase {
    const char* name;
    int unreached;  // the vertex that no chain of graph links inside the patch joins to the seed
    bool through_outside;  // joined only through a vertex outside the patch
};

class UnreachedVertex : public ::testing::TestWithParam<UnreachedCase> {};

// The graph leaves the vertex out, the mesh's edges join it: it is mapped from its mesh neighbours,
// which on a plane is exact, and the step succeeds.
TEST_P(UnreachedVertex, IsReachedAlongMeshEdges) {
    const UnreachedCase& c = GetParam();
    MeshSrc mesh = flat_patch();
    unlink(mesh, c.unreached);
    if (c.through_outside) {
        // Vertex 0 leaves the patch (its only face goes); the unreached corner links to it alone.
        set_patch_faces(mesh, [](MeshSrc::FaceHandle f) { return f.idx() != 0 && f.idx() != 1; });
        ASSERT_FALSE(mesh.data(VH(0)).paramed_);
        unlink(mesh, 0);
        mesh.data(VH(0)).neighbors_ = {1, c.unreached};
        mesh.data(VH(1)).neighbors_.insert(mesh.data(VH(1)).neighbors_.begin(), 0);
        mesh.data(VH(c.unreached)).neighbors_ = {0};
    }
    std::string out;
    EXPECT_TRUE(run_map(mesh, 0.2f, 3, &out));
    EXPECT_THAT(out, ::testing::Not(::testing::HasSubstr("does not reach")));
    const Vector3f seed = mesh.point(VH(mesh.seed_vertex_));
    for (int v : mesh.patch_.vertices_) {
        const Vector3f p = mesh.point(VH(v)) - seed;
        EXPECT_TRUE(mesh.data(VH(v)).finalized_) << v;
        EXPECT_LT(RAVLO::length(raw_uv(mesh, v) - Vector2f(p[0], p[1])), 1e-5f) << v;
    }
    EXPECT_EQ(mesh.patch_.kdtree_.points_.size(), mesh.patch_.vertices_.size());
}

INSTANTIATE_TEST_SUITE_P(Reach, UnreachedVertex,
                         ::testing::Values(UnreachedCase{"NoGraphLink", 48, false},
                                           UnreachedCase{"OnlyThroughAVertexOutside", 7, true}),
                         [](const ::testing::TestParamInfo<UnreachedCase>& i) { return std::string(i.param.name); });

// Two vertices cut off from everything but each other: each is reached along the mesh's edges, and a
// neighbour that is both a graph and a mesh neighbour weighs in once (inverse distance).
TEST(UnreachedPair, EachNeighbourCountsOnce) {
    MeshSrc mesh = flat_patch();
    unlink(mesh, 47);
    unlink(mesh, 48);
    mesh.data(VH(47)).neighbors_ = {48};
    mesh.data(VH(48)).neighbors_ = {47};
    ASSERT_TRUE(run_map(mesh));
    for (int v : {47, 48}) {
        std::set<int> around(mesh.data(VH(v)).neighbors_.begin(), mesh.data(VH(v)).neighbors_.end());
        for (auto u : mesh.vv_range(VH(v))) around.insert(u.idx());
        double bound = 0.0;
        for (int u : around) bound += 1.0 / RAVLO::length(mesh.point(VH(u)) - mesh.point(VH(v)));
        EXPECT_LE(mesh.data(VH(v)).weight_sum_, 1.0001 * bound) << v;
    }
}

// Patch lists in two pieces that share no edge or vertex and lie too far apart for a graph link
// (the columns x = 0.2 and 0.3 are left out): the far piece cannot be placed, stays unfinalized at the seed's spot, and the step fails saying so.
TEST(UnreachedPiece, FailsTheStepAndStaysFinite) {
    MeshSrc mesh = flat_patch();
    set_patch_faces(mesh, [&](MeshSrc::FaceHandle f) {
        bool left = true, right = true;
        for (auto v : mesh.fv_range(f)) {
            left = left && mesh.point(v)[0] < 0.15f;
            right = right && mesh.point(v)[0] > 0.35f;
        }
        return left || right;
    });
    mesh.seed_vertex_ = 3 * 7 + 1;
    ASSERT_TRUE(mesh.data(VH(mesh.seed_vertex_)).paramed_);
    int far = 0;
    for (int v : mesh.patch_.vertices_) far += mesh.point(VH(v))[0] > 0.35f;
    ASSERT_GT(far, 0);

    std::string out;
    EXPECT_FALSE(run_map(mesh, 0.2f, 3, &out));
    EXPECT_THAT(out, ::testing::HasSubstr("The map does not reach " + std::to_string(far) + " of the " +
                                          std::to_string(mesh.patch_.vertices_.size()) +
                                          " patch vertices from the seed.\n"));
    for (int v : mesh.patch_.vertices_) {
        const auto& r = mesh.data(VH(v));
        EXPECT_TRUE(finite(r.uv_));
        EXPECT_EQ(r.finalized_, mesh.point(VH(v))[0] < 0.15f) << v;
        if (!r.finalized_) {
            EXPECT_EQ(r.distance_, FLT_MAX);
            EXPECT_EQ(r.uv_, Vector2f(0.5f, 0.5f));
        }
    }
}

struct DegenerateCase {
    const char* name;
    std::function<void(MeshSrc&)> spoil;
    bool expected;  // the step's result
};

class DegenerateGeometry : public ::testing::TestWithParam<DegenerateCase> {};

TEST_P(DegenerateGeometry, GivesFiniteCoordinatesWithoutThrowing) {
    const DegenerateCase& c = GetParam();
    MeshSrc mesh = flat_patch();
    c.spoil(mesh);
    bool ok = false;
    ASSERT_NO_THROW(ok = run_map(mesh));
    EXPECT_EQ(ok, c.expected);
    EXPECT_TRUE(std::isfinite(mesh.uv_scale_));
    for (int v : mesh.patch_.vertices_) EXPECT_TRUE(finite(mesh.data(VH(v)).uv_)) << v;
    EXPECT_TRUE(std::isfinite(mesh.axis_[0]) && std::isfinite(mesh.axis_[1]) && std::isfinite(mesh.axis_[2]));
}

INSTANTIATE_TEST_SUITE_P(
    Degenerate, DegenerateGeometry,
    ::testing::Values(
        DegenerateCase{"ZeroNormal", [](MeshSrc& m) { m.data(VH(10)).normal_ = Vector3f(); }, true},
        DegenerateCase{"ZeroSeedNormal", [](MeshSrc& m) { m.data(VH(m.seed_vertex_)).normal_ = Vector3f(); }, true},
        DegenerateCase{"OppositeNormal", [](MeshSrc& m) { m.data(VH(10)).normal_ = Vector3f(0, 0, -1); }, true},
        // Vertex 1 onto vertex 0, its smallest neighbour: a zero step and a zero tangent direction.
        DegenerateCase{"CoincidentNeighbours",
                       [](MeshSrc& m) {
                           m.set_point(VH(1), m.point(VH(0)));
                           m.compute_neighbor(6);
                       },
                       true},
        DegenerateCase{"SeedWithoutGraphLinks", [](MeshSrc& m) { unlink(m, m.seed_vertex_); }, true},
        DegenerateCase{"AllAtTheSeed",
                       [](MeshSrc& m) {
                           for (auto v : m.vertices()) m.set_point(v, Vector3f(0.1f, 0.2f, 0.3f));
                       },
                       false}),
    [](const ::testing::TestParamInfo<DegenerateCase>& i) { return std::string(i.param.name); });

// On a plane every local frame differs from the seed's by a turn about the normal only, so
// frame_rotation(v) local_coord(v, u) is u - v in the seed frame for any v, u.
TEST(ExpMap, LocalFramesTurnIntoTheSeedFrame) {
    MeshSrc mesh = flat_patch();
    for (auto v : mesh.vertices())
        mesh.set_point(v, Vector3f(mesh.point(v)[0] + 0.01f * (v.idx() % 3), mesh.point(v)[1] - 0.02f * (v.idx() % 5), 0));
    mesh.compute_neighbor(6);
    mesh.seed_normal_ = Vector3f(0, 0, 1);
    mesh.axis_ = Vector3f(0.6f, 0.8f, 0);
    const Vector3f b = RAVLO::cross(mesh.seed_normal_, mesh.axis_);
    EXPECT_EQ(mesh.frame_rotation(VH(mesh.seed_vertex_)), RAVLO::Matrix2f::identity());
    for (auto v : mesh.vertices()) {
        // The frame's first direction is the one to the smallest-handle neighbour (the axis at the seed).
        const int f = mesh.data(v).neighbors_.front();
        const Vector2f to_f = mesh.local_coord(v, VH(f));
        if (v.idx() != mesh.seed_vertex_) {
            EXPECT_NEAR(to_f[1], 0.0f, 1e-6f);
            EXPECT_GT(to_f[0], 0.0f);
        }
        for (int u : mesh.data(v).neighbors_) {
            const Vector3f d = mesh.point(VH(u)) - mesh.point(v);
            const Vector2f got = mesh.frame_rotation(v) * mesh.local_coord(v, VH(u));
            EXPECT_NEAR(got[0], RAVLO::dot(d, mesh.axis_), 1e-6f);
            EXPECT_NEAR(got[1], RAVLO::dot(d, b), 1e-6f);
        }
    }
}

TEST(ExpMap, SeedOutsideThePatchDoesNothing) {
    MeshSrc mesh = flat_patch();
    set_patch_faces(mesh, [](MeshSrc::FaceHandle f) { return f.idx() != 0 && f.idx() != 1; });
    mesh.seed_vertex_ = 0;
    std::string out;
    EXPECT_FALSE(run_map(mesh, 0.2f, 3, &out));
    EXPECT_EQ(out, "The seed is not a vertex of the patch: no map.\n");
    EXPECT_FALSE(mesh.data(VH(10)).finalized_);
}

TEST(ExpMap, PrintsTheCountsAndAMillisecondReport) {
    MeshSrc mesh = flat_patch();
    std::string out;
    ASSERT_TRUE(run_map(mesh, 0.2f, 3, &out));
    EXPECT_THAT(out, ::testing::MatchesRegex("72 faces, 49 vertices, 120 edges\n"
                                             "\\[MeshSrc::compute_expmap \\| expmap_core:[0-9]+msec, "
                                             "others:[0-9]+msec, total:[0-9]+msec\\]\n"));
}

// ---------------------------------------------------------------------------------------------
// Reversed faces

struct ThresholdCase {
    const char* name;
    Vector3f corner_normals[3];
    int threshold_step;  // threshold = the face's dot moved this many floats up (0: equal)
    float threshold;     // used instead when threshold_step is below -1000
    bool expected;
};

class ReversedThreshold : public ::testing::TestWithParam<ThresholdCase> {};

TEST_P(ReversedThreshold, MarksFacesBelowTheThreshold) {
    const ThresholdCase& c = GetParam();
    MeshSrc mesh = make_flat_grid(1, 1);
    set_patch_faces(mesh, [](MeshSrc::FaceHandle f) { return f.idx() == 0; });
    int k = 0;
    for (auto v : mesh.fv_range(MeshSrc::FaceHandle(0))) mesh.data(v).normal_ = c.corner_normals[k++];
    Vector3f s = c.corner_normals[0] + c.corner_normals[1] + c.corner_normals[2];
    float threshold = c.threshold;
    if (c.threshold_step > -1000) {
        threshold = RAVLO::dot(mesh.normal(MeshSrc::FaceHandle(0)), s / RAVLO::length(s));
        for (int i = 0; i < c.threshold_step; ++i) threshold = std::nextafter(threshold, 2.0f);
    }
    mesh.mark_reversed_faces(threshold, 0);
    EXPECT_EQ(mesh.data(MeshSrc::FaceHandle(0)).reversed_, c.expected);
}

const Vector3f TILT = Vector3f(0.8f, 0.0f, 0.6f);
INSTANTIATE_TEST_SUITE_P(
    Reversed, ReversedThreshold,
    ::testing::Values(ThresholdCase{"Agreeing", {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}, -2000, 0.2f, false},
                      ThresholdCase{"DotEqualToThreshold", {TILT, TILT, TILT}, 0, 0.0f, false},
                      ThresholdCase{"DotJustBelowThreshold", {TILT, TILT, TILT}, 1, 0.0f, true},
                      ThresholdCase{"Opposing", {{0, 0, -1}, {0, 0, -1}, {0, 0, 1}}, -2000, 0.2f, true},
                      ThresholdCase{"CornersCancelOut", {{1, 0, 0}, {-1, 0, 0}, {0, 0, 0}}, -2000, 0.2f, false}),
    [](const ::testing::TestParamInfo<ThresholdCase>& i) { return std::string(i.param.name); });

struct GrowthCase {
    const char* name;
    int grow_iter;
    int patch_first, patch_last;  // positions along the strip's chain of faces
};

class ReversedGrowth : public ::testing::TestWithParam<GrowthCase> {};

// A strip one quad high: its faces form a chain, position 2i holds face 2i + 1 and position 2i + 1
// face 2i. Flipping the normal_ of the two lower corners of quad 5 reverses face 10 (position 11)
// alone; each growth step then marks one more face on either side, and faces outside the patch are
// marked one deep at most and never cleared.
TEST_P(ReversedGrowth, SpreadsRingsThroughPatchFaces) {
    const GrowthCase& c = GetParam();
    const int quads = 12;
    MeshSrc mesh = make_flat_grid(quads, 1, 0.1f);
    auto position = [](int f) { return f % 2 ? f - 1 : f + 1; };
    set_patch_faces(mesh, [&](MeshSrc::FaceHandle f) {
        return position(f.idx()) >= c.patch_first && position(f.idx()) <= c.patch_last;
    });
    mesh.compute_neighbor(6);
    for (int v : mesh.patch_.vertices_) mesh.data(VH(v)).normal_ = Vector3f(0, 0, 1);
    mesh.data(VH(5)).normal_ = mesh.data(VH(6)).normal_ = Vector3f(0, 0, -1);
    const int stale = position(0) < c.patch_first ? 0 : 2 * quads - 2;  // a face outside, marked before
    mesh.data(MeshSrc::FaceHandle(stale)).reversed_ = true;
    mesh.seed_vertex_ = 5;
    mesh.axis_ = Vector3f(1, 0, 0);
    run_map(mesh, 0.2f, c.grow_iter);

    const int r = position(10);
    const int lo = std::max(r - c.grow_iter, c.patch_first - 1), hi = std::min(r + c.grow_iter, c.patch_last + 1);
    for (auto f : mesh.faces()) {
        const int p = position(f.idx());
        EXPECT_EQ(mesh.data(f).reversed_, (p >= lo && p <= hi) || f.idx() == stale) << "face " << f.idx();
    }
}

INSTANTIATE_TEST_SUITE_P(Reversed, ReversedGrowth,
                         ::testing::Values(GrowthCase{"NoGrowth", 0, 4, 19}, GrowthCase{"OneRing", 1, 4, 19},
                                           GrowthCase{"ThreeRings", 3, 4, 19},
                                           GrowthCase{"StopsOneBeyondThePatch", 5, 9, 13}),
                         [](const ::testing::TestParamInfo<GrowthCase>& i) { return std::string(i.param.name); });

}  // namespace
