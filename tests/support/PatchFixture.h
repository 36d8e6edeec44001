#pragma once
// Source patches built in code for the cage and Green-coordinate tests and benchmarks: the mesh, the
// patch lists, uv_, normal_, the boundary loop and the patch kd-tree, as the lasso and the exponential
// map would leave them. Header-only, so the benchmarks can use it without the test support library.

#include "mesh/MeshSrc.h"
#include "mesh/MeshTgt.h"

#include <RAVLO/Matrix.h>
#include <RAVLO/Triangulate.h>
#include <RAVLO/Vector.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace patch_fixture {

// A patch from explicit parts: every vertex and face belongs to the patch; boundary lists the loop
// (patch on its left, so counter-clockwise in uv).
inline void make_patch(MeshSrc& mesh, const std::vector<RAVLO::Vector2f>& uv,
                       const std::vector<RAVLO::Vector3f>& points, const std::vector<RAVLO::Vector3f>& normals,
                       const std::vector<int>& triangles, const std::vector<int>& boundary) {
    mesh.clear();
    mesh.patch_.reset();
    for (std::size_t i = 0; i < points.size(); ++i) {
        const MeshSrc::VertexHandle vh = mesh.add_vertex(points[i]);
        mesh.data(vh).uv_ = uv[i];
        mesh.data(vh).normal_ = normals[i];
        mesh.data(vh).paramed_ = true;
        mesh.data(vh).finalized_ = true;
        mesh.patch_.vertices_.push_back(vh.idx());
    }
    for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
        const MeshSrc::FaceHandle fh =
            mesh.add_face(MeshSrc::VertexHandle(triangles[t]), MeshSrc::VertexHandle(triangles[t + 1]),
                          MeshSrc::VertexHandle(triangles[t + 2]));
        mesh.data(fh).in_patch_ = true;
        mesh.patch_.faces_.push_back(fh.idx());
    }
    for (auto e : mesh.edges()) {
        mesh.data(e).in_patch_ = true;
        mesh.patch_.edges_.push_back(e.idx());
    }
    mesh.patch_.boundary_ = boundary;
    for (int v : mesh.patch_.vertices_)
        mesh.patch_.kdtree_.points_.push_back(RAVLO::Vector2d(mesh.data(MeshSrc::VertexHandle(v)).uv_));
    if (!mesh.patch_.kdtree_.points_.empty()) mesh.patch_.kdtree_.build();
}

enum class Shape { FLAT, SPHERE_CAP };

struct DiskOptions {
    int boundary_points = 64;       // make_disk_patch: points on the uv circle
    double max_area = 1e-3;         // Triangle's area bound in uv units
    Shape shape = Shape::FLAT;
    float size = 1.0f;              // 3-D length of one uv unit
    float sphere_radius = 1.0f;     // sphere_cap: radius of the sphere, in 3-D units
    RAVLO::Matrix3f rotation = RAVLO::Matrix3f::identity();
    RAVLO::Vector3f offset;         // the patch centre (uv (0.5, 0.5)) in space
};

// A target patch whose map folds, built by hand: two flat sheets of (n + 1)^2 vertices, the second
// lift above the first with its parameters shifted by half a vertex spacing, so that the nearest
// target vertices of a parameter point alternate between the sheets. Vertex (i, j) of a sheet has uv
// (i, j) / n plus the shift and sits at ((u - 0.5) / scale, (v - 0.5) / scale, sheet * lift); faces
// counter-clockwise from +z, so every normal is (0, 0, 1); every vertex a patch vertex (in_patch_),
// the patch kd-tree over their uv.
inline void make_folded_target(MeshTgt& tgt, int n, float scale, float lift) {
    tgt.clear();
    tgt.patch_.reset();
    tgt.request_face_normals();
    tgt.request_vertex_normals();
    tgt.uv_scale_ = scale;
    for (int sheet = 0; sheet < 2; ++sheet) {
        const int first = static_cast<int>(tgt.n_vertices());
        const float step = 1.0f / n, shift = sheet * 0.5f * step;
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i) {
                const RAVLO::Vector2f uv(i * step + shift, j * step + shift);
                const MeshTgt::VertexHandle v =
                    tgt.add_vertex(RAVLO::Vector3f((uv[0] - 0.5f) / scale, (uv[1] - 0.5f) / scale, sheet * lift));
                tgt.data(v).uv_ = uv;
                tgt.data(v).in_patch_ = true;
                tgt.patch_.vertices_.push_back(v.idx());
                tgt.patch_.kdtree_.points_.push_back(RAVLO::Vector2d(uv));
            }
        auto at = [&](int i, int j) { return MeshTgt::VertexHandle(first + j * (n + 1) + i); };
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                tgt.add_face(at(i, j), at(i + 1, j), at(i + 1, j + 1));
                tgt.add_face(at(i, j), at(i + 1, j + 1), at(i, j + 1));
            }
    }
    tgt.update_normals();
    tgt.patch_.kdtree_.build();
}

