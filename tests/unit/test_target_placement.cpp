// The patch carried onto the target and checked there (place_on_target), judged by a measure of its
// own: each placed vertex's exact distance to the whole target surface. A flat source disk is placed
// on targets built in code: a plane, a wide cylinder and a large sphere, which it lies on, a cylinder
// and a sphere narrower than the patch, which the deformed cage cannot wrap it round, a plane in two
// pieces and a target whose map folds. Hand-made placements (collapsed, mirrored, sunk, beside a thin
// cylinder, one vertex off, a deep cap standing on a plane) are fed to the check itself; and the
// advice of a refusal is followed to see that it helps.

#include "CageFixture.h"
#include "CaseName.h"
#include "CoverageFixture.h"
#include "OutputCapture.h"
#include "PatchFixture.h"
#include "SourceMeshes.h"
#include "SurfaceDistance.h"

#include "cage/CageGenMesh.h"
#include "cage/GCMesh.h"
#include "cage/TargetPlacement.h"
#include "mesh/MeshSrc.h"
#include "mesh/MeshTgt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using RAVLO::Vector3f;

namespace {

const float PI = 3.14159265f;

// An open cylinder about the y axis, 1 long, with its seam at the back (-z); faces outward.
void make_cylinder(MeshTgt& tgt, float radius) {
    const int around = std::min(400, std::max(24, static_cast<int>(2.0f * PI * radius / 0.006f))), along = 100;
    fill_grid(tgt, around, along, [&](int i, int j) {
        const float a = 2.0f * PI * (float(i) / around - 0.5f);
        return Vector3f(radius * std::sin(a), -0.5f + 0.01f * j, radius * std::cos(a));
    });
}

struct TargetCase {
    std::string name;
    std::function<void(MeshTgt&)> make;
    bool lies_on;  // the placed patch lies on it
};

void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.name; }

class PlacedPatch : public CageFixture {
protected:
    MeshSrc src;
    CageGenMesh cage;
    GCMesh gc;
    RAVLO::TextureObject4f coverage;
    double placed_size = 0.0;  // of the patch placed at the default target scale: its box's diagonal

    // A source disk of radius 0.135 (0.45 in its map) with its cage, coordinates and coverage, as the
    // source mode's Space leaves them: flat here, other shapes and cages by shape and settings.
    void SetUp() override {
        CageFixture::SetUp();
        cage_source(patch_fixture::Shape::FLAT, 1.0f, CageGenMesh::Settings());
    }
    void cage_source(patch_fixture::Shape shape, float sphere_radius, const CageGenMesh::Settings& settings) {
        patch_fixture::DiskOptions o;
        o.size = 0.3f;
        o.max_area = 5e-4;
        o.shape = shape;
        o.sphere_radius = sphere_radius;
        patch_fixture::make_disk_patch(src, o);
        src.uv_scale_ = 1.0f / o.size;
        bool ok = false;
        captured_stdout([&] {
            ok = cage.make_original(src, gc, settings);
            gc.init_original();
            src.compute_gc_coord(gc);
        });
        ASSERT_TRUE(ok);
        coverage_fixture::fill_patch(coverage, 256, src);
        Vector3f lo = src.point(MeshSrc::VertexHandle(0)), hi = lo;
        for (auto v : src.vertices())
            for (int c = 0; c < 3; ++c) {
                lo[c] = std::min(lo[c], src.point(v)[c]);
                hi[c] = std::max(hi[c], src.point(v)[c]);
            }
        placed_size = src.uv_scale_ / MeshTgt().uv_scale_ * (hi - lo).length();
    }

    // The target map at the vertex nearest to at, at the default scale; false when it fails.
    bool map_at(MeshTgt& tgt, const Vector3f& at) {
        int nearest = 0;
        for (auto v : tgt.vertices())
            if ((tgt.point(v) - at).length() < (tgt.point(MeshTgt::VertexHandle(nearest)) - at).length())
                nearest = v.idx();
        tgt.seed_face_ = tgt.vf_range(MeshTgt::VertexHandle(nearest)).begin()->idx();
        tgt.seed_bary_ = Vector3f(1.0f, 1.0f, 1.0f) / 3.0f;
        tgt.axis_ = Vector3f(1.0f, 0.0f, 0.0f);
        tgt.uv_scale_ = MeshTgt().uv_scale_;
        bool ok = false;
        captured_stdout([&] { ok = tgt.compute_expmap(coverage); });
        return ok && !tgt.patch_.faces_.empty();
    }

