/*
 * Creates a unique directory under the system temp path and makes it the working directory until
 * destruction, alongside whole-file read, write and existence helpers.
 */
#include "TempDir.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <unistd.h>

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "morvane-test-XXXXXX").string();
    // mkdtemp rewrites the trailing XXXXXX in place, so pattern holds the created path afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    previous_ = fs::current_path().string();
    fs::current_path(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overloads keep the destructor from throwing; the old directory is restored
    // before the removal.
    fs::current_path(previous_, ec);
    fs::remove_all(path_, ec);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

bool file_exists(const std::string& path) { return fs::exists(path); }
