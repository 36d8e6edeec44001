#include "app/Drawer.h"

#include <algorithm>
#include <iostream>

#include <GL/glew.h>
#include <GL/glu.h>
#include <FTGL/ftgl.h>

#include "app/Core.h"
#include "app/MeshDrawing.h"
#include "app/State.h"
#include "app/Window.h"
#include "cage/CageGenMesh.h"
#include "cage/GCMesh.h"
#include "cage/StateParamSrc.h"
#include "cage/StateParamTgt.h"
#include "mesh/MeshSrc.h"
#include "mesh/MeshTgt.h"
#include "mesh/StitchMesh.h"
#include "paint/StatePaint.h"

using RAVLO::Vector3d;
using RAVLO::Vector3f;
using RAVLO::Vector4f;
using namespace mesh_drawing;

constexpr double Drawer::COLOR_SRC[3];
constexpr double Drawer::COLOR_SRC_PATCH[3];
constexpr double Drawer::COLOR_TGT[3];
constexpr double Drawer::COLOR_TGT_PATCH[3];
constexpr double Drawer::COLOR_STITCH[3];
constexpr double Drawer::COLOR_EDGE[3];
constexpr double Drawer::AXIS_Z_COLOR[3];
constexpr double Drawer::MASK_CLEAR_COLOR[4];

namespace {

// Depth steps (and slopes) the placed patch shown alone is drawn toward the viewer: the target's faces
// lie one behind their place, so where the patch lies on the target it is two in front and shows.
const float PATCH_PULL_STEPS = 1.f;

// The picking program: the primary colour carries the face id, the secondary colour the weights.
const char* const PICK_VERTEX_SHADER =
    "void main() {    gl_FrontColor = gl_Color;    gl_FrontSecondaryColor = gl_SecondaryColor;    "
    "gl_Position = ftransform();}";
const char* const PICK_FRAGMENT_SHADER =
    "void main() {    gl_FragData[0] = gl_Color;    gl_FragData[1] = gl_SecondaryColor;}";

// Every id of the picking buffer's 24 bits set: the clear colour, so nothing was hit. The face that
// would get it cannot be picked.
const int BACKGROUND_ID = 0xFFFFFF;
const long ID_LIMIT = 0x1000000;  // ids are 24 bits

// Width over height of a viewport, 1 for an empty one (a minimised window), which draws nothing.
double aspect(double w, double h) { return w > 0.0 && h > 0.0 ? w / h : 1.0; }

void look_at(const Camera& c) {
    gluLookAt(c.eye[0], c.eye[1], c.eye[2], c.center[0], c.center[1], c.center[2], c.up[0], c.up[1], c.up[2]);
}

void attach_shader_file(RAVLO::ProgramObject& program, const char* filename, RAVLO::ShaderObject::Type type) {
    RAVLO::ShaderObject shader(filename, type);
    program.attach(shader);
}

void attach_shader_source(RAVLO::ProgramObject& program, const char* source, RAVLO::ShaderObject::Type type) {
    RAVLO::ShaderObject shader;
    shader.loadSource(type, source);
    program.attach(shader);
}

}  // namespace

Vector4f Drawer::mask_clear_color4f() {
    return Vector4f(float(MASK_CLEAR_COLOR[0]), float(MASK_CLEAR_COLOR[1]), float(MASK_CLEAR_COLOR[2]),
                    float(MASK_CLEAR_COLOR[3]));
}

std::vector<unsigned char> Drawer::grid_texels() {
    std::vector<unsigned char> texels(GRID_SIZE * GRID_SIZE * 3, 255);
    auto set = [&texels](int x, int y, unsigned char r, unsigned char g, unsigned char b) {
        unsigned char* t = &texels[(y * GRID_SIZE + x) * 3];
        t[0] = r;
        t[1] = g;
        t[2] = b;
    };
    // Each 8 x 8 cell: a red lower edge, a blue left edge, a purple lower-left corner.
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) {
            for (int k = 1; k <= 7; ++k) {
                set(8 * i + k, 8 * j, 255, 0, 0);
                set(8 * j, 8 * i + k, 0, 0, 255);
            }
            set(8 * i, 8 * j, 128, 0, 128);
        }
    // The two runs leaving the centre texel in +x and +y mark the middle of the square.
    for (int k = 1; k <= 7; ++k) {
        set(32 + k, 32, 0, 255, 255);
        set(32, 32 + k, 0, 255, 255);
    }
    return texels;
}

