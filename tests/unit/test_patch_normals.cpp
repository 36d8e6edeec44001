// Smooth patch normals: each step against a hand computation on a tiny fixture, unit length after
// the graph passes, normals for a hole's border that the loop does not walk, and the whole chain
// from the lasso to the map on a curved sheet.

#include "OutputCapture.h"
#include "SourceMeshes.h"

#include "mesh/LassoPatch.h"
#include "mesh/PatchNormals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using RAVLO::Vector3f;
typedef MeshSrc::VertexHandle VH;

namespace {

void expect_near(const Vector3f& a, const Vector3f& b, float tol = 1e-6f) {
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], b[k], tol) << "component " << k;
}

int vertex_at(int i, int j, int n) { return j * (n + 1) + i; }

// The one-ring of grid vertex (2, 2) on a 4 x 4 grid: the centre is the only interior vertex and
// the six ring vertices form the loop.
MeshSrc one_ring_patch() {
    MeshSrc mesh = make_flat_grid(4, 4);
    const int centre = vertex_at(2, 2, 4);
    set_patch_faces(mesh, [&](MeshSrc::FaceHandle f) {
        for (auto v : mesh.fv_range(f))
            if (v.idx() == centre) return true;
        return false;
    });
    EXPECT_EQ(walk_source_boundary(mesh), BoundaryWalk::CLOSED);
    return mesh;
}

TEST(PatchNormals, InverseDistanceStepByHand) {
    MeshSrc mesh = one_ring_patch();
    const int centre = vertex_at(2, 2, 4);
    EXPECT_EQ(patch_interior_vertices(mesh), std::vector<int>{centre});
    ASSERT_EQ(mesh.patch_.boundary_.size(), 6u);
    // The diagonal ring vertices (3, 3) and (1, 1), at sqrt 2, point along x; the four at distance 1
    // along z.
    for (int b : mesh.patch_.boundary_) mesh.data(VH(b)).normal_ = Vector3f(0, 0, 1);
    mesh.data(VH(vertex_at(3, 3, 4))).normal_ = Vector3f(1, 0, 0);
    mesh.data(VH(vertex_at(1, 1, 4))).normal_ = Vector3f(1, 0, 0);
    idw_interior_normals(mesh, {centre}, mesh.patch_.boundary_);
    // w = 1 / 1.001 = 0.9990010 (four times) and 1 / 1.4152136 = 0.7066095 (twice); sum 5.4092229:
    // x = 1.4132189 / 5.4092229, z = 3.9960040 / 5.4092229. Not normalised.
    expect_near(mesh.data(VH(centre)).normal_, Vector3f(0.2612604f, 0.0f, 0.7387396f));
}

// A unit square of two faces, all of it in the patch: its four vertices are both interior (the mesh
// border, every neighbour in the patch) and on the loop, so each later one reads the earlier ones'
// new normals.
TEST(PatchNormals, InverseDistanceReadsLoopVerticesInPlace) {
    MeshSrc mesh = make_flat_grid(1, 1);
    set_patch_faces(mesh, [](MeshSrc::FaceHandle) { return true; });
    ASSERT_EQ(walk_source_boundary(mesh), BoundaryWalk::CLOSED);
    const std::vector<int> interior = patch_interior_vertices(mesh);
    ASSERT_EQ(interior.size(), 4u);
    const Vector3f given[4] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0.6f, 0.8f}};
    for (int v = 0; v < 4; ++v) mesh.data(VH(v)).normal_ = given[v];

    // Reference: the interior vertices one after the other, each sum over the loop's current values.
    std::vector<Vector3f> n(given, given + 4);
    for (int v : interior) {
        Vector3f s;
        float sw = 0.0f;
        for (int b : mesh.patch_.boundary_) {
            const float w = 1.0f / (RAVLO::length(mesh.point(VH(b)) - mesh.point(VH(v))) + 0.001f);
            s += n[b] * w;
            sw += w;
        }
        n[v] = s / sw;
    }
    idw_interior_normals(mesh, interior, mesh.patch_.boundary_);
    for (int v = 0; v < 4; ++v) expect_near(mesh.data(VH(v)).normal_, n[v]);
    // Against a snapshot of the loop the last vertex would differ clearly.
    EXPECT_GT(RAVLO::length(n[interior.back()] - given[interior.back()]), 1e-3f);
}

TEST(PatchNormals, LoopPassOnThreeVerticesByHand) {
    MeshSrc mesh = make_flat_grid(1, 1);
    set_patch_faces(mesh, [](MeshSrc::FaceHandle f) { return f.idx() == 0; });
    ASSERT_EQ(walk_source_boundary(mesh), BoundaryWalk::CLOSED);
    const std::vector<int> loop = mesh.patch_.boundary_;
    ASSERT_EQ(loop.size(), 3u);
    const Vector3f e[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int i = 0; i < 3; ++i) mesh.data(VH(loop[i])).normal_ = e[i];
    smooth_loop_normals(mesh, {loop}, 1);
    // normalise(0.5 c[i] + 0.25 (c[i-1] + c[i+1])) = (2, 1, 1) / sqrt 6 in the loop's order.
    const float a = 2.0f / std::sqrt(6.0f), b = 1.0f / std::sqrt(6.0f);
    expect_near(mesh.data(VH(loop[0])).normal_, Vector3f(a, b, b));
    expect_near(mesh.data(VH(loop[1])).normal_, Vector3f(b, a, b));
    expect_near(mesh.data(VH(loop[2])).normal_, Vector3f(b, b, a));
}

