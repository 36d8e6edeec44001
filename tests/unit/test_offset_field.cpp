// The offset field's CPU parts: where a loop point is drawn in each pass, the solver's level sides
// and pass counts, and the pasted positions and normals of a source patch from a field.
#include <gtest/gtest.h>

#include <RAVLO/TextureObjectCPU.h>

#include <cmath>

#include "CaseName.h"
#include "PatchFixture.h"
#include "mesh/MeshSrc.h"
#include "paint/OffsetField.h"
#include "paint/PaintBoundaryLoop.h"
#include "paint/VCycle.h"

using namespace RAVLO;

// ---------------------------------------------------------------------------------------------------
// drawn_point

struct ShiftCase {
    const char* name;
    Vector2f next;  // the following point, from p = (0.5, 0.5)
    bool gu_left, gv_down;
};

void PrintTo(const ShiftCase& c, std::ostream* os) { *os << c.name; }

class DrawnPoint : public ::testing::TestWithParam<ShiftCase> {};

TEST_P(DrawnPoint, ShiftsOnlyUpwardPointsInGuAndLeftwardPointsInGv) {
    const ShiftCase& c = GetParam();
    const float s = 1.0f / 256.0f;
    const Vector2f p(0.5f, 0.5f);
    EXPECT_EQ(OffsetField::drawn_point(p, c.next, 0, s), p) << "f is never shifted";
    EXPECT_EQ(OffsetField::drawn_point(p, c.next, 1, s), c.gu_left ? Vector2f(0.5f - s, 0.5f) : p);
    EXPECT_EQ(OffsetField::drawn_point(p, c.next, 2, s), c.gv_down ? Vector2f(0.5f, 0.5f - s) : p);
}

// 45 degrees gives 0.7071068 in single precision, below the threshold 0.70711.
INSTANTIATE_TEST_SUITE_P(Directions, DrawnPoint,
                         ::testing::Values(ShiftCase{"up", Vector2f(0.5f, 0.6f), true, false},
                                           ShiftCase{"left", Vector2f(0.4f, 0.5f), false, true},
                                           ShiftCase{"down", Vector2f(0.5f, 0.4f), false, false},
                                           ShiftCase{"right", Vector2f(0.6f, 0.5f), false, false},
                                           ShiftCase{"steep_up_left", Vector2f(0.45f, 0.6f), true, false},
                                           ShiftCase{"flat_down_left", Vector2f(0.4f, 0.45f), false, true},
                                           ShiftCase{"up_right_45", Vector2f(0.6f, 0.6f), false, false},
                                           ShiftCase{"up_left_45", Vector2f(0.4f, 0.6f), false, false},
                                           ShiftCase{"coincident", Vector2f(0.5f, 0.5f), false, false}),
                         CaseName());

