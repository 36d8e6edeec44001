// triangulate_pslg: output invariants on small planar graphs, and bad input reported as failure in
// this very process (Triangle itself would end it), plus the area text for the "a" switch.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <RAVLO/Triangulate.h>

using RAVLO::triangle_area_text;
using RAVLO::triangulate_pslg;

namespace {

const double PI = 3.14159265358979323846;

// Holds triangulate_pslg's flat output: points as x, y pairs, and triangles as triples of indices
// into those points.
struct Triangulation {
    std::vector<double> points;
    std::vector<int> triangles;

    int point_count() const { return static_cast<int>(points.size() / 2); }
    int triangle_count() const { return static_cast<int>(triangles.size() / 3); }
    double x(int i) const { return points[2 * i]; }
    double y(int i) const { return points[2 * i + 1]; }
    // Positive for a counter-clockwise triangle.
    double area(int t) const {
        const int a = triangles[3 * t], b = triangles[3 * t + 1], c = triangles[3 * t + 2];
        // Half the z component of (b - a) × (c - a). For (0,0), (1,0), (0,1) this is 0.5 * (1 * 1
        // - 0 * 0) = 0.5, positive because the order is counter-clockwise.
        return 0.5 * ((x(b) - x(a)) * (y(c) - y(a)) - (x(c) - x(a)) * (y(b) - y(a)));
    }
    double total_area() const {
        double s = 0.0;
        for (int t = 0; t < triangle_count(); ++t) s += area(t);
        return s;
    }
    // How many triangles use each undirected edge.
    std::map<std::pair<int, int>, int> edge_use() const {
        // Keys are (smaller, larger) index pairs, so a–b and b–a count as one edge. An interior
        // edge is used twice and a boundary edge once.
        std::map<std::pair<int, int>, int> use;
        for (int t = 0; t < triangle_count(); ++t)
            for (int k = 0; k < 3; ++k) {
                const int a = triangles[3 * t + k], b = triangles[3 * t + (k + 1) % 3];
                ++use[{std::min(a, b), std::max(a, b)}];
            }
        return use;
    }
};

Triangulation run(const std::vector<double>& points, const std::vector<int>& segments,
                  const std::vector<double>& holes, const std::string& switches) {
    Triangulation t;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions returning
    // void. After a failure, t returns whatever the outputs hold, and later checks report on it.
    EXPECT_TRUE(triangulate_pslg(points, segments, holes, switches.c_str(), t.points, t.triangles));
    return t;
}

// Pairs each point with the next and the last with the first. closed_loop(0, 4) gives {0,1, 1,2,
// 2,3, 3,0}.
std::vector<int> closed_loop(int first, int count) {
    std::vector<int> s;
    for (int i = 0; i < count; ++i) {
        s.push_back(first + i);
        s.push_back(first + (i + 1) % count);
    }
    return s;
}

// Input points first, in order and bit for bit; every index in range; every triangle counter-clockwise.
void expect_well_formed(const Triangulation& t, const std::vector<double>& input) {
    // This guard comes first, so the slice below never reads past the end of points.
    ASSERT_GE(t.points.size(), input.size());
    // Exact equality: input coordinates must be passed through bit for bit, not recomputed.
    EXPECT_EQ(std::vector<double>(t.points.begin(), t.points.begin() + input.size()), input);
    for (int i : t.triangles) {
        EXPECT_GE(i, 0);
        EXPECT_LT(i, t.point_count());
    }
    // A strictly positive area rejects both clockwise and degenerate triangles.
    for (int k = 0; k < t.triangle_count(); ++k) EXPECT_GT(t.area(k), 0.0) << "triangle " << k;
}

void expect_segments_are_edges(const Triangulation& t, const std::vector<int>& segments) {
    const auto use = t.edge_use();
    for (size_t s = 0; s < segments.size(); s += 2) {
        const std::pair<int, int> e = {std::min(segments[s], segments[s + 1]), std::max(segments[s], segments[s + 1])};
        // map::count is 0 or 1, so this only checks that the segment is some triangle's edge, not
        // how many triangles use it.
        EXPECT_EQ(use.count(e), 1u) << "segment " << e.first << "-" << e.second;
    }
}

const std::vector<double> UNIT_SQUARE = {0, 0, 1, 0, 1, 1, 0, 1};

}  // namespace

