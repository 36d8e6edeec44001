// TextureObjectCPU::sample over hand-filled CPU copies: no GL involved.
#include <gtest/gtest.h>

#include <RAVLO/TextureObjectCPU.h>

#include <cmath>
#include <limits>

using namespace RAVLO;

namespace {

// W x H texels, texel (x, y) = (x, y, 10 y + x, 1).
TextureObject4f ramp(int w, int h) {
    // Texels are pushed with y in the outer loop, so texel (x, y) lands at data_[y * w + x] and
    // row 0 comes first. Only width_, height_ and data_ are set, which is all sample() needs here,
    // with no GL texture behind it.
    TextureObject4f t;
    t.width_ = w;
    t.height_ = h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) t.data_.push_back(Vector4f(float(x), float(y), float(10 * y + x), 1.0f));
    return t;
}

// Builds the same value that ramp stores at (x, y), so expected results can name texels by
// position. The third component 10 y + x tells texels apart as long as the width stays at 10 or
// below.
Vector4f at(int x, int y) { return Vector4f(float(x), float(y), float(10 * y + x), 1.0f); }

}  // namespace

struct SampleCase {
    const char* what;
    int w, h;
    float u, v;
    bool bilinear;
    Vector4f expected;
};

// Lets gtest name a failing case by its description instead of dumping the struct's bytes.
void PrintTo(const SampleCase& c, std::ostream* os) { *os << c.what; }

class TextureSample : public ::testing::TestWithParam<SampleCase> {};

TEST_P(TextureSample, ReadsTheCpuCopy) {
    const SampleCase& c = GetParam();
    TextureObject4f t = ramp(c.w, c.h);
    // A fresh ramp is built for every case. The 1e-5 tolerance below absorbs rounding in the
    // bilinear weights.
    Vector4f s = t.sample(Vector2f(c.u, c.v), c.bilinear);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(s[i], c.expected[i], 1e-5f) << "component " << i;
}

const float QUIET_NAN = std::numeric_limits<float>::quiet_NaN();
// A default-built Vector4f is all zeros. The cases outside [0, 1]² and those with NaN coordinates
// expect it.
const Vector4f ZERO;

// Worked bilinear example on 5 x 3: u = 0.34 gives 0.34 * 5 - 0.5 = 1.2 in texel-centre units, and
// v = 0.4 gives 0.4 * 3 - 0.5 = 0.7. The linear ramp then gives (1.2, 0.7, 10 * 0.7 + 1.2 = 8.2,
// 1). On 2 x 2, the centre gives 0.5 in both axes, which is the mean of four texels.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextureSample,
    ::testing::Values(
        // 2 x 2: texel (i, j) covers [i / 2, (i + 1) / 2) x [j / 2, (j + 1) / 2).
        SampleCase{"2x2 centre nearest takes (1,1)", 2, 2, 0.5f, 0.5f, false, at(1, 1)},
        SampleCase{"2x2 centre bilinear is the mean", 2, 2, 0.5f, 0.5f, true,
                   (at(0, 0) + at(1, 0) + at(0, 1) + at(1, 1)) * 0.25f},
        SampleCase{"2x2 just left of the middle is column 0", 2, 2, 0.4999f, 0.0f, false, at(0, 0)},
        SampleCase{"2x2 (1,0) nearest", 2, 2, 1.0f, 0.0f, false, at(1, 0)},
        SampleCase{"2x2 (1,0) bilinear clamps to the corner texel", 2, 2, 1.0f, 0.0f, true, at(1, 0)},
        SampleCase{"2x2 texel centre bilinear is the texel", 2, 2, 0.25f, 0.75f, true, at(0, 1)},
        SampleCase{"2x2 just right of the square", 2, 2, 1.0001f, 0.5f, false, ZERO},
        SampleCase{"2x2 just right of the square, bilinear", 2, 2, 1.0001f, 0.5f, true, ZERO},
        SampleCase{"2x2 below the square", 2, 2, 0.5f, -0.0001f, true, ZERO},
        SampleCase{"NaN u", 2, 2, QUIET_NAN, 0.5f, false, ZERO},
        SampleCase{"NaN v, bilinear", 2, 2, 0.5f, QUIET_NAN, true, ZERO},
        // 5 x 3: columns of width 0.2, rows of height 1/3; row 0 is the first row of data_.
        SampleCase{"origin is texel (0,0)", 5, 3, 0.0f, 0.0f, false, at(0, 0)},
        SampleCase{"top right corner", 5, 3, 1.0f, 1.0f, false, at(4, 2)},
        SampleCase{"top left corner", 5, 3, 0.0f, 1.0f, true, at(0, 2)},
        SampleCase{"nearest is the texel under the point", 5, 3, 0.39f, 0.34f, false, at(1, 1)},
        SampleCase{"nearest from a texel's lower edge", 5, 3, 0.4f, 2.0f / 3.0f, false, at(2, 2)},
        SampleCase{"bilinear between texel centres", 5, 3, 0.34f, 0.4f, true,
                   Vector4f(1.2f, 0.7f, 8.2f, 1.0f)},  // x = 1.2, y = 0.7, the ramp is linear
        // One texel wide: every u reads column 0.
        SampleCase{"1x1 anywhere", 1, 1, 0.7f, 0.2f, true, at(0, 0)}));

TEST(TextureObjectCPUCopy, TakesTheTexelsButNoGLName) {
    TextureObject4f t = ramp(3, 2);
    // The copy keeps the texel data but not id_. Its width_ and height_ also come back as zero, so
    // a copy has to be given its size again before it can be sampled.
    TextureObject4f copy(t);
    EXPECT_EQ(copy.id_, 0u);
    EXPECT_EQ(copy.width_, 0);
    EXPECT_EQ(copy.height_, 0);
    EXPECT_EQ(copy.data_, t.data_);
}
