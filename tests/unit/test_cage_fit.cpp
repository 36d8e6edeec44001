// The original cage fit: frames from the three nearest patch vertices, the extents, the least-squares
// positions of the two layers, and the patches that must make a step fail instead of giving a cage
// with garbage or unbounded positions.

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CaseName.h"
#include "CageFixture.h"
#include "OutputCapture.h"
#include "PatchFixture.h"
#include "SourceMeshes.h"
#include "cage/CageGenMesh.h"
#include "cage/GCMesh.h"
#include "mesh/LassoPatch.h"
#include "mesh/MeshSrc.h"
#include "mesh/PatchBoundary.h"
#include "mesh/PatchNormals.h"

using RAVLO::Matrix3f;
using RAVLO::Vector2f;
using RAVLO::Vector3d;
using RAVLO::Vector3f;

namespace {

const double PI = 3.14159265358979323846;

using CageFit = CageFixture;

double angle_deg(const Vector3f& a, const Vector3f& b) {
    const Vector3d x(a), y(b);
    return std::atan2(RAVLO::cross(x, y).length(), RAVLO::dot(x, y)) * 180.0 / PI;
}

Matrix3f some_rotation() {
    Vector3f axis(1.0f, 2.0f, 3.0f);
    return RAVLO::rotation_matrix(axis, 0.7f);
}

TEST(CageFrame, WeightsFollowInverseDistancePlusMean) {
    struct Case {
        float d[3];
        float w[3];
    };
    const Case cases[] = {
        {{0.0f, 1.0f, 2.0f}, {6.0f / 11, 3.0f / 11, 2.0f / 11}},
        {{0.5f, 0.5f, 0.5f}, {1.0f / 3, 1.0f / 3, 1.0f / 3}},
        {{0.0f, 0.0f, 0.0f}, {1.0f / 3, 1.0f / 3, 1.0f / 3}},  // all at the query point
    };
    // The positions read off the weights; the normals are equal, the gradient exists.
    const Vector3f p[3] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
    const Vector3f n[3] = {Vector3f(0, 0, 2), Vector3f(0, 0, 2), Vector3f(0, 0, 2)};
    const float u[3] = {0.0f, 1.0f, 0.0f};
    for (const Case& c : cases) {
        CageGenMesh::Frame f;
        ASSERT_TRUE(CageGenMesh::interpolate_frame(c.d, p, n, u, f));
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(f.position[k], c.w[k], 1e-6f) << c.d[0] << c.d[1] << c.d[2];
        EXPECT_NEAR((f.normal - Vector3f(0, 0, 1)).length(), 0.0f, 1e-7f);
    }
    // Normals that cancel give no frame.
    const Vector3f opposite[3] = {Vector3f(0, 0, 1), Vector3f(0, 0, -1), Vector3f(0, 0, 0)};
    const float equal[3] = {1.0f, 1.0f, 1.0f};
    CageGenMesh::Frame f;
    EXPECT_FALSE(CageGenMesh::interpolate_frame(equal, p, opposite, u, f));
}

struct GradientCase {
    std::string name;
    Vector3f offset;
    float edge;         // triangle size
    float angle_deg;    // angle of the triangle at p_0 (collinear at 0 and 180)
    bool solvable;
};

class Gradient : public ::testing::TestWithParam<GradientCase> {};

// u = 0.5 + 2 x in the triangle's own frame (x along the first local axis): the gradient is
// 2 R (1, 0, 0) whatever the offset and size. The single-precision system of absolute positions loses
// the direction at these sizes and distances; the one on differences keeps it.
TEST_P(Gradient, IsTheInPlaneGradientOrFails) {
    const GradientCase& c = GetParam();
    const Matrix3f R = some_rotation();
    const double a = c.angle_deg * PI / 180.0;
    const Vector3f local[3] = {Vector3f(0, 0, 0), Vector3f(c.edge, 0, 0),
                               Vector3f(float(c.edge * 0.8 * std::cos(a)), float(c.edge * 0.8 * std::sin(a)), 0)};
    Vector3f p[3];
    float u[3];
    for (int k = 0; k < 3; ++k) {
        p[k] = R * local[k] + c.offset;
        u[k] = 0.5f + 2.0f * local[k][0];
    }
    Vector3f g(7.0f, 7.0f, 7.0f);
    const bool ok = CageGenMesh::surface_gradient(p, u, R * Vector3f(0, 0, 1), g);
    if (!c.solvable) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(g, Vector3f(7.0f, 7.0f, 7.0f));
        return;
    }
    ASSERT_TRUE(ok);
    const Vector3f expected = 2.0f * (R * Vector3f(1, 0, 0));
    EXPECT_LT(angle_deg(g, expected), 0.01);
    // The magnitude carries the rounding of u over one edge: 1e-7 / (2 edge) relative.
    EXPECT_NEAR(g.length(), 2.0f, 2.0f * (1e-4f + 2e-7f / c.edge));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Gradient,
    ::testing::Values(GradientCase{"unit_at_origin", Vector3f(), 1.0f, 90.0f, true},
                      GradientCase{"fine_far", Vector3f(0.4f, 0.3f, 0.2f), 0.003f, 70.0f, true},
                      GradientCase{"finer_far", Vector3f(0.4f, 0.3f, 0.2f), 0.001f, 50.0f, true},
                      GradientCase{"obtuse_far", Vector3f(-0.5f, 0.4f, 0.3f), 0.002f, 150.0f, true},
                      GradientCase{"collinear", Vector3f(0.4f, 0.3f, 0.2f), 0.003f, 0.0f, false},
                      GradientCase{"collinear_between", Vector3f(0.1f, 0.2f, 0.3f), 0.01f, 180.0f, false},
                      GradientCase{"nearly_collinear", Vector3f(0.4f, 0.3f, 0.2f), 0.003f, 0.1f, false}),
    CaseName());

