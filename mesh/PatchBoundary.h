#pragma once
// The ordered border loop of a patch, for the patches of both meshes.
//
// A border halfedge has a patch face on its left and no patch face on its right (a non-patch face,
// or none on the mesh border). The loop goes from border halfedge to border halfedge, so it runs with
// the patch on its left and follows the mesh border where the patch reaches it. A patch with holes
// (islands of other faces, or holes of the mesh) has one loop round each hole besides its outer one;
// in a sound parameterization the outer loop runs counter-clockwise and the holes' loops clockwise.

#include "mesh/PatchData.h"

#include <RAVLO/Vector.h>

#include <algorithm>
#include <cstddef>
#include <unordered_map>
#include <utility>
#include <vector>

enum class BoundaryWalk {
    CLOSED,     // patch.boundary_ holds the loop
    NO_BORDER,  // no border halfedge: the patch covers a whole closed part of the mesh (or is empty)
    OPEN,       // the walk did not come back to its start (a broken connectivity; not on manifold meshes)
};

// Walks one border loop into patch.boundary_ (first vertex not repeated); on any other result
// boundary_ is left empty.
//
// The start is the first vertex of patch.vertices_ with a one-ring neighbour outside the patch;
// when there is none (a patch up to the mesh border all round, or one whose only other borders are
// holes between patch vertices), the first one with an outgoing border halfedge. The walk leaves the
// start along its first outgoing border halfedge in the mesh's circulation order; from then on it
// leaves each vertex along the border halfedge that closes the wedge of patch faces it arrived
// through. Where the border passes a vertex only once that is its one outgoing border halfedge; where
// it pinches (two parts of the patch meet at a vertex) it keeps the walk on the loop it is on, so the
// walk always returns to its first halfedge and the pinch vertex is listed once per passage. The walk
// is bounded by the number of border halfedges all the same.
//
// Needs: patch.faces_ and patch.vertices_ that match the flags, the face flag in_patch_ in
// mesh.data(face), and vertex_in_patch(vertex handle) for the vertex flag.
// The border halfedges of a patch (face flag in_patch_ in mesh.data(face)) and the rule that leads
// from one to the next along its loop; shared by the walks below.
template <class Mesh>
class PatchBorder {
public:
    typedef typename Mesh::HalfedgeHandle HalfedgeHandle;
    typedef typename Mesh::FaceHandle FaceHandle;

    explicit PatchBorder(const Mesh& mesh) : mesh_(mesh) {}

    bool face_in_patch(FaceHandle f) const { return f.is_valid() && mesh_.data(f).in_patch_; }
    bool is_border(HalfedgeHandle h) const {
        return face_in_patch(mesh_.face_handle(h)) &&
               !face_in_patch(mesh_.face_handle(mesh_.opposite_halfedge_handle(h)));
    }
    // The border halfedge that leaves to_vertex(h) after the patch faces around it from h's face on
    // (invalid on broken connectivity).
    HalfedgeHandle next_border(HalfedgeHandle h) const {
        HalfedgeHandle out = mesh_.next_halfedge_handle(h);
        for (std::size_t turns = 0; turns <= mesh_.valence(mesh_.to_vertex_handle(h)); ++turns) {
            if (is_border(out)) return out;
            out = mesh_.next_halfedge_handle(mesh_.opposite_halfedge_handle(out));
        }
        return HalfedgeHandle();
    }
    // The border halfedges of the patch faces, in face list order and each face's cycle order.
    std::vector<HalfedgeHandle> halfedges(const PatchData& patch) const {
        std::vector<HalfedgeHandle> border;
        for (int fi : patch.faces_)
            for (auto h : mesh_.fh_range(FaceHandle(fi)))
                if (is_border(h)) border.push_back(h);
        return border;
    }

private:
    const Mesh& mesh_;
};

template <class Mesh, class VertexInPatch>
BoundaryWalk walk_patch_boundary(const Mesh& mesh, PatchData& patch, VertexInPatch vertex_in_patch) {
    typedef typename Mesh::VertexHandle VertexHandle;
    typedef typename Mesh::HalfedgeHandle HalfedgeHandle;

    patch.boundary_.clear();
    const PatchBorder<Mesh> border(mesh);
    auto first_border_out = [&](VertexHandle v) -> HalfedgeHandle {
        for (HalfedgeHandle h : mesh.voh_range(v))
            if (border.is_border(h)) return h;
        return HalfedgeHandle();
    };

    const std::size_t n_border = border.halfedges(patch).size();
    if (n_border == 0) return BoundaryWalk::NO_BORDER;

    int start = -1;
    for (int vi : patch.vertices_) {
        for (auto u : mesh.vv_range(VertexHandle(vi)))
            if (!vertex_in_patch(u)) {
                start = vi;
                break;
            }
        if (start >= 0) break;
    }
    if (start < 0)
        for (int vi : patch.vertices_)
            if (first_border_out(VertexHandle(vi)).is_valid()) {
                start = vi;
                break;
            }

    const HalfedgeHandle first = start >= 0 ? first_border_out(VertexHandle(start)) : HalfedgeHandle();
    if (first.is_valid()) {
        HalfedgeHandle h = first;
        for (std::size_t steps = 0; steps < n_border; ++steps) {
            patch.boundary_.push_back(mesh.from_vertex_handle(h).idx());
            h = border.next_border(h);
            if (!h.is_valid()) break;
            if (h == first) return BoundaryWalk::CLOSED;
        }
    }
    patch.boundary_.clear();
    return BoundaryWalk::OPEN;
}

