#pragma once
// Signed paint values over the patches of both meshes, read from the CPU copy of the paint texture.
//
// The value at a point of the parameter square is the red component of the texel under it minus 0.5:
// positive means painted (the source is taken there), zero or negative not painted; -0.5 outside the
// unit square. The paint texture's CPU copy must be current (read back after its last drawing) and hold
// width_ * height_ texels. The region-of-interest correction and the paint boundary loops sample the
// vertices through the same function, so both see the same values, the ring of boundary vertices
// included.
//
// Mesh is MeshSrc or MeshTgt: its patch_ lists name the elements; nothing outside them is touched.

#include <RAVLO/TextureObjectCPU.h>
#include <RAVLO/Vector.h>

float paint_value(const RAVLO::TextureObject3f& paint, const RAVLO::Vector2f& uv);

inline bool is_painted(float paint_value) { return paint_value > 0.0f; }

// paint_value_ of every vertex of patch_.vertices_ = paint_value at its uv_; then -1 on every vertex of
// patch_.boundary_, so the ring around the patch is never painted and every paint boundary stays
// inside the patch.
template <class Mesh>
void sample_vertex_paint(Mesh& mesh, const RAVLO::TextureObject3f& paint);

// Every edge of patch_.edges_: paint_value_[k - 1] at (1 - k/3) B + (k/3) A for k = 1, 2, with A and B
// the uv_ of the to-vertices of halfedge 0 and 1. Every face of patch_.faces_: paint_value_ at the
// centroid of its corners' uv_.
template <class Mesh>
void sample_edge_face_paint(Mesh& mesh, const RAVLO::TextureObject3f& paint);

// kept_ of every face of patch_.faces_: true exactly when all ten samples (three corners, the six edge
// points of its sides, its centroid) are painted (want_painted) or all are not painted. Needs the two
// functions above to have run.
template <class Mesh>
void mark_kept_faces(Mesh& mesh, bool want_painted);

// Whether a face of patch_.faces_ has kept_ (as mark_kept_faces left it).
template <class Mesh>
bool any_kept_face(const Mesh& mesh);

// Whether some face of the patch has no corner on patch_.boundary_. The boundary ring is never painted,
// so only such a face can be kept: without one no paint and no brush keeps anything.
template <class Mesh>
bool has_inner_face(const Mesh& mesh);
