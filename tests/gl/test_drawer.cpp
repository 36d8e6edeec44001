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
#include "app/Core.h"
#include "app/Drawer.h"
#include "app/Input.h"

using namespace RAVLO;

namespace {

typedef std::array<int, 3> RGB;

bool has_gl_problem_line(const std::string& out) {
    return out.find("OpenGL ERROR") != std::string::npos || out.find("Framebuffer ERROR") != std::string::npos;
}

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

const RGB kWhite{255, 255, 255}, kRed{255, 0, 0}, kBlue{0, 0, 255}, kPurple{128, 0, 128}, kCyan{0, 255, 255};

INSTANTIATE_TEST_SUITE_P(
    Cells, GridTexels,
    ::testing::Values(GridTexel{0, 0, kPurple}, GridTexel{1, 0, kRed}, GridTexel{7, 0, kRed},
                      GridTexel{8, 0, kPurple}, GridTexel{0, 1, kBlue}, GridTexel{0, 7, kBlue},
                      GridTexel{1, 1, kWhite}, GridTexel{7, 7, kWhite}, GridTexel{63, 63, kWhite},
                      GridTexel{57, 56, kRed}, GridTexel{56, 57, kBlue}, GridTexel{56, 56, kPurple},
                      // the centre: the runs leaving (32, 32) in +x and +y are cyan, the others are not
                      GridTexel{32, 32, kPurple}, GridTexel{33, 32, kCyan}, GridTexel{39, 32, kCyan},
                      GridTexel{32, 33, kCyan}, GridTexel{32, 39, kCyan}, GridTexel{31, 32, kRed},
                      GridTexel{32, 31, kBlue}, GridTexel{41, 32, kRed}, GridTexel{32, 41, kBlue},
                      GridTexel{33, 33, kWhite}));

TEST(GridTexelCounts, EachCellHasOneCornerSevenRedAndSevenBlue) {
    const std::vector<unsigned char> t = Drawer::grid_texels();
    int purple = 0, red = 0, blue = 0, cyan = 0, white = 0;
    for (std::size_t i = 0; i < t.size(); i += 3) {
        const RGB c{t[i], t[i + 1], t[i + 2]};
        purple += c == kPurple;
        red += c == kRed;
        blue += c == kBlue;
        cyan += c == kCyan;
        white += c == kWhite;
    }
    EXPECT_EQ(purple, 64);
    EXPECT_EQ(red, 64 * 7 - 7);
    EXPECT_EQ(blue, 64 * 7 - 7);
    EXPECT_EQ(cyan, 14);
    EXPECT_EQ(white, 64 * 64 - 64 * 15);
}

class DrawerGL : public CoreGLTest {};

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
    EXPECT_EQ(t.width_, kCoreTestParamspaceRez);
    EXPECT_EQ(t.height_, kCoreTestParamspaceRez);
    EXPECT_EQ(level_parameter(t, GL_TEXTURE_WIDTH), kCoreTestParamspaceRez);
    EXPECT_EQ(level_parameter(t, GL_TEXTURE_HEIGHT), kCoreTestParamspaceRez);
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
    std::vector<float> back(std::size_t(kCoreTestParamspaceRez) * kCoreTestParamspaceRez * 4, -9.f);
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
        ParamTexture{"textureTgt_", [] () -> TextureObject& { return core->textureTgt_; }, GL_RGB32F_ARB, GL_RGB,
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

}  // namespace
