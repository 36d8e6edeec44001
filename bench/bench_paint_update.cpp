// The painting mode on the software rasterizer at paramspace_rez 256: one painting update (the
// correction, the loops, the offset field, the stitch: what the display runs after a stroke) for
// patches of about 25k and 50k vertices, with each step's share as counters (twice the patch should
// cost at most 2.2 times as much), and one paint motion (pick, disk, read-back of the paint texture
// alone, cursor copy and circle).
//
// Patches: identical flat grid patches as source and target (tests/support/PaintFixture.h), a disk of
// radius 0.3 painted at the centre, the faces along its rim reversed as a fold-over there would leave
// them, so the correction has a region to fill. The real Core and painting mode run in a temporary
// working directory whose config.xml sets paramspace_rez 256. Needs an X display with GLX:
//   DISPLAY=:N build/bench/bench_paint_update
// Every GPU figure waits for the GPU (glFinish).

#include <benchmark/benchmark.h>

#include <RAVLO/GLUtil.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>

#include "app/Config.h"
#include "app/Core.h"
#include "app/Window.h"
#include "bench/QuietStdout.h"
#include "cage/StateParamTgt.h"
#include "paint/StatePaint.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/PaintFixture.h"
#include "tests/support/TempDir.h"

using namespace paint_fixture;

namespace {

const int REZ = 256;
const int WINDOW_W = 800, WINDOW_H = 400;

// The one Core of the run, its GL resources set up against the hidden test window; false without a
// display.
bool core_ready(benchmark::State& state) {
    static bool built = false, ok = false;
    if (built) return ok;
    built = true;
    std::string why;
    if (!GLTestContext::ready(&why)) {
        state.SkipWithError(("no GL context: " + why).c_str());
        return false;
    }
    static TempDir dir;  // the working directory from now on
    write_file(dir.file("config.xml"), "<config paramspace_rez=\"" + std::to_string(REZ) + "\" />\n");
    std::filesystem::create_directory_symlink(std::string(MORVANE_SOURCE_DIR) + "/shaders", dir.file("shaders"));
    g_window_id = GLTestContext::window();
    QuietStdout quiet;
    core->init_gl_resources();
    core->drawer_.resize(WINDOW_W, WINDOW_H);
    ok = Config::paramspace_rez == REZ && StatePaint::instance().vcycle_.ready();
    if (!ok) state.SkipWithError("the painting mode could not be set up");
    return ok;
}

// Both patches at about `vertices` vertices, rendered into Core's textures, the painting mode current
// with nothing painted.
bool prepare(benchmark::State& state, int vertices) {
    static int prepared = 0;
    if (!core_ready(state)) return false;
    if (prepared == vertices) return true;
    prepared = vertices;
    QuietStdout quiet;
    Grid g;
    g.cells = 1;
    while ((g.cells + 1) * (g.cells + 1) < vertices) ++g.cells;
    MeshSrc& src = core->meshSrc_;
    make_source(src, g);
    make_target(core->meshTgt_, g);
    for (int f : src.patch_.faces_) {
        V2 c;
        for (auto v : src.fv_range(MeshSrc::FaceHandle(f))) c += src.data(v).uv_ / 3.0f;
        src.data(MeshSrc::FaceHandle(f)).reversed_ = std::fabs(RAVLO::length(c - V2(0.5f, 0.5f)) - 0.3f) < 0.01f;
    }
    core->drawer_.mark_meshes_changed();
    if (!StateParamTgt::instance().step3_render_paramed()) {
        state.SkipWithError("the position textures could not be rendered");
        return false;
    }
    StatePaint& mode = StatePaint::instance();
    mode.reset();
    core->state_ = &mode;
    return true;
}

// The disk of a fresh stroke, pending.
void paint_disk(StatePaint& mode) {
    mode.reset();
    mode.radius_ = 0.3f;
    mode.mode_ = StatePaint::MODE_PAINT;
    mode.render_paint(V2(0.5f, 0.5f));
    mode.mode_ = StatePaint::MODE_IDLE;
    mode.dirty_ = true;
    mode.pending_stroke_ = PaintStroke::paint;
}

double now_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// range(0): patch vertices. The four steps as the update runs them, each timed to its end on the GPU.
void BM_PaintUpdate(benchmark::State& state) {
    if (!prepare(state, int(state.range(0)))) return;
    StatePaint& mode = StatePaint::instance();
    double step_ms[4] = {0, 0, 0, 0};
    bool ok = true;
    QuietStdout quiet;
    for (auto _ : state) {
        state.PauseTiming();
        paint_disk(mode);
        glFinish();
        state.ResumeTiming();
        bool (StatePaint::*steps[4])() = {&StatePaint::modify_paint, &StatePaint::extract_paintBoundary,
                                         &StatePaint::compute_offset, &StatePaint::stitch};
        for (int i = 0; i < 4 && ok; ++i) {
            const double t0 = now_ms();
            ok = (mode.*steps[i])();
            glFinish();
            step_ms[i] += now_ms() - t0;
        }
    }
    if (!ok) state.SkipWithError("a painting step failed");
    const double total = step_ms[0] + step_ms[1] + step_ms[2] + step_ms[3];
    const char* names[4] = {"modify_paint_%", "extract_paintBoundary_%", "compute_offset_%", "stitch_%"};
    for (int i = 0; i < 4; ++i) state.counters[names[i]] = total > 0.0 ? 100.0 * step_ms[i] / total : 0.0;
    state.counters["patch_vertices"] = double(core->meshSrc_.patch_.vertices_.size());
    state.counters["loops"] = double(mode.paintBoundary_.size());
    state.counters["stitch_vertices"] = double(core->stitchMesh_.n_vertices());
}

// One motion with the button held over the target view's centre: pick, disk, the paint texture read
// back (its texels as bytes_read), the cursor copied and its circle drawn.
void BM_PaintMotion(benchmark::State& state) {
    if (!prepare(state, int(state.range(0)))) return;
    StatePaint& mode = StatePaint::instance();
    QuietStdout quiet;
    mode.reset();
    mode.radius_ = 0.1f;
    mode.mode_ = StatePaint::MODE_PAINT;
    const int x = WINDOW_W * 3 / 4, y = WINDOW_H / 2;
    mode.mouse_move(x, y, false, false);  // the first pick draws the picking buffers
    if (!mode.dirty_) state.SkipWithError("the motion missed the target patch");
    for (auto _ : state) {
        mode.mouse_move(x, y, false, false);
        glFinish();
    }
    mode.mode_ = StatePaint::MODE_IDLE;
    const RAVLO::TextureObject3f& paint = core->texturePaint_;
    state.counters["bytes_read"] = double(paint.data_.size() * sizeof(paint.data_[0]));
}

}  // namespace

BENCHMARK(BM_PaintUpdate)->Arg(25000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintMotion)->Arg(25000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
