/*
 * Strokes straight wide lines by cutting them into filled shapes. A line is split into dashes if
 * it has any, each piece into the parallel sub-lines of its compound style, and each sub-line
 * becomes a rectangle, a quad or a device call, with arrowheads painted last. Positions stay
 * logical until a filler maps them, so widths, gaps and arrow sizes are corrected by the logical
 * size of a pixel. The wide-line mode on the device is shared state: it is set before the segments
 * are drawn and decides who fills the slanted ones.
 */
#include "render/WideLines.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "render/Mapping.h"
#include "render/PolygonFill.h"
#include "render/ScanConverter.h"

namespace {

using i64 = std::int64_t;

// Cuts toward zero and saturates at the int32 limits, where a plain cast would be undefined. The
// comparisons are negated so that NaN, which fails them, comes out as INT32_MIN.
inline std::int32_t Trunc(double v) {
  if (!(v > -2147483648.0)) return INT32_MIN;
  if (!(v < 2147483647.0)) return INT32_MAX;
  return static_cast<std::int32_t>(v);
}

}  // namespace

// Rows 1 to 7 reach one full width to either side of the centre, twice the span of row 0, which is
// why arrows and dashes are doubled for them. Rows 8 and 9 lie wholly on one side: 3/2 to 5/2 of
// the width.
const CompoundROW CompoundTABLE[10] = {
    {2, 2, {1, -1, 0, 0, 0, 0}},  {4, 5, {5, 4, 0, -5, 0, 0}},  {4, 3, {3, 1, -1, -3, 0, 0}},
    {4, 5, {5, 0, -4, -5, 0, 0}}, {6, 5, {5, 3, 1, -1, -3, -5}}, {4, 4, {4, 3, -3, -4, 0, 0}},
    {6, 6, {6, 5, 2, -2, -5, -6}}, {6, 9, {9, 7, 1, -1, -7, -9}}, {2, 2, {5, 3, 0, 0, 0, 0}},
    {2, 2, {-3, -5, 0, 0, 0, 0}},
};

const CompoundROW& CompoundRow(std::uint32_t style) {
  std::uint32_t s = style & 0xFF;
  return s < 10 ? CompoundTABLE[s] : CompoundTABLE[0];
}

std::int64_t UnitDirectionLength(double* sinOut, double* cosOut, std::int64_t dx, std::int64_t dy) {
  if (dx != 0 && dy != 0) {
    // Squared as doubles: the difference of two 32-bit coordinates can need 33 bits, and its
    // square would overflow 64.
    double len = std::sqrt(static_cast<double>(dx) * static_cast<double>(dx) + static_cast<double>(dy) * static_cast<double>(dy));
    *cosOut = static_cast<double>(dx) / len;
    *sinOut = static_cast<double>(dy) / len;
    return static_cast<std::int64_t>(len + 0.5);
  }
  if (dy == 0 && dx != 0) {
    *cosOut = dx > 0 ? 1.0 : -1.0;
    *sinOut = 0;
    return std::llabs(dx);
  }
  *cosOut = 0;
  *sinOut = dy > 0 ? 1.0 : -1.0;
  return std::llabs(dy);
}

// Unlike UnitDirectionLength, a vector of almost no length gives (0, 0), not a direction.
void DirectionOf(double* x, double* y, double dx, double dy) {
  double len = std::sqrt(dx * dx + dy * dy);
  if (len < 1e-8) {
    *x = *y = 0;
    return;
  }
  *x = dx / len;
  *y = dy / len;
}

// out needs room for two words a sub-line, six at most. Width 10, style 1, pixel 1: the first pair
// (5, 4) over 5 gives 9 and 9, the second (0, -5) gives -1 and -9.
int CompoundOffsets(std::int32_t* out, std::int32_t width, std::uint32_t style, std::int32_t onePixel) {
  const CompoundROW& row = CompoundRow(style & 0x0F);
  int n = row.pairBytes / 2;
  for (int i = 0; i < n; ++i) {
    i64 m = row.pairs[2 * i], o = row.pairs[2 * i + 1];
    i64 c = static_cast<i64>(width) * (m + o) / row.divisor;
    i64 w = static_cast<i64>(width) * (m - o) / row.divisor;
    // c is twice the centre and w the full width. One pixel is taken off before halving, and a
    // sub-line no wider than a pixel collapses onto its centre.
    i64 e = w > onePixel ? (w - onePixel) >> 1 : 0;
    out[2 * i] = static_cast<std::int32_t>((c >> 1) + e);
    out[2 * i + 1] = static_cast<std::int32_t>((c >> 1) - e);
  }
  return n;
}

