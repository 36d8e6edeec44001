#pragma once
// Element records of the two-layer 3-D cage. The mesh points stay at the origin: the cage
// positions live in the vertex records.

#include <RAVLO/Vector.h>

#include "mesh/OpenMeshHeaders.h"

struct GCMeshTraits : public OpenMesh::DefaultTraits {
    typedef RAVLO::Vector3f Point;
    typedef RAVLO::Vector3f Normal;

    VertexTraits {
        RAVLO::Vector3f position_original_;  // in the original cage
        RAVLO::Vector3f position_deformed_;  // in the deformed cage
    };

    FaceTraits {
        RAVLO::Vector3f normal_original_;  // unit normal in the original cage
        RAVLO::Vector3f normal_deformed_;  // unit normal in the deformed cage
        float area_ = 0.0f;                // area in the original cage
        float stretch_ = 0.0f;             // stretch from the original to the deformed cage
    };
};
