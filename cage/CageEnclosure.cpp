/*
 * Copies each face's three original corner positions out of a GCMesh, then buckets the faces on a
 * square grid laid across one ray direction so that a point's ray only meets the faces filed in
 * its cell. The constructor picks the ray, projects every corner onto the two directions across it
 * and fills the grid in a compact per-cell layout. winding_number reads that layout and drops to
 * solid_angle_winding whenever a crossing is ambiguous; distance ignores the grid and scans every
 * face. A grid side of zero means no grid could be built.
 */
#include "cage/CageEnclosure.h"

#include "cage/GCMesh.h"

#include <algorithm>
#include <cmath>

using RAVLO::Vector3d;
using RAVLO::Vector3f;

CageEnclosure::CageEnclosure(const GCMesh& gcMesh) {
    corners_.reserve(3 * gcMesh.n_faces());
    for (auto f : gcMesh.faces()) {
        int c[3];
        gcMesh.face_corners(f, c);
        for (int k = 0; k < 3; ++k) corners_.push_back(Vector3d(gcMesh.data(GCMesh::VertexHandle(c[k])).position_original_));
    }
    const std::size_t nf = corners_.size() / 3;
    // No faces: cells_ keeps its default of 0 and winding_number then returns 0 for any point.
    if (nf == 0) return;
    // The rays run along the direction most faces face (the layers'), so that their shadows spread
    // over the grid: the main axis of the area-weighted normals, by a few power steps.
    double m[3][3] = {};
    // Sums n n^T / |n|, which is |n| times the unit normal's outer product, so each face weighs by
    // its area and its orientation's sign drops out; degenerate faces are skipped.
    for (std::size_t i = 0; i < corners_.size(); i += 3) {
        const Vector3d n = RAVLO::cross(corners_[i + 1] - corners_[i], corners_[i + 2] - corners_[i]);
        const double len = n.length();
        if (!(len > 0.0)) continue;
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) m[a][b] += n[a] * n[b] / len;
    }
    // A start not along any axis; if m sends d to zero (every face degenerate) the loop stops and
    // this start stays the ray.
    Vector3d d(0.577, 0.578, 0.576);
    for (int it = 0; it < 32; ++it) {
        Vector3d e;
        for (int a = 0; a < 3; ++a) e[a] = m[a][0] * d[0] + m[a][1] * d[1] + m[a][2] * d[2];
        const double len = e.length();
        if (!(len > 0.0)) break;
        d = e / len;
    }
    ray_ = d;
    // The helper axis is chosen away from d, so the cross product keeps a usable length;
    // across_[1] is already unit, being the cross of two perpendicular unit vectors.
    const Vector3d other = std::fabs(d[0]) < 0.6 ? Vector3d(1, 0, 0) : Vector3d(0, 1, 0);
    across_[0] = RAVLO::cross(d, other).normalized();
    across_[1] = RAVLO::cross(d, across_[0]);

    // Indexed as 2 * corner + axis, so face f's three projected corners sit at 6 f to 6 f + 5.
    shadow_.resize(6 * nf);
    double hi[2] = {-HUGE_VAL, -HUGE_VAL};
    lo_[0] = lo_[1] = HUGE_VAL;
    for (std::size_t i = 0; i < corners_.size(); ++i)
        for (int a = 0; a < 2; ++a) {
            const double x = RAVLO::dot(corners_[i], across_[a]);
            shadow_[2 * i + a] = x;
            lo_[a] = std::min(lo_[a], x);
            hi[a] = std::max(hi[a], x);
        }
    // About 1.5 sqrt(nf) cells a side, between 1 and 128: 400 faces give 30, so 900 cells.
    cells_ = std::max(1, std::min(128, static_cast<int>(1.5 * std::sqrt(double(nf)))));
    cell_ = std::max(hi[0] - lo_[0], hi[1] - lo_[1]) / cells_;
    // All corners projecting to one point, or an infinite extent, leaves no grid; queries then use
    // the solid angle.
    if (!(cell_ > 0.0) || !std::isfinite(cell_)) {
        cells_ = 0;
        return;
    }
    // Each face in every cell its shadow's bounding box touches.
    std::vector<std::vector<int>> cells(std::size_t(cells_) * cells_);
    const auto cell_of = [&](double x, int a) {
        // Clamped, so the extreme coordinate, which lands exactly on cells_, falls in the last
        // cell.
        return std::min(cells_ - 1, std::max(0, static_cast<int>((x - lo_[a]) / cell_)));
    };
    for (std::size_t f = 0; f < nf; ++f) {
        const double* s = &shadow_[6 * f];
        const int x0 = cell_of(std::min({s[0], s[2], s[4]}), 0), x1 = cell_of(std::max({s[0], s[2], s[4]}), 0);
        const int y0 = cell_of(std::min({s[1], s[3], s[5]}), 1), y1 = cell_of(std::max({s[1], s[3], s[5]}), 1);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) cells[std::size_t(y) * cells_ + x].push_back(static_cast<int>(f));
    }
    // start_ ends with cells_^2 + 1 entries, the last being faces_.size().
    start_.assign(1, 0);
    for (const std::vector<int>& c : cells) {
        faces_.insert(faces_.end(), c.begin(), c.end());
        start_.push_back(static_cast<int>(faces_.size()));
    }
}