void WideSegment(DeviceCONTEXT* dc, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                 std::int32_t width, int op, std::uint32_t colour) {
  // A zero-length segment also lands here, as a vertical one, and so still paints a bar across its
  // point.
  if (x1 == x2 || y1 == y2) {
    bool vertical = x1 == x2;
    i64 w = width;
    if (dc->mappingActive) {
      // The width of a vertical line runs along x, so it scales by the x extents, and the other
      // way round.
      i64 vp = vertical ? dc->viewportExtX : dc->viewportExtY;
      i64 we = vertical ? dc->windowExtX : dc->windowExtY;
      // Rounds to nearest: width 10 at 3 device to 2 window units is (30 + 1) / 2 = 15. A flipped
      // axis gives a negative width, hence the sign change below.
      w = we != 0 ? (w * vp + we / 2) / we : w;
    }
    if (w < 0) w = -w;
    POINT p[2] = {{x1, y1}, {x2, y2}};
    dc->LPtoDP(p, 2);
    if (vertical) {
      std::int32_t top = std::min(p[0].y, p[1].y), bottom = std::max(p[0].y, p[1].y);
      // Both edges are inclusive: width 4 covers x - 2 to x + 1, width 5 covers x - 2 to x + 2,
      // and a width scaled down to 0 still covers one column.
      dc->DeviceINFO::FillRect(dc, static_cast<std::int32_t>(p[0].x - w / 2), top,
                               static_cast<std::int32_t>(p[0].x + (w - 1) / 2), bottom, op, colour);
    } else {
      std::int32_t left = std::min(p[0].x, p[1].x), right = std::max(p[0].x, p[1].x);
      dc->DeviceINFO::FillRect(dc, left, static_cast<std::int32_t>(p[0].y - w / 2), right,
                               static_cast<std::int32_t>(p[0].y + (w - 1) / 2), op, colour);
    }
    return;
  }
  if (dc->wideLineMode == 2) {
    dc->DeviceWideSegment(x1, y1, x2, y2, width, op, colour);
    return;
  }
  double sn, cs;
  UnitDirectionLength(&sn, &cs, i64{x2} - x1, i64{y2} - y1);
  std::int32_t p = MappingScale(dc);
  // Half the width less one pixel, in logical units: width 10 with a pixel of 1 gives 4. Below one
  // pixel the quad collapses onto the centre line.
  std::int32_t h = width < p ? 0 : (width - p) / 2;
  POINT q[7] = {{Trunc(x1 + h * sn), Trunc(y1 - h * cs)},
                {Trunc(x1 - h * sn), Trunc(y1 + h * cs)},
                {Trunc(x2 - h * sn), Trunc(y2 + h * cs)},
                {Trunc(x2 + h * sn), Trunc(y2 - h * cs)}};
  if (!ConvexInGuard(dc, q, 4)) {
    // Beyond the guard box the quad is filled as cut there.
    POINT cut[8];
    // Each side of a box adds at most one corner to a convex shape, so a quad cut by four sides
    // fits in eight points.
    const std::int32_t m = MapConvexWithGuard(dc, q, 4, cut);
    FillConvexEitherWay(dc, cut, m, op, colour);
    return;
  }
  dc->LPtoDPFixed(q, 4);
  if (MappingMirrors(dc)) {
    // The flipped quad runs the other way round and its topmost corner is
    // another one: reversed, it starts at its topmost point in device space.
    std::swap(q[1], q[3]);
    FillQuad(dc, OrderQuad(q), 0, op, colour);
    return;
  }
  // Picks the corner with the smallest logical y from the heading: down and to the right it is
  // q[0], at y1 - h * cs. Equal coordinates cannot occur, as those lines were filled above.
  // Rotating keeps the corners in their order round the quad.
  int start = y1 < y2 ? (x1 < x2 ? 0 : 1) : (x1 < x2 ? 3 : 2);
  POINT quad[4];
  for (int i = 0; i < 4; ++i) quad[i] = q[(start + i) & 3];
  FillQuad(dc, quad, 0, op, colour);
}

