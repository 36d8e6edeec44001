// The whole edit at the smallest side of the parameter-space textures that the settings accept: a
// placement, a drag with the smallest brush, the painting update and Enter, which commits. At side 16
// the same drag painted between the texel centres: the update said "succeed!" and Enter committed
// nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OutputCapture.h"
#include "TargetModeFixture.h"
#include "app/Config.h"
#include "app/Core.h"
#include "paint/StatePaint.h"

namespace {

using namespace target_fixture;

// This program's Core, built by its first test, has the smallest side.
const int set_side = (core_test_paramspace_rez = Config::MIN_PARAMSPACE_REZ, 0);

class SmallestSide : public TargetModeTest {};

TEST_F(SmallestSide, ADragWithTheSmallestBrushIsCommitted) {
    ASSERT_EQ(Config::paramspace_rez, Config::MIN_PARAMSPACE_REZ);
    MeshTgt& tgt = core->meshTgt_;
    const std::size_t vertices = tgt.n_vertices();
    pick_at(Vector3d(0.0, 0.0, 0.0));
    ASSERT_TRUE(mode.fit_ready_);
    StatePaint& paint = StatePaint::instance();
    State* next = nullptr;
    captured_stdout([&] { next = mode.next(); });
    ASSERT_EQ(next, &paint);
    core->state_ = &paint;

    // A drag across the middle of the patch, one disk per 0.01 of parameter space.
    paint.radius_ = StatePaint::RADIUS_MIN;
    paint.mode_ = StatePaint::MODE_PAINT;
    for (int i = 0; i <= 10; ++i) paint.render_paint(Vector2f(0.5f + 0.013f + 0.01f * i, 0.5f + 0.007f));
    paint.mode_ = StatePaint::MODE_IDLE;
    paint.dirty_ = true;
    const std::vector<std::string> l = output_lines(captured_stdout([&] { paint.update(); }));
    ASSERT_GE(l.size(), 2u);
    EXPECT_EQ(l[l.size() - 2], "succeed!");
    ASSERT_GT(core->stitchMesh_.n_vertices(), 0u);

    const std::string out = captured_stdout([&] { paint.key(13); });
    EXPECT_EQ(out, "vertices: " + std::to_string(tgt.n_vertices()) + ", faces: " + std::to_string(tgt.n_faces()) +
                       "\n");
    EXPECT_NE(tgt.n_vertices(), vertices);
    EXPECT_EQ(core->state_, &mode);
    paint.radius_ = 0.1f;
}

}  // namespace
