// The parameter-space height views (paper_drawMode 6 to 8): a known offset field and paint mask drawn
// from straight above; the depth buffer, read back and unprojected, gives the surface's extent and
// heights.
#include <gtest/gtest.h>

#include <RAVLO/GLUtil.h>

#include <GL/glu.h>

#include <cmath>
#include <functional>
#include <vector>

#include "CoreGLTest.h"
#include "OutputCapture.h"
#include "app/Core.h"
#include "app/Drawer.h"
#include "paint/VCycle.h"

using namespace RAVLO;

namespace {

const int WINDOW_W = 240, WINDOW_H = 240;
const int REZ = CORE_TEST_PARAMSPACE_REZ;

// Painted inside [0.25, 0.75]^2.
bool painted(double u, double v) { return u >= 0.25 && u < 0.75 && v >= 0.25 && v < 0.75; }

class HeightViews : public PlainModeGLTest {
protected:
    void SetUp() override {
        PlainModeGLTest::SetUp();
        if (HasFatalFailure()) return;
        Drawer& d = core->drawer_;
        saved_camera_ = d.cameraSrc_;
        saved_mode_ = d.paper_drawMode;
        ASSERT_TRUE(vcycle_.init(REZ));
        d.offset_solver_ = &vcycle_;
        d.cameraSrc_.eye = Vector3d(0.5, 0.5, 3.0);
        d.cameraSrc_.center = Vector3d(0.5, 0.5, 0.0);
        d.cameraSrc_.up = Vector3d(0.0, 1.0, 0.0);
        paint_square();
    }
    void TearDown() override {
        Drawer& d = core->drawer_;
        d.offset_solver_ = nullptr;
        d.cameraSrc_ = saved_camera_;
        d.paper_drawMode = saved_mode_;
        d.mark_offset_changed();
        PlainModeGLTest::TearDown();
    }

    // Level 0's current f: texel (i, j) holds value(u, v) at its centre, alpha 1.
    void set_field(const std::function<Vector3f(double, double)>& value) {
        std::vector<Vector4f> texels;
        for (int j = 0; j < REZ; ++j)
            for (int i = 0; i < REZ; ++i) {
                const Vector3f c = value((i + 0.5) / REZ, (j + 0.5) / REZ);
                texels.push_back(Vector4f(c[0], c[1], c[2], 1.0f));
            }
        TextureObject4f& f = vcycle_.levels_[0].f();
        f.allocate(GL_RGBA32F_ARB, REZ, REZ, GL_RGBA, texels.data());
    }

