#pragma once
// One ball lasso through the source pipeline as a release of the lasso runs it (patch, normals, map,
// the five cage steps), with what the pipeline needs to be judged by: the patch's topology, whether
// its map folds, the step that refused it and the line that step printed; the hand-over and a
// placement of its patch on a target mesh as the target mode runs them, with how far the placement
// stretched the patch's edges; and a stroke across the placed patch painted, updated and merged as
// the painting mode and the commit run them, with whether the merged mesh is sound. Header-only, for
// the lasso sweep tool and the tests.

#include "BallLasso.h"
#include "CoverageFixture.h"
#include "SurfaceDistance.h"

#include "cage/CageGenMesh.h"
#include "cage/GCMesh.h"
#include "app/Core.h"
#include "cage/StateParamTgt.h"
#include "cage/TargetPlacement.h"
#include "mesh/CommitMerge.h"
#include "mesh/LassoPatch.h"
#include "mesh/MeshSrc.h"
#include "mesh/MeshTgt.h"
#include "mesh/PatchBoundary.h"
#include "mesh/PatchNormals.h"
#include "paint/StatePaint.h"

#include <RAVLO/KdTree.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <map>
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

// The last line of out that is not one of the steps' progress lines (timers, counts, lap reports,
// the result lines).
inline std::string reason_line(const std::string& out) {
    std::istringstream in(out);
    std::string line, last;
    while (std::getline(in, line)) {
        if (line.empty() || line.rfind("Start ", 0) == 0 || line.rfind("[", 0) == 0) continue;
        if (line == "succeed!" || line == "failed.") continue;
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
    bool faces_away = false;      // some patch vertex's normal points more than 90 degrees off the seed's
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
// on seed's first face; the map's axis is (1, 0, 0)), with the settings' defaults, into cage and gc.
inline Outcome run_lasso(MeshSrc& mesh, int seed, float radius, CageGenMesh& cage, GCMesh& gc) {
    Outcome o;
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
        // The cage steps as the source mode runs them; the one that refused is the last one started.
        {"make_gcmesh", [&] { return cage.make_original(mesh, gc, settings); }},
    };
    for (const Step& s : steps) {
        bool ok = false;
        const std::string out = captured([&] { ok = s.run(); });
        if (&s == &steps[0]) o.topology = patch_topology(mesh);
        if (!ok) {
            o.step = s.name;
            const std::size_t start = out.rfind("Start CageGenMesh::original_");
            if (start != std::string::npos) {
                const std::size_t from = start + std::string("Start CageGenMesh::original_").size();
                o.step = out.substr(from, out.find("...", from) - from);
            }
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
        for (int v : mesh.patch_.vertices_)
            o.faces_away = o.faces_away || RAVLO::dot(mesh.data(VH(v)).normal_, mesh.seed_normal_) < 0.0f;
    }
    return o;
}

inline Outcome run_lasso(MeshSrc& mesh, int seed, float radius) {
    CageGenMesh cage;
    GCMesh gc;
    return run_lasso(mesh, seed, radius, cage, gc);
}

// What placing a lassoed patch on a target did to it. "Torn": some patch edge stretched more than
// TORN_STRETCH times the placement's uniform scale (the source map's scale over the target map's);
// "torn in the middle": such an edge whose midpoint lies within uv radius MIDDLE of the patch centre,
// where a user paints, and that is longer than MIDDLE_LENGTH of the placed patch (its source bounding
// box diagonal times the scale).
struct Placement {
    static constexpr double TORN_STRETCH = 5.0, MIDDLE = 0.3, MIDDLE_LENGTH = 0.05;
    bool ok = false;            // the target map, the deformed fit and the check that the patch lies on the target passed
    double scale = 0.0;         // the placement's uniform scale
    double worst_stretch = 0.0; // largest placed edge length over its source length, over the scale
    bool torn = false;
    bool torn_middle = false;
    int target_turned = 0;      // target patch faces turned over in the target map (it folds)
    int target_faces = 0;
    // Torn in the middle even against the map's own stretch: the edge is also longer than 5 times
    // its length in the source map (parameter length over the source map's scale) times the scale.
    bool torn_middle_beyond_map = false;
    // Why the target side refused the placement (its last line), empty when it did not.
    std::string reason;
    // The scale the patch actually came out at: the median over its edges of placed length over
    // source length; and the largest stretch against it, torn against it too.
    double actual_scale = 0.0;
    double worst_stretch_actual = 0.0;
    bool torn_actual = false;
};

// The source mode's hand-over (the Green coordinates of the patch in its cage, the coverage of the
// parameter square) for a patch whose cage make_original built.
inline void hand_over(MeshSrc& src, GCMesh& gc, RAVLO::TextureObject4f& coverage, int rez = 256) {
    captured([&] {
        gc.init_original();
        src.compute_gc_coord(gc);
    });
    coverage_fixture::fill_patch(coverage, rez, src);
}

// The target mode's update for a pick at target vertex v (its first face, equal weights, axis (1, 0,
// 0), the target map's default scale): the target map over the coverage, then place_on_target (the
// deformed fit, the patch in the deformed cage and the check that it lies on the target, as the
// target mode runs them); then the stretch of every patch edge.
inline Placement place_patch(MeshSrc& src, CageGenMesh& cage, GCMesh& gc, const RAVLO::TextureObject4f& coverage,
                             MeshTgt& tgt, int v) {
    Placement p;
    tgt.seed_face_ = tgt.vf_range(MeshTgt::VertexHandle(v)).begin()->idx();
    tgt.seed_bary_ = RAVLO::Vector3f(1.0f, 1.0f, 1.0f) / 3.0f;
    tgt.axis_ = RAVLO::Vector3f(1.0f, 0.0f, 0.0f);
    tgt.uv_scale_ = MeshTgt().uv_scale_;
    ScaleTrial trial(tgt, coverage);
    const std::string out = captured([&] {
        p.ok = tgt.compute_expmap(coverage) && place_on_target(src, tgt, cage, gc, CageGenMesh::Settings(), &trial);
    });
    if (!p.ok) {
        p.reason = reason_line(out);
        if (p.reason.empty()) p.reason = "(no line)";
        return p;
    }
    for (int f : tgt.patch_.faces_) {
        RAVLO::Vector2f q[3];
        int k = 0;
        for (auto c : tgt.fv_range(MeshTgt::FaceHandle(f))) q[k++] = tgt.data(c).uv_;
        p.target_turned += !(cross2(q[0], q[1], q[2]) > 0.0);
    }
    // A target whose faces run the other way round in its map (its mesh is oriented inward) is not folded.
    p.target_faces = static_cast<int>(tgt.patch_.faces_.size());
    p.target_turned = std::min<int>(p.target_turned, p.target_faces - p.target_turned);
    p.scale = double(src.uv_scale_) / tgt.uv_scale_;
    RAVLO::Vector3f lo(HUGE_VALF, HUGE_VALF, HUGE_VALF), hi = -lo;
    for (int pv : src.patch_.vertices_)
        for (int c = 0; c < 3; ++c) {
            lo[c] = std::min(lo[c], src.point(VH(pv))[c]);
            hi[c] = std::max(hi[c], src.point(VH(pv))[c]);
        }
    const double placed_size = p.scale * (hi - lo).length();
    const RAVLO::Vector2f centre(0.5f, 0.5f);
    // Each edge's length on the source and placed, once; the actual scale is the median of their ratios.
    const std::size_t edges = src.patch_.edges_.size();
    std::vector<double> before_len(edges), after_len(edges), ratios;
    ratios.reserve(edges);
    for (std::size_t i = 0; i < edges; ++i) {
        const auto h = src.halfedge_handle(MeshSrc::EdgeHandle(src.patch_.edges_[i]), 0);
        const VH a = src.from_vertex_handle(h), b = src.to_vertex_handle(h);
        before_len[i] = (src.point(a) - src.point(b)).length();
        after_len[i] = (src.data(a).gc_data.point_deformed_ - src.data(b).gc_data.point_deformed_).length();
        if (before_len[i] > 0.0 && std::isfinite(after_len[i])) ratios.push_back(after_len[i] / before_len[i]);
    }
    if (!ratios.empty()) {
        std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
        p.actual_scale = ratios[ratios.size() / 2];
    }
    for (std::size_t i = 0; i < edges; ++i) {
        const auto h = src.halfedge_handle(MeshSrc::EdgeHandle(src.patch_.edges_[i]), 0);
        const VH a = src.from_vertex_handle(h), b = src.to_vertex_handle(h);
        const double before = before_len[i], after = after_len[i];
        const double stretch = before > 0.0 ? after / (before * p.scale) : 0.0;
        if (!(stretch <= p.worst_stretch)) p.worst_stretch = stretch;  // a non-finite stretch is the worst
        const double actual = before > 0.0 && p.actual_scale > 0.0 ? after / (before * p.actual_scale) : 0.0;
        if (!(actual <= p.worst_stretch_actual)) p.worst_stretch_actual = actual;
        if (!(actual <= Placement::TORN_STRETCH)) p.torn_actual = true;
        if (!(stretch <= Placement::TORN_STRETCH)) {
            p.torn = true;
            const RAVLO::Vector2f mid = 0.5f * (src.data(a).uv_ + src.data(b).uv_);
            if ((mid - centre).length() < Placement::MIDDLE && !(after <= Placement::MIDDLE_LENGTH * placed_size)) {
                p.torn_middle = true;
                const double in_map = (src.data(a).uv_ - src.data(b).uv_).length() / src.uv_scale_;
                if (!(after <= Placement::TORN_STRETCH * in_map * p.scale)) p.torn_middle_beyond_map = true;
            }
        }
    }
    return p;
}

// Whether a placed patch lies on its target, by the exact distance of each placed vertex to the whole
// target surface: off the target when some vertex lies farther from it than the source patch's own
// relief (the largest distance of a patch vertex from the seed's tangent plane, over the patch's
// bounding-box diagonal) plus a quarter, times the placed patch's size (the placement's uniform
// scale times that diagonal); wholly off when the median vertex does. Distances over the placed size.
struct OnTarget {
    double relief = 0.0;
    double bound = 0.0;     // relief + 1/4
    double farthest = 0.0;  // of the placed vertices
    double median = 0.0;
    bool off = false;
    bool wholly_off = false;
};

inline OnTarget judge_on_target(const MeshSrc& src, const Placement& p, const surface_distance::Surface& target) {
    OnTarget t;
    const PatchData& patch = src.patch_;
    if (patch.vertices_.empty() || src.seed_vertex_ < 0) return t;
    const RAVLO::Vector3f seed = src.point(VH(src.seed_vertex_)), n = src.seed_normal_;
    RAVLO::Vector3f lo(HUGE_VALF, HUGE_VALF, HUGE_VALF), hi = -lo;
    double relief = 0.0;
    for (int v : patch.vertices_) {
        const RAVLO::Vector3f& q = src.point(VH(v));
        for (int c = 0; c < 3; ++c) {
            lo[c] = std::min(lo[c], q[c]);
            hi[c] = std::max(hi[c], q[c]);
        }
        relief = std::max(relief, std::fabs(double(RAVLO::dot(q - seed, n))));
    }
    const double diagonal = (hi - lo).length();
    const double size = p.scale * diagonal;
    if (!(size > 0.0)) return t;
    t.relief = relief / diagonal;
    t.bound = t.relief + 0.25;
    std::vector<double> d;
    d.reserve(patch.vertices_.size());
    for (int v : patch.vertices_) {
        const double x = target.distance(RAVLO::Vector3d(src.data(VH(v)).gc_data.point_deformed_)) / size;
        d.push_back(std::isfinite(x) ? x : HUGE_VAL);
    }
    t.farthest = *std::max_element(d.begin(), d.end());
    std::nth_element(d.begin(), d.begin() + d.size() / 2, d.end());
    t.median = d[d.size() / 2];
    t.off = t.farthest > t.bound;
    t.wholly_off = t.median > t.bound;
    return t;
}


// What a mesh's faces make of it: connected pieces (of vertices that have faces) and border loops.
struct MeshShape {
    int pieces = 0;
    int border_loops = 0;
    int own_loops = 0;  // of a merged mesh: the source mesh's own border loops that its kept faces carry
};

template <class Mesh>
MeshShape mesh_shape(const Mesh& mesh) {
    MeshShape s;
    std::vector<int> parent(mesh.n_vertices());
    for (std::size_t i = 0; i < parent.size(); ++i) parent[i] = static_cast<int>(i);
    auto root = [&](int i) {
        while (parent[i] != i) i = parent[i] = parent[parent[i]];
        return i;
    };
    std::vector<char> used(mesh.n_vertices(), 0);
    for (auto f : mesh.faces()) {
        int first = -1;
        for (auto v : mesh.fv_range(f)) {
            used[v.idx()] = 1;
            if (first < 0) first = v.idx();
            else parent[root(v.idx())] = root(first);
        }
    }
    for (std::size_t i = 0; i < parent.size(); ++i) s.pieces += used[i] && root(static_cast<int>(i)) == static_cast<int>(i);
    std::vector<char> walked(mesh.n_halfedges(), 0);
    for (auto h : mesh.halfedges()) {
        if (!mesh.is_boundary(h) || walked[h.idx()]) continue;
        ++s.border_loops;
        for (auto g = h; !walked[g.idx()]; g = mesh.next_halfedge_handle(g)) walked[g.idx()] = 1;
    }
    return s;
}

// The target before a commit, as the commit's result is judged against it.
struct TargetBefore {
    const surface_distance::Surface& surface;
    MeshShape shape;
    double diagonal = 0.0;  // of its bounding box
};

template <class Mesh>
double bounding_diagonal(const Mesh& mesh) {
    RAVLO::Vector3f lo(HUGE_VALF, HUGE_VALF, HUGE_VALF), hi = -lo;
    for (auto v : mesh.vertices())
        for (int c = 0; c < 3; ++c) {
            lo[c] = std::min(lo[c], mesh.point(v)[c]);
            hi[c] = std::max(hi[c], mesh.point(v)[c]);
        }
    return mesh.n_vertices() ? (hi - lo).length() : 0.0;
}

// The sweep's stroke over a placed patch: disk centres of the painting mode's default brush along the
// line v = 0.5 of the parameter square (through the patch centre, the seed at (0.5, 0.5)), a quarter
// of the radius apart, wherever that line runs over a source patch face: what a drag across the patch
// paints, every centre lying on a patch face as a pick's does. from, to: the part of the line painted.
inline std::vector<RAVLO::Vector2f> stroke_centres(const MeshSrc& src, float radius, float from = 0.0f, float to = 1.0f) {
    std::vector<std::pair<float, float>> spans;  // u intervals of the faces the line crosses
    for (int f : src.patch_.faces_) {
        RAVLO::Vector2f q[3];
        int k = 0;
        for (auto v : src.fv_range(FH(f))) q[k++] = src.data(v).uv_;
        float lo = HUGE_VALF, hi = -HUGE_VALF;
        for (int i = 0; i < 3; ++i) {
            const RAVLO::Vector2f& a = q[i];
            const RAVLO::Vector2f& b = q[(i + 1) % 3];
            if ((a[1] - 0.5f) * (b[1] - 0.5f) > 0.0f || a[1] == b[1]) continue;
            const float u = a[0] + (b[0] - a[0]) * (0.5f - a[1]) / (b[1] - a[1]);
            lo = std::min(lo, u);
            hi = std::max(hi, u);
        }
        if (lo <= hi) spans.push_back({lo, hi});
    }
    std::vector<RAVLO::Vector2f> centres;
    const float step = 0.25f * radius;
    for (float u = from; u <= to; u += step)
        for (const auto& s : spans)
            if (u >= s.first && u <= s.second) {
                centres.push_back(RAVLO::Vector2f(u, 0.5f));
                break;
            }
    return centres;
}

// What painting the sweep's stroke over a placed patch and merging the result gave. The merged mesh is
// sound when the merge kept every face (OpenMesh refuses faces that would make an edge carry a third
// face or run against its neighbours' orientation; a corner that stands for no vertex drops a face),
// it has no more pieces and no more border loops than the target had (a crack opens a border loop, a
// stray part is a piece; loops of the pasted source's own border, a hole of a scan it carries, aside),
// and every new vertex (pasted source vertices, stitch vertices) lies within
// NEAR of the target's diagonal of the target surface before it, beyond what the source patch's own
// relief puts there: the height over the plane of the source patch's border loop of the source
// vertex nearest in the parameter square, times the placement's scale. The largest new edge over the
// median new edge is reported beside.
struct PaintedCommit {
    static constexpr double NEAR = 0.025;
    bool stitched = false;
    std::string reason;  // the update's line when the sweep's stroke made no stitch
    // Where the line advised a brush or a stroke that can be tried here (a larger brush; a smaller
    // brush nearer the middle of the patch): the advice followed, and whether it then stitched. The
    // merge below is then that stroke's.
    bool advice_followed = false;
    bool advice_helped = false;
    bool merged = false;
    CommitMergeCounts counts;
    MeshShape shape;
    int far_vertices = 0;       // new vertices beyond NEAR and their relief
    int far_pasted = 0, far_seam = 0, far_new = 0;  // of them: pasted source, seam border, new seam points
    double farthest = 0.0;      // of the new vertices, beyond their relief, over the diagonal
    double farthest_raw = 0.0;  // of the new vertices, over the diagonal
    double edge_ratio = 0.0;    // largest new edge over the median new edge
    int new_vertices = 0;

    bool sound(const MeshShape& before) const {
        return merged && counts.refused_ == 0 && counts.missing_corner_ == 0 && shape.pieces <= before.pieces &&
               shape.border_loops - shape.own_loops <= before.border_loops && far_vertices == 0;
    }
};

// Each source patch vertex's height over the plane of the patch's border loop (through the loop's
// centroid, normal to its area vector), by vertex index; 0 off the patch.
inline std::vector<double> border_plane_heights(const MeshSrc& src) {
    std::vector<double> h(src.n_vertices(), 0.0);
    const std::vector<int>& loop = src.patch_.boundary_;
    if (loop.empty()) return h;
    RAVLO::Vector3d centre, normal;
    for (std::size_t i = 0; i < loop.size(); ++i) {
        const RAVLO::Vector3d a(src.point(VH(loop[i]))), b(src.point(VH(loop[(i + 1) % loop.size()])));
        centre += a / double(loop.size());
        normal += RAVLO::cross(a, b);
    }
    if (!(normal.length() > 0.0)) return h;
    normal /= normal.length();
    for (int v : src.patch_.vertices_) h[v] = std::fabs(RAVLO::dot(RAVLO::Vector3d(src.point(VH(v))) - centre, normal));
    return h;
}

// The new vertices and edges a merge adds, judged against the target before it. Needs the stitch
// the painting update left and the pasted points of the kept source faces.
inline void judge_new_parts(const MeshSrc& src, const StitchMesh& stitch, double scale, const TargetBefore& before,
                            PaintedCommit& c) {
    const std::vector<double> height = border_plane_heights(src);
    RAVLO::KdTree<2> by_uv;
    for (int v : src.patch_.vertices_) by_uv.points_.push_back(RAVLO::Vector2d(src.data(VH(v)).uv_));
    if (by_uv.points_.empty()) return;
    by_uv.build();
    auto relief = [&](const RAVLO::Vector2f& uv) {
        return scale * height[src.patch_.vertices_[by_uv.query(RAVLO::Vector2d(uv), 1).indices[0]]];
    };
    auto judge = [&](const RAVLO::Vector3f& p, const RAVLO::Vector2f& uv, int& far_kind) {
        ++c.new_vertices;
        const double d = before.surface.distance(RAVLO::Vector3d(p));
        const double beyond = d - relief(uv);
        c.farthest_raw = std::max(c.farthest_raw, d / before.diagonal);
        c.farthest = std::max(c.farthest, beyond / before.diagonal);
        if (!(beyond <= PaintedCommit::NEAR * before.diagonal)) {
            ++c.far_vertices;
            ++far_kind;
        }
    };
    // Where a corner of a kept source face ends up in the merge.
    auto corner = [&](VH v) {
        const int s = src.data(v).stitch_index_;
        return s >= 0 ? stitch.point(StitchMesh::VertexHandle(s)) : src.data(v).pasted_point_;
    };
    std::vector<double> edges;
    std::vector<char> seen(src.n_vertices(), 0);
    for (int f : src.patch_.faces_) {
        if (!src.data(FH(f)).kept_) continue;
        RAVLO::Vector3f p[3];
        int k = 0;
        for (auto v : src.fv_range(FH(f))) {
            p[k++] = corner(v);
            if (src.data(v).stitch_index_ < 0 && !seen[v.idx()]) {
                seen[v.idx()] = 1;
                judge(src.data(v).pasted_point_, src.data(v).uv_, c.far_pasted);
            }
        }
        for (int i = 0; i < 3; ++i) edges.push_back((p[i] - p[(i + 1) % 3]).length());
    }
    for (auto v : stitch.vertices()) {
        const auto& r = stitch.data(v);
        judge(stitch.point(v), r.uv_, r.src_vertex_ >= 0 || r.tgt_vertex_ >= 0 ? c.far_seam : c.far_new);
    }
    for (auto f : stitch.faces()) {
        RAVLO::Vector3f p[3];
        int k = 0;
        for (auto v : stitch.fv_range(f)) p[k++] = stitch.point(v);
        for (int i = 0; i < 3; ++i) edges.push_back((p[i] - p[(i + 1) % 3]).length());
    }
    if (edges.empty()) return;
    const double longest = *std::max_element(edges.begin(), edges.end());
    std::nth_element(edges.begin(), edges.begin() + edges.size() / 2, edges.end());
    c.edge_ratio = edges[edges.size() / 2] > 0.0 ? longest / edges[edges.size() / 2] : HUGE_VAL;
}

// Paints the sweep's stroke over the patch that place_patch placed and runs the painting update, then
// the commit's merge, as the program runs them: the hand-over's position textures
// (StateParamTgt::step3_render_paramed), the painting mode reset, the stroke's disks drawn into the paint
// texture (StatePaint::render_paint), the update (StatePaint::update) after every UPDATE_EVERY disks as
// the displays during a drag run it and once at the end, then merge_commit into a mesh of its own (the
// target stays as it was). Needs: the placement made on Core's meshes and cage (core->meshSrc_,
// core->meshTgt_, core->cageGenMesh_, core->gcMesh_) and Core's GL resources set up in a current
// context (Core::init_gl_resources). Leaves the painting mode with the paint, loops and stitch.
inline PaintedCommit paint_and_commit(const Placement& placement, const TargetBefore& before) {
    static constexpr std::size_t UPDATE_EVERY = 8;
    PaintedCommit c;
    MeshSrc& src = core->meshSrc_;
    StatePaint& paint = StatePaint::instance();
    bool rendered = false;
    captured([&] {
        paint.reset();
        rendered = StateParamTgt::instance().step3_render_paramed();
    });
    if (!rendered) {
        c.reason = "(the position textures were not rendered)";
        return c;
    }
    // One stroke of the given brush along the line from `from` to `to`, the updates as a drag runs
    // them; the last update's output.
    auto stroke = [&](float radius, float from, float to, bool& crossed) {
        captured([&] { paint.reset(); });
        paint.radius_ = radius;
        paint.mode_ = StatePaint::MODE_PAINT;
        const std::vector<RAVLO::Vector2f> centres = stroke_centres(src, radius, from, to);
        crossed = !centres.empty();
        std::string out;
        for (std::size_t i = 0; i < centres.size(); ++i) {
            paint.render_paint(centres[i]);
            paint.dirty_ = true;
            paint.pending_stroke_ = PaintStroke::paint;
            if ((i + 1) % UPDATE_EVERY == 0 || i + 1 == centres.size()) out = captured([&] { paint.update(); });
        }
        paint.mode_ = StatePaint::MODE_IDLE;
        paint.radius_ = 0.1f;
        return out;
    };
    bool crossed = false;
    const std::string out = stroke(0.1f, 0.0f, 1.0f, crossed);
    c.stitched = core->stitchMesh_.n_vertices() > 0;
    if (!c.stitched) {
        c.reason = !crossed ? "(the stroke crosses no patch face)" : reason_line(out);
        if (c.reason.empty()) c.reason = "(no line)";
        // The advice, as a user would take it: up to four steps of a larger brush (Up, five presses
        // each), or the default brush's smaller neighbour (Down, twice) over the middle half.
        if (c.reason.find("take a larger brush (Up)") != std::string::npos) {
            c.advice_followed = true;
            for (float radius = 0.2f; radius <= 0.5f + 1e-4f && !c.advice_helped; radius += 0.1f) {
                stroke(radius, 0.0f, 1.0f, crossed);
                c.advice_helped = core->stitchMesh_.n_vertices() > 0;
            }
        } else if (c.reason.find("paint nearer the middle of the patch") != std::string::npos) {
            c.advice_followed = true;
            stroke(0.06f, 0.25f, 0.75f, crossed);
            c.advice_helped = core->stitchMesh_.n_vertices() > 0;
        }
        if (!c.advice_helped) return c;
    }
    MeshTgt merged;
    std::ostringstream errors;
    std::streambuf* old = std::cerr.rdbuf(errors.rdbuf());
    c.merged = merge_commit(src, core->meshTgt_, core->stitchMesh_, merged, &c.counts);
    std::cerr.rdbuf(old);
    if (!c.merged) return c;
    c.shape = mesh_shape(merged);
    // Border loops of the source mesh itself (a hole of a scan) whose every side is a kept face's.
    std::vector<char> walked(src.n_halfedges(), 0);
    for (auto h : src.halfedges()) {
        if (!src.is_boundary(h) || walked[h.idx()]) continue;
        bool carried = true;
        for (auto g = h; !walked[g.idx()]; g = src.next_halfedge_handle(g)) {
            walked[g.idx()] = 1;
            const FH f = src.face_handle(src.opposite_halfedge_handle(g));
            carried = carried && f.is_valid() && src.data(f).in_patch_ && src.data(f).kept_;
        }
        c.shape.own_loops += carried;
    }
    judge_new_parts(src, core->stitchMesh_, placement.scale, before, c);
    return c;
}

// Whether a placed patch lies on its target the way its shape does, by the exact nearest point of each
// placed vertex on the whole target and the normal of the triangle there. A set's spread: the square
// root of the second invariant of its covariance (the sum of the products of two eigenvalues), an
// area. "area": the placed vertices' spread over the source vertices' times the placement's scale
// squared; "cover": their nearest points' spread over theirs, over the spread of the source vertices
// projected onto the seed's tangent plane over their own (a dome flattened onto its base spreads as
// its base does); "facing": the placed faces' area times the cosine between their normal and the
// target's nearest their centroid, over their area, judged where "facing_source", the share of the
// source faces' area that their projection onto the seed's tangent plane keeps, is at least 1/2 (a
// patch that curls round has no one side to face); "sunk": how far under the target the median vertex
// lies beyond its own depth under the seed's tangent plane times the scale, in placed sizes (the scale
// times the source bounding-box diagonal). Off by shape: collapsed (area below 1/100), beside a part
// narrower than itself (cover below 0.6), turned over (facing below 0) or sunk more than 0.3.
struct OnTargetShape {
    static constexpr double MIN_AREA = 0.01, MIN_COVER = 0.6, MIN_FACING_SOURCE = 0.5, MAX_SUNK = 0.3;
    double area = 0.0, cover = 0.0, facing = 0.0, facing_source = 0.0, sunk = 0.0;
    bool off = false;
};

// The spread of points (see OnTargetShape).
inline double spread(const std::vector<RAVLO::Vector3d>& points) {
    RAVLO::Vector3d mean;
    for (const RAVLO::Vector3d& p : points) mean += p / double(points.size());
    double c[3][3] = {};
    for (const RAVLO::Vector3d& p : points)
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) c[a][b] += (p[a] - mean[a]) * (p[b] - mean[b]) / double(points.size());
    const double second = c[0][0] * c[1][1] + c[1][1] * c[2][2] + c[2][2] * c[0][0] - c[0][1] * c[0][1] -
                          c[1][2] * c[1][2] - c[0][2] * c[0][2];
    return std::sqrt(std::max(0.0, second));
}

inline OnTargetShape judge_shape(const MeshSrc& src, const Placement& p, const surface_distance::Surface& target) {
    typedef RAVLO::Vector3d V3;
    typedef OnTargetShape S;
    OnTargetShape t;
    const PatchData& patch = src.patch_;
    if (patch.faces_.empty() || src.seed_vertex_ < 0 || !(p.scale > 0.0)) return t;
    const V3 seed(src.point(VH(src.seed_vertex_))), up(src.seed_normal_);
    V3 lo(HUGE_VAL, HUGE_VAL, HUGE_VAL), hi = -lo;
    std::vector<V3> source, base, placed, nearest;
    std::vector<double> sunk;
    for (int v : patch.vertices_) {
        const V3 s(src.point(VH(v))), d(src.data(VH(v)).gc_data.point_deformed_);
        for (int c = 0; c < 3; ++c) {
            lo[c] = std::min(lo[c], s[c]);
            hi[c] = std::max(hi[c], s[c]);
        }
        const double height = RAVLO::dot(s - seed, up);
        const surface_distance::Nearest n = target.nearest(d);
        source.push_back(s);
        base.push_back(s - height * up);
        placed.push_back(d);
        nearest.push_back(n.point);
        const double over = RAVLO::dot(d - n.point, n.normal);
        sunk.push_back(std::isfinite(over) ? std::min(0.0, p.scale * height) - over : HUGE_VAL);
    }
    const double size = p.scale * (hi - lo).length();
    double facing = 0.0, placed_area = 0.0, projected = 0.0, source_area = 0.0;
    for (int f : patch.faces_) {
        V3 s[3], d[3];
        int k = 0;
        for (auto c : src.fv_range(FH(f))) {
            s[k] = V3(src.point(c));
            d[k] = V3(src.data(c).gc_data.point_deformed_);
            ++k;
        }
        const V3 sn = RAVLO::cross(s[1] - s[0], s[2] - s[0]), dn = RAVLO::cross(d[1] - d[0], d[2] - d[0]);
        source_area += 0.5 * sn.length();
        projected += 0.5 * RAVLO::dot(sn, up);
        placed_area += 0.5 * dn.length();
        facing += 0.5 * RAVLO::dot(dn, target.nearest((d[0] + d[1] + d[2]) / 3.0).normal);
    }
    t.area = spread(placed) / (p.scale * p.scale * spread(source));
    t.cover = (spread(nearest) / spread(placed)) / (spread(base) / spread(source));
    t.facing_source = projected / source_area;
    t.facing = facing / placed_area;
    std::nth_element(sunk.begin(), sunk.begin() + sunk.size() / 2, sunk.end());
    t.sunk = sunk[sunk.size() / 2] / size;
    t.off = !(t.area >= S::MIN_AREA) || !(t.cover >= S::MIN_COVER) || !(t.sunk <= S::MAX_SUNK) ||
            (t.facing_source >= S::MIN_FACING_SOURCE && !(t.facing >= 0.0));
    return t;
}

}  // namespace lasso_sweep