    // The cage's target frames (normal, gradient, position, and the source gradient the fit replaces
    // by its tangent), then the deformed cage's positions.
    std::vector<Vector3f> cage_records() const {
        std::vector<Vector3f> r;
        for (auto v : cage.vertices()) {
            const auto& d = cage.data(v);
            r.insert(r.end(), {d.normal_deformed_, d.gradient_deformed_, d.position_deformed_, d.gradient_original_});
        }
        for (auto v : gc.vertices()) r.push_back(gc.data(v).position_deformed_);
        return r;
    }

    std::vector<Vector3f> placed() const {
        std::vector<Vector3f> p;
        for (int v : src.patch_.vertices_) p.push_back(src.data(MeshSrc::VertexHandle(v)).gc_data.point_deformed_);
        return p;
    }

    // The last line of out is the refusal of a placement whose vertices lie off the target, with the
    // given advice.
    void expect_refusal_line(const std::string& out,
                             const std::string& advice = "shrink the patch (Ctrl-drag to the left) or pick a flatter "
                                                         "place.") const {
        const std::vector<std::string> lines = output_lines(out);
        ASSERT_FALSE(lines.empty());
        const std::string why = " of " + std::to_string(src.patch_.vertices_.size()) +
                                " placed vertices lie far off the target surface (the target map folds or stops "
                                "short of the patch here): " + advice;
        const std::string& last = lines.back();
        EXPECT_TRUE(last.size() > why.size() && std::isdigit(static_cast<unsigned char>(last[0])) &&
                    last.compare(last.size() - why.size(), why.size(), why) == 0)
            << out;
    }

    // A good placement on a plane turned 20 degrees about the x axis (its frames differ from those
    // of the other targets'): the last one that a refusal after it must keep, in good_frames and
    // good_patch.
    MeshTgt tilted;
    std::vector<Vector3f> good_frames, good_patch;
    void place_on_tilted_plane() {
        const float c = std::cos(20.0f * PI / 180.0f), s = std::sin(20.0f * PI / 180.0f);
        fill_grid(tilted, 100, 100, [&](int i, int j) {
            const float x = -0.5f + 0.01f * i, y = -0.5f + 0.01f * j;
            return Vector3f(x, c * y, s * y);
        });
        ASSERT_TRUE(map_at(tilted, Vector3f()));
        bool ok = false;
        const std::string out =
            captured_stdout([&] { ok = place_on_target(src, tilted, cage, gc, CageGenMesh::Settings()); });
        ASSERT_TRUE(ok) << out;
        good_frames = cage_records();
        good_patch = placed();
    }

    // The median and the largest distance of the placed vertices to the whole of tgt, over the placed
    // patch's size.
    std::pair<double, double> distances(const MeshTgt& tgt) const {
        const surface_distance::Surface surface(tgt);
        std::vector<double> d;
        for (const Vector3f& p : placed()) d.push_back(surface.distance(RAVLO::Vector3d(p)) / placed_size);
        std::sort(d.begin(), d.end());
        return {d[d.size() / 2], d.back()};
    }
};

class Placing : public PlacedPatch, public ::testing::WithParamInterface<TargetCase> {};

// A plane at z = 1 (1 wide along x) or a strip of it narrower than the placed patch.
void make_plane(MeshTgt& tgt, float width) {
    const int across = static_cast<int>(std::lround(width / 0.01f));
    fill_grid(tgt, across, 100,
              [&](int i, int j) { return Vector3f(-0.5f * width + 0.01f * i, -0.5f + 0.01f * j, 1.0f); });
}

// The plane at z = 1 in two pieces, as a scan leaves them: a gap 0.01 wide from x = 0, which the
// target map does not cross, under the placed patch.
void make_split_plane(MeshTgt& tgt) {
    fill_grid(
        tgt, 100, 100, [](int i, int j) { return Vector3f(-0.5f + 0.01f * i, -0.5f + 0.01f * j, 1.0f); },
        [](int i, int) { return i != 50; });
}

