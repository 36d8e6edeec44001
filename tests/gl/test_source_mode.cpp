// The source mode against a real context: the lasso mask the Drawer allocates, the disks a stroke
// draws into it, the pipeline a release runs on a sphere built in code, the axis turn, reset, the
// hand-over refusals of Space, and the patch's coverage of the parameter square.
#include <gtest/gtest.h>

#include <RAVLO/GLUtil.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "CoreGLTest.h"
#include "OutputCapture.h"
#include "PatchFixture.h"
#include "SourceMeshes.h"
#include "app/Config.h"
#include "app/Core.h"
#include "app/Drawer.h"
#include "cage/CageGenMesh.h"
#include "cage/StateParamSrc.h"
#include "cage/StateParamTgt.h"

using namespace RAVLO;

namespace {

const float BYTE_STEP = 1.0f / 255.0f;  // the mask is stored at 8 bits a channel

bool starts_with(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// --- the coverage of the parameter square -------------------------------------------------------------

class PatchCoverage : public CoreGLTest {};

TEST_F(PatchCoverage, TexelsInsideATriangleAreOneAndAllOthersZero) {
    // Two triangles of a quad and a separate triangle; uv inside [0.05, 0.95].
    const std::vector<Vector2f> uv = {{0.1f, 0.1f}, {0.5f, 0.1f}, {0.5f, 0.6f}, {0.1f, 0.6f},
                                      {0.6f, 0.7f}, {0.9f, 0.7f}, {0.75f, 0.9f}};
    std::vector<Vector3f> points, normals(uv.size(), Vector3f(0.f, 0.f, 1.f));
    for (const Vector2f& t : uv) points.push_back(Vector3f(t[0], t[1], 0.f));
    const std::vector<int> triangles = {0, 1, 2, 0, 2, 3, 4, 5, 6};
    MeshSrc mesh;
    patch_fixture::make_patch(mesh, uv, points, normals, triangles, {});

    TextureObject4f& texture = core->textureSrc_;
    const std::string out = captured_stdout([&] { mesh.render_paramedPatch_mask(core->fbo_, texture); });
    EXPECT_FALSE(has_gl_problem_line(out)) << out;
    EXPECT_TRUE(starts_with(out, "Start MeshSrc::render_paramedPatch_mask...done!(")) << out;

    const int n = CORE_TEST_PARAMSPACE_REZ;
    ASSERT_EQ(texture.data_.size(), std::size_t(n * n));
    // Brute force: a texel centre clearly inside a triangle is white, clearly outside every one empty.
    const float margin = 1.0f / float(n);
    int inside = 0;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const Vector2f c((x + 0.5f) / n, (y + 0.5f) / n);
            float nearest_inside = -1.0f;  // largest smallest-signed-distance over the triangles
            for (std::size_t t = 0; t < triangles.size(); t += 3) {
                float d = FLT_MAX;
                for (int k = 0; k < 3; ++k) {
                    const Vector2f a = uv[triangles[t + k]], b = uv[triangles[t + (k + 1) % 3]];
                    const Vector2f e = b - a;
                    d = std::min(d, (e[0] * (c[1] - a[1]) - e[1] * (c[0] - a[0])) / length(e));
                }
                nearest_inside = std::max(nearest_inside, d);
            }
            const Vector4f& texel = texture.texel(x, y);
            if (x == 0 || y == 0 || x == n - 1 || y == n - 1) {
                ASSERT_EQ(texel, Vector4f()) << x << ", " << y;
            }
            if (nearest_inside > margin) {
                ++inside;
                ASSERT_EQ(texel, Vector4f(1.f)) << x << ", " << y;
            } else if (nearest_inside < -margin) {
                ASSERT_EQ(texel, Vector4f()) << x << ", " << y;
            } else {
                ASSERT_TRUE(texel == Vector4f() || texel == Vector4f(1.f)) << x << ", " << y;
            }
        }
    EXPECT_GT(inside, n * n / 6);  // the triangles cover 0.23 of the square
    EXPECT_EQ(texture.sample(Vector2f(0.3f, 0.35f), false), Vector4f(1.f));
    EXPECT_EQ(texture.sample(Vector2f(0.9f, 0.2f), false), Vector4f());
}

TEST_F(PatchCoverage, AFoldedFaceCoversItsTexelsWithCullingOn) {
    // One triangle running clockwise in the plane, as a folded map leaves it; the Drawer culls back faces.
    const std::vector<Vector2f> uv = {{0.2f, 0.2f}, {0.3f, 0.8f}, {0.8f, 0.2f}};
    std::vector<Vector3f> points, normals(uv.size(), Vector3f(0.f, 0.f, 1.f));
    for (const Vector2f& t : uv) points.push_back(Vector3f(t[0], t[1], 0.f));
    MeshSrc mesh;
    patch_fixture::make_patch(mesh, uv, points, normals, {0, 1, 2}, {});
    glEnable(GL_CULL_FACE);
    TextureObject4f& texture = core->textureSrc_;
    captured_stdout([&] { mesh.render_paramedPatch_mask(core->fbo_, texture); });
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));  // the caller's state comes back
    glDisable(GL_CULL_FACE);
    EXPECT_EQ(texture.sample(Vector2f(0.4f, 0.4f), false), Vector4f(1.f));
    EXPECT_EQ(texture.sample(Vector2f(0.9f, 0.9f), false), Vector4f());
}

