#include "cage/StateParamTgt.h"

#include <algorithm>
#include <cassert>
#include <cfloat>
#include <iostream>

#include <GL/glew.h>
#include <GL/glu.h>
#include <RAVLO/Matrix.h>
#include <RAVLO/RenderToTexture.h>

#include "app/Core.h"
#include "app/Window.h"
#include "cage/CageGenMesh.h"
#include "cage/GCMesh.h"
#include "cage/StateParamSrc.h"
#include "cage/TargetPlacement.h"
#include "mesh/MeshSrc.h"
#include "mesh/MeshTgt.h"
#include "mesh/PatchSteps.h"
#include "paint/StatePaint.h"

using RAVLO::Vector3f;

unsigned g_selected_cage_vertex = 0;
bool g_show_cage_frame = false;
bool g_show_cage_extent = false;

namespace {

enum { LAP_COMPUTE_EXPMAP = 0, LAP_DEFORM_GC };

const char* const TEXCOORD_FRAGMENT_SHADER = "void main() { gl_FragColor = gl_TexCoord[0]; }";

const char* result_text(bool ok) { return ok ? "succeed!" : "failed."; }

// The source patch's faces at their parameter points in the given order, each corner carrying its
// deformed position: where the map folds, the face drawn last fills the texels.
void draw_source_positions(const MeshSrc& src, const std::vector<int>& order) {
    glBegin(GL_TRIANGLES);
    for (int f : order)
        for (auto v : src.fv_range(MeshSrc::FaceHandle(f))) {
            const Vector3f& p = src.data(v).gc_data.point_deformed_;
            glTexCoord4f(p[0], p[1], p[2], 1.0f);
            glVertex2fv(src.data(v).uv_.data());
        }
    glEnd();
}

// The source patch's faces from the farthest from the seed to the nearest, so that where the map
// folds the seed's own sheet fills the texels.
std::vector<int> seed_sheet_last(const MeshSrc& src) {
    return far_to_near(src, patch_steps(src, faces_round(src, src.seed_vertex_)));
}

// The target patch's faces at their target parameter points, each corner carrying its position; the
// faces nearest the picked point last, so that where the map folds the sheet the patch was placed on
// fills the texels.
void draw_target_positions(const MeshTgt& tgt) {
    glBegin(GL_TRIANGLES);
    for (int f : far_to_near(tgt, patch_steps(tgt, {tgt.seed_face_})))
        for (auto v : tgt.fv_range(MeshTgt::FaceHandle(f))) {
            const Vector3f& p = tgt.point(v);
            glTexCoord4f(p[0], p[1], p[2], 1.0f);
            glVertex2fv(tgt.data(v).uv_.data());
        }
    glEnd();
}

}  // namespace

StateParamTgt& StateParamTgt::instance() {
    static StateParamTgt state;
    return state;
}

StateParamTgt::StateParamTgt() : lap_timer_("ParamTgt") {
    lap_timer_.add_entry("compute_expmap");
    lap_timer_.add_entry("deform_gc");
}

StateParamTgt::~StateParamTgt() { program_texcoord_.deinit(); }

void StateParamTgt::init() {
    program_texcoord_.init();
    {
        RAVLO::ShaderObject shader;
        shader.loadSource(RAVLO::ShaderObject::FRAGMENT, TEXCOORD_FRAGMENT_SHADER);
        program_texcoord_.attach(shader);
    }
    program_texcoord_.link();
}

// --- Space and reset ------------------------------------------------------------------------------------

State* StateParamTgt::next() {
    // A drag the display has not run yet: the painting mode must open on the placement it made.
    update();
    if (core->meshTgt_.patch_.faces_.empty() || !fit_ready_) {
        std::cout << (core->meshTgt_.seed_face_ == -1
                          ? "Pick the place on the target first: there is no placement to paint on."
                          : "The last placement of the patch failed: place it again before painting.")
                  << std::endl;
        return nullptr;
    }
    if (!step3_render_paramed()) return nullptr;
    return hand_over_to_paint();
}

State* StateParamTgt::hand_over_to_paint() {
    StatePaint& paint = StatePaint::instance();
    // The cursor texture is what both patches show while painting; no circle until the first motion.
    core->texturePaint_.copy_gpu2gpu(paint.texture_cursor_);
    core->drawer_.mark_source_faces_changed();
    return &paint;
}

void StateParamTgt::reset() {
    MeshTgt& tgt = core->meshTgt_;
    tgt.patch_.reset();
    tgt.reset_seed();
    tgt.clear_patch_marks();
    tgt.clear_map();
    core->meshSrc_.clear_patch_deformed();
    core->gcMesh_.clear_deformed();
    fit_ready_ = false;
    core->drawer_.mark_target_patch_changed();
}

// --- input ----------------------------------------------------------------------------------------------

