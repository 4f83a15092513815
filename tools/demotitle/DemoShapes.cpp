/*
 * Builds rectangles, ellipses and lines for callers that see only ScriptBASE pointers and the
 * class codes exported here. Each maker allocates a shape, converts its 0xRRGGBB colours and
 * returns it without keeping a pointer, so the caller takes it over. A shape without a fill record
 * keeps its colours but gets no fill type.
 */
#include "tools/demotitle/DemoShapes.h"

#include "shapes/DrawOBJ.h"
#include "shapes/LineShapes.h"
#include "shapes/RoundShapes.h"
#include "shapes/ShapeClasses.h"

// The header's extern declarations give these constants external linkage; a plain const here would
// be local to this unit.
const int kDemoRectClass = CLS_SHAPERECT;
const int kDemoEllipseClass = CLS_SHAPEELLIPSE;
const int kDemoLineClass = CLS_SHAPELINE;

namespace {

// The demo names its colours as 0xRRGGBB; drawing objects store them with
// red in the low byte.
int Stored(int rgb) { return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF); }

}  // namespace

ScriptBASE* NewDemoRect(RECT box, int colour, int outline, int penColour) {
  auto* rect = new ShapeRECT(box.left, box.top, box.right, box.bottom);
  // Red and blue trade places: 0xE0B030 is stored as 0x30B0E0.
  rect->BrushColor1 = Stored(colour);
  rect->PenColor = Stored(penColour);
  rect->PenLineType = outline;
  if (rect->Fill) rect->Fill->Type = FILL_SOLID;
  return rect;
}

ScriptBASE* NewDemoEllipse(RECT box, int colour, int outline, int penColour) {
  auto* ellipse = new ShapeELLIPSE(box.left, box.top, box.right, box.bottom);
  ellipse->BrushColor1 = Stored(colour);
  ellipse->PenColor = Stored(penColour);
  ellipse->PenLineType = outline;
  if (ellipse->Fill) ellipse->Fill->Type = FILL_SOLID;
  return ellipse;
}

ScriptBASE* NewDemoLine(int x1, int y1, int x2, int y2, int penColour, int lineType) {
  auto* line = new ShapeLINE(x1, y1, x2, y2);
  line->PenColor = Stored(penColour);
  line->PenLineType = lineType;
  return line;
}

ScriptBASE* NewDemoFilledRect(RECT box, int fillType, int parameter, int colour1, int colour2) {
  auto* rect = new ShapeRECT(box.left, box.top, box.right, box.bottom);
  rect->BrushColor1 = Stored(colour1);
  rect->BrushColor2 = Stored(colour2);
  rect->PenColor = Stored(0x202020);
  rect->PenLineType = 1;
  if (rect->Fill) {
    rect->Fill->Type = fillType;
    // One argument serves two fields: 450000 means 45 degrees for a gradient, but a pattern number
    // under FILL_PATTERN.
    if (fillType == FILL_PATTERN) rect->Fill->PatternNo = parameter;
    else rect->Fill->Angle = parameter;
  }
  return rect;
}

void RegisterDemoClasses() { RegisterShapeClasses(); }
