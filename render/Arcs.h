// Rectangles, ellipses and elliptic arcs: path builders shared with the text
// engine and the drawing objects, and the helpers of the device's rectangle,
// ellipse and arc operations. Angles are in 1/10000 degree, counter-clockwise
// on the screen from the positive x axis.
#pragma once

#include <cstdint>

#include "platform/win32/Types.h"
#include "render/DeviceContext.h"

constexpr std::int32_t kFullTurn = 3600000;
constexpr std::int32_t kQuarterTurn = 900000;

// r x 0.44771525, rounded: how far a quarter arc's control points stand back
// from the corner of its box.
std::int32_t BezierInset(std::int32_t r);

// radius -1: an ellipse (13 points); 0: a rectangle (4 points); otherwise a
// rounded rectangle (16 points), the radius limited to half the box. The
// outputs need room for 16 points.
std::int32_t MakeRoundRectPath(POINT* points, std::uint8_t* kinds, std::int32_t x1, std::int32_t y1,
                               std::int32_t x2, std::int32_t y2, std::int32_t radius);
// Cubic pieces of the arc from start to end, built from the end backwards;
// answers 1 + 3 per piece (at most 16).
std::int32_t ArcBeziers(POINT* points, std::uint8_t* kinds, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                        std::int32_t y2, std::int32_t start, std::int32_t end);
// Control points of a quadratic spline along the arc (first and last on it);
// answers the count (at most maxPoints, which is at least 3).
std::int32_t EllipsePolygon(POINT* points, std::int32_t cx, std::int32_t cy, std::int32_t rx, std::int32_t ry,
                            std::int32_t start, std::int32_t end, std::int32_t maxPoints, std::int32_t stepUnit);

using ArrowFn = void (*)(DeviceCONTEXT* dc, std::int32_t x, std::int32_t y, std::int32_t size, double dx,
                         double dy, int op, std::uint32_t colour, int type);
void ArcEndArrow(DeviceCONTEXT* dc, ArrowFn arrow, std::int32_t cx, std::int32_t cy, std::int32_t rx,
                 std::int32_t ry, std::int32_t angle, std::int32_t size, int op, std::uint32_t colour,
                 const FixedXFORM* xf, int reverse, int type, int transformPending);
