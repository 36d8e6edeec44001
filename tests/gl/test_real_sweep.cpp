// A small sweep of ball lassos over a modelled and a scanned mesh, each patch placed on the other mesh
// and painted across with the default brush (tools/lasso_sweep runs large ones), through the program's
// own modes in the test Core at the default paramspace_rez. Skipped when data/meshes is not fetched.

#include "CoreGLTest.h"
#include "LassoRun.h"
#include "MeshFixtures.h"
#include "OutputCapture.h"
#include "ScratchDir.h"

#include "app/Core.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// The default side: the seam's decisions are made on the paint texture's texels.
const bool default_rez = (core_test_paramspace_rez = 256, true);

// A source and a target from data/meshes in the test Core (skipped when they are not fetched), and the
// target as a commit is judged against it. Callers return when load() skipped or failed.
class RealPair : public CoreGLTest {
protected:
    std::unique_ptr<surface_distance::Surface> surface_;
    std::unique_ptr<lasso_sweep::TargetBefore> before_;

    void load(const char* file, const char* target_file) {
        ASSERT_TRUE(default_rez && Config::paramspace_rez == 256);
        const std::string path = real_mesh_path(file), target_path = real_mesh_path(target_file);
        if (path.empty() || target_path.empty()) GTEST_SKIP() << "data/meshes not fetched (tools/fetch-data.sh)";
        bool ok = false;
        captured_stdout([&] { ok = core->meshSrc_.load(path) && core->meshTgt_.load(target_path); });
        ASSERT_TRUE(ok);
        surface_.reset(new surface_distance::Surface(core->meshTgt_));
        before_.reset(new lasso_sweep::TargetBefore{*surface_, lasso_sweep::mesh_shape(core->meshTgt_),
                                                    lasso_sweep::bounding_diagonal(core->meshTgt_)});
    }
    bool loaded() const { return !IsSkipped() && !HasFatalFailure(); }
};

struct SweepCase {
    const char* file;
    const char* target;  // where the patches are placed
    int refused_share;   // at most 1 / refused_share of the placements refused
};

void PrintTo(const SweepCase& c, std::ostream* os) { *os << c.file; }

class RealLassoSweep : public RealPair, public ::testing::WithParamInterface<SweepCase> {};

// Every refusal says which check refused the patch, every patch that is a disk whose map does not
// fold gets its cage, and placed on the other mesh hardly any is torn in the middle (an edge near the
// patch centre stretched more than 5 times the placement's scale); a placement the target side
// refuses says why, and of those it takes hardly any lies off the target and none wholly off, by the
// exact distance to the whole target surface (lasso_sweep::judge_on_target), and hardly any off by its
// shape (lasso_sweep::judge_shape). Few are refused: at most an eighth of the cow's patches on the
// lion, a fifth of the lion's on the cow, where the map folds round the legs and the head under most
// patches and mirrors one placement in six (turned over against the target, they were taken before). Of
// the placements taken, most stitch under a stroke of the default brush across the patch and merge into
// a sound mesh (lasso_sweep::paint_and_commit: no face left out, no new piece or border loop, no new
// vertex farther than 2.5% of the target's diagonal off its surface beyond the source patch's own
// relief); a stroke that does not stitch says why, and where its line names a brush the sweep follows
// it.
TEST_P(RealLassoSweep, EveryRefusalSaysWhySoundDisksGetACagePlacementsLieOnTheTargetAndCommitSoundly) {
    load(GetParam().file, GetParam().target);
    if (!loaded()) return;
    MeshSrc& mesh = core->meshSrc_;
    MeshTgt& target = core->meshTgt_;
    const surface_distance::Surface& target_surface = *surface_;
    const lasso_sweep::TargetBefore& before = *before_;
    int sound = 0, placed = 0, torn = 0, refused = 0, off = 0, off_shape = 0, committed = 0, advised = 0, helped = 0;
    const int n = static_cast<int>(mesh.n_vertices());
    for (int seed = 7; seed < n; seed += n / 32)
        for (float radius : {0.04f, 0.08f, 0.15f}) {  // lasso_sweep's
            CageGenMesh& cage = core->cageGenMesh_;
            GCMesh& gc = core->gcMesh_;
            cage.clear();
            gc.clear();
            const lasso_sweep::Outcome o = lasso_sweep::run_lasso(mesh, seed, radius, cage, gc);
            SCOPED_TRACE(std::to_string(seed) + " " + std::to_string(radius) + " " + o.step);
            if (!o.ok) {
                EXPECT_NE(o.reason, "");
            }
            if (o.sound_disk()) {
                ++sound;
                EXPECT_TRUE(o.ok) << o.reason;
            }
            if (!o.ok) continue;
            RAVLO::TextureObject4f coverage;
            lasso_sweep::hand_over(mesh, gc, coverage);
            if (!MeshTgt::footprint_holds_pick(coverage)) continue;  // Space refuses it
            const int pick = (seed * 7919) % static_cast<int>(target.n_vertices());
            if (target.is_isolated(MeshTgt::VertexHandle(pick))) continue;
            const lasso_sweep::Placement p = lasso_sweep::place_patch(mesh, cage, gc, coverage, target, pick);
            placed += p.ok;
            torn += p.ok && p.torn_middle;
            if (!p.ok) {
                ++refused;
                EXPECT_NE(p.reason, "(no line)");
                continue;
            }
            const lasso_sweep::OnTarget on = lasso_sweep::judge_on_target(mesh, p, target_surface);
            off += on.off;
            off_shape += lasso_sweep::judge_shape(mesh, p, target_surface).off;
            EXPECT_FALSE(on.wholly_off) << "median " << on.median << " placed sizes, bound " << on.bound;
            const lasso_sweep::PaintedCommit c = lasso_sweep::paint_and_commit(p, before);
            if (!c.stitched) {
                EXPECT_NE(c.reason, "(no line)");
                EXPECT_EQ(c.reason.rfind("Stitch: ", 0) == 0 || c.reason.rfind("The paint keeps no face", 0) == 0,
                          true)
                    << c.reason;
            }
            committed += c.stitched && c.sound(before.shape);
            advised += c.advice_followed;
            helped += c.advice_helped && c.sound(before.shape);
        }
    EXPECT_GT(sound, 20);
    EXPECT_GT(placed, 50);
    EXPECT_LE(torn, placed / 50) << torn << " of " << placed << " placements torn in the middle";
    EXPECT_LE(off, placed / 50) << off << " of " << placed << " placements off the target";
    EXPECT_LE(off_shape, placed / 50) << off_shape << " of " << placed << " placements off by their shape";
    EXPECT_LE(refused, (placed + refused) / GetParam().refused_share)
        << refused << " of " << placed + refused << " placements refused";
    // Both are coarse sources: about one in eight of their small patches keeps no face under the default
    // brush (a face is taken only where the paint covers all of it), and its line advises a larger
    // brush; most other strokes commit soundly, and most advice that names a brush helps.
    EXPECT_GE(committed, placed * 3 / 4) << committed << " of " << placed << " placements committed soundly";
    EXPECT_GE(committed + helped, placed * 17 / 20)
        << committed << " of " << placed << " placements committed soundly, " << helped << " more after the advice";
    EXPECT_GE(2 * helped, advised) << helped << " of " << advised << " refusals committed after their advice";
}

