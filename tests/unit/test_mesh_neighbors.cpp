/*
 * Tests MeshSrc::compute_neighbor, which fills each vertex's neighbors_ list over a point cloud,
 * against a brute-force k-nearest search. Clouds are seeded uniform points in the cube [-1, 1]^3,
 * so every run sees the same input. check_graph requires the built lists to be the symmetric
 * closure of the exact relation, and excuses vertices whose k-th and (k+1)-th distances tie.
 * Further cases cover coincident points, tiny or non-positive knn together with the printed
 * progress line, and rebuilding over an existing graph.
 */
#include "MeshFixtures.h"

#include "mesh/MeshSrc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

namespace {

// Vertices only, no faces; vertex i holds points[i], so handle indices and point indices match.
MeshSrc point_cloud(const std::vector<RAVLO::Vector3f>& points) {
    MeshSrc m;
    for (const auto& p : points) m.add_vertex(p);
    return m;
}

std::vector<RAVLO::Vector3f> random_points(unsigned seed, int n) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> c(-1.0f, 1.0f);
    std::vector<RAVLO::Vector3f> pts;
    for (int i = 0; i < n; ++i) pts.push_back(RAVLO::Vector3f(c(gen), c(gen), c(gen)));
    return pts;
}

// The knn nearest other points of every point by brute force; empty where a tie at the cut-off
// leaves the choice to the search.
std::vector<std::vector<int>> brute_force_knn(const std::vector<RAVLO::Vector3f>& pts, int knn) {
    const int n = static_cast<int>(pts.size());
    std::vector<std::vector<int>> out(n);
    for (int v = 0; v < n; ++v) {
        std::vector<std::pair<double, int>> d;
        for (int u = 0; u < n; ++u) {
            if (u == v) continue;
            // Squared distance in double: it ranks points in the same order as distance and needs
            // no square root.
            const RAVLO::Vector3d e = RAVLO::Vector3d(pts[u]) - RAVLO::Vector3d(pts[v]);
            d.push_back({RAVLO::dot(e, e), u});
        }
        std::sort(d.begin(), d.end());
        // Example: with knn 6, if d[5] and d[6] are equally far, either could be the sixth pick,
        // so v's list stays empty and check_graph skips the pair test for v. This is only checked
        // when more than knn other points exist.
        if (static_cast<int>(d.size()) > knn && d[knn - 1].first == d[knn].first) continue;
        // With knn or fewer other points, all of them are taken.
        for (int j = 0; j < knn && j < static_cast<int>(d.size()); ++j) out[v].push_back(d[j].second);
    }
    return out;
}

// s must be sorted ascending; check_graph asserts this for each list before calling it.
bool contains(const std::vector<int>& s, int x) { return std::binary_search(s.begin(), s.end(), x); }

// The graph is the symmetric closure of the exact k-nearest relation: sorted sets, no self-links.
void check_graph(const MeshSrc& m, const std::vector<RAVLO::Vector3f>& pts, int knn) {
    const auto expected = brute_force_knn(pts, knn);
    const int n = static_cast<int>(pts.size());
    for (int v = 0; v < n; ++v) {
        const std::vector<int>& nb = m.data(MeshSrc::VertexHandle(v)).neighbors_;
        ASSERT_TRUE(std::is_sorted(nb.begin(), nb.end()));
        ASSERT_TRUE(std::adjacent_find(nb.begin(), nb.end()) == nb.end()) << "duplicate at " << v;
        EXPECT_FALSE(contains(nb, v)) << "self-link at " << v;
        // A vertex holds at least its own k nearest; others that picked it only add more. Example:
        // 4 points with knn 6 give at least 3.
        EXPECT_GE(static_cast<int>(nb.size()), std::min(knn, n - 1));
        for (int u : nb) {
            EXPECT_TRUE(contains(m.data(MeshSrc::VertexHandle(u)).neighbors_, v)) << v << " - " << u;
            const bool v_picks_u = std::find(expected[v].begin(), expected[v].end(), u) != expected[v].end();
            const bool u_picks_v = std::find(expected[u].begin(), expected[u].end(), v) != expected[u].end();
            // The pair test runs only when both ends have a determined pick set.
            if (!expected[v].empty() && !expected[u].empty()) {
                EXPECT_TRUE(v_picks_u || u_picks_v) << v << " - " << u << " is no k-nearest pair";
            }
        }
        for (int u : expected[v]) EXPECT_TRUE(contains(nb, u)) << v << " misses " << u;
    }
}

