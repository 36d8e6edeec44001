#pragma once
// The 2-D cage domain in the source parameter plane (points (u, v)) and the fits that place the
// two-layer 3-D cage (GCMesh) around the source patch.
//
// After step 2 vertices 0 to b - 1 are the b points of polyline_ in boundary order, the faces are
// counter-clockwise, every boundary segment (i, (i + 1) mod b) is an edge on the mesh border and the
// GCMesh has the layout described in GCMesh.h. Steps 3 to 5 fill the vertex records and the GCMesh's
// original positions. Each step returns false when its input cannot give a sound cage; the caller
// then stops the pipeline. A failed step leaves what earlier steps changed, and never writes a
// non-finite value into the cage or the GCMesh.
// 2-D points: never request or update normals on this mesh.

#include "mesh/CageGenMeshTraits.h"

#include <RAVLO/KdTree.h>
#include <RAVLO/Polyline.h>
#include <RAVLO/Vector.h>

#include "mesh/OpenMeshHeaders.h"

class GCMesh;
class MeshSrc;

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
        RAVLO::Vector3f gradient;  // of the parameter u, in the plane of the three points
    };

    // The frame from three surface points (nearest first, squared parameter distances d): weights
    // 1 / (d_k + mean d), normalised (equal weights when every d is 0); false when the weighted
    // normal vanishes or the gradient is undefined (see surface_gradient).
    static bool interpolate_frame(const float d[3], const RAVLO::Vector3f p[3], const RAVLO::Vector3f n[3],
                                  const float u[3], Frame& frame);
    // The same with the gradient taken from another triangle (gp, gu) of nearby surface points.
    static bool interpolate_frame(const float d[3], const RAVLO::Vector3f p[3], const RAVLO::Vector3f n[3],
                                  const RAVLO::Vector3f gp[3], const float gu[3], Frame& frame);
    // g in the plane of p_0, p_1, p_2 with g . (p_k - p_0) = u_k - u_0. Solved in single precision on
    // the differences p_k - p_0, so the result does not depend on how far the points lie from the
    // origin; false (g untouched) when the three points are collinear or nearly so (the angle at p_0
    // within about 0.6 degrees of 0 or 180), where the result would be rounding noise.
    static bool surface_gradient(const RAVLO::Vector3f p[3], const float u[3], RAVLO::Vector3f& g);

    // The patch boundary's parameter points, resampled to length / edge_length points.
    // False, with polyline_ untouched, when the loop has fewer than 2 vertices, edge_length is not
    // positive or the boundary is shorter than three cage edges.
    bool original_step1_compute_boundary(const MeshSrc& meshSrc, float edge_length);
    // Triangle over polyline_ (area bound 0.5 edge_length^2), the cage mesh, kdtree_ and gcMesh's
    // connectivity. False when Triangle fails or its result breaks the invariants above (a boundary
    // that runs clockwise or crosses itself); the cage and gcMesh are then left empty.
    bool original_step2_triangulate(GCMesh& gcMesh, float edge_length);
    // Per cage vertex the frame of the three nearest patch vertices in the parameter plane. False when
    // the patch has fewer than three vertices or a frame is undefined.
    bool original_step3_set_configuration(const MeshSrc& meshSrc);
    // The heights of the patch over the frames, widened into the cage's thickness (at least 0.1).
    // False when a cage vertex is among the three nearest cage vertices of no patch vertex (it would
    // keep no height range) or a height is not finite.
    bool original_step4_project_line(const MeshSrc& meshSrc);
    // Least-squares positions of gcMesh's vertices: targets at the extents along the frame normals,
    // weighted by constraint_weight, plus the layers' Laplacians when laplacian is set. False when a
    // sparse operation or the solve fails; gcMesh's positions are then untouched.
    bool original_step5_optimize_position(GCMesh& gcMesh, double constraint_weight, bool laplacian);

    // Steps 1 to 5 in order with the settings' values, stopping at the first that fails.
    bool make_original(const MeshSrc& meshSrc, GCMesh& gcMesh, const Settings& settings);
};
