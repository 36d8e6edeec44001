#include "mesh/MeshFile.h"

#include "mesh/OpenMeshHeaders.h"

#include <algorithm>
#include <cctype>
#include <fstream>

void quiet_openmesh_log() {
    omlog().disable();
    omout().disable();
}

bool file_is_blank(const std::string& filename) {
    std::ifstream in(filename, std::ios::binary);
    char c;
    while (in.get(c))
        if (!std::isspace(static_cast<unsigned char>(c))) return false;
    return true;
}

std::string lower_extension(const std::string& filename) {
    const std::size_t slash = filename.find_last_of('/');
    const std::size_t dot = filename.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
    std::string ext = filename.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}
