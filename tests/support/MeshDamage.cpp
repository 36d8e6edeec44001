/*
 * Builds a corpus of damaged mesh files and judges how a loader handles each one inside a forked
 * child. An octahedron is written in eight forms, and a Damager derives variants from each form's
 * bytes. Each variant is named after its form plus a tag and keeps the form's filename.
 * load_in_child forks through start_load_child, and the child's judge loads the file into two
 * meshes that were loaded before the fork. The child exits with 100 plus the worst verdict. The
 * parent polls the child, kills it on a timeout or when it is over memory, and maps its exit
 * status back through verdict_of_status.
 */
#include "MeshDamage.h"

#include "MeshFixtures.h"
#include "ScratchDir.h"

#include "mesh/MeshFile.h"
#include "mesh/MeshSrc.h"
#include "mesh/MeshTgt.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <memory>
#include <new>
#include <random>
#include <thread>

// Every form is written to the same scratch file name per extension, so forms that share an
// extension overwrite each other; each one is read back right after it is written, so out still
// holds the bytes of each form.
std::vector<MeshFileBytes> intact_mesh_files() {
    struct Form {
        const char* name;
        const char* ext;
        bool binary;
    };
    const Form forms[] = {{"obj", "obj", false},        {"off_ascii", "off", false}, {"off_binary", "off", true},
                          {"ply_ascii", "ply", false},  {"ply_binary", "ply", true}, {"stl_ascii", "stl", false},
                          {"stl_binary", "stl", true},  {"om", "om", false}};
    ScratchDir dir;
    const PlainMesh mesh = octahedron();
    std::vector<MeshFileBytes> out;
    for (const Form& f : forms) {
        const std::string filename = std::string("mesh.") + f.ext;
        write_plain(mesh, dir.file(filename), f.binary);
        out.push_back({f.name, filename, read_file(dir.file(filename))});
    }
    return out;
}

