/*
 * Builds an ANN kd-tree over a copy of the input points and answers k-nearest-neighbour queries
 * against it. build stores pointers into points_, so the tree stays valid only while points_ is
 * unchanged; clear drops the tree, the points and the pointers together.
 */
#include <RAVLO/KdTree.h>

#include <ANN/ANN.h>

#include <algorithm>
#include <cassert>

namespace RAVLO {

template <int N>
KdTree<N>::KdTree(const std::vector<Point>& points) : tree_(nullptr), points_(points) {
    // An empty set gets no tree, and query asserts that a tree exists.
    if (!points_.empty()) build();
}

template <int N>
KdTree<N>::~KdTree() {
    delete tree_;
}

template <int N>
void KdTree<N>::build() {
    delete tree_;
    tree_ = nullptr;
    assert(!points_.empty());
    point_ptrs_.resize(points_.size());
    for (std::size_t i = 0; i < points_.size(); ++i) point_ptrs_[i] = points_[i].data();
    tree_ = new ANNkd_tree(point_ptrs_.data(), static_cast<int>(points_.size()), N, 1, ANN_KD_SUGGEST);
}

template <int N>
typename KdTree<N>::QueryResult KdTree<N>::query(const Point& p, int k) const {
    assert(tree_);
    assert(point_ptrs_.size() == points_.size() && point_ptrs_[0] == points_[0].data() &&
           "points_ unchanged since build");
    // k is clamped to the point count, so 5 neighbours asked of 3 points gives 3; a zero or
    // negative k returns empty lists.
    k = std::min(k, static_cast<int>(points_.size()));
    QueryResult r;
    if (k <= 0) return r;
    r.indices.assign(k, -1);
    r.distances.assign(k, 0.0);
    // annkSearch takes a non-const point pointer, so the const query is copied first.
    Point q(p);
    tree_->annkSearch(q.data(), k, r.indices.data(), r.distances.data(), 0.0);
    return r;
}

template <int N>
void KdTree<N>::clear() {
    delete tree_;
    tree_ = nullptr;
    points_.clear();
    point_ptrs_.clear();
}

template class KdTree<2>;
template class KdTree<3>;

}  // namespace RAVLO
