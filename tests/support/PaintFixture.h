#pragma once
// Patch pairs for the painting numerics, built in code: grid patches of the source and the target over
// the shared parameter square, the parameter-space textures as the target and painting modes would
// leave them (paint, deformed source and target positions with coverage, offset field), and the
// painting pipeline's CPU steps run on them. Header-only, so the benchmarks can use it too.
//
// World and parameter coordinates: the uv point (u, v) lies over the world point
// ((u - 0.5) / 0.9, (v - 0.5) / 0.9), so the uv square [0.05, 0.95]^2 covers [-0.5, 0.5]^2.

#include "tests/support/SourceMeshes.h"

#include "paint/PaintBoundary.h"
#include "paint/PaintValues.h"
#include "paint/Stitch.h"

#include "mesh/MeshSrc.h"
#include "mesh/MeshTgt.h"
#include "mesh/PatchBoundary.h"
#include "mesh/StitchMesh.h"

#include <RAVLO/TextureObjectCPU.h>
#include <RAVLO/Vector.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace paint_fixture {

typedef RAVLO::Vector2f V2;
typedef RAVLO::Vector3f V3;

// A surface over the world plane: the point above (x, y).
typedef std::function<V3(float x, float y)> Surface;
// A region of the parameter square.
typedef std::function<bool(const V2& uv)> Region;

inline V2 world(const V2& uv) { return V2((uv[0] - 0.5f) / 0.9f, (uv[1] - 0.5f) / 0.9f); }

inline Surface flat(float height = 0.0f) {
    return [height](float x, float y) { return V3(x, y, height); };
}
inline Surface tilted(float slope) {
    return [slope](float x, float y) { return V3(x, y, slope * x); };
}

inline Region disk(V2 centre, float radius) {
    return [=](const V2& uv) { return RAVLO::length(uv - centre) < radius; };
}
inline Region ring(V2 centre, float inner, float outer) {
    return [=](const V2& uv) {
        const float r = RAVLO::length(uv - centre);
        return r >= inner && r < outer;
    };
}
inline Region both(Region a, Region b) {
    return [=](const V2& uv) { return a(uv) || b(uv); };
}
inline Region everywhere() {
    return [](const V2&) { return true; };
}
inline Region nowhere() {
    return [](const V2&) { return false; };
}

struct Grid {
    int cells = 20;                  // quads a side, two triangles each
    float lo = 0.05f, hi = 0.95f;    // uv of the grid's lower left and upper right corners
    Surface surface = flat();
    std::function<bool(int i, int j)> hole;     // quad (i, j) has no faces (a hole in the mesh)
    std::function<bool(int i, int j)> outside;  // quad (i, j) is not in the patch
    bool mirrored = false;  // the source's uv_ = (1 - u, v): faces clockwise in the parameter plane
    // uv_ of vertices outside the patch; NaN shows that nothing reads them.
    V2 outside_uv = V2(std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN());
};

// The patch lists from the faces' in_patch_, in the order the lasso builds them (faces ascending,
// corners and sides in order of first appearance), with the flags that mirror them and the border
// loop; vertex_flag is the mesh's vertex flag for "in the patch".
template <class Mesh, class VertexFlag>
void build_patch_lists(Mesh& mesh, VertexFlag vertex_flag) {
    PatchData& patch = mesh.patch_;
    patch.reset();
    for (auto v : mesh.vertices()) vertex_flag(v) = false;
    for (auto e : mesh.edges()) mesh.data(e).in_patch_ = false;
    for (auto f : mesh.faces()) {
        if (!mesh.data(f).in_patch_) continue;
        patch.faces_.push_back(f.idx());
        for (auto v : mesh.fv_range(f))
            if (!vertex_flag(v)) {
                vertex_flag(v) = true;
                patch.vertices_.push_back(v.idx());
            }
        for (auto e : mesh.fe_range(f))
            if (!mesh.data(e).in_patch_) {
                mesh.data(e).in_patch_ = true;
                patch.edges_.push_back(e.idx());
            }
    }
    walk_patch_boundary(mesh, patch, [&](typename Mesh::VertexHandle v) { return bool(vertex_flag(v)); });
}

