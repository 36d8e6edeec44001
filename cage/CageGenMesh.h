#pragma once
// The 2-D cage domain in the source parameter plane (points (u, v)) and the fits that place the
// two-layer 3-D cage (GCMesh) around the source patch.
//
// After step 2 vertices 0 to b - 1 are the b points of polyline_ in boundary order, the faces are
// counter-clockwise, every boundary segment (i, (i + 1) mod b) is an edge on the mesh border and the
// GCMesh has the layout described in GCMesh.h. Steps 3 to 5 fill the vertex records and the GCMesh's
// original positions; step 6 checks that the cage encloses every patch vertex, moving layers and
// walls out where it does not. Each step runs inside a ScopedTimer of its own name and returns false when its
// input cannot give a sound cage, after printing one line on standard output that says which check
// refused it; the caller then stops the pipeline. A failed step leaves what earlier steps changed, and never writes a
// non-finite value into the cage or the GCMesh.
// 2-D points: never request or update normals on this mesh.

#include "mesh/CageGenMeshTraits.h"
#include "mesh/PatchData.h"

#include <RAVLO/KdTree.h>
#include <RAVLO/Polyline.h>
#include <RAVLO/Vector.h>

#include "mesh/OpenMeshHeaders.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

class GCMesh;
class MeshSrc;
class MeshTgt;

class CageGenMesh : public OpenMesh::TriMesh_ArrayKernelT<CageGenMeshTraits> {
public:
    // What the cage steps take from the program's settings; the modes fill it, and the defaults are
    // the settings' own.
    struct Settings {
        float edge_length_average = 0.3f;         // target edge length of the 2-D cage, parameter units
        bool laplacian_optimization = true;       // the original fit keeps each layer smooth
        double original_constraint_weight = 1.0;  // weight of the original fit's target rows
        double deformed_constraint_weight = 1.0;  // weight of the deformed fit's surface rows
    };

    RAVLO::Polyline<RAVLO::Vector2f> polyline_;  // resampled patch boundary, closed by step 1
    RAVLO::KdTree<2> kdtree_;                    // the cage vertices' points, in index order

    // A local frame of a surface at one cage vertex.
    struct Frame {
        RAVLO::Vector3f position;
        RAVLO::Vector3f normal;    // unit
        RAVLO::Vector3f gradient;  // of the parameter u, in the tangent plane of normal
    };

    // The frame of a patch at the parameter point q: position and normal interpolated from the three
    // patch vertices nearest to q (see interpolate_frame), the position then carried from their
    // weighted mean in the plane on to q itself (extrapolation; a cage vertex beyond the patch's
    // border lies beyond it in space too), the gradient of u in its tangent plane
    // from the first triangle (0, i, j) of the 16 nearest (64 where none of those serves), in order
    // of j, then i, that is well shaped
    // in that plane and lies along it (gradient_triangle_shape and _tilt: no angle below 15 degrees,
    // at most 45 degrees off), normally the nearest three; where none is (the nearest lie on a line,
    // as on reconstructed scans, or straddle a crease), the one of best shape times tilt cosine.
    // One solve for both fits: Mesh is MeshSrc or MeshTgt, patch its patch (kd-tree over the uv_ of
    // vertices_, in list order), normal_of(vertex handle) the normal to interpolate (normal_ on the
    // source, the vertex normal on the target); points and uv_ come from the mesh. False when the
    // patch has fewer than three vertices or no tree, the normals cancel, or no triangle serves.
    // map_scale: the map's uv_scale_ where the map can fold over itself (the target's), 0 where not:
    // then only the neighbours on the nearest one's sheet of the map count, those no farther from it
    // in space than SHEET_RATIO times their parameter distance (plus SHEET_SLACK) over map_scale; a
    // fold lays another part of the surface over the same parameters, and a frame mixed from both
    // lies between them, off the surface. False too when fewer than three of them are left.
    template <class Mesh, class NormalOf>
    static bool patch_frame(const Mesh& mesh, const PatchData& patch, NormalOf normal_of, const RAVLO::Vector2d& q,
                            Frame& frame, float map_scale = 0.0f);
    static constexpr float SHEET_RATIO = 3.0f;
    static constexpr float SHEET_SLACK = 0.02f;

