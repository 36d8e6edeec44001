// Green coordinates of points in the two-layer cage: the closed form against the published wedge
// integrals, linear precision inside, similarity invariance, the completion outside, the symmetric
// positions whose projections fall on cage-edge lines, and the patch coordinates of MeshSrc.

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CageFixture.h"
#include "PatchFixture.h"
#include "SourceMeshes.h"
#include "cage/CageGenMesh.h"
#include "cage/GCMesh.h"
#include "mesh/LassoPatch.h"
#include "mesh/MeshSrc.h"

using RAVLO::Matrix3f;
using RAVLO::Vector2f;
using RAVLO::Vector3d;
using RAVLO::Vector3f;

namespace {

const double PI = 3.14159265358979323846;

// A prism cage over a uv polygon: top layer at z = top(u, v), bottom at z = bottom(u, v); x, y = u, v.
struct PrismCage {
    CageGenMesh cage;
    GCMesh gc;

    template <typename Top, typename Bottom>
    PrismCage(const std::vector<Vector2f>& polygon, float edge_length, Top top, Bottom bottom) {
        cage.polyline_.points_ = polygon;
        cage.polyline_.closed_ = true;
        EXPECT_TRUE(cage.original_step2_triangulate(gc, edge_length));
        for (auto v : cage.vertices()) {
            const Vector2f p = cage.point(v);
            gc.data(GCMesh::VertexHandle(2 * v.idx())).position_original_ = Vector3f(p[0], p[1], top(p[0], p[1]));
            gc.data(GCMesh::VertexHandle(2 * v.idx() + 1)).position_original_ =
                Vector3f(p[0], p[1], bottom(p[0], p[1]));
        }
        gc.init_original();
    }

