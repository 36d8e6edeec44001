// Ball lassos over the real meshes of data/meshes: for many seed vertices and a few radii, the source
// pipeline (patch, normals, map, cage) runs as a release of the lasso would run it, and the tool
// reports per mesh how many lassos succeed, how many of their patches are disks whose map does not
// fold (those should all succeed; of them, those whose normals all lie within 90 degrees of the
// seed's, "facing the seed"), and which step refused the others with the line it printed. Each patch
// that succeeds is then handed over and placed on a second mesh at a random vertex, as the target
// mode places it (target map, deformed cage fit, the patch in the deformed cage), and the tool
// reports how many placements tore the patch: some patch edge stretched more than 5 times the
// placement's uniform scale ("torn"), and such an edge within uv radius 0.3 of the patch centre and
// longer than 5% of the placed patch ("torn in the middle"; also counted: those whose edge is so
// stretched even against its own length in the source map, and the placements whose target map
// turns more than 1% of its faces over; torn against the scale the patch actually came out at, the
// median over its edges of placed over source length, beside); how many placements lie off the target
// by the exact distance of every placed vertex to the whole target surface (judge_on_target: some
// vertex farther than the source patch's relief plus a quarter of the placed patch's size; wholly off
// when the median vertex is) and off by shape (judge_shape, by the placed vertices' nearest points on
// the whole target: collapsed, turned over, beside a part narrower than the patch, or sunk under the
// target), independent of the target mode's own check; how many placements the
// target side refused (each patch gets up to three picks), by the line it printed; and how many
// patches that succeeded have vertices outside their original cage (where it does not wind once
// round them), with the largest distance of one from the cage. With an X display (DISPLAY), every
// placement the target side accepted goes on to the commit: a stroke of the default brush across the
// placed patch through its centre, the painting update as the painting mode runs it, and the commit's
// merge (lasso_sweep::paint_and_commit); the tool reports how many stitched, which lines refused the
// others, and how many of the merged meshes are sound (no face refused or dropped, no more pieces or
// border loops than the target, every new vertex within 2.5% of the target's diagonal of its surface
// beyond the source patch's own relief there), with the farthest new vertex and the largest new edge
// over the median one; where a refusal's line advises a brush or a stroke (a larger brush; a smaller
// one nearer the middle of the patch), the sweep follows it and reports how often it then stitched.
//
//   lasso_sweep [--seeds N] [--radii R,R,...] [--rng N] [--only TEXT] [--target TEXT] [--list] [--no-paint]
//               [--coarse-source N] [--coarse-target N] [--seed V]
//
// --seeds seed vertices per mesh (100), drawn with the generator seeded by --rng (1); --radii ball
// radii in the normalised frame (largest side 1; 0.04,0.08,0.15); --only keeps the meshes whose file
// name contains TEXT; --target places every patch on the first mesh whose file name contains TEXT
// (default: the next mesh in name order); --list prints every failed lasso (mesh, seed, radius,
// class, step, reason), every torn placement, every placement off the target and every refused one,
// and every painted placement that did not stitch or merged into an unsound mesh; --no-paint stops at
// the placement; --coarse-source and --coarse-target decimate the source or the target meshes to N
// vertices first (tests/support/CoarseMesh.h); --seed runs only the lassos at seed vertex V of the
// draw (to look again at one line of --list: the same radii and target picks as in the whole run).
// Exit status 1 when a disk patch whose map does not fold fails.

#include "tests/support/CoarseMesh.h"
#include "tests/support/LassoRun.h"

#include "app/Window.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/TempDir.h"

#include "cage/CageEnclosure.h"

#include <RAVLO/CholmodMatrix.h>

#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>
#include <functional>
#include <iomanip>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace lasso_sweep;

struct Options {
    int seeds = 100;
    std::vector<float> radii = {0.04f, 0.08f, 0.15f};
    unsigned rng = 1;
    std::string only, target;
    bool list = false;
    bool paint = true;
    int coarse_source = 0, coarse_target = 0;  // vertices to decimate to, 0 none
    int seed = -1;                             // the one seed vertex to run, -1 all
};

