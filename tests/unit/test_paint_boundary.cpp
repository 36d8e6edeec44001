// Paint values, kept faces and paint boundary loops on grid patches with synthetic paint textures:
// the edge cases of the paint layout (nothing, everything, two disks, one vertex, a ring, an erase
// spot), the loops' orientation in both windings of the parameter layout, the crossing points, and
// flags left by an earlier patch.

#include "CaseName.h"
#include "PaintFixture.h"

#include "paint/PaintBoundary.h"
#include "paint/PaintValues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace paint_fixture;
typedef MeshSrc::VertexHandle VH;
typedef MeshSrc::FaceHandle FH;
typedef MeshSrc::EdgeHandle EH;

namespace {

double signed_area(const RAVLO::Polyline<V2>& p) {
    double a = 0.0;
    const std::size_t n = p.points_.size();
    for (std::size_t i = 0; i < n; ++i) {
        const V2& s = p.points_[i];
        const V2& t = p.points_[(i + 1) % n];
        a += 0.5 * (double(s[0]) * t[1] - double(t[0]) * s[1]);
    }
    return a;
}

V2 centroid(const RAVLO::Polyline<V2>& p) {
    V2 c;
    for (const V2& q : p.points_) c += q / float(p.points_.size());
    return c;
}

int kept_count(const MeshSrc& m) {
    int n = 0;
    for (int f : m.patch_.faces_) n += m.data(FH(f)).kept_;
    return n;
}
int kept_count(const MeshTgt& m) {
    int n = 0;
    for (int f : m.patch_.faces_) n += m.data(MeshTgt::FaceHandle(f)).kept_;
    return n;
}

// uv of grid vertex (i, j) of the default 20-cell grid.
V2 grid_uv(int i, int j) { return V2(0.05f + 0.045f * float(i), 0.05f + 0.045f * float(j)); }

struct LoopCase {
    std::string name;
    Region painted;
    bool mirrored;                 // source faces clockwise in the parameter plane
    std::vector<int> windings;     // per loop in order: +1 counter-clockwise, -1 clockwise
    int src_kept;                  // -1: some (not checked exactly)
    int tgt_kept;                  // -1: some
    std::vector<V2> near;          // per loop, when given: its centroid lies within 0.05
    int points;                    // of the first loop, when positive
};

void PrintTo(const LoopCase& c, std::ostream* os) { *os << c.name; }

const int ALL_FACES = 2 * 20 * 20;
const int INSIDE_RING = 2 * 18 * 18;  // faces with no corner on the border ring

class PaintLoops : public ::testing::TestWithParam<LoopCase> {};

TEST_P(PaintLoops, FollowThePaintWithThePaintedSideOnTheLeft) {
    const LoopCase& c = GetParam();
    MeshSrc src;
    MeshTgt tgt;
    Grid g;
    g.mirrored = c.mirrored;
    make_source(src, g);
    make_target(tgt, Grid());
    std::vector<PaintBoundaryLoop> loops(3);  // anything there before is replaced
    extract_paint_boundary(src, tgt, paint_texture(128, c.painted), loops);

    ASSERT_EQ(loops.size(), c.windings.size());
    for (std::size_t i = 0; i < loops.size(); ++i) {
        const PaintBoundaryLoop& l = loops[i];
        EXPECT_TRUE(l.polyline_uv_.closed_ && l.polyline_point_.closed_);
        ASSERT_EQ(l.polyline_uv_.points_.size(), l.polyline_point_.points_.size());
        EXPECT_EQ(signed_area(l.polyline_uv_) > 0.0 ? 1 : -1, c.windings[i]) << "loop " << i;
        if (i < c.near.size()) {
            EXPECT_LT(RAVLO::length(centroid(l.polyline_uv_) - c.near[i]), 0.05f) << "loop " << i;
        }
        // The surface loop runs over the source's own points: the flat grid's plane.
        for (const V3& p : l.polyline_point_.points_) EXPECT_FLOAT_EQ(p[2], 0.0f);
    }
    if (c.points > 0) {
        EXPECT_EQ(int(loops[0].polyline_uv_.points_.size()), c.points);
    }

    if (c.src_kept >= 0) EXPECT_EQ(kept_count(src), c.src_kept);
    else EXPECT_GT(kept_count(src), 0);
    if (c.tgt_kept >= 0) EXPECT_EQ(kept_count(tgt), c.tgt_kept);
    else EXPECT_GT(kept_count(tgt), 0);

    // Kept source faces are painted at every corner and never touch the border ring; kept target
    // faces are unpainted at every corner.
    for (int f : src.patch_.faces_) {
        if (!src.data(FH(f)).kept_) continue;
        for (auto v : src.fv_range(FH(f))) EXPECT_GT(src.data(v).paint_value_, 0.0f);
    }
    for (int v : src.patch_.boundary_) EXPECT_EQ(src.data(VH(v)).paint_value_, -1.0f);
    for (int f : tgt.patch_.faces_) {
        if (!tgt.data(MeshTgt::FaceHandle(f)).kept_) continue;
        for (auto v : tgt.fv_range(MeshTgt::FaceHandle(f))) EXPECT_LE(tgt.data(v).paint_value_, 0.0f);
    }
}

const V2 mid(0.5f, 0.5f);

INSTANTIATE_TEST_SUITE_P(
    Layouts, PaintLoops,
    ::testing::Values(
        LoopCase{"nothing_painted", nowhere(), false, {}, 0, ALL_FACES, {}, 0},
        // The ring of boundary vertices stays unpainted: one loop just inside it, no target face kept.
        LoopCase{"everything_painted", everywhere(), false, {1}, INSIDE_RING, 0, {mid}, 0},
        LoopCase{"two_disks", both(disk(V2(0.3f, 0.3f), 0.12f), disk(V2(0.7f, 0.7f), 0.12f)), false, {1, 1}, -1, -1,
                 {V2(0.3f, 0.3f), V2(0.7f, 0.7f)}, 0},
        // One crossing on each of the six edges around the vertex; none of its faces is kept.
        LoopCase{"one_painted_vertex", disk(grid_uv(10, 10), 0.01f), false, {1}, 0, -1, {grid_uv(10, 10)}, 6},
        LoopCase{"painted_ring", ring(mid, 0.15f, 0.35f), false, {1, -1}, -1, -1, {mid, mid}, 0},
        LoopCase{"erase_spot_inside_paint", ring(mid, 0.06f, 0.4f), false, {1, -1}, -1, -1, {mid, mid}, 0},
        LoopCase{"disk_mirrored_layout", disk(mid, 0.25f), true, {1}, -1, -1, {}, 0},
        LoopCase{"erase_spot_mirrored_layout", ring(mid, 0.06f, 0.4f), true, {1, -1}, -1, -1, {}, 0}),
    CaseName());

TEST(PaintCrossings, InterpolateTheZeroBetweenTheEndValues) {
    // One edge from a painted vertex at uv (0, 0) to a boundary vertex (-1) at (1, 0): the zero lies a
    // third of the way; with -0.5 at the far end, half way. The surface point follows the same weights.
    struct Case {
        float far_value;
        float expected_u;
    };
    for (const Case c : {Case{-1.0f, 1.0f / 3.0f}, Case{-0.5f, 0.5f}}) {
        MeshSrc m;
        const VH a = m.add_vertex(V3(0, 0, 0)), b = m.add_vertex(V3(3, 0, 6)), d = m.add_vertex(V3(0, 1, 0));
        m.add_face(a, b, d);
        m.data(a).uv_ = V2(0, 0);
        m.data(b).uv_ = V2(1, 0);
        m.data(d).uv_ = V2(0, 1);
        for (auto v : m.vertices()) {
            m.data(v).paramed_ = true;
            m.patch_.vertices_.push_back(v.idx());
        }
        for (auto e : m.edges()) {
            m.data(e).in_patch_ = true;
            m.patch_.edges_.push_back(e.idx());
        }
        m.data(a).paint_value_ = 0.5f;
        m.data(b).paint_value_ = c.far_value;
        m.data(d).paint_value_ = 0.5f;
        find_paint_crossings(m);
        const EH ab = m.edge_handle(m.find_halfedge(a, b));
        ASSERT_TRUE(m.data(ab).paintBoundary_crossed_);
        EXPECT_FALSE(m.data(m.edge_handle(m.find_halfedge(a, d))).paintBoundary_crossed_);
        EXPECT_NEAR(m.data(ab).crossing_uv_[0], c.expected_u, 1e-6f);
        EXPECT_EQ(m.data(ab).crossing_uv_[1], 0.0f);
        EXPECT_NEAR(m.data(ab).crossing_point_[0], 3.0f * c.expected_u, 1e-5f);
        EXPECT_NEAR(m.data(ab).crossing_point_[2], 6.0f * c.expected_u, 1e-5f);
    }
}

TEST(PaintValuesOnPatches, SampleTheTexelUnderEachPointAndReadMinusHalfOutsideTheSquare) {
    RAVLO::TextureObject3f paint = paint_texture(4, [](const V2& uv) { return uv[0] > 0.5f; });
    EXPECT_EQ(paint_value(paint, V2(0.74f, 0.1f)), 0.5f);
    EXPECT_EQ(paint_value(paint, V2(0.49f, 0.1f)), -0.5f);
    EXPECT_EQ(paint_value(paint, V2(1.0f, 1.0f)), 0.5f);   // the last texel
    EXPECT_EQ(paint_value(paint, V2(1.01f, 0.5f)), -0.5f);  // outside: zero red
}

// A patch with an unpatched island in its middle (the border keeps one loop, the outer one, so the
// island's border is not in the unpainted ring) lets the walk step into faces outside the patch. Flags an
// earlier patch left on those faces' edges must not be followed.
TEST(PaintLoops, IgnoreCrossingFlagsLeftOutsideThePatch) {
    MeshSrc src;
    MeshTgt tgt;
    Grid g;
    auto island = [](int i, int j) { return i >= 8 && i < 12 && j >= 8 && j < 12; };
    g.outside = island;
    make_source(src, g);
    src.patch_.boundary_ = outer_ring(g.cells);
    make_target(tgt, Grid());
    // An earlier patch crossed the island's inner edges.
    for (auto e : src.edges())
        if (!src.data(e).in_patch_) {
            src.data(e).paintBoundary_crossed_ = true;
            src.data(e).crossing_uv_ = V2(-5.0f, -5.0f);
            src.data(e).crossing_point_ = V3(-5.0f, -5.0f, -5.0f);
        }
    std::vector<PaintBoundaryLoop> loops;
    extract_paint_boundary(src, tgt, paint_texture(128, disk(grid_uv(8, 8), 0.1f)), loops);
    ASSERT_FALSE(loops.empty());
    for (const auto& l : loops)
        for (const V2& p : l.polyline_uv_.points_) {
            EXPECT_GT(p[0], 0.0f);
            EXPECT_GT(p[1], 0.0f);
        }
}

TEST(PaintRecords, ResetClearsTheWholeMeshEvenAfterThePatchListsWereEmptied) {
    MeshSrc src;
    MeshTgt tgt;
    make_source(src, Grid());
    make_target(tgt, Grid());
    std::vector<PaintBoundaryLoop> loops;
    extract_paint_boundary(src, tgt, paint_texture(128, disk(mid, 0.3f)), loops);
    ASSERT_FALSE(loops.empty());
    for (auto v : src.vertices()) src.data(v).stitch_index_ = 3;
    for (auto v : tgt.vertices()) tgt.data(v).stitch_index_ = 3;
    src.patch_.reset();  // the source mode's reset runs first

    reset_paint_records(src, tgt);
    for (auto e : src.edges()) {
        EXPECT_FALSE(src.data(e).paintBoundary_crossed_);
        EXPECT_FALSE(src.data(e).visited_);
        EXPECT_EQ(src.data(e).crossing_uv_, V2());
    }
    for (auto f : src.faces()) EXPECT_FALSE(src.data(f).kept_);
    for (auto v : src.vertices()) {
        EXPECT_EQ(src.data(v).stitch_index_, -1);
        EXPECT_EQ(src.data(v).paint_value_, 0.0f);
    }
    for (auto v : tgt.vertices()) EXPECT_EQ(tgt.data(v).stitch_index_, -1);
    for (int f : tgt.patch_.faces_) EXPECT_FALSE(tgt.data(MeshTgt::FaceHandle(f)).kept_);
}

// The Z-folded source painted over the middle of the square; kept_ as the paint boundary step leaves
// it, and the texture showing its first sheet.
struct ZFold {
    MeshSrc src;
    RAVLO::TextureObject4f shown = z_fold_texture(128);
    explicit ZFold(float lift) {
        make_z_folded_source(src, lift);
        const RAVLO::TextureObject3f paint = paint_texture(128, disk(mid, 0.3f));
        sample_vertex_paint(src, paint);
        sample_edge_face_paint(src, paint);
        mark_kept_faces(src, true);
    }
    int sheet(FH f) const { return z_fold_sheet(src, f); }
};

// Where the map folds, kept faces of the sheets the source texture does not show go back: the offset
// field, which reads the texture, can move only the sheet it shows onto the target. Sheets that lie
// (almost) where the shown one does stay.
TEST(HiddenFaces, GoBackWhereTheSourceTextureShowsAnotherSheet) {
    for (float lift : {0.3f, 1e-5f}) {
        SCOPED_TRACE(lift);
        ZFold z(lift);
        int kept[3] = {0, 0, 0};
        for (int f : z.src.patch_.faces_) kept[z.sheet(FH(f))] += z.src.data(FH(f)).kept_;
        ASSERT_GT(kept[0], 10);
        ASSERT_GT(kept[2], 10);
        const int back = unkeep_hidden_faces(z.src, z.shown);
        int left[3] = {0, 0, 0};
        for (int f : z.src.patch_.faces_) left[z.sheet(FH(f))] += z.src.data(FH(f)).kept_;
        EXPECT_EQ(left[0], kept[0]) << "the shown sheet keeps its faces";
        if (lift > 0.1f) {
            EXPECT_EQ(left[2], 0) << "the sheet the texture hides goes back";
            EXPECT_EQ(back, kept[0] + kept[1] + kept[2] - left[0] - left[1]);
        } else {
            EXPECT_EQ(back, 0) << "a sheet where the shown one lies stays";
        }
    }
}

}  // namespace
