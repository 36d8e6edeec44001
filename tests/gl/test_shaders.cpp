// ShaderObject and ProgramObject against a real context: programs that draw (read back), and the
// lines that compile, link and lookup failures print.
#include <gtest/gtest.h>

#include <RAVLO/GLUtil.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "GLTestContext.h"
#include "OutputCapture.h"

using namespace RAVLO;

namespace {

// The fixed-function transform passes positions through, so the quad draw_and_read sends with
// glVertex2f at clip-space corners covers the whole 4 x 4 target.
const char* const VERTEX_PASS_THROUGH = "void main() { gl_Position = ftransform(); }";
// The fragment output is u_color alone, so a read-back texel shows exactly the uniform set after
// enable().
const char* const FRAGMENT_UNIFORM = "uniform vec4 u_color;\nvoid main() { gl_FragColor = u_color; }\n";

// Each test gets its own scratch directory under /tmp for shader files; TearDown removes it with
// everything written into it.
class ShaderTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        // mkdtemp rewrites the trailing X's in place, so the pattern must be a writable array, and
        // dir_ is taken from it only after the call succeeded; a failed ASSERT returns from SetUp.
        char pattern[] = "/tmp/morvane-shaders-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::filesystem::remove_all(dir_);
        GLTest::TearDown();
    }
    std::string write(const std::string& name, const std::string& text) {
        std::string path = dir_ + "/" + name;
        // Binary mode writes the text byte for byte, so CRLF line ends reach the file unchanged;
        // the temporary stream is flushed and closed at the end of the statement, before the path
        // is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Draws a quad over a 4 x 4 float target with the enabled program (and whatever per_vertex sets
    // before each corner), then returns texel (1, 2).
    Vector4f draw_and_read(const std::function<void()>& per_vertex = [] {}) {
        FramebufferObject fbo;
        TextureObject4f target;
        fbo.init();
        target.init(GL_TEXTURE_2D, GL_REPEAT, GL_NEAREST);
        target.allocate(GL_RGBA32F_ARB, 4, 4, GL_RGBA);
        fbo.bind();
        // Rendering goes into the float texture as colour attachment 0; a failed completeness
        // check is recorded but the draw still runs.
        glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, target.id_, 0);
        EXPECT_TRUE(check_framebuffer_status("draw_and_read"));
        // The viewport matches the 4 x 4 texture so the full-screen quad covers every texel; only
        // a colour attachment exists, hence no depth test.
        glViewport(0, 0, 4, 4);
        glDisable(GL_DEPTH_TEST);
        glClearColor(0, 0, 0, 0);
        // Cleared to zero, so a texel the quad missed would read (0, 0, 0, 0) and fail the
        // comparisons.
        glClear(GL_COLOR_BUFFER_BIT);
        glBegin(GL_QUADS);
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& c : corners) {
            // per_vertex runs before each glVertex2f so any current attribute it sets is latched
            // for that corner; with the same value at all four corners, texel (1, 2) gets it
            // uninterpolated.
            per_vertex();
            glVertex2f(c[0], c[1]);
        }
        glEnd();
        // The texture is detached before unbinding, so the framebuffer no longer refers to a
        // texture local to this call.
        glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, 0, 0);
        fbo.unbind();
        // texel() reads the CPU copy, so the drawn texels must be read back first.
        target.copy_gpu2cpu();
        return target.texel(1, 2);
    }

    // init, the pass-through vertex shader and the fragment shader from the file, link.
    static bool link_with_fragment_file(ProgramObject& program, const std::string& path) {
        // init() has to come before attach(), as in every test here.
        program.init();
        ShaderObject vertex;
        vertex.loadSource(ShaderObject::VERTEX, VERTEX_PASS_THROUGH);
        // The path constructor reads and compiles the file at once; the file test checks compiled_
        // right after construction.
        ShaderObject fragment(path, ShaderObject::FRAGMENT);
        program.attach(vertex);
        program.attach(fragment);
        return program.link();
    }

    std::string dir_;
};

}  // namespace

