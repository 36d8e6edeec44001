// The offset field on the software rasterizer: one multigrid solve at paramspace_rez 256 and 512
// (passes per solve, milliseconds per pass), the three read-backs, and, on the same grid with the
// same fixed values, what the same solve costs without the fragment programs:
//   CpuDirectSolve         CHOLMOD analyses, factorises and solves the three systems at once;
//   CpuDirectFactorise     the factorisation alone, which a direct solver's user pays when the
//                          painted set changes (a stroke), and
//   CpuDirectSolveFactored the solves alone with that factorisation kept, which is all a placement
//                          that moves the boundary values over the same painted set needs;
//   CpuVCycle              the very passes of the multigrid cycle on one CPU thread (bench/CpuVCycle.h),
//                          with the largest difference of its f from the fragment programs' beside it.
// Then the whole offset-field step at 256 (boundary passes, solve, read-backs, pasted positions of a
// 10,000-vertex patch), to compare with the solve alone, and the solve's cost for 1 to 4 cycles per
// level.
//
// Boundary values: a circle of radius 0.3 about the centre, with a bump of the offset on it, with
// derivatives. Needs an X display with GLX (run it under Xvfb: DISPLAY=:N build/bench/bench_offset_field).
// Every GPU figure waits for the GPU (glFinish).

#include <benchmark/benchmark.h>

#include <RAVLO/CholmodMatrix.h>
#include <RAVLO/GLUtil.h>

#include <chrono>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "app/Window.h"
#include "bench/CpuVCycle.h"
#include "bench/QuietStdout.h"
#include "mesh/MeshSrc.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/OffsetFixture.h"

using namespace RAVLO;
using namespace offset_fixture;

namespace {

Vector3f source_surface(float u, float v) { return Vector3f(u, v, 0.25f * u * v); }
Vector3f bump(float u, float v) {
    const float du = u - 0.8f, dv = v - 0.5f;
    const float b = 0.2f * std::exp(-(du * du + dv * dv) / 0.01f);
    return Vector3f(0.05f + b, -b, 0.1f * u + b);
}

// The solver, the boundary program and the scene of one side, set up once.
struct Scene {
    VCycle vcycle;
    ProgramObject program;
    TextureObject4f source, target;
    Polyline<Vector2f> loop;
    ReferenceFields input;  // level 0 as the boundary passes leave it
    bool ok = false;

    explicit Scene(int rez) {
        QuietStdout quiet;
        use_source_shaders();
        ok = vcycle.init(rez) && OffsetField::init_input_program(program, rez);
        make_scene_textures(offset_fixture::Scene{rez, source_surface, bump}, source, target);
        loop = circle(Vector2f(0.5f, 0.5f), 0.3f, 512);
        ok = ok && draw();
        input = read_level0(vcycle);
    }
    bool draw() { return OffsetField::draw_boundary(vcycle, program, {&loop}, source, target, false); }
};

Scene* scene(benchmark::State& state, int rez) {
    static std::map<int, std::unique_ptr<Scene>> scenes;
    std::string why;
    if (!GLTestContext::ready(&why)) {
        state.SkipWithError(("no GL context: " + why).c_str());
        return nullptr;
    }
    g_window_id = GLTestContext::window();
    std::unique_ptr<Scene>& s = scenes[rez];
    if (!s) s.reset(new Scene(rez));
    if (!s->ok) {
        state.SkipWithError("the solver could not be set up");
        return nullptr;
    }
    return s.get();
}

// Solves with the settings, each waited for; counts the passes and their mean wall time.
void solve_loop(benchmark::State& state, Scene& s, int smoothing, int cycles) {
    s.vcycle.set_without_derivatives(false);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!s.vcycle.update(smoothing, cycles)) state.SkipWithError("solve failed");
        glFinish();
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const double passes = double(VCycle::passes_per_update(s.vcycle.levels_.size(), smoothing, cycles));
    state.counters["passes"] = passes;
    state.counters["ms_per_pass"] = ms / (passes * double(state.iterations()));
}

// One solve with the defaults (5 sweeps, one cycle), from the same boundary values each time.
void BM_GpuSolve(benchmark::State& state) {
    Scene* s = scene(state, int(state.range(0)));
    if (s) solve_loop(state, *s, 5, 1);
}
BENCHMARK(BM_GpuSolve)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);

// Level 0's f, gu and gv back into their CPU copies.
void BM_ReadBack(benchmark::State& state) {
    Scene* s = scene(state, int(state.range(0)));
    if (!s) return;
    for (auto _ : state)
        if (!OffsetField::read_back(s->vcycle)) state.SkipWithError("read-back failed");
    const double n = double(state.range(0));
    state.SetBytesProcessed(int64_t(state.iterations() * 16.0 * (n * n + 2.0 * n * (n - 1.0))));
}
BENCHMARK(BM_ReadBack)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);

