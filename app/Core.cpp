#include "app/Core.h"

#include <cstdlib>
#include <iostream>
#include <ctime>
#include <string>
#include <vector>

#include <GL/glew.h>
#include <RAVLO/CholmodMatrix.h>

#include "app/Input.h"
#include "app/Window.h"
#include "cage/StateParamSrc.h"
#include "cage/StateParamTgt.h"
#include "mesh/CommitMerge.h"
#include "mesh/MeshFile.h"
#include "paint/StatePaint.h"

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
Core::Core() : drawer_(Config::font_filename) {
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
    StateParamTgt::instance().init();
    StatePaint::instance().init();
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
    StateParamTgt::instance().reset();
    StatePaint::instance().reset();
    state_ = &StateParamSrc::instance();
    drawer_.mark_source_faces_changed();
    request_redisplay();
}

// Nothing is painted since the last reset: what comes first, by the current mode and, in the target
// mode, by what Space would say.
const char* Core::nothing_painted_reason() const {
    if (state_ == &StatePaint::instance())
        return "nothing is painted yet; drag over either patch to paint the part to keep.";
    if (meshTgt_.seed_face_ == -1)
        return "nothing is painted yet; pick the place on the target, then Space goes on to painting.";
    if (meshTgt_.patch_.faces_.empty() || !StateParamTgt::instance().fit_ready_)
        return "nothing is painted yet and the last placement of the patch failed; place it again, then Space goes "
               "on to painting.";
    return "nothing is painted yet; Space goes on to painting, where a drag over either patch paints the part to "
           "keep.";
}

void Core::commit() {
    // A placement or a stroke the display has not run yet would leave the stitch of the one before.
    // Only the current mode's: the other's input is in what the screen shows already.
    if (state_ == &StateParamTgt::instance()) StateParamTgt::instance().update();
    if (state_ == &StatePaint::instance()) StatePaint::instance().update();
    if (stitchMesh_.n_vertices() == 0) {
        const char* why = StatePaint::instance().no_stitch_reason();
        if (!why) why = nothing_painted_reason();
        std::cout << "Nothing to commit: " << why << std::endl;
        return;
    }
    MeshTgt fresh;
    if (!merge_commit(meshSrc_, meshTgt_, stitchMesh_, fresh)) {
        std::cout << "commit failed: the target mesh is kept" << std::endl;
        return;
    }
    // The merged mesh comes with its normals and moves into place without a copy.
    replace_mesh(meshTgt_, fresh);
    std::cout << "vertices: " << meshTgt_.n_vertices() << ", faces: " << meshTgt_.n_faces() << std::endl;
    StateParamTgt::instance().reset();
    StatePaint::instance().reset();
    state_ = &StateParamTgt::instance();
    drawer_.mark_target_mesh_replaced();
    request_redisplay();
}
