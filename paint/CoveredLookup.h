#pragma once
// Positions read from a parameter-space position texture whose alpha marks coverage: a texel is
// covered (alpha 1) when the rasteriser covered its centre with a patch triangle, and holds (0, 0, 0, 0)
// elsewhere. Coverage is therefore a property of single texels, and is tested that way: a bilinear
// alpha of exactly 1.0 is not (rounding makes about 1.5% of points between four covered texels come out
// below 1.0).

#include <RAVLO/TextureObjectCPU.h>
#include <RAVLO/Vector.h>

#include <functional>

// The position at uv when the texture covers uv, that is, when the texel under uv has alpha of at least
// 0.5. The position is the bilinear mix of the covered texels among the four whose centres surround uv
// (clamped at the square's edges), renormalised over them, so an uncovered neighbour never pulls it
// toward the origin; the texel under uv always has weight, at least 1/4. False, position untouched,
// outside the unit square, where uncovered, or when the result is not finite. The CPU copy must hold
// width_ * height_ texels (as TextureObjectCPU::sample needs).
bool covered_bilinear(const RAVLO::TextureObject4f& texture, const RAVLO::Vector2f& uv, RAVLO::Vector3f& position);

// A surface over the parameter square: true with the position at uv where the surface covers uv.
typedef std::function<bool(const RAVLO::Vector2f& uv, RAVLO::Vector3f& position)> PositionLookup;

// covered_bilinear over texture (which must outlive the lookup).
PositionLookup covered_lookup(const RAVLO::TextureObject4f& texture);
