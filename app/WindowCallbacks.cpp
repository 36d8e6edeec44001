/*
 * Installs freeglut handlers that draw through core's drawer and pass keys and wheel turns to the
 * current mode. Mouse buttons and motion go through dispatch_mouse and dispatch_motion, which
 * first turn the modifier bits into shift and ctrl flags. The right button grabs a camera on press
 * and releases it on release, and while a camera is held every motion event drags it instead of
 * reaching the mode.
 */
#include "app/WindowCallbacks.h"

#include <GL/glew.h>
#include <GL/freeglut.h>

#include "app/Core.h"
#include "app/Input.h"
#include "app/Window.h"

namespace {

void display() {
    core->drawer_.draw();
    glutSwapBuffers();
}

void reshape(int w, int h) { core->drawer_.resize(w, h); }

// The cast to signed char turns key codes above 127 into negative values for handle_key.
void keyboard(unsigned char key, int, int) { handle_key(static_cast<signed char>(key)); }

void special(int key, int, int) { core->state_->special_key(special_key_code(key)); }

void mouse(int button, int state, int x, int y) { dispatch_mouse(button, state, x, y, glutGetModifiers()); }

void motion(int x, int y) { dispatch_motion(x, y, glutGetModifiers()); }

// The wheel number is dropped; the direction (+1 or -1) passes unchanged.
void mouse_wheel(int, int direction, int x, int y) { core->state_->mouse_wheel(direction, x, y); }

}  // namespace

void modifier_flags(int modifiers, bool& shift, bool& ctrl) {
    shift = modifiers == GLUT_ACTIVE_SHIFT;
    ctrl = modifiers == GLUT_ACTIVE_CTRL;
}

SpecialKey special_key_code(int key) {
    // Both ranges map by offset, so SpecialKey must list F1 to F12, and the keys from KEY_LEFT, in
    // freeglut's order; GLUT_KEY_F3 gives KEY_F1 + 2.
    if (key >= GLUT_KEY_F1 && key <= GLUT_KEY_F12) return static_cast<SpecialKey>(KEY_F1 + key - GLUT_KEY_F1);
    if (key >= GLUT_KEY_LEFT && key <= GLUT_KEY_END) return static_cast<SpecialKey>(KEY_LEFT + key - GLUT_KEY_LEFT);
    return KEY_OTHER;
}

void dispatch_mouse(int button, int state, int x, int y, int modifiers) {
    bool shift, ctrl;
    modifier_flags(modifiers, shift, ctrl);
    if (button == GLUT_LEFT_BUTTON) {
        if (state == GLUT_DOWN)
            core->state_->mouse_down(x, y, shift, ctrl);
        else
            core->state_->mouse_up(shift, ctrl);
    } else if (button == GLUT_RIGHT_BUTTON) {
        if (state == GLUT_DOWN) {
            grab_camera(x, y, shift, ctrl);
        } else if (core->grabbedCamera_) {
            core->grabbedCamera_->mode = Camera::IDLE;
            core->grabbedCamera_ = nullptr;
            core->drawer_.select_draw();  // the picking buffer follows the camera's new pose
        }
    }
}

void dispatch_motion(int x, int y, int modifiers) {
    // While a camera is grabbed the mode sees no motion; the drag only asks for a redraw.
    if (Camera* camera = core->grabbedCamera_) {
        camera->drag(x, y);
        request_redisplay();
        return;
    }
    bool shift, ctrl;
    modifier_flags(modifiers, shift, ctrl);
    core->state_->mouse_move(x, y, shift, ctrl);
}

void register_callbacks() {
    glutDisplayFunc(display);
    glutReshapeFunc(reshape);
    glutKeyboardFunc(keyboard);
    glutSpecialFunc(special);
    glutMouseFunc(mouse);
    glutMotionFunc(motion);
    glutMouseWheelFunc(mouse_wheel);
    // Passive motion shares the handler, so the mode also receives moves with no button held.
    glutPassiveMotionFunc(motion);
}
