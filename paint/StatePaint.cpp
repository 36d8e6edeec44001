#include "paint/StatePaint.h"

#include <algorithm>
#include <iostream>

#include <GL/glew.h>
#include <RAVLO/RenderToTexture.h>

#include "app/Config.h"
#include "app/Core.h"
#include "app/MeshDrawing.h"
#include "app/Window.h"
#include "cage/StateParamTgt.h"
#include "mesh/PatchSteps.h"
#include "paint/OffsetField.h"
#include "paint/PaintBoundary.h"
#include "paint/PaintValues.h"
#include "paint/Stitch.h"
#include "platform/Dialogs.h"

using RAVLO::Vector2f;
using RAVLO::Vector3f;

bool g_dbg_without_derivatives = false;
bool g_dbg_without_roi_correction = false;
bool g_dbg_test_membrane = false;
bool g_dbg_solution_output = false;

const float StatePaint::RADIUS_MIN = 0.02f;
const float StatePaint::RADIUS_MAX = 0.5f;
const float StatePaint::RADIUS_STEP = 0.02f;
const float StatePaint::SLOPE_STEP_TEXELS = 4.0f;

namespace {

enum { LAP_RENDER_PAINT = 0, LAP_MODIFY_PAINT, LAP_EXTRACT_PAINT_BOUNDARY, LAP_COMPUTE_OFFSET, LAP_STITCH };

const double CURSOR_COLOUR[4] = {0.0, 0.0, 0.0, 0.5};

// One of the four switches: the key that flips it and what the message box says afterwards.
struct Switch {
    char key;
    bool* value;
    const char* when_on;
    const char* when_off;
};

const Switch SWITCHES[] = {
    {'z', &g_dbg_without_derivatives, "Without derivatives.", "With derivatives."},
    {'x', &g_dbg_without_roi_correction, "Without ROI correction.", "With ROI correction."},
    {'c', &g_dbg_test_membrane, "Membrane testing mode.", "Normal mode."},
    {'v', &g_dbg_solution_output, "Solution output enabled.", "Solution output disabled."},
};

// The parameter point at the corner weights bary of face f, when f is a patch face of mesh.
template <class Mesh>
bool patch_point(const Mesh& mesh, int f, const Vector3f& bary, Vector2f& c) {
    const OpenMesh::FaceHandle face(f);
    if (!mesh.data(face).in_patch_) return false;
    const auto corners = mesh_drawing::corners(mesh, face);
    for (int i = 0; i < 3; ++i) c += bary[i] * mesh.data(corners[i]).uv_;
    return true;
}

// The source patch's faces from the farthest from the kept faces to the kept ones, and at equal steps
// from the farthest from the seed to the nearest: drawn in this order, the kept sheet fills the texels
// where the map folds, and of two kept sheets the seed's.
std::vector<int> kept_sheet_last(const MeshSrc& src) {
    std::vector<int> kept;
    for (int f : src.patch_.faces_)
        if (src.data(MeshSrc::FaceHandle(f)).kept_) kept.push_back(f);
    return far_to_near(src, patch_steps(src, kept), patch_steps(src, faces_round(src, src.seed_vertex_)));
}

// Whether the source map turns some patch face over (its corners clockwise in the parameter square).
bool turns_a_face(const MeshSrc& src) {
    for (int f : src.patch_.faces_) {
        Vector2f uv[3];
        int k = 0;
        for (auto v : src.fv_range(MeshSrc::FaceHandle(f))) uv[k++] = src.data(v).uv_;
        const Vector2f a = uv[1] - uv[0], b = uv[2] - uv[0];
        if (!(double(a[0]) * b[1] - double(a[1]) * b[0] > 0.0)) return true;
    }
    return false;
}

}  // namespace

StatePaint& StatePaint::instance() {
    static StatePaint state;
    return state;
}

StatePaint::StatePaint() : lap_timer_("Paint") {
    for (const char* entry : {"render_paint", "modify_paint", "extract_paintBoundary", "compute_offset", "stitch"})
        lap_timer_.add_entry(entry);
}

// Members go in reverse declaration order: the timer, the cursor texture, the loops, the program, the
// solver.
StatePaint::~StatePaint() { texture_cursor_.deinit(); }