// Shape: the sine of the smallest angle of the projection into the tangent plane; tilt: the cosine
// between the triangle's plane and the tangent plane.
TEST(CageFrame, GradientTriangleShapeAndTilt) {
    const Vector3f n(0, 0, 1);
    const float h = 0.8660254f;
    const Vector3f equilateral[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0.5f, h, 0)};
    EXPECT_NEAR(CageGenMesh::gradient_triangle_shape(equilateral, n), h, 1e-6f);
    EXPECT_NEAR(CageGenMesh::gradient_triangle_tilt(equilateral, n), 1.0f, 1e-6f);
    // Nearly a line: its smallest angle, at p_0, is about 0.05 / 2 radians.
    const Vector3f thin[3] = {Vector3f(0, 0, 0), Vector3f(1, 0.05f, 0), Vector3f(2, 0, 0)};
    EXPECT_NEAR(CageGenMesh::gradient_triangle_shape(thin, n), std::sin(std::atan(0.05f)), 1e-4f);
    // Tipped 60 degrees about the x axis: the projection keeps the base and halves the height.
    const Vector3f tipped[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0.5f, 0.5f, 0.8660254f)};
    EXPECT_NEAR(CageGenMesh::gradient_triangle_tilt(tipped, n), 0.5f, 1e-6f);
    EXPECT_NEAR(CageGenMesh::gradient_triangle_shape(tipped, n), std::sqrt(0.5f), 1e-5f);  // 45 degrees
    const Vector3f line[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(2, 0, 0)};
    EXPECT_EQ(CageGenMesh::gradient_triangle_shape(line, n), 0.0f);
    EXPECT_EQ(CageGenMesh::gradient_triangle_tilt(line, n), 0.0f);
}

TEST(CageFrame, CoincidentPointsHaveNoGradient) {
    const Vector3f p[3] = {Vector3f(0.3f, 0.2f, 0.1f), Vector3f(0.3f, 0.2f, 0.1f), Vector3f(0.4f, 0.2f, 0.1f)};
    const float u[3] = {0.0f, 0.0f, 1.0f};
    Vector3f g;
    EXPECT_FALSE(CageGenMesh::surface_gradient(p, u, Vector3f(0, 0, 1), g));
}

patch_fixture::DiskOptions flat_far_patch() {
    patch_fixture::DiskOptions o;
    o.size = 0.05f;  // 3-D edges of about 0.0025
    o.offset = Vector3f(0.4f, 0.3f, 0.2f);
    o.rotation = some_rotation();
    return o;
}

