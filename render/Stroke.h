// Helpers of path stroking (DeviceCONTEXT::StrokePolyline): joins, pixel
// snapping of segment quads and bowtie repair.
#pragma once

#include <climits>
#include <cstdint>

#include "platform/win32/Types.h"
#include "render/DeviceContext.h"

// Snapping flags of a segment quad: 0x1 vertical segment, 0x2 horizontal;
// 0x4 / 0x8 snap the start corners (previous segment vertical / horizontal),
// 0x10 / 0x20 the end corners (next segment vertical / horizontal).
void SnapQuad(POINT* quad, std::uint32_t flags);
// quad has room for 4 points; answers the points to fill (0, 3 or 4).
int FixBowtie(POINT* quad);
// Intersection of the lines P0P1 and P2P3 written at points[index]; 0 when parallel.
int LineIntersection(POINT* points, int index);

// A missing neighbour is passed with x = INT_MAX. out: the two ends of the
// sub-line at v (offsets o1, o2). Draws the join piece at segment ends.
struct JoinPOINT {
  double x, y;
};
void JoinPoints(const POINT& prev, const POINT& v, const POINT& next, JoinPOINT* out, const std::int32_t* offsets,
                int atStart, int curve, std::uint32_t style, DeviceCONTEXT* dc, int op, std::uint32_t colour);

// The offset direction at a point of a curve side: the next direction is the
// unit vector of (dx, dy); the running direction (the previous one) becomes
// the sum of both, to be divided by the answered factor |sum|^2 / 2. A zero
// running direction takes the next one (factor 1); a zero next direction
// leaves it (factor 1); a turn so sharp that the factor falls below 0.08
// gives five times the next direction's perpendicular (factor 1).
double AverageNormal(double* runX, double* runY, double* nextX, double* nextY, double dx, double dy);

// The next point after index, within its figure (which ends before the next
// figure start or at count), that differs from it; for a closed figure
// (figureStart not -1) the search goes on from the figure's start. The index
// itself when none differs.
std::int32_t NextDistinctPoint(const POINT* points, const std::uint8_t* kinds, std::int32_t index, std::int32_t count,
                               std::int32_t figureStart);
// The last point of the figure starting at start (at most end) that differs
// from the start point; start itself when none does.
std::int32_t LastDistinctPoint(const POINT* points, const std::uint8_t* kinds, std::int32_t start, std::int32_t end);
