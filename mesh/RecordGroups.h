#pragma once
// Field groups that the source and the target records share by name, each put back to what the
// resets write; MeshSrc and MeshTgt clear their groups through these.

#include <RAVLO/Vector.h>

#include <cfloat>

// Every vertex: finalized_ false, distance_ FLT_MAX, weight_sum_ 0, uv_ (0, 0): no map.
template <class Mesh>
void clear_map_fields(Mesh& mesh) {
    for (auto v : mesh.vertices()) {
        auto& d = mesh.data(v);
        d.finalized_ = false;
        d.distance_ = FLT_MAX;
        d.weight_sum_ = 0.0f;
        d.uv_ = RAVLO::Vector2f();
    }
}

// Every face: kept_ false; every vertex: stitch_index_ -1 (what a commit would take over).
template <class Mesh>
void clear_kept_and_stitch_fields(Mesh& mesh) {
    for (auto f : mesh.faces()) mesh.data(f).kept_ = false;
    for (auto v : mesh.vertices()) mesh.data(v).stitch_index_ = -1;
}
