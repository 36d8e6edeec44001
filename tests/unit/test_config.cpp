// config.xml: what is read, and whether the file is left alone or rewritten.
#include <cstdio>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "app/Config.h"

namespace {

// The exact text a rewrite with the defaults must produce: rewritten files are compared to it byte
// for byte, so its attribute order, spacing and trailing newline all matter, and each value
// matches the initialiser of the same field in Settings.
const char* const DEFAULTS_XML =
    "<config window_width=\"1600\" window_height=\"800\" expmap_knn=\"6\" paramspace_rez=\"256\" "
    "face_reversed_threshold=\"0.2\" face_reversed_grow_iter=\"3\" cage_2d_edge_length_average=\"0.3\" "
    "vcycle_num_smoothing=\"5\" vcycle_num_cycle=\"1\" post_smoothing_iter=\"2\" "
    "font_filename=\"Bell_Gothic_Black_BT.ttf\" />\n";

// A complete file with one attribute's text replaced (or removed when value is null).
std::string complete_with(const std::string& key, const char* value) {
    // Finds the attribute by its leading space, name, equals sign and opening quote, so only a
    // whole key matches. The key must appear in DEFAULTS_XML. For window_width, at is 7 (just
    // after "<config") and the head is 15 characters, so the value starts at 22 and the closing
    // quote is at 26. Replacing 26-7-15 = 4 characters swaps out "1600"; erasing 26+1-7 = 20
    // characters drops the whole attribute together with its leading space.
    std::string xml = DEFAULTS_XML;
    const std::string head = " " + key + "=\"";
    std::size_t at = xml.find(head);
    std::size_t end = xml.find('"', at + head.size());
    if (value)
        xml.replace(at + head.size(), end - at - head.size(), value);
    else
        xml.erase(at, end + 1 - at);
    return xml;
}

// Mirrors the static Config members the tests check. Its initialisers equal the DEFAULTS_XML
// values, so a case lists only what it changes.
struct Settings {
    int window_width = 1600, window_height = 800, expmap_knn = 6, paramspace_rez = 256;
    float face_reversed_threshold = 0.2f;
    int face_reversed_grow_iter = 3;
    float cage_2d_edge_length_average = 0.3f;
    int vcycle_num_smoothing = 5, vcycle_num_cycle = 1, post_smoothing_iter = 2;
    std::string font_filename = "Bell_Gothic_Black_BT.ttf";

