#pragma once
// OpenMesh importer that notes what a reader hands over but a sound file never holds, so that the load
// can fail instead of showing a mesh with faces silently missing or ending in one of OpenMesh's
// assertions:
// - a face that names a vertex the file does not have (OpenMesh itself would skip the face);
// - a halfedge link (the OM format stores the halfedge structure itself) on an element that does
//   not exist; the link is not made.
// Faces OpenMesh can only add on copies of their corners (non-manifold) and faces it drops (a repeated
// corner, fewer than three) are OpenMesh's business and load as it accepts them; the importer counts
// them so the load can say so. Links between existing elements can still form a broken structure:
// connectivity_consistent (MeshFile.h) checks it after the read.

#include "mesh/OpenMeshHeaders.h"

#include <vector>

template <class Mesh>
class CheckedImporter : public OpenMesh::IO::ImporterT<Mesh> {
public:
    typedef OpenMesh::IO::ImporterT<Mesh> Base;

    const Mesh& mesh_;
    int invalid_faces_ = 0;  // faces naming a vertex that does not exist
    int invalid_links_ = 0;  // halfedge links on elements that do not exist
    long long faces_offered_ = 0;  // faces the reader handed over as corner lists
    long long faces_dropped_ = 0;  // of those, faces OpenMesh did not add
    long long faces_split_ = 0;    // of those, faces added on copies of their corners

    explicit CheckedImporter(Mesh& mesh) : Base(mesh), mesh_(mesh) {}

    OpenMesh::FaceHandle add_face(const std::vector<OpenMesh::VertexHandle>& indices) override {
        ++faces_offered_;
        for (const OpenMesh::VertexHandle& vh : indices) {
            if (!mesh_.is_valid_handle(vh)) {
                ++invalid_faces_;
                ++faces_dropped_;
                return OpenMesh::FaceHandle();
            }
        }
        const std::size_t vertices = mesh_.n_vertices();
        const OpenMesh::FaceHandle fh = Base::add_face(indices);
        if (!fh.is_valid()) ++faces_dropped_;
        else if (mesh_.n_vertices() > vertices) ++faces_split_;
        return fh;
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
