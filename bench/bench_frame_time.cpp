// What a user waits for on the Stanford dragon (437k vertices) as source and target, through the real
// Core, modes and Drawer in the tests' hidden GL context, each frame drawn into a 1600 x 800 stand-in
// of the window and waited for (glFinish):
//   FirstFrame      the window's first reshape and display after both loads (loads_ms beside it,
//                   reshape_ms the part of the reshape, which draws the picking buffers);
//                   list_heap_MB: heap the display lists of that frame held (freed by deleting them);
//                   frame_heap_MB: the heap's growth over that frame (the lists and what the driver
//                   keeps after drawing them)
//   OrbitSource     one right-drag motion of the source camera and its frame, after the load
//   CameraRelease   the release that ends the drag, which draws the picking buffers
//   LassoRelease    the release of a lasso stroke (pipeline) and its frame, two strokes in turn
//   OrbitTarget     a camera motion of the target view with the patch placed
//   PlacementMotion a left-drag motion of the placement (pick, update, frame); update_ms alone beside
//   HandOver        Space from the target to the painting mode and back, each with its frame
//   OrbitPaint      a camera motion of the target view while painting, a stitch shown
//   PaintMotion     a painting motion (pick, disk, update, frame); update_ms alone beside, and its
//                   steps as the painting mode's report times them
//   Commit          Enter (the merge into the target) and the frame after it (medians of four), with
//                   commit_ms, frame_after_ms, and in turns with them the merge of the same edit
//                   alone (merge_ms; merge_again_ms a second merge right after one)
// The goals compare, in one run: PlacementMotion / OrbitTarget and PaintMotion / OrbitPaint at most
// 1.5; FirstFrame at most 2 s; list_heap_MB at most half of today's; Commit's commit_per_merge at
// most 1.3.
//
// Needs data/meshes/dragon_vrip.ply (tools/fetch-data.sh) and an X display with GLX:
//   DISPLAY=:N build/bench/bench_frame_time
// The figures are medians over the iterations (manual time, one frame each). A run takes a few
// minutes; --benchmark_filter picks frames.

#include <benchmark/benchmark.h>

#include <RAVLO/GLUtil.h>

#include <GL/freeglut.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Config.h"
#include "app/Core.h"
#include "app/Input.h"
#include "app/Window.h"
#include "app/WindowCallbacks.h"
#include "bench/HeapBytes.h"
#include "bench/QuietStdout.h"
#include "cage/StateParamSrc.h"
#include "cage/StateParamTgt.h"
#include "mesh/CommitMerge.h"
#include "paint/StatePaint.h"
#include "tests/support/CoreGLTest.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/TempDir.h"

namespace {

const std::string DRAGON = std::string(MORVANE_SOURCE_DIR) + "/data/meshes/dragon_vrip.ply";
const char* const FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf";
const int W = 1600, H = 800;
// Lasso disk in pixels and paint disk in parameter units: on the dragon larger lassos give patches
// whose maps fold where a stroke's border runs, so no stroke stitches.
const float LASSO_RADIUS = 45.0f, BRUSH_RADIUS = 0.1f;

double now_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A camera as the Drawer starts with, at the window's size.
Camera default_camera() {
    Camera c;
    c.width = W;
    c.height = H;
    return c;
}

// Deletes every display list of the Drawer, its meshes' blocks too, and returns the heap bytes that
// freed, which is what the lists held; they compile again at their next use.
double release_lists() {
    Drawer& d = core->drawer_;
    glFinish();
    const double before = heap_bytes();
    for (RAVLO::DisplayList& list : d.lists_) list.deinit();
    for (MeshLists* m : {&d.srcLists_, &d.tgtLists_}) {
        m->faces_.deinit();
        m->edges_lists_.deinit();
        m->pick_.deinit();
    }
    glFinish();
    const double freed = before - heap_bytes();
    d.mark_meshes_changed();
    d.mark_offset_changed();
    return freed;
}

// The stages of one edit, in the order a user reaches them.
enum Stage { NONE, LOADED, LASSOED, PLACED, PAINTED, COMMITTED };

class Scene {
public:
    Stage stage = NONE;
    const char* failed = nullptr;
    std::unique_ptr<WindowStandIn> window;
    int src_x = 0, src_y = 0;  // a window position (y from the top) on the source where lassos succeed
    int alt_dy = 0;  // a second stroke, this much lower, that builds a cage too
    int lasso_turn = 0;
    int motion_turn = 0;
    double loads_ms = 0;
    double resize_ms = 0;  // of the first frame: the reshape, which draws the picking buffers
    double list_heap = -1;  // bytes the lists of the first frame after the first load held
    double frame_heap = -1;  // the heap's growth over that frame
    MeshTgt loaded_target;  // the target as loaded, to undo a commit

