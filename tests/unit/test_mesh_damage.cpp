// Damaged mesh files that made OpenMesh's readers crash, hang, run out of memory or report garbage as
// a mesh: each one is loaded in a child process with a time limit (a regression would otherwise take
// the test program down) and must fail cleanly there: "Failed to load file!", both meshes kept.
// Valid files of the kinds the checks look into must go on loading.

#include "MeshDamage.h"
#include "MeshFixtures.h"
#include "ScratchDir.h"

#include "mesh/MeshFileCheck.h"
#include "mesh/MeshTgt.h"

#include "mesh/OpenMeshHeaders.h"
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// An intact fixture file by its name in intact_mesh_files().
std::string intact(const std::string& name) {
    for (const MeshFileBytes& f : intact_mesh_files())
        if (f.name == name) return f.bytes;
    ADD_FAILURE() << "no intact file " << name;
    return std::string();
}

std::string replace_once(std::string s, const std::string& from, const std::string& to) {
    const std::size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? s : s.replace(at, from.size(), to);
}

std::string with_word(std::string s, std::size_t offset, std::uint32_t word) {
    std::memcpy(&s[offset], &word, 4);
    return s;
}

std::string with_half(std::string s, std::size_t offset, std::uint16_t half) {
    std::memcpy(&s[offset], &half, 2);
    return s;
}

std::size_t ply_body(const std::string& ply) { return ply.find("end_header\n") + 11; }