// --- the mode on a sphere in the left view --------------------------------------------------------------

const int WINDOW_W = 401, WINDOW_H = 300;  // odd width: the mask is WINDOW_W / 2 wide

class SourceMode : public CoreGLTest {
protected:
    StateParamSrc& mode = StateParamSrc::instance();

    void SetUp() override {
        CoreGLTest::SetUp();
        if (HasFatalFailure()) return;
        default_views(WINDOW_W, WINDOW_H);
        mode.mode_ = StateParamSrc::MODE_IDLE;
        mode.radius_ = 30.0f;
        g_laplacian_optimization = true;
    }
    void TearDown() override {
        mode.reset();
        mode.mode_ = StateParamSrc::MODE_IDLE;
        mode.lasso_face_ = -1;
        core->meshSrc_.clear();
        core->meshTgt_.clear();
        core->drawer_.mark_meshes_changed();
        g_laplacian_optimization = true;
        CoreGLTest::TearDown();
    }
    // A sphere of radius 0.5 about the origin, in the middle of the left view.
    void load_sphere() {
        core->meshSrc_ = make_icosphere(0.5f, 4);
        core->meshSrc_.compute_neighbor(Config::expmap_knn);
        core->drawer_.mark_meshes_changed();
    }
    std::vector<Vector4f> mask_texels() {
        mode.texture_lasso_.copy_gpu2cpu();
        return mode.texture_lasso_.data_;
    }
    // A lasso stroke over the sphere's centre (window coordinates, y from the top).
    std::string stroke() {
        return captured_stdout([&] {
            mode.mouse_down(WINDOW_W / 4, WINDOW_H / 2, false, false);
            mode.mouse_move(WINDOW_W / 4 + 10, WINDOW_H / 2, false, false);
            mode.mouse_move(WINDOW_W / 4 + 10, WINDOW_H / 2 + 10, false, false);
            mode.mouse_up(false, false);
        });
    }
};

TEST_F(SourceMode, ResizeAllocatesTheMaskAtHalfTheWidthFilledWithTheEmptyColour) {
    const TextureObject4f& mask = mode.texture_lasso_;
    ASSERT_NE(mask.id_, 0u);
    EXPECT_EQ(mask.target_, GLenum(GL_TEXTURE_2D));
    EXPECT_EQ(mask.width_, WINDOW_W / 2);
    EXPECT_EQ(mask.height_, WINDOW_H);
    const std::vector<Vector4f> texels = mask_texels();
    ASSERT_EQ(texels.size(), std::size_t(WINDOW_W / 2) * WINDOW_H);
    for (const Vector4f& t : texels) {
        ASSERT_NEAR(t[0], 0.25f, BYTE_STEP);
        ASSERT_NEAR(t[1], 0.5f, BYTE_STEP);
        ASSERT_NEAR(t[2], 0.75f, BYTE_STEP);
        ASSERT_EQ(t[3], 0.0f);
    }
    // A new size replaces the mask and what was drawn into it.
    core->drawer_.resize(100, 80);
    EXPECT_EQ(mask.width_, 50);
    EXPECT_EQ(mask.height_, 80);
}

