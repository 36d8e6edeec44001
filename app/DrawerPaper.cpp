// The parameter-space views of the Drawer: paper_drawMode 1 to 9 show the shared parameter square
// (patches at their parameter coordinates, the paint mask, the kept faces, the stitch) or the offset
// field's three components as height fields (lists LIST_PAPER_X to LIST_PAPER_Z).
#include "app/Drawer.h"

#include <GL/glew.h>

#include "app/Core.h"

// Nothing to show yet: the views come with the painting mode, whose data they display.
void Drawer::draw_paper() {}
