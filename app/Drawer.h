#pragma once
// Renderer of the one window: two side-by-side 3-D views (source left, target right) under their own
// cameras, or one full-window parameter-space view, with an overlay of text.
//
// Built inside Core's constructor before any GL context exists, so the constructor opens only the
// font; init() creates the GL objects once the window exists, resize() follows the window.

#include <memory>

#include "app/Camera.h"

class FTFont;

class Drawer {
public:
    // Display toggles, flipped by the keys '1' to '9'.
    enum {
        SHOW_FACES = 0,
        SHOW_EDGES,
        SHOW_TEXTURE,
        SHOW_CAGE,
        SHOW_HIGHLIGHT,
        SHOW_OFFSET,
        SHOW_PATCH,
        SHOW_STITCH,
        SHOW_AXES,
        SHOW_COUNT
    };

    bool show_[SHOW_COUNT];
    double fovy_ = 30.0;  // degrees, both 3-D views
    double zNear_ = 0.01;
    double zFar_ = 10000.0;
    Camera cameraSrc_;
    Camera cameraTgt_;
    int width_ = 0;   // window size in pixels; 0 until the first resize
    int height_ = 0;
    std::unique_ptr<FTFont> font_;  // null when the font file could not be read
    int paper_drawMode = 0;         // 0: the two 3-D views; 1 to 9: one parameter-space view

    Drawer();
    ~Drawer();
    Drawer(const Drawer&) = delete;
    Drawer& operator=(const Drawer&) = delete;

    void init();
    void resize(int w, int h);
    void draw();
};