// The painting mode hands its loops over as their parameter-space polylines, in order, uncopied.
TEST(OffsetLoops, AreTheLoopsParameterPolylines) {
    std::vector<PaintBoundaryLoop> loops(3);
    const OffsetField::UvLoops uv = OffsetField::uv_loops(loops);
    ASSERT_EQ(uv.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(uv[i], &loops[i].polyline_uv_);
}

// ---------------------------------------------------------------------------------------------------
// Levels and passes

TEST(VCycleSides, NeverGoBelowTwo) {
    EXPECT_EQ(VCycle::level_sides(256), (std::vector<int>{256, 128, 64, 32, 16, 8, 4, 2}));
    EXPECT_EQ(VCycle::level_sides(96), (std::vector<int>{96, 48, 24, 12, 6, 3}));
    EXPECT_EQ(VCycle::level_sides(5), (std::vector<int>{5, 2}));
    EXPECT_EQ(VCycle::level_sides(2), (std::vector<int>{2}));
    EXPECT_TRUE(VCycle::level_sides(1).empty());
    EXPECT_TRUE(VCycle::level_sides(0).empty());
    for (int rez = 2; rez <= 4096; ++rez) {
        const std::vector<int> sides = VCycle::level_sides(rez);
        ASSERT_GE(sides.back(), 2) << rez;
        ASSERT_LE(sides.back(), 3) << rez;
        ASSERT_LE(sides.size(), std::size_t(VCycle::MAX_LEVELS)) << rez;
    }
}

TEST(VCycleSides, PassesGrowWithTheCyclesPerLevel) {
    // Side 256: 8 levels.
    EXPECT_EQ(VCycle::passes_per_update(8, 5, 1), 162);
    EXPECT_EQ(VCycle::passes_per_update(8, 5, 2), 4587);
    EXPECT_EQ(VCycle::passes_per_update(8, 5, 3), 55758);
    EXPECT_EQ(VCycle::passes_per_update(8, 0, 0), 6);
    EXPECT_EQ(VCycle::passes_per_update(1, 5, 4), 15);
}

// ---------------------------------------------------------------------------------------------------
// paste

namespace {

// A fan of four triangles around vertex 4 at the centre of the uv square [0.25, 0.75]^2,
// deformed points at (u, v, 0), pasted points and normals set to sentinels.
void fan(MeshSrc& mesh) {
    const std::vector<Vector2f> uv = {Vector2f(0.25f, 0.25f), Vector2f(0.75f, 0.25f), Vector2f(0.75f, 0.75f),
                                      Vector2f(0.25f, 0.75f), Vector2f(0.5f, 0.5f)};
    std::vector<Vector3f> points, normals(uv.size(), Vector3f(0, 0, 1));
    for (const Vector2f& p : uv) points.push_back(Vector3f(p[0], p[1], 0.0f));
    patch_fixture::make_patch(mesh, uv, points, normals, {0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0, 4}, {0, 1, 2, 3});
    for (MeshSrc::VertexHandle v : mesh.vertices()) {
        auto& d = mesh.data(v);
        d.gc_data.point_deformed_ = mesh.point(v);
        d.deformed_normal_ = Vector3f(0, 0, 1);
        d.pasted_point_ = Vector3f(9, 9, 9);
        d.pasted_normal_ = Vector3f(0, 9, 0);
        d.paint_value_ = -1.0f;
    }
}

// A 4 x 4 CPU field whose texel (i, j) holds (i, j, 10, 1): bilinear between texel centres.
TextureObject4f ramp_field() {
    TextureObject4f t;
    t.width_ = t.height_ = 4;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) t.data_.push_back(Vector4f(float(i), float(j), 10.0f, 1.0f));
    return t;
}

}  // namespace

TEST(OffsetPaste, MovesPaintedVerticesByTheBilinearFieldAndLeavesTheOthers) {
    MeshSrc mesh;
    fan(mesh);
    mesh.data(MeshSrc::VertexHandle(4)).paint_value_ = 0.5f;  // the centre
    mesh.data(MeshSrc::VertexHandle(0)).paint_value_ = 0.0f;  // zero counts as painted
    const TextureObject4f field = ramp_field();
    OffsetField::paste(mesh, field, false);
    // uv (0.5, 0.5) lies between texel centres 1.5 and 2.5 of 4: the field there is (1.5, 1.5, 10).
    EXPECT_EQ(mesh.data(MeshSrc::VertexHandle(4)).pasted_point_, Vector3f(0.5f + 1.5f, 0.5f + 1.5f, 10.0f));
    // uv (0.25, 0.25) is texel (1, 1)'s lower left corner: (0.5, 0.5, 10).
    EXPECT_EQ(mesh.data(MeshSrc::VertexHandle(0)).pasted_point_, Vector3f(0.75f, 0.75f, 10.0f));
    for (int v : {1, 2, 3}) {
        EXPECT_EQ(mesh.data(MeshSrc::VertexHandle(v)).pasted_point_, Vector3f(9, 9, 9));
        EXPECT_EQ(mesh.data(MeshSrc::VertexHandle(v)).pasted_normal_, Vector3f(0, 9, 0));
    }
}

