// The labelled GL checks, the owned GL objects and the drawing primitives, against a real context:
// every test reads pixels, texels or feedback back and checks them.
#include <gtest/gtest.h>

#include <RAVLO/GLUtil.h>

#include <GL/freeglut.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "GLTestContext.h"
#include "OutputCapture.h"

using namespace RAVLO;

namespace {

const int W = 5, H = 3;  // odd, unequal sides: row order and indexing show

// A distinct value per texel, negative and far above 1 included (float targets are not clamped).
Vector4f texel_value(int x, int y) {
    // Each channel keeps its own pattern, so a swapped channel or texel shows. For texel (2, 1)
    // the value is (2.25, -1.5, 2001.125, 0.5). Every value is a small binary fraction that float
    // holds exactly, which is why the tests can compare read-backs with EXPECT_EQ.
    return Vector4f(float(x) + 0.25f, -float(y) - 0.5f, 1000.0f * float(x) + float(y) + 0.125f,
                    0.5f * float(x - y));
}

// Copies only the first T::dim() components, so a Vector3f texel drops alpha: (2.25, -1.5,
// 2001.125, 0.5) becomes (2.25, -1.5, 2001.125), which is what an RGB texture keeps.
template <typename T>
T first_channels(const Vector4f& v) {
    T t;
    for (int i = 0; i < T::dim(); ++i) t[i] = v[i];
    return t;
}

// Writes value(x, y) into every texel of tex through fbo: one scissored clear per texel.
void render_texels(FramebufferObject& fbo, const TextureObject& tex, const std::function<Vector4f(int, int)>& value) {
    // The framebuffer must be bound before the attach call, because glFramebufferTexture2DEXT acts
    // on whatever framebuffer is current.
    fbo.bind();
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, tex.target_, tex.id_, 0);
    // This is a non-fatal check, so an incomplete target still lets the test go on and report the
    // wrong texels.
    EXPECT_TRUE(check_framebuffer_status("render_texels"));
    glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
    // Pushing these bits lets the viewport, the scissor state and the clear colour that the loop
    // changes go back to the caller's values.
    glPushAttrib(GL_VIEWPORT_BIT | GL_SCISSOR_BIT | GL_COLOR_BUFFER_BIT);
    glViewport(0, 0, tex.width_, tex.height_);
    glEnable(GL_SCISSOR_TEST);
    for (int y = 0; y < tex.height_; ++y)
        for (int x = 0; x < tex.width_; ++x) {
            Vector4f c = value(x, y);
            // A 1 x 1 scissor limits the clear to the single texel (x, y), with y = 0 the bottom
            // row. That row order is why texel (x, y) is expected at data_[y * W + x].
            glScissor(x, y, 1, 1);
            glClearColor(c[0], c[1], c[2], c[3]);
            glClear(GL_COLOR_BUFFER_BIT);
        }
    glPopAttrib();
    // Detaching leaves the framebuffer with no attachment, so the next helper call attaches to an
    // empty framebuffer.
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, tex.target_, 0, 0);
    fbo.unbind();
}

// Runs draw with pixel-unit matrices (origin at the lower left) into tex, cleared to zero first.
void render_into(FramebufferObject& fbo, const TextureObject& tex, const std::function<void()>& draw) {
    fbo.bind();
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, tex.target_, tex.id_, 0);
    EXPECT_TRUE(check_framebuffer_status("render_into"));
    glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
    // GL_ENABLE_BIT brings the depth test back after it is turned off below. GL_COLOR_BUFFER_BIT
    // does the same for the clear colour.
    glPushAttrib(GL_VIEWPORT_BIT | GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT);
    glViewport(0, 0, tex.width_, tex.height_);
    // Only a colour texture is attached, with no depth buffer, so depth testing is turned off for
    // the drawing.
    glDisable(GL_DEPTH_TEST);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // One unit equals one texel, so glRecti(0, 0, 4, 4) covers the whole 4 x 4 target and a vertex
    // at (x, y) lands on texel (x, y).
    gluOrtho2D(0, tex.width_, 0, tex.height_);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    draw();
    // Popping both stacks and ending in GL_MODELVIEW returns the caller to the matrix mode it is
    // assumed to be in.
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, tex.target_, 0, 0);
    fbo.unbind();
}

}  // namespace

class GLObjects : public GLTest {};

// ---------------------------------------------------------------------------------------------------
// check_gl_error and check_framebuffer_status

struct ErrorCase {
    // This name is what PrintTo shows, so gtest labels each case by it.
    const char* what;
    std::function<void()> provoke;
    std::function<void()> undo;  // after the check has read the error
    // A nullptr label is expected to print the line without the "(Label: ...)" suffix.
    const char* label;
    const char* line;  // expected output, "" for none
};

// Without this overload, gtest would print the case's raw bytes, std::function members included,
// as its parameter name.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.what; }

class CheckGlError : public GLTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(CheckGlError, PrintsOneLineAndConsumesTheError) {
    const ErrorCase& c = GetParam();
    bool result = true;
    // The provoke step and the check both run inside the capture, so the output holds only what
    // check_gl_error printed for this one error.
    std::string out = captured_stdout([&] {
        c.provoke();
        result = check_gl_error(c.label);
    });
    // Undo runs after the check has read the error, so that restoring the state does not itself
    // affect the captured result.
    c.undo();
    EXPECT_EQ(out, c.line);
    // The check returns true exactly when no line is expected.
    EXPECT_EQ(result, std::string(c.line).empty());
    // The error is consumed: the next check is silent.
    std::string next = captured_stdout([&] { EXPECT_TRUE(check_gl_error("next")); });
    EXPECT_EQ(next, "");
}

// The provoke and undo lambdas capture nothing, so they share the framebuffer name through this
// global.
GLuint g_bare_fbo = 0;

