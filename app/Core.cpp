#include "app/Core.h"

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <GL/glew.h>
#include <RAVLO/CholmodMatrix.h>

#include "app/Input.h"
#include "app/Window.h"
#include "cage/StateParamSrc.h"

namespace {

template <typename T>
void release(RAVLO::TextureObjectCPU<T>& texture) {
    std::vector<T>().swap(texture.data_);
    texture.deinit();
}

}  // namespace

Core& Core::instance() {
    static Core the_core;
    return the_core;
}

// Members are built in declaration order: settings first, then the Drawer (which opens the font).
Core::Core() {
    state_ = &StateParamSrc::instance();
    RAVLO::start_cholmod_common();
    std::srand(static_cast<unsigned>(std::time(nullptr)));
}

Core::~Core() {
    RAVLO::finish_cholmod_common();
    destroy_textures();
    fbo_.deinit();
}

void Core::init_gl() {
    init_gl_resources();
    load();
}

void Core::init_gl_resources() {
    glewInit();  // a failure shows up in the labelled checks of the first GL steps
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    drawer_.init();
    allocate_textures();
    fbo_.init();
}

void Core::allocate_textures() {
    textureSrc_.init(GL_TEXTURE_2D, GL_REPEAT, GL_NEAREST);
    textureTgt_.init(GL_TEXTURE_2D, GL_REPEAT, GL_NEAREST);
    texturePaint_.init(GL_TEXTURE_2D, GL_CLAMP_TO_EDGE, GL_NEAREST);
    const int rez = Config::paramspace_rez;
    textureSrc_.allocate(GL_RGBA32F_ARB, rez, rez, GL_RGBA);
    textureTgt_.allocate(GL_RGBA32F_ARB, rez, rez, GL_RGBA);
    texturePaint_.allocate(GL_RGB8, rez, rez, GL_RGB);
}

void Core::destroy_textures() {
    release(texturePaint_);
    release(textureTgt_);
    release(textureSrc_);
}

void Core::load() {
    const std::string source = file_dialog(mesh_extensions(), true, "Load source mesh");
    if (source.empty()) return;
    const std::string target = file_dialog(mesh_extensions(), true, "Load target mesh");
    if (target.empty()) return;
    // A mesh that fails to load keeps what it had; the rest goes on all the same.
    meshSrc_.load(source, Config::expmap_knn);
    meshTgt_.load(target);
    gcMesh_.clear();
    cageGenMesh_.clear();
    drawer_.mark_meshes_changed();
    reset();
}

void Core::reset() {
    StateParamSrc::instance().reset();
    state_ = &StateParamSrc::instance();
    drawer_.mark_source_faces_changed();
    request_redisplay();
}