void StateParamTgt::mouse_down(int x, int y, bool shift, bool ctrl) {
    Drawer& drawer = core->drawer_;
    if (x < drawer.width_ / 2) return;
    anchor_x_ = x;
    anchor_y_ = y;
    mode_ = shift ? MODE_TURN : ctrl ? MODE_SCALE : MODE_PICK;
    if (mode_ == MODE_PICK) {
        // The screen's rightward direction; the map projects it into the tangent plane.
        const Camera& camera = drawer.cameraTgt_;
        core->meshTgt_.axis_ = Vector3f(RAVLO::cross(camera.direction(), camera.up));
    }
    mouse_move(x, y, false, false);
}

void StateParamTgt::mouse_move(int x, int y, bool /*shift*/, bool /*ctrl*/) {
    Drawer& drawer = core->drawer_;
    MeshTgt& tgt = core->meshTgt_;
    if (mode_ == MODE_IDLE || x < drawer.width_ / 2) return;
    // The toolkit goes on reporting a drag past the window's right edge; a turn or scale stops at the
    // edge, so the scale factor 1 - angle stays positive.
    if (mode_ != MODE_PICK) x = std::min(x, std::max(drawer.width_ - 1, drawer.width_ / 2));
    const float angle = 2.0f * float(x - anchor_x_) / float(drawer.width_);
    switch (mode_) {
    case MODE_TURN:
        if (tgt.seed_normal_.sqrnorm() > 0.0f) {
            // rotation_matrix normalises its axis in place; the seed normal stays as the map set it.
            Vector3f about = tgt.seed_normal_;
            tgt.axis_ = RAVLO::rotation_matrix(about, angle) * tgt.axis_;
        }
        break;
    case MODE_SCALE:
        tgt.uv_scale_ *= 1.0f - angle;
        break;
    case MODE_PICK: {
        int face = -1;
        Vector3f bary;
        drawer.select(face, bary, x, drawer.height_ - y - 1);
        if (face < 0) return;
        const int source_faces = int(core->meshSrc_.n_faces());
        // The right half of the picking buffer holds only target faces and the background.
        assert(source_faces <= face);
        tgt.seed_face_ = face - source_faces;
        tgt.seed_bary_ = bary;
        break;
    }
    default:
        return;
    }
    dirty_ = true;
    anchor_x_ = x;
    anchor_y_ = y;
    drawer.mark_target_patch_changed();
    request_redisplay();
}

void StateParamTgt::mouse_up(bool /*shift*/, bool /*ctrl*/) { mode_ = MODE_IDLE; }

void StateParamTgt::key(signed char key) {
    const unsigned n = unsigned(core->cageGenMesh_.n_vertices());
    switch (key) {
    case 8:
        core->reset();
        return;
    case 10:
    case 13:
        core->commit();
        return;
    case 'C':
    case 'c':
        g_show_cage_frame = !g_show_cage_frame;
        return;
    case 'V':
    case 'v':
        g_show_cage_extent = !g_show_cage_extent;
        return;
    case 'X':
    case 'x':
        if (n > 0) g_selected_cage_vertex = (g_selected_cage_vertex + n - 1) % n;
        return;
    case 'Z':
    case 'z':
        if (n > 0) g_selected_cage_vertex = (g_selected_cage_vertex + 1) % n;
        return;
    default:
        return;
    }
}

// --- the update -----------------------------------------------------------------------------------------

void StateParamTgt::update() {
    if (!dirty_) return;
    lap_timer_.reset();
    MeshTgt& tgt = core->meshTgt_;
    if (tgt.seed_face_ == -1) {
        dirty_ = false;
        return;
    }
    bool ok;
    {
        RAVLO::LapTimer::Lap lap(lap_timer_, LAP_COMPUTE_EXPMAP);
        ok = tgt.compute_expmap(core->textureSrc_);
    }
    // A map that failed (no seed, or a border that does not close) leaves no fit to run.
    if (!ok) fit_ready_ = false;
    const bool placed = ok && deform_gc();
    ok = placed && rerun_paint();
    // The map has rewritten the target patch's records, and the patch is not where the paint was
    // stitched: nothing of the placement before may stay committable.
    if (!placed) StatePaint::instance().drop_for_failed_placement();
    std::cout << result_text(ok) << std::endl;
    lap_timer_.report(true);
    dirty_ = false;
}

bool StateParamTgt::rerun_paint() {
    StatePaint& paint = StatePaint::instance();
    if (paint.paintBoundary_.empty()) return true;
    const bool ok = step3_render_paramed() && paint.extract_paintBoundary() && paint.offset_and_stitch();
    const bool stitched = paint.finish_pipeline(ok);
    // The height views show the field this run leaves.
    core->drawer_.mark_offset_changed();
    return stitched;
}

bool StateParamTgt::deform_gc() {
    RAVLO::LapTimer::Lap lap(lap_timer_, LAP_DEFORM_GC);
    // A fit that fails or a patch that does not lie on the target: the patch stays where the last
    // good placement put it, and the line advises scaling the map only where trials at another scale
    // over the same footprint lie on the target.
    ScaleTrial trial(core->meshTgt_, core->textureSrc_);
    const bool ok = place_on_target(core->meshSrc_, core->meshTgt_, core->cageGenMesh_, core->gcMesh_,
                                    StateParamSrc::cage_settings(), &trial);
    fit_ready_ = ok;
    std::cout << result_text(ok) << std::endl;
    return ok;
}

