#pragma once
// The closed two-layer 3-D cage of the Green-coordinate deformation. Cage vertex i of CageGenMesh
// owns vertices 2i (top layer, normal side) and 2i + 1 (bottom layer); the first 2b faces are the side
// faces of the b boundary segments, then a top and a bottom face per cage triangle. The points stay at
// the origin; positions live in the vertex records (GCMeshTraits).
//
// Calling order: the original positions final -> init_original -> compute_coord for any number of
// points; the deformed positions final -> init_deformed -> deform for any number of points.
// Coordinates: coord_v_ one value per GCMesh vertex (phi), coord_n_ one per GCMesh face (psi).

#include "cage/GreenFace.h"
#include "mesh/GCData.h"
#include "mesh/GCMeshTraits.h"

#include <RAVLO/Vector.h>

#include "mesh/OpenMeshHeaders.h"

#include <vector>

class GCMesh : public OpenMesh::TriMesh_ArrayKernelT<GCMeshTraits> {
public:
    // The original cage's faces as compute_coord reads them, in face index order; rebuilt by
    // init_original.
    std::vector<GreenFace> green_faces_;
    // The deformed cage as deform reads it: the deformed position of every vertex, then stretch times
    // deformed unit normal of every face; rebuilt by init_deformed.
    std::vector<RAVLO::Vector3f> deformed_terms_;

    // Unit normal and area of every face from the original positions.
    void init_original();
    // Unit normal and stretch factor of every face from the deformed positions (areas from
    // init_original), and deformed_terms_.
    void init_deformed();

    // Rewrites coord_v_ and coord_n_ for gc_data.point_original_. A point outside the cage (phi sum
    // below 0.5; 1 inside, 0 outside) also gets the affine coordinates of its nearest face (smallest
    // sum of corner distances, the lower index on a tie), so the undeformed cage reproduces it too.
    // Every coordinate is finite: a term that is not (a degenerate position) is left out.
    void compute_coord(GCData& gc_data) const;

    // The published signed integral over the wedge (p, v1, v2) of one triangle edge, as a float:
    // -1/(4 pi) times the integral of 1 / |x - eta| over the triangle (p, v1, v2) when eta projects onto
    // p. Angles by atan2; a wedge of zero area, a zero denominator or a non-finite part contributes 0.
    // compute_coord sums the same integrals in closed form (GreenFace); this form stays as the
    // reference the closed form is checked against.
    static float tri_int(const RAVLO::Vector3d& p, const RAVLO::Vector3d& v1, const RAVLO::Vector3d& v2,
                         const RAVLO::Vector3d& eta);

    // point_deformed_ = sum_i phi_i * deformed position i + sum_j (psi_j * stretch_j) * deformed normal j.
    void deform(GCData& gc_data) const;

    // The three corners of face f along its halfedge cycle.
    void face_corners(FaceHandle f, int corners[3]) const;

    // The deformed cage gone: position_deformed_ of every vertex and normal_deformed_ of every face
    // back to 0 (the target mode's reset).
    void clear_deformed();
};