INSTANTIATE_TEST_SUITE_P(
    Errors, CheckGlError,
    ::testing::Values(
        ErrorCase{"no error", [] {}, [] {}, "Quiet::step", ""},
        ErrorCase{"invalid enumeration", [] { glEnable(0x1234); }, [] {}, "Test::enable",
                  "OpenGL ERROR: invalid enumeration (Label: Test::enable)\n"},
        ErrorCase{"invalid value without label", [] { glLineWidth(-1.0f); }, [] {}, nullptr,
                  "OpenGL ERROR: invalid value\n"},
        ErrorCase{"invalid operation", [] { glEndList(); }, [] {}, "Test::endList",
                  "OpenGL ERROR: invalid operation (Label: Test::endList)\n"},
        ErrorCase{"stack underflow",
                  [] {
                      // The expected underflow relies on the modelview stack holding only its base
                      // matrix when the case runs.
                      glMatrixMode(GL_MODELVIEW);
                      glPopMatrix();
                  },
                  [] {}, "Test::pop", "OpenGL ERROR: stack underflow (Label: Test::pop)\n"},
        ErrorCase{"stack overflow",
                  [] {
                      GLint depth = 0, max = 0;
                      glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depth);
                      glGetIntegerv(GL_MAX_ATTRIB_STACK_DEPTH, &max);
                      // This loop pushes one more time than the stack has room for. With depth 1
                      // and a maximum of 16 it pushes 16 times: depth reaches 16 after 15 pushes
                      // and the last push overflows.
                      for (int i = depth; i <= max; ++i) glPushAttrib(GL_CURRENT_BIT);
                  },
                  [] {
                      GLint depth = 0;
                      glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depth);
                      // The overflowing push did not change the depth, so the stack is still at
                      // its maximum when this loop starts.
                      for (; depth > 1; --depth) glPopAttrib();  // down to the fixture's own level
                  },
                  "Test::push", "OpenGL ERROR: stack overflow (Label: Test::push)\n"},
        ErrorCase{"invalid framebuffer operation",
                  [] {
                      // The framebuffer gets a name and is bound but is given no attachment, which
                      // is why the clear raises the framebuffer error.
                      glGenFramebuffersEXT(1, &g_bare_fbo);
                      glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, g_bare_fbo);
                      glClear(GL_COLOR_BUFFER_BIT);  // no attachment: incomplete
                  },
                  [] {
                      // The default framebuffer is rebound before the delete, so no later drawing
                      // goes to a deleted name.
                      glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
                      glDeleteFramebuffersEXT(1, &g_bare_fbo);
                  },
                  "Test::clear", "OpenGL ERROR: invalid framebuffer operation (Label: Test::clear)\n"}));

struct StatusCase {
    const char* what;
    bool attach_empty_texture;  // a texture without an image; otherwise nothing attached
    const char* label;
    // This is the exact line expected from check_framebuffer_status.
    const char* line;
};

void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.what; }

class CheckFramebufferStatus : public GLTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(CheckFramebufferStatus, PrintsTheReason) {
    const StatusCase& c = GetParam();
    FramebufferObject fbo;
    // init without allocate gives the texture a name but no image, which is what the "incomplete
    // attachment" case needs.
    TextureObject empty;
    fbo.init();
    empty.init(GL_TEXTURE_2D, GL_REPEAT, GL_NEAREST);
    fbo.bind();
    // When the flag is false nothing is attached, and the expected status is "missing attachment".
    if (c.attach_empty_texture)
        glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, empty.id_, 0);
    bool result = true;
    std::string out = captured_stdout([&] { result = check_framebuffer_status(c.label); });
    fbo.unbind();
    // Every case here is incomplete, so the check must return false.
    EXPECT_FALSE(result);
    EXPECT_EQ(out, c.line);
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, CheckFramebufferStatus,
    ::testing::Values(StatusCase{"missing attachment", false, "Test::status",
                                 "Framebuffer ERROR: Framebuffer incomplete, missing attachment (Label: Test::status)\n"},
                      StatusCase{"missing attachment without label", false, nullptr,
                                 "Framebuffer ERROR: Framebuffer incomplete, missing attachment\n"},
                      StatusCase{"attachment without image", true, "Test::status",
                                 "Framebuffer ERROR: Framebuffer incomplete, incomplete attachment (Label: Test::status)\n"}));

TEST_F(GLObjects, CompleteFramebufferPassesSilently) {
    FramebufferObject fbo;
    TextureObject4f tex;
    fbo.init();
    tex.init(GL_TEXTURE_2D, GL_REPEAT, GL_NEAREST);
    // A 5 x 3 float RGBA image gives the framebuffer a complete attachment.
    tex.allocate(GL_RGBA32F_ARB, W, H, GL_RGBA);
    fbo.bind();
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, tex.id_, 0);
    bool result = false;
    std::string out = captured_stdout([&] { result = check_framebuffer_status("Test::status"); });
    fbo.unbind();
    EXPECT_TRUE(result);
    // A complete framebuffer must print nothing at all.
    EXPECT_EQ(out, "");
}

// Errors raised inside a wrapper operation come out under that operation's label.
struct LabelCase {
    const char* what;
    std::function<void()> run;
    const char* line;
};

void PrintTo(const LabelCase& c, std::ostream* os) { *os << c.what; }

class WrapperLabel : public GLTest, public ::testing::WithParamInterface<LabelCase> {};

TEST_P(WrapperLabel, NamesTheOperation) {
    // The whole operation runs inside the capture, including the destructors of the local objects,
    // so any message printed while they release would also appear in the output.
    std::string out = captured_stdout(GetParam().run);
    EXPECT_EQ(out, GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, WrapperLabel,
    ::testing::Values(
        LabelCase{"repeat wrap on a rectangle texture",
                  [] {
                      TextureObject texture;
                      // Rectangle textures do not accept GL_REPEAT. The expected label shows the
                      // error surfacing under setParamWrap while init runs.
                      texture.init(GL_TEXTURE_RECTANGLE_ARB, GL_REPEAT, GL_NEAREST);
                  },
                  "OpenGL ERROR: invalid enumeration (Label: TextureObject::setParamWrap)\n"},
        LabelCase{"bad filter",
                  [] {
                      TextureObject texture;
                      texture.init(GL_TEXTURE_2D, GL_REPEAT, GL_NEAREST);
                      texture.setParamFilter(0x1234);
                  },
                  "OpenGL ERROR: invalid enumeration (Label: TextureObject::setParamFilter)\n"},
        LabelCase{"bad environment mode",
                  [] {
                      TextureObject texture;
                      texture.init(GL_TEXTURE_2D, GL_REPEAT, GL_NEAREST);
                      texture.setEnvMode(0x1234);
                  },
                  "OpenGL ERROR: invalid enumeration (Label: TextureObject::setEnvMode)\n"},
        LabelCase{"negative texture size",
                  [] {
                      TextureObject texture;
                      texture.init(GL_TEXTURE_2D, GL_REPEAT, GL_NEAREST);
                      // A negative width gives invalid value, reported under allocate's label.
                      texture.allocate(GL_RGBA32F_ARB, -4, 4, GL_RGBA);
                  },
                  "OpenGL ERROR: invalid value (Label: TextureObject::allocate)\n"},
        LabelCase{"renderbuffer storage of no format",
                  [] {
                      RenderbufferObject r;
                      r.init();
                      r.allocate(0x1234, 4, 4);
                  },
                  "OpenGL ERROR: invalid enumeration (Label: RenderbufferObject::allocate)\n"},
        LabelCase{"display list compiled inside another",
                  [] {
                      DisplayList outer, inner;
                      outer.compile_begin();
                      // Starting a list while another is compiling is an invalid operation,
                      // reported under compile_begin's label.
                      inner.compile_begin();
                      // Ending the outer list stops the compile that is still open, so the context
                      // is not left recording a list.
                      outer.compile_end();
                  },
                  "OpenGL ERROR: invalid operation (Label: DisplayList::compile_begin)\n"}));

// ---------------------------------------------------------------------------------------------------
// Textures with a CPU copy: float RGBA, float RGB, float RGBA rectangle

template <typename T, GLenum Target, GLint InternalFormat, GLenum Format, GLint Wrap>
struct TextureKind {
    // This bundles the texel type with its GL enums, so the three typed tests run one body over
    // 2-D RGBA, 2-D RGB and rectangle RGBA textures.
    typedef T Texel;
    static constexpr GLenum TARGET = Target;
    static constexpr GLint INTERNAL_FORMAT = InternalFormat;
    static constexpr GLenum FORMAT = Format;
    static constexpr GLint WRAP = Wrap;  // rectangle textures take no repeat
};
typedef TextureKind<Vector4f, GL_TEXTURE_2D, GL_RGBA32F_ARB, GL_RGBA, GL_REPEAT> Rgba2D;
typedef TextureKind<Vector3f, GL_TEXTURE_2D, GL_RGB32F_ARB, GL_RGB, GL_REPEAT> Rgb2D;
typedef TextureKind<Vector4f, GL_TEXTURE_RECTANGLE_ARB, GL_RGBA32F_ARB, GL_RGBA, GL_CLAMP_TO_EDGE> RgbaRect;

template <typename Kind>
class FloatTexture : public GLTest {
protected:
    typedef typename Kind::Texel Texel;

    // The texture is allocated without data, so its contents are only what render_texels writes
    // later.
    void make(TextureObjectCPU<Texel>& tex) {
        tex.init(Kind::TARGET, Kind::WRAP, GL_NEAREST);
        tex.allocate(Kind::INTERNAL_FORMAT, W, H, Kind::FORMAT);
    }
    // The expected texel is the test value cut to the channels the texture holds.
    static Texel expected(int x, int y) { return first_channels<Texel>(texel_value(x, y)); }
    void expect_texels(const TextureObjectCPU<Texel>& tex) {
        // A fatal size check comes first, so the loop never indexes past a short data_.
        ASSERT_EQ(tex.data_.size(), std::size_t(W * H));
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) EXPECT_EQ(tex.data_[y * W + x], expected(x, y)) << "texel " << x << ", " << y;
    }
};

