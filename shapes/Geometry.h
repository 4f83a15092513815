// The geometry kit of the drawing objects: angle conversion, point and
// rectangle arithmetic, turning and leaning point lists in 8.24 fixed point,
// bounds, hit tests against ellipses, sectors, arc bands and polygons, the
// elliptical-arc and rounded-rectangle outline builders and the world matrix
// helpers. Coordinates are 1/8 pixel, y grows downwards. Free functions
// without state; nothing here allocates.
#pragma once

#include <cstdint>

#include "platform/win32/Types.h"
#include "render/DeviceContext.h"

// One kind byte per outline point.
using PointKIND = std::uint8_t;
constexpr PointKIND kPointStart = 6;   // starts a figure
constexpr PointKIND kPointLine = 2;    // straight line to the point
constexpr PointKIND kPointCurve = 8;   // quadratic run point
constexpr PointKIND kPointCurveFirst = 10;
constexpr PointKIND kPointCubic = 4;

// Angles in 1/10000 degree.
constexpr std::int32_t kFullTurn = 3600000;
constexpr std::int32_t kEighthTurn = 450000;

// The most points one BuildArcPath call writes, and a round rectangle.
constexpr int kMaxArcPoints = 27;
constexpr int kRoundRectPoints = 26;

// Angles and points. Truncation toward zero wherever a double or a quotient
// becomes an integer.
std::int32_t AngleFromRadians(double radians);
// Whether two angles lie a whole number of turns apart and are not the same
// (0 and 2pi, pi and -pi): the sector between them is the whole ellipse.
bool WholeTurnsApart(double start, double end);
double NormalizeRadians(double radians);          // into [0, 2pi)
double VectorAngle(double y, double x);           // atan2 in [0, 2pi), 0 for (0, 0)

POINT AddPoints(POINT a, POINT b);
POINT SubtractPoints(POINT a, POINT b);
POINT DividePoint(POINT p, std::int32_t n);       // n 0 leaves the point
POINT MultiplyPoint(POINT p, std::int32_t n);
POINT DividePointByReal(POINT p, double d);
POINT MultiplyPointByReal(POINT p, double d);
RECT MultiplyRect(const RECT& r, std::int32_t n);
RECT DivideRect(const RECT& r, std::int32_t n);   // n 0 leaves the rectangle
// The same with the result written through out.
void DivideRect(RECT* out, const RECT& r, std::int32_t n);
void DividePoint(POINT* out, POINT p, std::int32_t n);

void OffsetPoints(std::int32_t dx, std::int32_t dy, POINT* points, int count);
// Each value times num, then divided by den (den 0 leaves the points).
void ScalePoints(std::int32_t num, std::int32_t den, POINT* points, int count);
// x := ox + nx * (x - ox) / dx, y likewise; an axis with a zero denominator
// is left as it is.
void MapPoints(std::int32_t ox, std::int32_t oy, std::int32_t nx, std::int32_t dx, std::int32_t ny,
               std::int32_t dy, POINT* points, int count);

// World matrices: x' = x*m11 + y*m21 + dx, y' = x*m12 + y*m22 + dy.
void SetIdentityMatrix(WorldXFORM& m);
// m := m followed by n.
void AppendMatrix(WorldXFORM& m, const WorldXFORM& n);

// Leans (x += tan(lean) * (y - cy)) and then turns the points about (cx, cy),
// a positive angle counter-clockwise on screen; nothing happens when both
// angles are exactly 0. UnrotatePoints undoes it.
void RotatePoints(std::int32_t cx, std::int32_t cy, double angle, double lean, POINT* points,
                  int count);
void UnrotatePoints(std::int32_t cx, std::int32_t cy, double angle, double lean, POINT* points,
                    int count);

// Corners (left, top), (right, top), (right, bottom), (left, bottom) with the
// kinds 6, 2, 2, 2, turned about centre (the box centre when null).
void GetRectCorners(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
                    double angle, double lean, const POINT* centre, POINT* points,
                    PointKIND* kinds);

// `box` widened to hold every one of `count` points.
RECT WidenBox(RECT box, const POINT* points, int count);
// The smallest box holding `count` points; count must be at least 1.
inline RECT PointsExtent(const POINT* points, int count) {
  return WidenBox(RECT{points[0].x, points[0].y, points[0].x, points[0].y}, points + 1, count - 1);
}
// Starts from (32000, 32000, -32000, -32000) and widens by every point.
RECT PointsBoundingRect(const POINT* points, int count);
void PointsBoundingRect(RECT* out, const POINT* points, int count);

// Hit tests; boxes as four values or as a rectangle; angles in radians.
int PointInEllipse(POINT p, std::int32_t left, std::int32_t top, std::int32_t right,
                   std::int32_t bottom);
int PointInEllipseRect(POINT p, const RECT& box);
int RectCornerInEllipse(const RECT& rect, std::int32_t left, std::int32_t top, std::int32_t right,
                        std::int32_t bottom);
int RectCornerInEllipseRect(const RECT& rect, const RECT& box);
int PointInSector(POINT p, std::int32_t left, std::int32_t top, std::int32_t right,
                  std::int32_t bottom, double start, double end);
int PointInSectorRect(POINT p, const RECT& box, double start, double end);
int RectCornerInSector(const RECT& rect, std::int32_t left, std::int32_t top, std::int32_t right,
                       std::int32_t bottom, double start, double end);
int RectCornerInSectorRect(const RECT& rect, const RECT& box, double start, double end);
// Whether rect touches the band of an arc stroked with the given width.
int RectTouchesArc(const RECT& rect, std::int32_t left, std::int32_t top, std::int32_t right,
                   std::int32_t bottom, double start, double end, std::int32_t width);
int RectTouchesArcRect(const RECT& rect, const RECT& box, double start, double end,
                       std::int32_t width);
// Crossing count of a ray to the right; every point is a vertex, the kinds
// are not looked at.
int PointInPolygon(const POINT* points, int count, std::int32_t x, std::int32_t y);

// Outline builders. Either output may be null; the count is answered anyway.
// An elliptical arc of the box from start to end (1/10000 degree,
// counter-clockwise on screen) as quadratic pieces of at most 45 degrees;
// at most kMaxArcPoints points.
int BuildArcPath(POINT* points, PointKIND* kinds, std::int32_t left, std::int32_t top,
                 std::int32_t right, std::int32_t bottom, std::int32_t start, std::int32_t end);
// One closed figure: the box with quarter-ellipse corners of the radius; a
// negative radius gives the box's whole ellipse.
int BuildRoundRectPath(POINT* points, PointKIND* kinds, std::int32_t left, std::int32_t top,
                       std::int32_t right, std::int32_t bottom, std::int32_t radius);