    static Scene& instance() {
        static Scene s;
        return s;
    }

    bool ready(benchmark::State& state) {
        if (!context_) {
            context_ = true;
            std::string why;
            if (!GLTestContext::ready(&why)) {
                failed_context_ = "no GL context: " + why;
            } else if (!std::filesystem::exists(DRAGON)) {
                failed_context_ = "data/meshes/dragon_vrip.ply missing: run tools/fetch-data.sh";
            } else {
                static TempDir dir;  // the working directory from now on
                std::string config = "<config";
                if (std::filesystem::exists(FONT)) config += std::string(" font_filename=\"") + FONT + "\"";
                write_file(dir.file("config.xml"), config + " />\n");
                std::filesystem::create_directory_symlink(std::string(MORVANE_SOURCE_DIR) + "/shaders", dir.file("shaders"));
                g_window_id = GLTestContext::window();
                QuietStdout quiet;
                core->init_gl_resources();
                window.reset(new WindowStandIn(W, H));
                // One frame of the empty meshes: the programs' first use is not what a load waits for.
                core->drawer_.resize(W, H);
                frame();
            }
        }
        if (!failed_context_.empty()) {
            state.SkipWithError(failed_context_.c_str());
            return false;
        }
        return true;
    }

    // The current mode's pending update, then one frame into the window stand-in, waited for.
    void frame() {
        if (core->state_ == &StateParamTgt::instance()) StateParamTgt::instance().update();
        if (core->state_ == &StatePaint::instance()) StatePaint::instance().update();
        window->bind();
        core->drawer_.draw();
        window->unbind();
        glFinish();
    }

    // Both loads as Core::load runs them after its dialogs.
    void load_pair() {
        QuietStdout quiet;
        const double t0 = now_ms();
        core->meshSrc_.load(DRAGON, Config::expmap_knn);
        core->meshTgt_.load(DRAGON);
        loads_ms = now_ms() - t0;
        core->gcMesh_.clear();
        core->cageGenMesh_.clear();
        core->drawer_.mark_meshes_changed();
        core->reset();
        loaded_target = core->meshTgt_;
        stage = LOADED;
    }

    // The first reshape and display of the window after the loads.
    double first_frame() {
        const double t0 = now_ms();
        core->drawer_.resize(W, H);
        glFinish();
        resize_ms = now_ms() - t0;
        frame();
        return now_ms() - t0;
    }

    // A lasso stroke from 20 px left of (x, y) to 20 px right of it; released unless asked not to.
    bool lasso(int x, int y, bool release = true) {
        StateParamSrc& mode = StateParamSrc::instance();
        mode.radius_ = LASSO_RADIUS;
        dispatch_mouse(GLUT_LEFT_BUTTON, GLUT_DOWN, x - 20, y, 0);
        for (int dx = -15; dx <= 20; dx += 5) dispatch_motion(x + dx, y, 0);
        if (release) dispatch_mouse(GLUT_LEFT_BUTTON, GLUT_UP, x + 20, y, 0);
        return mode.cage_ready_;
    }

    // Brings the scene to stage s, from wherever it is.
    bool reach(Stage s) {
        QuietStdout quiet;
        if (stage == NONE) load_pair(), first_frame();
        if (stage == COMMITTED && s != COMMITTED) undo_commit();
        if (stage > s) back_to_source();
        if (src_x == 0 && s > LOADED && !find_spot()) return fail("no spot on the dragon gave a stitched edit");
        const char* why = nullptr;
        if (stage < s) why = advance(s);
        if (why) {
            back_to_source();
            return fail(why);
        }
        return true;
    }

    // From stage (LOADED at least) up to s; the step that failed, or none.
    const char* advance(Stage s) {
        const int x = src_x + W / 2, y = src_y;
        if (stage == LOADED && s >= LASSOED) {
            if (!lasso(src_x, src_y)) return "the lasso built no cage";
            frame();
            stage = LASSOED;
        }
        if (stage == LASSOED && s >= PLACED) {
            handle_key(' ');
            if (core->state_ != &StateParamTgt::instance()) return "Space did not reach the target mode";
            dispatch_mouse(GLUT_LEFT_BUTTON, GLUT_DOWN, x, y, 0);
            frame();
            dispatch_mouse(GLUT_LEFT_BUTTON, GLUT_UP, x, y, 0);
            if (core->meshTgt_.patch_.faces_.empty() || !StateParamTgt::instance().fit_ready_)
                return "the placement failed";
            stage = PLACED;
        }
        if (stage == PLACED && s >= PAINTED) {
            handle_key(' ');
            if (core->state_ != &StatePaint::instance()) return "Space did not reach the painting mode";
            StatePaint::instance().radius_ = BRUSH_RADIUS;
            dispatch_mouse(GLUT_LEFT_BUTTON, GLUT_DOWN, x, y, 0);
            frame();
            dispatch_mouse(GLUT_LEFT_BUTTON, GLUT_UP, x, y, 0);
            if (core->stitchMesh_.n_vertices() == 0) return "the stroke did not stitch";
            stage = PAINTED;
        }
        return nullptr;
    }

