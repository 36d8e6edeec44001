/*
 * Owns one EXT renderbuffer. init replaces any earlier one, allocate gives it storage and records
 * its size, and deinit deletes it and zeroes the size.
 */
#include <RAVLO/RenderbufferObject.h>

#include <RAVLO/GLCheck.h>

namespace RAVLO {

RenderbufferObject::~RenderbufferObject() { deinit(); }

void RenderbufferObject::init() {
    deinit();
    glGenRenderbuffersEXT(1, &id_);
    check_gl_error("RenderbufferObject::init");
}

void RenderbufferObject::deinit() {
    // Without a current context the id is dropped without being deleted.
    if (id_ != 0 && gl_context_current()) glDeleteRenderbuffersEXT(1, &id_);
    id_ = 0;
    width_ = height_ = 0;
    check_gl_error("RenderbufferObject::deinit");
}

void RenderbufferObject::bind() {
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, id_);
    check_gl_error("RenderbufferObject::bind");
}

void RenderbufferObject::unbind() {
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, 0);
    check_gl_error("RenderbufferObject::unbind");
}

void RenderbufferObject::allocate(GLenum internal_format, int width, int height) {
    width_ = width;
    height_ = height;
    // allocate leaves the renderbuffer binding at 0, not at any earlier binding.
    bind();
    glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, internal_format, width, height);
    check_gl_error("RenderbufferObject::allocate");
    unbind();
}

}  // namespace RAVLO