// The grid as a mesh with uv_ at every patch vertex, face and vertex normals, in_patch_ on the patch
// faces and the patch lists. Quad (i, j) spans uv [lo + i d, lo + (i + 1) d] x [lo + j d, ...].
template <class Mesh>
void fill_grid_patch(Mesh& mesh, const Grid& g) {
    const float d = (g.hi - g.lo) / float(g.cells);
    auto uv_of = [&](int i, int j) { return V2(g.lo + d * float(i), g.lo + d * float(j)); };
    fill_grid(
        mesh, g.cells, g.cells,
        [&](int i, int j) {
            const V2 w = world(uv_of(i, j));
            return g.surface(w[0], w[1]);
        },
        [&](int i, int j) { return !g.hole || !g.hole(i, j); });
    for (auto v : mesh.vertices()) {
        const int i = v.idx() % (g.cells + 1), j = v.idx() / (g.cells + 1);
        mesh.data(v).uv_ = uv_of(i, j);
    }
    for (auto f : mesh.faces()) {
        V2 c;
        for (auto v : mesh.fv_range(f)) c += mesh.data(v).uv_ / 3.0f;
        const int i = int((c[0] - g.lo) / d), j = int((c[1] - g.lo) / d);
        mesh.data(f).in_patch_ = !g.outside || !g.outside(i, j);
    }
}

// The grid's outer border as a boundary loop (counter-clockwise from vertex (0, 0)), for patches whose
// border walk would pick an inner loop.
inline std::vector<int> outer_ring(int cells) {
    std::vector<int> ring;
    const int n = cells + 1;
    for (int i = 0; i < cells; ++i) ring.push_back(i);
    for (int j = 0; j < cells; ++j) ring.push_back(j * n + cells);
    for (int i = cells; i > 0; --i) ring.push_back(cells * n + i);
    for (int j = cells; j > 0; --j) ring.push_back(j * n);
    return ring;
}

inline void make_source(MeshSrc& src, const Grid& g) {
    fill_grid_patch(src, g);
    build_patch_lists(src, [&](MeshSrc::VertexHandle v) -> bool& { return src.data(v).paramed_; });
    for (auto v : src.vertices()) {
        auto& d = src.data(v);
        d.finalized_ = d.paramed_;
        d.normal_ = src.normal(v);
        d.gc_data.point_original_ = d.gc_data.point_deformed_ = src.point(v);
        if (!d.paramed_) d.uv_ = g.outside_uv;
        else if (g.mirrored) d.uv_[0] = 1.0f - d.uv_[0];
    }
}

inline void make_target(MeshTgt& tgt, const Grid& g) {
    fill_grid_patch(tgt, g);
    build_patch_lists(tgt, [&](MeshTgt::VertexHandle v) -> bool& { return tgt.data(v).in_patch_; });
    for (auto v : tgt.vertices())
        if (!tgt.data(v).in_patch_) tgt.data(v).uv_ = g.outside_uv;
    // The target map clears kept_ everywhere; the paint boundary step sets it on the patch.
    for (auto f : tgt.faces()) tgt.data(f).kept_ = false;
}

// n x n texels with red 1 where the texel's centre lies in the region, 0 elsewhere.
inline RAVLO::TextureObject3f paint_texture(int n, const Region& painted) {
    RAVLO::TextureObject3f t;
    t.width_ = t.height_ = n;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const V2 c((float(x) + 0.5f) / float(n), (float(y) + 0.5f) / float(n));
            t.data_.push_back(painted(c) ? V3(1.0f, 0.75f, 0.0f) : V3(0.0f, 0.25f, 0.5f));
        }
    return t;
}

