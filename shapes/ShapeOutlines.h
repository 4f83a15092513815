// Outlines and hit geometry of the point-defined and box-defined shapes:
// arrowheads, the outline of a polyline with rounded vertices, its flattened
// form for hit tests, segment against rectangle, and the outlines of pies,
// arcs, ellipses and rounded rectangles. Coordinates are 1/8 pixel unless a
// function says otherwise; angles of the arc builders are 1/10000 degree,
// those of the objects radians.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win32/Types.h"
#include "shapes/Geometry.h"
#include "shapes/OutlineBuffer.h"

class CDWordArray;

// ---- arrowheads ----

constexpr int kArrowPoints = 5;
// Figure start, then four line points closing back at the end point.
extern const PointKIND kArrowHeadKinds[kArrowPoints];

// Size factor of an arrowhead by pen width in pixels. The table covers widths
// 0 to 6; a wider pen (a minimum pen width above 6) takes the factor of 6.
double ArrowScale(int penWidth);

// The five points of an arrowhead whose end point is (x, y) and whose line
// runs in the direction (dx, dy) there. The template is scaled by
// ArrowScale(penWidth) * scale. A zero direction collapses every point to
// (x, y).
void ArrowHeadPoints(std::int32_t x, std::int32_t y, std::int32_t dx, std::int32_t dy, int penWidth,
                     POINT out[kArrowPoints], double scale);

// ---- segments ----

// Whether the segment, drawn with the given width, touches rect. The
// segment's box widened by 1 must meet rect widened by width / 2; then a
// vertical or horizontal segment must lie strictly inside the widened rect's
// span across it, and any other segment's line must cross one of its sides.
bool SegmentTouchesRect(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                        std::int32_t width, const RECT& rect);

// ---- polylines ----

// The vertices of a path array (x, y pairs; an odd last value is ignored) and
// one curve mark per vertex (missing flags count as 0).
struct PolyVERTICES {
  std::vector<POINT> points;
  std::vector<std::uint8_t> curved;

  int Count() const { return static_cast<int>(points.size()); }
};
PolyVERTICES ReadPolyVertices(const CDWordArray* path, const CDWordArray* flags);

// Most outline points BuildPolylineOutline writes for count vertices.
inline int PolylineOutlineRoom(int count) { return count > 0 ? 3 * count : 0; }

// The outline of the vertices: a sharp vertex is a line point, a rounded one
// a quadratic piece from the middle of its incoming edge, with the vertex as
// control point, to the middle of its outgoing edge (from or to the
// neighbouring vertex itself when that one is sharp, or is an end of an open
// path). An open path never rounds its end vertices; when the last two of more
// than two vertices are equal the last is left out. The first kind is 6.
// points and kinds need PolylineOutlineRoom(count) entries; answers the count.
int BuildPolylineOutline(const PolyVERTICES& v, POINT* points, PointKIND* kinds, bool closed);

// The path with each rounded vertex replaced by points sampled along its
// curve at eighths of the parameter (the flattening that hit tests and
// motion along paths share). A closed path of two vertices repeats the first.
std::vector<POINT> FlattenCurvedPath(const PolyVERTICES& v, bool closed);

// The point at parameter t of the quadratic piece (start, control, end),
// rounded the way path sampling rounds (+0.4, truncated).
POINT QuadraticPointAt(POINT start, POINT control, POINT end, double t);

// ---- box shapes ----
// Each appends to out and answers whether the outline fits; an empty result
// (equal angles, an empty box) appends nothing and answers true.

// A rectangle with corners of the diameter `round` (a corner radius of
// round / 2, clamped by the box); 0 gives the four corners.
bool AppendRoundRectOutline(OutlineWRITER& out, const RECT& box, std::int32_t round);
// The arc of the box's ellipse from start to end counter-clockwise, then the
// box centre, so that a closed stroke draws the two radii. Nothing for equal
// angles.
bool AppendPieOutline(OutlineWRITER& out, const RECT& box, double start, double end);
// The open arc alone.
bool AppendArcOutline(OutlineWRITER& out, const RECT& box, double start, double end);
// The ellipse of the box less one unit at the right and bottom (24 points).
bool AppendEllipseOutline(OutlineWRITER& out, const RECT& box);

// A rectangle with left <= right and top <= bottom.
RECT OrderedRect(const RECT& r);
