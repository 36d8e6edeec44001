#pragma once
// One ball lasso through the source pipeline as a release of the lasso runs it (patch, normals, map,
// the five cage steps), with what the pipeline needs to be judged by: the patch's topology, whether
// its map folds, the step that refused it and the line that step printed. Header-only, for the lasso
// sweep tool and the tests.

#include "BallLasso.h"

#include "cage/CageGenMesh.h"
#include "cage/GCMesh.h"
#include "mesh/LassoPatch.h"
#include "mesh/MeshSrc.h"
#include "mesh/PatchBoundary.h"
#include "mesh/PatchNormals.h"

#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace lasso_sweep {

typedef MeshSrc::VertexHandle VH;
typedef MeshSrc::FaceHandle FH;

// Standard output (std::cout, where the pipeline prints) of f.
inline std::string captured(const std::function<void()>& f) {
    std::ostringstream text;
    std::streambuf* old = std::cout.rdbuf(text.rdbuf());
    f();
    std::cout.rdbuf(old);
    return text.str();
}

// The last line of out that is not one of the steps' progress lines (timers, counts, lap reports).
inline std::string reason_line(const std::string& out) {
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

inline Topology patch_topology(const MeshSrc& mesh) {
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

inline double cross2(const RAVLO::Vector2f& a, const RAVLO::Vector2f& b, const RAVLO::Vector2f& c) {
    return (double(b[0]) - a[0]) * (double(c[1]) - a[1]) - (double(b[1]) - a[1]) * (double(c[0]) - a[0]);
}

// Whether two closed segments ab and cd cross at a point inside both (shared ends excluded).
inline bool segments_cross(const RAVLO::Vector2f& a, const RAVLO::Vector2f& b, const RAVLO::Vector2f& c,
                    const RAVLO::Vector2f& d) {
    const double d1 = cross2(a, b, c), d2 = cross2(a, b, d), d3 = cross2(c, d, a), d4 = cross2(c, d, b);
    return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

inline bool loop_crosses(const MeshSrc& mesh, const std::vector<int>& loop) {
    const std::size_t n = loop.size();
    auto uv = [&](std::size_t i) { return mesh.data(VH(loop[i % n])).uv_; };
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1) continue;
            if (segments_cross(uv(i), uv(i + 1), uv(j), uv(j + 1))) return true;
        }
    return false;
}

inline int turned_faces(const MeshSrc& mesh) {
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
    bool mapped = false;          // the map ran: the two below mean something
    bool border_crosses = false;  // the outer border loop crosses itself in the parameter plane
    int turned = 0;               // patch faces turned over in the parameter plane
    std::string step;             // the step that refused, empty on success
    std::string reason;           // the last line it printed, empty when it printed none

    bool planar() const {
        return !topology.pinched && !topology.loops.empty() && topology.chi == 2 - long(topology.loops.size());
    }
    bool disk() const { return planar() && topology.loops.size() == 1; }
    // The patches the pipeline must not refuse.
    bool sound_disk() const { return disk() && mapped && !border_crosses && turned == 0; }
};

// The pipeline on the patch of a ball lasso of the given radius about vertex seed (the lasso starts
// on seed's first face; the map's axis is (1, 0, 0)), with the settings' defaults.
inline Outcome run_lasso(MeshSrc& mesh, int seed, float radius) {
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

}  // namespace lasso_sweep