bool StateParamTgt::step3_render_paramed() {
    RAVLO::ScopedTimer timer("StateParamTgt::step3_render_paramed");
    const bool complete = render_source_positions(seed_sheet_last(core->meshSrc_));
    return render_positions(core->textureTgt_, [] { draw_target_positions(core->meshTgt_); }) && complete;
}

bool StateParamTgt::render_source_positions(const std::vector<int>& order) {
    return render_positions(core->textureSrc_, [&order] { draw_source_positions(core->meshSrc_, order); });
}

bool StateParamTgt::render_positions(RAVLO::TextureObject4f& texture, const std::function<void()>& draw) {
    bool complete;
    {
        RAVLO::RenderToTexture rtt(core->fbo_, texture, GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
        // Every patch triangle writes its texels, folded ones too; texcoords are never clamped, and
        // float colour buffers take the fragment colour as it is (negative coordinates stay).
        glDisable(GL_LIGHTING);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        program_texcoord_.enable();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        draw();
        complete = rtt.complete();
        RAVLO::ProgramObject::disable();
    }
    texture.copy_gpu2cpu();
    RAVLO::check_gl_error();
    return complete;
}

// --- overlays -------------------------------------------------------------------------------------------

// The selected cage vertex's frame at its top-layer GCMesh vertex and, on the source side, its
// extents along the normal.
void StateParamTgt::draw_cage_frame(bool deformed) {
    const CageGenMesh& cage = core->cageGenMesh_;
    const GCMesh& gc = core->gcMesh_;
    const unsigned i = g_selected_cage_vertex;
    if (i >= cage.n_vertices() || 2 * std::size_t(i) >= gc.n_vertices()) return;
    const auto& rec = cage.data(CageGenMesh::VertexHandle(int(i)));
    const auto& top = gc.data(GCMesh::VertexHandle(int(2 * i)));
    const Vector3f n = deformed ? rec.normal_deformed_ : rec.normal_original_;
    const Vector3f t = deformed ? rec.gradient_deformed_ : rec.gradient_original_;
    const Vector3f b = RAVLO::cross(n, t);
    const Vector3f P = deformed ? rec.position_deformed_ : rec.position_original_;
    if (g_show_cage_frame) {
        const Vector3f m = deformed ? top.position_deformed_ : top.position_original_;
        glLineWidth(5.0f);
        glBegin(GL_LINES);
        glColor3f(1.0f, 1.0f, 0.0f);
        glVertex3fv(m.data());
        glVertex3fv((m + 0.1f * n).data());
        glColor3f(0.0f, 1.0f, 1.0f);
        glVertex3fv(m.data());
        glVertex3fv((m + 0.1f * t).data());
        glColor3f(1.0f, 0.0f, 1.0f);
        glVertex3fv(m.data());
        glVertex3fv((m + 0.1f * b).data());
        glEnd();
    }
    if (g_show_cage_extent) {
        if (!deformed) {
            glColor3f(0.5f, 0.5f, 0.5f);
            glBegin(GL_LINES);
            glVertex3fv((P - 1000.0f * n).data());
            glVertex3fv((P + 1000.0f * n).data());
            glEnd();
        }
        glPointSize(15.0f);
        glEnable(GL_BLEND);
        glEnable(GL_POINT_SMOOTH);
        glHint(GL_POINT_SMOOTH_HINT, GL_NICEST);
        glBegin(GL_POINTS);
        glColor3f(0.0f, 0.0f, 0.0f);
        glVertex3fv(P.data());
        if (!deformed) {
            glColor3f(0.0f, 1.0f, 0.0f);
            glVertex3fv((P + rec.extent_top_ * n).data());
            glColor3f(0.0f, 0.0f, 1.0f);
            glVertex3fv((P + rec.extent_bottom_ * n).data());
        }
        glEnd();
    }
}

void StateParamTgt::draw_source_overlay() {
    const Drawer& drawer = core->drawer_;
    glPushAttrib(GL_POINT_BIT | GL_LINE_BIT | GL_ENABLE_BIT | GL_HINT_BIT | GL_CURRENT_BIT);
    glDisable(GL_LIGHTING);
    draw_cage_frame(false);

    // The source view is greyed out while the target is worked on.
    if (drawer.width_ / 2 > 0 && drawer.height_ > 0) {
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        gluOrtho2D(0.0, drawer.width_ / 2, 0.0, drawer.height_);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        glColor4d(0.5, 0.5, 0.5, 0.5);
        glBegin(GL_QUADS);
        glVertex2d(0.0, 0.0);
        glVertex2d(drawer.width_ / 2, 0.0);
        glVertex2d(drawer.width_ / 2, drawer.height_);
        glVertex2d(0.0, drawer.height_);
        glEnd();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
    }
    glPopAttrib();
}

void StateParamTgt::draw_target_overlay() {
    glPushAttrib(GL_POINT_BIT | GL_LINE_BIT | GL_ENABLE_BIT | GL_HINT_BIT | GL_CURRENT_BIT);
    glDisable(GL_LIGHTING);
    draw_cage_frame(true);
    glPopAttrib();
}
