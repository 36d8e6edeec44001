#pragma once
// Damaged mesh files made deterministically from small valid ones, and a load of each in a child
// process with a time limit, for the fuzz sweep (tools/mesh_fuzz) and the damage tests.

#include <string>
#include <vector>

struct MeshFileBytes {
    std::string name;      // what was done to which file, usable as a test name after test_name()
    std::string filename;  // a bare file name whose extension selects the reader
    std::string bytes;
};

// The octahedron fixture in every format and form OpenMesh writes: OBJ, OFF (ASCII, binary), PLY
// (ASCII, binary), STL (ASCII, binary) and OM.
std::vector<MeshFileBytes> intact_mesh_files();

struct DamageOptions {
    unsigned seed = 1;
    int truncation_stride = 1;  // cut after every stride-th byte
    int flips_per_file = 64;    // random byte and bit flips per file
};

// Every intact file damaged in every way: truncations, byte and bit flips, each header word mangled,
// header lines dropped or repeated, counts made huge or negative, numbers turned into NaN or infinity.
std::vector<MeshFileBytes> damaged_mesh_files(const DamageOptions& options);

enum class LoadVerdict {
    Loaded,        // true, every point and normal finite, halfedge structure sound
    LoadedEmpty,   // the same without a vertex, from a file that is not blank: sound only when the
                   // file holds an empty mesh, so the sweep lists them
    Refused,       // false, "Failed to load file!" printed and the loaded meshes kept exactly
    BadSuccess,    // true, but the mesh is not finite or its structure is broken
    LostMesh,      // false, but the meshes loaded before changed, or no failure message
    OutOfMemory,   // an allocation failed: the load took all the memory the child may have
    Crash,         // the child died of a signal or exited on its own
    Hang,          // the child ran past the time limit and was killed
};
const char* verdict_name(LoadVerdict v);

// Forks; the child silences its output, loads the octahedron into a MeshSrc and a MeshTgt, then
// loads path into each through MeshSrc::load and MeshTgt::load and judges the outcome; the parent
// kills it after seconds. Address space in the child is limited to memory_limit_mb; a small file
// never needs that much, so a failed allocation ends the child as OutOfMemory. Under the address
// sanitizer (whose shadow memory needs far more address space) the parent kills a child whose
// resident memory passes the limit instead (child_over_memory), also as OutOfMemory.
LoadVerdict load_in_child(const std::string& path, double seconds = 10.0, long memory_limit_mb = 2048);

// The same in two halves, for running several at once: the child's pid (negative when fork failed),
// and the verdict from its waitpid status.
int start_load_child(const std::string& path, long memory_limit_mb = 2048);
// True when the child's limit is its resident memory (sanitizer builds) and it has passed it: the
// parent that watches it then kills it.
bool child_over_memory(int pid, long memory_limit_mb);
LoadVerdict verdict_of_status(int status);
