/*
 * Keeps the window's X connection and, after a dialog, removes its queued key presses, button
 * presses and pointer motion, leaving every other event in order.
 */
#include "platform/ModalInput.h"

#include <X11/Xlib.h>

namespace platform {

namespace {

Display* g_modal_display = nullptr;

Bool is_new_input(Display*, XEvent* event, XPointer) {
    switch (event->type) {
    case KeyPress:
    case ButtonPress:
    case MotionNotify:
        return True;
    default:
        return False;
    }
}

}  // namespace

void set_modal_display(Display* display) { g_modal_display = display; }

Display* modal_display() { return g_modal_display; }

int drop_queued_input(Display* display) {
    if (!display) return 0;
    XSync(display, False);
    XEvent event;
    int dropped = 0;
    while (XCheckIfEvent(display, &event, is_new_input, nullptr)) ++dropped;
    return dropped;
}

}  // namespace platform
