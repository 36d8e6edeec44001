/*
 * Copies and clears patches. The handle lists and boundary go with a copy; the kd-tree never does.
 */
#include "mesh/PatchData.h"

PatchData::PatchData(const PatchData& o)
    : vertices_(o.vertices_), faces_(o.faces_), edges_(o.edges_), boundary_(o.boundary_) {}

PatchData& PatchData::operator=(const PatchData& o) {
    if (this == &o) return *this;
    vertices_ = o.vertices_;
    faces_ = o.faces_;
    edges_ = o.edges_;
    // An old tree would index the replaced vertex list.
    kdtree_.clear();
    boundary_ = o.boundary_;
    return *this;
}

void PatchData::reset() {
    vertices_.clear();
    faces_.clear();
    edges_.clear();
    kdtree_.clear();
    boundary_.clear();
}
