// The Drawer's lists in blocks of faces, against a real context: a patch change marks and compiles
// only the blocks it touches, and the pictures and picks come out as from lists compiled whole. Faces
// are drawn with additive blending and no depth test where a block could drop or double a face: a
// face drawn twice shows brighter, a face left out leaves its pixels dark.
#include <gtest/gtest.h>

#include <RAVLO/GLUtil.h>

#include <GL/glu.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "CoreGLTest.h"
#include "OutputCapture.h"
#include "SourceMeshes.h"
#include "app/Core.h"
#include "app/Drawer.h"
#include "app/MeshLists.h"

using RAVLO::Vector3d;
using RAVLO::Vector3f;

namespace {

// --- the marks of a mesh's lists ----------------------------------------------------------------------

class BlockedListMarks : public GLTest {
protected:
    static const int N = 12, BLOCK = 8;  // 288 faces in 36 blocks
    void SetUp() override {
        GLTest::SetUp();
        if (HasFatalFailure()) return;
        fill_grid(tgt, N, N, [](int i, int j) { return Vector3f(float(i), float(j), 0.f); });
        lists.fit(tgt, BLOCK);
        for (RAVLO::DisplayListBlocks* l : {&lists.faces_, &lists.edges_lists_, &lists.pick_}) {
            EXPECT_EQ(l->size(), 36);
            EXPECT_EQ(l->marked_count(), 36) << "a fresh fit marks every block";
            compile(*l);
        }
    }
    // Compiles the marked blocks (empty here), which clears their marks.
    static void compile(RAVLO::DisplayListBlocks& l) { l.draw([](int) {}); }
    static std::set<int> marked(const RAVLO::DisplayListBlocks& l) {
        std::set<int> s;
        for (int b = 0; b < l.size(); ++b)
            if (l.marked(b)) s.insert(b);
        return s;
    }
    void set_patch(const std::vector<int>& faces) {
        for (auto f : tgt.faces()) tgt.data(f).in_patch_ = false;
        for (int f : faces) tgt.data(MeshTgt::FaceHandle(f)).in_patch_ = true;
    }
    std::set<int> blocks_of(const std::vector<int>& faces) const {
        std::set<int> s;
        for (int f : faces) s.insert(lists.blocks_.block_[std::size_t(f)]);
        return s;
    }

