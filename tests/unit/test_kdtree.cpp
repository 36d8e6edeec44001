/*
 * Tests KdTree over ANN's search. Queries return point indices with squared distances, nearest
 * first, and k is clamped to the point count. Callers fill points_ and then call build(); clear()
 * empties both the ANN tree and the points. Random point sets are checked against a brute-force
 * search, and death tests cover querying with no built tree or after points_ changed without a
 * rebuild.
 */
#include <RAVLO/KdTree.h>

#include <ANN/ANN.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <type_traits>
#include <utility>
#include <vector>

using RAVLO::KdTree;

static_assert(!std::is_copy_constructible<KdTree<2>>::value, "a copy would free the ANN tree twice");
static_assert(!std::is_copy_assignable<KdTree<3>>::value, "a copy would free the ANN tree twice");

TEST(KdTree, SinglePointGivesSquaredDistance) {
    KdTree<2> tree({RAVLO::Vector2d(0.5, 0.5)});
    const auto r = tree.query(RAVLO::Vector2d(0.5, 0.6), 1);
    ASSERT_EQ(r.indices.size(), 1u);
    EXPECT_EQ(r.indices[0], 0);
    // The distance is squared: the offset is 0.1 in y, so 0.1² = 0.01 rather than 0.1.
    EXPECT_NEAR(r.distances[0], 0.01, 1e-15);
}

TEST(KdTree, ThreePointsNearestFirst) {
    KdTree<2> tree({RAVLO::Vector2d(0, 0), RAVLO::Vector2d(1, 0), RAVLO::Vector2d(0, 2)});
    const auto r = tree.query(RAVLO::Vector2d(0.9, 0.1), 3);
    EXPECT_EQ(r.indices, (std::vector<int>{1, 0, 2}));
    ASSERT_EQ(r.distances.size(), 3u);
    // From (0.9, 0.1): to (1, 0) is 0.01 + 0.01 = 0.02, to (0, 0) is 0.81 + 0.01 = 0.82, and to
    // (0, 2) is 0.81 + 3.61 = 4.42.
    EXPECT_NEAR(r.distances[0], 0.02, 1e-12);
    EXPECT_NEAR(r.distances[1], 0.82, 1e-12);
    EXPECT_NEAR(r.distances[2], 4.42, 1e-12);
}

// k above the point count returns every point (fewer than k results) instead of ending the process;
// k <= 0 returns nothing.
TEST(KdTree, KBeyondPointCountIsClamped) {
    KdTree<3> tree({RAVLO::Vector3d(0, 0, 0), RAVLO::Vector3d(3, 0, 0)});
    const auto r = tree.query(RAVLO::Vector3d(2, 0, 0), 7);
    EXPECT_EQ(r.indices, (std::vector<int>{1, 0}));
    EXPECT_EQ(r.distances, (std::vector<double>{1.0, 4.0}));
    EXPECT_TRUE(tree.query(RAVLO::Vector3d(2, 0, 0), 0).indices.empty());
    EXPECT_TRUE(tree.query(RAVLO::Vector3d(2, 0, 0), -1).distances.empty());
}

TEST(KdTree, RebuildSeesAddedPoints) {
    KdTree<2> tree({RAVLO::Vector2d(0, 0)});
    // Editing points_ directly only takes effect after the next build().
    tree.points_.push_back(RAVLO::Vector2d(1, 1));
    tree.build();
    const auto r = tree.query(RAVLO::Vector2d(0.9, 0.9), 2);
    EXPECT_EQ(r.indices, (std::vector<int>{1, 0}));
    tree.clear();
    EXPECT_EQ(tree.tree_, nullptr);
    EXPECT_TRUE(tree.points_.empty());
    tree.points_.push_back(RAVLO::Vector2d(5, 5));
    tree.build();
    // After clear() and a rebuild there is one point, so asking for 3 gives one index.
    EXPECT_EQ(tree.query(RAVLO::Vector2d(0, 0), 3).indices, (std::vector<int>{0}));
}