    // The erase colour everywhere, the paint colour over [0.25, 0.75]^2.
    void paint_square() {
        {
            RenderToTexture rtt(core->fbo_, core->texturePaint_, GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT);
            glDisable(GL_DEPTH_TEST);
            glDisable(GL_LIGHTING);
            glDisable(GL_BLEND);
            glClearColor(0.0f, 0.25f, 0.5f, 0.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            glColor3f(1.0f, 0.75f, 0.0f);
            glRectf(0.25f, 0.25f, 0.75f, 0.75f);
        }
        core->texturePaint_.copy_gpu2cpu();
    }

    // Draws view `mode` and returns, per pixel, the surface point under it (w = 0: background).
    std::vector<Vector4f> draw_view(int mode) {
        Drawer& d = core->drawer_;
        d.paper_drawMode = mode;
        d.resize(WINDOW_W, WINDOW_H);
        WindowStandIn window(WINDOW_W, WINDOW_H);
        window.bind();
        const std::string out = captured_stdout([&] { d.draw(); });
        std::vector<float> depth(std::size_t(WINDOW_W) * WINDOW_H);
        glReadPixels(0, 0, WINDOW_W, WINDOW_H, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
        window.unbind();
        EXPECT_FALSE(has_gl_problem_line(out)) << out;

        GLdouble projection[16], modelview[16];
        const GLint viewport[4] = {0, 0, WINDOW_W, WINDOW_H};
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        gluPerspective(d.fovy_, double(WINDOW_W) / WINDOW_H, d.zNear_, d.zFar_);
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        const Camera& c = d.cameraSrc_;
        gluLookAt(c.eye[0], c.eye[1], c.eye[2], c.center[0], c.center[1], c.center[2], c.up[0], c.up[1], c.up[2]);
        glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
        glPopMatrix();

        std::vector<Vector4f> points;
        for (int y = 0; y < WINDOW_H; ++y)
            for (int x = 0; x < WINDOW_W; ++x) {
                const float z = depth[std::size_t(y) * WINDOW_W + x];
                double p[3] = {0, 0, 0};
                if (z < 1.0f) gluUnProject(x + 0.5, y + 0.5, z, modelview, projection, viewport, &p[0], &p[1], &p[2]);
                points.push_back(Vector4f(float(p[0]), float(p[1]), float(p[2]), z < 1.0f ? 1.0f : 0.0f));
            }
        return points;
    }

    VCycle vcycle_;
    Camera saved_camera_;
    int saved_mode_ = 0;
};

// Under pixels whose centre looks at the square, away from its edges and the paint's, the surface
// lies at height(u, v).
void expect_surface(const std::vector<Vector4f>& points, const std::function<double(double, double)>& height,
                    double tolerance) {
    int surface = 0, background = 0;
    const double margin = 2.0 / REZ;
    for (const Vector4f& p : points) {
        if (p[3] == 0.0f) {
            ++background;
            continue;
        }
        ++surface;
        const double u = p[0], v = p[1];
        // Nothing outside the square, beyond the axes' width.
        EXPECT_TRUE(u > -0.02 && u < 1.02 && v > -0.02 && v < 1.02) << u << ", " << v;
        if (u < 0.03 || u > 0.97 || v < 0.03 || v > 0.97) continue;  // the axes lie along the edges
        if (std::fabs(u - 0.25) < margin || std::fabs(u - 0.75) < margin || std::fabs(v - 0.25) < margin ||
            std::fabs(v - 0.75) < margin)
            continue;  // the wall between painted and unpainted
        EXPECT_NEAR(p[2], height(u, v), tolerance) << "at " << u << ", " << v;
    }
    // From 2.8 units away a 30-degree view 240 pixels high sees about 160 pixels of the square.
    EXPECT_GT(surface, 150 * 150);
    EXPECT_GT(background, 0);
}

}  // namespace

// The x component is u: painted parts rise from 0.125 to 0.25 over the field's whole range (u over
// the square, so 0.156 to 0.219 where painted), the rest lies flat at 0.
TEST_F(HeightViews, ViewSixMapsTheFieldsRangeOntoItsHeightsWherePainted) {
    set_field([](double u, double v) { return Vector3f(float(u), float(v) * 10.0f, 3.0f); });
    core->drawer_.mark_offset_changed();
    const double lo = 0.5 / REZ, hi = 1.0 - 0.5 / REZ;
    const std::vector<Vector4f> points = draw_view(6);
    expect_surface(points,
                   [&](double u, double v) { return painted(u, v) ? 0.125 + 0.125 * (u - lo) / (hi - lo) : 0.0; },
                   0.125 / REZ + 1e-3);
    EXPECT_FALSE(core->drawer_.lists_[Drawer::LIST_PAPER_X].dirty_);
    EXPECT_TRUE(core->drawer_.lists_[Drawer::LIST_PAPER_Y].dirty_) << "a list not shown is not compiled";

    // Replaying the clean list shows the same surface (up to the rasterizer's depth rounding).
    const std::vector<Vector4f> again = draw_view(6);
    ASSERT_EQ(again.size(), points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        ASSERT_EQ(again[i][3], points[i][3]) << i;
        for (int k = 0; k < 3; ++k) ASSERT_NEAR(again[i][k], points[i][k], 1e-4) << i;
    }
}

// A component that is constant over the square (view 8: z) draws flat at the lowest painted height,
// with no hole where a division by its zero range would have left non-numbers.
TEST_F(HeightViews, AConstantComponentDrawsFlat) {
    set_field([](double u, double v) { return Vector3f(float(u), float(v), 3.0f); });
    core->drawer_.mark_offset_changed();
    expect_surface(draw_view(8), [](double u, double v) { return painted(u, v) ? 0.125 : 0.0; }, 1e-3);
}

// Without a solver (the painting mode not set up) the views show the square flat at height 0.
TEST_F(HeightViews, WithoutASolverTheSquareLiesFlat) {
    core->drawer_.offset_solver_ = nullptr;
    core->drawer_.mark_offset_changed();
    expect_surface(draw_view(7), [](double, double) { return 0.0; }, 1e-3);
}