TEST_F(SourceMode, StrokeDisksRaiseAlphaUnderThemAndLeaveTheRestEmpty) {
    mode.mode_ = StateParamSrc::MODE_LASSO;
    mode.radius_ = 20.0f;
    const int x = 60, y = 100, row = WINDOW_H - y - 1;
    const std::string out = captured_stdout([&] { mode.mouse_move(x, y, false, false); });
    EXPECT_FALSE(has_gl_problem_line(out)) << out;
    EXPECT_EQ(mode.cursor_x_, x);
    EXPECT_EQ(mode.cursor_y_, row);

    const int w = WINDOW_W / 2;
    std::vector<Vector4f> t = mask_texels();
    EXPECT_NEAR(t[row * w + x][3], 0.25f, 2 * BYTE_STEP);
    EXPECT_NEAR(t[row * w + x + 15][3], 0.25f, 2 * BYTE_STEP);  // inside the 24-gon of radius 20
    EXPECT_NEAR(t[row * w + x][2], 0.75f, 2 * BYTE_STEP);       // the disk has the empty colour's RGB
    EXPECT_EQ(t[row * w + x + 23][3], 0.0f);
    EXPECT_EQ(t[(row + 23) * w + x][3], 0.0f);
    EXPECT_EQ(t[0][3], 0.0f);

    // A second disk over the first: 0.5 * 0.5 + 0.25 * (1 - 0.5).
    mode.mouse_move(x, y, false, false);
    t = mask_texels();
    EXPECT_NEAR(t[row * w + x][3], 0.375f, 2 * BYTE_STEP);
    mode.mode_ = StateParamSrc::MODE_IDLE;
}

TEST_F(SourceMode, AReleaseRunsThePipelinePrintsItsLinesInOrderAndClearsTheMask) {
    load_sphere();
    const std::string out = stroke();
    EXPECT_FALSE(has_gl_problem_line(out)) << out;
    const std::vector<std::string> l = output_lines(out);
    ASSERT_GE(l.size(), 3u) << out;
    EXPECT_EQ(l[l.size() - 3], "succeed!") << out;
    EXPECT_EQ(l[l.size() - 2], "succeed!") << out;
    EXPECT_TRUE(starts_with(l.back(), "[ParamSrc | calc_patch:")) << out;
    EXPECT_NE(l.back().find("make_gcmesh:"), std::string::npos) << out;

    const MeshSrc& src = core->meshSrc_;
    EXPECT_EQ(mode.mode_, StateParamSrc::MODE_IDLE);
    EXPECT_GE(mode.lasso_face_, 0);
    EXPECT_FALSE(src.patch_.faces_.empty());
    EXPECT_LT(src.patch_.faces_.size(), src.n_faces() / 4);  // a cap about the view's centre
    EXPECT_TRUE(src.data(MeshSrc::FaceHandle(mode.lasso_face_)).in_patch_);
    // The seed is a corner of the picked face, which faces the camera (+z).
    EXPECT_GT(src.point(MeshSrc::VertexHandle(src.seed_vertex_))[2], 0.4f);
    EXPECT_GT(core->gcMesh_.n_vertices(), 0u);
    EXPECT_TRUE(mode.cage_ready_);
    EXPECT_TRUE(core->drawer_.lists_[Drawer::LIST_SRC_FACES].dirty_);
    for (const Vector4f& t : mask_texels()) ASSERT_EQ(t[3], 0.0f);
    // The CPU copy kept the stroke until the next release reads the mask again.

    // Space: the three steps in their order, then the target mode takes over.
    core->textureSrc_.data_.clear();
    State* successor = nullptr;
    const std::string handover = captured_stdout([&] { successor = mode.next(); });
    EXPECT_EQ(successor, &StateParamTgt::instance());
    const std::size_t coord = handover.find("Start MeshSrc::compute_gc_coord...");
    const std::size_t mask = handover.find("Start MeshSrc::render_paramedPatch_mask...");
    ASSERT_NE(coord, std::string::npos) << handover;
    ASSERT_NE(mask, std::string::npos) << handover;
    EXPECT_LT(coord, mask);
    const MeshSrc::VertexHandle seed(src.seed_vertex_);
    EXPECT_EQ(src.data(seed).gc_data.coord_v_.size(), core->gcMesh_.n_vertices());
    EXPECT_EQ(core->textureSrc_.sample(src.data(seed).uv_, false)[3], 1.0f);
    EXPECT_EQ(core->textureSrc_.sample(Vector2f(0.01f, 0.01f), false)[3], 0.0f);
}

