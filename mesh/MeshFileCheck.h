#pragma once
// Checks on a mesh file's bytes before OpenMesh's reader sees them. The readers trust what a file
// declares: they reserve and loop over its counts unchecked (for minutes, or until memory runs out),
// read on past its end with values they never read, loop forever on a PLY header that never ends,
// crash on some damaged PLY header words and stop at their own assertions on damaged OM chunks.

#include <string>

// False when the file cannot be what it declares:
// - PLY: a header we cannot vouch for (anything but "ply", one format line, element lines with
//   counts, property lines of known types under an element, comments and "end_header"), or a body
//   that does not hold the declared elements (lists included);
// - OFF: counts beyond the file size, cut short before them or before the declared vertex and face
//   lines, or a face corner count that is negative or, summed over the faces, more than the file
//   has bytes; binary OFF vertices or faces past the end;
// - OM: a header that is not OM's or counts beyond the file size, a chunk of an unknown kind or
//   shape, or chunk data past the end of the file.
// Other formats: true. An unreadable file: true (the reader reports it).
bool file_plausible(const std::string& filename);
