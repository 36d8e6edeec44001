// The offset field step: the boundary passes (where each loop lands in f, gu and gv, what values it
// writes, where it writes none), the solution dumps, and the whole step over a source patch,
// including the ways it fails.
#include <gtest/gtest.h>

#include <RAVLO/GLUtil.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "OffsetFixture.h"
#include "OutputCapture.h"
#include "TempDir.h"
#include "mesh/MeshSrc.h"

using namespace RAVLO;
using namespace offset_fixture;

namespace {

Vector3f source_surface(float u, float v) { return Vector3f(u, v, 0.25f * u * v); }
Vector3f slope(float u, float v) { return Vector3f(0.5f * u + 0.25f, -0.75f * v, u - v); }

// The offset the input shader computes at a texel: target minus source, from the textures' texels.
struct OffsetTexels {
    int n = 0;
    std::vector<Vector3f> d;
    OffsetTexels(TextureObject4f& source, TextureObject4f& target) : n(source.width_) {
        source.copy_gpu2cpu();
        target.copy_gpu2cpu();
        for (std::size_t p = 0; p < source.data_.size(); ++p) {
            const Vector4f &s = source.data_[p], &t = target.data_[p];
            d.push_back(Vector3f(t[0] - s[0], t[1] - s[1], t[2] - s[2]));
        }
    }
    const Vector3f& at(int x, int y) const { return d[std::size_t(y) * std::size_t(n) + std::size_t(x)]; }
};

bool fixed(const ReferenceGrid& g, int x, int y) { return g.at(x, y)[3] == 1.0f; }

// The counter-clockwise square with corners (lo, lo) and (hi, hi), a point every quarter texel of a
// side of n texels, as a resampled paint boundary would be: each point's direction is its side's.
Polyline<Vector2f> square(float lo, float hi, int n) {
    const Vector2f corners[4] = {Vector2f(lo, lo), Vector2f(hi, lo), Vector2f(hi, hi), Vector2f(lo, hi)};
    const int steps = int(std::lround((hi - lo) * float(n) * 4.0f));
    std::vector<Vector2f> points;
    for (int side = 0; side < 4; ++side)
        for (int k = 0; k < steps; ++k) {
            const float t = float(k) / float(steps);
            points.push_back(corners[side] * (1.0f - t) + corners[(side + 1) % 4] * t);
        }
    return loop(points);
}
Vector3f rgb(const Vector4f& t) { return Vector3f(t[0], t[1], t[2]); }

// Every fixed texel of the three fields holds what the input shader must write there: the offset
// of its own texel in f, the difference to the next texel in gu and gv (never one across the
// square's edge); every other texel is cleared.
void expect_drawn_values(const ReferenceFields& in, const OffsetTexels& d) {
    int fixed_count = 0;
    for (int y = 0; y < in.rez; ++y)
        for (int x = 0; x < in.rez; ++x) {
            const Vector4f& f = in.f.at(x, y);
            if (f[3] == 1.0f) {
                ++fixed_count;
                EXPECT_EQ(rgb(f), d.at(x, y)) << "f " << x << ", " << y;
            } else {
                EXPECT_EQ(f, Vector4f()) << "f " << x << ", " << y;
            }
            for (int dir = 0; dir < 2; ++dir) {
                const int nx = x + (dir == 0), ny = y + (dir == 1);
                if (nx == in.rez || ny == in.rez) continue;
                const Vector4f& g = (dir == 0 ? in.gu : in.gv).at(x, y);
                const Vector3f diff = d.at(nx, ny) - d.at(x, y);
                const Vector4f want = g[3] == 1.0f ? Vector4f(diff[0], diff[1], diff[2], 1.0f) : Vector4f();
                EXPECT_EQ(g, want) << (dir ? "gv " : "gu ") << x << ", " << y;
            }
        }
    EXPECT_GT(fixed_count, 0);
}

class OffsetFieldTest : public SolverGLTest {
protected:
    // A solver and boundary program of side n and the scene's textures.
    void set_up(int n, const Field3& offset = slope) {
        ASSERT_TRUE(vcycle_.init(n));
        ASSERT_TRUE(OffsetField::init_input_program(program_, n));
        make_scene_textures(Scene{n, source_surface, offset}, source_, target_);
    }

