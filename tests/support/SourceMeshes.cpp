/*
 * Builds source meshes for tests: grids placed by a callback, and icospheres made by subdividing
 * an icosahedron and projecting it onto a sphere. It also marks patch faces by a predicate and
 * copies a source mesh's vertices and faces into a target mesh with fresh normals.
 */
#include "SourceMeshes.h"

#include "mesh/LassoPatch.h"

#include <cmath>
#include <map>
#include <utility>
#include <vector>

using RAVLO::Vector3f;

namespace {

void finish(MeshSrc& mesh) {
    mesh.request_face_normals();
    mesh.request_vertex_normals();
    mesh.update_normals();
}

}  // namespace

MeshSrc make_grid_mesh(int nx, int ny, const std::function<Vector3f(int, int)>& place) {
    MeshSrc mesh;
    fill_grid(mesh, nx, ny, place);
    return mesh;
}

MeshSrc make_flat_grid(int nx, int ny, float h) {
    return make_grid_mesh(nx, ny, [h](int i, int j) { return Vector3f(i * h, j * h, 0.0f); });
}

MeshSrc make_icosphere(float radius, int subdivisions) {
    // t is the golden ratio; these twelve points are an icosahedron's corners, not yet on the
    // sphere.
    const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
    std::vector<Vector3f> p = {
        {-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
        {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    std::vector<int> tri = {0, 11, 5, 0, 5, 1, 0, 1, 7, 0, 7, 10, 0, 10, 11, 1, 5, 9, 5, 11, 4,
                            11, 10, 2, 10, 7, 6, 7, 1, 8, 3, 9, 4, 3, 4, 2, 3, 2, 6, 3, 6, 8,
                            3, 8, 9, 4, 9, 5, 2, 4, 11, 6, 2, 10, 8, 6, 7, 9, 8, 1};
    for (int s = 0; s < subdivisions; ++s) {
        std::map<std::pair<int, int>, int> mid;
        // Keyed on the sorted pair, so both faces sharing an edge reuse one midpoint.
        auto midpoint = [&](int a, int b) {
            const std::pair<int, int> key(std::min(a, b), std::max(a, b));
            auto it = mid.find(key);
            if (it != mid.end()) return it->second;
            p.push_back((p[a] + p[b]) * 0.5f);
            return mid[key] = static_cast<int>(p.size()) - 1;
        };
        std::vector<int> next;
        for (std::size_t k = 0; k < tri.size(); k += 3) {
            const int a = tri[k], b = tri[k + 1], c = tri[k + 2];
            const int ab = midpoint(a, b), bc = midpoint(b, c), ca = midpoint(c, a);
            // Splits each triangle into three corner triangles and a middle one, all keeping the
            // original winding: after s rounds the 20 faces become 20 * 4^s, e.g. 320 for s = 2.
            next.insert(next.end(), {a, ab, ca, b, bc, ab, c, ca, bc, ab, bc, ca});
        }
        tri.swap(next);
    }
    MeshSrc mesh;
    std::vector<MeshSrc::VertexHandle> v;
    // Normalizing moves every point, midpoints included, onto the sphere of the given radius.
    for (const Vector3f& q : p) v.push_back(mesh.add_vertex(q.normalized() * radius));
    for (std::size_t k = 0; k < tri.size(); k += 3) mesh.add_face(v[tri[k]], v[tri[k + 1]], v[tri[k + 2]]);
    finish(mesh);
    return mesh;
}

void set_patch_faces(MeshSrc& mesh, const std::function<bool(MeshSrc::FaceHandle)>& in_patch) {
    for (auto f : mesh.faces()) mesh.data(f).in_patch_ = in_patch(f);
    rebuild_patch_lists(mesh);
}

void fill_target(MeshTgt& tgt, const MeshSrc& mesh) {
    tgt.clear();
    tgt.request_face_normals();
    tgt.request_vertex_normals();
    for (auto v : mesh.vertices()) tgt.add_vertex(mesh.point(v));
    for (auto f : mesh.faces()) {
        std::vector<MeshTgt::VertexHandle> c;
        // Indices carry over because the target vertices were added in source order.
        for (auto v : mesh.fv_range(f)) c.push_back(MeshTgt::VertexHandle(v.idx()));
        tgt.add_face(c);
    }
    tgt.update_normals();
}
