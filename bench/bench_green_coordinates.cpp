// Cost of the source side of the cage: the Green coordinates of a patch (per pair of patch vertex and
// cage face) against a bare loop over the same closed-form face terms, the deformed evaluation
// against a dense multiply-add over the same coordinates, and the five cage steps on patches of two
// sizes (linear in the patch: compare the per-vertex figures).
//
// Patches: sphere caps of about 25k and 50k vertices built in code. Run:
//   build/bench/bench_green_coordinates

#include <benchmark/benchmark.h>

#include "bench/QuietStdout.h"
#include "tests/support/PatchFixture.h"

#include "cage/CageGenMesh.h"
#include "cage/GCMesh.h"
#include "mesh/MeshSrc.h"

#include <RAVLO/CholmodMatrix.h>

#include <iostream>
#include <map>
#include <memory>
#include <vector>

namespace {

struct Scene {
    MeshSrc mesh;
    CageGenMesh cage;
    GCMesh gc;
    CageGenMesh::Settings settings;
};

// A sphere cap of about `vertices` vertices, caged with the given cage edge length, its
// coordinates computed and the cage deformed by a rotation, so every benchmark starts from data.
Scene& scene(int vertices, float edge_length) {
    static std::map<std::pair<int, float>, std::unique_ptr<Scene>> scenes;
    auto& s = scenes[{vertices, edge_length}];
    if (s) return *s;
    if (!RAVLO::cholmod_common_started()) RAVLO::start_cholmod_common();
    QuietStdout quiet;
    s.reset(new Scene);
    s->settings.edge_length_average = edge_length;
    patch_fixture::DiskOptions o;
    o.shape = patch_fixture::Shape::SPHERE_CAP;
    o.boundary_points = 400;
    o.max_area = 0.5 / vertices;
    o.offset = RAVLO::Vector3f(0.3f, 0.2f, 0.1f);
    patch_fixture::make_disk_patch(s->mesh, o);
    if (!s->cage.make_original(s->mesh, s->gc, s->settings)) std::abort();
    s->gc.init_original();
    s->mesh.compute_gc_coord(s->gc);
    RAVLO::Vector3f axis(0.0f, 1.0f, 1.0f);
    const RAVLO::Matrix3f R = RAVLO::rotation_matrix(axis, 0.5f);
    for (auto v : s->gc.vertices()) s->gc.data(v).position_deformed_ = R * s->gc.data(v).position_original_;
    s->gc.init_deformed();
    return *s;
}

void add_counts(benchmark::State& state, const Scene& s) {
    state.counters["patch_vertices"] = double(s.mesh.patch_.vertices_.size());
    state.counters["cage_faces"] = double(s.gc.n_faces());
}

double pairs(const Scene& s) { return double(s.mesh.patch_.vertices_.size()) * double(s.gc.n_faces()); }

// Range 0: patch vertices; range 1: cage edge length in thousandths.
void BM_ComputeGcCoord(benchmark::State& state) {
    Scene& s = scene(int(state.range(0)), state.range(1) / 1000.0f);
    QuietStdout quiet;
    for (auto _ : state) s.mesh.compute_gc_coord(s.gc);
    add_counts(state, s);
    state.counters["per_pair"] = benchmark::Counter(pairs(s), benchmark::Counter::kIsIterationInvariantRate |
                                                                   benchmark::Counter::kInvert);
}

// The same closed-form terms for the same pairs, summed into one number: no coordinate vectors, no
// completion.
void BM_ClosedFormTermsOnly(benchmark::State& state) {
    Scene& s = scene(int(state.range(0)), state.range(1) / 1000.0f);
    std::vector<RAVLO::Vector3d> points;
    for (int v : s.mesh.patch_.vertices_) points.push_back(RAVLO::Vector3d(s.mesh.point(MeshSrc::VertexHandle(v))));
    for (auto _ : state) {
        double acc = 0.0;
        for (const RAVLO::Vector3d& eta : points)
            for (const GreenFace& g : s.gc.green_faces_) {
                double phi[3], psi, dist;
                g.terms(eta, phi, psi, dist);
                acc += phi[0] + phi[1] + phi[2] + psi + dist;
            }
        benchmark::DoNotOptimize(acc);
    }
    add_counts(state, s);
    state.counters["per_pair"] = benchmark::Counter(pairs(s), benchmark::Counter::kIsIterationInvariantRate |
                                                                   benchmark::Counter::kInvert);
}

double coordinate_count(const Scene& s) {
    return double(s.mesh.patch_.vertices_.size()) * double(s.gc.n_vertices() + s.gc.n_faces());
}

// The patch vertices' coordinates, in patch order.
std::vector<GCData*> patch_coordinates(Scene& s) {
    std::vector<GCData*> data;
    for (int v : s.mesh.patch_.vertices_) data.push_back(&s.mesh.data(MeshSrc::VertexHandle(v)).gc_data);
    return data;
}

void BM_Deform(benchmark::State& state) {
    Scene& s = scene(int(state.range(0)), state.range(1) / 1000.0f);
    const std::vector<GCData*> data = patch_coordinates(s);
    for (auto _ : state)
        for (GCData* d : data) s.gc.deform(*d);
    add_counts(state, s);
    state.counters["per_coordinate"] = benchmark::Counter(
        coordinate_count(s), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A dense multiply-add of the same coordinates with one vector per cage vertex and face.
void BM_DenseMultiplyAdd(benchmark::State& state) {
    Scene& s = scene(int(state.range(0)), state.range(1) / 1000.0f);
    std::vector<RAVLO::Vector3f> vectors_v, vectors_n;
    for (auto v : s.gc.vertices()) vectors_v.push_back(s.gc.data(v).position_deformed_);
    for (auto f : s.gc.faces()) vectors_n.push_back(s.gc.data(f).stretch_ * s.gc.data(f).normal_deformed_);
    const std::vector<GCData*> data = patch_coordinates(s);
    std::vector<RAVLO::Vector3f> out(data.size());
    for (auto _ : state) {
        for (std::size_t k = 0; k < data.size(); ++k) {
            RAVLO::Vector3f p;
            const GCData& d = *data[k];
            for (std::size_t i = 0; i < vectors_v.size(); ++i) p += d.coord_v_[i] * vectors_v[i];
            for (std::size_t j = 0; j < vectors_n.size(); ++j) p += d.coord_n_[j] * vectors_n[j];
            out[k] = p;
        }
        benchmark::DoNotOptimize(out.data());
    }
    add_counts(state, s);
    state.counters["per_coordinate"] = benchmark::Counter(
        coordinate_count(s), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Steps 1 to 5 of the cage, rebuilt over the same patch each time.
void BM_CageSteps(benchmark::State& state) {
    Scene& s = scene(int(state.range(0)), state.range(1) / 1000.0f);
    QuietStdout quiet;
    CageGenMesh cage;
    GCMesh gc;
    for (auto _ : state)
        if (!cage.make_original(s.mesh, gc, s.settings)) state.SkipWithError("cage failed");
    add_counts(state, s);
    state.counters["per_patch_vertex"] =
        benchmark::Counter(double(s.mesh.patch_.vertices_.size()),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

const std::vector<std::vector<int64_t>> SIZES = {{25000, 50000}, {300}};

BENCHMARK(BM_ComputeGcCoord)->Args({25000, 300})->Args({25000, 100})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClosedFormTermsOnly)->Args({25000, 300})->Args({25000, 100})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Deform)->Args({25000, 300})->Args({25000, 100})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DenseMultiplyAdd)->Args({25000, 300})->Args({25000, 100})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CageSteps)->ArgsProduct(SIZES)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
