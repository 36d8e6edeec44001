// The target map: coordinates around the picked point on flat targets, the footprint that stops the
// front, the patch, its border loop and kd-tree, the pick that places nothing, and the records a map
// leaves behind for the next one.

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CaseName.h"
#include "CoverageFixture.h"
#include "OutputCapture.h"
#include "SourceMeshes.h"
#include "mesh/MeshTgt.h"

using RAVLO::Matrix3f;
using RAVLO::Vector2f;
using RAVLO::Vector3f;

namespace {

const int COVERAGE_REZ = 256;

// A flat target: (n + 1)^2 vertices spaced h in the plane through origin spanned by R x and R y.
MeshTgt flat_target(int n, float h, const Matrix3f& R, const Vector3f& origin) {
    MeshTgt mesh;
    fill_grid(mesh, n, n, [&](int i, int j) { return R * Vector3f(h * i, h * j, 0.0f) + origin; });
    return mesh;
}

Matrix3f tilt() {
    Vector3f axis(1.0f, -2.0f, 0.5f);
    return RAVLO::rotation_matrix(axis, 0.6f);
}

// The picked point of a face and weights, the weights renormalised.
Vector3f picked_point(const MeshTgt& m, int face, const Vector3f& w) {
    Vector3f q;
    int k = 0;
    for (auto v : m.fv_range(MeshTgt::FaceHandle(face))) q += w[k++] * m.point(v);
    return q / (w[0] + w[1] + w[2]);
}

bool map(MeshTgt& m, const RAVLO::TextureObject4f& coverage, std::string* out = nullptr) {
    bool ok = false;
    const std::string text = captured_stdout([&] { ok = m.compute_expmap(coverage); });
    if (out) *out = text;
    return ok;
}

struct PlanarCase {
    std::string name;
    Vector3f weights;  // of the pick, along the face's halfedge cycle
    float uv_scale;
    Vector3f axis;     // before the map projects it
};

class PlanarTarget : public ::testing::TestWithParam<PlanarCase> {};

// On a flat target every normal is the plane's, so the coordinates are the planar ones along the axis
// and n x axis, scaled by uv_scale_ and centred on the picked point.
TEST_P(PlanarTarget, CoordinatesArePlanarAroundThePickedPoint) {
    const PlanarCase& c = GetParam();
    const Matrix3f R = tilt();
    const Vector3f n = R * Vector3f(0, 0, 1);
    MeshTgt m = flat_target(40, 0.01f, R, Vector3f(0.6f, -0.4f, 0.3f));
    const int face = 2 * (20 * 40 + 20) + 1;
    m.seed_face_ = face;
    m.seed_bary_ = c.weights;
    m.uv_scale_ = c.uv_scale;
    m.axis_ = c.axis;
    RAVLO::TextureObject4f coverage;
    coverage_fixture::fill(coverage, COVERAGE_REZ, [](const Vector2f&) { return true; });
    ASSERT_TRUE(map(m, coverage));

    const Vector3f a = (c.axis - RAVLO::dot(c.axis, n) * n).normalized();
    EXPECT_LT((m.axis_ - a).length(), 1e-6f);
    EXPECT_LT((m.seed_normal_ - n).length(), 1e-6f);
    const Vector3f q = picked_point(m, face, c.weights);
    const Vector3f b = RAVLO::cross(n, a);
    int reached = 0;
    for (auto v : m.vertices()) {
        const auto& r = m.data(v);
        if (!r.finalized_) continue;
        ++reached;
        const Vector3f d = m.point(v) - q;
        const Vector2f expected = Vector2f(0.5f, 0.5f) + c.uv_scale * Vector2f(RAVLO::dot(d, a), RAVLO::dot(d, b));
        ASSERT_LT((r.uv_ - expected).length(), 2e-5f) << v.idx();
    }
    EXPECT_GT(reached, 50);
    // The seed is the corner of largest weight, the first of equal ones.
    int k = 0, seed = -1;
    float best = 0.0f;
    for (auto v : m.fv_range(MeshTgt::FaceHandle(face))) {
        if (c.weights[k] > best) {
            best = c.weights[k];
            seed = v.idx();
        }
        ++k;
    }
    EXPECT_EQ(m.seed_vertex_, seed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlanarTarget,
    ::testing::Values(PlanarCase{"at_a_vertex", Vector3f(1, 0, 0), 2.5f, Vector3f(1, 0, 0)},
                      PlanarCase{"at_the_centroid", Vector3f(1, 1, 1) / 3.0f, 2.5f, Vector3f(0.3f, 1, 0)},
                      // Weights read back at 8 bits sum to about 1, not exactly.
                      PlanarCase{"byte_weights", Vector3f(51.0f / 255, 154.0f / 255, 0.2f), 4.0f, Vector3f(-1, 2, 3)},
                      PlanarCase{"small_scale", Vector3f(0.1f, 0.1f, 0.8f), 1.0f, Vector3f(0, 0, 1)}),
    CaseName());

// Weights that place nothing: the map changes nothing, an earlier seed included.
TEST(TargetMap, APickWithoutPositiveWeightPlacesNothing) {
    MeshTgt m = flat_target(10, 0.05f, Matrix3f::identity(), Vector3f());
    RAVLO::TextureObject4f coverage;
    coverage_fixture::fill(coverage, COVERAGE_REZ, [](const Vector2f&) { return true; });
    m.seed_face_ = 40;
    m.seed_bary_ = Vector3f(0.2f, 0.3f, 0.5f);
    ASSERT_TRUE(map(m, coverage));
    const std::vector<int> faces = m.patch_.faces_;
    const int seed = m.seed_vertex_;
    const Vector2f uv = m.data(MeshTgt::VertexHandle(seed)).uv_;

    for (const Vector3f& w : {Vector3f(0, 0, 0), Vector3f(-0.1f, 0, 0)}) {
        m.seed_face_ = 90;
        m.seed_bary_ = w;
        std::string out;
        EXPECT_FALSE(map(m, coverage, &out));
        EXPECT_EQ(out, "");
        EXPECT_EQ(m.seed_vertex_, seed);
        EXPECT_EQ(m.patch_.faces_, faces);
        EXPECT_EQ(m.data(MeshTgt::VertexHandle(seed)).uv_, uv);
    }
    m.seed_face_ = -1;
    EXPECT_FALSE(map(m, coverage));
    m.seed_face_ = int(m.n_faces());
    EXPECT_FALSE(map(m, coverage));
}

// The front expands only where the coverage has alpha of at least 0.5: the target region is the
// footprint divided by uv_scale_ (plus the ring just outside), and doubling the scale halves it.
TEST(TargetMap, TheFootprintBoundsTheRegionAndTheScaleSizesIt) {
    const float h = 0.004f, r = 0.3f;
    RAVLO::TextureObject4f coverage;
    coverage_fixture::fill(coverage, COVERAGE_REZ, coverage_fixture::disk(Vector2f(0.5f, 0.5f), r));
    float radius[2];
    for (int pass = 0; pass < 2; ++pass) {
        const float s = pass == 0 ? 2.5f : 5.0f;
        MeshTgt m = flat_target(100, h, Matrix3f::identity(), Vector3f(-0.2f, -0.2f, 0.0f));
        m.seed_face_ = 2 * (50 * 100 + 50);
        m.seed_bary_ = Vector3f(1, 0, 0);
        m.uv_scale_ = s;
        ASSERT_TRUE(map(m, coverage));
        const Vector3f q = m.point(MeshTgt::VertexHandle(m.seed_vertex_));
        radius[pass] = 0.0f;
        for (auto v : m.vertices()) {
            const auto& rec = m.data(v);
            const float d = (m.point(v) - q).length();
            if (rec.finalized_) radius[pass] = std::max(radius[pass], d);
            // Well inside the footprint everything is in the patch; well outside nothing is reached.
            if (d < r / s - 2 * h) {
                ASSERT_TRUE(rec.in_patch_) << v.idx();
            }
            if (d > r / s + 2 * h) {
                ASSERT_FALSE(rec.finalized_) << v.idx();
            }
        }
        EXPECT_NEAR(radius[pass], r / s, 2 * h);
        // A finalized vertex on the footprint reached all its neighbours: an unreached vertex borders
        // only finalized vertices off the footprint.
        for (auto v : m.vertices()) {
            if (m.data(v).finalized_) continue;
            for (auto u : m.vv_range(v))
                EXPECT_TRUE(!m.data(u).finalized_ || coverage.sample(m.data(u).uv_, false)[3] < 0.5f) << u.idx();
        }
    }
    EXPECT_NEAR(radius[1] / radius[0], 0.5f, 0.05f);
}

// The picked point itself off the footprint: the seed is finalized and expands nothing, no face has
// three finalized corners, the patch is empty and has no tree; not a failure of the map.
TEST(TargetMap, ASeedOffTheFootprintGivesAnEmptyPatch) {
    MeshTgt m = flat_target(20, 0.01f, Matrix3f::identity(), Vector3f());
    RAVLO::TextureObject4f coverage;
    coverage_fixture::fill(coverage, COVERAGE_REZ, coverage_fixture::disk(Vector2f(0.2f, 0.2f), 0.1f));
    m.seed_face_ = 2 * (10 * 20 + 10);
    m.seed_bary_ = Vector3f(0.4f, 0.3f, 0.3f);
    std::string out;
    EXPECT_TRUE(map(m, coverage, &out));
    EXPECT_TRUE(m.patch_.faces_.empty());
    EXPECT_TRUE(m.patch_.vertices_.empty());
    EXPECT_TRUE(m.patch_.boundary_.empty());
    EXPECT_EQ(m.patch_.kdtree_.tree_, nullptr);
    EXPECT_EQ(out.substr(0, out.find('\n') + 1), "0 faces, 0 vertices, 0 edges\n");
    // A coverage never rendered (no CPU copy) covers nothing either.
    RAVLO::TextureObject4f none;
    EXPECT_TRUE(map(m, none));
    EXPECT_TRUE(m.patch_.faces_.empty());
}

// The seed vertex (a corner of the picked face, here 0.02 off the pick at this scale) falls into a
// hole of the footprint beside the covered pick, as a scan's hole beside the source seed leaves it:
// the seed still expands, so the map grows round the hole over the footprint (before, nothing grew).
// Where the footprint leaves out the pick itself, nothing grows.
TEST(TargetMap, ASeedVertexInAHoleBesideTheCoveredPickStillGrowsTheMap) {
    MeshTgt m = flat_target(100, 0.01f, Matrix3f::identity(), Vector3f(-0.5f, -0.5f, 0.0f));
    m.seed_face_ = 2 * (50 * 100 + 50);
    m.seed_bary_ = Vector3f(0.6f, 0.2f, 0.2f);
    m.axis_ = Vector3f(1.0f, 0.0f, 0.0f);  // u along x, v along y
    const Vector3f q = picked_point(m, m.seed_face_, m.seed_bary_);
    int seed = -1;
    for (auto v : m.fv_range(MeshTgt::FaceHandle(m.seed_face_)))
        if (seed < 0) seed = v.idx();
    const Vector3f p = m.point(MeshTgt::VertexHandle(seed));
    const Vector2f seed_uv = Vector2f(0.5f, 0.5f) + m.uv_scale_ * Vector2f(p[0] - q[0], p[1] - q[1]);
    ASSERT_GT((seed_uv - Vector2f(0.5f, 0.5f)).length(), 1.5f / COVERAGE_REZ);
    RAVLO::TextureObject4f coverage;
    const float hole = 0.6f * (seed_uv - Vector2f(0.5f, 0.5f)).length();
    coverage_fixture::fill(coverage, COVERAGE_REZ, [&](const Vector2f& uv) {
        return (uv - Vector2f(0.5f, 0.5f)).length() < 0.3f && (uv - seed_uv).length() >= hole;
    });
    ASSERT_LT(coverage.sample(seed_uv, false)[3], 0.5f);
    ASSERT_GE(coverage.sample(Vector2f(0.5f, 0.5f), false)[3], 0.5f);
    ASSERT_TRUE(map(m, coverage));
    EXPECT_EQ(m.seed_vertex_, seed);
    EXPECT_GT(m.patch_.vertices_.size(), 300u);

    coverage_fixture::fill(coverage, COVERAGE_REZ, [&](const Vector2f& uv) {
        return (uv - Vector2f(0.5f, 0.5f)).length() < 0.3f && (uv - Vector2f(0.5f, 0.5f)).length() >= 0.1f;
    });
    ASSERT_TRUE(map(m, coverage));
    EXPECT_TRUE(m.patch_.vertices_.empty());
}

// The patch lists match the flags, faces ascending; the border loop runs with the patch on its left;
// the kd-tree holds the patch vertices' coordinates; the output is the counts and a percent report.
TEST(TargetMap, ThePatchItsLoopAndItsTree) {
    MeshTgt m = flat_target(60, 0.005f, tilt(), Vector3f(0.1f, 0.2f, 0.3f));
    RAVLO::TextureObject4f coverage;
    coverage_fixture::fill(coverage, COVERAGE_REZ, coverage_fixture::disk(Vector2f(0.5f, 0.5f), 0.35f));
    m.seed_face_ = 2 * (30 * 60 + 30);
    m.seed_bary_ = Vector3f(0.5f, 0.25f, 0.25f);
    std::string out;
    ASSERT_TRUE(map(m, coverage, &out));
    const PatchData& p = m.patch_;
    ASSERT_FALSE(p.faces_.empty());
    EXPECT_TRUE(std::is_sorted(p.faces_.begin(), p.faces_.end()));
    std::size_t flagged_faces = 0, flagged_vertices = 0, flagged_edges = 0;
    for (auto f : m.faces()) {
        const auto& r = m.data(f);
        flagged_faces += r.in_patch_;
        bool corners = true;
        for (auto v : m.fv_range(f)) corners = corners && m.data(v).finalized_;
        EXPECT_EQ(r.in_patch_, corners) << f.idx();
        if (r.in_patch_) {
            EXPECT_FALSE(r.kept_);
        }
    }
    for (auto v : m.vertices()) flagged_vertices += m.data(v).in_patch_;
    for (auto e : m.edges()) flagged_edges += m.data(e).in_patch_;
    EXPECT_EQ(flagged_faces, p.faces_.size());
    EXPECT_EQ(flagged_vertices, p.vertices_.size());
    EXPECT_EQ(flagged_edges, p.edges_.size());
    for (int v : p.vertices_) EXPECT_EQ(m.data(MeshTgt::VertexHandle(v)).stitch_index_, -1);

    ASSERT_GE(p.boundary_.size(), 3u);
    for (std::size_t i = 0; i < p.boundary_.size(); ++i) {
        const auto a = MeshTgt::VertexHandle(p.boundary_[i]);
        const auto b = MeshTgt::VertexHandle(p.boundary_[(i + 1) % p.boundary_.size()]);
        const auto h = m.find_halfedge(a, b);
        ASSERT_TRUE(h.is_valid()) << i;
        ASSERT_TRUE(m.data(m.face_handle(h)).in_patch_) << i;
        const auto right = m.face_handle(m.opposite_halfedge_handle(h));
        ASSERT_TRUE(!right.is_valid() || !m.data(right).in_patch_) << i;
    }

    ASSERT_NE(p.kdtree_.tree_, nullptr);
    ASSERT_EQ(p.kdtree_.points_.size(), p.vertices_.size());
    for (std::size_t i = 0; i < p.vertices_.size(); ++i)
        EXPECT_EQ(p.kdtree_.points_[i], RAVLO::Vector2d(m.data(MeshTgt::VertexHandle(p.vertices_[i])).uv_));

    const std::string counts = std::to_string(p.faces_.size()) + " faces, " + std::to_string(p.vertices_.size()) +
                               " vertices, " + std::to_string(p.edges_.size()) + " edges\n";
    EXPECT_EQ(out.substr(0, counts.size()), counts);
    EXPECT_TRUE(std::regex_search(out, std::regex(R"(^\[MeshTgt::compute_expmap \| expmap_core:[0-9.e+]+%, )"
                                                  R"(kdtree:[0-9.e+]+%, total:[0-9.e+]+msec\]\n$)",
                                                  std::regex::multiline)))
        << out;
}

// A footprint larger than the whole target: the patch reaches the mesh border all round, and its loop
// follows the border.
TEST(TargetMap, APatchUpToTheMeshBorderFollowsIt) {
    const int n = 12;
    MeshTgt m = flat_target(n, 0.01f, Matrix3f::identity(), Vector3f());
    RAVLO::TextureObject4f coverage;
    coverage_fixture::fill(coverage, COVERAGE_REZ, [](const Vector2f&) { return true; });
    m.seed_face_ = 2 * (6 * n + 6);
    m.seed_bary_ = Vector3f(1, 0, 0);
    m.uv_scale_ = 1.0f;  // the grid's 0.12 side is well inside the parameter square
    ASSERT_TRUE(map(m, coverage));
    EXPECT_EQ(m.patch_.faces_.size(), m.n_faces());
    EXPECT_EQ(m.patch_.boundary_.size(), std::size_t(4 * n));
    for (int v : m.patch_.boundary_) EXPECT_TRUE(m.is_boundary(MeshTgt::VertexHandle(v)));
}

class HoledFootprint : public ::testing::TestWithParam<bool> {};

// A footprint with a hole gives a target patch with a hole. Whichever border the walk meets first
// (faces numbered outward from the hole, or the usual way), the loop kept is the one round the whole
// patch.
TEST_P(HoledFootprint, TheBoundaryIsTheOuterLoop) {
    const int n = 100;
    const float h = 0.004f;
    const Vector3f hole_centre(0.1f, 0.0f, 0.0f);  // 0.25 to the right of the pick in the map
    MeshTgt m;
    m.request_face_normals();
    m.request_vertex_normals();
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) m.add_vertex(Vector3f(h * (i - n / 2), h * (j - n / 2), 0.0f));
    std::vector<std::array<int, 3>> faces;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int a = j * (n + 1) + i;
            faces.push_back({a, a + 1, a + n + 2});
            faces.push_back({a, a + n + 2, a + n + 1});
        }
    if (GetParam()) {
        auto d = [&](const std::array<int, 3>& f) { return (m.point(MeshTgt::VertexHandle(f[0])) - hole_centre).length(); };
        std::stable_sort(faces.begin(), faces.end(), [&](const auto& a, const auto& b) { return d(a) < d(b); });
    }
    for (const auto& f : faces)
        m.add_face(MeshTgt::VertexHandle(f[0]), MeshTgt::VertexHandle(f[1]), MeshTgt::VertexHandle(f[2]));
    m.update_normals();

