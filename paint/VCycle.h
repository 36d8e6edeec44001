#pragma once
// The multigrid solver of the offset field: a pyramid of levels over the parameter square, each
// holding the three fields f, gu and gv in ping-pong pairs of float rectangle textures, and five
// fragment programs that relax, restrict and prolong them. All work is drawing into fbo_, one pass
// per field; nothing is read back inside a solve.
//
// The painting mode owns the one VCycle: init builds its GL part once at start-up; the offset-field
// step draws boundary values into level 0's current copies, runs update and reads level 0 back; the
// height views draw level 0's current f.
//
// The fields (texel units of each level, N its side), rgb a 3-D value, alpha its state: 1 fixed, 0.5
// free with a value, 0 free without one (rgb 0). f (N x N) is the offset; gu ((N - 1) x N) holds at
// (i, j) the wanted difference f(i + 1, j) - f(i, j), gv (N x (N - 1)) the wanted f(i, j + 1) - f(i, j).
// The solve: gu and gv are membranes over their edge grids (each free edge the mean of its
// neighbours), fixed where drawn and where both end texels of f are fixed (to their difference);
// each free f texel p then meets  sum over its neighbours q of (f_q - f_p - g_pq) = 0  (g left out
// without derivatives), so f takes the fixed values and, with derivatives, the wanted differences
// next to them. No flux leaves the square. The cycle relaxes a level after its coarser level's
// solution has been interpolated into it ("cascade" of the fixed values down the pyramid, then
// Jacobi sweeps back up); the shaders under shaders/ hold the arithmetic.

#include <RAVLO/GLUtil.h>

#include <vector>

class VCycle {
public:
    struct Level {
        int rez_ = 0;           // N, texels a side
        bool current_ = false;  // false: copy 0 is current; the other copy is the next pass's target
        RAVLO::TextureObject4f f_[2];   // N x N
        RAVLO::TextureObject4f gu_[2];  // (N - 1) wide, N high
        RAVLO::TextureObject4f gv_[2];  // N wide, N - 1 high

        Level() = default;
        Level(Level&&) = default;
        Level(const Level&) = delete;
        Level& operator=(const Level&) = delete;

        int cur() const { return current_ ? 1 : 0; }
        int other() const { return current_ ? 0 : 1; }
        RAVLO::TextureObject4f& f() { return f_[cur()]; }
        RAVLO::TextureObject4f& gu() { return gu_[cur()]; }
        RAVLO::TextureObject4f& gv() { return gv_[cur()]; }
    };

    static const int MAX_LEVELS = 32;
    // Value of every texel of a new level, a start value no result may show.
    static const float start_value[4];

    std::vector<Level> levels_;  // level 0 the finest; capacity MAX_LEVELS, never moved once filled
    RAVLO::ProgramObject program_smooth_f_;   // "shaders/vcycle_smooth_f.frag"
    RAVLO::ProgramObject program_smooth_gu_;  // "shaders/vcycle_smooth_gu.frag"
    RAVLO::ProgramObject program_smooth_gv_;  // "shaders/vcycle_smooth_gv.frag"
    RAVLO::ProgramObject program_restrict_;   // "shaders/vcycle_restrict.frag"
    RAVLO::ProgramObject program_prolong_;    // "shaders/vcycle_prolong.frag"
    RAVLO::FramebufferObject fbo_;            // the solver's own framebuffer (0 until init)

    VCycle() = default;
    ~VCycle();
    VCycle(const VCycle&) = delete;
    VCycle& operator=(const VCycle&) = delete;

    // Side of each level for a finest side rez: rez, then half (integer division) as long as the half
    // is at least 2, so the coarsest side is 2 or 3 (256: 256 ... 4, 2; 100: 100, 50, 25, 12, 6, 3).
    // rez below 2 gives no level.
    static std::vector<int> level_sides(int rez);

    // GL set-up, once a context exists: selects the program's window, makes fbo_ anew, builds the
    // five programs from shaders/ (relative to the working directory) with their sampler units, and
    // the levels for a finest side rez, every texel start_value. Returns ready(): false (with the
    // labelled checks' and the shader wrappers' lines) when a shader is missing or does not compile,
    // a program does not link or lacks a uniform it must take, rez is below 2, or a level's textures
    // could not be made or drawn into. A second init replaces everything.
    bool init(int rez);
    bool ready() const { return ready_; }

    // One solve, the full cycle from level 0 with num_smoothing sweeps per visit of a level and
    // num_cycle visits of each coarser level per visit of its finer one (1: a V-cycle, 2: a W-cycle).
    // Binds fbo_ unless it is bound, and unbinds only what it bound itself (so framebuffer 0 is bound
    // afterwards when another one was). The solution is level 0's current copies. False when the
    // solver is not ready or a pass failed (an incomplete framebuffer or a GL error, each printed by
    // its labelled check); the fields then hold no usable result.
    bool update(int num_smoothing, int num_cycle);
    // The recursive cycle from level d down; needs fbo_ bound.
    bool vcycle(int d, int num_smoothing, int num_cycle);
    // One sweep of f, gu and gv on level d (each pass reads the copies current at the start); flips
    // level d's current_.
    bool smooth(int d);
    // Level d's current fields into level d + 1's other copies; flips level d + 1's current_.
    bool restrict(int d);
    // Level d's (coarse) and level d - 1's current fields into level d - 1's other copies; flips
    // level d - 1's current_.
    bool prolong(int d);
    // Drawing into texture in texel units (vertex (x, y) is texel position (x, y)) through fbo_,
    // for the scope of the returned object; complete() tells whether the pass can draw.
    RAVLO::RenderToTexture set_render_target(const RAVLO::TextureObject& texture);

    // The f sweeps' switch dbg_without_derivatives (a membrane when set), for the solves that follow:
    // enables program_smooth_f_ (check "<name>::enable()"), sets it, disables. False when not ready.
    bool set_without_derivatives(bool without);

    // Number of draw passes of one update(num_smoothing, num_cycle) over `levels` levels: 3 per sweep,
    // restriction and prolongation. 8 levels (side 256): 162 at 5 and 1, 4,587 at 5 and 2.
    static long long passes_per_update(std::size_t levels, int num_smoothing, int num_cycle);

private:
    struct Uniforms {
        GLint smooth_f_rez = -1, smooth_f_without_derivatives = -1;
        GLint smooth_gu_rez = -1, smooth_gv_rez = -1;
        GLint restrict_is_gradient = -1, prolong_is_gradient = -1;
    };

    bool build_program(RAVLO::ProgramObject& program, const char* file,
                       const std::vector<const char*>& samplers);
    bool build_levels(int rez);
    // Draws one quad of w x h texels into texture with the bound program; (s, t) the texture
    // coordinate extent, none when both are 0.
    bool pass(const RAVLO::TextureObject& texture, float s = 0.0f, float t = 0.0f);

    Uniforms uniforms_;
    bool ready_ = false;
};
