// Polyline length and arc-length resampling: exact small cases, a circle and a square against their
// analytic arc-length parameterisation, degenerate chains, and the preconditions.

#include <RAVLO/Polyline.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace RAVLO;

namespace {

const double PI = 3.14159265358979323846;

// Plane coordinates (x, y) as a point of P: as they are in 2-D, on a tilted plane through the origin
// in 3-D (orthonormal embedding, so lengths are kept).
template <typename P>
P embed(double x, double y);
template <>
Vector2f embed<Vector2f>(double x, double y) { return Vector2f(float(x), float(y)); }
template <>
Vector2d embed<Vector2d>(double x, double y) { return Vector2d(x, y); }
template <>
Vector3f embed<Vector3f>(double x, double y) { return Vector3f(float(x), float(0.6 * y), float(0.8 * y)); }
template <>
Vector3d embed<Vector3d>(double x, double y) { return Vector3d(x, 0.6 * y, 0.8 * y); }

template <typename P>
Polyline<P> make(const std::vector<std::pair<double, double>>& xy, bool closed) {
    Polyline<P> p;
    for (const auto& q : xy) p.points_.push_back(embed<P>(q.first, q.second));
    p.closed_ = closed;
    return p;
}

template <typename P>
double distance(const P& a, const P& b) {
    return double(length(a - b));
}

// Float instances accumulate in float.
template <typename P>
double tolerance() {
    return sizeof(typename P::value_type) == 4 ? 2e-5 : 1e-11;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Small cases with exact answers (Vector2f, as the cage domain uses it)

struct ResampleCase {
    std::string name;
    std::vector<std::pair<double, double>> in;
    bool closed;
    unsigned n;
    std::vector<std::pair<double, double>> want;
};

void PrintTo(const ResampleCase& c, std::ostream* os) { *os << c.name; }

class ResampleCaseTest : public testing::TestWithParam<ResampleCase> {};

TEST_P(ResampleCaseTest, GivesEvenlySpacedPoints) {
    const ResampleCase& c = GetParam();
    Polyline<Vector2f> p = make<Vector2f>(c.in, c.closed);
    const Vector2f first = p.points_.front(), last = p.points_.back();
    p.resample(c.n);
    EXPECT_EQ(p.closed_, c.closed);
    ASSERT_EQ(p.points_.size(), c.want.size());
    for (std::size_t k = 0; k < c.want.size(); ++k) {
        EXPECT_NEAR(p.points_[k][0], c.want[k].first, 1e-6) << "point " << k;
        EXPECT_NEAR(p.points_[k][1], c.want[k].second, 1e-6) << "point " << k;
    }
    EXPECT_EQ(p.points_.front(), first);
    if (!c.closed) {
        EXPECT_EQ(p.points_.back(), last);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Polyline, ResampleCaseTest,
    testing::Values(
        ResampleCase{"open_corner", {{0, 0}, {3, 0}, {3, 4}}, false, 3, {{0, 0}, {3, 0.5}, {3, 4}}},
        ResampleCase{"open_corner_to_two", {{0, 0}, {3, 0}, {3, 4}}, false, 2, {{0, 0}, {3, 4}}},
        ResampleCase{"closed_square_midpoints",
                     {{0, 0}, {1, 0}, {1, 1}, {0, 1}},
                     true,
                     8,
                     {{0, 0}, {0.5, 0}, {1, 0}, {1, 0.5}, {1, 1}, {0.5, 1}, {0, 1}, {0, 0.5}}},
        ResampleCase{"closed_two_points", {{0, 0}, {2, 1}}, true, 2, {{0, 0}, {2, 1}}},
        ResampleCase{"closed_two_points_to_four", {{0, 0}, {2, 0}}, true, 4, {{0, 0}, {1, 0}, {2, 0}, {1, 0}}},
        ResampleCase{"open_square_corners",
                     {{0, 0}, {1, 0}, {1, 1}, {0, 1}},
                     false,
                     4,
                     {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
        ResampleCase{"open_segment_quarters", {{-1, 2}, {3, 2}}, false, 5, {{-1, 2}, {0, 2}, {1, 2}, {2, 2}, {3, 2}}},
        // Resampling to the own count moves the points to even spacing along the same path.
        ResampleCase{"open_uneven_own_count",
                     {{0, 0}, {0.1, 0}, {0.5, 0}, {2, 0}, {3, 0}},
                     false,
                     5,
                     {{0, 0}, {0.75, 0}, {1.5, 0}, {2.25, 0}, {3, 0}}},
        ResampleCase{"closed_uneven_own_count",
                     {{0, 0}, {0.2, 0}, {1, 0}, {1, 0.9}, {1, 1}, {0, 1}},
                     true,
                     6,
                     {{0, 0}, {2.0 / 3, 0}, {1, 1.0 / 3}, {1, 1}, {1.0 / 3, 1}, {0, 2.0 / 3}}},
        // Zero-length segments inside the chain, and a closing segment of zero length.
        ResampleCase{"open_repeated_points",
                     {{0, 0}, {0, 0}, {1, 0}, {1, 0}, {2, 0}, {2, 0}},
                     false,
                     5,
                     {{0, 0}, {0.5, 0}, {1, 0}, {1.5, 0}, {2, 0}}},
        ResampleCase{"closed_first_repeated_at_end",
                     {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}},
                     true,
                     4,
                     {{0, 0}, {1, 0}, {1, 1}, {0, 1}}}),
    [](const testing::TestParamInfo<ResampleCase>& param_info) { return param_info.param.name; });

TEST(Polyline, LengthSumsTheSegments) {
    EXPECT_EQ(make<Vector2f>({{0, 0}, {3, 0}, {0, 4}}, true).length(), 12.0f);
    EXPECT_EQ(make<Vector2f>({{0, 0}, {3, 0}, {0, 4}}, false).length(), 8.0f);
    EXPECT_EQ(make<Vector3f>({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true).length(), 4.0f);
    EXPECT_EQ(make<Vector2d>({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, false).length(), 3.0);
    EXPECT_EQ(Polyline<Vector2f>().length(), 0.0f);
    EXPECT_EQ(make<Vector3f>({}, true).length(), 0.0f);
    EXPECT_EQ(make<Vector3f>({{5, 5}}, true).length(), 0.0f);
    EXPECT_EQ(make<Vector2f>({{5, 5}}, false).length(), 0.0f);
    EXPECT_FALSE(Polyline<Vector3f>().closed_);
}

// ---------------------------------------------------------------------------------------------
// Circle and square over every point type, against the analytic arc-length position

template <typename P>
class PolylineShapes : public testing::Test {};
typedef testing::Types<Vector2f, Vector3f, Vector2d, Vector3d> PointTypes;
TYPED_TEST_SUITE(PolylineShapes, PointTypes);

namespace {

// The regular 720-gon of radius 2 around (1, -1), a stand-in for a circle, and the point at arc
// length s along it, computed in double.
const int CIRCLE_SIDES = 720;
const double RADIUS = 2.0;
const double CHORD = 2 * RADIUS * std::sin(PI / CIRCLE_SIDES);

std::pair<double, double> circle_vertex(int j) {
    const double a = 2 * PI * j / CIRCLE_SIDES;
    return {1 + RADIUS * std::cos(a), -1 + RADIUS * std::sin(a)};
}

std::pair<double, double> circle_at(double s) {
    const int j = std::min(int(s / CHORD), CIRCLE_SIDES - 1);
    const double t = s / CHORD - j;
    const auto a = circle_vertex(j), b = circle_vertex(j + 1);
    return {a.first * (1 - t) + b.first * t, a.second * (1 - t) + b.second * t};
}

// The square of side 2 with corner (-1, -1), counter-clockwise, and its point at arc length s.
std::pair<double, double> square_at(double s) {
    if (s <= 2) return {-1 + s, -1};
    if (s <= 4) return {1, -1 + (s - 2)};
    if (s <= 6) return {1 - (s - 4), 1};
    return {-1, 1 - (s - 6)};
}

}  // namespace

TYPED_TEST(PolylineShapes, ClosedCircleIsSampledEvenlyByArcLength) {
    typedef TypeParam P;
    std::vector<std::pair<double, double>> xy;
    for (int j = 0; j < CIRCLE_SIDES; ++j) xy.push_back(circle_vertex(j));
    const Polyline<P> circle = make<P>(xy, true);
    const double total = CIRCLE_SIDES * CHORD;
    EXPECT_NEAR(circle.length(), total, 1e3 * tolerance<P>());
    EXPECT_NEAR(total, 2 * PI * RADIUS, 1e-4);

    for (unsigned n : {2u, 3u, 16u, 100u, 719u, 720u, 2000u}) {
        Polyline<P> p = circle;
        p.resample(n);
        ASSERT_EQ(p.points_.size(), n);
        EXPECT_TRUE(p.closed_);
        EXPECT_EQ(p.points_[0], circle.points_[0]);
        double worst = 0;
        for (unsigned k = 0; k < n; ++k) {
            const auto want = circle_at(total * k / n);
            worst = std::max(worst, distance(p.points_[k], embed<P>(want.first, want.second)));
            // On the circle up to the polygon's sagitta.
            const double r = distance(p.points_[k], embed<P>(1, -1));
            EXPECT_LE(r, RADIUS + 1e3 * tolerance<P>());
            EXPECT_GE(r, RADIUS * std::cos(PI / CIRCLE_SIDES) - 1e3 * tolerance<P>());
        }
        EXPECT_LT(worst, (n > 100 ? 50 : 10) * tolerance<P>()) << n << " points";
        // The closing step is as long as the others.
        const auto last = circle_at(total * (n - 1) / n);
        EXPECT_LT(distance(p.points_.back(), embed<P>(last.first, last.second)), 50 * tolerance<P>());
    }
}

TYPED_TEST(PolylineShapes, SquareOpenAndClosedHitsTheArcLengthPositions) {
    typedef TypeParam P;
    const std::vector<std::pair<double, double>> corners = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (bool closed : {false, true}) {
        const Polyline<P> square = make<P>(corners, closed);
        const double total = closed ? 8 : 6;
        EXPECT_NEAR(square.length(), total, tolerance<P>());
        for (unsigned n : {2u, 3u, 4u, 5u, 7u, 12u, 33u, 100u}) {
            Polyline<P> p = square;
            p.resample(n);
            ASSERT_EQ(p.points_.size(), n);
            EXPECT_EQ(p.closed_, closed);
            EXPECT_EQ(p.points_.front(), square.points_.front());
            if (!closed) {
                EXPECT_EQ(p.points_.back(), square.points_.back());
            }
            const double step = total / (closed ? n : n - 1);
            for (unsigned k = 0; k < n; ++k) {
                const auto want = square_at(k * step);
                EXPECT_LT(distance(p.points_[k], embed<P>(want.first, want.second)), 10 * tolerance<P>())
                    << (closed ? "closed " : "open ") << n << " points, point " << k;
            }
            // The resampled chain runs along the same path, so its length only shrinks where it
            // cuts corners, and never grows.
            EXPECT_LE(p.length(), total + 10 * tolerance<P>());
        }
    }
}

TYPED_TEST(PolylineShapes, ZeroLengthChainGivesCopiesOfTheFirstPoint) {
    typedef TypeParam P;
    for (bool closed : {false, true})
        for (unsigned size : {2u, 5u})
            for (unsigned n : {2u, 3u, 10u}) {
                Polyline<P> p = make<P>(std::vector<std::pair<double, double>>(size, {0.25, -4}), closed);
                p.resample(n);
                EXPECT_EQ(p.closed_, closed);
                EXPECT_EQ(p.points_, std::vector<P>(n, embed<P>(0.25, -4)))
                    << (closed ? "closed " : "open ") << size << " -> " << n;
            }
}

// A long run of float steps can carry the last sample position to the end of the chain or past it;
// such a sample is the chain's last point, and the search never leaves the chain.
TEST(Polyline, RoundingPastTheEndGivesTheLastPoint) {
    for (bool closed : {false, true}) {
        const unsigned n = closed ? 8283 : 8284;  // float steps of 1/8283 summed 8282 times exceed 1
        Polyline<Vector2f> p = make<Vector2f>({{0, 0}, {closed ? 0.5 : 1.0, 0}}, closed);
        p.resample(n);
        ASSERT_EQ(p.points_.size(), n);
        float previous = -1;
        for (unsigned k = 0; k < n; ++k) {
            const Vector2f q = p.points_[k];
            ASSERT_EQ(q[1], 0.0f) << k;
            ASSERT_TRUE(q[0] >= 0.0f && q[0] <= 1.0f) << k;
            if (!closed) {
                ASSERT_GE(q[0], previous) << k;
            }
            previous = q[0];
        }
        // Open: the last sample before the appended end point; closed: the last sample, at the
        // end of the closing segment.
        if (closed) {
            EXPECT_EQ(p.points_[n - 1], Vector2f(0, 0));
        } else {
            EXPECT_EQ(p.points_[n - 2], Vector2f(1, 0));
            EXPECT_EQ(p.points_[n - 1], Vector2f(1, 0));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Preconditions

TEST(PolylineDeathTest, FewerThanTwoTargetPointsFailsTheAssertion) {
    Polyline<Vector2f> p = make<Vector2f>({{0, 0}, {1, 0}, {1, 1}}, false);
    EXPECT_DEATH(p.resample(1), "2 <= targetNumPoints");
    EXPECT_DEATH(p.resample(0), "2 <= targetNumPoints");
    p.closed_ = true;
    EXPECT_DEATH(p.resample(1), "2 <= targetNumPoints");
}

TEST(PolylineDeathTest, FewerThanTwoPointsFailsTheAssertion) {
    Polyline<Vector3f> one = make<Vector3f>({{0, 0}}, true);
    EXPECT_DEATH(one.resample(4), "2 <= points_.size\\(\\)");
    Polyline<Vector3f> none;
    EXPECT_DEATH(none.resample(4), "2 <= points_.size\\(\\)");
}
