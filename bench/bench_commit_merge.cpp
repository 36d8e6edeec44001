// Cost of the commit's merge with the 437k-vertex dragon as target, against building the same mesh
// with OpenMesh's add_vertex and add_face alone (goal: within 2x).
//
// The edit is laid out on the dragon itself, so the committed mesh is the dragon again and every face
// fits: a patch of about 25k vertices grown face by face from one face; its inner layers are the kept
// source faces (the source is a second copy of the dragon), the next layer is the stitch, the target
// keeps everything outside the removed layers. Needs data/meshes/dragon_vrip.ply (tools/fetch-data.sh).
// Run:
//   build/bench/bench_commit_merge

#include <benchmark/benchmark.h>

#include "bench/QuietStdout.h"

#include "mesh/CommitMerge.h"
#include "mesh/MeshFile.h"
#include "mesh/MeshSrc.h"
#include "mesh/MeshTgt.h"
#include "mesh/StitchMesh.h"

#include <array>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Edit {
    MeshSrc src;
    MeshTgt tgt;
    StitchMesh stitch;
    // The committed mesh as plain arrays, for the baseline.
    std::vector<RAVLO::Vector3f> points;
    std::vector<std::array<int, 3>> faces;
};

const int PATCH_VERTICES = 25000;

// Face layers grown breadth-first from face 0 until the patch holds PATCH_VERTICES vertices:
// layers [0, L - 1) kept source, layer L - 1 the stitch, [0, L) removed from the target.
std::unique_ptr<Edit> lay_out(const std::string& path) {
    std::unique_ptr<Edit> e(new Edit);
    if (!read_mesh_file(e->tgt, path) || !read_mesh_file(e->src, path)) return nullptr;
    e->tgt.request_face_normals();
    e->tgt.update_face_normals();

    std::vector<int> layer(e->tgt.n_faces(), -1);
    std::vector<char> vertex_in(e->tgt.n_vertices(), 0);
    std::vector<int> front(1, 0), next;
    layer[0] = 0;
    int vertices = 0, layers = 0;
    while (!front.empty() && vertices < PATCH_VERTICES) {
        next.clear();
        for (int f : front)
            for (auto v : e->tgt.fv_range(MeshTgt::FaceHandle(f)))
                if (!vertex_in[v.idx()]) {
                    vertex_in[v.idx()] = 1;
                    ++vertices;
                }
        for (int f : front)
            for (auto g : e->tgt.ff_range(MeshTgt::FaceHandle(f)))
                if (layer[g.idx()] < 0) {
                    layer[g.idx()] = layers + 1;
                    next.push_back(g.idx());
                }
        front.swap(next);
        ++layers;
    }
    const int stitch_layer = layers - 1;

    // Source: kept faces are the inner layers; stitch vertices stand for every corner of the stitch layer.
    std::vector<int> stitch_of(e->tgt.n_vertices(), -1);
    for (auto f : e->tgt.faces()) {
        if (layer[f.idx()] != stitch_layer) continue;
        for (auto v : e->tgt.fv_range(f))
            if (stitch_of[v.idx()] < 0) {
                stitch_of[v.idx()] = static_cast<int>(e->stitch.n_vertices());
                e->stitch.add_vertex(e->tgt.point(v));
            }
    }
    for (auto f : e->tgt.faces()) {
        if (layer[f.idx()] != stitch_layer) continue;
        std::vector<StitchMesh::VertexHandle> c;
        for (auto v : e->tgt.fv_range(f)) c.push_back(StitchMesh::VertexHandle(stitch_of[v.idx()]));
        e->stitch.add_face(c);
    }
    std::vector<char> listed(e->src.n_vertices(), 0);
    for (auto f : e->src.faces()) {
        const int l = layer[f.idx()];
        if (l < 0 || l >= layers) continue;
        e->src.data(f).in_patch_ = true;
        e->src.data(f).kept_ = l < stitch_layer;
        e->src.patch_.faces_.push_back(f.idx());
        e->tgt.data(MeshTgt::FaceHandle(f.idx())).in_patch_ = true;
        e->tgt.data(MeshTgt::FaceHandle(f.idx())).kept_ = false;
        for (auto v : e->src.fv_range(f))
            if (!listed[v.idx()]) {
                listed[v.idx()] = 1;
                e->src.patch_.vertices_.push_back(v.idx());
            }
    }
    for (auto v : e->src.vertices()) {
        e->src.data(v).pasted_point_ = e->src.point(v);
        e->src.data(v).stitch_index_ = stitch_of[v.idx()];
        e->tgt.data(MeshTgt::VertexHandle(v.idx())).stitch_index_ = stitch_of[v.idx()];
    }

    MeshTgt out;
    CommitMergeCounts counts;
    if (!merge_commit(e->src, e->tgt, e->stitch, out, &counts) || counts.refused_ || counts.missing_corner_ ||
        out.n_faces() != e->tgt.n_faces())
        return nullptr;
    for (auto v : out.vertices()) e->points.push_back(out.point(v));
    for (auto f : out.faces()) {
        std::array<int, 3> c;
        int k = 0;
        for (auto v : out.fv_range(f)) c[k++] = v.idx();
        e->faces.push_back(c);
    }
    return e;
}

Edit* edit() {
    static std::unique_ptr<Edit> e;
    static bool tried = false;
    if (!tried) {
        tried = true;
        QuietStdout quiet;
        e = lay_out(std::string(MORVANE_SOURCE_DIR) + "/data/meshes/dragon_vrip.ply");
    }
    return e.get();
}

void add_counts(benchmark::State& state, const Edit& e) {
    state.counters["vertices"] = double(e.points.size());
    state.counters["faces"] = double(e.faces.size());
    state.counters["stitch_faces"] = double(e.stitch.n_faces());
}

// The edit, or null with the benchmark marked skipped.
Edit* edit_or_skip(benchmark::State& state) {
    Edit* e = edit();
    if (!e) state.SkipWithError("no dragon (tools/fetch-data.sh) or the layout did not merge");
    return e;
}

void BM_MergeCommit(benchmark::State& state) {
    Edit* e = edit_or_skip(state);
    if (!e) return;
    for (auto _ : state) {
        MeshTgt out;
        if (!merge_commit(e->src, e->tgt, e->stitch, out)) state.SkipWithError("merge failed");
        benchmark::DoNotOptimize(out.n_faces());
    }
    add_counts(state, *e);
}

// The same mesh from ready arrays: add_vertex and add_face into a reserved MeshTgt, nothing else.
void BM_OpenMeshBuildAlone(benchmark::State& state) {
    Edit* e = edit_or_skip(state);
    if (!e) return;
    for (auto _ : state) {
        MeshTgt out;
        out.reserve(e->points.size(), e->points.size() + e->faces.size(), e->faces.size());
        for (const auto& p : e->points) out.add_vertex(p);
        for (const auto& f : e->faces)
            out.add_face(MeshTgt::VertexHandle(f[0]), MeshTgt::VertexHandle(f[1]), MeshTgt::VertexHandle(f[2]));
        benchmark::DoNotOptimize(out.n_faces());
    }
    add_counts(state, *e);
}

BENCHMARK(BM_MergeCommit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenMeshBuildAlone)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
