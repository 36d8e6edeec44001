/*
 * Builds the offset solver's GL test inputs: RGBA float position textures sampled at texel centres
 * from functions, closed polylines, a painted and kept grid patch on a MeshSrc, and level 0's
 * fields read back for the CPU reference. use_source_shaders must run before the solver loads its
 * shaders; SolverGLTest::SetUp does this after the context is up and then selects the test window.
 */
#include "OffsetFixture.h"

#include <filesystem>
#include <string>

#include "PatchFixture.h"
#include "TempDir.h"
#include "app/Window.h"
#include "mesh/MeshSrc.h"

using RAVLO::Vector2f;
using RAVLO::Vector3f;
using RAVLO::Vector4f;

namespace offset_fixture {

void use_source_shaders() {
    static TempDir* dir = nullptr;  // the working directory from now on, kept until exit
    // Later calls return here, so one scratch directory and one shaders link serve the whole run;
    // the TempDir is deliberately never deleted.
    if (dir) return;
    dir = new TempDir;
    std::filesystem::create_directory_symlink(std::string(MORVANE_SOURCE_DIR) + "/shaders", dir->file("shaders"));
}

void make_position_texture(RAVLO::TextureObject4f& texture, int n, const Field3& position,
                           const std::function<bool(float, float)>& covered) {
    // Texels are stored row by row, index j * n + i with j the row. For n = 4, texel (1, 2) sits
    // at u = 0.375, v = 0.625 and lands at index 9.
    std::vector<Vector4f> texels(std::size_t(n) * std::size_t(n));
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const float u = centre(i, n), v = centre(j, n);
            const Vector3f p = position(u, v);
            // Without a covered function every texel gets alpha 1.
            texels[std::size_t(j) * std::size_t(n) + std::size_t(i)] =
                Vector4f(p[0], p[1], p[2], !covered || covered(u, v) ? 1.0f : 0.0f);
        }
    texture.init(GL_TEXTURE_2D, GL_REPEAT, GL_NEAREST);
    texture.allocate(GL_RGBA32F_ARB, n, n, GL_RGBA, texels.data());
}

RAVLO::Polyline<Vector2f> circle(const Vector2f& c, float r, int points) {
    RAVLO::Polyline<Vector2f> p;
    p.closed_ = true;
    for (int k = 0; k < points; ++k) {
        // The angles are 2πk / points for k below points, so the first point is not repeated;
        // closed_ joins the last point back to the first.
        const double a = 2.0 * M_PI * k / points;
        p.points_.push_back(c + Vector2f(float(r * std::cos(a)), float(r * std::sin(a))));
    }
    return p;
}

RAVLO::Polyline<Vector2f> loop(const std::vector<Vector2f>& points) {
    RAVLO::Polyline<Vector2f> p;
    p.closed_ = true;
    p.points_ = points;
    return p;
}

namespace {
ReferenceGrid grid(RAVLO::TextureObject4f& t) {
    // The texture is read back from the GPU first, because data_ holds the texels only after
    // copy_gpu2cpu.
    t.copy_gpu2cpu();
    ReferenceGrid g;
    g.width = t.width_;
    g.height = t.height_;
    g.texels = t.data_;
    return g;
}
}  // namespace

ReferenceFields read_level0(VCycle& vcycle) {
    VCycle::Level& level = vcycle.levels_[0];
    ReferenceFields r;
    r.rez = level.rez_;
    r.f = grid(level.f());
    r.gu = grid(level.gu());
    r.gv = grid(level.gv());
    return r;
}

void make_scene_textures(const Scene& scene, RAVLO::TextureObject4f& source, RAVLO::TextureObject4f& target) {
    make_position_texture(source, scene.rez, scene.source);
    // Neither texture gets a covered function, so both have alpha 1 everywhere.
    make_position_texture(target, scene.rez, [&](float u, float v) { return scene.source(u, v) + scene.offset(u, v); });
}

void painted_grid(MeshSrc& mesh, int k, const Field3& surface) {
    std::vector<Vector2f> uv;
    std::vector<Vector3f> points, normals;
    std::vector<int> triangles;
    for (int j = 0; j <= k; ++j)
        for (int i = 0; i <= k; ++i) {
            const Vector2f p(0.1f + 0.8f * float(i) / float(k), 0.1f + 0.8f * float(j) / float(k));
            uv.push_back(p);
            points.push_back(Vector3f(p[0], p[1], 0.0f));
            normals.push_back(Vector3f(0, 0, 1));
        }
    for (int j = 0; j < k; ++j)
        for (int i = 0; i < k; ++i) {
            // a is vertex (i, j), b the one to its right, c the one above, d the diagonal. For k =
            // 2 and cell (0, 0) they are 0, 1, 3 and 4.
            const int a = j * (k + 1) + i, b = a + 1, c = a + k + 1, d = c + 1;
            triangles.insert(triangles.end(), {a, b, d, a, d, c});
        }
    patch_fixture::make_patch(mesh, uv, points, normals, triangles, {});
    for (MeshSrc::VertexHandle v : mesh.vertices()) {
        auto& data = mesh.data(v);
        const Vector2f d = data.uv_ - Vector2f(0.5f, 0.5f);
        // A squared distance below 0.09 puts the vertex within 0.3 of the uv centre.
        data.paint_value_ = RAVLO::dot(d, d) < 0.09f ? 0.5f : -0.5f;
        data.gc_data.point_deformed_ = surface(data.uv_[0], data.uv_[1]);
        data.pasted_point_ = Vector3f(-7, -7, -7);
        data.pasted_normal_ = Vector3f(0, -1, 0);
    }
    for (MeshSrc::FaceHandle f : mesh.faces()) {
        bool all = true;
        // A face is kept only when all three of its corners carry the positive paint value.
        for (MeshSrc::VertexHandle v : mesh.fv_range(f)) all = all && mesh.data(v).paint_value_ > 0.0f;
        mesh.data(f).kept_ = all;
    }
}

}  // namespace offset_fixture

void SolverGLTest::select_test_window() { g_window_id = GLTestContext::window(); }
