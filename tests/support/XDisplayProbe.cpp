#include "XDisplayProbe.h"

#include <cstdlib>

#include <GL/glx.h>
#include <X11/Xlib.h>

bool probe_x_display(std::string* why) {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) {
        *why = "DISPLAY is not set; run the GL tests under xvfb-run -a -s \"-screen 0 1920x1080x24\"";
        return false;
    }
    Display* display = XOpenDisplay(name);
    if (!display) {
        *why = std::string("cannot open X display \"") + name + "\"";
        return false;
    }
    int error_base = 0, event_base = 0;
    bool ok = true;
    if (!glXQueryExtension(display, &error_base, &event_base)) {
        *why = std::string("X display \"") + name + "\" has no GLX";
        ok = false;
    } else if (DefaultDepth(display, DefaultScreen(display)) < 24) {
        *why = std::string("X display \"") + name + "\" has a screen depth of " +
               std::to_string(DefaultDepth(display, DefaultScreen(display))) + " bits; GL tests need 24";
        ok = false;
    }
    XCloseDisplay(display);
    return ok;
}
