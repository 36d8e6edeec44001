/*
 * Triangulates a planar straight-line graph with the Triangle library while keeping the caller's
 * point numbering. triangulate_pslg first checks the lists and switches, then passes each distinct
 * point once and keeps only the holes strictly inside the convex hull. It maps Triangle's output
 * back: the output points start with all input points, copies included, followed by the points
 * Triangle added, and triangle corners use that numbering with the same first index as the input.
 * triangle_area_text writes an area bound in the plain decimal form that the switch check accepts.
 */
#include "RAVLO/Triangulate.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <utility>

// Triangle's header has no include guard and leaks types and macros: keep it to this file.
namespace tri {
#include <triangle.h>
}
#undef REAL
#undef VOID
#undef INT_PTR
#undef ANSI_DECLARATORS
#undef INPUTVERTEX
#undef SEGMENTVERTEX
#undef FREEVERTEX
#undef DEADVERTEX
#undef UNDEADVERTEX
#undef FILENAMESIZE
#undef org
#undef dest
#undef apex
#undef mark
#undef sdecode
#undef setvertexmark
#undef setvertextype
#undef vertexmark
#undef vertextype

namespace RAVLO {

namespace {

// NaN and the infinities both fail std::isfinite.
bool all_finite(const std::vector<double>& v) {
    return std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); });
}

// Only digits and '.' continue a number, so in "a-1" the 'a' has no number after it.
bool is_number_char(char c) { return (c >= '0' && c <= '9') || c == '.'; }

// Reads the switches as Triangle does (a number after "a", "q" or "S" is digits and '.') and returns
// why Triangle would exit or crash on them, or null. zero_based tells whether "z" is among them.
const char* switch_problem(const char* s, bool& zero_based) {
    zero_based = false;
    for (size_t j = 0; s[j]; ++j) {
        const char c = s[j];
        if (c == 'z') zero_based = true;
        if (c == 'r' || c == 'v') return "the switches \"r\" and \"v\" need lists this call does not pass";
        // Only "a", "q" and "S" take a number; every other letter is checked on its own.
        if (c != 'a' && c != 'q' && c != 'S') continue;
        size_t k = j + 1;
        while (is_number_char(s[k])) ++k;
        if (c == 'a' && k > j + 1) {
            const std::string number(s + j + 1, s + k);
            // A number that does not parse as a positive value is refused, so "a0" and "a." both
            // fail.
            if (!(std::strtod(number.c_str(), nullptr) > 0.0)) return "the area bound is not positive";
            // In "a1e-3" the number ends at "1", so an 'e' followed by a digit or a sign marks
            // exponent notation.
            if ((s[k] == 'e' || s[k] == 'E') &&
                (std::isdigit(static_cast<unsigned char>(s[k + 1])) || s[k + 1] == '-' || s[k + 1] == '+'))
                return "the area bound is in exponent notation";
        }
        // Skips past the number, so with "q30a" the loop resumes at 'a'.
        j = k - 1;
    }
    return nullptr;
}

// first: the number of the first point in segments and triangles (0 with "z", else 1).
const char* input_problem(const std::vector<double>& points, const std::vector<int>& segments,
                          const std::vector<double>& holes, const char* switches, int& first) {
    if (!switches) return "no switches";
    // Each list holds x,y pairs or index pairs, so a list of odd length cannot be split.
    if (points.size() % 2 || segments.size() % 2 || holes.size() % 2)
        return "a point, segment or hole list of odd length";
    const size_t n = points.size() / 2;
    if (n < 3) return "fewer than three input points";
    if (!all_finite(points) || !all_finite(holes)) return "a NaN or infinite coordinate";
    bool zero_based = false;
    if (const char* problem = switch_problem(switches, zero_based)) return problem;
    first = zero_based ? 0 : 1;
    // With n = 4 points and first = 1, indices 1 to 4 pass, and 0 or 5 fail.
    for (int index : segments)
        if (index < first || index - first >= static_cast<long>(n)) return "a segment index out of range";
    return nullptr;
}

