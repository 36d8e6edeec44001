#pragma once
// The dialogs' modality towards the program's window. A modal dialog keeps input from its owner
// window while it is open; here the window's events queue up on its X connection while the program
// waits for the dialog, so the dialog calls drop them when the dialog closes (Dialogs.cpp).

typedef struct _XDisplay Display;

namespace platform {

// The X connection the window toolkit reads the window's events from; nullptr (the start) keeps
// every event. Set once the window exists.
void set_modal_display(Display* display);
Display* modal_display();

// Syncs with the server, so every event it has sent is in the queue, then removes every key press,
// button press (the wheel's included) and pointer motion from the queue of display. Releases stay, so
// a key or button held across the dialog is let go; so do every other event (exposure, resize,
// focus). Returns how many events were dropped.
int drop_queued_input(Display* display);

}  // namespace platform
