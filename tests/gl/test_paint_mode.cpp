// The painting mode against a real context: flat grid patches of the source (left view) and the target
// (right view) over the shared parameter square, rendered into Core's textures as Space in the target
// mode leaves them. Picks paint and erase disks, the cursor circle, the radius, the update the Drawer
// runs, the correction's colour from the pending stroke, the switches, reset, Space both ways and the
// commit on Enter.
#include <gtest/gtest.h>

#include <RAVLO/GLUtil.h>

#include <array>
#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "CoreGLTest.h"
#include "OutputCapture.h"
#include "PaintFixture.h"
#include "RecordingDialogs.h"
#include "app/Core.h"
#include "app/Drawer.h"
#include "cage/StateParamSrc.h"
#include "cage/StateParamTgt.h"
#include "paint/StatePaint.h"
#include "platform/Dialogs.h"

using namespace RAVLO;
using namespace paint_fixture;

namespace {

const int WINDOW_W = 400, WINDOW_H = 300;
const int N = CORE_TEST_PARAMSPACE_REZ;
// What an update prints before "failed." when the paint takes no face of the source patch.
const char* const NOTHING_KEPT =
    "The paint keeps no face of the source patch: paint over more of the patch, or take a larger brush (Up).";
// What Enter says while nothing is painted since the last reset, in this mode and in the target mode
// before a pick.
const char* const NOTHING_PAINTED =
    "Nothing to commit: nothing is painted yet; drag over either patch to paint the part to keep.\n";
const char* const NOTHING_PAINTED_UNPLACED =
    "Nothing to commit: nothing is painted yet; pick the place on the target, then Space goes on to painting.\n";

// Window position (y from the top) of the surface point over parameter point uv, in the source (left)
// or target (right) view under its default camera. Both grids lie in the plane z = 0.
std::array<int, 2> window_of(const V2& uv, bool target) {
    const V2 w = world(uv);
    return view_window_position(Vector3d(w[0], w[1], 0.0), target);
}

// The texels of an RGB8 texture as the GPU holds them, three bytes each, rows from the bottom.
std::vector<unsigned char> gpu_texels(const TextureObject& t) {
    std::vector<unsigned char> data(std::size_t(t.width_) * std::size_t(t.height_) * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    t.bind();
    glGetTexImage(t.target_, 0, GL_RGB, GL_UNSIGNED_BYTE, data.data());
    t.unbind();
    return data;
}
std::array<int, 3> texel(const std::vector<unsigned char>& texels, int x, int y) {
    const unsigned char* t = &texels[(std::size_t(y) * N + x) * 3];
    return {t[0], t[1], t[2]};
}
std::array<int, 3> texel_at(const std::vector<unsigned char>& texels, const V2& uv) {
    return texel(texels, std::min(N - 1, int(uv[0] * N)), std::min(N - 1, int(uv[1] * N)));
}
// The darkest blue among the 3 x 3 texels about uv.
int darkest_blue_near(const std::vector<unsigned char>& texels, const V2& uv) {
    const int x = int(uv[0] * N), y = int(uv[1] * N);
    int darkest = 255;
    for (int j = y - 1; j <= y + 1; ++j)
        for (int i = x - 1; i <= x + 1; ++i) darkest = std::min(darkest, texel(texels, i, j)[2]);
    return darkest;
}
// The erase colour (0, 0.25, 0.5) in 8 bits, either rounding of the halves.
bool is_erase_colour(const std::array<int, 3>& t) {
    return t[0] == 0 && (t[1] == 63 || t[1] == 64) && (t[2] == 127 || t[2] == 128);
}

void clear_switches() {
    g_dbg_without_derivatives = g_dbg_without_roi_correction = g_dbg_test_membrane = g_dbg_solution_output = false;
}

class PaintMode : public CoreGLTest {
protected:
    StatePaint& mode = StatePaint::instance();
    RecordingDialogs dialogs;
    Grid grid;

    void SetUp() override {
        CoreGLTest::SetUp();
        if (HasFatalFailure()) return;
        default_views(WINDOW_W, WINDOW_H);
        platform::set_dialog_backend(&dialogs);
        clear_switches();
        build(grid);
    }
    void TearDown() override {
        platform::set_dialog_backend(nullptr);
        clear_switches();
        mode.reset();
        mode.mode_ = StatePaint::MODE_IDLE;
        mode.radius_ = 0.1f;
        StateParamTgt::instance().reset();
        StateParamSrc::instance().reset();
        core->state_ = &StateParamSrc::instance();
        core->meshSrc_.clear();
        core->meshTgt_.clear();
        core->drawer_.mark_meshes_changed();
        CoreGLTest::TearDown();
    }

    // Both patches from the grid (the target's own patch as target_grid says), the two position
    // textures rendered, the painting mode current with nothing painted.
    void build(const Grid& source_grid, const Grid* target_grid = nullptr) {
        make_source(core->meshSrc_, source_grid);
        make_target(core->meshTgt_, target_grid ? *target_grid : source_grid);
        core->drawer_.mark_meshes_changed();
        bool rendered = false;
        const std::string out = captured_stdout([&] { rendered = StateParamTgt::instance().step3_render_paramed(); });
        ASSERT_TRUE(rendered) << out;
        mode.reset();
        mode.mode_ = StatePaint::MODE_IDLE;
        mode.radius_ = 0.1f;
        core->state_ = &mode;
    }

    // A press (Shift: erase) and release over the parameter point uv of either view.
    void click(const V2& uv, bool target, bool shift = false) {
        const std::array<int, 2> w = window_of(uv, target);
        mode.mouse_down(w[0], w[1], shift, false);
        mode.mouse_up(false, false);
    }
    std::string update() {
        return captured_stdout([&] { mode.update(); });
    }
    // Red of the paint texture's CPU copy at uv, after checking that it is what the GPU holds.
    float red(const V2& uv) {
        const std::vector<V3> copy = core->texturePaint_.data_;
        core->texturePaint_.copy_gpu2cpu();
        EXPECT_EQ(core->texturePaint_.data_, copy) << "the CPU copy lags the paint texture";
        return core->texturePaint_.sample(uv, false)[0];
    }
};

// Distances of a face's corners from a point of the parameter square.
template <class Mesh>
void corner_distances(const Mesh& m, OpenMesh::FaceHandle f, const V2& c, float& nearest, float& farthest) {
    nearest = 1e9f;
    farthest = 0.0f;
    for (auto v : m.fv_range(f)) {
        const float r = length(m.data(v).uv_ - c);
        nearest = std::min(nearest, r);
        farthest = std::max(farthest, r);
    }
}

// A press paints the disk at the picked parameter point (either view), the update the Drawer runs
// takes the painted source faces over and removes the target faces under them, Shift erases.
TEST_F(PaintMode, PaintsAndErasesDisksAndTheUpdateKeepsTheFacesUnderThem) {
    const V2 centre(0.5f, 0.5f);
    const std::array<int, 2> w = window_of(centre, true);
    mode.mouse_down(w[0], w[1], false, false);
    EXPECT_EQ(mode.mode_, StatePaint::MODE_PAINT);
    EXPECT_TRUE(mode.dirty_);
    EXPECT_EQ(red(centre), 1.0f);
    EXPECT_EQ(red(centre + V2(0.09f, 0.0f)), 1.0f);
    EXPECT_EQ(red(centre + V2(0.0f, -0.09f)), 1.0f);
    EXPECT_EQ(red(centre + V2(0.12f, 0.0f)), 0.0f);
    EXPECT_EQ(red(centre + V2(-0.12f, 0.0f)), 0.0f);
    mode.mouse_up(false, false);
    EXPECT_EQ(mode.mode_, StatePaint::MODE_IDLE);

    WindowStandIn window(WINDOW_W, WINDOW_H);
    window.bind();
    const std::string out = captured_stdout([&] { core->drawer_.draw(); });
    window.unbind();
    EXPECT_FALSE(mode.dirty_);
    EXPECT_FALSE(has_gl_problem_line(out)) << out;
    // Both patches show the paint: orange over the disk, the erase blue beside it, not the grid. (A
    // second frame: the update's drawing into textures leaves framebuffer 0 bound behind it.)
    window.bind();
    core->drawer_.draw();
    window.unbind();
    for (bool target : {false, true}) {
        const std::array<int, 2> in = window_of(centre, target), beside = window_of(V2(0.8f, 0.8f), target);
        const std::array<int, 3> p = window.pixel(in[0], WINDOW_H - 1 - in[1]);
        const std::array<int, 3> q = window.pixel(beside[0], WINDOW_H - 1 - beside[1]);
        EXPECT_TRUE(p[0] > 200 && p[1] > 100 && p[2] < p[0] - 100) << p[0] << " " << p[1] << " " << p[2];
        EXPECT_TRUE(q[2] > q[0] + 80 && q[2] > q[1]) << q[0] << " " << q[1] << " " << q[2];
    }
    const std::vector<std::string> l = output_lines(out);
    ASSERT_GE(l.size(), 2u) << out;
    EXPECT_EQ(l[l.size() - 2], "succeed!") << out;
    EXPECT_TRUE(std::regex_match(l.back(), std::regex(R"(\[Paint \| render_paint:.*%, modify_paint:.*%, )"
                                                      R"(extract_paintBoundary:.*%, compute_offset:.*%, )"
                                                      R"(stitch:.*%, total:.*msec\])")))
        << l.back();
    for (int i = Drawer::LIST_PAPER_X; i <= Drawer::LIST_PAPER_Z; ++i) EXPECT_TRUE(core->drawer_.lists_[i].dirty_);

    const MeshSrc& src = core->meshSrc_;
    const MeshTgt& tgt = core->meshTgt_;
    int kept_src = 0, kept_tgt = 0;
    for (int f : src.patch_.faces_) {
        float nearest, farthest;
        corner_distances(src, MeshSrc::FaceHandle(f), centre, nearest, farthest);
        const bool kept = src.data(MeshSrc::FaceHandle(f)).kept_;
        kept_src += kept;
        if (farthest < 0.085f) { EXPECT_TRUE(kept) << "source face " << f; }
        if (nearest > 0.11f) { EXPECT_FALSE(kept) << "source face " << f; }
    }
    for (int f : tgt.patch_.faces_) {
        float nearest, farthest;
        corner_distances(tgt, MeshTgt::FaceHandle(f), centre, nearest, farthest);
        const bool kept = tgt.data(MeshTgt::FaceHandle(f)).kept_;
        kept_tgt += kept;
        if (farthest < 0.09f) { EXPECT_FALSE(kept) << "target face " << f; }
        if (nearest > 0.11f) { EXPECT_TRUE(kept) << "target face " << f; }
    }
    EXPECT_GT(kept_src, 0);
    EXPECT_GT(kept_tgt, 0);
    ASSERT_EQ(mode.paintBoundary_.size(), 1u);
    EXPECT_GT(core->stitchMesh_.n_faces(), 0u);

    // The source view paints at its own parameter point.
    const V2 right(0.75f, 0.5f);
    click(right, false);
    EXPECT_EQ(red(right), 1.0f);
    EXPECT_EQ(red(V2(0.5f, 0.5f)), 1.0f);
    update();
    EXPECT_EQ(mode.paintBoundary_.size(), 2u);  // two disks apart: two loops

    // Shift erases with a wide disk: nothing is taken over any more, and no stitch is left.
    mode.radius_ = 0.5f;
    click(centre, true, true);
    EXPECT_EQ(red(centre), 0.0f);
    EXPECT_EQ(red(right), 0.0f);
    const std::string said = update();
    const std::vector<std::string> erased = output_lines(said);
    ASSERT_GE(erased.size(), 2u);
    EXPECT_EQ(erased[erased.size() - 2], "failed.");
    EXPECT_TRUE(erased.size() >= 3 && erased[erased.size() - 3] == NOTHING_KEPT) << said;
    for (int f : src.patch_.faces_) EXPECT_FALSE(src.data(MeshSrc::FaceHandle(f)).kept_);
    for (int f : tgt.patch_.faces_) EXPECT_TRUE(tgt.data(MeshTgt::FaceHandle(f)).kept_);
    EXPECT_TRUE(mode.paintBoundary_.empty());
    EXPECT_EQ(core->stitchMesh_.n_vertices(), 0u);
}

// With the highlight toggle on, the source view shows the paint boundary loops in cyan; off, none.
TEST_F(PaintMode, TheSourceOverlayDrawsTheLoopsWhileHighlighted) {
    mode.radius_ = 0.2f;
    click(V2(0.5f, 0.5f), true);
    update();
    ASSERT_EQ(mode.paintBoundary_.size(), 1u);
    Drawer& d = core->drawer_;
    auto cyan_pixels = [&](bool highlight) {
        d.show_[Drawer::SHOW_HIGHLIGHT] = highlight;
        WindowStandIn window(WINDOW_W, WINDOW_H);
        window.bind();
        d.draw();
        window.unbind();
        const std::vector<unsigned char> px = window.pixels();
        int left = 0, right = 0;
        for (int y = 0; y < WINDOW_H; ++y)
            for (int x = 0; x < WINDOW_W; ++x) {
                const unsigned char* p = &px[(std::size_t(y) * WINDOW_W + x) * 4];
                if (p[0] < 30 && p[1] > 225 && p[2] > 225) (x < WINDOW_W / 2 ? left : right)++;
            }
        EXPECT_EQ(right, 0);
        return left;
    };
    const bool saved = d.show_[Drawer::SHOW_HIGHLIGHT];
    EXPECT_GT(cyan_pixels(true), 100);
    EXPECT_EQ(cyan_pixels(false), 0);
    d.show_[Drawer::SHOW_HIGHLIGHT] = saved;
}

// Passive motion draws the cursor circle into the cursor texture only; the paint texture never shows it.
TEST_F(PaintMode, MotionDrawsTheCursorCircleOverACopyOfThePaint) {
    mode.radius_ = 0.2f;
    click(V2(0.3f, 0.3f), true);  // some paint for the copy to carry
    const std::array<int, 2> w = window_of(V2(0.6f, 0.5f), true);
    mode.dirty_ = false;
    mode.mouse_move(w[0], w[1], false, false);
    EXPECT_FALSE(mode.dirty_);  // no button held: no paint

    const std::vector<unsigned char> cursor = gpu_texels(mode.texture_cursor_);
    const std::vector<unsigned char> paint = gpu_texels(core->texturePaint_);
    // On the circle (0.2 from its centre) the cursor is darkened by half; elsewhere it is the paint.
    for (const V2& on : {V2(0.8f, 0.5f), V2(0.6f, 0.7f), V2(0.4f, 0.5f)}) {
        EXPECT_LT(darkest_blue_near(cursor, on), 100) << on[0] << ", " << on[1];
        EXPECT_GE(darkest_blue_near(paint, on), 127) << "the paint shows the circle";
    }
    for (const V2& off : {V2(0.6f, 0.5f), V2(0.3f, 0.3f), V2(0.95f, 0.95f)})
        EXPECT_EQ(texel_at(cursor, off), texel_at(paint, off)) << off[0] << ", " << off[1];
    EXPECT_EQ(texel_at(paint, V2(0.3f, 0.3f))[0], 255);
}

// Faces outside either patch and the background: no paint, no pending update, no cursor change.
TEST_F(PaintMode, PickingOutsideThePatchesChangesNothing) {
    Grid target = grid;
    target.outside = [](int i, int) { return i < 6; };  // the left columns are not in the target patch
    build(grid, &target);
    click(V2(0.5f, 0.5f), false);  // a cursor to compare with
    mode.dirty_ = false;
    const std::vector<V3> paint = core->texturePaint_.data_;
    const std::vector<unsigned char> cursor = gpu_texels(mode.texture_cursor_);

    click(V2(0.15f, 0.5f), true);   // a target face outside the patch
    click(V2(0.5f, -2.0f), true);   // the background of the target view
    click(V2(0.5f, 3.0f), false);   // above the source view
    EXPECT_FALSE(mode.dirty_);
    EXPECT_EQ(red(V2(0.15f, 0.5f)), 0.0f);
    EXPECT_EQ(core->texturePaint_.data_, paint);
    EXPECT_EQ(gpu_texels(mode.texture_cursor_), cursor);
    // The same place in the source view is in the source patch.
    click(V2(0.15f, 0.5f), false);
    EXPECT_EQ(red(V2(0.15f, 0.5f)), 1.0f);
}

// The radius steps by 0.02 within [0.02, 0.5]; the wheel paints at its position while a button is
// held, the arrow keys never paint.
TEST_F(PaintMode, TheRadiusStepsWithinItsRangeAndOnlyTheWheelPaints) {
    struct Steps {
        int wheel;  // steps up (positive) or down
        int keys;   // Up (positive) or Down presses
        float expected;
    };
    for (const Steps& s : {Steps{20, 0, 0.5f}, Steps{26, 0, 0.5f}, Steps{-4, 0, 0.02f}, Steps{-9, 0, 0.02f},
                           Steps{0, 3, 0.16f}, Steps{0, -2, 0.06f}, Steps{0, 30, 0.5f}, Steps{0, -30, 0.02f},
                           Steps{30, -1, 0.48f}}) {
        mode.radius_ = 0.1f;
        for (int i = 0; i < std::abs(s.wheel); ++i) mode.mouse_wheel(s.wheel > 0 ? 1 : -1, 0, 0);
        for (int i = 0; i < std::abs(s.keys); ++i) mode.special_key(s.keys > 0 ? KEY_UP : KEY_DOWN);
        EXPECT_NEAR(mode.radius_, s.expected, 1e-6f) << s.wheel << " wheel, " << s.keys << " keys";
    }
    mode.radius_ = 0.1f;
    mode.special_key(KEY_LEFT);
    EXPECT_EQ(mode.radius_, 0.1f);

    EXPECT_FALSE(mode.dirty_);  // the wheel moved over the background only
    mode.mode_ = StatePaint::MODE_PAINT;  // a button held
    mode.special_key(KEY_UP);
    EXPECT_FALSE(mode.dirty_);
    EXPECT_EQ(red(V2(0.5f, 0.5f)), 0.0f);
    const std::array<int, 2> w = window_of(V2(0.5f, 0.5f), true);
    mode.mouse_wheel(1, w[0], w[1]);
    EXPECT_TRUE(mode.dirty_);
    EXPECT_EQ(red(V2(0.5f, 0.5f)), 1.0f);
    EXPECT_EQ(red(V2(0.62f, 0.5f)), 1.0f);  // at radius 0.14
}

// Reset erases the paint texture to the erase colour and clears what the update built.
TEST_F(PaintMode, ResetErasesThePaintAndWhatTheUpdateBuilt) {
    mode.radius_ = 0.2f;
    click(V2(0.5f, 0.5f), true);
    update();
    ASSERT_FALSE(mode.paintBoundary_.empty());
    ASSERT_GT(core->stitchMesh_.n_vertices(), 0u);
    mode.dirty_ = true;
    mode.reset();
    EXPECT_FALSE(mode.dirty_);
    EXPECT_EQ(mode.radius_, 0.2f);
    const std::vector<unsigned char> paint = gpu_texels(core->texturePaint_);
    for (std::size_t i = 0; i < paint.size(); i += 3)
        ASSERT_TRUE(is_erase_colour({paint[i], paint[i + 1], paint[i + 2]})) << "texel " << i / 3;
    for (const V3& t : core->texturePaint_.data_) ASSERT_EQ(t[0], 0.0f);
    EXPECT_TRUE(mode.paintBoundary_.empty());
    EXPECT_EQ(core->stitchMesh_.n_vertices(), 0u);
    for (auto f : core->meshSrc_.faces()) EXPECT_FALSE(core->meshSrc_.data(f).kept_);

    mode.dirty_ = true;
    update();
    EXPECT_TRUE(mode.paintBoundary_.empty());
}

// The correction takes the colour of the stroke that made the update pending. A quick click (the
// release comes before the display) fills the fold-over it cuts with paint, and a switch key that
// reruns the pipeline with no stroke pending corrects nothing: neither wipes paint just put down.
TEST_F(PaintMode, TheCorrectionFollowsThePendingStrokeNotTheButton) {
    // A fold-over from u 0.55 to 0.7 about v 0.5, cut by a disk of radius 0.1 at (0.5, 0.5).
    MeshSrc& src = core->meshSrc_;
    auto fold = [&] {
        for (int f : src.patch_.faces_) {
            V2 c;
            for (auto v : src.fv_range(MeshSrc::FaceHandle(f))) c += src.data(v).uv_ / 3.0f;
            src.data(MeshSrc::FaceHandle(f)).reversed_ = c[0] > 0.55f && c[0] < 0.7f && std::abs(c[1] - 0.5f) < 0.05f;
        }
    };
    fold();
    const V2 inside(0.57f, 0.5f), beyond(0.66f, 0.5f);  // in the fold, inside and outside the disk

    click(V2(0.5f, 0.5f), true);
    EXPECT_EQ(red(beyond), 0.0f);
    update();
    EXPECT_EQ(red(inside), 1.0f);
    EXPECT_EQ(red(beyond), 1.0f);  // the whole fold taken with the paint

    // Without the correction the stroke leaves the fold cut; turning it back on reruns the pipeline
    // with nothing pending.
    mode.reset();
    g_dbg_without_roi_correction = true;
    click(V2(0.5f, 0.5f), true);
    update();
    EXPECT_EQ(red(inside), 1.0f);
    EXPECT_EQ(red(beyond), 0.0f);
    mode.key('X');
    ASSERT_FALSE(g_dbg_without_roi_correction);
    EXPECT_TRUE(mode.dirty_);
    const std::string out = update();
    EXPECT_NE(out.find("succeed!"), std::string::npos) << out;
    EXPECT_EQ(red(inside), 1.0f);
    EXPECT_EQ(red(beyond), 0.0f);

    // An erase stroke fills the fold it cuts with the erase colour.
    mode.reset();
    mode.radius_ = 0.3f;
    click(V2(0.5f, 0.5f), true);
    update();
    mode.radius_ = 0.1f;
    click(V2(0.76f, 0.5f), true, true);  // erases up to u 0.66: cuts the fold
    EXPECT_EQ(red(inside), 1.0f);
    update();
    EXPECT_EQ(red(inside), 0.0f);
    EXPECT_EQ(red(V2(0.5f, 0.5f)), 1.0f);
}

// Each switch key flips its switch, says the new state in a message box and reruns the pipeline.
TEST_F(PaintMode, SwitchKeysFlipTheirSwitchAndSaySo) {
    struct Case {
        char upper, lower;
        bool* value;
        const char *on, *off;
    };
    const Case cases[] = {
        {'Z', 'z', &g_dbg_without_derivatives, "Without derivatives.", "With derivatives."},
        {'X', 'x', &g_dbg_without_roi_correction, "Without ROI correction.", "With ROI correction."},
        {'C', 'c', &g_dbg_test_membrane, "Membrane testing mode.", "Normal mode."},
        {'V', 'v', &g_dbg_solution_output, "Solution output enabled.", "Solution output disabled."},
    };
    for (const Case& c : cases) {
        dialogs.boxes.clear();
        mode.dirty_ = false;
        mode.key(c.upper);
        EXPECT_TRUE(*c.value) << c.upper;
        EXPECT_TRUE(mode.dirty_) << c.upper;
        mode.key(c.lower);
        EXPECT_FALSE(*c.value) << c.lower;
        ASSERT_EQ(dialogs.boxes.size(), 2u) << c.upper;
        EXPECT_EQ(dialogs.boxes[0].text, c.on);
        EXPECT_EQ(dialogs.boxes[1].text, c.off);
        for (const auto& box : dialogs.boxes) {
            EXPECT_EQ(box.caption, "Morvane");
            EXPECT_EQ(box.buttons, platform::Buttons::OK);
        }
    }
    dialogs.boxes.clear();
    mode.dirty_ = false;
    for (char k : {'q', 'A', ' ', '1'}) mode.key(k);
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_FALSE(mode.dirty_);
    EXPECT_EQ(mode.name(), "Painting Mode");
}

// Space leaves for the target mode keeping the paint, after running the update of a stroke the
// display has not run yet (the target mode takes over its stitch); Space there comes back with the
// paint in the cursor texture; Backspace resets every mode.
TEST_F(PaintMode, SpaceGoesBackAndForthAndBackspaceResets) {
    click(V2(0.3f, 0.5f), true);
    update();
    click(V2(0.7f, 0.5f), true);
    ASSERT_TRUE(mode.dirty_);
    core->drawer_.lists_[Drawer::LIST_SRC_FACES].dirty_ = false;
    StateParamTgt& target = StateParamTgt::instance();
    const std::string out = captured_stdout([&] { EXPECT_EQ(mode.next(), &target); });
    EXPECT_NE(out.find("succeed!"), std::string::npos) << out;
    EXPECT_FALSE(mode.dirty_);
    EXPECT_EQ(mode.paintBoundary_.size(), 2u);  // both disks
    EXPECT_GT(core->stitchMesh_.n_vertices(), 0u);
    EXPECT_TRUE(core->drawer_.lists_[Drawer::LIST_SRC_FACES].dirty_);
    EXPECT_EQ(red(V2(0.7f, 0.5f)), 1.0f);

    // The cursor still shows a circle from the last motion; Space in the target mode brings the paint
    // over without one.
    target.fit_ready_ = true;
    core->state_ = &target;
    State* back = nullptr;
    captured_stdout([&] { back = target.next(); });
    EXPECT_EQ(back, &mode);
    EXPECT_EQ(gpu_texels(mode.texture_cursor_), gpu_texels(core->texturePaint_));
    core->state_ = &mode;

    mode.key(8);
    EXPECT_EQ(core->state_, &StateParamSrc::instance());
    EXPECT_EQ(red(V2(0.7f, 0.5f)), 0.0f);
    EXPECT_TRUE(mode.paintBoundary_.empty());
    EXPECT_EQ(core->stitchMesh_.n_vertices(), 0u);
}


// A patch every face of which touches its border (2 x 2 quads): no brush keeps a face, the largest
// painting the whole square neither, and the line says so and what helps instead of a larger brush.
TEST_F(PaintMode, APatchWhoseEveryFaceTouchesItsBorderSaysNoPaintCanKeepAFace) {
    Grid coarse = grid;
    coarse.cells = 2;
    build(coarse, &grid);
    mode.radius_ = StatePaint::RADIUS_MAX;
    click(V2(0.5f, 0.5f), true);
    const std::string said = update();
    const std::vector<std::string> l = output_lines(said);
    ASSERT_GE(l.size(), 3u);
    EXPECT_EQ(l[l.size() - 2], "failed.");
    EXPECT_EQ(l[l.size() - 3],
              "The paint keeps no face of the source patch, and no paint can: every face of the patch touches its "
              "border, which the paint never takes; lasso a larger patch, or use a finer source mesh.")
        << said;
    EXPECT_EQ(said.find("larger brush"), std::string::npos) << said;
    EXPECT_EQ(captured_stdout([&] { mode.key(13); }),
              "Nothing to commit: no paint keeps a face of this source patch: every face of it touches its border; "
              "lasso a larger patch, or use a finer source mesh.\n");
}

}  // namespace

// The parameter-space views over the painted disk: the patches, the paint mask, the kept faces of
// each side and the stitch between them, each at its place in the unit square, with the axes.
class PaperViews : public PaintMode {
protected:
    static const int W = 240, H = 240;
    std::vector<unsigned char> pixels_;

