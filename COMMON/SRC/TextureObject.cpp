/*
 * Owns one GL texture and remembers its target, size and formats, so that two textures can be
 * compared and copied on the GPU. Move construction and move assignment hand the texture over and
 * leave the source empty, while copying yields an empty object. init must come before the
 * parameter setters, because each of them binds the target_ that init sets. define_image and the
 * allocate overloads record size and format for is_compatible, and copy_gpu2gpu reads the texture
 * through a temporary framebuffer object.
 */
#include <RAVLO/TextureObject.h>

#include <cassert>
#include <iostream>
#include <utility>

#include <RAVLO/FramebufferObject.h>
#include <RAVLO/GLCheck.h>

namespace RAVLO {

TextureObject::TextureObject(const TextureObject& other) {
    // The copy gets no texture of its own; a non-empty source only prints a warning.
    if (other.id_ != 0) std::cout << "copy of non-empty TextureObject is not supported!" << std::endl;
}

TextureObject::TextureObject(TextureObject&& other) noexcept
    : id_(other.id_), target_(other.target_), internal_format_(other.internal_format_),
      width_(other.width_), height_(other.height_), format_(other.format_) {
    // The source is emptied so its destructor deletes nothing.
    other.id_ = 0;
    other.target_ = 0;
    other.internal_format_ = 0;
    other.width_ = other.height_ = 0;
    other.format_ = 0;
}

TextureObject& TextureObject::operator=(TextureObject&& other) noexcept {
    if (this != &other) {
        // After deinit this object's fields are zero, so the swaps leave other empty as well.
        deinit();
        std::swap(id_, other.id_);
        std::swap(target_, other.target_);
        std::swap(internal_format_, other.internal_format_);
        std::swap(width_, other.width_);
        std::swap(height_, other.height_);
        std::swap(format_, other.format_);
    }
    return *this;
}

TextureObject::~TextureObject() { deinit(); }

void TextureObject::init(GLenum target, GLint wrap, GLint filter) {
    deinit();
    glGenTextures(1, &id_);
    // Set before the setters below, which bind target_.
    target_ = target;
    setParamWrap(wrap);
    setParamFilter(filter);
    setEnvMode(GL_REPLACE);
    check_gl_error("TextureObject::init");
}

void TextureObject::deinit() {
    if (id_ != 0 && gl_context_current()) glDeleteTextures(1, &id_);
    id_ = 0;
    target_ = 0;
    internal_format_ = 0;
    width_ = height_ = 0;
    format_ = 0;
    check_gl_error("TextureObject::deinit");
}

void TextureObject::setParamWrap(GLint wrap) {
    bind();
    glTexParameteri(target_, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(target_, GL_TEXTURE_WRAP_T, wrap);
    glTexParameteri(target_, GL_TEXTURE_WRAP_R, wrap);
    unbind();
    check_gl_error("TextureObject::setParamWrap");
}

void TextureObject::setParamFilter(GLint filter) {
    bind();
    glTexParameteri(target_, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(target_, GL_TEXTURE_MAG_FILTER, filter);
    unbind();
    check_gl_error("TextureObject::setParamFilter");
}

void TextureObject::setEnvMode(GLint mode) {
    bind();
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, mode);
    unbind();
    check_gl_error("TextureObject::setEnvMode");
}

void TextureObject::define_image(GLint internal_format, int width, int height, GLenum format, GLenum type,
                                 const void* pixels) {
    bind();
    // Recorded here so that is_compatible and copy_gpu2gpu know the image.
    internal_format_ = internal_format;
    width_ = width;
    height_ = height;
    format_ = format;
    glTexImage2D(target_, 0, internal_format, width, height, 0, format, type, pixels);
    unbind();
    check_gl_error("TextureObject::allocate");
}

void TextureObject::allocate(GLint internal_format, int width, int height, GLenum format) {
    // Null pixels reserve storage whose contents are undefined.
    define_image(internal_format, width, height, format, GL_UNSIGNED_BYTE, nullptr);
}

void TextureObject::allocate(GLint internal_format, int width, int height, GLenum format, const float* pixels) {
    define_image(internal_format, width, height, format, GL_FLOAT, pixels);
}

void TextureObject::allocate(GLint internal_format, int width, int height, GLenum format,
                             const unsigned char* pixels) {
    define_image(internal_format, width, height, format, GL_UNSIGNED_BYTE, pixels);
}

void TextureObject::copy_gpu2gpu(TextureObject& dst) const {
    // glCopyTexImage2D redefines dst's level 0 with this texture's internal format and size, so
    // the assert requires the same target, formats and size in dst.
    assert(is_compatible(dst));
    FramebufferObject fbo;  // deleted on every way out
    fbo.init();
    fbo.bind();
    // Attaching this texture to the temporary FBO makes it the source that the copy reads.
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, target_, id_, 0);
    check_framebuffer_status();
    glReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
    dst.bind();
    // Copies the full width-by-height rectangle from the read buffer into the bound dst.
    glCopyTexImage2D(target_, 0, internal_format_, 0, 0, width_, height_, 0);
    dst.unbind();
    fbo.unbind();
    check_gl_error("TextureObject::copy_gpu2gpu");
    fbo.deinit();
}

bool TextureObject::is_compatible(const TextureObject& other) const {
    return target_ == other.target_ && internal_format_ == other.internal_format_ && width_ == other.width_ &&
           height_ == other.height_ && format_ == other.format_;
}

void TextureObject::bind() const { glBindTexture(target_, id_); }

void TextureObject::unbind() const { glBindTexture(target_, 0); }

// Gives the number of components per pixel of a format: GL_BGRA gives 4, GL_LUMINANCE_ALPHA gives
// 2, and any format not listed gives 0.
int channel_count(GLenum format) {
    switch (format) {
    case GL_RGBA:
    case GL_BGRA: return 4;
    case GL_RGB:
    case GL_BGR: return 3;
    case GL_RG:
    case GL_LUMINANCE_ALPHA: return 2;
    case GL_RED:
    case GL_GREEN:
    case GL_BLUE:
    case GL_ALPHA:
    case GL_LUMINANCE:
    case GL_DEPTH_COMPONENT: return 1;
    default: return 0;
    }
}

}  // namespace RAVLO
