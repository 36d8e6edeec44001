#pragma once
// Synthetic inputs of the offset field for its GL tests and benchmark: position textures of the
// parameter square built from functions, and loops.
//
// Needs a current GL context; the solver reads its shaders from shaders/ of the working directory
// (offset_fixture::use_source_shaders makes a scratch working directory that links them).

#include <RAVLO/GLUtil.h>
#include <RAVLO/Polyline.h>

#include <cmath>
#include <functional>
#include <vector>

#include "GLTestContext.h"
#include "OffsetReference.h"
#include "paint/OffsetField.h"
#include "paint/VCycle.h"

class MeshSrc;

namespace offset_fixture {

typedef std::function<RAVLO::Vector3f(float u, float v)> Field3;

// A scratch working directory with shaders/ linked from the source tree, for the rest of the run.
void use_source_shaders();

// A 2-D RGBA float texture of side n like Core's position textures (repeat, nearest): texel (i, j)
// holds position(u, v) at its centre u = (i + 0.5) / n, v = (j + 0.5) / n and alpha covered(u, v).
void make_position_texture(RAVLO::TextureObject4f& texture, int n, const Field3& position,
                           const std::function<bool(float, float)>& covered = nullptr);

// Texel centre coordinate of index i on a side of n texels, as the solver's input shader takes it.
inline float centre(int i, int n) { return (float(i) + 0.5f) * (1.0f / float(n)); }

// A closed polyline around the circle of centre c and radius r, counter-clockwise, points evenly.
RAVLO::Polyline<RAVLO::Vector2f> circle(const RAVLO::Vector2f& c, float r, int points);
// A closed polyline through the given points.
RAVLO::Polyline<RAVLO::Vector2f> loop(const std::vector<RAVLO::Vector2f>& points);

// Level 0's current fields read back, as the reference takes them.
ReferenceFields read_level0(VCycle& vcycle);

// The offset D = target - source everywhere the fixture's textures are built from: a source surface
// and the target as source + D.
struct Scene {
    int rez = 64;
    Field3 source;  // position of the deformed source patch
    Field3 offset;  // D: target = source + D
};

// Source and target textures of a scene, both covering the whole square.
void make_scene_textures(const Scene& scene, RAVLO::TextureObject4f& source, RAVLO::TextureObject4f& target);

// A (k + 1) x (k + 1) grid patch over uv [0.1, 0.9]^2 whose deformed points lie on `surface`, painted
// inside the circle of radius 0.3 about the centre (paint_value_ 0.5, else -0.5), faces kept where
// all three corners are painted. Pasted points (-7, -7, -7) and normals (0, -1, 0) mark what the
// offset step has not written.
void painted_grid(MeshSrc& mesh, int k, const Field3& surface);

}  // namespace offset_fixture

// A GL test of the solver: the hidden context, the program's window id, shaders/ from the source tree.
class SolverGLTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        if (HasFatalFailure()) return;
        offset_fixture::use_source_shaders();
        select_test_window();
    }
    static void select_test_window();
};
