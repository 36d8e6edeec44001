#include "mesh/MeshFileCheck.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string_view>
#include <vector>

namespace {

bool is_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\v' || c == '\f'; }

// A file's bytes and a read position; every read is bounds-checked.
struct Bytes {
    std::string_view b_;
    std::size_t pos_ = 0;

    explicit Bytes(std::string_view b) : b_(b) {}
    std::size_t left() const { return b_.size() - pos_; }
    bool skip(std::size_t n) {
        if (n > left()) return false;
        pos_ += n;
        return true;
    }
    // An unsigned little- or big-endian integer of n bytes (n <= 8); false past the end.
    bool uint(std::size_t n, bool big, std::uint64_t& v) {
        if (n > left()) return false;
        v = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint64_t byte = static_cast<unsigned char>(b_[pos_ + (big ? i : n - 1 - i)]);
            v = (v << 8) | byte;
        }
        pos_ += n;
        return true;
    }
    // The next run of non-space characters as [begin, end) in the buffer, empty at the end.
    void span(const char*& begin, const char*& end) {
        while (pos_ < b_.size() && is_space(b_[pos_])) ++pos_;
        const std::size_t start = pos_;
        while (pos_ < b_.size() && !is_space(b_[pos_])) ++pos_;
        begin = b_.data() + start;
        end = b_.data() + pos_;
    }
    // The same run as a string, "" at the end.
    std::string token() {
        const char *begin, *end;
        span(begin, end);
        return std::string(begin, end);
    }
    // The next line without its end ("\n" or "\r\n"), as a view into the bytes; false at the end.
    bool line(std::string_view& out) {
        if (pos_ >= b_.size()) return false;
        std::size_t eol = b_.find('\n', pos_);
        if (eol == std::string_view::npos) eol = b_.size();
        out = b_.substr(pos_, eol - pos_);
        if (!out.empty() && out.back() == '\r') out.remove_suffix(1);
        pos_ = std::min(eol + 1, b_.size());
        return true;
    }
    bool line(std::string& out) {
        std::string_view v;
        if (!line(v)) return false;
        out = std::string(v);
        return true;
    }
    // Nothing but white space from here to the end.
    bool rest_blank() const {
        for (std::size_t i = pos_; i < b_.size(); ++i)
            if (!is_space(b_[i])) return false;
        return true;
    }
};

// Up to max words of a line as views into it; returns how many there are in all.
std::size_t split(std::string_view line, std::string_view* out, std::size_t max) {
    std::size_t n = 0, i = 0;
    while (i < line.size()) {
        while (i < line.size() && is_space(line[i])) ++i;
        const std::size_t b = i;
        while (i < line.size() && !is_space(line[i])) ++i;
        if (i > b) {
            if (n < max) out[n] = line.substr(b, i - b);
            ++n;
        }
    }
    return n;
}

bool same_lower(std::string_view word, const char* lower) {
    const std::size_t n = std::strlen(lower);
    if (word.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(word[i])) != lower[i]) return false;
    return true;
}

std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    Bytes in(line);
    for (std::string w = in.token(); !w.empty(); w = in.token()) out.push_back(w);
    return out;
}

// A count: digits only, at most 18 of them.
bool parse_count(const std::string& t, long long& v) {
    if (t.empty() || t.size() > 18) return false;
    for (char c : t)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    v = std::stoll(t);
    return true;
}

// A file mapped read-only into memory for the checks; empty when it cannot be.
class MappedFile {
public:
    const char* data_ = nullptr;
    std::size_t size_ = 0;
    bool ok_ = false;

    explicit MappedFile(const std::string& filename) {
        const int fd = open(filename.c_str(), O_RDONLY);
        if (fd < 0) return;
        struct stat st;
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            size_ = static_cast<std::size_t>(st.st_size);
            if (size_ == 0) {
                ok_ = true;
            } else {
                void* p = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
                if (p != MAP_FAILED) {
                    data_ = static_cast<const char*>(p);
                    ok_ = true;
                }
            }
        }
        close(fd);
    }
    ~MappedFile() {
        if (data_) munmap(const_cast<char*>(data_), size_);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
};