typedef ::testing::Types<Rgba2D, Rgb2D, RgbaRect> TextureKinds;
TYPED_TEST_SUITE(FloatTexture, TextureKinds);

TYPED_TEST(FloatTexture, RenderedTexelsReadBackExactly) {
    typedef typename TypeParam::Texel T;
    FramebufferObject fbo;
    TextureObjectCPU<T> tex;
    fbo.init();
    this->make(tex);
    // These lines check that allocate keeps each parameter it was given.
    EXPECT_EQ(tex.target_, TypeParam::TARGET);
    EXPECT_EQ(tex.internal_format_, TypeParam::INTERNAL_FORMAT);
    EXPECT_EQ(tex.width_, W);
    EXPECT_EQ(tex.height_, H);
    EXPECT_EQ(tex.format_, TypeParam::FORMAT);
    render_texels(fbo, tex, texel_value);
    tex.data_.assign(1, T());  // wrong size: the read-back resizes
    tex.copy_gpu2cpu();
    this->expect_texels(tex);

    // Texel (x, y) covers [x / W, (x + 1) / W) x [y / H, (y + 1) / H), as GL drew it.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // The false argument picks the nearest texel. For texel (2, 1) the centre is (2.5 / 5,
            // 1.5 / 3) = (0.5, 0.5).
            EXPECT_EQ(tex.sample(Vector2f((x + 0.5f) / W, (y + 0.5f) / H), false), this->expected(x, y))
                << "nearest at the centre of texel " << x << ", " << y;
            EXPECT_EQ(tex.sample(Vector2f((x + 0.05f) / W, (y + 0.95f) / H), false), this->expected(x, y))
                << "nearest near the corner of texel " << x << ", " << y;
        }
    // The point (2 / W, 2 / H) is the corner shared by texels (1, 1), (2, 1), (1, 2) and (2, 2).
    // It lies halfway between their centres, so bilinear weights each of them by 0.25.
    T mean = (this->expected(1, 1) + this->expected(2, 1) + this->expected(1, 2) + this->expected(2, 2)) * 0.25f;
    T bilinear = tex.sample(Vector2f(2.0f / W, 2.0f / H), true);
    // The tolerance allows for float rounding in the blend. The third channel reaches about 1501.6
    // here.
    for (int i = 0; i < T::dim(); ++i) EXPECT_NEAR(bilinear[i], mean[i], 1e-3f);
    // The test expects coordinates outside [0, 1] to give a zero texel, even with GL_REPEAT and
    // with bilinear sampling.
    EXPECT_EQ(tex.sample(Vector2f(1.001f, 0.5f), true), T());
    EXPECT_EQ(tex.sample(Vector2f(0.5f, -0.001f), false), T());
}

TYPED_TEST(FloatTexture, UploadedTexelsReadBackExactly) {
    typedef typename TypeParam::Texel T;
    std::vector<T> pixels;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) pixels.push_back(this->expected(x, y));
    TextureObjectCPU<T> tex;
    tex.init(TypeParam::TARGET, TypeParam::WRAP, GL_NEAREST);
    // This passes initial data to allocate. It tests the upload path, where the test above used
    // rendering.
    tex.allocate(TypeParam::INTERNAL_FORMAT, W, H, TypeParam::FORMAT, pixels.data());
    tex.copy_gpu2cpu();
    this->expect_texels(tex);
}

