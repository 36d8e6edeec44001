#pragma once
// Element records of the source mesh. Every new element (added, read from a file, or in a freshly
// built mesh) starts with these defaults.

#include "mesh/GCData.h"

#include <RAVLO/Vector.h>

#include "mesh/OpenMeshHeaders.h"

#include <cfloat>
#include <vector>

struct MeshSrcTraits : public OpenMesh::DefaultTraits {
    typedef RAVLO::Vector3f Point;
    typedef RAVLO::Vector3f Normal;
    // Texture coordinates are never requested; a zero-built vector keeps the unused property free
    // of uninitialised values.
    typedef RAVLO::Vector2f TexCoord2D;

    VertexTraits {
        float lasso_mask_ = FLT_MAX;  // lasso-mask alpha at the vertex's window position; FLT_MAX: not sampled
        bool paramed_ = false;        // corner of a patch face, so listed in patch_.vertices_
        bool finalized_ = false;      // the exponential map has fixed distance_ and uv_
        float distance_ = FLT_MAX;    // shortest graph distance from the seed found so far
        float weight_sum_ = 0.0f;     // sum of the inverse-distance weights gathered in uv_
        RAVLO::Vector2f uv_;          // parameter coordinates, in [0.05, 0.95] after the map
        RAVLO::Vector3f normal_;      // smooth patch normal
        // Symmetric k-nearest-neighbour graph: sorted ascending, no duplicates, never the vertex itself.
        std::vector<int> neighbors_;
        GCData gc_data;
        float paint_value_ = 0.0f;         // paint sample at uv_ minus 0.5, -1 on the patch boundary
        RAVLO::Vector3f deformed_normal_;  // unit normal after the cage deformation
        RAVLO::Vector3f pasted_point_;     // deformed position plus offset (painted vertices)
        RAVLO::Vector3f pasted_normal_;    // normal at pasted_point_
        int stitch_index_ = -1;            // StitchMesh vertex that replaces this one, -1 none
    };

    FaceTraits {
        bool in_patch_ = false;
        bool reversed_ = false;  // normal disagrees with its corners' smooth normals (or grown ring)
        bool visited_ = false;   // reached by the region-of-interest search
        float paint_value_ = 0.0f;  // signed paint value at the centroid
        bool kept_ = false;         // in the painted region that the commit takes over
        RAVLO::Vector3f deformed_normal_;
        RAVLO::Vector3f pasted_normal_;
    };

    EdgeTraits {
        bool in_patch_ = false;  // side of a patch face
        float paint_value_[2] = {0.0f, 0.0f};  // at one third and two thirds along the edge
        bool paintBoundary_crossed_ = false;
        bool visited_ = false;  // already chained into a paint boundary loop
        RAVLO::Vector2f crossing_uv_;     // where the paint boundary crosses, parameter space
        RAVLO::Vector3f crossing_point_;  // the same crossing on the surface
    };
};
