#include "mesh/MeshFile.h"

#include <OpenMesh/Core/System/omstream.hh>

void quiet_openmesh_log() {
    omlog().disable();
    omout().disable();
}
