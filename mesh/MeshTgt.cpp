#include "mesh/MeshTgt.h"

#include "mesh/FrameExporter.h"
#include "mesh/MeshFile.h"

#include <RAVLO/Timer.h>

#include "mesh/OpenMeshHeaders.h"

#include <iostream>

MeshTgt::MeshTgt()
    : axis_(0.0f, 1.0f, 0.0f), seed_face_(-1), seed_vertex_(-1), uv_scale_(2.5f) {}

MeshTgt& MeshTgt::operator=(const MeshTgt& o) {
    if (this == &o) return *this;
    Kernel::operator=(o);
    axis_ = o.axis_;
    seed_normal_ = o.seed_normal_;
    seed_face_ = o.seed_face_;
    seed_bary_ = o.seed_bary_;
    seed_vertex_ = o.seed_vertex_;
    uv_scale_ = o.uv_scale_;
    patch_ = o.patch_;
    frame_ = o.frame_;
    return *this;
}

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
