#pragma once
// Whether the X display named by DISPLAY can carry the GL test context, asked of Xlib directly: the
// window toolkit exits the process when it cannot open a display. Kept in its own translation unit
// because Xlib's macros (None, Bool, ...) break GoogleTest.

#include <string>

// True when the display opens, has GLX and a 24-bit default screen; otherwise false and the reason.
bool probe_x_display(std::string* why);
