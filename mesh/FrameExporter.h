#pragma once
// OpenMesh exporter that hands the writers a mesh's points in the frame of the file it was loaded
// from (MeshFrame); everything else is the ordinary exporter's.

#include "mesh/MeshFrame.h"

#include "mesh/OpenMeshHeaders.h"

template <class Mesh>
class FrameExporter : public OpenMesh::IO::ExporterT<Mesh> {
public:
    const Mesh& mesh_;
    MeshFrame frame_;

    FrameExporter(const Mesh& mesh, const MeshFrame& frame)
        : OpenMesh::IO::ExporterT<Mesh>(mesh), mesh_(mesh), frame_(frame) {}

    OpenMesh::Vec3f point(OpenMesh::VertexHandle vh) const override {
        const RAVLO::Vector3d p = frame_.to_file(mesh_.point(vh));
        return OpenMesh::Vec3f(static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]));
    }
    OpenMesh::Vec3d pointd(OpenMesh::VertexHandle vh) const override {
        const RAVLO::Vector3d p = frame_.to_file(mesh_.point(vh));
        return OpenMesh::Vec3d(p[0], p[1], p[2]);
    }
};
