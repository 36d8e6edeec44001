/*
 * Builds the offset field on the GPU and applies it to the source mesh. compute binds the solver's
 * framebuffer and draws the paint boundary loops into level 0's f, gu and gv with the
 * boundary-value program, then runs the VCycle. It then copies the three fields back to the CPU,
 * and paste offsets the painted vertices and recomputes their normals. The program must first be
 * linked by init_input_program; the helpers share the uniform name table.
 */
#include "paint/OffsetField.h"

#include <cmath>
#include <fstream>
#include <iostream>
#include <limits>

#include "mesh/MeshSrc.h"

using RAVLO::TextureObject;
using RAVLO::TextureObject4f;
using RAVLO::Vector2f;
using RAVLO::Vector3f;

const char* const OffsetField::input_shader = "shaders/vcycle_input.frag";
const float OffsetField::shift_threshold = 0.70711f;

namespace {

// Same order as the InputUniforms fields, which find_uniforms fills through a parallel pointer
// array; reordering one list without the other swaps locations.
const char* const UNIFORMS[] = {"u_texture_src", "u_texture_tgt", "u_spacing", "u_mode", "u_dbg_test_membrane",
                                 "u_max_step"};

struct InputUniforms {
    GLint texture_src, texture_tgt, spacing, mode, test_membrane, max_step;
};

// Every uniform of the boundary-value program; false (each missing one printed) when one is absent.
bool find_uniforms(RAVLO::ProgramObject& program, InputUniforms& u) {
    GLint* out[] = {&u.texture_src, &u.texture_tgt, &u.spacing, &u.mode, &u.test_membrane, &u.max_step};
    bool ok = true;
    // All six names are looked up even after a miss, so every field is written, with -1 for an
    // absent uniform.
    for (std::size_t i = 0; i < 6; ++i) {
        *out[i] = program.uniform_location(UNIFORMS[i]);
        ok = *out[i] != -1 && ok;
    }
    return ok;
}

void draw_loops(const OffsetField::UvLoops& loops, int mode, float s) {
    for (const RAVLO::Polyline<Vector2f>* loop : loops) {
        const std::vector<Vector2f>& points = loop->points_;
        if (points.empty()) continue;
        glBegin(GL_LINE_LOOP);
        for (std::size_t i = 0; i < points.size(); ++i) {
            // The shift of each point depends on the direction to the following point, which wraps
            // to the first point for the last one, because the loop is closed.
            const Vector2f q = OffsetField::drawn_point(points[i], points[(i + 1) % points.size()], mode, s);
            glTexCoord2f(q[0], q[1]);
            glVertex2f(q[0], q[1]);
        }
        glEnd();
    }
}

void write_field(std::ofstream& out, const TextureObject4f& field) {
    if (!out) return;
    for (int y = 0; y < field.height_; ++y) {
        for (int x = 0; x < field.width_; ++x) {
            const RAVLO::Vector4f& t = field.texel(x, y);
            out << t[0] << ' ';
            if (t[3] == 1.0f)
                out << t[0];
            else
                out << 0;
            out << '\n';
        }
        out << '\n';
    }
}

}  // namespace

// The spacing is the texel size, e.g. rez 512 gives 1/512; a non-positive rez still sets the
// uniform but makes the result false.
bool OffsetField::init_input_program(RAVLO::ProgramObject& program, int rez) {
    bool ok = program.init_fragment(input_shader);
    program.enable();
    InputUniforms u;
    ok = find_uniforms(program, u) && ok;
    // Fixes the samplers to the units where draw_boundary binds source (0) and target (1).
    if (u.texture_src != -1) glUniform1iARB(u.texture_src, 0);
    if (u.texture_tgt != -1) glUniform1iARB(u.texture_tgt, 1);
    if (u.spacing != -1) glUniform1fARB(u.spacing, float(1.0 / double(rez)));
    RAVLO::ProgramObject::disable();
    return RAVLO::check_gl_error("OffsetField::init_input_program") && ok && rez > 0;
}

