// Cost of the painting pipeline's CPU steps on patches of two sizes (twice the patch should cost at
// most 2.2 times as much): the stitch, and beside it the paint boundary loops and the
// region-of-interest search that run before it in every painting update.
//
// Patches: identical flat grid patches of about 25k and 50k vertices as source and target, a painted
// disk of radius 0.3 over the parameter square, textures of 256 texels a side. Run:
//   build/bench/bench_stitch

#include <benchmark/benchmark.h>

#include "tests/support/PaintFixture.h"

#include "paint/RoiCorrection.h"

#include <map>
#include <memory>

namespace {

using namespace paint_fixture;

// Range 0: patch vertices (grid quads a side chosen to match).
Scene& scene(int vertices) {
    static std::map<int, std::unique_ptr<Scene>> scenes;
    auto& s = scenes[vertices];
    if (s) return *s;
    s.reset(new Scene);
    int cells = 1;
    while ((cells + 1) * (cells + 1) < vertices) ++cells;
    s->source_grid.cells = s->target_grid.cells = cells;
    s->build(disk(V2(0.5f, 0.5f), 0.3f), 256);
    if (!s->run()) std::abort();
    // Reversed faces across the paint boundary, as a fold-over there would leave them.
    for (int f : s->src.patch_.faces_) {
        V2 c;
        for (auto v : s->src.fv_range(MeshSrc::FaceHandle(f))) c += s->src.data(v).uv_ / 3.0f;
        s->src.data(MeshSrc::FaceHandle(f)).reversed_ = std::fabs(RAVLO::length(c - V2(0.5f, 0.5f)) - 0.3f) < 0.01f;
    }
    return *s;
}

void add_counts(benchmark::State& state, const Scene& s) {
    state.counters["patch_vertices"] = double(s.src.patch_.vertices_.size());
    state.counters["stitch_vertices"] = double(s.stitch.n_vertices());
    state.counters["per_patch_vertex"] =
        benchmark::Counter(double(s.src.patch_.vertices_.size()),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Stitch(benchmark::State& state) {
    Scene& s = scene(int(state.range(0)));
    const StitchInput in = s.input();
    for (auto _ : state)
        if (!stitch_patches(s.src, s.tgt, s.stitch, in)) state.SkipWithError("stitch failed");
    add_counts(state, s);
}

void BM_PaintBoundary(benchmark::State& state) {
    Scene& s = scene(int(state.range(0)));
    for (auto _ : state) extract_paint_boundary(s.src, s.tgt, s.paint, s.loops);
    add_counts(state, s);
}

void BM_RoiSearch(benchmark::State& state) {
    Scene& s = scene(int(state.range(0)));
    for (auto _ : state) {
        const RoiCorrection r = find_roi_correction(s.src, s.paint, PaintStroke::paint);
        benchmark::DoNotOptimize(r.faces_.data());
    }
    add_counts(state, s);
}

BENCHMARK(BM_Stitch)->Arg(25000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintBoundary)->Arg(25000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoiSearch)->Arg(25000)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
