#pragma once
// One closed paint boundary: where the zero level of the paint crosses the source patch, as a loop in
// the shared parameter square and the same loop on the source mesh's own (undeformed) surface.
//
// Written by extract_paint_boundary (PaintBoundary.h); read by the painting mode's overlay (the surface
// loop) and the offset field (the parameter loop). Both polylines are closed and hold the same number of
// points, each spaced evenly by arc length along its own curve, so the i-th points need not be images of
// each other. The loop runs with the painted side on its left in the parameter square: counter-clockwise
// around a painted disk, clockwise around an unpainted spot inside paint.

#include <RAVLO/Polyline.h>
#include <RAVLO/Vector.h>

struct PaintBoundaryLoop {
    RAVLO::Polyline<RAVLO::Vector2f> polyline_uv_;     // in the shared parameter square
    RAVLO::Polyline<RAVLO::Vector3f> polyline_point_;  // on the source mesh at its own points
};
