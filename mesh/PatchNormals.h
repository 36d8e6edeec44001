#pragma once
// Smooth normals (normal_) for the vertices of the source patch: the mesh's vertex normals along the
// border loops, smoothed along each loop, carried inward by inverse-distance weighting and smoothed
// over the neighbour graph. The exponential map measures offsets in the planes of these normals.
//
// Every border loop counts, the outer one and those round holes alike: which of them the lasso's
// walk recorded depends on how the faces are numbered, and the normals must not.
//
// Needs the patch lists and face flags of calc_lasso_patch, the mesh's vertex normals and the
// neighbour graph (neighbors_).

#include "mesh/MeshSrc.h"

#include <vector>

// The whole step, in this order: the vertices of every border loop (patch_border_loops) get the
// mesh's vertex normal; smooth_loop_normals (10 passes); idw_interior_normals from all loop vertices;
// smooth_normals_over_graph (2 passes). False, touching nothing but printing a line that says why,
// when the patch has no border or its border does not close into loops.
bool interp_patch_normals(MeshSrc& mesh);

// The patch vertices, in list order, all of whose one-ring neighbours are patch vertices (a vertex
// on the mesh border can be one and lie on the loop as well).
std::vector<int> patch_interior_vertices(const MeshSrc& mesh);

// Each pass, loop by loop: normal_ of loop vertex i = normalise(0.25 (c[i-1] + c[i+1]) + 0.5 c[i]),
// c the loop's normals before the pass, indices cyclic.
void smooth_loop_normals(MeshSrc& mesh, const std::vector<std::vector<int>>& loops, int passes);

// normal_ of each interior vertex v, in order = sum over the vertices b of loop (border vertices,
// any order) of w_b normal_(b) / sum of w_b, w_b = 1 / (|p_b - p_v| + 0.001), not normalised. A loop
// vertex that is interior itself is read with the value it got earlier in this step. Costs
// (interior) x (loop) distance evaluations.
void idw_interior_normals(MeshSrc& mesh, const std::vector<int>& interior, const std::vector<int>& loop);

// Each pass: normal_ of each interior vertex = normalise(its normal_ + the normal_ of its graph
// neighbours that are patch vertices), all read from before the pass.
void smooth_normals_over_graph(MeshSrc& mesh, const std::vector<int>& interior, int passes);
