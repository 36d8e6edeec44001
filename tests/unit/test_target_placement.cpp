// The patch carried onto the target and checked there (place_on_target), judged by a measure of its
// own: each placed vertex's exact distance to the whole target surface. A flat source disk is placed
// on targets built in code: a plane, a wide cylinder and a large sphere, which it lies on, and a
// cylinder and a sphere narrower than the patch, which the deformed cage cannot wrap it round.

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

class Placing : public CageFixture, public ::testing::WithParamInterface<TargetCase> {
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

    std::vector<Vector3f> placed() const {
        std::vector<Vector3f> p;
        for (int v : src.patch_.vertices_) p.push_back(src.data(MeshSrc::VertexHandle(v)).gc_data.point_deformed_);
        return p;
    }

    // The last line of out is the refusal of a placement off the target.
    void expect_refusal_line(const std::string& out) const {
        const std::vector<std::string> lines = output_lines(out);
        ASSERT_FALSE(lines.empty());
        const std::string why = " of " + std::to_string(src.patch_.vertices_.size()) +
                                " placed vertices lie far off the target surface (the target map folds or stops "
                                "short of the patch here): shrink the patch (Ctrl-drag to the left) or pick a "
                                "flatter place.";
        const std::string& last = lines.back();
        EXPECT_TRUE(last.size() > why.size() && std::isdigit(static_cast<unsigned char>(last[0])) &&
                    last.compare(last.size() - why.size(), why.size(), why) == 0)
            << out;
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

// A plane at z = 1 (1 wide along x) or a strip of it narrower than the placed patch.
void make_plane(MeshTgt& tgt, float width) {
    const int across = static_cast<int>(std::lround(width / 0.01f));
    fill_grid(tgt, across, 100,
              [&](int i, int j) { return Vector3f(-0.5f * width + 0.01f * i, -0.5f + 0.01f * j, 1.0f); });
}

// On a plane, a wide cylinder and a large sphere the flat disk lies on the target, and on a cylinder
// and a sphere narrower than itself (their radii 0.4 and 0.75 of the placed disk's) it still lies
// within a fifth of its size of it: every one succeeds. On a strip narrower than the placed disk,
// the fit gives a cage (the update said "succeed!") but the disk hangs over the strip's sides, nearly
// a third of its size off: the placement is refused with one line saying why and what to do, and the
// patch stays where the last good placement (on another plane) put it.
TEST_P(Placing, LiesOnTheTargetOrIsRefusedAndKeepsTheLastGoodPlacement) {
    MeshTgt plane, tgt;
    fill_grid(plane, 100, 100, [](int i, int j) { return Vector3f(-0.5f + 0.01f * i, -0.5f + 0.01f * j, 0.0f); });
    ASSERT_TRUE(map_at(plane, Vector3f(0.0f, 0.0f, 0.0f)));
    std::string out;
    bool ok = false;
    out = captured_stdout([&] { ok = place_on_target(src, plane, cage, gc, CageGenMesh::Settings()); });
    ASSERT_TRUE(ok) << out;
    const std::vector<Vector3f> on_plane = placed();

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
    EXPECT_EQ(placed(), on_plane);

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
                      TargetCase{"narrow_strip", [](MeshTgt& m) { make_plane(m, 0.04f); }, false}),
    CaseName());

// A cap of 57 degrees of a sphere in a cage of one triangle (cage edge 0.9): the fit keeps the cage's
// shape, which cannot follow a plane, and carried the patch two of its sizes off the plane with
// "succeed!". Refused now; with no placement before it the patch keeps no deformed position.
TEST_F(Placing, ACurvedPatchInACoarseCageIsNotCarriedOffAPlane) {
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
