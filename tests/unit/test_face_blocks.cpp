// The spatial blocks of a mesh's faces: every face in one block, the blocks compact in space whatever
// the face order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

#include "app/FaceBlocks.h"

using RAVLO::Vector3f;

namespace {

// Each face in exactly one block, the block sizes block_size but the last, and block_ agreeing.
void expect_partition(const FaceBlocks& b, int faces, int block_size) {
    ASSERT_EQ(b.faces(), faces);
    ASSERT_EQ(int(b.faces_.size()), faces);
    const int blocks = (faces + block_size - 1) / block_size;
    ASSERT_EQ(b.size(), blocks);
    std::vector<int> seen(std::size_t(faces), 0);
    for (int k = 0; k < b.size(); ++k) {
        EXPECT_EQ(b.end(k) - b.begin(k), k + 1 < blocks ? block_size : faces - (blocks - 1) * block_size);
        for (const int* f = b.begin(k); f != b.end(k); ++f) {
            ASSERT_GE(*f, 0);
            ASSERT_LT(*f, faces);
            ++seen[std::size_t(*f)];
            EXPECT_EQ(b.block_[std::size_t(*f)], k);
        }
    }
    for (int f = 0; f < faces; ++f) EXPECT_EQ(seen[std::size_t(f)], 1) << "face " << f;
}

// Centroids of an n x n grid of unit cells in the plane z = 0 (one per cell), listed in a shuffled
// order, so that blocks by face index would be scattered over the whole grid.
std::vector<Vector3f> shuffled_cells(int n) {
    std::vector<int> order(std::size_t(n) * std::size_t(n));
    std::iota(order.begin(), order.end(), 0);
    unsigned r = 12345u;
    for (std::size_t i = order.size() - 1; i > 0; --i) {
        r = r * 1103515245u + 12345u;
        std::swap(order[i], order[(r >> 8) % (i + 1)]);
    }
    std::vector<Vector3f> c;
    for (int cell : order) c.push_back(Vector3f(float(cell % n) + 0.5f, float(cell / n) + 0.5f, 0.f));
    return c;
}

TEST(FaceBlocks, ShuffledGridCellsFallIntoCompactBlocks) {
    const int n = 64, block = 64;  // 4096 cells in 64 blocks: each about an 8 x 8 square
    const std::vector<Vector3f> c = shuffled_cells(n);
    const FaceBlocks b = partition_faces(c, block);
    expect_partition(b, n * n, block);
    for (int k = 0; k < b.size(); ++k) {
        float lo[2] = {1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f};
        for (const int* f = b.begin(k); f != b.end(k); ++f)
            for (int a = 0; a < 2; ++a) {
                lo[a] = std::min(lo[a], c[std::size_t(*f)][a]);
                hi[a] = std::max(hi[a], c[std::size_t(*f)][a]);
            }
        // A Morton block of 64 cells is an 8 x 8 square; index blocks of the shuffled order span
        // nearly the whole 64 x 64 grid.
        EXPECT_LE((hi[0] - lo[0] + 1.f) * (hi[1] - lo[1] + 1.f), 4.f * block) << "block " << k;
    }
}

struct PartitionCase {
    const char* name;
    std::vector<Vector3f> centroids;
    int block_size;
};

class Partitions : public ::testing::TestWithParam<PartitionCase> {};

TEST_P(Partitions, PutEveryFaceInOneBlock) {
    const PartitionCase& c = GetParam();
    expect_partition(partition_faces(c.centroids, c.block_size), int(c.centroids.size()), std::max(c.block_size, 1));
}

const float NaN = std::numeric_limits<float>::quiet_NaN();
const float INF = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Cases, Partitions,
    ::testing::Values(PartitionCase{"None", {}, 4}, PartitionCase{"One", {Vector3f(1.f, 2.f, 3.f)}, 4},
                      PartitionCase{"FewerThanABlock", shuffled_cells(3), 16},
                      PartitionCase{"LastBlockShort", shuffled_cells(7), 8},
                      PartitionCase{"BlockSizeZeroIsOne", shuffled_cells(3), 0},
                      PartitionCase{"AllAtOnePoint", std::vector<Vector3f>(10, Vector3f(1.f, 1.f, 1.f)), 3},
                      PartitionCase{"NotFiniteCentroids",
                                    {Vector3f(0.f, 0.f, 0.f), Vector3f(NaN, 1.f, 0.f), Vector3f(1.f, INF, 0.f),
                                     Vector3f(1.f, 1.f, -INF), Vector3f(2.f, 2.f, 2.f)},
                                    2}),
    [](const ::testing::TestParamInfo<PartitionCase>& p) { return std::string(p.param.name); });

TEST(FaceBlocks, FacesAtOnePointKeepTheirOrder) {
    const FaceBlocks b = partition_faces(std::vector<Vector3f>(10, Vector3f(1.f, 1.f, 1.f)), 4);
    std::vector<int> order(b.faces_.begin(), b.faces_.end());
    std::vector<int> expected(10);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(order, expected);
}

}  // namespace