    RAVLO::TextureObject4f coverage;
    coverage_fixture::fill(coverage, COVERAGE_REZ, [](const Vector2f& p) {
        return (p - Vector2f(0.5f, 0.5f)).length() < 0.4f && (p - Vector2f(0.75f, 0.5f)).length() > 0.08f;
    });
    m.seed_face_ = m.vf_range(MeshTgt::VertexHandle((n / 2) * (n + 1) + n / 2)).begin()->idx();
    m.seed_bary_ = Vector3f(1, 0, 0);
    m.axis_ = Vector3f(1, 0, 0);
    ASSERT_TRUE(map(m, coverage));
    // The patch has a hole: some vertex there was never reached.
    const MeshTgt::VertexHandle in_hole(int(std::lround(n / 2 + 0.1f / h)) + (n / 2) * (n + 1));
    EXPECT_FALSE(m.data(in_hole).finalized_);
    ASSERT_GE(m.patch_.boundary_.size(), 3u);
    for (int v : m.patch_.boundary_) ASSERT_GT((m.data(MeshTgt::VertexHandle(v)).uv_ - Vector2f(0.5f, 0.5f)).length(), 0.35f);
}

INSTANTIATE_TEST_SUITE_P(FaceOrder, HoledFootprint, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "from_the_hole" : "rows"; });