    // The deformed configuration x -> M x + t, and its face data.
    void deform_by(const Matrix3f& M, const Vector3f& t) {
        for (auto v : gc.vertices()) gc.data(v).position_deformed_ = M * gc.data(v).position_original_ + t;
        gc.init_deformed();
    }
};

std::vector<Vector2f> hexagon(float radius, bool irregular) {
    std::vector<Vector2f> h;
    const float jitter[6] = {0.0f, 0.031f, -0.022f, 0.017f, -0.035f, 0.026f};
    for (int i = 0; i < 6; ++i) {
        const double a = 2.0 * PI * i / 6 + (irregular ? jitter[i] : 0.0);
        const float r = radius * (irregular ? 1.0f + jitter[(i + 2) % 6] : 1.0f);
        h.push_back(Vector2f(float(0.5 + r * std::cos(a)), float(0.5 + r * std::sin(a))));
    }
    return h;
}

// The irregular cage: an uneven hexagon with inner vertices, a curved top and a slanted bottom.
PrismCage irregular_cage() {
    return PrismCage(
        hexagon(0.4f, true), 0.15f, [](float u, float v) { return 0.12f + 0.1f * u * v - 0.05f * v * v; },
        [](float u, float v) { return -0.1f - 0.04f * u + 0.03f * v; });
}

// Points strictly inside the irregular cage: inside the hexagon's inscribed circle, between the
// layers with a margin.
std::vector<Vector3f> inside_points(int count, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> U(-1.0f, 1.0f), H(0.05f, 0.95f);
    std::vector<Vector3f> pts;
    while (static_cast<int>(pts.size()) < count) {
        const float x = 0.3f * U(rng), y = 0.3f * U(rng);
        if (x * x + y * y > 0.09f) continue;
        const float u = 0.5f + x, v = 0.5f + y;
        const float top = 0.12f + 0.1f * u * v - 0.05f * v * v, bottom = -0.1f - 0.04f * u + 0.03f * v;
        pts.push_back(Vector3f(u, v, bottom + H(rng) * (top - bottom)));
    }
    return pts;
}

// Points well outside the irregular cage, beside and above it.
std::vector<Vector3f> outside_points(int count, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> U(-1.0f, 1.0f);
    std::vector<Vector3f> pts;
    while (static_cast<int>(pts.size()) < count) {
        const Vector3f p(0.5f + 0.8f * U(rng), 0.5f + 0.8f * U(rng), 0.6f * U(rng));
        const float r = std::hypot(p[0] - 0.5f, p[1] - 0.5f);
        if (r > 0.5f || std::fabs(p[2]) > 0.25f) pts.push_back(p);
    }
    return pts;
}

// The wedge decomposition of the published algorithm through GCMesh::tri_int: phi per vertex and
// psi per face, before any completion.
void wedge_reference(const GCMesh& gc, const Vector3f& eta, std::vector<double>& phi, std::vector<double>& psi) {
    phi.assign(gc.n_vertices(), 0.0);
    psi.assign(gc.n_faces(), 0.0);
    const Vector3d zero;
    for (auto f : gc.faces()) {
        int c[3];
        gc.face_corners(f, c);
        Vector3d v[3];
        for (int l = 0; l < 3; ++l) v[l] = Vector3d(gc.data(GCMesh::VertexHandle(c[l])).position_original_ - eta);
        const Vector3d n(gc.data(f).normal_original_);
        const Vector3d p = RAVLO::dot(v[0], n) * n;
        double sum = 0.0, II[3];
        Vector3d N[3];
        for (int l = 0; l < 3; ++l) {
            const int l1 = (l + 1) % 3;
            const double s = RAVLO::dot(RAVLO::cross(v[l] - p, v[l1] - p), n) < 0.0 ? -1.0 : 1.0;
            sum += s * GCMesh::tri_int(p, v[l], v[l1], zero);
            II[l] = GCMesh::tri_int(zero, v[l1], v[l], zero);
            N[l] = RAVLO::cross(v[l1], v[l]).normalized();
        }
        psi[f.idx()] = std::fabs(sum);
        Vector3d w = -psi[f.idx()] * n;
        for (int l = 0; l < 3; ++l) w += II[l] * N[l];
        for (int l = 0; l < 3; ++l) {
            const Vector3d& m = N[(l + 1) % 3];
            phi[c[l]] += RAVLO::dot(m, w) / RAVLO::dot(m, v[l]);
        }
    }
}

// The closed-form face terms summed, before any completion.
void closed_form(const GCMesh& gc, const Vector3f& eta, std::vector<double>& phi, std::vector<double>& psi) {
    phi.assign(gc.n_vertices(), 0.0);
    psi.assign(gc.n_faces(), 0.0);
    for (std::size_t j = 0; j < gc.green_faces_.size(); ++j) {
        const GreenFace& g = gc.green_faces_[j];
        double t[3], dist;
        g.terms(Vector3d(eta), t, psi[j], dist);
        for (int l = 0; l < 3; ++l) phi[g.corners_[l]] += t[l];
    }
}

double sum_of(const std::vector<double>& v) {
    double s = 0.0;
    for (double x : v) s += x;
    return s;
}

GCData coordinates(const GCMesh& gc, const Vector3f& eta) {
    GCData d;
    d.point_original_ = eta;
    gc.compute_coord(d);
    return d;
}

Vector3f deformed(const GCMesh& gc, GCData d) {
    gc.deform(d);
    return d.point_deformed_;
}

// An inside point: its phi sum to 1 (no completion) and the undeformed cage gives it back.
void expect_reproduced_inside(const GCMesh& gc, const Vector3f& eta) {
    const GCData d = coordinates(gc, eta);
    double sum = 0.0;
    for (float x : d.coord_v_) sum += x;
    EXPECT_NEAR(sum, 1.0, 1e-6) << eta[0] << " " << eta[1] << " " << eta[2];
    EXPECT_LT((deformed(gc, d) - eta).length(), 2e-6f) << eta[0] << " " << eta[1] << " " << eta[2];
}

// Same integrals, summed differently. The wedge integrals are rounded to float one by one, and the
// vertex quotients amplify that: they agree with the closed form to 5e-6 inside the cage and 5e-4
// outside, where the closed form keeps the exact identities (phi sum 1 or 0) to 1e-12.
TEST(GreenCoordinates, ClosedFormMatchesTheWedgeIntegrals) {
    const PrismCage prism = irregular_cage();
    struct Set {
        std::vector<Vector3f> points;
        double phi_sum;
        double tolerance;
    };
    const Set sets[] = {{inside_points(200, 1), 1.0, 5e-6}, {outside_points(200, 2), 0.0, 5e-4}};
    for (const Set& set : sets) {
        double worst_phi = 0.0, worst_psi = 0.0;
        for (const Vector3f& eta : set.points) {
            std::vector<double> phi_ref, psi_ref, phi, psi;
            wedge_reference(prism.gc, eta, phi_ref, psi_ref);
            closed_form(prism.gc, eta, phi, psi);
            for (std::size_t i = 0; i < phi.size(); ++i)
                worst_phi = std::max(worst_phi, std::fabs(phi[i] - phi_ref[i]));
            for (std::size_t j = 0; j < psi.size(); ++j)
                worst_psi = std::max(worst_psi, std::fabs(psi[j] - psi_ref[j]));
            for (double x : psi) EXPECT_GE(x, 0.0);
            EXPECT_NEAR(sum_of(phi), set.phi_sum, 1e-12);
        }
        EXPECT_LT(worst_phi, set.tolerance) << "phi sum " << set.phi_sum;
        EXPECT_LT(worst_psi, 1e-6) << "phi sum " << set.phi_sum;
    }
}

// Inside, the phi sum to 1 (no completion) and the undeformed cage reproduces the point; the
// coordinates are stored in single precision, so the tolerance is 2e-6 of a cage 0.8 across.
TEST(GreenCoordinates, UndeformedCageReproducesInsidePoints) {
    PrismCage prism = irregular_cage();
    prism.deform_by(Matrix3f::identity(), Vector3f());
    for (auto f : prism.gc.faces()) EXPECT_NEAR(prism.gc.data(f).stretch_, 1.0f, 1e-6f);
    for (const Vector3f& eta : inside_points(500, 3)) expect_reproduced_inside(prism.gc, eta);
}

// Outside, the Green part vanishes (phi sum 0, sum phi v + psi n = 0) and the completion with the
// nearest face makes the undeformed cage reproduce the point too.
TEST(GreenCoordinates, OutsidePointsAreCompletedByTheNearestFace) {
    PrismCage prism = irregular_cage();
    prism.deform_by(Matrix3f::identity(), Vector3f());
    for (const Vector3f& eta : outside_points(300, 4)) {
        std::vector<double> phi, psi;
        closed_form(prism.gc, eta, phi, psi);
        EXPECT_NEAR(sum_of(phi), 0.0, 1e-6);
        const GCData d = coordinates(prism.gc, eta);
        EXPECT_LT((deformed(prism.gc, d) - eta).length(), 1e-5f * (1.0f + (eta - Vector3f(0.5f, 0.5f, 0)).length()));
    }
}

// The cage moved by x -> k R x + t: every face stretches by k and every point, inside or outside,
// moves by the same similarity.
TEST(GreenCoordinates, SimilarityOfTheCageMovesThePointsAlike) {
    PrismCage prism = irregular_cage();
    Vector3f axis(0.3f, -1.0f, 0.5f);
    const float k = 1.8f;
    Matrix3f M = RAVLO::rotation_matrix(axis, 1.1f);
    const Matrix3f R = M;
    M *= k;
    const Vector3f t(0.7f, -0.2f, 0.4f);
    prism.deform_by(M, t);
    for (auto f : prism.gc.faces()) EXPECT_NEAR(prism.gc.data(f).stretch_, k, 2e-6f * k);
    std::vector<Vector3f> pts = inside_points(200, 5);
    const std::vector<Vector3f> out = outside_points(100, 6);
    pts.insert(pts.end(), out.begin(), out.end());
    for (const Vector3f& eta : pts) {
        const Vector3f expected = k * (R * eta) + t;
        EXPECT_LT((deformed(prism.gc, coordinates(prism.gc, eta)) - expected).length(), 2e-5f) << eta[0] << " "
                                                                                               << eta[1] << " "
                                                                                               << eta[2];
    }
}

// A regular hexagon prism, points on its symmetry lines: their projections onto the layer faces fall
// on the lines of cage edges. They are inside, so the phi sum to 1 and the point is reproduced, by the
// closed form and by the wedge integrals alike.
TEST(GreenCoordinates, SymmetricPointsOnCageEdgeLines) {
    PrismCage prism(hexagon(0.4f, false), 1.0f, [](float, float) { return 0.1f; }, [](float, float) { return -0.1f; });
    prism.deform_by(Matrix3f::identity(), Vector3f());
    std::vector<Vector3f> pts;
    for (int ray = 0; ray < 12; ++ray) {  // towards the corners and the edge midpoints
        const double a = PI * ray / 6;
        for (float r : {0.0f, 0.1f, 0.2f, 0.3f})
            for (float z : {-0.05f, 0.0f, 0.05f})
                pts.push_back(Vector3f(float(0.5 + r * std::cos(a)), float(0.5 + r * std::sin(a)), z));
    }
    for (const Vector3f& eta : pts) {
        std::vector<double> phi_ref, psi_ref;
        wedge_reference(prism.gc, eta, phi_ref, psi_ref);
        EXPECT_NEAR(sum_of(phi_ref), 1.0, 1e-5) << eta[0] << " " << eta[1] << " " << eta[2];
        expect_reproduced_inside(prism.gc, eta);
    }
}

// The wedge integral of a wedge of zero area (p on the line of the edge) is 0, and otherwise finite.
TEST(GreenCoordinates, WedgeIntegralOfADegenerateWedgeIsZero) {
    const Vector3d v1(-0.2, 0.1, 0.0), v2(0.3, 0.1, 0.0), eta(0.05, 0.1, 0.4);
    for (double t : {-0.5, 0.0, 0.25, 1.0, 1.7}) {
        const Vector3d p = v1 + t * (v2 - v1);
        EXPECT_EQ(GCMesh::tri_int(p, v1, v2, eta), 0.0f) << t;
    }
    EXPECT_EQ(GCMesh::tri_int(Vector3d(), Vector3d(), Vector3d(1, 0, 0), Vector3d()), 0.0f);
    const float inside = GCMesh::tri_int(Vector3d(0.05, 0.0, 0.0), v1, v2, Vector3d(0.05, 0.0, 0.4));
    EXPECT_TRUE(std::isfinite(inside));
    EXPECT_LT(inside, 0.0f);
}

// psi of a square of half side a seen from height h above its centre: 1/(4 pi) times its Newtonian
// potential, 4 (a ln((a + R) / sqrt(a^2 + h^2)) * 2 - h atan(a^2 / (h R))) / 2 with R = sqrt(2a^2 + h^2).
TEST(GreenCoordinates, PsiOfASquareIsItsPotential) {
    const float a = 0.3f;
    const Vector3f c[4] = {Vector3f(-a, -a, 0), Vector3f(a, -a, 0), Vector3f(a, a, 0), Vector3f(-a, a, 0)};
    GreenFace f0, f1;
    f0.set(c[0], c[1], c[2]);
    f1.set(c[0], c[2], c[3]);
    for (double h : {1.0, 0.2, 0.01, -0.05}) {
        const double A = a, R = std::sqrt(2 * A * A + h * h), H = std::fabs(h);
        const double potential =
            4.0 * (2.0 * A * std::log((A + R) / std::sqrt(A * A + h * h)) - H * std::atan(A * A / (H * R)));
        double phi[3], psi0, psi1, dist;
        f0.terms(Vector3d(0, 0, h), phi, psi0, dist);
        f1.terms(Vector3d(0, 0, h), phi, psi1, dist);
        EXPECT_NEAR(psi0 + psi1, potential / (4.0 * PI), 1e-9) << h;
    }
}

// Degenerate positions (at a cage vertex, on a cage edge, in the plane of a face, on a face) never
// give a non-finite coordinate.
TEST(GreenCoordinates, DegeneratePositionsStayFinite) {
    const PrismCage prism = irregular_cage();
    std::vector<Vector3f> pts;
    for (auto v : prism.gc.vertices()) pts.push_back(prism.gc.data(v).position_original_);
    for (auto e : prism.gc.edges()) {
        const auto h = prism.gc.halfedge_handle(e, 0);
        pts.push_back(0.5f * (prism.gc.data(prism.gc.from_vertex_handle(h)).position_original_ +
                              prism.gc.data(prism.gc.to_vertex_handle(h)).position_original_));
    }
    for (auto f : prism.gc.faces()) {
        int c[3];
        prism.gc.face_corners(f, c);
        const Vector3f p0 = prism.gc.data(GCMesh::VertexHandle(c[0])).position_original_;
        const Vector3f p1 = prism.gc.data(GCMesh::VertexHandle(c[1])).position_original_;
        pts.push_back(p0 + 2.0f * (p1 - p0));  // in the face's plane, on its edge's line
    }
    for (const Vector3f& eta : pts) {
        const GCData d = coordinates(prism.gc, eta);
        for (float x : d.coord_v_) ASSERT_TRUE(std::isfinite(x));
        for (float x : d.coord_n_) ASSERT_TRUE(std::isfinite(x));
    }
}

TEST(GreenCoordinates, RecomputingGivesTheSameCoordinates) {
    const PrismCage prism = irregular_cage();
    GCData d = coordinates(prism.gc, Vector3f(0.45f, 0.55f, 0.01f));
    const std::vector<float> v = d.coord_v_, n = d.coord_n_;
    prism.gc.compute_coord(d);
    EXPECT_EQ(d.coord_v_, v);
    EXPECT_EQ(d.coord_n_, n);
}

TEST(GreenCoordinates, EmptyCageGivesEmptyCoordinatesAndTheZeroPoint) {
    GCMesh gc;
    gc.init_original();
    gc.init_deformed();
    GCData d;
    d.point_original_ = Vector3f(1, 2, 3);
    d.point_deformed_ = Vector3f(4, 5, 6);
    gc.compute_coord(d);
    EXPECT_TRUE(d.coord_v_.empty());
    EXPECT_TRUE(d.coord_n_.empty());
    gc.deform(d);
    EXPECT_EQ(d.point_deformed_, Vector3f());
}

using PatchCoordinates = CageFixture;

// The whole source side on a sphere cap away from the origin: cage, coordinates of every patch
// vertex, and the undeformed cage reproducing the patch and its normals.
TEST_F(PatchCoordinates, EveryPatchVertexIsReproducedByTheUndeformedCage) {
    MeshSrc mesh;
    patch_fixture::DiskOptions o;
    o.shape = patch_fixture::Shape::SPHERE_CAP;
    o.sphere_radius = 0.8f;
    o.max_area = 2e-3;
    o.offset = Vector3f(0.2f, -0.3f, 0.25f);
    Vector3f axis(1.0f, 1.0f, 0.0f);
    o.rotation = RAVLO::rotation_matrix(axis, 0.4f);
    patch_fixture::make_disk_patch(mesh, o);
    CageGenMesh cage;
    GCMesh gc;
    ASSERT_TRUE(cage.make_original(mesh, gc, CageGenMesh::Settings()));
    gc.init_original();
    mesh.compute_gc_coord(gc);
    for (auto v : gc.vertices()) gc.data(v).position_deformed_ = gc.data(v).position_original_;
    gc.init_deformed();
    mesh.compute_gc_deform(gc);

    for (int v : mesh.patch_.vertices_) {
        const MeshSrc::VertexHandle vh(v);
        const GCData& d = mesh.data(vh).gc_data;
        EXPECT_EQ(d.point_original_, mesh.point(vh));
        ASSERT_EQ(d.coord_v_.size(), gc.n_vertices());
        ASSERT_EQ(d.coord_n_.size(), gc.n_faces());
        EXPECT_LT((d.point_deformed_ - mesh.point(vh)).length(), 1e-5f) << v;
    }
    mesh.request_face_normals();
    mesh.update_face_normals();
    for (int f : mesh.patch_.faces_) {
        const MeshSrc::FaceHandle fh(f);
        EXPECT_NEAR((mesh.data(fh).deformed_normal_ - mesh.normal(fh)).length(), 0.0f, 1e-2f) << f;
    }
    for (int v : mesh.patch_.vertices_)
        EXPECT_NEAR(mesh.data(MeshSrc::VertexHandle(v)).deformed_normal_.length(), 1.0f, 1e-5f);
}

// A patch in the middle of a larger sheet, whose faces outside the patch still carry the deformed
// normals an earlier patch gave them: the vertex normals of the moved patch come from its own faces
// alone, so every one of them, on the patch border too, is the turned plane's normal.
TEST_F(PatchCoordinates, VertexNormalsOfTheMovedPatchCountOnlyPatchFaces) {
    MeshSrc mesh = make_grid_mesh(12, 12, [](int i, int j) { return Vector3f(i / 12.0f, j / 12.0f, 0.0f); });
    set_patch_faces(mesh, [&](MeshSrc::FaceHandle f) {
        Vector3f c;
        for (auto v : mesh.fv_range(f)) c += mesh.point(v) / 3.0f;
        return RAVLO::length(c - Vector3f(0.5f, 0.5f, 0.0f)) < 0.3f;
    });
    ASSERT_EQ(walk_source_boundary(mesh), BoundaryWalk::CLOSED);
    for (int v : mesh.patch_.vertices_) {
        auto& r = mesh.data(MeshSrc::VertexHandle(v));
        r.normal_ = Vector3f(0, 0, 1);
        const Vector3f p = mesh.point(MeshSrc::VertexHandle(v));
        r.uv_ = Vector2f(p[0], p[1]);
        mesh.patch_.kdtree_.points_.push_back(RAVLO::Vector2d(r.uv_));
    }
    mesh.patch_.kdtree_.build();
    CageGenMesh cage;
    GCMesh gc;
    ASSERT_TRUE(cage.make_original(mesh, gc, CageGenMesh::Settings()));
    gc.init_original();
    mesh.compute_gc_coord(gc);
    Vector3f axis(1.0f, 2.0f, 0.5f);
    const Matrix3f R = RAVLO::rotation_matrix(axis, 0.6f);
    for (auto v : gc.vertices()) gc.data(v).position_deformed_ = R * gc.data(v).position_original_;
    gc.init_deformed();
    for (auto f : mesh.faces()) mesh.data(f).deformed_normal_ = Vector3f(1, 0, 0);  // stale
    mesh.compute_gc_deform(gc);

    const Vector3f expected = R * Vector3f(0, 0, 1);
    int on_border = 0;
    for (int v : mesh.patch_.vertices_) {
        const MeshSrc::VertexHandle vh(v);
        bool outside = false;
        for (auto f : mesh.vf_range(vh)) outside = outside || !mesh.data(f).in_patch_;
        on_border += outside;
        EXPECT_LT((mesh.data(vh).deformed_normal_ - expected).length(), 1e-3f)
            << v << (outside ? " on the border" : "");
    }
    EXPECT_GT(on_border, 10);  // the fixture has vertices with faces outside the patch
}

}  // namespace
