// The source mode's input that needs no window: the lasso radius steps and their limits, and the Z key
// with its message box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CaseName.h"
#include "RecordingDialogs.h"
#include "app/State.h"
#include "cage/CageGenMesh.h"
#include "cage/StateParamSrc.h"
#include "platform/Dialogs.h"

namespace {

struct RadiusStep {
    const char* name;
    float start;
    bool wheel;     // mouse_wheel(direction), else special_key(key)
    int direction;  // wheel direction
    SpecialKey key;
    float expected;
};

class LassoRadius : public ::testing::TestWithParam<RadiusStep> {};

TEST_P(LassoRadius, StepsByTenWithinItsLimits) {
    const RadiusStep& c = GetParam();
    StateParamSrc& mode = StateParamSrc::instance();
    mode.radius_ = c.start;
    // The cursor position is recorded before the step so the test can check that changing the
    // radius leaves the cursor where it was.
    const int cursor_x = mode.cursor_x_, cursor_y = mode.cursor_y_;
    // The wheel call also passes the coordinates 5 and 6, yet the cursor must still stay
    // unchanged.
    if (c.wheel)
        mode.mouse_wheel(c.direction, 5, 6);
    else
        mode.special_key(c.key);
    EXPECT_EQ(mode.radius_, c.expected);
    EXPECT_EQ(mode.cursor_x_, cursor_x);
    EXPECT_EQ(mode.cursor_y_, cursor_y);
    // The mode is one shared instance, so each case puts the radius back to 30 for whatever runs
    // after it.
    mode.radius_ = 30.0f;
}

// The radius moves by 10 and is clamped to [10, 300]: 295 goes up to 300, 300 stays at 300, and 15
// goes down to 10. Only direction 1 counts as up, so directions 0, -1 and 2 each take 30 down to
// 20. Among the keys, only up and down change the radius.
INSTANTIATE_TEST_SUITE_P(
    Steps, LassoRadius,
    ::testing::Values(RadiusStep{"WheelUpTo300", 295.f, true, 1, KEY_OTHER, 300.f},
                      RadiusStep{"WheelUpAt300", 300.f, true, 1, KEY_OTHER, 300.f},
                      RadiusStep{"WheelDownTo10", 15.f, true, 0, KEY_OTHER, 10.f},
                      RadiusStep{"WheelOtherDirectionDown", 30.f, true, -1, KEY_OTHER, 20.f},
                      RadiusStep{"WheelDirectionTwoDown", 30.f, true, 2, KEY_OTHER, 20.f},
                      RadiusStep{"KeyUpTo300", 295.f, false, 0, KEY_UP, 300.f},
                      RadiusStep{"KeyDownTo10", 15.f, false, 0, KEY_DOWN, 10.f},
                      RadiusStep{"KeyUp", 30.f, false, 0, KEY_UP, 40.f},
                      RadiusStep{"OtherKeyNothing", 30.f, false, 0, KEY_LEFT, 30.f}),
    CaseName());

// Both 'Z' and 'z' flip the flag, and each flip shows one box. The 'x' between them shows none, so
// the recorder holds exactly two boxes.
TEST(SourceModeKeys, ZFlipsTheLaplacianTermsAndSaysSoOtherKeysDoNothing) {
    RecordingDialogs dialogs;
    platform::set_dialog_backend(&dialogs);
    StateParamSrc& mode = StateParamSrc::instance();
    g_laplacian_optimization = true;
    mode.key('Z');
    EXPECT_FALSE(g_laplacian_optimization);
    mode.key('x');
    mode.key('z');
    EXPECT_TRUE(g_laplacian_optimization);
    // The backend is cleared before the assertions because a failing ASSERT returns early, and the
    // local recorder must not stay installed after it is destroyed.
    platform::set_dialog_backend(nullptr);

    ASSERT_EQ(dialogs.boxes.size(), 2u);
    EXPECT_EQ(dialogs.boxes[0].text, "Laplacian optimization disabled");
    EXPECT_EQ(dialogs.boxes[1].text, "Laplacian optimization enabled");
    for (const auto& box : dialogs.boxes) {
        EXPECT_EQ(box.caption, "Morvane");
        EXPECT_EQ(box.buttons, platform::Buttons::OK);
    }
}

}  // namespace
