// The 2-D cage domain: the resampled boundary, the constrained triangulation and the two-layer GCMesh
// connectivity built from it.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CaseName.h"
#include "OutputCapture.h"
#include "PatchFixture.h"
#include "cage/CageGenMesh.h"
#include "cage/GCMesh.h"
#include "mesh/MeshSrc.h"

using RAVLO::Vector2f;
using RAVLO::Vector3f;

namespace {

const double PI = 3.14159265358979323846;

using CageDomain = ::testing::Test;

// The cage edge length of the settings' default.
const float EDGE_LENGTH = CageGenMesh::Settings().edge_length_average;

std::vector<Vector2f> circle(int count, float radius) { return patch_fixture::disk_polygon(count, radius); }

std::vector<Vector2f> square(float side) {
    return {Vector2f(0.1f, 0.1f), Vector2f(0.1f + side, 0.1f), Vector2f(0.1f + side, 0.1f + side),
            Vector2f(0.1f, 0.1f + side)};
}

// Steps 1 and 2 over a boundary loop.
struct LoopCage {
    MeshSrc mesh;
    CageGenMesh cage;
    GCMesh gc;

    explicit LoopCage(const std::vector<Vector2f>& loop) { patch_fixture::make_loop_patch(mesh, loop); }
    bool build(float edge_length = EDGE_LENGTH) {
        return cage.original_step1_compute_boundary(mesh, edge_length) && cage.original_step2_triangulate(gc, edge_length);
    }
};

float loop_length(const std::vector<Vector2f>& loop) {
    RAVLO::Polyline<Vector2f> p;
    p.points_ = loop;
    p.closed_ = true;
    return p.length();
}

struct CountCase {
    std::string name;
    std::vector<Vector2f> loop;
    float edge_length;
    int expected;  // outline points; 0: step 1 fails; -1: more than length / edge_length
};

std::vector<CountCase> count_cases() {
    const std::vector<Vector2f> round = circle(400, 0.45f);
    const auto trunc = [&](float L) { return static_cast<int>(loop_length(round) / L); };
    return {
        {"circle_default", round, 0.3f, trunc(0.3f)},
        {"circle_fine", round, 0.1f, trunc(0.1f)},
        {"circle_finer", round, 0.02f, trunc(0.02f)},
        // Three points along a square would cut its corners off: they get points of their own.
        {"square_of_length_1", square(0.25f), 0.3f, -1},
        {"length_0_89_fails", square(0.2225f), 0.3f, 0},
        {"one_vertex_fails", {Vector2f(0.5f, 0.5f)}, 0.3f, 0},
        {"zero_setting_fails", round, 0.0f, 0},
        {"negative_setting_fails", round, -0.3f, 0},
    };
}

class BoundaryCount : public CageDomain, public ::testing::WithParamInterface<CountCase> {};

// Whether p lies inside the closed polygon, farther than d from each of its sides.
bool inside_by(const std::vector<Vector2f>& polygon, const Vector2f& p, float d) {
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const Vector2f a = polygon[i] - p, e = polygon[(i + 1) % polygon.size()] - polygon[i];
        const float t = std::min(1.0f, std::max(0.0f, -RAVLO::dot(a, e) / e.sqrnorm()));
        if ((a + t * e).length() <= d) return false;
    }
    return std::fabs(patch_fixture::polygon_winding(polygon, p) - 1.0) < 1e-6;
}

