#pragma once
// The settings of one run, as class-wide values named after their keys in "config.xml".
//
// Filled once while Core is built (defaults, then the file, which is rewritten when it is missing or
// incomplete) and read directly by every part of the program afterwards; nothing changes them later.
// A value outside its range counts as unparsable: the default stands and the file is rewritten.

#include <string>

class Config {
public:
    Config();

    static void set_default();
    static bool load();  // true only when every key was present and valid
    static bool save();  // false when the file could not be written (the caller ignores it)

    // The smallest side of the parameter-space textures: below it a drag with the smallest brush
    // (radius 0.02) can pass between the paint texture's texel centres and paint nothing, so the
    // painting update succeeds and Enter has nothing to commit.
    static const int MIN_PARAMSPACE_REZ = 32;
    // The side of MIN_PARAMSPACE_REZ to 4096 nearest to rez that is a power of two or three times one
    // (a tie goes to the larger): any other paramspace_rez read from the file becomes this one.
    static int exact_paramspace_rez(int rez);

    static int window_width;                  // pixels, 64 to 16384
    static int window_height;                 // pixels, 64 to 16384
    static int expmap_knn;                    // k of the source neighbour graph, 1 to 64
    // Texels a side of the parameter-space textures: MIN_PARAMSPACE_REZ to 4096, a power of two or
    // three times one (the multigrid solver's levels then halve exactly down to side 2 or 3).
    static int paramspace_rez;
    static float face_reversed_threshold;     // finite as a float (magnitude at most FLT_MAX)
    static int face_reversed_grow_iter;       // face rings, 0 to 1000
    static float cage_2d_edge_length_average; // parameter-space units, 0.02 to 10
    static int vcycle_num_smoothing;          // sweeps per multigrid level, 0 to 1000
    static int vcycle_num_cycle;              // cycles per solve, 0 to 4 (more makes W-cycles explode)
    static int post_smoothing_iter;           // passes after stitching, 0 to 1000
    static std::string font_filename;         // relative to the working directory

    static double original_constraint_weight;  // no key: 1.0 for the whole run
    static double deformed_constraint_weight;  // no key: 1.0 for the whole run
};