// ---------------------------------------------------------------- PLY

struct PlyProperty {
    bool list = false;
    int count_bytes = 0;  // lists: size of the item count
    bool count_signed = false;
    int item_bytes = 0;   // the scalar, or each list item
    bool item_integer = false;
    bool item_signed = false;
};

struct PlyElement {
    long long count = 0;
    std::vector<PlyProperty> properties;
};

// The scalar types OpenMesh's PLY reader knows: bytes (0 when unknown), integer or not, signed.
int ply_type(const std::string& t, bool& integer, bool& is_signed) {
    struct Type {
        const char* name;
        int bytes;
        bool integer, is_signed;
    };
    static const Type types[] = {{"char", 1, true, true},     {"int8", 1, true, true},     {"uchar", 1, true, false},
                                 {"uint8", 1, true, false},   {"short", 2, true, true},    {"int16", 2, true, true},
                                 {"ushort", 2, true, false},  {"uint16", 2, true, false},  {"int", 4, true, true},
                                 {"int32", 4, true, true},    {"uint", 4, true, false},    {"uint32", 4, true, false},
                                 {"float", 4, false, true},   {"float32", 4, false, true}, {"double", 8, false, true},
                                 {"float64", 8, false, true}};
    for (const Type& ty : types)
        if (t == ty.name) {
            integer = ty.integer;
            is_signed = ty.is_signed;
            return ty.bytes;
        }
    return 0;
}

// A version number: digits with at most one dot between them.
bool ply_version(const std::string& v) {
    const std::size_t dot = v.find('.');
    const std::string a = v.substr(0, dot), b = dot == std::string::npos ? "1" : v.substr(dot + 1);
    long long x;
    return parse_count(a, x) && parse_count(b, x);
}

enum class PlyFormat { Ascii, LittleEndian, BigEndian };

bool ply_header(Bytes& in, PlyFormat& format, std::vector<PlyElement>& elements) {
    std::string line;
    if (!in.line(line) || words(line) != std::vector<std::string>{"ply"}) return false;
    bool have_format = false;
    while (in.line(line)) {
        const std::vector<std::string> w = words(line);
        if (w.empty()) return false;
        const std::string& key = w[0];
        if (key == "comment" || key == "obj_info") continue;
        if (key == "format") {
            if (have_format || w.size() != 3 || !ply_version(w[2])) return false;
            if (w[1] == "ascii") format = PlyFormat::Ascii;
            else if (w[1] == "binary_little_endian") format = PlyFormat::LittleEndian;
            else if (w[1] == "binary_big_endian") format = PlyFormat::BigEndian;
            else return false;
            have_format = true;
        } else if (key == "element") {
            PlyElement e;
            if (!have_format || w.size() != 3 || !parse_count(w[2], e.count)) return false;
            if (e.count > static_cast<long long>(in.b_.size())) return false;
            elements.push_back(e);
        } else if (key == "property") {
            if (elements.empty()) return false;
            PlyProperty p;
            bool integer = false;
            if (w.size() == 3) {
                p.item_bytes = ply_type(w[1], p.item_integer, p.item_signed);
            } else if (w.size() == 5 && w[1] == "list") {
                p.list = true;
                p.count_bytes = ply_type(w[2], integer, p.count_signed);
                if (!integer) return false;
                p.item_bytes = ply_type(w[3], p.item_integer, p.item_signed);
            } else {
                return false;
            }
            if (p.item_bytes == 0 || (p.list && p.count_bytes == 0)) return false;
            elements.back().properties.push_back(p);
        } else if (key == "end_header") {
            return have_format && w.size() == 1;
        } else {
            return false;
        }
    }
    return false;  // never ends
}

