#pragma once
// Coarse copies of mesh files, for sweeps over meshes with few, large faces: the file read with
// OpenMesh, decimated by quadric error collapses (no collapse that flips a face's normal) down to a
// vertex count, and written as an OFF file. Header-only; the program that uses it links OpenMeshTools.

// The decimater's headers warn about their own property defaults under -Wmaybe-uninitialized.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <OpenMesh/Core/IO/MeshIO.hh>
#include <OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh>
#include <OpenMesh/Tools/Decimater/DecimaterT.hh>
#include <OpenMesh/Tools/Decimater/ModNormalFlippingT.hh>
#include <OpenMesh/Tools/Decimater/ModQuadricT.hh>
#pragma GCC diagnostic pop

#include <string>

namespace coarse_mesh {

// Writes to out the mesh of in with at most `vertices` vertices (fewer collapses where none is
// allowed any more). False when in cannot be read or out cannot be written.
inline bool write_coarse_copy(const std::string& in, int vertices, const std::string& out) {
    typedef OpenMesh::TriMesh_ArrayKernelT<> Mesh;
    Mesh mesh;
    if (!OpenMesh::IO::read_mesh(mesh, in)) return false;
    mesh.request_vertex_status();
    mesh.request_edge_status();
    mesh.request_face_status();
    mesh.request_face_normals();
    mesh.update_face_normals();
    OpenMesh::Decimater::DecimaterT<Mesh> decimater(mesh);
    OpenMesh::Decimater::ModQuadricT<Mesh>::Handle quadric;
    OpenMesh::Decimater::ModNormalFlippingT<Mesh>::Handle flipping;
    decimater.add(quadric);
    decimater.add(flipping);
    decimater.module(quadric).unset_max_err();
    if (!decimater.initialize()) return false;
    decimater.decimate_to(static_cast<std::size_t>(vertices > 0 ? vertices : 0));
    mesh.garbage_collection();
    return OpenMesh::IO::write_mesh(mesh, out);
}

}  // namespace coarse_mesh
