#pragma once
// An OpenMesh triangle mesh whose assignment survives self-assignment: OpenMesh's kernel assignment
// deletes its properties before cloning the other side's, so a = a would read freed memory. With the
// guard here, the meshes derived from it can keep their own assignments defaulted.

#include "mesh/OpenMeshHeaders.h"

template <class Traits>
class GuardedTriMesh : public OpenMesh::TriMesh_ArrayKernelT<Traits> {
public:
    typedef OpenMesh::TriMesh_ArrayKernelT<Traits> Kernel;

    GuardedTriMesh() = default;
    GuardedTriMesh(const GuardedTriMesh&) = default;
    GuardedTriMesh& operator=(const GuardedTriMesh& o) {
        if (this != &o) Kernel::operator=(o);
        return *this;
    }
};
