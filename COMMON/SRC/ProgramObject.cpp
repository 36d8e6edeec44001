/*
 * Wraps an ARB GLSL program object: init creates it, attach adds compiled shaders, link reports
 * success, and enable and disable switch it in and out of use. A failed attach is remembered until
 * the next init or deinit, and it makes link return false even when GL links. register_attrib
 * caches attribute locations and set_attrib reads them, so an attribute must be registered after a
 * successful link and before it is set.
 */
#include <RAVLO/ProgramObject.h>

#include <iostream>

#include <RAVLO/GLCheck.h>
#include <RAVLO/ShaderObject.h>

namespace RAVLO {

ProgramObject::~ProgramObject() { deinit(); }

void ProgramObject::init() {
    deinit();
    id_ = glCreateProgramObjectARB();
    check_gl_error(name_ + "::init()");
}

bool ProgramObject::init_fragment(const std::string& filename) {
    // init deletes any earlier program first.
    init();
    {
        // The shader object lives only for this block; GL keeps an attached shader for its
        // program, so link still uses it after its release.
        ShaderObject shader(filename, ShaderObject::FRAGMENT);
        attach(shader);
    }
    return link();
}

void ProgramObject::deinit() {
    // Without a current context the handle is only forgotten, not deleted.
    if (id_ != 0 && gl_context_current()) glDeleteObjectARB(id_);
    id_ = 0;
    attribs_.clear();  // locations belong to the deleted program
    linked_ = false;
    attach_failed_ = false;
}

bool ProgramObject::attach(const ShaderObject& shader) {
    glAttachObjectARB(id_, shader.id_);
    // The program takes the name of the last shader attached, and its messages use that name.
    name_ = shader.name();
    const bool ok = check_gl_error(name_ + "::attach()") && shader.id_ != 0 && shader.compiled_;
    if (!ok) attach_failed_ = true;
    return ok;
}

bool ProgramObject::link() {
    glLinkProgramARB(id_);
    GLint status = 0;
    glGetObjectParameterivARB(id_, GL_OBJECT_LINK_STATUS_ARB, &status);
    const bool no_error = check_gl_error(name_ + "::link()");
    std::string log;
    if ((!no_error || status == 0) && ShaderObject::info_log(id_, &log))
        std::cerr << "(id:" << name_ << ") " << log << std::endl;
    // Checks again for errors raised while the log was read.
    check_gl_error(name_ + "::link()");
    linked_ = no_error && status != 0 && !attach_failed_;
    return linked_;
}

void ProgramObject::enable() {
    glUseProgramObjectARB(id_);
    check_gl_error(name_ + "::enable()");
}

void ProgramObject::disable() { glUseProgramObjectARB(0); }

GLint ProgramObject::uniform_location(const std::string& name) {
    GLint location = glGetUniformLocationARB(id_, name.c_str());
    if (location == -1) std::cerr << "(id:" << name_ << ") no such uniform named " << name << std::endl;
    return location;
}

GLint ProgramObject::attrib_location(const std::string& name) {
    GLint location = glGetAttribLocationARB(id_, name.c_str());
    if (location == -1) std::cerr << "(id:" << name_ << ") no such attrib named " << name << std::endl;
    return location;
}

void ProgramObject::register_attrib(const std::string& name) {
    // Registering a name twice keeps the first location. A missing attribute is not stored, so
    // set_attrib reports it later.
    if (attribs_.count(name)) return;
    GLint location = attrib_location(name);
    if (location != -1) attribs_[name] = location;
}

void ProgramObject::set_attrib(const std::string& name, float value) {
    std::map<std::string, int>::const_iterator it = attribs_.find(name);
    if (it == attribs_.end()) {
        std::cerr << "(id:" << name_ << ") attribute `" << name << "' is not stored in the name-location list."
                  << std::endl;
        return;
    }
    glVertexAttrib1fARB(GLuint(it->second), value);
}

}  // namespace RAVLO