// The single-precision gradient of absolute positions, with only its exact-zero test.
bool absolute_position_gradient(const Vector3f p[3], const float u[3], Vector3f& g) {
    RAVLO::Matrix4f M;
    for (int k = 0; k < 3; ++k) {
        for (int l = 0; l < 3; ++l) M(k, l) = RAVLO::dot(p[k], p[l]);
        M(k, 3) = 1.0f;
        M(3, k) = 1.0f;
    }
    if (!M.invert()) return false;
    const RAVLO::Vector4f lambda = M * RAVLO::Vector4f(u[0], u[1], u[2], 0.0f);
    g = lambda[0] * p[0] + lambda[1] * p[1] + lambda[2] * p[2];
    return true;
}

// The positions and u of the three patch vertices nearest to q in the parameter plane, nearest first.
void nearest_three(const MeshSrc& mesh, const Vector2f& q, Vector3f p[3], float u[3]) {
    const auto r = mesh.patch_.kdtree_.query(RAVLO::Vector2d(q), 3);
    for (int k = 0; k < 3; ++k) {
        const MeshSrc::VertexHandle vh(mesh.patch_.vertices_[r.indices[k]]);
        p[k] = mesh.point(vh);
        u[k] = mesh.data(vh).uv_[0];
    }
}

// A finely meshed flat patch away from the origin: every cage vertex's gradient of u points along the
// rotated u axis. The fixture is one where the absolute-position system goes wrong.
TEST_F(CageFit, GradientsOfAFineFarPatchKeepTheirDirection) {
    MeshSrc mesh;
    const patch_fixture::DiskOptions o = flat_far_patch();
    patch_fixture::make_disk_patch(mesh, o);
    CageGenMesh cage;
    GCMesh gc;
    ASSERT_TRUE(cage.make_original(mesh, gc, CageGenMesh::Settings()));
    const Vector3f axis = o.rotation * Vector3f(1, 0, 0);
    double worst = 0.0;
    for (auto v : cage.vertices()) worst = std::max(worst, angle_deg(cage.data(v).gradient_original_, axis));
    EXPECT_LT(worst, 0.01);

    double worst_absolute = 0.0;
    for (auto v : cage.vertices()) {
        Vector3f p[3];
        float u[3];
        nearest_three(mesh, cage.point(v), p, u);
        Vector3f g;
        worst_absolute = absolute_position_gradient(p, u, g) ? std::max(worst_absolute, angle_deg(g, axis)) : 180.0;
    }
    EXPECT_GT(worst_absolute, 1.0) << "the fixture no longer shows the absolute-position fault";
}

// A flat patch whose vertices lie on lines, as a reconstructed scan's often do: 61 points a row, 13
// rows, the rows six times further apart than the points. The three nearest vertices of most cage
// vertices are collinear; the fit takes their gradient from a wider triangle and keeps its direction.
TEST_F(CageFit, VerticesOnLinesStillGiveTheGradient) {
    MeshSrc mesh = make_grid_mesh(60, 12, [](int i, int j) { return Vector3f(i / 60.0f, j / 12.0f, 0.0f); });
    set_patch_faces(mesh, [](MeshSrc::FaceHandle) { return true; });
    mesh.compute_neighbor(6);
    for (int v : mesh.patch_.vertices_) mesh.data(MeshSrc::VertexHandle(v)).normal_ = Vector3f(0, 0, 1);
    mesh.seed_vertex_ = 6 * 61 + 30;
    mesh.axis_ = Vector3f(1, 0, 0);
    ASSERT_EQ(walk_source_boundary(mesh), BoundaryWalk::CLOSED);
    bool ok = false;
    captured_stdout([&] { ok = mesh.compute_expmap(0.2f, 3); });
    ASSERT_TRUE(ok);

    CageGenMesh cage;
    GCMesh gc;
    const std::string out = captured_stdout([&] { ok = cage.make_original(mesh, gc, CageGenMesh::Settings()); });
    ASSERT_TRUE(ok) << out;
    int collinear = 0;
    double worst = 0.0;
    for (auto v : cage.vertices()) {
        worst = std::max(worst, angle_deg(cage.data(v).gradient_original_, Vector3f(1, 0, 0)));
        Vector3f p[3];
        float u[3];
        nearest_three(mesh, cage.point(v), p, u);
        Vector3f g;
        collinear += !CageGenMesh::surface_gradient(p, u, Vector3f(0, 0, 1), g);
    }
    EXPECT_LT(worst, 0.01);
    EXPECT_GT(collinear, 0) << "the fixture no longer puts a cage vertex beside collinear neighbours";
}

