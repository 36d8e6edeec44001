// The lasso patch on grid meshes with synthetic masks: the face set, the lists and their order, the
// sampling cache, and the border loop, including the borders that have no loop or pinch.

#include "OutputCapture.h"
#include "SourceMeshes.h"

#include "mesh/LassoPatch.h"
#include "mesh/PatchBoundary.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <map>
#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

using RAVLO::Vector3f;
typedef MeshSrc::VertexHandle VH;
typedef MeshSrc::FaceHandle FH;

namespace {

typedef std::function<bool(float x, float y)> Region;

// The mask over the grid's plane: alpha 0.25 (one lasso disk) inside the region, 0 elsewhere.
struct Mask {
    Region region;
    std::map<int, int> calls;  // samples taken per vertex

    LassoSample sampler(const MeshSrc& mesh) {
        return [this, &mesh](VH v) {
            ++calls[v.idx()];
            const Vector3f p = mesh.point(v);
            return region(p[0], p[1]) ? 0.25f : 0.0f;
        };
    }
};

bool calc(MeshSrc& mesh, int start, const LassoSample& sample, std::string* out = nullptr) {
    bool ok = false;
    const std::string text = captured_stdout([&] { ok = calc_lasso_patch(mesh, start, sample); });
    if (out) *out = text;
    return ok;
}

bool face_in(const MeshSrc& mesh, MeshSrc::HalfedgeHandle h) {
    const FH f = mesh.face_handle(h);
    return f.is_valid() && mesh.data(f).in_patch_;
}

bool is_border(const MeshSrc& mesh, MeshSrc::HalfedgeHandle h) {
    return face_in(mesh, h) && !face_in(mesh, mesh.opposite_halfedge_handle(h));
}

int border_halfedges(const MeshSrc& mesh) {
    int n = 0;
    for (auto h : mesh.halfedges()) n += is_border(mesh, h);
    return n;
}

// Every step of the loop runs along a border halfedge (patch face on the left, none on the right)
// and the last one returns to the first vertex.
void expect_valid_loop(const MeshSrc& mesh) {
    const std::vector<int>& loop = mesh.patch_.boundary_;
    ASSERT_GE(loop.size(), 3u);
    for (std::size_t i = 0; i < loop.size(); ++i) {
        const VH a(loop[i]), b(loop[(i + 1) % loop.size()]);
        const auto h = mesh.find_halfedge(a, b);
        ASSERT_TRUE(h.is_valid()) << "no edge " << a.idx() << "-" << b.idx();
        EXPECT_TRUE(is_border(mesh, h)) << "step " << i;
    }
}

// The lists mirror the flags and follow the face order, corners and sides from each face's stored
// halfedge on; the marks of the last run are reset everywhere.
void expect_lists_match_flags(const MeshSrc& mesh) {
    std::vector<int> faces, vertices, edges;
    std::set<int> seen_v, seen_e;
    for (auto f : mesh.faces()) {
        if (!mesh.data(f).in_patch_) continue;
        faces.push_back(f.idx());
        for (auto v : mesh.fv_range(f))
            if (seen_v.insert(v.idx()).second) vertices.push_back(v.idx());
        for (auto e : mesh.fe_range(f))
            if (seen_e.insert(e.idx()).second) edges.push_back(e.idx());
    }
    EXPECT_EQ(mesh.patch_.faces_, faces);
    EXPECT_EQ(mesh.patch_.vertices_, vertices);
    EXPECT_EQ(mesh.patch_.edges_, edges);
    for (auto v : mesh.vertices()) {
        EXPECT_EQ(mesh.data(v).paramed_, seen_v.count(v.idx()) == 1);
        EXPECT_EQ(mesh.data(v).stitch_index_, -1);
    }
    for (auto e : mesh.edges()) EXPECT_EQ(mesh.data(e).in_patch_, seen_e.count(e.idx()) == 1);
    for (auto f : mesh.faces()) EXPECT_FALSE(mesh.data(f).kept_);
}

// ---------------------------------------------------------------------------------------------

struct RegionCase {
    const char* name;
    Region region;
    float start_x, start_y;  // a point inside the start face
};

class LassoRegion : public ::testing::TestWithParam<RegionCase> {};

// For a convex region the patch is every face with a corner inside, one loop with the patch on its
// left, starting at the first listed vertex with a neighbour outside.
TEST_P(LassoRegion, TakesTheFacesWithACornerInside) {
    const RegionCase& c = GetParam();
    const int n = 12;
    MeshSrc mesh = make_flat_grid(n, n);
    // Marks of an earlier run, which the new one must reset.
    for (auto f : mesh.faces()) mesh.data(f).kept_ = true;
    for (auto v : mesh.vertices()) mesh.data(v).stitch_index_ = 5;
    const int qi = static_cast<int>(c.start_x), qj = static_cast<int>(c.start_y);
    const int start = 2 * (qj * n + qi) + (c.start_y - qj > c.start_x - qi ? 1 : 0);
    Mask mask{c.region, {}};
    ASSERT_TRUE(calc(mesh, start, mask.sampler(mesh)));

    for (auto f : mesh.faces()) {
        bool corner_inside = false;
        for (auto v : mesh.fv_range(f)) corner_inside |= c.region(mesh.point(v)[0], mesh.point(v)[1]);
        EXPECT_EQ(mesh.data(f).in_patch_, corner_inside || f.idx() == start) << "face " << f.idx();
    }
    expect_lists_match_flags(mesh);
    expect_valid_loop(mesh);
    EXPECT_EQ(static_cast<int>(mesh.patch_.boundary_.size()), border_halfedges(mesh));
    for (int v : mesh.patch_.vertices_) {
        bool outside_neighbour = false;
        for (auto u : mesh.vv_range(VH(v))) outside_neighbour |= !mesh.data(u).paramed_;
        if (outside_neighbour) {
            EXPECT_EQ(mesh.patch_.boundary_.front(), v);
            break;
        }
    }

    // Each vertex is sampled once at most, and only next to the patch; its sample stays cached.
    for (const auto& kv : mask.calls) {
        EXPECT_EQ(kv.second, 1) << "vertex " << kv.first;
        const Vector3f p = mesh.point(VH(kv.first));
        EXPECT_EQ(mesh.data(VH(kv.first)).lasso_mask_, c.region(p[0], p[1]) ? 0.25f : 0.0f);
    }
    for (auto v : mesh.vertices())
        if (!mask.calls.count(v.idx())) {
            EXPECT_EQ(mesh.data(v).lasso_mask_, FLT_MAX);
        }
    EXPECT_LT(mask.calls.size(), mesh.n_vertices());
}

INSTANTIATE_TEST_SUITE_P(
    Lasso, LassoRegion,
    ::testing::Values(
        RegionCase{"Disk", [](float x, float y) { return std::hypot(x - 6.2f, y - 5.7f) < 2.6f; }, 6.2f, 5.2f},
        RegionCase{"Rectangle", [](float x, float y) { return x > 2.5f && x < 7.5f && y > 3.5f && y < 5.5f; }, 4.5f,
                   4.2f},
        // Up to the mesh border: the loop follows the border there.
        RegionCase{"AtTheMeshCorner", [](float x, float y) { return x + y < 5.5f; }, 0.7f, 0.2f},
        RegionCase{"StartOutsideTheRegion", [](float x, float y) { return std::hypot(x - 5, y - 5) < 1.5f; }, 2.8f,
                   5.2f}),
    [](const ::testing::TestParamInfo<RegionCase>& i) { return std::string(i.param.name); });

// A start face with no corner inside and no neighbour with one is the whole patch: its loop is its
// own corners in face order.
TEST(LassoPatch, StartFaceAloneWhenNothingIsInside) {
    MeshSrc mesh = make_flat_grid(4, 4);
    Mask mask{[](float, float) { return false; }, {}};
    ASSERT_TRUE(calc(mesh, 9, mask.sampler(mesh)));
    EXPECT_EQ(mesh.patch_.faces_, std::vector<int>{9});
    std::vector<int> corners;
    for (auto v : mesh.fv_range(FH(9))) corners.push_back(v.idx());
    EXPECT_EQ(mesh.patch_.vertices_, corners);
    EXPECT_EQ(mesh.patch_.boundary_, corners);
    EXPECT_EQ(mesh.patch_.edges_.size(), 3u);
}

struct AlphaCase {
    float alpha;
    bool joins;
};

class LassoThreshold : public ::testing::TestWithParam<AlphaCase> {};

// Two faces of one quad: the second joins when its own corner's alpha is above 0.125.
TEST_P(LassoThreshold, CornerInsideAboveOneEighth) {
    MeshSrc mesh = make_flat_grid(1, 1);
    const float alpha = GetParam().alpha;
    ASSERT_TRUE(calc(mesh, 0, [alpha](VH v) { return v.idx() == 2 ? alpha : 0.0f; }));
    EXPECT_EQ(mesh.data(FH(1)).in_patch_, GetParam().joins);
}

INSTANTIATE_TEST_SUITE_P(Lasso, LassoThreshold,
                         ::testing::Values(AlphaCase{0.0f, false}, AlphaCase{0.125f, false},
                                           AlphaCase{std::nextafter(0.125f, 1.0f), true}, AlphaCase{0.25f, true},
                                           AlphaCase{0.5f, true}));

// Two single inside vertices, (3, 3) and (5, 3): their face rings share the vertex (4, 3) but no
// edge, so the flood from one never reaches the other.
TEST(LassoPatch, RegionsTouchingAtAVertexAreNotJoined) {
    MeshSrc mesh = make_flat_grid(8, 8);
    auto near = [](float x, float y, float cx, float cy) { return std::hypot(x - cx, y - cy) < 0.5f; };
    Mask mask{[&](float x, float y) { return near(x, y, 3, 3) || near(x, y, 5, 3); }, {}};
    const int a = 3 * 9 + 3, b = 3 * 9 + 5;
    for (int centre : {a, b}) {
        const int start = mesh.vf_range(VH(centre)).begin()->idx();
        ASSERT_TRUE(calc(mesh, start, mask.sampler(mesh)));
        std::vector<int> ring;
        for (auto f : mesh.faces()) {
            bool has = false;
            for (auto v : mesh.fv_range(f)) has |= v.idx() == centre;
            if (has) ring.push_back(f.idx());
        }
        EXPECT_EQ(mesh.patch_.faces_, ring);
        expect_valid_loop(mesh);
    }
}

// Everything inside a closed mesh: no border, so no loop; the step fails with a line.
TEST(LassoPatch, WholeClosedMeshHasNoLoop) {
    MeshSrc mesh = make_icosphere(1.0f, 1);
    std::string out;
    EXPECT_FALSE(calc(mesh, 3, [](VH) { return 0.25f; }, &out));
    EXPECT_EQ(out, "The lasso covers a whole closed part of the mesh: the patch has no boundary.\n");
    EXPECT_EQ(mesh.patch_.faces_.size(), mesh.n_faces());
    EXPECT_TRUE(mesh.patch_.boundary_.empty());
}

// Everything inside an open sheet: no vertex has a neighbour outside, and the loop is the mesh
// border, counter-clockwise seen from the faces' side.
TEST(LassoPatch, WholeOpenSheetLoopsAlongTheMeshBorder) {
    const int n = 5;
    MeshSrc mesh = make_flat_grid(n, n);
    ASSERT_TRUE(calc(mesh, 7, [](VH) { return 0.25f; }));
    expect_valid_loop(mesh);
    const std::vector<int>& loop = mesh.patch_.boundary_;
    EXPECT_EQ(loop.size(), 4u * n);
    std::set<int> loop_set(loop.begin(), loop.end());
    for (auto v : mesh.vertices()) EXPECT_EQ(loop_set.count(v.idx()) == 1, mesh.is_boundary(v));
    float area2 = 0.0f;
    for (std::size_t i = 0; i < loop.size(); ++i) {
        const Vector3f p = mesh.point(VH(loop[i])), q = mesh.point(VH(loop[(i + 1) % loop.size()]));
        area2 += p[0] * q[1] - q[0] * p[1];
    }
    EXPECT_FLOAT_EQ(area2, 2.0f * n * n);
}

// ---------------------------------------------------------------------------------------------
// A border that pinches: blocks of 3 x 3 quads, in a ring of blocks round block (2, 1) whose corner
// blocks (1, 1) and (2, 2) meet at one vertex with block (1, 2) outside, so the border passes that
// vertex twice, once on the hole's side and once on the outside (mirroring in one axis alone would
// put the grid's diagonals across the pinch and cut the corner faces off it). The walk either closes
// (round part of the border) or gives up with a line; it never hangs.

struct PinchCase {
    const char* name;
    bool mirror_xy, transpose;
};

class PinchedBorder : public ::testing::TestWithParam<PinchCase> {};

// Whichever way the grid is turned, the walk stays on its loop through the pinch and closes.
TEST_P(PinchedBorder, ClosesThroughThePinch) {
    const PinchCase& c = GetParam();
    const int blocks = 5, n = 3 * blocks;
    const std::set<std::pair<int, int>> ring = {{1, 1}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2}, {2, 2}};
    auto in_block = [&](int bx, int by) {
        if (c.transpose) std::swap(bx, by);
        if (c.mirror_xy) bx = blocks - 1 - bx, by = blocks - 1 - by;
        return ring.count(std::make_pair(bx, by)) == 1;
    };
    auto in_region = [&](float x, float y) {
        return x > 0 && y > 0 && x < n && y < n && in_block(static_cast<int>(x / 3), static_cast<int>(y / 3));
    };
    // Inside: the vertices whose four quads all lie in the ring.
    auto inside = [&](float x, float y) {
        return in_region(x - 0.5f, y - 0.5f) && in_region(x + 0.5f, y - 0.5f) && in_region(x - 0.5f, y + 0.5f) &&
               in_region(x + 0.5f, y + 0.5f);
    };
    MeshSrc mesh = make_flat_grid(n, n);
    Mask mask{inside, {}};
    int start = -1;
    for (auto f : mesh.faces()) {
        for (auto v : mesh.fv_range(f))
            if (inside(mesh.point(v)[0], mesh.point(v)[1])) start = f.idx();
        if (start >= 0) break;
    }
    std::string out;
    const bool ok = calc(mesh, start, mask.sampler(mesh), &out);

