#pragma once
// The one call into Triangle: constrained quality triangulation of a planar straight-line graph.

#include <string>
#include <vector>

namespace RAVLO {

// points: x, y of each input point in turn; segments: the two endpoint indices of each segment
// (zero-based with the switch "z", else one-based); holes: x, y of one point inside each hole.
// switches: Triangle's switch text, e.g. "zpq30YQ" or "zpq30YQa" + triangle_area_text(area).
// On success out_points holds x, y of every output point (the input points first, in input order and
// with their indices, then the inserted ones) and out_triangles the three corner indices of every
// triangle (counter-clockwise). Holes outside the points' convex hull lie in no triangle and are left
// out (Triangle would walk off its mesh looking for them).
//
// Returns false, with both outputs empty and one line on standard error, instead of letting Triangle
// end or hang the process: odd-length vectors, fewer than three distinct points, a NaN or
// infinite coordinate, a segment index out of range, an area bound that is not a positive number in
// fixed notation, a switch needing lists this call does not pass ("r", "v"); also when the result has
// no triangle (collinear points, or holes that remove everything). Repeated points are accepted: all
// copies keep their index, triangles and segments use the first, the later ones are corners of none.
bool triangulate_pslg(const std::vector<double>& points, const std::vector<int>& segments,
                      const std::vector<double>& holes, const char* switches, std::vector<double>& out_points,
                      std::vector<int>& out_triangles);

// The hole points (x, y pairs) strictly inside the convex hull of points (x, y pairs), in their order;
// none when the points span no area. Triangle locates each hole by walking its triangulation from the
// first triangle, and a hole outside the hull but inside the points' bounding box walks it off the
// mesh (a crash); outside the hull a hole lies in no triangle anyway.
std::vector<double> holes_inside_hull(const std::vector<double>& points, const std::vector<double>& holes);

// The maximum triangle area as Triangle reads it after the switch "a": fixed notation (Triangle takes
// only digits and '.', so "5e-05" would mean 5 followed by the switch "e"), six significant digits,
// trailing zeros dropped: 0.045f gives "0.045", 5e-05 gives "0.00005". Not a positive finite number:
// "0", which triangulate_pslg rejects.
std::string triangle_area_text(double area);

}  // namespace RAVLO
