#pragma once
// An OpenMesh triangle mesh whose assignment survives self-assignment: OpenMesh's kernel assignment
// deletes its properties before cloning the other side's, so a = a would read freed memory. With the
// guard here, the meshes derived from it can keep their own assignments defaulted.
//
// take_elements moves another mesh's elements with every property into this one without copying
// them (OpenMesh's kernel has neither move nor swap): the properties are handed over by pointer,
// and only the connectivity (a handle or two per element) is copied.

#include "mesh/OpenMeshHeaders.h"

#include <cstddef>
#include <typeinfo>
#include <utility>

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

    // Needs: this mesh without elements, and the same properties as from (names and types, slot by
    // slot, for vertices, halfedges, edges, faces and the mesh), as two meshes of one type have when
    // they requested the same attributes in the same order. Then this mesh takes from's elements
    // with their properties, from is left without elements (its properties empty) and the result is
    // true. Otherwise (or when either mesh has status flags) false and neither mesh changes. Members of derived classes are not touched.
    bool take_elements(GuardedTriMesh& from) {
        if (this == &from || this->n_vertices() > 0 || this->n_edges() > 0 || this->n_faces() > 0) return false;
        // The connectivity copy copies status flags itself, which would undo the hand-over.
        if (has_status(*this) || has_status(from)) return false;
        if (!same_slots(this->vprops_begin(), this->vprops_end(), from.vprops_begin(), from.vprops_end()) ||
            !same_slots(this->hprops_begin(), this->hprops_end(), from.hprops_begin(), from.hprops_end()) ||
            !same_slots(this->eprops_begin(), this->eprops_end(), from.eprops_begin(), from.eprops_end()) ||
            !same_slots(this->fprops_begin(), this->fprops_end(), from.fprops_begin(), from.fprops_end()) ||
            !same_slots(this->mprops_begin(), this->mprops_end(), from.mprops_begin(), from.mprops_end()))
            return false;
        swap_slots(this->vprops_begin(), this->vprops_end(), from.vprops_begin());
        swap_slots(this->hprops_begin(), this->hprops_end(), from.hprops_begin());
        swap_slots(this->eprops_begin(), this->eprops_end(), from.eprops_begin());
        swap_slots(this->fprops_begin(), this->fprops_end(), from.fprops_begin());
        swap_slots(this->mprops_begin(), this->mprops_end(), from.mprops_begin());
        // Copies the element lists; the properties have their sizes already.
        this->assign_connectivity(from);
        from.clear();
        return true;
    }

private:
    static bool has_status(const GuardedTriMesh& m) {
        return m.has_vertex_status() || m.has_halfedge_status() || m.has_edge_status() || m.has_face_status();
    }

    template <class It>
    static bool same_slots(It a, It a_end, It b, It b_end) {
        if (a_end - a != b_end - b) return false;
        for (; a != a_end; ++a, ++b) {
            if ((*a == nullptr) != (*b == nullptr)) return false;
            if (*a && ((*a)->name() != (*b)->name() || typeid(**a) != typeid(**b))) return false;
        }
        return true;
    }

    template <class It>
    static void swap_slots(It a, It a_end, It b) {
        for (; a != a_end; ++a, ++b) std::swap(*a, *b);
    }
};