// The Laplacian rows of the fit, written out densely: the reference the sparse solve must match.
std::vector<Vector3d> dense_fit(const CageGenMesh& cage, bool laplacian, double w) {
    const int N = static_cast<int>(cage.n_vertices()), b = static_cast<int>(cage.polyline_.points_.size());
    const int n = 2 * N;
    std::vector<std::vector<double>> rows;
    if (laplacian) {
        for (int v = b; v < N; ++v)
            for (int k = 0; k < 2; ++k) {
                std::vector<double> r(n, 0.0);
                r[2 * v + k] = -1.0;
                const auto vh = CageGenMesh::VertexHandle(v);
                for (auto u : cage.vv_range(vh)) r[2 * u.idx() + k] += 1.0 / cage.valence(vh);
                rows.push_back(r);
            }
        for (int i = 0; i < b; ++i)
            for (int k = 0; k < 2; ++k) {
                std::vector<double> r(n, 0.0);
                r[2 * i + k] = -1.0;
                r[2 * ((i + 1) % b) + k] += 0.5;
                r[2 * ((i + b - 1) % b) + k] += 0.5;
                rows.push_back(r);
            }
    }
    std::vector<std::vector<double>> A(n, std::vector<double>(n + 3, 0.0));  // with three rhs columns
    for (const auto& r : rows)
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) A[i][j] += r[i] * r[j];
    for (int i = 0; i < N; ++i) {
        const auto& rec = cage.data(CageGenMesh::VertexHandle(i));
        const Vector3f t[2] = {rec.position_original_ + rec.extent_top_ * rec.normal_original_,
                               rec.position_original_ + rec.extent_bottom_ * rec.normal_original_};
        for (int k = 0; k < 2; ++k) {
            A[2 * i + k][2 * i + k] += w;
            for (int c = 0; c < 3; ++c) A[2 * i + k][n + c] = w * t[k][c];
        }
    }
    for (int c = 0; c < n; ++c) {  // Gauss-Jordan with partial pivoting
        int piv = c;
        for (int r = c + 1; r < n; ++r)
            if (std::fabs(A[r][c]) > std::fabs(A[piv][c])) piv = r;
        std::swap(A[c], A[piv]);
        for (int r = 0; r < n; ++r) {
            if (r == c) continue;
            const double f = A[r][c] / A[c][c];
            for (int j = c; j < n + 3; ++j) A[r][j] -= f * A[c][j];
        }
    }
    std::vector<Vector3d> x(n);
    for (int j = 0; j < n; ++j) x[j] = Vector3d(A[j][n], A[j][n + 1], A[j][n + 2]) / A[j][j];
    return x;
}

struct FlatCase {
    std::string name;
    bool laplacian;
    float edge_length;
    std::vector<Vector2f> polygon;
};

class FlatFit : public CageFit, public ::testing::WithParamInterface<FlatCase> {};

// Steps 1 to 5: the fit that step 6 then checks (and may move).
bool fit_steps_1_to_5(CageGenMesh& cage, const MeshSrc& mesh, GCMesh& gc, const CageGenMesh::Settings& s) {
    return cage.original_step1_compute_boundary(mesh, s.edge_length_average) &&
           cage.original_step2_triangulate(gc, s.edge_length_average) && cage.original_step3_set_configuration(mesh) &&
           cage.original_step4_project_line(mesh) &&
           cage.original_step5_optimize_position(gc, s.original_constraint_weight, s.laplacian_optimization);
}

