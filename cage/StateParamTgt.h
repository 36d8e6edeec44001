#pragma once
// The target mode: current after Space in the source mode, after a commit and on the way back from
// painting. It works on the target (right) view: a left press or drag picks the point of
// the target surface where the patch goes, a Shift-drag turns the target map's reference axis about
// its seed normal, a Ctrl-drag scales the target map. The handlers only record the input and set
// dirty_; the Drawer runs update() at the start of the next display, which maps the target around the
// picked point, fits the deformed cage and moves the source patch with it (deform_gc).
//
// Space renders the deformed source patch and the target patch into Core's two float parameter-space
// textures (step3_render_paramed) and hands over to the painting mode. Backspace resets all modes;
// Enter commits the edit.
// C, V, X and Z drive a display of one cage vertex's frame and extents in both views.

#include <RAVLO/GLUtil.h>
#include <RAVLO/Timer.h>

#include "app/State.h"

#include <functional>
#include <vector>

#include <RAVLO/TextureObjectCPU.h>

// The cage vertex whose frame and extents the overlays show (X and Z step it).
extern unsigned g_selected_cage_vertex;
extern bool g_show_cage_frame;   // C: the selected vertex's normal, tangent and their cross product
extern bool g_show_cage_extent;  // V: the selected vertex's position and extents

class StateParamTgt : public State {
public:
    static StateParamTgt& instance();

    // Space: the pending update first, so what the painting mode opens on is the latest placement.
    // None, with one line saying why, while the target patch has no face or the last update's fit
    // failed (or none ran since the last reset); otherwise both patches are rendered into Core's textureSrc_ (deformed
    // source position per texel, alpha 1 where the source patch covers) and textureTgt_ (target
    // position per texel, alpha 1 where the target patch covers), and the painting mode takes over.
    State* next() override;
    // Clears the target patch, the pick and the target map's records, the deformed source positions
    // and the deformed cage; the axis, the scale and the overlay switches stay.
    void reset() override;
    std::string name() override { return "Target Parameterization Mode"; }
    void draw_source_overlay() override;  // the selected cage vertex's original frame; greys the view out
    void draw_target_overlay() override;  // the selected cage vertex's deformed frame
    void mouse_down(int x, int y, bool shift, bool ctrl) override;
    void mouse_up(bool shift, bool ctrl) override;
    void mouse_move(int x, int y, bool shift, bool ctrl) override;
    void key(signed char key) override;

    // GL set-up, once, after Core's framebuffer and textures exist: program_texcoord_.
    void init();
    // The pending update, when dirty_: target map, deformed fit and evaluation, then the paint's
    // re-run; prints "succeed!" or "failed." and the lap report. A map or fit that fails drops the
    // painting mode's stitch. Called by the Drawer at the start of every display in this mode, by
    // Space before it hands over and by the commit in this mode.
    void update();
    // Deformed cage fit, the deformed cage's face data and the source patch moved into it, and the
    // check that it lies on the target (place_on_target); prints "succeed!" or "failed.". A fit that
    // fails or a patch off the target leaves the last good placement as it was, after a line why.
    bool deform_gc();
    // Both patches into the two float textures, read back into their CPU copies. False when the
    // framebuffer was incomplete for either texture.
    bool step3_render_paramed();
    // The source patch alone into textureSrc_ again, its faces drawn in order (where the map folds, the
    // last drawn fills the texels), read back. False when the framebuffer was incomplete.
    bool render_source_positions(const std::vector<int>& order);

    enum { MODE_PICK = 0, MODE_SCALE = 1, MODE_TURN = 2, MODE_IDLE = 3 };

    int anchor_x_ = 0;  // window position (y from the top) of the press or of the last applied motion
    int anchor_y_ = 0;
    int mode_ = MODE_IDLE;
    // Writes the interpolated texture coordinate 0 as the fragment colour (fixed-function vertices).
    RAVLO::ProgramObject program_texcoord_;
    RAVLO::LapTimer lap_timer_;
    bool dirty_ = false;  // the update must run at the next display
    // The last update's fit succeeded and nothing reset it since: the deformed patch belongs to the
    // current target patch, so Space may render it.
    bool fit_ready_ = false;

    StateParamTgt(const StateParamTgt&) = delete;
    StateParamTgt& operator=(const StateParamTgt&) = delete;

private:
    StateParamTgt();
    // One position texture: cleared, draw() run with the texture-coordinate program, read back.
    bool render_positions(RAVLO::TextureObject4f& texture, const std::function<void()>& draw);
    ~StateParamTgt();

    // While the painting mode has a paint boundary: the patches rendered again at the new placement,
    // then its loops, offset field and stitch, stopping at the first that fails; true when they make a
    // stitch, and with no boundary (the paint keeps no face then, and nothing is run).
    bool rerun_paint();
    // The painting mode, once the textures are rendered: the paint copied into its cursor texture.
    State* hand_over_to_paint();
    void draw_cage_frame(bool deformed);
};
