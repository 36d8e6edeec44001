// The multigrid solver: its levels and set-up, what one solve does to the levels and the framebuffer
// binding, its failures, and its field against a direct solve of the same discrete system on
// boundary values drawn by the offset field's boundary passes from synthetic position textures.
#include <gtest/gtest.h>

#include <RAVLO/CholmodMatrix.h>
#include <RAVLO/GLUtil.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "CaseName.h"
#include "OffsetFixture.h"
#include "OutputCapture.h"
#include "TempDir.h"

using namespace RAVLO;
using namespace offset_fixture;

namespace {

// One solver per side, shared by the tests that only draw and solve (the set-up costs more).
VCycle& shared_vcycle(int rez) {
    static std::map<int, std::unique_ptr<VCycle>> solvers;
    std::unique_ptr<VCycle>& v = solvers[rez];
    if (!v) {
        v.reset(new VCycle);
        EXPECT_TRUE(v->init(rez));
    }
    return *v;
}

ProgramObject& shared_input_program(int rez) {
    static std::map<int, std::unique_ptr<ProgramObject>> programs;
    std::unique_ptr<ProgramObject>& p = programs[rez];
    if (!p) {
        p.reset(new ProgramObject);
        EXPECT_TRUE(OffsetField::init_input_program(*p, rez));
    }
    return *p;
}

Vector3f smooth_source(float u, float v) { return Vector3f(u, v, 0.25f * u * v); }
Vector3f constant(float, float) { return Vector3f(0.25f, -0.5f, 0.125f); }
Vector3f linear(float u, float v) { return Vector3f(0.3f * u - 0.2f * v + 0.1f, -0.4f * u, 0.5f * v); }
// A bump of the offset where the loop passes u = 0.8, over a gentle slope.
Vector3f bump(float u, float v) {
    const float du = u - 0.8f, dv = v - 0.5f;
    const float b = 0.2f * std::exp(-(du * du + dv * dv) / 0.01f);
    return Vector3f(0.05f + b, -b, 0.1f * u + b);
}

const Vector2f CENTRE(0.5f, 0.5f);
const float RADIUS = 0.3f;

bool inside_circle(int x, int y, int rez) {
    const float du = centre(x, rez) - CENTRE[0], dv = centre(y, rez) - CENTRE[1];
    return du * du + dv * dv < RADIUS * RADIUS;
}

// Draws the circle's boundary values of `offset` into level 0 and returns them as drawn.
ReferenceFields draw_circle_scene(VCycle& vcycle, int rez, const Field3& offset) {
    TextureObject4f source, target;
    make_scene_textures(Scene{rez, smooth_source, offset}, source, target);
    const Polyline<Vector2f> loop = circle(CENTRE, RADIUS, 256);
    EXPECT_TRUE(OffsetField::draw_boundary(vcycle, shared_input_program(rez), {&loop}, source, target, false));
    return read_level0(vcycle);
}

class VCycleTest : public SolverGLTest {};

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Levels and set-up

struct LevelsCase {
    const char* name;
    int rez;
    std::vector<int> sides;
};

void PrintTo(const LevelsCase& c, std::ostream* os) { *os << c.name; }

class VCycleLevels : public VCycleTest, public ::testing::WithParamInterface<LevelsCase> {};

// No level falls below side 2, so every gu and gv texture has texels and every pass can draw.
TEST_P(VCycleLevels, HalveDownToSideTwoOrThreeWithEveryTextureUsable) {
    const LevelsCase& c = GetParam();
    EXPECT_EQ(VCycle::level_sides(c.rez), c.sides);
    VCycle vcycle;
    ASSERT_TRUE(vcycle.init(c.rez));
    ASSERT_EQ(vcycle.levels_.size(), c.sides.size());
    EXPECT_GE(vcycle.levels_.capacity(), std::size_t(VCycle::MAX_LEVELS));
    for (std::size_t d = 0; d < c.sides.size(); ++d) {
        VCycle::Level& level = vcycle.levels_[d];
        const int n = c.sides[d];
        EXPECT_EQ(level.rez_, n);
        EXPECT_FALSE(level.current_);
        for (int copy = 0; copy < 2; ++copy) {
            const TextureObject4f* t[3] = {&level.f_[copy], &level.gu_[copy], &level.gv_[copy]};
            const int sizes[3][2] = {{n, n}, {n - 1, n}, {n, n - 1}};
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(t[k]->target_, GLenum(GL_TEXTURE_RECTANGLE_ARB));
                EXPECT_EQ(t[k]->internal_format_, GL_RGBA32F_ARB);
                EXPECT_EQ(t[k]->width_, sizes[k][0]);
                EXPECT_EQ(t[k]->height_, sizes[k][1]);
            }
        }
    }
    // The coarsest gu starts as (1, 2, 3, 4) in every texel, and a pass can draw into it.
    VCycle::Level& last = vcycle.levels_.back();
    last.gu_[1].copy_gpu2cpu();
    for (const Vector4f& t : last.gu_[1].data_) EXPECT_EQ(t, Vector4f(1, 2, 3, 4));
    vcycle.fbo_.bind();
    {
        RenderToTexture rtt = vcycle.set_render_target(last.gu_[1]);
        EXPECT_TRUE(rtt.complete());
    }
    vcycle.fbo_.unbind();
}

