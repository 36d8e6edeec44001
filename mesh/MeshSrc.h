#pragma once
// The source mesh, from which a patch is taken: the kernel with the records of MeshSrcTraits, the
// exponential map's seed state, the patch, and the frame of the file it was loaded from.
//
// Assignment replaces the kernel with all its records, every member and the patch lists; the
// destination's patch kd-tree is released and left without a tree (PatchData's copy).

#include "mesh/MeshFrame.h"
#include "mesh/MeshSrcTraits.h"
#include "mesh/PatchData.h"

#include <RAVLO/Vector.h>

#include <OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh>

#include <string>

class MeshSrc : public OpenMesh::TriMesh_ArrayKernelT<MeshSrcTraits> {
public:
    typedef OpenMesh::TriMesh_ArrayKernelT<MeshSrcTraits> Kernel;

    // k of the neighbour graph when the caller gives none (the expmap_knn setting's default).
    static const int default_knn = 6;

    RAVLO::Vector3f axis_;         // reference direction of the exponential map at the seed
    RAVLO::Vector3f seed_normal_;  // normal_ of the seed vertex, set by the map
    int seed_vertex_;              // origin of the exponential map, -1 none
    // Computed factor (0.45 / largest raw coordinate) that scales the raw map into the unit square;
    // not a user zoom like MeshTgt::uv_scale_.
    float uv_scale_;
    PatchData patch_;
    MeshFrame frame_;  // how to get back to the coordinates of the loaded file

    MeshSrc();
    MeshSrc(const MeshSrc&) = default;
    MeshSrc& operator=(const MeshSrc&) = default;

    // Replaces this mesh by the file's, normalised, with face and vertex normals and the neighbour
    // graph over knn nearest vertices. On failure prints "Failed to load file!" on standard error,
    // returns false and leaves this mesh, its records, members and patch exactly as they were.
    bool load(const std::string& filename, int knn = default_knn);

    // Rebuilds neighbors_ of every vertex: each vertex is linked both ways with its knn nearest other
    // vertices (exact search; coincident vertices are neighbours of each other, never of themselves).
    // knn < 1 or no vertices: every set empty. At most knn vertices: every vertex linked to all others.
    void compute_neighbor(int knn = default_knn);
};