struct DamageCase {
    const char* name;
    const char* filename;
    std::string bytes;
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

// In the comments: what OpenMesh's reader did with the file.
std::vector<DamageCase> damage_cases() {
    const std::string ply = intact("ply_ascii"), plyb = intact("ply_binary");
    const std::string off = intact("off_ascii"), offb = intact("off_binary"), om = intact("om");
    const std::size_t offb_faces = offb.find('\n') + 13 + 6 * 12;
    // The binary PLY with 32-bit corner counts, the first one huge.
    std::string plyb_int = replace_once(plyb, "list uchar int", "list int int");
    plyb_int = plyb_int.substr(0, ply_body(plyb_int)) + plyb.substr(ply_body(plyb), 72) + std::string(4, '\0') +
               plyb.substr(ply_body(plyb) + 73);
    plyb_int = with_word(plyb_int, ply_body(plyb_int) + 72, 0x7fffffffu);
    return {
        // Segmentation fault while checking the header.
        {"ply_header_keyword_damaged", "a.ply", replace_once(ply, "element vertex", "elemant vertex")},
        {"ply_property_before_any_element", "a.ply", replace_once(ply, "element vertex 6\n", "")},
        // Reads forever.
        {"ply_version_not_a_number", "a.ply", replace_once(ply, "1.0", "nan")},
        {"ply_header_never_ends", "a.ply", replace_once(ply, "end_header", "end_headerqz")},
        {"ply_list_without_item_type", "a.ply", replace_once(ply, "list uchar int", "list int")},
        {"ply_binary_list_count_huge", "a.ply", plyb_int},
        // Stream extraction fails and later counts are read uninitialised: now and then the reader
        // loops forever (seen in the sweep, not on every run).
        {"ply_nan_coordinate", "a.ply", replace_once(ply, "\n14.1 ", "\nnan ")},
        // Reserves corners until memory runs out (17 s to fill 2 GB).
        {"ply_list_count_huge", "a.ply", replace_once(ply, "\n3 0 2 4", "\n2147483647 0 2 4")},
        {"ply_list_count_negative", "a.ply", replace_once(ply, "\n3 0 2 4", "\n-1 0 2 4")},
        // Reported as read, with garbage vertices and faces.
        {"ply_ascii_cut_short", "a.ply", ply.substr(0, ply.size() - 20)},
        // Reads corners until memory runs out.
        {"off_corner_count_huge", "a.off", replace_once(off, "\n3 0 2 4", "\n2147483647 0 2 4")},
        {"off_corner_count_negative", "a.off", replace_once(off, "\n3 0 2 4", "\n-1 0 2 4")},
        {"off_corner_count_too_long", "a.off", replace_once(off, "\n3 0 2 4", "\n99999999999999999999 0 2 4")},
        {"off_binary_corner_count_huge", "a.off", with_word(offb, offb_faces, 0x7fc00000u)},
        // Reported as read, with vertices it never read or a face missing.
        {"off_ascii_cut_short", "a.off", "OFF\n3 1 0\n0 0 0\n1 0\n"},
        {"off_binary_cut_short", "a.off", offb.substr(0, offb.size() - 10)},
        // Read as ASCII (BINARY is looked for right after one character past the keyword), while the
        // binary checks let it through: reserves faces from a count it never read (16 GiB seen).
        {"off_binary_keyword_read_as_ascii", "a.off", replace_once(offb, "OFF BINARY", "OFFqz BINARY")},
        // Aborts on its assertion that a face has corners.
        {"obj_corner_without_vertex_index", "a.obj", replace_once(intact("obj"), "\nf ", "\nf /1 ")},
        // Aborts on its assertion that positions are three-dimensional.
        {"om_chunk_dimension", "a.om", with_half(om, 16, 0x1600 ^ (1 << 11))},
        // Reads forever.
        {"om_face_count_huge", "a.om", with_word(om, 8, 0xffffffffu)},
    };
}

class DamagedFile : public ::testing::TestWithParam<DamageCase> {};

// The checks take the reader's decision on every form of the OFF keyword line: whether it reads
// the file at all and whether as binary, seen behind each line on a body of three zero counts
// (binary: an empty mesh; ASCII: no counts), which every form reads at once.
TEST(OffKeyword, DecidesAsTheReader) {
    const std::string body = "\n" + std::string(12, '\0');
    ScratchDir dir;
    for (const char* line : {"OFF BINARY", "OFFxBINARY", "OFF\tBINARY", "OFF BINARYqz", "OFF BINARY\r", "OFF BINARY # c",
                             "COFF BINARY", "NOFF BINARY", "STOFF BINARY", "STCNOFF BINARY", "OFFqz BINARY",
                             "OFF  BINARY", "OFFBINARY", "OFF BINAR", "OFF", "NCOFF BINARY", "4OFF BINARY",
                             "nOFF BINARY", "xOFF BINARY", " OFF BINARY", "OF"}) {
        const std::string path = dir.write("k.off", line + body);
        PlainMesh m;
        OpenMesh::IO::Options opt;
        const bool read = OpenMesh::IO::read_mesh(m, path, opt);
        const OffKeyword k = off_keyword(line);
        EXPECT_EQ(k.off_, read) << line;
        EXPECT_EQ(k.binary_, read && opt.check(OpenMesh::IO::Options::Binary)) << line;
    }
}

TEST_P(DamagedFile, FailsCleanlyAndKeepsBothMeshes) {
    const DamageCase& c = GetParam();
    ScratchDir dir;
    const std::string path = dir.write(c.filename, c.bytes);
    // The limits only tell a hang or a runaway allocation from a load; these files are refused in
    // milliseconds and a few megabytes.
    EXPECT_STREQ(verdict_name(load_in_child(path, 60.0, 512)), verdict_name(LoadVerdict::Refused));
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedFile, ::testing::ValuesIn(damage_cases()),
                         [](const ::testing::TestParamInfo<DamageCase>& p) { return std::string(p.param.name); });

// A big-endian binary PLY of the octahedron, written by hand (OpenMesh writes little-endian).
std::string big_endian_ply() {
    const PlainMesh m = octahedron();
    std::string s =
        "ply\nformat binary_big_endian 1.0\nelement vertex 6\nproperty float x\nproperty float y\n"
        "property float z\nelement face 8\nproperty list uchar int vertex_indices\nend_header\n";
    auto put = [&s](std::uint32_t v) {
        for (int i = 3; i >= 0; --i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    for (auto v : m.vertices())
        for (int i = 0; i < 3; ++i) {
            std::uint32_t bits;
            const float x = m.point(v)[i];
            std::memcpy(&bits, &x, 4);
            put(bits);
        }
    for (auto f : m.faces()) {
        s.push_back(3);
        for (auto v : m.fv_range(f)) put(static_cast<std::uint32_t>(v.idx()));
    }
    return s;
}

// An OM file with the chunks OpenMesh writes besides positions and topology: normals, texture
// coordinates, status and a named custom property. (Colours are left out: OpenMesh's colour type
// is not zero-built and its use warns.)
std::string rich_om() {
    ScratchDir dir;
    PlainMesh m = octahedron();
    m.request_vertex_normals();
    m.request_vertex_texcoords2D();
    m.request_vertex_status();
    m.request_face_status();
    m.update_normals();
    OpenMesh::VPropHandleT<int> p;
    m.add_property(p, "tag");
    m.property(p).set_persistent(true);
    for (auto v : m.vertices()) {
        m.property(p, v) = v.idx() * 7;
        m.set_texcoord2D(v, RAVLO::Vector2f(0.5f, 0.25f));
    }
    OpenMesh::IO::Options opt;
    opt += OpenMesh::IO::Options::VertexNormal;
    opt += OpenMesh::IO::Options::VertexTexCoord;
    opt += OpenMesh::IO::Options::Status;
    EXPECT_TRUE(OpenMesh::IO::write_mesh(m, dir.file("rich.om"), opt));
    return read_file(dir.file("rich.om"));
}

std::vector<DamageCase> valid_cases() {
    const std::string ply = intact("ply_ascii");
    const std::size_t body = ply_body(ply);
    // Three colour values after each vertex's coordinates.
    std::string coloured = replace_once(ply.substr(0, body), "property float z\n",
                                        "property float z\nproperty uchar red\nproperty uchar green\nproperty uchar blue\n");
    std::string rest = ply.substr(body);
    for (std::size_t line = 0, at = 0; line < 6; ++line, ++at) {
        at = rest.find('\n', at);
        rest.insert(at, " 10 20 255");
        at += 10;
    }
    std::string crlf_ply, crlf_off;
    for (char ch : ply) crlf_ply += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    for (char ch : intact("off_ascii")) crlf_off += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    return {
        {"ply_comments", "a.ply", replace_once(ply, "format ascii 1.0\n", "format ascii 1.0\ncomment by hand\nobj_info none\n")},
        {"ply_tabs_and_spaces", "a.ply", replace_once(ply, "element vertex 6", "element\tvertex  6")},
        {"ply_crlf", "a.ply", crlf_ply},
        {"ply_vertex_colours", "a.ply", coloured + rest},
        {"ply_big_endian", "a.ply", big_endian_ply()},
        {"off_crlf", "a.off", crlf_off},
        {"om_with_normals_texcoords_status_custom", "a.om", rich_om()},
    };
}

class ValidFile : public ::testing::TestWithParam<DamageCase> {};

TEST_P(ValidFile, LoadsTheOctahedron) {
    const DamageCase& c = GetParam();
    ScratchDir dir;
    const std::string path = dir.write(c.filename, c.bytes);
    MeshTgt t;
    ASSERT_TRUE(t.load(path));
    EXPECT_EQ(t.n_vertices(), 6u);
    EXPECT_EQ(t.n_faces(), 8u);
    EXPECT_LE(face_distance(face_corners(t), normalized_faces(octahedron())), 2e-5);
}

INSTANTIATE_TEST_SUITE_P(Cases, ValidFile, ::testing::ValuesIn(valid_cases()),
                         [](const ::testing::TestParamInfo<DamageCase>& p) { return std::string(p.param.name); });

// A fixed sample of the fuzz sweep (tools/mesh_fuzz runs all of it): every damaged file loads sound
// or fails cleanly, in every format.
TEST(MeshDamageSweep, SampleLoadsSoundOrFailsCleanly) {
    const std::vector<MeshFileBytes> cases = damaged_mesh_files(DamageOptions());
    ScratchDir dir;
    std::vector<std::string> bad;
    for (std::size_t i = 0; i < cases.size(); i += 23) {
        const std::string path = dir.write(cases[i].filename, cases[i].bytes);
        const LoadVerdict v = load_in_child(path, 60.0, 512);
        if (v != LoadVerdict::Loaded && v != LoadVerdict::LoadedEmpty && v != LoadVerdict::Refused)
            bad.push_back(std::string(verdict_name(v)) + " " + cases[i].name);
    }
    EXPECT_TRUE(bad.empty()) << ::testing::PrintToString(bad);
}

}  // namespace
