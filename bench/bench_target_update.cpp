// One update of the target mode (target map, deformed cage fit, the patch evaluated in the deformed
// cage and checked to lie on the target), beside the same update without the check, with source patches of about 25k and 50k vertices placed on the Stanford dragon (437k
// vertices), against the same update on a copy of the dragon cropped to the region the patch covers.
// The update's work should grow with the patch, not with the mesh: whole / cropped near 1 at either
// size, 50k / 25k near 2. Twice the patch on both sides: the source patch's map always fills the
// parameter square, so the larger patch gets a smaller target scale (target_scale), where the target
// patch (target_patch) grows as much as the source patch did. The evaluation alone is measured against a dense multiply-add over the same
// coordinates (every patch vertex's sum over the cage's vertices and faces).
//
// Needs data/meshes/bunny00.off and data/meshes/dragon_vrip.ply (tools/fetch-data.sh). The source is
// the bunny split 1-to-4 (151k vertices), lassoed with a ball and parameterized and caged as the
// source mode does; its coverage of the parameter square is rasterized on the CPU at 256 texels a
// side. The pick is on the dragon's flank at the default target scale.

#include "cage/CageGenMesh.h"
#include "cage/GCMesh.h"
#include "cage/TargetPlacement.h"
#include "mesh/LassoPatch.h"
#include "mesh/MeshSrc.h"
#include "mesh/MeshTgt.h"
#include "mesh/PatchNormals.h"

#include "bench/QuietStdout.h"
#include "bench/SplitFaces.h"
#include "tests/support/BallLasso.h"
#include "tests/support/CoverageFixture.h"

#include <RAVLO/CholmodMatrix.h>
#include <RAVLO/TextureObjectCPU.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

const int COVERAGE_REZ = 256;
const int SMALL_PATCH = 25000;  // source patch vertices at the default target scale

class Scene {
public:
    MeshSrc src;
    CageGenMesh cage;
    GCMesh gc;
    MeshTgt dragon, cropped;
    RAVLO::TextureObject4f coverage;
    bool loaded = false;
    int size = 0;              // source patch size prepared, 0 none
    int small_target_patch = 0;  // the target patch of the smaller source patch, once prepared
    const char* failed = nullptr;  // the preparation step that failed

    static Scene& instance() {
        static Scene s;
        return s;
    }

    // The source patch of about `vertices` vertices with its cage and coordinates, its coverage, the
    // target scale and pick on the dragon, and the cropped dragon with the same pick.
    void prepare(int vertices) {
        if (size == vertices) return;
        size = vertices;
        failed = nullptr;
        QuietStdout quiet;
        const int seed = static_cast<int>(src.n_vertices() / 5);
        const float radius = ball_radius_for_patch_size(src, seed, static_cast<std::size_t>(vertices));
        src.seed_vertex_ = seed;
        src.axis_ = RAVLO::Vector3f(1.0f, 0.0f, 0.0f);
        if (!calc_lasso_patch(src, first_face_of(src, seed), ball_lasso(src, src.point(MeshSrc::VertexHandle(seed)), radius)) ||
            !interp_patch_normals(src) || !src.compute_expmap(0.2f, 3)) {
            failed = "the source map";
            return;
        }
        if (!cage.make_original(src, gc, CageGenMesh::Settings())) {
            failed = "the source cage";
            return;
        }
        gc.init_original();
        src.compute_gc_coord(gc);
        coverage_fixture::fill_patch(coverage, COVERAGE_REZ, src);

        // A pick on the dragon's flank: at the default scale with the smaller patch a region of about
        // 20k vertices, which the map covers without running round the body; a larger patch at the
        // scale where the target patch grows as much as the source patch.
        MeshTgt& t = dragon;
        t.seed_face_ = t.vf_range(MeshTgt::VertexHandle(static_cast<int>(t.n_vertices() / 13))).begin()->idx();
        t.seed_bary_ = RAVLO::Vector3f(1.0f, 1.0f, 1.0f) / 3.0f;
        t.uv_scale_ = 2.5f;
        if (!update(t)) {
            failed = "the update on the whole dragon";
            return;
        }
        // The patch does not grow steadily with the scale (the map stops at folds of the scan), so
        // the scales are tried in steps and the closest patch taken; the goal is the smaller source
        // patch's target patch grown as the source patch grew (this patch's own at the default
        // scale, when the smaller one was not prepared).
        if (vertices == SMALL_PATCH) small_target_patch = int(t.patch_.vertices_.size());
        const double own = small_target_patch > 0 ? double(small_target_patch) : double(t.patch_.vertices_.size());
        const double wanted = own * double(vertices) / double(SMALL_PATCH);
        float best = t.uv_scale_;
        double best_miss = std::fabs(double(t.patch_.vertices_.size()) - wanted);
        for (float scale = 2.49f; vertices != SMALL_PATCH && scale > 1.3f; scale -= 0.01f) {
            t.uv_scale_ = scale;
            if (!update(t)) continue;
            const double miss = std::fabs(double(t.patch_.vertices_.size()) - wanted);
            if (miss < best_miss) best_miss = miss, best = scale;
        }
        t.uv_scale_ = best;
        if (!update(t)) {
            failed = "the update on the whole dragon at the larger patch's scale";
            return;
        }
        crop();
        if (!update(cropped)) failed = "the update on the cropped dragon";
    }