INSTANTIATE_TEST_SUITE_P(Sides, VCycleLevels,
                         ::testing::Values(LevelsCase{"rez256", 256, {256, 128, 64, 32, 16, 8, 4, 2}},
                                           LevelsCase{"rez80", 80, {80, 40, 20, 10, 5, 2}},
                                           LevelsCase{"rez100_stops_at_3", 100, {100, 50, 25, 12, 6, 3}},
                                           LevelsCase{"rez3_one_level", 3, {3}},
                                           LevelsCase{"rez2_one_level", 2, {2}}),
                         CaseName());

TEST_F(VCycleTest, WithoutLevelsTheSolverIsNotReadyAndASolveFails) {
    VCycle vcycle;
    EXPECT_FALSE(vcycle.update(5, 1)) << "never set up";
    std::string err = captured_stderr([&] { EXPECT_FALSE(vcycle.init(1)); });
    EXPECT_NE(err.find("could not be set up"), std::string::npos) << err;
    EXPECT_TRUE(vcycle.levels_.empty());
    EXPECT_FALSE(vcycle.update(5, 1));
    EXPECT_FALSE(vcycle.set_without_derivatives(true));
}

// A broken shader file: the set-up says what is wrong and the solver refuses to solve.
struct BrokenShaderCase {
    const char* name;
    const char* file;  // under shaders/
    std::string text;  // "" removes the file
    const char* message;  // expected on standard error
};

void PrintTo(const BrokenShaderCase& c, std::ostream* os) { *os << c.name; }

class VCycleBrokenShader : public VCycleTest, public ::testing::WithParamInterface<BrokenShaderCase> {};

TEST_P(VCycleBrokenShader, FailsTheSetUpAndEverySolve) {
    const BrokenShaderCase& c = GetParam();
    const std::string previous = std::filesystem::current_path().string();
    {
        TempDir dir;
        std::filesystem::create_directory("shaders");
        for (const auto& e : std::filesystem::directory_iterator(std::string(MORVANE_SOURCE_DIR) + "/shaders"))
            std::filesystem::copy_file(e.path(), "shaders/" + e.path().filename().string());
        const std::string path = std::string("shaders/") + c.file;
        if (c.text.empty())
            std::filesystem::remove(path);
        else
            write_file(path, c.text);
        VCycle vcycle;
        bool ready = true;
        std::string err = captured_stderr([&] { ready = vcycle.init(8); });
        EXPECT_FALSE(ready);
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_FALSE(vcycle.update(5, 1));
        glGetError();  // the broken program's own errors were reported by the wrappers
    }
    EXPECT_EQ(std::filesystem::current_path().string(), previous);
}

