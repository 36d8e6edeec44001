#pragma once
// One EXT renderbuffer. Built empty before any context exists; init creates the name, allocate its
// storage, deinit deletes it. Checks are labelled "RenderbufferObject::<method>". Not copyable.

#include <GL/glew.h>

namespace RAVLO {

class RenderbufferObject {
public:
    GLuint id_ = 0;   // 0: none
    int width_ = 0;   // pixels, set by allocate
    int height_ = 0;

    RenderbufferObject() = default;
    RenderbufferObject(const RenderbufferObject&) = delete;
    RenderbufferObject& operator=(const RenderbufferObject&) = delete;
    ~RenderbufferObject();

    void init();    // deinit, then a new name
    void deinit();  // deletes when there is a name; safe to call twice
    void bind();
    void unbind();
    // Storage of that internal format (GL_RGB8, GL_DEPTH_COMPONENT, ...) and size; an error of the
    // storage call is reported under "RenderbufferObject::allocate".
    void allocate(GLenum internal_format, int width, int height);
};

}  // namespace RAVLO