    VCycle vcycle_;
    ProgramObject program_;
    TextureObject4f source_, target_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------------
// The boundary passes

// A counter-clockwise square through texel centres 4 and 10 of 16: its right side runs up, its top
// side runs left. In gu the upward side lands one texel to its left (the edge into the square), in
// gv the leftward side one texel below it; the other sides, and all of f, stay where they are.
TEST_F(OffsetFieldTest, TheGradientPassesShiftUpwardAndLeftwardSidesIntoTheLoop) {
    const int n = 16;
    set_up(n);
    const Polyline<Vector2f> s = square(centre(4, n), centre(10, n), n);
    ASSERT_TRUE(OffsetField::draw_boundary(vcycle_, program_, {&s}, source_, target_, false));
    const ReferenceFields in = read_level0(vcycle_);
    for (int k = 6; k <= 8; ++k) {
        // f: the four sides where they are.
        EXPECT_TRUE(fixed(in.f, 10, k) && fixed(in.f, 4, k) && fixed(in.f, k, 4) && fixed(in.f, k, 10)) << k;
        EXPECT_FALSE(fixed(in.f, 9, k) || fixed(in.f, k, 9)) << k;
        // gu: the upward right side at column 9, the downward left side at column 4, both
        // horizontal sides in their rows.
        EXPECT_TRUE(fixed(in.gu, 9, k)) << k;
        EXPECT_FALSE(fixed(in.gu, 10, k)) << k;
        EXPECT_TRUE(fixed(in.gu, 4, k)) << k;
        EXPECT_FALSE(fixed(in.gu, 3, k)) << k;
        EXPECT_TRUE(fixed(in.gu, k, 4) && fixed(in.gu, k, 10)) << k;
        // gv: the leftward top side at row 9, the rightward bottom side at row 4, both vertical
        // sides in their columns.
        EXPECT_TRUE(fixed(in.gv, k, 9)) << k;
        EXPECT_FALSE(fixed(in.gv, k, 10)) << k;
        EXPECT_TRUE(fixed(in.gv, k, 4)) << k;
        EXPECT_FALSE(fixed(in.gv, k, 3)) << k;
        EXPECT_TRUE(fixed(in.gv, 4, k) && fixed(in.gv, 10, k)) << k;
    }
    expect_drawn_values(in, OffsetTexels(source_, target_));
}

// Differences are taken between texels of the square: next to its right and top edges, where the
// position textures (which repeat) would wrap to the other side, the values are the edge texels'.
TEST_F(OffsetFieldTest, DifferencesAtTheSquaresEdgesStayInside) {
    const int n = 16;
    ASSERT_TRUE(vcycle_.init(n));
    ASSERT_TRUE(OffsetField::init_input_program(program_, n));
    // A cliff between the first and the last column and row: any wrapped look-up would show it.
    auto cliff = [](float u, float v) { return Vector3f(u < 0.1f ? 100.0f : u, v < 0.1f ? -100.0f : v, 0.0f); };
    make_position_texture(source_, n, cliff);
    make_position_texture(target_, n, [&](float u, float v) { return 2.0f * cliff(u, v) + Vector3f(0, 0, u); });
    const Polyline<Vector2f> corner = square(centre(8, n), centre(n - 1, n), n);
    ASSERT_TRUE(OffsetField::draw_boundary(vcycle_, program_, {&corner}, source_, target_, false));
    const ReferenceFields in = read_level0(vcycle_);
    EXPECT_TRUE(fixed(in.gu, n - 2, 12)) << "the right side, drawn into the last gu column";
    EXPECT_TRUE(fixed(in.gv, 12, n - 2)) << "the top side, drawn into the last gv row";
    expect_drawn_values(in, OffsetTexels(source_, target_));
}

// Where either texture does not cover a point, no value is written: a loop point off the target's
// footprint would otherwise read its empty texels as the origin.
TEST_F(OffsetFieldTest, WritesNoValueWhereEitherTextureDoesNotCover) {
    const int n = 32;
    ASSERT_TRUE(vcycle_.init(n));
    ASSERT_TRUE(OffsetField::init_input_program(program_, n));
    auto target_covers = [](float u, float) { return u < 0.5f; };
    auto source_covers = [](float, float v) { return v > 0.35f; };
    make_position_texture(source_, n, source_surface, source_covers);
    make_position_texture(target_, n, [](float u, float v) { return source_surface(u, v) + slope(u, v); },
                          target_covers);
    const Polyline<Vector2f> c = circle(Vector2f(0.5f, 0.5f), 0.3f, 128);
    ASSERT_TRUE(OffsetField::draw_boundary(vcycle_, program_, {&c}, source_, target_, false));
    const ReferenceFields in = read_level0(vcycle_);
    int written = 0;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const bool covered = target_covers(centre(x, n), 0) && source_covers(0, centre(y, n));
            if (fixed(in.f, x, y)) {
                ++written;
                EXPECT_TRUE(covered) << x << ", " << y;
            }
            if (x + 1 < n && fixed(in.gu, x, y)) {
                EXPECT_TRUE(covered && target_covers(centre(x + 1, n), 0)) << "gu " << x << ", " << y;
            }
            if (y + 1 < n && fixed(in.gv, x, y)) {
                EXPECT_TRUE(covered) << "gv " << x << ", " << y;
            }
        }
    EXPECT_GT(written, 10) << "the covered part of the loop is drawn";
    expect_drawn_values(in, OffsetTexels(source_, target_));
}

// Where a position texture jumps across a texel (another sheet of a folded map lies next to it), the
// difference there is no slope of the surface: no wanted difference is drawn across a step longer than
// the limit, every other one is, and the solved field stays within its boundary values, where the
// jumps' differences pushed it far past them.
TEST_F(OffsetFieldTest, DrawsNoDifferenceAcrossAJumpOfEitherTexture) {
    const int n = 64;
    ASSERT_TRUE(vcycle_.init(n));
    ASSERT_TRUE(OffsetField::init_input_program(program_, n));
    const float jump = 4.0f, limit = 0.5f;  // texel steps of the smooth parts are below 1 / n
    auto sheets = [&](float u, float v) { return source_surface(u, v) + Vector3f(0.0f, 0.0f, u < 0.5f ? 0.0f : jump); };
    auto target = [&](float u, float v) { return source_surface(u, v) + Vector3f(0.1f * u, 0.0f, 0.1f * v); };
    for (int jumping = 0; jumping < 2; ++jumping) {
        SCOPED_TRACE(jumping ? "the target jumps" : "the source jumps");
        make_position_texture(source_, n, jumping ? Field3(source_surface) : Field3(sheets));
        make_position_texture(target_, n, [&](float u, float v) {
            return jumping ? target(u, v) + sheets(u, v) - source_surface(u, v) : target(u, v);
        });
        const Polyline<Vector2f> c = circle(Vector2f(0.5f, 0.5f), 0.3f, 256);
        ASSERT_TRUE(OffsetField::draw_boundary(vcycle_, program_, {&c}, source_, target_, false, limit));
        const ReferenceFields in = read_level0(vcycle_);
        int across = 0, along = 0;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x + 1 < n; ++x) {
                const bool straddles = centre(x, n) < 0.5f && centre(x + 1, n) >= 0.5f;
                if (straddles && fixed(in.f, x, y)) {
                    ++across;
                    EXPECT_FALSE(fixed(in.gu, x, y)) << x << ", " << y;
                }
                along += !straddles && fixed(in.gu, x, y);
            }
        EXPECT_GT(across, 0) << "the loop crosses the jump";
        EXPECT_GT(along, n) << "elsewhere the differences are drawn";
        expect_drawn_values(in, OffsetTexels(source_, target_));

        ASSERT_TRUE(vcycle_.update(5, 1));
        ASSERT_TRUE(OffsetField::read_back(vcycle_));
        float lo = HUGE_VALF, hi = -HUGE_VALF, free_lo = HUGE_VALF, free_hi = -HUGE_VALF;
        for (const Vector4f& t : vcycle_.levels_[0].f().data_) {
            float& l = t[3] == 1.0f ? lo : free_lo;
            float& h = t[3] == 1.0f ? hi : free_hi;
            l = std::min(l, t[2]);
            h = std::max(h, t[2]);
        }
        const float margin = 0.05f * (hi - lo);
        EXPECT_GE(free_lo, lo - margin);
        EXPECT_LE(free_hi, hi + margin);
    }
}

