// The stitch on grid patch pairs with synthetic textures: where its points come from, what it does
// with nothing kept, with coinciding border points, crossing borders, folded kept regions and values
// that are not finite; and the coverage look-up that places its new points.

#include "OutputCapture.h"
#include "PaintFixture.h"

#include "mesh/CommitMerge.h"
#include "paint/CoveredLookup.h"
#include "paint/Stitch.h"

#include <RAVLO/Triangulate.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <iterator>
#include <string>
#include <vector>

using namespace paint_fixture;
typedef MeshSrc::VertexHandle VH;
typedef MeshSrc::FaceHandle FH;
typedef MeshTgt::FaceHandle TFH;

namespace {

const float QUIET_NAN = std::numeric_limits<float>::quiet_NaN();
const V2 mid(0.5f, 0.5f);

bool finite(const V3& p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

// 4 x 4 texels, texel (x, y) at position (x, y, 10 y + x); covered where `covered` says.
RAVLO::TextureObject4f coverage_texture(const std::function<bool(int, int)>& covered) {
    RAVLO::TextureObject4f t;
    t.width_ = t.height_ = 4;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            t.data_.push_back(covered(x, y) ? RAVLO::Vector4f(float(x), float(y), float(10 * y + x), 1.0f)
                                            : RAVLO::Vector4f());
    return t;
}

TEST(CoveredBilinear, CoversWhereTheTexelUnderThePointIsCoveredAndMixesOnlyCoveredTexels) {
    const RAVLO::TextureObject4f all = coverage_texture([](int, int) { return true; });
    V3 p;
    ASSERT_TRUE(covered_bilinear(all, V2(0.4f, 0.55f), p));  // x = 1.1, y = 1.7 between texel centres
    EXPECT_NEAR(p[0], 1.1f, 1e-5f);
    EXPECT_NEAR(p[1], 1.7f, 1e-5f);
    EXPECT_NEAR(p[2], 18.1f, 1e-4f);

    // Columns 0 and 1 covered: a point over column 1 next to the uncovered column 2 takes column 1's
    // value alone, not a mix with the zeros beside it; a point over column 2 is not covered.
    const RAVLO::TextureObject4f left = coverage_texture([](int x, int) { return x < 2; });
    ASSERT_TRUE(covered_bilinear(left, V2(0.45f, 0.375f), p));  // x = 1.3, y = 1.0
    EXPECT_NEAR(p[0], 1.0f, 1e-6f);
    EXPECT_NEAR(p[2], 11.0f, 1e-5f);
    p = V3(7, 7, 7);
    EXPECT_FALSE(covered_bilinear(left, V2(0.55f, 0.375f), p));
    EXPECT_EQ(p, V3(7, 7, 7));
    EXPECT_FALSE(covered_bilinear(all, V2(1.01f, 0.5f), p));
    EXPECT_FALSE(covered_bilinear(all, V2(QUIET_NAN, 0.5f), p));

    RAVLO::TextureObject4f poisoned = coverage_texture([](int, int) { return true; });
    poisoned.data_[5] = RAVLO::Vector4f(QUIET_NAN, 0.0f, 0.0f, 1.0f);
    EXPECT_FALSE(covered_bilinear(poisoned, V2(0.375f, 0.375f), p));
}

// Among four covered texels the bilinear alpha often rounds below 1.0; coverage must not follow it.
TEST(CoveredBilinear, NeverMissesPointsBetweenCoveredTexels) {
    RAVLO::TextureObject4f all = coverage_texture([](int, int) { return true; });
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    int below_one = 0;
    V3 p;
    for (int i = 0; i < 20000; ++i) {
        const V2 uv(u(rng), u(rng));
        below_one += all.sample(uv, true)[3] < 1.0f;
        EXPECT_TRUE(covered_bilinear(all, uv, p)) << uv[0] << ", " << uv[1];
    }
    EXPECT_GT(below_one, 0);  // what a test on the bilinear alpha would have missed
}

// Flat source at z = 0 and flat target at z = 1 with no offset: without smoothing, every stitch point
// shows where it came from. A fine source against a coarse target leaves a band wide enough for new
// points.
struct Layered : ::testing::Test {
    Scene s;
    void SetUp() override {
        s.source_grid.cells = 40;
        s.target_grid.cells = 8;
        s.target_grid.surface = flat(1.0f);
        s.post_smoothing_iter = 0;
        s.build(disk(mid, 0.25f));
        s.offset = field_texture(128, everywhere(), [](const V2&) { return V3(); });
    }
};

TEST_F(Layered, BorderPointsStayOnTheirSurfacesAndNewPointsFollowPaintAndCoverage) {
    ASSERT_TRUE(s.run());
    ASSERT_GT(s.stitch.n_vertices(), 0u);
    int steiner = 0;
    for (auto v : s.stitch.vertices()) {
        const auto& r = s.stitch.data(v);
        const V3& p = s.stitch.point(v);
        if (r.src_vertex_ >= 0) {
            EXPECT_EQ(p, s.src.data(VH(r.src_vertex_)).pasted_point_);
            EXPECT_EQ(s.src.data(VH(r.src_vertex_)).stitch_index_, v.idx());
        } else if (r.tgt_vertex_ >= 0) {
            EXPECT_EQ(p, s.tgt.point(MeshTgt::VertexHandle(r.tgt_vertex_)));
            EXPECT_EQ(s.tgt.data(MeshTgt::VertexHandle(r.tgt_vertex_)).stitch_index_, v.idx());
        } else {
            ++steiner;
            const bool painted = paint_value(s.paint, r.uv_) > 0.0f;
            EXPECT_EQ(p, painted ? V3(p[0], p[1], 0.0f) : V3(p[0], p[1], 1.0f)) << r.uv_[0] << ", " << r.uv_[1];
        }
    }
    EXPECT_GT(steiner, 0);
    // Every border vertex of the kept region and of the remaining target has its stitch vertex.
    for (int f : s.src.patch_.faces_) {
        if (!s.src.data(FH(f)).kept_) continue;
        for (auto h : s.src.fh_range(FH(f))) {
            const auto o = s.src.face_handle(s.src.opposite_halfedge_handle(h));
            if (!s.src.data(o).kept_) {
                EXPECT_GE(s.src.data(s.src.to_vertex_handle(h)).stitch_index_, 0);
            }
        }
    }
}

TEST_F(Layered, MembraneTestingPlacesPaintedNewPointsOnTheOffsetAlone) {
    // Coarse source, fine target: the band's painted part is the wide one.
    s.source_grid.cells = 8;
    s.target_grid.cells = 40;
    s.build(disk(mid, 0.25f));
    s.offset = field_texture(128, everywhere(), [](const V2&) { return V3(0.0f, 0.0f, 5.0f); });
    StitchInput in = s.input();
    in.membrane_test_ = true;
    extract_paint_boundary(s.src, s.tgt, s.paint, s.loops);
    paste(s.src, s.offset);
    ASSERT_TRUE(stitch_patches(s.src, s.tgt, s.stitch, in));
    int painted = 0;
    for (auto v : s.stitch.vertices()) {
        const auto& r = s.stitch.data(v);
        if (r.src_vertex_ >= 0 || r.tgt_vertex_ >= 0 || !(paint_value(s.paint, r.uv_) > 0.0f)) continue;
        ++painted;
        EXPECT_EQ(s.stitch.point(v), V3(0.0f, 0.0f, 5.0f));
    }
    EXPECT_GT(painted, 0);
}

// On a flat pair every normal the target view draws around the seam points up: the stitch's own, and
// those of the patch vertices next to it (the stitch vertices among them receive none).
TEST(Stitch, SeamNormalsOnAFlatPairPointUp) {
    Scene s;
    s.build(disk(mid, 0.25f));
    ASSERT_TRUE(s.run());
    const V3 up(0.0f, 0.0f, 1.0f);
    auto near_up = [&](const V3& n) { return RAVLO::length(n - up) < 1e-5f; };
    for (auto v : s.stitch.vertices()) EXPECT_TRUE(near_up(s.stitch.normal(v))) << v.idx();
    for (int v : s.tgt.patch_.vertices_) {
        const auto& d = s.tgt.data(MeshTgt::VertexHandle(v));
        EXPECT_TRUE(d.stitch_index_ >= 0 ? d.stitched_normal_ == V3() : near_up(d.stitched_normal_)) << v;
    }
    for (int f : s.src.patch_.faces_) {
        if (!s.src.data(FH(f)).kept_) continue;
        for (auto v : s.src.fv_range(FH(f))) {
            if (s.src.data(v).stitch_index_ < 0) {
                EXPECT_TRUE(near_up(s.src.data(v).pasted_normal_)) << v.idx();
            }
        }
    }
}

TEST(Stitch, WithNothingKeptClearsTheEarlierStitch) {
    Scene s;
    s.build(disk(mid, 0.25f));
    ASSERT_TRUE(s.run());
    ASSERT_GT(s.stitch.n_vertices(), 0u);
    s.paint = paint_texture(128, nowhere());
    ASSERT_TRUE(s.run());
    EXPECT_EQ(s.stitch.n_vertices(), 0u);
    EXPECT_EQ(s.stitch.n_faces(), 0u);
    for (auto v : s.src.vertices()) EXPECT_EQ(s.src.data(v).stitch_index_, -1);
    for (auto v : s.tgt.vertices()) EXPECT_EQ(s.tgt.data(v).stitch_index_, -1);
}

// The holes come from the kept faces' layout in the parameter plane, not from their normals: corner
// normals that disagree with every face still leave the kept region open.
TEST(Stitch, HolesDoNotDependOnTheCornerNormals) {
    Scene s;
    s.build(disk(mid, 0.25f));
    for (auto v : s.src.vertices()) s.src.data(v).normal_ = V3(0.0f, 0.0f, -1.0f);
    ASSERT_TRUE(s.run());
    MeshTgt out;
    ASSERT_TRUE(merge_commit(s.src, s.tgt, s.stitch, out));
    EXPECT_NEAR(check_mesh(out).area_xy, 1.0, 1e-4);
}

// Kept faces and remaining faces set by hand on identical grids: the kept block of quads [8, 12)^2 and
// the remaining target around the removed block [7, 13)^2, where quad (7, 7) also remains, so its
// corner (8, 8) is a border point of both sides at the same uv.
TEST(Stitch, OneBorderPointWhereBothBordersMeet) {
    Scene s;
    s.build(nowhere());
    auto cell = [](int f) { return std::make_pair((f / 2) % 20, (f / 2) / 20); };
    auto in_block = [](std::pair<int, int> c, int lo, int hi) {
        return c.first >= lo && c.first < hi && c.second >= lo && c.second < hi;
    };
    for (int f : s.src.patch_.faces_) s.src.data(FH(f)).kept_ = in_block(cell(f), 8, 12);
    for (int f : s.tgt.patch_.faces_)
        s.tgt.data(TFH(f)).kept_ = !in_block(cell(f), 7, 13) || cell(f) == std::make_pair(7, 7);
    for (auto v : s.src.vertices()) {
        s.src.data(v).paint_value_ = 0.5f;
        s.src.data(v).pasted_point_ = s.src.point(v);
    }
    for (auto f : s.src.faces()) s.src.data(f).pasted_normal_ = V3(0, 0, 1);
    // The commit takes a target corner only where the paint keeps the target.
    for (auto v : s.tgt.vertices()) s.tgt.data(v).paint_value_ = -0.5f;

    ASSERT_TRUE(stitch_patches(s.src, s.tgt, s.stitch, s.input()));
    const int corner = 8 * 21 + 8;
    EXPECT_GE(s.src.data(VH(corner)).stitch_index_, 0);
    EXPECT_EQ(s.src.data(VH(corner)).stitch_index_, s.tgt.data(MeshTgt::VertexHandle(corner)).stitch_index_);

    MeshTgt out;
    CommitMergeCounts counts;
    ASSERT_TRUE(merge_commit(s.src, s.tgt, s.stitch, out, &counts));
    EXPECT_EQ(counts.refused_, 0);
    const MeshCheck c = check_mesh(out);
    EXPECT_EQ(c.unreferenced, 0);
    EXPECT_EQ(c.boundary_loops, 1);
    EXPECT_EQ(c.euler(), 1);
    EXPECT_NEAR(c.area_xy, 1.0, 1e-4);
}

// Points round an L (not convex): holes inside the hull stay in their order, also in the notch, and
// those outside it or on its edge are dropped; points spanning no area keep none.
TEST(HolesInsideHull, KeepsThePointsStrictlyInsideTheConvexHull) {
    const std::vector<double> points = {0, 0, 2, 0, 2, 1, 1, 1, 1, 2, 0, 2, 1, 0, 0, 0};
    const std::vector<double> holes = {0.5, 0.5, 3.0, 0.5, 1.5, 1.4, 1.0, 0.0, -0.1, 1.0, 0.2, 1.9, 1.6, 1.6};
    EXPECT_EQ(RAVLO::holes_inside_hull(points, holes), (std::vector<double>{0.5, 0.5, 1.5, 1.4, 0.2, 1.9}));
    EXPECT_TRUE(RAVLO::holes_inside_hull(points, {}).empty());
    EXPECT_TRUE(RAVLO::holes_inside_hull({0, 0, 1, 1, 2, 2}, {1.0, 1.0, 0.5, 0.6}).empty());
}

// The gap of a real drag (cow patch on the lion's head): a target border loop round a source one, and
// hole points from both sides, three outside the points' hull. With all of them Triangle crashed (in
// its hole carving); with the outer ones left out it triangulates the band.
const float SEAM_POINTS[] = {
    0.586939692f, 0.582010031f, 0.57545203f, 0.568012595f, 0.595196426f, 0.592626154f, 0.560760438f, 0.601016998f,
    0.575152814f, 0.61696434f, 0.581409395f, 0.636492848f, 0.476542383f, 0.596436322f, 0.504150271f, 0.586701751f,
    0.49889943f, 0.574150801f, 0.48019284f, 0.604372263f, 0.480468601f, 0.622240245f, 0.491133958f, 0.640503526f,
    0.494071335f, 0.656835318f, 0.532625318f, 0.636423111f, 0.574159324f, 0.543407857f, 0.573641658f, 0.525930107f,
    0.580433965f, 0.496721208f, 0.591948926f, 0.472609907f, 0.54296279f, 0.504963875f, 0.538773417f, 0.482112765f,
    0.550000131f, 0.443683922f, 0.468695581f, 0.560821474f, 0.46858725f, 0.551961541f, 0.460950613f, 0.535714924f,
    0.462221205f, 0.515174508f, 0.457498968f, 0.498651415f, 0.484983593f, 0.4662745f, 0.492269814f, 0.689612389f,
    0.48693341f, 0.741692483f, 0.515153706f, 0.733120739f, 0.466405362f, 0.690312982f, 0.632642686f, 0.638897419f,
    0.612149358f, 0.600474834f, 0.609948993f, 0.6702438f, 0.567466557f, 0.686255574f, 0.566442311f, 0.721768141f,
    0.596993804f, 0.69686842f, 0.617755711f, 0.363141745f, 0.612666726f, 0.320187271f, 0.622962952f, 0.399325848f,
    0.62144649f, 0.494682521f, 0.62636441f, 0.451320857f, 0.609927714f, 0.545419335f, 0.539764941f, 0.219569579f,
    0.518408954f, 0.220940366f, 0.569903314f, 0.268482476f, 0.54093951f, 0.72527504f, 0.498857886f, 0.324922115f,
    0.476306945f, 0.379484564f, 0.497669697f, 0.222899586f, 0.497972816f, 0.272021383f, 0.474458128f, 0.224274695f,
    0.474579722f, 0.27357769f, 0.443287283f, 0.22417292f, 0.4462035f, 0.431518644f, 0.445487052f, 0.38002485f,
    0.408686221f, 0.52789098f, 0.410035938f, 0.480788201f, 0.440572023f, 0.578400493f, 0.410678923f, 0.574470341f,
    0.441312939f, 0.628572822f, 0.439944446f, 0.685986996f, 0.626267672f, 0.423716813f,
};
const int SEAM_SEGMENTS[] = {
    0, 1, 2, 0, 3, 2, 3, 4, 4, 5, 6, 7, 7, 8, 6, 9,
    9, 10, 10, 11, 12, 13, 11, 12, 13, 5, 1, 14, 14, 15, 15, 16,
    17, 18, 16, 17, 19, 18, 20, 19, 8, 21, 22, 21, 23, 22, 24, 23,
    25, 24, 25, 26, 20, 26, 27, 28, 29, 28, 27, 30, 31, 32, 33, 31,
    34, 35, 36, 34, 36, 33, 37, 38, 37, 39, 40, 41, 40, 42, 42, 32,
    43, 44, 45, 43, 45, 38, 29, 46, 46, 35, 47, 48, 44, 49, 50, 47,
    49, 51, 50, 52, 53, 51, 52, 53, 54, 55, 55, 48, 56, 57, 54, 57,
    58, 59, 59, 56, 60, 58, 61, 30, 61, 60, 62, 39, 62, 41,
};
const double SEAM_HOLES[] = {
    0.574736953, 0.5858319, 0.568617562, 0.595245341, 0.553099712, 0.612785319,
    0.559982697, 0.624610603, 0.486961832, 0.595836778, 0.51504148, 0.581237356,
    0.490592033, 0.611569464, 0.494239072, 0.623613218, 0.505943537, 0.644587318,
    0.545806865, 0.63109686, 0.562301914, 0.560550332, 0.561149458, 0.537812312,
    0.563241005, 0.522250096, 0.571781894, 0.491431663, 0.527245402, 0.495692213,
    0.529591183, 0.475265563, 0.488476137, 0.56499662, 0.476889253, 0.553945641,
    0.474307597, 0.545576791, 0.474233478, 0.523653587, 0.47308293, 0.511299084,
    0.48082752, 0.488308638, 0.511661241, 0.469986141, 0.489549532, 0.7156471,
    0.50105213, 0.737434832, 0.479338289, 0.68998855, 0.630401174, 0.660541793,
    0.576967557, 0.701630712, 0.610964239, 0.692442298, 0.632634362, 0.514638335,
};

TEST(HolesInsideHull, LeavesOutTheOuterHolesOnWhichTriangleCrashed) {
    std::vector<double> points(std::begin(SEAM_POINTS), std::end(SEAM_POINTS));
    const std::vector<int> segments(std::begin(SEAM_SEGMENTS), std::end(SEAM_SEGMENTS));
    const std::vector<double> holes(std::begin(SEAM_HOLES), std::end(SEAM_HOLES));
    const std::vector<double> inside = RAVLO::holes_inside_hull(points, holes);
    ASSERT_EQ(inside.size(), 2u * 27u);
    const double outer[2] = {0.632634362, 0.514638335};  // just inside the points' bounding box
    for (std::size_t h = 0; h < inside.size(); h += 2)
        EXPECT_FALSE(inside[h] == outer[0] && inside[h + 1] == outer[1]);
    std::vector<double> out_points;
    std::vector<int> triangles;
    ASSERT_TRUE(RAVLO::triangulate_pslg(points, segments, inside, "zpq30YQ", out_points, triangles));
    EXPECT_GT(triangles.size(), 0u);
}

// Stitch failures leave no stitch and no stitch index behind, and say why.
void expect_failed(Scene& s, const StitchInput& in, const std::string& why) {
    bool ok = true;
    const std::string out = captured_stdout([&] { ok = stitch_patches(s.src, s.tgt, s.stitch, in); });
    EXPECT_FALSE(ok);
    EXPECT_NE(out.find("Stitch: " + why), std::string::npos) << out;
    EXPECT_EQ(s.stitch.n_vertices(), 0u);
    for (auto v : s.src.vertices()) EXPECT_EQ(s.src.data(v).stitch_index_, -1);
    for (auto v : s.tgt.vertices()) EXPECT_EQ(s.tgt.data(v).stitch_index_, -1);
}

// A target grid half a quad to the right, and a removed target region narrower than the kept region:
// the border of the remaining target crosses the kept region's. The kept faces across it go back to
// the seam until the borders nest; the merged result is one sound surface.
TEST(Stitch, PullsTheKeptRegionBackWhereTheBordersCross) {
    Scene s;
    s.target_grid.lo += 0.0225f;
    s.target_grid.hi += 0.0225f;
    s.build(disk(mid, 0.25f));
    auto cell = [](int f) { return std::make_pair((f / 2) % 20, (f / 2) / 20); };
    int kept_before = 0;
    for (int f : s.src.patch_.faces_) {
        const auto c = cell(f);
        s.src.data(FH(f)).kept_ = c.first >= 8 && c.first < 12 && c.second >= 8 && c.second < 12;
        kept_before += s.src.data(FH(f)).kept_;
    }
    for (int f : s.tgt.patch_.faces_) {
        const auto c = cell(f);
        s.tgt.data(TFH(f)).kept_ = !(c.first >= 8 && c.first < 11 && c.second >= 6 && c.second < 14);
    }
    for (auto v : s.src.vertices()) s.src.data(v).pasted_point_ = s.src.point(v);
    bool ok = false;
    const std::string out = captured_stdout([&] { ok = stitch_patches(s.src, s.tgt, s.stitch, s.input()); });
    ASSERT_TRUE(ok) << out;
    int kept_after = 0;
    for (int f : s.src.patch_.faces_) kept_after += s.src.data(FH(f)).kept_;
    EXPECT_GT(kept_after, 0);
    EXPECT_LT(kept_after, kept_before);
    MeshTgt merged;
    CommitMergeCounts counts;
    ASSERT_TRUE(merge_commit(s.src, s.tgt, s.stitch, merged, &counts));
    EXPECT_EQ(counts.refused_ + counts.missing_corner_, 0);
    const MeshCheck m = check_mesh(merged);
    EXPECT_EQ(m.unreferenced, 0);
    EXPECT_EQ(m.boundary_loops, 1);
    EXPECT_EQ(m.euler(), 1);
}

// The target map folds: columns 12 to 15 of the target grid run back over columns 9 to 12 (turned
// over), and from column 15 on it runs forward again over them (a Z-shaped fold, three sheets over
// the same place). A stroke across the whole patch removes target faces on every sheet, and their
// borders cross; the seam closes on one sheet at each place, the turned sheet keeps the target, and
// the commit is one sound surface with the target's single border.
TEST(Stitch, ClosesOnThePickedSheetWhereTheTargetMapFolds) {
    Scene s;
    s.build([](const V2& uv) { return std::fabs(uv[1] - 0.5f) < 0.12f; });
    const int n = s.target_grid.cells + 1;
    const float d = (s.target_grid.hi - s.target_grid.lo) / float(s.target_grid.cells);
    for (int v : s.tgt.patch_.vertices_) {
        const int i = v % n;
        V2& uv = s.tgt.data(MeshTgt::VertexHandle(v)).uv_;
        if (i > 12 && i <= 15) uv[0] -= 2.1f * d * float(i - 12);
        else if (i > 15) uv[0] -= 6.3f * d;
    }
    s.tgt.seed_face_ = 2 * (10 * s.target_grid.cells + 5);  // quad (5, 10), on the first sheet
    bool ok = false;
    const std::string out = captured_stdout([&] { ok = s.run(); });
    ASSERT_TRUE(ok) << out;
    // The turned-over sheet under the paint stays: no seam could close across it.
    for (int f : s.tgt.patch_.faces_) {
        const int i = (f / 2) % s.target_grid.cells;
        if (i >= 12 && i < 15) {
            EXPECT_TRUE(s.tgt.data(TFH(f)).kept_) << f;
        }
    }
    MeshTgt merged;
    CommitMergeCounts counts;
    ASSERT_TRUE(merge_commit(s.src, s.tgt, s.stitch, merged, &counts));
    EXPECT_EQ(counts.refused_, 0);
    EXPECT_EQ(counts.missing_corner_, 0);
    const MeshCheck m = check_mesh(merged);
    EXPECT_EQ(m.unreferenced, 0);
    EXPECT_EQ(m.non_finite, 0);
    EXPECT_EQ(m.boundary_loops, 1);
    EXPECT_EQ(m.euler(), 1);
}

// No removed target face under the kept region: nothing of it can be joined to the target.
TEST(Stitch, FailsWhereNoTargetLiesUnderTheKeptRegion) {
    Scene s;
    s.build(disk(mid, 0.25f));
    ASSERT_TRUE(s.run());  // a first stitch, which the failure must clear
    ASSERT_GT(s.stitch.n_vertices(), 0u);
    for (int v : s.tgt.patch_.vertices_) s.tgt.data(MeshTgt::VertexHandle(v)).uv_ += V2(2.0f, 0.0f);
    expect_failed(s, s.input(), "the part the paint keeps lies where");
}

TEST(Stitch, FailsOnABorderPointWithoutFinitePositionOrParameterPoint) {
    Scene s;
    s.build(disk(mid, 0.25f));
    extract_paint_boundary(s.src, s.tgt, s.paint, s.loops);
    paste(s.src, s.offset);
    for (auto v : s.src.vertices()) s.src.data(v).pasted_point_[2] = QUIET_NAN;
    expect_failed(s, s.input(), "a border point of the seam has no finite position");

    paste(s.src, s.offset);
    for (int v : s.tgt.patch_.vertices_) s.tgt.data(MeshTgt::VertexHandle(v)).uv_[0] = QUIET_NAN;
    for (int f : s.tgt.patch_.faces_) s.tgt.data(TFH(f)).kept_ = f % 2 == 0;
    expect_failed(s, s.input(), "a border point of the seam has no finite parameter coordinates");
}

// A mirrored parameter layout folds every face: the kept region goes back whole, fold by fold.
TEST(Stitch, FailsWhenTheKeptRegionIsFoldedAllAlongItsBorder) {
    Scene s;
    s.source_grid.mirrored = true;
    s.build(disk(mid, 0.25f));
    extract_paint_boundary(s.src, s.tgt, s.paint, s.loops);
    paste(s.src, s.offset);
    expect_failed(s, s.input(), "the part the paint keeps lies where the source or the target map folds");
}

TEST(Stitch, KeepsNonFiniteOffsetsOutOfTheStitch) {
    Scene s;
    s.build(disk(mid, 0.25f));
    s.offset = field_texture(128, everywhere(), [](const V2&) { return V3(QUIET_NAN, 0.0f, 0.0f); });
    extract_paint_boundary(s.src, s.tgt, s.paint, s.loops);
    paste(s.src, field_texture(128, everywhere(), [](const V2&) { return V3(); }));
    ASSERT_TRUE(stitch_patches(s.src, s.tgt, s.stitch, s.input()));
    ASSERT_GT(s.stitch.n_vertices(), 0u);
    for (auto v : s.stitch.vertices()) EXPECT_TRUE(finite(s.stitch.point(v))) << v.idx();
}

}  // namespace
