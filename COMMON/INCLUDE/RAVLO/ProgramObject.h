#pragma once
// One linked GLSL program (ARB shader objects) with lookup of uniforms and attributes by name.
// Order of use: init; for each shader build it, attach it, let it go; link; enable and set the sampler
// uniforms once; glUseProgramObjectARB(0) (or disable). Check labels are name_ followed by the
// method: "shaders/phong.frag::link()", or "::link()" for a program of unnamed shaders. Lookup
// failures print "(id:<name_>) ..." lines on standard error. Not copyable.

#include <GL/glew.h>

#include <map>
#include <string>

namespace RAVLO {

class ShaderObject;

class ProgramObject {
public:
    GLhandleARB id_ = 0;              // 0: no GL program
    std::string name_;                // name of the last shader attached; empty before
    std::map<std::string, int> attribs_;  // registered attribute locations, filled by register_attrib
    bool linked_ = false;  // the last link succeeded and every shader attached since init had compiled

    ProgramObject() = default;
    ProgramObject(const ProgramObject&) = delete;
    ProgramObject& operator=(const ProgramObject&) = delete;
    ~ProgramObject();

    void init();    // deletes the old program, creates a new one
    // init, then one fragment shader read from the file attached and linked (fixed-function vertex
    // processing); returns linked_ (false for a missing file, a compile or a link failure, each printed).
    bool init_fragment(const std::string& filename);
    void deinit();  // deletes the program when there is one, forgets attribs_; safe to call twice

    // Attaches the shader's GL shader and takes its name. False when the shader has none (a missing
    // file: GL reports the error under "<name>::attach()") or did not compile.
    bool attach(const ShaderObject& shader);
    // Links; on failure prints "(id:<name_>) <log>" on standard error. Returns linked_.
    bool link();
    void enable();
    static void disable();  // back to the fixed-function pipeline, no check

    // Asks GL every time; -1 prints "(id:<name_>) no such uniform named <name>" on standard error.
    GLint uniform_location(const std::string& name);
    // The same for attributes: "(id:<name_>) no such attrib named <name>".
    GLint attrib_location(const std::string& name);
    // Stores the attribute's location unless already stored; a name GL does not know is not stored.
    void register_attrib(const std::string& name);
    // glVertexAttrib1fARB at the registered location (valid between glBegin and glEnd, so no check);
    // an unregistered name prints "(id:<name_>) attribute `<name>' is not stored in the
    // name-location list." on standard error.
    void set_attrib(const std::string& name, float value);

private:
    bool attach_failed_ = false;  // since init
};

}  // namespace RAVLO
