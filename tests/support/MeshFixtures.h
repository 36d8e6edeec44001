#pragma once
// Small meshes built in code for the mesh tests, and helpers to compare and inspect them.

#include "mesh/MeshSrc.h"
#include "mesh/MeshTgt.h"

#include "mesh/OpenMeshHeaders.h"

#include <string>
#include <vector>

// A bare triangle mesh, for writing fixture files and reading saved ones without our normalisation.
// Zero-built vector types, like the program's meshes (OpenMesh's own leave values uninitialised).
struct PlainTraits : public OpenMesh::DefaultTraits {
    typedef RAVLO::Vector3f Point;
    typedef RAVLO::Vector3f Normal;
    typedef RAVLO::Vector2f TexCoord2D;
    typedef RAVLO::Vector3f TexCoord3D;
};
typedef OpenMesh::TriMesh_ArrayKernelT<PlainTraits> PlainMesh;

// An irregular closed octahedron around (10, -5, 3), about 8 by 4 by 2 units, outward oriented:
// 6 vertices, 8 faces.
PlainMesh octahedron();

// Writes mesh to path through OpenMesh (binary where the format has a binary form and binary is set).
bool write_plain(const PlainMesh& mesh, const std::string& path, bool binary = false);

// Corner positions of every face, in the face's halfedge order, as doubles.
typedef std::vector<std::vector<std::vector<double>>> FaceCorners;
template <class Mesh>
FaceCorners face_corners(const Mesh& mesh) {
    FaceCorners out;
    for (auto f : mesh.faces()) {
        std::vector<std::vector<double>> corners;
        for (auto v : mesh.fv_range(f)) {
            const auto& p = mesh.point(v);
            corners.push_back({p[0], p[1], p[2]});
        }
        out.push_back(corners);
    }
    return out;
}

// Largest coordinate difference between two face lists taken face by face, each face compared in
// its best cyclic rotation (readers may start a face at another corner); infinity when the face
// counts or sizes differ.
double face_distance(const FaceCorners& a, const FaceCorners& b);

// The points of a plain mesh moved by normalize_mesh, as faces.
FaceCorners normalized_faces(const PlainMesh& mesh);

// The whole observable state of a source mesh that a failed load must leave alone.
struct SourceSnapshot {
    std::vector<std::vector<float>> points, vertex_normals, face_normals;
    std::vector<std::vector<int>> neighbors;
    std::vector<int> patch_vertices, patch_faces, patch_edges, patch_boundary;
    bool patch_has_tree = false;
    std::vector<float> members;  // axis_, seed_normal_, seed_vertex_, uv_scale_, frame_
    bool operator==(const SourceSnapshot& o) const;
};
SourceSnapshot snapshot(const MeshSrc& m);

// Replaces every "<digits>msec" by "Nmsec", so timer lines compare exactly.
std::string mask_times(const std::string& s);

// text with every character but letters and digits replaced by '_': a valid test name.
std::string test_name(const std::string& text);
