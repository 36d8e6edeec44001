#pragma once
// Where points lie against the original two-layer cage (a GCMesh's position_original_): how many
// times the cage winds round a point (1 inside, 0 outside, 2 where the cage overlaps itself) and the
// distance from a point to the cage's surface. A snapshot: built from the positions as they are, it
// does not follow later changes of the cage.
//
// winding_number counts the signed crossings of a ray from the point with the faces (through a grid
// over the faces' shadows across the ray), exact and fast; where the ray grazes an edge or the point
// lies on a face it takes the solid angle of the whole cage seen from the point over 4 pi instead
// (solid_angle_winding, 1/2 on a face).

#include <RAVLO/Vector.h>

#include <vector>

class GCMesh;

class CageEnclosure {
public:
    explicit CageEnclosure(const GCMesh& gcMesh);

    double winding_number(const RAVLO::Vector3f& p) const;
    double solid_angle_winding(const RAVLO::Vector3f& p) const;
    // The distance from p to the nearest face, and that face's index (-1 for a cage without faces,
    // whose distance is infinite).
    double distance(const RAVLO::Vector3f& p, int* face = nullptr) const;

private:
    std::vector<RAVLO::Vector3d> corners_;  // three per face, along its halfedge cycle
    RAVLO::Vector3d ray_, across_[2];       // the rays' direction and two directions across it
    std::vector<double> shadow_;            // per face its corners across the ray: 6 numbers
    double lo_[2] = {0.0, 0.0}, cell_ = 1.0;
    int cells_ = 0;                         // the grid's side
    std::vector<int> start_, faces_;        // cell c holds faces_[start_[c]] to faces_[start_[c + 1] - 1]
};