TEST(Triangulate, UnitSquareKeepsTheInputPointsFirst) {
    const std::vector<int> segments = closed_loop(0, 4);
    // With these switches the square needs no extra points: its 4 corners give 2 triangles of area
    // 0.5 each. Both are exact, which is why the tolerance is 1e-15.
    const Triangulation t = run(UNIT_SQUARE, segments, {}, "zpq30YQ");
    expect_well_formed(t, UNIT_SQUARE);
    EXPECT_EQ(t.point_count(), 4);
    EXPECT_EQ(t.triangle_count(), 2);
    EXPECT_NEAR(t.total_area(), 1.0, 1e-15);
    expect_segments_are_edges(t, segments);
}

TEST(Triangulate, HolePointRemovesTheInnerSquare) {
    std::vector<double> points = UNIT_SQUARE;
    // The inner square's corners become points 4 to 7, and closed_loop(4, 4) below joins them.
    for (double c : {0.25, 0.25, 0.75, 0.25, 0.75, 0.75, 0.25, 0.75}) points.push_back(c);
    std::vector<int> segments = closed_loop(0, 4);
    for (int i : closed_loop(4, 4)) segments.push_back(i);
    // The hole seed at the centre clears the region enclosed by the inner loop, leaving 1 - 0.25 =
    // 0.75.
    const Triangulation t = run(points, segments, {0.5, 0.5}, "zpq30YQ");
    expect_well_formed(t, points);
    EXPECT_NEAR(t.total_area(), 0.75, 1e-12);
    expect_segments_are_edges(t, segments);
    for (int k = 0; k < t.triangle_count(); ++k) {
        double cx = 0.0, cy = 0.0;
        for (int c = 0; c < 3; ++c) {
            cx += t.x(t.triangles[3 * k + c]) / 3.0;
            cy += t.y(t.triangles[3 * k + c]) / 3.0;
        }
        // A centroid strictly inside the inner square would mean a triangle was left in the hole.
        EXPECT_FALSE(cx > 0.25 && cx < 0.75 && cy > 0.25 && cy < 0.75) << "triangle " << k << " in the hole";
    }
}

// A seam's stitch gave these four points and, among its holes, one just below the hull's lowest edge
// but inside the bounding box: Triangle's search for it walked off the mesh and crashed the program.
TEST(Triangulate, HoleOutsideTheHullIsLeftOut) {
    const std::vector<double> points = {0.55683398246765137, 0.41190430521965027, 0.41047629714012146,
                                        0.57399636507034302, 0.44170135259628296, 0.62882047891616821,
                                        0.58570897579193115, 0.42525553703308105};
    const std::vector<int> segments = {0, 3, 3, 2, 2, 1, 1, 0};
    const std::vector<double> outside = {0.57606720924377441, 0.41283485293388367};
    // The run without holes is the reference: a hole point outside the hull must leave both the
    // points and the triangles exactly as in this run.
    const Triangulation plain = run(points, segments, {}, "zpq30YQ");
    const Triangulation with_hole = run(points, segments, outside, "zpq30YQ");
    expect_well_formed(with_hole, points);
    EXPECT_EQ(with_hole.points, plain.points);
    EXPECT_EQ(with_hole.triangles, plain.triangles);
    EXPECT_EQ(with_hole.triangle_count(), 2);
    // A hole inside the hull still counts beside it: it removes both triangles.
    std::vector<double> out_points;
    std::vector<int> out_triangles;
    // Both triangles are removed, and an empty result is reported as failure.
    EXPECT_FALSE(triangulate_pslg(points, segments, {outside[0], outside[1], 0.5, 0.51}, "zpq30YQ", out_points,
                                  out_triangles));
}

