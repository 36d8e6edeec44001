#include <cstdio>

#include <GL/glew.h>
#include <GL/freeglut.h>

#include "app/Config.h"
#include "app/Core.h"
#include "app/Window.h"
#include "app/WindowCallbacks.h"
#include "platform/Dialogs.h"

int main(int argc, char** argv) {
    // Whoever reads our standard output through a pipe gets each line as it is printed.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);

    Core::instance();  // settings, Drawer with its font, meshes, the source mode
    platform::init_common_controls();
    platform::init_dialog_framework(argc, argv);

    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGBA | GLUT_DEPTH);
    glutInitWindowPosition(5, 5);
    glutInitWindowSize(Config::window_width, Config::window_height);
    g_window_id = glutCreateWindow("Morvane");
    make_dialogs_modal();
    register_callbacks();

    core->init_gl();
    glutMainLoop();
    return 0;
}