namespace {

// Binary PLY is not listed although its header is text; callers test the filename for that case.
bool is_text(const MeshFileBytes& f) {
    return f.name == "obj" || f.name == "off_ascii" || f.name == "ply_ascii" || f.name == "stl_ascii";
}

// Bytes of the part a reader parses before the elements: the whole text of a PLY header, the first
// two lines of an ASCII OFF file, the keyword and counts of a binary OFF file, the first lines of OBJ
// and ASCII STL, the 84 header bytes of binary STL, the 16 of OM.
std::size_t header_end(const MeshFileBytes& f) {
    const std::string& b = f.bytes;
    // Only the two PLY forms have an extension ending in 'y'. 11 is the length of "end_header\n",
    // so the result is one past that newline; with no end_header the whole file counts as header.
    if (f.filename.back() == 'y') {
        const std::size_t e = b.find("end_header\n");
        return e == std::string::npos ? b.size() : e + 11;
    }
    // One past the second newline, which is the keyword line and the counts line.
    if (f.name == "off_ascii") return b.find('\n', b.find('\n') + 1) + 1;
    // One past the keyword line's newline, plus 12 bytes of counts.
    if (f.name == "off_binary") return b.find('\n') + 13;
    if (f.name == "stl_binary") return 84;
    if (f.name == "om") return 16;
    // OBJ and ASCII STL: the first 120 bytes, or the whole file if it is shorter.
    return std::min<std::size_t>(b.size(), 120);
}

struct Token {
    std::size_t begin, end;
};

// Returns half-open offsets of the maximal non-whitespace runs in [from, to). For example, "f 1 2
// 3" scanned from offset 2 gives {2,3}, {4,5} and {6,7}.
std::vector<Token> tokens(const std::string& s, std::size_t from, std::size_t to) {
    std::vector<Token> out;
    std::size_t i = from;
    while (i < to) {
        while (i < to && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        const std::size_t b = i;
        while (i < to && !std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        if (i > b) out.push_back({b, i});
    }
    return out;
}

// Accepts an optional leading minus followed by digits only. "+1" is rejected, and so is a lone
// "-", by the final test.
bool is_integer(const std::string& t) {
    if (t.empty()) return false;
    for (std::size_t i = (t[0] == '-') ? 1 : 0; i < t.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(t[i]))) return false;
    return t != "-";
}

// strtod must consume the whole token and the token must end in a digit. "1e5" and "1.5" pass, but
// "1.", "inf" and "nan" do not. Every token that is_integer accepts also passes here.
bool is_number(const std::string& t) {
    char* end = nullptr;
    std::strtod(t.c_str(), &end);
    return !t.empty() && *end == '\0' && std::isdigit(static_cast<unsigned char>(t.back()));
}

// The bytes in [b, e) are swapped for with; the rest of s is kept.
std::string replaced(const std::string& s, std::size_t b, std::size_t e, const std::string& with) {
    return s.substr(0, b) + with + s.substr(e);
}

// Holds the options by reference, so they must outlive the object. Every random draw comes from
// rng_, which is seeded from opt.seed, so the same seed and the same order of calls give the same
// corpus.
class Damager {
public:
    const DamageOptions& opt_;
    std::mt19937 rng_;
    std::vector<MeshFileBytes> out_;

    explicit Damager(const DamageOptions& opt) : opt_(opt), rng_(opt.seed) {}

    // Keeps the source filename so each variant has its form's extension.
    void add(const MeshFileBytes& f, const std::string& what, std::string bytes) {
        out_.push_back({f.name + "_" + what, f.filename, std::move(bytes)});
    }

    void truncations(const MeshFileBytes& f) {
        // Prefixes of length 0, stride, 2·stride and so on below the full size. With a size of 10
        // and a stride of 4 this gives lengths 0, 4 and 8, and the intact file is never included.
        // The stride must be positive for n to advance.
        for (std::size_t n = 0; n < f.bytes.size(); n += opt_.truncation_stride)
            add(f, "cut" + std::to_string(n), f.bytes.substr(0, n));
    }

    void flips(const MeshFileBytes& f) {
        const std::size_t size = f.bytes.size();
        for (int i = 0; i < opt_.flips_per_file; ++i) {
            std::string b = f.bytes;
            // i = 3, 7, 11 and so on flip three positions; the positions may coincide.
            const int count = (i % 4 == 3) ? 3 : 1;  // now and then three at once
            std::string what = "flip";
            for (int k = 0; k < count; ++k) {
                const std::size_t pos = rng_() % size;
                // Odd i flips a single bit. Even i XORs with a mask from 1 to 255, so the byte
                // always changes.
                const unsigned mask = (i % 2) ? (1u << (rng_() % 8)) : (1 + rng_() % 255);
                b[pos] = static_cast<char>(b[pos] ^ mask);
                // The name records each position and mask, so a failing variant can be rebuilt
                // from its name.
                what += "_" + std::to_string(pos) + "x" + std::to_string(mask);
            }
            add(f, what, b);
        }
    }

    // Each header word mangled in a few ways, each header line dropped and repeated.
    void header_words(const MeshFileBytes& f) {
        const std::string& s = f.bytes;
        const std::size_t end = header_end(f);
        const std::vector<Token> words = tokens(s, 0, end);
        for (std::size_t w = 0; w < words.size(); ++w) {
            const Token t = words[w];
            const std::string word = s.substr(t.begin, t.end - t.begin);
            const std::string id = "word" + std::to_string(w);
            std::string one = word;
            // Tokens are never empty, so the modulo is defined. The new character is printable,
            // from '!' through '~'.
            one[rng_() % one.size()] = static_cast<char>('!' + rng_() % 94);
            add(f, id + "_char", replaced(s, t.begin, t.end, one));
            add(f, id + "_gone", replaced(s, t.begin, t.end, ""));
            // Keeps the first ceil(n/2) characters, so "vertex" becomes "ver".
            add(f, id + "_half", replaced(s, t.begin, t.end, word.substr(0, (word.size() + 1) / 2)));
            add(f, id + "_long", replaced(s, t.begin, t.end, word + "qz"));
            // Random bytes can include whitespace or newlines, so this can split the word or the
            // line.
            std::string junk(word.size(), '\0');
            for (char& c : junk) c = static_cast<char>(rng_() & 0xff);
            add(f, id + "_junk", replaced(s, t.begin, t.end, junk));
        }
        // Line variants apply only to the text forms and to both PLY forms, whose headers are
        // text.
        if (!is_text(f) && f.filename.back() != 'y') return;
        lines_dropped_and_repeated(f, 0, end, "line");
        if (f.filename.back() == 'y') {
            // Removes end_header and everything after it, then pads with 5000 blank lines, so the
            // reader never meets the end of the header.
            add(f, "header_endless", s.substr(0, s.find("end_header")) + std::string(5000, '\n'));
            add(f, "header_unended", s.substr(0, s.find("end_header")) + "comment x\n");
        }
    }

    // Each line starting in [from, to) dropped and repeated, named prefix and its number.
    void lines_dropped_and_repeated(const MeshFileBytes& f, std::size_t from, std::size_t to, const std::string& prefix) {
        const std::string& s = f.bytes;
        std::size_t line = 0;
        // begin advances one past each newline. A final line without a newline runs to the end of
        // the file, and its copy in _twice keeps exactly its own bytes.
        for (std::size_t begin = from; begin < to; ++line) {
            std::size_t eol = s.find('\n', begin);
            eol = (eol == std::string::npos) ? s.size() : eol + 1;
            const std::string text = s.substr(begin, eol - begin);
            add(f, prefix + std::to_string(line) + "_gone", replaced(s, begin, eol, ""));
            add(f, prefix + std::to_string(line) + "_twice", replaced(s, begin, eol, text + text));
            begin = eol;
        }
    }

    // Every line after the header of a text file dropped and repeated (the readers of OBJ and STL
    // have no counts to hold the lines to).
    void body_lines(const MeshFileBytes& f) { lines_dropped_and_repeated(f, header_end(f), f.bytes.size(), "body"); }

    // The first line of an OFF file replaced by every form of the keyword the reader tells apart
    // (prefixes that add to each vertex, a dimension it refuses, BINARY where it looks and elsewhere).
    void off_keywords(const MeshFileBytes& f) {
        const char* const lines[] = {"OFF", "OFF BINARY", "OFFqz BINARY", "OFFxBINARY", "OFF  BINARY", "OFF BINARYqz",
                                     "OFF\tBINARY", "COFF", "NOFF", "STOFF", "CNOFF", "STCNOFF", "NCOFF", "4OFF",
                                     "nOFF", "COFF BINARY", "NOFF BINARY", "STOFF BINARY", "OFF BINARY\r", "xOFF"};
        // eol is the newline itself, so each replacement keeps the newline that follows the first
        // line.
        const std::size_t eol = f.bytes.find('\n');
        for (std::size_t i = 0; i < sizeof(lines) / sizeof(lines[0]); ++i)
            add(f, "keyword" + std::to_string(i), replaced(f.bytes, 0, eol, lines[i]));
    }

    // Every corner of every OBJ face replaced by indices the reader cannot resolve or misreads.
    void obj_corners(const MeshFileBytes& f) {
        const std::string& s = f.bytes;
        const char* const corners[] = {"0", "-99", "99", "/1", "1/", "//", "1.5", "1x", "+1", "-1"};
        std::size_t line = 0;
        for (std::size_t begin = 0; begin < s.size(); ++line) {
            std::size_t eol = s.find('\n', begin);
            eol = (eol == std::string::npos) ? s.size() : eol + 1;
            // Only lines that begin with "f " are changed. The tokens run up to eol, whose newline
            // is whitespace and is skipped. Each name carries the corner's byte offset, so the
            // names stay distinct.
            if (s.compare(begin, 2, "f ") == 0)
                for (const Token& t : tokens(s, begin + 2, eol))
                    for (const char* c : corners)
                        add(f, "corner" + std::to_string(t.begin) + "_" + test_name(c), replaced(s, t.begin, t.end, c));
            begin = eol;
        }
    }

    // Every number of a text file (and every count of a PLY header) replaced by huge, negative and
    // non-finite values.
    void text_numbers(const MeshFileBytes& f) {
        const std::string& s = f.bytes;
        // Scans the whole file. For PLY this includes the header counts, and for OBJ the face
        // indices.
        const std::vector<Token> words = tokens(s, 0, s.size());
        const char* const counts[] = {"-1", "-2147483648", "2147483647", "4294967295", "4294967296",
                                      "99999999999999999999", "0", "1e9"};
        const char* const reals[] = {"nan", "-nan", "inf", "-inf", "1e999", "3e38", "0x1p+200", "1e-320"};
        for (std::size_t w = 0; w < words.size(); ++w) {
            const Token t = words[w];
            const std::string word = s.substr(t.begin, t.end - t.begin);
            const std::string id = "num" + std::to_string(w);
            // Integer tokens receive both the count values and the real values, because they also
            // pass is_number.
            if (is_integer(word))
                for (const char* c : counts) add(f, id + "_" + c, replaced(s, t.begin, t.end, c));
            if (is_number(word))
                for (const char* r : reals) add(f, id + "_" + r, replaced(s, t.begin, t.end, r));
        }
    }

    // Binary words overwritten at every byte offset: huge and negative counts near the start, NaN and
    // infinity everywhere.
    void binary_words(const MeshFileBytes& f) {
        const std::string& s = f.bytes;
        // Binary PLY starts after its text header. The other binary forms start at byte 0, so
        // their headers are overwritten too.
        const std::size_t from = f.filename.back() == 'y' ? header_end(f) : 0;
        const std::uint32_t counts[] = {0xffffffffu, 0x7fffffffu, 0x80000000u, 0x00ffffffu};
        const std::uint32_t reals[] = {0x7fc00000u, 0x7f800000u, 0xff800000u};
        // Every byte offset is used, including unaligned ones. The values are copied in host byte
        // order.
        for (std::size_t o = from; o + 4 <= s.size(); ++o) {
            auto put = [&](std::uint32_t v, const char* kind) {
                std::string b = s;
                std::memcpy(&b[o], &v, 4);
                add(f, std::string(kind) + std::to_string(o) + "_" + std::to_string(v), b);
            };
            // Count values are placed only in the first 128 bytes from the start point; real
            // values are placed at every offset.
            if (o < from + 128)
                for (std::uint32_t c : counts) put(c, "word");
            for (std::uint32_t r : reals) put(r, "real");
        }
    }
};

}  // namespace

std::vector<MeshFileBytes> damaged_mesh_files(const DamageOptions& options) {
    // The calls run in a fixed order for each form, which keeps the draws from the shared rng_
    // reproducible.
    Damager d(options);
    for (const MeshFileBytes& f : intact_mesh_files()) {
        d.truncations(f);
        d.flips(f);
        d.header_words(f);
        if (is_text(f)) d.text_numbers(f);
        // For these forms header_end is 120 bytes, so the body ranges start at byte 120, possibly
        // in the middle of a line.
        if (f.name == "obj" || f.name == "stl_ascii") d.body_lines(f);
        if (f.name == "obj") d.obj_corners(f);
        if (f.name == "off_ascii" || f.name == "off_binary") d.off_keywords(f);
        if (f.name == "ply_binary") {
            // The header is text: its counts too.
            const MeshFileBytes head{f.name, f.filename, f.bytes.substr(0, header_end(f))};
            const std::string body = f.bytes.substr(header_end(f));
            // A separate Damager collects the header variants so that they can be rejoined with
            // the body before they reach d.
            Damager h(options);
            h.text_numbers(head);
            for (MeshFileBytes& m : h.out_) d.out_.push_back({m.name, m.filename, m.bytes + body});
        }
        // Runs for off_binary, ply_binary, stl_binary and om.
        if (!is_text(f)) d.binary_words(f);
    }
    return d.out_;
}

// Any value outside the listed enumerators is named "?".
const char* verdict_name(LoadVerdict v) {
    switch (v) {
        case LoadVerdict::Loaded: return "loaded";
        case LoadVerdict::LoadedEmpty: return "loaded-empty";
        case LoadVerdict::Refused: return "refused";
        case LoadVerdict::BadSuccess: return "bad-success";
        case LoadVerdict::LostMesh: return "lost-mesh";
        case LoadVerdict::OutOfMemory: return "out-of-memory";
        case LoadVerdict::Crash: return "crash";
        case LoadVerdict::Hang: return "hang";
    }
    return "?";
}

namespace {

// The two meshes every child starts from, loaded once in the parent so a fork shares them.
struct KeptMeshes {
    // Built in the parent before any fork, so each child gets its own copy. A child's load cannot
    // disturb the copy that the next child starts from.
    MeshSrc src_;
    MeshTgt tgt_;
    KeptMeshes() {
        ScratchDir dir;
        const std::string path = dir.file("kept.off");
        write_plain(octahedron(), path);
        // Setting failbit silences the loaders' output to stdout during the loads; clear() turns
        // it back on.
        std::cout.setstate(std::ios::failbit);
        src_.load(path);
        tgt_.load(path);
        std::cout.clear();
    }
};

// Produces one row per vertex (point and normal), one row per face (vertex indices) and a final
// row with the axis, uv scale, seed face, frame scale and first mean component. A failed load must
// leave every row equal.
std::vector<std::vector<float>> target_state(const MeshTgt& t) {
    std::vector<std::vector<float>> s;
    for (auto v : t.vertices()) {
        const auto& p = t.point(v);
        const auto& n = t.normal(v);
        s.push_back({p[0], p[1], p[2], n[0], n[1], n[2]});
    }
    for (auto f : t.faces()) {
        std::vector<float> c;
        for (auto v : t.fv_range(f)) c.push_back(static_cast<float>(v.idx()));
        s.push_back(c);
    }
    s.push_back({t.axis_[0], t.axis_[1], t.axis_[2], t.uv_scale_, static_cast<float>(t.seed_face_),
                 t.frame_.scale_, t.frame_.mean_[0]});
    return s;
}

// A successful load counts as sound only if it passes points_finite and connectivity_consistent,
// every normal is finite, and every face references valid vertex handles.
template <class Mesh>
bool sound(const Mesh& m) {
    if (!points_finite(m) || !connectivity_consistent(m)) return false;
    for (auto v : m.vertices())
        for (int i = 0; i < 3; ++i)
            if (!std::isfinite(m.normal(v)[i])) return false;
    for (auto f : m.faces())
        for (auto v : m.fv_range(f))
            if (!m.is_valid_handle(v)) return false;
    return true;
}

// What stderr received since offset.
std::string stderr_since(int fd, off_t offset) {
    std::cerr.flush();
    // Reads from offset to the current end with pread, which leaves the file offset unmoved.
    // Returns an empty string if the read fails.
    const off_t end = lseek(fd, 0, SEEK_END);
    std::string s(static_cast<std::size_t>(end - offset), '\0');
    if (pread(fd, &s[0], s.size(), offset) < 0) return std::string();
    return s;
}

// Points stdout at /dev/null and stderr at an anonymous temporary file. Because it rewires fds 1
// and 2, it is called only in a forked child.
int judge(KeptMeshes& kept, const std::string& path) {
    const int err = fileno(std::tmpfile());
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(err, 2);
    const std::string failed = "Failed to load file!";
    const bool blank = file_is_blank(path);  // loads as an empty mesh
    // note keeps the verdict with the largest enumerator value seen across both loads.
    LoadVerdict worst = LoadVerdict::Loaded;
    auto note = [&worst](LoadVerdict v) {
        if (static_cast<int>(v) > static_cast<int>(worst)) worst = v;
    };

    // Loads into mesh and judges the outcome; state(mesh) is all a failed load must keep.
    auto load = [&](auto& mesh, auto state) {
        // The stderr mark is taken before load, so only this load's messages are searched.
        const auto before = state(mesh);
        const off_t mark = lseek(err, 0, SEEK_END);
        // A success on an empty mesh counts as Loaded only when the file is blank; otherwise it is
        // LoadedEmpty.
        if (mesh.load(path))
            note(!sound(mesh)                         ? LoadVerdict::BadSuccess
                 : mesh.n_vertices() > 0 || blank ? LoadVerdict::Loaded
                                                  : LoadVerdict::LoadedEmpty);
        else
            note(state(mesh) == before && stderr_since(err, mark).find(failed) != std::string::npos
                     ? LoadVerdict::Refused
                     : LoadVerdict::LostMesh);
    };
    load(kept.src_, [](const MeshSrc& m) { return snapshot(m); });
    load(kept.tgt_, target_state);
    // verdict_of_status subtracts the 100 again.
    return 100 + static_cast<int>(worst);
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer reserves terabytes of address space for its shadow memory: no address-space
// limit leaves it room. Its children are bounded by their resident memory instead (child_over_memory).
const bool LIMIT_ADDRESS_SPACE = false;
#else
// Without the sanitizer, each child caps its own address space, so child_over_memory never has to
// poll.
const bool LIMIT_ADDRESS_SPACE = true;
#endif

int start_load_child(const std::string& path, long memory_limit_mb) {
    // The static is built on the first call, in the parent, before the fork that copies it.
    static KeptMeshes kept;
    // Flushing before the fork keeps buffered output from being written twice, once by each
    // process.
    std::cout.flush();
    std::cerr.flush();
    const pid_t pid = fork();
    if (pid == 0) {
        if (LIMIT_ADDRESS_SPACE) {
            // The limit is in MiB, so 512 becomes 512 << 20 = 536870912 bytes.
            const rlim_t bytes = static_cast<rlim_t>(memory_limit_mb) << 20;
            const rlimit limit{bytes, bytes};
            setrlimit(RLIMIT_AS, &limit);
        }
        // When operator new cannot allocate, the child exits at once with the OutOfMemory code.
        // _exit skips destructors and atexit handlers.
        std::set_new_handler([] { _exit(100 + static_cast<int>(LoadVerdict::OutOfMemory)); });
        _exit(judge(kept, path));
    }
    // fork returns -1 on failure, and load_in_child treats that as Crash.
    return pid;
}

bool child_over_memory(int pid, long memory_limit_mb) {
    if (LIMIT_ADDRESS_SPACE) return false;  // the child's own limit ends it
    // Once the child has exited the file cannot be read, the fields stay 0 and the result is
    // false.
    std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    // The second field of statm is resident pages, which are multiplied by the page size and
    // compared with the limit in bytes.
    return resident * sysconf(_SC_PAGESIZE) > (memory_limit_mb << 20);
}

LoadVerdict verdict_of_status(int status) {
    if (WIFEXITED(status)) {
        const int code = WEXITSTATUS(status) - 100;
        // Only codes from 100 to 100 plus OutOfMemory map back. Any other exit code, and any death
        // by signal, counts as Crash.
        if (code >= 0 && code <= static_cast<int>(LoadVerdict::OutOfMemory)) return static_cast<LoadVerdict>(code);
    }
    return LoadVerdict::Crash;
}

LoadVerdict load_in_child(const std::string& path, double seconds, long memory_limit_mb) {
    const pid_t pid = start_load_child(path, memory_limit_mb);
    if (pid < 0) return LoadVerdict::Crash;
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    auto wait = std::chrono::microseconds(100);
    // WNOHANG returns 0 while the child still runs. Memory is checked before time on each pass.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (child_over_memory(pid, memory_limit_mb)) {
            kill(pid, SIGKILL);
            // The blocking wait reaps the killed child so that it does not linger as a zombie.
            waitpid(pid, &status, 0);
            return LoadVerdict::OutOfMemory;
        }
        if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > seconds) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return LoadVerdict::Hang;
        }
        std::this_thread::sleep_for(wait);
        // The sleep doubles from 100µs (200µs, 400µs, up to 12.8ms) and then 25.6ms, which is not
        // under 20ms. It stays there from then on.
        if (wait < std::chrono::milliseconds(20)) wait *= 2;
    }
    return verdict_of_status(status);
}
