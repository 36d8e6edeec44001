#pragma once
// OpenMesh importer that notes what a reader hands over but a sound file never holds: a face that
// names a vertex the file does not have. OpenMesh itself skips such a face; a load that met one fails
// instead of showing a mesh with faces silently missing. Faces OpenMesh can only add by splitting
// vertices (non-manifold) and faces with a repeated corner are OpenMesh's business and load as it
// accepts them.

#include <OpenMesh/Core/IO/importer/ImporterT.hh>

#include <vector>

template <class Mesh>
class CheckedImporter : public OpenMesh::IO::ImporterT<Mesh> {
public:
    typedef OpenMesh::IO::ImporterT<Mesh> Base;

    const Mesh& mesh_;
    int invalid_faces_ = 0;  // faces naming a vertex that does not exist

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
};
