#include "app/Config.h"

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <tinyxml.h>

int Config::window_width;
int Config::window_height;
int Config::expmap_knn;
int Config::paramspace_rez;
float Config::face_reversed_threshold;
int Config::face_reversed_grow_iter;
float Config::cage_2d_edge_length_average;
int Config::vcycle_num_smoothing;
int Config::vcycle_num_cycle;
int Config::post_smoothing_iter;
std::string Config::font_filename;
double Config::original_constraint_weight;
double Config::deformed_constraint_weight;
const int Config::MIN_PARAMSPACE_REZ;

namespace {

const char* const CONFIG_FILE_NAME = "config.xml";

// "%d" rules: leading white space skipped, the number ends at the first character that is not part
// of it. Unlike sscanf, an overflow is a failure rather than a silently wrapped value.
bool parse_int(const char* text, int lo, int hi, int& out) {
    if (!text) return false;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text, &end, 10);
    if (end == text || errno == ERANGE || v < lo || v > hi) return false;
    out = static_cast<int>(v);
    return true;
}

// "%lf" rules, then stored as a float; NaN, infinities and out-of-range values are refused, and so
// is a value beyond the float range, whose conversion is undefined (it would come out infinite).
bool parse_float(const char* text, double lo, double hi, float& out) {
    if (!text) return false;
    char* end = nullptr;
    double v = std::strtod(text, &end);
    if (end == text || !std::isfinite(v) || v < lo || v > hi || std::fabs(v) > FLT_MAX) return false;
    out = static_cast<float>(v);
    return true;
}

}  // namespace

Config::Config() {
    set_default();
    if (!load()) save();
}

void Config::set_default() {
    window_width = 1600;
    window_height = 800;
    expmap_knn = 6;
    paramspace_rez = 256;
    face_reversed_threshold = 0.2f;
    face_reversed_grow_iter = 3;
    cage_2d_edge_length_average = 0.3f;
    vcycle_num_smoothing = 5;
    vcycle_num_cycle = 1;
    post_smoothing_iter = 2;
    font_filename = "Bell_Gothic_Black_BT.ttf";
    original_constraint_weight = 1.0;
    deformed_constraint_weight = 1.0;
}

bool Config::load() {
    // TinyXML sizes its buffer by seeking to the end, which a directory in the file's place turns
    // into an allocation failure: read regular files only, and parse the text ourselves.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(CONFIG_FILE_NAME, ec)) return false;
    std::ifstream in(CONFIG_FILE_NAME, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    TiXmlDocument doc;
    doc.Parse(text.str().c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    // A document that failed to parse may still hold a partial "config" element: ignore it.
    if (doc.Error()) return false;
    const TiXmlElement* e = doc.FirstChildElement("config");
    if (!e) return false;

    bool all = true;
    auto int_key = [&](const char* key, int lo, int hi, int& value) {
        all = parse_int(e->Attribute(key), lo, hi, value) && all;
    };
    auto float_key = [&](const char* key, double lo, double hi, float& value) {
        all = parse_float(e->Attribute(key), lo, hi, value) && all;
    };
    int_key("window_width", 64, 16384, window_width);
    int_key("window_height", 64, 16384, window_height);
    int_key("expmap_knn", 1, 64, expmap_knn);
    int_key("paramspace_rez", MIN_PARAMSPACE_REZ, 4096, paramspace_rez);
    const int side = exact_paramspace_rez(paramspace_rez);
    if (side != paramspace_rez) {
        paramspace_rez = side;
        all = false;  // the file is rewritten with the side in use
    }
    float_key("face_reversed_threshold", -HUGE_VAL, HUGE_VAL, face_reversed_threshold);
    int_key("face_reversed_grow_iter", 0, 1000, face_reversed_grow_iter);
    float_key("cage_2d_edge_length_average", 0.02, 10.0, cage_2d_edge_length_average);
    int_key("vcycle_num_smoothing", 0, 1000, vcycle_num_smoothing);
    int_key("vcycle_num_cycle", 0, 4, vcycle_num_cycle);
    int_key("post_smoothing_iter", 0, 1000, post_smoothing_iter);
    if (const char* font = e->Attribute("font_filename"))
        font_filename = font;
    else
        all = false;
    return all;
}

int Config::exact_paramspace_rez(int rez) {
    int best = MIN_PARAMSPACE_REZ;
    for (int base : {2, 3})
        for (int side = base; side <= 4096; side *= 2) {
            if (side < MIN_PARAMSPACE_REZ) continue;
            const int d = side > rez ? side - rez : rez - side, d_best = best > rez ? best - rez : rez - best;
            if (d < d_best || (d == d_best && side > best)) best = side;
        }
    return best;
}

bool Config::save() {
    TiXmlDocument doc;
    TiXmlElement* e = new TiXmlElement("config");
    e->SetAttribute("window_width", window_width);
    e->SetAttribute("window_height", window_height);
    e->SetAttribute("expmap_knn", expmap_knn);
    e->SetAttribute("paramspace_rez", paramspace_rez);
    e->SetDoubleAttribute("face_reversed_threshold", face_reversed_threshold);  // "%g"
    e->SetAttribute("face_reversed_grow_iter", face_reversed_grow_iter);
    e->SetDoubleAttribute("cage_2d_edge_length_average", cage_2d_edge_length_average);
    e->SetAttribute("vcycle_num_smoothing", vcycle_num_smoothing);
    e->SetAttribute("vcycle_num_cycle", vcycle_num_cycle);
    e->SetAttribute("post_smoothing_iter", post_smoothing_iter);
    e->SetAttribute("font_filename", font_filename.c_str());
    doc.LinkEndChild(e);
    return doc.SaveFile(CONFIG_FILE_NAME);
}
