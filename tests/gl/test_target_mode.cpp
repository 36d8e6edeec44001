// The target mode against a real context: a flat source patch with its cage handed over, a flat
// target grid in the right view; the pick, turn and scale handlers, the update the Drawer runs, the
// patch that follows the pick, the fit that fails and keeps the last good placement, the two float
// textures Space renders, the reset, the keys and the overlays.
#include <gtest/gtest.h>

#include <RAVLO/GLUtil.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "CoreGLTest.h"
#include "OutputCapture.h"
#include "SourceMeshes.h"
#include "TargetModeFixture.h"
#include "app/Config.h"
#include "app/Core.h"
#include "app/Drawer.h"
#include "app/Input.h"
#include "cage/CageGenMesh.h"
#include "cage/StateParamSrc.h"
#include "cage/StateParamTgt.h"
#include "paint/StatePaint.h"

using namespace RAVLO;

namespace {

using namespace target_fixture;

// The refusal where the footprint leaves out the source seed's place (0.5, 0.5).
const char* const LEAVES_OUT_THE_SEED =
    "The target patch has 0 vertices, fewer than three: no deformed cage; the patch's footprint in the map leaves "
    "out its own seed, so no pick finds the target under it: lasso the patch again.";

class TargetMode : public TargetModeTest {
protected:
    // The footprint without the centre of the square.
    void cut_out_centre() {
        RAVLO::TextureObject4f& t = core->textureSrc_;
        for (int y = 0; y < t.height_; ++y)
            for (int x = 0; x < t.width_; ++x)
                if (std::abs(x - t.width_ / 2) < 20 && std::abs(y - t.height_ / 2) < 20)
                    t.data_[y * t.width_ + x] = Vector4f();
    }
};

// A press picks the target point; the Drawer's next frame runs the update, whose lines come in the
// order of its steps, and the source patch lies on the target around the picked point at the ratio
// of the two maps' scales. Dragging moves it along.
TEST_F(TargetMode, APickPlacesThePatchAndADragMovesIt) {
    const std::array<int, 2> w = window_of(Vector3d(0.05, -0.02, 0.0));
    clear_list_flags();
    mode.mouse_down(w[0], w[1], false, false);
    EXPECT_EQ(mode.mode_, StateParamTgt::MODE_PICK);
    EXPECT_TRUE(mode.dirty_);
    EXPECT_GE(core->meshTgt_.seed_face_, 0);
    EXPECT_EQ(core->meshTgt_.axis_, Vector3f(3.f, 0.f, 0.f));  // view direction x up, not normalised
    EXPECT_TRUE(core->drawer_.lists_[Drawer::LIST_TGT_FACES].dirty_);
    EXPECT_TRUE(core->drawer_.lists_[Drawer::LIST_TGT_EDGES].dirty_);
    EXPECT_FALSE(core->drawer_.lists_[Drawer::LIST_SRC_FACES].dirty_);

    WindowStandIn window(WINDOW_W, WINDOW_H);
    window.bind();
    const std::string out = captured_stdout([&] { core->drawer_.draw(); });
    window.unbind();
    EXPECT_FALSE(has_gl_problem_line(out)) << out;
    EXPECT_FALSE(mode.dirty_);
    EXPECT_TRUE(mode.fit_ready_);
    const std::vector<std::string> l = output_lines(out);
    const std::vector<std::string> expected = {
        R"(\d+ faces, \d+ vertices, \d+ edges)",
        R"(\[MeshTgt::compute_expmap \| expmap_core:.*%, kdtree:.*%, total:.*msec\])",
        R"(Start CageGenMesh::deformed_step1_set_configuration\.\.\.done!\(.*msec\))",
        R"(Start CageGenMesh::deformed_step2_optimize_position\.\.\.done!\(.*msec\))",
        R"(Start GCMesh::init_deformed\.\.\.done!\(.*msec\))",
        R"(Start MeshSrc::compute_gc_deform\.\.\.done!\(.*msec\))",
        "succeed!",
        "succeed!",
        R"(\[ParamTgt \| compute_expmap:.*%, deform_gc:.*%, total:.*msec\])"};
    ASSERT_EQ(l.size(), expected.size()) << out;
    for (std::size_t i = 0; i < l.size(); ++i) EXPECT_TRUE(std::regex_match(l[i], std::regex(expected[i]))) << l[i];

    // On the plane, centred near the picked point, 2.5 times smaller in parameters than the source's
    // 1 / 0.3: the ratio of the maps' scales.
    const MeshTgt& tgt = core->meshTgt_;
    Vector3f q;
    int k = 0;
    for (auto v : tgt.fv_range(MeshTgt::FaceHandle(tgt.seed_face_))) q += tgt.seed_bary_[k++] * tgt.point(v);
    for (const Vector3f& p : deformed_points()) ASSERT_LT(std::fabs(p[2]), 1e-3f);
    const Vector3f centre = deformed_centre();
    EXPECT_LT((centre - q).length(), 0.01f);
    float radius = 0.0f;
    for (const Vector3f& p : deformed_points()) radius = std::max(radius, (p - centre).length());
    EXPECT_NEAR(radius, 0.45f / 2.5f, 0.02f);
    EXPECT_FALSE(tgt.patch_.faces_.empty());

    // A drag to the right: the next update moves the patch with the pointer.
    const std::array<int, 2> to = window_of(Vector3d(0.15, -0.02, 0.0));
    captured_stdout([&] {
        mode.mouse_move(to[0], to[1], false, false);
        mode.update();
    });
    EXPECT_NEAR(deformed_centre()[0] - centre[0], 0.1f, 0.01f);
    EXPECT_NEAR(deformed_centre()[1] - centre[1], 0.0f, 0.01f);
    mode.mouse_up(false, false);
    EXPECT_EQ(mode.mode_, StateParamTgt::MODE_IDLE);

    // Motion without a button moves nothing.
    mode.mouse_move(to[0] + 30, to[1], false, false);
    EXPECT_FALSE(mode.dirty_);
}

// Presses left of the middle column are not this mode's; a press on the background records nothing.
TEST_F(TargetMode, PressesOutsideTheTargetAreIgnored) {
    clear_list_flags();
    mode.mouse_down(WINDOW_W / 2 - 1, WINDOW_H / 2, false, false);
    EXPECT_EQ(mode.mode_, StateParamTgt::MODE_IDLE);
    mode.mouse_down(WINDOW_W - 2, 1, false, false);  // above the grid
    EXPECT_EQ(mode.mode_, StateParamTgt::MODE_PICK);
    EXPECT_FALSE(mode.dirty_);
    EXPECT_EQ(core->meshTgt_.seed_face_, -1);
    EXPECT_FALSE(core->drawer_.lists_[Drawer::LIST_TGT_FACES].dirty_);
    // Without a pick the update computes and prints nothing.
    mode.dirty_ = true;
    EXPECT_EQ(captured_stdout([&] { mode.update(); }), "");
    EXPECT_FALSE(mode.dirty_);
    // The middle column belongs to this mode.
    mode.mouse_down(WINDOW_W / 2, WINDOW_H / 2, true, false);
    EXPECT_EQ(mode.mode_, StateParamTgt::MODE_TURN);
    mode.mouse_up(true, false);
}

// A Shift-drag turns the axis by 2 dx / width about the seed normal; a Ctrl-drag multiplies the scale
// by 1 - 2 dx / width per applied motion, and a drag past the window's right edge stops there, so
// the scale stays positive.
TEST_F(TargetMode, ShiftTurnsAndCtrlScalesAndTheScaleStaysPositive) {
    pick_at(Vector3d(0.0, 0.0, 0.0));
    MeshTgt& tgt = core->meshTgt_;
    const Vector3f axis = tgt.axis_, normal = tgt.seed_normal_;
    ASSERT_NEAR(dot(normal, Vector3f(0, 0, 1)), 1.0f, 1e-5f);

    std::string out = captured_stdout([&] {
        mode.mouse_down(300, 150, true, false);
        EXPECT_EQ(mode.mode_, StateParamTgt::MODE_TURN);
        EXPECT_TRUE(mode.dirty_);
        EXPECT_EQ(tgt.axis_, axis);  // a turn by 0
        mode.update();
        mode.mouse_move(340, 160, true, false);
        mode.mouse_up(true, false);
    });
    const float angle = 2.0f * 40 / WINDOW_W;
    EXPECT_NEAR(dot(tgt.axis_, axis), std::cos(angle), 1e-5f);
    EXPECT_NEAR(dot(cross(axis, tgt.axis_), normal), std::sin(angle), 1e-5f);
    EXPECT_EQ(mode.anchor_x_, 340);
    EXPECT_EQ(mode.anchor_y_, 160);
    // The press alone re-ran the whole update with the axis unchanged.
    EXPECT_EQ(std::count(out.begin(), out.end(), '['), 2) << out;

    const float scale = tgt.uv_scale_;
    mode.mouse_down(300, 150, false, true);
    EXPECT_EQ(mode.mode_, StateParamTgt::MODE_SCALE);
    EXPECT_EQ(tgt.uv_scale_, scale);
    mode.mouse_move(320, 150, false, true);
    mode.mouse_move(340, 150, false, true);
    const float step = 1.0f - 2.0f * 20 / WINDOW_W;
    EXPECT_NEAR(tgt.uv_scale_, scale * step * step, 1e-6f);
    // Far past the right edge: as if at the last column.
    const float before = tgt.uv_scale_;
    mode.mouse_move(5000, 150, false, true);
    EXPECT_GT(tgt.uv_scale_, 0.0f);
    EXPECT_NEAR(tgt.uv_scale_, before * (1.0f - 2.0f * (WINDOW_W - 1 - 340) / WINDOW_W), 1e-6f);
    EXPECT_EQ(mode.anchor_x_, WINDOW_W - 1);
    mode.mouse_move(5000, 150, false, true);
    EXPECT_GT(tgt.uv_scale_, 0.0f);
    mode.mouse_up(false, true);
    captured_stdout([&] { mode.update(); });
    EXPECT_TRUE(mode.fit_ready_);
}

// Where the target map folds, several target faces lie over a texel. Here a patch face far from the
// pick (by face steps), and later in the patch, is laid in the map over the picked point: the texture
// still holds the picked sheet there, as the offset field and the stitch need.
TEST_F(TargetMode, WhereTheMapFoldsThePositionTextureHoldsThePickedSheet) {
    pick_at(Vector3d(0.0, 0.0, 0.0));
    ASSERT_TRUE(mode.fit_ready_);
    MeshTgt& tgt = core->meshTgt_;
    const int far = tgt.patch_.faces_.back();
    ASSERT_GT(far, tgt.seed_face_);
    Vector3f far_centre;
    int k = 0;
    for (auto v : tgt.fv_range(MeshTgt::FaceHandle(far))) {
        far_centre += tgt.point(v) / 3.0f;
        const float a = 2.0944f * float(k++);
        tgt.data(v).uv_ = Vector2f(0.5f + 0.1f * std::cos(a), 0.5f + 0.1f * std::sin(a));
    }
    ASSERT_GT(far_centre.length(), 0.1f);
    bool ok = false;
    captured_stdout([&] { ok = mode.step3_render_paramed(); });
    ASSERT_TRUE(ok);
    const Vector4f t = core->textureTgt_.sample(Vector2f(0.5f, 0.5f), false);
    EXPECT_EQ(t[3], 1.0f);
    EXPECT_LT(Vector3f(t[0], t[1], t[2]).length(), 0.02f);  // the pick is at the origin
}

// Where the footprint leaves out the source seed's place in the map (here cut out by hand) no pick
// finds a target patch: the fit fails instead of ending the program and says why and that only a new
// lasso helps, the deformed patch stays where the last good fit put it and Space is refused, with a
// line saying why (Enter too), until a fit succeeds again.
TEST_F(TargetMode, AFailedFitKeepsTheLastGoodPlacementAndRefusesSpace) {
    pick_at(Vector3d(0.0, 0.0, 0.0));
    ASSERT_TRUE(mode.fit_ready_);
    const std::vector<Vector3f> good = deformed_points();
    std::vector<Vector3f> good_cage;
    for (auto v : core->gcMesh_.vertices()) good_cage.push_back(core->gcMesh_.data(v).position_deformed_);

    cut_out_centre();
    const std::string out = pick_at(Vector3d(0.1, 0.1, 0.0));
    const std::vector<std::string> l = output_lines(out);
    ASSERT_GE(l.size(), 3u) << out;
    EXPECT_EQ(l[0], "0 faces, 0 vertices, 0 edges");
    EXPECT_NE(std::find(l.begin(), l.end(), LEAVES_OUT_THE_SEED), l.end()) << out;
    EXPECT_EQ(l[l.size() - 3], "failed.");
    EXPECT_EQ(l[l.size() - 2], "failed.");
    EXPECT_EQ(out.find("GCMesh::init_deformed"), std::string::npos) << out;
    EXPECT_FALSE(mode.fit_ready_);
    EXPECT_EQ(deformed_points(), good);
    for (auto v : core->gcMesh_.vertices())
        EXPECT_EQ(core->gcMesh_.data(v).position_deformed_, good_cage[v.idx()]);
    EXPECT_EQ(captured_stdout([&] { EXPECT_EQ(mode.next(), nullptr); }),
              "The last placement of the patch failed: place it again before painting.\n");
    EXPECT_EQ(captured_stdout([&] { mode.key(13); }),
              "Nothing to commit: nothing is painted yet and the last placement of the patch failed; place it "
              "again, then Space goes on to painting.\n");

    // Back on the footprint: the fit succeeds and Space renders the two textures.
    core->textureSrc_.data_ = footprint_;
    pick_at(Vector3d(0.1, 0.1, 0.0));
    ASSERT_TRUE(mode.fit_ready_);
    std::string space;
    space = captured_stdout([&] { EXPECT_EQ(mode.next(), &StatePaint::instance()); });
    EXPECT_EQ(space.rfind("Start StateParamTgt::step3_render_paramed...done!(", 0), 0u) << space;
    EXPECT_FALSE(has_gl_problem_line(space)) << space;
}

// A target of a plane (y below -0.2) and a strip 0.04 wide going on from it (the placed patch is 0.36
// across): on the plane the patch lies on the target; on the strip, far from the plane, the fit gives a
// cage but the patch hangs over the strip's sides. That placement is refused with one line saying why
// and what to do, through the path of a failed fit: "failed." twice, the painting mode's stitch gone
// (Enter commits nothing and says why), Space refuses, and the patch stays where the plane put it.
TEST_F(TargetMode, APlacementOffTheTargetIsRefusedWithItsLineAndNothingToCommit) {
    MeshTgt& tgt = core->meshTgt_;
    fill_grid(
        tgt, 100, 100, [](int i, int j) { return Vector3f(-0.5f + 0.01f * i, -0.5f + 0.01f * j, 0.0f); },
        [](int i, int j) { return j < 30 || std::abs(i - 50) < 2; });
    core->drawer_.mark_meshes_changed();
    mode.reset();
    const std::size_t faces = tgt.n_faces();
    pick_at(Vector3d(0.0, -0.38, 0.0));
    ASSERT_TRUE(mode.fit_ready_);
    const std::vector<Vector3f> good = deformed_points();
    paint_patch_centre();
    if (HasFatalFailure()) return;
    ASSERT_EQ(StatePaint::instance().next(), &mode);
    core->state_ = &mode;

    const std::string out = pick_at(Vector3d(0.0, 0.3, 0.0));
    const std::vector<std::string> l = output_lines(out);
    ASSERT_GE(l.size(), 4u) << out;
    // No smaller patch lies on the strip either: the line sends the user elsewhere.
    EXPECT_TRUE(std::regex_match(l[l.size() - 4],
                                 std::regex("[0-9]+ of " + std::to_string(good.size()) +
                                            " placed vertices lie far off the target surface \\(the target map "
                                            "folds or stops short of the patch here\\): a smaller patch does not "
                                            "lie on the target here either: pick another place\\.")))
        << out;
    EXPECT_EQ(l[l.size() - 3], "failed.");
    EXPECT_EQ(l[l.size() - 2], "failed.");
    EXPECT_FALSE(mode.fit_ready_);
    EXPECT_EQ(deformed_points(), good);
    EXPECT_EQ(core->stitchMesh_.n_vertices(), 0u);
    EXPECT_EQ(captured_stdout([&] { mode.key(13); }),
              "Nothing to commit: the last placement of the patch failed, so there is no stitch; place it again.\n");
    EXPECT_EQ(tgt.n_faces(), faces);
    EXPECT_EQ(captured_stdout([&] { EXPECT_EQ(mode.next(), nullptr); }),
              "The last placement of the patch failed: place it again before painting.\n");
}

// With paint on the patch, a new placement re-runs the paint steps there: the textures are rendered
// again, and the loops, the offset field and the stitch follow the patch; the height views are marked
// for the new field.
TEST_F(TargetMode, ANewPlacementRerunsThePaintSteps) {
    pick_at(Vector3d(0.0, 0.0, 0.0));
    ASSERT_TRUE(mode.fit_ready_);
    StatePaint& paint = StatePaint::instance();
    paint_patch_centre();
    if (HasFatalFailure()) return;
    const Vector3f before = pasted_centre();

    EXPECT_EQ(paint.next(), &mode);
    core->state_ = &mode;
    for (int i = Drawer::LIST_PAPER_X; i <= Drawer::LIST_PAPER_Z; ++i) core->drawer_.lists_[i].dirty_ = false;
    const std::string out = pick_at(Vector3d(0.1, 0.05, 0.0));
    EXPECT_NE(out.find("Start StateParamTgt::step3_render_paramed...done!("), std::string::npos) << out;
    const std::vector<std::string> l = output_lines(out);
    ASSERT_GE(l.size(), 2u);
    EXPECT_EQ(l[l.size() - 2], "succeed!") << out;
    const Vector3f moved = pasted_centre() - before;
    EXPECT_NEAR(moved[0], 0.1f, 0.01f);
    EXPECT_NEAR(moved[1], 0.05f, 0.01f);
    EXPECT_NEAR(moved[2], 0.0f, 1e-3f);
    EXPECT_GT(core->stitchMesh_.n_vertices(), 0u);
    for (int i = Drawer::LIST_PAPER_X; i <= Drawer::LIST_PAPER_Z; ++i) EXPECT_TRUE(core->drawer_.lists_[i].dirty_);
}

// Space's two textures after a real fit: where the source patch covers, textureSrc_ holds its
// deformed position (alpha 1), and textureTgt_ the target position where the target patch covers
// (alpha 1); both 0 elsewhere. The target here lies at negative coordinates too.
TEST_F(TargetMode, SpaceRendersTheDeformedPatchAndTheTargetIntoTheFloatTextures) {
    pick_at(Vector3d(-0.2, -0.1, 0.0));
    ASSERT_TRUE(mode.fit_ready_);
    bool ok = false;
    const std::string out = captured_stdout([&] { ok = mode.step3_render_paramed(); });
    EXPECT_TRUE(ok);
    EXPECT_FALSE(has_gl_problem_line(out)) << out;

    const TextureObject4f& ts = core->textureSrc_;
    const TextureObject4f& tt = core->textureTgt_;
    ASSERT_EQ(ts.data_.size(), std::size_t(CORE_TEST_PARAMSPACE_REZ * CORE_TEST_PARAMSPACE_REZ));
    ASSERT_EQ(tt.data_.size(), ts.data_.size());
    // Each source patch vertex's texel holds about its deformed position; the same for the target.
    const MeshSrc& src = core->meshSrc_;
    const float texel = 1.0f / CORE_TEST_PARAMSPACE_REZ;
    int checked = 0;
    for (int v : src.patch_.vertices_) {
        const auto& r = src.data(MeshSrc::VertexHandle(v));
        const Vector4f t = ts.sample(r.uv_, false);
        if (t[3] == 0.0f) continue;  // a border vertex whose texel the patch does not cover
        EXPECT_EQ(t[3], 1.0f);
        // Positions vary by 0.18 / 0.45 per parameter unit: a texel's worth is below 0.004.
        EXPECT_LT((Vector3f(t[0], t[1], t[2]) - r.gc_data.point_deformed_).length(), 0.4f * texel * 2.0f);
        ++checked;
    }
    EXPECT_GT(checked, int(src.patch_.vertices_.size()) / 2);
    const MeshTgt& tgt = core->meshTgt_;
    checked = 0;
    int negative = 0;
    for (int v : tgt.patch_.vertices_) {
        const MeshTgt::VertexHandle vh(v);
        const Vector4f t = tt.sample(tgt.data(vh).uv_, false);
        if (t[3] == 0.0f) continue;
        EXPECT_EQ(t[3], 1.0f);
        EXPECT_LT((Vector3f(t[0], t[1], t[2]) - tgt.point(vh)).length(), 0.01f);
        negative += t[0] < 0.0f && t[1] < 0.0f;
        ++checked;
    }
    EXPECT_GT(checked, int(tgt.patch_.vertices_.size()) / 2);
    EXPECT_GT(negative, checked / 2);
    // Off both patches: nothing, not a position at the origin.
    EXPECT_EQ(ts.sample(Vector2f(0.02f, 0.02f), false), Vector4f());
    EXPECT_EQ(tt.sample(Vector2f(0.02f, 0.02f), false), Vector4f());
    // The alpha the target map reads is still the source footprint.
    for (std::size_t i = 0; i < ts.data_.size(); ++i) ASSERT_EQ(ts.data_[i][3], footprint_[i][3]) << i;
}

// Exact values: one source triangle whose deformed positions are an affine function of its
// parameter points, one target triangle likewise; every texel centre well inside holds the
// interpolated position, negative coordinates kept, and alpha 1.
TEST_F(TargetMode, TheTexturesHoldTheInterpolatedPositions) {
    MeshSrc& src = core->meshSrc_;
    const std::vector<Vector2f> suv = {{0.2f, 0.2f}, {0.8f, 0.3f}, {0.4f, 0.9f}};
    auto f_src = [](const Vector2f& p) { return Vector3f(-3.f * p[0] + 0.5f, 2.f * p[1] - 1.75f, p[0] - p[1] - 0.25f); };
    patch_fixture::make_patch(src, suv, {Vector3f(), Vector3f(), Vector3f()}, std::vector<Vector3f>(3), {0, 1, 2},
                              {0, 1, 2});
    for (int v = 0; v < 3; ++v) src.data(MeshSrc::VertexHandle(v)).gc_data.point_deformed_ = f_src(suv[v]);
    MeshTgt& tgt = core->meshTgt_;
    tgt.clear();
    const std::vector<Vector2f> tuv = {{0.1f, 0.6f}, {0.5f, 0.1f}, {0.9f, 0.8f}};
    auto f_tgt = [](const Vector2f& p) { return Vector3f(p[1] - 2.f, -0.5f * p[0], 4.f * p[0] + p[1]); };
    std::vector<MeshTgt::VertexHandle> vh;
    for (int v = 0; v < 3; ++v) {
        vh.push_back(tgt.add_vertex(f_tgt(tuv[v])));
        tgt.data(vh.back()).uv_ = tuv[v];
    }
    tgt.patch_.faces_ = {tgt.add_face(vh).idx()};

    ASSERT_TRUE(captured_stdout([&] { EXPECT_TRUE(mode.step3_render_paramed()); }).find("ERROR") == std::string::npos);
    const int n = CORE_TEST_PARAMSPACE_REZ;
    auto inside = [](const std::vector<Vector2f>& t, const Vector2f& p, float margin) {
        for (int k = 0; k < 3; ++k) {
            const Vector2f a = t[k], b = t[(k + 1) % 3];
            const Vector2f e = b - a;
            if ((e[0] * (p[1] - a[1]) - e[1] * (p[0] - a[0])) / length(e) < margin) return false;
        }
        return true;
    };
    int in_src = 0, in_tgt = 0;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const Vector2f c((x + 0.5f) / n, (y + 0.5f) / n);
            const Vector4f s = core->textureSrc_.texel(x, y), t = core->textureTgt_.texel(x, y);
            if (inside(suv, c, 1.0f / n)) {
                ++in_src;
                const Vector3f e = f_src(c);
                ASSERT_NEAR(s[0], e[0], 1e-4f) << x << ", " << y;
                ASSERT_NEAR(s[1], e[1], 1e-4f);
                ASSERT_NEAR(s[2], e[2], 1e-4f);
                ASSERT_EQ(s[3], 1.0f);
            } else if (!inside(suv, c, -1.0f / n)) {
                ASSERT_EQ(s, Vector4f()) << x << ", " << y;
            }
            if (inside(tuv, c, 1.0f / n)) {
                ++in_tgt;
                const Vector3f e = f_tgt(c);
                ASSERT_NEAR(t[0], e[0], 1e-4f) << x << ", " << y;
                ASSERT_NEAR(t[1], e[1], 1e-4f);
                ASSERT_NEAR(t[2], e[2], 1e-4f);
                ASSERT_EQ(t[3], 1.0f);
            } else if (!inside(tuv, c, -1.0f / n)) {
                ASSERT_EQ(t, Vector4f()) << x << ", " << y;
            }
        }
    EXPECT_GT(in_src, n * n / 8);
    EXPECT_GT(in_tgt, n * n / 8);
}

