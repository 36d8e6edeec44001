// The cage outline (the cage's first step) on long patch borders, each against a lasso's border of
// 8,000 points as the map of a dense scan gives it (jagged_8000) in the same run: combs of 440 and
// 1,760 teeth whose gaps are far narrower than the outline's margin (1,763 and 7,043 points), a star
// of 200 spikes at a cage edge of 0.02 (400 points, 5,000 outline points to begin with), and the
// comb of 2,500 teeth slanted to both axes (10,003 points), whose search runs out of its bounded
// work and is refused. One iteration is one decision of the step as a lasso's release makes it.
// Counters: border points, outline points (0 when refused).
//
//   build/bench/bench_cage_outline

#include "bench/QuietStdout.h"
#include "tests/support/PatchFixture.h"

#include "cage/CageGenMesh.h"
#include "mesh/MeshSrc.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void BM_Outline(benchmark::State& state, const std::vector<RAVLO::Vector2f>& border, float edge_length) {
    MeshSrc mesh;
    patch_fixture::make_loop_patch(mesh, border);
    CageGenMesh cage;
    bool ok = false;
    {
        QuietStdout quiet;
        for (auto _ : state) ok = cage.original_step1_compute_boundary(mesh, edge_length);
    }
    state.counters["border"] = static_cast<double>(border.size());
    state.counters["outline"] = ok ? static_cast<double>(cage.polyline_.points_.size()) : 0.0;
}

const double PI = 3.14159265358979323846;

BENCHMARK_CAPTURE(BM_Outline, jagged_8000, patch_fixture::jagged_polygon(8000), 0.3f)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Outline, comb_1763, patch_fixture::comb_polygon(440), 0.3f)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Outline, comb_7043, patch_fixture::comb_polygon(1760), 0.3f)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Outline, star_400_edge_0_02, patch_fixture::star_polygon(200, 0.2, 0.45), 0.02f)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Outline, slanted_comb_10003,
                  patch_fixture::turned_polygon(patch_fixture::comb_polygon(2500), PI / 4), 0.3f)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
