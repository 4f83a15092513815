// Wide, dashed and compound lines and their arrowheads. Coordinates are
// logical; the mapping to device pixels happens in the segment fillers.
#pragma once

#include <cstdint>

#include "platform/win32/Types.h"
#include "render/DeviceContext.h"

// Compound line styles: per style a divisor and up to three (m, o) pairs; a
// sub-line lies across the line between o/d and m/d of the width.
struct CompoundROW {
  std::int8_t pairBytes;
  std::int8_t divisor;
  std::int8_t pairs[6];
};
extern const CompoundROW CompoundTABLE[10];
// The row of a style (rows past the table draw as plain lines).
const CompoundROW& CompoundRow(std::uint32_t style);

// Sets the unit direction of (dx, dy) and answers the length; a zero vector
// points up (sin -1).
std::int64_t UnitDirectionLength(double* sinOut, double* cosOut, std::int64_t dx, std::int64_t dy);
void DirectionOf(double* x, double* y, double dx, double dy);
// Edge offsets of each sub-line from the centre (two words a sub-line);
// answers the number of sub-lines (at most 3).
int CompoundOffsets(std::int32_t* out, std::int32_t width, std::uint32_t style, std::int32_t onePixel);

void WideSegment(DeviceCONTEXT* dc, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                 std::int32_t width, int op, std::uint32_t colour);
void CompoundSegment(DeviceCONTEXT* dc, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                     std::int32_t width, std::uint32_t compound, int op, std::uint32_t colour);
// (dx, dy): the unit vector from the end point into the line. Types: 1 dot,
// 2 triangle, 3 notched arrow; others draw nothing.
void DrawArrowHead(DeviceCONTEXT* dc, std::int32_t x, std::int32_t y, std::int32_t size, double dx, double dy,
                   int op, std::uint32_t colour, int type);
// Arrowheads at both ends of points[first .. first + count - 1] (logical).
void DrawPolylineArrows(DeviceCONTEXT* dc, const POINT* points, std::int32_t first, std::int32_t count, int op,
                        std::uint32_t colour, std::int32_t width, std::uint32_t style);
// True when the logical-to-device mapping flips exactly one axis (shapes come
// out turned the other way round).
bool MappingMirrors(const DeviceCONTEXT* dc);
// Arrow size for a stroke of this width and style: the width (doubled for
// compound styles) less one pixel, never negative.
std::int32_t ArrowSize(const DeviceCONTEXT* dc, std::int32_t width, std::uint32_t style);
