#pragma once
// Whether the X display named by DISPLAY can carry the GL test context, asked of Xlib directly: the
// window toolkit exits the process when it cannot open a display. Kept in its own translation unit
// because Xlib's macros (None, Bool, ...) break GoogleTest.
//
// An X server started without -noreset resets whenever its last client leaves, and refuses the
// clients that connect meanwhile. With many test programs coming and going on one server that
// happens now and then; so a refused connection is tried again for a while, and the probe's own
// connection stays open until the toolkit has its own (release_x_display_probe), so the server
// cannot reset in between on the probe's account.

#include <string>

// True when the display opens, has GLX and a 24-bit default screen; otherwise false and the reason.
// On success the connection stays open until release_x_display_probe.
bool probe_x_display(std::string* why);
void release_x_display_probe();