// A patch that is only a boundary loop: each vertex at its uv point in the plane z = 0, no faces. The
// cage outline reads nothing else.
inline void make_loop_patch(MeshSrc& mesh, const std::vector<RAVLO::Vector2f>& loop) {
    std::vector<RAVLO::Vector3f> points, normals(loop.size(), RAVLO::Vector3f(0.0f, 0.0f, 1.0f));
    std::vector<int> boundary;
    for (const RAVLO::Vector2f& q : loop) {
        boundary.push_back(static_cast<int>(points.size()));
        points.push_back(RAVLO::Vector3f(q[0], q[1], 0.0f));
    }
    make_patch(mesh, loop, points, normals, {}, boundary);
}

// A flat or curved patch over a counter-clockwise uv polygon, meshed by Triangle without points on
// the polygon's sides, so the boundary loop is the polygon's points in order. uv (0.5 + x / size,
// 0.5 + y / size) sits at rotation * (x, y, z) + offset, with z = 0 (flat) or on a sphere of the given
// radius touching the plane z = 0 at the centre from below; normals are the exact surface normals, so
// (u, v, normal) is right-handed.
inline void make_polygon_patch(MeshSrc& mesh, const std::vector<RAVLO::Vector2f>& polygon, const DiskOptions& o) {
    std::vector<double> pts;
    std::vector<int> segs;
    const int b = static_cast<int>(polygon.size());
    for (int i = 0; i < b; ++i) {
        pts.push_back(polygon[i][0]);
        pts.push_back(polygon[i][1]);
        segs.push_back(i);
        segs.push_back((i + 1) % b);
    }
    std::vector<double> out;
    std::vector<int> tris;
    const std::string sw = "zpq30YQa" + RAVLO::triangle_area_text(o.max_area);
    RAVLO::triangulate_pslg(pts, segs, {}, sw.c_str(), out, tris);

    std::vector<RAVLO::Vector2f> uv;
    std::vector<RAVLO::Vector3f> points, normals;
    for (std::size_t i = 0; i + 1 < out.size(); i += 2) {
        const float u = static_cast<float>(out[i]), v = static_cast<float>(out[i + 1]);
        const float x = o.size * (u - 0.5f), y = o.size * (v - 0.5f);
        RAVLO::Vector3f p(x, y, 0.0f), n(0.0f, 0.0f, 1.0f);
        if (o.shape == Shape::SPHERE_CAP) {
            const float R = o.sphere_radius;
            p[2] = std::sqrt(R * R - x * x - y * y) - R;
            n = RAVLO::Vector3f(x, y, p[2] + R) / R;
        }
        uv.push_back(RAVLO::Vector2f(u, v));
        points.push_back(o.rotation * p + o.offset);
        normals.push_back(o.rotation * n);
    }
    std::vector<int> boundary;
    for (int i = 0; i < b; ++i) boundary.push_back(i);
    make_patch(mesh, uv, points, normals, tris, boundary);
}

// Points on the uv circle about (0.5, 0.5), counter-clockwise from (0.5 + radius, 0.5).
inline std::vector<RAVLO::Vector2f> disk_polygon(int boundary_points, double radius = 0.45) {
    const double pi = 3.14159265358979323846;
    std::vector<RAVLO::Vector2f> c;
    for (int i = 0; i < boundary_points; ++i) {
        const double a = 2.0 * pi * i / boundary_points;
        c.push_back(RAVLO::Vector2f(float(0.5 + radius * std::cos(a)), float(0.5 + radius * std::sin(a))));
    }
    return c;
}

// A comb of `teeth` teeth 0.6 high on a base 0.8 wide, teeth and gaps equally wide: 4 teeth + 3
// points, counter-clockwise from the base's lower left corner.
inline std::vector<RAVLO::Vector2f> comb_polygon(int teeth) {
    const float w = 0.8f / (2 * teeth - 1);
    std::vector<RAVLO::Vector2f> c = {RAVLO::Vector2f(0.1f, 0.1f), RAVLO::Vector2f(0.5f, 0.1f),
                                      RAVLO::Vector2f(0.9f, 0.1f)};
    for (int t = 0; t < teeth; ++t) {
        const float right = 0.9f - 2 * t * w, left = t + 1 < teeth ? right - w : 0.1f;
        c.insert(c.end(), {RAVLO::Vector2f(right, 0.3f), RAVLO::Vector2f(right, 0.9f), RAVLO::Vector2f(left, 0.9f),
                           RAVLO::Vector2f(left, 0.3f)});
    }
    return c;
}