bool MappingMirrors(const DeviceCONTEXT* dc) {
  // The sign of each product tells whether that axis is flipped. Two flips are a half turn, which
  // keeps the direction round a shape, so only differing signs count.
  return dc->mappingActive && ((static_cast<i64>(dc->viewportExtX) * dc->windowExtX < 0) !=
                               (static_cast<i64>(dc->viewportExtY) * dc->windowExtY < 0));
}

void CompoundSegment(DeviceCONTEXT* dc, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                     std::int32_t width, std::uint32_t compound, int op, std::uint32_t colour) {
  if (compound == 0) {
    WideSegment(dc, x1, y1, x2, y2, width, op, colour);
    return;
  }
  double sn, cs;
  UnitDirectionLength(&sn, &cs, i64{x2} - x1, i64{y2} - y1);
  const CompoundROW& row = CompoundRow(compound);
  for (int i = 0; i < row.pairBytes / 2; ++i) {
    i64 m = row.pairs[2 * i], o = row.pairs[2 * i + 1];
    // Width 10, style 1: the first sub-line is 2 wide and shifted by 9, the second 10 wide and
    // shifted by -5. On a line running right, a positive shift goes toward smaller y.
    double shift = static_cast<double>(width) * static_cast<double>(m + o) / (2.0 * row.divisor);
    std::int32_t w = static_cast<std::int32_t>(static_cast<i64>(width) * (m - o) / row.divisor);
    // Both ends move by the same whole offset, so a sub-line stays parallel, and an axis-aligned
    // one still takes the rectangle path.
    std::int32_t mx = Trunc(shift * sn), my = Trunc(-shift * cs);
    WideSegment(dc, x1 + mx, y1 + my, x2 + mx, y2 + my, w, op, colour);
  }
}

std::int32_t ArrowSize(const DeviceCONTEXT* dc, std::int32_t width, std::uint32_t style) {
  i64 s = width;
  if ((style & 0xFF) != 0) s *= 2;
  s -= MappingScale(dc);
  if (s < 0) s = 0;
  return static_cast<std::int32_t>(s > INT32_MAX ? INT32_MAX : s);
}

void DrawArrowHead(DeviceCONTEXT* dc, std::int32_t x, std::int32_t y, std::int32_t size, double dx, double dy,
                   int op, std::uint32_t colour, int type) {
  if (type == 1) {
    // The halves add up to size for odd sizes too: 5 is split into 2 and 3. The direction is not
    // used, so a dot is drawn even where there is none.
    dc->FillEllipse(x - size / 2, y - size / 2, x + (size + 1) / 2, y + (size + 1) / 2, op, colour);
    return;
  }
  if (type != 2 && type != 3) return;
  // Five pen units are added so that a thin line, whose size may be 0, still gets a visible head.
  double s = size + 5.0 * (dc->mappingActive ? dc->penUnit : 1);
  double a = s * dx, b = s * dy;
  if (type == 2) {
    // With s = 10 the tip lies 15 beyond the end point and the base 15 inside the line, 20 across.
    // (-b, a) is the direction turned a quarter, at the same length.
    POINT t[3] = {{Trunc(x - 1.5 * a), Trunc(y - 1.5 * b)},
                  {Trunc(x + 1.5 * a - b), Trunc(y + 1.5 * b + a)},
                  {Trunc(x + 1.5 * a + b), Trunc(y + 1.5 * b - a)}};
    if ((dc->flags & kDevFlagWindows) != 0 && dc->defaultWideLineMode == 0) {
      // A triangle is convex: the edge walker fills it without the general
      // scan conversion, once it runs the walker's way round.
      dc->LPtoDPFixed(t, 3);
      // Twice the signed area, measured after mapping because a flipped axis reverses the way
      // round. Swapping two corners turns it back.
      i64 area = 0;
      for (int i = 0; i < 3; ++i)
        area += static_cast<i64>(t[i].x) * t[(i + 1) % 3].y - static_cast<i64>(t[(i + 1) % 3].x) * t[i].y;
      if (area > 0) std::swap(t[1], t[2]);
      FillConvex(dc, t, 3, op, colour);
      return;
    }
    dc->FillPolygon(t, nullptr, 3, op, colour, 0);
    return;
  }
  // The tip lies s beyond the end point, the wings 2s into the line and 1.5s to each side, the
  // notch 0.5s in. The notch makes the shape concave, so it needs the general polygon fill.
  POINT t[4] = {{Trunc(x - a), Trunc(y - b)},
                {Trunc(x + 2 * a + 1.5 * b), Trunc(y + 2 * b - 1.5 * a)},
                {Trunc(x + 0.5 * a), Trunc(y + 0.5 * b)},
                {Trunc(x + 2 * a - 1.5 * b), Trunc(y + 2 * b + 1.5 * a)}};
  dc->FillPolygon(t, nullptr, 4, op, colour, 0);
}

