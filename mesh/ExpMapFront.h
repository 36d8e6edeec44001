#pragma once
// The front of a discrete exponential map, shared by the maps of both meshes.
//
// A shortest-path front from a seed: each vertex it finalizes gets the inverse-distance mean of the
// predictions that its neighbours finalized before it made for it, a prediction being the
// neighbour's coordinates plus the offset measured in the neighbour's tangent plane and turned into
// the seed's frame. The mesh side is a policy over vertex indices 0 to n - 1, numbered in handle
// order (the queue's tie rule compares indices as it would handles):
//
//   RAVLO::Vector3f position(int k) const        the vertex's point
//   template <class F> void for_each_neighbor(int k, F f) const
//                                                f(u) for each neighbour u of k, in the order in which
//                                                k's predictions are added
//   bool expands(int k, const ExpMapNode& node) const
//                                                called once k is final (node.uv its coordinates):
//                                                whether k relaxes its neighbours (a coverage test);
//                                                a vertex that does not keeps its coordinates
//   RAVLO::Matrix2f frame_rotation(int k) const  k's local frame into the seed's (identity at the seed)
//   RAVLO::Vector2f local_coord(int k, int u) const
//                                                u's offset in k's local frame, in map units
//
// Queue: (minus the tentative distance, index) in a max-heap under the order of pairs, so the
// smallest distance first and the larger index among equal distances; lazy deletion (an index may be
// queued several times, entries of finalized vertices are skipped). An entry is queued only when it
// improves the vertex's distance: one that does not could only pop after the vertex is final, so the
// order of expansion is that of queuing every relaxation.

#include <RAVLO/Matrix.h>
#include <RAVLO/Vector.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <queue>
#include <utility>
#include <vector>

// The map state of one vertex.
struct ExpMapNode {
    float distance = FLT_MAX;  // along the front from the seed; FLT_MAX while unreached
    RAVLO::Vector2f uv;        // weighted sum of the predictions; once finalized, the coordinates
    float weight_sum = 0.0f;   // sum of the predictions' weights (1 at the seed)
    bool finalized = false;
};

typedef std::priority_queue<std::pair<float, int>> ExpMapQueue;

template <class Map>
class ExpMapFront {
public:
    // Neighbours closer than this count as this far apart: the weight 1 / d stays finite, and of two
    // coincident vertices the nearer prediction wins.
    static constexpr float MIN_STEP = 1e-20f;

    std::vector<ExpMapNode> nodes_;  // one per vertex index of the map

    // n vertices, none reached.
    ExpMapFront(const Map& map, std::size_t n) : nodes_(n), map_(map) {}

    // k starts the front at uv: distance 0, weight 1, queued.
    void seed(int k, const RAVLO::Vector2f& uv) {
        ExpMapNode& s = nodes_[k];
        s.distance = 0.0f;
        s.weight_sum = 1.0f;
        s.uv = uv;
        queue_.push(std::make_pair(-0.0f, k));
    }

    // Runs the front until the queue is empty: pop, finalize (uv / weight_sum), and unless
    // map.expands says otherwise relax every neighbour that is not final. Can be called again after
    // further relax calls.
    void run() {
        while (!queue_.empty()) {
            const int k = queue_.top().second;
            queue_.pop();
            ExpMapNode& node = nodes_[k];
            if (node.finalized) continue;
            node.finalized = true;
            node.uv /= node.weight_sum;
            if (!map_.expands(k, static_cast<const ExpMapNode&>(node))) continue;
            const RAVLO::Matrix2f rot = map_.frame_rotation(k);
            map_.for_each_neighbor(k, [&](int u) { relax(k, rot, u); });
        }
    }

    // The prediction of the final vertex k (frame rotation rot) for u, unless u is final: u's
    // weighted sum grows by w (uv_k + rot local_coord(k, u)) with w = 1 / |p_u - p_k|, and u is
    // queued when the distance through k improves its own.
    void relax(int k, const RAVLO::Matrix2f& rot, int u) {
        ExpMapNode& to = nodes_[u];
        if (to.finalized) return;
        const ExpMapNode& from = nodes_[k];
        const float d = std::sqrt((map_.position(u) - map_.position(k)).sqrnorm());
        const float dist = from.distance + d;
        const float w = 1.0f / std::max(d, MIN_STEP);
        to.uv += (from.uv + rot * map_.local_coord(k, u)) * w;
        to.weight_sum += w;
        if (dist < to.distance) {
            to.distance = dist;
            queue_.push(std::make_pair(-dist, u));
        }
    }

private:
    const Map& map_;
    ExpMapQueue queue_;
};
