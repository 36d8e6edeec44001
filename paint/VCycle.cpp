/*
 * Runs the offset field's multigrid solve on the GPU. init builds five fragment programs, each
 * with its sampler names bound to fixed texture units, and a pyramid of levels whose textures are
 * each checked as a render target of fbo_. Every step draws one full-texture quad per field into
 * the other copy of the level it writes, while BoundInputs puts the current copies on the units in
 * the program's sampler order; the step then flips that level's current_, so its new fields are in
 * cur(). vcycle recurses from level 0 to the coarsest level and back, and update wraps it in
 * fbo_'s binding. Failures are collected as booleans, and check_gl_error is evaluated before ok so
 * every check still reports.
 */
#include "paint/VCycle.h"

#include <iostream>

#include "app/Window.h"

using RAVLO::TextureObject;
using RAVLO::TextureObject4f;

const float VCycle::start_value[4] = {1.0f, 2.0f, 3.0f, 4.0f};

namespace {

const char* const SMOOTH_F_SHADER = "shaders/vcycle_smooth_f.frag";
const char* const SMOOTH_GU_SHADER = "shaders/vcycle_smooth_gu.frag";
const char* const SMOOTH_GV_SHADER = "shaders/vcycle_smooth_gv.frag";
const char* const RESTRICT_SHADER = "shaders/vcycle_restrict.frag";
const char* const PROLONG_SHADER = "shaders/vcycle_prolong.frag";

// Input textures of a pass, on units 0, 1, ... in order; the scope unbinds them all and leaves unit 0
// active.
class BoundInputs {
public:
    // A texture's unit is its position in the list, which must match the order of the sampler
    // names given to build_program for the program in use; for smooth_f that is f, gu and gv on
    // units 0, 1 and 2.
    BoundInputs(std::initializer_list<const TextureObject*> textures) : count_(int(textures.size())) {
        int unit = 0;
        for (const TextureObject* t : textures) {
            glActiveTexture(GL_TEXTURE0 + GLenum(unit++));
            glBindTexture(GL_TEXTURE_RECTANGLE_ARB, t->id_);
        }
        glActiveTexture(GL_TEXTURE0);
    }
    ~BoundInputs() {
        for (int unit = count_ - 1; unit >= 0; --unit) {
            glActiveTexture(GL_TEXTURE0 + GLenum(unit));
            glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
        }
    }
    BoundInputs(const BoundInputs&) = delete;
    BoundInputs& operator=(const BoundInputs&) = delete;

private:
    int count_;
};

// Looks a uniform up; a missing one (the driver drops what a shader does not use) fails the set-up.
GLint required_uniform(RAVLO::ProgramObject& program, const char* name, bool& ok) {
    const GLint location = program.uniform_location(name);
    // ok is only ever cleared here, never set, so one failed lookup survives every later
    // successful one.
    if (location == -1) ok = false;
    return location;
}

}  // namespace

VCycle::~VCycle() = default;

std::vector<int> VCycle::level_sides(int rez) {
    std::vector<int> sides;
    if (rez < 2) return sides;
    sides.push_back(rez);
    // Halving stops before a side below 2: 7 gives 7 and 3, and 3 gives only 3, since 3 / 2 is 1.
    while (rez / 2 >= 2) {
        rez /= 2;
        sides.push_back(rez);
    }
    return sides;
}

bool VCycle::build_program(RAVLO::ProgramObject& program, const char* file, const std::vector<const char*>& samplers) {
    bool ok = program.init_fragment(file);
    // The program is enabled even when init_fragment failed, so the sampler lookups still run and
    // report, and glUniform1iARB acts on the program in use.
    program.enable();
    for (std::size_t unit = 0; unit < samplers.size(); ++unit) {
        const GLint location = required_uniform(program, samplers[unit], ok);
        if (location != -1) glUniform1iARB(location, GLint(unit));
    }
    RAVLO::ProgramObject::disable();
    // check_gl_error comes first in the &&, so it runs even when ok is already false.
    return RAVLO::check_gl_error(program.name_ + "::init()") && ok;
}

