// Point transforms of the primitives: world transforms, point filters and the
// helpers of point lists. The mapping itself is a member of DeviceCONTEXT.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win32/Types.h"
#include "render/DeviceContext.h"

// The viewport extent may be taken `factor` times (the path extrusion asks
// for 24.8 device units with 256); the product never overflows.
std::int32_t ScaleLengthX(const DeviceCONTEXT* dc, std::int32_t length, std::int32_t factor = 1);
std::int32_t ScaleLengthY(const DeviceCONTEXT* dc, std::int32_t length, std::int32_t factor = 1);

// The guard box: 24.8 device coordinates within +-2^30 (4,194,304 pixels,
// far beyond any device). Paths that reach beyond it are cut along its
// sides instead of their points being clamped each on its own, which would
// move an end point and turn the edge.
constexpr std::int64_t kGuardFixed = std::int64_t{1} << 30;

struct WidePOINT {
  std::int64_t x, y;
};
struct DevicePATH {
  std::vector<POINT> points;
  std::vector<std::uint8_t> kinds;
};
// LPtoDPFixed without the cut to 32 bits (held within +-2^60).
void MapPointsWide(const DeviceCONTEXT* dc, const POINT* in, WidePOINT* out, std::int32_t count);
// Maps a path (kinds may be null: lines) to 24.8 device points. Answers
// false, with the points mapped in place, when every point lands within the
// guard box; else true, with `out` holding the device path cut at the box
// (and the points spoilt) (figures closed by an edge of their own when
// `closed`; curves kept where they lie inside).
bool MapPathWithGuard(const DeviceCONTEXT* dc, POINT* points, const std::uint8_t* kinds, std::int32_t count,
                      int closed, DevicePATH& out);
// True when every point of a polygon maps within the guard box.
bool ConvexInGuard(const DeviceCONTEXT* dc, const POINT* in, std::int32_t count);
// Maps a convex polygon and cuts it to the guard box: its part within the
// box, in the same turning order, up to count + 4 points in out.
std::int32_t MapConvexWithGuard(const DeviceCONTEXT* dc, const POINT* in, std::int32_t count, POINT* out);

// Products in extended precision, rounded half away from zero.
void TransformPoints(POINT* points, const WorldXFORM& xf, std::int32_t count);
void TransformRectCorners(std::int32_t* x1, std::int32_t* y1, std::int32_t* x2, std::int32_t* y2,
                          const WorldXFORM& xf);
// c = first, then second: c(p) = second(first(p)).
WorldXFORM CombineTransforms(const WorldXFORM& first, const WorldXFORM& second);

struct MappingRECT {
  std::int32_t srcLeft, srcTop, srcWidth, srcHeight;
  std::int32_t dstLeft, dstTop, dstWidth, dstHeight;
};
void MapPointsRect(POINT* points, std::int32_t count, const MappingRECT& m);

// Reverses the points; of the kinds the first stays and the rest (second to
// last) are reversed, so every segment keeps its kind walked backwards.
void ReversePoints(POINT* points, std::uint8_t* kinds, std::int32_t count);
// After a reversal: 10 again marks the first point of each quadratic run.
void FixReversedTypes(std::uint8_t* kinds, std::int32_t count);
std::int32_t GetPointsBounds(RECT* out, const POINT* points, std::int32_t count);

// Runs the filter chain from `top` down over a path. With `expand` lines and
// quadratic pieces are first turned into cubic pieces, so a bending filter
// keeps the path smooth; *points and *kinds then point to a new malloc'd
// block (points then kinds) that the caller frees after drawing. Answers the
// new count.
std::int32_t ApplyPointFilters(const PointFilterNODE* top, POINT** points, std::uint8_t** kinds,
                               std::int32_t count, int closed, int expand);
std::int32_t CountFilterPoints(const std::uint8_t* kinds, std::int32_t count, int closed);