Drawer::Drawer(const std::string& font_file) {
    font_.reset(new FTPolygonFont(font_file.c_str()));
    if (font_->Error()) {
        std::cout << "Failed to read font: " << font_file << std::endl;
        font_.reset();
    } else {
        font_->FaceSize(48, 72);
        fontLabels_.reset(new FTPolygonFont(font_file.c_str()));
        fontLabels_->FaceSize(36, 72);
    }
    const bool defaults[SHOW_COUNT] = {true, false, true, false, false, true, false, true, false};
    for (int i = 0; i < SHOW_COUNT; ++i) show_[i] = defaults[i];
}

// The display lists delete their own GL names when they are destroyed.
Drawer::~Drawer() {
    font_.reset();
    fontLabels_.reset();
    programPick_.deinit();
    for (RAVLO::RenderbufferObject& rbo : rboPick_) rbo.deinit();
    fboPick_.deinit();
    programPhong_.deinit();
    textureGrid_.deinit();
}

void Drawer::init() {
    programPhong_.init();
    attach_shader_file(programPhong_, "shaders/phong.vert", RAVLO::ShaderObject::VERTEX);
    attach_shader_file(programPhong_, "shaders/phong.frag", RAVLO::ShaderObject::FRAGMENT);
    programPhong_.link();
    programPhong_.enable();
    programPhong_.register_attrib("a_textured");
    glUniform1iARB(programPhong_.uniform_location("u_texture"), 0);
    RAVLO::ProgramObject::disable();

    programPick_.init();
    attach_shader_source(programPick_, PICK_VERTEX_SHADER, RAVLO::ShaderObject::VERTEX);
    attach_shader_source(programPick_, PICK_FRAGMENT_SHADER, RAVLO::ShaderObject::FRAGMENT);
    programPick_.link();

    const std::vector<unsigned char> texels = grid_texels();
    textureGrid_.init(GL_TEXTURE_2D, GL_REPEAT, GL_LINEAR);
    textureGrid_.allocate(GL_RGB, GRID_SIZE, GRID_SIZE, GL_RGB, texels.data());
    textureGrid_.setParamFilter(GL_NEAREST);

    glClearColor(1.f, 1.f, 1.f, 1.f);
    glEnable(GL_DEPTH_TEST);
    glCullFace(GL_BACK);
    glEnable(GL_CULL_FACE);
    // Filled faces sit one step of a 24-bit depth buffer behind the lines drawn over them. A deeper
    // buffer (llvmpipe gives the window 32 bits) resolves finer steps than its rasterizer's precision,
    // so the offset is scaled to keep the same depth distance.
    GLint depth_bits = 24;
    glGetIntegerv(GL_DEPTH_BITS, &depth_bits);
    offset_step_ = float(1 << std::max(0, std::min(int(depth_bits), 32) - 24));
    glPolygonOffset(1.f, offset_step_);

    fboPick_.init();
    RAVLO::check_gl_error("Drawer::init");

    // List 0 holds the source patch; the meshes' own geometry lives in the blocks of srcLists_ and
    // tgtLists_, and those and the height-field lists get their names when first compiled.
    lists_[LIST_SRC_FACES].init();
}

void Drawer::resize(int w, int h) {
    width_ = w;
    height_ = h;
    cameraSrc_.width = cameraTgt_.width = w;
    cameraSrc_.height = cameraTgt_.height = h;

    glMatrixMode(GL_PROJECTION);
    set_view_projection(w * 0.5, h);
    glMatrixMode(GL_MODELVIEW);

    allocate_pick_buffers(w, h);
    select_draw();
    allocate_lasso_mask(w, h);
    RAVLO::check_gl_error("Drawer::resize");
}

void Drawer::allocate_lasso_mask(int w, int h) {
    RAVLO::TextureObject4f& mask = StateParamSrc::instance().texture_lasso_;
    const int mask_w = std::max(w / 2, 0), mask_h = std::max(h, 0);
    Vector4f empty = mask_clear_color4f();
    empty[3] = 0.f;
    const std::vector<Vector4f> texels(std::size_t(mask_w) * std::size_t(mask_h), empty);
    mask.init(GL_TEXTURE_2D, GL_REPEAT, GL_LINEAR);
    mask.allocate(GL_RGBA, mask_w, mask_h, GL_RGBA, texels.empty() ? nullptr : texels.data());
}