    // The weights of three surface points (nearest first, squared parameter distances d) in a frame:
    // 1 / (d_k + mean d), normalised (equal weights when every d is 0).
    static void frame_weights(const float d[3], float w[3]);
    // The frame from three surface points (nearest first, squared parameter distances d): the
    // weighted position and normal (frame_weights), and the gradient of their u
    // in the tangent plane of the weighted normal (see surface_gradient); false when the weighted
    // normal vanishes or the gradient is undefined.
    static bool interpolate_frame(const float d[3], const RAVLO::Vector3f p[3], const RAVLO::Vector3f n[3],
                                  const float u[3], Frame& frame);
    // The same with the gradient taken from another triangle (gp, gu) of nearby surface points.
    static bool interpolate_frame(const float d[3], const RAVLO::Vector3f p[3], const RAVLO::Vector3f n[3],
                                  const RAVLO::Vector3f gp[3], const float gu[3], Frame& frame);
    // g in the plane through p_0 normal to n (unit) with g . q_k = u_k - u_0, q_k the projection of
    // p_k - p_0 into that plane: the gradient of the linear function that the three values give on the
    // tangent plane, whatever the tilt of the triangle's own plane. Solved in single precision on the
    // differences, so the result does not depend on how far the points lie from the origin; false (g
    // untouched) when the projected triangle is degenerate or nearly so (its angle at p_0 within about
    // 0.6 degrees of 0 or 180), where the result would be rounding noise: collinear points, or a
    // triangle that stands across the tangent plane.
    static bool surface_gradient(const RAVLO::Vector3f p[3], const float u[3], const RAVLO::Vector3f& n,
                                 RAVLO::Vector3f& g);

    // The cage outline round the patch boundary's parameter points (enclose_border): length /
    // edge_length points spaced evenly along it, more where the boundary strays far from their
    // chords, each pushed out so that the outline holds the whole boundary with a margin of a fiftieth
    // of edge_length. False, with polyline_ untouched, when the loop has fewer than 2 vertices,
    // edge_length is not positive, the boundary is shorter than three cage edges, or no outline holds
    // it (a boundary that crosses itself, or doubles back more tightly than the margin) or none is
    // found within the outline's bound on work.
    bool original_step1_compute_boundary(const MeshSrc& meshSrc, float edge_length);
    // Triangle over polyline_ (area bound 0.5 edge_length^2), the cage mesh, kdtree_ and gcMesh's
    // connectivity. False when Triangle fails or its result breaks the invariants above (a boundary
    // that runs clockwise or crosses itself); the cage and gcMesh are then left empty.
    bool original_step2_triangulate(GCMesh& gcMesh, float edge_length);
    // Per cage vertex the frame of the source patch at its point (patch_frame with normal_). False
    // when the patch has fewer than three vertices or a frame is undefined.
    bool original_step3_set_configuration(const MeshSrc& meshSrc);
    // The heights of the patch over the frames: of every patch vertex over its three nearest cage
    // vertices, and over a cage vertex that is among the three nearest of none (a cage finer than the
    // patch) of its own three nearest patch vertices; widened into the cage's thickness (at least
    // 0.1). False when a height is not finite or the patch has no tree.
    bool original_step4_project_line(const MeshSrc& meshSrc);
    // Least-squares positions of gcMesh's vertices: targets at the extents along the frame normals,
    // weighted by constraint_weight, plus the layers' Laplacians when laplacian is set. False when a
    // sparse operation or the solve fails; gcMesh's positions are then untouched.
    bool original_step5_optimize_position(GCMesh& gcMesh, double constraint_weight, bool laplacian);

