#pragma once
// Immediate-mode drawing of the meshes' faces and patch records, shared by the Drawer's views, its
// display lists and its picking pass. Each helper emits one glBegin / glEnd block and sets no colour
// or attribute of its own (the picking faces set their id colours); callers choose both. (Mesa
// compiles a display list from vertex arrays at the same cost per vertex as from these calls.)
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

// Triangles of the faces begin to end (face indices) that lie outside the patch, corners in halfedge
// order (corner_table: three vertex indices per face in that order), with vertex normals
// ("v:normals").
template <typename Mesh>
void draw_faces_outside_patch(const Mesh& mesh, const int* corner_table, const int* begin, const int* end) {
    glBegin(GL_TRIANGLES);
    for (const int* f = begin; f != end; ++f) {
        if (mesh.data(OpenMesh::FaceHandle(*f)).in_patch_) continue;
        for (const int* c = corner_table + 3 * std::size_t(*f), *c_end = c + 3; c != c_end; ++c) {
            const OpenMesh::VertexHandle v(*c);
            glNormal3fv(mesh.normal(v).data());
            glVertex3fv(mesh.point(v).data());
        }
    }
    glEnd();
}

// Lines along the edges begin to end (edge indices), each between the to-vertices of its two
// halfedges, but for those where skip(edge handle) holds.
template <typename Mesh, typename Skip>
void draw_edges(const Mesh& mesh, const int* begin, const int* end, Skip skip) {
    glBegin(GL_LINES);
    for (const int* e = begin; e != end; ++e) {
        const OpenMesh::EdgeHandle eh(*e);
        if (skip(eh)) continue;
        glVertex3fv(mesh.point(mesh.to_vertex_handle(mesh.halfedge_handle(eh, 0))).data());
        glVertex3fv(mesh.point(mesh.to_vertex_handle(mesh.halfedge_handle(eh, 1))).data());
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

// The picking ids of the faces begin to end (face indices; corner_table as above) of one mesh, for a
// pass with flat shading, where a triangle takes the colour of its last vertex: face f stands for
// the id first_id + f (24 bits, red the highest byte); faces whose id would reach id_limit are left
// out. Each face comes as a triangle ending at its carrier: the first of its corners, in halfedge
// order, that carries no other face of these yet, the others before it in halfedge order (a turn of
// the corners: the face keeps its side). A vertex's colour is the id of the face it carries, or 0; a
// face whose corners all carry others ends at a copy of its first corner with its own colour. So
// every vertex has one colour and the GL driver can store a vertex that several faces share once,
// where colours per corner would store every corner apart.
//
// carried: scratch of the mesh's vertex count, every entry -1; given back the same way.
template <typename Mesh>
void draw_pick_faces(const Mesh& mesh, const int* corner_table, const int* begin, const int* end, long first_id,
                     long id_limit, std::vector<int>& carried) {
    const std::size_t n = std::size_t(end - begin);
    std::vector<Corners> c(n);
    std::vector<int> turn(n, -2);  // the carrier's corner; -2 left out, -1 ending at a copy
    for (std::size_t i = 0; i < n; ++i) {
        if (first_id + begin[i] >= id_limit) continue;
        const int* k3 = corner_table + 3 * std::size_t(begin[i]);
        c[i] = {OpenMesh::VertexHandle(k3[0]), OpenMesh::VertexHandle(k3[1]), OpenMesh::VertexHandle(k3[2])};
        turn[i] = -1;
        for (int k = 0; k < 3 && turn[i] == -1; ++k)
            if (carried[std::size_t(c[i][std::size_t(k)].idx())] < 0) {
                carried[std::size_t(c[i][std::size_t(k)].idx())] = int(i);
                turn[i] = k;
            }
    }
    auto colour = [&](long id) { glColor3ub(GLubyte(id >> 16), GLubyte(id >> 8), GLubyte(id)); };
    auto vertex = [&](OpenMesh::VertexHandle v) {
        const int i = carried[std::size_t(v.idx())];
        if (i < 0) glColor3ub(0, 0, 0);
        else colour(first_id + begin[i]);
        glVertex3fv(mesh.point(v).data());
    };
    glBegin(GL_TRIANGLES);
    for (std::size_t i = 0; i < n; ++i) {
        const int t = turn[i];
        if (t == -2) continue;
        const int last = t == -1 ? 0 : t;
        vertex(c[i][std::size_t((last + 1) % 3)]);
        vertex(c[i][std::size_t((last + 2) % 3)]);
        if (t == -1) {
            colour(first_id + begin[i]);
            glVertex3fv(mesh.point(c[i][0]).data());
        } else {
            vertex(c[i][std::size_t(t)]);
        }
    }
    glEnd();
    for (std::size_t i = 0; i < n; ++i)
        if (turn[i] >= 0) carried[std::size_t(c[i][std::size_t(turn[i])].idx())] = -1;
}

}  // namespace mesh_drawing
