#pragma once
// A texture with a CPU copy of its texels, T = Vector4f (format GL_RGBA) or Vector3f (GL_RGB).
// data_ holds texel (x, y) at y * width_ + x, row 0 the texture's first (bottom) row, as GL returns it.
// Only copy_gpu2cpu fills data_; init, allocate and deinit leave it alone. sample reads data_ and needs
// it to hold width_ * height_ texels (a copy_gpu2cpu after the last allocate).

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <vector>

#include "GLCheck.h"
#include "TextureObject.h"
#include "Vector.h"

namespace RAVLO {

template <typename T>
class TextureObjectCPU : public TextureObject {
public:
    std::vector<T> data_;

    // Reads level 0 back as floats into data_, resized to width_ * height_ texels when it differs.
    // False when GL reported an error (printed by the check); data_ then holds nothing usable.
    bool copy_gpu2cpu() {
        assert(channel_count(format_) * sizeof(float) == sizeof(T));
        std::size_t n = std::size_t(width_) * std::size_t(height_);
        if (data_.size() != n) data_.resize(n);
        bind();
        if (n > 0) glGetTexImage(target_, 0, format_, GL_FLOAT, data_.data()->data());
        unbind();
        return check_gl_error("TextureObject::copy_gpu2cpu");
    }

    // The texel at uv of the unit square, read the way GL draws and samples it: texel (i, j) covers
    // [i / W, (i + 1) / W) x [j / H, (j + 1) / H), so the square's edges are the outer texel edges and
    // a texel's centre is ((i + 0.5) / W, (j + 0.5) / H). Nearest takes the texel under uv (u = 1 the
    // last column); bilinear mixes the four texel centres around uv, clamped to the edge texels. Zero
    // outside the square (or for NaN); nothing wraps.
    T sample(const Vector2f& uv, bool bilinear) const {
        const float u = uv[0], v = uv[1];
        if (!(u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f)) return T();
        assert(width_ > 0 && height_ > 0 && data_.size() == std::size_t(width_) * std::size_t(height_));
        if (!bilinear) return texel(std::min(int(u * float(width_)), width_ - 1), std::min(int(v * float(height_)), height_ - 1));
        const BilinearTaps taps = bilinear_taps(uv);
        T sum = taps.weight_[0] * texel(taps.x_[0], taps.y_[0]);
        for (int k = 1; k < 4; ++k) sum += taps.weight_[k] * texel(taps.x_[k], taps.y_[k]);
        return sum;
    }

    // The four texels of the bilinear mix at uv (inside the unit square) and their weights, in the
    // order (x, y), (x + 1, y), (x, y + 1), (x + 1, y + 1), clamped to the edge texels.
    struct BilinearTaps {
        int x_[4], y_[4];
        float weight_[4];
    };
    BilinearTaps bilinear_taps(const Vector2f& uv) const {
        const float x = std::min(std::max(uv[0] * float(width_) - 0.5f, 0.0f), float(width_ - 1));
        const float y = std::min(std::max(uv[1] * float(height_) - 0.5f, 0.0f), float(height_ - 1));
        const int ix = int(x), iy = int(y);
        const int ix1 = ix == width_ - 1 ? ix : ix + 1;
        const int iy1 = iy == height_ - 1 ? iy : iy + 1;
        const float fx = x - float(ix), fy = y - float(iy);
        return BilinearTaps{{ix, ix1, ix, ix1},
                            {iy, iy, iy1, iy1},
                            {(1.0f - fx) * (1.0f - fy), fx * (1.0f - fy), (1.0f - fx) * fy, fx * fy}};
    }

    const T& texel(int x, int y) const { return data_[std::size_t(y) * std::size_t(width_) + std::size_t(x)]; }
};

typedef TextureObjectCPU<Vector4f> TextureObject4f;
typedef TextureObjectCPU<Vector3f> TextureObject3f;

}  // namespace RAVLO
