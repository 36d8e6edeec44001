#pragma once
// The window toolkit's callbacks: they turn events into calls on Core, the cameras, the global key
// handler and the current mode. The dispatch_* functions take the modifier state as an argument so
// the routing can be exercised without a window.

#include "app/State.h"

void register_callbacks();

// Toolkit modifier state -> the two flags the modes see: each is true only when that modifier alone
// is held (Shift with Ctrl, or anything with Alt, gives both false).
void modifier_flags(int modifiers, bool& shift, bool& ctrl);

// Toolkit special-key number -> SpecialKey (KEY_OTHER for keys outside the table).
SpecialKey special_key_code(int toolkit_key);

void dispatch_mouse(int button, int state, int x, int y, int modifiers);
void dispatch_motion(int x, int y, int modifiers);
