#pragma once
// Small source meshes built in code, with face and vertex normals, for the map and patch tests.

#include "mesh/MeshSrc.h"
#include "mesh/MeshTgt.h"

#include <RAVLO/Vector.h>

#include <functional>

// Replaces mesh by (nx + 1) x (ny + 1) vertices, vertex j (nx + 1) + i at place(i, j); quad (i, j)
// is split along its (i, j)-(i + 1, j + 1) diagonal into faces 2 (j nx + i) (lower right) and
// 2 (j nx + i) + 1 (upper left), both counter-clockwise seen from +z when place keeps the grid's
// layout; with face and vertex normals. Any of the program's meshes. With `exists`, a quad where it
// is false gets no faces (and the face numbers of later quads move down).
template <class Mesh>
void fill_grid(Mesh& mesh, int nx, int ny, const std::function<RAVLO::Vector3f(int i, int j)>& place,
               const std::function<bool(int i, int j)>& exists = nullptr) {
    mesh.clear();
    mesh.request_face_normals();
    mesh.request_vertex_normals();
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) mesh.add_vertex(place(i, j));
    auto at = [nx](int i, int j) { return typename Mesh::VertexHandle(j * (nx + 1) + i); };
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            if (exists && !exists(i, j)) continue;
            mesh.add_face(at(i, j), at(i + 1, j), at(i + 1, j + 1));
            mesh.add_face(at(i, j), at(i + 1, j + 1), at(i, j + 1));
        }
    mesh.update_normals();
}

// The grid of fill_grid as a fresh source mesh.
MeshSrc make_grid_mesh(int nx, int ny, const std::function<RAVLO::Vector3f(int i, int j)>& place);
// The flat grid with spacing h in the plane z = 0.
MeshSrc make_flat_grid(int nx, int ny, float h = 1.0f);

// Icosahedron subdivided `subdivisions` times, vertices on the sphere of `radius` about the origin.
MeshSrc make_icosphere(float radius, int subdivisions);

// Replaces tgt by the points and faces of mesh (none of its records), with face and vertex normals.
void fill_target(MeshTgt& tgt, const MeshSrc& mesh);

// in_patch_ exactly on the faces where in_patch holds, then the patch lists from those flags.
void set_patch_faces(MeshSrc& mesh, const std::function<bool(MeshSrc::FaceHandle)>& in_patch);