// The reset puts the target map, the pick and the deformed state back; axis, scale and the mode's
// own members stay, and Space has nothing to render.
TEST_F(TargetMode, ResetClearsThePickTheMapAndTheDeformedState) {
    pick_at(Vector3d(0.0, 0.0, 0.0));
    MeshTgt& tgt = core->meshTgt_;
    tgt.uv_scale_ = 3.0f;
    const Vector3f axis = tgt.axis_;
    for (auto f : tgt.faces()) tgt.data(f).kept_ = true;
    clear_list_flags();
    mode.reset();
    EXPECT_TRUE(tgt.patch_.faces_.empty());
    EXPECT_TRUE(tgt.patch_.vertices_.empty());
    EXPECT_EQ(tgt.patch_.kdtree_.tree_, nullptr);
    EXPECT_EQ(tgt.seed_face_, -1);
    EXPECT_EQ(tgt.seed_vertex_, -1);
    EXPECT_EQ(tgt.seed_bary_, Vector3f());
    EXPECT_EQ(tgt.seed_normal_, Vector3f());
    EXPECT_EQ(tgt.axis_, axis);
    EXPECT_EQ(tgt.uv_scale_, 3.0f);
    for (auto v : tgt.vertices()) {
        const auto& d = tgt.data(v);
        ASSERT_FALSE(d.in_patch_ || d.finalized_);
        ASSERT_EQ(d.distance_, FLT_MAX);
        ASSERT_EQ(d.weight_sum_, 0.0f);
        ASSERT_EQ(d.uv_, Vector2f());
    }
    for (auto f : tgt.faces()) ASSERT_TRUE(!tgt.data(f).in_patch_ && tgt.data(f).kept_);
    for (int v : core->meshSrc_.patch_.vertices_)
        ASSERT_EQ(core->meshSrc_.data(MeshSrc::VertexHandle(v)).gc_data.point_deformed_, Vector3f());
    for (auto v : core->gcMesh_.vertices()) ASSERT_EQ(core->gcMesh_.data(v).position_deformed_, Vector3f());
    for (auto f : core->gcMesh_.faces()) ASSERT_EQ(core->gcMesh_.data(f).normal_deformed_, Vector3f());
    EXPECT_TRUE(core->drawer_.lists_[Drawer::LIST_TGT_FACES].dirty_);
    EXPECT_TRUE(core->drawer_.lists_[Drawer::LIST_TGT_EDGES].dirty_);
    EXPECT_FALSE(mode.fit_ready_);
    EXPECT_EQ(captured_stdout([&] { EXPECT_EQ(mode.next(), nullptr); }),
              "Pick the place on the target first: there is no placement to paint on.\n");
}

