#pragma once
// Exact k-nearest-neighbour search over 2-D or 3-D double points, on an ANN kd-tree.
//
// Users fill points_ directly, then build(); a point's index in points_ is the index a query reports.
// ANN keeps pointers into points_ (through point_ptrs_), so points_ must not change size or move
// between build() and the last query; query() asserts that it did not.
//
// Distances are squared Euclidean distances, as ANN reports them.
//
// A query never asks ANN for more neighbours than the tree holds (ANN would end the process):
// with k larger than the point count it returns every point, nearest first, so the result is shorter
// than k. k <= 0 gives an empty result.
//
// The tree is built with bucket size 1 and the sliding-midpoint rule, which never makes an empty leaf,
// so no tree refers to ANN's shared empty leaf: annClose() (release of ANN's static data) is safe
// while other trees exist, and a later build() works again after it.

#include <RAVLO/Vector.h>

#include <vector>

class ANNkd_tree;

namespace RAVLO {

template <int N>
class KdTree {
public:
    typedef Vector<double, N> Point;

    struct QueryResult {
        std::vector<int> indices;       // into points_, nearest first
        std::vector<double> distances;  // squared, same order
    };

    ANNkd_tree* tree_;               // owned; null while no tree is built
    std::vector<Point> points_;      // the indexed points
    std::vector<double*> point_ptrs_;  // entry i points at points_[i]; handed to ANN by build()

    // Builds at once when points is not empty.
    explicit KdTree(const std::vector<Point>& points = std::vector<Point>());
    ~KdTree();

    // The tree is an owned ANN structure: a copy would free it twice.
    KdTree(const KdTree&) = delete;
    KdTree& operator=(const KdTree&) = delete;

    // Replaces any previous tree by one over the current points_.
    void build();

    // The min(k, points) nearest indexed points to p (exact search).
    QueryResult query(const Point& p, int k) const;

    // Deletes the tree and empties points_.
    void clear();
};

typedef KdTree<2> KdTree2d;
typedef KdTree<3> KdTree3d;

}  // namespace RAVLO
