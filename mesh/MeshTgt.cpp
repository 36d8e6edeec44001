#include "mesh/MeshTgt.h"

#include "mesh/FrameExporter.h"
#include "mesh/MeshFile.h"
#include "mesh/RecordGroups.h"

#include <RAVLO/Timer.h>

#include "mesh/OpenMeshHeaders.h"

#include <iostream>

MeshTgt::MeshTgt()
    : axis_(0.0f, 1.0f, 0.0f), seed_face_(-1), seed_vertex_(-1), uv_scale_(2.5f) {}

bool MeshTgt::load(const std::string& filename) {
    RAVLO::ScopedTimer timer("MeshTgt::load");
    return replace_from_file(*this, filename);
}

bool MeshTgt::save(const std::string& filename) const {
    std::cout << "Save file: " << filename << std::endl;
    quiet_openmesh_log();
    FrameExporter<MeshTgt> exporter(*this, frame_);
    OpenMesh::IO::Options opt;
    if (!OpenMesh::IO::IOManager().write(filename, exporter, opt)) {
        std::cerr << "Failed to save file!" << std::endl;
        return false;
    }
    return true;
}

// --- clearing field groups --------------------------------------------------------------------------

void MeshTgt::reset_seed() {
    seed_normal_ = RAVLO::Vector3f();
    seed_face_ = -1;
    seed_bary_ = RAVLO::Vector3f();
    seed_vertex_ = -1;
}

void MeshTgt::clear_patch_marks() {
    for (auto v : vertices()) data(v).in_patch_ = false;
    for (auto f : faces()) data(f).in_patch_ = false;
    for (auto e : edges()) data(e).in_patch_ = false;
}

void MeshTgt::clear_map() { clear_map_fields(*this); }

void MeshTgt::clear_kept_and_stitch() { clear_kept_and_stitch_fields(*this); }

void MeshTgt::clear_patch_paint() {
    for (int v : patch_.vertices_) {
        auto& d = data(VertexHandle(v));
        d.paint_value_ = 0.0f;
        d.stitch_index_ = -1;
    }
    for (int f : patch_.faces_) data(FaceHandle(f)).kept_ = false;
}