// The cage's case: a resampled boundary of edge length L and the bound 0.5 L^2, here below 1e-4,
// where a stream's default notation would write the bound with an exponent.
TEST(Triangulate, CircleWithAreaBoundRefinesInsideOnly) {
    const int n = 60;
    const double r = 0.0955, cx = 0.5, cy = 0.5;
    std::vector<double> points;
    for (int i = 0; i < n; ++i) {
        points.push_back(cx + r * std::cos(2.0 * PI * i / n));
        points.push_back(cy + r * std::sin(2.0 * PI * i / n));
    }
    const std::vector<int> segments = closed_loop(0, n);
    // L is the chord between neighbouring boundary points, 2 r sin(π / n). For r = 0.0955 and n =
    // 60, L ≈ 0.0100, so the bound 0.5 L² ≈ 5.0e-5.
    const double L = 2.0 * r * std::sin(PI / n);
    const float area = static_cast<float>(0.5 * L * L);
    ASSERT_LT(area, 1e-4f);
    const std::string text = triangle_area_text(area);
    // The text after "a" may hold only digits and a dot. The bad-input case
    // area_bound_with_exponent shows that an exponent is refused.
    ASSERT_EQ(text.find_first_not_of("0123456789."), std::string::npos) << text;

    const Triangulation t = run(points, segments, {}, "zpq30YQa" + text);
    expect_well_formed(t, points);
    // Area of the inscribed 60-gon, (n / 2) r² sin(2π / n) ≈ 0.0286. The mesh covers this polygon,
    // not the circle.
    const double polygon = 0.5 * n * r * r * std::sin(2.0 * PI / n);
    EXPECT_NEAR(t.total_area(), polygon, 1e-12);
    // If every triangle is at most area ≈ 5e-5 in size, covering 0.0286 takes more than about 570
    // of them.
    EXPECT_GT(t.triangle_count(), polygon / area);
    // The 1e-9 slack allows for the bound being rounded when it is written as six-digit text.
    for (int k = 0; k < t.triangle_count(); ++k) EXPECT_LE(t.area(k), area * (1.0 + 1e-9)) << "triangle " << k;
    // Every boundary segment is one triangle's edge, and no inserted point lies on the boundary.
    const auto use = t.edge_use();
    for (size_t s = 0; s < segments.size(); s += 2) {
        const std::pair<int, int> e = {std::min(segments[s], segments[s + 1]), std::max(segments[s], segments[s + 1])};
        // Exactly one user per segment: the segment stays an unsplit edge and lies on the
        // boundary.
        EXPECT_EQ(use.count(e) ? use.at(e) : 0, 1) << "segment " << e.first << "-" << e.second;
    }
    // The apothem is the distance from the centre to each chord's midpoint. A point inserted on a
    // boundary segment would lie at least that far out, so strictly less means strictly inside.
    const double apothem = r * std::cos(PI / n);
    for (int i = n; i < t.point_count(); ++i)
        EXPECT_LT(std::hypot(t.x(i) - cx, t.y(i) - cy), apothem * (1.0 - 1e-6)) << "point " << i;
}

// The last segment ends at a copy of point 0: Triangle on its own would keep either copy and, for a
// segment at the dropped one, read a vertex record it never filled. With the area bound Triangle
// inserts the centre, which must come after all six input points.
TEST(Triangulate, RepeatedPointsLeaveTheLaterCopiesUnused) {
    std::vector<double> points = UNIT_SQUARE;
    // Point 4 repeats point 0 at (0,0), and point 5 repeats point 2 at (1,1).
    for (double c : {0.0, 0.0, 1.0, 1.0}) points.push_back(c);
    // Segment 1–5 ends at the copy of point 2 and segment 3–4 at the copy of point 0. After
    // merging, the edges checked below use only indices 0 to 3.
    const std::vector<int> segments = {0, 1, 1, 5, 2, 3, 3, 4};
    // Expected output counts: 6 means the six input points are passed through and nothing is
    // added. 7 means the area bound 0.045 adds one point after them.
    const std::vector<std::pair<const char*, int>> runs = {{"zpq30YQ", 6}, {"zpq30YQa0.045", 7}};
    for (const auto& [switches, pointCount] : runs) {
        SCOPED_TRACE(switches);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        const Triangulation t = run(points, segments, {}, switches);
        // Neither run may print anything, on either stream.
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        expect_well_formed(t, points);
        EXPECT_NEAR(t.total_area(), 1.0, 1e-15);
        // The later copies, indices 4 and 5, must not appear in any triangle.
        EXPECT_THAT(t.triangles, ::testing::Not(::testing::Contains(4)));
        EXPECT_THAT(t.triangles, ::testing::Not(::testing::Contains(5)));
        expect_segments_are_edges(t, {0, 1, 1, 2, 2, 3, 3, 0});
        ASSERT_EQ(t.point_count(), pointCount);
        if (pointCount == 7) {
            EXPECT_DOUBLE_EQ(t.x(6), 0.5);
            EXPECT_DOUBLE_EQ(t.y(6), 0.5);
            EXPECT_THAT(t.triangles, ::testing::Contains(6));
        }
    }
}

