// The correction's faces drawn into an RGB8 paint texture through the render-to-texture path: the
// faces and a band about five texels wide around them take the stroke's colour, the rest keeps its
// paint, and the CPU copy follows.

#include "GLTestContext.h"
#include "OutputCapture.h"
#include "PaintFixture.h"

#include "paint/RoiCorrection.h"

#include <RAVLO/GLUtil.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace paint_fixture;

namespace {

const int N = 64;

class RoiCorrectionDraw : public GLTest {
protected:
    RAVLO::FramebufferObject fbo;
    RAVLO::TextureObject3f paint;
    MeshSrc src;

    void fill(const V3& colour) {
        paint.init(GL_TEXTURE_2D, GL_CLAMP_TO_EDGE, GL_NEAREST);
        const std::vector<V3> texels(N * N, colour);
        paint.allocate(GL_RGB8, N, N, GL_RGB, texels.data());
        paint.copy_gpu2cpu();
    }
    void SetUp() override {
        GLTest::SetUp();
        fbo.init();
        Grid g;
        g.cells = 10;
        make_source(src, g);
    }
    // Both faces of quad (4, 4): uv [0.41, 0.5]^2.
    RoiCorrection quad(const V3& colour) {
        RoiCorrection c;
        c.faces_ = {2 * (4 * 10 + 4), 2 * (4 * 10 + 4) + 1};
        c.colour_ = colour;
        return c;
    }
    float red_at(float u, float v) const { return paint.sample(V2(u, v), false)[0]; }
};

TEST_F(RoiCorrectionDraw, FillsTheFacesAndABandAroundThemInTheStrokesColour) {
    fill(erase_colour);
    ASSERT_TRUE(draw_roi_correction(fbo, paint, src, quad(paint_colour)));
    EXPECT_EQ(red_at(0.455f, 0.455f), 1.0f);
    EXPECT_EQ(red_at(0.5f + 3.0f / N, 0.455f), 1.0f);   // inside the widened band
    EXPECT_EQ(red_at(0.41f - 3.0f / N, 0.455f), 1.0f);
    EXPECT_EQ(red_at(0.5f + 8.0f / N, 0.455f), 0.0f);   // beyond it
    EXPECT_EQ(red_at(0.9f, 0.9f), 0.0f);
    // The CPU copy is what the texture holds.
    const std::vector<V3> drawn = paint.data_;
    paint.copy_gpu2cpu();
    EXPECT_EQ(paint.data_, drawn);
    EXPECT_TRUE(RAVLO::check_gl_error("RoiCorrectionDraw"));
}

TEST_F(RoiCorrectionDraw, ErasesWithTheEraseColour) {
    fill(paint_colour);
    ASSERT_TRUE(draw_roi_correction(fbo, paint, src, quad(erase_colour)));
    EXPECT_EQ(red_at(0.455f, 0.455f), 0.0f);
    EXPECT_EQ(red_at(0.9f, 0.9f), 1.0f);
}

TEST_F(RoiCorrectionDraw, DrawsNothingForAnEmptyCorrectionAndFailsWithoutATarget) {
    fill(erase_colour);
    paint.data_[0] = V3(9.0f, 9.0f, 9.0f);  // a read-back would overwrite it
    EXPECT_TRUE(draw_roi_correction(fbo, paint, src, RoiCorrection()));
    EXPECT_EQ(paint.data_[0], V3(9.0f, 9.0f, 9.0f));

    RAVLO::TextureObject3f none;  // no GL texture: the framebuffer cannot be complete
    none.width_ = none.height_ = N;
    none.data_ = paint.data_;
    bool ok = true;
    const std::string out = captured_stdout([&] { ok = draw_roi_correction(fbo, none, src, quad(paint_colour)); });
    EXPECT_FALSE(ok);
    EXPECT_NE(out.find("Framebuffer ERROR: "), std::string::npos) << out;
    EXPECT_EQ(none.data_, paint.data_);
    glGetError();
}

}  // namespace
