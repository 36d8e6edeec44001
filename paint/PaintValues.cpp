/*
 * Samples the paint texture onto the patch records and classifies faces. Each vertex, two interior
 * points per edge and each face centroid get a paint value centred on zero. mark_kept_faces then
 * sets kept_ from those samples, and two queries scan the patch lists. Sampling must come before
 * marking; every template is instantiated for MeshSrc and MeshTgt.
 */
#include "paint/PaintValues.h"

#include <unordered_set>

#include "mesh/MeshSrc.h"
#include "mesh/MeshTgt.h"

float paint_value(const RAVLO::TextureObject3f& paint, const RAVLO::Vector2f& uv) {
    // Red 0..1 becomes -0.5..0.5, e.g. red 0.8 gives 0.3.
    return paint.sample(uv, false)[0] - 0.5f;
}

template <class Mesh>
void sample_vertex_paint(Mesh& mesh, const RAVLO::TextureObject3f& paint) {
    typedef typename Mesh::VertexHandle VH;
    for (int v : mesh.patch_.vertices_) {
        auto& d = mesh.data(VH(v));
        d.paint_value_ = paint_value(paint, d.uv_);
    }
    // Written after the sampling loop, so boundary vertices are -1 whatever the paint holds there.
    for (int v : mesh.patch_.boundary_) mesh.data(VH(v)).paint_value_ = -1.0f;
}

template <class Mesh>
void sample_edge_face_paint(Mesh& mesh, const RAVLO::TextureObject3f& paint) {
    for (int e : mesh.patch_.edges_) {
        const typename Mesh::EdgeHandle eh(e);
        const RAVLO::Vector2f& a = mesh.data(mesh.to_vertex_handle(mesh.halfedge_handle(eh, 0))).uv_;
        const RAVLO::Vector2f& b = mesh.data(mesh.to_vertex_handle(mesh.halfedge_handle(eh, 1))).uv_;
        for (int k = 1; k <= 2; ++k) {
            // With a the end of halfedge 0 and b that of halfedge 1, w = 1/3 puts paint_value_[0]
            // at 2/3 b + 1/3 a, nearer b; paint_value_[1] lies nearer a.
            const float w = float(k) / 3.0f;
            mesh.data(eh).paint_value_[k - 1] = paint_value(paint, (1.0f - w) * b + w * a);
        }
    }
    const float third = 1.0f / 3.0f;
    for (int f : mesh.patch_.faces_) {
        const typename Mesh::FaceHandle fh(f);
        const auto h = mesh.halfedge_handle(fh);
        const RAVLO::Vector2f& a = mesh.data(mesh.to_vertex_handle(h)).uv_;
        const RAVLO::Vector2f& b = mesh.data(mesh.to_vertex_handle(mesh.next_halfedge_handle(h))).uv_;
        const RAVLO::Vector2f& c =
            mesh.data(mesh.to_vertex_handle(mesh.next_halfedge_handle(mesh.next_halfedge_handle(h)))).uv_;
        mesh.data(fh).paint_value_ = paint_value(paint, (1.0f - third - third) * c + (third * b + third * a));
    }
}

template <class Mesh>
void mark_kept_faces(Mesh& mesh, bool want_painted) {
    auto fits = [want_painted](float value) { return is_painted(value) == want_painted; };
    for (int f : mesh.patch_.faces_) {
        const typename Mesh::FaceHandle fh(f);
        bool kept = true;
        for (auto h : mesh.fh_range(fh)) {
            const auto& e = mesh.data(mesh.edge_handle(h));
            // Stops at the first misfit. A face tests three corners and two samples per edge, plus
            // its centroid below: ten samples.
            if (!fits(mesh.data(mesh.to_vertex_handle(h)).paint_value_) || !fits(e.paint_value_[0]) ||
                !fits(e.paint_value_[1])) {
                kept = false;
                break;
            }
        }
        mesh.data(fh).kept_ = kept && fits(mesh.data(fh).paint_value_);
    }
}

template <class Mesh>
bool any_kept_face(const Mesh& mesh) {
    for (int f : mesh.patch_.faces_)
        if (mesh.data(typename Mesh::FaceHandle(f)).kept_) return true;
    return false;
}

template <class Mesh>
bool has_inner_face(const Mesh& mesh) {
    // A hash set of boundary indices, so each corner test is a lookup rather than a scan.
    std::unordered_set<int> ring(mesh.patch_.boundary_.begin(), mesh.patch_.boundary_.end());
    for (int f : mesh.patch_.faces_) {
        bool inner = true;
        for (auto v : mesh.fv_range(typename Mesh::FaceHandle(f))) inner = inner && !ring.count(v.idx());
        // True at the first face with no corner on the boundary; an empty face list gives false.
        if (inner) return true;
    }
    return false;
}

// The template bodies exist only in this file, so only these mesh types link.
template void sample_vertex_paint<MeshSrc>(MeshSrc&, const RAVLO::TextureObject3f&);
template void sample_vertex_paint<MeshTgt>(MeshTgt&, const RAVLO::TextureObject3f&);
template void sample_edge_face_paint<MeshSrc>(MeshSrc&, const RAVLO::TextureObject3f&);
template void sample_edge_face_paint<MeshTgt>(MeshTgt&, const RAVLO::TextureObject3f&);
template void mark_kept_faces<MeshSrc>(MeshSrc&, bool);
template void mark_kept_faces<MeshTgt>(MeshTgt&, bool);
template bool any_kept_face<MeshSrc>(const MeshSrc&);
template bool any_kept_face<MeshTgt>(const MeshTgt&);
template bool has_inner_face<MeshSrc>(const MeshSrc&);
template bool has_inner_face<MeshTgt>(const MeshTgt&);
