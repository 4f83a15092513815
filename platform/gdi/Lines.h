// Pens and the shapes drawn with the pen and the brush. Lines leave out
// their last pixel; shape outlines lie inside the bounding rectangle, whose
// right and bottom are exclusive. Pens and brushes combine with the
// destination through the binary raster operation (SetROP2).
#pragma once

#include "platform/gdi/GdiTypes.h"

BOOL LineTo(HDC dc, int x, int y);
BOOL Polyline(HDC dc, const POINT* points, int count);
BOOL PolylineTo(HDC dc, const POINT* points, DWORD count);
BOOL Polygon(HDC dc, const POINT* points, int count);
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
// Elliptic arcs of the box from the ray through (xs, ys) counter-clockwise
// to the ray through (xe, ye): Arc draws the curve with the pen, Chord and
// Pie close it with a chord or through the centre and fill with the brush.
BOOL Arc(HDC dc, int left, int top, int right, int bottom, int xs, int ys, int xe, int ye);
BOOL Chord(HDC dc, int left, int top, int right, int bottom, int xs, int ys, int xe, int ye);
BOOL Pie(HDC dc, int left, int top, int right, int bottom, int xs, int ys, int xe, int ye);
BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int cornerW, int cornerH);