// Before any paint Enter commits nothing and says what comes first: in this mode, the pick before a
// pick, Space after a placement; right after Space the painting mode says to paint.
TEST_F(TargetMode, EnterBeforeAnyPaintSaysWhatComesFirst) {
    const MeshTgt& tgt = core->meshTgt_;
    const std::size_t vertices = tgt.n_vertices(), faces = tgt.n_faces();
    EXPECT_EQ(captured_stdout([&] { handle_key(13); }),
              "Nothing to commit: nothing is painted yet; pick the place on the target, then Space goes on to "
              "painting.\n");
    pick_at(Vector3d(0.0, 0.0, 0.0));
    ASSERT_TRUE(mode.fit_ready_);
    EXPECT_EQ(captured_stdout([&] { handle_key(13); }),
              "Nothing to commit: nothing is painted yet; Space goes on to painting, where a drag over either patch "
              "paints the part to keep.\n");
    EXPECT_EQ(core->state_, &mode);

    captured_stdout([&] { handle_key(' '); });
    ASSERT_EQ(core->state_, &StatePaint::instance());
    EXPECT_EQ(captured_stdout([&] { handle_key(13); }),
              "Nothing to commit: nothing is painted yet; drag over either patch to paint the part to keep.\n");
    EXPECT_EQ(core->state_, &StatePaint::instance());
    EXPECT_EQ(tgt.n_vertices(), vertices);
    EXPECT_EQ(tgt.n_faces(), faces);
}

