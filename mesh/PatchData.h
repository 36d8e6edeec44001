#pragma once
// The patch of MeshSrc or MeshTgt: its elements as handle lists, a 2-D kd-tree over the patch
// vertices' parameter coordinates, and the ordered boundary loop.
//
// A patch owns its kd-tree exclusively. Copying a patch copies the lists and leaves the
// destination's tree empty (released, no points): it gets a tree again at the next exponential map.

#include <RAVLO/KdTree.h>

#include <vector>

class PatchData {
public:
    std::vector<int> vertices_;  // vertex handles, each once
    std::vector<int> faces_;     // face handles, each once
    std::vector<int> edges_;     // edge handles (the sides of patch faces), each once
    RAVLO::KdTree<2> kdtree_;    // point i: uv_ of vertices_[i] when the tree was last built
    // Ordered boundary loop, first vertex not repeated: consecutive entries (and last, first) are
    // joined by a patch edge with a patch face on the walking direction's left and none on its right.
    std::vector<int> boundary_;

    PatchData() = default;
    PatchData(const PatchData& o);
    PatchData& operator=(const PatchData& o);

    // Empty lists, no tree.
    void reset();
};