    bool fail(const char* why) {
        failed = why;
        return false;
    }

    // Back to the source mode with the lasso's patch dropped, as Backspace does.
    void back_to_source() {
        core->drawer_.cameraSrc_ = core->drawer_.cameraTgt_ = default_camera();
        core->reset();
        frame();
        stage = LOADED;
    }

private:
    bool context_ = false;
    std::string failed_context_;
    bool searched_ = false;

    // The target as loaded again, the modes reset: as a second load of the target would leave it.
    void undo_commit() {
        core->meshTgt_ = loaded_target;
        core->drawer_.mark_target_mesh_replaced();
        back_to_source();
    }

    // The first position of a coarse grid over the source view (from its centre to its upper left)
    // where a lasso, a placement at the same position of the target view and one stroke there all
    // succeed: the patch's map does not fold where the stroke's border runs.
    bool find_spot() {
        if (searched_) return false;
        searched_ = true;
        for (int y = H / 2; y > 100; y -= 60)
            for (int x = W / 4; x > 100; x -= 60) {
                src_x = x;
                src_y = y;
                const bool ok = advance(PAINTED) == nullptr;
                back_to_source();
                if (!ok) continue;
                for (alt_dy = 8; alt_dy <= 40; alt_dy += 8) {
                    const bool alt = lasso(x, y + alt_dy);
                    back_to_source();
                    if (alt) return true;
                }
            }
        src_x = 0;
        return false;
    }
};

bool prepare(benchmark::State& state, Stage s) {
    Scene& scene = Scene::instance();
    if (!scene.ready(state)) return false;
    if (!scene.reach(s)) {
        state.SkipWithError(scene.failed);
        return false;
    }
    return true;
}

// Runs one timed step per iteration (its median is the figure); between() runs untimed before each.
void time_steps(benchmark::State& state, const std::function<void()>& step,
                const std::function<void()>& between = std::function<void()>()) {
    QuietStdout quiet;
    for (auto _ : state) {
        if (between) between();
        const double t0 = now_ms();
        step();
        state.SetIterationTime((now_ms() - t0) / 1000.0);
    }
}

void BM_FirstFrame(benchmark::State& state) {
    Scene& scene = Scene::instance();
    if (!scene.ready(state)) return;
    double loads = 0, resize = 0;
    for (auto _ : state) {
        scene.load_pair();
        double ms;
        const double grow0 = heap_bytes();
        {
            QuietStdout quiet;
            ms = scene.first_frame();
        }
        if (scene.frame_heap < 0) scene.frame_heap = heap_bytes() - grow0;
        if (scene.list_heap < 0) scene.list_heap = release_lists();
        loads += scene.loads_ms;
        resize += scene.resize_ms;
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["loads_ms"] = loads / double(state.iterations());
    state.counters["reshape_ms"] = resize / double(state.iterations());
    state.counters["list_heap_MB"] = scene.list_heap / 1e6;
        state.counters["frame_heap_MB"] = scene.frame_heap / 1e6;
    state.counters["faces"] = double(core->meshSrc_.n_faces() + core->meshTgt_.n_faces());
}

// One right-button drag motion of the camera of the view at column x, and its frame.
void orbit(benchmark::State& state, int x) {
    Scene& scene = Scene::instance();
    Drawer& d = core->drawer_;
    const Camera src = d.cameraSrc_, tgt = d.cameraTgt_;
    dispatch_mouse(GLUT_RIGHT_BUTTON, GLUT_DOWN, x, H / 2, 0);
    int step = 0;
    time_steps(state, [&] {
        dispatch_motion(x + 4 * (++step % 2 ? 1 : -1), H / 2 + 2, 0);
        scene.frame();
    });
    dispatch_mouse(GLUT_RIGHT_BUTTON, GLUT_UP, x, H / 2, 0);
    // The views as they were, so that the next motions pick where they did.
    d.cameraSrc_ = src;
    d.cameraTgt_ = tgt;
    d.select_draw();
}

void BM_OrbitSource(benchmark::State& state) {
    if (prepare(state, LOADED)) orbit(state, W / 4);
}

// The release that ends a camera drag: the picking buffers drawn at the new view.
void BM_CameraRelease(benchmark::State& state) {
    if (!prepare(state, LOADED)) return;
    Scene& scene = Scene::instance();
    Drawer& d = core->drawer_;
    const Camera src = d.cameraSrc_;
    int step = 0;
    time_steps(
        state,
        [&] {
            dispatch_mouse(GLUT_RIGHT_BUTTON, GLUT_UP, W / 4, H / 2, 0);
            glFinish();
        },
        [&] {
            dispatch_mouse(GLUT_RIGHT_BUTTON, GLUT_DOWN, W / 4, H / 2, 0);
            dispatch_motion(W / 4 + 4 * (++step % 2 ? 1 : -1), H / 2, 0);
            scene.frame();
        });
    d.cameraSrc_ = src;
    d.select_draw();
}

void BM_LassoRelease(benchmark::State& state) {
    if (!prepare(state, LASSOED)) return;
    Scene& scene = Scene::instance();
    StateParamSrc& mode = StateParamSrc::instance();
    bool ok = true;
    time_steps(
        state,
        [&] {
            dispatch_mouse(GLUT_LEFT_BUTTON, GLUT_UP, 0, 0, 0);
            scene.frame();
            ok = ok && mode.cage_ready_;
        },
        // Two strokes in turn, so that each release changes the patch.
        [&] { scene.lasso(scene.src_x, scene.src_y + (++scene.lasso_turn % 2 ? scene.alt_dy : 0), false); });
    if (!ok) {
        state.SkipWithError("a lasso failed");
        scene.back_to_source();
        return;
    }
    state.counters["patch_vertices"] = double(core->meshSrc_.patch_.vertices_.size());
    // The next stage starts from the first stroke again.
    scene.back_to_source();
}

void BM_OrbitTarget(benchmark::State& state) {
    if (prepare(state, PLACED)) orbit(state, 3 * W / 4);
    state.counters["target_patch_faces"] = double(core->meshTgt_.patch_.faces_.size());
}

void BM_PlacementMotion(benchmark::State& state) {
    if (!prepare(state, PLACED)) return;
    Scene& scene = Scene::instance();
    const int x = scene.src_x + W / 2, y = scene.src_y;
    double update = 0;
    {
        QuietStdout quiet;
        dispatch_mouse(GLUT_LEFT_BUTTON, GLUT_DOWN, x, y, 0);
        scene.frame();
    }
    time_steps(state, [&] {
        dispatch_motion(x + (++scene.motion_turn % 2 ? 6 : 0), y, 0);
        const double t0 = now_ms();
        StateParamTgt::instance().update();
        update += now_ms() - t0;
        scene.frame();
    });
    {
        // The placement where the painting starts from.
        QuietStdout quiet;
        dispatch_motion(x, y, 0);
        scene.frame();
    }
    dispatch_mouse(GLUT_LEFT_BUTTON, GLUT_UP, x, y, 0);
    state.counters["update_ms"] = update / double(state.iterations());
    state.counters["source_patch_vertices"] = double(core->meshSrc_.patch_.vertices_.size());
    state.counters["target_patch_faces"] = double(core->meshTgt_.patch_.faces_.size());
    if (!StateParamTgt::instance().fit_ready_) state.SkipWithError("a placement failed");
}

void BM_HandOver(benchmark::State& state) {
    if (!prepare(state, PLACED)) return;
    Scene& scene = Scene::instance();
    time_steps(state, [&] {
        handle_key(' ');
        scene.frame();
    });
    QuietStdout quiet;
    if (core->state_ == &StatePaint::instance()) handle_key(' ');
    scene.frame();
    if (core->state_ != &StateParamTgt::instance()) state.SkipWithError("a hand-over failed");
}

void BM_OrbitPaint(benchmark::State& state) {
    if (prepare(state, PAINTED)) orbit(state, 3 * W / 4);
    state.counters["stitch_vertices"] = double(core->stitchMesh_.n_vertices());
}

void BM_PaintMotion(benchmark::State& state) {
    if (!prepare(state, PAINTED)) return;
    Scene& scene = Scene::instance();
    const int x = scene.src_x + W / 2, y = scene.src_y;
    double update = 0;
    int stitched = 0;
    {
        QuietStdout quiet;
        dispatch_mouse(GLUT_LEFT_BUTTON, GLUT_DOWN, x, y, 0);
        scene.frame();
    }
    const RAVLO::LapTimer& laps = StatePaint::instance().lap_timer_;
    std::vector<double> lap_ms(laps.ticks_.size(), 0.0);
    time_steps(state, [&] {
        dispatch_motion(x + (++scene.motion_turn % 2 ? 3 : -3), y, 0);
        const double t0 = now_ms();
        StatePaint::instance().update();
        update += now_ms() - t0;
        for (std::size_t i = 0; i < lap_ms.size(); ++i) lap_ms[i] += laps.ticks_[i];
        scene.frame();
        stitched += core->stitchMesh_.n_vertices() > 0;
    });
    // The update's steps as its own report times them.
    for (std::size_t i = 0; i < lap_ms.size(); ++i)
        if (laps.labels_[i] != "render_paint") state.counters[laps.labels_[i] + "_ms"] = lap_ms[i] / double(state.iterations());
    dispatch_mouse(GLUT_LEFT_BUTTON, GLUT_UP, x, y, 0);
    state.counters["update_ms"] = update / double(state.iterations());
    state.counters["stitched_%"] = 100.0 * stitched / double(state.iterations());
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
}

// Enter and the frame after it, against the merge of the same edit alone, in turns, each after the
// target was put back and the edit done again (so each merge meets memory as the commit's does: a
// merge right after another reuses what that one gave back and runs faster, merge_again_ms).
void BM_Commit(benchmark::State& state) {
    Scene& scene = Scene::instance();
    const int PAIRS = 4;
    std::vector<double> commit, frame, merge;
    double merge_again = 0;
    for (auto _ : state) {
        for (int k = 0; k < 2 * PAIRS && !state.error_occurred(); ++k) {
            if (scene.stage != NONE) scene.stage = COMMITTED;  // the target is put back as after a commit
            if (!prepare(state, PAINTED)) return;
            QuietStdout quiet;
            const double t0 = now_ms();
            if (k % 2 == 0) {
                for (int again = 0; again < (k == 0 ? 2 : 1); ++again) {
                    MeshTgt fresh;
                    if (!merge_commit(core->meshSrc_, core->meshTgt_, core->stitchMesh_, fresh)) {
                        state.SkipWithError("the merge failed");
                        return;
                    }
                    if (again == 0) merge.push_back(now_ms() - t0);
                    else merge_again = now_ms() - t0 - merge.back();
                }
                continue;
            }
            handle_key(13);
            const double t1 = now_ms();
            scene.frame();
            commit.push_back(t1 - t0);
            frame.push_back(now_ms() - t1);
            if (core->state_ != &StateParamTgt::instance() || core->stitchMesh_.n_vertices() != 0) {
                state.SkipWithError("the commit did not happen");
                return;
            }
            scene.stage = COMMITTED;
        }
        state.SetIterationTime((median(commit) + median(frame)) / 1000.0);
    }
    state.counters["commit_ms"] = median(commit);
    state.counters["frame_after_ms"] = median(frame);
    state.counters["merge_ms"] = median(merge);
    state.counters["merge_again_ms"] = merge_again;
    state.counters["commit_per_merge"] = median(commit) / median(merge);
    state.counters["target_faces"] = double(core->meshTgt_.n_faces());
}

}  // namespace

// One frame per repetition; the median of the repetitions is the figure.
void frames(benchmark::internal::Benchmark* b, int repetitions) {
    b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(repetitions)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_FirstFrame)->Apply([](benchmark::internal::Benchmark* b) { frames(b, 3); });
BENCHMARK(BM_OrbitSource)->Apply([](benchmark::internal::Benchmark* b) { frames(b, 9); });
BENCHMARK(BM_CameraRelease)->Apply([](benchmark::internal::Benchmark* b) { frames(b, 9); });
BENCHMARK(BM_LassoRelease)->Apply([](benchmark::internal::Benchmark* b) { frames(b, 5); });
BENCHMARK(BM_OrbitTarget)->Apply([](benchmark::internal::Benchmark* b) { frames(b, 9); });
BENCHMARK(BM_PlacementMotion)->Apply([](benchmark::internal::Benchmark* b) { frames(b, 9); });
BENCHMARK(BM_HandOver)->Apply([](benchmark::internal::Benchmark* b) { frames(b, 4); });
BENCHMARK(BM_OrbitPaint)->Apply([](benchmark::internal::Benchmark* b) { frames(b, 9); });
BENCHMARK(BM_PaintMotion)->Apply([](benchmark::internal::Benchmark* b) { frames(b, 9); });
BENCHMARK(BM_Commit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