// On a plane, a wide cylinder and a large sphere the flat disk lies on the target, and on a cylinder
// and a sphere narrower than itself (their radii 0.4 and 0.75 of the placed disk's) it still lies
// within a fifth of its size of it: every one succeeds. So does a plane in two pieces, where the part
// of the patch beyond the gap lies on the other piece (the check looked only at the target patch, on
// the near piece, and refused it). On a strip narrower than the placed disk, the fit gives a cage (the
// update said "succeed!") but the disk hangs over the strip's sides, nearly a third of its size off:
// the placement is refused with one line saying why and what to do, and the patch and the cage's
// frames stay where the last good placement (on another plane) put them.
TEST_P(Placing, LiesOnTheTargetOrIsRefusedAndKeepsTheLastGoodPlacement) {
    place_on_tilted_plane();
    if (HasFatalFailure()) return;
    MeshTgt tgt;
    std::string out;
    bool ok = false;

    GetParam().make(tgt);
    ASSERT_TRUE(map_at(tgt, Vector3f(0.0f, 0.0f, 1.0f)));
    out = captured_stdout([&] { ok = place_on_target(src, tgt, cage, gc, CageGenMesh::Settings()); });
    if (GetParam().lies_on) {
        EXPECT_TRUE(ok) << out;
        EXPECT_LT(distances(tgt).second, 0.2);
        return;
    }
    EXPECT_FALSE(ok);
    expect_refusal_line(out);
    EXPECT_EQ(placed(), good_patch);
    EXPECT_EQ(cage_records(), good_frames);

    // The fit and the evaluation alone, as the update ran them before: the patch hangs off.
    out = captured_stdout([&] {
        ok = cage.make_deformed(src, tgt, gc, CageGenMesh::Settings());
        gc.init_deformed();
        src.compute_gc_deform(gc);
    });
    ASSERT_TRUE(ok) << out;
    EXPECT_GT(distances(tgt).second, 0.3);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, Placing,
    ::testing::Values(TargetCase{"plane", [](MeshTgt& m) { make_plane(m, 1.0f); }, true},
                      TargetCase{"wide_cylinder", [](MeshTgt& m) { make_cylinder(m, 1.0f); }, true},
                      TargetCase{"large_sphere", [](MeshTgt& m) { fill_target(m, make_icosphere(1.0f, 6)); }, true},
                      TargetCase{"narrow_cylinder", [](MeshTgt& m) { make_cylinder(m, 0.07f); }, true},
                      TargetCase{"small_sphere", [](MeshTgt& m) { fill_target(m, make_icosphere(0.135f, 5)); }, true},
                      TargetCase{"plane_in_two_pieces", make_split_plane, true},
                      TargetCase{"narrow_strip", [](MeshTgt& m) { make_plane(m, 0.04f); }, false}),
    CaseName());


// Hand-made placements of the flat disk fed to the check: placed vertex i at place(i, its source
// point, the placement's scale, the placed size) (the disk lies in z = 0 about the origin), judged
// against the target map at the given point. Each distance passes but the first vertex's in
// "one_vertex_off"; the shape refuses the collapsed, the mirrored and the sunk patch and the flat disk
// standing beside a cylinder of 0.4 of its width, but not the disk wrapped round it.
struct HandPlacement {
    std::string name;
    std::function<void(MeshTgt&)> make;
    Vector3f map_point;
    std::function<Vector3f(int i, const Vector3f& s, float scale, float size)> place;
    std::string refusal;  // the start of the check's reason, empty when it lies on the target
};

void PrintTo(const HandPlacement& c, std::ostream* os) { *os << c.name; }

class HandPlaced : public PlacedPatch, public ::testing::WithParamInterface<HandPlacement> {};