// Around a flat patch every height is 0, so the extents are +-0.05 and the two layers lie 0.05 above
// and below the patch's plane, with or without the Laplacian rows (a constant height is in the kernel
// of both Laplacians). Without them every GCMesh vertex is on its target; with them the solution
// matches a dense solve of the same normal equations, and the two layers stay aligned.
TEST_P(FlatFit, LayersSitAtTheOffsetsAroundAFlatPatch) {
    const FlatCase& c = GetParam();
    CageGenMesh::Settings settings;
    settings.laplacian_optimization = c.laplacian;
    settings.edge_length_average = c.edge_length;
    MeshSrc mesh;
    const patch_fixture::DiskOptions o = flat_far_patch();
    patch_fixture::make_polygon_patch(mesh, c.polygon, o);
    CageGenMesh cage;
    GCMesh gc;
    ASSERT_TRUE(fit_steps_1_to_5(cage, mesh, gc, settings));
    if (c.polygon.size() == 3) {
        ASSERT_EQ(cage.n_vertices(), 3u);
    }

    const Vector3f n = o.rotation * Vector3f(0, 0, 1);
    const auto height = [&](const Vector3f& p) { return RAVLO::dot(p - o.offset, n); };
    for (auto v : cage.vertices()) {
        const auto& rec = cage.data(v);
        EXPECT_NEAR(rec.extent_top_, 0.05f, 1e-6f);
        EXPECT_NEAR(rec.extent_bottom_, -0.05f, 1e-6f);
        EXPECT_LT(angle_deg(rec.normal_original_, n), 1e-3);
        EXPECT_NEAR(height(rec.position_original_), 0.0f, 1e-6f);
    }
    const std::vector<Vector3d> reference = dense_fit(cage, c.laplacian, settings.original_constraint_weight);
    for (auto v : cage.vertices()) {
        const auto& rec = cage.data(v);
        const Vector3f top = gc.data(GCMesh::VertexHandle(2 * v.idx())).position_original_;
        const Vector3f bottom = gc.data(GCMesh::VertexHandle(2 * v.idx() + 1)).position_original_;
        EXPECT_NEAR(height(top), 0.05f, 2e-6f);
        EXPECT_NEAR(height(bottom), -0.05f, 2e-6f);
        EXPECT_NEAR((top - bottom - 0.1f * n).length(), 0.0f, 2e-6f);
        EXPECT_NEAR((Vector3d(top) - reference[2 * v.idx()]).length(), 0.0, 2e-6);
        EXPECT_NEAR((Vector3d(bottom) - reference[2 * v.idx() + 1]).length(), 0.0, 2e-6);
        if (!c.laplacian) {
            EXPECT_EQ(top, rec.position_original_ + rec.extent_top_ * rec.normal_original_);
            EXPECT_EQ(bottom, rec.position_original_ + rec.extent_bottom_ * rec.normal_original_);
        }
    }
}

// An equilateral triangle whose cage is the triangle alone (no interior vertex, no interior rows).
std::vector<Vector2f> triangle_polygon() {
    return {Vector2f(0.2f, 0.2f), Vector2f(0.8f, 0.2f), Vector2f(0.5f, 0.2f + 0.6f * 0.8660254f)};
}

INSTANTIATE_TEST_SUITE_P(Cases, FlatFit,
                         ::testing::Values(FlatCase{"laplacian", true, 0.3f, patch_fixture::disk_polygon(64)},
                                           FlatCase{"no_laplacian", false, 0.3f, patch_fixture::disk_polygon(64)},
                                           FlatCase{"fine_cage_laplacian", true, 0.1f,
                                                    patch_fixture::disk_polygon(64)},
                                           FlatCase{"no_interior_vertex", true, 0.59f, triangle_polygon()}),
                         CaseName());

TEST_F(CageFit, HeightsOfACurvedPatchWidenTheLayers) {
    // Heights over the frames from -0.2 to 0.3 would give 0.55 and -0.45; here a sphere cap: every
    // cage vertex's range is that of the patch vertices near it, doubled (or 0.1 wide).
    MeshSrc mesh;
    patch_fixture::DiskOptions o;
    o.shape = patch_fixture::Shape::SPHERE_CAP;
    o.sphere_radius = 0.6f;
    patch_fixture::make_disk_patch(mesh, o);
    CageGenMesh cage;
    GCMesh gc;
    ASSERT_TRUE(cage.make_original(mesh, gc, CageGenMesh::Settings()));
    for (auto v : cage.vertices()) {
        const auto& rec = cage.data(v);
        const float gap = rec.extent_top_ - rec.extent_bottom_;
        EXPECT_GE(gap, 0.1f - 1e-6f);
        EXPECT_LT(rec.extent_bottom_, 0.0f);
        EXPECT_GT(rec.extent_top_, 0.0f);
    }
    // Every patch vertex lies between the layers of each cage vertex it was measured against.
    for (int pv : mesh.patch_.vertices_) {
        const MeshSrc::VertexHandle vh(pv);
        const auto r = cage.kdtree_.query(RAVLO::Vector2d(mesh.data(vh).uv_), 3);
        for (int c : r.indices) {
            const auto& rec = cage.data(CageGenMesh::VertexHandle(c));
            const float h = RAVLO::dot(mesh.point(vh) - rec.position_original_, rec.normal_original_);
            EXPECT_LT(h, rec.extent_top_);
            EXPECT_GT(h, rec.extent_bottom_);
        }
    }
}