    // The patch does pinch: some vertex has two border halfedges leaving it.
    int pinches = 0, pinch = -1;
    for (auto v : mesh.vertices()) {
        int leaving = 0;
        for (auto h : mesh.voh_range(v)) leaving += is_border(mesh, h);
        if (leaving >= 2) ++pinches, pinch = v.idx();
    }
    EXPECT_EQ(pinches, 1);
    ASSERT_TRUE(ok) << out;
    expect_valid_loop(mesh);
    const std::vector<int>& loop = mesh.patch_.boundary_;
    EXPECT_LE(static_cast<int>(loop.size()), border_halfedges(mesh));
    // Every step is a different border halfedge; the pinch is passed once per part of the loop.
    std::set<std::pair<int, int>> steps;
    for (std::size_t i = 0; i < loop.size(); ++i) steps.insert({loop[i], loop[(i + 1) % loop.size()]});
    EXPECT_EQ(steps.size(), loop.size());
    const long passes = std::count(loop.begin(), loop.end(), pinch);
    EXPECT_TRUE(passes == 1 || passes == 2) << passes;
}

INSTANTIATE_TEST_SUITE_P(Lasso, PinchedBorder,
                         ::testing::Values(PinchCase{"Plain", false, false}, PinchCase{"Turned", true, false},
                                           PinchCase{"Transposed", false, true},
                                           PinchCase{"TransposedTurned", true, true}),
                         [](const ::testing::TestParamInfo<PinchCase>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------------------------
// The outer loop where a hole touches the outer border at a vertex

TEST(SimpleLoops, SplitWhereALoopPassesAVertexAgain) {
    const struct {
        std::vector<int> loop;
        std::vector<std::vector<int>> simple;
    } cases[] = {
        {{1, 2, 3}, {{1, 2, 3}}},
        {{1, 2, 3, 4, 2, 5, 6}, {{2, 3, 4}, {1, 2, 5, 6}}},
        {{2, 3, 4, 2, 5, 6}, {{2, 3, 4}, {2, 5, 6}}},
        {{1, 2, 3, 2, 4, 5, 4, 6}, {{2, 3}, {4, 5}, {1, 2, 4, 6}}},
    };
    for (const auto& c : cases) EXPECT_EQ(simple_loops(c.loop), c.simple);
}

// An 8 x 8 sheet without the 2 x 2 quads of its top right corner, with a hole of 2 x 2 quads whose
// top right corner is the corner of that notch: the border walk passes that vertex twice, going
// round the outside and the hole in one loop. The outer loop is the outside alone.
TEST(OuterLoop, HoleTouchingTheOuterBorderIsLeftOut) {
    const int n = 8;
    MeshSrc mesh = make_flat_grid(n, n);
    set_patch_faces(mesh, [&](FH f) {
        Vector3f c;
        for (auto v : mesh.fv_range(f)) c += mesh.point(v) / 3.0f;
        const bool hole = c[0] > 4 && c[0] < 6 && c[1] > 4 && c[1] < 6;
        const bool notch = c[0] > 6 && c[1] > 6;
        return !hole && !notch;
    });
    for (auto v : mesh.vertices()) {
        const Vector3f p = mesh.point(v);
        mesh.data(v).uv_ = RAVLO::Vector2f(p[0], p[1]);
    }
    ASSERT_EQ(walk_source_boundary(mesh), BoundaryWalk::CLOSED);
    const int touch = 6 * (n + 1) + 6;
    const std::vector<int>& loop = mesh.patch_.boundary_;
    ASSERT_EQ(std::count(loop.begin(), loop.end(), touch), 2) << "the fixture no longer pinches";

    auto uv = [&](int v) { return mesh.data(VH(v)).uv_; };
    ASSERT_EQ(walk_outer_boundary(mesh, mesh.patch_, uv), BoundaryWalk::CLOSED);
    std::set<int> distinct(loop.begin(), loop.end());
    EXPECT_EQ(distinct.size(), loop.size());
    EXPECT_DOUBLE_EQ(loop_area2(loop, uv), 2.0 * (n * n - 4));
}

}  // namespace
