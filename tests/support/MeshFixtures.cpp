/*
 * Builds the octahedron fixture and writes it through OpenMesh, turns meshes into face corner
 * lists and compares them up to the corner each face starts at, records everything a failed load
 * must leave unchanged in a MeshSrc, and rewrites text so test output and names compare stably.
 * normalized_faces copies a PlainMesh into a MeshTgt so the program's normalize_mesh can run on it
 * before the corners are taken.
 */
#include "MeshFixtures.h"

#include "mesh/MeshFile.h"

#include "mesh/OpenMeshHeaders.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <regex>

PlainMesh octahedron() {
    PlainMesh m;
    const float p[6][3] = {{14.1f, -5.0f, 3.0f},  {6.0f, -5.3f, 3.2f},  {10.0f, -2.9f, 3.0f},
                           {10.2f, -7.0f, 2.9f},  {10.0f, -5.0f, 4.05f}, {9.9f, -5.1f, 1.95f}};
    std::vector<PlainMesh::VertexHandle> v;
    for (const auto& q : p) v.push_back(m.add_vertex(PlainMesh::Point(q[0], q[1], q[2])));
    // Each triple indexes p; faces 0 to 3 meet at vertex 4 (highest z) and faces 4 to 7 at vertex
    // 5 (lowest z).
    const int f[8][3] = {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4}, {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}};
    for (const auto& t : f) m.add_face(v[t[0]], v[t[1]], v[t[2]]);
    return m;
}

bool write_plain(const PlainMesh& mesh, const std::string& path, bool binary) {
    // OpenMesh's log is silenced before every write, so fixture writing prints nothing into
    // captured output.
    quiet_openmesh_log();
    OpenMesh::IO::Options opt;
    if (binary) opt += OpenMesh::IO::Options::Binary;
    return OpenMesh::IO::write_mesh(mesh, path, opt);
}

// For each face, every rotation r pairs a's corner i with b's corner (i + r) mod n and takes the
// largest coordinate difference; the face scores its best rotation, and the result is the worst
// face. For example, a = (A, B, C) against b = (B, C, A) scores 0 at r = 2. Two empty lists give
// 0.
double face_distance(const FaceCorners& a, const FaceCorners& b) {
    const double inf = std::numeric_limits<double>::infinity();
    if (a.size() != b.size()) return inf;
    double worst = 0;
    for (std::size_t f = 0; f < a.size(); ++f) {
        const std::size_t n = a[f].size();
        if (b[f].size() != n) return inf;
        double best = inf;
        for (std::size_t r = 0; r < n; ++r) {
            double d = 0;
            for (std::size_t i = 0; i < n; ++i)
                for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(a[f][i][c] - b[f][(i + r) % n][c]));
            best = std::min(best, d);
        }
        worst = std::max(worst, best);
    }
    return worst;
}

FaceCorners normalized_faces(const PlainMesh& mesh) {
    MeshTgt t;
    for (auto v : mesh.vertices()) {
        const auto& p = mesh.point(v);
        t.add_vertex(RAVLO::Vector3f(p[0], p[1], p[2]));
    }
    for (auto f : mesh.faces()) {
        std::vector<MeshTgt::VertexHandle> c;
        // Vertex indices carry over unchanged because the vertices were added to t in the mesh's
        // own order.
        for (auto v : mesh.fv_range(f)) c.push_back(MeshTgt::VertexHandle(v.idx()));
        t.add_face(c);
    }
    normalize_mesh(t);
    return face_corners(t);
}

bool SourceSnapshot::operator==(const SourceSnapshot& o) const {
    return points == o.points && vertex_normals == o.vertex_normals && face_normals == o.face_normals &&
           neighbors == o.neighbors && patch_vertices == o.patch_vertices && patch_faces == o.patch_faces &&
           patch_edges == o.patch_edges && patch_boundary == o.patch_boundary &&
           patch_has_tree == o.patch_has_tree && members == o.members;
}

// Normals are recorded only when the mesh has that property, so two meshes without normals still
// compare equal.
SourceSnapshot snapshot(const MeshSrc& m) {
    SourceSnapshot s;
    auto vec = [](const RAVLO::Vector3f& p) { return std::vector<float>{p[0], p[1], p[2]}; };
    for (auto v : m.vertices()) {
        s.points.push_back(vec(m.point(v)));
        if (m.has_vertex_normals()) s.vertex_normals.push_back(vec(m.normal(v)));
        s.neighbors.push_back(m.data(v).neighbors_);
    }
    if (m.has_face_normals())
        for (auto f : m.faces()) s.face_normals.push_back(vec(m.normal(f)));
    s.patch_vertices = m.patch_.vertices_;
    s.patch_faces = m.patch_.faces_;
    s.patch_edges = m.patch_.edges_;
    s.patch_boundary = m.patch_.boundary_;
    // Only whether a kd tree exists is recorded, not its contents.
    s.patch_has_tree = m.patch_.kdtree_.tree_ != nullptr;
    s.members = vec(m.axis_);
    for (float x : vec(m.seed_normal_)) s.members.push_back(x);
    // seed_vertex_ is stored as a float in members, in the fixed order axis_, seed_normal_,
    // seed_vertex_, uv_scale_, frame_ mean and scale.
    s.members.push_back(static_cast<float>(m.seed_vertex_));
    s.members.push_back(m.uv_scale_);
    for (float x : vec(m.frame_.mean_)) s.members.push_back(x);
    s.members.push_back(m.frame_.scale_);
    return s;
}

std::string mask_times(const std::string& s) {
    return std::regex_replace(s, std::regex("[0-9]+msec"), "Nmsec");
}

std::string test_name(const std::string& text) {
    std::string name = text;
    // The char is cast to unsigned char because std::isalnum is undefined for negative values
    // other than EOF.
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}
