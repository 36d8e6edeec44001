#include "mesh/MeshFile.h"

#include "mesh/OpenMeshHeaders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

void quiet_openmesh_log() {
    omlog().disable();
    omout().disable();
}

std::string face_tally_line(const FaceTally& tally) {
    if (tally.dropped_ == 0 && tally.split_ == 0) return std::string();
    std::ostringstream line;
    line << (tally.dropped_ > 0 ? tally.dropped_ : tally.split_) << " of the file's " << tally.in_file_ << " faces ";
    if (tally.dropped_ > 0) line << "not added (degenerate, a corner repeated or fewer than three)";
    if (tally.dropped_ > 0 && tally.split_ > 0) line << "; " << tally.split_ << " ";
    if (tally.split_ > 0) line << "added on copies of their corners (non-manifold)";
    return line.str();
}

namespace {

// The directory part of filename with its separator ("" for a bare name) and the name after it.
void split_path(const std::string& filename, std::string& dir, std::string& base) {
    const std::size_t slash = filename.rfind('/');
    dir = slash == std::string::npos ? std::string() : filename.substr(0, slash + 1);
    base = slash == std::string::npos ? filename : filename.substr(slash + 1);
}

// The bytes of path on the disk: a write error the file system reports late comes out here.
bool sync_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

// Where a write to path lands: path itself, or the end of its chain of symbolic links, whether a file
// is there or not (a relative link names its place from the link's own directory, as the system reads
// it). Empty for a chain that loops or is longer than the system follows (40 links).
std::string link_end(const std::string& path) {
    std::filesystem::path p(path);
    for (int links = 0; links <= 40; ++links) {
        std::error_code error;
        if (!std::filesystem::is_symlink(p, error)) return p.string();
        const std::filesystem::path to = std::filesystem::read_symlink(p, error);
        if (error) return std::string();
        p = to.is_absolute() ? to : p.parent_path() / to;
    }
    return std::string();
}

}  // namespace

bool write_file_whole(const std::string& destination, const std::function<bool(std::ostream&)>& write) {
    // A link stays a link, dangling or not: the file it leads to is the one replaced or made.
    const std::string filename = link_end(destination);
    std::string dir, base;
    split_path(filename, dir, base);
    if (base.empty()) return false;
    std::string pattern = dir + "." + base + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return false;
    ::close(fd);
    const std::string temporary(name.data());

    // mkstemp makes the file private; the result gets what the file it replaces had, else what a new
    // file gets.
    struct stat existing;
    mode_t mode;
    if (::stat(filename.c_str(), &existing) == 0) {
        mode = existing.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }

    bool ok;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        ok = out.is_open() && write(out);
        out.flush();
        ok = ok && out.good();
        out.close();
        ok = ok && !out.fail();
    }
    ok = ok && sync_file(temporary) && ::chmod(temporary.c_str(), mode) == 0 &&
         std::rename(temporary.c_str(), filename.c_str()) == 0;
    if (!ok) std::remove(temporary.c_str());
    return ok;
}
