#pragma once
// One GLSL vertex or fragment shader (ARB shader objects), compiled from a file or from a source text.
// Users build it as a local, attach it to a ProgramObject and let it go; GL keeps an attached shader
// alive. Failures are printed (standard error for file and compile problems, standard output for GL
// errors) and leave the object usable in the sense that later GL calls only raise further errors.
// Not copyable.

#include <GL/glew.h>

#include <string>

namespace RAVLO {

class ShaderObject {
public:
    enum Type { FRAGMENT = 0, VERTEX = 1 };  // the kind of shader; the values are those of type_

    GLhandleARB id_ = 0;    // 0: no GL shader
    std::string filename_;  // file the source came from; empty for a source text
    std::string name_;      // shown in log lines: the file name, empty for a source text
    std::string source_;    // GLSL text
    Type type_ = FRAGMENT;
    bool compiled_ = false; // the last compile succeeded

    ShaderObject() = default;
    // Reads the whole file (raw bytes) and compiles it. A file that cannot be opened prints
    // "ShaderObject::ShaderObject() - cannot open file: <name>" on standard error and leaves id_ 0.
    ShaderObject(const std::string& filename, Type type);
    ShaderObject(const char* filename, Type type);
    ShaderObject(const ShaderObject&) = delete;
    ShaderObject& operator=(const ShaderObject&) = delete;
    ~ShaderObject();

    // Creates a shader of the type, hands it the text and compiles; returns compiled_.
    bool loadSource(Type type, const std::string& text);
    // Compiles; on failure prints "(id:<name_>) <log>" on standard error. Returns compiled_.
    bool compile();
    void deinit();  // deletes the GL shader when there is one; safe to call twice

    std::string name() const { return name_; }

    // The info log of a shader or program without its trailing line ends; false when GL has none.
    static bool info_log(GLhandleARB object, std::string* log);
};

}  // namespace RAVLO