// Inputs on which Triangle exits, crashes, hangs or silently drops a constraint.
struct BadInput {
    // Names the gtest case through the generator in INSTANTIATE_TEST_SUITE_P, so it must be a
    // valid identifier.
    const char* name;
    std::vector<double> points;
    std::vector<int> segments;
    std::vector<double> holes;
    const char* switches;
};

std::ostream& operator<<(std::ostream& os, const BadInput& c) { return os << c.name; }

class TriangulateBadInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(TriangulateBadInput, ReportsFailureAndReturnsNothing) {
    const BadInput& c = GetParam();
    // The outputs start filled with junk, so the test can see that failure clears them instead of
    // leaving them untouched.
    std::vector<double> outPoints = {9.0, 9.0};
    std::vector<int> outTriangles = {9, 9, 9};
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const bool ok = triangulate_pslg(c.points, c.segments, c.holes, c.switches, outPoints, outTriangles);
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(ok);
    EXPECT_TRUE(outPoints.empty());
    EXPECT_TRUE(outTriangles.empty());
    EXPECT_EQ(out, "");
    // Every failure is reported on stderr with this prefix, and nothing goes to stdout.
    EXPECT_THAT(err, ::testing::StartsWith("triangulate_pslg: "));
}

const double NaN = std::nan("");
// HUGE_VAL is positive infinity for double.
const double INF = HUGE_VAL;
// The same four segments that closed_loop(0, 4) produces.
const std::vector<int> SQUARE_LOOP = {0, 1, 1, 2, 2, 3, 3, 0};