// Without loops the three fields are cleared and the solve keeps them zero: nothing of an earlier
// solve or of the levels' start value survives.
TEST_F(OffsetFieldTest, WithoutLoopsTheFieldIsZero) {
    const int n = 16;
    set_up(n);
    const Polyline<Vector2f> c = circle(Vector2f(0.5f, 0.5f), 0.3f, 64);
    ASSERT_TRUE(OffsetField::draw_boundary(vcycle_, program_, {&c}, source_, target_, false));
    ASSERT_TRUE(vcycle_.update(5, 1));
    ASSERT_TRUE(OffsetField::draw_boundary(vcycle_, program_, {}, source_, target_, false));
    ASSERT_TRUE(vcycle_.update(5, 1));
    ASSERT_TRUE(OffsetField::read_back(vcycle_));
    VCycle::Level& level = vcycle_.levels_[0];
    for (const TextureObject4f* t : {&level.f(), &level.gu(), &level.gv()})
        for (const Vector4f& texel : t->data_) EXPECT_EQ(texel, Vector4f());
}

// ---------------------------------------------------------------------------------------------------
// The whole step

namespace {

std::string expected_dump(const TextureObject4f& t) {
    std::string s;
    char line[64];
    for (int y = 0; y < t.height_; ++y) {
        for (int x = 0; x < t.width_; ++x) {
            const Vector4f& v = t.texel(x, y);
            if (v[3] == 1.0f)
                std::snprintf(line, sizeof line, "%g %g\n", double(v[0]), double(v[0]));
            else
                std::snprintf(line, sizeof line, "%g 0\n", double(v[0]));
            s += line;
        }
        s += "\n";
    }
    return s;
}

}  // namespace

