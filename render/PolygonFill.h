// Filled areas: the general path fill over the scan converter, convex
// quadrilaterals and convex polygons walked edge by edge.
#pragma once

#include <cstdint>

#include "platform/win32/Types.h"
#include "render/DeviceContext.h"

// quad: four 24.8 points, the topmost first, then its left neighbour, the
// opposite point and its right neighbour (as OrderQuad gives them).
void FillQuad(DeviceCONTEXT* dc, const POINT* quad, int exclusive, int op, std::uint32_t colour);
// quad has room for 7 points; answers the topmost point with the four points
// in cyclic order behind it.
POINT* OrderQuad(POINT* quad);
// A convex polygon in 24.8 whose order, seen from its topmost point, runs down
// the left side first; given the other way round it draws nothing.
void FillConvex(DeviceCONTEXT* dc, const POINT* points, std::int32_t count, int op,
                std::uint32_t colour);
// FillConvex of a convex polygon given either way round.
void FillConvexEitherWay(DeviceCONTEXT* dc, POINT* points, std::int32_t count, int op, std::uint32_t colour);
// Test entry: the convex walkers' shortcuts (on unless turned off), which
// must draw exactly what the plain edge walk draws.
void SetConvexWalkShortcuts(bool on);
