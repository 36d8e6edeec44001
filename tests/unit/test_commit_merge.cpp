// The commit's merge, alone and at the end of the painting pipeline's CPU steps on grid patch pairs
// (loops, pasted positions from a synthetic offset field, stitch): the committed mesh is one surface
// where the target was, with the expected borders, every vertex used, nothing non-finite, the
// target's file frame, and the faces that do not fit reported.

#include "CaseName.h"
#include "MeshFixtures.h"
#include "OutputCapture.h"
#include "PaintFixture.h"
#include "ScratchDir.h"

#include "mesh/CommitMerge.h"
#include "mesh/FaceFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace paint_fixture;
typedef MeshTgt::VertexHandle TVH;

namespace {

const V2 mid(0.5f, 0.5f);
const double NO_AREA = -1.0;

struct PipelineCase {
    std::string name;
    Surface source, target;
    Region painted;
    std::function<bool(int, int)> source_hole, target_hole;  // quads without faces
    bool wide_target;   // the target reaches two quads beyond its patch on every side
    int boundary_loops;
    double area;        // projected on xy; NO_AREA: not checked (the smoothing moves the border)
    std::function<float(float x, float y)> height;  // expected z of every committed vertex
    float tolerance;
};

void PrintTo(const PipelineCase& c, std::ostream* os) { *os << c.name; }

std::function<float(float, float)> level(float h) {
    return [h](float, float) { return h; };
}
std::function<bool(int, int)> block(int lo, int hi) {
    return [lo, hi](int i, int j) { return i >= lo && i < hi && j >= lo && j < hi; };
}

class CommitPipeline : public ::testing::TestWithParam<PipelineCase> {};

TEST_P(CommitPipeline, CommitsOneSoundSurfaceWhereTheTargetWas) {
    const PipelineCase& c = GetParam();
    Scene s;
    s.source_grid.surface = c.source;
    s.source_grid.hole = c.source_hole;
    s.target_grid.surface = c.target;
    s.target_grid.hole = c.target_hole;
    if (c.wide_target) {
        s.target_grid.cells = 24;
        s.target_grid.lo = 0.05f - 2 * 0.045f;
        s.target_grid.hi = 0.95f + 2 * 0.045f;
        s.target_grid.outside = [](int i, int j) { return i < 2 || j < 2 || i >= 22 || j >= 22; };
    }
    s.build(c.painted);
    ASSERT_TRUE(s.run());
    ASSERT_GT(s.stitch.n_faces(), 0u);

    MeshTgt out;
    CommitMergeCounts counts;
    std::string err;
    bool ok = false;
    err = captured_stderr([&] { ok = merge_commit(s.src, s.tgt, s.stitch, out, &counts); });
    ASSERT_TRUE(ok) << err;
    EXPECT_EQ(counts.refused_, 0);
    EXPECT_EQ(counts.missing_corner_, 0);
    EXPECT_EQ(err, "");

    const MeshCheck m = check_mesh(out);
    EXPECT_EQ(m.non_finite, 0);
    EXPECT_EQ(m.unreferenced, 0);
    EXPECT_EQ(m.facing_down, 0);
    EXPECT_EQ(m.boundary_loops, c.boundary_loops);
    EXPECT_EQ(m.euler(), 2 - c.boundary_loops);  // a plane region with that many borders
    if (c.area != NO_AREA) {
        EXPECT_NEAR(m.area_xy, c.area, 1e-4);
    }
    float worst = 0.0f;
    for (auto v : out.vertices()) {
        const V3& p = out.point(v);
        worst = std::max(worst, std::fabs(p[2] - c.height(p[0], p[1])));
    }
    EXPECT_LE(worst, c.tolerance);
    EXPECT_TRUE(out.has_face_normals() && out.has_vertex_normals());
}

const float EXACT = 1e-5f;
const double QUAD_AREA = 1.0 / 400.0;  // world area of one quad of the 20-quad grid

INSTANTIATE_TEST_SUITE_P(
    Layouts, CommitPipeline,
    ::testing::Values(
        PipelineCase{"identical_flat_meshes", flat(), flat(), disk(mid, 0.25f), nullptr, nullptr, false, 1, 1.0,
                     level(0.0f), EXACT},
        PipelineCase{"target_shifted_up", flat(), flat(0.2f), disk(mid, 0.25f), nullptr, nullptr, false, 1, 1.0,
                     level(0.2f), EXACT},
        // The offset is the linear difference of the two planes, which the bilinear look-ups and
        // every mean of the stitch reproduce: the commit lies in the tilted plane to rounding.
        PipelineCase{"target_tilted", flat(), tilted(0.3f), disk(mid, 0.25f), nullptr, nullptr, false, 1, 1.0,
                     [](float x, float) { return 0.3f * x; }, EXACT},
        PipelineCase{"painted_ring", flat(), flat(), ring(mid, 0.15f, 0.35f), nullptr, nullptr, false, 1, 1.0,
                     level(0.0f), EXACT},
        PipelineCase{"erase_spot_inside_paint", flat(), flat(), ring(mid, 0.08f, 0.38f), nullptr, nullptr, false, 1,
                     1.0, level(0.0f), EXACT},
        PipelineCase{"two_disks", flat(), flat(), both(disk(V2(0.3f, 0.3f), 0.12f), disk(V2(0.7f, 0.7f), 0.12f)),
                     nullptr, nullptr, false, 1, 1.0, level(0.0f), EXACT},
        // Nothing of the target remains: the band closes along the target's own border.
        PipelineCase{"everything_painted", flat(), flat(), everywhere(), nullptr, nullptr, false, 1, NO_AREA,
                     level(0.0f), EXACT},
        // A hole in the source under the paint comes over into the result.
        PipelineCase{"source_hole_under_the_paint", flat(), flat(), disk(mid, 0.3f), block(9, 11), nullptr, false, 2,
                     1.0 - 4 * QUAD_AREA, level(0.0f), EXACT},
        // A hole in the target under the paint is covered by the kept source.
        PipelineCase{"target_hole_under_the_paint", flat(), flat(), disk(mid, 0.3f), nullptr, block(9, 11), false, 1,
                     1.0, level(0.0f), EXACT},
        // Faces outside the target patch (uv not a number there) remain whole.
        PipelineCase{"target_beyond_its_patch", flat(), flat(), disk(mid, 0.25f), nullptr, nullptr, true, 1,
                     1.2 * 1.2, level(0.0f), EXACT}),
    CaseName());

// A small pipeline result for the merge's own tests: a painted disk, and one painted vertex (grid
// vertex (3, 3)) that no kept face uses.
struct Committed : ::testing::Test {
    Scene s;
    void SetUp() override {
        s.build(both(disk(mid, 0.25f), disk(V2(0.185f, 0.185f), 0.01f)));
        ASSERT_TRUE(s.run());
    }
};

// Kept source vertices first (patch order), remaining target vertices next (index order), the
// stitch's vertices last; each only when a face of the result uses it.
TEST_F(Committed, ListsTheUsedVerticesInThreeRuns) {
    MeshTgt out;
    ASSERT_TRUE(merge_commit(s.src, s.tgt, s.stitch, out));
    std::vector<char> src_used(s.src.n_vertices()), tgt_used(s.tgt.n_vertices());
    for (int f : s.src.patch_.faces_)
        if (s.src.data(MeshSrc::FaceHandle(f)).kept_)
            for (auto v : s.src.fv_range(MeshSrc::FaceHandle(f))) src_used[v.idx()] = 1;
    for (auto f : s.tgt.faces())
        if (!s.tgt.data(f).in_patch_ || s.tgt.data(f).kept_)
            for (auto v : s.tgt.fv_range(f)) tgt_used[v.idx()] = 1;
    std::vector<V3> expected;
    int painted_unused = 0;
    for (int v : s.src.patch_.vertices_) {
        const auto& d = s.src.data(MeshSrc::VertexHandle(v));
        if (src_used[v] && d.stitch_index_ < 0) expected.push_back(d.pasted_point_);
        painted_unused += !src_used[v] && d.paint_value_ >= 0.0f;
    }
    for (auto v : s.tgt.vertices())
        if (tgt_used[v.idx()] && s.tgt.data(v).stitch_index_ < 0) expected.push_back(s.tgt.point(v));
    for (auto v : s.stitch.vertices()) expected.push_back(s.stitch.point(v));
    EXPECT_GT(painted_unused, 0);  // painted vertices in the gap, which the result must not list
    ASSERT_EQ(out.n_vertices(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(out.point(TVH(int(i))), expected[i]) << i;
    EXPECT_EQ(check_mesh(out).unreferenced, 0);
}

// The target lies in its file's normalised frame; the result does too, so a save writes the file's
// coordinates.
TEST_F(Committed, CarriesTheTargetsFrameIntoTheSavedFile) {
    s.tgt.frame_.mean_ = V3(10.0f, -20.0f, 30.0f);
    s.tgt.frame_.scale_ = 0.25f;
    MeshTgt out;
    ASSERT_TRUE(merge_commit(s.src, s.tgt, s.stitch, out));
    EXPECT_EQ(out.frame_.mean_, s.tgt.frame_.mean_);
    EXPECT_EQ(out.frame_.scale_, s.tgt.frame_.scale_);

    ScratchDir dir;
    const std::string path = dir.file("committed.om");
    ASSERT_TRUE(captured_stdout([&] { EXPECT_TRUE(out.save(path)); }).find("Save file") != std::string::npos);
    PlainMesh saved;
    ASSERT_TRUE(OpenMesh::IO::read_mesh(saved, path));
    ASSERT_EQ(saved.n_vertices(), out.n_vertices());
    ASSERT_EQ(saved.n_faces(), out.n_faces());
    for (auto v : out.vertices()) {
        const V3 expected = out.point(v) / 0.25f + V3(10.0f, -20.0f, 30.0f);
        const V3& p = saved.point(PlainMesh::VertexHandle(v.idx()));
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], expected[k], 1e-4f);
    }
}

TEST_F(Committed, RefusesPositionsThatAreNotFinite) {
    for (int f : s.src.patch_.faces_)
        if (s.src.data(MeshSrc::FaceHandle(f)).kept_) {
            for (auto v : s.src.fv_range(MeshSrc::FaceHandle(f)))
                if (s.src.data(v).stitch_index_ < 0) s.src.data(v).pasted_point_[0] = std::nanf("");
            break;
        }
    MeshTgt out;
    bool ok = true;
    const std::string err = captured_stderr([&] { ok = merge_commit(s.src, s.tgt, s.stitch, out); });
    EXPECT_FALSE(ok);
    EXPECT_NE(err.find("no finite position"), std::string::npos) << err;
}

// Where paint and stitch disagree about a vertex (neither taken from its side by the paint nor
// replaced by a stitch vertex), the faces around it are left out and counted, and the vertex is not
// in the result: here a kept source face's corner that the paint gives to the target, and a remaining
// target patch face's corner that the paint gives to the source.
TEST_F(Committed, LeavesOutFacesAroundAVertexThePaintDoesNotTake) {
    MeshSrc::VertexHandle sv;
    for (int f : s.src.patch_.faces_)
        if (s.src.data(MeshSrc::FaceHandle(f)).kept_)
            for (auto v : s.src.fv_range(MeshSrc::FaceHandle(f)))
                if (!sv.is_valid() && s.src.data(v).stitch_index_ < 0) sv = v;
    TVH tv;
    for (auto f : s.tgt.faces())
        if (s.tgt.data(f).in_patch_ && s.tgt.data(f).kept_)
            for (auto v : s.tgt.fv_range(f))
                if (!tv.is_valid() && s.tgt.data(v).in_patch_ && s.tgt.data(v).stitch_index_ < 0) tv = v;
    ASSERT_TRUE(sv.is_valid() && tv.is_valid());
    s.src.data(sv).paint_value_ = -0.5f;
    s.tgt.data(tv).paint_value_ = 0.5f;
    int around = 0;
    for (auto f : s.src.vf_range(sv)) around += s.src.data(f).in_patch_ && s.src.data(f).kept_;
    for (auto f : s.tgt.vf_range(tv)) around += !s.tgt.data(f).in_patch_ || s.tgt.data(f).kept_;

    MeshTgt out;
    CommitMergeCounts counts;
    bool ok = false;
    const std::string err = captured_stderr([&] { ok = merge_commit(s.src, s.tgt, s.stitch, out, &counts); });
    ASSERT_TRUE(ok) << err;
    EXPECT_EQ(counts.missing_corner_, around);
    EXPECT_EQ(err, "Commit: " + std::to_string(around + counts.refused_) + " faces left out (" +
                       std::to_string(counts.refused_) + " not manifold, " + std::to_string(around) +
                       " without a vertex).\n");
    for (auto v : out.vertices()) {
        EXPECT_NE(out.point(v), s.src.data(sv).pasted_point_);
        EXPECT_NE(out.point(v), s.tgt.point(tv));
    }
    EXPECT_EQ(check_mesh(out).unreferenced, 0);
}

TEST(CommitMerge, WithoutStitchCommitsNothingAndSaysNothing) {
    MeshSrc src;
    MeshTgt tgt, out;
    StitchMesh stitch;
    make_target(tgt, Grid());
    bool ok = true;
    const std::string err = captured_stderr([&] { ok = merge_commit(src, tgt, stitch, out); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(err, "");
}

// Hand-made pieces that do not fit: target triangle a stands for the stitch triangle itself (so the
// stitch's copy is refused), triangle b would reuse a's first side in the same direction (refused,
// taking its private corner with it), triangle c names a stitch vertex that does not exist.
TEST(CommitMerge, LeavesOutFacesThatDoNotFitAndSaysHowManyOnce) {
    MeshSrc src;
    MeshTgt tgt, out;
    StitchMesh stitch;
    std::vector<TVH> t;
    for (int i = 0; i < 9; ++i) t.push_back(tgt.add_vertex(V3(float(i), float(i % 3), 0.0f)));
    tgt.add_face(t[0], t[1], t[2]);
    tgt.add_face(t[3], t[4], t[7]);
    tgt.add_face(t[5], t[6], t[8]);
    const int stitch_of[9] = {0, 1, 2, 0, 1, -1, -1, -1, 99};
    for (int i = 0; i < 9; ++i) tgt.data(t[i]).stitch_index_ = stitch_of[i];
    std::vector<StitchMesh::VertexHandle> sv;
    for (int i = 0; i < 3; ++i) sv.push_back(stitch.add_vertex(V3(float(i), 5.0f, 0.0f)));
    stitch.add_face(sv[0], sv[1], sv[2]);

    CommitMergeCounts counts;
    bool ok = false;
    const std::string err = captured_stderr([&] { ok = merge_commit(src, tgt, stitch, out, &counts); });
    ASSERT_TRUE(ok);
    EXPECT_EQ(counts.refused_, 2);
    EXPECT_EQ(counts.missing_corner_, 1);
    EXPECT_EQ(err, "Commit: 3 faces left out (2 not manifold, 1 without a vertex).\n");
    EXPECT_EQ(out.n_faces(), 1u);
    EXPECT_EQ(out.n_vertices(), 3u);
    EXPECT_EQ(check_mesh(out).unreferenced, 0);
}


// Two corners of a kept face that fall on one stitch vertex (border vertices with the same
// parameters share one, as duplicate vertices of a scan do): the library ends the program on such a
// face; the merge leaves it out and counts it as collapsed, without a line (it has no area left).
TEST_F(Committed, LeavesOutAFaceWhoseCornersFallOnOneVertex) {
    int folded = -1;
    for (int f : s.src.patch_.faces_) {
        if (!s.src.data(MeshSrc::FaceHandle(f)).kept_) continue;
        std::vector<MeshSrc::VertexHandle> border;
        for (auto v : s.src.fv_range(MeshSrc::FaceHandle(f)))
            if (s.src.data(v).stitch_index_ >= 0) border.push_back(v);
        if (border.size() < 2) continue;
        s.src.data(border[1]).stitch_index_ = s.src.data(border[0]).stitch_index_;
        folded = f;
        break;
    }
    ASSERT_GE(folded, 0);
    MeshTgt out;
    CommitMergeCounts counts;
    bool ok = false;
    const std::string err = captured_stderr([&] { ok = merge_commit(s.src, s.tgt, s.stitch, out, &counts); });
    ASSERT_TRUE(ok) << err;
    EXPECT_EQ(counts.collapsed_, 1);
    EXPECT_EQ(counts.refused_, 0);
    EXPECT_EQ(err, "");
    EXPECT_EQ(check_mesh(out).non_finite, 0);
}

// Whether the library can take a triangle as the mesh stands: a fresh one, one that closes a fan, and
// those it refuses or would end the program on.
TEST(FaceFits, TellsTheFacesTheLibraryTakes) {
    PlainMesh m;
    std::vector<PlainMesh::VertexHandle> v;
    for (int i = 0; i < 7; ++i) v.push_back(m.add_vertex(PlainMesh::Point(float(i), float(i * i % 5), 0.0f)));
    EXPECT_TRUE(face_fits(m, v[0], v[1], v[2]));
    EXPECT_FALSE(face_fits(m, v[0], v[0], v[2]));  // a repeated corner
    ASSERT_TRUE(m.add_face(v[0], v[1], v[2]).is_valid());
    EXPECT_FALSE(face_fits(m, v[0], v[1], v[2]));  // its sides have that face already
    EXPECT_TRUE(face_fits(m, v[0], v[2], v[3]));   // beside it
    ASSERT_TRUE(m.add_face(v[0], v[2], v[3]).is_valid());
    ASSERT_TRUE(m.add_face(v[0], v[3], v[4]).is_valid());
    ASSERT_TRUE(m.add_face(v[0], v[4], v[5]).is_valid());
    EXPECT_TRUE(face_fits(m, v[0], v[5], v[1]));   // closes the fan round v[0]
    ASSERT_TRUE(m.add_face(v[0], v[5], v[1]).is_valid());
    EXPECT_FALSE(face_fits(m, v[0], v[6], v[2]));  // v[0] is inside now: no gap for a face
    EXPECT_FALSE(face_fits(m, v[1], v[0], v[6]));  // runs along a side the wrong way round
}

}  // namespace