    void TearDown() override {
        core->drawer_.paper_drawMode = 0;
        PaintMode::TearDown();
    }
    void draw_view(int view) {
        Drawer& d = core->drawer_;
        d.paper_drawMode = view;
        d.resize(W, H);
        WindowStandIn window(W, H);
        window.bind();
        const std::string out = captured_stdout([&] { d.draw(); });
        window.unbind();
        EXPECT_FALSE(has_gl_problem_line(out)) << out;
        pixels_ = window.pixels();
    }
    // The pixels within 3 of the one over uv (the square seen from (0.5, 0.5, 3) under 30 degrees)
    // whose colour is within 3 of colour (0 to 1).
    int count_near(const V2& uv, const double colour[3]) const {
        const double half = 3.0 * std::tan(15.0 * M_PI / 180.0);
        const int x = int(std::lround(W / 2 + (uv[0] - 0.5) / half * (W / 2)));
        const int y = int(std::lround(H / 2 + (uv[1] - 0.5) / half * (H / 2)));
        int n = 0;
        for (int j = y - 3; j <= y + 3; ++j)
            for (int i = x - 3; i <= x + 3; ++i) {
                const unsigned char* p = &pixels_[(std::size_t(j) * W + i) * 4];
                bool same = true;
                for (int c = 0; c < 3; ++c) same = same && std::abs(int(p[c]) - int(std::lround(colour[c] * 255))) <= 3;
                n += same;
            }
        return n;
    }
};

TEST_F(PaperViews, ShowThePatchesThePaintTheKeptFacesAndTheStitchInTheSquare) {
    click(V2(0.5f, 0.5f), true);
    update();
    ASSERT_GT(core->stitchMesh_.n_faces(), 0u);
    const double paint[3] = {1.0, 0.75, 0.0}, erase[3] = {0.0, 0.25, 0.5};
    const double red[3] = {1.0, 0.0, 0.0}, green[3] = {0.0, 1.0, 0.0};
    const V2 centre(0.5f, 0.5f), far(0.85f, 0.85f), ring(0.6f, 0.5f), outside(0.02f, 0.5f);
    struct View {
        int mode;
        const double* colour;
        int at_centre, at_far, at_ring, outside;  // 1: the colour shows there, 0: it does not
    };
    for (const View& v : {View{1, Drawer::COLOR_SRC, 1, 1, 1, 0}, View{2, Drawer::COLOR_TGT, 1, 1, 1, 0},
                          View{3, paint, 1, 0, -1, 0}, View{3, erase, 0, 1, -1, 1},
                          View{4, Drawer::COLOR_SRC, 1, 0, -1, 0}, View{5, Drawer::COLOR_TGT, 0, 1, -1, 0},
                          View{9, Drawer::COLOR_STITCH, 0, 0, 1, 0}}) {
        draw_view(v.mode);
        const int expected[4] = {v.at_centre, v.at_far, v.at_ring, v.outside};
        const V2 where[4] = {centre, far, ring, outside};
        for (int i = 0; i < 4; ++i) {
            if (expected[i] < 0) continue;
            const int n = count_near(where[i], v.colour);
            if (expected[i]) {
                EXPECT_GT(n, 10) << "view " << v.mode << " at " << where[i][0] << ", " << where[i][1];
            } else {
                EXPECT_EQ(n, 0) << "view " << v.mode << " at " << where[i][0] << ", " << where[i][1];
            }
        }
        EXPECT_GT(count_near(V2(0.5f, 0.0f), red), 10) << "view " << v.mode;
        EXPECT_GT(count_near(V2(0.0f, 0.5f), green), 10) << "view " << v.mode;
    }
}

// Enter commits: a stroke still pending runs first, so its disk is in the new target; the new target
// is one sound sheet with the counts printed; the target mode is current with nothing painted; a
// second Enter has nothing to commit and says what comes first.
TEST_F(PaintMode, EnterRunsThePendingUpdateThenCommitsASoundMesh) {
    // Finer source than target, so a source vertex in the new mesh is told from a target one.
    Grid source = grid, target = grid;
    source.cells = 30;
    build(source, &target);
    click(V2(0.3f, 0.5f), true);
    update();
    const V2 late(0.71f, 0.5f);  // a source vertex (0.05 + 22 x 0.03), between target vertices
    click(late, true);
    ASSERT_TRUE(mode.dirty_);

    const std::string out = captured_stdout([&] { mode.key(13); });
    const std::vector<std::string> l = output_lines(out);
    ASSERT_GE(l.size(), 3u) << out;
    EXPECT_EQ(l[l.size() - 3], "succeed!") << out;
    const MeshTgt& tgt = core->meshTgt_;
    EXPECT_EQ(l.back(), "vertices: " + std::to_string(tgt.n_vertices()) + ", faces: " + std::to_string(tgt.n_faces()));
    EXPECT_EQ(core->state_, &StateParamTgt::instance());

    const MeshCheck c = check_mesh(tgt);
    EXPECT_EQ(c.unreferenced, 0);
    EXPECT_EQ(c.non_finite, 0);
    EXPECT_EQ(c.facing_down, 0);
    EXPECT_EQ(c.boundary_loops, 1);
    EXPECT_EQ(c.euler(), 1);  // still one disk-like sheet
    EXPECT_NEAR(c.area_xy, 1.0, 1e-3);  // the target's square, no overlap, no gap
    for (auto e : tgt.edges()) {
        int faces = 0;
        for (int i = 0; i < 2; ++i) faces += tgt.face_handle(tgt.halfedge_handle(e, i)).is_valid();
        ASSERT_GE(faces, 1);
    }
    bool late_vertex = false;
    const V2 w = world(late);
    for (auto v : tgt.vertices())
        late_vertex = late_vertex || length(tgt.point(v) - V3(w[0], w[1], 0.0f)) < 1e-4f;
    EXPECT_TRUE(late_vertex) << "the pending stroke's disk is not in the commit";
    EXPECT_EQ(core->stitchMesh_.n_vertices(), 0u);
    EXPECT_TRUE(mode.paintBoundary_.empty());
    EXPECT_EQ(red(V2(0.3f, 0.5f)), 0.0f);
    EXPECT_TRUE(tgt.patch_.faces_.empty());

    const std::size_t vertices = tgt.n_vertices();
    EXPECT_EQ(captured_stdout([&] { StateParamTgt::instance().key(10); }), NOTHING_PAINTED_UNPLACED);
    EXPECT_EQ(tgt.n_vertices(), vertices);
}

// Where the source map folds in a Z under the paint, only the sheet the source texture shows (the
// seed's) is pasted: the offset field takes its boundary values from that sheet, and the sheets under
// it, a lift above the flat target, would be pasted that far off it. Every kept face lies on the
// seed's sheet, and every pasted and seam vertex on the target.
TEST_F(PaintMode, WhereTheSourceMapFoldsOnlyTheShownSheetIsPasted) {
    make_z_folded_source(core->meshSrc_, 1.0f);
    make_target(core->meshTgt_, grid);
    core->drawer_.mark_meshes_changed();
    bool rendered = false;
    captured_stdout([&] { rendered = StateParamTgt::instance().step3_render_paramed(); });
    ASSERT_TRUE(rendered);
    mode.reset();
    mode.radius_ = 0.3f;
    mode.mode_ = StatePaint::MODE_PAINT;
    ASSERT_TRUE(mode.render_paint(V2(0.5f, 0.5f)));
    mode.mode_ = StatePaint::MODE_IDLE;
    mode.dirty_ = true;
    mode.pending_stroke_ = PaintStroke::paint;
    const std::string out = update();
    ASSERT_NE(out.find("succeed!"), std::string::npos) << out;
    const MeshSrc& src = core->meshSrc_;
    const StitchMesh& stitch = core->stitchMesh_;
    int kept = 0;
    for (int f : src.patch_.faces_) {
        const MeshSrc::FaceHandle fh(f);
        if (!src.data(fh).kept_) continue;
        ++kept;
        EXPECT_EQ(z_fold_sheet(src, fh), 0) << f;
        for (auto v : src.fv_range(fh)) {
            const int s = src.data(v).stitch_index_;
            const V3 p = s >= 0 ? stitch.point(StitchMesh::VertexHandle(s)) : src.data(v).pasted_point_;
            EXPECT_NEAR(p[2], 0.0f, 1e-3f) << v.idx();
        }
    }
    EXPECT_GT(kept, 20);
    for (auto v : stitch.vertices()) EXPECT_NEAR(stitch.point(v)[2], 0.0f, 1e-3f) << v.idx();
}

// Enter with nothing painted since the mode opened: a motion without a button (the cursor only) and a
// press outside the patches paint nothing, so Enter commits nothing and says to paint; the mode stays.
TEST_F(PaintMode, EnterBeforeAnyPaintSaysToPaint) {
    Grid target = grid;
    target.outside = [](int i, int) { return i < 6; };
    build(grid, &target);
    const std::size_t vertices = core->meshTgt_.n_vertices(), faces = core->meshTgt_.n_faces();
    EXPECT_EQ(captured_stdout([&] { mode.key(13); }), NOTHING_PAINTED);
    const std::array<int, 2> w = window_of(V2(0.5f, 0.5f), false);
    mode.mouse_move(w[0], w[1], false, false);
    click(V2(0.15f, 0.5f), true);
    ASSERT_FALSE(mode.dirty_);
    EXPECT_EQ(captured_stdout([&] { mode.key(10); }), NOTHING_PAINTED);
    EXPECT_EQ(core->meshTgt_.n_vertices(), vertices);
    EXPECT_EQ(core->meshTgt_.n_faces(), faces);
    EXPECT_EQ(core->state_, &mode);
}

// A merge that fails (here a stitch point that is not finite) keeps the target and the painting, and
// says so in one line.
TEST_F(PaintMode, AFailedCommitKeepsTheTarget) {
    click(V2(0.5f, 0.5f), true);
    update();
    ASSERT_GT(core->stitchMesh_.n_vertices(), 0u);
    StitchMesh& stitch = core->stitchMesh_;
    stitch.set_point(*stitch.vertices().begin(), V3(NAN, 0.0f, 0.0f));
    const std::size_t vertices = core->meshTgt_.n_vertices(), faces = core->meshTgt_.n_faces();
    std::string out;
    captured_stderr([&] { out = captured_stdout([&] { mode.key(10); }); });
    EXPECT_EQ(out, "commit failed: the target mesh is kept\n");
    EXPECT_EQ(core->meshTgt_.n_vertices(), vertices);
    EXPECT_EQ(core->meshTgt_.n_faces(), faces);
    EXPECT_FALSE(core->meshTgt_.patch_.faces_.empty());
    EXPECT_EQ(core->state_, &mode);
    EXPECT_EQ(red(V2(0.5f, 0.5f)), 1.0f);
}

// A step that fails before the stitch (here the offset field without its program) drops the stitch
// of the earlier paint: nothing of it stays on screen, and Enter has nothing to commit and says why.
TEST_F(PaintMode, AFailedUpdateLeavesNoEarlierStitch) {
    click(V2(0.4f, 0.5f), true);
    update();
    ASSERT_GT(core->stitchMesh_.n_vertices(), 0u);
    click(V2(0.7f, 0.5f), true);
    mode.program_input_.deinit();
    const std::vector<std::string> l = output_lines(update());
    ASSERT_GE(l.size(), 2u);
    EXPECT_EQ(l[l.size() - 2], "failed.");
    EXPECT_EQ(core->stitchMesh_.n_vertices(), 0u);
    for (auto v : core->meshSrc_.vertices()) ASSERT_EQ(core->meshSrc_.data(v).stitch_index_, -1);
    for (auto v : core->meshTgt_.vertices()) ASSERT_EQ(core->meshTgt_.data(v).stitch_index_, -1);
    const std::size_t vertices = core->meshTgt_.n_vertices();
    EXPECT_EQ(captured_stdout([&] { mode.key(13); }),
              "Nothing to commit: the last update of the paint failed, so there is no stitch.\n");
    EXPECT_EQ(core->meshTgt_.n_vertices(), vertices);
    EXPECT_EQ(core->state_, &mode);
}

// A paint that takes no face of the source patch (the default disk between the vertices of a coarse
// patch, 32 faces) says so at once, after a paint that worked: the line with what helps, "failed.",
// no loops, no stitch and no stitch index of the earlier paint. Enter says it has nothing to commit,
// and the larger brush the line suggests takes faces.
TEST_F(PaintMode, APaintThatKeepsNoFaceSaysSoAndLeavesNothingOfTheEarlierPaint) {
    Grid coarse = grid;
    coarse.cells = 4;
    build(coarse, &grid);
    const V2 centre(0.5f, 0.5f);  // a vertex of the coarse patch
    mode.radius_ = 0.4f;
    click(centre, true);
    ASSERT_EQ(output_lines(update()).rbegin()[1], "succeed!");
    ASSERT_GT(core->stitchMesh_.n_vertices(), 0u);

    // A wide erase and the default disk again, in one update.
    mode.radius_ = 0.5f;
    click(centre, true, true);
    mode.radius_ = 0.1f;
    click(centre, true);
    const std::string said = update();
    const std::vector<std::string> l = output_lines(said);
    ASSERT_GE(l.size(), 2u);
    EXPECT_EQ(l[l.size() - 2], "failed.");
    EXPECT_TRUE(l.size() >= 3 && l[l.size() - 3] == NOTHING_KEPT) << said;
    const MeshSrc& src = core->meshSrc_;
    int painted = 0;
    for (int v : src.patch_.vertices_) painted += src.data(MeshSrc::VertexHandle(v)).paint_value_ > 0.0f;
    EXPECT_EQ(painted, 1);  // the stroke reached the patch
    for (int f : src.patch_.faces_) EXPECT_FALSE(src.data(MeshSrc::FaceHandle(f)).kept_);
    EXPECT_TRUE(mode.paintBoundary_.empty());
    EXPECT_EQ(core->stitchMesh_.n_vertices(), 0u);
    for (auto v : src.vertices()) ASSERT_EQ(src.data(v).stitch_index_, -1);
    for (auto v : core->meshTgt_.vertices()) ASSERT_EQ(core->meshTgt_.data(v).stitch_index_, -1);

    const std::size_t vertices = core->meshTgt_.n_vertices();
    EXPECT_EQ(captured_stdout([&] { mode.key(13); }), "Nothing to commit: the paint keeps no face of the source patch.\n");
    EXPECT_EQ(core->meshTgt_.n_vertices(), vertices);
    EXPECT_EQ(core->state_, &mode);

    for (int i = 0; i < 15; ++i) mode.special_key(KEY_UP);
    click(centre, true);
    const std::string out = update();
    EXPECT_EQ(out.find(NOTHING_KEPT), std::string::npos) << out;
    EXPECT_EQ(output_lines(out).rbegin()[1], "succeed!") << out;
    EXPECT_GT(core->stitchMesh_.n_vertices(), 0u);
}
