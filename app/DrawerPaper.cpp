// The parameter-space views of the Drawer: paper_drawMode 1 to 5 and 9 show the shared parameter
// square (1, 2 the source and target patches at their parameter coordinates, 3 the paint mask, 4, 5
// the kept faces of each, 9 the stitch with its border) over the grid, 6 to 8 the offset field's three
// components as height fields (lists LIST_PAPER_X to LIST_PAPER_Z).
#include "app/Drawer.h"

#include <cfloat>
#include <vector>

#include <GL/glew.h>
#include <GL/glu.h>

#include "app/Core.h"
#include "app/MeshDrawing.h"
#include "paint/VCycle.h"

using RAVLO::Vector2f;
using RAVLO::Vector3f;

namespace {

// Collects the corners of one quad, four calls between the caller's glBegin(GL_QUADS) and glEnd;
// the fourth emits the quad: one normal, the normalised sum of the corner normals (corner i with its
// two neighbours), then each corner as texture coordinate and vertex. Counter-clockwise corners
// in the (u, v) plane seen from +z give a flat quad the normal (0, 0, 1).
void draw_quad(const Vector3f& p, float s, float t) {
    static Vector3f position[4];
    static Vector2f texcoord[4];
    static int corner = 0;
    const int k = corner;
    position[k] = p;
    texcoord[k] = Vector2f(s, t);
    corner = (k + 1) % 4;
    if (k != 3) return;
    Vector3f sum;
    for (int i = 0; i < 4; ++i) {
        const Vector3f& prev = position[(i + 3) % 4];
        sum += RAVLO::normalized(RAVLO::cross(position[i] - prev, position[(i + 1) % 4] - prev));
    }
    glNormal3fv(RAVLO::normalized(sum).data());
    for (int i = 0; i < 4; ++i) {
        glTexCoord2fv(texcoord[i].data());
        glVertex3fv(position[i].data());
    }
}

// Paint value at uv (red - 0.5; painted where positive), negative without a paint copy.
float paint_at(const RAVLO::TextureObject3f& paint, const Vector2f& uv) {
    if (paint.data_.empty()) return -0.5f;
    return paint.sample(uv, false)[0] - 0.5f;
}

// The unit square in the plane z = 0 with the same texture coordinates, textured by texture alone
// (the environment replaces the fragment colour).
void draw_textured_unit_square(const RAVLO::TextureObject& texture) {
    glPushAttrib(GL_TEXTURE_BIT | GL_ENABLE_BIT);
    glEnable(GL_TEXTURE_2D);
    texture.bind();
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBegin(GL_QUADS);
    const float corners[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    for (const auto& c : corners) {
        glTexCoord2fv(c);
        glVertex3f(c[0], c[1], 0.0f);
    }
    glEnd();
    texture.unbind();
    glPopAttrib();
}

// The listed faces for which take(face) holds, at their corners' uv_: filled in colour, then outlined
// in black. Reversed faces (clockwise in uv) are culled in the fill and keep their outline.
template <class Mesh, class Take>
void draw_uv_faces(const Mesh& mesh, const std::vector<int>& faces, Take take, const double colour[3]) {
    glColor3dv(colour);
    glBegin(GL_TRIANGLES);
    for (int f : faces)
        if (take(f))
            for (OpenMesh::VertexHandle v : mesh_drawing::corners(mesh, OpenMesh::FaceHandle(f)))
                glVertex2fv(mesh.data(v).uv_.data());
    glEnd();
    glColor3d(0.0, 0.0, 0.0);
    for (int f : faces) {
        if (!take(f)) continue;
        glBegin(GL_LINE_LOOP);
        for (OpenMesh::VertexHandle v : mesh_drawing::corners(mesh, OpenMesh::FaceHandle(f)))
            glVertex2fv(mesh.data(v).uv_.data());
        glEnd();
    }
}

// Every face of a mesh, in index order.
template <class Mesh>
std::vector<int> all_faces(const Mesh& mesh) {
    std::vector<int> faces(mesh.n_faces());
    for (std::size_t i = 0; i < faces.size(); ++i) faces[i] = int(i);
    return faces;
}

}  // namespace

void Drawer::draw_paper() {
    if (paper_drawMode >= 6 && paper_drawMode <= 8) {
        draw_offset_height(paper_drawMode - 6);
        return;
    }
    if (paper_drawMode < 1 || paper_drawMode > 9) return;

    // The unit square faces the viewer, u to the right and v up.
    glPushMatrix();
    glLoadIdentity();
    gluLookAt(0.5, 0.5, 3.0, 0.5, 0.5, 0.0, 0.0, 1.0, 0.0);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    RAVLO::ProgramObject::disable();

    const MeshSrc& src = core->meshSrc_;
    const MeshTgt& tgt = core->meshTgt_;
    if (paper_drawMode != 3) draw_textured_unit_square(textureGrid_);
    switch (paper_drawMode) {
    case 1:
        draw_uv_faces(src, src.patch_.faces_, [](int) { return true; }, COLOR_SRC);
        break;
    case 2:
        draw_uv_faces(tgt, tgt.patch_.faces_, [](int) { return true; }, COLOR_TGT);
        break;
    case 3:
        draw_textured_unit_square(core->texturePaint_);
        break;
    case 4:
        draw_uv_faces(src, src.patch_.faces_, [&src](int f) { return src.data(MeshSrc::FaceHandle(f)).kept_; },
                      COLOR_SRC);
        break;
    case 5:
        draw_uv_faces(tgt, tgt.patch_.faces_, [&tgt](int f) { return tgt.data(MeshTgt::FaceHandle(f)).kept_; },
                      COLOR_TGT);
        break;
    case 9: {
        const StitchMesh& stitch = core->stitchMesh_;
        draw_uv_faces(stitch, all_faces(stitch), [](int) { return true; }, COLOR_STITCH);
        // The border of the triangulation: edges with a side that has no face.
        glLineWidth(3.0f);
        glBegin(GL_LINES);
        for (OpenMesh::EdgeHandle e : stitch.edges()) {
            if (!stitch.is_boundary(e)) continue;
            for (int i = 0; i < 2; ++i)
                glVertex2fv(stitch.data(stitch.to_vertex_handle(stitch.halfedge_handle(e, i))).uv_.data());
        }
        glEnd();
        break;
    }
    default:
        break;
    }

    glLineWidth(5.0f);
    draw_axes(AXIS_Z_COLOR, 0.0);  // u and v only
    glPopMatrix();
}

// Heights: painted parts at 0.125 to 0.25 over the component's sampled range (0.125 when it is
// constant), unpainted parts flat at 0, so any field's shape shows whatever its scale.
void Drawer::draw_offset_height(int c) {
    glPushMatrix();
    glLoadIdentity();
    const Camera& cam = cameraSrc_;
    gluLookAt(cam.eye[0], cam.eye[1], cam.eye[2], cam.center[0], cam.center[1], cam.center[2], cam.up[0], cam.up[1],
              cam.up[2]);

    RAVLO::TextureObject4f* field = nullptr;
    if (offset_solver_ && !offset_solver_->levels_.empty()) field = &offset_solver_->levels_[0].f();
    RAVLO::TextureObject3f& paint = core->texturePaint_;
    // Read at every frame of these views, whether or not the list is rebuilt.
    if (field && !field->copy_gpu2cpu()) field = nullptr;
    if (paint.id_ != 0) paint.copy_gpu2cpu();

    RAVLO::DisplayList& list = lists_[LIST_PAPER_X + c];
    if (list.dirty_) {
        const int n = field ? field->width_ : (paint.width_ > 0 ? paint.width_ : 1);
        float lo = FLT_MAX, hi = -FLT_MAX;
        if (field)
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) {
                    const float v = field->sample(Vector2f((float(i) + 0.5f) / float(n), (float(j) + 0.5f) / float(n)), false)[c];
                    if (v > hi) hi = v;
                    if (v < lo) lo = v;
                }
        const float range = hi - lo;
        list.compile_begin();
        textureGrid_.bind();
        programPhong_.enable();
        programPhong_.set_attrib("a_textured", 1.0f);
        glBegin(GL_QUADS);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                const int corners[4][2] = {{j, i}, {j + 1, i}, {j + 1, i + 1}, {j, i + 1}};
                for (const auto& k : corners) {
                    const Vector2f uv(float(k[0]) / float(n), float(k[1]) / float(n));
                    float h = 0.0f;
                    if (paint_at(paint, uv) >= 0.0f && field)
                        h = range > 0.0f ? (field->sample(uv, false)[c] - lo) * 0.125f / range + 0.125f : 0.125f;
                    draw_quad(Vector3f(uv[0], uv[1], h), uv[0], uv[1]);
                }
            }
        glEnd();
        programPhong_.set_attrib("a_textured", 0.0f);
        RAVLO::ProgramObject::disable();
        textureGrid_.unbind();
        list.compile_end();
    } else {
        list.call();
    }

    static const double black[3] = {0.0, 0.0, 0.0};
    glLineWidth(5.0f);
    draw_axes(black, 0.5);
    glPopMatrix();
}
