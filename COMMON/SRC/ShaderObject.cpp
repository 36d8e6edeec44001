/*
 * Loads a GLSL shader from a file or a string into an ARB shader object and compiles it at once,
 * and compiled_ tells whether that succeeded. info_log reads the log of any ARB object, and
 * ProgramObject uses it too. Each load first deletes the previous object, so one instance holds at
 * most one GL shader.
 */
#include <RAVLO/ShaderObject.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include <RAVLO/GLCheck.h>

namespace RAVLO {

bool ShaderObject::info_log(GLhandleARB object, std::string* log) {
    GLint length = 0;
    glGetObjectParameterivARB(object, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
    // A length below 1 means there is no log, and the caller then prints nothing.
    if (length < 1) return false;
    // The reported length counts the terminator. Only the written characters are kept, and
    // trailing newlines are cut so the message ends cleanly.
    std::vector<GLcharARB> text(std::size_t(length) + 1, '\0');
    GLsizei written = 0;
    glGetInfoLogARB(object, length, &written, text.data());
    log->assign(text.data(), std::size_t(written > 0 ? written : 0));
    while (!log->empty() && (log->back() == '\n' || log->back() == '\r')) log->pop_back();
    return true;
}

ShaderObject::ShaderObject(const std::string& filename, Type type) : filename_(filename), name_(filename) {
    std::ifstream in(filename.c_str(), std::ios::in | std::ios::binary);
    // On a missing file loadSource is never reached, so no GL shader is created or compiled.
    if (!in) {
        std::cerr << "ShaderObject::ShaderObject() - cannot open file: " << filename << std::endl;
        return;
    }
    // Binary mode reads the file byte for byte.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    loadSource(type, text);
}

ShaderObject::ShaderObject(const char* filename, Type type) : ShaderObject(std::string(filename), type) {}

ShaderObject::~ShaderObject() { deinit(); }

void ShaderObject::deinit() {
    if (id_ != 0 && gl_context_current()) glDeleteObjectARB(id_);
    id_ = 0;
    compiled_ = false;
}

bool ShaderObject::loadSource(Type type, const std::string& text) {
    deinit();
    source_ = text;
    type_ = type;
    id_ = glCreateShaderObjectARB(type == VERTEX ? GL_VERTEX_SHADER_ARB : GL_FRAGMENT_SHADER_ARB);
    check_gl_error("ShaderObject::loadSource() - cannot create");
    const GLcharARB* string = source_.c_str();
    // With an explicit length the source needs no terminator.
    const GLint length = GLint(source_.size());
    glShaderSourceARB(id_, 1, &string, &length);
    check_gl_error("ShaderObject::loadSource() - cannot set shader source");
    return compile();
}

bool ShaderObject::compile() {
    glCompileShaderARB(id_);
    GLint status = 0;
    glGetObjectParameterivARB(id_, GL_OBJECT_COMPILE_STATUS_ARB, &status);
    const bool no_error = check_gl_error("ShaderObject::compile() - compile errror. (" + filename_ + ")");
    compiled_ = no_error && status != 0;
    std::string log;
    // The log is printed only when compiling fails.
    if (!compiled_ && info_log(id_, &log)) std::cerr << "(id:" << name_ << ") " << log << std::endl;
    return compiled_;
}

}  // namespace RAVLO