TEST(NeighborGraph, MatchesBruteForce) {
    const auto pts = random_points(11, 400);
    MeshSrc m = point_cloud(pts);
    m.compute_neighbor(6);
    check_graph(m, pts, 6);
}

// Coincident vertices are each other's neighbours; none lists itself, whatever the search returns
// first among points at distance 0.
TEST(NeighborGraph, CoincidentVerticesNeverLinkToThemselves) {
    auto pts = random_points(12, 150);
    // Vertices 150..179 repeat 0..29, which the check below relies on.
    for (int i = 0; i < 30; ++i) pts.push_back(pts[i]);       // twins
    // Points 40..49 end up three times: the originals, 180..189 and 190..199.
    for (int i = 0; i < 10; ++i) pts.push_back(pts[40 + i]);  // triples with the next block
    for (int i = 0; i < 10; ++i) pts.push_back(pts[40 + i]);
    // Point 100 plus eight copies at 200..207: nine points at distance 0, more than knn + 1, so
    // the cut-off ties and the search chooses among equals.
    for (int i = 0; i < 8; ++i) pts.push_back(pts[100]);      // nine in one place
    MeshSrc m = point_cloud(pts);
    m.compute_neighbor(6);
    check_graph(m, pts, 6);
    for (int i = 0; i < 30; ++i) EXPECT_TRUE(contains(m.data(MeshSrc::VertexHandle(i)).neighbors_, 150 + i));
}

struct SmallCase {
    int vertices;
    int knn;
    int degree;  // every vertex's neighbour count
};

class NeighborGraphSmall : public ::testing::TestWithParam<SmallCase> {};

// At most knn other vertices: everything is linked to everything; knn below 1: nothing.
TEST_P(NeighborGraphSmall, CompleteOrEmpty) {
    const SmallCase c = GetParam();
    MeshSrc m = point_cloud(random_points(13, c.vertices));
    CaptureStdout();
    m.compute_neighbor(c.knn);
    // The progress line is expected even for an empty cloud or a knn below 1.
    EXPECT_EQ(mask_times(GetCapturedStdout()), "Start MeshSrc::compute_neighbor...done!(Nmsec)\n");
    for (auto v : m.vertices()) EXPECT_EQ(static_cast<int>(m.data(v).neighbors_.size()), c.degree);
}

// 0 or 1 vertices give no links; 2 to 7 vertices with knn 6 give complete graphs of degree n - 1;
// knn 0 and -2 give empty lists.
INSTANTIATE_TEST_SUITE_P(Sizes, NeighborGraphSmall,
                         ::testing::Values(SmallCase{0, 6, 0}, SmallCase{1, 6, 0}, SmallCase{2, 6, 1}, SmallCase{4, 6, 3},
                                           SmallCase{7, 6, 6}, SmallCase{5, 0, 0}, SmallCase{5, -2, 0}));

// A rebuild replaces the previous graph entirely.
TEST(NeighborGraph, RebuildReplacesGraph) {
    const auto pts = random_points(14, 60);
    MeshSrc m = point_cloud(pts);
    // The knn 1 graph is recorded, a larger graph is built, and knn 1 again must reproduce it
    // exactly, so no link from the knn 8 build may survive.
    m.compute_neighbor(1);
    std::vector<std::vector<int>> first;
    for (auto v : m.vertices()) first.push_back(m.data(v).neighbors_);
    m.compute_neighbor(8);
    check_graph(m, pts, 8);
    m.compute_neighbor(1);
    for (auto v : m.vertices()) EXPECT_EQ(m.data(v).neighbors_, first[v.idx()]);
}

}  // namespace