// X and Z step the selected cage vertex cyclically, C and V flip the two switches; without a cage X
// and Z change nothing. Backspace hands back to the source mode through Core's reset.
TEST_F(TargetMode, KeysStepTheSelectedCageVertexAndFlipTheSwitches) {
    const unsigned n = unsigned(core->cageGenMesh_.n_vertices());
    ASSERT_GT(n, 2u);
    struct Step {
        unsigned from;
        char key;
        unsigned to;
    };
    for (const Step& s : {Step{0, 'X', n - 1}, Step{n - 1, 'Z', 0}, Step{1, 'x', 0}, Step{1, 'z', 2}}) {
        g_selected_cage_vertex = s.from;
        mode.key(s.key);
        EXPECT_EQ(g_selected_cage_vertex, s.to) << s.key << " from " << s.from;
    }
    mode.key('C');
    mode.key('v');
    EXPECT_TRUE(g_show_cage_frame);
    EXPECT_TRUE(g_show_cage_extent);
    mode.key('c');
    EXPECT_FALSE(g_show_cage_frame);

    pick_at(Vector3d(0.0, 0.0, 0.0));
    mode.key(8);
    EXPECT_EQ(core->state_, &StateParamSrc::instance());
    EXPECT_EQ(core->meshTgt_.seed_face_, -1);
    EXPECT_TRUE(core->meshSrc_.patch_.faces_.empty());
    g_selected_cage_vertex = 3;
    mode.key('X');
    mode.key('Z');
    EXPECT_EQ(g_selected_cage_vertex, 3u);  // the reset emptied the cage
}