// A flat 16 x 16 grid of side 1 whose faces are numbered by the distance of their centres from the
// middle: nearest first (hole_first) or farthest first.
MeshSrc grid_numbered_from_middle(bool hole_first) {
    const MeshSrc grid = make_grid_mesh(16, 16, [](int i, int j) { return Vector3f(i / 16.0f, j / 16.0f, 0.0f); });
    std::vector<std::pair<float, std::vector<int>>> faces;
    for (auto f : grid.faces()) {
        std::vector<int> c;
        Vector3f centre;
        for (auto v : grid.fv_range(f)) {
            c.push_back(v.idx());
            centre += grid.point(v) / 3.0f;
        }
        faces.emplace_back(RAVLO::length(centre - Vector3f(0.5f, 0.5f, 0.0f)), c);
    }
    std::stable_sort(faces.begin(), faces.end(), [&](const auto& a, const auto& b) {
        return hole_first ? a.first < b.first : a.first > b.first;
    });
    MeshSrc mesh;
    for (auto v : grid.vertices()) mesh.add_vertex(grid.point(v));
    for (const auto& f : faces)
        mesh.add_face(MeshSrc::VertexHandle(f.second[0]), MeshSrc::VertexHandle(f.second[1]),
                      MeshSrc::VertexHandle(f.second[2]));
    mesh.request_face_normals();
    mesh.request_vertex_normals();
    mesh.update_normals();
    mesh.compute_neighbor(6);
    return mesh;
}

class RingPatch : public CageFit, public ::testing::WithParamInterface<bool> {};

// A ring-shaped lasso (the faces round the middle left out): the lasso's walk takes the hole's loop
// when the faces near the middle come first; the map then takes the outer loop, and the cage goes
// round the whole ring in either numbering, with the same area.
TEST_P(RingPatch, CageGoesRoundTheOuterLoopInEitherFaceOrder) {
    const bool hole_first = GetParam();
    MeshSrc mesh = grid_numbered_from_middle(hole_first);
    const Vector3f middle(0.5f, 0.5f, 0.0f);
    const LassoSample ring = [&](MeshSrc::VertexHandle v) {
        const float d = RAVLO::length(mesh.point(v) - middle);
        return d > 0.15f && d < 0.4f ? 0.25f : 0.0f;
    };
    int seed = -1, start = -1;
    for (auto v : mesh.vertices())
        if (std::fabs(RAVLO::length(mesh.point(v) - middle) - 0.25f) < 0.05f) seed = v.idx();
    start = mesh.vf_range(MeshSrc::VertexHandle(seed)).begin()->idx();

    bool ok = false;
    std::string out = captured_stdout([&] { ok = calc_lasso_patch(mesh, start, ring); });
    ASSERT_TRUE(ok) << out;
    std::vector<std::vector<int>> loops;
    ASSERT_EQ(patch_border_loops(mesh, mesh.patch_, loops), BoundaryWalk::CLOSED);
    ASSERT_EQ(loops.size(), 2u);
    const std::size_t hole_loop = std::min(loops[0].size(), loops[1].size());
    // The fixture shows the fault: with the middle numbered first the lasso's walk is the hole's.
    EXPECT_EQ(mesh.patch_.boundary_.size() == hole_loop, hole_first);

    mesh.seed_vertex_ = seed;
    mesh.axis_ = Vector3f(1.0f, 0.0f, 0.0f);
    CageGenMesh cage;
    GCMesh gc;
    out = captured_stdout([&] {
        ok = interp_patch_normals(mesh) && mesh.compute_expmap(0.2f, 3) &&
             cage.make_original(mesh, gc, CageGenMesh::Settings());
    });
    ASSERT_TRUE(ok) << out;
    EXPECT_GT(mesh.patch_.boundary_.size(), hole_loop);
    // The outer loop runs round the ring's outer circle, of radius 0.4 and a little more in space; the
    // flat map only scales it. The cage's outline holds every patch vertex, with its six points a
    // little more than the hexagon round that circle.
    const double r = 0.4 * mesh.uv_scale_;
    const double area = patch_fixture::polygon_area(cage.polyline_.points_) / (3.14159 * r * r);
    EXPECT_GT(area, 1.1);
    EXPECT_LT(area, 1.8);
    const std::vector<Vector2f>& outline = cage.polyline_.points_;
    for (int v : mesh.patch_.vertices_)
        EXPECT_NEAR(patch_fixture::polygon_winding(outline, mesh.data(MeshSrc::VertexHandle(v)).uv_), 1.0, 1e-6) << v;
    for (auto v : cage.vertices()) EXPECT_TRUE(std::isfinite(cage.data(v).extent_top_));
}

