#pragma once
// Reading a mesh file into a fresh mesh and swapping it into place, shared by MeshSrc and MeshTgt.
// The format follows from the file name's extension (OBJ, OFF, PLY, STL, OM), with OpenMesh's default
// options.

#include "mesh/CheckedImporter.h"
#include "mesh/MeshFileCheck.h"
#include "mesh/MeshFrame.h"

#include "mesh/OpenMeshHeaders.h"

#include <cmath>
#include <exception>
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

// The halfedge structure is one every circulator and the normal update can walk: handles in range,
// next and prev inverse to each other, each halfedge ending where its successor starts, each face's
// cycle closing on halfedges of that face, each vertex's halfedge leaving it. OpenMesh's OM reader
// builds the structure from the file's own halfedge data, so a damaged file can break all of this.
template <class Mesh>
bool connectivity_consistent(const Mesh& mesh) {
    typedef typename Mesh::HalfedgeHandle HH;
    const int nh = static_cast<int>(mesh.n_halfedges());
    for (int i = 0; i < nh; ++i) {
        const HH h(i);
        const HH n = mesh.next_halfedge_handle(h);
        if (!mesh.is_valid_handle(n) || mesh.prev_halfedge_handle(n) != h) return false;
        if (!mesh.is_valid_handle(mesh.to_vertex_handle(h))) return false;
        if (mesh.to_vertex_handle(h) != mesh.from_vertex_handle(n)) return false;
        const auto f = mesh.face_handle(h);
        if (f.is_valid() && !mesh.is_valid_handle(f)) return false;
    }
    for (auto f : mesh.faces()) {
        HH h = mesh.halfedge_handle(f);
        if (!mesh.is_valid_handle(h)) return false;
        const HH start = h;
        int steps = 0;
        do {
            if (mesh.face_handle(h) != f || ++steps > nh) return false;
            h = mesh.next_halfedge_handle(h);
        } while (h != start);
    }
    for (auto v : mesh.vertices()) {
        const HH h = mesh.halfedge_handle(v);
        if (h.is_valid() && (!mesh.is_valid_handle(h) || mesh.from_vertex_handle(h) != v)) return false;
    }
    return true;
}

// The lower-case extension of filename with its dot ("" when it has none).
std::string lower_extension(const std::string& filename);

// False when the file holds anything but white space.
bool file_is_blank(const std::string& filename);

// Clears mesh and reads filename into it. False when the file is implausible (file_plausible),
// OpenMesh cannot read it or runs out of memory on its counts, a face names a vertex that does not
// exist, a coordinate is not finite, the halfedge structure is broken, or a file with content yields
// no vertex (OpenMesh reads garbage and truncated binary STL as empty meshes); mesh then holds whatever was read. A blank file that
// OpenMesh reads as an empty mesh (OBJ, STL) is read as one.
template <class Mesh>
bool read_mesh_file(Mesh& mesh, const std::string& filename) {
    quiet_openmesh_log();
    mesh.clear();
    if (!file_plausible(filename)) return false;
    CheckedImporter<Mesh> importer(mesh);
    OpenMesh::IO::Options opt;
    try {
        if (!OpenMesh::IO::IOManager().read(filename, importer, opt)) return false;
    } catch (const std::exception&) {
        return false;
    }
    if (importer.invalid_faces_ > 0 || importer.invalid_links_ > 0 || !points_finite(mesh)) return false;
    // Only the OM reader builds halfedges from the file's data; the others add whole faces.
    if (lower_extension(filename) == ".om" && !connectivity_consistent(mesh)) return false;
    return mesh.n_vertices() > 0 || file_is_blank(filename);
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