// n x n texels: the value at the texel's centre, alpha 1, where covered; (0, 0, 0, 0) elsewhere.
inline RAVLO::TextureObject4f field_texture(int n, const Region& covered, const std::function<V3(const V2&)>& value) {
    RAVLO::TextureObject4f t;
    t.width_ = t.height_ = n;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const V2 c((float(x) + 0.5f) / float(n), (float(y) + 0.5f) / float(n));
            const V3 p = covered(c) ? value(c) : V3();
            t.data_.push_back(covered(c) ? RAVLO::Vector4f(p[0], p[1], p[2], 1.0f) : RAVLO::Vector4f());
        }
    return t;
}

// A position texture of a grid's surface, covering the grid's uv square.
inline RAVLO::TextureObject4f position_texture(int n, const Grid& g) {
    return field_texture(
        n, [&](const V2& uv) { return uv[0] >= g.lo && uv[0] <= g.hi && uv[1] >= g.lo && uv[1] <= g.hi; },
        [&](const V2& uv) {
            const V2 w = world(uv);
            return g.surface(w[0], w[1]);
        });
}

// What the offset field step leaves: every painted source vertex at its deformed position plus the
// offset sampled bilinearly at its uv_, the kept faces' normals at those positions, the painted
// vertices' normals from them.
inline void paste(MeshSrc& src, const RAVLO::TextureObject4f& offset) {
    for (int v : src.patch_.vertices_) {
        auto& d = src.data(MeshSrc::VertexHandle(v));
        if (!(d.paint_value_ >= 0.0f)) continue;
        const RAVLO::Vector4f o = offset.sample(d.uv_, true);
        d.pasted_point_ = d.gc_data.point_deformed_ + V3(o[0], o[1], o[2]);
    }
    for (int f : src.patch_.faces_) {
        const MeshSrc::FaceHandle fh(f);
        if (!src.data(fh).kept_) continue;
        V3 p[3];
        int i = 0;
        for (auto v : src.fv_range(fh)) p[i++] = src.data(v).pasted_point_;
        src.data(fh).pasted_normal_ = RAVLO::triangle_normal(p[0], p[1], p[2]);
    }
}

// A source patch whose map folds in a Z: columns 0 to 10 of a 30 by 10 grid run right over the whole
// parameter square [0.05, 0.95]^2 at height 0, columns 10 to 20 back over them rising to lift (turned
// over in the map), columns 20 to 30 right again at lift, so three sheets lie over every place. Every
// face in the patch, uv_, paramed_ and the deformed positions (the mesh's points) set; the seed is
// the first sheet's vertex at the square's middle column, the second row.
inline void make_z_folded_source(MeshSrc& src, float lift) {
    const int nx = 30, ny = 10;
    auto u_of = [](int i) { return 0.05f + 0.09f * float(i <= 10 ? i : i <= 20 ? 20 - i : i - 20); };
    auto height = [lift](int i) { return i <= 10 ? 0.0f : i <= 20 ? lift * float(i - 10) / 10.0f : lift; };
    fill_grid(src, nx, ny, [&](int i, int j) {
        const V2 w = world(V2(u_of(i), 0.05f + 0.09f * float(j)));
        return V3(w[0], w[1], height(i));
    });
    for (auto v : src.vertices()) {
        const int i = v.idx() % (nx + 1), j = v.idx() / (nx + 1);
        src.data(v).uv_ = V2(u_of(i), 0.05f + 0.09f * float(j));
    }
    for (auto f : src.faces()) src.data(f).in_patch_ = true;
    build_patch_lists(src, [&](MeshSrc::VertexHandle v) -> bool& { return src.data(v).paramed_; });
    for (auto v : src.vertices()) {
        auto& d = src.data(v);
        d.finalized_ = true;
        d.normal_ = src.normal(v);
        d.gc_data.point_original_ = d.gc_data.point_deformed_ = src.point(v);
    }
    src.seed_vertex_ = (nx + 1) + 5;
}

