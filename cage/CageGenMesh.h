#pragma once
// The 2-D cage domain in the source parameter plane (points (u, v)). Vertices 0 to b - 1 are the
// resampled patch boundary points in boundary order. 2-D points: never request or update normals.

#include "mesh/CageGenMeshTraits.h"

#include <OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh>

class CageGenMesh : public OpenMesh::TriMesh_ArrayKernelT<CageGenMeshTraits> {
public:
};