// A second map resets what the first reached, wherever the new pick lies, and a repeated pick gives
// the same map.
TEST(TargetMap, ANewPickLeavesNothingOfTheLastRegionAndRepeatsExactly) {
    MeshTgt m = flat_target(80, 0.005f, Matrix3f::identity(), Vector3f());
    RAVLO::TextureObject4f coverage;
    coverage_fixture::fill(coverage, COVERAGE_REZ, coverage_fixture::disk(Vector2f(0.5f, 0.5f), 0.1f));
    m.seed_bary_ = Vector3f(0.6f, 0.2f, 0.2f);
    m.seed_face_ = 2 * (20 * 80 + 20);
    ASSERT_TRUE(map(m, coverage));
    std::vector<int> first_region;
    for (auto v : m.vertices())
        if (m.data(v).finalized_) first_region.push_back(v.idx());
    const std::vector<int> first_faces = m.patch_.faces_;
    const std::vector<int> first_edges = m.patch_.edges_;
    ASSERT_FALSE(first_faces.empty());

    m.seed_face_ = 2 * (60 * 80 + 60);
    ASSERT_TRUE(map(m, coverage));
    for (int vi : first_region) {
        const auto& r = m.data(MeshTgt::VertexHandle(vi));
        ASSERT_FALSE(r.finalized_);
        ASSERT_FALSE(r.in_patch_);
        ASSERT_EQ(r.distance_, FLT_MAX);
        ASSERT_EQ(r.weight_sum_, 0.0f);
        ASSERT_EQ(r.uv_, Vector2f());
    }
    for (int f : first_faces) ASSERT_FALSE(m.data(MeshTgt::FaceHandle(f)).in_patch_);
    for (int e : first_edges) ASSERT_FALSE(m.data(MeshTgt::EdgeHandle(e)).in_patch_);

    std::vector<Vector2f> uv;
    for (auto v : m.vertices()) uv.push_back(m.data(v).uv_);
    const std::vector<int> faces = m.patch_.faces_;
    ASSERT_TRUE(map(m, coverage));
    EXPECT_EQ(m.patch_.faces_, faces);
    for (auto v : m.vertices()) ASSERT_EQ(m.data(v).uv_, uv[v.idx()]);
}

}  // namespace
