// Ball lassos over the real meshes of data/meshes: for many seed vertices and a few radii, the source
// pipeline (patch, normals, map, cage) runs as a release of the lasso would run it, and the tool
// reports per mesh how many lassos succeed, how many of their patches are disks whose map does not
// fold (those should all succeed), and which step refused the others with the line it printed.
//
//   lasso_sweep [--seeds N] [--radii R,R,...] [--rng N] [--only TEXT] [--list]
//
// --seeds seed vertices per mesh (100), drawn with the generator seeded by --rng (1); --radii ball
// radii in the normalised frame (largest side 1; 0.04,0.08,0.15); --only keeps the meshes whose file
// name contains TEXT; --list prints every failed lasso (mesh, seed, radius, class, step, reason).
// Exit status 1 when a disk patch whose map does not fold fails.

#include "cage/CageGenMesh.h"
#include "cage/GCMesh.h"
#include "mesh/LassoPatch.h"
#include "mesh/MeshSrc.h"
#include "mesh/PatchBoundary.h"
#include "mesh/PatchNormals.h"

#include "tests/support/BallLasso.h"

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

typedef MeshSrc::VertexHandle VH;
typedef MeshSrc::FaceHandle FH;

struct Options {
    int seeds = 100;
    std::vector<float> radii = {0.04f, 0.08f, 0.15f};
    unsigned rng = 1;
    std::string only;
    bool list = false;
};

// Standard output of f, kept out of the tool's own report.
std::string captured(const std::function<void()>& f) {
    std::ostringstream text;
    std::streambuf* old = std::cout.rdbuf(text.rdbuf());
    f();
    std::cout.rdbuf(old);
    return text.str();
}

// The last line of out that is not one of the steps' progress lines (timers, counts, lap reports).
std::string reason_line(const std::string& out) {
    std::istringstream in(out);
    std::string line, last;
    while (std::getline(in, line)) {
        if (line.empty() || line.rfind("Start ", 0) == 0 || line.rfind("[", 0) == 0) continue;
        if (line.find(" faces, ") != std::string::npos && line.find(" edges") != std::string::npos) continue;
        last = line;
    }
    return last;
}

// The patch's border loops (patch_border_loops, each split into simple loops where it passes a vertex
// twice), its Euler characteristic, and whether some loop passes a vertex twice (two parts of the
// patch, or a hole and the outer border, meet there).
struct Topology {
    std::vector<std::vector<int>> loops;
    long chi = 0;
    bool pinched = false;
};

Topology patch_topology(const MeshSrc& mesh) {
    Topology t;
    const PatchData& patch = mesh.patch_;
    t.chi = static_cast<long>(patch.vertices_.size()) - static_cast<long>(patch.edges_.size()) +
            static_cast<long>(patch.faces_.size());
    std::vector<std::vector<int>> walked;
    patch_border_loops(mesh, patch, walked);
    for (const std::vector<int>& loop : walked) {
        std::vector<std::vector<int>> simple = simple_loops(loop);
        t.pinched = t.pinched || simple.size() > 1;
        for (std::vector<int>& l : simple) t.loops.push_back(std::move(l));
    }
    return t;
}

double cross2(const RAVLO::Vector2f& a, const RAVLO::Vector2f& b, const RAVLO::Vector2f& c) {
    return (double(b[0]) - a[0]) * (double(c[1]) - a[1]) - (double(b[1]) - a[1]) * (double(c[0]) - a[0]);
}

// Whether two closed segments ab and cd cross at a point inside both (shared ends excluded).
bool segments_cross(const RAVLO::Vector2f& a, const RAVLO::Vector2f& b, const RAVLO::Vector2f& c,
                    const RAVLO::Vector2f& d) {
    const double d1 = cross2(a, b, c), d2 = cross2(a, b, d), d3 = cross2(c, d, a), d4 = cross2(c, d, b);
    return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

bool loop_crosses(const MeshSrc& mesh, const std::vector<int>& loop) {
    const std::size_t n = loop.size();
    auto uv = [&](std::size_t i) { return mesh.data(VH(loop[i % n])).uv_; };
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1) continue;
            if (segments_cross(uv(i), uv(i + 1), uv(j), uv(j + 1))) return true;
        }
    return false;
}

int turned_faces(const MeshSrc& mesh) {
    int turned = 0;
    for (int fi : mesh.patch_.faces_) {
        RAVLO::Vector2f q[3];
        int k = 0;
        for (auto v : mesh.fv_range(FH(fi))) q[k++] = mesh.data(v).uv_;
        turned += !(cross2(q[0], q[1], q[2]) > 0.0);
    }
    return turned;
}

struct Outcome {
    bool ok = false;
    Topology topology;
    bool mapped = false;        // the map ran: the two below mean something
    bool border_crosses = false;  // the outer border loop crosses itself in the parameter plane
    int turned = 0;             // patch faces turned over in the parameter plane
    std::string step;           // the step that refused, empty on success
    std::string reason;         // the last line it printed, empty when it printed none

