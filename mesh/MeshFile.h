#pragma once
// Reading a mesh file into a fresh mesh and swapping it into place, shared by MeshSrc and MeshTgt.
// The format follows from the file name's extension (OBJ, OFF, PLY, STL, OM), with OpenMesh's default
// options.

#include "mesh/CheckedImporter.h"
#include "mesh/MeshFrame.h"

#include <OpenMesh/Core/IO/IOManager.hh>
#include <OpenMesh/Core/IO/Options.hh>

#include <cmath>
#include <iostream>
#include <string>

// OpenMesh logs to standard output, which carries the program's progress lines: silence its log and
// output streams (its error stream stays on standard error). Idempotent.
void quiet_openmesh_log();

template <class Mesh>
bool points_finite(const Mesh& mesh) {
    for (auto vh : mesh.vertices()) {
        const auto& p = mesh.point(vh);
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) return false;
    }
    return true;
}

// Clears mesh and reads filename into it. False when OpenMesh cannot read the file, a face names a
// vertex that does not exist, or a coordinate is not finite; mesh then holds whatever was read.
template <class Mesh>
bool read_mesh_file(Mesh& mesh, const std::string& filename) {
    quiet_openmesh_log();
    mesh.clear();
    CheckedImporter<Mesh> importer(mesh);
    OpenMesh::IO::Options opt;
    if (!OpenMesh::IO::IOManager().read(filename, importer, opt)) return false;
    return importer.invalid_faces_ == 0 && points_finite(mesh);
}

// The shared steps of MeshSrc::load and MeshTgt::load: prints "Load file: " and the name; reads the
// file into a freshly built mesh, normalises it (keeping its frame in frame_) and gives it face and
// vertex normals; only when all of that succeeded is the fresh mesh assigned to dest (every record
// at its default, members at their defaults, empty patch) and the counts printed. On failure prints
// "Failed to load file!" on standard error and leaves dest exactly as it was.
template <class Mesh>
bool replace_from_file(Mesh& dest, const std::string& filename) {
    std::cout << "Load file: " << filename << std::endl;
    bool ok;
    {
        Mesh fresh;
        ok = read_mesh_file(fresh, filename);
        if (ok) {
            fresh.frame_ = normalize_mesh(fresh);
            // Coordinates near the float limit can overflow the mean or the extent.
            ok = fresh.frame_.is_valid() && points_finite(fresh);
        }
        if (ok) {
            fresh.request_face_normals();
            fresh.request_vertex_normals();
            fresh.update_face_normals();
            fresh.update_vertex_normals();
            dest = fresh;
        }
    }
    if (!ok) {
        std::cerr << "Failed to load file!" << std::endl;
        return false;
    }
    std::cout << "vertices: " << dest.n_vertices() << ", faces: " << dest.n_faces() << "\n";
    return true;
}