INSTANTIATE_TEST_SUITE_P(FaceOrder, RingPatch, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "HoleFirst" : "OuterFirst"; });

struct FailureCase {
    std::string name;
    std::function<void(MeshSrc&)> build;
    int failing_step;                 // 1 to 5
    std::string reason;               // the start of the line the failing step prints
    CageGenMesh::Settings settings;  // the defaults unless the case needs others
};

class FitFailure : public CageFit, public ::testing::WithParamInterface<FailureCase> {};

bool all_finite(const Vector3f& v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// Each fixture makes exactly one step fail; the pipeline stops there, the step says why on a line
// of its own after its timer's, and nothing non-finite or unbounded reaches the cage records or the
// GCMesh.
TEST_P(FitFailure, StepFailsAndNothingNonFiniteReachesTheCage) {
    const FailureCase& c = GetParam();
    const CageGenMesh::Settings& cs = c.settings;
    MeshSrc mesh;
    c.build(mesh);
    CageGenMesh cage;
    GCMesh gc;
    const std::function<bool()> steps[5] = {
        [&] { return cage.original_step1_compute_boundary(mesh, cs.edge_length_average); },
        [&] { return cage.original_step2_triangulate(gc, cs.edge_length_average); },
        [&] { return cage.original_step3_set_configuration(mesh); },
        [&] { return cage.original_step4_project_line(mesh); },
        [&] {
            return cage.original_step5_optimize_position(gc, cs.original_constraint_weight, cs.laplacian_optimization);
        },
    };
    for (int s = 1; s <= 5; ++s) {
        bool ok = false;
        const std::string out = captured_stdout([&] { ok = steps[s - 1](); });
        if (s < c.failing_step) {
            ASSERT_TRUE(ok) << "step " << s << ": " << out;
        } else {
            EXPECT_FALSE(ok) << "step " << s;
            const std::size_t line = out.find("msec)\n");
            ASSERT_NE(line, std::string::npos) << out;
            EXPECT_EQ(out.substr(line + 6, c.reason.size()), c.reason) << out;
            EXPECT_EQ(out.back(), '\n');
            EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;
            break;
        }
    }
    for (auto v : cage.vertices()) {
        const auto& rec = cage.data(v);
        EXPECT_TRUE(all_finite(rec.normal_original_) && all_finite(rec.position_original_) &&
                    all_finite(rec.gradient_original_));
    }
    for (auto v : gc.vertices()) EXPECT_EQ(gc.data(v).position_original_, Vector3f());
    bool again = true;
    captured_stdout([&] { again = cage.make_original(mesh, gc, cs); });
    EXPECT_FALSE(again);
}

void one_face_patch(MeshSrc& mesh, float scale) {
    const std::vector<Vector2f> uv = {Vector2f(0.5f - 0.4f * scale, 0.5f - 0.3f * scale),
                                      Vector2f(0.5f + 0.4f * scale, 0.5f - 0.3f * scale),
                                      Vector2f(0.5f, 0.5f + 0.4f * scale)};
    std::vector<Vector3f> p;
    for (const Vector2f& q : uv) p.push_back(Vector3f(q[0], q[1], 0.0f));
    patch_fixture::make_patch(mesh, uv, p, std::vector<Vector3f>(3, Vector3f(0, 0, 1)), {0, 1, 2}, {0, 1, 2});
}

void squashed_disk(MeshSrc& mesh, float y_scale) {
    patch_fixture::DiskOptions o;
    o.rotation = Matrix3f::identity();
    o.rotation(1, 1) = y_scale;  // 3-D positions (x, y_scale y, 0): collinear at 0
    o.offset = Vector3f(0.3f, 0.2f, 0.1f);
    patch_fixture::make_disk_patch(mesh, o);
    for (int v : mesh.patch_.vertices_) mesh.data(MeshSrc::VertexHandle(v)).normal_ = Vector3f(0, 0, 1);
}

CageGenMesh::Settings fine_cage() {
    CageGenMesh::Settings s;
    s.edge_length_average = 0.05f;
    return s;
}

CageGenMesh::Settings weight(double w, bool laplacian) {
    CageGenMesh::Settings s;
    s.original_constraint_weight = w;
    s.laplacian_optimization = laplacian;
    return s;
}

std::vector<FailureCase> failure_cases() {
    return {
        {"tiny_patch", [](MeshSrc& m) { one_face_patch(m, 0.1f); }, 1,
         "The patch boundary is shorter than three cage edges in the map", {}},
        {"collinear_positions", [](MeshSrc& m) { squashed_disk(m, 0.0f); }, 3, "No surface frame at cage vertex", {}},
        {"nearly_collinear_positions", [](MeshSrc& m) { squashed_disk(m, 1e-5f); }, 3,
         "No surface frame at cage vertex", {}},
        {"patch_without_tree",
         [](MeshSrc& m) {
             patch_fixture::make_disk_patch(m, patch_fixture::DiskOptions());
             m.patch_.kdtree_.clear();
         },
         3, "The patch has fewer than three mapped vertices", {}},
        {"zero_weight_without_laplacian",
         [](MeshSrc& m) { patch_fixture::make_disk_patch(m, patch_fixture::DiskOptions()); }, 5,
         "The least-squares fit of the cage", weight(0.0, false)},
        {"nan_weight", [](MeshSrc& m) { patch_fixture::make_disk_patch(m, patch_fixture::DiskOptions()); }, 5,
         "The least-squares fit of the cage", weight(std::numeric_limits<double>::quiet_NaN(), true)},
    };
}

INSTANTIATE_TEST_SUITE_P(Cases, FitFailure, ::testing::ValuesIn(failure_cases()), CaseName());

struct CoarseCase {
    std::string name;
    std::function<void(MeshSrc&)> build;
};

class CoarsePatch : public CageFit, public ::testing::WithParamInterface<CoarseCase> {};

// A cage finer than its flat patch: some cage vertices are among the three nearest of no patch
// vertex; they take the heights of their own nearest patch vertices, so every extent is the flat
// patch's +-0.05 and the cage is built.
TEST_P(CoarsePatch, CageFinerThanThePatchGetsItsExtentsEverywhere) {
    MeshSrc mesh;
    GetParam().build(mesh);
    CageGenMesh cage;
    GCMesh gc;
    bool ok = false;
    const std::string out = captured_stdout([&] { ok = cage.make_original(mesh, gc, fine_cage()); });
    ASSERT_TRUE(ok) << out;
    std::vector<char> reached(cage.n_vertices(), 0);
    for (int pv : mesh.patch_.vertices_)
        for (int c : cage.kdtree_.query(RAVLO::Vector2d(mesh.data(MeshSrc::VertexHandle(pv)).uv_), 3).indices)
            reached[c] = 1;
    EXPECT_GT(std::count(reached.begin(), reached.end(), 0), 0) << "the fixture no longer leaves a cage vertex out";
    for (auto v : cage.vertices()) {
        EXPECT_NEAR(cage.data(v).extent_top_, 0.05f, 1e-6f) << v.idx();
        EXPECT_NEAR(cage.data(v).extent_bottom_, -0.05f, 1e-6f) << v.idx();
    }
    for (auto v : gc.vertices()) EXPECT_TRUE(all_finite(gc.data(v).position_original_));
}

INSTANTIATE_TEST_SUITE_P(Cases, CoarsePatch,
                         ::testing::Values(CoarseCase{"one_face", [](MeshSrc& m) { one_face_patch(m, 1.0f); }},
                                           CoarseCase{"coarse_disk",
                                                      [](MeshSrc& m) {
                                                          patch_fixture::DiskOptions o;
                                                          o.boundary_points = 7;
                                                          o.max_area = 0.05;
                                                          patch_fixture::make_disk_patch(m, o);
                                                      }}),
                         CaseName());

}  // namespace