    // Target map, deformed fit, evaluation and the check that the patch lies on the target: what the
    // target mode's update does.
    bool update(MeshTgt& t) {
        t.axis_ = RAVLO::Vector3f(1.0f, 0.0f, 0.0f);
        return t.compute_expmap(coverage) && place_on_target(src, t, cage, gc, CageGenMesh::Settings());
    }
    // The same without the check, as the update ran before it: the baseline.
    bool update_unchecked(MeshTgt& t) {
        t.axis_ = RAVLO::Vector3f(1.0f, 0.0f, 0.0f);
        if (!t.compute_expmap(coverage) || !cage.make_deformed(src, t, gc, CageGenMesh::Settings())) return false;
        gc.init_deformed();
        src.compute_gc_deform(gc);
        return true;
    }

private:
    Scene() {
        QuietStdout quiet;
        RAVLO::start_cholmod_common();
        const std::string dir = std::string(MORVANE_SOURCE_DIR) + "/data/meshes/";
        if (!src.load(dir + "bunny00.off", 0) || !dragon.load(dir + "dragon_vrip.ply")) return;
        split_faces(src);
        src.compute_neighbor(MeshSrc::DEFAULT_KNN);
        loaded = true;
    }

    // The dragon's faces with a corner within two rings of the target patch, with the dragon's
    // normals, and the pick moved along.
    void crop() {
        std::vector<char> keep(dragon.n_vertices(), 0);
        for (int v : dragon.patch_.vertices_) keep[v] = 1;
        for (int ring = 0; ring < 2; ++ring) {
            std::vector<char> next = keep;
            for (auto v : dragon.vertices())
                if (keep[v.idx()])
                    for (auto u : dragon.vv_range(v)) next[u.idx()] = 1;
            keep.swap(next);
        }
        cropped = MeshTgt();
        cropped.request_face_normals();
        cropped.request_vertex_normals();
        std::vector<int> index(dragon.n_vertices(), -1);
        for (auto v : dragon.vertices())
            if (keep[v.idx()]) {
                const MeshTgt::VertexHandle w = cropped.add_vertex(dragon.point(v));
                cropped.set_normal(w, dragon.normal(v));
                index[v.idx()] = w.idx();
            }
        for (auto f : dragon.faces()) {
            std::vector<MeshTgt::VertexHandle> c;
            for (auto v : dragon.fv_range(f))
                if (index[v.idx()] >= 0) c.push_back(MeshTgt::VertexHandle(index[v.idx()]));
            if (c.size() != 3) continue;
            const MeshTgt::FaceHandle g = cropped.add_face(c);
            if (!g.is_valid()) continue;
            cropped.set_normal(g, dragon.normal(f));
            if (f.idx() == dragon.seed_face_) cropped.seed_face_ = g.idx();
        }
        cropped.seed_bary_ = dragon.seed_bary_;
        cropped.uv_scale_ = dragon.uv_scale_;
    }
};