bool VCycle::build_levels(int rez) {
    levels_.clear();
    // level_sides gives at most 30 sides for any int, one per halving, so this reservation keeps
    // emplace_back from ever moving a built Level.
    levels_.reserve(MAX_LEVELS);
    const std::vector<int> sides = level_sides(rez);
    if (sides.empty()) return false;
    bool ok = true;
    for (int n : sides) {
        // One n x n buffer of start_value serves all three fields; the smaller gu and gv uploads
        // read only its first (n - 1) x n texels (for n = 2: f 2 x 2, gu 1 x 2, gv 2 x 1).
        std::vector<RAVLO::Vector4f> start(std::size_t(n) * std::size_t(n),
                                           RAVLO::Vector4f(start_value[0], start_value[1], start_value[2], start_value[3]));
        levels_.emplace_back();
        Level& level = levels_.back();
        level.rez_ = n;
        for (int copy = 0; copy < 2; ++copy) {
            TextureObject4f* textures[3] = {&level.f_[copy], &level.gu_[copy], &level.gv_[copy]};
            const int sizes[3][2] = {{n, n}, {n - 1, n}, {n, n - 1}};
            for (int k = 0; k < 3; ++k) {
                textures[k]->init(GL_TEXTURE_RECTANGLE_ARB, GL_CLAMP_TO_EDGE, GL_NEAREST);
                textures[k]->allocate(GL_RGBA32F_ARB, sizes[k][0], sizes[k][1], GL_RGBA, start.data());
                // An image that could not be made (no memory) leaves the texture unusable as a target.
                RAVLO::RenderToTexture rtt = set_render_target(*textures[k]);
                // complete() is evaluated before ok, so the remaining textures are still made and
                // checked after one has failed; each render target ends with rtt at the end of the
                // iteration.
                ok = rtt.complete() && ok;
            }
        }
    }
    return ok;
}

bool VCycle::init(int rez) {
    select_window();
    // Cleared first, so update and set_without_derivatives refuse to run unless this whole set-up
    // succeeds.
    ready_ = false;
    fbo_.init();
    // Each build is called before && ok, so all five programs are built and every failure is
    // reported.
    bool ok = build_program(program_smooth_f_, SMOOTH_F_SHADER, {"u_texture_f", "u_texture_gu", "u_texture_gv"});
    ok = build_program(program_smooth_gu_, SMOOTH_GU_SHADER, {"u_texture_f", "u_texture_gu"}) && ok;
    ok = build_program(program_smooth_gv_, SMOOTH_GV_SHADER, {"u_texture_f", "u_texture_gv"}) && ok;
    ok = build_program(program_restrict_, RESTRICT_SHADER, {"u_texture"}) && ok;
    ok = build_program(program_prolong_, PROLONG_SHADER, {"u_texture_H", "u_texture_L"}) && ok;
    uniforms_.smooth_f_rez = required_uniform(program_smooth_f_, "u_rez", ok);
    uniforms_.smooth_f_without_derivatives = required_uniform(program_smooth_f_, "dbg_without_derivatives", ok);
    uniforms_.smooth_gu_rez = required_uniform(program_smooth_gu_, "u_rez", ok);
    uniforms_.smooth_gv_rez = required_uniform(program_smooth_gv_, "u_rez", ok);
    uniforms_.restrict_is_gradient = required_uniform(program_restrict_, "u_isGradient", ok);
    uniforms_.prolong_is_gradient = required_uniform(program_prolong_, "u_isGradient", ok);
    // build_levels checks each texture as a render target of fbo_, so fbo_ is bound around it.
    fbo_.bind();
    ok = build_levels(rez) && ok;
    fbo_.unbind();
    ready_ = ok && fbo_.id_ != 0;
    if (!ready_) std::cerr << "VCycle::init() - the multigrid solver could not be set up" << std::endl;
    return ready_;
}

