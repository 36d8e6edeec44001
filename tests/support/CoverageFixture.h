#pragma once
// Coverage textures of the parameter square without a GL context: the CPU copy of a float RGBA texture
// filled the way the source patch's coverage rendering fills it (alpha 1 where covered, 0 elsewhere).
// Header-only, so the benchmarks can use it as well as the tests.

#include "mesh/MeshSrc.h"

#include <RAVLO/TextureObjectCPU.h>
#include <RAVLO/Vector.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace coverage_fixture {

// A rez x rez texture whose texel is (1, 1, 1, 1) where covered(texel centre) holds, else 0.
inline void fill(RAVLO::TextureObject4f& t, int rez, const std::function<bool(const RAVLO::Vector2f&)>& covered) {
    t.width_ = t.height_ = rez;
    t.format_ = GL_RGBA;
    t.data_.assign(std::size_t(rez) * rez, RAVLO::Vector4f());
    for (int y = 0; y < rez; ++y)
        for (int x = 0; x < rez; ++x)
            if (covered(RAVLO::Vector2f((x + 0.5f) / rez, (y + 0.5f) / rez)))
                t.data_[std::size_t(y) * rez + x] = RAVLO::Vector4f(1.0f, 1.0f, 1.0f, 1.0f);
}

// Covered inside the disk of the given radius about centre.
inline std::function<bool(const RAVLO::Vector2f&)> disk(RAVLO::Vector2f centre, float radius) {
    return [centre, radius](const RAVLO::Vector2f& p) { return (p - centre).length() < radius; };
}

// The source patch's footprint: the texels whose centre lies in a patch triangle's uv_ (either
// winding, edges included).
inline void fill_patch(RAVLO::TextureObject4f& t, int rez, const MeshSrc& src) {
    fill(t, rez, [](const RAVLO::Vector2f&) { return false; });
    for (int f : src.patch_.faces_) {
        RAVLO::Vector2f c[3];
        int k = 0;
        for (auto v : src.fv_range(MeshSrc::FaceHandle(f))) c[k++] = src.data(v).uv_;
        const auto edge = [](const RAVLO::Vector2f& a, const RAVLO::Vector2f& b, const RAVLO::Vector2f& p) {
            return (b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0]);
        };
        const float area = edge(c[0], c[1], c[2]);
        if (area == 0.0f) continue;
        const int x0 = std::max(0, int(std::floor(std::min({c[0][0], c[1][0], c[2][0]}) * rez)));
        const int x1 = std::min(rez - 1, int(std::floor(std::max({c[0][0], c[1][0], c[2][0]}) * rez)));
        const int y0 = std::max(0, int(std::floor(std::min({c[0][1], c[1][1], c[2][1]}) * rez)));
        const int y1 = std::min(rez - 1, int(std::floor(std::max({c[0][1], c[1][1], c[2][1]}) * rez)));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const RAVLO::Vector2f p((x + 0.5f) / rez, (y + 0.5f) / rez);
                const float s = area > 0.0f ? 1.0f : -1.0f;
                if (s * edge(c[0], c[1], p) >= 0 && s * edge(c[1], c[2], p) >= 0 && s * edge(c[2], c[0], p) >= 0)
                    t.data_[std::size_t(y) * rez + x] = RAVLO::Vector4f(1.0f, 1.0f, 1.0f, 1.0f);
            }
    }
}

}  // namespace coverage_fixture