// The source overlay greys the left view; with C on both views show the selected vertex's frame.
TEST_F(TargetMode, OverlaysGreyTheSourceViewAndShowTheCageFrame) {
    pick_at(Vector3d(0.0, 0.0, 0.0));
    Drawer& d = core->drawer_;
    for (int k = 0; k < 2; ++k) {
        g_show_cage_frame = k == 1;
        g_selected_cage_vertex = 0;
        WindowStandIn window(WINDOW_W, WINDOW_H);
        window.bind();
        const std::string out = captured_stdout([&] { d.draw(); });
        const std::vector<unsigned char> px = window.pixels();
        window.unbind();
        EXPECT_FALSE(has_gl_problem_line(out)) << out;
        // The left view's corner: grey at alpha 0.5 over white.
        const unsigned char* corner = &px[(5 * WINDOW_W + 5) * 4];
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(corner[c], 191, 3);
        // The frame's tangent (in the plane; the normal points at the camera) is drawn in cyan, under
        // the grey quad in the left view: (0, 255, 255) on the right, half of it over mid grey on the
        // left; only with C on.
        int cyan[2] = {0, 0};
        for (int y = 0; y < WINDOW_H; ++y)
            for (int x = 0; x < WINDOW_W; ++x) {
                const unsigned char* p = &px[(y * WINDOW_W + x) * 4];
                if (x >= WINDOW_W / 2 ? p[0] < 5 && p[1] > 250 && p[2] > 250
                                : std::abs(p[0] - 64) < 4 && std::abs(p[1] - 191) < 4 && std::abs(p[2] - 191) < 4)
                    ++cyan[x >= WINDOW_W / 2];
            }
        if (k == 0) {
            EXPECT_EQ(cyan[0] + cyan[1], 0);
        } else {
            EXPECT_GT(cyan[0], 50);
            EXPECT_GT(cyan[1], 50);
        }
    }
}