TEST_P(HandPlaced, TheCheckJudgesDistanceAndShape) {
    MeshTgt tgt;
    GetParam().make(tgt);
    ASSERT_TRUE(map_at(tgt, GetParam().map_point));
    const float scale = src.uv_scale_ / tgt.uv_scale_;
    for (std::size_t i = 0; i < src.patch_.vertices_.size(); ++i) {
        const MeshSrc::VertexHandle v(src.patch_.vertices_[i]);
        src.data(v).gc_data.point_deformed_ = GetParam().place(int(i), src.point(v), scale, float(placed_size));
    }
    const std::string why = patch_off_target_reason(src, tgt, scale);
    if (GetParam().refusal.empty()) EXPECT_EQ(why, "");
    else EXPECT_EQ(why.rfind(GetParam().refusal, 0), 0u) << why;
}

const float CYLINDER = 0.07f;
const Vector3f ON_PLANE(0.0f, 0.0f, 1.0f);

Vector3f on_plane(const Vector3f& s, float k) { return ON_PLANE + k * s; }

INSTANTIATE_TEST_SUITE_P(
    Placements, HandPlaced,
    ::testing::Values(
        HandPlacement{"on_the_plane", [](MeshTgt& m) { make_plane(m, 1.0f); }, ON_PLANE,
                      [](int, const Vector3f& s, float k, float) { return on_plane(s, k); }, ""},
        HandPlacement{"one_vertex_off", [](MeshTgt& m) { make_plane(m, 1.0f); }, ON_PLANE,
                      [](int i, const Vector3f& s, float k, float size) {
                          return on_plane(s, k) + Vector3f(0.0f, 0.0f, i == 0 ? size : 0.0f);
                      },
                      "1 of "},
        HandPlacement{"collapsed_to_a_point", [](MeshTgt& m) { make_plane(m, 1.0f); }, ON_PLANE,
                      [](int, const Vector3f&, float, float) { return Vector3f(0.01f, 0.02f, 1.0f); },
                      "The placed patch spreads over 0.000 of the area its size gives (the fit collapsed it)"},
        HandPlacement{"mirrored", [](MeshTgt& m) { make_plane(m, 1.0f); }, ON_PLANE,
                      [](int, const Vector3f& s, float k, float) { return on_plane(Vector3f(-s[0], s[1], 0.0f), k); },
                      "The placed patch lies turned over on the target surface"},
        HandPlacement{"sunk", [](MeshTgt& m) { make_plane(m, 1.0f); }, ON_PLANE,
                      [](int, const Vector3f& s, float k, float size) {
                          return on_plane(s, k) - Vector3f(0.0f, 0.0f, 0.29f * size);
                      },
                      "The placed patch lies 0.29 of its size under the target surface"},
        HandPlacement{"wrapped_round_a_narrow_cylinder", [](MeshTgt& m) { make_cylinder(m, CYLINDER); }, ON_PLANE,
                      [](int, const Vector3f& s, float k, float) {
                          const float a = k * s[0] / CYLINDER;
                          return Vector3f(CYLINDER * std::sin(a), k * s[1], CYLINDER * std::cos(a));
                      },
                      ""},
        HandPlacement{"beside_a_narrow_cylinder", [](MeshTgt& m) { make_cylinder(m, CYLINDER); }, ON_PLANE,
                      [](int, const Vector3f& s, float k, float) { return Vector3f(k * s[0], k * s[1], CYLINDER); },
                      "The placed patch's nearest points on the target surface spread over 0.56 of the area"}),
    CaseName());