RAVLO::RenderToTexture VCycle::set_render_target(const TextureObject& texture) {
    RAVLO::Ortho2D texels;
    texels.right = texture.width_;
    texels.top = texture.height_;
    return RAVLO::RenderToTexture(fbo_, texture, 0, texels);
}

bool VCycle::pass(const TextureObject& texture, float s, float t) {
    RAVLO::RenderToTexture rtt = set_render_target(texture);
    if (!rtt.complete()) return false;
    const float w = float(texture.width_), h = float(texture.height_);
    // Restrict and prolong pass the source texture's extent, so the interpolated coordinate runs
    // over the whole source in texel units, as rectangle textures are addressed. For example,
    // restricting f from 256 to 128, s runs from 0 to 256 across 128 target texels, two source
    // texels per target texel.
    const bool texcoords = s != 0.0f || t != 0.0f;
    glBegin(GL_QUADS);
    if (texcoords) glTexCoord2f(0.0f, 0.0f);
    glVertex2f(0.0f, 0.0f);
    if (texcoords) glTexCoord2f(s, 0.0f);
    glVertex2f(w, 0.0f);
    if (texcoords) glTexCoord2f(s, t);
    glVertex2f(w, h);
    if (texcoords) glTexCoord2f(0.0f, t);
    glVertex2f(0.0f, h);
    glEnd();
    return true;
}

bool VCycle::smooth(int d) {
    Level& level = levels_[std::size_t(d)];
    // Every pass reads the cur copies and writes the other copies, so gu and gv are relaxed
    // against the f from before this sweep, not the f just written.
    const int cur = level.cur(), other = level.other();
    const float n = float(level.rez_);
    bool ok;
    {
        BoundInputs inputs{&level.f_[cur], &level.gu_[cur], &level.gv_[cur]};
        program_smooth_f_.enable();
        glUniform1fARB(uniforms_.smooth_f_rez, n);
        ok = pass(level.f_[other]);
    }
    if (ok) {
        BoundInputs inputs{&level.f_[cur], &level.gu_[cur]};
        program_smooth_gu_.enable();
        glUniform1fARB(uniforms_.smooth_gu_rez, n);
        ok = pass(level.gu_[other]);
    }
    if (ok) {
        BoundInputs inputs{&level.f_[cur], &level.gv_[cur]};
        program_smooth_gv_.enable();
        glUniform1fARB(uniforms_.smooth_gv_rez, n);
        ok = pass(level.gv_[other]);
    }
    RAVLO::ProgramObject::disable();
    // Flipped once for all three fields, so f, gu and gv keep the same copy index.
    level.current_ = !level.current_;
    return RAVLO::check_gl_error("VCycle::smooth") && ok;
}

bool VCycle::restrict(int d) {
    Level& fine = levels_[std::size_t(d)];
    Level& coarse = levels_[std::size_t(d) + 1];
    // Only the coarse level's copies are written; the fine level's fields and current_ stay as
    // they are.
    const int cur = fine.cur(), other = coarse.other();
    const float n = float(fine.rez_);
    program_restrict_.enable();
    bool ok;
    {
        BoundInputs inputs{&fine.f_[cur]};
        glUniform1iARB(uniforms_.restrict_is_gradient, 0);
        // Coordinates span the fine source texture: n x n for f, (n - 1) x n for gu, n x (n - 1)
        // for gv.
        ok = pass(coarse.f_[other], n, n);
    }
    if (ok) {
        BoundInputs inputs{&fine.gu_[cur]};
        glUniform1iARB(uniforms_.restrict_is_gradient, 1);
        ok = pass(coarse.gu_[other], n - 1.0f, n);
    }
    if (ok) {
        BoundInputs inputs{&fine.gv_[cur]};
        // u_isGradient is still 1 from the gu pass, because a uniform keeps its value in the
        // program.
        ok = pass(coarse.gv_[other], n, n - 1.0f);
    }
    RAVLO::ProgramObject::disable();
    coarse.current_ = !coarse.current_;
    return RAVLO::check_gl_error("VCycle::restrict") && ok;
}