TEST(OffsetPaste, UnderTheMembraneTestThePastedPointIsTheFieldItself) {
    MeshSrc mesh;
    fan(mesh);
    mesh.data(MeshSrc::VertexHandle(4)).paint_value_ = 0.5f;
    OffsetField::paste(mesh, ramp_field(), true);
    EXPECT_EQ(mesh.data(MeshSrc::VertexHandle(4)).pasted_point_, Vector3f(1.5f, 1.5f, 10.0f));
}

TEST(OffsetPaste, AVertexOutsideTheSquareKeepsItsBase) {
    MeshSrc mesh;
    fan(mesh);
    auto& d = mesh.data(MeshSrc::VertexHandle(4));
    d.paint_value_ = 0.5f;
    d.uv_ = Vector2f(1.25f, 0.5f);
    OffsetField::paste(mesh, ramp_field(), false);
    EXPECT_EQ(d.pasted_point_, d.gc_data.point_deformed_);
}

// Kept faces get the normal of their pasted corners in halfedge order; a painted vertex the
// normalised sum over its kept faces, or its deformed normal when none of its faces is kept.
TEST(OffsetPaste, NormalsComeFromTheKeptPastedFaces) {
    MeshSrc mesh;
    fan(mesh);
    for (MeshSrc::VertexHandle v : mesh.vertices()) mesh.data(v).paint_value_ = 0.5f;
    mesh.data(MeshSrc::VertexHandle(3)).paint_value_ = -1.0f;
    // Faces 0 (0, 1, 4) and 1 (1, 2, 4) kept; the centre is lifted, so they tilt apart.
    mesh.data(MeshSrc::FaceHandle(0)).kept_ = true;
    mesh.data(MeshSrc::FaceHandle(1)).kept_ = true;
    mesh.data(MeshSrc::VertexHandle(4)).gc_data.point_deformed_[2] = 0.25f;
    TextureObject4f zero;
    zero.width_ = zero.height_ = 2;
    zero.data_.assign(4, Vector4f());
    OffsetField::paste(mesh, zero, false);
    auto pasted = [&](int v) { return mesh.data(MeshSrc::VertexHandle(v)).pasted_point_; };
    const Vector3f n0 = triangle_normal(pasted(0), pasted(1), pasted(4));
    const Vector3f n1 = triangle_normal(pasted(1), pasted(2), pasted(4));
    const MeshSrc::HalfedgeHandle h = mesh.halfedge_handle(MeshSrc::FaceHandle(0));
    const Vector3f got0 = mesh.data(MeshSrc::FaceHandle(0)).pasted_normal_;
    EXPECT_EQ(got0, triangle_normal(pasted(mesh.to_vertex_handle(h).idx()),
                                    pasted(mesh.to_vertex_handle(mesh.next_halfedge_handle(h)).idx()),
                                    pasted(mesh.to_vertex_handle(mesh.prev_halfedge_handle(h)).idx())));
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got0[k], n0[k], 1e-6);
    EXPECT_GT(got0[2], 0.0f);
    const Vector3f sum = n0 + n1;
    const Vector3f centre = mesh.data(MeshSrc::VertexHandle(4)).pasted_normal_;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(centre[k], sum[k] / length(sum), 1e-6);
    // Of vertex 0's faces only face 0 is kept.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(mesh.data(MeshSrc::VertexHandle(0)).pasted_normal_[k], n0[k], 1e-6);
    // Faces 2 and 3 (around vertex 3) are not kept and keep their normals untouched.
    EXPECT_EQ(mesh.data(MeshSrc::FaceHandle(2)).pasted_normal_, Vector3f());
    EXPECT_EQ(mesh.data(MeshSrc::VertexHandle(3)).pasted_normal_, Vector3f(0, 9, 0)) << "unpainted";
}

TEST(OffsetPaste, APaintedVertexWithoutKeptFacesTakesItsDeformedNormal) {
    MeshSrc mesh;
    fan(mesh);
    mesh.data(MeshSrc::VertexHandle(4)).paint_value_ = 0.5f;
    OffsetField::paste(mesh, ramp_field(), false);
    EXPECT_EQ(mesh.data(MeshSrc::VertexHandle(4)).pasted_normal_, Vector3f(0, 0, 1));
}
