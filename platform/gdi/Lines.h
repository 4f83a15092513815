// Pens and the shapes drawn with the pen and the brush. Lines leave out
// their last pixel; shape outlines lie inside the bounding rectangle, whose
// right and bottom are exclusive. Pens and brushes combine with the
// destination through the binary raster operation (SetROP2).
#pragma once

#include <vector>

#include "platform/gdi/GdiTypes.h"

BOOL LineTo(HDC dc, int x, int y);
BOOL Polyline(HDC dc, const POINT* points, int count);
BOOL PolylineTo(HDC dc, const POINT* points, DWORD count);
BOOL Polygon(HDC dc, const POINT* points, int count);
// Several polygons filled as one area (the DC's fill mode) and each outlined.
BOOL PolyPolygon(HDC dc, const POINT* points, const INT* counts, int polygons);
// Cubic pieces flattened into chords: PolyBezier from its first point,
// PolyBezierTo from the current position, which moves to the last point.
BOOL PolyBezier(HDC dc, const POINT* points, DWORD count);
BOOL PolyBezierTo(HDC dc, const POINT* points, DWORD count);
BOOL PolyPolyline(HDC dc, const POINT* points, const DWORD* counts, DWORD lines);
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
// Elliptic arcs of the box from the ray through (xs, ys) counter-clockwise
// to the ray through (xe, ye): Arc draws the curve with the pen, Chord and
// Pie close it with a chord or through the centre and fill with the brush.
BOOL Arc(HDC dc, int left, int top, int right, int bottom, int xs, int ys, int xe, int ye);
BOOL Chord(HDC dc, int left, int top, int right, int bottom, int xs, int ys, int xe, int ye);
BOOL Pie(HDC dc, int left, int top, int right, int bottom, int xs, int ys, int xe, int ye);
BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int cornerW, int cornerH);

// ---- Shared by the GDI's own drawing code: points along the ellipse of a
// box from the start ray to the end ray, counter-clockwise on the screen or
// clockwise, both ends included.
std::vector<POINT> GdiArcPoints(const RECT& box, POINT start, POINT end, bool clockwise);