    MeshTgt tgt;
    MeshLists lists;
};

TEST_F(BlockedListMarks, APatchThatMovesMarksTheBlocksOfTheFacesThatEnteredOrLeftIt) {
    set_patch({0, 1, 2, 3});
    lists.refresh_faces(tgt);
    EXPECT_EQ(marked(lists.faces_), blocks_of({0, 1, 2, 3}));
    compile(lists.faces_);

    // Faces 2 and 3 stay, 0 and 1 leave, 140 and 141 enter.
    set_patch({2, 3, 140, 141});
    lists.refresh_faces(tgt);
    EXPECT_EQ(marked(lists.faces_), blocks_of({0, 1, 140, 141}));
    EXPECT_TRUE(marked(lists.pick_).empty()) << "the picking lists do not depend on the patch";
    compile(lists.faces_);

    lists.refresh_faces(tgt);
    EXPECT_TRUE(marked(lists.faces_).empty()) << "nothing changed, nothing marked";
}

TEST_F(BlockedListMarks, TheEdgesListMarksTheBlocksOfEveryEdgeOfAChangedFace) {
    // A face with an edge listed in another block than its own: its neighbour's.
    int face = -1;
    std::set<int> expected;
    for (auto f : tgt.faces()) {
        expected.clear();
        for (auto h : tgt.fh_range(f)) expected.insert(lists.edge_block(tgt, tgt.edge_handle(h)));
        if (expected.size() > 1 || *expected.begin() != lists.blocks_.block_[std::size_t(f.idx())]) {
            face = f.idx();
            break;
        }
    }
    ASSERT_NE(face, -1) << "fixture: every edge lies in its faces' block";
    set_patch({face});
    lists.refresh_edges(tgt);
    EXPECT_EQ(marked(lists.edges_lists_), expected);
    EXPECT_TRUE(marked(lists.faces_).empty()) << "each list keeps its own record of the patch";
    // Every edge is listed once, in the block of its first halfedge's face (the second's on a border).
    std::vector<int> seen(tgt.n_edges(), 0);
    for (int b = 0; b < lists.blocks_.size(); ++b)
        for (int i = lists.edge_offsets_[std::size_t(b)]; i < lists.edge_offsets_[std::size_t(b) + 1]; ++i) {
            const int e = lists.edges_[std::size_t(i)];
            ++seen[std::size_t(e)];
            const OpenMesh::EdgeHandle eh(e);
            OpenMesh::FaceHandle f = tgt.face_handle(tgt.halfedge_handle(eh, 0));
            if (!f.is_valid()) f = tgt.face_handle(tgt.halfedge_handle(eh, 1));
            EXPECT_EQ(lists.blocks_.block_[std::size_t(f.idx())], b);
            EXPECT_EQ(lists.edge_block(tgt, eh), b);
        }
    for (int n : seen) EXPECT_EQ(n, 1);
}

TEST_F(BlockedListMarks, AReplacedMeshIsBlockedAnewWithEveryBlockMarked) {
    lists.fit(tgt, BLOCK);
    EXPECT_TRUE(marked(lists.faces_).empty()) << "the same mesh, not marked as replaced: nothing to do";
    lists.stale_ = true;
    lists.fit(tgt, BLOCK);
    EXPECT_EQ(lists.faces_.marked_count(), 36);
    EXPECT_EQ(lists.pick_.marked_count(), 36);
    // A mesh whose counts changed without a mark is blocked anew all the same.
    fill_grid(tgt, 4, 4, [](int i, int j) { return Vector3f(float(i), float(j), 0.f); });
    lists.fit(tgt, BLOCK);
    EXPECT_EQ(lists.blocks_.faces(), 32);
    EXPECT_EQ(lists.faces_.size(), 4);
    EXPECT_EQ(lists.faces_.marked_count(), 4);
    // The corner table follows the halfedge order.
    for (auto f : tgt.faces()) {
        auto h = tgt.halfedge_handle(f);
        for (int k = 0; k < 3; ++k, h = tgt.next_halfedge_handle(h))
            EXPECT_EQ(lists.corners_[3 * std::size_t(f.idx()) + std::size_t(k)], tgt.to_vertex_handle(h).idx());
    }
}

// --- pictures and picks through the blocks ------------------------------------------------------------

const int WINDOW_W = 400, WINDOW_H = 200;
const int FEW_FACES = 5;  // faces per block: most blocks hold faces whose corners all carry others

// A grid of n x n cells over [-half, half]^2 in the plane z = 0, facing the default camera, with the
// grid's (x, y) + 0.5 as parameter coordinates.
template <class Mesh>
void make_grid(Mesh& mesh, int n, float half) {
    fill_grid(mesh, n, n, [=](int i, int j) { return Vector3f(-half + 2.f * half * i / n, -half + 2.f * half * j / n, 0.f); });
    for (auto v : mesh.vertices()) mesh.data(v).uv_ = RAVLO::Vector2f(mesh.point(v)[0] + 0.5f, mesh.point(v)[1] + 0.5f);
}

// The patch: exactly the listed faces, flags and lists.
template <class Mesh>
void set_patch(Mesh& mesh, const std::vector<int>& faces) {
    for (auto f : mesh.faces()) mesh.data(f).in_patch_ = false;
    mesh.patch_.reset();
    for (int f : faces) {
        mesh.data(typename Mesh::FaceHandle(f)).in_patch_ = true;
        mesh.patch_.faces_.push_back(f);
    }
}

// The faces of a grid made by make_grid whose cell (i, j) lies within r cells of cell (ci, cj).
std::vector<int> disk_of_cells(int n, double ci, double cj, double r) {
    std::vector<int> faces;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            if (std::hypot(i - ci, j - cj) <= r) {
                faces.push_back(2 * (j * n + i));
                faces.push_back(2 * (j * n + i) + 1);
            }
    return faces;
}

class BlockedDrawing : public PlainModeGLTest {
protected:
    void SetUp() override {
        PlainModeGLTest::SetUp();
        if (HasFatalFailure()) return;
        Drawer& d = core->drawer_;
        std::copy(d.show_, d.show_ + Drawer::SHOW_COUNT, saved_show_);
        saved_block_faces_ = d.block_faces_;
        d.block_faces_ = FEW_FACES;
        make_grid(core->meshSrc_, SRC_CELLS, 0.75f);
        make_grid(core->meshTgt_, TGT_CELLS, 0.75f);
        d.mark_meshes_changed();
        default_views(WINDOW_W, WINDOW_H);
    }
    void TearDown() override {
        Drawer& d = core->drawer_;
        std::copy(saved_show_, saved_show_ + Drawer::SHOW_COUNT, d.show_);
        d.block_faces_ = saved_block_faces_;
        // The resets of the next test's set-up walk the patch lists: none may name a face gone.
        core->meshSrc_.patch_.reset();
        core->meshTgt_.patch_.reset();
        core->meshSrc_.clear();
        core->meshTgt_.clear();
        d.mark_meshes_changed();
        PlainModeGLTest::TearDown();
    }
    // One frame with every layer added up (no depth test, additive blending on black).
    std::vector<unsigned char> added_frame() {
        WindowStandIn window(WINDOW_W, WINDOW_H);
        window.bind();
        glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        glClearColor(0.f, 0.f, 0.f, 0.f);
        const std::string out = captured_stdout([] { core->drawer_.draw(); });
        glPopAttrib();
        window.unbind();
        EXPECT_FALSE(has_gl_problem_line(out)) << out;
        return window.pixels();
    }
    // The same scene with every list compiled whole: blocked anew, and as one block each.
    std::vector<unsigned char> reference_frames() {
        Drawer& d = core->drawer_;
        d.mark_meshes_changed();
        const std::vector<unsigned char> fresh = added_frame();
        d.block_faces_ = 1 << 24;
        d.mark_meshes_changed();
        const std::vector<unsigned char> whole = added_frame();
        d.block_faces_ = FEW_FACES;
        d.mark_meshes_changed();
        EXPECT_TRUE(fresh == whole) << "blocks of a few faces and one block draw the same";
        return whole;
    }
    static int differing_pixels(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
        int n = 0;
        for (std::size_t i = 0; i + 3 < a.size(); i += 4) n += std::memcmp(&a[i], &b[i], 3) != 0;
        return n;
    }
    static int lit_pixels(const std::vector<unsigned char>& a) {
        int n = 0;
        for (std::size_t i = 0; i + 3 < a.size(); i += 4) n += a[i] != 0 || a[i + 1] != 0 || a[i + 2] != 0;
        return n;
    }