bool VCycle::prolong(int d) {
    Level& coarse = levels_[std::size_t(d)];
    Level& fine = levels_[std::size_t(d) - 1];
    const int fine_cur = fine.cur(), other = fine.other(), coarse_cur = coarse.cur();
    const float m = float(coarse.rez_);
    program_prolong_.enable();
    bool ok;
    {
        BoundInputs inputs{&fine.f_[fine_cur], &coarse.f_[coarse_cur]};
        glUniform1iARB(uniforms_.prolong_is_gradient, 0);
        // Coordinates span the coarse side m, and m - 0.5 along the shorter axis of gu and gv;
        // with m = 128, s runs from 0 to 127.5 across the 255 texels of a fine gu of side 256.
        ok = pass(fine.f_[other], m, m);
    }
    if (ok) {
        BoundInputs inputs{&fine.gu_[fine_cur], &coarse.gu_[coarse_cur]};
        glUniform1iARB(uniforms_.prolong_is_gradient, 1);
        ok = pass(fine.gu_[other], m - 0.5f, m);
    }
    if (ok) {
        BoundInputs inputs{&fine.gv_[fine_cur], &coarse.gv_[coarse_cur]};
        // u_isGradient is still 1 from the gu pass.
        ok = pass(fine.gv_[other], m, m - 0.5f);
    }
    RAVLO::ProgramObject::disable();
    fine.current_ = !fine.current_;
    return RAVLO::check_gl_error("VCycle::prolong") && ok;
}

bool VCycle::vcycle(int d, int num_smoothing, int num_cycle) {
    // The last level is the coarsest, so it is only smoothed; with a single level this is the
    // whole solve.
    if (std::size_t(d) + 1 == levels_.size()) {
        for (int i = 0; i < num_smoothing; ++i)
            if (!smooth(d)) return false;
        return true;
    }
    if (!restrict(d)) return false;
    // With num_cycle 0 the coarser level is not solved, and prolong interpolates the freshly
    // restricted fields straight back.
    for (int i = 0; i < num_cycle; ++i)
        if (!vcycle(d + 1, num_smoothing, num_cycle)) return false;
    if (!prolong(d + 1)) return false;
    for (int i = 0; i < num_smoothing; ++i)
        if (!smooth(d)) return false;
    return RAVLO::check_gl_error("VCycle::vcycle");
}

bool VCycle::update(int num_smoothing, int num_cycle) {
    if (!ready_) return false;
    // Only a framebuffer this call bound is unbound, so a caller that had bound fbo_ keeps it
    // bound.
    const bool bound = fbo_.is_bound();
    if (!bound) fbo_.bind();
    bool ok = vcycle(0, num_smoothing, num_cycle);
    if (!bound) fbo_.unbind();
    return RAVLO::check_gl_error("VCycle::update") && ok;
}

bool VCycle::set_without_derivatives(bool without) {
    if (!ready_) return false;
    program_smooth_f_.enable();
    glUniform1iARB(uniforms_.smooth_f_without_derivatives, without ? 1 : 0);
    RAVLO::ProgramObject::disable();
    return RAVLO::check_gl_error("VCycle::set_without_derivatives");
}

long long VCycle::passes_per_update(std::size_t levels, int num_smoothing, int num_cycle) {
    long long passes = 0;
    for (std::size_t d = levels; d-- > 0;)
        passes = d + 1 == levels ? 3LL * num_smoothing : 6LL + num_cycle * passes + 3LL * num_smoothing;
    return passes;
}