// Every border loop of the patch, walked by the rule of walk_patch_boundary (each border halfedge
// belongs to exactly one loop), in the order of their first border halfedge in the patch's face list;
// each loop lists its vertex handles, first vertex not repeated. no_border (loops empty) when the
// patch has no border; open (loops empty) when a walk does not close.
template <class Mesh>
BoundaryWalk patch_border_loops(const Mesh& mesh, const PatchData& patch,
                                std::vector<std::vector<int>>& loops) {
    typedef typename Mesh::HalfedgeHandle HalfedgeHandle;
    loops.clear();
    const PatchBorder<Mesh> border(mesh);
    std::vector<HalfedgeHandle> halfedges = border.halfedges(patch);
    if (halfedges.empty()) return BoundaryWalk::NO_BORDER;
    std::vector<int> sorted;
    sorted.reserve(halfedges.size());
    for (HalfedgeHandle h : halfedges) sorted.push_back(h.idx());
    std::sort(sorted.begin(), sorted.end());
    std::vector<char> walked(sorted.size(), 0);
    auto slot = [&](HalfedgeHandle h) {
        return static_cast<std::size_t>(std::lower_bound(sorted.begin(), sorted.end(), h.idx()) - sorted.begin());
    };
    for (HalfedgeHandle first : halfedges) {
        if (walked[slot(first)]) continue;
        loops.emplace_back();
        HalfedgeHandle h = first;
        do {
            walked[slot(h)] = 1;
            loops.back().push_back(mesh.from_vertex_handle(h).idx());
            h = border.next_border(h);
        } while (h.is_valid() && h != first && !walked[slot(h)]);
        if (h != first) {
            loops.clear();
            return BoundaryWalk::OPEN;
        }
    }
    return BoundaryWalk::CLOSED;
}

// Twice the signed area of a closed loop of vertex handles in the parameter plane (uv(handle) gives a
// vertex's coordinates): positive when the loop runs counter-clockwise.
template <class UV>
double loop_area2(const std::vector<int>& loop, UV uv) {
    double a = 0.0;
    for (std::size_t i = 0; i < loop.size(); ++i) {
        const RAVLO::Vector2f p = uv(loop[i]), q = uv(loop[(i + 1) % loop.size()]);
        a += double(p[0]) * q[1] - double(q[0]) * p[1];
    }
    return a;
}

// A loop that passes a vertex more than once (a hole of the patch that touches its outer border, or
// another hole, at one vertex) split there into loops that pass each vertex once, in the order in
// which they close; a loop that is simple already comes back whole.
inline std::vector<std::vector<int>> simple_loops(const std::vector<int>& loop) {
    std::vector<std::vector<int>> result;
    std::vector<int> path;
    std::unordered_map<int, std::size_t> at;  // index in path of each vertex on it
    for (int v : loop) {
        const auto seen = at.find(v);
        if (seen != at.end()) {
            // The stretch since v's last passage closes a loop of its own.
            const std::size_t from = seen->second;
            result.emplace_back(path.begin() + from, path.end());
            for (std::size_t i = from; i < path.size(); ++i) at.erase(path[i]);
            path.resize(from);
        }
        at[v] = path.size();
        path.push_back(v);
    }
    if (!path.empty()) result.push_back(path);
    return result;
}

// Whether loop b is loop a started at another of its entries.
inline bool same_loop(const std::vector<int>& a, const std::vector<int>& b) {
    const std::size_t n = a.size();
    if (n != b.size() || n == 0) return false;
    for (std::size_t p = 0; p < n; ++p) {
        if (a[p] != b[0]) continue;
        std::size_t i = 1;
        while (i < n && a[(p + i) % n] == b[i]) ++i;
        if (i == n) return true;
    }
    return false;
}

// The patch's outer border loop in the parameter plane into patch.boundary_: of all its loops, each
// split into simple loops where it passes a vertex twice, the one of largest signed area in uv
// (which gives the coordinates of a vertex handle), the first of equal ones. Whatever order the
// faces are numbered in, that is the loop round the whole patch and not one round a hole, also where
// a hole touches the outer border at a vertex. With no loop of positive area (a turned-over map) it
// is still the largest, and the cage refuses it. When boundary_ already holds that loop
// (walk_patch_boundary's, the usual case) it is kept as it is, with its start; on no_border or open
// it is left as it was.
template <class Mesh, class UV>
BoundaryWalk walk_outer_boundary(const Mesh& mesh, PatchData& patch, UV uv) {
    std::vector<std::vector<int>> walked, loops;
    const BoundaryWalk result = patch_border_loops(mesh, patch, walked);
    if (result != BoundaryWalk::CLOSED) return result;
    for (const std::vector<int>& loop : walked)
        for (std::vector<int>& simple : simple_loops(loop)) loops.push_back(std::move(simple));
    std::size_t outer = 0;
    double best = loop_area2(loops[0], uv);
    for (std::size_t i = 1; i < loops.size(); ++i) {
        const double a = loop_area2(loops[i], uv);
        if (a > best) {
            best = a;
            outer = i;
        }
    }
    if (!same_loop(loops[outer], patch.boundary_)) patch.boundary_.swap(loops[outer]);
    return BoundaryWalk::CLOSED;
}