Vector2f OffsetField::drawn_point(const Vector2f& p, const Vector2f& next, int mode, float s) {
    const Vector2f step = next - p;
    const float len = std::sqrt(RAVLO::dot(step, step));
    if (!(len > 0.0f)) return p;
    const Vector2f d = step / len;
    Vector2f q = p;
    // Example with s = 1/512: a step from (0.5, 0.2) to (0.5, 0.3) has d = (0, 1), so mode 1 draws
    // it at (0.5 - 1/512, 0.2). An exact 45-degree step, d.y about 0.707107, is just below the
    // threshold and stays put.
    if (mode == 1 && d[1] > shift_threshold) q[0] -= s;
    if (mode == 2 && d[0] < -shift_threshold) q[1] -= s;
    return q;
}

bool OffsetField::draw_boundary(VCycle& vcycle, RAVLO::ProgramObject& program, const UvLoops& loops,
                                const TextureObject& source, const TextureObject& target, bool test_membrane,
                                float max_step) {
    InputUniforms u;
    // Checked before any GL state changes, so this early false leaves bindings untouched.
    if (!vcycle.ready() || !program.linked_ || !find_uniforms(program, u)) return false;
    VCycle::Level& level = vcycle.levels_[0];
    const float s = 1.0f / float(level.rez_);
    RAVLO::Ortho2D area;  // the unit square over each field's own texels
    bool ok;
    {
        // Rendering starts on f, the mode 0 field. The block bounds this object's lifetime, so the
        // final error check runs after it ends.
        RAVLO::RenderToTexture rtt(vcycle.fbo_, level.f(), GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_LINE_BIT, area);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glDisable(GL_LIGHTING);
        glDisable(GL_BLEND);
        // With blending, smoothing and stippling off, every rasterised texel takes the program's
        // output as is, neither mixed nor skipped.
        glDisable(GL_LINE_SMOOTH);
        glDisable(GL_LINE_STIPPLE);
        glLineWidth(1.0f);
        // Target is bound first so unit 0 is active when the passes draw, matching the sampler
        // units set in init_input_program.
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(target.target_, target.id_);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(source.target_, source.id_);
        program.enable();
        glUniform1iARB(u.test_membrane, test_membrane ? 1 : 0);
        // The uniform takes a finite float: no limit is the largest one.
        glUniform1fARB(u.max_step, std::isfinite(max_step) ? max_step : std::numeric_limits<float>::max());
        ok = rtt.complete();
        const TextureObject* fields[3] = {&level.f(), &level.gu(), &level.gv()};
        for (int mode = 0; mode < 3; ++mode) {
            glUniform1iARB(u.mode, mode);
            if (mode > 0) {
                // gu's area loses one texel on the right and gv's on the top, e.g. right = 1 -
                // 1/256 at rez 256. The area object is reused, so both edges are set on every
                // pass.
                area.right = mode == 1 ? 1.0 - s : 1.0;
                area.top = mode == 2 ? 1.0 - s : 1.0;
                rtt.retarget(*fields[mode], area, true);
                ok = rtt.complete() && ok;
            }
            // Clears only the field now targeted, so each field starts at zero before its loops.
            glClear(GL_COLOR_BUFFER_BIT);
            draw_loops(loops, mode, s);
        }
        RAVLO::ProgramObject::disable();
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(target.target_, 0);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(source.target_, 0);
    }
    return RAVLO::check_gl_error("OffsetField::draw_boundary") && ok;
}

bool OffsetField::read_back(VCycle& vcycle) {
    VCycle::Level& level = vcycle.levels_[0];
    // Each copy is attempted even when an earlier one failed.
    bool ok = level.f().copy_gpu2cpu();
    ok = level.gu().copy_gpu2cpu() && ok;
    return level.gv().copy_gpu2cpu() && ok;
}