// A star of `spikes` spikes about (0.5, 0.5), tips at radius outer, notches at inner: 2 spikes points,
// counter-clockwise from the tip at (0.5 + outer, 0.5).
inline std::vector<RAVLO::Vector2f> star_polygon(int spikes, double inner, double outer) {
    const double pi = 3.14159265358979323846;
    std::vector<RAVLO::Vector2f> c;
    for (int i = 0; i < 2 * spikes; ++i) {
        const double a = pi * i / spikes, r = i % 2 ? inner : outer;
        c.push_back(RAVLO::Vector2f(float(0.5 + r * std::cos(a)), float(0.5 + r * std::sin(a))));
    }
    return c;
}

// A lasso's border as the map of a dense scan gives it: a wavy round loop of `points` points about
// (0.5, 0.5), each a little off the waves.
inline std::vector<RAVLO::Vector2f> jagged_polygon(int points) {
    const double pi = 3.14159265358979323846;
    std::vector<RAVLO::Vector2f> c;
    for (int i = 0; i < points; ++i) {
        const double a = 2.0 * pi * i / points;
        const double r = 0.35 + 0.03 * std::sin(3 * a + 1) + 0.02 * std::sin(7 * a + 2) + 0.01 * std::sin(17 * a) +
                         0.002 * std::sin(1.7 * i * i);
        c.push_back(RAVLO::Vector2f(float(0.5 + r * std::cos(a)), float(0.5 + r * std::sin(a))));
    }
    return c;
}

// The polygon turned by `angle` (radians, counter-clockwise) about (0.5, 0.5).
inline std::vector<RAVLO::Vector2f> turned_polygon(std::vector<RAVLO::Vector2f> polygon, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    for (RAVLO::Vector2f& p : polygon) {
        const double x = p[0] - 0.5, y = p[1] - 0.5;
        p = RAVLO::Vector2f(float(0.5 + c * x - s * y), float(0.5 + s * x + c * y));
    }
    return polygon;
}

// Signed area of a closed polygon, positive when it runs counter-clockwise.
inline double polygon_area(const std::vector<RAVLO::Vector2f>& polygon) {
    double a = 0.0;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const RAVLO::Vector2f& p = polygon[i];
        const RAVLO::Vector2f& q = polygon[(i + 1) % polygon.size()];
        a += 0.5 * (double(p[0]) * q[1] - double(q[0]) * p[1]);
    }
    return a;
}

// How many times the closed polygon winds round p (counter-clockwise positive; 0 outside).
inline double polygon_winding(const std::vector<RAVLO::Vector2f>& polygon, const RAVLO::Vector2f& p) {
    double angle = 0.0;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const RAVLO::Vector2f a = polygon[i] - p, b = polygon[(i + 1) % polygon.size()] - p;
        angle += std::atan2(double(a[0]) * b[1] - double(a[1]) * b[0], double(RAVLO::dot(a, b)));
    }
    return angle / (2.0 * 3.14159265358979323846);
}

inline void make_disk_patch(MeshSrc& mesh, const DiskOptions& o) {
    make_polygon_patch(mesh, disk_polygon(o.boundary_points), o);
}

// The source patch carried onto a target mesh: a target whose patch is all of it, with the source's
// parameter coordinates, each source vertex at point_of(it) with vertex normal normal_of(it), the
// kd-tree the target map would build and the target map's scale uv_scale (a source length l stands
// for l * src.uv_scale_ / uv_scale on it).
inline void make_target(const MeshSrc& src, MeshTgt& tgt,
                        const std::function<RAVLO::Vector3f(MeshSrc::VertexHandle)>& point_of,
                        const std::function<RAVLO::Vector3f(MeshSrc::VertexHandle)>& normal_of, float uv_scale) {
    tgt.clear();
    tgt.patch_.reset();
    tgt.request_vertex_normals();
    for (auto v : src.vertices()) {
        const MeshTgt::VertexHandle w = tgt.add_vertex(point_of(v));
        tgt.set_normal(w, normal_of(v));
        tgt.data(w).uv_ = src.data(v).uv_;
        tgt.data(w).finalized_ = true;
        tgt.data(w).in_patch_ = true;
    }
    for (auto f : src.faces()) {
        std::vector<MeshTgt::VertexHandle> c;
        for (auto v : src.fv_range(f)) c.push_back(MeshTgt::VertexHandle(v.idx()));
        const MeshTgt::FaceHandle g = tgt.add_face(c);
        tgt.data(g).in_patch_ = true;
        tgt.patch_.faces_.push_back(g.idx());
    }
    for (int v : src.patch_.vertices_) {
        tgt.patch_.vertices_.push_back(v);
        tgt.patch_.kdtree_.points_.push_back(RAVLO::Vector2d(tgt.data(MeshTgt::VertexHandle(v)).uv_));
    }
    tgt.patch_.kdtree_.build();
    tgt.uv_scale_ = uv_scale;
}

}  // namespace patch_fixture
