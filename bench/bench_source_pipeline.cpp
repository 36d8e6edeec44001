// The source mode's pipeline, step by step, on lasso patches of about 25k and 50k vertices of the
// Stanford bunny split once 1-to-4 at its edge midpoints (151k vertices; bunny00 itself has 38k, and
// ball-shaped patches of the dragon scan that large wrap around its thin parts), and the Green
// coordinates of such a patch in its cage. The 50k / 25k time ratio of each step tells how it
// scales; a step linear in the patch gives about 2. The Green-coordinate step also reports its cost
// per coordinate (a patch vertex with a cage vertex or face).
//
// Needs data/meshes/bunny00.off (tools/fetch-data.sh). The lasso is a ball about a seed vertex:
// a corner inside the ball samples 0.25 (one disk), outside 0; no window is needed. The window-bound
// coverage rendering is left out.

#include "cage/CageGenMesh.h"
#include "cage/GCMesh.h"
#include "mesh/LassoPatch.h"
#include "mesh/MeshSrc.h"
#include "mesh/PatchNormals.h"

#include "bench/QuietStdout.h"
#include "bench/SplitFaces.h"
#include "tests/support/BallLasso.h"

#include <RAVLO/CholmodMatrix.h>

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace {

typedef MeshSrc::VertexHandle VH;

enum Step { CALC_PATCH, INTERP_NORMAL, COMPUTE_EXPMAP, MAKE_GCMESH, GC_COORD };

class Pipeline {
public:
    MeshSrc mesh;
    CageGenMesh cage;
    GCMesh gc;
    bool loaded = false;
    int seed = 0;

    static Pipeline& instance() {
        static Pipeline p;
        return p;
    }

    // Leaves the patch of about `vertices` vertices with every step before `step` done; the name of
    // the step that failed on the patch, or null.
    const char* prepare(int vertices, Step step) {
        QuietStdout quiet;
        if (!calc_lasso_patch(mesh, seed_face(), ball(radius_for(vertices)))) return "calc_patch";
        mesh.seed_vertex_ = seed;
        if (step > INTERP_NORMAL && !interp_patch_normals(mesh)) return "interp_normal";
        if (step > COMPUTE_EXPMAP && !run_expmap()) return "compute_expmap";
        if (step > MAKE_GCMESH) {
            if (!cage.make_original(mesh, gc, CageGenMesh::Settings())) return "make_gcmesh";
            gc.init_original();
        }
        return nullptr;
    }

    bool run_expmap() {
        mesh.axis_ = RAVLO::Vector3f(1.0f, 0.0f, 0.0f);
        return mesh.compute_expmap(0.2f, 3);  // the settings' defaults
    }

    LassoSample ball(float radius) const { return ball_lasso(mesh, mesh.point(VH(seed)), radius); }
    int seed_face() const { return first_face_of(mesh, seed); }

    // The ball radius for a patch of about `vertices` vertices, found once per size.
    float radius_for(int vertices) {
        auto found = radius_.find(vertices);
        if (found != radius_.end()) return found->second;
        return radius_[vertices] = ball_radius_for_patch_size(mesh, seed, static_cast<std::size_t>(vertices));
    }

private:
    std::map<int, float> radius_;  // ball radius per wanted patch size

    Pipeline() {
        QuietStdout quiet;
        RAVLO::start_cholmod_common();
        // No graph yet: the split mesh gets its own.
        loaded = mesh.load(std::string(MORVANE_SOURCE_DIR) + "/data/meshes/bunny00.off", 0);
        if (!loaded) return;
        split_faces(mesh);
        mesh.compute_neighbor(MeshSrc::DEFAULT_KNN);
        seed = static_cast<int>(mesh.n_vertices() / 5);  // on the back, where both balls map fully
    }
};

bool ready(benchmark::State& state, Step step) {
    Pipeline& p = Pipeline::instance();
    if (!p.loaded) {
        state.SkipWithError("data/meshes/bunny00.off missing or unusable: run tools/fetch-data.sh");
        return false;
    }
    if (const char* failed = p.prepare(static_cast<int>(state.range(0)), step)) {
        state.SkipWithError((std::string("an earlier step failed on the patch: ") + failed).c_str());
        return false;
    }
    state.counters["patch_vertices"] = static_cast<double>(p.mesh.patch_.vertices_.size());
    return true;
}

void BM_CalcPatch(benchmark::State& state) {
    if (!ready(state, CALC_PATCH)) return;
    Pipeline& p = Pipeline::instance();
    const LassoSample lasso = p.ball(p.radius_for(static_cast<int>(state.range(0))));
    const int face = p.seed_face();
    QuietStdout quiet;
    for (auto _ : state) benchmark::DoNotOptimize(calc_lasso_patch(p.mesh, face, lasso));
}

void BM_InterpNormal(benchmark::State& state) {
    if (!ready(state, INTERP_NORMAL)) return;
    Pipeline& p = Pipeline::instance();
    for (auto _ : state) benchmark::DoNotOptimize(interp_patch_normals(p.mesh));
    state.counters["loop"] = static_cast<double>(p.mesh.patch_.boundary_.size());
}

void BM_ComputeExpmap(benchmark::State& state) {
    if (!ready(state, COMPUTE_EXPMAP)) return;
    Pipeline& p = Pipeline::instance();
    QuietStdout quiet;
    for (auto _ : state) benchmark::DoNotOptimize(p.run_expmap());
}

void BM_MakeGcmesh(benchmark::State& state) {
    if (!ready(state, MAKE_GCMESH)) return;
    Pipeline& p = Pipeline::instance();
    QuietStdout quiet;
    bool ok = true;
    for (auto _ : state) ok = p.cage.make_original(p.mesh, p.gc, CageGenMesh::Settings()) && ok;
    if (!ok) state.SkipWithError("the cage fit failed");
    state.counters["cage_vertices"] = static_cast<double>(p.gc.n_vertices());
}

void BM_ComputeGcCoord(benchmark::State& state) {
    if (!ready(state, GC_COORD)) return;
    Pipeline& p = Pipeline::instance();
    QuietStdout quiet;
    for (auto _ : state) p.mesh.compute_gc_coord(p.gc);
    const double elements = static_cast<double>(p.gc.n_vertices() + p.gc.n_faces());
    const double coordinates = static_cast<double>(p.mesh.patch_.vertices_.size()) * elements;
    state.counters["cage_elements"] = elements;
    // Seconds per coordinate: one per (vertex, cage vertex or face), as bench_green_coordinates counts them.
    state.counters["per_coordinate"] =
        benchmark::Counter(coordinates, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void sizes(benchmark::internal::Benchmark* b) { b->Arg(25000)->Arg(50000)->Unit(benchmark::kMillisecond); }

BENCHMARK(BM_CalcPatch)->Apply(sizes);
BENCHMARK(BM_InterpNormal)->Apply(sizes);
BENCHMARK(BM_ComputeExpmap)->Apply(sizes);
BENCHMARK(BM_MakeGcmesh)->Apply(sizes);
BENCHMARK(BM_ComputeGcCoord)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