    // Steps 1 to 6 in order with the settings' values, stopping at the first that fails (step 6,
    // enclose_patch, in a timer named "CageGenMesh::original_step6_enclose_patch"); where step 6
    // finds the patch outside the cage, steps 1 to 6 again with half the cage edge length (a line
    // says so), up to twice while the edge stays at least 0.05; only the last failure is a refusal.
    bool make_original(const MeshSrc& meshSrc, GCMesh& gcMesh, const Settings& settings);

    // The two refusals of deformed step 1 that another scale of the target map can mend: a target
    // patch of fewer than three vertices (a larger patch may cover more of the target) and a cage
    // vertex without a target frame (a smaller patch may stay clear of the fold).
    enum class ScaleRefusal { NONE, TOO_FEW_TARGET_VERTICES, NO_TARGET_FRAME };
    // The advice that ends such a refusal's line (without its full stop), from whoever can try what
    // helps at this pick; it must leave the cage records as it found them.
    typedef std::function<std::string(ScaleRefusal)> ScaleAdvice;
    // The advice of those refusals' lines: to scale the target map when that helps (larger for too
    // few vertices, smaller for no frame), else to pick another place.
    static std::string scale_advice(ScaleRefusal refusal, bool helps);

    // Deformed step 1: per cage vertex the frame of the target patch at the cage vertex's point in the
    // parameter square the two maps share (patch_frame with the mesh's vertex normals, from the target
    // vertices on the nearest one's sheet of the target map, which can fold over itself), into
    // normal_deformed_, position_deformed_ and gradient_deformed_. False, with every record as it
    // was, when there is no cage, the target patch has fewer than three vertices or no kd-tree over
    // them, or a frame is undefined. The line of the second and the last of these ends with advice's
    // (without advice, scale_advice as if the other scale helped).
    bool deformed_step1_set_configuration(const MeshTgt& meshTgt, const ScaleAdvice& advice = {});
    // Deformed step 2: least-squares positions of gcMesh's deformed cage (position_deformed_). Every
    // GCMesh vertex keeps its Laplacian coordinate of the original cage, turned by the rotation that
    // takes its cage vertex's source frame (normal, unit tangent of the gradient) to the target frame
    // and multiplied by scale; every boundary cage vertex's surface level (the height-0 point between
    // its two layers) is drawn, with the given weight, towards the target frame's position offset as
    // the original cage's surface level lies from the source frame's position (turned and scaled
    // alike: the layers' smoothing and the fit's moves past the patch leave it off). scale: the
    // length on the target of a unit length on the source at the same parameter extent (source map
    // scale over target map scale). Replaces both gradients by their unit tangents. False, with the
    // records and gcMesh untouched, when the cage and gcMesh do not match, scale is not finite and
    // positive or weight not finite and nonzero, a tangent is undefined, or the solve fails.
    bool deformed_step2_optimize_position(GCMesh& gcMesh, float scale, double weight);
    // Deformed steps 1 (with advice) and 2 with the settings' deformed_constraint_weight, the scale
    // from the two maps (meshSrc.uv_scale_ / meshTgt.uv_scale_).
    bool make_deformed(const MeshSrc& meshSrc, const MeshTgt& meshTgt, GCMesh& gcMesh, const Settings& settings,
                       const ScaleAdvice& advice = {});

    // No cage at all: the cage mesh, polyline_, kdtree_ and gcMesh emptied.
    void discard(GCMesh& gcMesh);

