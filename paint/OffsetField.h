#pragma once
// The offset field of the painting pipeline: the smooth 3-D offset over the parameter square that
// moves the painted part of the deformed source patch onto the target along the paint boundary.
//
// compute runs the whole step: the paint boundary loops are drawn into level 0 of the VCycle as
// fixed values (three passes of the program built by init_input_program, sampling the source and
// target position textures), the solver runs, level 0 is read back (and dumped to "gpu_f.txt",
// "gpu_gu.txt", "gpu_gv.txt" on request), and every painted source patch vertex gets its pasted
// position and normal. The parts are callable one by one for tests. Settings and switches come as
// arguments; nothing here reads Config.
//
// The two position textures are 2-D float RGBA textures of the parameter square (any wrap mode):
// rgb a position, alpha 1 where the patch (source) or the target's footprint (target) covers, 0
// elsewhere. No boundary value is written where either does not cover.

#include <RAVLO/GLUtil.h>
#include <RAVLO/Polyline.h>

#include <cmath>
#include <vector>

#include "paint/VCycle.h"

class MeshSrc;

class OffsetField {
public:
    struct Switches {
        bool without_derivatives = false;  // f as a membrane: the wanted differences are left out
        bool test_membrane = false;        // the field spans the target positions; pasted = the field
        bool solution_output = false;      // write the three dumps after the read-back
        // A wanted difference is drawn only where neither position texture steps farther than this
        // across the texel (a jump between sheets of a folded map is no slope); infinite: everywhere.
        float max_step = HUGE_VALF;
    };

    // The loops' parameter-space polylines (closed; the stored points are never changed).
    typedef std::vector<const RAVLO::Polyline<RAVLO::Vector2f>*> UvLoops;
    // The polyline_uv_ of every loop of a sequence of paint boundary loops, in order.
    template <class Loops>
    static UvLoops uv_loops(const Loops& loops) {
        UvLoops uv;
        uv.reserve(loops.size());
        for (const auto& loop : loops) uv.push_back(&loop.polyline_uv_);
        return uv;
    }

    static const char* const input_shader;  // "shaders/vcycle_input.frag"
    static const float shift_threshold;     // 0.70711: a direction component beyond it shifts a point

    // The boundary-value program, anew: "shaders/vcycle_input.frag" attached and linked, then
    // u_texture_src = 0, u_texture_tgt = 1 and u_spacing = 1 / rez (computed in double). False when
    // the shader is missing or does not build or a uniform of the program is missing (each printed).
    static bool init_input_program(RAVLO::ProgramObject& program, int rez);

    // The whole step with the solver's settings; false (with a line saying why, or the labelled
    // checks' lines) when the solver or the program is not set up, a pass or the read-back fails.
    // Only on success are the dumps written and the mesh touched.
    static bool compute(VCycle& vcycle, RAVLO::ProgramObject& program, const UvLoops& loops,
                        const RAVLO::TextureObject& source, const RAVLO::TextureObject& target, MeshSrc& mesh,
                        const Switches& switches, int num_smoothing, int num_cycle);

    // Clears level 0's current f, gu and gv to zero and draws every loop into each as a line loop of
    // width 1 (passes f, gu, gv with u_mode 0, 1, 2): source on unit 0, target on unit 1; gu and gv
    // only where neither texture steps farther than max_step across the texel (Switches::max_step).
    // Binds the solver's framebuffer unless it is bound, and unbinds only what it bound. False when
    // the program lacks a uniform or a pass's framebuffer is incomplete.
    static bool draw_boundary(VCycle& vcycle, RAVLO::ProgramObject& program, const UvLoops& loops,
                              const RAVLO::TextureObject& source, const RAVLO::TextureObject& target,
                              bool test_membrane, float max_step = HUGE_VALF);
    // Where a loop point p, followed by next, is drawn in pass mode (0 f, 1 gu, 2 gv) with texel size
    // s: in gu one texel left (u - s) when the direction to next points up (d.y > 0.70711), in gv
    // one texel down (v - s) when it points left (d.x < -0.70711); unshifted otherwise and when the
    // two points coincide.
    static RAVLO::Vector2f drawn_point(const RAVLO::Vector2f& p, const RAVLO::Vector2f& next, int mode, float s);

    // Level 0's f, gu and gv current copies into their CPU copies, in that order; false on a GL error.
    static bool read_back(VCycle& vcycle);
    // "gpu_f.txt", "gpu_gu.txt", "gpu_gv.txt" in the working directory from level 0's CPU copies:
    // rows from v = 0 up, texels from u = 0 right, one line per texel ("<red> <red>" when alpha is
    // exactly 1, else "<red> 0"), an empty line after each row, default stream formatting. A file
    // that cannot be opened is skipped without a message.
    static void write_dumps(VCycle::Level& level0);

    // For every vertex of the source patch with paint_value_ >= 0: pasted_point_ = base + the field
    // sampled bilinearly at uv_ (zero outside the square), base = point_deformed_, or the origin
    // under the membrane test. Every kept patch face: pasted_normal_ = normal of its pasted corners
    // (halfedge order from the to-vertex of its halfedge). Every painted vertex: the normalised sum
    // of its kept patch faces' pasted_normal_, or deformed_normal_ when it has none.
    static void paste(MeshSrc& mesh, const RAVLO::TextureObject4f& field, bool test_membrane);
};