TEST_F(ShaderTest, ProgramOfInlineShadersDrawsItsUniform) {
    ProgramObject program;
    bool linked = false;
    // Starts at -2, neither a location nor the -1 of a failed lookup, so EXPECT_GE proves the
    // lookup ran and found u_color.
    GLint location = -2;
    Vector4f texel;
    std::string err;
    // Both streams are captured so the test can require that a successful compile, link and draw
    // prints nothing at all.
    std::string out = captured_stdout([&] {
        err = captured_stderr([&] {
            program.init();
            {
                ShaderObject vertex, fragment;
                EXPECT_TRUE(vertex.loadSource(ShaderObject::VERTEX, VERTEX_PASS_THROUGH));
                EXPECT_TRUE(fragment.loadSource(ShaderObject::FRAGMENT, FRAGMENT_UNIFORM));
                // A shader loaded from text has no name, which is why the program's name_ stays
                // empty below.
                EXPECT_EQ(vertex.name(), "");
                EXPECT_EQ(fragment.source_, FRAGMENT_UNIFORM);
                EXPECT_EQ(fragment.type_, ShaderObject::FRAGMENT);
                EXPECT_TRUE(program.attach(vertex));
                EXPECT_TRUE(program.attach(fragment));
            }  // the shader objects go; GL keeps what is attached
            linked = program.link();
            program.enable();
            location = program.uniform_location("u_color");
            // Values outside [0, 1] check that the RGBA32F target stores them unclamped.
            glUniform4fARB(location, 0.25f, -3.5f, 1234.5f, 0.5f);  // a float target keeps all of it
            texel = draw_and_read();
            // disable() is static and takes no program, so it is called on the class.
            ProgramObject::disable();
        });
    });
    EXPECT_TRUE(linked);
    EXPECT_TRUE(program.linked_);
    EXPECT_EQ(program.name_, "");
    EXPECT_GE(location, 0);
    EXPECT_EQ(texel, Vector4f(0.25f, -3.5f, 1234.5f, 0.5f));
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
}

TEST_F(ShaderTest, ShaderFileIsReadAsRawBytesAndNamesTheProgram) {
    // CRLF line ends let the test see that loading keeps every byte.
    const std::string text = "uniform vec4 u_color;\r\nvoid main() {\r\n    gl_FragColor = u_color;\r\n}\r\n";
    const std::string path = write("colour.frag", text);
    ProgramObject program;
    program.init();
    {
        ShaderObject vertex;
        vertex.loadSource(ShaderObject::VERTEX, VERTEX_PASS_THROUGH);
        ShaderObject fragment(path, ShaderObject::FRAGMENT);
        EXPECT_EQ(fragment.filename_, path);
        EXPECT_EQ(fragment.name_, path);
        EXPECT_EQ(fragment.source_, text);  // no line-end translation
        EXPECT_TRUE(fragment.compiled_);
        program.attach(vertex);
        program.attach(fragment);
    }
    // The program takes the name of the shader attached last, here the fragment file's path.
    EXPECT_EQ(program.name_, path);  // the last shader attached
    // An error of the program's own steps carries its name: enabling before the link fails.
    std::string out = captured_stdout([&] { program.enable(); });
    // Enabling an unlinked program raises GL invalid operation, printed on stdout with the label
    // "<name>::enable()".
    EXPECT_EQ(out, "OpenGL ERROR: invalid operation (Label: " + path + "::enable())\n");
    ASSERT_TRUE(program.link());
    program.enable();
    glUniform4fARB(program.uniform_location("u_color"), 1.0f, 2.0f, 3.0f, 4.0f);
    EXPECT_EQ(draw_and_read(), Vector4f(1, 2, 3, 4));
    ProgramObject::disable();
}

