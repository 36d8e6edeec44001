// Loading the large dragon scan as a source, side by side with its baselines:
//   SourceLoad             every source load as the program runs it: the load with the neighbour
//                          graph over expmap_knn (6) neighbours, against
//                          BareReadMesh plus KnnQueriesAlone (what reading and the search cannot avoid)
//   TargetLoad             the target's load of the same file (no graph)
//   SourceLoadWithoutGraph vs BareReadMesh      (OpenMesh's read_mesh of the same file; goal 2x)
//                          vs RecordsReadMesh   (read_mesh into a mesh with the source's element
//                                                records and normals: the floor of this design; goal 1.3x)
//   The steps of the load alone, to show where the rest goes: CheckFile (the checks on the bytes),
//   CheckedRead (read_mesh_file: checks, read through the importer, finiteness), NormalizeAndNormals,
//   HandOver (the fresh mesh into the kept one); CopyInstead and DestroyLoaded for comparison.
//   ComputeNeighbor        vs KnnQueriesAlone   (the same exact k-nearest queries on ANN; goal 1.3x)
//   SourceMemory: resident and heap bytes per vertex of a loaded source with all records and its
//   graph (goal: under 300 in total).
// Needs data/meshes/dragon_vrip.ply (tools/fetch-data.sh).

#include "mesh/MeshFile.h"
#include "mesh/MeshSrc.h"
#include "mesh/MeshTgt.h"

#include "bench/HeapBytes.h"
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

const MeshSrc& loaded_dragon() {
    static std::unique_ptr<MeshSrc> mesh;
    if (!mesh) {
        mesh.reset(new MeshSrc);
        QuietStdout quiet;
        mesh->load(DRAGON, 0);
    }
    return *mesh;
}

// A bare mesh: no records, no normals (zero-built vector types, as the program's meshes use).
struct BareTraits : public OpenMesh::DefaultTraits {
    typedef RAVLO::Vector3f Point;
    typedef RAVLO::Vector3f Normal;
    typedef RAVLO::Vector2f TexCoord2D;
    typedef RAVLO::Vector3f TexCoord3D;
};

// OpenMesh's read_mesh into a plain kernel over Traits: BareTraits for the bare read, the source's
// traits for the same element records (no checks, no normals, no hand-over).
template <class Traits>
void ReadMesh(benchmark::State& state) {
    if (!have_dragon(state)) return;
    quiet_openmesh_log();
    for (auto _ : state) {
        OpenMesh::TriMesh_ArrayKernelT<Traits> mesh;
        benchmark::DoNotOptimize(OpenMesh::IO::read_mesh(mesh, DRAGON));
    }
}
void BareReadMesh(benchmark::State& state) { ReadMesh<BareTraits>(state); }
void RecordsReadMesh(benchmark::State& state) { ReadMesh<MeshSrcTraits>(state); }

void CheckFile(benchmark::State& state) {
    if (!have_dragon(state)) return;
    for (auto _ : state) benchmark::DoNotOptimize(check_mesh_file(DRAGON));
}

void CheckedRead(benchmark::State& state) {
    if (!have_dragon(state)) return;
    for (auto _ : state) {
        MeshSrc mesh;
        benchmark::DoNotOptimize(read_mesh_file(mesh, DRAGON));
    }
}

void NormalizeAndNormals(benchmark::State& state) {
    if (!have_dragon(state)) return;
    MeshSrc read;
    read_mesh_file(read, DRAGON);
    for (auto _ : state) {
        state.PauseTiming();
        MeshSrc mesh = read;
        state.ResumeTiming();
        mesh.frame_ = normalize_mesh(mesh);
        mesh.request_face_normals();
        mesh.request_vertex_normals();
        mesh.update_face_normals();
        mesh.update_vertex_normals();
        benchmark::DoNotOptimize(mesh.frame_);
    }
}

// The fresh mesh handed over to the kept one: a blank mesh's members and properties, then the
// elements (the kept mesh here is empty, as in SourceLoadWithoutGraph).
void HandOver(benchmark::State& state) {
    if (!have_dragon(state)) return;
    MeshSrc read;
    read_mesh_file(read, DRAGON);
    read.request_face_normals();
    read.request_vertex_normals();
    for (auto _ : state) {
        state.PauseTiming();
        MeshSrc fresh = read, dest;
        state.ResumeTiming();
        MeshSrc blank;
        blank.request_face_normals();
        blank.request_vertex_normals();
        dest = blank;
        if (!dest.take_elements(fresh)) state.SkipWithError("the layouts differ: the load copies");
        benchmark::DoNotOptimize(dest.n_vertices());
        // dest and fresh are destroyed in the timing, as the meshes of the loads are.
    }
}

// What the hand-over saves: the copy of the fresh mesh into the kept one (the earlier load), and
// what both pay: destroying a loaded mesh.
void CopyInstead(benchmark::State& state) {
    if (!have_dragon(state)) return;
    const MeshSrc& read = loaded_dragon();
    for (auto _ : state) {
        MeshSrc dest;
        dest = read;
        benchmark::DoNotOptimize(dest.n_vertices());
    }
}

void DestroyLoaded(benchmark::State& state) {
    if (!have_dragon(state)) return;
    const MeshSrc& read = loaded_dragon();
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<MeshSrc> mesh(new MeshSrc(read));
        state.ResumeTiming();
        mesh.reset();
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

// Every source load as Core::load runs it: with the neighbour graph.
void SourceLoad(benchmark::State& state) {
    if (!have_dragon(state)) return;
    for (auto _ : state) {
        MeshSrc mesh;
        QuietStdout quiet;
        benchmark::DoNotOptimize(mesh.load(DRAGON, MeshSrc::DEFAULT_KNN));
    }
}

void TargetLoad(benchmark::State& state) {
    if (!have_dragon(state)) return;
    for (auto _ : state) {
        MeshTgt mesh;
        QuietStdout quiet;
        benchmark::DoNotOptimize(mesh.load(DRAGON));
    }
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
BENCHMARK(RecordsReadMesh)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SourceLoad)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(TargetLoad)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SourceLoadWithoutGraph)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(CheckFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(CheckedRead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(NormalizeAndNormals)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(HandOver)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(CopyInstead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(DestroyLoaded)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(KnnQueriesAlone)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ComputeNeighbor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SourceMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
