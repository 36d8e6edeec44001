#pragma once
// Immediate-mode drawing of the meshes' faces and patch records, shared by the Drawer's views, its
// display lists and its picking pass. Each helper emits one glBegin / glEnd block and sets no colour
// or attribute of its own (the picking faces set their id colours); callers choose both.
//
// Mesh is any of the program's meshes whose face records have in_patch_ (MeshSrc, MeshTgt) where a
// helper reads the patch; corners works on every mesh.

#include <array>
#include <vector>

#include <GL/glew.h>

#include "mesh/OpenMeshHeaders.h"

namespace mesh_drawing {

typedef std::array<OpenMesh::VertexHandle, 3> Corners;  // a face's corners in halfedge order

// The corners of a face in halfedge order: the to-vertices of its halfedge, the next and the one after.
template <typename Mesh>
Corners corners(const Mesh& mesh, OpenMesh::FaceHandle f) {
    OpenMesh::HalfedgeHandle h = mesh.halfedge_handle(f);
    const OpenMesh::VertexHandle a = mesh.to_vertex_handle(h);
    h = mesh.next_halfedge_handle(h);
    const OpenMesh::VertexHandle b = mesh.to_vertex_handle(h);
    h = mesh.next_halfedge_handle(h);
    return {a, b, mesh.to_vertex_handle(h)};
}

// Triangles of every face outside the patch, with vertex normals ("v:normals").
template <typename Mesh>
void draw_faces_outside_patch(const Mesh& mesh) {
    glBegin(GL_TRIANGLES);
    for (OpenMesh::FaceHandle f : mesh.faces()) {
        if (mesh.data(f).in_patch_) continue;
        for (OpenMesh::VertexHandle v : corners(mesh, f)) {
            glNormal3fv(mesh.normal(v).data());
            glVertex3fv(mesh.point(v).data());
        }
    }
    glEnd();
}

// Lines along the patch edges (patch_.edges_) that have a face outside the patch, or none, on one side.
template <typename Mesh>
void draw_patch_boundary(const Mesh& mesh) {
    glBegin(GL_LINES);
    for (int e : mesh.patch_.edges_) {
        const OpenMesh::HalfedgeHandle h[2] = {mesh.halfedge_handle(OpenMesh::EdgeHandle(e), 0),
                                               mesh.halfedge_handle(OpenMesh::EdgeHandle(e), 1)};
        bool boundary = false;
        for (OpenMesh::HalfedgeHandle hh : h) {
            const OpenMesh::FaceHandle f = mesh.face_handle(hh);
            boundary = boundary || !f.is_valid() || !mesh.data(f).in_patch_;
        }
        if (!boundary) continue;
        glVertex3fv(mesh.point(mesh.to_vertex_handle(h[0])).data());
        glVertex3fv(mesh.point(mesh.to_vertex_handle(h[1])).data());
    }
    glEnd();
}

// Triangles of the listed faces that pass shown(face handle), each corner with its record's uv_ as
// texture coordinate, then whatever emit(vertex handle) gives it (normal, position).
template <typename Mesh, typename Shown, typename Emit>
void draw_textured_faces(const Mesh& mesh, const std::vector<int>& faces, Shown shown, Emit emit) {
    glBegin(GL_TRIANGLES);
    for (int fi : faces) {
        const OpenMesh::FaceHandle f(fi);
        if (!shown(f)) continue;
        for (OpenMesh::VertexHandle v : corners(mesh, f)) {
            glTexCoord2fv(mesh.data(v).uv_.data());
            emit(v);
        }
    }
    glEnd();
}

// The picking geometry of one mesh: face f gets the id first_id + f as its colour (24 bits, red the
// highest byte), its corners the secondary colours (1, 0, 0), (0, 1, 0) and (0, 0, 0). Faces whose id
// would reach id_limit are left out.
template <typename Mesh>
void draw_pick_faces(const Mesh& mesh, long first_id, long id_limit) {
    static const float weights[3][3] = {{1.f, 0.f, 0.f}, {0.f, 1.f, 0.f}, {0.f, 0.f, 0.f}};
    glBegin(GL_TRIANGLES);
    for (OpenMesh::FaceHandle f : mesh.faces()) {
        const long id = first_id + f.idx();
        if (id >= id_limit) break;
        glColor3ub(GLubyte(id >> 16), GLubyte(id >> 8), GLubyte(id));
        const Corners c = corners(mesh, f);
        for (int k = 0; k < 3; ++k) {
            glSecondaryColor3fvEXT(weights[k]);
            glVertex3fv(mesh.point(c[k]).data());
        }
    }
    glEnd();
}

}  // namespace mesh_drawing
