/*
 * Scoped setup for drawing into a texture through a framebuffer object. The constructor binds the
 * FBO when needed, attaches the texture as colour attachment 0, saves the attributes and both
 * matrices, and sets an orthographic view over the texture. The destructor restores them in
 * reverse order. retarget switches to another texture inside the same saved state, and complete_
 * records whether the framebuffer was usable.
 */
#include <RAVLO/RenderToTexture.h>

#include <GL/glu.h>

#include <RAVLO/GLCheck.h>

namespace RAVLO {

RenderToTexture::RenderToTexture(FramebufferObject& fbo, const TextureObject& target, GLbitfield attribs,
                                 const Ortho2D& area, const char* status_label)
    : fbo_(fbo) {
    // Only an FBO bound here is unbound in the destructor, so nesting inside an outer binding
    // leaves that binding in place.
    if (!fbo_.is_bound()) {
        fbo_.bind();
        bound_here_ = true;
    }
    glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
    attach(target);
    complete_ = check_framebuffer_status(status_label) && fbo_.id_ != 0 && target.id_ != 0;
    // Pushed before set_view so that the destructor brings back the caller's viewport.
    glPushAttrib(attribs | GL_VIEWPORT_BIT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    set_view(target, area);
}

RenderToTexture::~RenderToTexture() {
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
    if (detach_ && attached_target_ != 0)
        glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, attached_target_, 0, 0);
    if (bound_here_) fbo_.unbind();
}

void RenderToTexture::retarget(const TextureObject& target, const Ortho2D& area, bool check_status,
                               const char* status_label) {
    attach(target);
    // Without check_status, complete_ keeps its earlier value.
    if (check_status) complete_ = check_framebuffer_status(status_label) && fbo_.id_ != 0 && target.id_ != 0;
    set_view(target, area);
}

void RenderToTexture::attach(const TextureObject& target) {
    // A texture of another target must not stay attached beside the new one.
    if (attached_target_ != 0 && attached_target_ != target.target_)
        glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, attached_target_, 0, 0);
    // A texture whose target is 0 is attached as GL_TEXTURE_2D.
    attached_target_ = target.target_ != 0 ? target.target_ : GLenum(GL_TEXTURE_2D);
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, attached_target_, target.id_, 0);
}

void RenderToTexture::set_view(const TextureObject& target, const Ortho2D& area) {
    glViewport(0, 0, target.width_, target.height_);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // With an area of 0 to 1 both ways, the unit square maps onto the whole texture.
    gluOrtho2D(area.left, area.right, area.bottom, area.top);
    glMatrixMode(GL_MODELVIEW);
}

}  // namespace RAVLO
