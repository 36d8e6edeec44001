#pragma once
// The one window of the program.

extern int g_window_id;  // the toolkit's id of the window; 0 until main has created it

// Asks for a redisplay of the window; does nothing before the window exists (tests, start-up).
void request_redisplay();

// Makes the program's window current again before GL work done outside a callback's usual flow.
void select_window();
