#include "mesh/MeshFile.h"

#include "mesh/OpenMeshHeaders.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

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

namespace {

// A declared element count a reader can loop over without running far past the file.
bool count_fits(long long count, long long file_size) { return count >= 0 && count <= file_size; }

bool ply_counts_fit(const std::string& head, long long size) {
    const std::size_t end = head.find("end_header");
    if (end == std::string::npos) return false;
    std::istringstream lines(head.substr(0, end));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string keyword, name;
        long long count;
        if (!(words >> keyword) || keyword != "element") continue;
        if (!(words >> name >> count) || !count_fits(count, size)) return false;
    }
    return true;
}

bool off_counts_fit(const std::string& head, long long size) {
    const std::size_t eol = head.find('\n');
    const std::string first = head.substr(0, eol);
    if (first.find("OFF") == std::string::npos) return true;  // not for us to judge
    if (first.find("BINARY") != std::string::npos) {
        // Three 32-bit counts right after the keyword line.
        if (eol == std::string::npos || head.size() < eol + 13) return false;
        for (int i = 0; i < 3; ++i) {
            std::int32_t count;
            std::memcpy(&count, head.data() + eol + 1 + 4 * i, 4);
            if (!count_fits(count, size)) return false;
        }
        return true;
    }
    // Three counts (after the dimension in nOFF) following the keyword, comments skipped.
    std::istringstream in(head);
    std::string keyword;
    in >> keyword;
    int found = 0;
    while (found < 3) {
        in >> std::ws;
        if (in.peek() == '#') {
            std::string comment;
            std::getline(in, comment);
            continue;
        }
        long long count;
        if (!(in >> count) || !count_fits(count, size)) return false;
        ++found;
    }
    return true;
}

}  // namespace

bool header_plausible(const std::string& filename) {
    const std::string ext = lower_extension(filename);
    if (ext != ".ply" && ext != ".off") return true;
    std::error_code ec;
    const long long size = static_cast<long long>(std::filesystem::file_size(filename, ec));
    if (ec) return true;  // OpenMesh reports the unreadable file itself
    // Headers are short; this bound only keeps a file without one from being read whole.
    const std::size_t max_header = 1 << 20;
    std::ifstream in(filename, std::ios::binary);
    std::string head(max_header, '\0');
    in.read(&head[0], static_cast<std::streamsize>(max_header));
    head.resize(static_cast<std::size_t>(in.gcount()));
    return ext == ".ply" ? ply_counts_fit(head, size) : off_counts_fit(head, size);
}