INSTANTIATE_TEST_SUITE_P(
    Shaders, VCycleBrokenShader,
    ::testing::Values(
        BrokenShaderCase{"missing_file", "vcycle_prolong.frag", "",
                         "cannot open file: shaders/vcycle_prolong.frag"},
        BrokenShaderCase{"does_not_compile", "vcycle_restrict.frag", "#version 150 compatibility\nvoid main() { x; }\n",
                         "(id:shaders/vcycle_restrict.frag)"},
        // The driver drops a sampler the shader does not read: its unit could never be set.
        BrokenShaderCase{"drops_a_sampler", "vcycle_smooth_gu.frag",
                         "#version 150 compatibility\nuniform sampler2DRect u_texture_f, u_texture_gu;\n"
                         "uniform float u_rez;\nvoid main() { gl_FragColor = texelFetch(u_texture_gu, "
                         "ivec2(gl_FragCoord.xy)) * u_rez; }\n",
                         "no such uniform named u_texture_f"},
        BrokenShaderCase{"drops_the_derivative_switch", "vcycle_smooth_f.frag",
                         "#version 150 compatibility\nuniform sampler2DRect u_texture_f, u_texture_gu, u_texture_gv;\n"
                         "uniform float u_rez;\nuniform int dbg_without_derivatives;\nvoid main() { ivec2 p = "
                         "ivec2(gl_FragCoord.xy); gl_FragColor = u_rez * (texelFetch(u_texture_f, p) + "
                         "texelFetch(u_texture_gu, p) + texelFetch(u_texture_gv, p)); }\n",
                         "no such uniform named dbg_without_derivatives"}),
    CaseName());

// ---------------------------------------------------------------------------------------------------
// One solve: flags, binding, passes

struct CycleCase {
    const char* name;
    int rez;
    int num_smoothing, num_cycle;
    long long passes;
};

void PrintTo(const CycleCase& c, std::ostream* os) { *os << c.name; }

class VCycleCycle : public VCycleTest, public ::testing::WithParamInterface<CycleCase> {};

// Every sweep, restriction into and prolongation into a level flips its current_: level 0 gets one
// prolongation and num_smoothing sweeps per update, a coarser level d num_cycle^d visits of a
// restriction, a prolongation (none on the last) and num_smoothing sweeps.
TEST_P(VCycleCycle, FlipsEachLevelOncePerPassIntoIt) {
    const CycleCase& c = GetParam();
    VCycle& vcycle = shared_vcycle(c.rez);
    draw_circle_scene(vcycle, c.rez, constant);
    const std::size_t levels = vcycle.levels_.size();
    std::vector<bool> before;
    for (const VCycle::Level& l : vcycle.levels_) before.push_back(l.current_);
    ASSERT_TRUE(vcycle.update(c.num_smoothing, c.num_cycle));
    // Calls of vcycle(d) per update: num_cycle^d. Level d is restricted into once per call of
    // vcycle(d - 1), and prolonged into (unless it is the last) and swept num_smoothing times per
    // call of vcycle(d).
    long long visits_above = 0, visits = 1;
    for (std::size_t d = 0; d < levels; ++d) {
        const long long flips = visits_above + visits * (c.num_smoothing + (d + 1 < levels ? 1 : 0));
        EXPECT_EQ(vcycle.levels_[d].current_, bool(before[d] ^ (flips % 2 == 1))) << "level " << d;
        visits_above = visits;
        visits *= c.num_cycle;
    }
    EXPECT_EQ(VCycle::passes_per_update(levels, c.num_smoothing, c.num_cycle), c.passes);
    // The solution has no start value left and every texel a state the shaders write.
    TextureObject4f& f = vcycle.levels_[0].f();
    f.copy_gpu2cpu();
    for (const Vector4f& t : f.data_) {
        EXPECT_NE(t, Vector4f(1, 2, 3, 4));
        EXPECT_TRUE(t[3] == 0.0f || t[3] == 0.5f || t[3] == 1.0f) << t[3];
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, VCycleCycle,
                         ::testing::Values(CycleCase{"defaults", 64, 5, 1, 120},
                                           CycleCase{"w_cycle", 64, 2, 2, 564},
                                           CycleCase{"no_smoothing", 64, 0, 1, 30},
                                           CycleCase{"no_coarse_visit", 64, 3, 0, 15},
                                           CycleCase{"one_level", 2, 4, 1, 12}),
                         CaseName());

// The solver binds its framebuffer only when it is not bound, and unbinds only what it bound.
TEST_F(VCycleTest, LeavesItsFramebufferBoundOnlyWhenItWasBound) {
    VCycle& vcycle = shared_vcycle(16);
    draw_circle_scene(vcycle, 16, constant);
    auto bound = [] {
        GLint b = -1;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &b);
        return GLuint(b);
    };
    vcycle.fbo_.bind();
    EXPECT_TRUE(vcycle.update(5, 1));
    EXPECT_EQ(bound(), vcycle.fbo_.id_);
    FramebufferObject other;
    other.init();
    other.bind();
    EXPECT_TRUE(vcycle.update(5, 1));
    EXPECT_EQ(bound(), 0u);
    EXPECT_TRUE(vcycle.update(5, 1));
    EXPECT_EQ(bound(), 0u);
}