void Drawer::allocate_pick_buffers(int w, int h) {
    static const GLenum formats[3] = {GL_RGB8, GL_RGB8, GL_DEPTH_COMPONENT};
    static const GLenum attachments[3] = {GL_COLOR_ATTACHMENT0_EXT, GL_COLOR_ATTACHMENT1_EXT,
                                          GL_DEPTH_ATTACHMENT_EXT};
    if (fboPick_.id_ == 0) return;  // init has not run: no GL objects yet
    // A minimised window has no pixel to pick: the buffers stay released until it has a size again.
    const bool empty = w <= 0 || h <= 0;
    fboPick_.bind();
    for (int i = 0; i < 3; ++i) {
        RAVLO::RenderbufferObject& rbo = rboPick_[i];
        rbo.deinit();
        if (empty) continue;
        rbo.init();
        rbo.allocate(formats[i], w, h);
        glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, attachments[i], GL_RENDERBUFFER_EXT, rbo.id_);
    }
    if (!empty) {
        static const GLenum buffers[2] = {GL_COLOR_ATTACHMENT0_EXT, GL_COLOR_ATTACHMENT1_EXT};
        glDrawBuffersARB(2, buffers);
        RAVLO::check_framebuffer_status("Drawer::resize");
    }
    fboPick_.unbind();
}

void Drawer::draw() {
    // The current mode's pending update.
    if (core->state_ == &StateParamTgt::instance()) StateParamTgt::instance().update();
    if (core->state_ == &StatePaint::instance()) StatePaint::instance().update();
    glViewport(0, 0, width_, height_);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    if (paper_drawMode != 0) {
        glPushAttrib(GL_ENABLE_BIT | GL_LINE_BIT);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        set_view_projection(width_, height_);
        glMatrixMode(GL_MODELVIEW);
        draw_paper();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopAttrib();
        return;
    }

    draw_views([this] { draw_src(); }, [this] { draw_tgt(); });

    if (font_ && width_ > 0 && height_ > 0) draw_overlay_text();
    RAVLO::check_gl_error("Drawer::draw");
}

// src under the source half's viewport and camera, then tgt under the target half's.
void Drawer::draw_views(const std::function<void()>& src, const std::function<void()>& tgt) {
    glViewport(0, 0, width_ / 2, height_);
    glPushMatrix();
    glLoadIdentity();
    look_at(cameraSrc_);
    src();
    glPopMatrix();

    glPushMatrix();
    glViewport(width_ / 2, 0, width_ / 2, height_);
    glLoadIdentity();
    look_at(cameraTgt_);
    tgt();
    glPopMatrix();
}

// Replaces the current matrix by the views' perspective for a viewport of that width over height.
void Drawer::set_view_projection(double aspect_width, double aspect_height) {
    glLoadIdentity();
    gluPerspective(fovy_, aspect(aspect_width, aspect_height), zNear_, zFar_);
}

void Drawer::draw_overlay_text() {
    glPushAttrib(GL_ENABLE_BIT | GL_VIEWPORT_BIT);
    glViewport(0, 0, width_, height_);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    gluOrtho2D(0, width_, 0, height_);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);

    glPushMatrix();
    glTranslatef(20.f, 20.f, 0.f);
    glColor4f(1.f, 0.f, 0.f, 0.5f);
    font_->Render(core->state_->name().c_str());
    glPopMatrix();

    glColor4f(0.25f, 0.125f, 1.f, 0.5f);
    glTranslatef(float(width_ / 4 - 30), float(height_ - 50), 0.f);
    fontLabels_->Render("Source");
    glTranslatef(float(width_ / 2), 0.f, 0.f);
    fontLabels_->Render("Target");

    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
}

void Drawer::draw_src() {
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_LINE_BIT);
    if (show_[SHOW_AXES]) draw_axes();
    if (show_[SHOW_FACES]) draw_src_faces();
    if (show_[SHOW_EDGES]) {
        glColor3dv(COLOR_EDGE);
        glLineWidth(1.f);
        draw_edges_src();
    }
    if (show_[SHOW_CAGE]) draw_cage(false);
    if (show_[SHOW_PATCH]) {
        const MeshSrc& src = core->meshSrc_;
        // Behind like the surface's own faces: it is the source patch itself, which shows already.
        draw_patch_alone(
            [&src](OpenMesh::VertexHandle v, bool with_normal) {
                if (with_normal) glNormal3fv(src.normal(v).data());
                glVertex3fv(src.point(v).data());
            },
            1.f);
    }
    core->state_->draw_source_overlay();
    glPopAttrib();
}

// The source surface and its textured patch (list 0), then the patch boundary over them.
void Drawer::draw_src_faces() {
    const MeshSrc& src = core->meshSrc_;
    programPhong_.enable();
    programPhong_.set_attrib("a_textured", 0.f);
    RAVLO::TextureObject& texture = surface_texture();
    glActiveTextureARB(GL_TEXTURE0_ARB);
    texture.bind();
    glColor3dv(COLOR_SRC);
    glEnable(GL_POLYGON_OFFSET_FILL);
    draw_faces_src();
    // The patch part of list 0, its own list: a new patch or a toggle compiles only that part.
    lists_[LIST_SRC_FACES].draw([this, &src] {
        programPhong_.set_attrib("a_textured", show_[SHOW_TEXTURE] ? 1.f : 0.f);
        glColor3dv(COLOR_SRC_PATCH);
        draw_textured_faces(
            src, src.patch_.faces_, [](OpenMesh::FaceHandle) { return true; },
            [&src](OpenMesh::VertexHandle v) {
                glNormal3fv(src.normal(v).data());
                glVertex3fv(src.point(v).data());
            });
    });
    texture.unbind();
    RAVLO::ProgramObject::disable();
    glDisable(GL_POLYGON_OFFSET_FILL);

    glColor3dv(COLOR_EDGE);
    glLineWidth(1.f);
    draw_patch_boundary(src);
}

