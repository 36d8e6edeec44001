// The cage encloses its patch: the outline round the patch border in the parameter plane, the
// enclosure check after the fit, and patches placed by deformations that are not similarities (an
// isometric bend onto a cylinder, a crease unfolded), where a patch vertex outside the cage would be
// flung and the exact answer is the bent or unfolded source.

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CageFixture.h"
#include "CaseName.h"
#include "OutputCapture.h"
#include "PatchFixture.h"
#include "cage/CageEnclosure.h"
#include "cage/CageGenMesh.h"
#include "cage/CageOutline.h"
#include "cage/GCMesh.h"
#include "mesh/MeshSrc.h"
#include "mesh/MeshTgt.h"

using RAVLO::Vector2f;
using RAVLO::Vector3f;

namespace {

const double PI = 3.14159265358979323846;

// Two lobes of radius 0.2 about (0.27, 0.5) and (0.73, 0.5) joined by a neck 0.1 wide, counter-
// clockwise, points about `step` apart.
std::vector<Vector2f> club_polygon(double step = 0.02) {
    const double r = 0.2, half = 0.05, cx[2] = {0.27, 0.73};
    const double open = std::asin(half / r);  // the angle at which the neck leaves a lobe
    std::vector<Vector2f> out;
    const auto arc = [&](double c, double from, double to) {
        const int n = std::max(2, int(std::ceil(r * (to - from) / step)));
        for (int i = 0; i < n; ++i) {
            const double a = from + (to - from) * i / n;
            out.push_back(Vector2f(float(c + r * std::cos(a)), float(0.5 + r * std::sin(a))));
        }
    };
    const auto line = [&](double x0, double x1, double y) {
        const int n = std::max(1, int(std::ceil(std::fabs(x1 - x0) / step)));
        for (int i = 0; i < n; ++i) out.push_back(Vector2f(float(x0 + (x1 - x0) * i / n), float(y)));
    };
    arc(cx[1], -PI + open, PI - open);                                   // the right lobe, from below the neck
    line(cx[1] - r * std::cos(open), cx[0] + r * std::cos(open), 0.5 + half);  // the neck's upper side
    arc(cx[0], open, 2 * PI - open);                                     // the left lobe
    line(cx[0] + r * std::cos(open), cx[1] - r * std::cos(open), 0.5 - half);  // the neck's lower side
    return out;
}

// Local patch coordinates: x along u, y along v, about the centre (0.5, 0.5), `size` per uv unit.
const float SIZE = 0.3f;

// The flat patch bent round a cylinder of radius R whose axis runs along y, below the patch: an
// isometry of the surface (the arc length along x is kept), with the normals turned alike.
struct Bend {
    float R;
    Vector3f point(float x, float y) const {
        const float a = x / R;
        return Vector3f(R * std::sin(a), y, R * std::cos(a) - R);
    }
    Vector3f normal(float x) const {
        const float a = x / R;
        return Vector3f(std::sin(a), 0.0f, std::cos(a));
    }
};

// A flat sheet folded down at x = 0 by `angle` round an arc of radius `radius` (a convex crease, or
// with an angle near pi a thin plate whose far part runs back under the near one): an isometric
// embedding of the plane, so the parameter coordinates are its unfolding.
struct Fold {
    float angle, radius;
    Vector3f point(float x, float y) const {
        if (x <= 0.0f) return Vector3f(x, y, 0.0f);
        const float arc = radius * angle;
        if (x < arc) {
            const float a = x / radius;
            return Vector3f(radius * std::sin(a), y, radius * std::cos(a) - radius);
        }
        const Vector3f end(radius * std::sin(angle), y, radius * std::cos(angle) - radius);
        return end + (x - arc) * Vector3f(std::cos(angle), 0.0f, -std::sin(angle));
    }
    Vector3f normal(float x) const {
        const float a = std::min(std::max(x, 0.0f) / radius, angle);
        return Vector3f(std::sin(a), 0.0f, std::cos(a));
    }
};

// A patch over the uv polygon meshed by Triangle (no points on its sides), every vertex placed by
// `place` from its local coordinates (x, y), normal_ from `normal`.
void make_shaped_patch(MeshSrc& mesh, const std::vector<Vector2f>& polygon, double max_area,
                       const std::function<Vector3f(float, float)>& place,
                       const std::function<Vector3f(float, float)>& normal) {
    patch_fixture::DiskOptions o;
    o.max_area = max_area;
    o.size = SIZE;
    patch_fixture::make_polygon_patch(mesh, polygon, o);
    for (auto v : mesh.vertices()) {
        const Vector2f uv = mesh.data(v).uv_;
        const float x = SIZE * (uv[0] - 0.5f), y = SIZE * (uv[1] - 0.5f);
        mesh.point(v) = place(x, y);
        mesh.data(v).normal_ = normal(x, y);
    }
    mesh.uv_scale_ = 1.0f / SIZE;
}

// Every patch vertex inside the original cage: winding number 1.
int vertices_outside(const MeshSrc& mesh, const GCMesh& gc) {
    const CageEnclosure enclosure(gc);
    int outside = 0;
    for (int v : mesh.patch_.vertices_) {
        const double w = enclosure.winding_number(mesh.point(MeshSrc::VertexHandle(v)));
        outside += !(w > 0.5 && w < 1.5);
    }
    return outside;
}

// Where a source vertex goes (from its local coordinates x, y of uv, and its position) and its normal there.
struct Placement {
    std::function<Vector3f(float, float, const Vector3f&)> point;
    std::function<Vector3f(float, float, const Vector3f&)> normal;
};

struct PlacedCase {
    std::string name;
    std::function<void(MeshSrc&)> source;
    Placement exact;
    float tolerance;  // largest distance from the exact answer, over the patch's size
};

class Placed : public CageFixture, public ::testing::WithParamInterface<PlacedCase> {};

// The patch placed on a target that is the source deformed isometrically but not by a similarity:
// every patch vertex lies inside the cage, the pasted patch stays near the exact answer, and no edge
// stretches to more than 1.5 times its length. A patch vertex left outside the cage goes through
// the outside-point rule, exact only under similarities: with the cage of a coarse chord polygon the
// club's border ring stretched edges 4.7-fold under the bend and the crease's 32-fold unfolded.
// The Green coordinates themselves are not exact under these deformations: the crease unfolded
// lands within a quarter of the patch's size (the deformed fit lifts the middle of the cage by
// about half its thickness there).
TEST_P(Placed, FollowsTheExactAnswerWithoutTearing) {
    const PlacedCase& c = GetParam();
    MeshSrc src;
    c.source(src);
    CageGenMesh cage;
    GCMesh gc;
    bool ok = false;
    std::string out = captured_stdout([&] { ok = cage.make_original(src, gc, CageGenMesh::Settings()); });
    ASSERT_TRUE(ok) << out;
    EXPECT_EQ(vertices_outside(src, gc), 0);
    captured_stdout([&] {
        gc.init_original();
        src.compute_gc_coord(gc);
    });

    const auto local = [&](MeshSrc::VertexHandle v) {
        return std::make_pair(SIZE * (src.data(v).uv_[0] - 0.5f), SIZE * (src.data(v).uv_[1] - 0.5f));
    };
    const auto exact = [&](MeshSrc::VertexHandle v) {
        const auto xy = local(v);
        return c.exact.point(xy.first, xy.second, src.point(v));
    };
    MeshTgt tgt;
    patch_fixture::make_target(
        src, tgt, exact,
        [&](MeshSrc::VertexHandle v) {
            const auto xy = local(v);
            return c.exact.normal(xy.first, xy.second, src.data(v).normal_);
        },
        src.uv_scale_);
    out = captured_stdout([&] {
        ok = cage.make_deformed(src, tgt, gc, CageGenMesh::Settings());
        if (!ok) return;
        gc.init_deformed();
        src.compute_gc_deform(gc);
    });
    ASSERT_TRUE(ok) << out;

    float worst = 0.0f, stretch = 0.0f;
    for (int v : src.patch_.vertices_) {
        const MeshSrc::VertexHandle vh(v);
        worst = std::max(worst, (src.data(vh).gc_data.point_deformed_ - exact(vh)).length());
    }
    for (int e : src.patch_.edges_) {
        const auto h = src.halfedge_handle(MeshSrc::EdgeHandle(e), 0);
        const auto a = src.from_vertex_handle(h), b = src.to_vertex_handle(h);
        const float before = (src.point(a) - src.point(b)).length();
        const float after = (src.data(a).gc_data.point_deformed_ - src.data(b).gc_data.point_deformed_).length();
        stretch = std::max(stretch, after / before);
    }
    EXPECT_LT(worst, c.tolerance * SIZE);
    EXPECT_LT(stretch, 1.5f);
}

const Bend BEND{0.15f};                       // the club, 0.26 long, bent by 100 degrees
const Fold RIGHT_ANGLE{float(PI / 2), 0.02f};  // a crease across the middle of a disk

void club_source(MeshSrc& m) {
    make_shaped_patch(
        m, club_polygon(), 2e-4, [](float x, float y) { return Vector3f(x, y, 0.0f); },
        [](float, float) { return Vector3f(0.0f, 0.0f, 1.0f); });
}

void crease_source(MeshSrc& m) {
    make_shaped_patch(
        m, patch_fixture::disk_polygon(96), 2e-4, [](float x, float y) { return RIGHT_ANGLE.point(x, y); },
        [](float x, float) { return RIGHT_ANGLE.normal(x); });
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Placed,
    ::testing::Values(
        PlacedCase{"club_bent_onto_a_cylinder", club_source,
                   Placement{[](float x, float y, const Vector3f&) { return BEND.point(x, y); },
                             [](float x, float, const Vector3f&) { return BEND.normal(x); }},
                   0.1f},
        PlacedCase{"right_angle_crease_unfolded", crease_source,
                   Placement{[](float x, float y, const Vector3f&) { return Vector3f(x, y, 0.0f); },
                             [](float, float, const Vector3f&) { return Vector3f(0.0f, 0.0f, 1.0f); }},
                   0.3f}),
    CaseName());

struct FoldCase {
    std::string name;
    Fold fold;
    bool encloses;
};

class FoldedPatch : public CageFixture, public ::testing::WithParamInterface<FoldCase> {};

// A disk folded across its middle. Up to a right angle and more the cage follows the fold and holds
// the patch; folded back on itself round a tight edge (a thin plate whose far side the lasso reaches,
// facing away from the seed) no cage of the least thickness fits round both sides: after finer cages
// have been tried, each said on a line, the cage step refuses it with one line saying how many patch
// vertices it leaves outside.
TEST_P(FoldedPatch, IsEnclosedOrRefusedWithOneLine) {
    const FoldCase& c = GetParam();
    MeshSrc src;
    make_shaped_patch(
        src, patch_fixture::disk_polygon(96), 2e-4, [&](float x, float y) { return c.fold.point(x, y); },
        [&](float x, float) { return c.fold.normal(x); });
    CageGenMesh cage;
    GCMesh gc;
    bool ok = !c.encloses;
    const std::string out = captured_stdout([&] { ok = cage.make_original(src, gc, CageGenMesh::Settings()); });
    ASSERT_EQ(ok, c.encloses) << out;
    if (ok) {
        EXPECT_EQ(vertices_outside(src, gc), 0);
        return;
    }
    const std::string total = " of " + std::to_string(src.patch_.vertices_.size()) + " patch vertices lie outside";
    EXPECT_NE(out.find(total + " the cage: again with cage edge 0.15.\n"), std::string::npos) << out;
    EXPECT_NE(out.find(total + " the cage: again with cage edge 0.075.\n"), std::string::npos) << out;
    const std::size_t last = out.rfind("msec)\n");
    ASSERT_NE(last, std::string::npos);
    const std::string line = out.substr(last + 6);
    EXPECT_NE(line.find(total + " the cage (the lasso reaches surface facing away from the seed, or the map folds): "
                                "no cage.\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << out;
}

INSTANTIATE_TEST_SUITE_P(Cases, FoldedPatch,
                         ::testing::Values(FoldCase{"right_angle", RIGHT_ANGLE, true},
                                           FoldCase{"obtuse", Fold{2.0f, 0.01f}, true},
                                           FoldCase{"back_on_itself", Fold{3.0f, 0.01f}, false}),
                         CaseName());

// The crossing count of a ray agrees with the solid angle of the whole cage, inside, outside and
// close to the faces.
TEST_F(CageFixture, RayCrossingsAgreeWithTheSolidAngle) {
    MeshSrc src;
    club_source(src);
    CageGenMesh cage;
    GCMesh gc;
    bool ok = false;
    captured_stdout([&] { ok = cage.make_original(src, gc, CageGenMesh::Settings()); });
    ASSERT_TRUE(ok);
    const CageEnclosure enclosure(gc);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> in(-0.2f, 0.2f);
    int inside = 0, outside = 0;
    for (int i = 0; i < 20000; ++i) {
        // Points round the patch, and points next to patch vertices, where the cage is near.
        Vector3f p(in(rng), in(rng), 0.5f * in(rng));
        if (i % 2) p = src.point(MeshSrc::VertexHandle(i % src.n_vertices())) + 0.05f * Vector3f(in(rng), in(rng), in(rng));
        const double w = enclosure.winding_number(p), exact = enclosure.solid_angle_winding(p);
        ASSERT_NEAR(w, exact, 1e-6) << p[0] << " " << p[1] << " " << p[2];
        inside += std::lround(exact) == 1;
        outside += std::lround(exact) == 0;
    }
    EXPECT_GT(inside, 5000);
    EXPECT_GT(outside, 5000);
}

// A box cage, x and y in [-1, 1], z in [-h, h], two triangles a side facing out. The top's diagonal
// runs from (-1, -1) to (1, 1), the bottom's from (1, -1) to (-1, 1), so a ray along z through one
// diagonal meets the other face inside it. The rays run along z (the top and bottom are the largest).
void box_cage(GCMesh& gc, float h) {
    for (int i = 0; i < 8; ++i) {
        const GCMesh::VertexHandle v = gc.add_vertex(GCMesh::Point(0.0f, 0.0f, 0.0f));
        gc.data(v).position_original_ = Vector3f(i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? h : -h);
    }
    const int faces[12][3] = {{4, 5, 7}, {4, 7, 6}, {0, 2, 1}, {1, 2, 3}, {0, 1, 5}, {0, 5, 4},
                              {2, 7, 3}, {2, 6, 7}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
    for (const auto& f : faces)
        gc.add_face(GCMesh::VertexHandle(f[0]), GCMesh::VertexHandle(f[1]), GCMesh::VertexHandle(f[2]));
}

// Rays that pass exactly through the box's vertices, edges and diagonals, where a crossing cannot be
// told from the face alone: the winding number is still 1 inside and 0 outside, everywhere.
TEST(CageEnclosure, RaysThroughEdgesAndVerticesCountExactly) {
    const float h = 0.25f;
    GCMesh gc;
    box_cage(gc, h);
    ASSERT_EQ(gc.n_faces(), 12u);
    const CageEnclosure enclosure(gc);
    int tested = 0, inside = 0;
    for (int i = -6; i <= 6; ++i)
        for (int j = -6; j <= 6; ++j)
            for (float z : {-0.6f, -0.4f, -0.1f, 0.0f, 0.1f, 0.4f, 0.6f}) {
                const float x = 0.25f * float(i), y = 0.25f * float(j);
                const bool in_box = std::fabs(x) <= 1.0f && std::fabs(y) <= 1.0f && std::fabs(z) < h;
                // On the sides, where the answer is a fraction.
                if (in_box && (std::fabs(x) == 1.0f || std::fabs(y) == 1.0f)) continue;
                ++tested;
                inside += in_box;
                EXPECT_NEAR(enclosure.winding_number(Vector3f(x, y, z)), in_box ? 1.0 : 0.0, 1e-6)
                    << x << " " << y << " " << z;
            }
    EXPECT_EQ(tested, 13 * 13 * 7 - 3 * 32);
    EXPECT_EQ(inside, 7 * 7 * 3);
}

bool inside(const std::vector<Vector2f>& polygon, const Vector2f& p) {
    return std::fabs(patch_fixture::polygon_winding(polygon, p) - 1.0) < 1e-6;
}

// Round the club, points evenly spaced at the cage edge length leave its lobes to a few chords and
// their chords cut the lobes off; the outline gets more points where the border strays from them
// and holds the whole border, with no side crossing another.
TEST(CageOutline, HoldsAClubShapedBorder) {
    const std::vector<Vector2f> border = club_polygon();
    double length = 0.0;
    for (std::size_t i = 0; i < border.size(); ++i) length += (border[(i + 1) % border.size()] - border[i]).length();
    const int count = static_cast<int>(length / 0.3);
    std::vector<Vector2f> outline;
    ASSERT_EQ(enclose_border(border, count, 0.1, 0.006, outline), OutlineResult::HELD);
    EXPECT_GT(outline.size(), std::size_t(count));
    for (const Vector2f& p : border) EXPECT_TRUE(inside(outline, p)) << p[0] << " " << p[1];
    EXPECT_FALSE(border_crosses_itself(outline));
    EXPECT_FALSE(border_crosses_itself(border));
    // Evenly spaced points alone leave border vertices outside.
    std::vector<Vector2f> chords;
    for (int k = 0; k < count; ++k) chords.push_back(border[k * border.size() / count]);
    int cut_off = 0;
    for (const Vector2f& p : border) cut_off += !inside(chords, p);
    EXPECT_GT(cut_off, 10);
}

const std::vector<Vector2f> CROSSING = {Vector2f(0.1f, 0.1f), Vector2f(0.9f, 0.1f), Vector2f(0.9f, 0.9f),
                                        Vector2f(0.3f, 0.05f), Vector2f(0.1f, 0.9f)};
const std::vector<Vector2f> EIGHT = {Vector2f(0.1f, 0.1f), Vector2f(0.9f, 0.9f), Vector2f(0.9f, 0.1f),
                                     Vector2f(0.1f, 0.9f)};

// A border that crosses itself is told apart from one that does not.
TEST(CageOutline, TellsABorderThatCrossesItself) {
    EXPECT_TRUE(border_crosses_itself(CROSSING));
    EXPECT_TRUE(border_crosses_itself(EIGHT));
    EXPECT_FALSE(border_crosses_itself(club_polygon()));
    EXPECT_FALSE(border_crosses_itself(patch_fixture::disk_polygon(7)));
}

struct CrossingCase {
    std::string name;
    std::vector<Vector2f> border;
    bool held;  // whether an outline holds it
};

class CrossingBorder : public ::testing::TestWithParam<CrossingCase> {};

// Where an outline still holds a border that crosses itself, it holds every vertex (the cage steps
// after it judge the patch); where none does, the outline is left empty and the cage step says that
// the border crosses itself.
TEST_P(CrossingBorder, IsHeldWholeOrRefusedWithItsLine) {
    const CrossingCase& c = GetParam();
    std::vector<Vector2f> outline = {Vector2f(9.0f, 9.0f)};
    const OutlineResult result = enclose_border(c.border, 5, 0.25, 0.006, outline);
    if (c.held) {
        ASSERT_EQ(result, OutlineResult::HELD);
        for (const Vector2f& p : c.border) EXPECT_TRUE(inside(outline, p)) << p[0] << " " << p[1];
        return;
    }
    EXPECT_EQ(result, OutlineResult::NONE);
    EXPECT_TRUE(outline.empty());

    MeshSrc mesh;
    patch_fixture::make_loop_patch(mesh, c.border);
    CageGenMesh cage;
    bool ok = true;
    const std::string out = captured_stdout([&] { ok = cage.original_step1_compute_boundary(mesh, 0.3f); });
    EXPECT_FALSE(ok);
    EXPECT_NE(out.find("msec)\nThe patch boundary crosses itself in the map (the map folds): no cage.\n"),
              std::string::npos)
        << out;
}

// A spike back across the border's first side still leaves an outline round it all; the two lobes
// of a figure of eight run opposite ways, and none holds them.
INSTANTIATE_TEST_SUITE_P(Cases, CrossingBorder,
                         ::testing::Values(CrossingCase{"spike_across", CROSSING, true},
                                           CrossingCase{"figure_of_eight", EIGHT, false}),
                         CaseName());

struct UnheldCase {
    std::string name;
    std::vector<Vector2f> border;
    int count;
    double margin;
};

class UnheldBorder : public ::testing::TestWithParam<UnheldCase> {};

// A pushed outline that crosses nothing may still not hold the border: pushed to the inside of one
// that runs clockwise. No outline then, whichever way it turns.
TEST_P(UnheldBorder, GetsNoOutline) {
    const UnheldCase& c = GetParam();
    std::vector<Vector2f> outline;
    EXPECT_EQ(enclose_border(c.border, c.count, 0.4, c.margin, outline), OutlineResult::NONE);
    EXPECT_TRUE(outline.empty());
}

std::vector<Vector2f> clockwise(std::vector<Vector2f> polygon) {
    std::reverse(polygon.begin(), polygon.end());
    return polygon;
}

// Round a clockwise circle the outline runs clockwise inside it; round a small clockwise diamond with
// a margin half its radius the points pushed inward pass each other, and the outline, turned over to
// run counter-clockwise, holds none of it.
INSTANTIATE_TEST_SUITE_P(Cases, UnheldBorder,
                         ::testing::Values(
                             UnheldCase{"clockwise_circle", clockwise(patch_fixture::disk_polygon(40, 0.4)), 8, 0.006},
                             UnheldCase{"clockwise_diamond", clockwise(patch_fixture::disk_polygon(4, 0.1)), 3, 0.05}),
                         CaseName());

// Sixty needles about a small round core, the notches between them too narrow near the core for the
// outline to follow them in (less than twice the margin): 360 points.
std::vector<Vector2f> needle_star() {
    std::vector<Vector2f> star;
    const int needles = 60;
    for (int k = 0; k < needles; ++k) {
        const double a0 = 2 * PI * k / needles, a1 = 2 * PI * (k + 1) / needles, half = 0.005;
        star.push_back(Vector2f(float(0.5 + 0.45 * std::cos(a0)), float(0.5 + 0.45 * std::sin(a0))));
        for (int j = 0; j <= 4; ++j) {
            const double a = a0 + half + (a1 - a0 - 2 * half) * j / 4;
            star.push_back(Vector2f(float(0.5 + 0.1 * std::cos(a)), float(0.5 + 0.1 * std::sin(a))));
        }
    }
    return star;
}

struct StartCase {
    std::string name;
    std::vector<Vector2f> border;
};

class BorderStart : public ::testing::TestWithParam<StartCase> {};

// Wherever the border's list begins, the outline holds it: from 24 starts round a spiky border whose
// outline has to span its notches.
TEST_P(BorderStart, DoesNotDecideTheOutline) {
    const std::vector<Vector2f>& border = GetParam().border;
    double length = 0.0;
    for (std::size_t i = 0; i < border.size(); ++i) length += (border[(i + 1) % border.size()] - border[i]).length();
    const int count = static_cast<int>(length / 0.3);
    for (int r = 0; r < 24; ++r) {
        std::vector<Vector2f> turned = border, outline;
        std::rotate(turned.begin(), turned.begin() + r * border.size() / 24, turned.end());
        ASSERT_EQ(enclose_border(turned, count, 0.4, 0.006, outline), OutlineResult::HELD) << "start " << r;
        for (const Vector2f& p : border) ASSERT_TRUE(inside(outline, p)) << "start " << r << ": " << p[0] << " " << p[1];
    }
}

// Round the needles, splits and merges of the same points can undo each other round after round;
// round the sharp star (60 spikes, notches at radius 0.05) some starts find no outline, and its
// lowest vertex does.
INSTANTIATE_TEST_SUITE_P(Cases, BorderStart,
                         ::testing::Values(StartCase{"needles", needle_star()},
                                           StartCase{"sharp_star", patch_fixture::star_polygon(60, 0.05, 0.45)}),
                         CaseName());

}  // namespace
