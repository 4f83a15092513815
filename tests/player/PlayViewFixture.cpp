// The drawing-object side of the player tests' fixture, in a unit that sees
// the drawing objects but not the title's response classes.
#include "shapes/DrawOBJ.h"
#include "shapes/OutlinePaint.h"
#include "tests/player/FixtureShapes.h"

namespace qztest {

const int kRectClassCode = CLS_SHAPERECT;

ScriptBASE* NewRectShape(RECT box, int colour, int penLineType) {
  auto* rect = new ShapeRECT(box.left, box.top, box.right, box.bottom);
  rect->BrushColor1 = colour;
  rect->PenColor = 0;
  rect->PenLineType = penLineType;
  if (rect->Fill) rect->Fill->Type = FILL_SOLID;
  return rect;
}

void ResetShapeState() { ResetOutlinePaintState(); }

}  // namespace qztest