// A constant offset moves every painted vertex by exactly that offset (up to the bilinear look-up's
// rounding); unpainted vertices keep their pasted position and normal.
TEST_F(OffsetFieldTest, MovesThePaintedVerticesByTheOffset) {
    const int n = 64;
    const Vector3f offset(0.25f, -0.125f, 0.5f);
    set_up(n, [&](float, float) { return offset; });
    MeshSrc mesh;
    painted_grid(mesh, 12, source_surface);
    const Polyline<Vector2f> c = circle(Vector2f(0.5f, 0.5f), 0.3f, 128);
    OffsetField::Switches switches;
    ASSERT_TRUE(OffsetField::compute(vcycle_, program_, {&c}, source_, target_, mesh, switches, 5, 1));
    int painted = 0, kept = 0;
    for (MeshSrc::VertexHandle v : mesh.vertices()) {
        const auto& data = mesh.data(v);
        if (data.paint_value_ < 0.0f) {
            EXPECT_EQ(data.pasted_point_, Vector3f(-7, -7, -7));
            EXPECT_EQ(data.pasted_normal_, Vector3f(0, -1, 0));
            continue;
        }
        ++painted;
        const Vector3f want = data.gc_data.point_deformed_ + offset;
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(data.pasted_point_[k], want[k], 1e-6) << v.idx();
        EXPECT_NEAR(RAVLO::length(data.pasted_normal_), 1.0f, 1e-5);
        EXPECT_GT(data.pasted_normal_[2], 0.9f) << "the pasted surface faces up";
    }
    for (MeshSrc::FaceHandle f : mesh.faces()) kept += mesh.data(f).kept_;
    EXPECT_GT(painted, 20);
    EXPECT_GT(kept, 20);
    EXPECT_FALSE(vcycle_.fbo_.is_bound());
}

// With solution output on, the three dumps hold exactly what the solver left in level 0, in rows
// from v = 0 up, an empty line after each.
TEST_F(OffsetFieldTest, DumpsWhatTheSolverComputed) {
    const int n = 4;
    set_up(n);
    TempDir dir;
    MeshSrc mesh;
    const Polyline<Vector2f> c = circle(Vector2f(0.5f, 0.5f), 0.3f, 16);
    OffsetField::Switches switches;
    switches.solution_output = true;
    ASSERT_TRUE(OffsetField::compute(vcycle_, program_, {&c}, source_, target_, mesh, switches, 5, 1));
    VCycle::Level& level = vcycle_.levels_[0];
    const std::string f = read_file("gpu_f.txt"), gu = read_file("gpu_gu.txt"), gv = read_file("gpu_gv.txt");
    EXPECT_EQ(f, expected_dump(level.f()));
    EXPECT_EQ(gu, expected_dump(level.gu()));
    EXPECT_EQ(gv, expected_dump(level.gv()));
    EXPECT_EQ(std::count(f.begin(), f.end(), '\n'), 4 * 4 + 4);
    EXPECT_EQ(std::count(gu.begin(), gu.end(), '\n'), 4 * 3 + 4);
    EXPECT_EQ(std::count(gv.begin(), gv.end(), '\n'), 3 * 4 + 3);
    int fixed_lines = 0, free_lines = 0;
    for (const Vector4f& t : level.f().data_) (t[3] == 1.0f ? fixed_lines : free_lines)++;
    EXPECT_GT(fixed_lines, 0);
    EXPECT_GT(free_lines, 0);

    // A dump that cannot be written is skipped without a word; the others are written.
    std::filesystem::remove("gpu_f.txt");
    std::filesystem::remove("gpu_gv.txt");
    std::filesystem::remove("gpu_gu.txt");
    std::filesystem::create_directory("gpu_gu.txt");
    std::string out = captured_stdout([&] {
        EXPECT_TRUE(OffsetField::compute(vcycle_, program_, {&c}, source_, target_, mesh, switches, 5, 1));
    });
    EXPECT_EQ(out, "");
    EXPECT_EQ(read_file("gpu_f.txt"), expected_dump(level.f()));
    EXPECT_EQ(read_file("gpu_gv.txt"), expected_dump(level.gv()));
}

