// The deformed cage fit: the target frames read through the shared parameter square, the
// least-squares deformed cage, and the patch evaluated in it. Targets here are similar copies of the
// source patch with the same parameter coordinates, so the exact answer is the same similarity of the
// source patch.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CageFixture.h"
#include "CaseName.h"
#include "OutputCapture.h"
#include "PatchFixture.h"
#include "cage/CageGenMesh.h"
#include "cage/GCMesh.h"
#include "cage/TargetPlacement.h"
#include "mesh/MeshSrc.h"
#include "mesh/MeshTgt.h"

using RAVLO::Matrix3f;
using RAVLO::Vector2d;
using RAVLO::Vector3f;

namespace {

// x -> k R x + t.
struct Similarity {
    float k = 1.0f;
    Matrix3f R = Matrix3f::identity();
    Vector3f t;
    Vector3f operator()(const Vector3f& x) const { return k * (R * x) + t; }
};

Matrix3f rotation(Vector3f axis, float angle) { return RAVLO::rotation_matrix(axis, angle); }

// The source patch moved by S as a target mesh whose patch is all of it, with the source's parameter
// coordinates, vertex normals R normal_ and the kd-tree the target map would build. The target map's
// scale is the source's divided by k, so a source length l stands for k l on the target.
void make_similar_target(const MeshSrc& src, const Similarity& S, MeshTgt& tgt) {
    patch_fixture::make_target(
        src, tgt, [&](MeshSrc::VertexHandle v) { return S(src.point(v)); },
        [&](MeshSrc::VertexHandle v) { return S.R * src.data(v).normal_; }, src.uv_scale_ / S.k);
}

class DeformedFit : public CageFixture {
protected:
    MeshSrc src;
    MeshTgt tgt;
    CageGenMesh cage;
    GCMesh gc;
    CageGenMesh::Settings settings;

    // A fine source patch away from the origin, its original cage and the Green coordinates in it.
    void build_source(patch_fixture::Shape shape, bool laplacian) {
        settings.laplacian_optimization = laplacian;
        patch_fixture::DiskOptions o;
        o.shape = shape;
        o.size = 0.3f;
        o.sphere_radius = 0.4f;
        o.max_area = 2e-4;  // 3-D edges of about 0.006
        o.offset = Vector3f(0.4f, -0.3f, 0.2f);
        o.rotation = rotation(Vector3f(1.0f, 2.0f, 3.0f), 0.7f);
        patch_fixture::make_disk_patch(src, o);
        src.uv_scale_ = 1.5f;
        bool ok = false;
        captured_stdout([&] {
            ok = cage.make_original(src, gc, settings);
            gc.init_original();
            src.compute_gc_coord(gc);
        });
        ASSERT_TRUE(ok);
    }

    // The deformed fit onto tgt, the patch evaluated in the deformed cage and checked to lie on tgt,
    // as the target mode's update runs them.
    bool deform() {
        bool ok = false;
        captured_stdout([&] { ok = place_on_target(src, tgt, cage, gc, settings); });
        return ok;
    }

