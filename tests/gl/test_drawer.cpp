// The Drawer and Core's GL side against a real context: the grid texture, the parameter-space
// textures, the phong program, the frame, resizing (a minimised window included) and picking. Every
// test reads pixels or texels back.
#include <gtest/gtest.h>

#include <RAVLO/GLUtil.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "CoreGLTest.h"
#include "OutputCapture.h"
#include "SourceMeshes.h"
#include "app/Core.h"
#include "app/Drawer.h"
#include "app/Input.h"
#include "app/WindowCallbacks.h"

#include <GL/freeglut.h>

using namespace RAVLO;

namespace {

typedef std::array<int, 3> RGB;

GLint texture_parameter(const TextureObject& t, GLenum name) {
    GLint value = 0;
    t.bind();
    glGetTexParameteriv(t.target_, name, &value);
    t.unbind();
    return value;
}

GLint level_parameter(const TextureObject& t, GLenum name) {
    GLint value = 0;
    t.bind();
    glGetTexLevelParameteriv(t.target_, 0, name, &value);
    t.unbind();
    return value;
}

// --- grid texture -------------------------------------------------------------------------------------

struct GridTexel {
    int x, y;
    RGB rgb;
};

class GridTexels : public ::testing::TestWithParam<GridTexel> {};

TEST_P(GridTexels, HaveTheirColour) {
    const GridTexel c = GetParam();
    const std::vector<unsigned char> t = Drawer::grid_texels();
    ASSERT_EQ(t.size(), std::size_t(Drawer::GRID_SIZE * Drawer::GRID_SIZE * 3));
    const unsigned char* p = &t[(c.y * Drawer::GRID_SIZE + c.x) * 3];
    EXPECT_EQ((RGB{p[0], p[1], p[2]}), c.rgb) << "texel (" << c.x << ", " << c.y << ")";
}

const RGB WHITE{255, 255, 255}, RED{255, 0, 0}, BLUE{0, 0, 255}, PURPLE{128, 0, 128}, CYAN{0, 255, 255};

INSTANTIATE_TEST_SUITE_P(
    Cells, GridTexels,
    ::testing::Values(GridTexel{0, 0, PURPLE}, GridTexel{1, 0, RED}, GridTexel{7, 0, RED},
                      GridTexel{8, 0, PURPLE}, GridTexel{0, 1, BLUE}, GridTexel{0, 7, BLUE},
                      GridTexel{1, 1, WHITE}, GridTexel{7, 7, WHITE}, GridTexel{63, 63, WHITE},
                      GridTexel{57, 56, RED}, GridTexel{56, 57, BLUE}, GridTexel{56, 56, PURPLE},
                      // the centre: the runs leaving (32, 32) in +x and +y are cyan, the others are not
                      GridTexel{32, 32, PURPLE}, GridTexel{33, 32, CYAN}, GridTexel{39, 32, CYAN},
                      GridTexel{32, 33, CYAN}, GridTexel{32, 39, CYAN}, GridTexel{31, 32, RED},
                      GridTexel{32, 31, BLUE}, GridTexel{41, 32, RED}, GridTexel{32, 41, BLUE},
                      GridTexel{33, 33, WHITE}));

TEST(GridTexelCounts, EachCellHasOneCornerSevenRedAndSevenBlue) {
    const std::vector<unsigned char> t = Drawer::grid_texels();
    int purple = 0, red = 0, blue = 0, cyan = 0, white = 0;
    for (std::size_t i = 0; i < t.size(); i += 3) {
        const RGB c{t[i], t[i + 1], t[i + 2]};
        purple += c == PURPLE;
        red += c == RED;
        blue += c == BLUE;
        cyan += c == CYAN;
        white += c == WHITE;
    }
    EXPECT_EQ(purple, 64);
    EXPECT_EQ(red, 64 * 7 - 7);
    EXPECT_EQ(blue, 64 * 7 - 7);
    EXPECT_EQ(cyan, 14);
    EXPECT_EQ(white, 64 * 64 - 64 * 15);
}

class DrawerGL : public PlainModeGLTest {};

TEST_F(DrawerGL, GridTextureHoldsTheTexelsWithNearestFilteringAndRepeat) {
    const TextureObject& grid = core->drawer_.textureGrid_;
    ASSERT_NE(grid.id_, 0u);
    EXPECT_EQ(grid.target_, GLenum(GL_TEXTURE_2D));
    EXPECT_EQ(grid.width_, 64);
    EXPECT_EQ(grid.height_, 64);
    EXPECT_EQ(texture_parameter(grid, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    EXPECT_EQ(texture_parameter(grid, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    EXPECT_EQ(texture_parameter(grid, GL_TEXTURE_WRAP_S), GL_REPEAT);
    EXPECT_EQ(texture_parameter(grid, GL_TEXTURE_WRAP_T), GL_REPEAT);

    std::vector<unsigned char> back(64 * 64 * 3, 7);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    grid.bind();
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, back.data());
    grid.unbind();
    EXPECT_TRUE(back == Drawer::grid_texels());
}

// --- Core's parameter-space textures ------------------------------------------------------------------

struct ParamTexture {
    const char* name;
    TextureObject& (*get)();
    GLint internal_format;
    GLenum format;
    GLint wrap;
    Vector3f written;  // a render of this colour reads back as `expected`
    Vector3f expected;
};

class CoreTextures : public CoreGLTest, public ::testing::WithParamInterface<ParamTexture> {};

TEST_P(CoreTextures, AreSquareAtParamspaceRezWithTheirFormats) {
    const ParamTexture& c = GetParam();
    TextureObject& t = c.get();
    ASSERT_NE(t.id_, 0u);
    EXPECT_EQ(t.target_, GLenum(GL_TEXTURE_2D));
    EXPECT_EQ(t.width_, CORE_TEST_PARAMSPACE_REZ);
    EXPECT_EQ(t.height_, CORE_TEST_PARAMSPACE_REZ);
    EXPECT_EQ(level_parameter(t, GL_TEXTURE_WIDTH), CORE_TEST_PARAMSPACE_REZ);
    EXPECT_EQ(level_parameter(t, GL_TEXTURE_HEIGHT), CORE_TEST_PARAMSPACE_REZ);
    EXPECT_EQ(level_parameter(t, GL_TEXTURE_INTERNAL_FORMAT), c.internal_format);
    EXPECT_EQ(t.format_, c.format);
    EXPECT_EQ(texture_parameter(t, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    EXPECT_EQ(texture_parameter(t, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    EXPECT_EQ(texture_parameter(t, GL_TEXTURE_WRAP_S), c.wrap);
    EXPECT_EQ(texture_parameter(t, GL_TEXTURE_WRAP_T), c.wrap);

    // Core's framebuffer renders into it; the texel reads back at the texture's precision.
    FramebufferObject& fbo = core->fbo_;
    ASSERT_NE(fbo.id_, 0u);
    fbo.bind();
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, t.id_, 0);
    EXPECT_TRUE(check_framebuffer_status(c.name));
    glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
    glClearColor(c.written[0], c.written[1], c.written[2], 1.f);
    glClear(GL_COLOR_BUFFER_BIT);
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, 0, 0);
    fbo.unbind();
    std::vector<float> back(std::size_t(CORE_TEST_PARAMSPACE_REZ) * CORE_TEST_PARAMSPACE_REZ * 4, -9.f);
    t.bind();
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, back.data());
    t.unbind();
    for (std::size_t i : {std::size_t(0), back.size() / 4 - 1})
        for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(back[i * 4 + k], c.expected[k]) << c.name << " texel " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Three, CoreTextures,
    ::testing::Values(
        // Float textures keep values outside [0, 1]; the paint texture clamps to bytes.
        ParamTexture{"textureSrc_", [] () -> TextureObject& { return core->textureSrc_; }, GL_RGBA32F_ARB, GL_RGBA,
                     GL_REPEAT, Vector3f(-0.25f, 2.5f, 0.125f), Vector3f(-0.25f, 2.5f, 0.125f)},
        ParamTexture{"textureTgt_", [] () -> TextureObject& { return core->textureTgt_; }, GL_RGBA32F_ARB, GL_RGBA,
                     GL_REPEAT, Vector3f(3.5f, -1.f, 0.75f), Vector3f(3.5f, -1.f, 0.75f)},
        ParamTexture{"texturePaint_", [] () -> TextureObject& { return core->texturePaint_; }, GL_RGB8, GL_RGB,
                     GL_CLAMP_TO_EDGE, Vector3f(1.f, 0.f, 2.f), Vector3f(1.f, 0.f, 1.f)}),
    [](const ::testing::TestParamInfo<ParamTexture>& p) { return std::string(p.param.name); });

// --- phong program ------------------------------------------------------------------------------------

TEST_F(DrawerGL, PhongShowsThePlainColourOrTheTextureByATextured) {
    Drawer& drawer = core->drawer_;
    ASSERT_TRUE(drawer.programPhong_.linked_);
    // Generic attribute 0 would alias the vertex position.
    EXPECT_GT(drawer.programPhong_.attrib_location("a_textured"), 0);

    WindowStandIn window(64, 64);
    window.bind();
    glViewport(0, 0, 64, 64);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1, 1, -1, 1, 1, 5);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0.f, 0.f, -3.f);
    drawer.programPhong_.enable();
    drawer.textureGrid_.bind();
    // Two quads facing the viewer (normal +z) three units in front of it: left plain, right textured
    // with texel (1, 1) of the grid, which is white.
    const float s = 1.5f / 64.f;  // texture coordinate of texel (1, 1)'s centre
    for (int side = 0; side < 2; ++side) {
        const float x0 = side == 0 ? -1.f : 0.f;
        glBegin(GL_QUADS);
        drawer.programPhong_.set_attrib("a_textured", float(side));
        glColor3d(Drawer::COLOR_SRC[0], Drawer::COLOR_SRC[1], Drawer::COLOR_SRC[2]);
        glNormal3f(0.f, 0.f, 1.f);
        glTexCoord2f(s, s);
        glVertex2f(x0, -1.f);
        glVertex2f(x0 + 1.f, -1.f);
        glVertex2f(x0 + 1.f, 1.f);
        glVertex2f(x0, 1.f);
        glEnd();
    }
    drawer.textureGrid_.unbind();
    ProgramObject::disable();
    window.unbind();

    const RGB plain = window.pixel(16, 32), textured = window.pixel(48, 32);
    // Plain: the source colour's hue (red > green > blue), lit but not washed out.
    EXPECT_GT(plain[0], plain[1]);
    EXPECT_GT(plain[1], plain[2]);
    EXPECT_GT(plain[2], 60);
    // Textured: the white texel, so the three channels agree.
    EXPECT_EQ(textured[0], textured[1]);
    EXPECT_EQ(textured[1], textured[2]);
    EXPECT_GT(textured[0], 200);
}

// --- frame and resize ---------------------------------------------------------------------------------

RGB clear_colour() { return RGB{255, 255, 255}; }

int count_colour(std::vector<unsigned char>& pixels, int x0, int x1, int w, int h, const RGB& c) {
    int n = 0;
    for (int y = 0; y < h; ++y)
        for (int x = x0; x < x1; ++x) {
            const unsigned char* p = &pixels[(std::size_t(y) * w + x) * 4];
            n += RGB{p[0], p[1], p[2]} == c;
        }
    return n;
}

TEST_F(DrawerGL, AxesShowInBothHalvesAndTheLastColumnOfAnOddWidthStaysClear) {
    Drawer& drawer = core->drawer_;
    const int w = 201, h = 100;
    drawer.resize(w, h);
    const bool axes = drawer.show_[Drawer::SHOW_AXES];
    drawer.show_[Drawer::SHOW_AXES] = true;
    WindowStandIn window(w, h);
    window.bind();
    const std::string out = captured_stdout([&] { drawer.draw(); });
    window.unbind();
    drawer.show_[Drawer::SHOW_AXES] = axes;
    EXPECT_FALSE(has_gl_problem_line(out)) << out;

    std::vector<unsigned char> pixels = window.pixels();
    // The default cameras look down -z: the x axis runs right, the y axis up from each half's centre.
    const RGB red{255, 0, 0}, green{0, 255, 0};
    EXPECT_GT(count_colour(pixels, 0, w / 2, w, h, red), 30);
    EXPECT_GT(count_colour(pixels, 0, w / 2, w, h, green), 30);
    EXPECT_GT(count_colour(pixels, w / 2, w - 1, w, h, red), 30);
    EXPECT_GT(count_colour(pixels, w / 2, w - 1, w, h, green), 30);
    EXPECT_EQ(count_colour(pixels, w - 1, w, w, h, clear_colour()), h);
    // The halves match: the right one is the left shifted by w / 2.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w / 2; ++x)
            ASSERT_EQ(0, std::memcmp(&pixels[(std::size_t(y) * w + x) * 4], &pixels[(std::size_t(y) * w + x + w / 2) * 4], 3))
                << "pixel (" << x << ", " << y << ")";
}

TEST_F(DrawerGL, AMinimisedWindowDrawsAndPicksNothingAndRecovers) {
    Drawer& drawer = core->drawer_;
    drawer.resize(120, 60);
    WindowStandIn window(120, 60);
    std::string out = captured_stdout([&] {
        drawer.resize(120, 0);
        window.bind();
        drawer.draw();
        window.unbind();
    });
    EXPECT_FALSE(has_gl_problem_line(out)) << out;
    EXPECT_EQ(drawer.rboPick_[0].id_, 0u);
    GLdouble projection[16];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    for (double v : projection) EXPECT_TRUE(std::isfinite(v));
    int face = 7;
    Vector3f bary;
    drawer.select(face, bary, 10, 0);
    EXPECT_EQ(face, -1);

    out = captured_stdout([&] { drawer.resize(120, 60); });
    EXPECT_FALSE(has_gl_problem_line(out)) << out;
    for (const RenderbufferObject& rbo : drawer.rboPick_) {
        EXPECT_NE(rbo.id_, 0u);
        EXPECT_EQ(rbo.width_, 120);
        EXPECT_EQ(rbo.height_, 60);
    }
    // The picking buffers are whole again: the cleared buffers read back as the background.
    drawer.fboPick_.bind();
    unsigned char id[3] = {0, 0, 0};
    glReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
    glReadPixels(119, 59, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, id);
    drawer.fboPick_.unbind();
    EXPECT_EQ((RGB{id[0], id[1], id[2]}), clear_colour());
}

// --- picking ------------------------------------------------------------------------------------------

// An n x n grid of squares, two triangles each, over [-half, half]^2 in the plane z, facing +z, with
// normals. Vertex (i, j) has index j * (n + 1) + i.
template <typename Mesh>
void make_grid(Mesh& mesh, int n, float half, float z = 0.f) {
    fill_grid(mesh, n, n, [=](int i, int j) {
        return Vector3f(-half + 2.f * half * i / n, -half + 2.f * half * j / n, z);
    });
}

// The corners of face f in the order the Drawer emits them: from the to-vertex of its halfedge on.
template <typename Mesh>
Drawer::Corners corners_of(const Mesh& mesh, int f) {
    OpenMesh::HalfedgeHandle h = mesh.halfedge_handle(OpenMesh::FaceHandle(f));
    Drawer::Corners k;
    for (int i = 0; i < 3; ++i, h = mesh.next_halfedge_handle(h)) k[i] = mesh.to_vertex_handle(h);
    return k;
}

template <typename Mesh>
std::array<Vector3f, 3> corner_points(const Mesh& mesh, int f) {
    const Drawer::Corners c = corners_of(mesh, f);
    return {mesh.point(c[0]), mesh.point(c[1]), mesh.point(c[2])};
}

// The face of the mesh containing p well inside (every weight above margin), -1 otherwise.
template <typename Mesh>
int face_containing(const Mesh& mesh, const Vector3d& p, Vector3d* bary, double margin = 0.03) {
    for (int f = 0; f < int(mesh.n_faces()); ++f) {
        const Vector3d b = barycentric(corner_points(mesh, f), p);
        if (b[0] > margin && b[1] > margin && b[2] > margin) {
            *bary = b;
            return f;
        }
    }
    return -1;
}

const int WINDOW_W = 201, WINDOW_H = 100;  // odd width: the last column belongs to neither view
const double WEIGHT_TOLERANCE = 1.0 / 255.0;

class Picking : public PlainModeGLTest {
protected:
    void SetUp() override {
        PlainModeGLTest::SetUp();
        if (HasFatalFailure()) return;
        Drawer& d = core->drawer_;
        d.cameraSrc_ = Camera();
        d.cameraTgt_ = Camera();
        make_grid(core->meshSrc_, 4, 0.5f);  // 32 faces inside the source view
        make_grid(core->meshTgt_, 2, 2.f);   // 8 faces covering the whole target view
        core->drawer_.mark_meshes_changed();
        d.resize(WINDOW_W, WINDOW_H);
    }
    void TearDown() override {
        core->meshSrc_.clear();
        core->meshTgt_.clear();
        core->drawer_.mark_meshes_changed();
        PlainModeGLTest::TearDown();
    }
    static int pick(int x, int y, Vector3f* bary = nullptr) {
        int face = 12345;
        Vector3f b(7.f, 7.f, 7.f);
        core->drawer_.select(face, b, x, y);
        if (bary) *bary = b;
        return face;
    }
};

struct PickPoint {
    double x, y;  // a point of the plane z = 0
};

class PickAtPoints : public Picking, public ::testing::WithParamInterface<PickPoint> {};

TEST_P(PickAtPoints, GiveTheFaceAndWeightsThatReproduceThePoint) {
    Drawer& d = core->drawer_;
    const Vector3d window = d.project_src(Vector3d(GetParam().x, GetParam().y, 0.0));
    const int px = int(window[0]), py = int(window[1]);
    const int nsrc = int(core->meshSrc_.n_faces());
    struct {
        int x0;
        int first_id;
        bool source;
    } views[2] = {{0, 0, true}, {WINDOW_W / 2, nsrc, false}};
    for (const auto& view : views) {
        const Vector3d hit = pixel_on_plane(d, px + view.x0, py, view.x0);
        Vector3d expected;
        const int f = view.source ? face_containing(core->meshSrc_, hit, &expected)
                                  : face_containing(core->meshTgt_, hit, &expected);
        ASSERT_NE(f, -1) << "the chosen point lies near an edge: pick another";
        Vector3f bary;
        EXPECT_EQ(pick(px + view.x0, py, &bary), view.first_id + f) << (view.source ? "source" : "target");
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(bary[k], expected[k], k < 2 ? WEIGHT_TOLERANCE : 2 * WEIGHT_TOLERANCE) << "weight " << k;
        const std::array<Vector3f, 3> t =
            view.source ? corner_points(core->meshSrc_, f) : corner_points(core->meshTgt_, f);
        for (int c = 0; c < 2; ++c) {
            const double reproduced = bary[0] * t[0][c] + bary[1] * t[1][c] + bary[2] * t[2][c];
            const double extent = view.source ? 1.0 : 4.0;  // the mesh's side
            EXPECT_NEAR(reproduced, hit[c], extent * WEIGHT_TOLERANCE) << "coordinate " << c;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(InsideFaces, PickAtPoints,
                         ::testing::Values(PickPoint{0.15, 0.32}, PickPoint{-0.3, 0.13}, PickPoint{0.4, -0.44},
                                           PickPoint{-0.45, -0.1}, PickPoint{0.2, 0.36}, PickPoint{0.11, -0.2}));

TEST_F(Picking, BackgroundAndTheLastColumnOfAnOddWidthAreMisses) {
    Vector3f bary;
    EXPECT_EQ(pick(2, 2, &bary), -1);  // the source grid does not reach the corner of its view
    EXPECT_FLOAT_EQ(bary[0], 1.f);
    EXPECT_FLOAT_EQ(bary[1], 1.f);
    EXPECT_FLOAT_EQ(bary[2], -1.f);
    // The target covers its whole view, but the last column lies outside both views.
    EXPECT_GE(pick(WINDOW_W - 2, WINDOW_H / 2), int(core->meshSrc_.n_faces()));
    EXPECT_EQ(pick(WINDOW_W - 1, WINDOW_H / 2), -1);
}

struct OutsidePosition {
    int x, y;
    int inside_x, inside_y;  // the window pixel next to it
};

const int FULL_WINDOW_W = WINDOW_W - 1;  // even: every column belongs to a view

// Both views covered with faces up to the window's edges, so a clamped or wrapped read of a position
// outside would hit one.
class PickOutsideTheWindow : public Picking, public ::testing::WithParamInterface<OutsidePosition> {
protected:
    void SetUp() override {
        Picking::SetUp();
        if (HasFatalFailure()) return;
        make_grid(core->meshSrc_, 4, 1.f);
        core->drawer_.mark_meshes_changed();
        core->drawer_.resize(FULL_WINDOW_W, WINDOW_H);
    }
};

TEST_P(PickOutsideTheWindow, IsAMiss) {
    const OutsidePosition& c = GetParam();
    ASSERT_NE(pick(c.inside_x, c.inside_y), -1) << "fixture: no face next to the position";
    Vector3f bary;
    EXPECT_EQ(pick(c.x, c.y, &bary), -1);
    EXPECT_FLOAT_EQ(bary[2], -1.f);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, PickOutsideTheWindow,
    ::testing::Values(OutsidePosition{-1, WINDOW_H / 2, 0, WINDOW_H / 2}, OutsidePosition{FULL_WINDOW_W, WINDOW_H / 2, FULL_WINDOW_W - 1, WINDOW_H / 2},
                      OutsidePosition{FULL_WINDOW_W * 3 / 4, -1, FULL_WINDOW_W * 3 / 4, 0},
                      OutsidePosition{FULL_WINDOW_W * 3 / 4, WINDOW_H, FULL_WINDOW_W * 3 / 4, WINDOW_H - 1},
                      OutsidePosition{-100000, -100000, 0, 0},
                      OutsidePosition{FULL_WINDOW_W + 5000, WINDOW_H + 5000, FULL_WINDOW_W - 1, WINDOW_H - 1}));

TEST_F(Picking, TheFirstPickAfterALoadSeesTheNewMeshes) {
    // (0.7, 0.6) is background under the first source grid.
    const Vector3d window = core->drawer_.project_src(Vector3d(0.7, 0.6, 0.0));
    const int px = int(window[0]), py = int(window[1]);
    EXPECT_EQ(pick(px, py), -1);
    make_grid(core->meshSrc_, 2, 0.78f);
    make_grid(core->meshTgt_, 1, 2.f);
    core->drawer_.mark_meshes_changed();
    Vector3d expected;
    const int f = face_containing(core->meshSrc_, pixel_on_plane(core->drawer_, px, py, 0), &expected);
    ASSERT_NE(f, -1);
    EXPECT_EQ(pick(px, py), f);
    // The target now has 2 faces, numbered after the source's 8.
    EXPECT_EQ(core->meshSrc_.n_faces(), 8u);
    const int t = pick(WINDOW_W / 2 + 10, 10);
    EXPECT_GE(t, 8);
    EXPECT_LT(t, 10);
}

TEST_F(Picking, IdsOfFacesThatNoLongerExistAreMisses) {
    const int x = WINDOW_W / 2 + WINDOW_W / 4, y = WINDOW_H / 2;
    ASSERT_GE(pick(x, y), int(core->meshSrc_.n_faces()));
    // The target goes away without the picking geometry being marked: its old ids are still drawn.
    core->meshTgt_.clear();
    EXPECT_EQ(pick(x, y), -1);
}

TEST_F(Picking, FollowsTheCameraDuringAndAfterARightDrag) {
    Drawer& d = core->drawer_;
    // The centroid of a source face, so the pixel it projects into lies well inside that face.
    const Vector3d p(0.5 - 0.25 / 3, 0.25 / 3, 0.0);
    Vector3d expected;
    const int f = face_containing(core->meshSrc_, p, &expected);
    ASSERT_NE(f, -1);
    auto pick_at = [&](const Vector3d& window) { return pick(int(window[0]), int(window[1])); };
    EXPECT_EQ(pick_at(d.project_src(p)), f);

    // A Ctrl drag pans the source camera: the face moves across the view.
    dispatch_mouse(GLUT_RIGHT_BUTTON, GLUT_DOWN, 40, 50, GLUT_ACTIVE_CTRL);
    ASSERT_EQ(core->grabbedCamera_, &d.cameraSrc_);
    dispatch_motion(40 + 12, 50, 0);
    const Vector3d during = d.project_src(p);
    ASSERT_GT(during[0] - d.project_src(Vector3d(0.0, 0.0, 0.0))[0], 0.0);
    EXPECT_EQ(pick_at(during), f) << "a pick during the drag sees the camera where it is now";
    dispatch_motion(40 + 20, 50, 0);
    dispatch_mouse(GLUT_RIGHT_BUTTON, GLUT_UP, 40 + 20, 50, 0);
    EXPECT_EQ(core->grabbedCamera_, nullptr);
    const Vector3d after = d.project_src(p);
    ASSERT_GE(after[0] - during[0], 3.0);
    EXPECT_EQ(pick_at(after), f) << "the release redraws the picking buffer";
}

// --- display lists and views ---------------------------------------------------------------------------

// Whether a pixel of the edge colour lies among the 3 x 3 about (x, y) of a frame.
bool edge_near(const std::vector<unsigned char>& pixels, int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const unsigned char* q = &pixels[(std::size_t(y + dy) * WINDOW_W + x + dx) * 4];
            if (std::abs(q[0] - 64) <= 1 && std::abs(q[1] - 64) <= 1 && std::abs(q[2] - 64) <= 1) return true;
        }
    return false;
}

class Views : public Picking {
protected:
    // The toggles go back as they were, also when a test ends early.
    void SetUp() override {
        Picking::SetUp();
        std::copy(core->drawer_.show_, core->drawer_.show_ + Drawer::SHOW_COUNT, saved_show_);
    }
    void TearDown() override {
        std::copy(saved_show_, saved_show_ + Drawer::SHOW_COUNT, core->drawer_.show_);
        Picking::TearDown();
    }
    // Makes the middle four faces of the source grid its patch, with the grid's (x, y) as parameter
    // coordinates.
    static void make_source_patch() {
        MeshSrc& src = core->meshSrc_;
        src.patch_.reset();
        for (OpenMesh::VertexHandle v : src.vertices())
            src.data(v).uv_ = Vector2f(src.point(v)[0] + 0.5f, src.point(v)[1] + 0.5f);
        for (int f : {10, 11, 12, 13, 18, 19, 20, 21}) {
            src.data(OpenMesh::FaceHandle(f)).in_patch_ = true;
            src.patch_.faces_.push_back(f);
        }
    }
    std::vector<unsigned char> frame() {
        WindowStandIn window(WINDOW_W, WINDOW_H);
        window.bind();
        const std::string out = captured_stdout([] { core->drawer_.draw(); });
        window.unbind();
        EXPECT_FALSE(has_gl_problem_line(out)) << out;
        return window.pixels();
    }

private:
    bool saved_show_[Drawer::SHOW_COUNT] = {};
};

TEST_F(Views, EveryToggleKeyRecompilesTheSourceFacesListAndNothingElse) {
    Drawer& d = core->drawer_;
    make_source_patch();
    const std::vector<unsigned char> first = frame();
    const int compiled = d.lists_[Drawer::LIST_SRC_FACES].compiles_;
    const int target_compiled = d.lists_[Drawer::LIST_TGT_FACES].compiles_;
    EXPECT_FALSE(d.lists_[Drawer::LIST_SRC_FACES].dirty_);
    EXPECT_TRUE(frame() == first);
    EXPECT_EQ(d.lists_[Drawer::LIST_SRC_FACES].compiles_, compiled) << "a clean list is replayed";

    // '5' changes nothing in these views, yet the list is compiled again, once.
    handle_key('5');
    EXPECT_TRUE(d.lists_[Drawer::LIST_SRC_FACES].dirty_);
    EXPECT_TRUE(frame() == first);
    EXPECT_EQ(d.lists_[Drawer::LIST_SRC_FACES].compiles_, compiled + 1);
    handle_key('5');
    frame();
    EXPECT_EQ(d.lists_[Drawer::LIST_SRC_FACES].compiles_, compiled + 2);
    EXPECT_EQ(d.lists_[Drawer::LIST_TGT_FACES].compiles_, target_compiled);

    // '3' drops the texture from the patch: the recompiled list records a_textured 0.
    handle_key('3');
    const std::vector<unsigned char> plain = frame();
    handle_key('3');
    EXPECT_TRUE(frame() == first);
    int changed = 0;
    for (std::size_t i = 0; i < plain.size(); i += 4) changed += std::memcmp(&plain[i], &first[i], 3) != 0;
    EXPECT_GT(changed, 50);
}

TEST_F(Views, EdgesLieOnTopOfTheFacesTheyBound) {
    Drawer& d = core->drawer_;
    const RGB edge{64, 64, 64};
    auto count_edge = [&](const std::vector<unsigned char>& pixels, int x0, int x1) {
        int n = 0;
        for (int y = 0; y < WINDOW_H; ++y)
            for (int x = x0; x < x1; ++x) {
                const unsigned char* q = &pixels[(std::size_t(y) * WINDOW_W + x) * 4];
                n += std::abs(q[0] - edge[0]) <= 1 && std::abs(q[1] - edge[1]) <= 1 && std::abs(q[2] - edge[2]) <= 1;
            }
        return n;
    };
    EXPECT_EQ(count_edge(frame(), 0, WINDOW_W), 0);
    d.show_[Drawer::SHOW_EDGES] = true;
    const std::vector<unsigned char> shown = frame();
    d.show_[Drawer::SHOW_EDGES] = false;
    GLint bits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &bits);
    // The source grid's 4 x 4 cells have 10 lines across and 7 diagonals, about 50 pixels each.
    EXPECT_GT(count_edge(shown, 0, WINDOW_W / 2), 400) << bits;
    EXPECT_GT(count_edge(shown, WINDOW_W / 2, WINDOW_W), 100) << bits;
}

TEST_F(Views, ThePatchShownAloneInTheTargetViewIsOutlinedOnEverySide) {
    Drawer& d = core->drawer_;
    MeshSrc& src = core->meshSrc_;
    // One patch face, deformed onto where it lies; no target mesh, so nothing else draws lines there.
    core->meshTgt_.clear();
    core->drawer_.mark_meshes_changed();
    const int f = 9;
    src.patch_.reset();
    src.patch_.faces_.push_back(f);
    for (OpenMesh::VertexHandle v : src.vertices()) {
        src.data(v).gc_data.point_deformed_ = src.point(v);
        src.data(v).deformed_normal_ = Vector3f(0.f, 0.f, 1.f);
    }
    std::fill(d.show_, d.show_ + Drawer::SHOW_COUNT, false);
    d.show_[Drawer::SHOW_PATCH] = d.show_[Drawer::SHOW_EDGES] = true;
    const std::vector<unsigned char> pixels = frame();

    const std::array<Vector3f, 3> t = corner_points(src, f);
    for (int k = 0; k < 3; ++k) {
        const Vector3f& a = t[k];
        const Vector3f& b = t[(k + 1) % 3];
        // A quarter and three quarters along the side from corner k to the next.
        for (double s : {0.25, 0.75}) {
            const Vector3d p(a[0] + s * (b[0] - a[0]), a[1] + s * (b[1] - a[1]), 0.0);
            const Vector3d w = d.project_src(p);
            EXPECT_TRUE(edge_near(pixels, int(w[0]) + WINDOW_W / 2, int(w[1]))) << "side " << k << " from corner " << k;
        }
    }
}

// A placed patch that lies exactly on the target surface (both grids in the plane z = 0): with the
// patch shown alone it covers its place in the target view, in its own colour, and with edges on its
// outline still lies on top of it; without it the target shows there.
TEST_F(Views, ThePatchShownAloneShowsWhereItLiesOnTheTarget) {
    Drawer& d = core->drawer_;
    MeshSrc& src = core->meshSrc_;
    make_source_patch();
    for (OpenMesh::VertexHandle v : src.vertices()) {
        src.data(v).gc_data.point_deformed_ = src.point(v);
        src.data(v).deformed_normal_ = Vector3f(0.f, 0.f, 1.f);
    }
    // The target view's pixels in the patch's colour (red above blue; the target's is the other way).
    auto patch_pixels = [](const std::vector<unsigned char>& pixels) {
        int n = 0;
        for (int y = 0; y < WINDOW_H; ++y)
            for (int x = WINDOW_W / 2; x < WINDOW_W - 1; ++x) {
                const unsigned char* q = &pixels[(std::size_t(y) * WINDOW_W + x) * 4];
                n += q[0] > q[2] + 20;
            }
        return n;
    };
    // The patch's area in window pixels, from its projected corners.
    double area = 0.0;
    for (int f : src.patch_.faces_) {
        const std::array<Vector3f, 3> t = corner_points(src, f);
        Vector3d w[3];
        for (int k = 0; k < 3; ++k) w[k] = d.project_src(Vector3d(t[k][0], t[k][1], t[k][2]));
        area += std::fabs((w[1][0] - w[0][0]) * (w[2][1] - w[0][1]) - (w[2][0] - w[0][0]) * (w[1][1] - w[0][1])) / 2.0;
    }
    ASSERT_GT(area, 200.0);

    std::fill(d.show_, d.show_ + Drawer::SHOW_COUNT, false);
    d.show_[Drawer::SHOW_FACES] = true;
    EXPECT_EQ(patch_pixels(frame()), 0) << "the target shows without the patch";
    d.show_[Drawer::SHOW_PATCH] = true;
    const int shown = patch_pixels(frame());
    EXPECT_NEAR(shown, area, 0.1 * area) << "the patch on the target plane";

    // With edges the patch's outline lies over it: a quarter and three quarters along every side.
    d.show_[Drawer::SHOW_EDGES] = true;
    const std::vector<unsigned char> pixels = frame();
    EXPECT_GT(patch_pixels(pixels), 0.6 * area);
    for (int f : src.patch_.faces_) {
        const std::array<Vector3f, 3> t = corner_points(src, f);
        for (int k = 0; k < 3; ++k)
            for (double a : {0.25, 0.75}) {
                const Vector3f& p = t[k];
                const Vector3f& q = t[(k + 1) % 3];
                const Vector3d w = d.project_src(Vector3d(p[0] + a * (q[0] - p[0]), p[1] + a * (q[1] - p[1]), 0.0));
                EXPECT_TRUE(edge_near(pixels, int(w[0]) + WINDOW_W / 2, int(w[1]))) << "face " << f << " side " << k;
            }
    }
    src.patch_.reset();
}

// Outlines in the target view show which faces it draws, each at its own place: the target patch
// (all of it before a stitch, the kept faces after), the transferred patch (pasted or deformed) and the
// stitch.
TEST_F(Views, TheTargetViewOutlinesWhatTheStitchKeeps) {
    Drawer& d = core->drawer_;
    MeshSrc& src = core->meshSrc_;
    MeshTgt& tgt = core->meshTgt_;
    StitchMesh& stitch = core->stitchMesh_;
    make_grid(tgt, 2, 0.5f);  // faces 0, 1: lower left cell; 4, 5: upper left cell
    for (int f : {0, 1, 4, 5}) {
        tgt.data(OpenMesh::FaceHandle(f)).in_patch_ = true;
        tgt.data(OpenMesh::FaceHandle(f)).kept_ = f < 2;
        tgt.patch_.faces_.push_back(f);
    }
    // The transferred patch: source face 0, pasted to the right of the target, deformed to its left.
    src.patch_.reset();
    src.patch_.faces_.push_back(0);
    src.data(OpenMesh::FaceHandle(0)).kept_ = true;
    const Drawer::Corners sc = corners_of(src, 0);
    const std::array<Vector3f, 3> pasted = {Vector3f(0.55f, 0.1f, 0.f), Vector3f(0.75f, 0.1f, 0.f),
                                            Vector3f(0.75f, 0.3f, 0.f)};
    const std::array<Vector3f, 3> deformed = {Vector3f(-0.55f, 0.1f, 0.f), Vector3f(-0.75f, 0.1f, 0.f),
                                              Vector3f(-0.75f, 0.3f, 0.f)};
    for (int i = 0; i < 3; ++i) {
        src.data(sc[i]).pasted_point_ = pasted[i];
        src.data(sc[i]).gc_data.point_deformed_ = deformed[i];
    }
    const std::array<Vector3f, 3> seam = {Vector3f(0.55f, -0.3f, 0.f), Vector3f(0.75f, -0.3f, 0.f),
                                          Vector3f(0.75f, -0.1f, 0.f)};

    std::fill(d.show_, d.show_ + Drawer::SHOW_COUNT, false);
    d.show_[Drawer::SHOW_EDGES] = true;
    d.show_[Drawer::SHOW_OFFSET] = true;
    d.show_[Drawer::SHOW_STITCH] = true;

    // Whether the side midway between two points of the plane z = 0 shows as an edge in the target view.
    auto outlined = [&](const std::vector<unsigned char>& pixels, const Vector3f& a, const Vector3f& b) {
        const Vector3d w = d.project_src(Vector3d((a[0] + b[0]) / 2.0, (a[1] + b[1]) / 2.0, 0.0));
        return edge_near(pixels, int(w[0]) + WINDOW_W / 2, int(w[1]));
    };
    // The diagonals of the two left cells lie inside the patch, so only the patch outlines draw them.
    const Vector3f lower_diagonal[2] = {Vector3f(-0.5f, -0.5f, 0.f), Vector3f(0.f, 0.f, 0.f)};
    const Vector3f upper_diagonal[2] = {Vector3f(-0.5f, 0.f, 0.f), Vector3f(0.f, 0.5f, 0.f)};

    std::vector<unsigned char> pixels = frame();
    EXPECT_TRUE(outlined(pixels, lower_diagonal[0], lower_diagonal[1]));
    EXPECT_TRUE(outlined(pixels, upper_diagonal[0], upper_diagonal[1])) << "before a stitch the whole patch shows";
    EXPECT_FALSE(outlined(pixels, pasted[0], pasted[1])) << "no transferred patch before a stitch";

    for (const Vector3f& p : seam) stitch.add_vertex(p);
    stitch.add_face(OpenMesh::VertexHandle(0), OpenMesh::VertexHandle(1), OpenMesh::VertexHandle(2));
    pixels = frame();
    EXPECT_TRUE(outlined(pixels, lower_diagonal[0], lower_diagonal[1]));
    EXPECT_FALSE(outlined(pixels, upper_diagonal[0], upper_diagonal[1])) << "only kept faces after a stitch";
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(outlined(pixels, pasted[i], pasted[(i + 1) % 3])) << "transferred side " << i;
        EXPECT_FALSE(outlined(pixels, deformed[i], deformed[(i + 1) % 3]));
        EXPECT_TRUE(outlined(pixels, seam[i], seam[(i + 1) % 3])) << "stitch side " << i;
    }

    d.show_[Drawer::SHOW_OFFSET] = false;
    d.show_[Drawer::SHOW_STITCH] = false;
    pixels = frame();
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(outlined(pixels, pasted[i], pasted[(i + 1) % 3]));
        EXPECT_TRUE(outlined(pixels, deformed[i], deformed[(i + 1) % 3])) << "deformed side " << i;
        EXPECT_FALSE(outlined(pixels, seam[i], seam[(i + 1) % 3]));
    }
    stitch.clear();
    tgt.patch_.reset();
}

// A cage over a square of two triangles: 4 boundary points, 8 side faces, then a top and a bottom
// face per triangle. The side lines cover the boundary, so the top and bottom layers show along the
// inner diagonal; the bottom layer is a smaller square moved up, so its diagonal runs apart from the
// top one, and the deformed cage is the original one moved right by 0.2.
TEST_F(Views, TheCageShowsItsSidesTopAndBottomAtOriginalAndDeformedPositions) {
    Drawer& d = core->drawer_;
    GCMesh& gc = core->gcMesh_;
    CageGenMesh& cage = core->cageGenMesh_;
    gc.clear();
    cage.polyline_.points_ = {Vector2f(0.f, 0.f), Vector2f(1.f, 0.f), Vector2f(1.f, 1.f), Vector2f(0.f, 1.f)};
    const float corner[4][2] = {{-1.f, -1.f}, {1.f, -1.f}, {1.f, 1.f}, {-1.f, 1.f}};
    for (int i = 0; i < 4; ++i)
        for (int layer = 0; layer < 2; ++layer) {
            const OpenMesh::VertexHandle v = gc.add_vertex(Vector3f(0.f, 0.f, 0.f));
            const float scale = layer == 0 ? 0.6f : 0.3f, lift = layer == 0 ? 0.f : 0.35f;
            gc.data(v).position_original_ = Vector3f(scale * corner[i][0], scale * corner[i][1] + lift, 0.f);
            gc.data(v).position_deformed_ = gc.data(v).position_original_ + Vector3f(0.2f, 0.f, 0.f);
        }
    auto top = [](int i) { return OpenMesh::VertexHandle(2 * (i % 4)); };
    auto bottom = [](int i) { return OpenMesh::VertexHandle(2 * (i % 4) + 1); };
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(gc.add_face(top(i + 1), top(i), bottom(i)).is_valid());
        ASSERT_TRUE(gc.add_face(top(i + 1), bottom(i), bottom(i + 1)).is_valid());
    }
    ASSERT_TRUE(gc.add_face(top(0), top(1), top(2)).is_valid());
    ASSERT_TRUE(gc.add_face(bottom(0), bottom(2), bottom(1)).is_valid());
    ASSERT_TRUE(gc.add_face(top(0), top(2), top(3)).is_valid());
    ASSERT_TRUE(gc.add_face(bottom(0), bottom(3), bottom(2)).is_valid());

    std::fill(d.show_, d.show_ + Drawer::SHOW_COUNT, false);
    d.show_[Drawer::SHOW_CAGE] = true;
    std::vector<unsigned char> pixels = frame();
    const RGB red{255, 0, 0}, dark_red{128, 0, 0}, green{0, 255, 0}, blue{0, 0, 255};
    // Mean (x, y) of the pixels of a colour within one half, x counted from the half's left edge.
    auto centre = [&](const RGB& c, int x0, int x1) {
        double sx = 0, sy = 0;
        int n = 0;
        for (int y = 0; y < WINDOW_H; ++y)
            for (int x = x0; x < x1; ++x) {
                const unsigned char* q = &pixels[(std::size_t(y) * WINDOW_W + x) * 4];
                if (RGB{q[0], q[1], q[2]} != c) continue;
                sx += x - x0;
                sy += y;
                ++n;
            }
        return std::array<double, 2>{n ? sx / n : -1.0, n ? sy / n : -1.0};
    };
    for (const RGB& c : {red, dark_red, green, blue}) {
        EXPECT_GT(count_colour(pixels, 0, WINDOW_W / 2, WINDOW_W, WINDOW_H, c), 10) << c[0] << " " << c[1] << " " << c[2];
        EXPECT_GT(count_colour(pixels, WINDOW_W / 2, WINDOW_W, WINDOW_W, WINDOW_H, c), 10) << c[0] << " " << c[1] << " " << c[2];
    }
    // The bottom diagonal runs higher than the top one; the deformed cage lies about 12 pixels right.
    const std::array<double, 2> top_src = centre(green, 0, WINDOW_W / 2), bottom_src = centre(blue, 0, WINDOW_W / 2);
    const std::array<double, 2> top_tgt = centre(green, WINDOW_W / 2, WINDOW_W), bottom_tgt = centre(blue, WINDOW_W / 2, WINDOW_W);
    EXPECT_GT(bottom_src[1] - top_src[1], 10.0);
    EXPECT_NEAR(top_tgt[0] - top_src[0], 12.4, 3.0);
    EXPECT_NEAR(bottom_tgt[0] - bottom_src[0], 12.4, 3.0);
    EXPECT_NEAR(top_tgt[1], top_src[1], 1.0);

    // A cleared cage keeps its boundary points, but has no faces left to draw.
    gc.clear();
    pixels = frame();
    for (const RGB& c : {red, dark_red, green, blue}) EXPECT_EQ(count_colour(pixels, 0, WINDOW_W, WINDOW_W, WINDOW_H, c), 0);
    cage.polyline_.points_.clear();
}

}  // namespace
