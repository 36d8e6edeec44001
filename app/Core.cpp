#include "app/Core.h"

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <GL/glew.h>

#include "app/Input.h"
#include "app/Window.h"
#include "cage/StateParamSrc.h"

Core& Core::instance() {
    static Core the_core;
    return the_core;
}

// Members are built in declaration order: settings first, then the Drawer (which opens the font).
Core::Core() {
    state_ = &StateParamSrc::instance();
    std::srand(static_cast<unsigned>(std::time(nullptr)));
}

Core::~Core() = default;

void Core::init_gl() {
    init_gl_resources();
    load();
}

void Core::init_gl_resources() {
    glewInit();  // a failure shows up in the labelled checks of the first GL steps
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    drawer_.init();
}

void Core::load() {
    const std::vector<std::string> extensions = {"obj", "off", "ply", "stl", "om"};
    const std::string source = file_dialog(extensions, true, "Load source mesh");
    if (source.empty()) return;
    const std::string target = file_dialog(extensions, true, "Load target mesh");
    if (target.empty()) return;
    reset();
}

void Core::reset() {
    StateParamSrc::instance().reset();
    state_ = &StateParamSrc::instance();
    request_redisplay();
}
