#pragma once
// Labelled OpenGL checks. Every GL step of the program is followed by one of these with a label naming
// the step, as a rule "Class::method". A problem is printed on standard output (flushed) and the caller
// goes on: no caller stops on a false result.

#include <GL/glew.h>

#include <string>

namespace RAVLO {

// Reads glGetError once. No error: true, prints nothing. Otherwise prints
// "OpenGL ERROR: <text>" and, only with a label, " (Label: <label>)", then false. Further queued
// errors are left for the following checks.
bool check_gl_error(const char* label = nullptr);
bool check_gl_error(const std::string& label);

// glCheckFramebufferStatusEXT of the bound framebuffer. Complete: true. Otherwise prints
// "Framebuffer ERROR: <reason>" and the same label part, then false.
bool check_framebuffer_status(const char* label = nullptr);
bool check_framebuffer_status(const std::string& label);

// The texts the checks print: "invalid value" and so on, "unknown code" for a code GL does not define;
// the reason of an incomplete status, empty for a status without one.
const char* gl_error_text(GLenum code);
const char* framebuffer_status_text(GLenum status);

// True while this thread has a current GL context. At exit the toolkit destroys its window (and the
// context) before static owners of GL names are destroyed; their deinit then only forgets the names.
bool gl_context_current();

}  // namespace RAVLO
