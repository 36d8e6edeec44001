#pragma once
// A mesh's faces split into blocks of nearby faces, so that a change to a region of the surface (a
// patch placed, moved or committed) touches few blocks: the Drawer's display lists compile one list
// per block and recompile only the blocks whose faces changed.

#include <RAVLO/Vector.h>

#include <vector>

struct FaceBlocks {
    std::vector<int> block_;    // the block of each face
    std::vector<int> offsets_;  // block b holds faces_[offsets_[b]] to faces_[offsets_[b + 1] - 1]
    std::vector<int> faces_;    // the faces of each block in turn, in the order of the curve below

    int size() const { return offsets_.empty() ? 0 : int(offsets_.size()) - 1; }
    int faces() const { return int(block_.size()); }
    const int* begin(int b) const { return faces_.data() + offsets_[std::size_t(b)]; }
    const int* end(int b) const { return faces_.data() + offsets_[std::size_t(b) + 1]; }
};

// Faces (given by their centroids, face i at centroids[i]) in blocks of block_size faces (the last one
// fewer), following a Morton curve through the centroids' bounding cube, so that each block covers a
// compact part of the surface whatever order the file gave the faces. Ties (the same cell of the
// curve) keep the face order. Within a block the faces keep the curve's order, which brings a
// vertex's faces close together: the GL driver stores a compiled vertex once when its repeat comes
// soon after (Mesa keeps a block of the dragon in two thirds of the memory it takes in file order).
// block_size below 1 counts as 1; no face gives no block.
FaceBlocks partition_faces(const std::vector<RAVLO::Vector3f>& centroids, int block_size);
