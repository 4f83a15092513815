// The drawing objects of the demo title, made in a unit that sees the
// drawing objects but not the title's response classes (the two families'
// class-code tables do not share a unit).
#pragma once

#include "platform/win32/Types.h"

class ScriptBASE;

extern const int kDemoRectClass;
// A rectangle with a solid fill; outline: pen width class 0 (none) to 5.
// Colours are given as 0xRRGGBB.
ScriptBASE* NewDemoRect(RECT box, int colour, int outline, int penColour);
extern const int kDemoEllipseClass;
extern const int kDemoLineClass;
ScriptBASE* NewDemoEllipse(RECT box, int colour, int outline, int penColour);
// A line from (x1, y1) to (x2, y2) in pixels.
ScriptBASE* NewDemoLine(int x1, int y1, int x2, int y2, int penColour, int lineType);
// A rectangle painted with a fill of that type (pattern number or gradient
// angle in 1/10000 degree as its parameter) between two colours.
ScriptBASE* NewDemoFilledRect(RECT box, int fillType, int parameter, int colour1, int colour2);
// Registers the drawing objects' classes with the title object factory.
void RegisterDemoClasses();
