#pragma once
// The application object: owns the long-lived objects of a run (settings, renderer, meshes, the shared
// framebuffer and parameter-space textures) and knows the current mode.
//
// Built on first use, which main makes its very first statement: no static initialiser builds it, so
// the settings exist whenever they are read and test programs that link the application build no Core
// unless they ask for one. Destroyed at exit, after the modes built later and before the source mode
// its constructor built.

#include <RAVLO/GLUtil.h>

#include "app/Config.h"
#include "app/Drawer.h"
#include "cage/CageGenMesh.h"
#include "cage/GCMesh.h"
#include "mesh/MeshSrc.h"
#include "mesh/MeshTgt.h"
#include "mesh/StitchMesh.h"

class Camera;
class State;

class Core {
public:
    static Core& instance();

    Config config_;
    Camera* grabbedCamera_ = nullptr;  // camera under a right-button drag, not owned
    Drawer drawer_;
    State* state_ = nullptr;  // current mode, not owned
    MeshSrc meshSrc_;
    MeshTgt meshTgt_;
    GCMesh gcMesh_;            // the closed two-layer cage
    CageGenMesh cageGenMesh_;  // the 2-D cage in the source parameter plane
    StitchMesh stitchMesh_;    // the triangulated gap between the kept patch and the remaining target
    RAVLO::FramebufferObject fbo_;  // the one framebuffer for drawing into textures off screen
    // Parameter-space textures, paramspace_rez texels a side, nearest filtering, covering the unit
    // square; their CPU copies are filled by whoever reads a render back.
    RAVLO::TextureObject4f textureSrc_;   // RGBA float, repeat: source coverage, then deformed positions
    // RGBA float, repeat: target position per texel, alpha 1 where the target patch covers it and 0
    // elsewhere (cleared to 0 before drawing), so the offset field takes no value off its footprint.
    RAVLO::TextureObject4f textureTgt_;
    RAVLO::TextureObject3f texturePaint_; // RGB8, clamped: red 1 takes the source, 0 keeps the target

    // GL set-up once the window exists: the resources, then the two load dialogs.
    void init_gl();
    void init_gl_resources();
    void load();
    void reset();
    // Enter in the target and painting modes: the kept source patch, the remaining target and the
    // stitch merged into a new target mesh, then the target mode with nothing placed or painted. The
    // current mode's pending update runs first, so the stitch merged is the current paint's. Nothing
    // to commit (no stitch): nothing happens but one line saying why and what helps. A merge
    // that fails keeps the target and says so in one line.
    void commit();
    // Why Enter commits nothing while nothing is painted since the last reset, and what comes first.
    const char* nothing_painted_reason() const;
    void allocate_textures();
    void destroy_textures();

    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

private:
    Core();
    ~Core();
};

// Every application file reaches the one Core through `core` (core->drawer_ and so on). It holds
// nothing itself and builds Core only when first used.
struct CoreAccess {
    Core* operator->() const { return &Core::instance(); }
    Core& operator*() const { return Core::instance(); }
};
static constexpr CoreAccess core{};
