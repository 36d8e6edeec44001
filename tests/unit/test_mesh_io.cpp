#include "MeshFixtures.h"
#include "OutputCapture.h"
#include "CaseName.h"
#include "ScratchDir.h"

#include "SourceMeshes.h"

#include "mesh/MeshFile.h"
#include "mesh/MeshFrame.h"
#include "mesh/MeshSrc.h"
#include "mesh/MeshTgt.h"

#include "mesh/OpenMeshHeaders.h"
#include <gtest/gtest.h>

#include <cfloat>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

namespace {

TEST(NormalizeMesh, FourPointExample) {
    MeshTgt m;
    for (auto p : {RAVLO::Vector3f(0, 0, 0), RAVLO::Vector3f(2, 0, 0), RAVLO::Vector3f(0, 1, 0), RAVLO::Vector3f(0, 0, 1)})
        m.add_vertex(p);
    const MeshFrame frame = normalize_mesh(m);
    EXPECT_EQ(frame.mean_, RAVLO::Vector3f(0.5f, 0.25f, 0.25f));
    EXPECT_EQ(frame.scale_, 0.5f);
    EXPECT_EQ(m.point(MeshTgt::VertexHandle(0)), RAVLO::Vector3f(-0.25f, -0.125f, -0.125f));
    EXPECT_EQ(m.point(MeshTgt::VertexHandle(1)), RAVLO::Vector3f(0.75f, -0.125f, -0.125f));
    EXPECT_EQ(m.point(MeshTgt::VertexHandle(2)), RAVLO::Vector3f(-0.25f, 0.375f, -0.125f));
    EXPECT_EQ(m.point(MeshTgt::VertexHandle(3)), RAVLO::Vector3f(-0.25f, -0.125f, 0.375f));
    // The frame leads back to the file's coordinates.
    const RAVLO::Vector3d back = frame.to_file(m.point(MeshTgt::VertexHandle(1)));
    EXPECT_EQ(back, RAVLO::Vector3d(2, 0, 0));
}

// Coincident points (extent 0) are centred without scaling; no points, nothing at all.
TEST(NormalizeMesh, DegenerateMeshesStayFinite) {
    for (int n : {1, 3}) {
        MeshTgt m;
        for (int i = 0; i < n; ++i) m.add_vertex(RAVLO::Vector3f(1.5f, -2.0f, 7.0f));
        const MeshFrame frame = normalize_mesh(m);
        EXPECT_TRUE(frame.is_valid());
        EXPECT_EQ(frame.scale_, 1.0f);
        EXPECT_EQ(frame.mean_, RAVLO::Vector3f(1.5f, -2.0f, 7.0f));
        for (auto v : m.vertices()) EXPECT_EQ(m.point(v), RAVLO::Vector3f(0, 0, 0));
    }
    MeshTgt empty;
    const MeshFrame frame = normalize_mesh(empty);
    EXPECT_EQ(frame.scale_, 1.0f);
    EXPECT_EQ(frame.mean_, RAVLO::Vector3f());
}

struct FormatCase {
    const char* name;
    const char* ext;
    bool binary;    // how the fixture file is written; saving always uses the default options
    double tol;     // normalised units: ASCII writers keep 6 significant digits, binary ones floats
};

class MeshFormats : public ::testing::TestWithParam<FormatCase> {};

// Load, save and load again in every format: counts, normalised positions, faces, and the saved
// file in the coordinates of the loaded one.
TEST_P(MeshFormats, LoadSaveRoundTrip) {
    const FormatCase& c = GetParam();
    ScratchDir dir;
    const PlainMesh original = octahedron();
    const std::string in = dir.file(std::string("in.") + c.ext);
    ASSERT_TRUE(write_plain(original, in, c.binary));
    const FaceCorners expected = normalized_faces(original);

    MeshTgt t;
    ASSERT_TRUE(t.load(in));
    EXPECT_EQ(t.n_vertices(), 6u);
    EXPECT_EQ(t.n_faces(), 8u);
    EXPECT_LE(face_distance(face_corners(t), expected), c.tol);
    EXPECT_TRUE(t.has_vertex_normals() && t.has_face_normals());

    const std::string out = dir.file(std::string("out.") + c.ext);
    CaptureStdout();
    const bool saved = t.save(out);
    EXPECT_EQ(GetCapturedStdout(), "Save file: " + out + "\n");
    ASSERT_TRUE(saved);

    // Saved where the user had it: the file coordinates come back, not the unit-size mesh.
    PlainMesh written;
    ASSERT_TRUE(OpenMesh::IO::read_mesh(written, out));
    EXPECT_LE(face_distance(face_corners(written), face_corners(original)), 8.2 * 2 * c.tol);

    MeshTgt again;
    ASSERT_TRUE(again.load(out));
    EXPECT_EQ(again.n_vertices(), 6u);
    EXPECT_LE(face_distance(face_corners(again), expected), 2 * c.tol);
}

INSTANTIATE_TEST_SUITE_P(AllFormats, MeshFormats,
                         ::testing::Values(FormatCase{"obj", "obj", false, 2e-5}, FormatCase{"off", "off", false, 2e-5},
                                           FormatCase{"ply_ascii", "ply", false, 2e-5},
                                           FormatCase{"ply_binary", "ply", true, 1e-6},
                                           FormatCase{"stl_ascii", "stl", false, 2e-5},
                                           FormatCase{"stl_binary", "stl", true, 1e-6},
                                           FormatCase{"om", "om", false, 1e-6}),
                         [](const ::testing::TestParamInfo<FormatCase>& p) { return std::string(p.param.name); });

// A source with everything a failed load must keep: mesh, normals, graph, patch with its tree.
class LoadedSource : public ::testing::Test {
protected:
    ScratchDir dir_;
    MeshSrc src_;