// Edits of the sweep that once committed with a crack, each from a seed vertex of the source and a
// ball radius, placed at a vertex of the target.
struct RealEdit {
    const char* name;
    const char* file;
    int seed;
    float radius;
    const char* target;
    int pick;
    bool carries_holes;  // the kept region holds holes of the source scan
};

void PrintTo(const RealEdit& c, std::ostream* os) { *os << c.name; }

class RealEditCommits : public RealPair, public ::testing::WithParamInterface<RealEdit> {};

// Each commits into a sound mesh: no face left out, no piece or border loop the target did not have
// besides the source's own holes that the kept region carries, no new vertex off the target.
TEST_P(RealEditCommits, WithoutACrack) {
    const RealEdit& e = GetParam();
    load(e.file, e.target);
    if (!loaded()) return;
    MeshSrc& mesh = core->meshSrc_;
    const lasso_sweep::TargetBefore& before = *before_;
    const lasso_sweep::Outcome o = lasso_sweep::run_lasso(mesh, e.seed, e.radius, core->cageGenMesh_, core->gcMesh_);
    ASSERT_TRUE(o.ok) << o.reason;
    RAVLO::TextureObject4f coverage;
    lasso_sweep::hand_over(mesh, core->gcMesh_, coverage);
    const lasso_sweep::Placement p =
        lasso_sweep::place_patch(mesh, core->cageGenMesh_, core->gcMesh_, coverage, core->meshTgt_, e.pick);
    ASSERT_TRUE(p.ok) << p.reason;
    const lasso_sweep::PaintedCommit c = lasso_sweep::paint_and_commit(p, before);
    ASSERT_TRUE(c.stitched) << c.reason;
    EXPECT_EQ(c.shape.own_loops > 0, e.carries_holes);
    EXPECT_EQ(c.counts.refused_, 0);
    EXPECT_LE(c.shape.border_loops - c.shape.own_loops, before.shape.border_loops);
    EXPECT_TRUE(c.sound(before.shape));
}

INSTANTIATE_TEST_SUITE_P(
    Sweep, RealEditCommits,
    ::testing::Values(
        // The kept region took four of the 48 sides of a hole of the dragon scan and left a notch open
        // to the inside there; the holes wholly inside it are carried.
        RealEdit{"scan_hole_taken_in_part", "dragon_vrip.ply", 370383, 0.04f, "lion-head.off", 2448, true},
        // The bunny's map folds by the paint's border: two band triangles ran along both sides of an
        // edge of remaining target faces laid under the band, and the merge left them out.
        RealEdit{"band_over_folded_target", "lion-head.off", 7817, 0.08f, "bunny.ascii.stl", 23413, false}),
    [](const ::testing::TestParamInfo<RealEdit>& p) { return std::string(p.param.name); });

INSTANTIATE_TEST_SUITE_P(Files, RealLassoSweep,
                         ::testing::Values(SweepCase{"cow.off", "lion-head.off", 8}, SweepCase{"lion-head.off", "cow.off", 5}),
                         [](const ::testing::TestParamInfo<SweepCase>& p) { return test_name(p.param.file); });

}  // namespace