    bool planar() const {
        return !topology.pinched && !topology.loops.empty() && topology.chi == 2 - long(topology.loops.size());
    }
    bool disk() const { return planar() && topology.loops.size() == 1; }
    // The patches the pipeline must not refuse.
    bool sound_disk() const { return disk() && mapped && !border_crosses && turned == 0; }
};

Outcome run_lasso(MeshSrc& mesh, int seed, float radius) {
    Outcome o;
    CageGenMesh cage;
    GCMesh gc;
    const CageGenMesh::Settings settings;  // the program's defaults
    struct Step {
        const char* name;
        std::function<bool()> run;
    };
    const Step steps[] = {
        {"calc_patch",
         [&] {
             return calc_lasso_patch(mesh, first_face_of(mesh, seed), ball_lasso(mesh, mesh.point(VH(seed)), radius));
         }},
        {"interp_normal", [&] { return interp_patch_normals(mesh); }},
        {"compute_expmap",
         [&] {
             mesh.seed_vertex_ = seed;
             mesh.axis_ = RAVLO::Vector3f(1.0f, 0.0f, 0.0f);
             const bool ok = mesh.compute_expmap(0.2f, 3);
             o.mapped = true;
             return ok;
         }},
        {"step1_compute_boundary",
         [&] { return cage.original_step1_compute_boundary(mesh, settings.edge_length_average); }},
        {"step2_triangulate", [&] { return cage.original_step2_triangulate(gc, settings.edge_length_average); }},
        {"step3_set_configuration", [&] { return cage.original_step3_set_configuration(mesh); }},
        {"step4_project_line", [&] { return cage.original_step4_project_line(mesh); }},
        {"step5_optimize_position",
         [&] {
             return cage.original_step5_optimize_position(gc, settings.original_constraint_weight,
                                                          settings.laplacian_optimization);
         }},
    };
    for (const Step& s : steps) {
        bool ok = false;
        const std::string out = captured([&] { ok = s.run(); });
        if (&s == &steps[0]) o.topology = patch_topology(mesh);
        if (!ok) {
            o.step = s.name;
            o.reason = reason_line(out);
            break;
        }
    }
    o.ok = o.step.empty();
    if (o.mapped && !o.topology.loops.empty()) {
        auto uv = [&](int v) { return mesh.data(VH(v)).uv_; };
        std::size_t outer = 0;
        for (std::size_t i = 1; i < o.topology.loops.size(); ++i)
            if (loop_area2(o.topology.loops[i], uv) > loop_area2(o.topology.loops[outer], uv)) outer = i;
        o.border_crosses = loop_crosses(mesh, o.topology.loops[outer]);
        o.turned = turned_faces(mesh);
    }
    return o;
}

struct Tally {
    int total = 0, ok = 0, clean = 0, clean_ok = 0;
    std::map<std::string, int> failures;  // "class | step | reason" -> count
};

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
    if (o.border_crosses) return c + ", border crosses";
    return c + (o.turned ? ", faces turned" : ", map sound");
}

bool parse(int argc, char** argv, Options& options) {
    if (argc % 2 == 0 && std::string(argv[argc - 1]) != "--list") {
        std::cerr << "option " << argv[argc - 1] << " has no value\n";
        return false;
    }
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--list") {
            options.list = true;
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
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
        if (entry.is_regular_file() && entry.path().filename().string().find(options.only) != std::string::npos)
            files.push_back(entry.path().string());
    if (files.empty()) {
        std::cerr << "no meshes in " << dir << " (tools/fetch-data.sh)\n";
        return 2;
    }
    std::sort(files.begin(), files.end());
    RAVLO::start_cholmod_common();

    bool clean_failed = false;
    std::cout << std::left;
    for (const std::string& file : files) {
        MeshSrc mesh;
        bool loaded = false;
        captured([&] { loaded = mesh.load(file); });
        const std::string name = std::filesystem::path(file).filename().string();
        if (!loaded || mesh.n_faces() == 0) {
            std::cout << name << ": not loaded\n";
            continue;
        }
        std::mt19937 rng(options.rng);
        std::uniform_int_distribution<int> pick(0, static_cast<int>(mesh.n_vertices()) - 1);
        Tally t;
        for (int s = 0; s < options.seeds; ++s) {
            int seed = pick(rng);
            while (mesh.is_isolated(VH(seed))) seed = pick(rng);
            for (float radius : options.radii) {
                const Outcome o = run_lasso(mesh, seed, radius);
                ++t.total;
                t.ok += o.ok;
                const bool clean = o.sound_disk();
                t.clean += clean;
                t.clean_ok += clean && o.ok;
                if (o.ok) continue;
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
                  << 100.0 * t.ok / t.total << "%); sound disks " << t.clean_ok << " of " << t.clean << " ("
                  << (t.clean ? 100.0 * t.clean_ok / t.clean : 100.0) << "%)\n";
        std::cout.unsetf(std::ios::fixed);
        for (const auto& f : t.failures) std::cout << "    " << std::setw(5) << f.second << f.first << "\n";
    }
    RAVLO::finish_cholmod_common();
    return clean_failed ? 1 : 0;
}
