#pragma once
// The outline of the 2-D cage in the parameter plane: a polygon round the patch border that holds
// the border's whole footprint, with few points where the border is smooth.
//
// enclose_border: count points evenly spaced by arc length along the closed border (counter-
// clockwise in the plane, at least three of them), the first at border[0]; more where the border
// strays far from the chord between two neighbouring points (an arc whose farthest vertex lies more
// than max_sag times the chord's length from it is split there, as often as needed): a fixed
// spacing leaves too few points round a narrow or club-shaped footprint. Then every chord is pushed
// outward by how far its arc of the border overshoots it, plus margin; each point moves along the
// bisector of its two chords' outward normals far enough for both. Where the pushed polygon still
// leaves a border vertex or crosses the border or itself, the arcs involved are split and the push
// is redone; where none of them has a vertex left to split at, those points go and their chords
// span notches of the border (a vertex taken out so is not split at again). Where that finds no
// outline, all again with the first point at the border's lowest vertex (the leftmost of those): a
// border that has an outline from there gets one wherever its loop begins. The result: every border
// vertex and side lies strictly inside the outline.
//
// The crossings are found by a sweep over the sides' bounding boxes, and the whole search is bounded
// in work (a fraction of a second, for any border): a border whose sides crowd together over much of
// the plane (thousands of long teeth slanted to both axes) may not be outlined within it.
//
// HELD with the outline. Otherwise outline is emptied: NONE when the border has fewer than three
// vertices, a count below 3, or no outline within 64 rounds of push and check holds it (a border
// that doubles back on itself more tightly than the margin, that crosses itself, or that runs
// clockwise); OUT_OF_TIME when the work bound ran out first.

#include <RAVLO/Vector.h>

#include <vector>

enum class OutlineResult {
    HELD,         // the outline holds the border
    NONE,         // no outline found
    OUT_OF_TIME,  // the work bound ran out first
};

// Whether two sides of the closed border that do not share a vertex have a point in common.
bool border_crosses_itself(const std::vector<RAVLO::Vector2f>& border);

OutlineResult enclose_border(const std::vector<RAVLO::Vector2f>& border, int count, double max_sag, double margin,
                             std::vector<RAVLO::Vector2f>& outline);