TYPED_TEST(FloatTexture, CopyGpu2GpuCopiesTheImageAndNotTheCpuCopy) {
    typedef typename TypeParam::Texel T;
    FramebufferObject fbo;
    TextureObjectCPU<T> src, dst;
    fbo.init();
    this->make(src);
    this->make(dst);
    ASSERT_TRUE(src.is_compatible(dst));
    render_texels(fbo, src, texel_value);
    // Filling dst with 7s first means a copy that does nothing would fail expect_texels.
    render_texels(fbo, dst, [](int, int) { return Vector4f(7, 7, 7, 7); });
    // The sentinel has 3 texels instead of 15, so it is plainly not a copy of src, and the check
    // below shows that copy_gpu2gpu leaves dst's CPU copy alone.
    const std::vector<T> sentinel(3, T(9.0f));
    dst.data_ = sentinel;
    // No output means neither a GL error nor a framebuffer message came up during the copy.
    std::string out = captured_stdout([&] { src.copy_gpu2gpu(dst); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(dst.data_, sentinel);
    dst.copy_gpu2cpu();
    this->expect_texels(dst);
    // Reading src back shows that the copy left the source image as it was.
    src.copy_gpu2cpu();
    this->expect_texels(src);
    // The temporary framebuffer is gone and none is left bound.
    GLint bound = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
    EXPECT_EQ(bound, 0);
}

TEST_F(GLObjects, ByteTextureReadsBackInTheUnitInterval) {
    // Each row is 4 texels of 3 bytes, 12 bytes in all. That is a multiple of GL's default unpack
    // alignment of 4, so no padding goes between the two rows.
    const unsigned char bytes[4 * 2 * 3] = {0,   1,   2,   50,  100, 127, 128, 200, 254, 255, 255, 255,
                                            255, 0,   0,   0,   255, 0,   0,   0,   255, 17,  34,  51};
    TextureObject3f tex;
    tex.init(GL_TEXTURE_2D, GL_CLAMP_TO_EDGE, GL_NEAREST);
    tex.allocate(GL_RGB8, 4, 2, GL_RGB, bytes);
    tex.copy_gpu2cpu();
    ASSERT_EQ(tex.data_.size(), 8u);
    for (int i = 0; i < 8; ++i)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(tex.data_[i][c], bytes[3 * i + c] / 255.0f, 1e-6f) << i << ", " << c;
}

TEST_F(GLObjects, CopyGpu2GpuOfIncompatibleTexturesFailsTheAssertion) {
    // The threadsafe style runs the dying child as a fresh run of the test binary, where the
    // default style would simply fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TextureObject a, b;
    a.init(GL_TEXTURE_2D, GL_REPEAT, GL_NEAREST);
    a.allocate(GL_RGBA32F_ARB, 4, 4, GL_RGBA);
    b.init(GL_TEXTURE_2D, GL_REPEAT, GL_NEAREST);
    // The textures differ only in height, 4 against 5, and that alone makes them incompatible.
    b.allocate(GL_RGBA32F_ARB, 4, 5, GL_RGBA);
    EXPECT_FALSE(a.is_compatible(b));
    // The parentheses are escaped because the expected death message is a regular expression
    // matched against the failed assertion's text.
    EXPECT_DEATH(a.copy_gpu2gpu(b), "is_compatible\\(dst\\)");
}

TEST_F(GLObjects, CopyOfALiveTextureTakesOnlyTheTexels) {
    TextureObject4f live;
    live.init(GL_TEXTURE_2D, GL_REPEAT, GL_NEAREST);
    live.allocate(GL_RGBA32F_ARB, 2, 1, GL_RGBA);
    live.data_ = {Vector4f(1, 2, 3, 4), Vector4f(5, 6, 7, 8)};
    std::string out = captured_stdout([&] {
        // The copy happens inside the capture, so the warning it prints can be checked. The copy
        // takes data_ but gets no GL name and no size.
        TextureObject4f copy(live);
        EXPECT_EQ(copy.id_, 0u);
        EXPECT_EQ(copy.target_, 0u);
        EXPECT_EQ(copy.width_, 0);
        EXPECT_EQ(copy.data_, live.data_);
    });
    EXPECT_EQ(out, "copy of non-empty TextureObject is not supported!\n");
    EXPECT_TRUE(glIsTexture(live.id_));  // the copy's end deleted nothing

    // A move hands the texture over; the moved-from object owns nothing.
    const GLuint name = live.id_;
    // The moved-to object takes the same GL name along with the size.
    TextureObject4f moved(std::move(live));
    EXPECT_EQ(moved.id_, name);
    EXPECT_EQ(moved.width_, 2);
    EXPECT_EQ(live.id_, 0u);
    // Deinit on the moved-from object must leave alone the name that now belongs to moved.
    live.deinit();
    EXPECT_TRUE(glIsTexture(name));
}

TEST_F(GLObjects, InitReplacesTheTextureAndKeepsTheCpuCopy) {
    TextureObject4f tex;
    tex.init(GL_TEXTURE_2D, GL_REPEAT, GL_NEAREST);
    tex.allocate(GL_RGBA32F_ARB, 2, 2, GL_RGBA);
    tex.data_.assign(4, Vector4f(1, 1, 1, 1));
    const GLuint first = tex.id_;
    tex.init(GL_TEXTURE_2D, GL_REPEAT, GL_NEAREST);
    // This holds when the first texture was deleted, and also when init got back the same name.
    EXPECT_FALSE(glIsTexture(first) && first != tex.id_);
    EXPECT_TRUE(glIsTexture(tex.id_));
    // Re-initialising clears the size, but the CPU copy below stays at 4 texels.
    EXPECT_EQ(tex.width_, 0);
    EXPECT_EQ(tex.data_.size(), 4u);
}

// ---------------------------------------------------------------------------------------------------
// Framebuffers and renderbuffers

TEST_F(GLObjects, FramebufferKnowsWhetherItIsBound) {
    FramebufferObject a, b;
    a.init();
    b.init();
    EXPECT_NE(a.id_, 0u);
    EXPECT_NE(a.id_, b.id_);
    a.bind();
    EXPECT_TRUE(a.is_bound());
    EXPECT_FALSE(b.is_bound());
    b.bind();
    // is_bound follows the framebuffer that is current in GL, not an object's own record: binding
    // b means a is no longer bound.
    EXPECT_FALSE(a.is_bound());
    EXPECT_TRUE(b.is_bound());
    b.unbind();
    EXPECT_FALSE(a.is_bound());
    EXPECT_FALSE(b.is_bound());
}

TEST_F(GLObjects, RenderbuffersHoldWhatIsDrawnIntoThem) {
    // The picking layout: two RGB8 colour buffers and a depth buffer of one size.
    FramebufferObject fbo;
    // The shape of this layout is also why this file checks that one allocate call gives both the
    // requested format and size.
    RenderbufferObject colour0, colour1, depth;
    fbo.init();
    fbo.bind();
    const struct {
        RenderbufferObject* rbo;
        GLenum format, attachment;
    } layout[] = {{&colour0, GL_RGB8, GL_COLOR_ATTACHMENT0_EXT},
                  {&colour1, GL_RGB8, GL_COLOR_ATTACHMENT1_EXT},
                  {&depth, GL_DEPTH_COMPONENT, GL_DEPTH_ATTACHMENT_EXT}};
    for (const auto& l : layout) {
        l.rbo->init();
        // All three buffers are 6 x 4. A framebuffer whose attachments differ in size is
        // incomplete under the EXT extension.
        l.rbo->allocate(l.format, 6, 4);
        EXPECT_EQ(l.rbo->width_, 6);
        EXPECT_EQ(l.rbo->height_, 4);
        glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, l.attachment, GL_RENDERBUFFER_EXT, l.rbo->id_);
    }
    EXPECT_TRUE(check_framebuffer_status("Test::renderbuffers"));
    const unsigned char expected[2][3] = {{10, 200, 30}, {255, 0, 128}};
    for (int i = 0; i < 2; ++i) {
        // Choosing each draw buffer in turn makes each clear reach only its own colour attachment.
        glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT + i);
        // The colours are whole bytes divided by 255, so the RGB8 read-back should give the same
        // bytes exactly.
        glClearColor(expected[i][0] / 255.0f, expected[i][1] / 255.0f, expected[i][2] / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // The depth is quantised to the depth buffer's precision, which is why 0.25 is compared with a
    // tolerance.
    glClearDepth(0.25);
    glClear(GL_DEPTH_BUFFER_BIT);
    for (int i = 0; i < 2; ++i) {
        unsigned char pixel[3] = {0, 0, 0};
        glReadBuffer(GL_COLOR_ATTACHMENT0_EXT + i);
        // Pixel (5, 3) is the top-right corner of the 6 x 4 buffers, so the clear covered it.
        glReadPixels(5, 3, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, pixel);
        for (int c = 0; c < 3; ++c) EXPECT_EQ(pixel[c], expected[i][c]) << "buffer " << i << ", channel " << c;
    }
    float z = 0;
    glReadPixels(2, 1, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &z);
    EXPECT_NEAR(z, 0.25f, 1e-6f);
    fbo.unbind();
}

// ---------------------------------------------------------------------------------------------------
// Release

template <typename Object>
void expect_released(const char* what, Object& object, GLuint name, const std::function<bool(GLuint)>& alive,
                     const std::function<bool(const Object&)>& zeroed) {
    SCOPED_TRACE(what);
    // A zero name would make the alive and released checks below pass without testing anything.
    ASSERT_NE(name, 0u);
    ASSERT_TRUE(alive(name));
    std::string out = captured_stdout([&] { object.deinit(); });
    // Release must be silent: any GL error printed during it would appear here.
    EXPECT_EQ(out, "");
    EXPECT_FALSE(alive(name));
    EXPECT_TRUE(zeroed(object));
    out = captured_stdout([&] { object.deinit(); });  // twice is harmless
    EXPECT_EQ(out, "");
    EXPECT_TRUE(zeroed(object));
}

TEST_F(GLObjects, DeinitReleasesAndZeroesEveryName) {
    TextureObject4f tex;
    tex.init(GL_TEXTURE_RECTANGLE_ARB, GL_CLAMP_TO_EDGE, GL_NEAREST);
    tex.allocate(GL_RGBA32F_ARB, 3, 2, GL_RGBA);
    tex.data_.assign(6, Vector4f(1, 2, 3, 4));
    expect_released<TextureObject4f>(
        "texture", tex, tex.id_, [](GLuint n) { return glIsTexture(n) == GL_TRUE; },
        [](const TextureObject4f& t) {
            return t.id_ == 0 && t.target_ == 0 && t.internal_format_ == 0 && t.width_ == 0 && t.height_ == 0 &&
                   t.format_ == 0 && t.data_.size() == 6;  // the CPU copy stays
        });

    FramebufferObject fbo;
    fbo.init();
    // A framebuffer name from glGen only becomes a framebuffer object once it is bound. Until then
    // glIsFramebufferEXT reports false, and the alive check would fail.
    fbo.bind();
    fbo.unbind();
    expect_released<FramebufferObject>(
        "framebuffer", fbo, fbo.id_, [](GLuint n) { return glIsFramebufferEXT(n) == GL_TRUE; },
        [](const FramebufferObject& f) { return f.id_ == 0; });

    RenderbufferObject rbo;
    rbo.init();
    rbo.allocate(GL_RGB8, 4, 4);
    expect_released<RenderbufferObject>(
        "renderbuffer", rbo, rbo.id_, [](GLuint n) { return glIsRenderbufferEXT(n) == GL_TRUE; },
        [](const RenderbufferObject& r) { return r.id_ == 0 && r.width_ == 0 && r.height_ == 0; });

    DisplayList list;
    // An empty compile is enough to give the list a GL name.
    list.compile_begin();
    list.compile_end();
    expect_released<DisplayList>(
        "display list", list, list.id_, [](GLuint n) { return glIsList(n) == GL_TRUE; },
        [](const DisplayList& l) { return l.id_ == 0 && l.dirty_; });

    ShaderObject shader;
    shader.loadSource(ShaderObject::FRAGMENT, "void main() { gl_FragColor = vec4(1.0); }");
    expect_released<ShaderObject>(
        "shader", shader, GLuint(shader.id_), [](GLuint n) { return glIsShader(n) == GL_TRUE; },
        [](const ShaderObject& s) { return s.id_ == 0; });

    ProgramObject program;
    program.init();
    // The entry is set by hand to show that deinit also clears the attribute map.
    program.attribs_["a_x"] = 3;
    expect_released<ProgramObject>(
        "program", program, GLuint(program.id_), [](GLuint n) { return glIsProgram(n) == GL_TRUE; },
        [](const ProgramObject& p) { return p.id_ == 0 && p.attribs_.empty(); });
}

// Built before any context exists and destroyed after the toolkit's own exit handler has taken the
// context away, like the application's singletons.
struct ExitOwners {
    TextureObject4f texture;
    FramebufferObject fbo;
    RenderbufferObject rbo;
    DisplayList list;
    ShaderObject shader;
    ProgramObject program;
    ~ExitOwners() {
        // The output goes to stderr, which is what EXPECT_EXIT matches. "context gone" is
        // expected, proving the release runs without a current context.
        std::fprintf(stderr, gl_context_current() ? "context alive\n" : "context gone\n");
        texture.deinit();
        fbo.deinit();
        rbo.deinit();
        list.deinit();
        shader.deinit();
        program.deinit();
        // Every name must end up zero even when no GL call can run.
        const bool zero = texture.id_ == 0 && fbo.id_ == 0 && rbo.id_ == 0 && list.id_ == 0 && shader.id_ == 0 &&
                          program.id_ == 0;
        std::fprintf(stderr, zero ? "released\n" : "kept\n");
    }
};

void exit_with_live_objects() {
    // The function-local static is built before ready() runs. Static destructors and atexit
    // handlers run in reverse order of registration, so whatever ready() sets up to run at exit
    // runs before ~ExitOwners.
    static ExitOwners owners;
    std::string why;
    if (!GLTestContext::ready(&why)) {
        std::fprintf(stderr, "no context: %s\n", why.c_str());
        // Exiting with code 2 makes the ExitedWithCode(0) check fail, and the reason is left on
        // stderr.
        std::exit(2);
    }
    owners.texture.init(GL_TEXTURE_2D, GL_REPEAT, GL_NEAREST);
    owners.texture.allocate(GL_RGBA32F_ARB, 4, 4, GL_RGBA);
    owners.fbo.init();
    owners.rbo.init();
    owners.rbo.allocate(GL_RGB8, 4, 4);
    owners.list.compile_begin();
    owners.list.compile_end();
    owners.shader.loadSource(ShaderObject::VERTEX, "void main() { gl_Position = ftransform(); }");
    owners.program.init();
    owners.program.attach(owners.shader);
    // Linking a program with an attached shader gives every owner a live GL object at exit.
    owners.program.link();
    // std::exit runs the exit handlers and static destructors in the death-test child, which is
    // where ~ExitOwners prints its two lines.
    std::exit(0);
}

TEST(GLObjectsAtExit, ReleaseAfterTheContextIsGoneDoesNotCrash) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The whole stderr of the child is searched for these two lines in this order.
    EXPECT_EXIT(exit_with_live_objects(), ::testing::ExitedWithCode(0), "context gone\nreleased\n");
}

// ---------------------------------------------------------------------------------------------------
// Display lists

TEST_F(GLObjects, DisplayListCompilesOnlyWhileDirty) {
    FramebufferObject fbo;
    TextureObject4f target;
    fbo.init();
    target.init(GL_TEXTURE_2D, GL_REPEAT, GL_NEAREST);
    target.allocate(GL_RGBA32F_ARB, 4, 4, GL_RGBA);

    DisplayList list;
    EXPECT_TRUE(list.dirty_);
    EXPECT_EQ(list.id_, 0u);
    Vector4f colour(0.25f, 0.5f, 0.75f, 1.0f);
    int content_runs = 0;
    // Each frame draws the list into the 4 x 4 target and returns texel 5, which is texel (1, 1),
    // well inside the rectangle.
    auto frame = [&] {
        render_into(fbo, target, [&] {
            list.draw([&] {
                ++content_runs;
                glColor4f(colour[0], colour[1], colour[2], colour[3]);
                // The content records the colour current at compile time, so a replay shows the
                // colour that was compiled, not the current one.
                glRecti(0, 0, 4, 4);
            });
        });
        target.copy_gpu2cpu();
        return target.data_[5];
    };

    EXPECT_EQ(frame(), colour);  // compiled and executed at once
    EXPECT_EQ(list.compiles_, 1);
    EXPECT_FALSE(list.dirty_);
    EXPECT_NE(list.id_, 0u);
    const GLuint name = list.id_;

    const Vector4f first = colour;
    // Changing the colour after compiling shows below whether the list is replayed or rebuilt.
    colour = Vector4f(1.0f, 0.0f, 0.5f, 1.0f);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(frame(), first) << "replay " << i;  // replayed, not rebuilt
    EXPECT_EQ(list.compiles_, 1);
    // A clean list must not run its content function at all.
    EXPECT_EQ(content_runs, 1);

    // Setting dirty_ by hand makes the next draw recompile with the new colour.
    list.dirty_ = true;
    EXPECT_EQ(frame(), colour);
    // The second frame after recompiling must replay without compiling again, which keeps
    // compiles_ at 2.
    EXPECT_EQ(frame(), colour);
    EXPECT_EQ(list.compiles_, 2);
    EXPECT_EQ(content_runs, 2);
    EXPECT_EQ(list.id_, name);  // the same GL list, compiled again
}

TEST_F(GLObjects, DisplayListInitGivesANameAndStaysDirty) {
    DisplayList list;
    // init gives a name without compiling anything, so compiles_ stays at zero until
    // compile_begin.
    list.init();
    EXPECT_NE(list.id_, 0u);
    EXPECT_TRUE(list.dirty_);
    const GLuint name = list.id_;
    list.compile_begin();
    list.compile_end();
    // compile_begin uses the name init gave rather than creating another.
    EXPECT_EQ(list.id_, name);
    EXPECT_EQ(list.compiles_, 1);
}

TEST_F(GLObjects, CallingAListNeverCompiledFailsTheAssertion) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    DisplayList list;
    // The death message is expected to contain "id_", the assertion on the list's name.
    EXPECT_DEATH(list.call(), "id_");
}