    void SetUp() override {
        const std::string path = dir_.file("good.off");
        ASSERT_TRUE(write_plain(octahedron(), path));
        bool loaded = false;
        captured_stdout([&] { loaded = src_.load(path); });
        ASSERT_TRUE(loaded);
        src_.seed_vertex_ = 4;
        src_.patch_.vertices_ = {0, 2, 4};
        src_.patch_.faces_ = {0};
        src_.patch_.edges_ = {0, 1, 2};
        src_.patch_.boundary_ = {0, 2, 4};
        for (int i = 0; i < 3; ++i) src_.patch_.kdtree_.points_.push_back(RAVLO::Vector2d(0.1 * i, 0.5));
        src_.patch_.kdtree_.build();
    }
};

TEST_F(LoadedSource, LoadPrintsItsLinesInOrder) {
    const std::string path = dir_.file("good.off");
    bool loaded = false;
    std::string out = captured_stdout([&] { loaded = src_.load(path); });
    ASSERT_TRUE(loaded);
    EXPECT_EQ(mask_times(out),
              "Start MeshSrc::load...Load file: " + path +
                  "\nvertices: 6, faces: 8\nStart MeshSrc::compute_neighbor...done!(Nmsec)\ndone!(Nmsec)\n");

    MeshTgt t;
    out = captured_stdout([&] { loaded = t.load(path); });
    ASSERT_TRUE(loaded);
    EXPECT_EQ(mask_times(out),
              "Start MeshTgt::load...Load file: " + path + "\nvertices: 6, faces: 8\ndone!(Nmsec)\n");
}

// A successful load brings every member back to its default and leaves the patch empty.
TEST_F(LoadedSource, LoadResetsMembersAndPatch) {
    src_.axis_ = RAVLO::Vector3f(1, 0, 0);
    src_.uv_scale_ = 2.0f;
    src_.data(MeshSrc::VertexHandle(0)).paramed_ = true;
    ASSERT_TRUE(src_.load(dir_.file("good.off")));
    EXPECT_EQ(src_.axis_, RAVLO::Vector3f(0, 1, 0));
    EXPECT_EQ(src_.seed_vertex_, -1);
    EXPECT_EQ(src_.uv_scale_, 0.0f);
    EXPECT_TRUE(src_.patch_.vertices_.empty());
    EXPECT_EQ(src_.patch_.kdtree_.tree_, nullptr);
    EXPECT_FALSE(src_.data(MeshSrc::VertexHandle(0)).paramed_);

    MeshTgt t;
    t.seed_face_ = 3;
    t.seed_vertex_ = 1;
    t.seed_bary_ = RAVLO::Vector3f(0.2f, 0.3f, 0.5f);
    t.axis_ = RAVLO::Vector3f(0, 0, 1);
    t.uv_scale_ = 7.0f;
    ASSERT_TRUE(t.load(dir_.file("good.off")));
    EXPECT_EQ(t.seed_face_, -1);
    EXPECT_EQ(t.seed_vertex_, -1);
    EXPECT_EQ(t.seed_bary_, RAVLO::Vector3f());
    EXPECT_EQ(t.axis_, RAVLO::Vector3f(0, 1, 0));
    EXPECT_EQ(t.uv_scale_, 2.5f);
}

TEST_F(LoadedSource, LoadingTwiceGivesIdenticalResults) {
    MeshSrc other;
    ASSERT_TRUE(other.load(dir_.file("good.off")));
    src_.patch_.reset();
    src_.seed_vertex_ = -1;
    EXPECT_TRUE(snapshot(src_) == snapshot(other));
}

struct BadFileCase {
    const char* name;
    const char* filename;
    std::string bytes;
};

void PrintTo(const BadFileCase& c, std::ostream* os) { *os << c.name; }

std::string garbage(unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(3000, '\0');
    for (char& c : s) c = static_cast<char>(gen() & 0xff);
    return s;
}

// A valid OM file of the octahedron, cut off inside its face data.
std::string truncated_om() {
    ScratchDir dir;
    const std::string path = dir.file("full.om");
    write_plain(octahedron(), path);
    const std::string full = read_file(path);
    return full.substr(0, full.size() - 10);
}

const char* const PLY_HEAD =
    "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
    "element face 1\nproperty list uchar int vertex_indices\nend_header\n";

// An ASCII STL file of the given facets, each a list of "vertex" lines' coordinates.
std::string ascii_stl(const std::vector<std::vector<std::string>>& facets) {
    std::string s = "solid t\n";
    for (const auto& corners : facets) {
        s += "facet normal 0 0 1\n outer loop\n";
        for (const std::string& c : corners) s += "  vertex " + c + "\n";
        s += " endloop\nendfacet\n";
    }
    return s + "endsolid t\n";
}

// The binary STL of the given facets (three corners of three floats each).
std::string binary_stl(const std::vector<std::vector<float>>& facets) {
    std::string s(80, ' ');
    const std::uint32_t n = static_cast<std::uint32_t>(facets.size());
    s.append(reinterpret_cast<const char*>(&n), 4);
    for (const std::vector<float>& f : facets) {
        const float normal[3] = {0, 0, 1};
        s.append(reinterpret_cast<const char*>(normal), 12);
        s.append(reinterpret_cast<const char*>(f.data()), 36);
        s.append(2, '\0');
    }
    return s;
}

// A closed tetrahedron, outward oriented, as OBJ vertex lines and STL facets.
const char* const TET_OBJ_VERTICES = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\n";
const char* const TET_OBJ_FACES = "f 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n";
std::vector<std::vector<std::string>> tet_facets() {
    return {{"0 0 0", "0 1 0", "1 0 0"}, {"0 0 0", "1 0 0", "0 0 1"}, {"0 0 0", "0 0 1", "0 1 0"}, {"1 0 0", "0 1 0", "0 0 1"}};
}

std::string obj_with_vertex(const std::string& second) {
    return "v 0 0 0\nv " + second + "\nv 0 1 0\nv 0 0 1\n" + TET_OBJ_FACES;
}

std::vector<BadFileCase> bad_files() {
    const std::string tri = "0 0 0\n1 0 0\n0 1 0\n";
    const std::string tet_obj = std::string(TET_OBJ_VERTICES) + TET_OBJ_FACES;
    auto tet_with_last = [](std::vector<std::string> last) {
        std::vector<std::vector<std::string>> f = tet_facets();
        f.back() = std::move(last);
        return ascii_stl(f);
    };
    return {
        {"truncated_off", "t.off", "OFF\n4 4 0\n0 0 0\n1 0 0\n"},
        {"off_header_only", "h.off", "OFF\n"},
        {"off_counts_beyond_file", "c.off", "OFF\n2000000000 1 0\n" + tri + "3 0 1 2\n"},
        // The reader takes its counts from the lines after the keyword: these counts read as 0 0 0.
        {"off_counts_on_keyword_line", "k.off", "OFF 3 1 0\n" + tri + "3 0 1 2\n"},
        {"ply_counts_beyond_file", "c.ply",
         std::string(PLY_HEAD).replace(std::string(PLY_HEAD).find("vertex 3"), 8, "vertex 2000000000") + tri + "3 0 1 2\n"},
        {"truncated_ply_header", "t.ply", std::string(PLY_HEAD).substr(0, 60)},
        {"truncated_binary_stl", "t.stl", std::string(80, 'x') + std::string("\x0c\0\0\0", 4) + std::string(50, '\0')},
        {"truncated_om", "t.om", truncated_om()},
        {"garbage_off", "g.off", garbage(1)},
        {"garbage_obj", "g.obj", garbage(2)},
        {"garbage_ply", "g.ply", garbage(3)},
        {"garbage_stl", "g.stl", garbage(4)},
        {"garbage_om", "g.om", garbage(5)},
        {"garbage_after_off_keyword", "k.off", "OFF\n" + garbage(6)},
        {"text_stl", "x.stl", "hello\nworld\n"},
        {"text_obj", "x.obj", "hello\nworld\n"},
        {"unknown_extension", "mesh.xyz", "OFF\n3 1 0\n" + tri + "3 0 1 2\n"},
        {"no_extension", "mesh", "OFF\n3 1 0\n" + tri + "3 0 1 2\n"},
        {"nan_off", "nan.off", "OFF\n3 1 0\n0 0 0\nnan 0 0\n0 1 0\n3 0 1 2\n"},
        {"inf_obj", "inf.obj", "v 0 0 0\nv inf 0 0\nv 0 1 0\nf 1 2 3\n"},
        {"overflowing_extent", "big.off", "OFF\n3 1 0\n-3e38 0 0\n3e38 0 0\n0 1 0\n3 0 1 2\n"},
        {"index_out_of_range_off", "r.off", "OFF\n3 1 0\n" + tri + "3 0 1 7\n"},
        {"negative_index_off", "n.off", "OFF\n3 1 0\n" + tri + "3 0 -1 2\n"},
        {"index_out_of_range_obj", "r.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n"},
        {"index_out_of_range_ply", "r.ply", std::string(PLY_HEAD) + tri + "3 0 1 9\n"},
        {"faces_without_vertices_off", "e.off", "OFF\n0 1 0\n3 0 1 2\n"},
        {"faces_without_vertices_obj", "e.obj", "f 1 2 3\n"},
        // OBJ: the reader skips a vertex it cannot read (renumbering the rest) or takes the number
        // it can read from the front of the text; it drops faces with a corner it cannot resolve.
        {"obj_coordinate_exponent_misplaced", "c.obj", obj_with_vertex("3.1+e2 0 0")},
        {"obj_coordinate_exponent_cut", "c.obj", obj_with_vertex("1e 0 0")},
        {"obj_coordinate_junk", "c.obj", obj_with_vertex("1 0 0x")},
        {"obj_two_coordinates", "c.obj", obj_with_vertex("1 0")},
        {"obj_last_vertex_unreadable", "c.obj", tet_obj + "v 3.1+e2 0 0\n"},
        {"obj_corner_zero", "z.obj", tet_obj + "f 0 1 2\n"},
        {"obj_corner_before_first_vertex", "z.obj", tet_obj + "f -5 1 2\n"},
        {"obj_corner_huge", "z.obj", tet_obj + "f 99999999999 1 2\n"},
        {"obj_corner_not_integer", "z.obj", tet_obj + "f 1.5 2 3\n"},
        {"obj_face_two_corners", "z.obj", tet_obj + "f 1 2\n"},
        {"obj_face_no_corner", "z.obj", tet_obj + "f\n"},
        // STL: a facet of four corners loses one, of two corners vanishes; numbers as in OBJ.
        {"stl_facet_four_vertices", "f.stl", tet_with_last({"1 0 0", "0 1 0", "0 0 1", "1 1 1"})},
        {"stl_facet_two_vertices", "f.stl", tet_with_last({"1 0 0", "0 1 0"})},
        {"stl_vertex_two_coordinates", "f.stl", tet_with_last({"1 0 0", "0 1", "0 0 1"})},
        {"stl_coordinate_exponent_misplaced", "f.stl", tet_with_last({"1 0 0", "3.1+e2 1 0", "0 0 1"})},
        {"stl_coordinate_exponent_cut", "f.stl", tet_with_last({"1 0 0", "1e 1 0", "0 0 1"})},
        {"stl_coordinate_nan", "f.stl", tet_with_last({"1 0 0", "nan 1 0", "0 0 1"})},
        // "Outer" is no loop to the reader: the facet's corners would be skipped.
        {"stl_loop_the_reader_skips", "f.stl",
         [] {
             std::string s = ascii_stl(tet_facets());
             return s.replace(s.rfind("outer loop"), 10, "Outer loop");
         }()},
        {"stl_cut_inside_a_facet", "f.stl", ascii_stl(tet_facets()).substr(0, ascii_stl(tet_facets()).rfind("vertex"))},
        {"stl_cut_after_a_facet_line", "f.stl",
         ascii_stl(tet_facets()).substr(0, ascii_stl(tet_facets()).rfind("outer loop"))},
        {"stl_binary_bytes_appended", "b.stl", binary_stl({{0, 0, 0, 1, 0, 0, 0, 1, 0}}) + std::string(7, '\0')},
        {"stl_binary_count_too_large", "b.stl",
         [] {
             std::string s = binary_stl({{0, 0, 0, 1, 0, 0, 0, 1, 0}});
             s[80] = 2;
             return s;
         }()},
    };
}

class BadFiles : public LoadedSource, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(BadFiles, FailAndNeverLoseTheMesh) {
    const BadFileCase& c = GetParam();
    const std::string path = dir_.write(c.filename, c.bytes);
    const SourceSnapshot before = snapshot(src_);
    CaptureStdout();
    CaptureStderr();
    const bool ok = src_.load(path);
    const std::string out = GetCapturedStdout();
    const std::string err = GetCapturedStderr();
    EXPECT_FALSE(ok);
    EXPECT_NE(err.find("Failed to load file!\n"), std::string::npos) << err;
    EXPECT_EQ(mask_times(out), "Start MeshSrc::load...Load file: " + path + "\ndone!(Nmsec)\n");
    EXPECT_TRUE(snapshot(src_) == before);
    EXPECT_NE(src_.patch_.kdtree_.tree_, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Files, BadFiles, ::testing::ValuesIn(bad_files()),
                         [](const ::testing::TestParamInfo<BadFileCase>& p) { return std::string(p.param.name); });

struct LoadCase {
    const char* name;
    const char* filename;
    std::string bytes;
    unsigned vertices, faces;
    std::string message;  // standard error of the load, line end included
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

std::vector<LoadCase> load_cases() {
    const std::string tri = "0 0 0\n1 0 0\n0 1 0\n";
    std::vector<std::vector<std::string>> degenerate = tet_facets();
    degenerate.push_back({"0 0 0", "0 0 0", "0 1 0"});
    std::string ply_empty = PLY_HEAD;
    ply_empty.replace(ply_empty.find("vertex 3"), 8, "vertex 0").replace(ply_empty.find("face 1"), 6, "face 0");
    return {
        // Files that hold an empty mesh: counts 0.
        {"blank_obj", "b.obj", "", 0, 0, ""},
        {"blank_stl", "b.stl", " \n", 0, 0, ""},
        {"declared_empty_off", "d.off", "OFF\n0 0 0\n", 0, 0, ""},
        {"declared_empty_ply", "d.ply", ply_empty, 0, 0, ""},
        {"empty_ascii_stl", "d.stl", "solid nothing\nendsolid nothing\n", 0, 0, ""},
        {"empty_binary_stl", "d.stl", binary_stl({}), 0, 0, ""},
        {"obj_comments_and_groups", "d.obj", "# nothing here\ng empty\n", 0, 0, ""},
        // Vertices and no faces.
        {"off_vertices_only", "v.off", "OFF\n3 0 0\n" + tri, 3, 0, ""},
        {"obj_vertices_only", "v.obj", TET_OBJ_VERTICES, 4, 0, ""},
        // Forms the reader takes as they are.
        {"obj_corners_with_texture_and_normal_indices", "t.obj",
         std::string(TET_OBJ_VERTICES) + "vt 0 0\nvn 0 0 1\nf 1/1/1 3//1 2/1\nf 1 2 4 # c\nf -4 -1 -2\nf 2 3 4\n", 4, 4, ""},
        {"stl_upper_case", "u.stl",
         [] {
             std::string s = ascii_stl(tet_facets());
             for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
             return s;
         }(),
         4, 4, ""},
        {"stl_binary_whose_header_says_solid", "s.stl",
         "solid" + binary_stl({{0, 0, 0, 0, 1, 0, 1, 0, 0}, {0, 0, 0, 1, 0, 0, 0, 0, 1}}).substr(5), 4, 2, ""},
        // Faces the reader or the mesh does not take as they stand: said on one line.
        {"stl_degenerate_facet", "g.stl", ascii_stl(degenerate), 4, 4,
         "1 of the file's 5 faces not added (degenerate, a corner repeated or fewer than three)\n"},
        {"off_repeated_corner_and_two_corners", "r.off", "OFF\n4 3 0\n" + tri + "0 0 1\n3 0 1 2\n3 0 0 3\n2 1 3\n", 4, 1,
         "2 of the file's 3 faces not added (degenerate, a corner repeated or fewer than three)\n"},
        // Three faces on one edge: OpenMesh adds the third on copies of its corners.
        {"non_manifold_edge", "nm.off", "OFF\n5 3 0\n0 0 0\n1 0 0\n0 1 0\n0 -1 0\n0 0 1\n3 0 1 2\n3 1 0 3\n3 0 1 4\n",
         8, 3, "1 of the file's 3 faces added on copies of their corners (non-manifold)\n"},
        {"non_manifold_and_degenerate", "nd.off",
         "OFF\n5 4 0\n0 0 0\n1 0 0\n0 1 0\n0 -1 0\n0 0 1\n3 0 1 2\n3 1 0 3\n3 0 1 4\n3 4 4 2\n", 8, 3,
         "1 of the file's 4 faces not added (degenerate, a corner repeated or fewer than three); 1 added on "
         "copies of their corners (non-manifold)\n"},
    };
}

class LoadedFiles : public LoadedSource, public ::testing::WithParamInterface<LoadCase> {};

// Loads with the counts the file holds, every point and normal finite, standard error as given
// (OpenMesh's own lines aside), and the usual lines on standard output.
TEST_P(LoadedFiles, LoadWithTheirCounts) {
    const LoadCase& c = GetParam();
    const std::string path = dir_.write(c.filename, c.bytes);
    CaptureStdout();
    CaptureStderr();
    const bool ok = src_.load(path);
    const std::string out = GetCapturedStdout();
    std::string err = GetCapturedStderr();
    ASSERT_TRUE(ok) << err;
    for (const char* library : {"PolyMeshT::add_face: complex edge\n", "ImporterT: Face has equal vertices\n"})
        for (std::size_t at; (at = err.find(library)) != std::string::npos;) err.erase(at, std::strlen(library));
    EXPECT_EQ(err, c.message);
    EXPECT_EQ(src_.n_vertices(), c.vertices);
    EXPECT_EQ(src_.n_faces(), c.faces);
    EXPECT_EQ(mask_times(out), "Start MeshSrc::load...Load file: " + path + "\nvertices: " + std::to_string(c.vertices) +
                                   ", faces: " + std::to_string(c.faces) +
                                   "\nStart MeshSrc::compute_neighbor...done!(Nmsec)\ndone!(Nmsec)\n");
    EXPECT_TRUE(src_.frame_.is_valid());
    EXPECT_TRUE(src_.patch_.vertices_.empty());
    for (auto v : src_.vertices())
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(std::isfinite(src_.point(v)[i]));
            EXPECT_TRUE(std::isfinite(src_.normal(v)[i]));
        }
}

INSTANTIATE_TEST_SUITE_P(Files, LoadedFiles, ::testing::ValuesIn(load_cases()),
                         [](const ::testing::TestParamInfo<LoadCase>& p) { return std::string(p.param.name); });

// An unknown extension or an unwritable place: "Failed to save file!", nothing written, mesh kept.
TEST(MeshTgtSave, FailureIsReportedAndChangesNothing) {
    ScratchDir dir;
    ASSERT_TRUE(write_plain(octahedron(), dir.file("in.off")));
    MeshTgt t;
    ASSERT_TRUE(t.load(dir.file("in.off")));
    const FaceCorners before = face_corners(t);
    for (const std::string& target : {dir.file("out.xyz"), dir.file("out"), dir.file("missing/out.off")}) {
        CaptureStdout();
        CaptureStderr();
        EXPECT_FALSE(t.save(target));
        EXPECT_EQ(GetCapturedStdout(), "Save file: " + target + "\n");
        EXPECT_NE(GetCapturedStderr().find("Failed to save file!\n"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(target));
    }
    EXPECT_EQ(face_distance(face_corners(t), before), 0.0);
}

// The commit's and the load's hand-over: the mesh in place becomes the fresh one, records, normals and
// frame included, with every member at its default, whether the elements move (the same properties)
// or are copied (a property only the fresh mesh has); the fresh mesh is left without elements.
TEST(ReplaceMesh, PutsTheFreshMeshInPlaceWithItsRecordsNormalsAndFrame) {
    for (bool extra_property : {false, true}) {
        MeshTgt dest;
        dest.request_face_normals();
        dest.request_vertex_normals();
        for (int i = 0; i < 5; ++i) dest.add_vertex(RAVLO::Vector3f(float(i), 0.f, 0.f));
        dest.axis_ = RAVLO::Vector3f(1.f, 0.f, 0.f);
        dest.uv_scale_ = 7.f;
        dest.seed_face_ = 3;
        dest.patch_.faces_ = {0, 1};

        MeshTgt fresh;
        fresh.request_face_normals();
        fresh.request_vertex_normals();
        const MeshTgt::VertexHandle v[4] = {fresh.add_vertex(RAVLO::Vector3f(0.f, 0.f, 0.f)),
                                            fresh.add_vertex(RAVLO::Vector3f(1.f, 0.f, 0.f)),
                                            fresh.add_vertex(RAVLO::Vector3f(0.f, 1.f, 0.f)),
                                            fresh.add_vertex(RAVLO::Vector3f(0.f, 0.f, 1.f))};
        fresh.add_face(v[0], v[1], v[2]);
        fresh.add_face(v[0], v[3], v[1]);
        fresh.update_face_normals();
        fresh.update_vertex_normals();
        fresh.data(v[2]).paint_value_ = 0.5f;
        fresh.frame_.mean_ = RAVLO::Vector3f(1.f, 2.f, 3.f);
        fresh.frame_.scale_ = 4.f;
        OpenMesh::VPropHandleT<int> own;
        if (extra_property) fresh.add_property(own, "fresh's own");
        const MeshTgt expected = fresh;

        replace_mesh(dest, fresh);
        EXPECT_EQ(fresh.n_vertices(), 0u);
        EXPECT_EQ(fresh.n_faces(), 0u);
        ASSERT_EQ(dest.n_vertices(), 4u);
        ASSERT_EQ(dest.n_faces(), 2u);
        for (auto w : dest.vertices()) {
            EXPECT_EQ(dest.point(w), expected.point(w));
            EXPECT_EQ(dest.normal(w), expected.normal(w));
            EXPECT_EQ(dest.data(w).paint_value_, expected.data(w).paint_value_);
        }
        for (auto f : dest.faces()) EXPECT_EQ(dest.normal(f), expected.normal(f));
        EXPECT_EQ(dest.frame_.mean_, RAVLO::Vector3f(1.f, 2.f, 3.f));
        EXPECT_EQ(dest.frame_.scale_, 4.f);
        EXPECT_EQ(dest.axis_, RAVLO::Vector3f(0.f, 1.f, 0.f));
        EXPECT_EQ(dest.uv_scale_, 2.5f);
        EXPECT_EQ(dest.seed_face_, -1);
        EXPECT_TRUE(dest.patch_.faces_.empty());
    }
}

// A target that replaces another (the commit) is handed the old frame and saves in it.
TEST(MeshTgtSave, ReplacementKeepsTheLoadedFrame) {
    ScratchDir dir;
    const PlainMesh original = octahedron();
    ASSERT_TRUE(write_plain(original, dir.file("in.om")));
    MeshTgt t;
    ASSERT_TRUE(t.load(dir.file("in.om")));
    MeshTgt rebuilt;
    for (auto v : t.vertices()) rebuilt.add_vertex(t.point(v));
    for (auto f : t.faces()) {
        std::vector<MeshTgt::VertexHandle> c;
        for (auto v : t.fv_range(f)) c.push_back(v);
        rebuilt.add_face(c);
    }
    rebuilt.frame_ = t.frame_;
    t = rebuilt;
    ASSERT_TRUE(t.save(dir.file("out.om")));
    PlainMesh written;
    ASSERT_TRUE(OpenMesh::IO::read_mesh(written, dir.file("out.om")));
    EXPECT_LE(face_distance(face_corners(written), face_corners(original)), 1e-5);
}

// A text format written with six significant digits moved every vertex of a mesh far from the origin
// (106.0807875 became 106.081) on each save: what comes back must be the loaded point, to float precision.
TEST(MeshTgtSave, TextFormatsKeepTheLoadedCoordinates) {
    ScratchDir dir;
    dir.write("in.off",
              "OFF\n4 4 0\n106.0807875 -40.1234567 15.7654321\n107.0807875 -40.1234567 15.7654321\n"
              "106.0807875 -39.1234567 15.7654321\n106.0807875 -40.1234567 16.7654321\n"
              "3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n");
    MeshTgt t;
    ASSERT_TRUE(t.load(dir.file("in.off")));
    for (const char* ext : {"off", "obj", "ply", "stl"}) {
        const std::string out = dir.file(std::string("out.") + ext);
        captured_stdout([&] { ASSERT_TRUE(t.save(out)); });
        PlainMesh original, written;
        ASSERT_TRUE(OpenMesh::IO::read_mesh(original, dir.file("in.off")));
        ASSERT_TRUE(OpenMesh::IO::read_mesh(written, out));
        // Two float steps at 100 are 1.5e-5; six digits were off by up to 5e-4.
        EXPECT_LE(face_distance(face_corners(written), face_corners(original)), 4e-5) << ext;
    }
}

// The names in a directory.
std::set<std::string> names_in(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// Seconds a write in a child may take before its alarm ends it: a write that never returns fails its
// test at once instead of holding the run until the test's timeout.
const unsigned CHILD_SECONDS = 5;

// f in a child process whose files may grow to at most limit bytes (as on a file system that is full
// past them); the child's standard output is dropped and its standard error goes to err. The child's
// result: 1 when f returned true, 0 when false, -1 when it did not end by itself (the alarm ended it).
int in_child(const std::function<bool()>& f, const std::string& err, rlim_t limit = RLIM_INFINITY) {
    std::cout.flush();
    std::cerr.flush();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(CHILD_SECONDS);
        const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        // Past the limit a write fails with EFBIG instead of the signal ending the process.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit r = {limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &r);
        const bool result = f();
        std::cerr.flush();
        ::_exit(result ? 1 : 0);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

int save_with_size_limit(const MeshTgt& t, const std::string& path, rlim_t limit, const std::string& err) {
    return in_child([&] { return t.save(path); }, err, limit);
}

// On a full file system every format wrote its first bytes, said nothing and left a cut file in the
// place of the one it replaced: a save that cannot write everything now says so, leaves an existing
// file as it was and no temporary file beside it. Without the limit the same save replaces the file,
// which keeps its permission bits.
class MeshTgtSaveFull : public ::testing::TestWithParam<const char*> {};

TEST_P(MeshTgtSaveFull, KeepsTheOldFileAndSaysSo) {
    ScratchDir dir, logs;
    MeshTgt t;
    fill_grid(t, 30, 30, [](int i, int j) { return RAVLO::Vector3f(0.01f * i, 0.01f * j, 0.001f * i * j); });
    const std::string name = std::string("out.") + GetParam();
    const std::string out = dir.write(name, "the file saved before\n");
    ASSERT_EQ(::chmod(out.c_str(), 0640), 0);
    const std::string err = logs.file("stderr");

    EXPECT_EQ(save_with_size_limit(t, out, 4096, err), 0);
    EXPECT_NE(read_file(err).find("Failed to save file!\n"), std::string::npos) << read_file(err);
    EXPECT_EQ(read_file(out), "the file saved before\n");
    EXPECT_EQ(names_in(dir.path_), std::set<std::string>{name});

    // A new file that does not fit is not left behind either.
    const std::string fresh = dir.file(std::string("new.") + GetParam());
    EXPECT_EQ(save_with_size_limit(t, fresh, 4096, err), 0);
    EXPECT_FALSE(std::filesystem::exists(fresh));
    EXPECT_EQ(names_in(dir.path_), std::set<std::string>{name});

    EXPECT_EQ(save_with_size_limit(t, out, RLIM_INFINITY, err), 1) << read_file(err);
    EXPECT_EQ(names_in(dir.path_), std::set<std::string>{name});
    PlainMesh written;
    ASSERT_TRUE(OpenMesh::IO::read_mesh(written, out));
    EXPECT_EQ(written.n_vertices(), t.n_vertices());
    EXPECT_EQ(written.n_faces(), t.n_faces());
    struct stat st;
    ASSERT_EQ(::stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

INSTANTIATE_TEST_SUITE_P(Formats, MeshTgtSaveFull, ::testing::Values("obj", "off", "ply", "stl", "om"));

// The stream's state decides, not the writer's word: a stream that fails part way, or a writer that
// gives up, leaves the old file and no temporary one.
TEST(WriteFileWhole, AStreamThatFailsPartWayLeavesTheOldFile) {
    ScratchDir dir;
    const std::string path = dir.write("mesh.off", "old\n");
    const std::function<bool(std::ostream&)> failing[] = {
        [](std::ostream& out) {
            out << "OFF\n3 1 0\n";
            out.setstate(std::ios::badbit);  // a write error the writer does not look at
            return true;
        },
        [](std::ostream& out) {
            out << "OFF\n";
            return false;
        },
    };
    for (const auto& write : failing) {
        EXPECT_FALSE(write_file_whole(path, write));
        EXPECT_EQ(read_file(path), "old\n");
        EXPECT_EQ(names_in(dir.path_), std::set<std::string>{"mesh.off"});
    }
    EXPECT_FALSE(write_file_whole(dir.file("missing/mesh.off"), [](std::ostream&) { return true; }));
    EXPECT_TRUE(write_file_whole(path, [](std::ostream& out) {
        out << "new\n";
        return true;
    }));
    EXPECT_EQ(read_file(path), "new\n");
    EXPECT_EQ(names_in(dir.path_), std::set<std::string>{"mesh.off"});
}

// A save through a symbolic link writes the file it leads to and leaves the link a link.
TEST(WriteFileWhole, ALinkStaysALink) {
    ScratchDir dir, elsewhere;
    const std::string target = elsewhere.write("real.off", "old\n");
    const std::string link = dir.file("link.off");
    std::filesystem::create_symlink(target, link);
    EXPECT_TRUE(write_file_whole(link, [](std::ostream& out) {
        out << "new\n";
        return true;
    }));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(read_file(target), "new\n");
    EXPECT_EQ(names_in(dir.path_), std::set<std::string>{"link.off"});
    EXPECT_EQ(names_in(elsewhere.path_), std::set<std::string>{"real.off"});
}

// Links in the directories a and b of a scratch directory; the save goes to a/link.off.
struct LinkCase {
    std::string name;
    std::vector<std::pair<std::string, std::string>> links;  // link, what it names ("@/": the scratch
                                                              // directory's absolute path)
    std::string written;  // the file the save writes, "" when it must refuse
    std::set<std::string> in_a, in_b;  // the names in a and b afterwards
};
void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class WriteFileWholeThroughLinks : public ::testing::TestWithParam<LinkCase> {};

// A dangling link is saved through as a live one: the place it names gets the file, the link (every
// link of a chain) stays as it was. Where that place cannot be written, or the chain loops, the save
// fails, says so, and nothing changes.
TEST_P(WriteFileWholeThroughLinks, WriteWhereTheyPointOrChangeNothing) {
    const LinkCase& c = GetParam();
    ScratchDir dir;
    std::filesystem::create_directory(dir.file("a"));
    std::filesystem::create_directory(dir.file("b"));
    dir.write("b/real.off", "old\n");
    const auto named = [&](const std::string& to) { return to.rfind("@/", 0) == 0 ? dir.path_ + to.substr(1) : to; };
    for (const auto& link : c.links) std::filesystem::create_symlink(named(link.second), dir.file(link.first));
    const std::string path = dir.file("a/link.off");
    // In a child: a walk along the links that does not stop ends there by the alarm.
    const char* const HUNG = "the write did not return: the walk along the links does not stop";
    ScratchDir logs;
    const std::string err = logs.file("stderr");
    const int written = in_child(
        [&] {
            return write_file_whole(path, [](std::ostream& out) {
                out << "new\n";
                return true;
            });
        },
        err);
    ASSERT_NE(written, -1) << HUNG;
    const bool ok = written == 1;
    EXPECT_EQ(ok, !c.written.empty());
    if (ok) { EXPECT_EQ(read_file(dir.file(c.written)), "new\n"); }
    if (c.written != "b/real.off") { EXPECT_EQ(read_file(dir.file("b/real.off")), "old\n"); }
    if (!ok) {
        MeshTgt t;
        fill_grid(t, 2, 2, [](int i, int j) { return RAVLO::Vector3f(float(i), float(j), 0.0f); });
        const int saved = in_child([&] { return t.save(path); }, err);
        ASSERT_NE(saved, -1) << HUNG;
        EXPECT_EQ(saved, 0);
        EXPECT_EQ(read_file(err), "Failed to save file!\n");
    }
    for (const auto& link : c.links) {
        ASSERT_TRUE(std::filesystem::is_symlink(dir.file(link.first))) << link.first;
        EXPECT_EQ(std::filesystem::read_symlink(dir.file(link.first)).string(), named(link.second));
    }
    EXPECT_EQ(names_in(dir.file("a")), c.in_a);
    EXPECT_EQ(names_in(dir.file("b")), c.in_b);
    EXPECT_EQ(names_in(dir.path_), (std::set<std::string>{"a", "b"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteFileWholeThroughLinks,
    ::testing::Values(
        LinkCase{"dangling_absolute", {{"a/link.off", "@/b/new.off"}}, "b/new.off", {"link.off"}, {"new.off", "real.off"}},
        // Relative to the link's directory, not to the working one.
        LinkCase{"dangling_relative", {{"a/link.off", "new.off"}}, "a/new.off", {"link.off", "new.off"}, {"real.off"}},
        LinkCase{"dangling_up_and_over", {{"a/link.off", "../b/new.off"}}, "b/new.off", {"link.off"},
                 {"new.off", "real.off"}},
        LinkCase{"chain_ending_dangling", {{"a/link.off", "hop.off"}, {"a/hop.off", "../b/new.off"}}, "b/new.off",
                 {"link.off", "hop.off"}, {"new.off", "real.off"}},
        LinkCase{"chain_ending_live", {{"a/link.off", "hop.off"}, {"a/hop.off", "../b/real.off"}}, "b/real.off",
                 {"link.off", "hop.off"}, {"real.off"}},
        LinkCase{"into_a_missing_directory", {{"a/link.off", "../missing/new.off"}}, "", {"link.off"}, {"real.off"}},
        LinkCase{"loop", {{"a/link.off", "hop.off"}, {"a/hop.off", "link.off"}}, "", {"link.off", "hop.off"},
                 {"real.off"}}),
    CaseName());

}  // namespace