struct Tally {
    int total = 0, ok = 0, clean = 0, clean_ok = 0;
    int clean_facing = 0, clean_facing_ok = 0;  // sound disks whose normals all face the seed's side
    std::map<std::string, int> failures;  // "class | step | reason" -> count
    int placed = 0, not_placed = 0, torn = 0, torn_middle = 0;
    int target_folds = 0, torn_middle_target_folds = 0;  // placements whose target map folds
    int torn_middle_beyond_map = 0;
    int tried = 0;                               // placements tried, refused ones included
    int space_refused = 0;                       // patches Space refused: the footprint leaves out the seed
    std::map<std::string, int> refusals;         // the target side's line -> count
    int off_target = 0, wholly_off = 0;          // by the exact distance to the whole target surface
    int off_shape = 0;                           // by the shape against the whole target (judge_shape)
    double farthest_off = 0.0;                   // the largest farthest-vertex distance, in placed sizes
    int torn_actual = 0;                         // torn against the placement's actual scale
    std::vector<double> scale_ratio;             // actual over nominal scale, per placement
    int painted = 0, stitched = 0, sound = 0;   // placements painted, stitched, merged soundly
    int advised = 0, advice_helped = 0;         // refusals whose advice was followed, and stitched then
    int sound_after_advice = 0;                 // of those, merged soundly
    std::map<std::string, int> paint_refusals;  // the painting update's line -> count
    std::map<std::string, int> unsound;         // why a merged mesh is not sound -> count
    double farthest_new = 0.0;                  // beyond the relief, over the target's diagonal
    double farthest_new_raw = 0.0;              // over the target's diagonal
    std::vector<double> edge_ratio;             // largest new edge over the median, per commit
    int enclosed_not = 0;       // successful lassos with a patch vertex outside the cage
    double farthest = 0.0;      // the largest distance of such a vertex from its cage
    double farthest_rel = 0.0;  // the same over the patch's bounding box diagonal
};

// The patch vertices outside the original cage: how many, and the largest distance of one from it.
void outside_cage(const MeshSrc& mesh, const GCMesh& gc, int& count, double& farthest) {
    const CageEnclosure enclosure(gc);
    count = 0;
    farthest = 0.0;
    for (int v : mesh.patch_.vertices_) {
        const RAVLO::Vector3f& p = mesh.point(VH(v));
        const double w = enclosure.winding_number(p);
        if (w >= 0.5 && w < 1.5) continue;
        ++count;
        farthest = std::max(farthest, enclosure.distance(p));
    }
}

double patch_diagonal(const MeshSrc& mesh) {
    RAVLO::Vector3f lo(HUGE_VALF, HUGE_VALF, HUGE_VALF), hi = -lo;
    for (int v : mesh.patch_.vertices_)
        for (int c = 0; c < 3; ++c) {
            lo[c] = std::min(lo[c], mesh.point(VH(v))[c]);
            hi[c] = std::max(hi[c], mesh.point(VH(v))[c]);
        }
    return (hi - lo).length();
}

// file itself, or with vertices > 0 its coarse copy in the working directory (empty when that fails).
std::string coarse_copy(const std::string& file, int vertices, const std::string& role) {
    if (vertices <= 0) return file;
    const std::string out = std::filesystem::absolute("coarse_" + role + ".off").string();
    return coarse_mesh::write_coarse_copy(file, vertices, out) ? out : std::string();
}

double share(int part, int whole) { return whole ? 100.0 * part / whole : 0.0; }

// The q-quantile of values (0 when there are none).
double quantile(std::vector<double> values, double q) {
    if (values.empty()) return 0.0;
    const std::size_t k = std::min(values.size() - 1, static_cast<std::size_t>(q * values.size()));
    std::nth_element(values.begin(), values.begin() + k, values.end());
    return values[k];
}

// A reason without the numbers that differ from lasso to lasso: parentheses holding a digit and
// vertex numbers become "...".
std::string general(const std::string& reason) {
    std::string out;
    for (std::size_t i = 0; i < reason.size(); ++i) {
        if (reason[i] == '(') {
            const std::size_t close = reason.find(')', i);
            if (close != std::string::npos && reason.find_first_of("0123456789", i) < close) {
                out += "(...)";
                i = close;
                continue;
            }
        }
        if (std::isdigit(static_cast<unsigned char>(reason[i]))) {
            while (i + 1 < reason.size() && std::isdigit(static_cast<unsigned char>(reason[i + 1]))) ++i;
            out += "...";
            continue;
        }
        out += reason[i];
    }
    return out;
}

