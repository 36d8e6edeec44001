#pragma once
// The closed two-layer 3-D cage of the Green-coordinate deformation. Cage vertex i of CageGenMesh
// owns vertices 2i (top layer, normal side) and 2i + 1 (bottom layer); the first 2b faces are the side
// faces of the b boundary segments, then a top and a bottom face per cage triangle. The points stay at
// the origin; positions live in the vertex records (GCMeshTraits).

#include "mesh/GCMeshTraits.h"

#include <OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh>

class GCMesh : public OpenMesh::TriMesh_ArrayKernelT<GCMeshTraits> {
public:
};
