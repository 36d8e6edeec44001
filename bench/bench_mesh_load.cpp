// Loading the large dragon scan as a source, side by side with its baselines:
//   SourceLoadWithoutGraph vs BareReadMesh      (OpenMesh's read_mesh of the same file; goal 1.5x)
//   ComputeNeighbor        vs KnnQueriesAlone   (the same exact k-nearest queries on ANN; goal 1.3x)
//   SourceMemory: resident and heap bytes per vertex of a loaded source with all records and its
//   graph (goal: under 300 in total).
// Needs data/meshes/dragon_vrip.ply (tools/fetch-data.sh).

#include "mesh/MeshSrc.h"
#include "mesh/MeshFile.h"

#include "bench/QuietStdout.h"

#include <ANN/ANN.h>
#include "mesh/OpenMeshHeaders.h"
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::string DRAGON = std::string(MORVANE_SOURCE_DIR) + "/data/meshes/dragon_vrip.ply";

bool have_dragon(benchmark::State& state) {
    if (std::filesystem::exists(DRAGON)) return true;
    state.SkipWithError("data/meshes/dragon_vrip.ply missing: run tools/fetch-data.sh");
    return false;
}

// A bare mesh: no records, no normals (zero-built vector types, as the program's meshes use).
struct BareTraits : public OpenMesh::DefaultTraits {
    typedef RAVLO::Vector3f Point;
    typedef RAVLO::Vector3f Normal;
    typedef RAVLO::Vector2f TexCoord2D;
    typedef RAVLO::Vector3f TexCoord3D;
};

void BareReadMesh(benchmark::State& state) {
    if (!have_dragon(state)) return;
    quiet_openmesh_log();
    for (auto _ : state) {
        OpenMesh::TriMesh_ArrayKernelT<BareTraits> mesh;
        benchmark::DoNotOptimize(OpenMesh::IO::read_mesh(mesh, DRAGON));
    }
}

void SourceLoadWithoutGraph(benchmark::State& state) {
    if (!have_dragon(state)) return;
    for (auto _ : state) {
        MeshSrc mesh;
        QuietStdout quiet;
        benchmark::DoNotOptimize(mesh.load(DRAGON, 0));
    }
}

const MeshSrc& loaded_dragon() {
    static std::unique_ptr<MeshSrc> mesh;
    if (!mesh) {
        mesh.reset(new MeshSrc);
        QuietStdout quiet;
        mesh->load(DRAGON, 0);
    }
    return *mesh;
}

void ComputeNeighbor(benchmark::State& state) {
    if (!have_dragon(state)) return;
    MeshSrc mesh = loaded_dragon();
    for (auto _ : state) {
        QuietStdout quiet;
        mesh.compute_neighbor(MeshSrc::DEFAULT_KNN);
    }
}

// The tree build and one exact (knn + 1)-nearest query per vertex, straight on ANN with reused
// result arrays: the search work the graph cannot avoid.
void KnnQueriesAlone(benchmark::State& state) {
    if (!have_dragon(state)) return;
    const MeshSrc& mesh = loaded_dragon();
    const int n = static_cast<int>(mesh.n_vertices());
    const int k = MeshSrc::DEFAULT_KNN + 1;
    std::vector<RAVLO::Vector3d> pts;
    for (auto v : mesh.vertices()) pts.push_back(RAVLO::Vector3d(mesh.point(v)));
    std::vector<double*> ptrs(n);
    for (int i = 0; i < n; ++i) ptrs[i] = pts[i].data();
    std::vector<int> idx(k);
    std::vector<double> dist(k);
    for (auto _ : state) {
        ANNkd_tree tree(ptrs.data(), n, 3, 1, ANN_KD_SUGGEST);
        long long sum = 0;
        for (int v = 0; v < n; ++v) {
            tree.annkSearch(ptrs[v], k, idx.data(), dist.data(), 0.0);
            sum += idx[k - 1];
        }
        benchmark::DoNotOptimize(sum);
    }
    annClose();
}

// Bytes handed out by malloc, large mapped blocks included.
double heap_bytes() {
    const struct mallinfo2 mi = mallinfo2();
    return static_cast<double>(mi.uordblks) + static_cast<double>(mi.hblkhd);
}

long resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * 4096;
}

void SourceMemory(benchmark::State& state) {
    if (!have_dragon(state)) return;
    for (auto _ : state) {
        malloc_trim(0);
        const long rss0 = resident_bytes();
        const double heap0 = heap_bytes();
        MeshSrc mesh;
        {
            QuietStdout quiet;
            mesh.load(DRAGON);
        }
        malloc_trim(0);
        const double n = static_cast<double>(mesh.n_vertices());
        state.counters["rss_bytes_per_vertex"] = (resident_bytes() - rss0) / n;
        state.counters["heap_bytes_per_vertex"] = (heap_bytes() - heap0) / n;
        double graph = 0;
        for (auto v : mesh.vertices()) graph += mesh.data(v).neighbors_.size() * sizeof(int) + 16;
        state.counters["graph_bytes_per_vertex"] = graph / n;
        state.counters["vertex_record_bytes"] = sizeof(MeshSrc::VertexData);
        state.counters["edge_record_bytes"] = sizeof(MeshSrc::EdgeData);
        state.counters["face_record_bytes"] = sizeof(MeshSrc::FaceData);
        state.counters["records_bytes_per_vertex"] =
            (sizeof(MeshSrc::VertexData) * n + sizeof(MeshSrc::EdgeData) * mesh.n_edges() +
             sizeof(MeshSrc::FaceData) * mesh.n_faces()) / n;
    }
}

}  // namespace

BENCHMARK(BareReadMesh)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SourceLoadWithoutGraph)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(KnnQueriesAlone)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ComputeNeighbor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SourceMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