// The target view in the order its layers overlap: filled faces (with polygon offset), then edges and
// outlines, the patch boundary, the cage and the source patch alone; the mode's overlay last, outside
// the view's pushed attributes.
void Drawer::draw_tgt() {
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_LINE_BIT);
    if (show_[SHOW_AXES]) draw_axes();
    if (show_[SHOW_FACES]) draw_tgt_faces();
    if (show_[SHOW_EDGES]) draw_tgt_edges();
    if (show_[SHOW_FACES] || show_[SHOW_EDGES]) draw_tgt_patch_boundary();
    if (show_[SHOW_CAGE]) draw_cage(true);
    if (show_[SHOW_PATCH]) {
        const MeshSrc& src = core->meshSrc_;
        // In front: where the placed patch lies on the target, the target's faces would hide it.
        draw_patch_alone(
            [&src](OpenMesh::VertexHandle v, bool with_normal) {
                if (with_normal) glNormal3fv(src.data(v).deformed_normal_.data());
                glVertex3fv(src.data(v).gc_data.point_deformed_.data());
            },
            -PATCH_PULL_STEPS);
    }
    glPopAttrib();
    core->state_->draw_target_overlay();
}

bool Drawer::stitched() const { return core->stitchMesh_.n_vertices() > 0; }

// The target surface outside the patch (list 2), then the textured pieces: the target patch and, once
// a stitch exists, the transferred patch and the stitch mesh.
void Drawer::draw_tgt_faces() {
    glEnable(GL_POLYGON_OFFSET_FILL);
    programPhong_.enable();
    programPhong_.set_attrib("a_textured", 0.f);
    glColor3dv(COLOR_TGT);
    draw_faces_tgt();

    RAVLO::TextureObject& texture = surface_texture();
    glActiveTextureARB(GL_TEXTURE0_ARB);
    texture.bind();
    programPhong_.set_attrib("a_textured", show_[SHOW_TEXTURE] ? 1.f : 0.f);
    draw_target_patch_faces();
    if (stitched()) {
        draw_transferred_patch_faces();
        if (show_[SHOW_STITCH]) draw_stitch_faces();
    }
    texture.unbind();
    RAVLO::ProgramObject::disable();
    glDisable(GL_POLYGON_OFFSET_FILL);
}

void Drawer::draw_target_patch_faces() {
    const MeshTgt& tgt = core->meshTgt_;
    glColor3dv(COLOR_TGT_PATCH);
    draw_textured_faces(
        tgt, tgt.patch_.faces_, [this](OpenMesh::FaceHandle f) { return target_face_shown(f.idx()); },
        [this](OpenMesh::VertexHandle v) { target_corner(v, true); });
}

void Drawer::draw_transferred_patch_faces() {
    const MeshSrc& src = core->meshSrc_;
    glColor3dv(show_[SHOW_HIGHLIGHT] ? COLOR_SRC_PATCH : COLOR_TGT_PATCH);
    draw_textured_faces(
        src, src.patch_.faces_, [&src](OpenMesh::FaceHandle f) { return src.data(f).kept_; },
        [this](OpenMesh::VertexHandle v) { transferred_corner(v, true); });
}

void Drawer::draw_stitch_faces() {
    const StitchMesh& stitch = core->stitchMesh_;
    glColor3dv(show_[SHOW_HIGHLIGHT] ? COLOR_STITCH : COLOR_TGT_PATCH);
    glBegin(GL_TRIANGLES);
    for (OpenMesh::FaceHandle f : stitch.faces())
        for (OpenMesh::VertexHandle v : corners(stitch, f)) {
            glTexCoord2fv(stitch.data(v).uv_.data());
            stitch_corner(v, true);
        }
    glEnd();
}

