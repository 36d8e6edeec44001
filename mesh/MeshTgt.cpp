#include "mesh/MeshTgt.h"

#include "mesh/FrameExporter.h"
#include "mesh/MeshFile.h"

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
