#pragma once
// One OpenGL texture, the GL part alone. Built empty before any context exists; init creates the
// texture, allocate defines its image (level 0), deinit deletes it. TextureObjectCPU adds a CPU copy
// of the texels. Every operation ends with check_gl_error labelled "TextureObject::<method>".
//
// A copy takes no GL texture: it has every GL field 0 (and prints a warning when the original owns a
// texture). A move hands the texture over. Copy assignment is not offered.

#include <GL/glew.h>

#include "Vector.h"

namespace RAVLO {

class TextureObject {
public:
    GLuint id_ = 0;            // 0: no texture
    GLenum target_ = 0;        // GL_TEXTURE_2D or GL_TEXTURE_RECTANGLE_ARB
    GLint internal_format_ = 0;
    int width_ = 0;            // texels
    int height_ = 0;           // texels
    GLenum format_ = 0;        // transfer format of allocate and of the CPU read-back

    TextureObject() = default;
    TextureObject(const TextureObject& other);
    TextureObject(TextureObject&& other) noexcept;
    TextureObject& operator=(const TextureObject&) = delete;
    TextureObject& operator=(TextureObject&& other) noexcept;
    ~TextureObject();

    // deinit, then a new texture of that target with the wrap mode (S, T and R), the min and mag
    // filter, and GL_REPLACE as the texture environment of the active unit. A rectangle target takes
    // no repeating wrap mode (GL reports an invalid enumeration under "TextureObject::setParamWrap").
    void init(GLenum target, GLint wrap, GLint filter);
    // Deletes the texture when there is one and zeroes the six GL fields; safe to call twice.
    void deinit();

    void setParamWrap(GLint wrap);
    void setParamFilter(GLint filter);
    void setEnvMode(GLint mode);

    // Defines level 0 (border 0) as width x height texels. The pixels, when given, are width * height
    // texels of the format's channel count, rows bottom first; GL_FLOAT upload for floats,
    // GL_UNSIGNED_BYTE for bytes or no pixels (byte rows must be a multiple of 4 bytes long, GL's
    // default unpack alignment).
    void allocate(GLint internal_format, int width, int height, GLenum format);
    void allocate(GLint internal_format, int width, int height, GLenum format, const float* pixels);
    void allocate(GLint internal_format, int width, int height, GLenum format, const unsigned char* pixels);
    template <int N>
    void allocate(GLint internal_format, int width, int height, GLenum format, const Vector<float, N>* pixels) {
        allocate(internal_format, width, height, format, pixels ? pixels->data() : static_cast<const float*>(nullptr));
    }

    // Copies this texture's image into dst on the GPU, through a temporary framebuffer; dst's CPU copy
    // (if it has one) is left alone. Both must be compatible (asserted).
    void copy_gpu2gpu(TextureObject& dst) const;

    // Same target, internal format, size and format; the names may differ.
    bool is_compatible(const TextureObject& other) const;

    // glBindTexture of target_ with id_, and with 0. No check.
    void bind() const;
    void unbind() const;

private:
    void define_image(GLint internal_format, int width, int height, GLenum format, GLenum type,
                      const void* pixels);
};

// Number of floats one texel of a transfer format takes (GL_RGBA 4, GL_RGB 3, ...); 0 when unknown.
int channel_count(GLenum format);

}  // namespace RAVLO
