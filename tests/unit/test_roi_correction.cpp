// The CPU part of the region-of-interest correction on a 10 x 10 grid patch whose left half is
// painted (the paint boundary runs through the quads of column 4): which reversed regions are filled,
// with which colour, and that the search leaves no mark behind.

#include "CaseName.h"
#include "PaintFixture.h"

#include "paint/RoiCorrection.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace paint_fixture;
typedef MeshSrc::FaceHandle FH;
typedef std::pair<int, int> Cell;

namespace {

const int CELLS = 10;

// The two faces of quad (i, j) (fill_grid's numbering, no holes).
std::vector<int> faces_of(const std::set<Cell>& quads) {
    std::vector<int> f;
    for (const Cell& c : quads) {
        f.push_back(2 * (c.second * CELLS + c.first));
        f.push_back(2 * (c.second * CELLS + c.first) + 1);
    }
    return f;
}

Region left_half() {
    return [](const V2& uv) { return uv[0] < 0.5f; };
}

struct RoiCase {
    std::string name;
    std::set<Cell> reversed;
    std::set<Cell> outside;  // quads not in the patch
    Region painted;
    PaintStroke stroke;
    std::set<Cell> filled;
};

void PrintTo(const RoiCase& c, std::ostream* os) { *os << c.name; }

class RoiCorrectionCases : public ::testing::TestWithParam<RoiCase> {};

TEST_P(RoiCorrectionCases, FillExactlyTheReversedRegionsThePaintBoundaryCuts) {
    const RoiCase& c = GetParam();
    Grid g;
    g.cells = CELLS;
    g.outside = [&](int i, int j) { return c.outside.count({i, j}) > 0; };
    MeshSrc src;
    make_source(src, g);
    for (int f : faces_of(c.reversed)) src.data(FH(f)).reversed_ = true;
    const RAVLO::TextureObject3f paint = paint_texture(64, c.painted);

    // The same answer on a second run: the first left no mark that blocks a later flood.
    for (int run = 0; run < 2; ++run) {
        const RoiCorrection r = find_roi_correction(src, paint, c.stroke);
        std::vector<int> expected;
        for (int f : src.patch_.faces_)
            for (int e : faces_of(c.filled))
                if (e == f) expected.push_back(f);
        EXPECT_EQ(r.faces_, expected) << "run " << run;
        EXPECT_EQ(r.colour_, c.stroke == PaintStroke::paint ? paint_colour : erase_colour);
        for (auto f : src.faces()) EXPECT_FALSE(src.data(f).visited_) << "face " << f.idx() << ", run " << run;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Regions, RoiCorrectionCases,
    ::testing::Values(
        RoiCase{"no_reversed_face", {}, {}, left_half(), PaintStroke::paint, {}},
        RoiCase{"cut_region_filled_whole", {{4, 4}, {4, 5}}, {}, left_half(), PaintStroke::paint, {{4, 4}, {4, 5}}},
        RoiCase{"uncut_region_alone_left", {{1, 5}}, {}, left_half(), PaintStroke::paint, {}},
        RoiCase{"painted_faces_joined_to_a_seed", {{2, 4}, {3, 4}, {4, 4}}, {}, left_half(), PaintStroke::erase,
                {{2, 4}, {3, 4}, {4, 4}}},
        RoiCase{"many_seeds_one_region", {{4, 4}, {4, 5}, {4, 6}, {8, 8}}, {}, left_half(), PaintStroke::paint,
                {{4, 4}, {4, 5}, {4, 6}}},
        // All painted: only the unpainted boundary ring cuts the quad at the rim, as the loops see it.
        RoiCase{"rim_cut_by_the_boundary_ring", {{0, 5}, {5, 5}}, {}, everywhere(), PaintStroke::paint, {{0, 5}}},
        // The region continues through reversed faces outside the patch; only patch faces are filled.
        RoiCase{"through_faces_outside_the_patch",
                {{4, 5}, {5, 5}, {6, 5}, {7, 5}, {8, 5}},
                {{7, 3}, {7, 4}, {7, 5}, {7, 6}},
                left_half(),
                PaintStroke::erase,
                {{4, 5}, {5, 5}, {6, 5}, {8, 5}}}),
    CaseName());

TEST(RoiCorrection, WithNoStrokePendingTouchesNothing) {
    MeshSrc src;
    make_source(src, Grid());
    for (auto f : src.faces()) src.data(f).reversed_ = true;
    for (auto v : src.vertices()) src.data(v).paint_value_ = 7.0f;
    const RoiCorrection r = find_roi_correction(src, paint_texture(64, left_half()), PaintStroke::none);
    EXPECT_TRUE(r.faces_.empty());
    for (auto v : src.vertices()) EXPECT_EQ(src.data(v).paint_value_, 7.0f);
}

}  // namespace
