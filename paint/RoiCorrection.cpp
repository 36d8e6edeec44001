/*
 * Fixes fold-overs that the paint cuts. find_roi_correction samples the vertex paint and floods
 * from each reversed_ patch face whose corners mix painted and unpainted, across shared edges,
 * through reversed_ faces only. It returns the patch faces reached and then clears every mark it
 * set. draw_roi_correction fills and outlines those faces in the paint texture, then reads it
 * back, so the boundary step that follows samples the corrected paint.
 */
#include "paint/RoiCorrection.h"

#include "paint/PaintValues.h"

#include <RAVLO/RenderToTexture.h>

#include <GL/glew.h>

RoiCorrection find_roi_correction(MeshSrc& mesh, const RAVLO::TextureObject3f& paint, PaintStroke stroke) {
    RoiCorrection result;
    if (stroke == PaintStroke::none) return result;
    result.colour_ = stroke == PaintStroke::paint ? paint_colour : erase_colour;

    sample_vertex_paint(mesh, paint);
    // Stale visited_ marks would make seeds be skipped, so they are cleared first; marks the flood
    // sets outside the patch are tracked in marked instead.
    for (int f : mesh.patch_.faces_) mesh.data(MeshSrc::FaceHandle(f)).visited_ = false;

    std::vector<MeshSrc::FaceHandle> marked;  // every face this call set visited_ on
    std::vector<MeshSrc::FaceHandle> stack;
    for (int f : mesh.patch_.faces_) {
        const MeshSrc::FaceHandle seed(f);
        if (!mesh.data(seed).reversed_ || mesh.data(seed).visited_) continue;
        bool painted = false, unpainted = false;
        for (auto v : mesh.fv_range(seed)) {
            (is_painted(mesh.data(v).paint_value_) ? painted : unpainted) = true;
            if (painted && unpainted) break;
        }
        // Only a mixed face is crossed by the paint boundary: corners at 0.3, -0.5 and -1 seed a
        // flood, while three painted corners do not.
        if (!painted || !unpainted) continue;
        stack.assign(1, seed);
        while (!stack.empty()) {
            const MeshSrc::FaceHandle g = stack.back();
            stack.pop_back();
            // Two neighbours can push the same face before it is popped; this check expands it
            // only once.
            if (mesh.data(g).visited_) continue;
            mesh.data(g).visited_ = true;
            marked.push_back(g);
            for (auto h : mesh.fh_range(g)) {
                const auto o = mesh.opposite_halfedge_handle(h);
                if (mesh.is_boundary(o)) continue;
                const MeshSrc::FaceHandle n = mesh.face_handle(o);
                if (mesh.data(n).reversed_ && !mesh.data(n).visited_) stack.push_back(n);
            }
        }
    }
    // Walking patch_.faces_ keeps patch order and leaves out reached faces outside the patch.
    for (int f : mesh.patch_.faces_)
        if (mesh.data(MeshSrc::FaceHandle(f)).visited_) result.faces_.push_back(f);
    for (MeshSrc::FaceHandle g : marked) mesh.data(g).visited_ = false;
    return result;
}

bool draw_roi_correction(RAVLO::FramebufferObject& fbo, RAVLO::TextureObject3f& paint, const MeshSrc& mesh,
                         const RoiCorrection& correction) {
    if (correction.faces_.empty()) return true;
    {
        RAVLO::RenderToTexture rtt(fbo, paint, GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_LINE_BIT);
        if (!rtt.complete()) return false;
        glDisable(GL_LIGHTING);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glColor3fv(correction.colour_.data());
        glBegin(GL_TRIANGLES);
        for (int f : correction.faces_)
            for (auto v : mesh.fv_range(MeshSrc::FaceHandle(f))) glVertex2fv(mesh.data(v).uv_.data());
        glEnd();
        glLineWidth(10.0f);
        for (int f : correction.faces_) {
            glBegin(GL_LINE_LOOP);
            for (auto v : mesh.fv_range(MeshSrc::FaceHandle(f))) glVertex2fv(mesh.data(v).uv_.data());
            glEnd();
        }
    }
    // The next CPU sampling of paint must see the correction.
    paint.copy_gpu2cpu();
    return true;
}