double CageEnclosure::winding_number(const Vector3f& p) const {
    if (cells_ == 0) return corners_.empty() ? 0.0 : solid_angle_winding(p);
    const Vector3d q(p);
    const double x = RAVLO::dot(q, across_[0]), y = RAVLO::dot(q, across_[1]);
    const double gx = (x - lo_[0]) / cell_, gy = (y - lo_[1]) / cell_;
    // No shadow reaches a point beyond the grid: no face lies along its ray.
    if (!(gx >= 0.0 && gy >= 0.0 && gx <= cells_ && gy <= cells_)) return 0.0;
    // gx equal to cells_ is clamped into the last column, as the constructor's cell_of did.
    const std::size_t c = std::size_t(std::min(cells_ - 1, int(gy))) * cells_ + std::min(cells_ - 1, int(gx));
    int crossings = 0;
    for (int k = start_[c]; k < start_[c + 1]; ++k) {
        const int f = faces_[k];
        const double* s = &shadow_[6 * f];
        // The point's shadow against the face's: the three edge functions.
        double e[3];
        double scale = 0.0;
        for (int l = 0; l < 3; ++l) {
            const double ax = s[2 * l], ay = s[2 * l + 1];
            const double bx = s[2 * ((l + 1) % 3)], by = s[2 * ((l + 1) % 3) + 1];
            // Twice the signed area of the edge and the point's shadow: inside the shadow all
            // three share a sign, whichever way the face winds.
            e[l] = (bx - ax) * (y - ay) - (by - ay) * (x - ax);
            scale = std::max(scale, std::fabs(bx - ax) + std::fabs(by - ay));
        }
        // Clearly beside the shadow (edge functions of both signs), clearly inside it, or on its
        // rim, where the crossing cannot be told.
        const double near = 1e-9 * scale * scale;
        bool plus = false, minus = false, rim = false;
        for (double v : e) {
            plus = plus || v > near;
            minus = minus || v < -near;
            rim = rim || std::fabs(v) <= near;
        }
        if (plus && minus) continue;
        if (rim) return solid_angle_winding(p);
        // Where the ray meets the face's plane: ahead of the point or behind it.
        const Vector3d& a = corners_[3 * f];
        const Vector3d n = RAVLO::cross(corners_[3 * f + 1] - a, corners_[3 * f + 2] - a);
        const double along = RAVLO::dot(n, ray_), ahead = RAVLO::dot(n, a - q);
        // The point lies on the face's plane: whether the crossing is ahead cannot be told.
        if (std::fabs(ahead) <= 1e-12 * n.length() * scale) return solid_angle_winding(p);
        // ahead / along is the ray's parameter at the plane; a hit ahead counts +1 where the
        // normal points along the ray, -1 against it.
        if (ahead / along > 0.0) crossings += along > 0.0 ? 1 : -1;
    }
    return crossings;
}

double CageEnclosure::solid_angle_winding(const Vector3f& p) const {
    const Vector3d q(p);
    double sum = 0.0;
    // The solid angle of each face: tan(omega / 2) = a . (b x c) / (|a||b||c| + (a.b)|c| + (a.c)|b| + (b.c)|a|).
    for (std::size_t i = 0; i < corners_.size(); i += 3) {
        const Vector3d a = corners_[i] - q, b = corners_[i + 1] - q, c = corners_[i + 2] - q;
        const double la = a.length(), lb = b.length(), lc = c.length();
        const double num = RAVLO::dot(a, RAVLO::cross(b, c));
        const double den = la * lb * lc + RAVLO::dot(a, b) * lc + RAVLO::dot(a, c) * lb + RAVLO::dot(b, c) * la;
        sum += std::atan2(num, den);
    }
    // Each atan2 is half a face's solid angle, so this is the total over 4 pi: a whole closed cage
    // round the point gives 1.
    return sum / (2.0 * 3.141592653589793);
}

namespace {

// The squared distance from p to the triangle (a, b, c), by the region of its nearest point.
double triangle_distance2(const Vector3d& p, const Vector3d& a, const Vector3d& b, const Vector3d& c) {
    // Tries in turn vertex a, vertex b, edge ab, vertex c, edge ac and edge bc, and else takes the
    // interior point from the weights vb and vc.
    const Vector3d ab = b - a, ac = c - a, ap = p - a;
    const double d1 = RAVLO::dot(ab, ap), d2 = RAVLO::dot(ac, ap);
    if (d1 <= 0.0 && d2 <= 0.0) return ap.sqrnorm();
    const Vector3d bp = p - b;
    const double d3 = RAVLO::dot(ab, bp), d4 = RAVLO::dot(ac, bp);
    if (d3 >= 0.0 && d4 <= d3) return bp.sqrnorm();
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0) return (ap - (d1 / (d1 - d3)) * ab).sqrnorm();
    const Vector3d cp = p - c;
    const double d5 = RAVLO::dot(ab, cp), d6 = RAVLO::dot(ac, cp);
    if (d6 >= 0.0 && d5 <= d6) return cp.sqrnorm();
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0) return (ap - (d2 / (d2 - d6)) * ac).sqrnorm();
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0.0 && d4 - d3 >= 0.0 && d5 - d6 >= 0.0) {
        const double t = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        return (bp - t * (c - b)).sqrnorm();
    }
    const double denom = 1.0 / (va + vb + vc);
    return (ap - (vb * denom) * ab - (vc * denom) * ac).sqrnorm();
}

}  // namespace

double CageEnclosure::distance(const Vector3f& p, int* face) const {
    const Vector3d q(p);
    double best = HUGE_VAL;
    int best_face = -1;
    // Compares squared distances and takes one square root at the end; on a tie the lower face
    // index stays.
    for (std::size_t i = 0; i < corners_.size(); i += 3) {
        const double d2 = triangle_distance2(q, corners_[i], corners_[i + 1], corners_[i + 2]);
        if (d2 < best) {
            best = d2;
            best_face = static_cast<int>(i / 3);
        }
    }
    if (face) *face = best_face;
    return std::sqrt(best);
}
