#pragma once
// An open or closed chain of points with its arc length and an arc-length resampling.
//
// P is a RAVLO::Vector (Vector2f, Vector3f, Vector2d, Vector3d); lengths are accumulated in its
// component type. A closed polyline implies the segment from the last point back to the first: the
// first point is not repeated at the end.

#include <cassert>
#include <cstddef>
#include <vector>

#include "Vector.h"

namespace RAVLO {

template <typename P>
class Polyline {
public:
    typedef typename P::value_type Scalar;

    std::vector<P> points_;  // the chain, in order
    bool closed_;            // set by the user

    Polyline() : closed_(false) {}

    // Sum of the segment lengths, the closing segment included when closed; 0 when empty.
    Scalar length() const {
        Scalar sum = Scalar(0);
        for (std::size_t i = 1; i < points_.size(); ++i) sum += RAVLO::length(points_[i] - points_[i - 1]);
        if (closed_ && !points_.empty()) sum += RAVLO::length(points_.front() - points_.back());
        return sum;
    }

    // Replaces the points by targetNumPoints points evenly spaced by arc length, the first one at the
    // old first point. Open: the last one at the old last point. Closed: the last one a step short of
    // the first (the spacing runs over the closing segment too). A chain of zero length gives
    // targetNumPoints copies of its first point. closed_ is kept.
    void resample(unsigned targetNumPoints) {
        assert(2 <= points_.size());
        assert(2 <= targetNumPoints);

        std::vector<P> c(points_);
        if (closed_) c.push_back(c.front());
        const std::size_t m = closed_ ? std::size_t(targetNumPoints) + 1 : targetNumPoints;
        const std::size_t last = c.size() - 1;

        std::vector<Scalar> s(c.size());  // arc length at each point of c
        s[0] = Scalar(0);
        for (std::size_t i = 1; i < c.size(); ++i) s[i] = s[i - 1] + RAVLO::length(c[i] - c[i - 1]);
        const Scalar step = s[last] / Scalar(m - 1);

        points_.clear();
        // No length to walk along (also when the step underflows or the chain holds NaN).
        if (!(step > Scalar(0))) {
            points_.assign(targetNumPoints, c[0]);
            return;
        }

        points_.reserve(targetNumPoints);
        points_.push_back(c[0]);
        Scalar pos = Scalar(0);
        std::size_t i = 0;  // only moves forward; since h > 0 = s[0], it is at least 1 after the first search
        while (points_.size() < m - 1) {
            const Scalar h = pos + step;
            if (s[i] < h)
                while (i < last && !(s[i] > h)) ++i;
            pos = h;
            if (s[i] > h) {
                // s[i - 1] <= h < s[i]: the segment has positive length.
                const Scalar t = (pos - s[i - 1]) / (s[i] - s[i - 1]);
                points_.push_back(c[i - 1] * (Scalar(1) - t) + c[i] * t);
            } else {
                // On c[i] exactly, or carried to the end of the chain by rounding.
                points_.push_back(c[i]);
            }
        }
        if (!closed_) points_.push_back(c[last]);
    }
};

}  // namespace RAVLO
