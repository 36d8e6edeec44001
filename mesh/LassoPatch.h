#pragma once
// The source patch under a lasso stroke, without any window: the source mode supplies the lasso test
// (it projects a vertex into the source view and samples its mask there) and calls these.
//
// The patch is the start face together with every face reachable from it across shared edges
// through faces that each have a corner inside the lasso. Its lists and its border loop go into
// MeshSrc::patch_ with the flags that mirror them (face and edge in_patch_, vertex paramed_).

#include "mesh/MeshSrc.h"
#include "mesh/PatchBoundary.h"

#include <functional>

// Lasso alpha at a vertex's window position, 0 where it projects outside the view.
typedef std::function<float(MeshSrc::VertexHandle)> LassoSample;

// A corner is inside the lasso when its alpha is above this (one lasso disk gives about 0.25).
const float LASSO_INSIDE_ALPHA = 0.125f;

// The whole step: clear_lasso_marks, flood_lasso_patch, rebuild_patch_lists, then the border walk.
// False, after printing a line saying why, when start_face is not a face of the mesh (nothing is
// touched), or when the patch has no border loop (it covers a whole closed part of the mesh) or its
// border does not close into one loop; the flags and lists are kept then and boundary_ is empty.
bool calc_lasso_patch(MeshSrc& mesh, int start_face, const LassoSample& sample);

// Clears what a lasso run rebuilds or an earlier patch left: the patch marks (vertex paramed_,
// face and edge in_patch_), every face's kept_ and vertex's stitch_index_, and the lasso samples
// (lasso_mask_ FLT_MAX, not sampled).
void clear_lasso_marks(MeshSrc& mesh);

// Depth-first flood from start (which joins untested) that sets in_patch_ on the patch faces. A
// corner's alpha is sampled at most once, on its first test, and kept in lasso_mask_.
void flood_lasso_patch(MeshSrc& mesh, MeshSrc::FaceHandle start, const LassoSample& sample);

// Rebuilds patch_.faces_ (ascending), vertices_ and edges_ (in order of first appearance, corners
// and sides from the face's stored halfedge on) from the faces' in_patch_, and sets paramed_ and the
// edges' in_patch_ to match.
void rebuild_patch_lists(MeshSrc& mesh);

// The border loop of the source patch into patch_.boundary_ (walk_patch_boundary with paramed_).
BoundaryWalk walk_source_boundary(MeshSrc& mesh);