// Uses each case's name as the test name, so failures read, for example,
// Cases/TriangulateBadInput.nan_hole.
INSTANTIATE_TEST_SUITE_P(
    Cases, TriangulateBadInput,
    ::testing::Values(
        BadInput{"no_points", {}, {}, {}, "zpq30YQ"},
        BadInput{"two_points", {0, 0, 1, 0}, {0, 1}, {}, "zpq30YQ"},
        BadInput{"odd_point_list", {0, 0, 1, 0, 1, 1, 0}, {}, {}, "zpq30YQ"},
        BadInput{"odd_segment_list", UNIT_SQUARE, {0, 1, 1}, {}, "zpq30YQ"},
        BadInput{"odd_hole_list", UNIT_SQUARE, SQUARE_LOOP, {0.5}, "zpq30YQ"},
        BadInput{"all_points_equal", {1, 1, 1, 1, 1, 1}, {0, 1, 1, 2, 2, 0}, {}, "zpq30YQ"},
        BadInput{"two_distinct_points", {0, 0, 0, 0, 1, 0, 1, 0}, {0, 2}, {}, "zpq30YQ"},
        BadInput{"collinear_points", {0, 0, 1, 0, 2, 0}, {0, 1, 1, 2, 2, 0}, {}, "zpq30YQ"},
        BadInput{"nan_coordinate", {0, 0, 1, 0, 1, 1, NaN, 1}, SQUARE_LOOP, {}, "zpq30YQ"},
        BadInput{"infinite_coordinate", {0, 0, 1, 0, 1, 1, INF, 1}, SQUARE_LOOP, {}, "zpq30YQ"},
        BadInput{"nan_hole", UNIT_SQUARE, SQUARE_LOOP, {NaN, 0.5}, "zpq30YQ"},
        BadInput{"segment_index_past_the_end", UNIT_SQUARE, {0, 1, 1, 2, 2, 3, 3, 4}, {}, "zpq30YQ"},
        BadInput{"extra_segment_past_the_end", UNIT_SQUARE, {0, 1, 1, 2, 2, 3, 3, 0, 0, 7}, {}, "zpq30YQ"},
        BadInput{"negative_segment_index", UNIT_SQUARE, {0, 1, 1, 2, 2, 3, 3, -1}, {}, "zpq30YQ"},
        BadInput{"index_zero_when_one_based", UNIT_SQUARE, SQUARE_LOOP, {}, "pq30YQ"},
        BadInput{"no_switches", UNIT_SQUARE, SQUARE_LOOP, {}, nullptr},
        BadInput{"zero_area_bound", UNIT_SQUARE, SQUARE_LOOP, {}, "zpq30YQa0"},
        BadInput{"area_bound_without_digits", UNIT_SQUARE, SQUARE_LOOP, {}, "zpq30YQa."},
        BadInput{"area_bound_with_exponent", UNIT_SQUARE, SQUARE_LOOP, {}, "zpq30YQa5e-05"},
        BadInput{"refine_switch", UNIT_SQUARE, SQUARE_LOOP, {}, "zrpq30YQ"},
        BadInput{"voronoi_switch", UNIT_SQUARE, SQUARE_LOOP, {}, "zvpq30YQ"},
        BadInput{"no_triangle_output", UNIT_SQUARE, SQUARE_LOOP, {}, "zpq30YQE"}),
    [](const ::testing::TestParamInfo<BadInput>& i) { return std::string(i.param.name); });

struct AreaText {
    double area;
    const char* text;
};

// gtest prints a parameter case by its area alone.
std::ostream& operator<<(std::ostream& os, const AreaText& c) { return os << c.area; }

class TriangleAreaText : public ::testing::TestWithParam<AreaText> {};

TEST_P(TriangleAreaText, IsFixedNotationWithSixSignificantDigits) {
    EXPECT_EQ(triangle_area_text(GetParam().area), GetParam().text);
}

// Worked values at six significant digits: 12345678 becomes 12345700, and one third of 1e-7
// becomes 0.0000000333333. The float 0.045f is not exact, yet it prints as 0.045. Zero, negative,
// NaN and infinite areas all give "0".
INSTANTIATE_TEST_SUITE_P(Values, TriangleAreaText,
                         ::testing::Values(AreaText{0.045f, "0.045"}, AreaText{0.125, "0.125"},
                                           AreaText{0.03125, "0.03125"}, AreaText{5e-05, "0.00005"},
                                           AreaText{0.5f * 0.01f * 0.01f, "0.00005"},
                                           AreaText{1.0 / 3.0 * 1e-7, "0.0000000333333"}, AreaText{2.0, "2"},
                                           AreaText{12345678.0, "12345700"}, AreaText{0.0, "0"},
                                           AreaText{-1.0, "0"}, AreaText{NaN, "0"}, AreaText{INF, "0"}));

TEST(TriangleAreaText, ReadsBackAsTheSameAreaAcrossScales) {
    // Steps of 0.37 in the exponent from -12 to 6 give 49 areas spread over eighteen decades. Six
    // significant digits keep the relative error within the 1e-5 checked below.
    for (double e = -12.0; e <= 6.0; e += 0.37) {
        const double area = 1.2345678 * std::pow(10.0, e);
        const std::string text = triangle_area_text(area);
        SCOPED_TRACE(text);
        EXPECT_EQ(text.find_first_not_of("0123456789."), std::string::npos);
        EXPECT_NEAR(std::strtod(text.c_str(), nullptr) / area, 1.0, 1e-5);
    }
}