// The step fails, saying so, and leaves the mesh and the dumps alone when the solver or the
// boundary program is not set up or a pass cannot draw.
struct FailureCase {
    const char* name;
    void (*spoil)(VCycle&, ProgramObject&);
    const char* line;  // expected in the output
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class OffsetFieldFailure : public OffsetFieldTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(OffsetFieldFailure, LeavesTheMeshAndTheDumpsAlone) {
    const FailureCase& c = GetParam();
    set_up(16);
    c.spoil(vcycle_, program_);
    TempDir dir;
    MeshSrc mesh;
    painted_grid(mesh, 6, source_surface);
    const Polyline<Vector2f> circ = circle(Vector2f(0.5f, 0.5f), 0.3f, 64);
    OffsetField::Switches switches;
    switches.solution_output = true;
    bool ok = true;
    const std::string out = captured_stdout([&] {
        ok = OffsetField::compute(vcycle_, program_, {&circ}, source_, target_, mesh, switches, 5, 1);
    });
    EXPECT_FALSE(ok);
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
    for (MeshSrc::VertexHandle v : mesh.vertices()) EXPECT_EQ(mesh.data(v).pasted_point_, Vector3f(-7, -7, -7));
    EXPECT_FALSE(file_exists("gpu_f.txt"));
    EXPECT_FALSE(vcycle_.fbo_.is_bound());
    glGetError();
}

INSTANTIATE_TEST_SUITE_P(
    Spoilt, OffsetFieldFailure,
    ::testing::Values(
        FailureCase{"solver_not_set_up", [](VCycle& v, ProgramObject&) { v.init(1); },
                    "the multigrid solver is not set up"},
        FailureCase{"program_not_built", [](VCycle&, ProgramObject& p) { p.deinit(); },
                    "the boundary-value program is not set up"},
        FailureCase{"level_zero_lost_a_texture", [](VCycle& v, ProgramObject&) { v.levels_[0].gu().deinit(); },
                    "Framebuffer ERROR"},
        FailureCase{"coarse_level_lost_a_texture", [](VCycle& v, ProgramObject&) { v.levels_[1].f_[1].deinit(); },
                    "Framebuffer ERROR"}),
    [](const ::testing::TestParamInfo<FailureCase>& i) { return std::string(i.param.name); });

// A boundary program that lacks one of its uniforms is not built, and is refused by the step.
TEST_F(OffsetFieldTest, ABoundaryProgramWithoutItsUniformsIsRefused) {
    set_up(16);
    TempDir dir;
    std::filesystem::create_directory("shaders");
    write_file(OffsetField::input_shader,
               "#version 150 compatibility\nuniform sampler2D u_texture_src, u_texture_tgt;\nuniform float u_spacing;\n"
               "uniform int u_mode;\nvoid main() { gl_FragColor = texture2D(u_texture_src, gl_FragCoord.xy * u_spacing)"
               " + texture2D(u_texture_tgt, vec2(0.5)) * float(u_mode); }\n");
    bool ok = true;
    const std::string err = captured_stderr([&] { ok = OffsetField::init_input_program(program_, 16); });
    EXPECT_FALSE(ok);
    EXPECT_NE(err.find("no such uniform named u_dbg_test_membrane"), std::string::npos) << err;
    const Polyline<Vector2f> c = circle(Vector2f(0.5f, 0.5f), 0.3f, 64);
    captured_stderr([&] { EXPECT_FALSE(OffsetField::draw_boundary(vcycle_, program_, {&c}, source_, target_, false)); });
}
