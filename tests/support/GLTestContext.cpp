#include "GLTestContext.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include <dlfcn.h>

#include <GL/glew.h>
#include <GL/freeglut.h>
#include <X11/Xlib.h>

#include <RAVLO/GLCheck.h>

#include "XDisplayProbe.h"

namespace {

struct ContextState {
    bool glut_started = false;  // freeglut is initialised once per process; no second try after that
    bool ok = false;
    std::string why;
    int window = 0;
};

ContextState& context_state() {
    static ContextState s;
    return s;
}

void display_nothing() {}

// Set once the probe has reached the display: from then on a refused connection is retried.
bool g_retry_display = false;

}  // namespace

// freeglut ends the process when it cannot open the display. While many test programs start at once
// its connection is now and then refused although the server is up (the probe just reached it).
// freeglut's call lands here (the program's own definition comes before libX11's), which tries the
// connection again with growing pauses, so glutInit never fails half-way for a refusal.
extern "C" Display* XOpenDisplay(const char* name) {
    typedef Display* (*Open)(const char*);
    static const Open real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "XOpenDisplay"));
    const int ATTEMPTS = 20;
    Display* display = real(name);
    for (int attempt = 1; !display && g_retry_display && attempt < ATTEMPTS; ++attempt) {
        std::fprintf(stderr, "morvane-gl-test: display \"%s\" refused the connection; trying again\n",
                     name ? name : "");
        std::this_thread::sleep_for(std::chrono::milliseconds(100 * attempt));
        display = real(name);
    }
    return display;
}

namespace {

void drain_gl_errors() {
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

void create_context(ContextState& s) {
    if (!probe_x_display(&s.why)) return;
    static char program_name[] = "morvane-gl-test";
    static char* argv[] = {program_name, nullptr};
    int argc = 1;
    s.glut_started = true;
    g_retry_display = true;
    glutInit(&argc, argv);
    release_x_display_probe();  // freeglut holds its own connection from here on
    glutInitDisplayMode(GLUT_RGBA | GLUT_ALPHA | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(64, 64);
    s.window = glutCreateWindow("Morvane GL test");
    glutDisplayFunc(display_nothing);  // the event loop exits the process without one
    glutHideWindow();
    glutMainLoopEvent();
    GLenum glew = glewInit();
    if (glew != GLEW_OK) {
        s.why = std::string("GLEW: ") + reinterpret_cast<const char*>(glewGetErrorString(glew));
        return;
    }
    const struct {
        bool present;
        const char* name;
    } needed[] = {{GLEW_EXT_framebuffer_object != 0, "GL_EXT_framebuffer_object"},
                  {GLEW_ARB_shader_objects != 0, "GL_ARB_shader_objects"},
                  {GLEW_ARB_vertex_shader != 0, "GL_ARB_vertex_shader"},
                  {GLEW_ARB_fragment_shader != 0, "GL_ARB_fragment_shader"},
                  {GLEW_ARB_texture_float != 0, "GL_ARB_texture_float"},
                  {GLEW_ARB_texture_rectangle != 0, "GL_ARB_texture_rectangle"},
                  {GLEW_ARB_draw_buffers != 0, "GL_ARB_draw_buffers"}};
    for (const auto& n : needed)
        if (!n.present) {
            s.why = std::string("the GL context lacks ") + n.name;
            return;
        }
    drain_gl_errors();
    s.ok = true;
}

void pop_to_depth_one(GLenum matrix_mode, GLenum depth_query, const char* stack) {
    GLint depth = 1;
    glGetIntegerv(depth_query, &depth);
    if (depth > 1) ADD_FAILURE() << "the test left the " << stack << " matrix stack at depth " << depth;
    glMatrixMode(matrix_mode);
    for (; depth > 1; --depth) glPopMatrix();
    glLoadIdentity();
}

}  // namespace

bool GLTestContext::ready(std::string* why) {
    ContextState& s = context_state();
    if (!s.glut_started) create_context(s);
    if (!s.ok && why) *why = s.why;
    return s.ok;
}

int GLTestContext::window() { return context_state().ok ? context_state().window : 0; }

void GLTest::SetUp() {
    std::string why;
    if (!GLTestContext::ready(&why)) GTEST_FAIL() << "no GL context: " << why;
    have_context_ = true;
    glutSetWindow(GLTestContext::window());
    drain_gl_errors();
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
}

void GLTest::TearDown() {
    if (!have_context_) return;
    for (int i = 0; i < 16; ++i) {
        GLenum code = glGetError();
        if (code == GL_NO_ERROR) break;
        ADD_FAILURE() << "GL error left pending by the test: " << RAVLO::gl_error_text(code) << " (0x" << std::hex
                      << code << std::dec << ")";
    }
    GLint mode = GL_RENDER;
    glGetIntegerv(GL_RENDER_MODE, &mode);
    if (mode != GL_RENDER) glRenderMode(GL_RENDER);

    pop_to_depth_one(GL_TEXTURE, GL_TEXTURE_STACK_DEPTH, "texture");
    pop_to_depth_one(GL_PROJECTION, GL_PROJECTION_STACK_DEPTH, "projection");
    pop_to_depth_one(GL_MODELVIEW, GL_MODELVIEW_STACK_DEPTH, "modelview");

    GLint attrib = 1, client = 1;
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &attrib);
    glGetIntegerv(GL_CLIENT_ATTRIB_STACK_DEPTH, &client);
    if (attrib != 1) ADD_FAILURE() << "the test left the attribute stack " << attrib - 1 << " deeper";
    if (client != 1) ADD_FAILURE() << "the test left the client attribute stack " << client - 1 << " deeper";
    for (; attrib > 0; --attrib) glPopAttrib();
    for (; client > 0; --client) glPopClientAttrib();

    glUseProgramObjectARB(0);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
    drain_gl_errors();
}
