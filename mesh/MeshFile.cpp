#include "mesh/MeshFile.h"

#include "mesh/OpenMeshHeaders.h"

#include <sstream>

void quiet_openmesh_log() {
    omlog().disable();
    omout().disable();
}

std::string face_tally_line(const FaceTally& tally) {
    if (tally.dropped_ == 0 && tally.split_ == 0) return std::string();
    std::ostringstream line;
    line << (tally.dropped_ > 0 ? tally.dropped_ : tally.split_) << " of the file's " << tally.in_file_ << " faces ";
    if (tally.dropped_ > 0) line << "not added (degenerate, a corner repeated or fewer than three)";
    if (tally.dropped_ > 0 && tally.split_ > 0) line << "; " << tally.split_ << " ";
    if (tally.split_ > 0) line << "added on copies of their corners (non-manifold)";
    return line.str();
}
