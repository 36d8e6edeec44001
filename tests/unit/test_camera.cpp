// Right-button camera drags against hand-computed eye, centre and up.
#include <cmath>

#include <gtest/gtest.h>

#include "app/Camera.h"

namespace {

using RAVLO::Vector3d;

// One drag from a fresh camera: the mode and viewport size set before it, the pixel displacement
// (dx, dy), and the eye, centre and up expected after it. The IdleDoesNothing row shows the fresh
// camera: eye (0, 0, 3), centre at the origin, up (0, 1, 0).
struct DragCase {
    const char* name;
    int mode;
    int width, height;
    int dx, dy;
    Vector3d eye, center, up;
};

// Orbit turns a full circle per viewport width, so 200 of 800 is a quarter turn taking the eye
// from +z to -x. Pan moves eye and centre 3 units across a full width or height. Dolly scales the
// distance 3 by 1 - dy/height: 200 of 400 gives 1.5, and -200 gives 4.5.
const DragCase DRAGS[] = {
    {"OrbitQuarterWidthTurnsAboutUp", Camera::ORBIT, 800, 400, 200, 0, {-3, 0, 0}, {0, 0, 0}, {0, 1, 0}},
    {"OrbitFullWidthTurnsOnce", Camera::ORBIT, 800, 400, 800, 0, {0, 0, 3}, {0, 0, 0}, {0, 1, 0}},
    {"OrbitNegativeQuarter", Camera::ORBIT, 800, 400, -200, 0, {3, 0, 0}, {0, 0, 0}, {0, 1, 0}},
    {"OrbitQuarterHeightRaisesEye", Camera::ORBIT, 800, 400, 0, 100, {0, 3, 0}, {0, 0, 0}, {0, 0, -1}},
    {"PanFullWidthMovesLeft", Camera::PAN, 800, 400, 800, 0, {-3, 0, 3}, {-3, 0, 0}, {0, 1, 0}},
    {"PanFullHeightMovesUp", Camera::PAN, 800, 400, 0, 400, {0, 3, 3}, {0, 3, 0}, {0, 1, 0}},
    {"DollyHalfHeightHalvesDistance", Camera::DOLLY, 800, 400, 0, 200, {0, 0, 1.5}, {0, 0, 0}, {0, 1, 0}},
    {"DollyUpHalfHeightGoesBack", Camera::DOLLY, 800, 400, 0, -200, {0, 0, 4.5}, {0, 0, 0}, {0, 1, 0}},
    {"DollyIgnoresHorizontalMotion", Camera::DOLLY, 800, 400, 300, 0, {0, 0, 3}, {0, 0, 0}, {0, 1, 0}},
    // A full-height dolly would put the eye on the centre: it stops at the minimum distance.
    {"DollyFullHeightStopsShort", Camera::DOLLY, 800, 400, 0, 400, {0, 0, Camera::MIN_DISTANCE}, {0, 0, 0}, {0, 1, 0}},
    {"DollyPastTheCentreStopsShort", Camera::DOLLY, 800, 400, 0, 1200, {0, 0, Camera::MIN_DISTANCE}, {0, 0, 0}, {0, 1, 0}},
    {"IdleDoesNothing", Camera::IDLE, 800, 400, 50, 50, {0, 0, 3}, {0, 0, 0}, {0, 1, 0}},
    {"NoSizeYetDoesNothing", Camera::ORBIT, 0, 0, 50, 50, {0, 0, 3}, {0, 0, 0}, {0, 1, 0}},
};

void expect_near(const Vector3d& actual, const Vector3d& expected, const char* what) {
    // Compares component by component within 1e-12, tagging any failure with the vector's name and
    // index.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-12) << what << "[" << i << "]";
}

class CameraDrag : public ::testing::TestWithParam<DragCase> {};

TEST_P(CameraDrag, MovesByTheDragFormulas) {
    const DragCase& c = GetParam();
    Camera camera;
    camera.width = c.width;
    camera.height = c.height;
    camera.mode = c.mode;
    // Starting the pointer at (100, 100) makes the argument of drag exactly the case's
    // displacement.
    camera.x = 100;
    camera.y = 100;
    camera.drag(100 + c.dx, 100 + c.dy);
    expect_near(camera.eye, c.eye, "eye");
    expect_near(camera.center, c.center, "center");
    expect_near(camera.up, c.up, "up");
    // The pointer position is recorded in every mode but IDLE, even when a zero viewport leaves
    // the view untouched.
    const bool moves = c.mode != Camera::IDLE;
    EXPECT_EQ(camera.x, moves ? 100 + c.dx : 100);
    EXPECT_EQ(camera.y, moves ? 100 + c.dy : 100);
}

// Each case is named by its name field, so those strings must stay valid test names.
INSTANTIATE_TEST_SUITE_P(Cases, CameraDrag, ::testing::ValuesIn(DRAGS),
                         [](const ::testing::TestParamInfo<DragCase>& p) { return p.param.name; });

TEST(CameraDragSteps, EachStepMovesByTheDisplacementSinceTheLast) {
    Camera camera;
    camera.width = 800;
    camera.height = 400;
    camera.mode = Camera::ORBIT;
    camera.x = 0;
    camera.y = 0;
    camera.drag(100, 0);
    // Each call moves by the displacement since the previous call: 100 pixels, an eighth of the
    // 800 width.
    camera.drag(200, 0);  // two eighths make a quarter turn
    expect_near(camera.eye, {-3, 0, 0}, "eye");
}

TEST(CameraDragSteps, VerticalOrbitKeepsDistanceAndPerpendicularUp) {
    Camera camera;
    camera.width = 800;
    camera.height = 400;
    camera.mode = Camera::ORBIT;
    // Forty mixed horizontal and vertical steps; accumulated rounding must not change the distance
    // from the centre or tilt up out of perpendicular.
    for (int i = 1; i <= 40; ++i) camera.drag(7 * i, 3 * i);
    const Vector3d offset = camera.eye - camera.center;
    EXPECT_NEAR(length(offset), 3.0, 1e-9);
    EXPECT_NEAR(length(camera.up), 1.0, 1e-12);
    EXPECT_NEAR(dot(offset, camera.up), 0.0, 1e-9);
}

// After the closest possible dolly every other drag still gives a finite, usable camera.
TEST(CameraDragSteps, StaysFiniteAfterTheDeepestDolly) {
    Camera camera;
    camera.width = 800;
    camera.height = 400;
    camera.mode = Camera::DOLLY;
    // 5000 pixels down is far past the full height, so the dolly clamps at MIN_DISTANCE.
    camera.drag(0, 5000);
    for (int mode : {Camera::ORBIT, Camera::PAN, Camera::DOLLY, Camera::ORBIT}) {
        camera.mode = mode;
        // Moves relative to the last recorded position, so every mode gets the same (37, -23)
        // step.
        camera.drag(camera.x + 37, camera.y - 23);
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(std::isfinite(camera.eye[i]));
            EXPECT_TRUE(std::isfinite(camera.center[i]));
            EXPECT_TRUE(std::isfinite(camera.up[i]));
        }
        // The small relative margin allows for rounding at the clamp.
        EXPECT_GE(length(camera.direction()), Camera::MIN_DISTANCE * (1 - 1e-9));
    }
}

}  // namespace
