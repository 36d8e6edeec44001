/*
 * Reads positions from a position texture whose alpha marks coverage. covered_bilinear first
 * checks the texel under uv, then averages only the covered texels among the four bilinear taps.
 * covered_lookup wraps it in a PositionLookup closure that holds a reference to the texture.
 */
#include "paint/CoveredLookup.h"

#include <cmath>

bool covered_bilinear(const RAVLO::TextureObject4f& texture, const RAVLO::Vector2f& uv, RAVLO::Vector3f& position) {
    if (!(texture.sample(uv, false)[3] >= 0.5f)) return false;  // also outside the square: zero
    const RAVLO::TextureObject4f::BilinearTaps taps = texture.bilinear_taps(uv);
    RAVLO::Vector3f sum;
    float weight = 0.0f;
    for (int k = 0; k < 4; ++k) {
        const RAVLO::Vector4f& t = texture.texel(taps.x_[k], taps.y_[k]);
        // Uncovered or zero-weight taps drop out instead of adding a zero position; the division
        // below renormalises over the taps that remain.
        if (!(t[3] >= 0.5f) || !(taps.weight_[k] > 0.0f)) continue;
        sum += taps.weight_[k] * RAVLO::Vector3f(t[0], t[1], t[2]);
        weight += taps.weight_[k];
    }
    if (!(weight > 0.0f)) return false;
    const RAVLO::Vector3f p = sum / weight;
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) return false;
    position = p;
    return true;
}

PositionLookup covered_lookup(const RAVLO::TextureObject4f& texture) {
    return [&texture](const RAVLO::Vector2f& uv, RAVLO::Vector3f& position) {
        return covered_bilinear(texture, uv, position);
    };
}