void StatePaint::init() {
    const int rez = Config::paramspace_rez;
    vcycle_.init(rez);
    OffsetField::init_input_program(program_input_, rez);
    texture_cursor_.deinit();
    texture_cursor_.init(GL_TEXTURE_2D, GL_CLAMP_TO_EDGE, GL_LINEAR);
    // Exactly the paint texture's format: the cursor is a GPU copy of it.
    texture_cursor_.allocate(GL_RGB8, rez, rez, GL_RGB);
    core->drawer_.offset_solver_ = &vcycle_;
    State& self = *this;
    self.reset();
}

// --- Space and reset ------------------------------------------------------------------------------------

State* StatePaint::next() {
    update();
    core->drawer_.mark_source_faces_changed();
    return &StateParamTgt::instance();
}

void StatePaint::reset() {
    RAVLO::TextureObject3f& paint = core->texturePaint_;
    if (paint.id_ != 0) {
        {
            RAVLO::RenderToTexture rtt(core->fbo_, paint, GL_COLOR_BUFFER_BIT);
            glClearColor(erase_colour[0], erase_colour[1], erase_colour[2], 0.0f);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        RAVLO::check_gl_error();
        paint.copy_gpu2cpu();
    }
    core->stitchMesh_.clear();
    paintBoundary_.clear();
    reset_paint_records(core->meshSrc_, core->meshTgt_);
    dirty_ = false;
    pending_stroke_ = PaintStroke::none;
    outcome_ = Outcome::none;
}

// --- input ----------------------------------------------------------------------------------------------

void StatePaint::mouse_down(int x, int y, bool shift, bool /*ctrl*/) {
    mode_ = shift ? MODE_ERASE : MODE_PAINT;
    mouse_move(x, y, false, false);
}

void StatePaint::mouse_up(bool /*shift*/, bool /*ctrl*/) { mode_ = MODE_IDLE; }

void StatePaint::mouse_move(int x, int y, bool /*shift*/, bool /*ctrl*/) {
    Drawer& drawer = core->drawer_;
    int face = -1;
    Vector3f bary;
    drawer.select(face, bary, x, drawer.height_ - y - 1);
    if (face < 0) return;

    const int source_faces = int(core->meshSrc_.n_faces());
    Vector2f c;
    const bool on_patch = face < source_faces ? patch_point(core->meshSrc_, face, bary, c)
                                              : patch_point(core->meshTgt_, face - source_faces, bary, c);
    if (!on_patch) return;

    if (mode_ != MODE_IDLE) {
        render_paint(c);
        dirty_ = true;
        pending_stroke_ = mode_ == MODE_PAINT ? PaintStroke::paint : PaintStroke::erase;
    }
    draw_cursor(c);
    request_redisplay();
}

void StatePaint::draw_cursor(const Vector2f& c) {
    core->texturePaint_.copy_gpu2gpu(texture_cursor_);
    {
        RAVLO::RenderToTexture rtt(core->fbo_, texture_cursor_,
                                   GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_HINT_BIT | GL_LINE_BIT | GL_CURRENT_BIT);
        glDisable(GL_LIGHTING);
        glDisable(GL_DEPTH_TEST);
        glTranslatef(c[0], c[1], 0.0f);
        glEnable(GL_BLEND);
        glEnable(GL_LINE_SMOOTH);
        glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
        glLineWidth(float(Config::paramspace_rez) * 0.01f);
        glColor4dv(CURSOR_COLOUR);
        RAVLO::draw_circle(32, radius_);
    }
    RAVLO::check_gl_error();
}

bool StatePaint::render_paint(const Vector2f& c) {
    RAVLO::LapTimer::Lap lap(lap_timer_, LAP_RENDER_PAINT);
    RAVLO::TextureObject3f& paint = core->texturePaint_;
    bool complete;
    {
        RAVLO::RenderToTexture rtt(core->fbo_, paint, GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_HINT_BIT | GL_CURRENT_BIT);
        complete = rtt.complete();
        glDisable(GL_LIGHTING);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        const Vector3f& colour = mode_ == MODE_PAINT ? paint_colour : erase_colour;
        glColor3fv(colour.data());
        glTranslatef(c[0], c[1], 0.0f);
        RAVLO::draw_disk(radius_);
    }
    RAVLO::check_gl_error();
    // Only the paint texture comes back: the next update samples it on the CPU.
    if (complete) paint.copy_gpu2cpu();
    return complete;
}

void StatePaint::step_radius(float delta) { radius_ = std::min(RADIUS_MAX, std::max(RADIUS_MIN, radius_ + delta)); }

void StatePaint::mouse_wheel(int direction, int x, int y) {
    step_radius(direction == 1 ? RADIUS_STEP : -RADIUS_STEP);
    mouse_move(x, y, false, false);
    request_redisplay();
}

void StatePaint::special_key(SpecialKey code) {
    if (code != KEY_UP && code != KEY_DOWN) return;
    step_radius(code == KEY_UP ? RADIUS_STEP : -RADIUS_STEP);
    request_redisplay();
}

void StatePaint::key(signed char key) {
    switch (key) {
    case 8:
        core->reset();
        return;
    case 10:
    case 13:
        core->commit();
        return;
    default:
        break;
    }
    const char lower = char(key >= 'A' && key <= 'Z' ? key - 'A' + 'a' : key);
    for (const Switch& s : SWITCHES) {
        if (s.key != lower) continue;
        *s.value = !*s.value;
        platform::message_box(*s.value ? s.when_on : s.when_off, "Morvane", platform::Buttons::OK);
        dirty_ = true;
        request_redisplay();
        return;
    }
}

// --- the update -----------------------------------------------------------------------------------------

void StatePaint::update() {
    if (!dirty_) return;
    lap_timer_.reset();
    const bool ok = (g_dbg_without_roi_correction || modify_paint()) && extract_paintBoundary() && offset_and_stitch();
    const bool stitched = finish_pipeline(ok);
    core->drawer_.mark_offset_changed();
    std::cout << (stitched ? "succeed!" : "failed.") << std::endl;
    lap_timer_.report(true);
    dirty_ = false;
    pending_stroke_ = PaintStroke::none;
}

void StatePaint::drop_stitch() {
    core->stitchMesh_.clear();
    MeshSrc& src = core->meshSrc_;
    MeshTgt& tgt = core->meshTgt_;
    for (int v : src.patch_.vertices_) src.data(MeshSrc::VertexHandle(v)).stitch_index_ = -1;
    for (int v : tgt.patch_.vertices_) tgt.data(MeshTgt::VertexHandle(v)).stitch_index_ = -1;
}

bool StatePaint::finish_pipeline(bool ok) {
    const bool stitched = ok && core->stitchMesh_.n_vertices() > 0;
    if (!stitched) drop_stitch();
    outcome_ = !ok ? Outcome::failed : stitched ? Outcome::stitched : Outcome::nothing_kept;
    if (outcome_ == Outcome::nothing_kept) {
        if (has_inner_face(core->meshSrc_))
            std::cout << "The paint keeps no face of the source patch: paint over more of the patch, or take a "
                         "larger brush (Up)."
                      << std::endl;
        else
            std::cout << "The paint keeps no face of the source patch, and no paint can: every face of the patch "
                         "touches its border, which the paint never takes; lasso a larger patch, or use a finer "
                         "source mesh."
                      << std::endl;
    }
    return stitched;
}

void StatePaint::drop_for_failed_placement() {
    drop_stitch();
    if (outcome_ != Outcome::none) outcome_ = Outcome::placement_failed;
}

const char* StatePaint::no_stitch_reason() const {
    if (core->stitchMesh_.n_vertices() > 0) return nullptr;
    switch (outcome_) {
    case Outcome::failed:
        return "the last update of the paint failed, so there is no stitch.";
    case Outcome::placement_failed:
        return "the last placement of the patch failed, so there is no stitch; place it again.";
    case Outcome::nothing_kept:
        return has_inner_face(core->meshSrc_)
                   ? "the paint keeps no face of the source patch."
                   : "no paint keeps a face of this source patch: every face of it touches its border; lasso a "
                     "larger patch, or use a finer source mesh.";
    default:
        return nullptr;
    }
}

bool StatePaint::modify_paint() {
    RAVLO::LapTimer::Lap lap(lap_timer_, LAP_MODIFY_PAINT);
    const RoiCorrection correction = find_roi_correction(core->meshSrc_, core->texturePaint_, pending_stroke_);
    return draw_roi_correction(core->fbo_, core->texturePaint_, core->meshSrc_, correction);
}

bool StatePaint::extract_paintBoundary() {
    RAVLO::LapTimer::Lap lap(lap_timer_, LAP_EXTRACT_PAINT_BOUNDARY);
    MeshSrc& src = core->meshSrc_;
    extract_paint_boundary(src, core->meshTgt_, core->texturePaint_, paintBoundary_);
    // A map that turns no face lays no sheet over another: the texture shows every kept face.
    if (any_kept_face(src) && turns_a_face(src)) {
        // Where the source map folds, the source texture must show the sheet the paint keeps: the offset
        // field takes its boundary values there, and it can move only one sheet over each place onto
        // the target, so kept faces the kept sheet hides go back.
        if (!show_kept_sheet()) return false;
        if (unkeep_hidden_faces(src, core->textureSrc_) > 0) {
            if (!show_kept_sheet()) return false;
            trace_round_kept_faces(src, paintBoundary_);
        }
    }
    // Loops round painted vertices that take no face cut nothing out: shown, they would look like a
    // paint that works, and the offset field would be solved for a patch that pastes nothing.
    if (!any_kept_face(core->meshSrc_)) paintBoundary_.clear();
    return true;
}

bool StatePaint::compute_offset() {
    RAVLO::LapTimer::Lap lap(lap_timer_, LAP_COMPUTE_OFFSET);
    OffsetField::Switches switches;
    switches.without_derivatives = g_dbg_without_derivatives;
    switches.test_membrane = g_dbg_test_membrane;
    switches.solution_output = g_dbg_solution_output;
    // A texel spans about 1 / (N uv_scale_) of the target (the map keeps lengths along its rays, and the
    // placement puts the patch at that scale); a step several times that across one texel is a jump.
    const float scale = core->meshTgt_.uv_scale_ * float(Config::paramspace_rez);
    if (scale > 0.0f) switches.max_step = SLOPE_STEP_TEXELS / scale;
    return OffsetField::compute(vcycle_, program_input_, OffsetField::uv_loops(paintBoundary_), core->textureSrc_,
                                core->textureTgt_, core->meshSrc_, switches, Config::vcycle_num_smoothing,
                                Config::vcycle_num_cycle);
}

bool StatePaint::offset_and_stitch() {
    auto kept_faces = [] {
        int n = 0;
        for (int f : core->meshSrc_.patch_.faces_) n += core->meshSrc_.data(MeshSrc::FaceHandle(f)).kept_;
        return n;
    };
    if (!compute_offset()) return false;
    const int kept = kept_faces();
    if (!stitch()) return false;
    if (kept_faces() == kept) return true;
    {
        RAVLO::LapTimer::Lap lap(lap_timer_, LAP_EXTRACT_PAINT_BOUNDARY);
        if (!show_kept_sheet()) return false;
        trace_round_kept_faces(core->meshSrc_, paintBoundary_);
    }
    return compute_offset() && stitch();
}

bool StatePaint::show_kept_sheet() {
    // A map that turns no face lays no sheet over another (the source mode takes no patch whose border
    // crosses itself), and the texture shows every face whatever the order.
    const MeshSrc& src = core->meshSrc_;
    return !turns_a_face(src) || StateParamTgt::instance().render_source_positions(kept_sheet_last(src));
}

bool StatePaint::stitch() {
    RAVLO::LapTimer::Lap lap(lap_timer_, LAP_STITCH);
    // compute_offset has succeeded before, so the solver has its level 0, read back.
    const StitchInput input = stitch_input(core->texturePaint_, core->textureSrc_, core->textureTgt_,
                                           vcycle_.levels_[0].f(), g_dbg_test_membrane, Config::post_smoothing_iter);
    return stitch_patches(core->meshSrc_, core->meshTgt_, core->stitchMesh_, input);
}

// --- overlay --------------------------------------------------------------------------------------------

void StatePaint::draw_source_overlay() {
    if (!core->drawer_.show_[Drawer::SHOW_HIGHLIGHT]) return;
    glPushAttrib(GL_LINE_BIT | GL_ENABLE_BIT | GL_CURRENT_BIT);
    glDisable(GL_LIGHTING);
    glLineWidth(5.0f);
    glColor3f(0.0f, 1.0f, 1.0f);
    for (const PaintBoundaryLoop& loop : paintBoundary_) {
        const std::size_t n = std::min(loop.polyline_uv_.points_.size(), loop.polyline_point_.points_.size());
        glBegin(GL_LINE_LOOP);
        for (std::size_t i = 0; i < n; ++i) glVertex3fv(loop.polyline_point_.points_[i].data());
        glEnd();
    }
    glPopAttrib();
}
