#include "cage/CageGenMesh.h"

#include "cage/CageEnclosure.h"
#include "cage/CageOutline.h"
#include "cage/GCMesh.h"
#include "mesh/MeshSrc.h"
#include "mesh/MeshTgt.h"

#include <RAVLO/CholmodMatrix.h>
#include <RAVLO/Matrix.h>
#include <RAVLO/Timer.h>
#include <RAVLO/Triangulate.h>
#include <RAVLO/Umfpack.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

using RAVLO::CholmodMatrix;
using RAVLO::Vector2d;
using RAVLO::Vector2f;
using RAVLO::Vector3f;

namespace {

bool finite(const Vector3f& v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// sin^2 of the angle at p_0 below which the gradient system counts as singular: about 0.57 degrees,
// where the single-precision solve still keeps the gradient's direction to a few hundredths of a
// degree.
const float MIN_SIN2 = 1e-4f;

// A gradient triangle is taken as it comes when its projection into the tangent plane has no angle
// whose sine is below this (15 degrees) and its own plane stands at most 45 degrees off the tangent
// plane (cosine below): across a thinner triangle the map's own unevenness in u turns into a large
// error of the gradient's direction, and the corners of a steep one do not follow the surface there
// (a crease, two rows of a scan).
const float GOOD_SHAPE = 0.2588f;
const float GOOD_TILT_COS = 0.7071f;

// The cage outline round the patch border: an arc of the border that strays from its chord by more
// than this share of the chord's length gets a point of its own, and the outline keeps this share of
// the cage edge length clear of the border.
const double OUTLINE_MAX_SAG = 0.4;
const double OUTLINE_MARGIN = 0.02;

// The enclosure after the fit: no patch vertex outside the cage at all. Up to ENCLOSE_ROUNDS rounds of fit and check move a layer or wall
// out past the patch vertices beyond it: by ENCLOSE_OVERSHOOT times the farthest one's distance plus
// ENCLOSE_MARGIN (the smoothing of the layers takes back part of a move), a layer also by
// ENCLOSE_ROOM of the cage's thickness there. Where that leaves vertices outside, the cage is built
// again with half the edge length, up to FINER_CAGES times while the edge stays at least
// MIN_FINER_EDGE: a cage too coarse for the patch's shape (a crease, a narrow part) twists its
// columns and walls across it.
const int ENCLOSE_ROUNDS = 4;
const double ENCLOSE_OVERSHOOT = 1.5;
const double ENCLOSE_MARGIN = 0.002;
const float ENCLOSE_ROOM = 0.1f;
const int FINER_CAGES = 2;
const float MIN_FINER_EDGE = 0.05f;
// A wall end moves along the bisector of its two walls' normals, at most twice as far as the wall
// itself must move.
const float MIN_BISECTOR_ACROSS = 0.5f;

const char* const NOT_COUNTER_CLOCKWISE =
    "The patch boundary does not run counter-clockwise in the map (the map turns the patch over): no cage.";

// Runs a step inside a ScopedTimer named name. The step returns why it refuses its input, empty when
// it does not; the reason goes on a line of its own after the timer's, before the pipeline's result.
template <class Step>
bool timed_step(const char* name, Step step) {
    std::string why;
    {
        RAVLO::ScopedTimer timer(name);
        why = step();
    }
    if (!why.empty()) std::cout << why << "\n";
    return why.empty();
}

std::string text(double x) {
    std::ostringstream out;
    out << x;
    return out.str();
}

}  // namespace

float CageGenMesh::gradient_triangle_shape(const Vector3f p[3], const Vector3f& n) {
    const Vector3f d1 = p[1] - p[0], d2 = p[2] - p[0];
    const Vector3f q1 = d1 - RAVLO::dot(d1, n) * n, q2 = d2 - RAVLO::dot(d2, n) * n, q3 = q2 - q1;
    const float a = q1.length(), b = q2.length(), e = q3.length();
    // The smallest angle's sine: twice the area over the product of the two longest sides.
    const float longest = std::max(a, std::max(b, e));
    const float second = a + b + e - longest - std::min(a, std::min(b, e));
    const float s = RAVLO::cross(q1, q2).length() / (longest * second);
    return std::isfinite(s) ? s : 0.0f;
}

float CageGenMesh::gradient_triangle_tilt(const Vector3f p[3], const Vector3f& n) {
    const Vector3f c = RAVLO::cross(p[1] - p[0], p[2] - p[0]);
    const float t = std::fabs(RAVLO::dot(c, n)) / c.length();
    return std::isfinite(t) ? t : 0.0f;
}

bool CageGenMesh::surface_gradient(const Vector3f p[3], const float u[3], const Vector3f& n, Vector3f& g) {
    // In the tangent plane: the triangle's own plane can stand far off it where the nearest points
    // straddle a crease or lie on two rows of a scan.
    const Vector3f d1 = p[1] - p[0], d2 = p[2] - p[0];
    const Vector3f q1 = d1 - RAVLO::dot(d1, n) * n, q2 = d2 - RAVLO::dot(d2, n) * n;
    const float l1 = q1.sqrnorm(), l2 = q2.sqrnorm();
    if (!(RAVLO::cross(q1, q2).sqrnorm() > MIN_SIN2 * l1 * l2)) return false;
    // Rows (q_k . q_0, q_k . q_1, q_k . q_2, 1) and (1, 1, 1, 0) with q_k = p_k - p_0, q_0 = 0.
    RAVLO::Matrix4f M;
    M(0, 3) = 1.0f;
    M(1, 1) = l1;
    M(1, 2) = RAVLO::dot(q1, q2);
    M(1, 3) = 1.0f;
    M(2, 1) = M(1, 2);
    M(2, 2) = l2;
    M(2, 3) = 1.0f;
    M(3, 0) = M(3, 1) = M(3, 2) = 1.0f;
    if (!M.invert()) return false;
    const RAVLO::Vector4f lambda = M * RAVLO::Vector4f(u[0], u[1], u[2], 0.0f);
    const Vector3f r = lambda[1] * q1 + lambda[2] * q2;
    if (!finite(r)) return false;
    g = r;
    return true;
}

void CageGenMesh::frame_weights(const float d[3], float w[3]) {
    float m = 0.0f;
    m += d[0] / 3.0f;
    m += d[1] / 3.0f;
    m += d[2] / 3.0f;
    for (int k = 0; k < 3; ++k) w[k] = 1.0f / 3.0f;  // three points at the query point itself
    if (m > 0.0f) {
        for (int k = 0; k < 3; ++k) w[k] = 1.0f / (d[k] + m);
        const float s = w[0] + w[1] + w[2];
        for (int k = 0; k < 3; ++k) w[k] /= s;
    }
}

bool CageGenMesh::interpolate_frame(const float d[3], const Vector3f p[3], const Vector3f n[3], const float u[3],
                                    Frame& frame) {
    return interpolate_frame(d, p, n, p, u, frame);
}

bool CageGenMesh::interpolate_frame(const float d[3], const Vector3f p[3], const Vector3f n[3], const Vector3f gp[3],
                                    const float gu[3], Frame& frame) {
    float w[3];
    frame_weights(d, w);
    Vector3f normal;
    normal += w[0] * n[0];
    normal += w[1] * n[1];
    normal += w[2] * n[2];
    const float len = normal.length();
    if (!(len > 0.0f) || !std::isfinite(len)) return false;
    normal /= len;
    Vector3f gradient;
    if (!surface_gradient(gp, gu, normal, gradient)) return false;
    const Vector3f position = w[0] * p[0] + w[1] * p[1] + w[2] * p[2];
    if (!finite(position)) return false;
    frame.normal = normal;
    frame.position = position;
    frame.gradient = gradient;
    return true;
}

bool CageGenMesh::frame_from_neighbors(const std::vector<float>& d, const std::vector<Vector3f>& p,
                                       const std::vector<Vector3f>& n, const std::vector<Vector2f>& uv,
                                       const Vector2d& q, Frame& frame) {
    const int found = static_cast<int>(p.size());
    if (found < 3) return false;
    std::vector<float> u(found);
    for (int k = 0; k < found; ++k) u[k] = uv[k][0];
    // The first well-shaped triangle that lies along the tangent plane, else of those that give a
    // gradient at all the one whose shape and tilt cosine have the largest product.
    float best = -1.0f;
    Frame candidate;
    bool good = false;
    for (int j = 2; j < found && !good; ++j)
        for (int i = 1; i < j; ++i) {
            const Vector3f gp[3] = {p[0], p[i], p[j]};
            const float gu[3] = {u[0], u[i], u[j]};
            if (!interpolate_frame(d.data(), p.data(), n.data(), gp, gu, candidate)) continue;
            const float shape = gradient_triangle_shape(gp, candidate.normal);
            const float tilt = gradient_triangle_tilt(gp, candidate.normal);
            if (shape >= GOOD_SHAPE && tilt >= GOOD_TILT_COS) {
                frame = candidate;
                good = true;
                break;
            }
            if (shape * tilt > best) {
                best = shape * tilt;
                frame = candidate;
            }
        }
    if (!good && best < 0.0f) return false;
    // The position at q itself: the weighted mean of the three nearest stands at their weighted mean
    // in the plane, which for a cage vertex beyond the patch's border is back on the border. The step
    // from there to q is carried onto the surface by the map's local linear inverse: the least-squares
    // fit p - mean p = J (uv - mean uv) over all the neighbours, weighted as the three are.
    frame.position += extrapolation(d, p, uv, q);
    return true;
}

Vector3f CageGenMesh::extrapolation(const std::vector<float>& d, const std::vector<Vector3f>& p,
                                    const std::vector<Vector2f>& uv, const Vector2d& q) {
    const std::size_t found = p.size();
    if (found < 3) return Vector3f();
    float w3[3];
    frame_weights(d.data(), w3);
    Vector2d from;
    for (int k = 0; k < 3; ++k) from += double(w3[k]) * Vector2d(uv[k]);
    double mean_d = 0.0;
    for (float x : d) mean_d += x / double(found);
    std::vector<double> w(found, 1.0);
    double sum = 0.0;
    for (std::size_t k = 0; k < found; ++k) sum += w[k] = mean_d > 0.0 ? 1.0 / (d[k] + mean_d) : 1.0;
    RAVLO::Vector3d pm;
    Vector2d um;
    for (std::size_t k = 0; k < found; ++k) {
        pm += (w[k] / sum) * RAVLO::Vector3d(p[k]);
        um += (w[k] / sum) * Vector2d(uv[k]);
    }
    double c00 = 0, c01 = 0, c11 = 0;
    RAVLO::Vector3d d0, d1;
    for (std::size_t k = 0; k < found; ++k) {
        const Vector2d a = Vector2d(uv[k]) - um;
        const RAVLO::Vector3d b = RAVLO::Vector3d(p[k]) - pm;
        c00 += w[k] * a[0] * a[0];
        c01 += w[k] * a[0] * a[1];
        c11 += w[k] * a[1] * a[1];
        d0 += (w[k] * a[0]) * b;
        d1 += (w[k] * a[1]) * b;
    }
    // Neighbours along a line in the plane say nothing across it.
    const double det = c00 * c11 - c01 * c01;
    if (!(det > 1e-3 * (c00 + c11) * (c00 + c11))) return Vector3f();
    const Vector2d step = q - from;
    // J step with J = D C^-1.
    const double s0 = (c11 * step[0] - c01 * step[1]) / det, s1 = (c00 * step[1] - c01 * step[0]) / det;
    const Vector3f r(s0 * d0 + s1 * d1);
    return finite(r) ? r : Vector3f();
}

bool CageGenMesh::original_step1_compute_boundary(const MeshSrc& meshSrc, float edge_length) {
    return timed_step("CageGenMesh::original_step1_compute_boundary", [&]() -> std::string {
        const std::vector<int>& loop = meshSrc.patch_.boundary_;
        const float L = edge_length;
        if (loop.size() < 2) return "The patch boundary has fewer than two vertices: no cage.";
        if (!(L > 0.0f)) return "The cage edge length " + text(L) + " is not positive: no cage.";

        RAVLO::Polyline<Vector2f> line;
        line.points_.reserve(loop.size());
        for (int v : loop) line.points_.push_back(meshSrc.data(MeshSrc::VertexHandle(v)).uv_);
        line.closed_ = true;
        const float length = line.length();
        const float count = length / L;
        if (!std::isfinite(length)) return "The patch boundary has no finite length in the map: no cage.";
        if (!(count >= 3.0f))
            return "The patch boundary is shorter than three cage edges in the map (length " + text(length) +
                   ", cage edge " + text(L) + "): no cage.";
        // No cage edge count beyond int range.
        if (!(count < 1e8f)) return "The cage edge length " + text(L) + " gives too many cage edges: no cage.";
        double area2 = 0.0;  // twice the signed area the loop runs round
        for (std::size_t i = 0; i < line.points_.size(); ++i) {
            const Vector2f& p = line.points_[i];
            const Vector2f& q = line.points_[(i + 1) % line.points_.size()];
            area2 += double(p[0]) * q[1] - double(q[0]) * p[1];
        }
        if (!(area2 > 0.0)) return NOT_COUNTER_CLOCKWISE;
        std::vector<Vector2f> outline;
        const OutlineResult result =
            enclose_border(line.points_, static_cast<int>(count), OUTLINE_MAX_SAG, OUTLINE_MARGIN * L, outline);
        if (result == OutlineResult::OUT_OF_TIME)
            return "The patch boundary winds too intricately in the map to be outlined in time (" +
                   std::to_string(loop.size()) + " vertices, cage edge " + text(L) +
                   "; a smaller lasso or a longer cage edge may do): no cage.";
        if (result == OutlineResult::NONE)
            return border_crosses_itself(line.points_)
                       ? "The patch boundary crosses itself in the map (the map folds): no cage."
                       : "The patch boundary doubles back on itself in the map too tightly for a cage round it: no cage.";
        polyline_.points_ = outline;
        polyline_.closed_ = true;
        return "";
    });
}

bool CageGenMesh::original_step2_triangulate(GCMesh& gcMesh, float edge_length) {
    return timed_step("CageGenMesh::original_step2_triangulate",
                      [&]() -> std::string { return triangulate(gcMesh, edge_length); });
}

std::string CageGenMesh::triangulate(GCMesh& gcMesh, float edge_length) {
    const int b = static_cast<int>(polyline_.points_.size());
    if (b < 3) return "The cage boundary has fewer than three points: no cage.";

    std::vector<double> in_points;
    std::vector<int> segments;
    in_points.reserve(2 * b);
    segments.reserve(2 * b);
    double area2 = 0.0;  // twice the signed area of the boundary polygon
    for (int i = 0; i < b; ++i) {
        const Vector2f& p = polyline_.points_[i];
        const Vector2f& q = polyline_.points_[(i + 1) % b];
        in_points.push_back(p[0]);
        in_points.push_back(p[1]);
        segments.push_back(i);
        segments.push_back((i + 1) % b);
        area2 += double(p[0]) * q[1] - double(q[0]) * p[1];
    }

    clear();
    gcMesh.clear();
    kdtree_.clear();
    // A boundary running clockwise would give a cage turned inside out.
    if (!(area2 > 0.0)) return NOT_COUNTER_CLOCKWISE;

    const float L = edge_length;
    const float max_area = 0.5f * L * L;
    const std::string switches = "zpq30YQa" + RAVLO::triangle_area_text(max_area);
    std::vector<double> out_points;
    std::vector<int> triangles;
    if (!RAVLO::triangulate_pslg(in_points, segments, std::vector<double>(), switches.c_str(), out_points, triangles))
        return "The triangulation of the cage domain failed: no cage.";
    const int N = static_cast<int>(out_points.size() / 2);
    if (N < b) return "The triangulation of the cage domain lost boundary points: no cage.";

    for (int i = 0; i < N; ++i)
        add_vertex(Vector2f(static_cast<float>(out_points[2 * i]), static_cast<float>(out_points[2 * i + 1])));
    bool ok = true;
    for (std::size_t t = 0; ok && t + 2 < triangles.size(); t += 3)
        ok = add_face(VertexHandle(triangles[t]), VertexHandle(triangles[t + 1]), VertexHandle(triangles[t + 2]))
                 .is_valid();
    // Every boundary segment an edge with its face on the left and the border on the right, and
    // nothing else on the border: no crossing, no dropped or repeated boundary point.
    int border = 0;
    for (auto h : halfedges())
        if (is_boundary(h)) ++border;
    ok = ok && border == b;
    for (int i = 0; ok && i < b; ++i) {
        const HalfedgeHandle h = find_halfedge(VertexHandle(i), VertexHandle((i + 1) % b));
        ok = h.is_valid() && !is_boundary(h) && is_boundary(opposite_halfedge_handle(h));
    }
    for (auto v : vertices()) ok = ok && !is_isolated(v);
    if (!ok) {
        clear();
        return "The patch boundary crosses itself in the map (the map folds): no cage.";
    }

    for (auto v : vertices()) kdtree_.points_.push_back(Vector2d(point(v)));
    kdtree_.build();

    for (int i = 0; i < 2 * N; ++i) gcMesh.add_vertex(Vector3f(0.0f, 0.0f, 0.0f));
    auto gv = [](int i) { return GCMesh::VertexHandle(i); };
    for (int i = 0; ok && i < b; ++i) {
        const int j = (i + 1) % b;
        ok = gcMesh.add_face(gv(2 * i), gv(2 * i + 1), gv(2 * j + 1)).is_valid() &&
             gcMesh.add_face(gv(2 * j + 1), gv(2 * j), gv(2 * i)).is_valid();
    }
    for (auto f : faces()) {
        if (!ok) break;
        int c[3], n = 0;
        for (auto v : fv_range(f)) c[n++] = v.idx();
        ok = gcMesh.add_face(gv(2 * c[0]), gv(2 * c[1]), gv(2 * c[2])).is_valid() &&
             gcMesh.add_face(gv(2 * c[2] + 1), gv(2 * c[1] + 1), gv(2 * c[0] + 1)).is_valid();
    }
    if (!ok) {
        clear();
        kdtree_.clear();
        gcMesh.clear();
        return "The two-layer cage could not be built over the cage domain: no cage.";
    }
    return "";
}

bool CageGenMesh::original_step3_set_configuration(const MeshSrc& meshSrc) {
    return timed_step("CageGenMesh::original_step3_set_configuration", [&]() -> std::string {
        if (n_vertices() == 0) return "There is no cage domain to fit: no cage.";
        const PatchData& patch = meshSrc.patch_;
        if (!patch.kdtree_.tree_ || patch.kdtree_.points_.size() < 3)
            return "The patch has fewer than three mapped vertices: no cage frames.";
        auto normal_of = [&](MeshSrc::VertexHandle vh) { return meshSrc.data(vh).normal_; };
        for (auto v : vertices()) {
            Frame frame;
            if (!patch_frame(meshSrc, patch, normal_of, Vector2d(point(v)), frame))
                return "No surface frame at cage vertex " + std::to_string(v.idx()) +
                       ": the patch normals cancel there or no nearby patch triangle gives a gradient.";
            VertexData& rec = data(v);
            rec.normal_original_ = frame.normal;
            rec.position_original_ = frame.position;
            rec.gradient_original_ = frame.gradient;
        }
        return "";
    });
}

bool CageGenMesh::original_step4_project_line(const MeshSrc& meshSrc) {
    return timed_step("CageGenMesh::original_step4_project_line", [&]() -> std::string { return project_line(meshSrc); });
}

std::string CageGenMesh::project_line(const MeshSrc& meshSrc) {
    if (!kdtree_.tree_ || kdtree_.points_.size() != n_vertices()) return "There is no cage domain to fit: no cage.";
    for (auto v : vertices()) {
        data(v).extent_top_ = -FLT_MAX;
        data(v).extent_bottom_ = FLT_MAX;
    }
    const PatchData& patch = meshSrc.patch_;
    auto measure = [&](VertexData& rec, int pv) {
        const MeshSrc::VertexHandle vh(pv);
        const float h = RAVLO::dot(meshSrc.point(vh) - rec.position_original_, rec.normal_original_);
        if (!std::isfinite(h)) return false;
        if (h > rec.extent_top_) rec.extent_top_ = h;
        if (h < rec.extent_bottom_) rec.extent_bottom_ = h;
        return true;
    };
    for (int pv : patch.vertices_) {
        const RAVLO::KdTree<2>::QueryResult r = kdtree_.query(Vector2d(meshSrc.data(MeshSrc::VertexHandle(pv)).uv_), 3);
        for (int c : r.indices)
            if (!measure(data(VertexHandle(c)), pv))
                return "Patch vertex " + std::to_string(pv) + " has no finite height over the cage.";
    }
    // Where the cage is finer than the patch, a cage vertex can be among the three nearest of no
    // patch vertex: it takes the heights of the patch vertices nearest to it instead, which the
    // frame came from.
    const int nearest = static_cast<int>(std::min<std::size_t>(3, patch.kdtree_.points_.size()));
    for (auto v : vertices()) {
        VertexData& rec = data(v);
        if (rec.extent_top_ >= rec.extent_bottom_ || nearest == 0 || !patch.kdtree_.tree_) continue;
        for (int i : patch.kdtree_.query(Vector2d(point(v)), nearest).indices)
            if (!measure(rec, patch.vertices_[i]))
                return "Patch vertex " + std::to_string(patch.vertices_[i]) + " has no finite height over the cage.";
    }
    for (auto v : vertices())
        if (data(v).extent_top_ < data(v).extent_bottom_)
            return "Cage vertex " + std::to_string(v.idx()) + " has no patch vertex to measure heights from.";
    for (auto v : vertices()) {
        VertexData& rec = data(v);
        float gap = rec.extent_top_ - rec.extent_bottom_;
        if (gap < 0.1f) gap = 0.1f;
        rec.extent_top_ += 0.5f * gap;
        rec.extent_bottom_ -= 0.5f * gap;
    }
    return "";
}

bool CageGenMesh::original_step5_optimize_position(GCMesh& gcMesh, double constraint_weight, bool laplacian) {
    return timed_step("CageGenMesh::original_step5_optimize_position",
                      [&]() -> std::string { return optimize_position(gcMesh, constraint_weight, laplacian); });
}

std::string CageGenMesh::optimize_position(GCMesh& gcMesh, double constraint_weight, bool laplacian,
                                           const std::vector<Vector3f>& shift) {
    const char* const failed_solve = "The least-squares fit of the cage failed in the sparse solver: no cage.";
    const int N = static_cast<int>(n_vertices());
    const int b = static_cast<int>(polyline_.points_.size());
    const double w = constraint_weight;
    if (N < 3 || b < 3 || b > N || static_cast<int>(gcMesh.n_vertices()) != 2 * N)
        return "The cage domain and the two-layer cage do not match: no cage.";
    const int n = 2 * N;

    std::vector<CholmodMatrix::Triplet> positional;
    positional.reserve(n);
    for (int j = 0; j < n; ++j) positional.push_back({j, j, w});
    CholmodMatrix A;
    if (!A.set_triplets(positional, n, n)) return failed_solve;

    if (laplacian) {
        std::vector<CholmodMatrix::Triplet> interior, boundary;
        for (int v = b; v < N; ++v) {
            const VertexHandle vh(v);
            const double inv_d = 1.0 / valence(vh);
            for (int k = 0; k < 2; ++k) {
                const int row = 2 * (v - b) + k;
                interior.push_back({row, 2 * v + k, -1.0});
                for (auto u : vv_range(vh)) interior.push_back({row, 2 * u.idx() + k, inv_d});
            }
        }
        for (int i = 0; i < b; ++i) {
            const int next = (i + 1) % b, prev = (i + b - 1) % b;
            for (int k = 0; k < 2; ++k) {
                boundary.push_back({2 * i + k, 2 * i + k, -1.0});
                boundary.push_back({2 * i + k, 2 * next + k, 0.5});
                boundary.push_back({2 * i + k, 2 * prev + k, 0.5});
            }
        }
        CholmodMatrix B, I;
        if (!B.set_triplets(boundary, 2 * b, n) || !I.set_triplets(interior, 2 * (N - b), n)) return failed_solve;
        A = A + (B.transpose() * B + I.transpose() * I);
        if (!A.valid()) return failed_solve;
    }

    std::vector<double> rhs[3];
    for (auto& r : rhs) r.assign(n, 0.0);
    for (int i = 0; i < N; ++i) {
        const VertexData& rec = data(VertexHandle(i));
        Vector3f top = rec.position_original_ + rec.extent_top_ * rec.normal_original_;
        Vector3f bottom = rec.position_original_ + rec.extent_bottom_ * rec.normal_original_;
        if (!shift.empty()) {
            top += shift[i];
            bottom += shift[i];
        }
        for (int c = 0; c < 3; ++c) {
            rhs[c][2 * i] = w * top[c];
            rhs[c][2 * i + 1] = w * bottom[c];
        }
    }

    RAVLO::Umfpack solver;
    if (!solver.factorize_symbolic(A.column_pointers(), A.row_indices(), n) ||
        !solver.factorize_numeric(A.values()))
        return failed_solve;
    std::vector<double> x[3];
    for (int c = 0; c < 3; ++c)
        if (!solver.solve(rhs[c], x[c])) return failed_solve;
    std::vector<Vector3f> result(n);
    for (int j = 0; j < n; ++j) {
        result[j] = Vector3f(static_cast<float>(x[0][j]), static_cast<float>(x[1][j]), static_cast<float>(x[2][j]));
        if (!finite(result[j])) return "The least-squares fit of the cage gave positions that are not finite: no cage.";
    }
    for (int j = 0; j < n; ++j) gcMesh.data(GCMesh::VertexHandle(j)).position_original_ = result[j];
    return "";
}

std::string CageGenMesh::enclose_patch(const MeshSrc& meshSrc, GCMesh& gcMesh, double constraint_weight,
                                       bool laplacian, int& refused) {
    refused = 0;
    const int N = static_cast<int>(n_vertices());
    const int b = static_cast<int>(polyline_.points_.size());
    if (N < 3 || b < 3 || b > N || static_cast<int>(gcMesh.n_vertices()) != 2 * N ||
        static_cast<int>(gcMesh.n_faces()) != 2 * b + 2 * static_cast<int>(n_faces()))
        return "The cage domain and the two-layer cage do not match: no cage.";
    const std::vector<int>& patch = meshSrc.patch_.vertices_;
    struct Outside {
        int vertex;
        double distance;  // from the cage's surface
        int face;         // the nearest face
    };
    std::vector<Outside> outside;
    int overlapped = 0;  // patch vertices round which the cage winds twice or more: it overlaps itself
    std::vector<Vector3f> moved(N);  // how far each cage vertex's targets moved out
    for (int round = 0;; ++round) {
        const CageEnclosure enclosure(gcMesh);
        outside.clear();
        overlapped = 0;
        for (int v : patch) {
            const Vector3f& p = meshSrc.point(MeshSrc::VertexHandle(v));
            const double w = enclosure.winding_number(p);
            if (w >= 0.5) {
                overlapped += !(w < 1.5);
                continue;
            }
            Outside o{v, 0.0, -1};
            o.distance = enclosure.distance(p, &o.face);
            outside.push_back(o);
        }
        // An overlap is not undone by moving layers out.
        if (outside.empty() || overlapped > 0 || round == ENCLOSE_ROUNDS) break;

        // A patch vertex beyond a layer face raises or lowers that layer at the face's three cage
        // vertices; one beyond a side face moves the targets of both layers at the wall's two ends
        // out along the bisector of their walls' normals, so the neighbouring wall moves out too.
        const auto side_normal = [&](int f) {
            int c[3];
            gcMesh.face_corners(GCMesh::FaceHandle(f), c);
            const auto at = [&](int k) { return gcMesh.data(GCMesh::VertexHandle(c[k])).position_original_; };
            return RAVLO::cross(at(1) - at(0), at(2) - at(0)).normalized();
        };
        std::vector<Vector3f> wall(b), bisector(b);
        for (int i = 0; i < b; ++i) wall[i] = (side_normal(2 * i) + side_normal(2 * i + 1)).normalized();
        for (int i = 0; i < b; ++i) bisector[i] = (wall[(i + b - 1) % b] + wall[i]).normalized();
        std::vector<float> raise(N, 0.0f), lower(N, 0.0f), out(b, 0.0f);
        for (const Outside& o : outside) {
            const float move = static_cast<float>(ENCLOSE_OVERSHOOT * o.distance + ENCLOSE_MARGIN);
            if (o.face < 2 * b) {
                const int i = o.face / 2;
                const Vector3f n = side_normal(o.face);
                for (int c : {i, (i + 1) % b}) {
                    const float across = std::max(MIN_BISECTOR_ACROSS, RAVLO::dot(bisector[c], n));
                    out[c] = std::max(out[c], move / across);
                }
                continue;
            }
            int corners[3];
            gcMesh.face_corners(GCMesh::FaceHandle(o.face), corners);
            for (int gv : corners) {
                float& m = gv % 2 == 0 ? raise[gv / 2] : lower[gv / 2];
                m = std::max(m, move);
            }
        }
        for (int i = 0; i < b; ++i)
            if (finite(bisector[i])) moved[i] += out[i] * bisector[i];
        for (int c = 0; c < N; ++c) {
            VertexData& rec = data(VertexHandle(c));
            const float room = ENCLOSE_ROOM * (rec.extent_top_ - rec.extent_bottom_);
            if (raise[c] > 0.0f) rec.extent_top_ += raise[c] + room;
            if (lower[c] > 0.0f) rec.extent_bottom_ -= lower[c] + room;
        }
        const std::string why = optimize_position(gcMesh, constraint_weight, laplacian, moved);
        if (!why.empty()) return why;
    }
    refused = overlapped + static_cast<int>(outside.size());
    if (refused == 0) return "";
    return std::to_string(refused) + " of " + std::to_string(patch.size()) +
           " patch vertices lie outside the cage (the lasso reaches surface facing away from the seed, or the map "
           "folds): no cage.";
}

Vector3f CageGenMesh::surface_level_offset(const GCMesh& gcMesh, int i) const {
    const VertexData& rec = data(VertexHandle(i));
    const float beta = -rec.extent_bottom_ / (rec.extent_top_ - rec.extent_bottom_);
    const Vector3f level = beta * gcMesh.data(GCMesh::VertexHandle(2 * i)).position_original_ +
                           (1.0f - beta) * gcMesh.data(GCMesh::VertexHandle(2 * i + 1)).position_original_;
    return level - rec.position_original_;
}

void CageGenMesh::discard(GCMesh& gcMesh) {
    clear();
    polyline_.points_.clear();
    kdtree_.clear();
    gcMesh.clear();
}

bool CageGenMesh::make_original(const MeshSrc& meshSrc, GCMesh& gcMesh, const Settings& settings) {
    const double w = settings.original_constraint_weight;
    const bool laplacian = settings.laplacian_optimization;
    float L = settings.edge_length_average;
    for (int finer = 0;; ++finer) {
        if (!(original_step1_compute_boundary(meshSrc, L) && original_step2_triangulate(gcMesh, L) &&
              original_step3_set_configuration(meshSrc) && original_step4_project_line(meshSrc) &&
              original_step5_optimize_position(gcMesh, w, laplacian)))
            return false;
        int outside = 0;
        std::string why;
        {
            RAVLO::ScopedTimer timer("CageGenMesh::original_step6_enclose_patch");
            why = enclose_patch(meshSrc, gcMesh, w, laplacian, outside);
        }
        if (why.empty()) return true;
        const float finer_edge = 0.5f * L;
        if (outside == 0 || finer == FINER_CAGES || finer_edge < MIN_FINER_EDGE) {
            std::cout << why << "\n";
            return false;
        }
        std::cout << outside << " of " << meshSrc.patch_.vertices_.size()
                  << " patch vertices lie outside the cage: again with cage edge " << text(finer_edge) << ".\n";
        L = finer_edge;
    }
}

std::string CageGenMesh::scale_advice(ScaleRefusal refusal, bool helps) {
    if (refusal == ScaleRefusal::TOO_FEW_TARGET_VERTICES)
        return helps ? "the patch is too small at this scale of the target map (Ctrl-drag to the right enlarges it)"
                     : "this spot cannot hold the patch at any scale that helps: pick another place";
    return helps ? "pick a flatter place or shrink the patch (Ctrl-drag to the left)"
                 : "a smaller patch does not lie on the target here either: pick another place";
}

bool CageGenMesh::deformed_step1_set_configuration(const MeshTgt& meshTgt, const ScaleAdvice& advice) {
    // The line of a refusal that another scale of the target map may mend, its advice still open.
    ScaleRefusal refusal = ScaleRefusal::NONE;
    std::string why;
    {
        RAVLO::ScopedTimer timer("CageGenMesh::deformed_step1_set_configuration");
        why = [&]() -> std::string {
            const PatchData& patch = meshTgt.patch_;
            if (n_vertices() == 0) return "There is no cage to place on the target: no deformed cage.";
            // An empty target patch (a pick off the footprint) has no tree to ask.
            if (patch.vertices_.size() < 3) {
                refusal = ScaleRefusal::TOO_FEW_TARGET_VERTICES;
                return "The target patch has " + std::to_string(patch.vertices_.size()) +
                       " vertices, fewer than three: no deformed cage; ";
            }
            if (!patch.kdtree_.tree_ || patch.kdtree_.points_.size() != patch.vertices_.size())
                return "The target patch has no search tree over its vertices: no deformed cage.";
            if (!meshTgt.has_vertex_normals()) return "The target mesh has no vertex normals: no deformed cage.";
            // All frames first: a failure leaves the last good deformed frames in the records. The same
            // solve as the source's frames, with the target's mesh vertex normals.
            std::vector<Frame> frames(n_vertices());
            auto normal_of = [&](MeshTgt::VertexHandle vh) { return meshTgt.normal(vh); };
            for (auto v : vertices())
                if (!patch_frame(meshTgt, patch, normal_of, Vector2d(point(v)), frames[v.idx()], meshTgt.uv_scale_)) {
                    refusal = ScaleRefusal::NO_TARGET_FRAME;
                    return "No target surface frame at cage vertex " + std::to_string(v.idx()) +
                           ": the target map folds there, or the target patch vertices nearest to it lie on a line "
                           "in the map or their normals cancel: ";
                }
            for (auto v : vertices()) {
                VertexData& rec = data(v);
                const Frame& f = frames[v.idx()];
                rec.normal_deformed_ = f.normal;
                rec.position_deformed_ = f.position;
                rec.gradient_deformed_ = f.gradient;
            }
            return "";
        }();
    }
    // Without anyone to try the other scale, the advice that helps where the refusal comes from the
    // scale alone.
    if (refusal != ScaleRefusal::NONE) why += (advice ? advice(refusal) : scale_advice(refusal, true)) + ".";
    if (!why.empty()) std::cout << why << "\n";
    return why.empty();
}

namespace {

// The unit tangent of g in the plane of the unit normal n; false when g has no tangent part.
bool unit_tangent(const Vector3f& g, const Vector3f& n, Vector3f& t) {
    const Vector3f r = g - RAVLO::dot(g, n) * n;
    const float len = r.length();
    if (!(len > 0.0f) || !std::isfinite(len)) return false;
    t = r / len;
    return true;
}

// The 3x3 matrix with columns a, b, c.
RAVLO::Matrix3f columns(const Vector3f& a, const Vector3f& b, const Vector3f& c) {
    RAVLO::Matrix3f m;
    for (int i = 0; i < 3; ++i) {
        m(i, 0) = a[i];
        m(i, 1) = b[i];
        m(i, 2) = c[i];
    }
    return m;
}

}  // namespace

bool CageGenMesh::deformed_step2_optimize_position(GCMesh& gcMesh, float scale, double weight) {
    return timed_step("CageGenMesh::deformed_step2_optimize_position", [&]() -> std::string {
        const char* const failed_solve = "The least-squares fit of the deformed cage failed in the sparse solver: no "
                                         "deformed cage.";
        const int N = static_cast<int>(n_vertices());
        const int b = static_cast<int>(polyline_.points_.size());
        if (N < 3 || b < 1 || b > N || static_cast<int>(gcMesh.n_vertices()) != 2 * N)
            return "The cage domain and the two-layer cage do not match: no deformed cage.";
        if (!(std::isfinite(scale) && scale > 0.0f))
            return "The ratio of the two maps' scales (" + text(scale) +
                   ") is not a positive number: no deformed cage.";
        if (!(std::isfinite(weight) && weight != 0.0))
            return "The deformed fit's surface weight (" + text(weight) +
                   ") is not a nonzero number: no deformed cage.";
        const int n = 2 * N;

        // Umbrella Laplacian over the GCMesh's one-rings (the layers meet along the side faces) and the
        // Laplacian coordinates of the original cage.
        std::vector<CholmodMatrix::Triplet> laplacian;
        std::vector<Vector3f> delta(n);
        for (int j = 0; j < n; ++j) {
            const GCMesh::VertexHandle vh(j);
            const int d = static_cast<int>(gcMesh.valence(vh));
            if (d == 0)
                return "Vertex " + std::to_string(j) + " of the two-layer cage has no neighbour: no deformed cage.";
            const double inv_d = 1.0 / d;
            laplacian.push_back({j, j, -1.0});
            Vector3f sum;
            for (auto u : gcMesh.vv_range(vh)) {
                laplacian.push_back({j, u.idx(), inv_d});
                sum += gcMesh.data(u).position_original_;
            }
            delta[j] = sum / static_cast<float>(d) - gcMesh.data(vh).position_original_;
        }

        // One row per boundary cage vertex: its surface level, beta top + (1 - beta) bottom.
        std::vector<CholmodMatrix::Triplet> surface;
        for (int i = 0; i < b; ++i) {
            const VertexData& rec = data(VertexHandle(i));
            const double top = rec.extent_top_, bottom = rec.extent_bottom_;
            if (!(top > bottom) || !std::isfinite(top - bottom))
                return "Cage vertex " + std::to_string(i) + " has no height between its two layers: no deformed cage.";
            const double beta = -bottom / (top - bottom);
            surface.push_back({i, 2 * i, beta * weight});
            surface.push_back({i, 2 * i + 1, (1.0 - beta) * weight});
        }

        // Each cage vertex's Laplacian coordinates turned from its source frame into its target frame,
        // and each boundary vertex's pin offset (how its surface level lies from its frame) alike.
        std::vector<Vector3f> tangent(N), tangent_deformed(N), pin_shift(b);
        std::vector<double> rhs_laplacian[3], rhs_surface[3];
        for (int c = 0; c < 3; ++c) {
            rhs_laplacian[c].assign(n, 0.0);
            rhs_surface[c].assign(b, 0.0);
        }
        for (int i = 0; i < N; ++i) {
            const VertexData& rec = data(VertexHandle(i));
            const Vector3f& nrm = rec.normal_original_;
            const Vector3f& nrm_d = rec.normal_deformed_;
            if (!unit_tangent(rec.gradient_original_, nrm, tangent[i]) ||
                !unit_tangent(rec.gradient_deformed_, nrm_d, tangent_deformed[i]))
                return "Cage vertex " + std::to_string(i) + " has no tangent direction on the source or the target: no "
                       "deformed cage.";
            const RAVLO::Matrix3f F = columns(nrm, tangent[i], RAVLO::cross(nrm, tangent[i]));
            const RAVLO::Matrix3f Fd = columns(nrm_d, tangent_deformed[i], RAVLO::cross(nrm_d, tangent_deformed[i]));
            const RAVLO::Matrix3f R = Fd * F.transpose();
            if (i < b) pin_shift[i] = scale * (R * surface_level_offset(gcMesh, i));
            for (int k = 0; k < 2; ++k) {
                const Vector3f r = scale * (R * delta[2 * i + k]);
                for (int c = 0; c < 3; ++c) rhs_laplacian[c][2 * i + k] = r[c];
            }
        }
        for (int i = 0; i < b; ++i) {
            const Vector3f p = data(VertexHandle(i)).position_deformed_ + pin_shift[i];
            for (int c = 0; c < 3; ++c) rhs_surface[c][i] = weight * p[c];
        }

        CholmodMatrix L, P;
        if (!L.set_triplets(laplacian, n, n) || !P.set_triplets(surface, b, n)) return failed_solve;
        const CholmodMatrix Lt = L.transpose(), Pt = P.transpose();
        const CholmodMatrix A = Pt * P + Lt * L;
        if (!A.valid()) return failed_solve;
        RAVLO::Umfpack solver;
        if (!solver.factorize_symbolic(A.column_pointers(), A.row_indices(), n) ||
            !solver.factorize_numeric(A.values()))
            return failed_solve;
        std::vector<Vector3f> result(n);
        for (int c = 0; c < 3; ++c) {
            const std::vector<double> from_surface = Pt * rhs_surface[c], from_laplacian = Lt * rhs_laplacian[c];
            if (from_surface.size() != std::size_t(n) || from_laplacian.size() != std::size_t(n)) return failed_solve;
            std::vector<double> r(n), x;
            for (int j = 0; j < n; ++j) r[j] = from_surface[j] + from_laplacian[j];
            if (!solver.solve(r, x)) return failed_solve;
            for (int j = 0; j < n; ++j) result[j][c] = static_cast<float>(x[j]);
        }
        for (const Vector3f& p : result)
            if (!finite(p))
                return "The least-squares fit of the deformed cage gave positions that are not finite: no deformed "
                       "cage.";

        for (int j = 0; j < n; ++j) gcMesh.data(GCMesh::VertexHandle(j)).position_deformed_ = result[j];
        for (int i = 0; i < N; ++i) {
            data(VertexHandle(i)).gradient_original_ = tangent[i];
            data(VertexHandle(i)).gradient_deformed_ = tangent_deformed[i];
        }
        return "";
    });
}

bool CageGenMesh::make_deformed(const MeshSrc& meshSrc, const MeshTgt& meshTgt, GCMesh& gcMesh,
                                const Settings& settings, const ScaleAdvice& advice) {
    const float scale = meshSrc.uv_scale_ / meshTgt.uv_scale_;
    return deformed_step1_set_configuration(meshTgt, advice) &&
           deformed_step2_optimize_position(gcMesh, scale, settings.deformed_constraint_weight);
}