TEST_F(SourceMode, APressOffTheSourceSurfaceOnlyPrintsWhy) {
    load_sphere();
    const struct {
        int x, y;
        bool reaches_mode;
    } presses[] = {{2, 2, true}, {WINDOW_W / 2, WINDOW_H / 2, true}, {WINDOW_W / 2 + 1, WINDOW_H / 2, false}, {WINDOW_W - 3, WINDOW_H / 2, false}};
    for (const auto& p : presses) {
        const std::string out = captured_stdout([&] { mode.mouse_down(p.x, p.y, false, false); });
        EXPECT_EQ(out, p.reaches_mode ? "Selection lasso should start from a surface point.\n" : "")
            << p.x << ", " << p.y;
        EXPECT_EQ(mode.mode_, StateParamSrc::MODE_IDLE);
        EXPECT_EQ(mode.lasso_face_, -1);
    }
}

TEST_F(SourceMode, AShiftDragTurnsTheAxisAboutTheSeedNormalAndRebuildsTheCage) {
    load_sphere();
    stroke();
    MeshSrc& src = core->meshSrc_;
    const Vector3f axis = src.axis_, normal = src.seed_normal_;
    ASSERT_NEAR(length(axis), 1.0f, 1e-4f);
    ASSERT_NEAR(dot(axis, normal), 0.0f, 1e-4f);

    const int dx = 40;
    std::string out = captured_stdout([&] {
        mode.mouse_down(100, 100, true, false);
        mode.mouse_move(100 + dx, 120, true, false);
    });
    EXPECT_EQ(mode.mode_, StateParamSrc::MODE_TURN);
    const std::vector<std::string> l = output_lines(out);
    ASSERT_GE(l.size(), 2u) << out;
    EXPECT_EQ(l[l.size() - 2], "succeed!");
    EXPECT_EQ(l.back(), "succeed!");
    EXPECT_EQ(out.find("[ParamSrc"), std::string::npos) << out;
    EXPECT_EQ(mode.anchor_x_, 100 + dx);
    EXPECT_EQ(mode.anchor_y_, 120);
    EXPECT_TRUE(mode.cage_ready_);
    // The map keeps the turned axis in the tangent plane; it turned by 2 dx / width radians.
    const float angle = 2.0f * dx / WINDOW_W;
    EXPECT_NEAR(dot(src.axis_, axis), std::cos(angle), 1e-3f);
    EXPECT_NEAR(dot(cross(axis, src.axis_), normal), std::sin(angle), 1e-3f);
    out = captured_stdout([&] { mode.mouse_up(true, false); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(mode.mode_, StateParamSrc::MODE_IDLE);
}

TEST_F(SourceMode, ResetClearsThePatchTheMapAndTheCageButNotTheModesOwnMembers) {
    load_sphere();
    stroke();
    mode.radius_ = 50.0f;
    const int face = mode.lasso_face_;
    MeshSrc& src = core->meshSrc_;
    ASSERT_FALSE(src.patch_.faces_.empty());
    for (auto f : src.faces()) src.data(f).reversed_ = true;
    for (auto v : src.vertices()) {
        src.data(v).stitch_index_ = 7;
        src.data(v).paint_value_ = 0.5f;
    }
    core->cageGenMesh_.polyline_.points_.resize(5);
    mode.reset();

    EXPECT_TRUE(src.patch_.faces_.empty());
    EXPECT_TRUE(src.patch_.vertices_.empty());
    EXPECT_TRUE(src.patch_.edges_.empty());
    EXPECT_TRUE(src.patch_.boundary_.empty());
    EXPECT_EQ(src.axis_, Vector3f(0.f, 1.f, 0.f));
    EXPECT_EQ(src.seed_normal_, Vector3f());
    EXPECT_EQ(src.seed_vertex_, -1);
    EXPECT_EQ(src.uv_scale_, 0.0f);
    for (auto v : src.vertices()) {
        const auto& d = src.data(v);
        ASSERT_FALSE(d.paramed_);
        ASSERT_EQ(d.lasso_mask_, FLT_MAX);
        ASSERT_FALSE(d.finalized_);
        ASSERT_EQ(d.distance_, FLT_MAX);
        ASSERT_EQ(d.weight_sum_, 0.0f);
        ASSERT_EQ(d.uv_, Vector2f());
        ASSERT_EQ(d.normal_, Vector3f());
        ASSERT_EQ(d.stitch_index_, 7);  // other fields untouched
        ASSERT_EQ(d.paint_value_, 0.5f);
    }
    for (auto f : src.faces()) ASSERT_FALSE(src.data(f).in_patch_ || src.data(f).reversed_);
    for (auto e : src.edges()) ASSERT_FALSE(src.data(e).in_patch_);
    EXPECT_EQ(core->cageGenMesh_.n_vertices(), 0u);
    EXPECT_EQ(core->cageGenMesh_.n_faces(), 0u);
    EXPECT_EQ(core->gcMesh_.n_vertices(), 0u);
    EXPECT_EQ(core->gcMesh_.n_faces(), 0u);
    EXPECT_EQ(core->cageGenMesh_.polyline_.points_.size(), 5u);
    EXPECT_EQ(mode.radius_, 50.0f);
    EXPECT_EQ(mode.lasso_face_, face);
    // Nothing left to hand over.
    EXPECT_EQ(captured_stdout([&] { EXPECT_EQ(mode.next(), nullptr); }), "");
}

TEST_F(SourceMode, SpaceRefusesSilentlyWithoutAPatchAndAfterAFailedPipeline) {
    load_sphere();
    EXPECT_EQ(captured_stdout([&] { EXPECT_EQ(mode.next(), nullptr); }), "");

    // A cage edge longer than a third of the boundary: the cage step fails after the map.
    const float edge = Config::cage_2d_edge_length_average;
    Config::cage_2d_edge_length_average = 10.0f;
    const std::string out = stroke();
    Config::cage_2d_edge_length_average = edge;
    const std::vector<std::string> l = output_lines(out);
    ASSERT_GE(l.size(), 3u) << out;
    EXPECT_EQ(l[l.size() - 3], "failed.");
    EXPECT_EQ(l[l.size() - 2], "failed.");
    ASSERT_FALSE(core->meshSrc_.patch_.faces_.empty());
    EXPECT_FALSE(mode.cage_ready_);
    EXPECT_EQ(captured_stdout([&] { EXPECT_EQ(mode.next(), nullptr); }), "");

    // An axis turn that builds the cage makes the patch ready again.
    captured_stdout([&] {
        mode.mouse_down(100, 100, true, false);
        mode.mouse_move(110, 100, true, false);
        mode.mouse_up(true, false);
    });
    EXPECT_TRUE(mode.cage_ready_);
    EXPECT_NE(captured_stdout([&] { mode.next(); }).find("Start MeshSrc::compute_gc_coord"), std::string::npos);
}

// A patch whose footprint in its map leaves out the seed's place (here the whole layout moved off it)
// could never be placed: Space says so and stays.
TEST_F(SourceMode, SpaceRefusesAPatchWhoseFootprintLeavesOutItsSeed) {
    load_sphere();
    stroke();
    ASSERT_TRUE(mode.cage_ready_);
    MeshSrc& src = core->meshSrc_;
    for (int v : src.patch_.vertices_) src.data(MeshSrc::VertexHandle(v)).uv_ += Vector2f(0.45f, 0.0f);
    State* successor = &mode;
    const std::string out = captured_stdout([&] { successor = mode.next(); });
    EXPECT_EQ(successor, nullptr);
    EXPECT_NE(out.find("The patch's footprint in its map leaves out its own seed, so no place on the target can "
                       "hold it: lasso the patch again."),
              std::string::npos)
        << out;
}

// The pixels of the left view that the cage toggle changes.
int cage_pixels_in_left_view() {
    Drawer& d = core->drawer_;
    const bool shown = d.show_[Drawer::SHOW_CAGE];
    std::vector<unsigned char> frame[2];
    for (int on = 0; on < 2; ++on) {
        d.show_[Drawer::SHOW_CAGE] = on == 1;
        WindowStandIn window(WINDOW_W, WINDOW_H);
        window.bind();
        captured_stdout([&] { d.draw(); });
        window.unbind();
        frame[on] = window.pixels();
    }
    d.show_[Drawer::SHOW_CAGE] = shown;
    int count = 0;
    for (int y = 0; y < WINDOW_H; ++y)
        for (int x = 0; x < WINDOW_W / 2; ++x)
            for (int c = 0; c < 3; ++c)
                if (frame[0][4 * (y * WINDOW_W + x) + c] != frame[1][4 * (y * WINDOW_W + x) + c]) {
                    ++count;
                    break;
                }
    return count;
}

// After a run that fails, the toggle shows no cage: neither the previous patch's (a failed first
// cage step left it whole) nor a partial one.
TEST_F(SourceMode, AFailedPipelineLeavesNoCageOnScreen) {
    load_sphere();
    core->state_ = &mode;
    stroke();
    ASSERT_TRUE(mode.cage_ready_);
    EXPECT_GT(cage_pixels_in_left_view(), 100);

    const float edge = Config::cage_2d_edge_length_average;
    Config::cage_2d_edge_length_average = 10.0f;  // the cage step refuses the next patch
    const std::string out = stroke();
    Config::cage_2d_edge_length_average = edge;
    // The refusing check says which it is, before the two result lines and the report.
    const std::vector<std::string> l = output_lines(out);
    ASSERT_GE(l.size(), 4u) << out;
    EXPECT_EQ(l[l.size() - 3], "failed.") << out;
    EXPECT_TRUE(starts_with(l[l.size() - 4], "The patch boundary is shorter than three cage edges")) << out;
    EXPECT_EQ(core->gcMesh_.n_faces(), 0u);
    EXPECT_EQ(core->cageGenMesh_.n_vertices(), 0u);
    EXPECT_EQ(cage_pixels_in_left_view(), 0);
}

TEST_F(SourceMode, OverlaysShowTheStrokeAndTheCursorDiskAndGreyTheTargetView) {
    Drawer& d = core->drawer_;
    core->state_ = &mode;
    // A disk in the mask at (60, 60) while drawing; the cursor disk at (150, 200), both over the
    // white background of the left view.
    mode.mode_ = StateParamSrc::MODE_LASSO;
    mode.radius_ = 20.0f;
    mode.mouse_move(60, WINDOW_H - 60 - 1, false, false);
    mode.cursor_x_ = 150;
    mode.cursor_y_ = 200;
    WindowStandIn window(WINDOW_W, WINDOW_H);
    window.bind();
    const std::string out = captured_stdout([&] { d.draw(); });
    window.unbind();
    mode.mode_ = StateParamSrc::MODE_IDLE;
    EXPECT_FALSE(has_gl_problem_line(out)) << out;

    auto near = [](std::array<int, 3> got, std::array<double, 3> want) {
        for (int c = 0; c < 3; ++c)
            if (std::abs(got[c] - want[c]) > 3.0) return false;
        return true;
    };
    auto over_white = [](double r, double g, double b, double a) {
        return std::array<double, 3>{255 * (a * r + 1 - a), 255 * (a * g + 1 - a), 255 * (a * b + 1 - a)};
    };
    // The mask's quad shows the stroke at alpha 0.25; the cursor disk is the mask colour at alpha 0.5
    // over the quad's empty (alpha 0) texels; the rest of the left view stays white.
    EXPECT_TRUE(near(window.pixel(60, 60), over_white(0.25, 0.5, 0.75, 0.25)));
    EXPECT_TRUE(near(window.pixel(150, 200), over_white(0.25, 0.5, 0.75, 0.5)));
    EXPECT_TRUE(near(window.pixel(150, 100), {255, 255, 255}));
    // The target view: grey at alpha 0.5 over the white background.
    EXPECT_TRUE(near(window.pixel(WINDOW_W / 2 + 10, 10), over_white(0.5, 0.5, 0.5, 0.5)));
    EXPECT_TRUE(near(window.pixel(WINDOW_W - 2, WINDOW_H - 2), over_white(0.5, 0.5, 0.5, 0.5)));
}

}  // namespace