void OffsetField::write_dumps(VCycle::Level& level0) {
    // Declared in the order of writing, so they close in reverse.
    std::ofstream f("gpu_f.txt", std::ios::out | std::ios::trunc);
    std::ofstream gu("gpu_gu.txt", std::ios::out | std::ios::trunc);
    std::ofstream gv("gpu_gv.txt", std::ios::out | std::ios::trunc);
    write_field(f, level0.f());
    write_field(gu, level0.gu());
    write_field(gv, level0.gv());
}

void OffsetField::paste(MeshSrc& mesh, const TextureObject4f& field, bool test_membrane) {
    const std::vector<int>& vertices = mesh.patch_.vertices_;
    for (int v : vertices) {
        auto& data = mesh.data(MeshSrc::VertexHandle(v));
        // Skips vertices whose paint_value_ is negative or NaN; they keep their old pasted_point_.
        if (!(data.paint_value_ >= 0.0f)) continue;
        const RAVLO::Vector4f o = field.sample(data.uv_, true);
        // Under the membrane test the field itself is the target position, so it is added to the
        // origin.
        const Vector3f base = test_membrane ? Vector3f() : data.gc_data.point_deformed_;
        data.pasted_point_ = base + Vector3f(o[0], o[1], o[2]);
    }
    for (int f : mesh.patch_.faces_) {
        const MeshSrc::FaceHandle fh(f);
        auto& data = mesh.data(fh);
        // Faces that are not kept keep their old pasted_normal_; the vertex pass ignores them.
        if (!data.kept_) continue;
        const MeshSrc::HalfedgeHandle h0 = mesh.halfedge_handle(fh), h1 = mesh.next_halfedge_handle(h0),
                                      h2 = mesh.next_halfedge_handle(h1);
        data.pasted_normal_ = RAVLO::triangle_normal(mesh.data(mesh.to_vertex_handle(h0)).pasted_point_,
                                                     mesh.data(mesh.to_vertex_handle(h1)).pasted_point_,
                                                     mesh.data(mesh.to_vertex_handle(h2)).pasted_point_);
    }
    // Runs only after every kept face has its pasted normal.
    for (int v : vertices) {
        const MeshSrc::VertexHandle vh(v);
        auto& data = mesh.data(vh);
        if (!(data.paint_value_ >= 0.0f)) continue;
        Vector3f sum;
        for (const MeshSrc::FaceHandle fh : mesh.vf_range(vh)) {
            const auto& face = mesh.data(fh);
            // The one-ring can reach faces off the patch list, whose pasted_normal_ the face loop
            // never set; in_patch_ excludes them.
            if (face.in_patch_ && face.kept_) sum += face.pasted_normal_;
        }
        const float len = RAVLO::length(sum);
        // A zero or cancelling sum falls back to the deformed normal instead of dividing by zero.
        data.pasted_normal_ = len > 0.0f ? sum / len : data.deformed_normal_;
    }
}

bool OffsetField::compute(VCycle& vcycle, RAVLO::ProgramObject& program, const UvLoops& loops,
                          const TextureObject& source, const TextureObject& target, MeshSrc& mesh,
                          const Switches& switches, int num_smoothing, int num_cycle) {
    if (!vcycle.ready()) {
        std::cout << "compute_offset: the multigrid solver is not set up" << std::endl;
        return false;
    }
    if (!program.linked_) {
        std::cout << "compute_offset: the boundary-value program is not set up" << std::endl;
        return false;
    }
    // Bound through the boundary passes and the solve, which then neither bind nor unbind it.
    vcycle.fbo_.bind();
    bool ok = draw_boundary(vcycle, program, loops, source, target, switches.test_membrane, switches.max_step);
    // Each step runs only if the previous one succeeded, but the unbind below always runs.
    ok = ok && vcycle.set_without_derivatives(switches.without_derivatives);
    ok = ok && vcycle.update(num_smoothing, num_cycle);
    vcycle.fbo_.unbind();
    ok = ok && read_back(vcycle);
    if (!ok) return false;
    if (switches.solution_output) write_dumps(vcycle.levels_[0]);
    paste(mesh, vcycle.levels_[0].f(), switches.test_membrane);
    return true;
}
