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

#include "tests/support/LassoRun.h"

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
    std::string only;
    bool list = false;
};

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
