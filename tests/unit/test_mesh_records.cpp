/*
 * Tests the default values of the per-element records and members of the source, target, cage,
 * cage-generation and stitch meshes, and how MeshSrc copy, assignment and take_elements treat
 * records, members and the patch's kd-tree. Each record default is one parameterised case that
 * reads a field of vertex 0, face 0 or edge 0 of a single shared triangle per mesh type. make_used
 * moves a source mesh off its defaults, so the assignment tests can see what is restored, carried
 * over or dropped. The remaining tests cover repeated PatchData::reset and the planar
 * cage-generation mesh.
 */
#include "MeshFixtures.h"

#include "cage/CageGenMesh.h"
#include "cage/GCMesh.h"
#include "mesh/MeshSrc.h"
#include "mesh/MeshTgt.h"
#include "mesh/StitchMesh.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <functional>
#include <string>

namespace {

// One triangle, so every mesh type has a vertex, a face and an edge with fresh records. Built in
// place: the cage mesh owns a kd-tree and cannot be copied.
template <class Mesh>
const Mesh& triangle() {
    // One function-local static per Mesh type, built on first call and shared by every case. The
    // n_vertices guard keeps later calls from adding a second triangle. Callers only read it or
    // copy from it, so its records stay at their defaults whatever order the tests run in.
    static Mesh m;
    if (m.n_vertices() == 0) {
        typedef typename Mesh::Point P;
        // The points start at their default. With b[0] and c[1] set to 1, vertex 1 lies at (1, 0),
        // which is what the cage-generation test expects.
        P a, b, c;
        b[0] = 1.0f;
        c[1] = 1.0f;
        // Vertex handles 0, 1 and 2 in this order, face 0, and three edges, so V0, F0 and E0 are
        // all valid.
        m.add_face(m.add_vertex(a), m.add_vertex(b), m.add_vertex(c));
    }
    return m;
}

const MeshSrc& src() { return triangle<MeshSrc>(); }
const MeshTgt& tgt() { return triangle<MeshTgt>(); }
const GCMesh& gc() { return triangle<GCMesh>(); }
const CageGenMesh& cagegen() { return triangle<CageGenMesh>(); }
const StitchMesh& stitch() { return triangle<StitchMesh>(); }

const OpenMesh::VertexHandle V0(0);
const OpenMesh::FaceHandle F0(0);
const OpenMesh::EdgeHandle E0(0);

// Sum of absolute components: 0 exactly when a vector field is at its zero default.
template <class V>
double l1(const V& v) {
    double s = 0;
    // Absolute values, so opposite-signed components cannot cancel to a false zero.
    for (int i = 0; i < V::size_; ++i) s += v[i] < 0 ? -v[i] : v[i];
    return s;
}

struct DefaultCase {
    const char* field;
    // Evaluated only when the test body runs, so the shared triangles are built then and not while
    // the suite is instantiated.
    std::function<double()> value;
    double expected;
};

class RecordDefaults : public ::testing::TestWithParam<DefaultCase> {};

TEST_P(RecordDefaults, NewElementHasDefault) {
    // Exact comparison in double: bools become 0 or 1 and sizes become counts.
    EXPECT_EQ(GetParam().value(), GetParam().expected) << GetParam().field;
}

// FLT_MAX promoted to double, so a float field holding FLT_MAX compares equal after its own
// promotion.
const double FMAX = FLT_MAX;

// Note the defaults that are not zero: distance_ and lasso_mask_ start at FLT_MAX, the index
// fields at -1, target faces with kept_ true while source faces start false, and the cage extents
// at -FLT_MAX on top and FLT_MAX at the bottom.
INSTANTIATE_TEST_SUITE_P(
    AllMeshes, RecordDefaults,
    ::testing::Values(
        DefaultCase{"src.v.lasso_mask_", [] { return src().data(V0).lasso_mask_; }, FMAX},
        DefaultCase{"src.v.paramed_", [] { return src().data(V0).paramed_; }, 0},
        DefaultCase{"src.v.finalized_", [] { return src().data(V0).finalized_; }, 0},
        DefaultCase{"src.v.distance_", [] { return src().data(V0).distance_; }, FMAX},
        DefaultCase{"src.v.weight_sum_", [] { return src().data(V0).weight_sum_; }, 0},
        DefaultCase{"src.v.uv_", [] { return l1(src().data(V0).uv_); }, 0},
        DefaultCase{"src.v.normal_", [] { return l1(src().data(V0).normal_); }, 0},
        DefaultCase{"src.v.neighbors_.size", [] { return src().data(V0).neighbors_.size(); }, 0},
        DefaultCase{"src.v.gc_data.coord_v_.size", [] { return src().data(V0).gc_data.coord_v_.size(); }, 0},
        DefaultCase{"src.v.gc_data.coord_n_.size", [] { return src().data(V0).gc_data.coord_n_.size(); }, 0},
        DefaultCase{"src.v.gc_data.point_original_", [] { return l1(src().data(V0).gc_data.point_original_); }, 0},
        DefaultCase{"src.v.gc_data.point_deformed_", [] { return l1(src().data(V0).gc_data.point_deformed_); }, 0},
        DefaultCase{"src.v.paint_value_", [] { return src().data(V0).paint_value_; }, 0},
        DefaultCase{"src.v.deformed_normal_", [] { return l1(src().data(V0).deformed_normal_); }, 0},
        DefaultCase{"src.v.pasted_point_", [] { return l1(src().data(V0).pasted_point_); }, 0},
        DefaultCase{"src.v.pasted_normal_", [] { return l1(src().data(V0).pasted_normal_); }, 0},
        DefaultCase{"src.v.stitch_index_", [] { return src().data(V0).stitch_index_; }, -1},
        DefaultCase{"src.f.in_patch_", [] { return src().data(F0).in_patch_; }, 0},
        DefaultCase{"src.f.reversed_", [] { return src().data(F0).reversed_; }, 0},
        DefaultCase{"src.f.visited_", [] { return src().data(F0).visited_; }, 0},
        DefaultCase{"src.f.paint_value_", [] { return src().data(F0).paint_value_; }, 0},
        DefaultCase{"src.f.kept_", [] { return src().data(F0).kept_; }, 0},
        DefaultCase{"src.f.deformed_normal_", [] { return l1(src().data(F0).deformed_normal_); }, 0},
        DefaultCase{"src.f.pasted_normal_", [] { return l1(src().data(F0).pasted_normal_); }, 0},
        DefaultCase{"src.e.in_patch_", [] { return src().data(E0).in_patch_; }, 0},
        DefaultCase{"src.e.paint_value_",
                    [] { return std::abs(src().data(E0).paint_value_[0]) + std::abs(src().data(E0).paint_value_[1]); }, 0},
        DefaultCase{"src.e.paintBoundary_crossed_", [] { return src().data(E0).paintBoundary_crossed_; }, 0},
        DefaultCase{"src.e.visited_", [] { return src().data(E0).visited_; }, 0},
        DefaultCase{"src.e.crossing_uv_", [] { return l1(src().data(E0).crossing_uv_); }, 0},
        DefaultCase{"src.e.crossing_point_", [] { return l1(src().data(E0).crossing_point_); }, 0},
        DefaultCase{"tgt.v.in_patch_", [] { return tgt().data(V0).in_patch_; }, 0},
        DefaultCase{"tgt.v.finalized_", [] { return tgt().data(V0).finalized_; }, 0},
        DefaultCase{"tgt.v.distance_", [] { return tgt().data(V0).distance_; }, FMAX},
        DefaultCase{"tgt.v.weight_sum_", [] { return tgt().data(V0).weight_sum_; }, 0},
        DefaultCase{"tgt.v.uv_", [] { return l1(tgt().data(V0).uv_); }, 0},
        DefaultCase{"tgt.v.paint_value_", [] { return tgt().data(V0).paint_value_; }, 0},
        DefaultCase{"tgt.v.stitch_index_", [] { return tgt().data(V0).stitch_index_; }, -1},
        DefaultCase{"tgt.v.stitched_normal_", [] { return l1(tgt().data(V0).stitched_normal_); }, 0},
        DefaultCase{"tgt.f.in_patch_", [] { return tgt().data(F0).in_patch_; }, 0},
        DefaultCase{"tgt.f.paint_value_", [] { return tgt().data(F0).paint_value_; }, 0},
        DefaultCase{"tgt.f.kept_", [] { return tgt().data(F0).kept_; }, 1},
        DefaultCase{"tgt.e.in_patch_", [] { return tgt().data(E0).in_patch_; }, 0},
        DefaultCase{"tgt.e.paint_value_",
                    [] { return std::abs(tgt().data(E0).paint_value_[0]) + std::abs(tgt().data(E0).paint_value_[1]); }, 0},
        DefaultCase{"gc.v.position_original_", [] { return l1(gc().data(V0).position_original_); }, 0},
        DefaultCase{"gc.v.position_deformed_", [] { return l1(gc().data(V0).position_deformed_); }, 0},
        DefaultCase{"gc.f.normal_original_", [] { return l1(gc().data(F0).normal_original_); }, 0},
        DefaultCase{"gc.f.normal_deformed_", [] { return l1(gc().data(F0).normal_deformed_); }, 0},
        DefaultCase{"gc.f.area_", [] { return gc().data(F0).area_; }, 0},
        DefaultCase{"gc.f.stretch_", [] { return gc().data(F0).stretch_; }, 0},
        DefaultCase{"cagegen.v.normal_original_", [] { return l1(cagegen().data(V0).normal_original_); }, 0},
        DefaultCase{"cagegen.v.gradient_original_", [] { return l1(cagegen().data(V0).gradient_original_); }, 0},
        DefaultCase{"cagegen.v.position_original_", [] { return l1(cagegen().data(V0).position_original_); }, 0},
        DefaultCase{"cagegen.v.normal_deformed_", [] { return l1(cagegen().data(V0).normal_deformed_); }, 0},
        DefaultCase{"cagegen.v.gradient_deformed_", [] { return l1(cagegen().data(V0).gradient_deformed_); }, 0},
        DefaultCase{"cagegen.v.position_deformed_", [] { return l1(cagegen().data(V0).position_deformed_); }, 0},
        DefaultCase{"cagegen.v.extent_top_", [] { return cagegen().data(V0).extent_top_; }, -FMAX},
        DefaultCase{"cagegen.v.extent_bottom_", [] { return cagegen().data(V0).extent_bottom_; }, FMAX},
        DefaultCase{"stitch.v.src_vertex_", [] { return stitch().data(V0).src_vertex_; }, -1},
        DefaultCase{"stitch.v.tgt_vertex_", [] { return stitch().data(V0).tgt_vertex_; }, -1},
        DefaultCase{"stitch.v.uv_", [] { return l1(stitch().data(V0).uv_); }, 0}),
    [](const ::testing::TestParamInfo<DefaultCase>& p) { return test_name(p.param.field); });

TEST(MeshMembers, DefaultsOfSourceAndTarget) {
    const MeshSrc s;
    EXPECT_EQ(s.axis_, RAVLO::Vector3f(0, 1, 0));
    EXPECT_EQ(s.seed_normal_, RAVLO::Vector3f());
    EXPECT_EQ(s.seed_vertex_, -1);
    EXPECT_EQ(s.uv_scale_, 0.0f);
    EXPECT_TRUE(s.patch_.vertices_.empty());
    // A null tree_ means no kd-tree has been built.
    EXPECT_EQ(s.patch_.kdtree_.tree_, nullptr);
    EXPECT_EQ(s.frame_.scale_, 1.0f);
    EXPECT_EQ(s.n_vertices(), 0u);

    const MeshTgt t;
    EXPECT_EQ(t.axis_, RAVLO::Vector3f(0, 1, 0));
    EXPECT_EQ(t.seed_normal_, RAVLO::Vector3f());
    EXPECT_EQ(t.seed_face_, -1);
    EXPECT_EQ(t.seed_bary_, RAVLO::Vector3f());
    EXPECT_EQ(t.seed_vertex_, -1);
    // The target's uv_scale_ starts at 2.5, the source's at 0.
    EXPECT_EQ(t.uv_scale_, 2.5f);
    EXPECT_TRUE(t.patch_.faces_.empty());
    EXPECT_EQ(t.patch_.kdtree_.tree_, nullptr);
}

// Puts a source mesh into a used state: members off their defaults, a patch with a built tree,
// records written, normals requested.
void make_used(MeshSrc& m) {
    // Copies from the shared triangle, leaving that static mesh untouched for the default cases.
    m = triangle<MeshSrc>();
    // Requested vertex normals give this mesh a property layout that a fresh MeshSrc lacks; the
    // take_elements test relies on that difference.
    m.request_vertex_normals();
    m.axis_ = RAVLO::Vector3f(1, 0, 0);
    m.seed_normal_ = RAVLO::Vector3f(0, 0, 1);
    m.seed_vertex_ = 2;
    m.uv_scale_ = 3.0f;
    m.frame_.scale_ = 0.5f;
    m.patch_.vertices_ = {0, 1, 2};
    m.patch_.faces_ = {0};
    m.patch_.edges_ = {0, 1, 2};
    m.patch_.boundary_ = {0, 1, 2};
    // Three 2-D points at x = 0, 1 and 2; build() creates tree_, which later checks expect to be
    // non-null and query.
    for (int i = 0; i < 3; ++i) m.patch_.kdtree_.points_.push_back(RAVLO::Vector2d(i, 0));
    m.patch_.kdtree_.build();
    m.data(V0).neighbors_ = {1, 2};
    m.data(V0).gc_data.coord_v_ = {0.25f, 0.75f};
    m.data(F0).kept_ = true;
}

// Assigning a fresh mesh (what load and commit do) brings back every default and releases the old
// tree; run under the address sanitizer this also shows that no tree is freed twice.
TEST(MeshAssignment, FreshMeshOverUsedOneGivesDefaultsAndNoTree) {
    MeshSrc m;
    make_used(m);
    ASSERT_NE(m.patch_.kdtree_.tree_, nullptr);
    // Assignment from a temporary must release the built tree and drop the requested normals
    // property as well.
    m = MeshSrc();
    EXPECT_EQ(m.n_vertices(), 0u);
    EXPECT_EQ(m.axis_, RAVLO::Vector3f(0, 1, 0));
    EXPECT_EQ(m.seed_normal_, RAVLO::Vector3f());
    EXPECT_EQ(m.seed_vertex_, -1);
    EXPECT_EQ(m.uv_scale_, 0.0f);
    EXPECT_EQ(m.frame_.scale_, 1.0f);
    EXPECT_TRUE(m.patch_.vertices_.empty());
    EXPECT_TRUE(m.patch_.faces_.empty());
    EXPECT_TRUE(m.patch_.edges_.empty());
    EXPECT_TRUE(m.patch_.boundary_.empty());
    EXPECT_EQ(m.patch_.kdtree_.tree_, nullptr);
    EXPECT_TRUE(m.patch_.kdtree_.points_.empty());
    EXPECT_FALSE(m.has_vertex_normals());
}

// Copying a used mesh copies kernel, records (containers included), members and lists, but never the
// source's tree: the copy is treeless and the source keeps its own.
TEST(MeshAssignment, CopyTakesRecordsAndListsButNoTree) {
    MeshSrc a;
    make_used(a);
    MeshSrc b;
    make_used(b);
    b.axis_ = RAVLO::Vector3f(0, 0, 1);
    b.seed_normal_ = RAVLO::Vector3f(1, 0, 0);
    b.uv_scale_ = 7.0f;
    // b already owns a tree of its own; after assignment b must hold no tree rather than share a's
    // or keep its old one.
    b = a;
    MeshSrc c(a);
    for (const MeshSrc* m : {&b, &c}) {
        EXPECT_EQ(m->n_faces(), 1u);
        EXPECT_EQ(m->axis_, RAVLO::Vector3f(1, 0, 0));
        EXPECT_EQ(m->seed_normal_, RAVLO::Vector3f(0, 0, 1));
        EXPECT_EQ(m->uv_scale_, 3.0f);
        EXPECT_EQ(m->seed_vertex_, 2);
        EXPECT_EQ(m->frame_.scale_, 0.5f);
        EXPECT_EQ(m->data(V0).neighbors_, (std::vector<int>{1, 2}));
        EXPECT_EQ(m->data(V0).gc_data.coord_v_, (std::vector<float>{0.25f, 0.75f}));
        EXPECT_TRUE(m->data(F0).kept_);
        EXPECT_TRUE(m->has_vertex_normals());
        EXPECT_EQ(m->patch_.boundary_, (std::vector<int>{0, 1, 2}));
        EXPECT_EQ(m->patch_.kdtree_.tree_, nullptr);
    }
    ASSERT_NE(a.patch_.kdtree_.tree_, nullptr);
    // Of the points at x = 0, 1 and 2, the nearest to (1.9, 0) is index 2 at distance 0.1, so a's
    // tree still answers queries after being copied from.
    EXPECT_EQ(a.patch_.kdtree_.query(RAVLO::Vector2d(1.9, 0), 1).indices[0], 2);
    // Self-assignment must keep the tree rather than release it.
    a = a;
    EXPECT_NE(a.patch_.kdtree_.tree_, nullptr);
}

// take_elements hands over elements and every property (records, normals, points) and leaves the
// giver without elements; it refuses, changing nothing, a receiver with elements or with other
// properties than the giver's.
TEST(MeshTakeElements, MovesEverythingOrNothing) {
    MeshSrc from;
    make_used(from);
    // A normal value is set so the test can see it move with the elements.
    from.set_normal(V0, RAVLO::Vector3f(0, 0, 1));
    const RAVLO::Vector3f p1 = from.point(MeshSrc::VertexHandle(1));

    MeshSrc no_normals;  // another property layout
    // Refused because the receiver's properties differ: the giver has vertex normals and this mesh
    // does not.
    EXPECT_FALSE(no_normals.take_elements(from));
    MeshSrc has_elements;
    make_used(has_elements);
    EXPECT_FALSE(has_elements.take_elements(from));
    // Taking from itself is refused too, and the triangle stays in place.
    EXPECT_FALSE(from.take_elements(from));
    EXPECT_EQ(from.n_faces(), 1u);
    EXPECT_EQ(no_normals.n_vertices(), 0u);
    EXPECT_FALSE(no_normals.has_vertex_normals());

    MeshSrc to;
    // Matches the giver's layout, which has vertex normals from make_used.
    to.request_vertex_normals();
    ASSERT_TRUE(to.take_elements(from));
    EXPECT_EQ(from.n_vertices(), 0u);
    EXPECT_EQ(from.n_faces(), 0u);
    EXPECT_EQ(to.n_vertices(), 3u);
    EXPECT_EQ(to.n_faces(), 1u);
    EXPECT_EQ(to.point(MeshSrc::VertexHandle(1)), p1);
    EXPECT_EQ(to.normal(V0), RAVLO::Vector3f(0, 0, 1));
    EXPECT_EQ(to.data(V0).neighbors_, (std::vector<int>{1, 2}));
    EXPECT_EQ(to.data(V0).gc_data.coord_v_, (std::vector<float>{0.25f, 0.75f}));
    EXPECT_TRUE(to.data(F0).kept_);
    // The members stay where they were.
    EXPECT_EQ(to.seed_vertex_, -1);
    EXPECT_EQ(from.seed_vertex_, 2);
    // Both meshes go on working: the receiver's halfedge structure, the giver as an empty mesh.
    int corners = 0;
    // The corners 0, 1 and 2 give 1 + 2 + 3 = 6 in any rotation, so each vertex must appear
    // exactly once around the moved face.
    for (auto v : to.fv_range(F0)) corners += v.idx() + 1;
    EXPECT_EQ(corners, 6);
    // The emptied giver still accepts vertices, and a new vertex gets a fresh record.
    const auto v = from.add_vertex(RAVLO::Vector3f(1, 2, 3));
    EXPECT_EQ(from.point(v), RAVLO::Vector3f(1, 2, 3));
    EXPECT_FALSE(from.data(v).paramed_);
}

TEST(MeshAssignment, TargetCarriesItsFrame) {
    MeshTgt a = triangle<MeshTgt>();
    a.frame_.mean_ = RAVLO::Vector3f(1, 2, 3);
    a.frame_.scale_ = 0.25f;
    a.seed_face_ = 0;
    a.uv_scale_ = 4.0f;
    a.axis_ = RAVLO::Vector3f(1, 0, 0);
    a.seed_normal_ = RAVLO::Vector3f(0, 0, 1);
    a.seed_bary_ = RAVLO::Vector3f(0.5f, 0.25f, 0.25f);
    a.seed_vertex_ = 1;
    a.patch_.faces_ = {0};
    MeshTgt b;
    b = a;
    EXPECT_EQ(b.frame_.mean_, RAVLO::Vector3f(1, 2, 3));
    EXPECT_EQ(b.frame_.scale_, 0.25f);
    EXPECT_EQ(b.seed_face_, 0);
    EXPECT_EQ(b.uv_scale_, 4.0f);
    EXPECT_EQ(b.axis_, RAVLO::Vector3f(1, 0, 0));
    EXPECT_EQ(b.seed_normal_, RAVLO::Vector3f(0, 0, 1));
    EXPECT_EQ(b.seed_bary_, RAVLO::Vector3f(0.5f, 0.25f, 0.25f));
    EXPECT_EQ(b.seed_vertex_, 1);
    EXPECT_EQ(b.patch_.faces_, (std::vector<int>{0}));
    // Self-assignment must keep both the elements and the members.
    b = b;
    EXPECT_EQ(b.n_faces(), 1u);
    EXPECT_EQ(b.seed_face_, 0);
}

TEST(PatchData, ResetIsHarmlessAndRepeatable) {
    PatchData p;
    // reset on a fresh patch must be harmless; the later double reset also covers a reset of an
    // already empty patch.
    p.reset();
    p.vertices_ = {4, 5};
    p.kdtree_.points_.push_back(RAVLO::Vector2d(0.5, 0.5));
    p.kdtree_.build();
    p.reset();
    p.reset();
    EXPECT_TRUE(p.vertices_.empty());
    EXPECT_EQ(p.kdtree_.tree_, nullptr);
    EXPECT_TRUE(p.kdtree_.points_.empty());
}

// The 2-D cage mesh is a working triangle mesh over (u, v) points without any normal.
TEST(CageGenMesh, HoldsPlanarPoints) {
    const CageGenMesh& m = cagegen();
    EXPECT_EQ(m.n_faces(), 1u);
    // Points are 2-D Vector2f values, with no third component.
    EXPECT_EQ(m.point(OpenMesh::VertexHandle(1)), RAVLO::Vector2f(1, 0));
    EXPECT_FALSE(m.has_vertex_normals());
    EXPECT_FALSE(m.has_face_normals());
}

}  // namespace