// ---------------------------------------------------------------------------------------------------
// draw_circle, draw_disk: the vertices through feedback mode, the disk's coverage by rasterising

namespace {

struct FeedbackPrimitive {
    GLfloat token;
    // These are converted back from window to object coordinates by feedback's vertex step.
    std::vector<Vector2d> vertices;  // window coordinates
};

// Runs draw in 2-D feedback mode with window coordinates = 10 (x + 10), 10 (y + 10).
std::vector<FeedbackPrimitive> feedback(const std::function<void()>& draw) {
    std::vector<GLfloat> buffer(4096);
    glPushAttrib(GL_VIEWPORT_BIT);
    // A 200 x 200 viewport over the -10..10 ortho box maps an object x to the window x 10 (x +
    // 10), and the same for y.
    glViewport(0, 0, 200, 200);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(-10, 10, -10, 10, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // With GL_2D, each vertex in the buffer is two floats, x and y in window coordinates.
    glFeedbackBuffer(GLsizei(buffer.size()), GL_2D, buffer.data());
    // In feedback mode, primitives are written to the buffer and nothing is rasterised.
    glRenderMode(GL_FEEDBACK);
    draw();
    // Leaving feedback mode returns the number of floats written, or a negative number if the
    // buffer overflowed.
    GLint n = glRenderMode(GL_RENDER);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
    EXPECT_GE(n, 0) << "feedback buffer overflow";

    std::vector<FeedbackPrimitive> primitives;
    auto vertex = [&](GLint& i) {
        // This inverts the window mapping: window x 120 gives object x 120 / 10 - 10 = 2.
        Vector2d v(buffer[i] / 10.0 - 10.0, buffer[i + 1] / 10.0 - 10.0);
        i += 2;
        return v;
    };
    for (GLint i = 0; i < n;) {
        FeedbackPrimitive p;
        p.token = buffer[i++];
        int count = 0;
        // Line tokens carry 2 vertices and point tokens 1. A polygon token is followed by its
        // vertex count and then the vertices.
        if (p.token == GL_LINE_TOKEN || p.token == GL_LINE_RESET_TOKEN)
            count = 2;
        else if (p.token == GL_POLYGON_TOKEN)
            count = int(buffer[i++]);
        else if (p.token == GL_POINT_TOKEN)
            count = 1;
        else {
            // Stopping at an unknown token avoids reading its data as further tokens.
            ADD_FAILURE() << "unexpected feedback token " << p.token;
            break;
        }
        for (int k = 0; k < count; ++k) p.vertices.push_back(vertex(i));
        primitives.push_back(p);
    }
    return primitives;
}

void expect_near(const Vector2d& a, const Vector2d& b, const std::string& what) {
    // The tolerance covers the single-precision window coordinates that feedback returns.
    EXPECT_NEAR(a[0], b[0], 1e-4) << what;
    EXPECT_NEAR(a[1], b[1], 1e-4) << what;
}

}  // namespace

struct CircleCase {
    int n;
    double r;
    // Listing the vertices checks the angle convention directly. The derived cases follow the same
    // formula.
    std::vector<Vector2d> vertices;  // empty: derived from the angle steps
};

void PrintTo(const CircleCase& c, std::ostream* os) { *os << "n = " << c.n << ", r = " << c.r; }

class DrawCircle : public GLTest, public ::testing::WithParamInterface<CircleCase> {};

TEST_P(DrawCircle, EmitsAClosedLoopOfNPlusOneVertices) {
    const CircleCase& c = GetParam();
    std::vector<FeedbackPrimitive> segments = feedback([&] { draw_circle(c.n, c.r); });
    // A negative n must draw nothing.
    if (c.n < 0) {
        EXPECT_TRUE(segments.empty());
        return;
    }
    // A loop of n + 1 vertices has n + 1 segments, the last closing back to the first vertex.
    ASSERT_EQ(segments.size(), std::size_t(c.n + 1));
    for (const FeedbackPrimitive& s : segments)
        EXPECT_TRUE(s.token == GL_LINE_TOKEN || s.token == GL_LINE_RESET_TOKEN) << s.token;
    // The segments are chained end to end: each one must start where the one before ended.
    std::vector<Vector2d> chain{segments[0].vertices[0]};
    for (std::size_t k = 0; k < segments.size(); ++k) {
        if (k > 0) expect_near(segments[k].vertices[0], chain.back(), "segments join");
        chain.push_back(segments[k].vertices[1]);
    }
    expect_near(chain.back(), chain.front(), "closed");
    // The last vertex is dropped from the chain, leaving the n + 1 loop vertices. For n = 4 these
    // are 5 vertices, the fifth equal to the first, so the closing fifth segment from (2, 0) back
    // to (2, 0) has zero length.
    chain.pop_back();
    std::vector<Vector2d> expected = c.vertices;
    if (expected.empty())
        for (int i = 0; i <= c.n; ++i)
            expected.push_back(Vector2d(c.r * std::cos(2 * M_PI * i / c.n), c.r * std::sin(2 * M_PI * i / c.n)));
    ASSERT_EQ(chain.size(), expected.size());
    for (std::size_t i = 0; i < chain.size(); ++i) expect_near(chain[i], expected[i], "vertex " + std::to_string(i));
}

INSTANTIATE_TEST_SUITE_P(Loops, DrawCircle,
                         ::testing::Values(CircleCase{4, 2.0, {{2, 0}, {0, 2}, {-2, 0}, {0, -2}, {2, 0}}},
                                           CircleCase{3, 1.5, {}}, CircleCase{32, 9.0, {}}, CircleCase{-1, 1.0, {}}));

TEST_F(GLObjects, DrawDiskEmitsAFanOf25RimVertices) {
    const double r = 5.0;
    std::vector<FeedbackPrimitive> triangles = feedback([&] { draw_disk(r); });
    // 25 fan vertices make 23 triangles (v0, v_k, v_k+1); the last is degenerate since v24 = v0.
    ASSERT_EQ(triangles.size(), 23u);
    // The fan starts from the first triangle's first two vertices. Each triangle after that adds
    // its third vertex.
    std::vector<Vector2d> fan = {triangles[0].vertices[0], triangles[0].vertices[1]};
    for (const FeedbackPrimitive& t : triangles) {
        ASSERT_EQ(t.token, GLfloat(GL_POLYGON_TOKEN));
        ASSERT_EQ(t.vertices.size(), 3u);
        // The fan's centre is rim vertex 0, which is (r, 0), and not the disk's centre.
        expect_near(t.vertices[0], fan[0], "fan centre is the first rim vertex");
        expect_near(t.vertices[1], fan.back(), "triangles share an edge");
        fan.push_back(t.vertices[2]);
    }
    ASSERT_EQ(fan.size(), 25u);
    for (int i = 0; i < 25; ++i) {
        // The rim steps by 2 pi / 24, or 15 degrees, so vertex 24 falls back on vertex 0.
        const double a = 2 * M_PI * i / 24;
        expect_near(fan[i], Vector2d(r * std::cos(a), r * std::sin(a)), "rim vertex " + std::to_string(i));
    }
}

TEST_F(GLObjects, DrawDiskFillsTheInscribed24Gon) {
    const int side = 256;
    // A disk of radius 120 centred at 128 in a 256-pixel square leaves a margin of 8 pixels on
    // every side.
    const double r = 120.0, c = 128.0;
    FramebufferObject fbo;
    TextureObject4f target;
    fbo.init();
    target.init(GL_TEXTURE_2D, GL_REPEAT, GL_NEAREST);
    target.allocate(GL_RGBA32F_ARB, side, side, GL_RGBA);
    render_into(fbo, target, [&] {
        glTranslated(c, c, 0);
        glColor4f(1, 1, 1, 1);
        draw_disk(r);
    });
    target.copy_gpu2cpu();

    // Signed distance of a pixel centre inside the 24-gon's edges (positive inside).
    auto inside_distance = [&](double x, double y) {
        double d = 1e9;
        for (int k = 0; k < 24; ++k) {
            const double a0 = 2 * M_PI * k / 24, a1 = 2 * M_PI * (k + 1) / 24;
            const double x0 = r * std::cos(a0), y0 = r * std::sin(a0), x1 = r * std::cos(a1), y1 = r * std::sin(a1);
            const double ex = x1 - x0, ey = y1 - y0, len = std::sqrt(ex * ex + ey * ey);
            // The 2-D cross product of the edge and the point, divided by the edge length, is the
            // signed distance to that edge's line. Edges run counterclockwise, so it is positive
            // on the inner side, and the minimum over all 24 edges is positive only inside the
            // polygon.
            d = std::min(d, (ex * (y - y0) - ey * (x - x0)) / len);
        }
        return d;
    };
    int mismatches = 0, in_circle_not_polygon = 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // Pixels are tested at their centres, relative to the disk's centre.
            const double px = x + 0.5 - c, py = y + 0.5 - c;
            const double d = inside_distance(px, py);
            if (std::fabs(d) < 1e-3) continue;  // on an edge: either way
            // A lit pixel has full red. The clear left everything else at zero.
            const bool lit = target.texel(x, y)[0] == 1.0f;
            if (lit != (d > 0)) ++mismatches;
            // These pixels lie between a chord and its arc. Each sliver is about 1.03 px deep
            // under a chord of about 31.3 px, roughly 500 pixels across all 24.
            if (d < 0 && px * px + py * py < r * r) {
                ++in_circle_not_polygon;
                EXPECT_FALSE(lit) << "pixel " << x << ", " << y << " lies outside the 24-gon";
            }
        }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(in_circle_not_polygon, 100);  // the 24-gon, not the circle
}