void DrawPolylineArrows(DeviceCONTEXT* dc, const POINT* points, std::int32_t first, std::int32_t count, int op,
                        std::uint32_t colour, std::int32_t width, std::uint32_t style) {
  if ((style & 0xFF00) == 0 || points == nullptr || count <= 0) return;
  std::int32_t size = ArrowSize(dc, width, style);
  const POINT* p = points + first;
  const POINT& s = p[0];
  const POINT& e = p[count - 1];
  double sx = 0, sy = 0, ex = 0, ey = 0;
  // Points equal to the end point give no direction and are skipped. If no other point differs,
  // the direction stays (0, 0).
  for (std::int32_t i = 1; i < count; ++i)
    if (p[i].x != s.x || p[i].y != s.y) {
      DirectionOf(&sx, &sy, static_cast<double>(p[i].x) - s.x, static_cast<double>(p[i].y) - s.y);
      break;
    }
  for (std::int32_t i = count - 2; i >= 0; --i)
    if (p[i].x != e.x || p[i].y != e.y) {
      DirectionOf(&ex, &ey, static_cast<double>(p[i].x) - e.x, static_cast<double>(p[i].y) - e.y);
      break;
    }
  // Bits 8 to 11 hold the start type and bits 12 to 15 the end type: 0x2100 is a dot at the start
  // and a triangle at the end.
  DrawArrowHead(dc, s.x, s.y, size, sx, sy, op, colour, static_cast<int>((style >> 8) & 0xF));
  DrawArrowHead(dc, e.x, e.y, size, ex, ey, op, colour, static_cast<int>((style >> 12) & 0xF));
}