    // How well a triangle serves the gradient in the tangent plane of n (unit): the sine of the
    // smallest angle of its projection into that plane (0 when degenerate), and the cosine between
    // its own normal and n (0 when degenerate).
    static float gradient_triangle_shape(const RAVLO::Vector3f p[3], const RAVLO::Vector3f& n);
    static float gradient_triangle_tilt(const RAVLO::Vector3f p[3], const RAVLO::Vector3f& n);

private:
    // The bodies of steps 2, 4 and 5: why the step refuses its input, empty when it does not.
    std::string triangulate(GCMesh& gcMesh, float edge_length);
    std::string project_line(const MeshSrc& meshSrc);
    // shift: per cage vertex, added to the targets of both its layer vertices (none when empty).
    std::string optimize_position(GCMesh& gcMesh, double constraint_weight, bool laplacian,
                                  const std::vector<RAVLO::Vector3f>& shift = {});
    // How far the surface level of boundary cage vertex i in the original cage (between its two
    // layer vertices in the ratio of its extents) lies from its frame position.
    RAVLO::Vector3f surface_level_offset(const GCMesh& gcMesh, int i) const;
    // Step 6, every patch vertex inside the cage: the cage winds once round it (CageEnclosure). Where
    // vertices lie beyond a layer or a side wall, that layer (the extents of the face's cage
    // vertices) or wall (both layers' targets at its ends) moves out past them and step 5's fit runs
    // again, a few rounds. Why it refuses (how many patch vertices lie outside the cage or where it
    // overlaps itself, when some still do; gcMesh then holds the last fit), empty when it does not.
    // refused: the patch vertices that made it refuse (0 when it refused for another reason).
    std::string enclose_patch(const MeshSrc& meshSrc, GCMesh& gcMesh, double constraint_weight, bool laplacian,
                              int& refused);

    // The frame at q from the nearest patch vertices of q, nearest first (points p, normals n, their
    // uv_, squared distances d in the plane); see patch_frame.
    static bool frame_from_neighbors(const std::vector<float>& d, const std::vector<RAVLO::Vector3f>& p,
                                     const std::vector<RAVLO::Vector3f>& n, const std::vector<RAVLO::Vector2f>& uv,
                                     const RAVLO::Vector2d& q, Frame& frame);
    // The step from the weighted mean of the three nearest neighbours' uv to q, carried onto the
    // surface (see frame_from_neighbors); 0 when the neighbours lie along a line in the plane.
    static RAVLO::Vector3f extrapolation(const std::vector<float>& d, const std::vector<RAVLO::Vector3f>& p,
                                         const std::vector<RAVLO::Vector2f>& uv, const RAVLO::Vector2d& q);
};

template <class Mesh, class NormalOf>
bool CageGenMesh::patch_frame(const Mesh& mesh, const PatchData& patch, NormalOf normal_of, const RAVLO::Vector2d& q,
                              Frame& frame, float map_scale) {
    const std::size_t count = patch.kdtree_.points_.size();
    if (!patch.kdtree_.tree_ || count < 3) return false;
    // The 16 nearest; where no triangle among them gives a gradient (a cage vertex beyond the border
    // of a patch whose vertices lie on lines sees one line only), the 64 nearest.
    for (std::size_t wanted : {std::size_t(16), std::size_t(64)}) {
        const RAVLO::KdTree<2>::QueryResult r = patch.kdtree_.query(q, static_cast<int>(std::min(wanted, count)));
        const std::size_t found = r.indices.size();
        std::vector<float> d(found);
        std::vector<RAVLO::Vector3f> p(found), n(found);
        std::vector<RAVLO::Vector2f> uv(found);
        std::size_t kept = 0;
        for (std::size_t a = 0; a < found; ++a) {
            const typename Mesh::VertexHandle vh(patch.vertices_[r.indices[a]]);
            d[kept] = static_cast<float>(r.distances[a]);
            p[kept] = mesh.point(vh);
            n[kept] = normal_of(vh);
            uv[kept] = mesh.data(vh).uv_;
            const bool other_sheet = map_scale > 0.0f && kept > 0 &&
                                     (p[kept] - p[0]).length() * map_scale >
                                         SHEET_RATIO * (uv[kept] - uv[0]).length() + SHEET_SLACK;
            if (!other_sheet) ++kept;
        }
        d.resize(kept);
        p.resize(kept);
        n.resize(kept);
        uv.resize(kept);
        if (frame_from_neighbors(d, p, n, uv, q, frame)) return true;
        if (found < wanted) break;
    }
    return false;
}