// The target edges outside the patch (list 3), then the outlines of the pieces drawn filled.
void Drawer::draw_tgt_edges() {
    const MeshSrc& src = core->meshSrc_;
    const MeshTgt& tgt = core->meshTgt_;
    glColor3dv(COLOR_EDGE);
    glLineWidth(1.f);
    draw_edges_tgt();
    const CornerEmitter target = [this](OpenMesh::VertexHandle v, bool n) { target_corner(v, n); };
    for (int f : tgt.patch_.faces_)
        if (target_face_shown(f)) draw_outline(corners(tgt, OpenMesh::FaceHandle(f)), target);
    if (!stitched()) return;
    const CornerEmitter transferred = [this](OpenMesh::VertexHandle v, bool n) { transferred_corner(v, n); };
    for (int f : src.patch_.faces_)
        if (src.data(OpenMesh::FaceHandle(f)).kept_) draw_outline(corners(src, OpenMesh::FaceHandle(f)), transferred);
    if (show_[SHOW_STITCH]) {
        const CornerEmitter stitch = [this](OpenMesh::VertexHandle v, bool n) { stitch_corner(v, n); };
        for (OpenMesh::FaceHandle f : core->stitchMesh_.faces()) draw_outline(corners(core->stitchMesh_, f), stitch);
    }
}

void Drawer::draw_tgt_patch_boundary() {
    glColor3dv(COLOR_EDGE);
    glPushAttrib(GL_LINE_BIT);
    glLineWidth(3.f);
    draw_patch_boundary(core->meshTgt_);
    glPopAttrib();
}

// Target patch faces shown: all of them before the first stitch, the kept ones after.
bool Drawer::target_face_shown(int f) const {
    return !stitched() || core->meshTgt_.data(OpenMesh::FaceHandle(f)).kept_;
}

// A target patch corner replaced by a stitch vertex takes that vertex's place; once a stitch exists
// the others take the normal the stitch accumulated for them.
void Drawer::target_corner(OpenMesh::VertexHandle v, bool with_normal) const {
    const MeshTgt& tgt = core->meshTgt_;
    const StitchMesh& stitch = core->stitchMesh_;
    const int s = tgt.data(v).stitch_index_;
    if (s != -1) {
        const OpenMesh::VertexHandle sv(s);
        if (with_normal) glNormal3fv(stitch.normal(sv).data());
        glVertex3fv(stitch.point(sv).data());
        return;
    }
    if (with_normal) glNormal3fv(stitched() ? tgt.data(v).stitched_normal_.data() : tgt.normal(v).data());
    glVertex3fv(tgt.point(v).data());
}

// A transferred patch corner: pasted (offset added, stitched corners on their stitch vertex) or where
// the deformed cage put it.
void Drawer::transferred_corner(OpenMesh::VertexHandle v, bool with_normal) const {
    const auto& record = core->meshSrc_.data(v);
    const StitchMesh& stitch = core->stitchMesh_;
    if (!show_[SHOW_OFFSET]) {
        if (with_normal) glNormal3fv(record.deformed_normal_.data());
        glVertex3fv(record.gc_data.point_deformed_.data());
    } else if (record.stitch_index_ != -1) {
        const OpenMesh::VertexHandle sv(record.stitch_index_);
        if (with_normal) glNormal3fv(stitch.normal(sv).data());
        glVertex3fv(stitch.point(sv).data());
    } else {
        if (with_normal) glNormal3fv(record.pasted_normal_.data());
        glVertex3fv(record.pasted_point_.data());
    }
}

void Drawer::stitch_corner(OpenMesh::VertexHandle v, bool with_normal) const {
    const StitchMesh& stitch = core->stitchMesh_;
    if (with_normal) glNormal3fv(stitch.normal(v).data());
    glVertex3fv(stitch.point(v).data());
}

void Drawer::draw_patch_alone(const CornerEmitter& corner, float steps) {
    const MeshSrc& src = core->meshSrc_;
    const auto triangles = [&](bool with_normal) {
        glBegin(GL_TRIANGLES);
        for (int f : src.patch_.faces_)
            for (OpenMesh::VertexHandle v : corners(src, OpenMesh::FaceHandle(f))) corner(v, with_normal);
        glEnd();
    };
    glPushAttrib(GL_POLYGON_BIT);
    programPhong_.enable();
    programPhong_.set_attrib("a_textured", 0.f);
    glDisable(GL_CULL_FACE);  // the patch may be seen from behind
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(steps, steps * offset_step_);
    glColor3dv(COLOR_SRC_PATCH);
    triangles(true);
    RAVLO::ProgramObject::disable();
    glDisable(GL_POLYGON_OFFSET_FILL);
    if (show_[SHOW_EDGES]) {
        // Every edge of the outline, the one from the third corner back to the first included. Drawn
        // as the triangles' edges so that it follows the fill's offset: one step in front of it.
        glColor3dv(COLOR_EDGE);
        glLineWidth(1.f);
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        glEnable(GL_POLYGON_OFFSET_LINE);
        glPolygonOffset(steps - 1.f, (steps - 1.f) * offset_step_);
        triangles(false);
    }
    glPopAttrib();
}