TEST_F(ShaderTest, UnnamedProgramLabelsStartWithTheMethod) {
    ProgramObject program;
    program.init();
    std::string out = captured_stdout([&] { program.enable(); });  // not linked
    // With no named shader attached the name is empty, so the label begins with "::".
    EXPECT_EQ(out, "OpenGL ERROR: invalid operation (Label: ::enable())\n");
}

// what labels the instance through PrintTo; from_file chooses the path constructor over
// loadSource.
struct CompileCase {
    const char* what;
    bool from_file;
};

void PrintTo(const CompileCase& c, std::ostream* os) { *os << c.what; }

class ShaderCompileFailure : public ShaderTest, public ::testing::WithParamInterface<CompileCase> {};

TEST_P(ShaderCompileFailure, PrintsTheLogUnderTheShadersName) {
    const std::string text = "void main() {\n    gl_FragColor = vec4(1.0);\n    undeclared_name = 2.0;\n}\n";
    std::string path, err;
    bool compiled = true;
    bool attached = true, linked = true;
    ProgramObject program;
    program.init();
    err = captured_stderr([&] {
        if (GetParam().from_file) {
            path = write("broken.frag", text);
            ShaderObject shader(path, ShaderObject::FRAGMENT);
            compiled = shader.compiled_;
            attached = program.attach(shader);
        } else {
            ShaderObject shader;
            compiled = shader.loadSource(ShaderObject::FRAGMENT, text);
            attached = program.attach(shader);
        }
    });
    EXPECT_FALSE(compiled);
    EXPECT_FALSE(attached);
    // In the text case path stays empty, so the expected prefix is "(id:) ".
    const std::string prefix = "(id:" + path + ") ";
    EXPECT_EQ(err.substr(0, prefix.size()), prefix) << err;
    EXPECT_NE(err.find("0:3("), std::string::npos) << "the log names the line: " << err;
    EXPECT_NE(err.find("undeclared_name"), std::string::npos) << err;
    EXPECT_EQ(err.back(), '\n');
    // Searching from position 1 for a second "(id:" proves the compile log is the only report; the
    // failed attach adds none to stderr.
    EXPECT_EQ(err.find("(id:", 1), std::string::npos) << "one report: " << err;
    // A program with a shader that did not compile does not count as linked.
    captured_stderr([&] { linked = program.link(); });
    EXPECT_FALSE(linked);
    EXPECT_FALSE(program.linked_);
}

INSTANTIATE_TEST_SUITE_P(Sources, ShaderCompileFailure,
                         ::testing::Values(CompileCase{"from a file", true}, CompileCase{"from a text", false}));

TEST_F(ShaderTest, MissingFileIsNamedAndLeavesNoShader) {
    const std::string path = dir_ + "/missing.frag";
    ProgramObject program;
    program.init();
    std::string err, out;
    bool attached = true;
    out = captured_stdout([&] {
        err = captured_stderr([&] {
            ShaderObject shader(path, ShaderObject::FRAGMENT);
            // id_ 0 means no GL shader object was made, so attach fails with GL invalid value,
            // labelled with the file's path on stdout.
            EXPECT_EQ(shader.id_, 0u);
            EXPECT_EQ(shader.name(), path);
            EXPECT_FALSE(shader.compiled_);
            attached = program.attach(shader);
        });  // its destruction deletes nothing
    });
    EXPECT_EQ(err, "ShaderObject::ShaderObject() - cannot open file: " + path + "\n");
    EXPECT_FALSE(attached);
    EXPECT_EQ(out, "OpenGL ERROR: invalid value (Label: " + path + "::attach())\n");
}

