#pragma once
// Vertex records of the 2-D cage domain. Its points are (u, v) in the source parameter plane, so the
// mesh has no geometric normals: never request or update normals on it (OpenMesh asserts for 2-D
// points).

#include <RAVLO/Vector.h>

#include "mesh/OpenMeshHeaders.h"

#include <cfloat>

struct CageGenMeshTraits : public OpenMesh::DefaultTraits {
    typedef RAVLO::Vector2f Point;
    typedef RAVLO::Vector3f Normal;

    VertexTraits {
        RAVLO::Vector3f normal_original_;
        RAVLO::Vector3f gradient_original_;
        RAVLO::Vector3f position_original_;
        RAVLO::Vector3f normal_deformed_;
        RAVLO::Vector3f gradient_deformed_;
        RAVLO::Vector3f position_deformed_;
        // Height range of the patch over this vertex; the first height folded in replaces them.
        float extent_top_ = -FLT_MAX;
        float extent_bottom_ = FLT_MAX;
    };
};