// unique_of: input point -> its index among the distinct points; input_of: distinct point -> the
// input index of its first copy. Distinct points keep the order of their first copies.
void find_copies(const std::vector<double>& points, std::vector<int>& unique_of, std::vector<int>& input_of) {
    const int n = static_cast<int>(points.size() / 2);
    std::vector<int> order(n);
    for (int i = 0; i < n; ++i) order[i] = i;
    // Sorting by x, then y, then index puts equal points next to each other, earliest first.
    auto less = [&](int a, int b) {
        if (points[2 * a] != points[2 * b]) return points[2 * a] < points[2 * b];
        if (points[2 * a + 1] != points[2 * b + 1]) return points[2 * a + 1] < points[2 * b + 1];
        return a < b;
    };
    std::sort(order.begin(), order.end(), less);
    std::vector<int> first_copy(n);
    for (int k = 0; k < n; ++k) {
        const int i = order[k], prev = k ? order[k - 1] : -1;
        const bool same = prev >= 0 && points[2 * i] == points[2 * prev] && points[2 * i + 1] == points[2 * prev + 1];
        // Each copy points at the earliest equal point: for (0,0),(1,0),(0,0) the order is 0,2,1,
        // and point 2 maps to point 0.
        first_copy[i] = same ? first_copy[prev] : i;
    }
    unique_of.assign(n, -1);
    input_of.clear();
    // In that example unique_of becomes 0,1,0 and input_of becomes 0,1.
    for (int i = 0; i < n; ++i) {
        if (first_copy[i] == i) {
            unique_of[i] = static_cast<int>(input_of.size());
            input_of.push_back(i);
        } else {
            unique_of[i] = unique_of[first_copy[i]];
        }
    }
}

void free_output(tri::triangulateio& out) {
    // The hole and region lists are the input's own, passed through.
    for (void* list : {static_cast<void*>(out.pointlist), static_cast<void*>(out.pointattributelist),
                       static_cast<void*>(out.pointmarkerlist), static_cast<void*>(out.trianglelist),
                       static_cast<void*>(out.triangleattributelist), static_cast<void*>(out.trianglearealist),
                       static_cast<void*>(out.neighborlist), static_cast<void*>(out.segmentlist),
                       static_cast<void*>(out.segmentmarkerlist), static_cast<void*>(out.edgelist),
                       static_cast<void*>(out.edgemarkerlist), static_cast<void*>(out.normlist)})
        if (list) tri::trifree(list);
}

}  // namespace

std::vector<double> holes_inside_hull(const std::vector<double>& points, const std::vector<double>& holes) {
    // Returns, in input order, the holes that lie strictly inside the convex hull of the points.
    typedef std::pair<double, double> P;
    auto cross = [](const P& o, const P& a, const P& b) {
        return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
    };
    std::vector<P> sorted;
    // A trailing odd value in either list is ignored.
    for (size_t i = 0; i + 1 < points.size(); i += 2) sorted.emplace_back(points[i], points[i + 1]);
    std::sort(sorted.begin(), sorted.end());
    // Repeated points are removed so that the hull has no zero-length edges.
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    // With fewer than three distinct points, no hole is kept.
    if (sorted.size() < 3) return {};
    // Andrew's monotone chain: counter-clockwise, without collinear points.
    std::vector<P> hull(2 * sorted.size());
    size_t k = 0;
    for (size_t i = 0; i < sorted.size(); ++i) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], sorted[i]) <= 0) --k;
        hull[k++] = sorted[i];
    }
    // lower = k + 1 keeps the upper pass from popping the finished lower hull; this pass runs from
    // the next-to-last sorted point back to the first.
    for (size_t i = sorted.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && cross(hull[k - 2], hull[k - 1], sorted[i]) <= 0) --k;
        hull[k++] = sorted[i];
    }
    // The last point pushed repeats the first and is dropped. If all points are collinear only two
    // remain: (0,0),(1,0),(2,0) ends as (0,0),(2,0), and no hole counts as inside.
    hull.resize(k > 0 ? k - 1 : 0);
    std::vector<double> inside;
    for (size_t i = 0; i + 1 < holes.size(); i += 2) {
        const P h(holes[i], holes[i + 1]);
        bool in = hull.size() >= 3;
        // A hole must lie strictly left of every counter-clockwise edge. In the unit square,
        // (0.5,0.5) is kept and (1,0.5), which lies on an edge, is dropped.
        for (size_t j = 0; in && j < hull.size(); ++j) in = cross(hull[j], hull[(j + 1) % hull.size()], h) > 0;
        if (in) {
            inside.push_back(h.first);
            inside.push_back(h.second);
        }
    }
    return inside;
}