bool ready(benchmark::State& state) {
    Scene& s = Scene::instance();
    if (!s.loaded) {
        state.SkipWithError("data/meshes/bunny00.off or dragon_vrip.ply missing: run tools/fetch-data.sh");
        return false;
    }
    s.prepare(static_cast<int>(state.range(0)));
    if (s.failed) {
        state.SkipWithError((std::string("the preparation failed: ") + s.failed).c_str());
        return false;
    }
    state.counters["patch_vertices"] = static_cast<double>(s.src.patch_.vertices_.size());
    return true;
}

// range(0): source patch size; range(1): 0 the whole dragon, 1 the cropped one.
void target_update(benchmark::State& state, bool checked) {
    if (!ready(state)) return;
    Scene& s = Scene::instance();
    MeshTgt& t = state.range(1) ? s.cropped : s.dragon;
    QuietStdout quiet;
    bool ok = true;
    for (auto _ : state) ok = (checked ? s.update(t) : s.update_unchecked(t)) && ok;
    if (!ok) state.SkipWithError("an update failed");
    state.counters["target_vertices"] = static_cast<double>(t.n_vertices());
    state.counters["target_patch"] = static_cast<double>(t.patch_.vertices_.size());
    state.counters["target_scale"] = t.uv_scale_;
}

void BM_TargetUpdate(benchmark::State& state) { target_update(state, true); }
void BM_TargetUpdateUnchecked(benchmark::State& state) { target_update(state, false); }

// The check alone on the placed patch, beside the evaluation it follows.
void BM_OnTargetCheck(benchmark::State& state) {
    if (!ready(state)) return;
    Scene& s = Scene::instance();
    QuietStdout quiet;
    bool ok = true;
    s.update(s.dragon);
    const float scale = s.src.uv_scale_ / s.dragon.uv_scale_;
    for (auto _ : state) ok = patch_off_target(s.src, s.dragon, scale).empty() && ok;
    if (!ok) state.SkipWithError("the placed patch is off the target");
}

// The patch evaluated in the deformed cage, with its deformed normals.
void BM_EvaluateInCage(benchmark::State& state) {
    if (!ready(state)) return;
    Scene& s = Scene::instance();
    QuietStdout quiet;
    for (auto _ : state) s.src.compute_gc_deform(s.gc);
    state.counters["cage_elements"] = static_cast<double>(s.gc.n_vertices() + s.gc.n_faces());
}

// Baseline: the same sums as one dense matrix (a row of coordinates per patch vertex) times the
// deformed cage's terms.
void BM_DenseMultiplyAdd(benchmark::State& state) {
    if (!ready(state)) return;
    Scene& s = Scene::instance();
    const std::vector<RAVLO::Vector3f>& terms = s.gc.deformed_terms_;
    const std::size_t n = s.src.patch_.vertices_.size(), m = terms.size();
    std::vector<float> coords;
    coords.reserve(n * m);
    for (int v : s.src.patch_.vertices_) {
        const GCData& g = s.src.data(MeshSrc::VertexHandle(v)).gc_data;
        coords.insert(coords.end(), g.coord_v_.begin(), g.coord_v_.end());
        coords.insert(coords.end(), g.coord_n_.begin(), g.coord_n_.end());
    }
    std::vector<RAVLO::Vector3f> out(n);
    for (auto _ : state) {
        for (std::size_t i = 0; i < n; ++i) {
            const float* row = &coords[i * m];
            float x = 0.0f, y = 0.0f, z = 0.0f;
            for (std::size_t j = 0; j < m; ++j) {
                x += row[j] * terms[j][0];
                y += row[j] * terms[j][1];
                z += row[j] * terms[j][2];
            }
            out[i] = RAVLO::Vector3f(x, y, z);
        }
        benchmark::DoNotOptimize(out.data());
    }
}

void sizes(benchmark::internal::Benchmark* b) {
    b->Args({SMALL_PATCH, 0})->Args({SMALL_PATCH, 1})->Args({2 * SMALL_PATCH, 0})->Args({2 * SMALL_PATCH, 1})
        ->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_TargetUpdate)->Apply(sizes);
BENCHMARK(BM_TargetUpdateUnchecked)->Apply(sizes);
BENCHMARK(BM_OnTargetCheck)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EvaluateInCage)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DenseMultiplyAdd)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
