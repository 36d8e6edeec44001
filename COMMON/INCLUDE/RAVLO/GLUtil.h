#pragma once
// The OpenGL side of RAVLO in one include: the labelled checks, the owned GL objects and the drawing
// primitives. GLEW comes first, before any other GL header.

#include <GL/glew.h>

#include "DisplayList.h"
#include "FramebufferObject.h"
#include "GLCheck.h"
#include "ProgramObject.h"
#include "RenderToTexture.h"
#include "RenderbufferObject.h"
#include "ShaderObject.h"
#include "TextureObject.h"
#include "TextureObjectCPU.h"
#include "Vector.h"

namespace RAVLO {

// Window position of p under the current viewport, modelview and projection (gluProject): x and y in
// GL window coordinates (origin lower left), depth in [0, 1] inside the depth range. A point that
// cannot be projected (clip-space w = 0) gives (0, 0, 0).
Vector3d project_to_window(const Vector3d& p);

// Immediate-mode primitives in the plane z = 0 of the current modelview; they emit only glBegin,
// glVertex2d and glEnd, so colour, transformation, line width and blending are the caller's.
// draw_disk: one GL_TRIANGLE_FAN of 25 rim vertices (r cos a, r sin a), a = 0, 15 degrees, ... 360
// degrees, no centre vertex: it fills the regular 24-gon inscribed in the circle.
void draw_disk(double r);
// draw_circle: one GL_LINE_LOOP of n + 1 vertices from a = 0 in steps of 2 pi / n, the last repeating
// the first; a negative n gives an empty begin / end pair.
void draw_circle(int n, double r);

}  // namespace RAVLO
