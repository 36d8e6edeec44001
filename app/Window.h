#pragma once
// The one window of the program.

extern int g_window_id;  // the toolkit's id of the window; 0 until main has created it

// Asks for a redisplay of the window; does nothing before the window exists (tests, start-up).
void request_redisplay();

// Makes the program's window current again before GL work done outside a callback's usual flow.
void select_window();

// The dialogs become modal for the window: input it receives while one is open is dropped when the
// dialog closes. Call once the window exists, with its context current (freeglut's X connection).
void make_dialogs_modal();
