#pragma once
// Checks on a mesh file's bytes before OpenMesh's reader sees them. The readers trust what a file
// declares: they reserve and loop over its counts unchecked (for minutes, or until memory runs out),
// read on past its end with values they never read, loop forever on a PLY header that never ends,
// crash on some damaged PLY header words and OBJ face corners, stop at their own assertions on
// damaged OM chunks, and take half-read numbers and misshapen STL facets as whatever they happened
// to parse. Each check takes the same decision about the file's form (ASCII or binary) as the reader.

#include <string>

// What the checks found out about one file.
struct MeshFileFacts {
    bool plausible_ = true;  // false: the file cannot be what it declares (check_mesh_file)
    bool empty_ok_ = false;  // the file is sound and holds no vertex: blank, or a form that declares
                             // nothing and holds nothing else; it may load as an empty mesh
    long long faces_ = -1;   // faces the file holds, where the reader may drop some before building
                             // the mesh (STL facets, degenerate ones included); -1 not counted
};

// The checks by the file name's extension:
// - PLY: a header we cannot vouch for (anything but "ply", one format line, element lines with
//   counts, property lines of known types under an element, comments and "end_header"), or a body
//   that does not hold the declared elements (lists included);
// - OFF: a keyword line the reader refuses; counts beyond the file size, cut short before them or
//   before the declared vertex and face lines, a face corner count that is negative or, summed over
//   the faces, more than the file has bytes; binary OFF vertices or faces past the end;
// - OM: a header that is not OM's or counts beyond the file size, a chunk of an unknown kind or
//   shape, or chunk data past the end of the file;
// - STL (binary exactly when the size is 84 + 50 n for the n in the header, as the reader decides):
//   ASCII that is not text, a facet loop without exactly three "vertex" lines of three numbers
//   each, a vertex outside a loop, "facet" lines that are not one a loop, a line the format does
//   not have, or a coordinate that is no finite number within float range;
// - OBJ: a vertex ("v") whose coordinates are fewer than three or not all numbers as above, a face
//   ("f") of fewer than three corners, or a corner whose vertex is no integer or names a vertex the
//   file does not have.
// Other extensions: plausible, never empty_ok_. An unreadable file: plausible (the reader reports
// it). A blank file (white space only) is empty_ok_ wherever it is plausible (OBJ, STL, OM; the
// OFF and PLY checks refuse it, as their readers do).
MeshFileFacts check_mesh_file(const std::string& filename);

// OpenMesh's decision on an OFF file's first line (without its line end): [ST][C][N][4][n]"OFF", then
// any one character, then "BINARY" for the binary form. off_ is false when the reader refuses the
// line (no keyword, or the 4 or n of a vertex dimension it does not read); plain_ when no prefix
// adds data to the vertex records.
struct OffKeyword {
    bool off_ = false;
    bool binary_ = false;
    bool plain_ = false;
};
OffKeyword off_keyword(const std::string& first_line);

// The lower-case extension of filename with its dot ("" when it has none).
std::string lower_extension(const std::string& filename);

// False when the file holds anything but white space.
bool file_is_blank(const std::string& filename);
