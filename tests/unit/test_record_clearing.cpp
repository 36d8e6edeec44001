// The clearing methods of the mesh records: each puts exactly its group of fields back (on every
// element, or on the patch's elements only) and leaves every other field and the patch lists alone.
#include "SourceMeshes.h"

#include "cage/GCMesh.h"
#include "mesh/LassoPatch.h"
#include "mesh/MeshSrc.h"
#include "mesh/MeshTgt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <functional>
#include <set>
#include <string>
#include <vector>

using RAVLO::Vector2f;
using RAVLO::Vector3f;

namespace {

// The three meshes live side by side so that each Field and each clearing lambda can reach the one
// its Which tag names, all filled and dirtied in one setup.
struct Meshes {
    MeshSrc src;
    MeshTgt tgt;
    GCMesh gc;
};

// Which selects the mesh. Kind says whether a field sits once on the mesh (MEMBER, treated as a
// single element whose index is ignored) or in every vertex, face or edge record.
enum Which { SRC, TGT, GC };
enum Kind { MEMBER, VERTEX, FACE, EDGE };

// One field: how to put it off the value the clearing methods write, and whether it holds that value
// (its default, except the target face's kept_, which clearing sets false).
struct Field {
    // Name in the form "mesh.letter.field" for record fields or "mesh.field" for members;
    // ClearCase groups refer to fields by exactly this string.
    std::string name;
    Which mesh;
    Kind kind;
    // dirty writes the off value into element i; cleared compares element i with the cleared value
    // using ==.
    std::function<void(Meshes&, int)> dirty;
    std::function<bool(const Meshes&, int)> cleared;
};

// The accessors build handles from plain int indices, so element i is the i-th vertex, face or
// edge.
typedef OpenMesh::VertexHandle VH;
typedef OpenMesh::FaceHandle FH;
typedef OpenMesh::EdgeHandle EH;

// Stringizes mesh, letter and field into the name, so SRC_V(uv_, ...) becomes "src.v.uv_". The
// dirty value must differ from the cleared value, or the check cannot tell a cleared element from
// an untouched one.
#define RECORD_FIELD(which, mesh, letter, kind, handle, field, dirty_value, cleared_value)             \
    Field{#mesh "." #letter "." #field, which, kind,                                                    \
          [](Meshes& m, int i) { m.mesh.data(handle(i)).field = dirty_value; },                         \
          [](const Meshes& m, int i) { return m.mesh.data(handle(i)).field == cleared_value; }}
// Shorthands that fix the mesh, the letter, the Kind and the handle type; no edge fields are
// listed for the cage mesh.
#define SRC_V(field, d, c) RECORD_FIELD(SRC, src, v, VERTEX, VH, field, d, c)
#define SRC_F(field, d, c) RECORD_FIELD(SRC, src, f, FACE, FH, field, d, c)
#define SRC_E(field, d, c) RECORD_FIELD(SRC, src, e, EDGE, EH, field, d, c)
#define TGT_V(field, d, c) RECORD_FIELD(TGT, tgt, v, VERTEX, VH, field, d, c)
#define TGT_F(field, d, c) RECORD_FIELD(TGT, tgt, f, FACE, FH, field, d, c)
#define TGT_E(field, d, c) RECORD_FIELD(TGT, tgt, e, EDGE, EH, field, d, c)
#define GC_V(field, d, c) RECORD_FIELD(GC, gc, v, VERTEX, VH, field, d, c)
#define GC_F(field, d, c) RECORD_FIELD(GC, gc, f, FACE, FH, field, d, c)
// Member fields ignore the index; element_count returns 1 for MEMBER, so each member is dirtied
// and checked exactly once.
#define MEMBER_FIELD(which, mesh, field, dirty_value, cleared_value)                                    \
    Field{#mesh "." #field, which, MEMBER, [](Meshes& m, int) { m.mesh.field = dirty_value; },         \
          [](const Meshes& m, int) { return m.mesh.field == cleared_value; }}

// The two paint values of an edge record.
template <Which which>
Field edge_paint_values() {
    // Returns a pointer to the edge's two-value paint array, because the macro's == cannot compare
    // C arrays. which is a template argument, so each instantiation always reads the same mesh.
    auto record = [](const Meshes& m, int e) -> const float* {
        return which == SRC ? m.src.data(EH(e)).paint_value_ : m.tgt.data(EH(e)).paint_value_;
    };
    return Field{std::string(which == SRC ? "src" : "tgt") + ".e.paint_value_", which, EDGE,
                 [record](Meshes& m, int e) {
                     // record hands back a const pointer; the dirty lambda holds a non-const
                     // Meshes, so casting the const away writes to a writable object.
                     float* p = const_cast<float*>(record(m, e));
                     // Both entries get distinct non-zero values, and cleared demands that both
                     // are zero, so a clear that resets only one of them still reads as not
                     // cleared.
                     p[0] = 0.25f;
                     p[1] = 0.5f;
                 },
                 [record](const Meshes& m, int e) { return record(m, e)[0] == 0.f && record(m, e)[1] == 0.f; }};
}

const std::vector<Field>& fields() {
    static const std::vector<Field> all = {
        MEMBER_FIELD(SRC, src, axis_, Vector3f(1, 0, 0), Vector3f(0, 1, 0)),
        MEMBER_FIELD(SRC, src, seed_normal_, Vector3f(0, 0, 1), Vector3f()),
        MEMBER_FIELD(SRC, src, seed_vertex_, 3, -1),
        MEMBER_FIELD(SRC, src, uv_scale_, 2.f, 0.f),
        MEMBER_FIELD(SRC, src, frame_.scale_, 0.5f, 1.f),
        SRC_V(lasso_mask_, 0.25f, FLT_MAX),
        SRC_V(paramed_, true, false),
        SRC_V(finalized_, true, false),
        SRC_V(distance_, 1.5f, FLT_MAX),
        SRC_V(weight_sum_, 2.f, 0.f),
        SRC_V(uv_, Vector2f(0.5f, 0.25f), Vector2f()),
        SRC_V(normal_, Vector3f(0, 0, 1), Vector3f()),
        SRC_V(neighbors_, std::vector<int>(1, 7), std::vector<int>()),
        SRC_V(gc_data.coord_v_, std::vector<float>(2, 0.5f), std::vector<float>()),
        SRC_V(gc_data.coord_n_, std::vector<float>(3, 0.25f), std::vector<float>()),
        SRC_V(gc_data.point_original_, Vector3f(1, 2, 3), Vector3f()),
        SRC_V(gc_data.point_deformed_, Vector3f(3, 2, 1), Vector3f()),
        SRC_V(paint_value_, 0.5f, 0.f),
        SRC_V(deformed_normal_, Vector3f(0, 1, 0), Vector3f()),
        SRC_V(pasted_point_, Vector3f(4, 5, 6), Vector3f()),
        SRC_V(pasted_normal_, Vector3f(1, 0, 0), Vector3f()),
        SRC_V(stitch_index_, 5, -1),
        SRC_F(in_patch_, true, false),
        SRC_F(reversed_, true, false),
        SRC_F(visited_, true, false),
        SRC_F(paint_value_, -0.5f, 0.f),
        SRC_F(kept_, true, false),
        SRC_F(deformed_normal_, Vector3f(0, 0, 1), Vector3f()),
        SRC_F(pasted_normal_, Vector3f(0, 1, 0), Vector3f()),
        SRC_E(in_patch_, true, false),
        edge_paint_values<SRC>(),
        SRC_E(paintBoundary_crossed_, true, false),
        SRC_E(visited_, true, false),
        SRC_E(crossing_uv_, Vector2f(0.25f, 0.75f), Vector2f()),
        SRC_E(crossing_point_, Vector3f(1, 1, 1), Vector3f()),
        MEMBER_FIELD(TGT, tgt, axis_, Vector3f(1, 0, 0), Vector3f(0, 1, 0)),
        MEMBER_FIELD(TGT, tgt, seed_normal_, Vector3f(0, 0, 1), Vector3f()),
        MEMBER_FIELD(TGT, tgt, seed_face_, 2, -1),
        MEMBER_FIELD(TGT, tgt, seed_bary_, Vector3f(0.5f, 0.25f, 0.25f), Vector3f()),
        MEMBER_FIELD(TGT, tgt, seed_vertex_, 4, -1),
        MEMBER_FIELD(TGT, tgt, uv_scale_, 1.5f, 2.5f),
        TGT_V(in_patch_, true, false),
        TGT_V(finalized_, true, false),
        TGT_V(distance_, 1.5f, FLT_MAX),
        TGT_V(weight_sum_, 2.f, 0.f),
        TGT_V(uv_, Vector2f(0.5f, 0.25f), Vector2f()),
        TGT_V(paint_value_, 0.5f, 0.f),
        TGT_V(stitch_index_, 5, -1),
        TGT_V(stitched_normal_, Vector3f(0, 0, 1), Vector3f()),
        TGT_F(in_patch_, true, false),
        TGT_F(paint_value_, 0.5f, 0.f),
        TGT_F(kept_, true, false),
        TGT_E(in_patch_, true, false),
        edge_paint_values<TGT>(),
        GC_V(position_original_, Vector3f(1, 0, 0), Vector3f()),
        GC_V(position_deformed_, Vector3f(0, 1, 0), Vector3f()),
        GC_F(normal_original_, Vector3f(0, 0, 1), Vector3f()),
        GC_F(normal_deformed_, Vector3f(1, 0, 0), Vector3f()),
        GC_F(area_, 0.5f, 0.f),
        GC_F(stretch_, 2.f, 0.f),
    };
    return all;
}

// Lists the first `faces` faces as the mesh's patch (the lists only; the flags are the test's).
template <class Mesh>
void list_patch(Mesh& mesh, int faces) {
    mesh.patch_.reset();
    for (int f = 0; f < faces; ++f) {
        mesh.patch_.faces_.push_back(f);
        // The linear find keeps each vertex and edge shared by neighbouring faces to a single
        // entry, in first-seen order, while the faces are listed as 0 to faces-1.
        for (auto v : mesh.fv_range(FH(f)))
            if (std::find(mesh.patch_.vertices_.begin(), mesh.patch_.vertices_.end(), v.idx()) ==
                mesh.patch_.vertices_.end())
                mesh.patch_.vertices_.push_back(v.idx());
        for (auto e : mesh.fe_range(FH(f)))
            if (std::find(mesh.patch_.edges_.begin(), mesh.patch_.edges_.end(), e.idx()) == mesh.patch_.edges_.end())
                mesh.patch_.edges_.push_back(e.idx());
    }
}

// Gives the number of elements a field is checked over: 1 for a member, otherwise the vertex, face
// or edge count of the mesh the field belongs to.
int element_count(const Meshes& m, Which which, Kind kind) {
    auto count = [kind](const auto& mesh) {
        return int(kind == VERTEX ? mesh.n_vertices() : kind == FACE ? mesh.n_faces() : mesh.n_edges());
    };
    if (kind == MEMBER) return 1;
    return which == SRC ? count(m.src) : which == TGT ? count(m.tgt) : count(m.gc);
}

// Returns true only for a vertex, face or edge index that appears in the source or target patch
// list. The cage has no patch and members have no index, so both give false, and a patch-only
// clear is then expected to leave them dirty.
bool listed(const Meshes& m, Which which, Kind kind, int i) {
    if (which == GC || kind == MEMBER) return false;
    const PatchData& p = which == SRC ? m.src.patch_ : m.tgt.patch_;
    // Any kind other than VERTEX or FACE falls through to the edge list.
    const std::vector<int>& list = kind == VERTEX ? p.vertices_ : kind == FACE ? p.faces_ : p.edges_;
    return std::find(list.begin(), list.end(), i) != list.end();
}

// One clearing method, the exact set of field names it must reset, and whether it acts on every
// element or only on the patch's listed ones.
struct ClearCase {
    const char* name;
    std::function<void(Meshes&)> clear;
    std::set<std::string> fields;  // the group the method clears
    bool patch_only;               // on the patch's listed elements only
};

// Lets gtest print a case by its name instead of dumping the raw bytes of the struct.
void PrintTo(const ClearCase& c, std::ostream* os) { *os << c.name; }

class RecordClearing : public ::testing::TestWithParam<ClearCase> {};

TEST_P(RecordClearing, ClearsItsGroupAndNothingElse) {
    const ClearCase& c = GetParam();
    // A misspelled group name would match no Field, so its field would silently go unchecked; this
    // assertion stops the test early instead.
    for (const std::string& name : c.fields)
        ASSERT_TRUE(std::any_of(fields().begin(), fields().end(), [&](const Field& f) { return f.name == name; }))
            << "no field " << name;

    // 3 x 2 grids, the first four faces of source and target their patch, every field off its value.
    Meshes m;
    const auto flat = [](int i, int j) { return Vector3f(float(i), float(j), 0.f); };
    // All three meshes share the same flat grid built by fill_grid, so their element counts agree.
    fill_grid(m.src, 3, 2, flat);
    fill_grid(m.tgt, 3, 2, flat);
    fill_grid(m.gc, 3, 2, flat);
    // Only the source and target patches get lists; their in_patch_ flags are then set dirty by
    // the loop below, like every other field.
    list_patch(m.src, 4);
    list_patch(m.tgt, 4);
    // Every field of every element is dirtied, including elements outside the patch, so a clear
    // that reaches too far shows up on those elements.
    for (const Field& f : fields())
        for (int i = 0; i < element_count(m, f.mesh, f.kind); ++i) f.dirty(m, i);
    // The patch lists are copied before clearing so that they can be compared once the method has
    // run.
    const PatchData src_patch = m.src.patch_, tgt_patch = m.tgt.patch_;

    c.clear(m);

    for (const Field& f : fields()) {
        const bool in_group = c.fields.count(f.name) > 0;
        for (int i = 0; i < element_count(m, f.mesh, f.kind); ++i) {
            // Example: for SourcePatchPaint, src.v.paint_value_ must read cleared only on vertices
            // listed in the patch and must stay dirty everywhere else; src.v.uv_, which is outside
            // that group, must stay dirty on every vertex.
            const bool expect_cleared = in_group && (!c.patch_only || listed(m, f.mesh, f.kind, i));
            // The check cuts both ways: a field outside the group that reads as cleared fails just
            // like a group field that was left dirty.
            EXPECT_EQ(f.cleared(m, i), expect_cleared) << f.name << " of element " << i;
        }
    }
    // All three source lists are compared, but only the target's face list is.
    EXPECT_EQ(m.src.patch_.vertices_, src_patch.vertices_);
    EXPECT_EQ(m.src.patch_.faces_, src_patch.faces_);
    EXPECT_EQ(m.src.patch_.edges_, src_patch.edges_);
    EXPECT_EQ(m.tgt.patch_.faces_, tgt_patch.faces_);
}

// Some fields belong to several groups, for example src.f.kept_ and src.v.stitch_index_.
// LassoMarks is expected to clear the union of the source patch marks, the kept and stitch fields
// and the lasso samples. Each case name doubles as the gtest parameter name.
INSTANTIATE_TEST_SUITE_P(
    Meshes, RecordClearing,
    ::testing::Values(
        ClearCase{"SourceSeed", [](Meshes& m) { m.src.reset_seed(); },
                  {"src.axis_", "src.seed_normal_", "src.seed_vertex_", "src.uv_scale_"}, false},
        ClearCase{"SourcePatchMarks", [](Meshes& m) { m.src.clear_patch_marks(); },
                  {"src.v.paramed_", "src.f.in_patch_", "src.e.in_patch_"}, false},
        ClearCase{"SourceLassoSamples", [](Meshes& m) { m.src.clear_lasso_samples(); }, {"src.v.lasso_mask_"}, false},
        ClearCase{"SourceMap", [](Meshes& m) { m.src.clear_map(); },
                  {"src.v.finalized_", "src.v.distance_", "src.v.weight_sum_", "src.v.uv_", "src.v.normal_",
                   "src.f.reversed_"},
                  false},
        ClearCase{"SourceKeptAndStitch", [](Meshes& m) { m.src.clear_kept_and_stitch(); },
                  {"src.f.kept_", "src.v.stitch_index_"}, false},
        ClearCase{"SourcePatchPaint", [](Meshes& m) { m.src.clear_patch_paint(); },
                  {"src.v.stitch_index_", "src.v.paint_value_", "src.f.kept_", "src.e.paintBoundary_crossed_",
                   "src.e.visited_", "src.e.crossing_uv_", "src.e.crossing_point_"},
                  true},
        ClearCase{"SourcePatchDeformed", [](Meshes& m) { m.src.clear_patch_deformed(); },
                  {"src.v.gc_data.point_deformed_"}, true},
        ClearCase{"LassoMarks", [](Meshes& m) { clear_lasso_marks(m.src); },
                  {"src.v.paramed_", "src.f.in_patch_", "src.e.in_patch_", "src.f.kept_", "src.v.stitch_index_",
                   "src.v.lasso_mask_"},
                  false},
        ClearCase{"TargetSeed", [](Meshes& m) { m.tgt.reset_seed(); },
                  {"tgt.seed_normal_", "tgt.seed_face_", "tgt.seed_bary_", "tgt.seed_vertex_"}, false},
        ClearCase{"TargetPatchMarks", [](Meshes& m) { m.tgt.clear_patch_marks(); },
                  {"tgt.v.in_patch_", "tgt.f.in_patch_", "tgt.e.in_patch_"}, false},
        ClearCase{"TargetMap", [](Meshes& m) { m.tgt.clear_map(); },
                  {"tgt.v.finalized_", "tgt.v.distance_", "tgt.v.weight_sum_", "tgt.v.uv_"}, false},
        ClearCase{"TargetKeptAndStitch", [](Meshes& m) { m.tgt.clear_kept_and_stitch(); },
                  {"tgt.f.kept_", "tgt.v.stitch_index_"}, false},
        ClearCase{"TargetPatchPaint", [](Meshes& m) { m.tgt.clear_patch_paint(); },
                  {"tgt.v.paint_value_", "tgt.v.stitch_index_", "tgt.f.kept_"}, true},
        ClearCase{"CageDeformed", [](Meshes& m) { m.gc.clear_deformed(); },
                  {"gc.v.position_deformed_", "gc.f.normal_deformed_"}, false}),
    [](const ::testing::TestParamInfo<ClearCase>& i) { return std::string(i.param.name); });

}  // namespace
