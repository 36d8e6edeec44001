#pragma once
// One 3-D view's look-at camera (double precision) and the state of a right-button drag.
// Drags are scaled by the whole window's size (`width`, `height`, set by Drawer::resize).

#include <RAVLO/Vector.h>

class Camera {
public:
    enum Mode { ORBIT = 0, PAN = 1, DOLLY = 2, IDLE = 3 };

    int mode = IDLE;
    int x = 0, y = 0;           // pointer at the grab or the last drag step (window pixels, y down)
    int width = 0, height = 0;  // window size the drag is scaled by
    RAVLO::Vector3d eye{0.0, 0.0, 3.0};
    RAVLO::Vector3d center{0.0, 0.0, 0.0};
    RAVLO::Vector3d up{0.0, 1.0, 0.0};  // unit length after the first orbit step

    // The closest the eye may come to the centre; a dolly step stops there instead of reaching it,
    // since orbit and pan need a non-zero view direction.
    static constexpr double MIN_DISTANCE = 1e-3;

    void drag(int x, int y);
    RAVLO::Vector3d direction() const { return center - eye; }  // not normalised

private:
    void orbit(int dx, int dy);
    void pan(int dx, int dy);
    void dolly(int dy);
};