// The same discrete system (gu, gv, then f) solved directly; the baseline of BM_GpuSolve.
void BM_CpuDirectSolve(benchmark::State& state) {
    Scene* s = scene(state, int(state.range(0)));
    if (!s) return;
    const ReferenceSolver solver = state.range(1) ? ReferenceSolver::cholmod_supernodal : ReferenceSolver::cholmod_simplicial;
    state.SetLabel(state.range(1) ? "CHOLMOD supernodal" : "CHOLMOD simplicial");
    start_cholmod_common();
    for (auto _ : state) {
        const ReferenceSolution r = reference_solve(s->input, false, solver);
        if (!r.ok) state.SkipWithError("direct solve failed");
        benchmark::DoNotOptimize(r.f.data());
    }
    finish_cholmod_common();
}
// CHOLMOD's default (supernodal) is shown once: with the reference BLAS it is the slower one, and its
// OpenMP teams spin while the machine is busy.
BENCHMARK(BM_CpuDirectSolve)->Args({256, 0})->Args({256, 1})->Args({512, 0})->Unit(benchmark::kMillisecond);

// The systems of BM_CpuDirectSolve factorised (CHOLMOD simplicial), the cost of a changed painted set.
void BM_CpuDirectFactorise(benchmark::State& state) {
    Scene* s = scene(state, int(state.range(0)));
    if (!s) return;
    start_cholmod_common();
    for (auto _ : state) {
        ReferenceFactorisation factors;
        if (!factors.factorise(s->input)) state.SkipWithError("a factorisation failed");
    }
    finish_cholmod_common();
}
BENCHMARK(BM_CpuDirectFactorise)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);

// The solves alone with the factorisation kept: an update over the same painted set.
void BM_CpuDirectSolveFactored(benchmark::State& state) {
    Scene* s = scene(state, int(state.range(0)));
    if (!s) return;
    start_cholmod_common();
    {
        ReferenceFactorisation factors;
        if (!factors.factorise(s->input)) state.SkipWithError("a factorisation failed");
        for (auto _ : state) {
            const ReferenceSolution r = factors.solve(s->input, false);
            if (!r.ok) state.SkipWithError("a solve failed");
            benchmark::DoNotOptimize(r.f.data());
        }
    }
    finish_cholmod_common();
}
BENCHMARK(BM_CpuDirectSolveFactored)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);

// The same passes as BM_GpuSolve (5 sweeps, one cycle) on one CPU thread, from the same level 0.
void BM_CpuVCycle(benchmark::State& state) {
    const int rez = int(state.range(0));
    Scene* s = scene(state, rez);
    if (!s) return;
    CpuVCycle cpu(rez);
    for (auto _ : state) {
        cpu.load(s->input);
        cpu.update(5, 1);
        benchmark::DoNotOptimize(cpu.levels_[0].f.t.data());
    }
    // The fragment programs' solve from the same boundary values, texel by texel.
    s->vcycle.set_without_derivatives(false);
    if (!s->draw() || !s->vcycle.update(5, 1)) {
        state.SkipWithError("the solve on the rasterizer failed");
        return;
    }
    const ReferenceFields gpu = read_level0(s->vcycle);
    double largest = 0.0;
    for (int y = 0; y < rez; ++y)
        for (int x = 0; x < rez; ++x)
            for (int k = 0; k < 4; ++k)
                largest = std::max(largest, double(std::fabs(gpu.f.at(x, y)[k] - cpu.levels_[0].f.at(x, y)[k])));
    state.counters["f_largest_difference_from_gpu"] = largest;
    state.counters["passes"] = double(VCycle::passes_per_update(cpu.levels_.size(), 5, 1));
}
BENCHMARK(BM_CpuVCycle)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);

// The whole step over a 100 x 100 grid patch painted inside the loop.
void BM_WholeStep(benchmark::State& state) {
    const int rez = int(state.range(0));
    Scene* s = scene(state, rez);
    if (!s) return;
    MeshSrc mesh;
    painted_grid(mesh, 99, source_surface);
    OffsetField::Switches switches;
    for (auto _ : state)
        if (!OffsetField::compute(s->vcycle, s->program, {&s->loop}, s->source, s->target, mesh, switches, 5, 1))
            state.SkipWithError("step failed");
    state.counters["vertices"] = double(mesh.n_vertices());
}
BENCHMARK(BM_WholeStep)->Arg(256)->Unit(benchmark::kMillisecond);

// Cycles per level 1 to 4 (1: V-cycle, 2: W-cycle): the passes grow like the cycles to the power of
// the levels. One solve each.
void BM_GpuSolveCycles(benchmark::State& state) {
    Scene* s = scene(state, 256);
    if (s) solve_loop(state, *s, 5, int(state.range(0)));
}
BENCHMARK(BM_GpuSolveCycles)->DenseRange(1, 4)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
