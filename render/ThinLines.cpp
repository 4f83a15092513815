/*
 * Draws one-pixel-wide lines, curves and ellipses on a device. Lines are mapped to device space in
 * 1/256 pixel, rounded to whole pixels and walked here. Curves go to the scan converter's tracer,
 * which hands finished rows back through a callback that finds its device, colour and limits in
 * one shared record, so only one curve can be traced at a time. Ellipses take whole pixels and
 * plot symmetric points directly.
 */
#include "render/ThinLines.h"

#include <algorithm>
#include <cstdlib>

#include "render/Mapping.h"
#include "render/ScanConverter.h"

namespace {

using i64 = std::int64_t;

// Rounds 1/256 pixel units to the nearest pixel, halves upward: 384 (1.5) gives 2 and -128 (-0.5)
// gives 0.
inline std::int32_t Pix(i64 v) { return static_cast<std::int32_t>((v + 128) >> 8); }

// The thin target of the curve tracer: where finished rows go, the visible
// rows, and the start pixel that the caller has drawn already.
struct ThinTARGET {
  DeviceCONTEXT* dc = nullptr;
  int op = 0;
  std::uint32_t colour = 0;
  std::int32_t startCol = 0, startRow = 0;
  // Both limits are inclusive, so the default 0 to -1 admits no row and the null device is never
  // reached.
  std::int32_t top = 0, bottom = -1;
  bool firstRow = true;
};

ThinTARGET g_thin;

// One finished row of a thin curve, drawn with one run. Rows beyond the
// visible box were only walked for the pen; columns are cut by the pixel layer.
void EmitThinRun(std::int32_t lo, std::int32_t hi, std::int32_t row) {
  if (row < g_thin.top || row > g_thin.bottom || lo > hi) return;
  g_thin.dc->HLine(g_thin.dc, lo, hi, row, g_thin.op, g_thin.colour);
}

// The first row change leaves the start pixel out of the run it ends; every
// later row is drawn whole.
void ThinRowChange(std::int32_t lo, std::int32_t hi, std::int32_t row) {
  if (!g_thin.firstRow) {
    EmitThinRun(lo, hi, row);
    return;
  }
  g_thin.firstRow = false;
  // With the start at column 5, a run of 3 to 7 becomes 3 to 4 and 6 to 7; a start at either end
  // leaves one piece.
  if (row == g_thin.startRow && lo <= g_thin.startCol && g_thin.startCol <= hi) {
    if (lo < g_thin.startCol) EmitThinRun(lo, g_thin.startCol - 1, row);
    if (g_thin.startCol < hi) EmitThinRun(g_thin.startCol + 1, hi, row);
  } else {
    EmitThinRun(lo, hi, row);
  }
}

void BeginThinCurve(DeviceCONTEXT* dc, int op, std::uint32_t colour, const POINT& start) {
  RECT vis;
  dc->GetClipBox(&vis, 0);
  SetScanRows(vis.top, vis.bottom);
  // Filled before the trace begins, because ThinRowChange reads it for each row it is given.
  g_thin = ThinTARGET{dc, op, colour, Pix(start.x), Pix(start.y), vis.top, vis.bottom, true};
  BeginThinTrace(start.x, start.y, ThinRowChange);
}

}  // namespace

void DeviceCONTEXT::DrawLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, int op,
                             std::uint32_t colour, int devicePoints) {
  if (devicePoints == 0 && pointFilter != nullptr) {
    POINT path[2] = {{x1, y1}, {x2, y2}};
    const std::uint8_t kinds[2] = {kPtStart, kPtLine};
    // This path returns before BeginDraw, so it owes no EndDraw.
    StrokePolyline(path, kinds, 2, -1, 0, op, colour, 0);
    return;
  }
  int outer = BeginDraw(this);
  POINT p[2] = {{x1, y1}, {x2, y2}};
  if (outer && transformState != 0 && mappingActive) {
    TransformPoints(p, world, 2);
    LPtoDPFixed(p, 2);
  } else if (devicePoints == 0) {
    LPtoDPFixed(p, 2);
  }
  std::int32_t c1 = Pix(p[0].x), r1 = Pix(p[0].y), c2 = Pix(p[1].x), r2 = Pix(p[1].y);
  RECT vis;
  GetClipBox(&vis, 0);
  // Rejects only lines with both ends beyond the same side; one passing outside a corner still
  // gets walked. The early return must keep its EndDraw.
  if ((r1 < vis.top && r2 < vis.top) || (r1 > vis.bottom && r2 > vis.bottom) ||
      (c1 < vis.left && c2 < vis.left) || (c1 > vis.right && c2 > vis.right)) {
    EndDraw(this);
    return;
  }
  // With devicePoints set the start pixel is left out, so every branch below begins one pixel past
  // it.
  if (devicePoints == 0) PutPixel(this, c1, r1, op, colour);
  if (c1 == c2 && r1 == r2) {
    // Nothing beyond the start pixel.
  } else if (c1 == c2) {
    if (r2 > r1) DeviceINFO::FillRect(this, c1, r1 + 1, c1, r2, op, colour);
    else DeviceINFO::FillRect(this, c1, r2, c1, r1 - 1, op, colour);
  } else if (r1 == r2) {
    if (c2 > c1) HLine(this, c1 + 1, c2, r1, op, colour);
    else HLine(this, c2, c1 - 1, r1, op, colour);
  } else {
    i64 dx = static_cast<i64>(c2) - c1, dy = static_cast<i64>(r2) - r1;
    bool yMajor = std::llabs(dx) < std::llabs(dy);
    i64 dMajor = std::llabs(yMajor ? dy : dx), dMinor = std::llabs(yMajor ? dx : dy);
    std::int32_t sx = dx > 0 ? 1 : -1, sy = dy > 0 ? 1 : -1;
    // The sign of err decides whether the minor axis steps too. From (0,0) to (5,2) err starts at
    // -1 and the pixels after the start are (1,0), (2,1), (3,1), (4,2), (5,2).
    i64 err = 2 * dMinor - dMajor;
    std::int32_t x = c1, y = r1;
    // Pixels beyond the visible box are dropped by the pixel layer; the walk
    // stops once it has left the box for good.
    for (i64 i = 0; i < dMajor; ++i) {
      if (yMajor) y += sy;
      else x += sx;
      if (err < 0) {
        err += 2 * dMinor;
      } else {
        if (yMajor) x += sx;
        else y += sy;
        err += 2 * dMinor - 2 * dMajor;
      }
      // Only the major axis is tested: it moves one way on every step, so once past the far edge
      // it cannot return, while a line still approaching the box goes on.
      bool leaving = (yMajor ? (sy > 0 ? y > vis.bottom : y < vis.top) : (sx > 0 ? x > vis.right : x < vis.left));
      if (leaving) break;
      PutPixel(this, x, y, op, colour);
    }
  }
  EndDraw(this);
}