// ---------------------------------------------------------------------------------------------------
// project_to_window

struct ProjectCase {
    const char* what;
    GLint viewport[4];
    Vector3d translation;  // modelview
    Vector3d point;
    Vector3d expected;
};

void PrintTo(const ProjectCase& c, std::ostream* os) { *os << c.what; }

class ProjectToWindow : public GLTest, public ::testing::WithParamInterface<ProjectCase> {};

TEST_P(ProjectToWindow, UsesTheCurrentViewportAndMatrices) {
    const ProjectCase& c = GetParam();
    // fovy 90 degrees and aspect 2: x_ndc = x / (2 (-z)), y_ndc = y / (-z); near 1, far 10.
    glViewport(c.viewport[0], c.viewport[1], c.viewport[2], c.viewport[3]);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(90.0, 2.0, 1.0, 10.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslated(c.translation[0], c.translation[1], c.translation[2]);
    // The test checks project_to_window against hand-computed window coordinates under the
    // viewport and matrices set just above.
    Vector3d w = project_to_window(c.point);
    // GL keeps its matrices in single precision.
    EXPECT_NEAR(w[0], c.expected[0], 1e-4);
    EXPECT_NEAR(w[1], c.expected[1], 1e-4);
    // Window depth lies in [0, 1], so it gets a tighter tolerance than x and y.
    EXPECT_NEAR(w[2], c.expected[2], 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Points, ProjectToWindow,
    ::testing::Values(
        ProjectCase{"origin with w = 0 gives zero", {0, 0, 200, 100}, Vector3d(), Vector3d(), Vector3d()},
        ProjectCase{"point in front", {0, 0, 200, 100}, Vector3d(), Vector3d(0.5, 0.25, -2),
                    Vector3d(112.5, 56.25, 5.0 / 9.0)},
        ProjectCase{"viewport offset and modelview translation", {100, 20, 200, 100}, Vector3d(0, 0, -2),
                    Vector3d(0.5, 0.25, 0), Vector3d(212.5, 76.25, 5.0 / 9.0)},
        ProjectCase{"on the axis at the near plane", {0, 0, 200, 100}, Vector3d(), Vector3d(0, 0, -1),
                    Vector3d(100, 50, 0)},
        ProjectCase{"lower left corner of the far plane", {0, 0, 200, 100}, Vector3d(), Vector3d(-20, -10, -10),
                    Vector3d(0, 0, 1)}));

// The render-to-texture scope: what it draws lands in the texture, where the CPU look-up finds it,
// and it leaves the binding, the attachment, the viewport and both matrices as it found them.
TEST_F(GLObjects, RenderToTextureDrawsIntoTheTextureAndRestoresTheState) {
    const int N = 256;
    FramebufferObject fbo;
    fbo.init();
    TextureObject4f tex;
    tex.init(GL_TEXTURE_2D, GL_CLAMP_TO_EDGE, GL_NEAREST);
    tex.allocate(GL_RGBA32F_ARB, N, N, GL_RGBA);

    GLint viewport_before[4];
    glGetIntegerv(GL_VIEWPORT, viewport_before);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Non-identity matrices and an enabled depth test are set up first, so the checks after the
    // scope can show that each was restored.
    glTranslated(0.25, 0.0, 0.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslated(0.0, 0.5, 0.0);
    glEnable(GL_DEPTH_TEST);
    {
        // The scope is given GL_ENABLE_BIT, so its end brings back the depth test that is turned
        // off inside it.
        RenderToTexture rtt(fbo, tex, GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
        EXPECT_TRUE(rtt.complete());
        EXPECT_TRUE(fbo.is_bound());
        glDisable(GL_DEPTH_TEST);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        // The square of texel (25, 40) in unit coordinates.
        glColor4f(0.25f, 1.0f, 0.5f, 1.0f);
        // The rectangle is drawn in unit coordinates. The test expects it to land on exactly texel
        // (25, 40), so the scope must map [0, 1] onto the texture.
        glRectf(25.0f / N, 40.0f / N, 26.0f / N, 41.0f / N);
    }
    EXPECT_FALSE(fbo.is_bound());
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    GLint viewport_after[4];
    glGetIntegerv(GL_VIEWPORT, viewport_after);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(viewport_after[i], viewport_before[i]);
    GLdouble m[16];
    glGetDoublev(GL_PROJECTION_MATRIX, m);
    // Matrices are column-major, so elements 12 and 13 are the x and y translations set before the
    // scope.
    EXPECT_DOUBLE_EQ(m[12], 0.25);
    glGetDoublev(GL_MODELVIEW_MATRIX, m);
    EXPECT_DOUBLE_EQ(m[13], 0.5);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    // The scope must also leave GL_MODELVIEW as the current matrix mode.
    EXPECT_EQ(mode, GL_MODELVIEW);
    fbo.bind();
    GLint attached = -1;
    glGetFramebufferAttachmentParameterivEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT,
                                             GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME_EXT, &attached);
    fbo.unbind();
    EXPECT_EQ(attached, 0) << "the texture is detached at the end of the scope";
    EXPECT_TRUE(check_gl_error("RenderToTexture test"));

    tex.copy_gpu2cpu();
    EXPECT_EQ(tex.texel(25, 40), Vector4f(0.25f, 1.0f, 0.5f, 1.0f));
    EXPECT_EQ(tex.texel(24, 40), Vector4f());
    EXPECT_EQ(tex.texel(25, 41), Vector4f());
    // The CPU look-up at any point of that texel's square finds what GL drew there: u = 0.1 lies in
    // texel 25 of 256.
    EXPECT_EQ(tex.sample(Vector2f(0.1f, 40.5f / N), false), tex.texel(25, 40));
    // This point lies just inside the corner of texel 25's square, which still counts as that
    // texel.
    EXPECT_EQ(tex.sample(Vector2f(25.99f / N, 40.01f / N), false), tex.texel(25, 40));
    // Just past the right edge is texel 26, which is still zero.
    EXPECT_EQ(tex.sample(Vector2f(26.01f / N, 40.5f / N), false), Vector4f());
    // Bilinear sampling at the exact centre of a texel returns that texel unmixed.
    EXPECT_EQ(tex.sample(Vector2f(25.5f / N, 40.5f / N), true), tex.texel(25, 40));
}

TEST_F(GLObjects, RenderToTextureKeepsTheTextureAttachedWhenAskedAndReportsAnIncompleteTarget) {
    FramebufferObject fbo;
    fbo.init();
    TextureObject4f tex;
    tex.init(GL_TEXTURE_2D, GL_CLAMP_TO_EDGE, GL_NEAREST);
    tex.allocate(GL_RGBA32F_ARB, 4, 4, GL_RGBA);
    {
        RenderToTexture rtt(fbo, tex, GL_ENABLE_BIT);
        // keep_attached leaves the texture on the framebuffer when the scope ends, as the query
        // below confirms.
        rtt.keep_attached();
    }
    fbo.bind();
    GLint attached = 0;
    glGetFramebufferAttachmentParameterivEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT,
                                             GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME_EXT, &attached);
    EXPECT_EQ(GLuint(attached), tex.id_);
    {
        // Already bound: the scope neither binds nor unbinds.
        TextureObject4f none;  // no GL texture: nothing can be drawn into it
        bool complete = true;
        const std::string out = captured_stdout([&] {
            // The framebuffer is already bound, so the scope must leave it bound. The texture with
            // no GL name makes the attachment fail, and the status message is printed.
            RenderToTexture rtt(fbo, none, GL_ENABLE_BIT);
            complete = rtt.complete();
        });
        EXPECT_FALSE(complete);
        EXPECT_NE(out.find("Framebuffer ERROR: "), std::string::npos) << out;
    }
    EXPECT_TRUE(fbo.is_bound());
    fbo.unbind();
    // Any GL error left over from the incomplete scope is read and dropped here, so it does not
    // carry into later checks.
    glGetError();
}