// The sheet of a face of make_z_folded_source: 0, 1 (turned over) or 2.
inline int z_fold_sheet(const MeshSrc& src, MeshSrc::FaceHandle f) {
    int i = 30;
    for (auto v : src.fv_range(f)) i = std::min(i, v.idx() % 31);
    return i < 10 ? 0 : i < 20 ? 1 : 2;
}

// n x n texels of the Z fold's first sheet, as a position texture drawn nearest the seed last shows it.
inline RAVLO::TextureObject4f z_fold_texture(int n) {
    return field_texture(
        n, [](const V2& uv) { return uv[0] >= 0.05f && uv[0] <= 0.95f && uv[1] >= 0.05f && uv[1] <= 0.95f; },
        [](const V2& uv) {
            const V2 w = world(uv);
            return V3(w[0], w[1], 0.0f);
        });
}

// Source and target patches with their textures; run() takes them through the loops, the pasting and
// the stitch, as the painting update does after the correction and the solve.
struct Scene {
    Grid source_grid, target_grid;
    MeshSrc src;
    MeshTgt tgt;
    StitchMesh stitch;
    RAVLO::TextureObject3f paint;
    RAVLO::TextureObject4f source_texture, target_texture, offset;
    std::vector<PaintBoundaryLoop> loops;
    int post_smoothing_iter = 2;

    // Rez: texels a side of every texture; the offset is T - S of the two surfaces (what the solver
    // reproduces for constant and linear data).
    void build(const Region& painted, int rez = 128) {
        make_source(src, source_grid);
        make_target(tgt, target_grid);
        paint = paint_texture(rez, painted);
        source_texture = position_texture(rez, source_grid);
        target_texture = position_texture(rez, target_grid);
        offset = field_texture(rez, everywhere(), [this](const V2& uv) {
            const V2 w = world(uv);
            return target_grid.surface(w[0], w[1]) - source_grid.surface(w[0], w[1]);
        });
    }
    StitchInput input() const {
        return stitch_input(paint, source_texture, target_texture, offset, false, post_smoothing_iter);
    }
    bool run() {
        extract_paint_boundary(src, tgt, paint, loops);
        paste(src, offset);
        return stitch_patches(src, tgt, stitch, input());
    }
};

// What the tests ask of a committed mesh.
struct MeshCheck {
    int vertices = 0, edges = 0, faces = 0;
    int boundary_loops = 0;
    int unreferenced = 0;  // vertices without a face
    int non_finite = 0;    // vertices with a coordinate that is not finite
    int facing_down = 0;   // faces whose normal from their corner order does not point to +z
    double area_xy = 0.0;  // the faces' signed areas projected on the xy plane, summed
    int euler() const { return vertices - edges + faces; }
};

template <class Mesh>
MeshCheck check_mesh(const Mesh& m) {
    MeshCheck c;
    c.vertices = int(m.n_vertices());
    c.edges = int(m.n_edges());
    c.faces = int(m.n_faces());
    for (auto v : m.vertices()) {
        const V3& p = m.point(v);
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) ++c.non_finite;
        bool has_face = false;
        for (auto f : m.vf_range(v)) has_face = has_face || f.is_valid();
        if (!has_face) ++c.unreferenced;
    }
    for (auto f : m.faces()) {
        V3 p[3];
        int i = 0;
        for (auto v : m.fv_range(f)) p[i++] = m.point(v);
        const V3 n = RAVLO::cross(p[1] - p[0], p[2] - p[0]);
        c.area_xy += 0.5 * double(n[2]);
        if (!(n[2] > 0.0f)) ++c.facing_down;
    }
    std::vector<char> seen(m.n_halfedges(), 0);
    for (auto h : m.halfedges()) {
        if (!m.is_boundary(h) || seen[h.idx()]) continue;
        ++c.boundary_loops;
        auto g = h;
        do {
            seen[g.idx()] = 1;
            g = m.next_halfedge_handle(g);
        } while (g != h);
    }
    return c;
}

}  // namespace paint_fixture