// Inner points are control points of quadratic pieces that join at the midpoints between
// neighbours; only the first and last points lie on the curve by definition. Four points give two
// pieces, joined midway between the second and third.
void DrawThinSpline(DeviceCONTEXT* device, const POINT* points, std::int32_t count, int op,
                    std::uint32_t colour) {
  if (device == nullptr || points == nullptr || count < 3) return;
  BeginThinCurve(device, op, colour, points[0]);
  // The sums are taken in 64 bits so that two large coordinates cannot overflow before the
  // halving.
  for (std::int32_t i = 1; i < count - 2; ++i)
    ThinQuadTo(points[i].x, points[i].y, static_cast<std::int32_t>((static_cast<i64>(points[i].x) + points[i + 1].x) / 2),
               static_cast<std::int32_t>((static_cast<i64>(points[i].y) + points[i + 1].y) / 2));
  ThinQuadTo(points[count - 2].x, points[count - 2].y, points[count - 1].x, points[count - 1].y);
  EndThinTrace();
}

void DrawThinBeziers(DeviceCONTEXT* device, const POINT* points, std::int32_t count, int op,
                     std::uint32_t colour) {
  if (device == nullptr || points == nullptr || count < 4) return;
  BeginThinCurve(device, op, colour, points[0]);
  // Each piece takes two controls and an end, and starts where the last one ended. Seven points
  // give two pieces; points left over, as with six, are ignored.
  for (std::int32_t i = 1; i + 2 < count; i += 3)
    ThinCubicTo(points[i].x, points[i].y, points[i + 1].x, points[i + 1].y, points[i + 2].x, points[i + 2].y);
  EndThinTrace();
}

void DrawThinEllipse(std::int32_t cx, std::int32_t cy, std::int32_t rx, std::int32_t ry,
                     DeviceCONTEXT* device, int op, std::uint32_t colour) {
  if (device == nullptr || rx < 0 || ry < 0) return;
  const i64 a2 = static_cast<i64>(rx) * rx, b2 = static_cast<i64>(ry) * ry;
  i64 x = 0, y = ry;
  auto plot = [&](i64 px, i64 py) {
    auto put = [&](i64 u, i64 v) {
      device->PutPixel(device, static_cast<std::int32_t>(cx + u), static_cast<std::int32_t>(cy + v), op, colour);
    };
    put(px, py);
    // The zero tests keep a point on an axis from being plotted twice, which would matter to an op
    // that depends on the pixel already there.
    if (px != 0) put(-px, py);
    if (py != 0) {
      put(px, -py);
      if (px != 0) put(-px, -py);
    }
  };
  // Midpoint method: d tells on which side of the ellipse the point between the two candidate
  // pixels lies. This first part steps x every time, until the slope reaches 45 degrees.
  i64 d = b2 - a2 * ry + a2 / 4;
  while (2 * b2 * x < 2 * a2 * y) {
    plot(x, y);
    bool stepY = d > 0;
    ++x;
    d += 2 * b2 * x + b2;
    if (stepY) {
      --y;
      d -= 2 * a2 * y;
    }
  }
  // Moves the test from the midpoint (x+1, y-1/2) to (x+1/2, y-1), since the second part steps y
  // every time. For radii 2 and 2 it starts at (2,1) and d goes from 21 to 9.
  d += (3 * (a2 - b2) / 2 - (2 * b2 * x + 2 * a2 * y)) / 2;
  while (y >= 0) {
    plot(x, y);
    --y;
    if (d < 0) {
      ++x;
      d += 2 * b2 * x;
    }
    d += a2 - 2 * a2 * y;
  }
}