    static const int SRC_CELLS = 10, TGT_CELLS = 9;

private:
    bool saved_show_[Drawer::SHOW_COUNT] = {};
    int saved_block_faces_ = 0;
};

TEST_F(BlockedDrawing, AMovedTargetPatchCompilesOnlyTheBlocksItTouchedAndDrawsEachFaceOnce) {
    Drawer& d = core->drawer_;
    MeshTgt& tgt = core->meshTgt_;
    const std::vector<int> first = disk_of_cells(TGT_CELLS, 3, 3, 2.2), second = disk_of_cells(TGT_CELLS, 4, 5, 2.2);
    set_patch(tgt, first);
    d.mark_target_patch_changed();
    added_frame();
    const int compiled = d.tgtLists_.faces_.compiles_;

    set_patch(tgt, second);
    d.mark_target_patch_changed();
    const std::vector<unsigned char> moved = added_frame();
    // The blocks with a face in one patch but not the other, and no more.
    std::set<int> touched;
    for (const auto* a : {&first, &second})
        for (int f : *a)
            if (std::count(first.begin(), first.end(), f) != std::count(second.begin(), second.end(), f))
                touched.insert(d.tgtLists_.blocks_.block_[std::size_t(f)]);
    ASSERT_LT(touched.size(), std::size_t(d.tgtLists_.faces_.size())) << "fixture: the move touches every block";
    EXPECT_EQ(d.tgtLists_.faces_.compiles_ - compiled, int(touched.size()));

    EXPECT_EQ(differing_pixels(moved, reference_frames()), 0);
    EXPECT_GT(lit_pixels(moved), WINDOW_W * WINDOW_H / 8) << "fixture: the target fills its view";
}

// Without the patch's own drawing (no patch list), its faces leave their pixels dark: the surface list
// holds none of them; every other face of the grid lights its pixels once, as with no patch at all.
TEST_F(BlockedDrawing, TheSurfaceListsHoldEveryFaceOutsideThePatchOnceAndNoneInIt) {
    Drawer& d = core->drawer_;
    MeshSrc& src = core->meshSrc_;
    MeshTgt& tgt = core->meshTgt_;
    const std::vector<unsigned char> plain = added_frame();
    const std::vector<int> inside_src = disk_of_cells(SRC_CELLS, 4, 5, 2.5), inside_tgt = disk_of_cells(TGT_CELLS, 5, 3, 2.5);
    set_patch(src, inside_src);
    set_patch(tgt, inside_tgt);
    src.patch_.faces_.clear();
    tgt.patch_.faces_.clear();
    d.mark_source_faces_changed();
    d.mark_target_patch_changed();
    const std::vector<unsigned char> holed = added_frame();
    // A pixel dark with the patch is one its faces covered; the others keep their value.
    int dark = 0;
    for (std::size_t i = 0; i + 3 < plain.size(); i += 4) {
        const bool dark_now = holed[i] == 0 && holed[i + 1] == 0 && holed[i + 2] == 0;
        if (dark_now) {
            dark += plain[i] != 0 || plain[i + 1] != 0 || plain[i + 2] != 0;
            continue;
        }
        ASSERT_EQ(0, std::memcmp(&plain[i], &holed[i], 3)) << "pixel " << i / 4 << " drawn other than once";
    }
    // The two patches cover about 20 and 25 percent of their grids' faces.
    EXPECT_GT(dark, WINDOW_W * WINDOW_H / 20) << "the patch faces are still drawn";
    // With no patch every pixel inside the grids' outlines is lit: no face is left out.
    for (int side = 0; side < 2; ++side)
        for (double x : {-0.7, -0.3, 0.0, 0.35, 0.7})
            for (double y : {-0.7, -0.2, 0.1, 0.5, 0.7}) {
                const std::array<int, 2> w = view_window_position(Vector3d(x, y, 0.0), side == 1);
                const std::size_t i = (std::size_t(WINDOW_H - 1 - w[1]) * WINDOW_W + std::size_t(w[0])) * 4;
                EXPECT_TRUE(plain[i] != 0 || plain[i + 1] != 0 || plain[i + 2] != 0) << "a hole at " << x << ", " << y;
            }
}

TEST_F(BlockedDrawing, TheTargetEdgesOutsideAMovedPatchAreDrawnOnce) {
    Drawer& d = core->drawer_;
    std::fill(d.show_, d.show_ + Drawer::SHOW_COUNT, false);
    d.show_[Drawer::SHOW_EDGES] = true;
    MeshTgt& tgt = core->meshTgt_;
    auto hidden = [&tgt](OpenMesh::EdgeHandle e) {
        for (int k = 0; k < 2; ++k) {
            const OpenMesh::FaceHandle f = tgt.face_handle(tgt.halfedge_handle(e, k));
            if (!f.is_valid() || !tgt.data(f).in_patch_) return false;
        }
        return true;
    };
    set_patch(tgt, disk_of_cells(TGT_CELLS, 2, 6, 2.5));
    d.mark_target_patch_changed();
    added_frame();
    std::vector<bool> was_hidden;
    for (auto e : tgt.edges()) was_hidden.push_back(hidden(e));
    const int compiled = d.tgtLists_.edges_lists_.compiles_;
    set_patch(tgt, disk_of_cells(TGT_CELLS, 4, 4, 2.5));
    d.mark_target_patch_changed();
    const std::vector<unsigned char> moved = added_frame();
    // Every block with an edge that appeared or went away was compiled again.
    std::set<int> changed;
    for (auto e : tgt.edges())
        if (hidden(e) != was_hidden[std::size_t(e.idx())]) changed.insert(d.tgtLists_.edge_block(tgt, e));
    ASSERT_FALSE(changed.empty());
    EXPECT_GE(d.tgtLists_.edges_lists_.compiles_ - compiled, int(changed.size()));
    EXPECT_EQ(differing_pixels(moved, reference_frames()), 0);
    EXPECT_GT(lit_pixels(moved), 1000) << "fixture: edges are drawn";
}

TEST_F(BlockedDrawing, ANewSourcePatchDrawsTheSurfaceAroundItOnceAndTheToggleRecompilesNoBlock) {
    Drawer& d = core->drawer_;
    MeshSrc& src = core->meshSrc_;
    set_patch(src, disk_of_cells(SRC_CELLS, 5, 5, 3));
    d.mark_source_faces_changed();
    added_frame();
    set_patch(src, disk_of_cells(SRC_CELLS, 3, 7, 2));
    d.mark_source_faces_changed();
    const std::vector<unsigned char> moved = added_frame();
    EXPECT_EQ(differing_pixels(moved, reference_frames()), 0);

    // A toggle marks list 0 too; the texture switch lies in its patch part alone.
    added_frame();
    const int blocks = d.srcLists_.faces_.compiles_, patch = d.lists_[Drawer::LIST_SRC_FACES].compiles_;
    d.show_[Drawer::SHOW_TEXTURE] = !d.show_[Drawer::SHOW_TEXTURE];
    d.mark_source_faces_changed();
    added_frame();
    EXPECT_EQ(d.srcLists_.faces_.compiles_, blocks);
    EXPECT_EQ(d.lists_[Drawer::LIST_SRC_FACES].compiles_, patch + 1);
}

// Every face of both meshes, picked at a point of unequal weights of its corners (so that a face
// given the wrong corner order shows), gives its own id and the weights of that pixel's centre; with
// blocks of a few faces (each face finds a corner of its own) and of more faces than the block has
// vertices (some faces start at a copy of their first corner).
TEST_F(BlockedDrawing, EveryFacePicksItselfWithItsCornersWeights) {
    Drawer& d = core->drawer_;
    const int nsrc = int(core->meshSrc_.n_faces());
    for (int block : {FEW_FACES, 60}) {
        d.block_faces_ = block;
        d.mark_meshes_changed();
        int picked = 0;
        for (int side = 0; side < 2; ++side) {
            const bool target = side == 1;
            for (int f = 0; f < (target ? int(core->meshTgt_.n_faces()) : nsrc); ++f) {
                std::array<Vector3f, 3> t;
                if (target) {
                    const Drawer::Corners c = mesh_drawing::corners(core->meshTgt_, OpenMesh::FaceHandle(f));
                    for (int k = 0; k < 3; ++k) t[std::size_t(k)] = core->meshTgt_.point(c[std::size_t(k)]);
                } else {
                    const Drawer::Corners c = mesh_drawing::corners(core->meshSrc_, OpenMesh::FaceHandle(f));
                    for (int k = 0; k < 3; ++k) t[std::size_t(k)] = core->meshSrc_.point(c[std::size_t(k)]);
                }
                const Vector3f p = 0.6f * t[0] + 0.3f * t[1] + 0.1f * t[2];
                const std::array<int, 2> w = view_window_position(Vector3d(p), target);
                const int px = w[0], py = WINDOW_H - 1 - w[1];
                const Vector3d expected = barycentric(t, pixel_on_plane(d, px, py, target ? WINDOW_W / 2 : 0));
                ASSERT_GT(std::min({expected[0], expected[1], expected[2]}), 0.02) << "fixture: the pixel leaves face " << f;
                int face = -1;
                RAVLO::Vector3f bary;
                d.select(face, bary, px, py);
                ASSERT_EQ(face, target ? nsrc + f : f) << (target ? "target" : "source") << " face " << f << ", blocks of " << block;
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(bary[k], expected[k], (k < 2 ? 1.5 : 2.5) / 255.0)
                        << "face " << f << " weight " << k << ", blocks of " << block;
                ++picked;
            }
        }
        EXPECT_EQ(picked, 2 * (SRC_CELLS * SRC_CELLS + TGT_CELLS * TGT_CELLS));
    }
}

// The picking pass draws ids alone (flat) and a pick draws the picked face's weights at its pixel: at
// every pixel of both views the pick gives what one pass with weight colours per corner gave.
TEST_F(BlockedDrawing, PicksGiveWhatOnePassWithWeightsPerCornerGave) {
    Drawer& d = core->drawer_;
    // A bumpy target, so that faces meet at angles.
    for (auto v : core->meshTgt_.vertices()) {
        Vector3f p = core->meshTgt_.point(v);
        p[2] = 0.15f * std::sin(4.f * p[0]) * std::cos(3.f * p[1]);
        core->meshTgt_.set_point(v, p);
    }
    d.mark_meshes_changed();
    d.resize(WINDOW_W, WINDOW_H);

    // The reference: both meshes in one pass, each corner with its weight colour.
    RAVLO::FramebufferObject fbo;
    RAVLO::RenderbufferObject rb[3];
    const GLenum formats[3] = {GL_RGB8, GL_RGB8, GL_DEPTH_COMPONENT};
    const GLenum attachments[3] = {GL_COLOR_ATTACHMENT0_EXT, GL_COLOR_ATTACHMENT1_EXT, GL_DEPTH_ATTACHMENT_EXT};
    fbo.init();
    fbo.bind();
    for (int i = 0; i < 3; ++i) {
        rb[i].init();
        rb[i].allocate(formats[i], WINDOW_W, WINDOW_H);
        glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, attachments[i], GL_RENDERBUFFER_EXT, rb[i].id_);
    }
    const GLenum buffers[2] = {GL_COLOR_ATTACHMENT0_EXT, GL_COLOR_ATTACHMENT1_EXT};
    glDrawBuffersARB(2, buffers);
    ASSERT_TRUE(RAVLO::check_framebuffer_status("reference"));
    glClearColor(1.f, 1.f, 1.f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    d.programPick_.enable();
    auto pass = [&](const auto& mesh, long first_id) {
        static const float w[3][3] = {{1.f, 0.f, 0.f}, {0.f, 1.f, 0.f}, {0.f, 0.f, 0.f}};
        glBegin(GL_TRIANGLES);
        for (auto f : mesh.faces()) {
            const long id = first_id + f.idx();
            glColor3ub(GLubyte(id >> 16), GLubyte(id >> 8), GLubyte(id));
            const Drawer::Corners c = mesh_drawing::corners(mesh, f);
            for (int k = 0; k < 3; ++k) {
                glSecondaryColor3fvEXT(w[k]);
                glVertex3fv(mesh.point(c[std::size_t(k)]).data());
            }
        }
        glEnd();
    };
    for (int side = 0; side < 2; ++side) {
        glViewport(side * (WINDOW_W / 2), 0, WINDOW_W / 2, WINDOW_H);
        glPushMatrix();
        glLoadIdentity();
        gluLookAt(0, 0, 3, 0, 0, 0, 0, 1, 0);
        if (side == 0) pass(core->meshSrc_, 0);
        else pass(core->meshTgt_, long(core->meshSrc_.n_faces()));
        glPopMatrix();
    }
    RAVLO::ProgramObject::disable();
    std::vector<unsigned char> ids(std::size_t(WINDOW_W) * WINDOW_H * 3);
    std::vector<float> weights(ids.size());
    glReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
    glReadPixels(0, 0, WINDOW_W, WINDOW_H, GL_RGB, GL_UNSIGNED_BYTE, ids.data());
    glReadBuffer(GL_COLOR_ATTACHMENT1_EXT);
    glReadPixels(0, 0, WINDOW_W, WINDOW_H, GL_RGB, GL_FLOAT, weights.data());
    fbo.unbind();

    int faces = 0, differing_ids = 0, differing_weights = 0;
    for (int y = 0; y < WINDOW_H; y += 3)
        for (int x = 0; x < WINDOW_W; x += 3) {
            const std::size_t i = (std::size_t(y) * WINDOW_W + std::size_t(x)) * 3;
            const int expected = Drawer::decode_pick_id(&ids[i], long(core->meshSrc_.n_faces() + core->meshTgt_.n_faces()));
            int face = -2;
            RAVLO::Vector3f bary;
            d.select(face, bary, x, y);
            if (face != expected) {
                ++differing_ids;
                continue;
            }
            if (face < 0) continue;
            ++faces;
            differing_weights += bary[0] != weights[i] || bary[1] != weights[i + 1];
        }
    EXPECT_GT(faces, WINDOW_W * WINDOW_H / 9 / 4) << "fixture: the meshes fill a good part of the views";
    EXPECT_EQ(differing_ids, 0);
    EXPECT_EQ(differing_weights, 0);
}

}  // namespace
