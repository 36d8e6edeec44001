/*
 * Keeps the toolkit's window id and guards redisplay and window selection on it, so calls before
 * creation do nothing.
 */
#include "app/Window.h"

#include <GL/freeglut.h>
#include <GL/glx.h>

#include "platform/ModalInput.h"

int g_window_id = 0;

void request_redisplay() {
    if (g_window_id > 0) glutPostWindowRedisplay(g_window_id);
}

void select_window() {
    if (g_window_id > 0 && glutGetWindow() != g_window_id) glutSetWindow(g_window_id);
}

void make_dialogs_modal() { platform::set_modal_display(glXGetCurrentDisplay()); }
