#pragma once
// GL tests of the program's own drawing: the one Core of the test process, with its GL resources set
// up against the hidden test window, and a framebuffer standing in for the window's pixels.
//
// The first CoreGLTest builds Core inside a temporary working directory that lives until exit, with a
// config.xml that sets paramspace_rez to core_test_paramspace_rez (128 unless set) and shaders/
// linked from the source tree (so the phong program links); no font is there, so no overlay text is drawn. Every SetUp runs
// Core::init_gl_resources (never init_gl, which opens the load dialogs), since GLTest restores the GL
// state the Drawer sets after each test; the Drawer's window size is the test's to set with resize.

#include <RAVLO/GLUtil.h>

#include <array>
#include <string>
#include <vector>

#include "GLTestContext.h"

class Drawer;
class State;

// Whether captured output holds a line of the labelled OpenGL or framebuffer checks.
inline bool has_gl_problem_line(const std::string& out) {
    return out.find("OpenGL ERROR") != std::string::npos || out.find("Framebuffer ERROR") != std::string::npos;
}

// The value of paramspace_rez in the config.xml of the test Core.
const int CORE_TEST_PARAMSPACE_REZ = 128;
// The side the test Core is built with: CORE_TEST_PARAMSPACE_REZ unless the test program sets another
// before its first CoreGLTest (the Core is built once per process).
extern int core_test_paramspace_rez;

// A colour (RGBA8) and depth framebuffer of w x h pixels: draw with it bound, then read pixels back.
class WindowStandIn {
public:
    WindowStandIn(int w, int h);
    void bind();
    void unbind();
    // (r, g, b) at column x, row y from the bottom; bind() first is not needed.
    std::array<int, 3> pixel(int x, int y);
    // Every pixel, rows from the bottom, 4 bytes each.
    std::vector<unsigned char> pixels();

    int width_, height_;
    RAVLO::FramebufferObject fbo_;
    RAVLO::RenderbufferObject colour_, depth_;
};

// Window position (y from the top, as the toolkit reports it) of a world point in the source (left) or
// target (right) view under the Drawer's current camera and size.
std::array<int, 2> view_window_position(const RAVLO::Vector3d& p, bool target);

// Where the ray through the centre of window pixel (px, py) (row from the bottom) of the view starting
// at column x0 meets the plane z = 0, under the default camera both views start with, for the
// Drawer's current size.
RAVLO::Vector3d pixel_on_plane(const Drawer& d, int px, int py, int x0);

// Barycentric weights of p in the triangle t, both taken in the plane z = 0.
RAVLO::Vector3d barycentric(const std::array<RAVLO::Vector3f, 3>& t, const RAVLO::Vector3d& p);

class CoreGLTest : public GLTest {
protected:
    void SetUp() override;
    // Both cameras at their defaults and the Drawer at a window of w x h pixels.
    void default_views(int w, int h);
};

// A CoreGLTest whose current mode draws no overlay (the source mode greys the target view and
// draws its cursor), for tests of the views alone; the previous mode is current again afterwards.
class PlainModeGLTest : public CoreGLTest {
protected:
    void SetUp() override;
    void TearDown() override;

private:
    State* previous_ = nullptr;
};
