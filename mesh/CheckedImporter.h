#pragma once
// OpenMesh importer that notes what a reader hands over but a sound file never holds, so that the load
// can fail instead of showing a mesh with faces silently missing or ending in one of OpenMesh's
// assertions:
// - a face that names a vertex the file does not have (OpenMesh itself would skip the face);
// - a halfedge link (the OM format stores the halfedge structure itself) on an element that does
//   not exist; the link is not made.
// Faces OpenMesh can only add by splitting vertices (non-manifold) and faces with a repeated corner
// are OpenMesh's business and load as it accepts them. Links between existing elements can still
// form a broken structure: connectivity_consistent (MeshFile.h) checks it after the read.

#include "mesh/OpenMeshHeaders.h"

#include <vector>

template <class Mesh>
class CheckedImporter : public OpenMesh::IO::ImporterT<Mesh> {
public:
    typedef OpenMesh::IO::ImporterT<Mesh> Base;

    const Mesh& mesh_;
    int invalid_faces_ = 0;  // faces naming a vertex that does not exist
    int invalid_links_ = 0;  // halfedge links on elements that do not exist

    explicit CheckedImporter(Mesh& mesh) : Base(mesh), mesh_(mesh) {}

    OpenMesh::FaceHandle add_face(const std::vector<OpenMesh::VertexHandle>& indices) override {
        for (const OpenMesh::VertexHandle& vh : indices) {
            if (!mesh_.is_valid_handle(vh)) {
                ++invalid_faces_;
                return OpenMesh::FaceHandle();
            }
        }
        return Base::add_face(indices);
    }

    void set_halfedge(OpenMesh::VertexHandle vh, OpenMesh::HalfedgeHandle heh) override {
        if (!mesh_.is_valid_handle(vh)) {
            ++invalid_links_;
            return;
        }
        Base::set_halfedge(vh, heh);
    }

    void set_next(OpenMesh::HalfedgeHandle heh, OpenMesh::HalfedgeHandle next) override {
        if (!mesh_.is_valid_handle(heh) || !mesh_.is_valid_handle(next)) {
            ++invalid_links_;
            return;
        }
        Base::set_next(heh, next);
    }

    void set_face(OpenMesh::HalfedgeHandle heh, OpenMesh::FaceHandle fh) override {
        if (!mesh_.is_valid_handle(heh)) {
            ++invalid_links_;
            return;
        }
        Base::set_face(heh, fh);
    }
};
