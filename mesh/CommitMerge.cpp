#include "mesh/CommitMerge.h"

#include "mesh/FaceFit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>
#include <vector>

namespace {

bool finite(const RAVLO::Vector3f& p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

// Edges of a triangle mesh of `faces` faces with about `border` border halfedges: every inner edge
// has two face sides, a border edge one, so 3 faces = 2 inner + border edges; a sixty-fourth more
// for borders the estimate misses (faces left out), so the edge array need not grow near the end,
// which copies all of it.
std::size_t edges_needed(std::size_t faces, std::size_t border) { return (3 * faces + border) / 2 + faces / 64; }

}  // namespace

bool merge_commit(const MeshSrc& src, const MeshTgt& tgt, const StitchMesh& stitch, MeshTgt& out,
                  CommitMergeCounts* counts) {
    if (stitch.n_vertices() == 0) return false;

    // Every candidate vertex has a slot: source patch vertices first (patch_.vertices_ order), then
    // the target's vertices, then the stitch's; the slots a face uses become the new vertices in order.
    const std::vector<int>& src_vertices = src.patch_.vertices_;
    const int n_src = static_cast<int>(src_vertices.size());
    const int n_tgt = static_cast<int>(tgt.n_vertices());
    const int n_stitch = static_cast<int>(stitch.n_vertices());
    const int tgt_base = n_src, stitch_base = n_src + n_tgt;
    std::vector<int> src_slot(src.n_vertices(), -1);
    for (int i = 0; i < n_src; ++i) src_slot[src_vertices[i]] = i;
    auto stitch_slot = [&](int s) { return s >= 0 && s < n_stitch ? stitch_base + s : -1; };

    CommitMergeCounts dropped;
    std::vector<std::array<int, 3>> faces;
    faces.reserve(src.patch_.faces_.size() + tgt.n_faces() + stitch.n_faces());
    auto take = [&](const std::array<int, 3>& f) {
        if (f[0] < 0 || f[1] < 0 || f[2] < 0) ++dropped.missing_corner_;
        else if (f[0] == f[1] || f[1] == f[2] || f[2] == f[0]) ++dropped.collapsed_;
        else faces.push_back(f);
    };
    for (int fi : src.patch_.faces_) {
        const MeshSrc::FaceHandle f(fi);
        if (!src.data(f).in_patch_ || !src.data(f).kept_) continue;
        std::array<int, 3> c;
        int k = 0;
        for (auto v : src.fv_range(f)) {
            const auto& d = src.data(v);
            // A corner the paint does not take from the source, with no stitch vertex in its place, is
            // no vertex of the result.
            const bool taken = d.paint_value_ >= 0.0f;
            c[k++] = d.stitch_index_ >= 0 ? stitch_slot(d.stitch_index_) : taken ? src_slot[v.idx()] : -1;
        }
        take(c);
    }
    for (auto f : tgt.faces()) {
        if (tgt.data(f).in_patch_ && !tgt.data(f).kept_) continue;
        std::array<int, 3> c;
        int k = 0;
        for (auto v : tgt.fv_range(f)) {
            const auto& d = tgt.data(v);
            // Likewise a patch corner the paint takes from the source.
            const bool stays = !d.in_patch_ || d.paint_value_ < 0.0f;
            c[k++] = d.stitch_index_ >= 0 ? stitch_slot(d.stitch_index_) : stays ? tgt_base + v.idx() : -1;
        }
        take(c);
    }
    for (auto f : stitch.faces()) {
        std::array<int, 3> c;
        int k = 0;
        for (auto v : stitch.fv_range(f)) c[k++] = stitch_base + v.idx();
        take(c);
    }

    // The new mesh's border: the target's own (outside the patch) and the stitch's at most, once the
    // stitch closes the seam.
    std::size_t border_halfedges = 0;
    for (auto h : tgt.halfedges()) border_halfedges += tgt.is_boundary(h);
    for (auto h : stitch.halfedges()) border_halfedges += stitch.is_boundary(h);
    const int n_slots = stitch_base + n_stitch;
    auto position = [&](int s) -> const RAVLO::Vector3f& {
        return s < tgt_base ? src.data(MeshSrc::VertexHandle(src_vertices[s])).pasted_point_
               : s < stitch_base ? tgt.point(MeshTgt::VertexHandle(s - tgt_base))
                                 : stitch.point(StitchMesh::VertexHandle(s - stitch_base));
    };
    std::vector<int> index(n_slots);
    // A refused face leaves the mesh as it was, so building again without the refused ones accepts
    // the same faces in the same order, and no vertex is left without a face.
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::fill(index.begin(), index.end(), -1);
        for (const auto& f : faces)
            for (int s : f) index[s] = 0;
        int n_points = 0;
        for (int s = 0; s < n_slots; ++s) {
            if (index[s] < 0) continue;
            if (!finite(position(s))) {
                std::cerr << "Commit: a vertex of the new mesh has no finite position; nothing committed." << std::endl;
                return false;
            }
            index[s] = n_points++;
        }

        out = MeshTgt();
        out.frame_ = tgt.frame_;
        out.reserve(n_points, edges_needed(faces.size(), border_halfedges), faces.size());
        for (int s = 0; s < n_slots; ++s)
            if (index[s] >= 0) out.add_vertex(position(s));
        // The library reports each refused face on its error stream; one line below says how many.
        const bool errors_on = omerr().is_enabled();
        omerr().disable();
        std::vector<std::array<int, 3>> accepted;
        accepted.reserve(faces.size());
        for (const auto& f : faces) {
            const MeshTgt::VertexHandle a(index[f[0]]), b(index[f[1]]), c(index[f[2]]);
            if (!face_fits(out, a, b, c)) continue;
            if (out.add_face(a, b, c).is_valid()) accepted.push_back(f);
        }
        if (errors_on) omerr().enable();
        if (accepted.size() == faces.size()) break;
        dropped.refused_ += static_cast<int>(faces.size() - accepted.size());
        faces.swap(accepted);
    }

    if (counts) *counts = dropped;
    const int left_out = dropped.refused_ + dropped.missing_corner_;
    if (left_out > 0)
        std::cerr << "Commit: " << left_out << " faces left out (" << dropped.refused_ << " not manifold, "
                  << dropped.missing_corner_ << " without a vertex)." << std::endl;
    if (out.n_faces() == 0) {
        std::cerr << "Commit: no face could be added; nothing committed." << std::endl;
        return false;
    }
    out.request_face_normals();
    out.request_vertex_normals();
    out.update_face_normals();
    out.update_vertex_normals();
    return true;
}
