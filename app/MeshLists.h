#pragma once
// The display lists of one mesh (its surface outside the patch, its edges, its picking geometry),
// each split into the same spatial blocks of faces (FaceBlocks), one GL list per block. A replaced
// mesh is blocked anew and every list compiled whole; a patch that moved marks only the blocks with a
// face that entered or left it, found by comparing every face's in_patch_ with what each list last
// compiled (a byte per face: far cheaper than compiling the faces again).
//
// Mesh: MeshSrc or MeshTgt (face records with in_patch_). Edges belong to the block of the face of
// their first halfedge, or of the second when the first has none.

#include <RAVLO/DisplayListBlocks.h>

#include <vector>

#include "app/FaceBlocks.h"
#include "mesh/OpenMeshHeaders.h"

class MeshLists {
public:
    FaceBlocks blocks_;
    std::vector<int> corners_;       // three per face: its corners in halfedge order (the lists' compiles read these)
    std::vector<int> edge_offsets_;  // edges of block b: edges_[edge_offsets_[b]] up to the next offset
    std::vector<int> edges_;         // ascending within each block
    RAVLO::DisplayListBlocks faces_;  // the faces outside the patch
    RAVLO::DisplayListBlocks edges_lists_;  // the edges (all of them, or those outside the patch)
    RAVLO::DisplayListBlocks pick_;   // the picking geometry
    bool stale_ = true;  // the mesh was replaced: blocked anew before the lists are next used

    // The block of edge e (kept in no table: on a large scan that would cost 4 bytes an edge).
    template <class Mesh>
    int edge_block(const Mesh& mesh, OpenMesh::EdgeHandle e) const {
        OpenMesh::FaceHandle f = mesh.face_handle(mesh.halfedge_handle(e, 0));
        if (!f.is_valid()) f = mesh.face_handle(mesh.halfedge_handle(e, 1));
        return f.is_valid() ? blocks_.block_[std::size_t(f.idx())] : 0;
    }

    // Blocks the mesh anew, with every list marked whole, when it was replaced or its face or edge
    // count no longer fits the blocks. block_faces: faces per block.
    template <class Mesh>
    void fit(const Mesh& mesh, int block_faces);
    // Marks the blocks of the faces list whose faces entered or left the patch since it last
    // compiled them. Needs fit first.
    template <class Mesh>
    void refresh_faces(const Mesh& mesh) {
        refresh(mesh, faces_state_, [this](int f) { faces_.mark(blocks_.block_[std::size_t(f)]); });
    }
    // The same for the edges list, for the edges of such faces (an edge outside the patch has a face
    // outside it on one side).
    template <class Mesh>
    void refresh_edges(const Mesh& mesh) {
        refresh(mesh, edges_state_, [this, &mesh](int f) {
            for (auto h : mesh.fh_range(OpenMesh::FaceHandle(f)))
                edges_lists_.mark(edge_block(mesh, mesh.edge_handle(h)));
        });
    }

private:
    std::vector<char> faces_state_, edges_state_;  // in_patch_ per face as each list last compiled it

    template <class Mesh, class Mark>
    void refresh(const Mesh& mesh, std::vector<char>& state, Mark mark);
};

template <class Mesh>
void MeshLists::fit(const Mesh& mesh, int block_faces) {
    if (!stale_ && blocks_.faces() == int(mesh.n_faces()) && edges_.size() == mesh.n_edges()) return;
    stale_ = false;
    corners_.resize(3 * mesh.n_faces());
    std::vector<RAVLO::Vector3f> centroids(mesh.n_faces());
    for (auto f : mesh.faces()) {
        OpenMesh::HalfedgeHandle h = mesh.halfedge_handle(f);
        RAVLO::Vector3f c;
        for (int k = 0; k < 3; ++k, h = mesh.next_halfedge_handle(h)) {
            const OpenMesh::VertexHandle v = mesh.to_vertex_handle(h);
            corners_[3 * std::size_t(f.idx()) + std::size_t(k)] = v.idx();
            c += mesh.point(v);
        }
        centroids[std::size_t(f.idx())] = c / 3.f;
    }
    blocks_ = partition_faces(centroids, block_faces);
    const int n = blocks_.size();
    std::vector<int> count(std::size_t(n) + 1, 0);
    for (auto e : mesh.edges()) ++count[std::size_t(edge_block(mesh, e)) + 1];
    if (n == 0) count.assign(1, 0);
    edge_offsets_.assign(count.size(), 0);
    for (std::size_t b = 1; b < count.size(); ++b) edge_offsets_[b] = edge_offsets_[b - 1] + count[b];
    edges_.assign(mesh.n_edges(), 0);
    std::vector<int> next(edge_offsets_.begin(), edge_offsets_.end() - 1);
    for (auto e : mesh.edges()) edges_[std::size_t(next[std::size_t(edge_block(mesh, e))]++)] = e.idx();
    faces_.resize(n);
    edges_lists_.resize(n);
    pick_.resize(n);
    // Every block is marked: whatever the flags are now is what they compile.
    faces_state_.resize(mesh.n_faces());
    for (auto f : mesh.faces()) faces_state_[std::size_t(f.idx())] = mesh.data(f).in_patch_;
    edges_state_ = faces_state_;
}

template <class Mesh, class Mark>
void MeshLists::refresh(const Mesh& mesh, std::vector<char>& state, Mark mark) {
    for (auto f : mesh.faces()) {
        const char now = mesh.data(f).in_patch_;
        char& was = state[std::size_t(f.idx())];
        if (now == was) continue;
        was = now;
        mark(f.idx());
    }
}
