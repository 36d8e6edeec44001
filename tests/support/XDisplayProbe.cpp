/*
 * Checks that the display named by DISPLAY opens, has GLX and a default screen of at least 24
 * bits, trying a refused connection again for up to three seconds. A passing probe keeps its
 * connection in g_held until release_x_display_probe closes it.
 */
#include "XDisplayProbe.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include <GL/glx.h>
#include <X11/Xlib.h>

namespace {

Display* g_held = nullptr;

// A server that is resetting refuses for a few milliseconds; a missing one for good.
Display* open_with_retries(const char* name) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    for (;;) {
        if (Display* display = XOpenDisplay(name)) return display;
        // Tried again every 20 milliseconds until three seconds have passed since the first
        // attempt.
        if (std::chrono::steady_clock::now() > deadline) return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace

bool probe_x_display(std::string* why) {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) {
        *why = "DISPLAY is not set; run the GL tests under xvfb-run -a -s \"-screen 0 1920x1080x24\"";
        return false;
    }
    Display* display = open_with_retries(name);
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
    if (!ok) {
        XCloseDisplay(display);
        return false;
    }
    // A connection held from an earlier successful probe is closed before the new one is kept, so
    // at most one stays open.
    release_x_display_probe();
    g_held = display;
    return true;
}

void release_x_display_probe() {
    if (g_held) XCloseDisplay(g_held);
    g_held = nullptr;
}