// A pass that cannot draw (here a coarse level lost its texture) fails the solve with the
// framebuffer check's line, instead of leaving a field built on stale levels.
TEST_F(VCycleTest, APassThatCannotDrawFailsTheSolve) {
    VCycle vcycle;
    ASSERT_TRUE(vcycle.init(16));
    vcycle.levels_[2].gv_[0].deinit();
    bool ok = true;
    const std::string out = captured_stdout([&] { ok = vcycle.update(5, 1); });
    EXPECT_FALSE(ok);
    EXPECT_NE(out.find("Framebuffer ERROR"), std::string::npos) << out;
    glGetError();
}

// ---------------------------------------------------------------------------------------------------
// The field against the direct solve

struct SolveCase {
    const char* name;
    int rez;
    Field3 offset;
    bool without_derivatives;
    int num_smoothing;
    double tolerance;  // largest |GPU - direct| inside the loop, relative to the boundary values' range
    bool harmonic;     // the offset is linear: the direct solve reproduces it inside the loop
};

void PrintTo(const SolveCase& c, std::ostream* os) { *os << c.name; }

class VCycleSolve : public VCycleTest, public ::testing::WithParamInterface<SolveCase> {
protected:
    void SetUp() override {
        VCycleTest::SetUp();
        start_cholmod_common();
    }
    void TearDown() override {
        finish_cholmod_common();
        VCycleTest::TearDown();
    }
};

