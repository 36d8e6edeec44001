#pragma once
// The triangulated gap between the kept source region and the remaining target; its vertex records
// link each stitch vertex back to the patch vertex it stands for.

#include "mesh/StitchMeshTraits.h"

#include "mesh/OpenMeshHeaders.h"

class StitchMesh : public OpenMesh::TriMesh_ArrayKernelT<StitchMeshTraits> {
public:
};
