#pragma once
// The source mode: current after start-up, a load and Backspace. The user lassoes a patch of the
// source (left) view; releasing the stroke builds the patch, its map and its cage at once, and a
// Shift-drag turns the map's reference axis about the seed normal and rebuilds map and cage. Unlike
// the other modes all work happens inside the input handlers; there is no pending update.

#include <RAVLO/GLUtil.h>
#include <RAVLO/Timer.h>

#include "app/State.h"
#include "cage/CageGenMesh.h"

// Whether the original cage fit keeps each cage layer smooth: true at start, flipped by the source
// mode's Z key; the modes hand it to the fit through cage_settings.
extern bool g_laplacian_optimization;

class StateParamSrc : public State {
public:
    static StateParamSrc& instance();

    // Space: Green coordinates in the cage and the patch's coverage of the parameter square, then the
    // target mode. None while the patch has no face or the last pipeline run failed, and none, after a
    // line saying why, where the coverage leaves out the seed's place (MeshTgt::footprint_holds_pick).
    State* next() override;
    // Clears the patch, the seed and the map state of the source mesh and empties both cage meshes.
    void reset() override;
    std::string name() override { return "Source Parameterization Mode"; }
    void draw_source_overlay() override;
    void draw_target_overlay() override;  // greys the whole target view out
    void mouse_down(int x, int y, bool shift, bool ctrl) override;
    void mouse_up(bool shift, bool ctrl) override;
    void mouse_move(int x, int y, bool shift, bool ctrl) override;
    void mouse_wheel(int direction, int x, int y) override;
    void special_key(SpecialKey code) override;
    void key(signed char key) override;

    // The pipeline steps, each timed into its own lap-timer entry (in this order).
    bool calc_patch();      // the faces under the lasso mask's CPU copy, connected to lasso_face_
    bool interp_normal();   // smooth normal_ over the patch
    bool compute_expmap();  // the source map; prints its own lines
    bool make_gcmesh();     // the 2-D cage and the fitted 3-D cage; prints "succeed!" or "failed."

    // The cage steps' settings: the program's settings and g_laplacian_optimization as they stand.
    static CageGenMesh::Settings cage_settings();

    // Lasso radius limits and step, pixels.
    static constexpr float MIN_RADIUS = 10.0f;
    static constexpr float MAX_RADIUS = 300.0f;
    static constexpr float RADIUS_STEP = 10.0f;

    enum { MODE_LASSO = 0, MODE_TURN = 1, MODE_IDLE = 2 };

    int anchor_x_ = 0;  // window position (y from the top) where the Shift-drag started or last applied
    int anchor_y_ = 0;
    int mode_ = MODE_IDLE;
    float radius_ = 30.0f;  // lasso disk radius, pixels, within [MIN_RADIUS, MAX_RADIUS]
    int cursor_x_ = 0;      // last cursor position in the left view, y from the bottom
    int cursor_y_ = 0;
    // The lasso mask over the left view: (width / 2) x height, RGBA float, row 0 at the bottom; alpha
    // 0 where no disk was drawn. Drawer::resize allocates it; the CPU copy is read at each release.
    RAVLO::TextureObject4f texture_lasso_;
    int lasso_face_ = -1;  // source face picked where the current stroke started
    RAVLO::LapTimer lap_timer_;
    // The last pipeline run (a release or an axis turn) built the cage for the current patch: only
    // then may Space hand it over. A failed run leaves no cage.
    bool cage_ready_ = false;

    StateParamSrc(const StateParamSrc&) = delete;
    StateParamSrc& operator=(const StateParamSrc&) = delete;

private:
    StateParamSrc();
    ~StateParamSrc() = default;

    // Records the result of a pipeline run (release or turn); a failed one leaves no cage.
    void pipeline_done(bool ok);
    void draw_cursor_overlay();
    void draw_lasso_disk();
    void clear_lasso_mask();
    // Runs draw with Core's framebuffer rendering into texture_lasso_ under a pixel projection of the
    // left view, blending on; restores the state and unbinds the framebuffer afterwards, detaching the
    // mask first when asked. Does nothing while the view or the mask is empty.
    template <class Draw>
    void render_into_lasso(Draw draw, bool detach);
};