void Drawer::draw_outline(const Corners& c, const CornerEmitter& corner) {
    glBegin(GL_LINE_LOOP);
    for (OpenMesh::VertexHandle v : c) corner(v, false);
    glEnd();
}

void Drawer::draw_cage(bool deformed) {
    GCMesh& gc = core->gcMesh_;
    const int b = cage_boundary_count();
    const int n = int(gc.n_faces());
    auto vertex = [&gc, deformed](OpenMesh::VertexHandle v) {
        glVertex3fv(deformed ? gc.data(v).position_deformed_.data() : gc.data(v).position_original_.data());
    };
    glLineWidth(5.f);
    // Side faces, two per boundary segment; a cleared cage may lack them.
    for (int c = 0; c < b; ++c)
        for (int f = 2 * c; f <= 2 * c + 1 && f < n; ++f) {
            const Corners k = corners(gc, OpenMesh::FaceHandle(f));
            glColor3d(1, 0, 0);
            glBegin(GL_LINE_STRIP);
            for (OpenMesh::VertexHandle v : k) vertex(v);
            glEnd();
            glColor3d(0.5, 0, 0);
            glBegin(GL_LINES);
            vertex(k[2]);
            vertex(k[0]);
            glEnd();
        }
    // Then a top (green) and a bottom (blue) face per cage triangle.
    for (int c = b; c < n / 2; ++c)
        for (int layer = 0; layer < 2; ++layer) {
            glColor3d(0, layer == 0 ? 1 : 0, layer == 0 ? 0 : 1);
            glBegin(GL_LINE_LOOP);
            for (OpenMesh::VertexHandle v : corners(gc, OpenMesh::FaceHandle(2 * c + layer))) vertex(v);
            glEnd();
        }
}

// b: the cage domain's resampled boundary points, each owning two side faces of the cage.
int Drawer::cage_boundary_count() { return int(core->cageGenMesh_.polyline_.points_.size()); }

void Drawer::draw_axes(const double z_colour[3], double z_length) {
    glPushAttrib(GL_ENABLE_BIT);
    glDisable(GL_LIGHTING);
    glBegin(GL_LINES);
    glColor3d(1, 0, 0);
    glVertex3d(0, 0, 0);
    glVertex3d(1, 0, 0);
    glColor3d(0, 1, 0);
    glVertex3d(0, 0, 0);
    glVertex3d(0, 1, 0);
    if (z_length != 0.0) {
        glColor3dv(z_colour);
        glVertex3d(0, 0, 0);
        glVertex3d(0, 0, z_length);
    }
    glEnd();
    glPopAttrib();
}

// The painting mode's cursor texture takes the grid's place once that mode exists and is current.
// While painting, both patches show the paint with the cursor circle over it.
RAVLO::TextureObject& Drawer::surface_texture() {
    StatePaint& paint = StatePaint::instance();
    if (core->state_ == &paint && paint.texture_cursor_.id_ != 0) return paint.texture_cursor_;
    return textureGrid_;
}

// Each of a mesh's lists first blocks the mesh as it stands (fit); a list marked since it last drew
// then marks the blocks the change touched: for the surfaces and the target edges those with a face
// that entered or left the patch, for the other lists every block (they change only with the mesh).
void Drawer::draw_faces_src() {
    const MeshSrc& src = core->meshSrc_;
    srcLists_.fit(src, block_faces_);
    // List 0's mark stays for its patch part, which draw_src_faces compiles next.
    if (lists_[LIST_SRC_FACES].dirty_) srcLists_.refresh_faces(src);
    srcLists_.faces_.draw([&](int b) {
        draw_faces_outside_patch(src, srcLists_.corners_.data(), srcLists_.blocks_.begin(b), srcLists_.blocks_.end(b));
    });
}

void Drawer::draw_faces_tgt() {
    const MeshTgt& tgt = core->meshTgt_;
    tgtLists_.fit(tgt, block_faces_);
    if (lists_[LIST_TGT_FACES].dirty_) tgtLists_.refresh_faces(tgt);
    lists_[LIST_TGT_FACES].dirty_ = false;
    tgtLists_.faces_.draw([&](int b) {
        draw_faces_outside_patch(tgt, tgtLists_.corners_.data(), tgtLists_.blocks_.begin(b), tgtLists_.blocks_.end(b));
    });
}