    // Largest distance between a deformed patch vertex and S of its original position.
    float patch_error(const Similarity& S) const {
        float worst = 0.0f;
        for (int v : src.patch_.vertices_) {
            const GCData& g = src.data(MeshSrc::VertexHandle(v)).gc_data;
            worst = std::max(worst, (g.point_deformed_ - S(g.point_original_)).length());
        }
        return worst;
    }
};

struct SimilarCase {
    std::string name;
    patch_fixture::Shape shape;
    bool laplacian;  // of the original fit
    float k;         // uniform scale of the copy
    float tolerance; // on the deformed patch, relative to k
};

class SimilarTarget : public DeformedFit, public ::testing::WithParamInterface<SimilarCase> {};

// Onto a rigidly moved or uniformly scaled copy the deformed patch is the same similarity of the
// source patch: the moved cage is the fit's exact minimiser and only rounding remains (the Green
// coordinates near the cage walls give about 1e-5). With the Laplacian terms the original layers do
// not sit on their targets: each boundary vertex's surface level is pinned where it lies against
// its frame in the original cage, moved alike (pinned to the target frame's position itself, the
// cage and the patch with it moved by about 0.005, 2% of the patch).
TEST_P(SimilarTarget, DeformedPatchIsTheSimilarityOfTheSource) {
    const SimilarCase& c = GetParam();
    build_source(c.shape, c.laplacian);
    if (HasFatalFailure()) return;
    Similarity S;
    S.k = c.k;
    S.R = rotation(Vector3f(-2.0f, 1.0f, 0.5f), 2.1f);
    S.t = Vector3f(1.5f, 0.75f, -2.0f);
    make_similar_target(src, S, tgt);
    ASSERT_TRUE(deform());
    EXPECT_LT(patch_error(S), c.tolerance * c.k);

    // The target frames are the similarity of the source frames, and so is the cage when it is exact.
    // The gradient of a shrunk copy far from the origin carries the rounding of its positions.
    const float gradient_tolerance = 1e-4f / std::min(c.k, 1.0f);
    for (auto v : cage.vertices()) {
        const auto& r = cage.data(v);
        EXPECT_LT((r.position_deformed_ - S(r.position_original_)).length(), 1e-5f * c.k);
        EXPECT_LT((r.normal_deformed_ - S.R * r.normal_original_).length(), 1e-5f);
        EXPECT_LT((r.gradient_deformed_ - S.R * r.gradient_original_).length(), gradient_tolerance);
        EXPECT_NEAR(r.gradient_deformed_.length(), 1.0f, 1e-6f);
    }
    if (!c.laplacian)
        for (auto v : gc.vertices()) {
            const auto& r = gc.data(v);
            EXPECT_LT((r.position_deformed_ - S(r.position_original_)).length(), 2e-5f * c.k);
        }

    // A second run from the same frames gives the same cage.
    std::vector<Vector3f> first;
    for (auto v : gc.vertices()) first.push_back(gc.data(v).position_deformed_);
    ASSERT_TRUE(deform());
    for (auto v : gc.vertices()) EXPECT_LT((gc.data(v).position_deformed_ - first[v.idx()]).length(), 1e-6f * c.k);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SimilarTarget,
    ::testing::Values(SimilarCase{"rigid_flat", patch_fixture::Shape::FLAT, false, 1.0f, 5e-5f},
                      SimilarCase{"rigid_cap", patch_fixture::Shape::SPHERE_CAP, false, 1.0f, 5e-5f},
                      SimilarCase{"doubled_cap", patch_fixture::Shape::SPHERE_CAP, false, 2.0f, 5e-5f},
                      SimilarCase{"shrunk_flat", patch_fixture::Shape::FLAT, false, 0.25f, 5e-5f},
                      SimilarCase{"rigid_cap_laplacian", patch_fixture::Shape::SPHERE_CAP, true, 1.0f, 5e-5f},
                      SimilarCase{"doubled_flat_laplacian", patch_fixture::Shape::FLAT, true, 2.0f, 5e-5f}),
    CaseName());

// With the Laplacian terms on, onto a moved copy the whole fit moves with the copy: the same result as
// onto the source itself, moved.
TEST_F(DeformedFit, WithLaplacianTheCageMovesWithTheTarget) {
    build_source(patch_fixture::Shape::SPHERE_CAP, true);
    if (HasFatalFailure()) return;
    make_similar_target(src, Similarity(), tgt);
    ASSERT_TRUE(deform());
    std::vector<Vector3f> in_place;
    for (auto v : gc.vertices()) in_place.push_back(gc.data(v).position_deformed_);

    Similarity S;
    S.k = 2.0f;
    S.R = rotation(Vector3f(0.0f, 1.0f, 1.0f), -1.2f);
    S.t = Vector3f(-3.0f, 1.0f, 2.0f);
    make_similar_target(src, S, tgt);
    ASSERT_TRUE(deform());
    for (auto v : gc.vertices()) EXPECT_LT((gc.data(v).position_deformed_ - S(in_place[v.idx()])).length(), 1e-4f);
}

// Without the Laplacian terms, deforming onto the source itself gives back the original cage.
TEST_F(DeformedFit, OntoTheSourceItselfTheOriginalCageComesBack) {
    build_source(patch_fixture::Shape::SPHERE_CAP, false);
    if (HasFatalFailure()) return;
    make_similar_target(src, Similarity(), tgt);
    ASSERT_TRUE(deform());
    for (auto v : gc.vertices()) {
        const auto& r = gc.data(v);
        EXPECT_LT((r.position_deformed_ - r.position_original_).length(), 1e-5f) << v.idx();
    }
    for (auto f : gc.faces()) EXPECT_NEAR(gc.data(f).stretch_, 1.0f, 1e-4f);
    EXPECT_LT(patch_error(Similarity()), 5e-5f);
}

// A patch vertex's deformed normal is the sum of its patch faces' deformed normals, normalised: a
// face beside the patch does not count, whatever its record holds.
TEST_F(DeformedFit, PatchVertexNormalsCountOnlyPatchFaces) {
    build_source(patch_fixture::Shape::FLAT, false);
    if (HasFatalFailure()) return;
    Similarity S;
    S.R = rotation(Vector3f(0.0f, 1.0f, 0.0f), 0.5f);
    make_similar_target(src, S, tgt);
    const auto a = MeshSrc::VertexHandle(src.patch_.boundary_[0]), b = MeshSrc::VertexHandle(src.patch_.boundary_[1]);
    const MeshSrc::FaceHandle beside = src.add_face(b, a, src.add_vertex(src.point(a) + Vector3f(0.0f, 0.0f, 1.0f)));
    ASSERT_TRUE(beside.is_valid());
    src.data(beside).deformed_normal_ = Vector3f(0.0f, 0.0f, -100.0f);
    ASSERT_TRUE(deform());
    EXPECT_EQ(src.data(beside).deformed_normal_, Vector3f(0.0f, 0.0f, -100.0f));
    const Vector3f n = S.R * (rotation(Vector3f(1.0f, 2.0f, 3.0f), 0.7f) * Vector3f(0, 0, 1));
    for (int v : src.patch_.vertices_) {
        const MeshSrc::VertexHandle vh(v);
        Vector3f sum;
        for (auto f : src.vf_range(vh))
            if (src.data(f).in_patch_) sum += src.data(f).deformed_normal_;
        ASSERT_LT((src.data(vh).deformed_normal_ - sum.normalized()).length(), 1e-6f) << v;
        ASSERT_LT((src.data(vh).deformed_normal_ - n).length(), 1e-4f) << v;
    }
}

struct FailureCase {
    std::string name;
    int vertices;  // target patch vertices kept (the first ones)
    bool collinear;
    bool tree;     // the kd-tree over them built
    std::string why;  // the line after the step's timer
};

class FitFailure : public DeformedFit, public ::testing::WithParamInterface<FailureCase> {};

// Too few target vertices for three neighbours (the patch of a pick off the footprint is empty, with
// no tree at all), no tree over them, or three collinear ones: step 1 fails, says why in one line
// after its timer's, and the frames and the deformed cage of the last good fit stay.
TEST_P(FitFailure, StepOneFailsSaysWhyAndTheLastGoodCageStays) {
    const FailureCase& c = GetParam();
    build_source(patch_fixture::Shape::FLAT, false);
    if (HasFatalFailure()) return;
    make_similar_target(src, Similarity(), tgt);
    ASSERT_TRUE(deform());
    std::vector<Vector3f> cage_before, frames_before;
    for (auto v : gc.vertices()) cage_before.push_back(gc.data(v).position_deformed_);
    for (auto v : cage.vertices()) frames_before.push_back(cage.data(v).position_deformed_);

    tgt.patch_.kdtree_.clear();
    tgt.patch_.vertices_.resize(c.vertices);
    for (int i = 0; i < c.vertices; ++i) {
        auto& r = tgt.data(MeshTgt::VertexHandle(tgt.patch_.vertices_[i]));
        if (c.collinear) r.uv_ = RAVLO::Vector2f(0.5f + 0.1f * i, 0.5f);
        if (c.collinear) tgt.point(MeshTgt::VertexHandle(tgt.patch_.vertices_[i])) = Vector3f(0.1f * i, 0, 0);
        tgt.patch_.kdtree_.points_.push_back(Vector2d(r.uv_));
    }
    if (c.vertices > 0 && c.tree) tgt.patch_.kdtree_.build();
    bool ok = true;
    const std::string out = captured_stdout([&] { ok = cage.deformed_step1_set_configuration(tgt); });
    EXPECT_FALSE(ok);
    const std::vector<std::string> l = output_lines(out);
    ASSERT_EQ(l.size(), 2u) << out;
    EXPECT_EQ(l[0].rfind("Start CageGenMesh::deformed_step1_set_configuration...done!(", 0), 0u) << out;
    EXPECT_EQ(l[1], c.why);
    for (auto v : cage.vertices()) EXPECT_EQ(cage.data(v).position_deformed_, frames_before[v.idx()]);
    for (auto v : gc.vertices()) EXPECT_EQ(gc.data(v).position_deformed_, cage_before[v.idx()]);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FitFailure,
    ::testing::Values(
        FailureCase{"empty_patch", 0, false, true,
                    "The target patch has 0 vertices, fewer than three: no deformed cage; the patch is too small at "
                    "this scale of the target map (Ctrl-drag to the right enlarges it)."},
        FailureCase{"two_vertices", 2, false, true,
                    "The target patch has 2 vertices, fewer than three: no deformed cage; the patch is too small at "
                    "this scale of the target map (Ctrl-drag to the right enlarges it)."},
        FailureCase{"no_tree", 5, false, false,
                    "The target patch has no search tree over its vertices: no deformed cage."},
        FailureCase{"three_collinear", 3, true, true,
                    "No target surface frame at cage vertex 0: the target map folds there, or the target patch "
                    "vertices nearest to it lie on a line in the map or their normals cancel: pick a flatter place or "
                    "shrink the patch (Ctrl-drag to the left)."}),
    CaseName());

// Step 2 refuses what would give an infinite or mirrored cage, a weight that drops the surface rows,
// and a cage that is not this GCMesh's; each refusal says why in one line after its timer's.
TEST_F(DeformedFit, StepTwoRefusesBadScalesWeightsAndAForeignCageAndSaysWhy) {
    build_source(patch_fixture::Shape::FLAT, false);
    if (HasFatalFailure()) return;
    make_similar_target(src, Similarity(), tgt);
    ASSERT_TRUE(deform());
    GCMesh other;
    other.add_vertex(Vector3f());
    struct Case {
        GCMesh* gc;
        float scale;
        double weight;
        std::string why;
    };
    const Case cases[] = {
        {&gc, 0.0f, 1.0, "The ratio of the two maps' scales (0) is not a positive number: no deformed cage."},
        {&gc, -1.0f, 1.0, "The ratio of the two maps' scales (-1) is not a positive number: no deformed cage."},
        {&gc, INFINITY, 1.0, "The ratio of the two maps' scales (inf) is not a positive number: no deformed cage."},
        {&gc, NAN, 1.0, "The ratio of the two maps' scales (nan) is not a positive number: no deformed cage."},
        {&gc, 1.0f, 0.0, "The deformed fit's surface weight (0) is not a nonzero number: no deformed cage."},
        {&gc, 1.0f, NAN, "The deformed fit's surface weight (nan) is not a nonzero number: no deformed cage."},
        {&other, 1.0f, 1.0, "The cage domain and the two-layer cage do not match: no deformed cage."},
    };
    for (const Case& c : cases) {
        bool ok = true;
        const std::string out =
            captured_stdout([&] { ok = cage.deformed_step2_optimize_position(*c.gc, c.scale, c.weight); });
        EXPECT_FALSE(ok) << c.why;
        const std::vector<std::string> l = output_lines(out);
        ASSERT_EQ(l.size(), 2u) << out;
        EXPECT_EQ(l[0].rfind("Start CageGenMesh::deformed_step2_optimize_position...done!(", 0), 0u) << out;
        EXPECT_EQ(l[1], c.why);
    }
}

// Where the target map folds, another part of the surface lies over the same parameters: here a
// second sheet 0.3 above the first, its parameters shifted by half a vertex spacing, so the nearest
// target vertices of a parameter point alternate between the sheets. A frame mixed from both lay
// between them, off the surface (the frames of cage vertices over a fold of the dragon's map lay up
// to seven patch sizes off it); taken from the nearest vertex's sheet it lies on that sheet.
TEST(TargetFrames, ComeFromTheNearestVertexsSheetOfAFoldedMap) {
    const float scale = 2.5f, lift = 0.3f;
    const int n = 50;
    MeshTgt tgt;
    patch_fixture::make_folded_target(tgt, n, scale, lift);
    auto normal_of = [&](MeshTgt::VertexHandle v) { return tgt.normal(v); };
    int mixed = 0;
    for (const RAVLO::Vector2d q : {RAVLO::Vector2d(0.31, 0.47), RAVLO::Vector2d(0.5, 0.5), RAVLO::Vector2d(0.68, 0.29),
                                    RAVLO::Vector2d(0.123, 0.877)}) {
        CageGenMesh::Frame frame;
        ASSERT_TRUE(CageGenMesh::patch_frame(tgt, tgt.patch_, normal_of, q, frame, scale));
        const int nearest = tgt.patch_.kdtree_.query(q, 1).indices[0];
        const float z = nearest < (n + 1) * (n + 1) ? 0.0f : lift;
        EXPECT_NEAR(frame.position[2], z, 1e-5f) << q[0] << " " << q[1];
        EXPECT_NEAR(frame.normal[2], 1.0f, 1e-6f);
        // Taken from both sheets, as before.
        ASSERT_TRUE(CageGenMesh::patch_frame(tgt, tgt.patch_, normal_of, q, frame));
        mixed += frame.position[2] > 0.05f * lift && frame.position[2] < 0.95f * lift;
    }
    EXPECT_EQ(mixed, 4);
}

}  // namespace
