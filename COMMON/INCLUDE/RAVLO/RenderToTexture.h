#pragma once
// The one way to draw into a texture. A RenderToTexture lasts one scope:
//   built:     binds the framebuffer (unless it is bound already), draws into colour attachment 0,
//              attaches the texture there, checks the status, pushes the attribute groups asked for (the viewport
//              always), sets the viewport to the texture's size and pushes projection and modelview,
//              the projection a 2-D orthographic view of `area`, the modelview the identity;
//   destroyed: pops the projection, the modelview and the attributes, detaches the texture and
//              unbinds the framebuffer (only when it bound it).
// The labelled checks are those of the framebuffer object ("FramebufferObject::bind", "...::unbind")
// and check_framebuffer_status with the label given (none by default). The matrix mode is left at
// GL_MODELVIEW in both directions. Reading the texels back is the caller's (copy_gpu2cpu).
// Cheap enough for thousands of passes a second: a handful of state calls, no read-back.

#include <GL/glew.h>

#include "FramebufferObject.h"
#include "TextureObject.h"

namespace RAVLO {

// gluOrtho2D's rectangle: what the viewport (the whole target texture) shows.
struct Ortho2D {
    double left = 0.0, right = 1.0, bottom = 0.0, top = 1.0;  // the unit square by default
};

class RenderToTexture {
public:
    RenderToTexture(FramebufferObject& fbo, const TextureObject& target, GLbitfield attribs,
                    const Ortho2D& area = Ortho2D(), const char* status_label = nullptr);
    ~RenderToTexture();
    RenderToTexture(const RenderToTexture&) = delete;
    RenderToTexture& operator=(const RenderToTexture&) = delete;

    // Attaches another texture in place of the current one, within the same pushed state, and sets
    // the viewport and the projection to it. The status is checked (label as given) only when asked;
    // complete() then tells the result, otherwise it keeps the first check's.
    void retarget(const TextureObject& target, const Ortho2D& area, bool check_status,
                  const char* status_label = nullptr);

    // False when the framebuffer was incomplete (or has no name, or the texture none): nothing drawn
    // in this scope reaches the texture, and a step that needs the result should fail.
    bool complete() const { return complete_; }

    // The texture stays attached after the scope, for the next user to replace.
    void keep_attached() { detach_ = false; }

private:
    void attach(const TextureObject& target);
    void set_view(const TextureObject& target, const Ortho2D& area);

    FramebufferObject& fbo_;
    GLenum attached_target_ = 0;
    bool bound_here_ = false;
    bool detach_ = true;
    bool complete_ = false;
};

}  // namespace RAVLO