bool ply_binary_body(Bytes& in, bool big, const std::vector<PlyElement>& elements) {
    for (const PlyElement& e : elements) {
        std::size_t record = 0;
        bool lists = false;
        for (const PlyProperty& p : e.properties) {
            lists = lists || p.list;
            record += p.item_bytes;
        }
        if (!lists) {
            if (record > 0 && in.left() / record < static_cast<std::size_t>(e.count)) return false;
            in.skip(record * static_cast<std::size_t>(e.count));
            continue;
        }
        for (long long i = 0; i < e.count; ++i)
            for (const PlyProperty& p : e.properties) {
                if (!p.list) {
                    if (!in.skip(p.item_bytes)) return false;
                    continue;
                }
                std::uint64_t n;
                if (!in.uint(p.count_bytes, big, n)) return false;
                if (p.count_signed && (n >> (8 * p.count_bytes - 1)) != 0) return false;  // negative
                if (in.left() / p.item_bytes < n) return false;
                in.skip(static_cast<std::size_t>(n) * p.item_bytes);
            }
    }
    return true;
}

// A value the reader's stream extraction takes whole: a failed extraction leaves its stream failing
// and later counts unread, which it then loops over. [b, e) is one token of the buffer.
bool ply_ascii_value(const char* b, const char* e, const PlyProperty& p) {
    const char* q = b;
    const bool negative = q < e && *q == '-';
    if (q < e && (*q == '-' || *q == '+')) ++q;
    if (p.item_integer) {
        if (q == e || e - q > 18) return false;
        long long v = 0;
        for (; q < e; ++q) {
            if (!std::isdigit(static_cast<unsigned char>(*q))) return false;
            v = 10 * v + (*q - '0');
        }
        if (negative) v = -v;
        const int bits = 8 * p.item_bytes;
        return p.item_signed ? (v >= -(1LL << (bits - 1)) && v < (1LL << (bits - 1))) : (v >= 0 && v < (1LL << bits));
    }
    // A plain decimal of at most 30 integer digits is finite and within float range as it stands.
    int digits = 0, integer_digits = 0;
    bool point = false;
    for (; q < e; ++q) {
        if (std::isdigit(static_cast<unsigned char>(*q))) {
            ++digits;
            integer_digits += point ? 0 : 1;
        } else if (*q == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (q == e) return digits > 0 && integer_digits <= 30;
    // With an exponent: the characters a decimal may hold (no "nan", "inf" or hexadecimal, which
    // the stream does not take), converted to see the value.
    for (const char* c = b; c < e; ++c)
        if (!std::strchr("0123456789+-.eE", *c)) return false;
    const std::string t(b, e);  // the buffer need not end after the token
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    if (end != t.c_str() + t.size() || !std::isfinite(v)) return false;
    return p.item_bytes == 8 || std::fabs(v) <= FLT_MAX;
}

bool ply_ascii_body(Bytes& in, const std::vector<PlyElement>& elements) {
    const char *b, *e;
    for (const PlyElement& el : elements)
        for (long long i = 0; i < el.count; ++i)
            for (const PlyProperty& p : el.properties) {
                if (!p.list) {
                    in.span(b, e);
                    if (!ply_ascii_value(b, e, p)) return false;
                    continue;
                }
                in.span(b, e);
                long long n;
                if (!parse_count(std::string(b, e), n)) return false;
                // Each item takes a character and a separator.
                if (static_cast<unsigned long long>(n) > in.left() / 2 + 1) return false;
                for (long long k = 0; k < n; ++k) {
                    in.span(b, e);
                    if (!ply_ascii_value(b, e, p)) return false;
                }
            }
    return true;
}

bool ply_check(std::string_view bytes, MeshFileFacts& facts) {
    Bytes in(bytes);
    PlyFormat format = PlyFormat::Ascii;
    std::vector<PlyElement> elements;
    if (!ply_header(in, format, elements)) return false;
    const bool body = format == PlyFormat::Ascii ? ply_ascii_body(in, elements)
                                                 : ply_binary_body(in, format == PlyFormat::BigEndian, elements);
    if (!body) return false;
    facts.empty_ok_ = in.rest_blank() && std::all_of(elements.begin(), elements.end(),
                                                     [](const PlyElement& e) { return e.count == 0; });
    return true;
}

// ---------------------------------------------------------------- OFF

bool count_fits(long long count, long long file_size) { return count >= 0 && count <= file_size; }

// The next line that holds something other than white space and is no comment; false at the end.
bool off_content_line(Bytes& in, std::string& line) {
    while (in.line(line)) {
        const std::size_t first = line.find_first_not_of(" \t\r\f\v");
        if (first != std::string::npos && line[first] != '#') return true;
    }
    return false;
}

// A vertex line starts with three coordinates the reader's stream takes whole ("nan", "inf" or an
// out-of-range value leave the stream failing and the vertex with values it never read).
bool off_vertex_line(const std::string& line) {
    PlyProperty coordinate;
    coordinate.item_bytes = 4;
    coordinate.item_signed = true;
    Bytes in(line);
    const char *b, *e;
    for (int k = 0; k < 3; ++k) {
        in.span(b, e);
        if (!ply_ascii_value(b, e, coordinate)) return false;
    }
    return true;
}

// in stands after the keyword line.
bool off_binary(Bytes& in, const OffKeyword& keyword, MeshFileFacts& facts) {
    const long long size = static_cast<long long>(in.b_.size());
    std::uint64_t raw[3];
    for (std::uint64_t& r : raw)
        if (!in.uint(4, false, r)) return false;
    long long count[3];
    for (int i = 0; i < 3; ++i) {
        count[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(raw[i]));
        if (!count_fits(count[i], size)) return false;
    }
    facts.empty_ok_ = count[0] == 0 && count[1] == 0 && in.rest_blank();
    // Every vertex holds at least three floats and every face its corner count.
    if (in.left() / 12 < static_cast<std::size_t>(count[0]) ||
        (in.left() - 12 * static_cast<std::size_t>(count[0])) / 4 < static_cast<std::size_t>(count[1]))
        return false;
    // Only the plain form has a fixed vertex record (three floats); faces are a corner count and
    // the corners, 32-bit each.
    if (!keyword.plain_) return true;
    in.skip(12 * static_cast<std::size_t>(count[0]));
    for (long long f = 0; f < count[1]; ++f) {
        std::uint64_t n;
        if (!in.uint(4, false, n)) return false;
        if (n >= 0x80000000u || in.left() / 4 < n) return false;
        in.skip(4 * static_cast<std::size_t>(n));
    }
    return true;
}

bool off_check(std::string_view b, MeshFileFacts& facts) {
    const long long size = static_cast<long long>(b.size());
    Bytes in(b);
    std::string first;
    in.line(first);
    // The reader looks at its first 4095 characters only (a line end it does not strip: "\r" too).
    const std::size_t eol = b.find('\n');
    const OffKeyword keyword = off_keyword(std::string(b.substr(0, std::min<std::size_t>(eol, 4095))));
    if (!keyword.off_) return false;
    if (keyword.binary_) return off_binary(in, keyword, facts);

    // Three counts on the lines after the keyword's, comments skipped.
    long long count[3];
    for (long long& c : count) {
        std::string t = in.token();
        while (!t.empty() && t[0] == '#') {
            std::string rest;
            in.line(rest);
            t = in.token();
        }
        // A sign is OpenMesh's to read, and ours to refuse.
        const bool negative = !t.empty() && t[0] == '-';
        if (!parse_count(negative ? t.substr(1) : t, c) || negative || !count_fits(c, size)) return false;
    }

    // One vertex a line, then one face a line starting with its corner count: the corners of all
    // faces cannot outnumber the file's bytes. Fewer lines than declared: the file was cut short
    // (the reader goes on with values it never read).
    std::string line;
    in.line(line);  // the rest of the counts' line
    if (count[0] == 0 && count[1] == 0) {
        facts.empty_ok_ = !off_content_line(in, line);
        return true;
    }
    for (long long v = 0; v < count[0]; ++v)
        if (!off_content_line(in, line) || !off_vertex_line(line)) return false;
    long long corners = 0;
    for (long long f = 0; f < count[1]; ++f) {
        if (!off_content_line(in, line)) return false;
        const std::vector<std::string> w = words(line);
        const bool negative = w[0][0] == '-';
        const std::string digits = negative ? w[0].substr(1) : w[0];
        long long n;
        if (!parse_count(digits, n)) {
            // Too many digits for any count; anything else is the reader's to judge.
            return !(digits.size() > 18 && digits.find_first_not_of("0123456789") == std::string::npos);
        }
        if (negative) return false;
        corners += n;
        if (corners > size) return false;
    }
    return true;
}

// ---------------------------------------------------------------- OM

bool om_check(std::string_view b, MeshFileFacts& facts) {
    if (b.find_first_not_of(" \t\r\n\f\v") == std::string::npos) return true;  // blank: the reader's
    const std::uint64_t size = b.size();
    Bytes in(b);
    if (size < 16 || b[0] != 'O' || b[1] != 'M' || std::strchr("TQP", b[2]) == nullptr || b[2] == '\0') return false;
    in.skip(4);
    std::uint64_t n_vertices, n_faces, n_edges;
    in.uint(4, false, n_vertices);
    in.uint(4, false, n_faces);
    in.uint(4, false, n_edges);
    if (n_vertices > size || n_faces > size || n_edges > size) return false;
    facts.empty_ok_ = n_vertices == 0 && n_faces == 0 && n_edges == 0;

    // Chunks: a 16-bit header (name flag, entity, type, signed, float, dimension, bits), a name
    // when flagged, then the data; a header with the sentinel entity ends the file.
    enum { Pos = 0, Normal = 1, Texcoord = 2, Status = 3, Color = 4, Custom = 6, Topology = 7 };
    enum { Vertex = 0, Mesh = 1, Face = 2, Edge = 4, Halfedge = 6, Sentinel = 7 };
    for (;;) {
        std::uint64_t h;
        if (!in.uint(2, false, h)) return false;  // no sentinel: cut short
        const unsigned named = (h >> 1) & 1, entity = (h >> 2) & 7, type = (h >> 5) & 0xf;
        const unsigned is_float = (h >> 10) & 1, dim = ((h >> 11) & 7) + 1, bits = (h >> 14) & 3;
        if (entity == Sentinel) return true;
        std::uint64_t count;
        switch (entity) {
            case Vertex: count = n_vertices; break;
            case Face: count = n_faces; break;
            case Edge: count = n_edges; break;
            case Halfedge: count = 2 * n_edges; break;
            case Mesh: count = 1; break;
            default: return false;
        }
        if (named) {
            std::uint64_t length;
            if (!in.uint(1, false, length) || !in.skip(length)) return false;
        }
        std::uint64_t scalar = is_float ? (4u << bits) : (1u << bits);
        bool shape_ok;
        switch (type) {
            case Pos:
            case Normal: shape_ok = entity != Mesh && dim == 3 && is_float && bits <= 1; break;
            case Texcoord: shape_ok = entity != Mesh && dim <= 3 && is_float && bits <= 1; break;
            case Color: shape_ok = entity != Mesh && (dim == 3 || dim == 4) && bits <= 1; break;
            // The status of each element is written whole, whatever the header says.
            case Status: shape_ok = entity != Mesh && dim == 1; scalar = 4; break;
            case Topology:
                shape_ok = (entity == Halfedge) ? dim == 3 : (entity == Vertex || entity == Face) && dim == 1;
                scalar = 1u << bits;
                break;
            case Custom: {
                // The value type's name, then the data's byte count and the data.
                std::uint64_t length, bytes;
                if (!in.uint(1, false, length) || !in.skip(length) || !in.uint(4, false, bytes) || !in.skip(bytes))
                    return false;
                continue;
            }
            default: return false;
        }
        if (!shape_ok) return false;
        const std::uint64_t record = scalar * dim;
        if (in.left() / record < count) return false;
        in.skip(record * count);
    }
}

// ---------------------------------------------------------------- STL

// Text as a reader of lines expects it: no control characters but white space.
bool is_text(std::string_view b) {
    for (char c : b) {
        const unsigned char u = static_cast<unsigned char>(c);
        if ((u < 0x20 && !is_space(c)) || u == 0x7f) return false;
    }
    return true;
}

// A coordinate the readers' stream extraction into a float takes whole.
bool float_text(std::string_view t) {
    PlyProperty coordinate;
    coordinate.item_bytes = 4;
    coordinate.item_signed = true;
    return ply_ascii_value(t.data(), t.data() + t.size(), coordinate);
}

// OpenMesh's ASCII reader starts a facet at any line that contains "outer" or "OUTER" and takes the
// next three lines as its corners, whatever they hold; every other line it skips.
bool stl_ascii(std::string_view b, MeshFileFacts& facts) {
    if (!is_text(b)) return false;  // a binary file whose size does not fit its count
    Bytes in(b);
    std::string_view line, w[5];
    long long facets = 0, facet_lines = 0;
    while (in.line(line)) {
        const std::size_t n = split(line, w, 5);
        if (n == 0) continue;
        if (line.find("outer") != std::string_view::npos || line.find("OUTER") != std::string_view::npos) {
            if (n != 2 || !same_lower(w[0], "outer") || !same_lower(w[1], "loop")) return false;
            for (int k = 0; k < 3; ++k) {
                if (!in.line(line) || split(line, w, 5) != 4 || !same_lower(w[0], "vertex")) return false;
                for (int i = 1; i <= 3; ++i)
                    if (!float_text(w[i])) return false;
            }
            // OpenMesh's writer leaves a blank line before the loop's end.
            std::size_t words_on_line = 0;
            while (in.line(line) && (words_on_line = split(line, w, 5)) == 0) {
            }
            if (words_on_line != 1 || !same_lower(w[0], "endloop")) return false;
            ++facets;
            continue;
        }
        facet_lines += same_lower(w[0], "facet") ? 1 : 0;
        // A vertex outside a loop, or a loop the reader does not see: a facet that would vanish.
        if (!same_lower(w[0], "solid") && !same_lower(w[0], "endsolid") && !same_lower(w[0], "facet") &&
            !same_lower(w[0], "endfacet") && !same_lower(w[0], "endloop"))
            return false;
    }
    // A facet without its loop (a file cut short after a "facet" line).
    if (facet_lines > 0 && facet_lines != facets) return false;
    facts.faces_ = facets;
    facts.empty_ok_ = facets == 0;
    return true;
}

bool stl_check(std::string_view b, MeshFileFacts& facts) {
    // The reader takes a file as binary exactly when its size fits the facet count in the header.
    if (b.size() >= 84) {
        Bytes in(b);
        std::uint64_t n;
        in.skip(80);
        in.uint(4, false, n);
        if (b.size() == 84 + 50 * n) {
            facts.faces_ = static_cast<long long>(n);
            facts.empty_ok_ = n == 0;
            return true;
        }
    }
    return stl_ascii(b, facts);
}

// ---------------------------------------------------------------- OBJ

// A face corner's vertex index (before any '/'): a non-zero integer, counted from the first vertex
// of the file when positive, back from the last vertex read so far when negative.
bool obj_corner(std::string_view t, long long& index) {
    t = t.substr(0, t.find('/'));
    const bool negative = !t.empty() && t[0] == '-';
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) t.remove_prefix(1);
    if (t.empty() || t.size() > 18) return false;
    index = 0;
    for (char c : t) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        index = 10 * index + (c - '0');
    }
    if (negative) index = -index;
    return index != 0;
}

