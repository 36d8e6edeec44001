// A real pair: a lasso patch of the bunny scan placed on the lion's head through the target map, the
// deformed cage fit and the evaluation in the deformed cage, as the target mode's update runs them.
// Skipped when data/meshes is not fetched (tools/fetch-data.sh).

#include "BallLasso.h"
#include "CageFixture.h"
#include "CoverageFixture.h"
#include "OutputCapture.h"
#include "ScratchDir.h"

#include "cage/CageGenMesh.h"
#include "cage/GCMesh.h"
#include "mesh/LassoPatch.h"
#include "mesh/MeshSrc.h"
#include "mesh/MeshTgt.h"
#include "mesh/PatchNormals.h"

#include <RAVLO/KdTree.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

bool finite(const RAVLO::Vector3f& v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

using RealPair = CageFixture;

// Every deformed position and normal is finite, the normals are unit, and the patch lies on the
// target: within the cage's reach of the target patch's surface, all round the picked point.
TEST_F(RealPair, ABunnyPatchOnTheLionsHeadIsFiniteAndLiesOnIt) {
    const std::string bunny = real_mesh_path("bunny00.off"), lion = real_mesh_path("lion-head.off");
    if (bunny.empty() || lion.empty()) GTEST_SKIP() << "data/meshes not fetched (tools/fetch-data.sh)";
    MeshSrc src;
    MeshTgt tgt;
    CageGenMesh cage;
    GCMesh gc;
    bool ok = false;
    // A patch on the bunny's flank, a pick on the lion's brow, the default scale.
    const int seed = 12000, target_face = 4000;
    const float radius = 0.08f;
    std::string out = captured_stdout([&] {
        ok = src.load(bunny) && tgt.load(lion) &&
             calc_lasso_patch(src, first_face_of(src, seed), ball_lasso(src, src.point(MeshSrc::VertexHandle(seed)), radius));
        src.seed_vertex_ = seed;
        src.axis_ = RAVLO::Vector3f(1.0f, 0.0f, 0.0f);
        ok = ok && interp_patch_normals(src) && src.compute_expmap(0.2f, 3) &&
             cage.make_original(src, gc, CageGenMesh::Settings());
    });
    ASSERT_TRUE(ok) << out;
    gc.init_original();
    captured_stdout([&] { src.compute_gc_coord(gc); });
    RAVLO::TextureObject4f coverage;
    coverage_fixture::fill_patch(coverage, 256, src);

    tgt.seed_face_ = target_face;
    tgt.seed_bary_ = RAVLO::Vector3f(0.25f, 0.25f, 0.5f);
    tgt.axis_ = RAVLO::Vector3f(1.0f, 0.0f, 0.0f);
    out = captured_stdout([&] {
        ok = tgt.compute_expmap(coverage) && cage.make_deformed(src, tgt, gc, CageGenMesh::Settings());
        if (ok) {
            gc.init_deformed();
            src.compute_gc_deform(gc);
        }
    });
    ASSERT_TRUE(ok) << out;
    ASSERT_GT(tgt.patch_.vertices_.size(), 100u);

    RAVLO::KdTree<3> surface;
    for (int v : tgt.patch_.vertices_) surface.points_.push_back(RAVLO::Vector3d(tgt.point(MeshTgt::VertexHandle(v))));
    surface.build();
    double far = 0.0;
    for (int v : src.patch_.vertices_) {
        const auto& r = src.data(MeshSrc::VertexHandle(v));
        ASSERT_TRUE(finite(r.gc_data.point_deformed_)) << v;
        ASSERT_TRUE(finite(r.deformed_normal_)) << v;
        EXPECT_NEAR(r.deformed_normal_.length(), 1.0f, 1e-4f) << v;
        const auto q = surface.query(RAVLO::Vector3d(r.gc_data.point_deformed_), 1);
        far = std::max(far, std::sqrt(q.distances[0]));
    }
    for (int f : src.patch_.faces_) ASSERT_TRUE(finite(src.data(MeshSrc::FaceHandle(f)).deformed_normal_)) << f;
    // The bunny's bumps ride on the lion's surface: nothing farther from it than half the cage's
    // thickness, scaled as the patch is (the target map's scale against the source map's).
    float gap = 0.0f;
    for (auto v : cage.vertices()) gap = std::max(gap, cage.data(v).extent_top_ - cage.data(v).extent_bottom_);
    EXPECT_LT(far, 0.5 * gap * src.uv_scale_ / tgt.uv_scale_);
}

// Zoomed out on the dragon, the front runs round its thin parts and comes back with coordinates
// inside the footprint again: without a bound on how far along the surface it may go, the patch grew
// to most of the dragon at some scales. A disk footprint of radius 0.45: nothing of the patch lies
// farther from the pick along the surface than twice that reach.
TEST(TargetMapOnARealMesh, DoesNotRunRoundTheDragonWhenZoomedOut) {
    const std::string dragon = real_mesh_path("dragon_vrip.ply");
    if (dragon.empty()) GTEST_SKIP() << "data/meshes not fetched (tools/fetch-data.sh)";
    MeshTgt tgt;
    bool ok = false;
    captured_stdout([&] { ok = tgt.load(dragon); });
    ASSERT_TRUE(ok);
    RAVLO::TextureObject4f coverage;
    const float radius = 0.45f;
    coverage_fixture::fill(coverage, 256, coverage_fixture::disk(RAVLO::Vector2f(0.5f, 0.5f), radius));
    tgt.seed_face_ = tgt.vf_range(MeshTgt::VertexHandle(static_cast<int>(tgt.n_vertices() / 13))).begin()->idx();
    tgt.seed_bary_ = RAVLO::Vector3f(1.0f, 1.0f, 1.0f) / 3.0f;
    for (float scale : {2.3f, 1.8f}) {
        tgt.uv_scale_ = scale;
        tgt.axis_ = RAVLO::Vector3f(1.0f, 0.0f, 0.0f);
        captured_stdout([&] { ok = tgt.compute_expmap(coverage); });
        ASSERT_TRUE(ok) << scale;
        // The front that ran round the body took in the whole dragon (436k of 437k vertices); the
        // disk itself holds 41k at 2.3 and 81k at 1.8.
        EXPECT_LT(tgt.patch_.vertices_.size(), tgt.n_vertices() / 4) << scale;
        // A vertex past the bound is still reached from one inside it: allow a few edges more.
        const float reach = 1.05f * 2.0f * (radius + 1.0f / 256.0f) / scale;
        for (int v : tgt.patch_.vertices_) {
            const auto& r = tgt.data(MeshTgt::VertexHandle(v));
            if (!r.finalized_) continue;
            ASSERT_LE(r.distance_, reach) << scale << " " << v;
        }
    }
}

}  // namespace
