/*
 * Turns GL error codes and framebuffer status values into text and prints failures on standard
 * output, each followed by an optional label. The check functions return true when nothing is
 * wrong, so callers can pass the result on as their own success.
 */
#include <RAVLO/GLCheck.h>

#include <iostream>

namespace RAVLO {

namespace {

void print_label_part(const char* label) {
    // A null label ends the line without a label part.
    if (label) std::cout << " (Label: " << label << ")";
    std::cout << std::endl;
}

}  // namespace

const char* gl_error_text(GLenum code) {
    switch (code) {
    case GL_INVALID_ENUM: return "invalid enumeration";
    case GL_INVALID_VALUE: return "invalid value";
    case GL_INVALID_OPERATION: return "invalid operation";
    case GL_STACK_OVERFLOW: return "stack overflow";
    case GL_STACK_UNDERFLOW: return "stack underflow";
    case GL_OUT_OF_MEMORY: return "out of memory";
    case GL_INVALID_FRAMEBUFFER_OPERATION_EXT: return "invalid framebuffer operation";
    default: return "unknown code";
    }
}

const char* framebuffer_status_text(GLenum status) {
    switch (status) {
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT: return "Framebuffer incomplete, incomplete attachment";
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT: return "Framebuffer incomplete, missing attachment";
    case GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT:
        return "Framebuffer incomplete, attached images must have same dimensions";
    case GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT:
        return "Framebuffer incomplete, attached images must have same format";
    case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT: return "Framebuffer incomplete, missing draw buffer";
    case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER_EXT: return "Framebuffer incomplete, missing read buffer";
    case GL_FRAMEBUFFER_UNSUPPORTED_EXT: return "Unsupported framebuffer format";
    // Any other status, a complete framebuffer included, gives an empty text.
    default: return "";
    }
}

bool check_gl_error(const char* label) {
    // glGetError hands back and clears one error flag per call, so further queued errors show up
    // in later checks.
    GLenum code = glGetError();
    if (code == GL_NO_ERROR) return true;
    std::cout << "OpenGL ERROR: " << gl_error_text(code);
    print_label_part(label);
    return false;
}

bool check_gl_error(const std::string& label) { return check_gl_error(label.c_str()); }

// Checks the framebuffer bound at the time of the call, which can be the window framebuffer.
bool check_framebuffer_status(const char* label) {
    GLenum status = glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
    if (status == GL_FRAMEBUFFER_COMPLETE_EXT) return true;
    std::cout << "Framebuffer ERROR: " << framebuffer_status_text(status);
    print_label_part(label);
    return false;
}

bool check_framebuffer_status(const std::string& label) { return check_framebuffer_status(label.c_str()); }

bool gl_context_current() {
    // Without a current context GL calls go to a no-op dispatch that returns null here.
    return glGetString(GL_VERSION) != nullptr;
}

}  // namespace RAVLO