// Each pass reads the normals from before it, and only neighbours in the patch count.
TEST(PatchNormals, GraphPassByHand) {
    MeshSrc mesh = make_flat_grid(2, 1);
    set_patch_faces(mesh, [](MeshSrc::FaceHandle f) { return f.idx() < 2; });
    ASSERT_FALSE(mesh.data(VH(2)).paramed_);
    mesh.data(VH(0)).neighbors_ = {1, 2};
    mesh.data(VH(1)).neighbors_ = {0};
    mesh.data(VH(0)).normal_ = Vector3f(1, 0, 0);
    mesh.data(VH(1)).normal_ = Vector3f(0, 1, 0);
    mesh.data(VH(2)).normal_ = Vector3f(0, 0, 5);
    smooth_normals_over_graph(mesh, {0, 1}, 1);
    const float s = std::sqrt(0.5f);
    expect_near(mesh.data(VH(0)).normal_, Vector3f(s, s, 0));
    expect_near(mesh.data(VH(1)).normal_, Vector3f(s, s, 0));
}

// A disk-shaped patch with a hole round grid vertex (4, 4): the loop walked is the outer one, and
// the hole's border vertices, neither interior nor on it, get the mesh's normal instead of keeping
// a stale one.
TEST(PatchNormals, HoleBorderGetsTheMeshNormal) {
    const int n = 8;
    MeshSrc mesh = make_flat_grid(n, n);
    const int hole = vertex_at(4, 4, n);
    set_patch_faces(mesh, [&](MeshSrc::FaceHandle f) {
        Vector3f c;
        for (auto v : mesh.fv_range(f)) {
            if (v.idx() == hole) return false;
            c += mesh.point(v) / 3.0f;
        }
        return RAVLO::length(c - Vector3f(4, 4, 0)) < 3.0f;
    });
    ASSERT_EQ(walk_source_boundary(mesh), BoundaryWalk::CLOSED);
    for (int v : mesh.patch_.vertices_) mesh.data(VH(v)).normal_ = Vector3f(1, 0, 0);
    ASSERT_TRUE(interp_patch_normals(mesh));
    for (auto u : mesh.vv_range(VH(hole))) {
        const auto& b = mesh.patch_.boundary_;
        EXPECT_EQ(std::find(b.begin(), b.end(), u.idx()), b.end());
        expect_near(mesh.data(u).normal_, Vector3f(0, 0, 1));
    }
}

TEST(PatchNormals, NoLoopTouchesNothing) {
    MeshSrc mesh = make_icosphere(1.0f, 1);  // the whole closed mesh: no border
    set_patch_faces(mesh, [](MeshSrc::FaceHandle) { return true; });
    mesh.data(VH(4)).normal_ = Vector3f(1, 2, 3);
    EXPECT_FALSE(interp_patch_normals(mesh));
    EXPECT_EQ(mesh.data(VH(4)).normal_, Vector3f(1, 2, 3));
}

struct SheetCase {
    const char* name;
    float amplitude;  // height of the sheet's bumps
};

class CurvedSheet : public ::testing::TestWithParam<SheetCase> {};

// The chain the source mode runs: lasso patch, normals, map. The normals of the interior end at
// unit length (flat: exactly the plane's), and the map reaches every patch vertex.
TEST_P(CurvedSheet, LassoNormalsAndMapWorkTogether) {
    const float amp = GetParam().amplitude;
    const int n = 24;
    MeshSrc mesh = make_grid_mesh(n, n, [&](int i, int j) {
        const float x = i * 0.1f, y = j * 0.1f;
        return Vector3f(x, y, amp * std::sin(3 * x) * std::cos(2 * y));
    });
    mesh.compute_neighbor(6);
    auto sample = [&](VH v) {
        const Vector3f p = mesh.point(v);
        return std::hypot(p[0] - 1.2f, p[1] - 1.1f) < 0.8f ? 0.3f : 0.0f;
    };
    const int start = 2 * (11 * n + 12);
    ASSERT_TRUE(calc_lasso_patch(mesh, start, sample));
    ASSERT_TRUE(interp_patch_normals(mesh));
    for (int v : patch_interior_vertices(mesh)) {
        EXPECT_NEAR(RAVLO::length(mesh.data(VH(v)).normal_), 1.0f, 1e-6f);
        if (amp == 0.0f) expect_near(mesh.data(VH(v)).normal_, Vector3f(0, 0, 1));
    }
    for (int b : mesh.patch_.boundary_) EXPECT_NEAR(RAVLO::length(mesh.data(VH(b)).normal_), 1.0f, 1e-6f);

    mesh.seed_vertex_ = mesh.patch_.vertices_[mesh.patch_.vertices_.size() / 2];
    mesh.axis_ = Vector3f(1, 0, 0);
    bool ok = false;
    captured_stdout([&] { ok = mesh.compute_expmap(0.2f, 3); });
    EXPECT_TRUE(ok);
    for (int v : mesh.patch_.vertices_) EXPECT_TRUE(mesh.data(VH(v)).finalized_);
}

INSTANTIATE_TEST_SUITE_P(Normals, CurvedSheet, ::testing::Values(SheetCase{"Flat", 0.0f}, SheetCase{"Bumpy", 0.15f}),
                         [](const ::testing::TestParamInfo<SheetCase>& i) { return std::string(i.param.name); });

}  // namespace