TEST_P(VCycleSolve, StaysWithinItsToleranceOfTheDirectSolveInsideTheLoop) {
    const SolveCase& c = GetParam();
    VCycle& vcycle = shared_vcycle(c.rez);
    const ReferenceFields input = draw_circle_scene(vcycle, c.rez, c.offset);
    ASSERT_TRUE(vcycle.set_without_derivatives(c.without_derivatives));
    ASSERT_TRUE(vcycle.update(c.num_smoothing, 1));
    ASSERT_TRUE(OffsetField::read_back(vcycle));
    const ReferenceSolution ref = reference_solve(input, c.without_derivatives);
    ASSERT_TRUE(ref.ok);

    double lo = 1e30, hi = -1e30;
    for (const Vector4f& t : input.f.texels) {
        if (t[3] != 1.0f) continue;
        for (int k = 0; k < 3; ++k) {
            lo = std::min(lo, double(t[k]));
            hi = std::max(hi, double(t[k]));
        }
    }
    ASSERT_GT(hi, lo);
    const TextureObject4f& f = vcycle.levels_[0].f();
    double worst = 0.0, worst_harmonic = 0.0;
    for (int y = 0; y < c.rez; ++y)
        for (int x = 0; x < c.rez; ++x) {
            if (!inside_circle(x, y, c.rez)) continue;
            const std::size_t p = std::size_t(y) * std::size_t(c.rez) + std::size_t(x);
            const Vector3f exact = c.offset(centre(x, c.rez), centre(y, c.rez));
            for (int k = 0; k < 3; ++k) {
                worst = std::max(worst, std::fabs(double(f.data_[p][k]) - ref.f[p][k]));
                worst_harmonic = std::max(worst_harmonic, std::fabs(ref.f[p][k] - double(exact[k])));
            }
        }
    EXPECT_LE(worst / (hi - lo), c.tolerance) << "worst " << worst << " of range " << hi - lo;
    if (c.harmonic) {
        EXPECT_LT(worst_harmonic, 1e-5) << "the direct solve of a linear offset";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Offsets, VCycleSolve,
    ::testing::Values(
        // Defaults (side 256, 5 sweeps, one cycle), then side 32 with 300 sweeps: the tolerance shrinks.
        SolveCase{"linear_membrane", 256, linear, true, 5, 0.01, true},
        SolveCase{"linear_derivatives", 256, linear, false, 5, 0.01, true},
        SolveCase{"bump_membrane", 256, bump, true, 5, 0.015, false},
        SolveCase{"bump_derivatives", 256, bump, false, 5, 0.03, false},
        SolveCase{"linear_membrane_many_sweeps", 32, linear, true, 300, 1e-5, true},
        SolveCase{"linear_derivatives_many_sweeps", 32, linear, false, 300, 2e-4, true},
        SolveCase{"bump_membrane_many_sweeps", 32, bump, true, 300, 1e-4, false},
        SolveCase{"bump_derivatives_many_sweeps", 32, bump, false, 300, 3e-4, false}),
    CaseName());

// Equal boundary values give that value exactly everywhere the loop reaches, with or without
// derivatives (all of whose wanted differences are then exactly 0).
TEST_F(VCycleTest, ReproducesAConstantOffsetExactly) {
    for (bool without : {true, false}) {
        VCycle& vcycle = shared_vcycle(256);
        draw_circle_scene(vcycle, 256, constant);
        ASSERT_TRUE(vcycle.set_without_derivatives(without));
        ASSERT_TRUE(vcycle.update(5, 1));
        ASSERT_TRUE(OffsetField::read_back(vcycle));
        const Vector3f c = constant(0, 0);
        int wrong = 0;
        for (const Vector4f& t : vcycle.levels_[0].f().data_)
            if (Vector3f(t[0], t[1], t[2]) != c || t[3] == 0.0f) ++wrong;
        EXPECT_EQ(wrong, 0) << (without ? "membrane" : "with derivatives");
    }
}

// The direct solves agree whichever factorisation the reference uses.
TEST(OffsetReference, SolversAgree) {
    start_cholmod_common();
    ReferenceFields in;
    in.rez = 12;
    auto grid = [](ReferenceGrid& g, int w, int h) {
        g.width = w;
        g.height = h;
        g.texels.assign(std::size_t(w * h), Vector4f());
    };
    grid(in.f, 12, 12);
    grid(in.gu, 11, 12);
    grid(in.gv, 12, 11);
    for (int k = 2; k < 10; ++k) {
        in.f.texels[std::size_t(2 * 12 + k)] = Vector4f(0.1f * float(k), 1, 0, 1);
        in.f.texels[std::size_t(9 * 12 + k)] = Vector4f(-0.2f * float(k), 0, 2, 1);
        in.gv.texels[std::size_t(2 * 12 + k)] = Vector4f(0.05f, 0, 0, 1);
    }
    for (bool without : {true, false}) {
        const ReferenceSolution a = reference_solve(in, without, ReferenceSolver::umfpack);
        const ReferenceSolution b = reference_solve(in, without, ReferenceSolver::cholmod_simplicial);
        const ReferenceSolution c = reference_solve(in, without, ReferenceSolver::cholmod_supernodal);
        ASSERT_TRUE(a.ok && b.ok && c.ok);
        for (std::size_t p = 0; p < a.f.size(); ++p)
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(a.f[p][k], b.f[p][k], 1e-12);
                EXPECT_NEAR(a.f[p][k], c.f[p][k], 1e-12);
            }
    }
    finish_cholmod_common();
}