// Pieces (faces joined across edges) and border loops of a mesh.
struct Shape {
    int pieces = 0, border_loops = 0;
};
Shape shape_of(const MeshTgt& m) {
    Shape s;
    std::vector<int> piece(m.n_faces(), -1);
    for (auto f : m.faces()) {
        if (piece[f.idx()] >= 0) continue;
        std::vector<MeshTgt::FaceHandle> todo(1, f);
        piece[f.idx()] = s.pieces;
        while (!todo.empty()) {
            const MeshTgt::FaceHandle g = todo.back();
            todo.pop_back();
            for (auto h : m.fh_range(g)) {
                const MeshTgt::FaceHandle n = m.opposite_face_handle(h);
                if (n.is_valid() && piece[n.idx()] < 0) {
                    piece[n.idx()] = s.pieces;
                    todo.push_back(n);
                }
            }
        }
        ++s.pieces;
    }
    std::vector<char> seen(m.n_halfedges(), 0);
    for (auto h : m.halfedges()) {
        if (!m.is_boundary(h) || seen[h.idx()]) continue;
        ++s.border_loops;
        for (auto g = h; !seen[g.idx()]; g = m.next_halfedge_handle(g)) seen[g.idx()] = 1;
    }
    return s;
}

// The target mode's fixture on the flat grid or on a closed sphere of radius 0.5 about the origin.
struct TargetCase {
    const char* name;
    bool closed;
};
void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.name; }

