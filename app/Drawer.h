#pragma once
// Renderer and picker of the one window: two side-by-side 3-D views (source left, target right) under
// their own cameras, or one full-window parameter-space view, with an overlay of text.
//
// Built inside Core's constructor before any GL context exists, so the constructor opens only the
// font; init() creates the GL objects once the window exists, resize() follows the window and draw()
// draws one frame. Geometry that changes rarely lives in lists_, compiled again only while dirty; other
// parts of the program mark them (see the LIST_* names).
//
// Picking: both meshes are rendered once more into fboPick_, every face writing its id as a 24-bit
// colour into colour attachment 0. The pass runs at resize, at the end of a right-button camera drag
// and before a pick whenever lists LIST_PICK_SRC / LIST_PICK_TGT are dirty (a load or commit changed
// a mesh) or a camera is being dragged. A pick reads the id at its pixel, then draws the face found
// there alone into attachment 1 at that pixel, its corners coloured by their weights, under the view
// of the pass, and reads its first two barycentric weights back: what a pass drawing every face's
// weights would have left there, from lists a third of that size.

#include <array>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <RAVLO/GLUtil.h>

#include "mesh/OpenMeshHeaders.h"

#include "app/Camera.h"
#include "app/MeshDrawing.h"
#include "app/MeshLists.h"

class FTFont;
class VCycle;

class Drawer {
public:
    // Display toggles show_[i], flipped by the keys '1' + i.
    enum {
        SHOW_FACES = 0,
        SHOW_EDGES,
        SHOW_TEXTURE,
        SHOW_CAGE,
        SHOW_HIGHLIGHT,
        SHOW_OFFSET,
        SHOW_PATCH,
        SHOW_STITCH,
        SHOW_AXES,
        SHOW_COUNT
    };

    // Display lists lists_[i]; whoever changes what a list shows sets its dirty_ flag. The geometry of
    // lists 0 to 5 lives in spatial blocks of the mesh's faces (srcLists_, tgtLists_), each a GL list
    // of its own: a marked list compiles again only the blocks the change touched (for the surfaces
    // and the target edges, those with a face that entered or left the patch), so a new pick costs
    // in proportion to the patch, not to the mesh. lists_[i] keeps the mark; list 0's own GL list
    // holds the textured source patch.
    enum {
        LIST_SRC_FACES = 0,  // source surface, then the textured source patch (records a_textured)
        LIST_SRC_EDGES,      // every source edge
        LIST_TGT_FACES,      // target surface outside the patch
        LIST_TGT_EDGES,      // target edges outside the patch
        LIST_PICK_SRC,       // source picking geometry
        LIST_PICK_TGT,       // target picking geometry
        LIST_PAPER_X,        // height fields of the offset field's x, y, z (parameter-space views)
        LIST_PAPER_Y,
        LIST_PAPER_Z,
        LIST_COUNT
    };

    // Colours, RGB in [0, 1]; the members of each equal pair stay separate names on purpose.
    static constexpr double COLOR_SRC[3] = {0.9, 0.8, 0.6};        // source surface outside the patch
    static constexpr double COLOR_SRC_PATCH[3] = {0.9, 0.8, 0.6};  // source patch, transferred patch highlighted
    static constexpr double COLOR_TGT[3] = {0.6, 0.9, 0.8};        // target surface outside the patch
    static constexpr double COLOR_TGT_PATCH[3] = {0.6, 0.9, 0.8};  // target patch, transferred patch
    static constexpr double COLOR_STITCH[3] = {0.9, 0.2, 0.7};     // stitch mesh highlighted
    static constexpr double COLOR_EDGE[3] = {0.25, 0.25, 0.25};    // edges, boundaries, outlines
    static constexpr double AXIS_Z_COLOR[3] = {0.0, 0.0, 1.0};     // the 3-D views' z axis
    // The source mode's lasso disk; with alpha 0 the empty value of its lasso mask.
    static constexpr double MASK_CLEAR_COLOR[4] = {0.25, 0.5, 0.75, 0.5};
    static RAVLO::Vector4f mask_clear_color4f();

    static const int GRID_SIZE = 64;  // texels a side of textureGrid_

    bool show_[SHOW_COUNT];
    double fovy_ = 30.0;  // degrees, vertical, both 3-D views
    double zNear_ = 0.01;
    double zFar_ = 10000.0;
    Camera cameraSrc_;
    Camera cameraTgt_;
    int width_ = 0;   // window size in pixels; 0 until the first resize
    int height_ = 0;
    std::unique_ptr<FTFont> font_;       // null when the font file could not be read
    // The same face at the labels' size: FTGL rebuilds every glyph when a font changes size, which
    // made a frame with text more than ten times as expensive as one without.
    std::unique_ptr<FTFont> fontLabels_;
    RAVLO::TextureObject textureGrid_;   // GRID_SIZE x GRID_SIZE RGB8, repeat, nearest
    RAVLO::ProgramObject programPhong_;  // the lit surfaces; attribute a_textured, sampler u_texture on unit 0
    RAVLO::FramebufferObject fboPick_;
    RAVLO::RenderbufferObject rboPick_[3];  // face id (RGB8), barycentric weights (RGB8), depth
    RAVLO::ProgramObject programPick_;
    Camera pickCameras_[2];  // the source and target cameras the picking buffers were last drawn with
    RAVLO::DisplayList lists_[LIST_COUNT];  // the lists own their GL names
    MeshLists srcLists_, tgtLists_;         // the blocks of lists 0, 1, 4 and of lists 2, 3, 5
    int block_faces_ = 4096;                // faces per block of a mesh's lists
    int paper_drawMode = 0;                 // 0: the two 3-D views; 1 to 9: one parameter-space view
    // Polygon offset units of one depth step of a 24-bit buffer in this context's depth buffer: filled
    // faces lie one step (and one slope) behind the lines drawn over them.
    float offset_step_ = 1.f;
    // The painting mode's solver, not owned: the height views (6 to 8) show its level 0's current f.
    // Set by the painting mode's GL set-up; while none is set (or it has no level) they lie flat.
    VCycle* offset_solver_ = nullptr;

