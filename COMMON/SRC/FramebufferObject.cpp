/*
 * Holds one EXT framebuffer object name; init replaces any earlier name, and bind and unbind
 * switch between it and the window framebuffer.
 */
#include <RAVLO/FramebufferObject.h>

#include <RAVLO/GLCheck.h>

namespace RAVLO {

FramebufferObject::~FramebufferObject() { deinit(); }

void FramebufferObject::init() {
    deinit();
    glGenFramebuffersEXT(1, &id_);
    check_gl_error("FramebufferObject::init");
}

void FramebufferObject::deinit() {
    // Without a current context the name is forgotten, not deleted.
    if (id_ != 0 && gl_context_current()) glDeleteFramebuffersEXT(1, &id_);
    id_ = 0;
    check_gl_error("FramebufferObject::deinit");
}

void FramebufferObject::bind() {
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, id_);
    check_gl_error("FramebufferObject::bind");
}

void FramebufferObject::unbind() {
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    check_gl_error("FramebufferObject::unbind");
}

bool FramebufferObject::is_bound() {
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
    check_gl_error("FramebufferObject::is_bound");
    // With no name (id_ 0), this is true whenever the window framebuffer is bound.
    return GLuint(bound) == id_;
}

}  // namespace RAVLO
