#include "app/Drawer.h"

#include <iostream>

#include <GL/glew.h>
#include <FTGL/ftgl.h>

#include "app/Config.h"
#include "app/Core.h"
#include "app/State.h"

Drawer::Drawer() {
    font_.reset(new FTPolygonFont(Config::font_filename.c_str()));
    if (font_->Error()) {
        std::cout << "Failed to read font: " << Config::font_filename << std::endl;
        font_.reset();
    }
    const bool defaults[SHOW_COUNT] = {true, false, true, false, false, true, false, true, false};
    for (int i = 0; i < SHOW_COUNT; ++i) show_[i] = defaults[i];
}

Drawer::~Drawer() = default;

void Drawer::init() {
    glClearColor(1.f, 1.f, 1.f, 1.f);
    glEnable(GL_DEPTH_TEST);
    glCullFace(GL_BACK);
    glEnable(GL_CULL_FACE);
    glPolygonOffset(1.f, 1.f);
}

void Drawer::resize(int w, int h) {
    width_ = w;
    height_ = h;
    cameraSrc_.width = cameraTgt_.width = w;
    cameraSrc_.height = cameraTgt_.height = h;
}

void Drawer::draw() {
    glViewport(0, 0, width_, height_);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}
