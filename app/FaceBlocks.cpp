#include "app/FaceBlocks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace {

const int CELL_BITS = 10;  // per axis: 2^30 cells, about the faces' own size on a scan of a million faces

// The low CELL_BITS bits of x spread to every third position.
std::uint64_t spread3(std::uint64_t x) {
    std::uint64_t y = 0;
    for (int i = 0; i < CELL_BITS; ++i) y |= ((x >> i) & 1u) << (3 * i);
    return y;
}

}  // namespace

FaceBlocks partition_faces(const std::vector<RAVLO::Vector3f>& centroids, int block_size) {
    block_size = std::max(block_size, 1);
    const int n = int(centroids.size());
    RAVLO::Vector3f lo(0.f, 0.f, 0.f), hi(0.f, 0.f, 0.f);
    for (int i = 0; i < n; ++i) {
        lo = i == 0 ? centroids[0] : RAVLO::elementwise_min(lo, centroids[std::size_t(i)]);
        hi = i == 0 ? centroids[0] : RAVLO::elementwise_max(hi, centroids[std::size_t(i)]);
    }
    float extent = 0.f;
    for (int k = 0; k < 3; ++k) extent = std::max(extent, hi[k] - lo[k]);
    const double cells = double((1 << CELL_BITS) - 1);
    const double scale = extent > 0.f && std::isfinite(extent) ? cells / extent : 0.0;
    // The spread bits of every cell number.
    std::uint64_t spread[1 << CELL_BITS];
    for (int c = 0; c < (1 << CELL_BITS); ++c) spread[c] = spread3(std::uint64_t(c));
    // The cell's curve position above the face index.
    std::vector<std::uint64_t> order(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        std::uint64_t key = 0;
        for (int k = 0; k < 3; ++k) {
            const double t = (double(centroids[std::size_t(i)][k]) - lo[k]) * scale;
            // Not finite (a degenerate face far out) or outside: the nearest end of the axis.
            const int c = t >= 0.0 ? int(std::min(t, cells)) : 0;
            key |= spread[c] << k;
        }
        order[std::size_t(i)] = key << 32 | std::uint64_t(std::uint32_t(i));
    }
    // A stable radix sort on the key, a cell axis' worth of bits at a time: the face order of equal
    // keys stays, and it takes a fraction of a comparison sort's time.
    std::vector<std::uint64_t> sorted(order.size());
    for (int pass = 0; pass < 3; ++pass) {
        const int shift = 32 + pass * CELL_BITS;
        std::vector<std::size_t> start(std::size_t(1) << CELL_BITS, 0);
        for (std::uint64_t o : order) ++start[(o >> shift) & ((1u << CELL_BITS) - 1)];
        std::size_t sum = 0;
        for (std::size_t& s : start) sum += std::exchange(s, sum);
        for (std::uint64_t o : order) sorted[start[(o >> shift) & ((1u << CELL_BITS) - 1)]++] = o;
        order.swap(sorted);
    }

    FaceBlocks blocks;
    blocks.block_.resize(std::size_t(n));
    blocks.faces_.resize(std::size_t(n));
    for (int start = 0; start < n; start += block_size) {
        const int end = std::min(n, start + block_size);
        const int b = int(blocks.offsets_.size());
        blocks.offsets_.push_back(start);
        for (int i = start; i < end; ++i) {
            const int f = int(std::uint32_t(order[std::size_t(i)]));
            blocks.faces_[std::size_t(i)] = f;
            blocks.block_[std::size_t(f)] = b;
        }
    }
    if (n > 0) blocks.offsets_.push_back(n);
    return blocks;
}