void DeviceCONTEXT::DrawWideLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                                 std::int32_t width, const std::int32_t* dashes, std::uint32_t style, int op,
                                 std::uint32_t colour) {
  // Nothing is drawn for width 0, arrowheads included. The returns up to here come before
  // BeginDraw, so they owe no EndDraw.
  if (width == 0) return;
  if (pointFilter != nullptr) {
    POINT path[2] = {{x1, y1}, {x2, y2}};
    const std::uint8_t kinds[2] = {kPtStart, kPtLine};
    // Any negative width is the thinnest line, which the stroke takes as -1.
    StrokePolyline(path, kinds, 2, width < 0 ? -1 : width, style, op, colour, 0);
    return;
  }
  std::int32_t p = MappingScale(this);
  if (width < 0) width = 1;
  int outer = BeginDraw(this);
  if (outer && transformState != 0 && mappingActive) TransformRectCorners(&x1, &y1, &x2, &y2, world);
  double sn, cs;
  const i64 len = UnitDirectionLength(&sn, &cs, i64{x2} - x1, i64{y2} - y1);
  std::uint32_t compound = style & 7;
  std::int32_t n = dashes != nullptr ? dashes[0] : 0;
  bool dashed = false;
  if (n > 0) {
    // Dash lengths count in 1/1024 of the width, or 1/512 for compound styles: 3072 at width 10 is
    // 30 units, or 60 when compound.
    int k = compound != 0 ? 9 : 10;
    std::vector<std::int64_t> starts(static_cast<std::size_t>(n)), ends(static_cast<std::size_t>(n));
    i64 at = 0;
    for (std::int32_t i = 0; i < n; ++i) {
      starts[static_cast<std::size_t>(i)] = at;
      ends[static_cast<std::size_t>(i)] = at + ((static_cast<i64>(dashes[1 + 2 * i]) * width) >> k);
      // Each gap is one pixel longer than its entry. Dash 3072, gap 1024, width 10 and a pixel of
      // 1 give a dash from 0 to 30 and a period of 41.
      at = ends[static_cast<std::size_t>(i)] + ((static_cast<i64>(dashes[2 + 2 * i]) * width) >> k) + p;
    }
    // A period of nothing (zero lengths, or a mapping that makes a pixel 0
    // units) could never advance: such a line is drawn solid.
    if (at > 0) {
      dashed = true;
      // Mode 0 keeps the dashes from going to DeviceWideSegment, which mode 2 would call.
      wideLineMode = 0;
      // Only repetitions that can reach the visible box are walked, so a
      // long line with a short pattern costs what its visible part costs.
      RECT box;
      GetClipBox(&box, 3);
      double margin = 2.0 * std::abs(static_cast<double>(width)) + 2.0;
      double tLo = 0, tHi = static_cast<double>(len);
      // Narrows tLo to tHi, distances along the line from its start, to the part between lo and hi
      // on one axis. A line parallel to that band and outside it sets tHi to -1, which leaves the
      // range empty.
      auto clip = [&](double origin, double dir, double lo, double hi) {
        if (dir == 0) {
          if (origin < lo || origin > hi) tHi = -1;
          return;
        }
        double a = (lo - origin) / dir, b = (hi - origin) / dir;
        if (a > b) std::swap(a, b);
        tLo = std::max(tLo, a);
        tHi = std::min(tHi, b);
      };
      clip(x1, cs, box.left - margin, box.right + margin);
      clip(y1, sn, box.top - margin, box.bottom + margin);
      // Rounded down to a whole period so the pattern keeps its phase: period 41 and tLo 100 start
      // at 82. An empty range starts at len, so the loop does not run.
      i64 firstRep = tHi < tLo ? len : static_cast<i64>(std::floor(std::max(0.0, tLo) / static_cast<double>(at))) * at;
      i64 stopAt = tHi < tLo ? 0 : std::min<i64>(len, static_cast<i64>(std::ceil(tHi)) + 1);
      for (i64 r = firstRep; r < len && r <= stopAt; r += at) {
        i64 room = len - r;
        for (std::int32_t i = 0; i < n; ++i) {
          i64 s = starts[static_cast<std::size_t>(i)], e = ends[static_cast<std::size_t>(i)];
          // Dashes are cut at the line's end; one that would start there or
          // beyond is left out, as cut to nothing it would still leave a sliver
          // across the end.
          if (s >= room) break;
          if (e > room) e = room;
          // Both ends are computed from the line's start rather than from the previous dash, so
          // rounding does not add up along the line.
          CompoundSegment(this, Trunc(x1 + cs * static_cast<double>(r + s)), Trunc(y1 + sn * static_cast<double>(r + s)),
                          Trunc(x1 + cs * static_cast<double>(r + e)), Trunc(y1 + sn * static_cast<double>(r + e)),
                          width, compound, op, colour);
        }
      }
    }
  }
  if (!dashed) {
    wideLineMode = defaultWideLineMode;
    CompoundSegment(this, x1, y1, x2, y2, width, compound, op, colour);
  }
  // Only the compound bits are passed, so other bits in the low byte of style do not double the
  // head.
  std::int32_t size = ArrowSize(this, width, compound);
  DrawArrowHead(this, x1, y1, size, cs, sn, op, colour, static_cast<int>((style >> 8) & 0xF));
  DrawArrowHead(this, x2, y2, size, -cs, -sn, op, colour, static_cast<int>((style >> 12) & 0xF));
  EndDraw(this);
}