// Releasing ANN's shared data does not disturb a tree that still exists, and later builds work.
TEST(KdTree, WorksAcrossAnnClose) {
    KdTree<2> alive({RAVLO::Vector2d(0, 0), RAVLO::Vector2d(1, 0)});
    {
        // This tree is built and destroyed before annClose(), with duplicate points in it.
        KdTree<3> gone({RAVLO::Vector3d(0, 0, 0), RAVLO::Vector3d(0, 0, 0), RAVLO::Vector3d(1, 1, 1)});
    }
    annClose();
    EXPECT_EQ(alive.query(RAVLO::Vector2d(0.8, 0), 1).indices[0], 1);
    KdTree<3> again({RAVLO::Vector3d(0, 0, 0), RAVLO::Vector3d(2, 0, 0)});
    EXPECT_EQ(again.query(RAVLO::Vector3d(1.5, 0, 0), 1).indices[0], 1);
}

template <int N>
void check_against_brute_force(unsigned seed, int n) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> coord(-1.0, 1.0);
    KdTree<N> tree;
    for (int i = 0; i < n; ++i) {
        typename KdTree<N>::Point p;
        for (int c = 0; c < N; ++c) p[c] = coord(gen);
        tree.points_.push_back(p);
    }
    tree.build();
    for (int q = 0; q < 50; ++q) {
        typename KdTree<N>::Point p;
        for (int c = 0; c < N; ++c) p[c] = coord(gen);
        std::vector<std::pair<double, int>> all;
        for (int i = 0; i < n; ++i) {
            const auto d = tree.points_[i] - p;
            all.push_back({RAVLO::dot(d, d), i});
        }
        // Pairs sort by squared distance first, giving the reference order for the expected
        // indices.
        std::sort(all.begin(), all.end());
        // n and n + 5 check clamping; for n = 1, every k gives one result.
        for (int k : {1, 3, 8, n, n + 5}) {
            const auto r = tree.query(p, k);
            const int expected = std::min(k, n);
            ASSERT_EQ(static_cast<int>(r.indices.size()), expected);
            ASSERT_EQ(static_cast<int>(r.distances.size()), expected);
            for (int j = 0; j < expected; ++j) {
                EXPECT_EQ(r.indices[j], all[j].second) << "N=" << N << " k=" << k << " j=" << j;
                // Both sides come from the same coordinates, so they may differ only by rounding
                // (EXPECT_DOUBLE_EQ allows 4 ulps).
                EXPECT_DOUBLE_EQ(r.distances[j], all[j].first);
            }
        }
    }
}

TEST(KdTree, MatchesBruteForce2d) {
    check_against_brute_force<2>(1, 200);
    check_against_brute_force<2>(2, 5);
}

TEST(KdTree, MatchesBruteForce3d) {
    check_against_brute_force<3>(3, 300);
    check_against_brute_force<3>(4, 1);
}

TEST(KdTreeDeath, MisuseFailsItsAssertion) {
    // The death message is a regular expression, so the parentheses are escaped.
    EXPECT_DEATH({ KdTree<2>().build(); }, "!points_.empty\\(\\)");
    EXPECT_DEATH({ KdTree<2>().query(RAVLO::Vector2d(0, 0), 1); }, "tree_");
    EXPECT_DEATH(
        {
            KdTree<3> t({RAVLO::Vector3d(0, 0, 0)});
            t.clear();
            t.query(RAVLO::Vector3d(0, 0, 0), 1);
        },
        "tree_");
    // A push_back after build() with no rebuild must trip the assertion that points_ is unchanged
    // since the build.
    EXPECT_DEATH(
        {
            KdTree<2> t({RAVLO::Vector2d(0, 0)});
            t.points_.push_back(RAVLO::Vector2d(1, 1));
            t.query(RAVLO::Vector2d(0, 0), 1);
        },
        "points_ unchanged since build");
}
