// The drawing objects the player tests put on their pages, made in a unit
// that sees the drawing objects but not the title's response classes (the
// two families' class-code tables do not share a unit).
#pragma once

#include "platform/win32/Types.h"

class ScriptBASE;

namespace qztest {

extern const int kRectClassCode;
// A rectangle shape with a solid fill of the colour and pen width class
// penLineType (0: no outline).
ScriptBASE* NewRectShape(RECT box, int colour, int penLineType);
// Minimum pen width 1, no drawing document, mask pass off.
void ResetShapeState();

}  // namespace qztest
