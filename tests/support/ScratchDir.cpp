/*
 * Creates a uniquely named directory in the system temporary directory, removes it recursively on
 * destruction, and forms paths to files inside it.
 */
#include "ScratchDir.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

ScratchDir::ScratchDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "morvane-mesh-XXXXXX").string();
    // mkdtemp rewrites the trailing XXXXXX of tmpl in place, so tmpl then names the created
    // directory.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string ScratchDir::file(const std::string& name) const { return path_ + "/" + name; }

std::string ScratchDir::write(const std::string& name, const std::string& bytes) const {
    write_file(file(name), bytes);
    return file(name);
}

std::string real_mesh_path(const std::string& name) {
    const std::string p = std::string(MORVANE_SOURCE_DIR) + "/data/meshes/" + name;
    return std::filesystem::exists(p) ? p : std::string();
}
