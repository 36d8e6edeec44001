#pragma once
// Element records of the target mesh. Every new element starts with these defaults.

#include <RAVLO/Vector.h>

#include "mesh/OpenMeshHeaders.h"

#include <cfloat>

struct MeshTgtTraits : public OpenMesh::DefaultTraits {
    typedef RAVLO::Vector3f Point;
    typedef RAVLO::Vector3f Normal;
    // Texture coordinates are never requested; a zero-built vector keeps the unused property free
    // of uninitialised values.
    typedef RAVLO::Vector2f TexCoord2D;

    VertexTraits {
        bool in_patch_ = false;     // corner of a target patch face
        bool finalized_ = false;
        float distance_ = FLT_MAX;
        float weight_sum_ = 0.0f;
        RAVLO::Vector2f uv_;        // target parameter coordinates; the picked point maps to (0.5, 0.5)
        float paint_value_ = 0.0f;  // signed paint value, -1 on the target patch boundary
        int stitch_index_ = -1;     // StitchMesh vertex that replaces this one, -1 none
        RAVLO::Vector3f stitched_normal_;  // normal accumulated by the stitch
    };

    FaceTraits {
        bool in_patch_ = false;
        float paint_value_ = 0.0f;
        // Together with in_patch_: a face survives the commit when it is outside the patch or kept.
        bool kept_ = true;
    };

    EdgeTraits {
        bool in_patch_ = false;
        float paint_value_[2] = {0.0f, 0.0f};  // at one third and two thirds along the edge
    };
};