// A cap of 130 degrees of a sphere, deeper than a hemisphere, standing on a plane with its border
// there: its apex lies 0.47 of its size above the plane, which its own height over its border's plane
// allows (0.3 of the size would not).
TEST_F(PlacedPatch, ADeepCapStandsOnAPlane) {
    const float radius = 0.1f, deepest = 130.0f * PI / 180.0f;
    const int rings = 24, around = 48;
    std::vector<RAVLO::Vector2f> uv;
    std::vector<Vector3f> points, normals;
    std::vector<int> triangles, boundary;
    uv.push_back(RAVLO::Vector2f(0.5f, 0.5f));
    points.push_back(Vector3f(0.0f, 0.0f, radius));
    normals.push_back(Vector3f(0.0f, 0.0f, 1.0f));
    for (int r = 1; r <= rings; ++r)
        for (int a = 0; a < around; ++a) {
            const float polar = deepest * r / rings, turn = 2.0f * PI * a / around;
            const Vector3f n(std::sin(polar) * std::cos(turn), std::sin(polar) * std::sin(turn), std::cos(polar));
            const float out = 0.45f * r / rings;
            uv.push_back(RAVLO::Vector2f(0.5f + out * std::cos(turn), 0.5f + out * std::sin(turn)));
            points.push_back(radius * n);
            normals.push_back(n);
        }
    const auto at = [&](int r, int a) { return r == 0 ? 0 : 1 + (r - 1) * around + (a % around); };
    for (int r = 0; r < rings; ++r)
        for (int a = 0; a < around; ++a) {
            if (r > 0) triangles.insert(triangles.end(), {at(r, a), at(r + 1, a), at(r, a + 1)});
            triangles.insert(triangles.end(), {at(r, a + 1), at(r + 1, a), at(r + 1, a + 1)});
        }
    for (int a = 0; a < around; ++a) boundary.push_back(at(rings, a));
    patch_fixture::make_patch(src, uv, points, normals, triangles, boundary);
    src.uv_scale_ = 0.45f / (deepest * radius);
    coverage_fixture::fill_patch(coverage, 256, src);

    MeshTgt plane;
    make_plane(plane, 1.0f);
    ASSERT_TRUE(map_at(plane, ON_PLANE));
    const float scale = src.uv_scale_ / plane.uv_scale_, base = radius * std::cos(deepest);
    for (auto v : src.vertices())
        src.data(v).gc_data.point_deformed_ = ON_PLANE + scale * (src.point(v) - Vector3f(0.0f, 0.0f, base));
    EXPECT_EQ(patch_off_target_reason(src, plane, scale), "");
}

// A target whose map folds: the plane z = 0 and, 0.5 above it, a second sheet whose vertices the map
// laid over the same parameters, half a vertex spacing off, so that the nearest target vertices of a
// cage vertex's point alternate between the sheets. A frame mixed from both lay between them, and the
// deformed cage with it; the fit takes each frame from its nearest vertex's sheet, so every frame lies
// on one of them, facing up.
TEST_F(PlacedPatch, TheDeformedFitOverAFoldedTargetMapTakesEachFrameFromOneSheet) {
    const float lift = 0.5f;
    MeshTgt tgt;
    patch_fixture::make_folded_target(tgt, 100, MeshTgt().uv_scale_, lift);

    bool ok = false;
    const std::string out = captured_stdout([&] { ok = cage.make_deformed(src, tgt, gc, CageGenMesh::Settings()); });
    ASSERT_TRUE(ok) << out;
    for (auto v : cage.vertices()) {
        const auto& r = cage.data(v);
        const float z = r.position_deformed_[2];
        EXPECT_LT(std::min(std::fabs(z), std::fabs(z - lift)), 1e-4f) << v.idx();
        EXPECT_NEAR(r.normal_deformed_[2], 1.0f, 1e-5f) << v.idx();
    }
}

// The fit's second step refuses (here a surface weight of 0) after its first wrote the target frames:
// the frames, the deformed cage and the patch stay those of the last good placement (on a tilted
// plane, so every frame differs).
TEST_F(PlacedPatch, ASecondStepRefusalPutsBackTheLastPlacementsFrames) {
    place_on_tilted_plane();
    if (HasFatalFailure()) return;
    MeshTgt plane;
    bool ok = false;
    std::string out;
    make_plane(plane, 1.0f);
    ASSERT_TRUE(map_at(plane, ON_PLANE));
    CageGenMesh::Settings weightless;
    weightless.deformed_constraint_weight = 0.0;
    out = captured_stdout([&] { ok = place_on_target(src, plane, cage, gc, weightless); });
    EXPECT_FALSE(ok);
    EXPECT_NE(out.find("Start CageGenMesh::deformed_step2_optimize_position"), std::string::npos) << out;
    EXPECT_EQ(cage_records(), good_frames);
    EXPECT_EQ(placed(), good_patch);
}

// A refusal's advice, tried at the spot: on a strip 0.1 wide the placed disk (0.36 across) stands over
// both sides of it, and a smaller disk lies on it, so the line says to shrink the patch, and a map's
// scale one and a half or three times as large (a Ctrl-drag to the left) places it. On a strip 0.04
// wide no smaller patch that the trials try lies on it, and the line says to pick another place. The
// trials leave the target map, the patch and the cage as the refusal leaves them.
struct AdviceCase {
    std::string name;
    float width;  // of the strip
    std::string advice;
    bool shrinking_helps;
};

