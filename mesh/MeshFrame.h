#pragma once
// The normalisation of a loaded mesh: inside the program every mesh sits centred on the mean of its
// points with its largest bounding-box side 1; the frame remembers how to get back to the coordinates
// of the file it came from, so a save writes the mesh where the user had it.
//
//   normalised = (file - mean_) * scale_        file = normalised / scale_ + mean_
//
// A plain mesh assignment carries the frame, so a mesh that replaces another keeps the frame it is
// given (the commit hands the target's frame to the new target).

#include <RAVLO/Vector.h>

#include <cfloat>
#include <cmath>

class MeshFrame {
public:
    RAVLO::Vector3f mean_;  // file coordinates of the normalised origin
    float scale_ = 1.0f;    // normalised units per file unit; 1 when nothing was scaled

    RAVLO::Vector3d to_file(const RAVLO::Vector3f& p) const {
        return RAVLO::Vector3d(p) / static_cast<double>(scale_) + RAVLO::Vector3d(mean_);
    }

    // Finite, with a scale that can be undone.
    bool is_valid() const {
        return std::isfinite(mean_[0]) && std::isfinite(mean_[1]) && std::isfinite(mean_[2]) &&
               std::isfinite(scale_) && scale_ > 0.0f;
    }
};

// Moves the points of mesh (any mesh over Vector3f points) in place to the normalised frame and returns
// that frame. Single precision throughout. A mesh without points is left alone (identity frame); when
// all points coincide (extent 0, or too small to invert) they are only centred.
template <class Mesh>
MeshFrame normalize_mesh(Mesh& mesh) {
    MeshFrame frame;
    if (mesh.n_vertices() == 0) return frame;

    RAVLO::Vector3f bmax(-FLT_MAX, -FLT_MAX, -FLT_MAX), bmin(FLT_MAX, FLT_MAX, FLT_MAX), sum;
    for (auto vh : mesh.vertices()) {
        const RAVLO::Vector3f& p = mesh.point(vh);
        bmax = RAVLO::elementwise_max(bmax, p);
        bmin = RAVLO::elementwise_min(bmin, p);
        sum += p;
    }
    const RAVLO::Vector3f mean = sum / static_cast<float>(mesh.n_vertices());
    const RAVLO::Vector3f side = bmax - bmin;
    float extent = -FLT_MIN;
    for (int i = 0; i < 3; ++i)
        if (side[i] > extent) extent = side[i];
    float scale = 1.0f / extent;
    if (!(extent > 0.0f) || !std::isfinite(scale)) scale = 1.0f;

    for (auto vh : mesh.vertices()) {
        const RAVLO::Vector3f d = mesh.point(vh) - mean;
        mesh.point(vh) = d * scale;
    }
    frame.mean_ = mean;
    frame.scale_ = scale;
    return frame;
}