bool obj_check(std::string_view b, MeshFileFacts& facts) {
    // Statements of the format besides "v" and "f"; a file of nothing else holds an empty mesh.
    static const char* const known[] = {"vt",   "vn",       "vp",       "l",         "p",        "g",     "o",
                                        "s",    "mg",       "usemtl",   "mtllib",    "maplib",   "usemap", "lod",
                                        "shadow_obj", "trace_obj", "bevel", "c_interp", "d_interp", "cstype",
                                        "deg",  "bmat",     "step",     "curv",      "curv2",    "surf",  "parm",
                                        "trim", "hole",     "scrv",     "sp",        "end",      "con",   "ctech",
                                        "stech", "call",    "csh"};
    Bytes in(b);
    std::string_view line, w[8];
    long long vertices = 0, largest = 0;
    bool others = false;
    while (in.line(line)) {
        line = line.substr(0, line.find('#'));
        const std::size_t n = split(line, w, 8);
        if (n == 0) continue;
        if (w[0] == "v") {
            if (n < 4) return false;
            for (std::size_t i = 1; i < std::min<std::size_t>(n, 8); ++i)
                if (!float_text(w[i])) return false;
            ++vertices;
        } else if (w[0] == "f") {
            if (n < 4) return false;
            Bytes corners(line);
            corners.token();  // "f"
            const char *cb, *ce;
            for (corners.span(cb, ce); cb != ce; corners.span(cb, ce)) {
                long long index;
                if (!obj_corner(std::string_view(cb, ce - cb), index)) return false;
                if (index < 0 && -index > vertices) return false;
                largest = std::max(largest, index);
            }
        } else if (std::none_of(std::begin(known), std::end(known), [&](const char* k) { return w[0] == k; })) {
            others = true;
        }
    }
    if (largest > vertices) return false;
    facts.empty_ok_ = vertices == 0 && !others;
    return true;
}

}  // namespace