bool triangulate_pslg(const std::vector<double>& points, const std::vector<int>& segments,
                      const std::vector<double>& holes, const char* switches, std::vector<double>& out_points,
                      std::vector<int>& out_triangles) {
    // Cleared first so that every failure returns empty lists.
    out_points.clear();
    out_triangles.clear();
    int first = 0;
    const char* problem = input_problem(points, segments, holes, switches, first);

    // Triangle keeps one copy of a repeated point, not always the first, and a segment that names a
    // dropped copy makes it read a vertex record it never filled. So Triangle gets each point once,
    // and the other copies come back unused, with their indices.
    std::vector<int> unique_of, input_of;
    std::vector<double> unique_points;
    std::vector<int> unique_segments;
    const int n = static_cast<int>(points.size() / 2);
    if (!problem) {
        find_copies(points, unique_of, input_of);
        // For example, three copies of one point plus one other point leave two distinct points.
        if (input_of.size() < 3) problem = "fewer than three distinct input points";
    }
    if (problem) {
        std::cerr << "triangulate_pslg: " << problem << std::endl;
        return false;
    }
    const int distinct = static_cast<int>(input_of.size());
    const bool copies = distinct < n;
    if (copies) {
        for (int i : input_of) {
            unique_points.push_back(points[2 * i]);
            unique_points.push_back(points[2 * i + 1]);
        }
        for (size_t s = 0; s < segments.size(); s += 2) {
            const int a = unique_of[segments[s] - first], b = unique_of[segments[s + 1] - first];
            // A segment whose two ends are copies of one point shrinks to nothing and is left out.
            if (a == b) continue;
            unique_segments.push_back(a + first);
            unique_segments.push_back(b + first);
        }
    }
    // Without copies, the caller's lists are passed unchanged; find_copies then gave identity
    // maps, so the corner mapping below still holds.
    const std::vector<double>& in_points = copies ? unique_points : points;
    const std::vector<int>& in_segments = copies ? unique_segments : segments;

    // Triangle reads the input lists without writing them, but its prototypes are not const.
    tri::triangulateio in;
    tri::triangulateio out;
    // Zeroing leaves each list that Triangle is not given null and each count at zero.
    std::memset(&in, 0, sizeof in);
    std::memset(&out, 0, sizeof out);
    in.pointlist = const_cast<double*>(in_points.data());
    in.numberofpoints = static_cast<int>(in_points.size() / 2);
    in.segmentlist = in_segments.empty() ? nullptr : const_cast<int*>(in_segments.data());
    in.numberofsegments = static_cast<int>(in_segments.size() / 2);
    // Holes are tested against the points that Triangle actually receives.
    std::vector<double> in_holes = holes_inside_hull(in_points, holes);
    in.holelist = in_holes.empty() ? nullptr : in_holes.data();
    in.numberofholes = static_cast<int>(in_holes.size() / 2);

    // triangulate takes a mutable string, so the switches are copied together with their
    // terminator.
    std::vector<char> writable(switches, switches + std::strlen(switches) + 1);
    // No Voronoi output is asked for, since the "v" switch was already refused.
    tri::triangulate(writable.data(), &in, &out, nullptr);

    // The mapping below treats output points below distinct as the distinct input points in the
    // order passed, so at least that many must come back.
    if (out.pointlist && out.trianglelist && out.numberoftriangles > 0 && out.numberofcorners >= 3 &&
        out.numberofpoints >= distinct) {
        // The caller's points, copies included, come first so that input indices stay valid;
        // Triangle's added points follow them.
        out_points = points;
        out_points.insert(out_points.end(), out.pointlist + 2 * distinct, out.pointlist + 2 * out.numberofpoints);
        out_triangles.reserve(3 * static_cast<size_t>(out.numberoftriangles));
        for (int t = 0; t < out.numberoftriangles; ++t)
            for (int k = 0; k < 3; ++k) {
                // A triangle record can hold more than three corners; only the first three of each
                // record are read.
                const int c = out.trianglelist[t * out.numberofcorners + k] - first;
                // With n = 5 input points, 4 of them distinct, and first = 0, output point 5
                // becomes 5 - 4 + 5 = 6, the second added point after the five inputs.
                out_triangles.push_back((c < distinct ? input_of[c] : c - distinct + n) + first);
            }
    }
    // Freed on success and on failure alike.
    free_output(out);
    // This also covers a result in which Triangle produced no triangles.
    if (out_triangles.empty()) {
        out_points.clear();
        std::cerr << "triangulate_pslg: no triangle in the result" << std::endl;
        return false;
    }
    return true;
}

std::string triangle_area_text(double area) {
    // Zero, negative, NaN and infinite areas all give "0".
    if (!(area > 0.0) || !std::isfinite(area)) return "0";
    // Round to six significant digits first, as a stream's default notation would.
    char rounded[32];
    // For example, 0.000123456789 gives "1.23457e-04", whose exponent is -4.
    std::snprintf(rounded, sizeof rounded, "%.5e", area);
    const double value = std::strtod(rounded, nullptr);
    const int exponent = std::atoi(std::strchr(rounded, 'e') + 1);
    std::ostringstream text;
    text.setf(std::ios::fixed, std::ios::floatfield);
    // Using 5 - exponent decimals keeps six significant digits. Precision 9 prints 0.000123457;
    // for 1234567 the exponent is 6, the precision is 0, and the text is 1234570.
    text.precision(std::max(0, 5 - exponent));
    // Fixed notation keeps exponent form out of the text, since switch_problem refuses it after
    // "a".
    text << value;
    std::string s = text.str();
    // Trailing zeros and a bare point are cut, so 0.5 prints as 0.500000 and returns "0.5".
    if (s.find('.') != std::string::npos) {
        s.erase(s.find_last_not_of('0') + 1);
        if (s.back() == '.') s.pop_back();
    }
    return s;
}

}  // namespace RAVLO
