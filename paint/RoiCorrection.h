#pragma once
// The region-of-interest correction of the painting pipeline: every connected region of reversed
// source faces that the paint boundary cuts is filled whole in the colour of the stroke that made the
// update pending, so the boundary found next no longer runs through a fold-over.
//
// find_roi_correction is the CPU part (plain C++ over the records); draw_roi_correction draws its
// result into the paint texture (GL, through the one render-to-texture path) and reads it back.

#include "mesh/MeshSrc.h"

#include <RAVLO/FramebufferObject.h>
#include <RAVLO/TextureObjectCPU.h>
#include <RAVLO/Vector.h>

#include <vector>

// The stroke that made the painting update pending, kept by the painting mode from the press that
// painted (paint or, with Shift, erase) until the update has run. none: nothing was painted since the
// last update (a switch key, a new placement), and no correction runs.
enum class PaintStroke { none, paint, erase };

// The colours drawn into the paint texture; only red matters to the pipeline (red - 0.5 > 0 painted).
const RAVLO::Vector3f paint_colour(1.0f, 0.75f, 0.0f);
const RAVLO::Vector3f erase_colour(0.0f, 0.25f, 0.5f);

struct RoiCorrection {
    std::vector<int> faces_;  // source patch faces to fill, in patch_.faces_ order; empty: nothing to draw
    RAVLO::Vector3f colour_;  // paint_colour or erase_colour, after the pending stroke
};

// With stroke none: an empty correction, and nothing is touched. Otherwise:
//   1. paint_value_ of the source patch vertices as the paint boundary step samples them
//      (sample_vertex_paint: the boundary ring at -1), from paint's current CPU copy;
//   2. every reversed_ patch face with a corner painted and a corner not painted seeds a flood over
//      faces sharing an edge that are reversed_ (outside the patch too); a face reached once is not
//      expanded again, so a region is filled once however many seeds it holds;
//   3. the result lists the patch faces reached, in patch_.faces_ order, with the stroke's colour.
// Every visited_ mark the flood set is cleared again before returning, so no later flood is blocked.
// Needs reversed_ from the source exponential map. Never fails.
RoiCorrection find_roi_correction(MeshSrc& mesh, const RAVLO::TextureObject3f& paint, PaintStroke stroke);

// Draws the correction into paint through fbo over the unit square: the faces as filled triangles at
// their corners' uv_, then each again as a line loop of width 10 pixels (which widens the fill by about
// five texels a side), in correction.colour_, without blending; then reads paint back into its CPU copy.
// An empty correction draws and reads nothing. False, with paint and its copy unchanged, when the
// framebuffer was incomplete (the labelled checks have printed why).
bool draw_roi_correction(RAVLO::FramebufferObject& fbo, RAVLO::TextureObject3f& paint, const MeshSrc& mesh,
                         const RoiCorrection& correction);
