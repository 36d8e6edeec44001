// Loads the real meshes of data/meshes (tools/fetch-data.sh); skipped when they are not fetched.

#include "BallLasso.h"
#include "LassoRun.h"
#include "CageFixture.h"
#include "MeshFixtures.h"
#include "OutputCapture.h"
#include "ScratchDir.h"

#include "cage/CageGenMesh.h"
#include "cage/GCMesh.h"
#include "mesh/LassoPatch.h"
#include "mesh/MeshSrc.h"
#include "mesh/PatchNormals.h"
#include "mesh/MeshTgt.h"

#include "mesh/OpenMeshHeaders.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

namespace {
struct RealCase {
    const char* file;
    unsigned vertices;
    int boundary_loops;
};

void PrintTo(const RealCase& c, std::ostream* os) { *os << c.file; }

int boundary_loops(const MeshSrc& m) {
    std::set<int> seen;
    int loops = 0;
    for (auto h : m.halfedges()) {
        if (!m.is_boundary(h) || seen.count(h.idx())) continue;
        ++loops;
        auto x = h;
        do {
            seen.insert(x.idx());
            x = m.next_halfedge_handle(x);
        } while (x != h);
    }
    return loops;
}

class RealMeshes : public ::testing::TestWithParam<RealCase> {};

// Counts and topology as the files hold them, the normalised frame, unit normals, and a symmetric
// graph of at least expmap_knn neighbours per vertex.
TEST_P(RealMeshes, LoadAsSource) {
    const RealCase& c = GetParam();
    const std::string path = real_mesh_path(c.file);
    if (path.empty()) GTEST_SKIP() << "data/meshes not fetched (tools/fetch-data.sh)";
    MeshSrc m;
    ASSERT_TRUE(m.load(path));
    EXPECT_EQ(m.n_vertices(), c.vertices);
    EXPECT_EQ(boundary_loops(m), c.boundary_loops);

    RAVLO::Vector3f lo(1e9f, 1e9f, 1e9f), hi(-1e9f, -1e9f, -1e9f);
    RAVLO::Vector3d sum;
    for (auto v : m.vertices()) {
        lo = RAVLO::elementwise_min(lo, m.point(v));
        hi = RAVLO::elementwise_max(hi, m.point(v));
        sum += RAVLO::Vector3d(m.point(v));
        const float len = RAVLO::length(m.normal(v));
        EXPECT_TRUE(std::abs(len - 1.0f) < 1e-4f || len == 0.0f);
        const auto& nb = m.data(v).neighbors_;
        ASSERT_GE(nb.size(), static_cast<std::size_t>(MeshSrc::DEFAULT_KNN));
        for (int u : nb) {
            ASSERT_NE(u, v.idx());
            const auto& back = m.data(MeshSrc::VertexHandle(u)).neighbors_;
            ASSERT_TRUE(std::binary_search(back.begin(), back.end(), v.idx()));
        }
    }
    const RAVLO::Vector3f side = hi - lo;
    EXPECT_NEAR(std::max(side[0], std::max(side[1], side[2])), 1.0f, 1e-5f);
    const RAVLO::Vector3d mean = sum / static_cast<double>(m.n_vertices());
    EXPECT_LT(RAVLO::length(mean), 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Files, RealMeshes,
                         ::testing::Values(RealCase{"cow.off", 2904, 0}, RealCase{"bunny00.off", 37706, 0},
                                           RealCase{"lion-head.off", 8356, 1}, RealCase{"bunny.bin.stl", 34834, 5},
                                           RealCase{"bunny.ascii.stl", 34834, 5},
                                           RealCase{"dragon_vrip.ply", 437645, 407}),
                         [](const ::testing::TestParamInfo<RealCase>& p) { return test_name(p.param.file); });

// The same scan written by OpenMesh as OBJ, OM and binary PLY loads to the same normalised mesh,
// and saving it writes the scan's own coordinates.
TEST(RealMeshFormats, LionHeadInOtherFormatsAndSavedInItsFrame) {
    const std::string path = real_mesh_path("lion-head.off");
    if (path.empty()) GTEST_SKIP() << "data/meshes not fetched (tools/fetch-data.sh)";
    PlainMesh original;
    ASSERT_TRUE(OpenMesh::IO::read_mesh(original, path));
    MeshTgt reference;
    ASSERT_TRUE(reference.load(path));
    const FaceCorners expected = face_corners(reference);

    ScratchDir dir;
    struct Written {
        const char* name;
        bool binary;
        double tol;
    };
    for (const Written& w : {Written{"lion.obj", false, 2e-6}, Written{"lion.om", false, 1e-7},
                             Written{"lion.ply", true, 1e-7}}) {
        ASSERT_TRUE(write_plain(original, dir.file(w.name), w.binary));
        MeshTgt t;
        ASSERT_TRUE(t.load(dir.file(w.name))) << w.name;
        EXPECT_EQ(t.n_vertices(), reference.n_vertices()) << w.name;
        EXPECT_LE(face_distance(face_corners(t), expected), w.tol) << w.name;
    }

    ASSERT_TRUE(reference.save(dir.file("saved.off")));
    PlainMesh saved;
    ASSERT_TRUE(OpenMesh::IO::read_mesh(saved, dir.file("saved.off")));
    double extent = 0;
    for (auto v : original.vertices())
        for (int i = 0; i < 3; ++i) extent = std::max(extent, static_cast<double>(std::abs(original.point(v)[i])));
    EXPECT_LE(face_distance(face_corners(saved), face_corners(original)), 1e-5 * extent);
}

// Loading the same scan twice gives identical points, normals and graph.
TEST(RealMeshFormats, LoadingTwiceIsIdentical) {
    const std::string path = real_mesh_path("bunny00.off");
    if (path.empty()) GTEST_SKIP() << "data/meshes not fetched (tools/fetch-data.sh)";
    MeshSrc a, b;
    ASSERT_TRUE(a.load(path));
    ASSERT_TRUE(b.load(path));
    EXPECT_TRUE(snapshot(a) == snapshot(b));
}

// Patches of a reconstructed scan: its vertices lie along straight lines, where the neighbour graph
// can leave vertices unjoined and the nearest three vertices of a cage vertex can be collinear. Ball
// lassos about these seeds (each once failed one of the two) go through the whole pipeline. The
// border of 20840's patch crosses itself in the map: its cage's outline runs round the fold (placed
// on the lion's head the patch stretches edges at most 2-fold; 5,000-fold with a chord outline).
using DragonPatches = CageFixture;

TEST_F(DragonPatches, MapAndGetACage) {
    const std::string path = real_mesh_path("dragon_vrip.ply");
    if (path.empty()) GTEST_SKIP() << "data/meshes not fetched (tools/fetch-data.sh)";
    MeshSrc mesh;
    bool loaded = false;
    captured_stdout([&] { loaded = mesh.load(path); });
    ASSERT_TRUE(loaded);
    for (int seed : {20840, 41680, 83360, 145881}) {
        SCOPED_TRACE(seed);
        CageGenMesh cage;
        GCMesh gc;
        bool ok = false;
        const std::string out = captured_stdout([&] {
            ok = calc_lasso_patch(mesh, first_face_of(mesh, seed),
                                  ball_lasso(mesh, mesh.point(MeshSrc::VertexHandle(seed)), 0.04f));
            mesh.seed_vertex_ = seed;
            mesh.axis_ = RAVLO::Vector3f(1.0f, 0.0f, 0.0f);
            ok = ok && interp_patch_normals(mesh) &&
                 mesh.compute_expmap(0.2f, 3) && cage.make_original(mesh, gc, CageGenMesh::Settings());
        });
        EXPECT_TRUE(ok) << out;
        EXPECT_GT(mesh.patch_.vertices_.size(), 1000u);
    }
}

// The gradient of u at q from the patch vertices nearest to it in the parameter plane: least squares
// of u ~ a + g . (p - p_mean) over their tangent-plane offsets (plane of n), in double.
RAVLO::Vector3d least_squares_gradient(const MeshSrc& mesh, const RAVLO::Vector2f& q, const RAVLO::Vector3f& n,
                                       int k) {
    const auto r = mesh.patch_.kdtree_.query(RAVLO::Vector2d(q), k);
    const RAVLO::Vector3d nd = RAVLO::Vector3d(n).normalized();
    const RAVLO::Vector3d other = std::fabs(nd[0]) < 0.9 ? RAVLO::Vector3d(1, 0, 0) : RAVLO::Vector3d(0, 1, 0);
    const RAVLO::Vector3d e1 = RAVLO::cross(nd, other).normalized();
    const RAVLO::Vector3d e2 = RAVLO::cross(nd, e1);
    RAVLO::Vector3d mean;
    double umean = 0.0;
    for (int i : r.indices) {
        const MeshSrc::VertexHandle v(mesh.patch_.vertices_[i]);
        mean += RAVLO::Vector3d(mesh.point(v)) / double(k);
        umean += mesh.data(v).uv_[0] / double(k);
    }
    double a11 = 0, a12 = 0, a22 = 0, b1 = 0, b2 = 0;
    for (int i : r.indices) {
        const MeshSrc::VertexHandle v(mesh.patch_.vertices_[i]);
        const RAVLO::Vector3d d = RAVLO::Vector3d(mesh.point(v)) - mean;
        const double x = RAVLO::dot(d, e1), y = RAVLO::dot(d, e2), u = mesh.data(v).uv_[0] - umean;
        a11 += x * x, a12 += x * y, a22 += y * y, b1 += x * u, b2 += y * u;
    }
    const double det = a11 * a22 - a12 * a12;
    return e1 * ((a22 * b1 - a12 * b2) / det) + e2 * ((a11 * b2 - a12 * b1) / det);
}

double angle_deg(const RAVLO::Vector3d& a, const RAVLO::Vector3d& b) {
    return std::atan2(RAVLO::cross(a, b).length(), RAVLO::dot(a, b)) * 180.0 / 3.14159265358979323846;
}

struct FrameCase {
    const char* file;
    std::vector<int> seeds;
    float radius;
};

void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.file; }

class RealPatchFrames : public CageFixture, public ::testing::WithParamInterface<FrameCase> {};

// The cage fit's frames on lasso patches of a scan and of a coarse modelled mesh, where the maps do
// not fold: each cage vertex's gradient of u lies in the tangent plane of its normal and points the
// way a least-squares estimate from the nearby patch vertices does. The three nearest patch vertices
// often span a triangle that stands steeply in the surface or is nearly a line; its own plane's
// gradient was 45 to 70 degrees off on these cow patches and up to 50 on these bunny patches.
TEST_P(RealPatchFrames, GradientsLieInTheTangentPlaneAlongTheGradientOfU) {
    const FrameCase& c = GetParam();
    const std::string path = real_mesh_path(c.file);
    if (path.empty()) GTEST_SKIP() << "data/meshes not fetched (tools/fetch-data.sh)";
    MeshSrc mesh;
    bool ok = false;
    captured_stdout([&] { ok = mesh.load(path); });
    ASSERT_TRUE(ok);
    double worst_cos = 0.0, worst_angle = 0.0, worst_beyond = 0.0;
    int frames = 0;
    for (int seed : c.seeds) {
        SCOPED_TRACE(seed);
        CageGenMesh cage;
        GCMesh gc;
        const std::string out = captured_stdout([&] {
            ok = calc_lasso_patch(mesh, first_face_of(mesh, seed),
                                  ball_lasso(mesh, mesh.point(MeshSrc::VertexHandle(seed)), c.radius));
            mesh.seed_vertex_ = seed;
            mesh.axis_ = RAVLO::Vector3f(1.0f, 0.0f, 0.0f);
            ok = ok && interp_patch_normals(mesh) && mesh.compute_expmap(0.2f, 3) &&
                 cage.make_original(mesh, gc, CageGenMesh::Settings());
        });
        ASSERT_TRUE(ok) << out;
        for (auto v : cage.vertices()) {
            const auto& rec = cage.data(v);
            const RAVLO::Vector3d g(rec.gradient_original_), n(rec.normal_original_);
            worst_cos = std::max(worst_cos, std::fabs(RAVLO::dot(g.normalized(), n)));
            const RAVLO::Vector3d estimate = least_squares_gradient(mesh, cage.point(v), rec.normal_original_, 12);
            // A boundary cage vertex lies beyond the patch border: both gradients there come from
            // the patch vertices on one side of it.
            const bool beyond = v.idx() < static_cast<int>(cage.polyline_.points_.size());
            double& worst = beyond ? worst_beyond : worst_angle;
            worst = std::max(worst, angle_deg(g, estimate));
            ++frames;
        }
    }
    EXPECT_GT(frames, 50);
    EXPECT_LT(worst_cos, 1e-3);
    EXPECT_LT(worst_angle, 15.0);
    EXPECT_LT(worst_beyond, 20.0);
}

INSTANTIATE_TEST_SUITE_P(Files, RealPatchFrames,
                         ::testing::Values(FrameCase{"cow.off", {300, 500, 1500, 1700, 1900}, 0.08f},
                                           FrameCase{"bunny00.off",
                                                     {1000, 5000, 9000, 13000, 17000, 21000, 27000, 31000}, 0.08f}),
                         [](const ::testing::TestParamInfo<FrameCase>& p) { return test_name(p.param.file); });

struct SweepCase {
    const char* file;
    const char* target;  // where the patches are placed
    int refused_share;   // at most 1 / refused_share of the placements refused
};

void PrintTo(const SweepCase& c, std::ostream* os) { *os << c.file; }

class RealLassoSweep : public CageFixture, public ::testing::WithParamInterface<SweepCase> {};

// A small sweep of ball lassos over a modelled and a scanned mesh (tools/lasso_sweep runs large
// ones): every refusal says which check refused the patch, every patch that is a disk whose map
// does not fold gets its cage, and placed on the other mesh hardly any is torn in the middle (an
// edge near the patch centre stretched more than 5 times the placement's scale; with cages that left
// patch vertices outside, 66 of the cow's 91 placements and 55 of the lion's 91 were); a placement
// the target side refuses says why, and of those it takes hardly any lies off the target and none
// wholly off, by the exact distance to the whole target surface (lasso_sweep::judge_on_target), and
// hardly any off by its shape (lasso_sweep::judge_shape). Few are refused: at most an eighth of the
// cow's patches on the lion, a fifth of the lion's on the cow, where the map folds round the legs and
// the head under most patches and mirrors one placement in six (turned over against the target, they
// were taken before).
TEST_P(RealLassoSweep, EveryRefusalSaysWhySoundDisksGetACageAndPlacementsLieOnTheTarget) {
    const std::string path = real_mesh_path(GetParam().file), target_path = real_mesh_path(GetParam().target);
    if (path.empty() || target_path.empty()) GTEST_SKIP() << "data/meshes not fetched (tools/fetch-data.sh)";
    MeshSrc mesh;
    MeshTgt target;
    bool ok = false;
    captured_stdout([&] { ok = mesh.load(path) && target.load(target_path); });
    ASSERT_TRUE(ok);
    const surface_distance::Surface target_surface(target);
    int sound = 0, placed = 0, torn = 0, refused = 0, off = 0, off_shape = 0;
    const int n = static_cast<int>(mesh.n_vertices());
    for (int seed = 7; seed < n; seed += n / 32)
        for (float radius : {0.02f, 0.08f, 0.15f}) {
            CageGenMesh cage;
            GCMesh gc;
            const lasso_sweep::Outcome o = lasso_sweep::run_lasso(mesh, seed, radius, cage, gc);
            SCOPED_TRACE(std::to_string(seed) + " " + std::to_string(radius) + " " + o.step);
            if (!o.ok) {
                EXPECT_NE(o.reason, "");
            }
            if (o.sound_disk()) {
                ++sound;
                EXPECT_TRUE(o.ok) << o.reason;
            }
            if (!o.ok) continue;
            RAVLO::TextureObject4f coverage;
            lasso_sweep::hand_over(mesh, gc, coverage);
            const int pick = (seed * 7919) % static_cast<int>(target.n_vertices());
            if (target.is_isolated(MeshTgt::VertexHandle(pick))) continue;
            const lasso_sweep::Placement p = lasso_sweep::place_patch(mesh, cage, gc, coverage, target, pick);
            placed += p.ok;
            torn += p.ok && p.torn_middle;
            if (!p.ok) {
                ++refused;
                EXPECT_NE(p.reason, "(no line)");
                continue;
            }
            const lasso_sweep::OnTarget on = lasso_sweep::judge_on_target(mesh, p, target_surface);
            off += on.off;
            off_shape += lasso_sweep::judge_shape(mesh, p, target_surface).off;
            EXPECT_FALSE(on.wholly_off) << "median " << on.median << " placed sizes, bound " << on.bound;
        }
    EXPECT_GT(sound, 20);
    EXPECT_GT(placed, 50);
    EXPECT_LE(torn, placed / 50) << torn << " of " << placed << " placements torn in the middle";
    EXPECT_LE(off, placed / 50) << off << " of " << placed << " placements off the target";
    EXPECT_LE(off_shape, placed / 50) << off_shape << " of " << placed << " placements off by their shape";
    EXPECT_LE(refused, (placed + refused) / GetParam().refused_share)
        << refused << " of " << placed + refused << " placements refused";
}

INSTANTIATE_TEST_SUITE_P(Files, RealLassoSweep,
                         ::testing::Values(SweepCase{"cow.off", "lion-head.off", 8}, SweepCase{"lion-head.off", "cow.off", 5}),
                         [](const ::testing::TestParamInfo<SweepCase>& p) { return test_name(p.param.file); });

}  // namespace
