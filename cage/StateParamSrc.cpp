/*
 * The source-side mode. The user paints lasso disks into an offscreen mask over the left view; on
 * release, the mask is read back and run through four timed steps: patch from mask, interpolated
 * normals, exponential map, cage. A shift-drag instead turns the map's axis about the seed normal
 * and reruns only the last two steps. cage_ready_ records whether the last run built a cage, and
 * next leaves for the target mode only then, after computing Green coordinates and the patch mask.
 * reset and any failed run drop the cage. The overlay functions draw normals, seed, mask and
 * cursor, and dim the right view.
 */
#include "cage/StateParamSrc.h"

#include <algorithm>
#include <iostream>

#include <GL/glew.h>
#include <GL/glu.h>
#include <RAVLO/Matrix.h>

#include "app/Config.h"
#include "app/Core.h"
#include "app/Window.h"
#include "cage/CageGenMesh.h"
#include "cage/GCMesh.h"
#include "cage/StateParamTgt.h"
#include "mesh/LassoPatch.h"
#include "mesh/MeshSrc.h"
#include "mesh/MeshTgt.h"
#include "mesh/PatchNormals.h"
#include "platform/Dialogs.h"

using RAVLO::Vector3d;
using RAVLO::Vector3f;

namespace {

// The order must match the add_entry calls in the constructor, because each Lap names its entry by
// this number.
enum { LAP_CALC_PATCH = 0, LAP_INTERP_NORMAL, LAP_COMPUTE_EXPMAP, LAP_MAKE_GCMESH };

const char* result_text(bool ok) { return ok ? "succeed!" : "failed."; }

// Pixel coordinates over the left view (or the right one), both matrices pushed.
void push_pixel_projection(double left, double right, double top) {
    // Both matrices are pushed and reset, so pop_pixel_projection must follow to restore the
    // caller's 3-D view.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    gluOrtho2D(left, right, 0.0, top);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

void pop_pixel_projection() {
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

// A minimised window has no pixel to draw on (and a pixel projection over it would be degenerate).
bool view_is_empty(const Drawer& drawer) { return drawer.width_ / 2 <= 0 || drawer.height_ <= 0; }

// The disk is drawn about the origin, so it is translated to the cursor's pixel position first.
void draw_cursor_disk(double x, double y, double r) {
    glPushMatrix();
    glTranslated(x, y, 0.0);
    RAVLO::draw_disk(r);
    glPopMatrix();
}

}  // namespace

// Toggled by the Z key and read by cage_settings on each cage build, so a toggle only affects the
// next pipeline run.
bool g_laplacian_optimization = true;

// A function-local static, created on first use and shared by every caller.
StateParamSrc& StateParamSrc::instance() {
    static StateParamSrc state;
    return state;
}

StateParamSrc::StateParamSrc() : lap_timer_("ParamSrc") {
    lap_timer_.add_entry("calc_patch");
    lap_timer_.add_entry("interp_normal");
    lap_timer_.add_entry("compute_expmap");
    lap_timer_.add_entry("make_gcmesh");
}

// init_original must precede compute_gc_coord, whose compute_coord asserts on green_faces_. The
// mask is rendered into textureSrc_ before footprint_holds_pick reads it.
State* StateParamSrc::next() {
    MeshSrc& src = core->meshSrc_;
    if (src.patch_.faces_.empty() || !cage_ready_) return nullptr;
    core->gcMesh_.init_original();
    src.compute_gc_coord(core->gcMesh_);
    src.render_paramedPatch_mask(core->fbo_, core->textureSrc_);
    // A patch whose footprint in its map leaves out its seed (a sliver face at the seed, say) gives no
    // target patch under any pick: the target mode could only refuse every one.
    if (!MeshTgt::footprint_holds_pick(core->textureSrc_)) {
        std::cout << "The patch's footprint in its map leaves out its own seed, so no place on the target can hold "
                     "it: lasso the patch again."
                  << std::endl;
        return nullptr;
    }
    return &StateParamTgt::instance();
}

void StateParamSrc::reset() {
    MeshSrc& src = core->meshSrc_;
    src.patch_.reset();
    src.reset_seed();
    src.clear_patch_marks();
    src.clear_lasso_samples();
    src.clear_map();
    // Removes the elements only: the 2-D cage's polyline and kd-tree stay as they are.
    core->cageGenMesh_.clear();
    // cage_ready_ is cleared below so that next cannot pass an emptied cage on.
    core->gcMesh_.clear();
    // The cage is gone with the patch.
    cage_ready_ = false;
}

// --- input ----------------------------------------------------------------------------------------------

void StateParamSrc::mouse_down(int x, int y, bool shift, bool /*ctrl*/) {
    Drawer& drawer = core->drawer_;
    // Clicks in the right view are ignored; x equal to half the width still counts as the left
    // view.
    if (x > drawer.width_ / 2) return;
    if (shift) {
        mode_ = MODE_TURN;
        anchor_x_ = x;
        anchor_y_ = y;
        return;
    }
    MeshSrc& src = core->meshSrc_;
    int face = -1;
    Vector3f bary;
    // Window y runs downward and GL pixel y upward, hence the flip.
    drawer.select(face, bary, x, drawer.height_ - y - 1);
    if (face < 0 || face >= int(src.n_faces())) {
        std::cout << "Selection lasso should start from a surface point.\n";
        return;
    }
    lasso_face_ = face;

    // The corner of largest weight, the first of equal ones, in the order select gives the weights.
    float best = 0.0f;
    int k = 0;
    for (auto v : src.fv_range(MeshSrc::FaceHandle(face))) {
        if (bary[k] > best) {
            best = bary[k];
            src.seed_vertex_ = v.idx();
        }
        ++k;
    }
    // The screen's rightward direction; the map projects it into the tangent plane.
    const Camera& camera = drawer.cameraSrc_;
    // The camera's view direction crossed with its up vector gives the screen's rightward
    // direction.
    src.axis_ = Vector3f(RAVLO::cross(camera.direction(), camera.up));

    mode_ = MODE_LASSO;
    // Paints the first disk at the click point at once, before any movement.
    mouse_move(x, y, false, false);
}

void StateParamSrc::mouse_move(int x, int y, bool /*shift*/, bool /*ctrl*/) {
    Drawer& drawer = core->drawer_;
    MeshSrc& src = core->meshSrc_;
    switch (mode_) {
    case MODE_IDLE:
        if (x > drawer.width_ / 2) return;
        cursor_x_ = x;
        cursor_y_ = drawer.height_ - y - 1;
        request_redisplay();
        return;
    case MODE_LASSO:
        cursor_x_ = x;
        cursor_y_ = drawer.height_ - y - 1;
        draw_lasso_disk();
        request_redisplay();
        return;
    case MODE_TURN: {
        // Radians proportional to horizontal drag: on a 1000-pixel window, 250 pixels turn the
        // axis by 0.5.
        const float angle = 2.0f * float(x - anchor_x_) / float(drawer.width_);
        // A zero seed normal gives no axis to turn about, so the axis stays as it is.
        if (src.seed_normal_.sqrnorm() > 0.0f) {
            // rotation_matrix normalises its axis in place; the seed normal itself stays as the map set it.
            Vector3f about = src.seed_normal_;
            src.axis_ = RAVLO::rotation_matrix(about, angle) * src.axis_;
        }
        if (src.patch_.vertices_.empty()) return;
        // && stops at the first failure, so make_gcmesh runs only after a successful map.
        const bool ok = compute_expmap() && make_gcmesh();
        pipeline_done(ok);
        drawer.mark_source_faces_changed();
        std::cout << result_text(ok) << std::endl;
        // The anchor moves with every step, so each move turns the axis only by the drag since the
        // previous one.
        anchor_x_ = x;
        anchor_y_ = y;
        request_redisplay();
        return;
    }
    default:
        return;
    }
}

void StateParamSrc::mouse_up(bool /*shift*/, bool /*ctrl*/) {
    if (mode_ == MODE_LASSO) {
        lap_timer_.reset();
        // The mask must reach CPU memory before calc_patch, whose sampler reads
        // texture_lasso_.data_.
        texture_lasso_.copy_gpu2cpu();
        const bool ok = calc_patch() && interp_normal() && compute_expmap() && make_gcmesh();
        pipeline_done(ok);
        std::cout << result_text(ok) << "\n";
        lap_timer_.report(true);
        core->drawer_.mark_source_faces_changed();
        // Cleared after the pipeline has read it, so the next stroke starts from an empty mask.
        clear_lasso_mask();
        request_redisplay();
    }
    // Any release ends a turn or a stroke.
    mode_ = MODE_IDLE;
}

void StateParamSrc::mouse_wheel(int direction, int /*x*/, int /*y*/) {
    radius_ += direction == 1 ? RADIUS_STEP : -RADIUS_STEP;
    // Clamped after the step, so the radius stays in [MIN_RADIUS, MAX_RADIUS] however often the
    // wheel turns.
    radius_ = std::max(std::min(radius_, MAX_RADIUS), MIN_RADIUS);
    request_redisplay();
}

void StateParamSrc::special_key(SpecialKey code) {
    if (code != KEY_UP && code != KEY_DOWN) return;
    mouse_wheel(code == KEY_UP ? 1 : -1, 0, 0);
}

void StateParamSrc::key(signed char key) {
    if (key != 'Z' && key != 'z') return;
    g_laplacian_optimization = !g_laplacian_optimization;
    platform::message_box(g_laplacian_optimization ? "Laplacian optimization enabled"
                                                   : "Laplacian optimization disabled",
                          "Morvane", platform::Buttons::OK);
}

void StateParamSrc::pipeline_done(bool ok) {
    // next reads this flag, so only a fully successful run lets the mode advance.
    cage_ready_ = ok;
    // What a failed run leaves of the cage is partial, or still an earlier patch's: nothing of it
    // may be drawn over the new patch.
    if (!ok) core->cageGenMesh_.discard(core->gcMesh_);
}

// --- the lasso mask -------------------------------------------------------------------------------------

template <class Draw>
void StateParamSrc::render_into_lasso(Draw draw, bool detach) {
    const Drawer& drawer = core->drawer_;
    // A minimised window or a texture not yet created skips the draw.
    if (view_is_empty(drawer) || texture_lasso_.id_ == 0) return;
    {
        // The mask covers only the left view, in window pixels.
        RAVLO::Ortho2D pixels;  // pixels of the left view, which the mask covers
        pixels.right = drawer.width_ / 2;
        pixels.top = drawer.height_;
        RAVLO::RenderToTexture rtt(core->fbo_, texture_lasso_,
                                   GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_HINT_BIT | GL_POINT_BIT, pixels);
        // Stroke disks ask to keep the target attached between moves; the clear at stroke end
        // passes detach true.
        if (!detach) rtt.keep_attached();
        glDisable(GL_LIGHTING);
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        draw();
    }
    // The inner block ends rtt's lifetime before errors are checked.
    RAVLO::check_gl_error();
}

void StateParamSrc::draw_lasso_disk() {
    render_into_lasso(
        [this] {
            // The disk's alpha marks the lasso in the mask; calc_patch reads the alpha channel.
            const double* c = Drawer::MASK_CLEAR_COLOR;
            glColor4d(c[0], c[1], c[2], c[3]);
            draw_cursor_disk(cursor_x_, cursor_y_, radius_);
        },
        false);
}

void StateParamSrc::clear_lasso_mask() {
    render_into_lasso(
        [] {
            const double* c = Drawer::MASK_CLEAR_COLOR;
            // Alpha is forced to 0, so a cleared mask samples 0 everywhere.
            glClearColor(float(c[0]), float(c[1]), float(c[2]), 0.0f);
            glClear(GL_COLOR_BUFFER_BIT);
        },
        true);
}

// --- the pipeline ---------------------------------------------------------------------------------------

bool StateParamSrc::calc_patch() {
    RAVLO::LapTimer::Lap lap(lap_timer_, LAP_CALC_PATCH);
    MeshSrc& src = core->meshSrc_;
    Drawer& drawer = core->drawer_;
    // width_ / 2 is divided before conversion, matching the other left-view extents in this file.
    const double half_width = drawer.width_ / 2;
    const double height = drawer.height_;
    // No visibility test: a vertex counts wherever its projection falls on the mask.
    const LassoSample sample = [&](MeshSrc::VertexHandle v) {
        const Vector3d w = drawer.project_src(Vector3d(src.point(v)));
        // Window pixels are divided by the left view's size to give texture coordinates in [0, 1]
        // over the mask.
        const RAVLO::Vector2f uv(float(w[0] / half_width), float(w[1] / height));
        // If the mask was never read back, every vertex samples 0.
        return texture_lasso_.data_.empty() ? 0.0f : texture_lasso_.sample(uv, false)[3];
    };
    // False also when the patch has no single closed border loop: the cage needs one.
    return calc_lasso_patch(src, lasso_face_, sample);
}

bool StateParamSrc::interp_normal() {
    RAVLO::LapTimer::Lap lap(lap_timer_, LAP_INTERP_NORMAL);
    return interp_patch_normals(core->meshSrc_);
}

bool StateParamSrc::compute_expmap() {
    RAVLO::LapTimer::Lap lap(lap_timer_, LAP_COMPUTE_EXPMAP);
    return core->meshSrc_.compute_expmap(Config::face_reversed_threshold, Config::face_reversed_grow_iter);
}

bool StateParamSrc::make_gcmesh() {
    RAVLO::LapTimer::Lap lap(lap_timer_, LAP_MAKE_GCMESH);
    const bool ok = core->cageGenMesh_.make_original(core->meshSrc_, core->gcMesh_, cage_settings());
    std::cout << result_text(ok) << std::endl;
    return ok;
}

CageGenMesh::Settings StateParamSrc::cage_settings() {
    CageGenMesh::Settings s;
    s.edge_length_average = Config::cage_2d_edge_length_average;
    s.laplacian_optimization = g_laplacian_optimization;
    s.original_constraint_weight = Config::original_constraint_weight;
    s.deformed_constraint_weight = Config::deformed_constraint_weight;
    return s;
}

// --- overlays -------------------------------------------------------------------------------------------

void StateParamSrc::draw_source_overlay() {
    const Drawer& drawer = core->drawer_;
    const MeshSrc& src = core->meshSrc_;
    // Every state changed below is restored by the matching glPopAttrib.
    glPushAttrib(GL_POINT_BIT | GL_LINE_BIT | GL_ENABLE_BIT | GL_HINT_BIT | GL_CURRENT_BIT);
    glDisable(GL_LIGHTING);

    if (drawer.show_[Drawer::SHOW_HIGHLIGHT]) {
        glLineWidth(1.0f);
        // Each patch vertex's normal is drawn as a segment of length 0.025, dark at the surface
        // and light at the tip.
        glBegin(GL_LINES);
        for (int v : src.patch_.vertices_) {
            const MeshSrc::VertexHandle vh(v);
            const Vector3f& p = src.point(vh);
            glColor3f(0.2f, 0.1f, 0.4f);
            glVertex3fv(p.data());
            glColor3f(0.4f, 0.2f, 0.8f);
            glVertex3fv((p + 0.025f * src.data(vh).normal_).data());
        }
        glEnd();
    }

    // With depth testing off, the cursor and the seed point show through the mesh.
    glDisable(GL_DEPTH_TEST);
    if (!view_is_empty(drawer)) draw_cursor_overlay();

    // The range check also covers a seed index that reset has cleared.
    if (src.seed_vertex_ >= 0 && src.seed_vertex_ < int(src.n_vertices())) {
        glPointSize(20.0f);
        glEnable(GL_POINT_SMOOTH);
        glHint(GL_POINT_SMOOTH_HINT, GL_NICEST);
        glColor3f(1.0f, 1.0f, 0.0f);
        glBegin(GL_POINTS);
        glVertex3fv(src.point(MeshSrc::VertexHandle(src.seed_vertex_)).data());
        glEnd();
    }
    glPopAttrib();
}

// The stroke so far (while drawing) and the lasso disk at the cursor, in pixels of the left view.
void StateParamSrc::draw_cursor_overlay() {
    const Drawer& drawer = core->drawer_;
    push_pixel_projection(0.0, drawer.width_ / 2, drawer.height_);
    const double half_width = drawer.width_ / 2;
    // During a stroke, the mask texture is stretched over the whole left view so the painted area
    // shows.
    if (mode_ == MODE_LASSO) {
        glEnable(GL_BLEND);
        glEnable(texture_lasso_.target_);
        texture_lasso_.bind();
        glBegin(GL_QUADS);
        glTexCoord2d(0.0, 0.0);
        glVertex2d(0.0, 0.0);
        glTexCoord2d(1.0, 0.0);
        glVertex2d(half_width, 0.0);
        glTexCoord2d(1.0, 1.0);
        glVertex2d(half_width, drawer.height_);
        glTexCoord2d(0.0, 1.0);
        glVertex2d(0.0, drawer.height_);
        glEnd();
        texture_lasso_.unbind();
        glDisable(texture_lasso_.target_);
    }
    // The cursor disk and its outline are hidden while turning.
    if (mode_ != MODE_TURN) {
        glEnable(GL_BLEND);
        const double* c = Drawer::MASK_CLEAR_COLOR;
        glColor4d(c[0], c[1], c[2], c[3]);
        draw_cursor_disk(cursor_x_, cursor_y_, radius_);
        glColor4d(0.0, 0.0, 0.0, 0.5);
        glLineWidth(2.0f);
        glPushMatrix();
        glTranslated(cursor_x_, cursor_y_, 0.0);
        RAVLO::draw_circle(24, radius_);
        glPopMatrix();
    }
    pop_pixel_projection();
}

void StateParamSrc::draw_target_overlay() {
    const Drawer& drawer = core->drawer_;
    if (view_is_empty(drawer)) return;
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
    push_pixel_projection(drawer.width_ / 2, drawer.width_, drawer.height_);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glEnable(GL_BLEND);
    // A half-transparent grey quad covers the right view in this mode.
    glColor4d(0.5, 0.5, 0.5, 0.5);
    glBegin(GL_QUADS);
    glVertex2d(drawer.width_ / 2, 0.0);
    glVertex2d(drawer.width_, 0.0);
    glVertex2d(drawer.width_, drawer.height_);
    glVertex2d(drawer.width_ / 2, drawer.height_);
    glEnd();
    pop_pixel_projection();
    glPopAttrib();
}
