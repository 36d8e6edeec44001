// The source exponential map on a patch of about 100k vertices of the Stanford dragon, against a
// plain Dijkstra over the same graph and patch; and the lasso patch and its normals on that patch,
// step by step (the inverse-distance step costs interior x loop distance evaluations by design).
//
// Needs data/meshes/dragon_vrip.ply (tools/fetch-data.sh). The patch is what a lasso covering a
// ball about a seed vertex gives: the faces edge-connected to the seed's face with a corner inside
// the ball, the radius chosen for about 100k patch vertices.

#include "mesh/LassoPatch.h"
#include "mesh/MeshSrc.h"
#include "mesh/PatchNormals.h"

#include "bench/QuietStdout.h"
#include "tests/support/BallLasso.h"

#include <benchmark/benchmark.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <queue>
#include <string>
#include <utility>
#include <vector>

namespace {

typedef MeshSrc::VertexHandle VH;

struct Dragon {
    MeshSrc mesh;
    bool ok = false;
    int seed = 0;
    float radius = 0.0f;
    std::vector<int> interior;

    LassoSample ball() const { return ball_lasso(mesh, mesh.point(VH(seed)), radius); }
    int seed_face() const { return first_face_of(mesh, seed); }

    Dragon() {
        QuietStdout quiet;
        const std::string path = std::string(MORVANE_SOURCE_DIR) + "/data/meshes/dragon_vrip.ply";
        if (!mesh.load(path, 6)) return;
        // A seed on the dragon's flank, where the ball grows smoothly past 100k vertices.
        seed = static_cast<int>(mesh.n_vertices() / 13);
        radius = ball_radius_for_patch_size(mesh, seed, 100000);
        ok = calc_lasso_patch(mesh, seed_face(), ball()) && interp_patch_normals(mesh);
        interior = patch_interior_vertices(mesh);
        mesh.seed_vertex_ = seed;
    }
};

Dragon& dragon() {
    static Dragon d;
    return d;
}

bool ready(benchmark::State& state) {
    if (dragon().ok) return true;
    state.SkipWithError("data/meshes/dragon_vrip.ply missing or unusable: run tools/fetch-data.sh");
    return false;
}

void patch_counters(benchmark::State& state) {
    const Dragon& d = dragon();
    state.counters["patch_vertices"] = static_cast<double>(d.mesh.patch_.vertices_.size());
    state.counters["loop"] = static_cast<double>(d.mesh.patch_.boundary_.size());
    state.counters["interior"] = static_cast<double>(d.interior.size());
}

void BM_ExpMap(benchmark::State& state) {
    if (!ready(state)) return;
    MeshSrc& mesh = dragon().mesh;
    QuietStdout quiet;
    for (auto _ : state) {
        mesh.axis_ = RAVLO::Vector3f(1, 0, 0);
        benchmark::DoNotOptimize(mesh.compute_expmap(0.2f, 3));
    }
    patch_counters(state);
}
BENCHMARK(BM_ExpMap)->Unit(benchmark::kMillisecond);

// Baseline: shortest graph distances from the seed over the same graph, restricted to the patch,
// with the same lazily pruned queue; distances only.
void BM_PlainDijkstra(benchmark::State& state) {
    if (!ready(state)) return;
    const MeshSrc& mesh = dragon().mesh;
    const int seed = dragon().seed;
    std::vector<float> dist(mesh.n_vertices(), FLT_MAX);
    std::vector<char> done(mesh.n_vertices(), 0);
    for (auto _ : state) {
        for (int v : mesh.patch_.vertices_) dist[v] = FLT_MAX, done[v] = 0;
        std::priority_queue<std::pair<float, int>> queue;
        dist[seed] = 0.0f;
        queue.push(std::make_pair(-0.0f, seed));
        while (!queue.empty()) {
            const int v = queue.top().second;
            queue.pop();
            if (done[v]) continue;
            done[v] = 1;
            const RAVLO::Vector3f pv = mesh.point(VH(v));
            for (int u : mesh.data(VH(v)).neighbors_) {
                if (done[u] || !mesh.data(VH(u)).paramed_) continue;
                const float d = dist[v] + std::sqrt((mesh.point(VH(u)) - pv).sqrnorm());
                if (d < dist[u]) {
                    dist[u] = d;
                    queue.push(std::make_pair(-d, u));
                }
            }
        }
        benchmark::DoNotOptimize(dist.data());
    }
    patch_counters(state);
}
BENCHMARK(BM_PlainDijkstra)->Unit(benchmark::kMillisecond);

// The parts of the map after the front: reversed faces and the kd-tree.
void BM_ExpMapReversedFaces(benchmark::State& state) {
    if (!ready(state)) return;
    MeshSrc& mesh = dragon().mesh;
    for (auto _ : state) mesh.mark_reversed_faces(0.2f, 3);
}
BENCHMARK(BM_ExpMapReversedFaces)->Unit(benchmark::kMillisecond);

void BM_ExpMapKdTree(benchmark::State& state) {
    if (!ready(state)) return;
    MeshSrc& mesh = dragon().mesh;
    for (auto _ : state) {
        mesh.patch_.kdtree_.clear();
        for (int v : mesh.patch_.vertices_) mesh.patch_.kdtree_.points_.push_back(RAVLO::Vector2d(mesh.data(VH(v)).uv_));
        mesh.patch_.kdtree_.build();
    }
}
BENCHMARK(BM_ExpMapKdTree)->Unit(benchmark::kMillisecond);

// The lasso patch: clear marks (whole mesh), flood, lists, loop.
void BM_LassoPatch(benchmark::State& state) {
    if (!ready(state)) return;
    Dragon& d = dragon();
    QuietStdout quiet;
    for (auto _ : state) benchmark::DoNotOptimize(calc_lasso_patch(d.mesh, d.seed_face(), d.ball()));
    patch_counters(state);
}
BENCHMARK(BM_LassoPatch)->Unit(benchmark::kMillisecond);

void BM_LassoPatchBoundaryWalk(benchmark::State& state) {
    if (!ready(state)) return;
    MeshSrc& mesh = dragon().mesh;
    for (auto _ : state) benchmark::DoNotOptimize(walk_source_boundary(mesh));
}
BENCHMARK(BM_LassoPatchBoundaryWalk)->Unit(benchmark::kMillisecond);

// Every border loop of the patch (the normals and the map's outer-loop choice walk them all).
void BM_PatchBorderLoops(benchmark::State& state) {
    if (!ready(state)) return;
    const MeshSrc& mesh = dragon().mesh;
    std::vector<std::vector<int>> loops;
    for (auto _ : state) benchmark::DoNotOptimize(patch_border_loops(mesh, mesh.patch_, loops));
    std::size_t border = 0;
    for (const auto& l : loops) border += l.size();
    state.counters["loops"] = static_cast<double>(loops.size());
    state.counters["border_vertices"] = static_cast<double>(border);
}
BENCHMARK(BM_PatchBorderLoops)->Unit(benchmark::kMillisecond);

void BM_InterpNormals(benchmark::State& state) {
    if (!ready(state)) return;
    MeshSrc& mesh = dragon().mesh;
    for (auto _ : state) benchmark::DoNotOptimize(interp_patch_normals(mesh));
    patch_counters(state);
}
BENCHMARK(BM_InterpNormals)->Unit(benchmark::kMillisecond);

void BM_InterpNormalsLoopPasses(benchmark::State& state) {
    if (!ready(state)) return;
    MeshSrc& mesh = dragon().mesh;
    for (auto _ : state) smooth_loop_normals(mesh, {mesh.patch_.boundary_}, 10);
}
BENCHMARK(BM_InterpNormalsLoopPasses)->Unit(benchmark::kMillisecond);

void BM_InterpNormalsInverseDistance(benchmark::State& state) {
    if (!ready(state)) return;
    MeshSrc& mesh = dragon().mesh;
    const std::vector<int>& interior = dragon().interior;
    for (auto _ : state) idw_interior_normals(mesh, interior, mesh.patch_.boundary_);
    patch_counters(state);
    state.counters["pairs_per_second"] = benchmark::Counter(
        static_cast<double>(interior.size()) * mesh.patch_.boundary_.size(), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_InterpNormalsInverseDistance)->Unit(benchmark::kMillisecond);

void BM_InterpNormalsGraphPasses(benchmark::State& state) {
    if (!ready(state)) return;
    MeshSrc& mesh = dragon().mesh;
    const std::vector<int>& interior = dragon().interior;
    for (auto _ : state) smooth_normals_over_graph(mesh, interior, 2);
}
BENCHMARK(BM_InterpNormalsGraphPasses)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