class OnTarget : public TargetMode, public ::testing::WithParamInterface<TargetCase> {
protected:
    void SetUp() override {
        TargetMode::SetUp();
        if (HasFatalFailure() || !GetParam().closed) return;
        fill_target(core->meshTgt_, make_icosphere(0.5f, 5));
        core->drawer_.mark_meshes_changed();
        mode.reset();
    }
};

// A placement that fails after paint (here Ctrl-drags that scale the target map, run at one display,
// over a footprint whose centre is cut out, so that the map finds no target patch) leaves no stitch of
// the placement before: the map and the fit have rewritten the target patch's records, and Enter
// merged that stitch into a broken mesh (a detached piece, or borders on a closed target). Enter now
// commits nothing and says why; the next placement that succeeds paints again there, and its commit
// is one piece with the target's borders.
TEST_P(OnTarget, AFailedPlacementLeavesNothingToCommitAndTheNextPaintsAgain) {
    MeshTgt& tgt = core->meshTgt_;
    const Shape target = shape_of(tgt);
    const std::size_t vertices = tgt.n_vertices(), faces = tgt.n_faces();
    pick_at(Vector3d(0.0, 0.0, 0.0));
    ASSERT_TRUE(mode.fit_ready_);
    paint_patch_centre();
    if (HasFatalFailure()) return;
    ASSERT_EQ(StatePaint::instance().next(), &mode);
    core->state_ = &mode;

    // Each drag across the right half nearly doubles the map's scale.
    const std::vector<Vector4f> covered = core->textureSrc_.data_;
    cut_out_centre();
    std::string out = captured_stdout([&] {
        for (int drag = 0; drag < 3; ++drag) {
            mode.mouse_down(WINDOW_W - 1, WINDOW_H / 2, false, true);
            mode.mouse_move(WINDOW_W / 2, WINDOW_H / 2, false, true);
            mode.mouse_up(false, true);
        }
        mode.update();
    });
    ASSERT_FALSE(mode.fit_ready_) << out;
    const std::vector<std::string> l = output_lines(out);
    ASSERT_GE(l.size(), 4u) << out;
    EXPECT_EQ(l[l.size() - 2], "failed.") << out;
    // The line names the way out; every pick fails alike until the footprint holds the seed again.
    EXPECT_EQ(l[l.size() - 4], LEAVES_OUT_THE_SEED) << out;
    out = pick_at(Vector3d(0.05, 0.03, 0.0));
    const std::vector<std::string> repick = output_lines(out);
    ASSERT_GE(repick.size(), 4u) << out;
    EXPECT_EQ(repick[repick.size() - 4], LEAVES_OUT_THE_SEED) << out;
    EXPECT_EQ(core->stitchMesh_.n_vertices(), 0u);
    int stale = 0;
    for (auto v : core->meshSrc_.vertices()) stale += core->meshSrc_.data(v).stitch_index_ != -1;
    for (auto v : tgt.vertices()) stale += tgt.data(v).stitch_index_ != -1;
    EXPECT_EQ(stale, 0);
    EXPECT_EQ(captured_stdout([&] { mode.key(13); }),
              "Nothing to commit: the last placement of the patch failed, so there is no stitch; place it again.\n");
    const Shape after = shape_of(tgt);
    ASSERT_EQ(tgt.n_vertices(), vertices) << "committed " << after.pieces << " pieces with " << after.border_loops
                                          << " border loops";
    EXPECT_EQ(tgt.n_faces(), faces);

    // The footprint whole again (as a new lasso gives it), Ctrl-drags to the right, each a quarter of
    // the window (the scale halves), bring the map back near its first scale; a new pick.
    core->textureSrc_.data_ = covered;
    const float shrunk = tgt.uv_scale_;
    for (int drag = 0; drag < 3; ++drag) {
        mode.mouse_down(WINDOW_W / 2, WINDOW_H / 2, false, true);
        mode.mouse_move(WINDOW_W / 2 + WINDOW_W / 4, WINDOW_H / 2, false, true);
        mode.mouse_up(false, true);
    }
    ASSERT_LT(tgt.uv_scale_, 0.2f * shrunk);
    out = pick_at(Vector3d(0.05, 0.03, 0.0));
    EXPECT_NE(out.find("Start StateParamTgt::step3_render_paramed...done!("), std::string::npos) << out;
    const std::vector<std::string> again = output_lines(out);
    ASSERT_GE(again.size(), 2u) << out;
    EXPECT_EQ(again[again.size() - 2], "succeed!") << out;
    ASSERT_GT(core->stitchMesh_.n_vertices(), 0u);
    out = captured_stdout([&] { mode.key(13); });
    EXPECT_NE(out.find("vertices: " + std::to_string(tgt.n_vertices())), std::string::npos) << out;
    EXPECT_NE(tgt.n_vertices(), vertices);
    const Shape committed = shape_of(tgt);
    EXPECT_EQ(committed.pieces, target.pieces);
    EXPECT_EQ(committed.border_loops, target.border_loops);
}

