#pragma once
// The painting mode: current after Space in the target mode, once both patches have been rendered into
// Core's position textures. Pointing at either patch (left or right view) shows a circle on the pasted
// surface; a left drag paints a disk into Core's paint texture, over the parameter square both patches
// share (red 1: the source is taken there), and Shift-drag erases it (red 0: the target stays). The
// handlers only paint and set dirty_; the Drawer runs update() at the start of the next display, which
// runs the pipeline: correction of fold-overs cut by the paint, paint boundary loops, offset field,
// stitch. Space goes back to the target mode keeping everything; Backspace resets all modes; Enter
// commits the edit; Z, X, C and V flip the pipeline's four switches.

#include <string>
#include <vector>

#include <RAVLO/GLUtil.h>
#include <RAVLO/Timer.h>

#include "app/State.h"
#include "paint/PaintBoundaryLoop.h"
#include "paint/RoiCorrection.h"
#include "paint/VCycle.h"

// The painting pipeline's switches, false at start; only StatePaint::key flips them.
extern bool g_dbg_without_derivatives;     // the offset field as a membrane (no wanted differences)
extern bool g_dbg_without_roi_correction;  // the update skips the correction
extern bool g_dbg_test_membrane;           // the field spans the target positions themselves
extern bool g_dbg_solution_output;         // the offset step writes its three dumps

class StatePaint : public State {
public:
    static StatePaint& instance();

    // Runs the pending update (so the target mode takes over what the last stroke made), marks the
    // source faces list and returns the target mode; nothing else of the painting is touched.
    State* next() override;
    // Paint texture erased (its CPU copy too), stitch and loops emptied, the paint records of both
    // meshes cleared, nothing pending; the mode and the radius stay. Without a paint texture (no GL
    // set-up yet) only the CPU part runs.
    void reset() override;
    std::string name() override { return "Painting Mode"; }
    // The loops on the undeformed source surface, while the highlight toggle is on.
    void draw_source_overlay() override;
    void mouse_down(int x, int y, bool shift, bool ctrl) override;  // paint, or erase with Shift
    void mouse_up(bool shift, bool ctrl) override;                  // idle again; no redisplay
    // Pick under (x, y) (y from the top); on a patch face: the disk at its parameter point when a
    // button is held, then the cursor circle there. Elsewhere nothing at all.
    void mouse_move(int x, int y, bool shift, bool ctrl) override;
    void mouse_wheel(int direction, int x, int y) override;  // radius +-0.02, then a motion at (x, y)
    void special_key(SpecialKey code) override;              // Up / Down: radius +-0.02, no cursor update
    void key(signed char key) override;

    // GL set-up, once Core's framebuffer and textures exist (a second call replaces everything): the
    // solver at paramspace_rez, the boundary-value program, the cursor texture, the Drawer's pointer
    // to the solver, then reset.
    void init();
    // The pending update, when dirty_: the four steps, stopping at the first that fails (the stitch
    // then dropped); marks the height views, prints "succeed!" once there is a stitch, else "failed."
    // (after the line saying why when the paint keeps no face), and the "Paint" report.
    // Run by the Drawer at the start of every display in this mode, by Space before it leaves the
    // mode and by the commit in this mode before it merges.
    void update();
    // The disk of radius_ at c into the paint texture in the colour of mode_, then the texture's CPU
    // copy read back. False when the framebuffer was incomplete.
    bool render_paint(const RAVLO::Vector2f& c);
    // The pipeline steps, each true on success.
    bool modify_paint();           // fold-overs the paint cuts filled in the pending stroke's colour
    bool extract_paintBoundary();  // paint values, kept_ faces and the loops (none when no face is kept)
    bool compute_offset();         // the offset field and the pasted source positions
    bool stitch();                 // the StitchMesh between kept source and remaining target
    // compute_offset, then stitch; where the stitch gave kept faces back (a map folds by the paint's
    // boundary), the offset field is solved again along the loops round the kept faces that are left
    // (trace_round_kept_faces), so that the paste meets the target where the seam now runs, and the
    // stitch runs again. The painting update and the target mode's re-run both end with it.
    bool offset_and_stitch();
    // Where the source map turns a face over, the source texture drawn again with the kept faces last
    // (the nearest the seed last among them, the farthest from them first among the others), so that
    // it shows the kept sheet where sheets overlap; false when the drawing failed.
    bool show_kept_sheet();
    // After a step failed: no stitch (nor stitch indices) of an earlier paint or placement is left to
    // show or to commit against flags the steps have already changed.
    void drop_stitch();

    // What the last run of the pipeline (this mode's update, or its re-run at a new placement) left,
    // for the line Enter prints when there is no stitch; none since the last reset (nothing painted).
    enum class Outcome { none, stitched, nothing_kept, failed, placement_failed };
    // After the pipeline's steps ran with result ok: outcome_ set, and the stitch dropped unless the
    // steps made one. Steps that succeeded but keep no face of the source patch print the line saying
    // what helps. Returns whether a stitch was made: what the result line reports.
    bool finish_pipeline(bool ok);
    // A placement that failed has rewritten the target patch's records: the stitch of the one before
    // is dropped, and outcome_ says so once something was painted.
    void drop_for_failed_placement();
    // Why there is nothing to commit, one sentence; null while nothing is painted (or a stitch exists).
    const char* no_stitch_reason() const;

    static const float RADIUS_MIN, RADIUS_MAX, RADIUS_STEP;  // 0.02, 0.5, 0.02
    // The longest step of a position texture across one texel, in target texel footprints, that the
    // offset field takes as a slope (4).
    static const float SLOPE_STEP_TEXELS;
    enum { MODE_PAINT = 0, MODE_ERASE = 1, MODE_IDLE = 2 };

    int mode_ = MODE_IDLE;
    float radius_ = 0.1f;  // of the disk, in parameter units
    VCycle vcycle_;
    RAVLO::ProgramObject program_input_;
    std::vector<PaintBoundaryLoop> paintBoundary_;
    // The paint texture with the cursor circle over it: what both patches show in this mode.
    RAVLO::TextureObject texture_cursor_;
    RAVLO::LapTimer lap_timer_;
    bool dirty_ = false;  // the pipeline must run at the next display
    // The last stroke that painted since the last update; the correction takes its colour, and runs
    // only when there is one (a switch key or a new placement makes the update pending without it).
    PaintStroke pending_stroke_ = PaintStroke::none;
    Outcome outcome_ = Outcome::none;

    StatePaint(const StatePaint&) = delete;
    StatePaint& operator=(const StatePaint&) = delete;

private:
    StatePaint();
    ~StatePaint();

    void step_radius(float delta);
    // The cursor texture: the paint texture copied on the GPU, the circle at c drawn over it.
    void draw_cursor(const RAVLO::Vector2f& c);
};
