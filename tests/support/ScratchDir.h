#pragma once
// A fresh directory under the system's temporary directory, removed with everything in it when the
// object goes out of scope.

#include <string>

class ScratchDir {
public:
    std::string path_;

    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    // path_ + "/" + name
    std::string file(const std::string& name) const;
    // Writes bytes to file(name) and returns its path.
    std::string write(const std::string& name, const std::string& bytes) const;
};

#include "TempDir.h"  // read_file

// The real test meshes (tools/fetch-data.sh), or "" when they are not fetched.
std::string real_mesh_path(const std::string& name);