void Drawer::draw_edges_src() {
    const MeshSrc& src = core->meshSrc_;
    srcLists_.fit(src, block_faces_);
    if (lists_[LIST_SRC_EDGES].dirty_) srcLists_.edges_lists_.mark_all();
    lists_[LIST_SRC_EDGES].dirty_ = false;
    srcLists_.edges_lists_.draw([&](int b) {
        draw_edges(src, srcLists_.edges_.data() + srcLists_.edge_offsets_[std::size_t(b)],
                   srcLists_.edges_.data() + srcLists_.edge_offsets_[std::size_t(b) + 1],
                   [](OpenMesh::EdgeHandle) { return false; });
    });
}

// Every target edge but those with the patch on both sides (a side without a face is outside).
void Drawer::draw_edges_tgt() {
    const MeshTgt& tgt = core->meshTgt_;
    tgtLists_.fit(tgt, block_faces_);
    if (lists_[LIST_TGT_EDGES].dirty_) tgtLists_.refresh_edges(tgt);
    lists_[LIST_TGT_EDGES].dirty_ = false;
    auto inside = [&tgt](OpenMesh::HalfedgeHandle h) {
        const OpenMesh::FaceHandle f = tgt.face_handle(h);
        return f.is_valid() && tgt.data(f).in_patch_;
    };
    tgtLists_.edges_lists_.draw([&](int b) {
        draw_edges(tgt, tgtLists_.edges_.data() + tgtLists_.edge_offsets_[std::size_t(b)],
                   tgtLists_.edges_.data() + tgtLists_.edge_offsets_[std::size_t(b) + 1],
                   [&](OpenMesh::EdgeHandle e) {
                       return inside(tgt.halfedge_handle(e, 0)) && inside(tgt.halfedge_handle(e, 1));
                   });
    });
}

void Drawer::select_draw_src() {
    const MeshSrc& src = core->meshSrc_;
    srcLists_.fit(src, block_faces_);
    if (lists_[LIST_PICK_SRC].dirty_) srcLists_.pick_.mark_all();
    lists_[LIST_PICK_SRC].dirty_ = false;
    std::vector<int> carried;  // the carriers' scratch, for the blocks that compile
    srcLists_.pick_.draw([&](int b) {
        if (carried.empty()) carried.assign(src.n_vertices(), -1);
        draw_pick_faces(src, srcLists_.corners_.data(), srcLists_.blocks_.begin(b), srcLists_.blocks_.end(b), 0,
                        ID_LIMIT, carried);
    });
}

void Drawer::select_draw_tgt() {
    const MeshTgt& tgt = core->meshTgt_;
    tgtLists_.fit(tgt, block_faces_);
    if (lists_[LIST_PICK_TGT].dirty_) tgtLists_.pick_.mark_all();
    lists_[LIST_PICK_TGT].dirty_ = false;
    const long first = long(core->meshSrc_.n_faces());
    std::vector<int> carried;  // the carriers' scratch, for the blocks that compile
    tgtLists_.pick_.draw([&](int b) {
        if (carried.empty()) carried.assign(tgt.n_vertices(), -1);
        draw_pick_faces(tgt, tgtLists_.corners_.data(), tgtLists_.blocks_.begin(b), tgtLists_.blocks_.end(b), first,
                        ID_LIMIT, carried);
    });
}

void Drawer::select_draw() {
    // Before the first resize, and while the window has no pixels, there is nothing to render into.
    if (rboPick_[0].id_ == 0) return;
    select_window();
    fboPick_.bind();
    programPick_.enable();
    glViewport(0, 0, width_, height_);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // The ids with flat shading (a face's colour is its last vertex's); the weights of a picked face
    // are drawn when it is picked (draw_pick_weights), under the views kept here.
    pickCameras_[0] = cameraSrc_;
    pickCameras_[1] = cameraTgt_;
    glPushAttrib(GL_LIGHTING_BIT);
    glShadeModel(GL_FLAT);
    draw_views([this] { select_draw_src(); }, [this] { select_draw_tgt(); });
    glPopAttrib();

    glFlush();
    RAVLO::ProgramObject::disable();
    fboPick_.unbind();
    RAVLO::check_gl_error("Drawer::select_draw");
}

void Drawer::mark_dirty(std::initializer_list<int> lists) {
    for (int i : lists) lists_[i].dirty_ = true;
}

void Drawer::mark_meshes_changed() {
    mark_dirty({LIST_SRC_FACES, LIST_SRC_EDGES, LIST_TGT_FACES, LIST_TGT_EDGES, LIST_PICK_SRC, LIST_PICK_TGT});
    srcLists_.stale_ = tgtLists_.stale_ = true;
}

void Drawer::mark_source_faces_changed() { mark_dirty({LIST_SRC_FACES}); }

void Drawer::mark_target_patch_changed() { mark_dirty({LIST_TGT_FACES, LIST_TGT_EDGES}); }