    // Snapshots Config's statics as they stand, which is only meaningful after a Config has been
    // constructed and has read the file.
    static Settings current() {
        Settings s;
        s.window_width = Config::window_width;
        s.window_height = Config::window_height;
        s.expmap_knn = Config::expmap_knn;
        s.paramspace_rez = Config::paramspace_rez;
        s.face_reversed_threshold = Config::face_reversed_threshold;
        s.face_reversed_grow_iter = Config::face_reversed_grow_iter;
        s.cage_2d_edge_length_average = Config::cage_2d_edge_length_average;
        s.vcycle_num_smoothing = Config::vcycle_num_smoothing;
        s.vcycle_num_cycle = Config::vcycle_num_cycle;
        s.post_smoothing_iter = Config::post_smoothing_iter;
        s.font_filename = Config::font_filename;
        return s;
    }
    // Floats are compared exactly, so each case writes its expected float as the same literal that
    // its file text holds, for example 0.25f for "0.25xyz".
    bool operator==(const Settings& o) const {
        return window_width == o.window_width && window_height == o.window_height &&
               expmap_knn == o.expmap_knn && paramspace_rez == o.paramspace_rez &&
               face_reversed_threshold == o.face_reversed_threshold &&
               face_reversed_grow_iter == o.face_reversed_grow_iter &&
               cage_2d_edge_length_average == o.cage_2d_edge_length_average &&
               vcycle_num_smoothing == o.vcycle_num_smoothing && vcycle_num_cycle == o.vcycle_num_cycle &&
               post_smoothing_iter == o.post_smoothing_iter && font_filename == o.font_filename;
    }
};

// Googletest finds this by argument-dependent lookup to print Settings in failure messages. The
// font name is quoted so that an empty name stays visible.
void PrintTo(const Settings& s, std::ostream* os) {
    *os << s.window_width << " " << s.window_height << " " << s.expmap_knn << " " << s.paramspace_rez << " "
        << s.face_reversed_threshold << " " << s.face_reversed_grow_iter << " " << s.cage_2d_edge_length_average
        << " " << s.vcycle_num_smoothing << " " << s.vcycle_num_cycle << " " << s.post_smoothing_iter << " '"
        << s.font_filename << "'";
}

struct ConfigCase {
    const char* name;
    // When false, no config.xml is written before Config is constructed.
    bool file_present;
    std::string content;
    void (*expect)(Settings&);  // changes from the defaults
    // Whether the file must differ from content afterwards; when false, the file must be left
    // exactly as written.
    bool rewritten;
    std::string after;  // file content after a rewrite (empty: the defaults)
};

// The expectation for cases where every value stays at its default.
void same(Settings&) {}

// The insertions at offset 7 put an attribute right after "<config", ahead of all the others. A
// rejected or missing value leaves that default in memory and rewrites the file with DEFAULTS_XML,
// while a value that is accepted or rounded keeps or rewrites the file as each row states.
const ConfigCase CASES[] = {
    {"NoFile", false, "", same, true, ""},
    {"CompleteFileUntouched", true, DEFAULTS_XML, same, false, ""},
    {"OnlyWidth", true, "<config window_width=\"1200\"/>", [](Settings& s) { s.window_width = 1200; }, true,
     complete_with("window_width", "1200")},
    {"TrailingLettersAccepted", true, complete_with("paramspace_rez", "512abc"),
     [](Settings& s) { s.paramspace_rez = 512; }, false, ""},
    {"LeadingSpaceAccepted", true, complete_with("expmap_knn", " 12"), [](Settings& s) { s.expmap_knn = 12; },
     false, ""},
    {"WordForNumber", true, complete_with("expmap_knn", "six"), same, true, ""},
    {"EmptyNumber", true, complete_with("vcycle_num_cycle", ""), same, true, ""},
    {"FloatWithTrailingText", true, complete_with("cage_2d_edge_length_average", "0.25xyz"),
     [](Settings& s) { s.cage_2d_edge_length_average = 0.25f; }, false, ""},
    {"ExtraAttributeIgnoredAndKept", true,
     std::string(DEFAULTS_XML).replace(7, 0, " colour=\"blue\""), same, false, ""},
    {"NestedConfigNotFound", true, "<outer><config window_width=\"1200\"/></outer>", same, true, ""},
    {"NotWellFormed", true, "<config window_width=\"1200\"", same, true, ""},
    {"BinaryGarbage", true, std::string("\x01\xff\xfe<<\0zz", 8), same, true, ""},
    {"MissingFont", true, complete_with("font_filename", nullptr), same, true, ""},
    {"EmptyFontCountsAsPresent", true, complete_with("font_filename", ""),
     [](Settings& s) { s.font_filename = ""; }, false, ""},
    {"KeysAreCaseSensitive", true, complete_with("window_width", nullptr).replace(7, 0, " WINDOW_WIDTH=\"900\""),
     same, true, ""},
    // Values later steps cannot use count as unparsable: the default stands and the file is rewritten.
    {"ZeroWidth", true, complete_with("window_width", "0"), same, true, ""},
    {"NegativeHeight", true, complete_with("window_height", "-800"), same, true, ""},
    {"ZeroResolution", true, complete_with("paramspace_rez", "0"), same, true, ""},
    // Below 32 the smallest brush can paint nothing: Enter then committed nothing after "succeed!".
    {"ResolutionBelowTheSmallest", true, complete_with("paramspace_rez", "2"), same, true, ""},
    {"ResolutionJustBelowTheSmallest", true, complete_with("paramspace_rez", "31"), same, true, ""},
    {"HugeResolution", true, complete_with("paramspace_rez", "100000"), same, true, ""},
    // A side the solver cannot halve exactly down to 2 or 3 becomes the nearest one it can.
    {"ResolutionRoundedToAnExactSide", true, complete_with("paramspace_rez", "100"),
     [](Settings& s) { s.paramspace_rez = 96; }, true, complete_with("paramspace_rez", "96")},
    {"ThreeTimesAPowerOfTwoKept", true, complete_with("paramspace_rez", "192"),
     [](Settings& s) { s.paramspace_rez = 192; }, false, ""},
    {"ZeroNeighbours", true, complete_with("expmap_knn", "0"), same, true, ""},
    {"NegativeSmoothing", true, complete_with("vcycle_num_smoothing", "-1"), same, true, ""},
    {"ExplodingCycles", true, complete_with("vcycle_num_cycle", "50"), same, true, ""},
    {"NegativePostSmoothing", true, complete_with("post_smoothing_iter", "-3"), same, true, ""},
    {"ZeroEdgeLength", true, complete_with("cage_2d_edge_length_average", "0"), same, true, ""},
    {"NaNThreshold", true, complete_with("face_reversed_threshold", "nan"), same, true, ""},
    {"InfiniteThreshold", true, complete_with("face_reversed_threshold", "inf"), same, true, ""},
    // Finite as a double, infinite as the float it is stored in.
    {"ThresholdBeyondFloat", true, complete_with("face_reversed_threshold", "1e39"), same, true, ""},
    {"NegativeThresholdBeyondFloat", true, complete_with("face_reversed_threshold", "-1e39"), same, true, ""},
    {"LargestFloatThreshold", true, complete_with("face_reversed_threshold", "-3.4e38"),
     [](Settings& s) { s.face_reversed_threshold = -3.4e38f; }, false, ""},
    {"OverflowingInt", true, complete_with("window_width", "99999999999"), same, true, ""},
    {"SmallestAcceptedValues", true,
     "<config window_width=\"64\" window_height=\"64\" expmap_knn=\"1\" paramspace_rez=\"32\" "
     "face_reversed_threshold=\"-1\" face_reversed_grow_iter=\"0\" cage_2d_edge_length_average=\"0.02\" "
     "vcycle_num_smoothing=\"0\" vcycle_num_cycle=\"0\" post_smoothing_iter=\"0\" font_filename=\"f.ttf\" />\n",
     [](Settings& s) {
         // The lower bounds this case expects Config to accept. For example, 32 is the smallest
         // paramspace_rez kept, since 31 is rejected above.
         s.window_width = s.window_height = 64;
         s.expmap_knn = 1;
         s.paramspace_rez = 32;
         s.face_reversed_threshold = -1.f;
         s.face_reversed_grow_iter = 0;
         s.cage_2d_edge_length_average = 0.02f;
         s.vcycle_num_smoothing = s.vcycle_num_cycle = s.post_smoothing_iter = 0;
         s.font_filename = "f.ttf";
     },
     false, ""},
};

class ConfigFile : public ::testing::TestWithParam<ConfigCase> {};

// Each case runs in its own TempDir. The file is written before Config is constructed, because
// construction is what reads it and rewrites it.
TEST_P(ConfigFile, ReadsAndRewritesByTheRules) {
    const ConfigCase& c = GetParam();
    TempDir dir;
    if (c.file_present) write_file("config.xml", c.content);

    Config config;

    // Start from the defaults and apply only the case's changes.
    Settings expected;
    c.expect(expected);
    EXPECT_EQ(Settings::current(), expected);
    // These two weights are never in the file, so every case expects them to stay at 1.0.
    EXPECT_EQ(Config::original_constraint_weight, 1.0);
    EXPECT_EQ(Config::deformed_constraint_weight, 1.0);
    // An empty after means the rewrite restores DEFAULTS_XML. Otherwise the file must be
    // byte-identical to what was written, so an unknown attribute such as colour survives.
    if (c.rewritten)
        EXPECT_EQ(read_file("config.xml"), c.after.empty() ? DEFAULTS_XML : c.after);
    else
        EXPECT_EQ(read_file("config.xml"), c.content);
}

// Each case's name becomes its test name, so names must be unique and contain only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ConfigFile, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<ConfigCase>& p) { return p.param.name; });

// The result is the nearer of the powers of two and the values three times a power of two around
// the input, and ties go up. For example, 40 lies 8 from 32 and 8 from 48 and gives 48; 111 lies
// 15 from 96 and 17 from 128 and gives 96; 2559 lies 511 from 2048 and 513 from 3072 and gives
// 2048.
TEST(ConfigExactSide, IsTheNearestPowerOfTwoOrThreeTimesOne) {
    const int cases[][2] = {{32, 32},   {39, 32},   {40, 48},   {47, 48},     {80, 96},   {100, 96},
                            {112, 128}, {111, 96},  {256, 256}, {300, 256},   {320, 384}, {4000, 4096},
                            {4096, 4096}, {3072, 3072}, {2600, 3072}, {2559, 2048}};
    // Streaming the input makes a failure show which case failed.
    for (const auto& c : cases) EXPECT_EQ(Config::exact_paramspace_rez(c[0]), c[1]) << c[0];
}

// The file is created and then removed so the name is free for a directory of the same name.
TEST(ConfigFileWrite, UnwritableDirectoryIsIgnored) {
    TempDir dir;
    write_file("config.xml", "");
    // A directory in place of the file cannot be replaced: the values stay in memory all the same.
    std::remove("config.xml");
    // If mkdir failed, the test would silently become the NoFile case, so it stops here instead.
    ASSERT_EQ(0, mkdir("config.xml", 0755));
    Config config;
    // With nothing readable, the defaults are still loaded.
    EXPECT_EQ(Config::window_width, 1600);
    // save reports that it could not write by returning false, and the constructor before it still
    // completed.
    EXPECT_FALSE(Config::save());
}

}  // namespace