std::string class_name(const Outcome& o) {
    std::string c = !o.planar() ? "not planar" : o.disk() ? "disk" : "disk with holes";
    if (!o.mapped) return c + ", not mapped";
    if (o.faces_away) c += ", faces away";
    if (o.border_crosses) return c + ", border crosses";
    return c + (o.turned ? ", faces turned" : ", map sound");
}

bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--list") {
            options.list = true;
            continue;
        }
        if (flag == "--no-paint") {
            options.paint = false;
            continue;
        }
        if (i + 1 >= argc) {
            std::cerr << "option " << flag << " has no value\n";
            return false;
        }
        const std::string value = argv[++i];
        try {
            if (flag == "--seeds") options.seeds = std::max(1, std::stoi(value));
            else if (flag == "--rng") options.rng = static_cast<unsigned>(std::stoul(value));
            else if (flag == "--only") options.only = value;
            else if (flag == "--target") options.target = value;
            else if (flag == "--coarse-source") options.coarse_source = std::max(0, std::stoi(value));
            else if (flag == "--coarse-target") options.coarse_target = std::max(0, std::stoi(value));
            else if (flag == "--seed") options.seed = std::stoi(value);
            else if (flag == "--radii") {
                options.radii.clear();
                std::istringstream in(value);
                std::string r;
                while (std::getline(in, r, ',')) options.radii.push_back(std::stof(r));
                if (options.radii.empty()) throw std::invalid_argument(value);
            } else {
                std::cerr << "unknown option " << flag << "\n";
                return false;
            }
        } catch (const std::exception&) {
            std::cerr << "bad value for " << flag << ": " << value << "\n";
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) return 2;
    const std::filesystem::path dir = std::filesystem::path(MORVANE_SOURCE_DIR) / "data" / "meshes";
    std::vector<std::string> all, files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
        if (entry.is_regular_file()) all.push_back(entry.path().string());
    std::sort(all.begin(), all.end());
    const auto name_of = [](const std::string& f) { return std::filesystem::path(f).filename().string(); };
    for (const std::string& f : all)
        if (name_of(f).find(options.only) != std::string::npos) files.push_back(f);
    if (files.empty()) {
        std::cerr << "no meshes in " << dir << " (tools/fetch-data.sh)\n";
        return 2;
    }
    const auto target_of = [&](const std::string& file) {
        if (!options.target.empty()) {
            for (const std::string& f : all)
                if (name_of(f).find(options.target) != std::string::npos) return f;
            return std::string();
        }
        const std::size_t i = std::find(all.begin(), all.end(), file) - all.begin();
        return all[(i + 1) % all.size()];
    };
    // Core, whose meshes and modes the placements and the paint run on, in a working directory of its
    // own: its settings file and the solver's shaders.
    TempDir workdir;
    write_file(workdir.file("config.xml"), "<config />\n");
    std::filesystem::create_directory_symlink(std::filesystem::path(MORVANE_SOURCE_DIR) / "shaders",
                                              workdir.file("shaders"));
    std::string no_gl;
    bool paint = options.paint;
    if (paint && !GLTestContext::ready(&no_gl)) {
        std::cout << "no GL context (" << no_gl << "): the paint and the commit are not run\n";
        paint = false;
    }
    Core::instance();  // its CHOLMOD context serves the fits
    if (paint) {
        g_window_id = GLTestContext::window();
        captured([] { core->init_gl_resources(); });
    }

    bool clean_failed = false;
    std::cout << std::left;
    for (const std::string& file : files) {
        MeshSrc& mesh = core->meshSrc_;
        bool loaded = false;
        captured([&] { loaded = mesh.load(coarse_copy(file, options.coarse_source, "source")); });
        const std::string name = std::filesystem::path(file).filename().string();
        if (!loaded || mesh.n_faces() == 0) {
            std::cout << name << ": not loaded\n";
            continue;
        }
        const std::string target_file = target_of(file);
        MeshTgt& target = core->meshTgt_;
        bool target_loaded = false;
        if (!target_file.empty())
            captured([&] { target_loaded = target.load(coarse_copy(target_file, options.coarse_target, "target")); });
        const surface_distance::Surface target_surface(target);
        const TargetBefore before{target_surface, mesh_shape(target), bounding_diagonal(target)};
        std::mt19937 rng(options.rng);
        std::uniform_int_distribution<int> pick(0, static_cast<int>(mesh.n_vertices()) - 1);
        std::uniform_int_distribution<int> pick_target(0, std::max(0, static_cast<int>(target.n_vertices()) - 1));
        Tally t;
        for (int s = 0; s < options.seeds; ++s) {
            int seed = pick(rng);
            while (mesh.is_isolated(VH(seed))) seed = pick(rng);
            if (options.seed >= 0 && seed != options.seed) continue;
            for (std::size_t r = 0; r < options.radii.size(); ++r) {
                const float radius = options.radii[r];
                // The target picks of a lasso do not depend on how the lassos before it went.
                std::mt19937 target_rng(options.rng * 7919u + static_cast<unsigned>(s * options.radii.size() + r));
                CageGenMesh& cage = core->cageGenMesh_;
                GCMesh& gc = core->gcMesh_;
                cage.clear();
                gc.clear();
                const Outcome o = run_lasso(mesh, seed, radius, cage, gc);
                ++t.total;
                t.ok += o.ok;
                const bool clean = o.sound_disk();
                t.clean += clean;
                t.clean_ok += clean && o.ok;
                t.clean_facing += clean && !o.faces_away;
                t.clean_facing_ok += clean && !o.faces_away && o.ok;
                if (o.ok) {
                    int outside = 0;
                    double farthest = 0.0;
                    outside_cage(mesh, gc, outside, farthest);
                    t.enclosed_not += outside > 0;
                    t.farthest = std::max(t.farthest, farthest);
                    t.farthest_rel = std::max(t.farthest_rel, farthest / patch_diagonal(mesh));
                    if (!target_loaded) continue;
                    RAVLO::TextureObject4f coverage;
                    hand_over(mesh, gc, coverage);
                    // Space refuses a patch whose footprint leaves out its seed, as the source mode does.
                    if (!MeshTgt::footprint_holds_pick(coverage)) {
                        ++t.space_refused;
                        if (options.list)
                            std::cout << "  " << name << " seed " << seed << " radius " << radius
                                      << ": Space refused | the footprint leaves out the seed\n";
                        continue;
                    }
                    Placement p;
                    int v = -1;
                    // A pick whose map finds too little of the target fails; a few more picks.
                    for (int tries = 0; tries < 3 && !p.ok; ++tries) {
                        v = pick_target(target_rng);
                        if (target.is_isolated(MeshTgt::VertexHandle(v))) continue;
                        p = place_patch(mesh, cage, gc, coverage, target, v);
                        ++t.tried;
                        if (p.ok) break;
                        ++t.refusals[general(p.reason)];
                        if (options.list)
                            std::cout << "  " << name << " seed " << seed << " radius " << radius << " on vertex " << v
                                      << ": refused | " << p.reason << "\n";
                    }
                    if (!p.ok) {
                        ++t.not_placed;
                        continue;
                    }
                    ++t.placed;
                    const OnTarget on = judge_on_target(mesh, p, target_surface);
                    t.off_target += on.off;
                    t.wholly_off += on.wholly_off;
                    t.farthest_off = std::max(t.farthest_off, on.farthest);
                    const OnTargetShape shape = judge_shape(mesh, p, target_surface);
                    t.off_shape += shape.off;
                    if (options.list && shape.off)
                        std::cout << "  " << name << " seed " << seed << " radius " << radius << " on vertex " << v
                                  << ": off by shape, area " << shape.area << ", cover " << shape.cover
                                  << ", facing " << shape.facing << " (source " << shape.facing_source << "), sunk "
                                  << shape.sunk << "\n";
                    t.torn_actual += p.torn_actual;
                    if (p.scale > 0.0) t.scale_ratio.push_back(p.actual_scale / p.scale);
                    if (options.list && on.off)
                        std::cout << "  " << name << " seed " << seed << " radius " << radius << " on vertex " << v
                                  << ": off the target" << (on.wholly_off ? ", wholly" : "") << ", median "
                                  << on.median << ", farthest " << on.farthest << " placed sizes (bound " << on.bound
                                  << "), target faces turned " << p.target_turned << " of " << p.target_faces << "\n";
                    t.torn += p.torn;
                    t.torn_middle += p.torn_middle;
                    // A target map with more than 1% of its faces turned over folds (a few turn on any scan).
                    const bool folds = p.target_turned > 0.01 * p.target_faces;
                    t.target_folds += folds;
                    t.torn_middle_target_folds += p.torn_middle && folds;
                    t.torn_middle_beyond_map += p.torn_middle_beyond_map;
                    if (options.list && p.torn)
                        std::cout << "  " << name << " seed " << seed << " radius " << radius << " on vertex " << v
                                  << ": torn" << (p.torn_middle ? " in the middle" : "")
                                  << (p.torn_middle_beyond_map ? " beyond the map's stretch" : "") << ", target faces turned "
                                  << p.target_turned << " of " << p.target_faces << ", stretch "
                                  << p.worst_stretch << ", " << outside << " of " << mesh.patch_.vertices_.size()
                                  << " vertices outside the cage (up to " << farthest << ")\n";
                    if (!paint) continue;
                    const PaintedCommit c = paint_and_commit(p, before);
                    ++t.painted;
                    t.stitched += c.stitched;
                    if (!c.stitched) {
                        ++t.paint_refusals[general(c.reason)];
                        t.advised += c.advice_followed;
                        t.advice_helped += c.advice_helped;
                        t.sound_after_advice += c.advice_helped && c.sound(before.shape);
                        if (options.list)
                            std::cout << "  " << name << " seed " << seed << " radius " << radius << " on vertex " << v
                                      << ": not stitched | " << c.reason
                                      << (c.advice_followed ? c.advice_helped ? " | the advice stitched" : " | the advice did not help" : "")
                                      << "\n";
                        continue;
                    }
                    const bool sound = c.sound(before.shape);
                    t.sound += sound;
                    t.farthest_new = std::max(t.farthest_new, c.farthest);
                    t.farthest_new_raw = std::max(t.farthest_new_raw, c.farthest_raw);
                    t.edge_ratio.push_back(c.edge_ratio);
                    if (!c.merged) ++t.unsound["merge failed"];
                    if (c.counts.refused_) ++t.unsound["faces refused"];
                    if (c.counts.missing_corner_) ++t.unsound["faces without a corner"];
                    if (c.merged && c.shape.pieces > before.shape.pieces) ++t.unsound["more pieces"];
                    if (c.merged && c.shape.border_loops - c.shape.own_loops > before.shape.border_loops)
                        ++t.unsound["more border loops"];
                    if (c.far_vertices) ++t.unsound["new vertices off the target"];
                    if (options.list && !sound)
                        std::cout << "  " << name << " seed " << seed << " radius " << radius << " on vertex " << v
                                  << ": unsound commit, " << c.counts.refused_ << " faces refused, "
                                  << c.counts.missing_corner_ << " without a corner, pieces " << c.shape.pieces << " ("
                                  << before.shape.pieces << "), border loops " << c.shape.border_loops << ", "
                                  << c.shape.own_loops << " of them the source's own (" 
                                  << before.shape.border_loops << "), " << c.far_vertices << " of " << c.new_vertices
                                  << " new vertices off (" << c.far_pasted << " pasted, " << c.far_seam << " on the seam's borders, "
                                  << c.far_new << " new seam points; farthest " << c.farthest << " of the diagonal beyond the relief, "
                                  << c.farthest_raw << " in all), largest edge " << c.edge_ratio << " median\n";
                    continue;
                }
                ++t.failures[class_name(o) + " | " + o.step + " | " + (o.reason.empty() ? "(no line)" : general(o.reason))];
                clean_failed = clean_failed || clean;
                if (options.list)
                    std::cout << "  " << name << " seed " << seed << " radius " << radius << ": " << class_name(o)
                              << " (" << mesh.patch_.vertices_.size() << " vertices, "
                              << o.topology.loops.size() << " loops, " << o.turned << " faces turned) | " << o.step
                              << " | " << o.reason << "\n";
            }
        }
        std::cout << name << ": " << t.ok << " of " << t.total << " succeed (" << std::fixed << std::setprecision(1)
                  << share(t.ok, t.total) << "%, refused " << share(t.total - t.ok, t.total) << "%); sound disks "
                  << t.clean_ok << " of " << t.clean << " (" << (t.clean ? share(t.clean_ok, t.clean) : 100.0)
                  << "%), of them facing the seed " << t.clean_facing_ok << " of " << t.clean_facing << "\n";
        std::cout << "    outside the cage: " << t.enclosed_not << " of " << t.ok << " (" << share(t.enclosed_not, t.ok)
                  << "%), farthest " << std::setprecision(4) << t.farthest << " (" << std::setprecision(1)
                  << 100.0 * t.farthest_rel << "% of its patch)\n";
        if (target_loaded) {
            std::cout << "    placed on " << name_of(target_file) << ": " << t.placed << " (not placed " << t.not_placed
                      << "); torn " << t.torn << " (" << share(t.torn, t.placed) << "%), torn in the middle "
                      << t.torn_middle << " (" << share(t.torn_middle, t.placed) << "%), of them "
                      << t.torn_middle_beyond_map << " beyond the source map's own stretch; the target map folds in "
                      << t.target_folds << " placements, " << t.torn_middle_target_folds << " of them torn in the middle\n";
            std::cout << "    on the target surface: off " << t.off_target << " (" << share(t.off_target, t.placed)
                      << "%), off by shape " << t.off_shape << " (" << share(t.off_shape, t.placed)
                      << "%), wholly off " << t.wholly_off << ", farthest " << std::setprecision(2) << t.farthest_off
                      << " placed sizes; against the actual scale (median " << quantile(t.scale_ratio, 0.5)
                      << " of the nominal, 1st percentile " << quantile(t.scale_ratio, 0.01) << ") torn "
                      << t.torn_actual << " (" << std::setprecision(1) << share(t.torn_actual, t.placed) << "%)\n";
            int refused = 0;
            for (const auto& r : t.refusals) refused += r.second;
            std::cout << "    refused by the target side: " << refused << " of " << t.tried << " tried ("
                      << share(refused, t.tried) << "%); Space refused " << t.space_refused
                      << " patches whose footprint leaves out their seed\n";
            for (const auto& r : t.refusals) std::cout << "      " << std::setw(5) << r.second << r.first << "\n";
            if (paint) {
                std::cout << "    painted and committed: stitched " << t.stitched << " of " << t.painted << " ("
                          << share(t.stitched, t.painted) << "%), sound " << t.sound << " of " << t.stitched << " ("
                          << share(t.sound, t.stitched) << "%); new vertices off the target up to "
                          << std::setprecision(2) << 100.0 * t.farthest_new << "% of its diagonal beyond the relief ("
                          << 100.0 * t.farthest_new_raw << "% in all); largest new edge over the median: median "
                          << quantile(t.edge_ratio, 0.5) << ", 99th percentile " << quantile(t.edge_ratio, 0.99)
                          << ", largest " << quantile(t.edge_ratio, 1.0) << std::setprecision(1) << "\n";
                for (const auto& r : t.paint_refusals)
                    std::cout << "      " << std::setw(5) << r.second << r.first << "\n";
                std::cout << "      the advice followed where it names a brush or a stroke: " << t.advised
                          << ", then stitched " << t.advice_helped << ", of them sound " << t.sound_after_advice << "\n";
                for (const auto& r : t.unsound) std::cout << "      " << std::setw(5) << r.second << "unsound: " << r.first << "\n";
            }
        } else {
            std::cout << "    no target mesh loaded\n";
        }
        std::cout.unsetf(std::ios::fixed);
        for (const auto& f : t.failures) std::cout << "    " << std::setw(5) << f.second << f.first << "\n";
    }
    return clean_failed ? 1 : 0;
}
