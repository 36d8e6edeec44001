#pragma once
// One EXT framebuffer object. Built empty before any context exists; init creates the name, deinit
// deletes it. Users attach textures and renderbuffers with plain GL calls while it is bound. Checks
// are labelled "FramebufferObject::<method>". Not copyable.

#include <GL/glew.h>

namespace RAVLO {

class FramebufferObject {
public:
    GLuint id_ = 0;  // 0: none

    FramebufferObject() = default;
    FramebufferObject(const FramebufferObject&) = delete;
    FramebufferObject& operator=(const FramebufferObject&) = delete;
    ~FramebufferObject();

    void init();    // deinit, then a new name
    void deinit();  // deletes when there is a name; safe to call twice
    void bind();    // GL_FRAMEBUFFER_EXT <- id_
    void unbind();  // GL_FRAMEBUFFER_EXT <- 0 (the window)
    bool is_bound();  // the bound framebuffer is id_
};

}  // namespace RAVLO
