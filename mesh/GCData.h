#pragma once
// Green coordinates of one source patch vertex in the cage (GCMesh), with the vertex's positions
// before and after the cage deformation. Held in the source vertex record as gc_data; filled when
// the coordinates are computed, read when the deformed cage is evaluated.

#include <RAVLO/Vector.h>

#include <vector>

class GCData {
public:
    std::vector<float> coord_v_;       // one coordinate per GCMesh vertex, by cage vertex index
    std::vector<float> coord_n_;       // one coordinate per GCMesh face, by cage face index
    RAVLO::Vector3f point_original_;   // position when the coordinates were computed
    RAVLO::Vector3f point_deformed_;   // position in the deformed cage
};
