#pragma once
// Vertex records of the stitch mesh, the triangulated gap between the kept source region and the
// remaining target.

#include <RAVLO/Vector.h>

#include "mesh/OpenMeshHeaders.h"

struct StitchMeshTraits : public OpenMesh::DefaultTraits {
    typedef RAVLO::Vector3f Point;
    typedef RAVLO::Vector3f Normal;

    VertexTraits {
        int src_vertex_ = -1;  // source patch vertex this stitch vertex stands for, -1 none
        int tgt_vertex_ = -1;  // target patch vertex this stitch vertex stands for, -1 none
        RAVLO::Vector2f uv_;   // point in the shared parameter square
    };
};