void Drawer::mark_target_mesh_replaced() {
    mark_dirty({LIST_TGT_FACES, LIST_TGT_EDGES, LIST_PICK_TGT});
    tgtLists_.stale_ = true;
}

void Drawer::mark_offset_changed() { mark_dirty({LIST_PAPER_X, LIST_PAPER_Y, LIST_PAPER_Z}); }

void Drawer::select(int& faceID, Vector3f& bary, int x, int y) {
    faceID = -1;
    bary = Vector3f(1.f, 1.f, -1.f);  // what the background reads back as
    // Outside the buffers a read would leave the result undefined.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    // The buffers must show the current meshes, and the camera under a drag where it is now.
    if (lists_[LIST_PICK_SRC].dirty_ || lists_[LIST_PICK_TGT].dirty_ || core->grabbedCamera_) select_draw();
    if (rboPick_[0].id_ == 0) return;

    select_window();
    fboPick_.bind();
    unsigned char id_bytes[3] = {255, 255, 255};
    glReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
    glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, id_bytes);
    const long faces = long(core->meshSrc_.n_faces()) + long(core->meshTgt_.n_faces());
    faceID = decode_pick_id(id_bytes, faces);
    if (faceID != -1) {
        draw_pick_weights(faceID, x, y);
        float weights[3] = {1.f, 1.f, 1.f};
        glReadBuffer(GL_COLOR_ATTACHMENT1_EXT);
        glReadPixels(x, y, 1, 1, GL_RGB, GL_FLOAT, weights);
        bary = Vector3f(weights[0], weights[1], 1.f - weights[0] - weights[1]);
        RAVLO::check_gl_error("Drawer::select");
        RAVLO::check_framebuffer_status("Drawer::select");
    }
    fboPick_.unbind();
}

// The picked face alone into the second picking buffer at pixel (x, y), under the view the picking
// pass drew: its corners in halfedge order with the weight colours (1, 0, 0), (0, 1, 0), (0, 0, 0),
// interpolated at the pixel as the whole pass would have. Needs fboPick_ bound.
void Drawer::draw_pick_weights(int faceID, int x, int y) {
    static const float weights[3][3] = {{1.f, 0.f, 0.f}, {0.f, 1.f, 0.f}, {0.f, 0.f, 0.f}};
    const long source_faces = long(core->meshSrc_.n_faces());
    const bool target = faceID >= source_faces;
    glPushAttrib(GL_ENABLE_BIT | GL_SCISSOR_BIT | GL_VIEWPORT_BIT | GL_LIGHTING_BIT | GL_CURRENT_BIT);
    static const GLenum second[2] = {GL_NONE, GL_COLOR_ATTACHMENT1_EXT};
    glDrawBuffersARB(2, second);
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, 1, 1);
    glDisable(GL_DEPTH_TEST);  // the pass found it in front
    glShadeModel(GL_SMOOTH);
    programPick_.enable();
    glViewport(target ? width_ / 2 : 0, 0, width_ / 2, height_);
    auto face = [&](const auto& mesh, int f) {
        const Corners c = corners(mesh, OpenMesh::FaceHandle(f));
        glBegin(GL_TRIANGLES);
        for (int k = 0; k < 3; ++k) {
            glSecondaryColor3fvEXT(weights[k]);
            glVertex3fv(mesh.point(c[std::size_t(k)]).data());
        }
        glEnd();
    };
    under_half_view(pickCameras_[target ? 1 : 0], [&] {
        if (target) face(core->meshTgt_, int(faceID - source_faces));
        else face(core->meshSrc_, faceID);
    });
    RAVLO::ProgramObject::disable();
    static const GLenum both[2] = {GL_COLOR_ATTACHMENT0_EXT, GL_COLOR_ATTACHMENT1_EXT};
    glDrawBuffersARB(2, both);
    glPopAttrib();
}

int Drawer::decode_pick_id(const unsigned char rgb[3], long face_count) {
    const int id = (rgb[0] << 16) | (rgb[1] << 8) | rgb[2];
    return id == BACKGROUND_ID || long(id) >= face_count ? -1 : id;
}

Vector3d Drawer::project_src(const Vector3d& p) {
    select_window();
    glPushAttrib(GL_VIEWPORT_BIT);
    glViewport(0, 0, width_ / 2, height_);
    Vector3d window;
    under_half_view(cameraSrc_, [&] { window = RAVLO::project_to_window(p); });
    glPopAttrib();
    return window;
}

// f under the projection of one half of the window and the look-at of camera; both matrices are
// restored afterwards.
void Drawer::under_half_view(const Camera& camera, const std::function<void()>& f) {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    set_view_projection(width_ * 0.5, height_);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    look_at(camera);
    f();
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}
