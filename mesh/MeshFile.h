#pragma once
// Reading a mesh file into a fresh mesh and swapping it into place, shared by MeshSrc and MeshTgt.
// The format follows from the file name's extension (OBJ, OFF, PLY, STL, OM), with OpenMesh's default
// options.

#include "mesh/CheckedImporter.h"
#include "mesh/MeshFileCheck.h"
#include "mesh/MeshFrame.h"

#include "mesh/OpenMeshHeaders.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <iostream>
#include <string>

// OpenMesh logs to standard output, which carries the program's progress lines: silence its log and
// output streams (its error stream stays on standard error). Idempotent.
void quiet_openmesh_log();

// Writes filename whole or not at all. write fills a stream on a new temporary file beside filename
// (same directory, a hidden name); the file counts as written only when write returned true and the
// stream is still good after its last byte and after the close, and the bytes have reached the disk;
// only then is it renamed over filename, taking an existing file's permission bits. A filename that
// is a symbolic link stays one, dangling or not: the place at the end of its chain of links is written
// (the temporary file beside it), and a chain that loops fails. Otherwise the temporary file is
// removed and an existing filename is left as it was. False on any failure; prints nothing.
bool write_file_whole(const std::string& filename, const std::function<bool(std::ostream&)>& write);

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

// What became of a file's faces on the way into the mesh.
struct FaceTally {
    long long in_file_ = 0;  // faces the file holds
    long long dropped_ = 0;  // not added: degenerate, a repeated corner, too few corners
    long long split_ = 0;    // added on copies of their corners, as OpenMesh resolves a non-manifold
                             // edge or vertex
};

// One line on what the tally holds beyond faces added as they stand; "" when there is nothing to say.
std::string face_tally_line(const FaceTally& tally);

// Clears mesh and reads filename into it. False when the file is implausible (check_mesh_file),
// OpenMesh cannot read it or runs out of memory on its counts, a face names a vertex that does not
// exist, a coordinate is not finite, the halfedge structure is broken, or the mesh has no vertex
// although the file is not one that holds an empty mesh (OpenMesh reads garbage as empty meshes);
// mesh then holds whatever was read. tally (when given) receives what became of the faces.
template <class Mesh>
bool read_mesh_file(Mesh& mesh, const std::string& filename, FaceTally* tally = nullptr) {
    quiet_openmesh_log();
    mesh.clear();
    const MeshFileFacts facts = check_mesh_file(filename);
    if (!facts.plausible_) return false;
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
    if (tally) {
        // The STL readers drop degenerate facets before they reach the importer.
        const long long unseen = facts.faces_ >= 0 ? std::max(0LL, facts.faces_ - importer.faces_offered_) : 0;
        tally->in_file_ = importer.faces_offered_ + unseen;
        tally->dropped_ = importer.faces_dropped_ + unseen;
        tally->split_ = importer.faces_split_;
    }
    return mesh.n_vertices() > 0 || facts.empty_ok_;
}

// dest becomes fresh, a mesh with face and vertex normals: every member at its default but frame_,
// which comes from fresh, and fresh's elements with all their records and normals; fresh is left
// without elements. The elements move without a copy (a blank mesh's members and properties first,
// then fresh's elements); properties that only one of the two has (an OM file's own, read in) leave
// the layouts unequal, and then they are copied.
template <class Mesh>
void replace_mesh(Mesh& dest, Mesh& fresh) {
    {
        Mesh blank;
        blank.frame_ = fresh.frame_;
        blank.request_face_normals();
        blank.request_vertex_normals();
        dest = blank;
    }
    if (dest.take_elements(fresh)) return;
    dest = fresh;
    fresh.clear();
}

// The shared steps of MeshSrc::load and MeshTgt::load: prints "Load file: " and the name; reads the
// file into a freshly built mesh, normalises it (keeping its frame in frame_) and gives it face and
// vertex normals; only when all of that succeeded does the fresh mesh replace dest (every record at
// its default, members at their defaults, empty patch; replace_mesh), a line on standard error tells
// of faces that were dropped or split (face_tally_line), and the counts are printed. On failure prints
// "Failed to load file!" on standard error and leaves dest exactly as it was.
template <class Mesh>
bool replace_from_file(Mesh& dest, const std::string& filename) {
    std::cout << "Load file: " << filename << std::endl;
    Mesh fresh;
    FaceTally tally;
    bool ok = read_mesh_file(fresh, filename, &tally);
    if (ok) {
        fresh.frame_ = normalize_mesh(fresh);
        // Coordinates near the float limit can overflow the mean or the extent.
        ok = fresh.frame_.is_valid() && points_finite(fresh);
    }
    if (!ok) {
        std::cerr << "Failed to load file!" << std::endl;
        return false;
    }
    fresh.request_face_normals();
    fresh.request_vertex_normals();
    fresh.update_face_normals();
    fresh.update_vertex_normals();
    replace_mesh(dest, fresh);
    const std::string faces = face_tally_line(tally);
    if (!faces.empty()) std::cerr << faces << std::endl;
    std::cout << "vertices: " << dest.n_vertices() << ", faces: " << dest.n_faces() << "\n";
    return true;
}