INSTANTIATE_TEST_SUITE_P(Targets, OnTarget,
                         ::testing::Values(TargetCase{"flat_grid", false}, TargetCase{"closed_sphere", true}),
                         [](const ::testing::TestParamInfo<TargetCase>& p) { return std::string(p.param.name); });

// A drag and Space with no frame in between: Space runs the pending update first, so the painting
// mode opens on the dragged placement (the textures and the re-run stitch are there), not on the one
// before it; Enter commits what is shown, and runs no pending update of the mode it is not in.
TEST_F(TargetMode, SpaceRightAfterADragHandsOverTheDraggedPlacement) {
    const Vector3d first(-0.1, 0.0, 0.0), dragged(0.1, 0.05, 0.0);
    pick_at(first);
    ASSERT_TRUE(mode.fit_ready_);
    paint_patch_centre();
    if (HasFatalFailure()) return;
    StatePaint& paint = StatePaint::instance();
    captured_stdout([&] { handle_key(' '); });
    ASSERT_EQ(core->state_, &mode);

    const std::array<int, 2> a = window_of(first), b = window_of(dragged);
    std::string out = captured_stdout([&] {
        mode.mouse_down(a[0], a[1], false, false);
        mode.mouse_move(b[0], b[1], false, false);
        mode.mouse_up(false, false);
        handle_key(' ');
    });
    ASSERT_EQ(core->state_, &paint) << out;
    EXPECT_FALSE(mode.dirty_);
    // The source texture's covered texels hold the deformed patch about the dragged point.
    Vector3f sum;
    int covered = 0;
    for (const Vector4f& t : core->textureSrc_.data_)
        if (t[3] > 0.5f) {
            sum += Vector3f(t[0], t[1], t[2]);
            ++covered;
        }
    ASSERT_GT(covered, 0);
    const Vector3f shown = sum / float(covered);
    EXPECT_NEAR(shown[0], dragged[0], 0.01);
    EXPECT_NEAR(shown[1], dragged[1], 0.01);
    EXPECT_NEAR(pasted_centre()[0], dragged[0], 0.01);
    EXPECT_NEAR(pasted_centre()[1], dragged[1], 0.01);
    ASSERT_GT(core->stitchMesh_.n_vertices(), 0u);

    // Input that reached the target mode while painting (none does through the handlers) is not run
    // by the commit: what is committed is what the painting mode shows.
    std::vector<Vector3f> pasted;
    for (int v : core->meshSrc_.patch_.vertices_) {
        const auto& d = core->meshSrc_.data(MeshSrc::VertexHandle(v));
        if (d.paint_value_ >= 0.0f && d.stitch_index_ < 0) pasted.push_back(d.pasted_point_);
    }
    ASSERT_FALSE(pasted.empty());
    mode.mouse_down(a[0], a[1], false, false);
    mode.mouse_up(false, false);
    ASSERT_TRUE(mode.dirty_);
    out = captured_stdout([&] { handle_key(13); });
    ASSERT_EQ(core->state_, &mode) << out;
    EXPECT_EQ(out.find("ParamTgt"), std::string::npos) << out;
    // Every kept source vertex that a face uses is in the new mesh at its pasted position.
    const MeshTgt& tgt = core->meshTgt_;
    std::size_t found = 0;
    for (const Vector3f& p : pasted) {
        bool in = false;
        for (auto v : tgt.vertices()) in = in || tgt.point(v) == p;
        found += in;
    }
    EXPECT_GT(found, pasted.size() * 9 / 10);
}

}  // namespace