    // font_file: the labels' TrueType font; one that cannot be read is reported and the labels left out.
    explicit Drawer(const std::string& font_file);
    ~Drawer();
    Drawer(const Drawer&) = delete;
    Drawer& operator=(const Drawer&) = delete;

    void init();
    void resize(int w, int h);
    void draw();
    // One full-window parameter-space view, chosen by paper_drawMode (1 to 9), under a perspective of
    // the whole window's aspect; leaves matrices and state as it found them apart from the enable and
    // line attributes, which draw restores (DrawerPaper.cpp).
    void draw_paper();

    // Renders the picking buffers at the current cameras.
    void select_draw();
    // Display-list changes, one per kind of event; each marks the lists it names for a rebuild at
    // their next use.
    // A load replaced both meshes: lists 0 to 5 (everything that draws or picks a mesh).
    void mark_meshes_changed();
    // The source faces list, 0: a reset, a display toggle (the list records a_textured), a new source
    // patch or map (lasso release, axis turn), and the target and painting modes' next.
    void mark_source_faces_changed();
    // The target faces and edges, lists 2 and 3: every applied target-mode motion and its reset.
    void mark_target_patch_changed();
    // A commit replaced the target mesh: lists 2, 3 and 5 (target faces, edges and picking).
    void mark_target_mesh_replaced();
    // The painting update changed the offset field: the height-field lists 6 to 8.
    void mark_offset_changed();
    // The face under window column x, row y counted from the bottom (callers pass height_ - y - 1).
    // faceID: -1 for the background or any position outside the window, below the source face count a
    // source face, otherwise the target face faceID - source face count. bary: the weights of the
    // face's corners in halfedge order, b0 and b1 multiples of 1/255, b2 = 1 - b0 - b1; (1, 1, -1)
    // on a miss.
    void select(int& faceID, RAVLO::Vector3f& bary, int x, int y);
    // Window position (x, y from the bottom, depth) of a point under the source view.
    RAVLO::Vector3d project_src(const RAVLO::Vector3d& p);

    // The face id a picking-buffer pixel (r, g, b) holds: -1 for the background (all 24 bits set) and
    // for an id at or past face_count (the two meshes' faces together), which no face drew.
    static int decode_pick_id(const unsigned char rgb[3], long face_count);

    // The grid texture's texels, (x, y) at y * GRID_SIZE + x, three bytes each.
    static std::vector<unsigned char> grid_texels();

    typedef mesh_drawing::Corners Corners;  // a face's corners in halfedge order

private:
    // The two 3-D views (Drawer.cpp), each under its half's viewport and camera.
    void draw_src();
    void draw_src_faces();
    void draw_tgt();
    void draw_tgt_faces();                // list 2, then the textured pieces below
    void draw_target_patch_faces();       // all of them before a stitch, the kept ones after
    void draw_transferred_patch_faces();  // the kept source patch faces, once a stitch exists
    void draw_stitch_faces();             // the stitch mesh, once it exists
    void draw_tgt_edges();                // list 3 and the outlines of the pieces above
    void draw_tgt_patch_boundary();
    // Lines from the origin along x (red), y (green) and z (z_colour, z_length long; none when 0), unlit.
    void draw_axes(const double z_colour[3] = AXIS_Z_COLOR, double z_length = 1.0);
    // The height view of component c (0 x, 1 y, 2 z) of the offset field (DrawerPaper.cpp).
    void draw_offset_height(int c);
    void draw_overlay_text();
    void draw_faces_src();
    void draw_edges_src();
    void draw_faces_tgt();
    void draw_edges_tgt();
    // A stitch exists (the stitch mesh has a vertex): the target view shows the pasted result.
    bool stitched() const;
    bool target_face_shown(int f) const;
    // Emit one corner of a piece of the target view: its vertex, and its normal when asked.
    void target_corner(OpenMesh::VertexHandle v, bool with_normal) const;
    void transferred_corner(OpenMesh::VertexHandle v, bool with_normal) const;
    void stitch_corner(OpenMesh::VertexHandle v, bool with_normal) const;
    typedef std::function<void(OpenMesh::VertexHandle, bool with_normal)> CornerEmitter;
    // The source patch by itself, filled and (with edges) outlined. Its fill lies `steps` depth steps
    // (and slopes) off the place the corners give, behind when positive, toward the viewer when
    // negative; the outline one step in front of the fill.
    void draw_patch_alone(const CornerEmitter& corner, float steps);
    void draw_outline(const Corners& corners, const CornerEmitter& corner);
    void draw_cage(bool deformed);
    int cage_boundary_count();
    void select_draw_src();
    void select_draw_tgt();
    void draw_pick_weights(int faceID, int x, int y);
    void mark_dirty(std::initializer_list<int> lists);
    void allocate_pick_buffers(int w, int h);
    // The source mode's lasso mask at (w / 2) x h, every texel the mask's empty colour.
    void allocate_lasso_mask(int w, int h);
    void set_view_projection(double aspect_width, double aspect_height);
    void under_half_view(const Camera& camera, const std::function<void()>& f);
    void draw_views(const std::function<void()>& src, const std::function<void()>& tgt);
    RAVLO::TextureObject& surface_texture();
};