void PrintTo(const AdviceCase& c, std::ostream* os) { *os << c.name; }

class Advice : public PlacedPatch, public ::testing::WithParamInterface<AdviceCase> {};

TEST_P(Advice, SaysOnlyWhatHelpsHere) {
    place_on_tilted_plane();
    if (HasFatalFailure()) return;
    MeshTgt strip;
    bool ok = false;
    std::string out;
    make_plane(strip, GetParam().width);
    ASSERT_TRUE(map_at(strip, ON_PLANE));
    std::vector<RAVLO::Vector2f> map;
    for (int v : strip.patch_.vertices_) map.push_back(strip.data(MeshTgt::VertexHandle(v)).uv_);
    ScaleTrial trial(strip, coverage);
    out = captured_stdout([&] { ok = place_on_target(src, strip, cage, gc, CageGenMesh::Settings(), &trial); });
    ASSERT_FALSE(ok) << out;
    const std::vector<std::string> l = output_lines(out);
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(l.back().substr(l.back().size() - std::min(l.back().size(), GetParam().advice.size())),
              GetParam().advice)
        << out;
    EXPECT_EQ(cage_records(), good_frames);
    EXPECT_EQ(placed(), good_patch);
    std::vector<RAVLO::Vector2f> after;
    for (int v : strip.patch_.vertices_) after.push_back(strip.data(MeshTgt::VertexHandle(v)).uv_);
    EXPECT_EQ(after, map);
    EXPECT_EQ(strip.uv_scale_, MeshTgt().uv_scale_);

    // The way out it names: a smaller patch there, two thirds or a third of the size.
    ok = false;
    for (const float factor : {1.5f, 3.0f}) {
        strip.uv_scale_ = factor * MeshTgt().uv_scale_;
        out = captured_stdout([&] {
            ok = ok || (strip.compute_expmap(coverage) &&
                        place_on_target(src, strip, cage, gc, CageGenMesh::Settings()));
        });
    }
    EXPECT_EQ(ok, GetParam().shrinking_helps) << out;
}

INSTANTIATE_TEST_SUITE_P(
    Strips, Advice,
    ::testing::Values(AdviceCase{"shrink_on_a_strip_narrower_than_the_patch", 0.1f,
                                 ": shrink the patch (Ctrl-drag to the left) or pick a flatter place.", true},
                      AdviceCase{"another_place_on_a_narrow_strip", 0.04f,
                                 ": a smaller patch does not lie on the target here either: pick another place.",
                                 false}),
    CaseName());

// A cap of 57 degrees of a sphere in a cage of one triangle (cage edge 0.9): the fit keeps the cage's
// shape, which cannot follow a plane, and carried the patch two of its sizes off the plane with
// "succeed!". Refused now; with no placement before it the patch keeps no deformed position.
TEST_F(PlacedPatch, ACurvedPatchInACoarseCageIsNotCarriedOffAPlane) {
    CageGenMesh::Settings settings;
    settings.edge_length_average = 0.9f;
    cage_source(patch_fixture::Shape::SPHERE_CAP, 0.16f, settings);
    if (HasFatalFailure()) return;
    ASSERT_EQ(cage.n_vertices(), 3u);
    bool ok = false;

    MeshTgt plane;
    make_plane(plane, 1.0f);
    ASSERT_TRUE(map_at(plane, Vector3f(0.0f, 0.0f, 1.0f)));
    const std::string out = captured_stdout([&] { ok = place_on_target(src, plane, cage, gc, settings); });
    EXPECT_FALSE(ok);
    expect_refusal_line(out);
    for (const Vector3f& p : placed()) ASSERT_EQ(p, Vector3f());

    captured_stdout([&] {
        ok = cage.make_deformed(src, plane, gc, settings);
        gc.init_deformed();
        src.compute_gc_deform(gc);
    });
    ASSERT_TRUE(ok);
    EXPECT_GT(distances(plane).first, 1.0);
}

}  // namespace