// The outline holds the whole loop, every loop vertex at least the margin (a fiftieth of the cage
// edge) clear of it, and stays close to it: evenly spaced round a circle, one point per cage edge
// length, pushed out by about the margin and the chords' sag. A failure leaves polyline_ as it was.
TEST_P(BoundaryCount, OutlinesTheLoopOrFailsUntouched) {
    const CountCase& c = GetParam();
    MeshSrc mesh;
    patch_fixture::make_loop_patch(mesh, c.loop);
    CageGenMesh cage;
    cage.polyline_.points_ = {Vector2f(9.0f, 9.0f)};  // a failure must leave this

    bool ok = false;
    captured_stdout([&] { ok = cage.original_step1_compute_boundary(mesh, c.edge_length); });
    if (c.expected == 0) {
        EXPECT_FALSE(ok);
        ASSERT_EQ(cage.polyline_.points_.size(), 1u);
        EXPECT_EQ(cage.polyline_.points_[0], Vector2f(9.0f, 9.0f));
        return;
    }
    ASSERT_TRUE(ok);
    const std::vector<Vector2f>& outline = cage.polyline_.points_;
    const int n = static_cast<int>(outline.size());
    if (c.expected > 0) {
        ASSERT_EQ(n, c.expected);
    } else {
        EXPECT_GT(n, static_cast<int>(loop_length(c.loop) / c.edge_length));
    }
    EXPECT_TRUE(cage.polyline_.closed_);
    const float margin = 0.02f * c.edge_length;
    for (const Vector2f& p : c.loop) EXPECT_TRUE(inside_by(outline, p, 0.99f * margin)) << p[0] << " " << p[1];
    if (c.loop.size() > 100) {
        // Round the circle: all chords equal, every point pushed out by the same small amount.
        const float radius = (outline[0] - Vector2f(0.5f, 0.5f)).length();
        for (int i = 0; i < n; ++i) {
            EXPECT_NEAR((outline[(i + 1) % n] - outline[i]).length(), (outline[1] - outline[0]).length(), 1e-3f);
            EXPECT_NEAR((outline[i] - Vector2f(0.5f, 0.5f)).length(), radius, 1e-4f);
        }
        const double sag = 0.45 * (1.0 - std::cos(PI / n));
        EXPECT_GT(radius, 0.45f + margin);
        EXPECT_LT(radius, 0.45f + (sag + margin) / std::cos(PI / n) + 1e-4f);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BoundaryCount, ::testing::ValuesIn(count_cases()), CaseName());

struct LongCase {
    std::string name;
    std::vector<Vector2f> loop;
    std::string refusal;  // the line the step prints; empty: an outline holds the loop
};

class LongBoundary : public CageDomain, public ::testing::WithParamInterface<LongCase> {};

// Long boundaries are decided in bounded work: outlined, or refused with a line that says the
// outline could not be found in time.
TEST_P(LongBoundary, IsOutlinedOrRefusedInTime) {
    const LongCase& c = GetParam();
    MeshSrc mesh;
    patch_fixture::make_loop_patch(mesh, c.loop);
    CageGenMesh cage;
    bool ok = false;
    const std::string out = captured_stdout([&] { ok = cage.original_step1_compute_boundary(mesh, EDGE_LENGTH); });
    if (!c.refusal.empty()) {
        EXPECT_FALSE(ok);
        EXPECT_NE(out.find("msec)\n" + c.refusal + "\n"), std::string::npos) << out;
        return;
    }
    ASSERT_TRUE(ok) << out;
    const float margin = 0.02f * EDGE_LENGTH;
    for (const Vector2f& p : c.loop)
        ASSERT_TRUE(inside_by(cage.polyline_.points_, p, 0.99f * margin)) << p[0] << " " << p[1];
}

// The comb's gaps are far narrower than the margin: its outline spans them all. Slanted to both
// axes, the five thousand long sides of its teeth overlap along either, and the search runs out of
// work.
INSTANTIATE_TEST_SUITE_P(
    Cases, LongBoundary,
    ::testing::Values(LongCase{"comb_of_7043", patch_fixture::comb_polygon(1760), ""},
                      LongCase{"jagged_8000", patch_fixture::jagged_polygon(8000), ""},
                      LongCase{"slanted_comb_of_10003",
                               patch_fixture::turned_polygon(patch_fixture::comb_polygon(2500), PI / 4),
                               "The patch boundary winds too intricately in the map to be outlined in time (10003 "
                               "vertices, cage edge 0.3; a smaller lasso or a longer cage edge may do): no cage."}),
    CaseName());

double triangle_min_angle(const Vector2f& a, const Vector2f& b, const Vector2f& c) {
    const auto ang = [](Vector2f p, Vector2f q, Vector2f r) {
        const Vector2f u = q - p, v = r - p;
        return std::atan2(std::fabs(double(u[0]) * v[1] - double(u[1]) * v[0]), double(RAVLO::dot(u, v)));
    };
    return std::min({ang(a, b, c), ang(b, c, a), ang(c, a, b)}) * 180.0 / PI;
}

struct TriangulationCase {
    std::string name;
    float edge_length;
};

class Triangulation : public CageDomain, public ::testing::WithParamInterface<TriangulationCase> {};

// A circular patch boundary: the triangulation keeps the boundary points first and in order, has
// every boundary segment on its border, faces counter-clockwise, no face above the area bound (also
// for a bound that the default float notation would write with an exponent, 5e-05), and the quality
// bound of 30 degrees away from the boundary, where points may not be inserted.
TEST_P(Triangulation, IsAValidConstrainedQualityTriangulation) {
    const TriangulationCase& c = GetParam();
    LoopCage lc(circle(400, 0.45f));
    ASSERT_TRUE(lc.build(c.edge_length));
    const CageGenMesh& cage = lc.cage;

    const int b = static_cast<int>(cage.polyline_.points_.size());
    const int N = static_cast<int>(cage.n_vertices());
    ASSERT_GE(N, b);
    for (int i = 0; i < b; ++i) EXPECT_EQ(cage.point(CageGenMesh::VertexHandle(i)), cage.polyline_.points_[i]);
    for (int i = 0; i < b; ++i) {
        const auto h = cage.find_halfedge(CageGenMesh::VertexHandle(i), CageGenMesh::VertexHandle((i + 1) % b));
        ASSERT_TRUE(h.is_valid()) << i;
        EXPECT_FALSE(cage.is_boundary(h));
        EXPECT_TRUE(cage.is_boundary(cage.opposite_halfedge_handle(h)));
    }
    const double bound = 0.5 * c.edge_length * c.edge_length;
    double area_sum = 0.0, worst_inner_angle = 180.0;
    for (auto f : cage.faces()) {
        std::vector<Vector2f> p;
        bool touches_boundary = false;
        for (auto v : cage.fv_range(f)) {
            p.push_back(cage.point(v));
            touches_boundary = touches_boundary || v.idx() < b;
        }
        ASSERT_EQ(p.size(), 3u);
        const double area =
            0.5 * ((double(p[1][0]) - p[0][0]) * (double(p[2][1]) - p[0][1]) -
                   (double(p[2][0]) - p[0][0]) * (double(p[1][1]) - p[0][1]));
        EXPECT_GT(area, 0.0);
        EXPECT_LE(area, bound * 1.0001);
        area_sum += area;
        if (!touches_boundary) worst_inner_angle = std::min(worst_inner_angle, triangle_min_angle(p[0], p[1], p[2]));
    }
    EXPECT_NEAR(area_sum, patch_fixture::polygon_area(cage.polyline_.points_), 1e-6);
    EXPECT_GE(worst_inner_angle, 30.0 - 1e-3);

    // The cage's kd-tree indexes its vertices.
    ASSERT_EQ(static_cast<int>(cage.kdtree_.points_.size()), N);
    const auto r = cage.kdtree_.query(RAVLO::Vector2d(cage.point(CageGenMesh::VertexHandle(N - 1))), 1);
    EXPECT_EQ(r.indices[0], N - 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, Triangulation,
                         ::testing::Values(TriangulationCase{"default", 0.3f}, TriangulationCase{"fine", 0.05f},
                                           TriangulationCase{"exponent_area", 0.01f}),
                         CaseName());

// The GCMesh layout: 2N vertices at the origin; the side faces of the b boundary segments first,
// then top and bottom per cage face, with the corners in the order they were added; closed, every
// edge between two faces; and outward once the layers are lifted apart (volume of the prism).
void check_layout(const CageGenMesh& cage, const GCMesh& gc) {
    const int N = static_cast<int>(cage.n_vertices());
    const int b = static_cast<int>(cage.polyline_.points_.size());
    const int T = static_cast<int>(cage.n_faces());
    ASSERT_EQ(static_cast<int>(gc.n_vertices()), 2 * N);
    ASSERT_EQ(static_cast<int>(gc.n_faces()), 2 * b + 2 * T);
    EXPECT_EQ(static_cast<int>(gc.n_edges()), 3 * (b + T));
    for (auto v : gc.vertices()) EXPECT_EQ(gc.point(v), Vector3f(0.0f, 0.0f, 0.0f));
    for (auto h : gc.halfedges()) EXPECT_FALSE(gc.is_boundary(h));

    std::vector<std::vector<int>> expected;
    for (int i = 0; i < b; ++i) {
        const int j = (i + 1) % b;
        expected.push_back({2 * i, 2 * i + 1, 2 * j + 1});
        expected.push_back({2 * j + 1, 2 * j, 2 * i});
    }
    for (auto f : cage.faces()) {
        std::vector<int> c;
        for (auto v : cage.fv_range(f)) c.push_back(v.idx());
        expected.push_back({2 * c[0], 2 * c[1], 2 * c[2]});
        expected.push_back({2 * c[2] + 1, 2 * c[1] + 1, 2 * c[0] + 1});
    }
    for (auto f : gc.faces()) {
        int c[3];
        gc.face_corners(f, c);
        EXPECT_EQ(std::vector<int>(c, c + 3), expected[f.idx()]) << "face " << f.idx();
    }
}

TEST_F(CageDomain, GCMeshLayoutIsClosedAndOutward) {
    LoopCage lc(circle(400, 0.45f));
    ASSERT_TRUE(lc.build());
    const CageGenMesh& cage = lc.cage;
    GCMesh& gc = lc.gc;
    check_layout(cage, gc);

    // Lift the layers to +-h: the signed volume is the polygon's area times 2h, every face outward.
    const float h = 0.05f;
    for (auto v : cage.vertices()) {
        const Vector2f p = cage.point(v);
        gc.data(GCMesh::VertexHandle(2 * v.idx())).position_original_ = Vector3f(p[0], p[1], h);
        gc.data(GCMesh::VertexHandle(2 * v.idx() + 1)).position_original_ = Vector3f(p[0], p[1], -h);
    }
    double volume = 0.0;
    for (auto f : gc.faces()) {
        int c[3];
        gc.face_corners(f, c);
        const RAVLO::Vector3d a(gc.data(GCMesh::VertexHandle(c[0])).position_original_);
        const RAVLO::Vector3d bb(gc.data(GCMesh::VertexHandle(c[1])).position_original_);
        const RAVLO::Vector3d cc(gc.data(GCMesh::VertexHandle(c[2])).position_original_);
        volume += RAVLO::dot(a, RAVLO::cross(bb, cc)) / 6.0;
    }
    EXPECT_NEAR(volume, patch_fixture::polygon_area(cage.polyline_.points_) * 2.0 * h, 1e-7);
}

TEST_F(CageDomain, SingleTriangleCage) {
    CageGenMesh cage;
    GCMesh gc;
    cage.polyline_.points_ = {Vector2f(0.2f, 0.2f), Vector2f(0.5f, 0.2f), Vector2f(0.35f, 0.2f + 0.2598f)};
    cage.polyline_.closed_ = true;
    ASSERT_TRUE(cage.original_step2_triangulate(gc, EDGE_LENGTH));
    EXPECT_EQ(cage.n_vertices(), 3u);
    EXPECT_EQ(cage.n_faces(), 1u);
    EXPECT_EQ(gc.n_vertices(), 6u);
    EXPECT_EQ(gc.n_faces(), 8u);
    EXPECT_EQ(gc.n_edges(), 12u);
    check_layout(cage, gc);
}

// Rebuilding replaces everything: records back to their defaults, same connectivity.
TEST_F(CageDomain, RunningTwiceGivesTheSameCage) {
    LoopCage lc(circle(200, 0.4f));
    ASSERT_TRUE(lc.build());
    CageGenMesh& cage = lc.cage;
    GCMesh& gc = lc.gc;
    const std::size_t nv = cage.n_vertices(), nf = gc.n_faces();
    std::vector<Vector2f> points;
    for (auto v : cage.vertices()) points.push_back(cage.point(v));
    for (auto v : cage.vertices()) cage.data(v).extent_top_ = 7.0f;
    for (auto v : gc.vertices()) gc.data(v).position_original_ = Vector3f(1.0f, 2.0f, 3.0f);

    ASSERT_TRUE(lc.build());
    ASSERT_EQ(cage.n_vertices(), nv);
    EXPECT_EQ(gc.n_faces(), nf);
    for (auto v : cage.vertices()) {
        EXPECT_EQ(cage.point(v), points[v.idx()]);
        EXPECT_EQ(cage.data(v).extent_top_, -FLT_MAX);
        EXPECT_EQ(cage.data(v).extent_bottom_, FLT_MAX);
    }
    for (auto v : gc.vertices()) EXPECT_EQ(gc.data(v).position_original_, Vector3f());
    check_layout(cage, gc);
}

struct BadBoundaryCase {
    std::string name;
    std::vector<Vector2f> polyline;
    std::string reason;  // the start of the line the step prints
};

class BadBoundary : public CageDomain, public ::testing::WithParamInterface<BadBoundaryCase> {};

// A boundary that runs clockwise (a reflected map) or crosses itself (a folded map) gives no cage,
// and the step says which.
TEST_P(BadBoundary, FailsAndLeavesNoCage) {
    CageGenMesh cage;
    GCMesh gc;
    cage.polyline_.points_ = GetParam().polyline;
    cage.polyline_.closed_ = true;
    bool ok = true;
    const std::string out = captured_stdout([&] { ok = cage.original_step2_triangulate(gc, EDGE_LENGTH); });
    EXPECT_FALSE(ok);
    EXPECT_NE(out.find("msec)\n" + GetParam().reason), std::string::npos) << out;
    EXPECT_EQ(cage.n_vertices(), 0u);
    EXPECT_EQ(gc.n_vertices(), 0u);
    EXPECT_EQ(gc.n_faces(), 0u);
}

std::vector<BadBoundaryCase> bad_boundaries() {
    std::vector<Vector2f> cw = circle(12, 0.4f);
    std::reverse(cw.begin(), cw.end());
    // A figure of eight (lobes running opposite ways), and a loop with a spike back across its own
    // first segment (more area on the counter-clockwise side).
    const std::vector<Vector2f> eight = {Vector2f(0.1f, 0.1f), Vector2f(0.9f, 0.9f), Vector2f(0.9f, 0.1f),
                                         Vector2f(0.1f, 0.9f)};
    const std::vector<Vector2f> crossing = {Vector2f(0.1f, 0.1f), Vector2f(0.9f, 0.1f), Vector2f(0.9f, 0.9f),
                                            Vector2f(0.3f, 0.05f), Vector2f(0.1f, 0.9f)};
    const std::string crosses = "The patch boundary crosses itself in the map";
    return {{"clockwise", cw, "The patch boundary does not run counter-clockwise in the map"},
            {"figure_of_eight", eight, crosses},
            {"self_crossing", crossing, crosses}};
}

INSTANTIATE_TEST_SUITE_P(Cases, BadBoundary, ::testing::ValuesIn(bad_boundaries()), CaseName());

}  // namespace
