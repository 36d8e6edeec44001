#pragma once
// The outline of the 2-D cage in the parameter plane: a polygon round the patch border that holds
// the border's whole footprint, with few points where the border is smooth.
//
// enclose_border: count points evenly spaced by arc length along the closed border (counter-clockwise
// in the plane, the first point at border[0], at least three of them), more where the border strays
// far from the chord between two neighbouring points (an arc whose farthest vertex lies more than
// max_sag times the chord's length from it is split there, as often as needed): a fixed spacing
// leaves too few points round a narrow or club-shaped footprint. Then every chord is pushed outward
// by how far its arc of the border overshoots it, plus margin; each point moves along the bisector of
// its two chords' outward normals far enough for both. Where the pushed polygon still leaves a border
// vertex or crosses the border or itself, the arcs involved are split and the push is redone.
// The result: every border vertex and side lies strictly inside the outline.
//
// False (with outline emptied) when the border has fewer than three vertices, a count below 3, or no
// outline within a bounded number of splits holds it (a border that doubles back on itself more
// tightly than the margin, or that crosses itself).

#include <RAVLO/Vector.h>

#include <vector>

// Whether two sides of the closed border that do not share a vertex have a point in common.
bool border_crosses_itself(const std::vector<RAVLO::Vector2f>& border);

bool enclose_border(const std::vector<RAVLO::Vector2f>& border, int count, double max_sag, double margin,
                    std::vector<RAVLO::Vector2f>& outline);
