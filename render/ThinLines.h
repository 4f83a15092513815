// One-pixel outlines: straight lines (DeviceCONTEXT::DrawLine), quadratic
// splines, cubic Bezier runs and axis-aligned ellipses. Every pixel of a thin
// outline is written once, so exclusive-or raster ops leave no holes or
// doubled pixels at joints.
#pragma once

#include <cstdint>

#include "platform/win32/Types.h"
#include "render/DeviceContext.h"

// A quadratic spline in 24.8 device coordinates: the first point on the
// curve, then control points (consecutive controls imply an on-curve point
// midway), the last point on the curve; at least 3 points. The caller has
// drawn the first point's pixel; the curve leaves it alone.
void DrawThinSpline(DeviceCONTEXT* device, const POINT* points, std::int32_t count, int op,
                    std::uint32_t colour);
// Cubic pieces in 24.8 device coordinates: the first point, then three points
// a piece. The first point's pixel is left alone, as for splines.
void DrawThinBeziers(DeviceCONTEXT* device, const POINT* points, std::int32_t count, int op,
                     std::uint32_t colour);
// An axis-aligned ellipse outline in device pixels.
void DrawThinEllipse(std::int32_t cx, std::int32_t cy, std::int32_t rx, std::int32_t ry,
                     DeviceCONTEXT* device, int op, std::uint32_t colour);
