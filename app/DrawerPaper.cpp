// The parameter-space views of the Drawer: paper_drawMode 1 to 9 show the shared parameter square
// (patches at their parameter coordinates, the paint mask, the kept faces, the stitch) or the offset
// field's three components as height fields (lists LIST_PAPER_X to LIST_PAPER_Z).
#include "app/Drawer.h"

#include <cfloat>

#include <GL/glew.h>
#include <GL/glu.h>

#include "app/Core.h"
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

}  // namespace

void Drawer::draw_paper() {
    if (paper_drawMode >= 6 && paper_drawMode <= 8) draw_offset_height(paper_drawMode - 6);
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
