/*
 * Builds smooth normals in normal_ for the patch vertices. Border loop vertices start from the
 * mesh's vertex normals and are smoothed along their loops. Interior vertices, those whose
 * one-ring neighbours all carry paramed_, then get an inverse-distance blend of the loop normals
 * and are smoothed over the neighbour graph. Each stage reads the normal_ values the previous one
 * left.
 */
#include "mesh/PatchNormals.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <iostream>
#include <utility>

#include "mesh/PatchBoundary.h"

using RAVLO::Vector3f;
typedef MeshSrc::VertexHandle VertexHandle;

bool interp_patch_normals(MeshSrc& mesh) {
    std::vector<std::vector<int>> loops;
    // On no_border and on open alike this returns before any normal_ is written.
    if (patch_border_loops(mesh, mesh.patch_, loops) != BoundaryWalk::CLOSED) {
        std::cout << "The patch border does not close into loops: no patch normals.\n";
        return false;
    }
    assert(mesh.has_vertex_normals());

    const std::vector<int> interior = patch_interior_vertices(mesh);
    std::vector<int> border;
    for (const std::vector<int>& loop : loops) {
        // A vertex on several loops, or passed twice by one loop, appears in border more than once
        // and so weighs more in the blend.
        border.insert(border.end(), loop.begin(), loop.end());
        for (int b : loop) mesh.data(VertexHandle(b)).normal_ = mesh.normal(VertexHandle(b));
    }
    smooth_loop_normals(mesh, loops, 10);
    idw_interior_normals(mesh, interior, border);
    smooth_normals_over_graph(mesh, interior, 2);
    return true;
}

std::vector<int> patch_interior_vertices(const MeshSrc& mesh) {
    std::vector<int> interior;
    for (int vi : mesh.patch_.vertices_) {
        bool all_in = true;
        for (auto u : mesh.vv_range(VertexHandle(vi)))
            if (!mesh.data(u).paramed_) {
                all_in = false;
                break;
            }
        if (all_in) interior.push_back(vi);
    }
    return interior;
}

void smooth_loop_normals(MeshSrc& mesh, const std::vector<std::vector<int>>& loops, int passes) {
    std::vector<Vector3f> c;
    for (int pass = 0; pass < passes; ++pass)
        for (const std::vector<int>& loop : loops) {
            const std::size_t n = loop.size();
            c.resize(n);
            // Copying first makes every vertex of the pass read its neighbours' pre-pass normals.
            // With weights 0.25, 0.5, 0.25, normals that already agree stay unchanged.
            for (std::size_t i = 0; i < n; ++i) c[i] = mesh.data(VertexHandle(loop[i])).normal_;
            for (std::size_t i = 0; i < n; ++i) {
                const Vector3f& prev = c[(i + n - 1) % n];
                const Vector3f& next = c[(i + 1) % n];
                mesh.data(VertexHandle(loop[i])).normal_ = (0.25f * (prev + next) + 0.5f * c[i]).normalize();
            }
        }
}

void idw_interior_normals(MeshSrc& mesh, const std::vector<int>& interior, const std::vector<int>& loop) {
    const std::size_t n = loop.size();
    if (n == 0) return;
    // The loop's positions and current normals as plain arrays, one per component.
    std::vector<float> px(n), py(n), pz(n), nx(n), ny(n), nz(n);
    for (std::size_t b = 0; b < n; ++b) {
        const Vector3f& p = mesh.point(VertexHandle(loop[b]));
        const Vector3f& q = mesh.data(VertexHandle(loop[b])).normal_;
        px[b] = p[0], py[b] = p[1], pz[b] = p[2];
        nx[b] = q[0], ny[b] = q[1], nz[b] = q[2];
    }
    // (vertex, loop position), to write back the new normal of an interior vertex on the loop.
    std::vector<std::pair<int, int>> on_loop(n);
    // Sorting by vertex, then by position, lets lower_bound with (vi, -1) find vi's first entry,
    // and the entries after it cover each of vi's positions.
    for (std::size_t b = 0; b < n; ++b) on_loop[b] = std::make_pair(loop[b], static_cast<int>(b));
    std::sort(on_loop.begin(), on_loop.end());

    for (int vi : interior) {
        const Vector3f p = mesh.point(VertexHandle(vi));
        float sw = 0.0f, sx = 0.0f, sy = 0.0f, sz = 0.0f;
        for (std::size_t b = 0; b < n; ++b) {
            const float dx = px[b] - p[0], dy = py[b] - p[1], dz = pz[b] - p[2];
            // The 0.001 keeps w finite when v lies on a loop vertex. At distances 0 and 1 the
            // weights are 1000 and about 0.999, so that loop vertex dominates.
            const float w = 1.0f / (std::sqrt(dx * dx + dy * dy + dz * dz) + 0.001f);
            sw += w;
            sx += w * nx[b];
            sy += w * ny[b];
            sz += w * nz[b];
        }
        const Vector3f q = Vector3f(sx, sy, sz) / sw;
        // The normal is left unnormalised here; the graph pass normalises it afterwards.
        mesh.data(VertexHandle(vi)).normal_ = q;
        // Interior vertices handled later read this new normal wherever vi also lies on the loop.
        for (auto it = std::lower_bound(on_loop.begin(), on_loop.end(), std::make_pair(vi, -1));
             it != on_loop.end() && it->first == vi; ++it)
            nx[it->second] = q[0], ny[it->second] = q[1], nz[it->second] = q[2];
    }
}

void smooth_normals_over_graph(MeshSrc& mesh, const std::vector<int>& interior, int passes) {
    std::vector<Vector3f> t(interior.size());
    for (int pass = 0; pass < passes; ++pass) {
        for (std::size_t i = 0; i < interior.size(); ++i) {
            const auto& r = mesh.data(VertexHandle(interior[i]));
            Vector3f s = r.normal_;
            // Neighbours without paramed_ are skipped. Results go to t first, so every vertex
            // reads pre-pass normals.
            for (int u : r.neighbors_)
                if (mesh.data(VertexHandle(u)).paramed_) s += mesh.data(VertexHandle(u)).normal_;
            t[i] = s.normalize();
        }
        for (std::size_t i = 0; i < interior.size(); ++i) mesh.data(VertexHandle(interior[i])).normal_ = t[i];
    }
}
