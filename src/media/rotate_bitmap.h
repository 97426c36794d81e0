#pragma once
// Quarter, half and three-quarter turns of a slide picture, in place. The
// bitmap is replaced by the turned one (width and height swap for the quarter
// turns); a null bitmap stays null. Throws std::bad_alloc when the turned
// bitmap cannot be allocated; the input is then left as it was.
#include "gfx/bitmap.h"

namespace vistrola {

void RotateBitmap90(Bitmap &bitmap);   // clockwise
void RotateBitmap180(Bitmap &bitmap);
void RotateBitmap270(Bitmap &bitmap);  // anticlockwise

}  // namespace vistrola
