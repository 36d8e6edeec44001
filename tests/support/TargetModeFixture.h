#pragma once
// The target mode's GL fixture: a flat source disk patch (radius 0.45 in parameters, 0.135 in space)
// with its cage, coordinates and coverage, as the source mode's Space leaves them, and a flat target
// grid of side 1 about the origin facing the default camera, in a window of 400 x 300 pixels (the
// right view: columns 200 to 399); the target mode current. Helpers pick, paint and read the result.

#include <gtest/gtest.h>

#include <RAVLO/GLUtil.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "CoreGLTest.h"
#include "OutputCapture.h"
#include "PatchFixture.h"
#include "SourceMeshes.h"
#include "app/Core.h"
#include "app/Drawer.h"
#include "cage/CageGenMesh.h"
#include "cage/StateParamSrc.h"
#include "cage/StateParamTgt.h"
#include "paint/StatePaint.h"

namespace target_fixture {

using RAVLO::Vector2f;
using RAVLO::Vector3d;
using RAVLO::Vector3f;
using RAVLO::Vector4f;

inline constexpr int WINDOW_W = 400, WINDOW_H = 300;  // the right view: columns 200 to 399
inline constexpr float SOURCE_SIZE = 0.3f;  // 3-D length of one source parameter unit

// The window position (y from the top) of a point of the plane z = 0 under the default target camera.
inline std::array<int, 2> window_of(const Vector3d& p) { return view_window_position(p, true); }

class TargetModeTest : public CoreGLTest {
protected:
    StateParamTgt& mode = StateParamTgt::instance();

    void SetUp() override {
        CoreGLTest::SetUp();
        if (HasFatalFailure()) return;
        default_views(WINDOW_W, WINDOW_H);
        g_laplacian_optimization = true;

        // A flat source disk (radius 0.45 in parameters, 0.135 in space) with its cage, coordinates
        // and coverage, as the source mode's Space leaves them.
        MeshSrc& src = core->meshSrc_;
        patch_fixture::DiskOptions o;
        o.size = SOURCE_SIZE;
        o.max_area = 5e-4;
        o.offset = Vector3f(0.0f, 0.0f, 0.0f);
        patch_fixture::make_disk_patch(src, o);
        src.uv_scale_ = 1.0f / SOURCE_SIZE;
        src.request_face_normals();  // the Drawer lights the source view with them
        src.request_vertex_normals();
        src.update_normals();
        bool ok = false;
        captured_stdout([&] {
            ok = core->cageGenMesh_.make_original(src, core->gcMesh_, StateParamSrc::cage_settings());
            core->gcMesh_.init_original();
            src.compute_gc_coord(core->gcMesh_);
            src.render_paramedPatch_mask(core->fbo_, core->textureSrc_);
        });
        ASSERT_TRUE(ok);
        footprint_ = core->textureSrc_.data_;

        // The target: a flat grid of side 1 about the origin, facing the camera.
        fill_grid(core->meshTgt_, 100, 100,
                  [](int i, int j) { return Vector3f(-0.5f + 0.01f * i, -0.5f + 0.01f * j, 0.0f); });
        core->meshTgt_.uv_scale_ = 2.5f;
        core->meshTgt_.axis_ = Vector3f(0.f, 1.f, 0.f);
        core->drawer_.mark_meshes_changed();
        mode.reset();
        mode.mode_ = StateParamTgt::MODE_IDLE;
        mode.dirty_ = false;
        core->state_ = &mode;
    }
    void TearDown() override {
        StatePaint::instance().reset();
        mode.reset();
        mode.mode_ = StateParamTgt::MODE_IDLE;
        mode.dirty_ = false;
        g_selected_cage_vertex = 0;
        g_show_cage_frame = g_show_cage_extent = false;
        StateParamSrc::instance().reset();
        core->state_ = &StateParamSrc::instance();
        core->meshSrc_.clear();
        core->meshTgt_.clear();
        core->meshTgt_.uv_scale_ = 2.5f;
        core->textureSrc_.data_.clear();
        core->drawer_.mark_meshes_changed();
        CoreGLTest::TearDown();
    }

    // A left press and release at a point of the target plane, then the update; its output.
    std::string pick_at(const Vector3d& p) {
        const std::array<int, 2> w = window_of(p);
        return captured_stdout([&] {
            mode.mouse_down(w[0], w[1], false, false);
            mode.mouse_up(false, false);
            mode.update();
        });
    }

    // Mean of the deformed source patch.
    Vector3f deformed_centre() const {
        Vector3f sum;
        const MeshSrc& src = core->meshSrc_;
        for (int v : src.patch_.vertices_) sum += src.data(MeshSrc::VertexHandle(v)).gc_data.point_deformed_;
        return sum / float(src.patch_.vertices_.size());
    }
    std::vector<Vector3f> deformed_points() const {
        std::vector<Vector3f> p;
        const MeshSrc& src = core->meshSrc_;
        for (int v : src.patch_.vertices_) p.push_back(src.data(MeshSrc::VertexHandle(v)).gc_data.point_deformed_);
        return p;
    }
    // Space into the painting mode, a disk painted about the source patch's centre in the parameter
    // square and the painting update run: the painting mode is current with a stitch.
    void paint_patch_centre() {
        StatePaint& paint = StatePaint::instance();
        State* next = nullptr;
        captured_stdout([&] { next = mode.next(); });
        ASSERT_EQ(next, &paint);
        core->state_ = &paint;
        const MeshSrc& src = core->meshSrc_;
        Vector2f centre;
        for (int v : src.patch_.vertices_) centre += src.data(MeshSrc::VertexHandle(v)).uv_;
        centre /= float(src.patch_.vertices_.size());
        paint.mode_ = StatePaint::MODE_PAINT;
        paint.render_paint(centre);
        paint.mode_ = StatePaint::MODE_IDLE;
        paint.dirty_ = true;
        const std::string out = captured_stdout([&] { paint.update(); });
        ASSERT_NE(out.find("succeed!"), std::string::npos) << out;
        ASSERT_FALSE(paint.paintBoundary_.empty());
        ASSERT_GT(core->stitchMesh_.n_vertices(), 0u);
    }
    // Mean of the pasted positions of the painted source patch vertices.
    Vector3f pasted_centre() const {
        const MeshSrc& src = core->meshSrc_;
        Vector3f sum;
        int n = 0;
        for (int v : src.patch_.vertices_) {
            const auto& d = src.data(MeshSrc::VertexHandle(v));
            if (!(d.paint_value_ >= 0.0f)) continue;
            sum += d.pasted_point_;
            ++n;
        }
        return n ? sum / float(n) : Vector3f(NAN, NAN, NAN);
    }

    // The lists a target motion marks, and the source faces, as compiled (the picking lists stay).
    void clear_list_flags() {
        for (int i : {Drawer::LIST_SRC_FACES, Drawer::LIST_TGT_FACES, Drawer::LIST_TGT_EDGES})
            core->drawer_.lists_[i].dirty_ = false;
    }

    std::vector<Vector4f> footprint_;
};

}  // namespace target_fixture
