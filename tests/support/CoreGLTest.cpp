/*
 * Builds the test process's one Core once and gives GL tests helpers for reading pixels and
 * mapping between world points and window pixels under the Drawer's split view. CoreGLTest::SetUp
 * builds the Core on first use inside a temporary directory holding config.xml and a link to the
 * shaders. On every test it then sets up the Core's GL resources against the hidden test window.
 * PlainModeGLTest swaps the Core's current state for an empty State and puts the saved one back in
 * TearDown.
 */
#include "CoreGLTest.h"

#include <cmath>
#include <filesystem>
#include <string>

#include "TempDir.h"
#include "app/Core.h"
#include "app/Drawer.h"
#include "app/State.h"
#include "app/Window.h"

using RAVLO::Vector3d;
using RAVLO::Vector3f;

int core_test_paramspace_rez = CORE_TEST_PARAMSPACE_REZ;

namespace {

void build_core() {
    static TempDir dir;  // the working directory of the test Core from now on
    static bool built = false;
    if (built) return;
    built = true;
    write_file(dir.file("config.xml"),
               "<config paramspace_rez=\"" + std::to_string(core_test_paramspace_rez) + "\" />\n");
    std::filesystem::create_directory_symlink(std::string(MORVANE_SOURCE_DIR) + "/shaders", dir.file("shaders"));
    Core::instance();
}

}  // namespace

// Both renderbuffers are attached and the draw and read buffers are chosen while the framebuffer
// is bound. This lets pixel() and pixels() read the colour attachment; the status check prints a
// labelled line if the framebuffer is incomplete.
WindowStandIn::WindowStandIn(int w, int h) : width_(w), height_(h) {
    fbo_.init();
    colour_.init();
    colour_.allocate(GL_RGBA8, w, h);
    depth_.init();
    depth_.allocate(GL_DEPTH_COMPONENT32, w, h);
    fbo_.bind();
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT, colour_.id_);
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, depth_.id_);
    glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
    glReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
    RAVLO::check_framebuffer_status("WindowStandIn");
    fbo_.unbind();
}

void WindowStandIn::bind() { fbo_.bind(); }
void WindowStandIn::unbind() { fbo_.unbind(); }

std::array<int, 3> WindowStandIn::pixel(int x, int y) {
    unsigned char rgba[4] = {0, 0, 0, 0};
    fbo_.bind();
    // Reads a single RGBA byte pixel; alpha is dropped from the result.
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    fbo_.unbind();
    return {rgba[0], rgba[1], rgba[2]};
}

std::vector<unsigned char> WindowStandIn::pixels() {
    std::vector<unsigned char> data(std::size_t(width_) * std::size_t(height_) * 4);
    fbo_.bind();
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, data.data());
    fbo_.unbind();
    return data;
}

std::array<int, 2> view_window_position(const RAVLO::Vector3d& p, bool target) {
    Drawer& d = core->drawer_;
    glPushAttrib(GL_VIEWPORT_BIT);
    // Each view covers half the window: with width 800 the target view starts at column 400 and is
    // 400 wide.
    glViewport(target ? d.width_ / 2 : 0, 0, d.width_ / 2, d.height_);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    gluPerspective(d.fovy_, (d.width_ * 0.5) / d.height_, d.zNear_, d.zFar_);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    const Camera& c = target ? d.cameraTgt_ : d.cameraSrc_;
    gluLookAt(c.eye[0], c.eye[1], c.eye[2], c.center[0], c.center[1], c.center[2], c.up[0], c.up[1], c.up[2]);
    // The point is projected with the matrices just loaded and the half-window viewport; the
    // pushes and pops around it leave the caller's matrices and viewport unchanged.
    const RAVLO::Vector3d w = RAVLO::project_to_window(p);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
    // Converts a row counted from the bottom into one counted from the top: with height 600, row 0
    // becomes 599.
    return {int(std::lround(w[0])), d.height_ - 1 - int(std::lround(w[1]))};
}

Vector3d pixel_on_plane(const Drawer& d, int px, int py, int x0) {
    const GLint viewport[4] = {x0, 0, d.width_ / 2, d.height_};
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    gluPerspective(d.fovy_, (d.width_ * 0.5) / d.height_, d.zNear_, d.zFar_);
    GLdouble projection[16], modelview[16];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // The camera sits at (0, 0, 3) looking at the origin with y up, the default camera both views
    // start with.
    gluLookAt(0, 0, 3, 0, 0, 0, 0, 1, 0);
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    glPopMatrix();
    GLdouble a[3], b[3];
    gluUnProject(px + 0.5, py + 0.5, 0.0, modelview, projection, viewport, &a[0], &a[1], &a[2]);
    gluUnProject(px + 0.5, py + 0.5, 1.0, modelview, projection, viewport, &b[0], &b[1], &b[2]);
    // Parameter where the near-to-far segment crosses z = 0: for a near z of 2 and a far z of -8,
    // t = 2 / 10 = 0.2.
    const double t = a[2] / (a[2] - b[2]);
    return Vector3d(a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]), 0.0);
}

Vector3d barycentric(const std::array<Vector3f, 3>& t, const Vector3d& p) {
    auto area = [](double ax, double ay, double bx, double by, double cx, double cy) {
        return (bx - ax) * (cy - ay) - (cx - ax) * (by - ay);
    };
    // Signed doubled areas; each sub-area over the whole gives one weight, and the third weight is
    // what makes the three sum to 1.
    const double whole = area(t[0][0], t[0][1], t[1][0], t[1][1], t[2][0], t[2][1]);
    const double b0 = area(p[0], p[1], t[1][0], t[1][1], t[2][0], t[2][1]) / whole;
    const double b1 = area(t[0][0], t[0][1], p[0], p[1], t[2][0], t[2][1]) / whole;
    return Vector3d(b0, b1, 1.0 - b0 - b1);
}

void CoreGLTest::SetUp() {
    GLTest::SetUp();
    // Without a working context from GLTest, building the Core or its GL resources is not
    // attempted.
    if (HasFatalFailure()) return;
    build_core();
    g_window_id = GLTestContext::window();
    core->init_gl_resources();
}

void CoreGLTest::default_views(int w, int h) {
    Drawer& d = core->drawer_;
    d.cameraSrc_ = Camera();
    d.cameraTgt_ = Camera();
    d.resize(w, h);
}

namespace {
class PlainMode : public State {};
PlainMode plain_mode;
}  // namespace

void PlainModeGLTest::SetUp() {
    CoreGLTest::SetUp();
    if (HasFatalFailure()) return;
    previous_ = core->state_;
    core->state_ = &plain_mode;
}

void PlainModeGLTest::TearDown() {
    // previous_ stays null when SetUp stopped early, and then the Core's state is left as it was.
    if (previous_) core->state_ = previous_;
    CoreGLTest::TearDown();
}