OffKeyword off_keyword(const std::string& line) {
    OffKeyword k;
    std::size_t p = 0;
    bool plain = true;
    auto at = [&line, &p](const char* word) { return line.compare(p, std::strlen(word), word) == 0; };
    if (at("ST")) { p += 2; plain = false; }
    if (at("C")) { p += 1; plain = false; }
    if (at("N")) { p += 1; plain = false; }
    bool dimension = false;  // a fourth coordinate or a dimension of its own: not read
    if (at("4")) { p += 1; dimension = true; }
    if (at("n")) { p += 1; dimension = true; }
    if (!at("OFF") || dimension) return k;
    k.off_ = true;
    p += 4;  // the keyword and one character after it, whatever it is
    k.binary_ = p <= line.size() && at("BINARY");
    k.plain_ = plain;
    return k;
}

MeshFileFacts check_mesh_file(const std::string& filename) {
    MeshFileFacts facts;
    const MappedFile file(filename);
    if (!file.ok_) return facts;  // OpenMesh reports the unreadable file itself
    const std::string_view bytes(file.data_, file.size_);
    const std::string ext = lower_extension(filename);
    if (ext == ".ply") facts.plausible_ = ply_check(bytes, facts);
    else if (ext == ".off") facts.plausible_ = off_check(bytes, facts);
    else if (ext == ".om") facts.plausible_ = om_check(bytes, facts);
    else if (ext == ".stl") facts.plausible_ = stl_check(bytes, facts);
    else if (ext == ".obj") facts.plausible_ = obj_check(bytes, facts);
    else return facts;
    if (facts.plausible_ && Bytes(bytes).rest_blank()) facts.empty_ok_ = true;
    return facts;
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