TEST_F(ShaderTest, LinkFailurePrintsTheProgramLog) {
    // A fragment shader without main compiles but cannot link.
    const std::string path = write("nomain.frag", "uniform vec4 u_color;\nvec4 colour() { return u_color; }\n");
    ProgramObject program;
    std::string err;
    bool linked = true;
    std::string out =
        captured_stdout([&] { err = captured_stderr([&] { linked = link_with_fragment_file(program, path); }); });
    EXPECT_FALSE(linked);
    EXPECT_EQ(program.name_, path);
    const std::string prefix = "(id:" + path + ") ";
    EXPECT_EQ(err.substr(0, prefix.size()), prefix) << err;
    EXPECT_NE(err.find("main"), std::string::npos) << err;
    EXPECT_EQ(err.find("(id:", 1), std::string::npos) << "only the link reports; the shader compiled: " << err;
    // A failed link sets no GL error, so no "OpenGL ERROR" line reaches stdout.
    EXPECT_EQ(out, "");  // a failed link is no GL error
}

TEST_F(ShaderTest, LookupsOfUnknownNamesPrintOneLineEach) {
    const std::string path = write("plain.frag", FRAGMENT_UNIFORM);
    ProgramObject program;
    ASSERT_TRUE(link_with_fragment_file(program, path));
    const std::string id = "(id:" + path + ") ";
    // Each lookup pairs a call with the exact stderr it must print; a name that exists prints
    // nothing.
    struct Lookup {
        const char* what;
        std::function<void()> call;
        std::string line;
    } lookups[] = {
        {"missing uniform", [&] { EXPECT_EQ(program.uniform_location("u_missing"), -1); },
         id + "no such uniform named u_missing\n"},
        {"asked again, printed again", [&] { EXPECT_EQ(program.uniform_location("u_missing"), -1); },
         id + "no such uniform named u_missing\n"},
        {"missing attribute", [&] { EXPECT_EQ(program.attrib_location("a_missing"), -1); },
         id + "no such attrib named a_missing\n"},
        {"registering an unknown attribute", [&] { program.register_attrib("a_missing"); },
         id + "no such attrib named a_missing\n"},
        {"setting an unregistered attribute", [&] { program.set_attrib("a_missing", 1.0f); },
         id + "attribute `a_missing' is not stored in the name-location list.\n"},
        {"known uniform", [&] { EXPECT_GE(program.uniform_location("u_color"), 0); }, ""},
    };
    // Each call is captured on its own, so every miss must print exactly one line, and asking
    // again prints it again.
    for (const Lookup& l : lookups) EXPECT_EQ(captured_stderr(l.call), l.line) << l.what;
    // Registering an unknown attribute stores nothing in the name-location list.
    EXPECT_TRUE(program.attribs_.empty());
}

TEST_F(ShaderTest, RegisteredAttributeReachesTheShader) {
    ProgramObject program;
    program.init();
    {
        ShaderObject vertex, fragment;
        vertex.loadSource(ShaderObject::VERTEX,
                          "attribute float a_value;\nvarying float v_value;\n"
                          "void main() { v_value = a_value; gl_Position = ftransform(); }\n");
        fragment.loadSource(ShaderObject::FRAGMENT, "varying float v_value;\nvoid main() { gl_FragColor = vec4(v_value, 0.0, 0.0, 1.0); }\n");
        program.attach(vertex);
        program.attach(fragment);
    }
    ASSERT_TRUE(program.link());
    // The second registration of the same name keeps one entry, whose location equals what
    // attrib_location returns.
    program.register_attrib("a_value");
    program.register_attrib("a_value");
    ASSERT_EQ(program.attribs_.size(), 1u);
    EXPECT_EQ(program.attribs_["a_value"], program.attrib_location("a_value"));
    program.enable();
    std::string err;
    Vector4f texel;
    // set_attrib goes through the registered location before each corner; the varying carries the
    // value to the red channel.
    err = captured_stderr([&] { texel = draw_and_read([&] { program.set_attrib("a_value", 0.625f); }); });
    ProgramObject::disable();
    EXPECT_EQ(err, "");
    // 0.625 is exact in binary and stored in a float target, so an exact comparison holds.
    EXPECT_EQ(texel, Vector4f(0.625f, 0, 0, 1));
}
