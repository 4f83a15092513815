/*
 * Turns rectangles, ellipses and elliptical arcs into spans, polygons and strokes on a device
 * context. DrawArc opens a drawing bracket, fills the ellipse, cuts a dashed outline into short
 * arcs, sends them through DrawEllipse and adds arrow heads at the ends. DrawEllipse strokes wide
 * or styled outlines as cubic paths and hands thin ones to pixel routines. Angles are in
 * ten-thousandths of a degree and grow counter-clockwise when y points down; fixed device
 * coordinates have 8 fraction bits. The pending flag passed down says that the world transform and
 * point filter still have to be applied.
 */
#include "render/Arcs.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "render/FixedPoint.h"
#include "render/Mapping.h"
#include "render/ScanConverter.h"
#include "render/ThinLines.h"
#include "render/WideLines.h"

namespace {

using i64 = std::int64_t;
constexpr double kPi = 3.14159265358979323846;
constexpr std::int32_t kMaxEllipsePoints = 60;

// Rounds to the nearest pixel, halves upwards: 384 gives 2 and -128 gives 0.
inline std::int32_t Pix(i64 v) { return static_cast<std::int32_t>((v + 128) >> 8); }
// Truncates towards zero within the 32-bit range. The negated comparisons send a NaN into the
// first branch, since converting it to an integer would be undefined.
inline std::int32_t Clamp(double v) {
  if (!(v > -2147483648.0)) return INT32_MIN;
  if (!(v < 2147483647.0)) return INT32_MAX;
  return static_cast<std::int32_t>(v);
}
inline std::int32_t RoundHalfUp(double v) { return Clamp(std::floor(v + 0.5)); }
inline double Radians(i64 angle) { return static_cast<double>(angle) * (2 * kPi / kFullTurn); }

// Sine and cosine of a multiple of a quarter turn, exactly.
void QuarterSinCos(i64 angle, int* s, int* c) {
  static const int kSin[4] = {0, 1, 0, -1}, kCos[4] = {1, 0, -1, 0};
  // The added 4 brings negative angles into 0 to 3: minus a quarter turn gives 3, hence sine -1
  // and cosine 0. The tables avoid the tiny residue that std::cos leaves at a quarter turn.
  int q = static_cast<int>(((angle / kQuarterTurn) % 4 + 4) % 4);
  *s = kSin[q];
  *c = kCos[q];
}

// Looks at the matrix alone; a shift between the origins may remain, which DrawEllipse adds
// itself.
bool IsIdentity(const FixedXFORM* xf) {
  return xf == nullptr || (xf->m[0] == kFixOne24 && xf->m[1] == 0 && xf->m[2] == 0 && xf->m[3] == kFixOne24);
}

// Dash layout shared with the wide lines: starts and ends along the path and
// the period (0 or less when the pattern can never advance).
i64 LayoutDashes(const std::int32_t* dashes, std::int32_t width, bool compound, std::int32_t onePixel,
                 std::vector<i64>* starts, std::vector<i64>* ends) {
  // dashes[0] counts the dash and gap pairs that follow, in 1/1024 of the width, or 1/512 for
  // compound lines. Width 4 with dash 2048, gap 1024 and onePixel 1 gives a dash from 0 to 8 and
  // the next start at 13.
  std::int32_t n = dashes[0];
  int k = compound ? 9 : 10;
  i64 at = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    starts->push_back(at);
    i64 e = at + ((static_cast<i64>(dashes[1 + 2 * i]) * width) >> k);
    ends->push_back(e);
    at = e + ((static_cast<i64>(dashes[2 + 2 * i]) * width) >> k) + onePixel;
  }
  return at;
}

// World transform and point filters of a pending bracket, without expansion.
void ApplyPending(DeviceCONTEXT* dc, POINT* p, std::uint8_t* k, std::int32_t n, int closed) {
  if (dc->transformState != 0) TransformPoints(p, dc->world, n);
  if (dc->pointFilter != nullptr) {
    // The filter gets the addresses of local copies, so the caller's pointers stay put; callers
    // read the result from the array they passed in.
    POINT* pp = p;
    std::uint8_t* kk = k;
    ApplyPointFilters(dc->pointFilter, &pp, &kk, n, closed, 0);
  }
}

}  // namespace

// Distance from a corner of the bounding box to the Bezier control point of a quarter ellipse: r
// times 0.4477, rounded. For r = 100 it is 45, which leaves a handle of 55.
std::int32_t BezierInset(std::int32_t r) {
  return static_cast<std::int32_t>((static_cast<i64>(r) * 1922922357 + (static_cast<i64>(1) << 31)) >> 32);
}

// Writes 13, 4 or 16 points, so both arrays need room for 16. The corners may come in either
// order. Radius -1 asks for the inscribed ellipse; other negative radii count as 0.
std::int32_t MakeRoundRectPath(POINT* points, std::uint8_t* kinds, std::int32_t x1, std::int32_t y1,
                               std::int32_t x2, std::int32_t y2, std::int32_t radius) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  std::int32_t hw = static_cast<std::int32_t>((static_cast<i64>(x2) - x1) >> 1);
  std::int32_t hh = static_cast<std::int32_t>((static_cast<i64>(y2) - y1) >> 1);
  std::int32_t cx = static_cast<std::int32_t>((static_cast<i64>(x1) + x2) >> 1);
  std::int32_t cy = static_cast<std::int32_t>((static_cast<i64>(y1) + y2) >> 1);
  if (radius == -1) {
    // Four cubics from the leftmost point over y1 and round again. The box 0, 0, 200, 100 has
    // insets 45 and 22, and its first curve runs (0, 50), (0, 22), (45, 0), (100, 0).
    std::int32_t f = BezierInset(hw), g = BezierInset(hh);
    const POINT e[13] = {{x1, cy},     {x1, y1 + g}, {x1 + f, y1}, {cx, y1},     {x2 - f, y1},
                         {x2, y1 + g}, {x2, cy},     {x2, y2 - g}, {x2 - f, y2}, {cx, y2},
                         {x1 + f, y2}, {x1, y2 - g}, {x1, cy}};
    for (int i = 0; i < 13; ++i) {
      points[i] = e[i];
      kinds[i] = i == 0 ? kPtStart : kPtCubic;
    }
    return 13;
  }
  // Half the shorter side is the limit, so that neighbouring corners cannot overlap.
  std::int32_t r = std::min(std::max(radius, 0), std::min(hw, hh));
  if (r == 0) {
    const POINT q[4] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
    for (int i = 0; i < 4; ++i) {
      points[i] = q[i];
      kinds[i] = kPtLine;
    }
    return 4;
  }
  std::int32_t h = BezierInset(r);
  const POINT q[16] = {{x1, y1 + r}, {x1, y1 + h}, {x1 + h, y1}, {x1 + r, y1}, {x2 - r, y1}, {x2 - h, y1},
                       {x2, y1 + h}, {x2, y1 + r}, {x2, y2 - r}, {x2, y2 - h}, {x2 - h, y2}, {x2 - r, y2},
                       {x1 + r, y2}, {x1 + h, y2}, {x1, y2 - h}, {x1, y2 - r}};
  for (int i = 0; i < 16; ++i) {
    points[i] = q[i];
    // A group of four is the start of a corner, reached by a straight edge, and then its cubic.
    // The edge from the last point back to the first is not stored, so the path has to be closed
    // when drawn.
    kinds[i] = (i % 4) == 0 ? kPtLine : kPtCubic;
  }
  return 16;
}

// Writes a start point and up to five cubics cut at the quarter turns, going from end down to
// start. From 404 back to 45 degrees the cuts lie at 360, 270, 180 and 90, which makes 16 points,
// the room both arrays need. Angles equal modulo a full turn give a single point, which is why
// DrawEllipse sends full turns to MakeRoundRectPath.
std::int32_t ArcBeziers(POINT* points, std::uint8_t* kinds, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                        std::int32_t y2, std::int32_t start, std::int32_t end) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  i64 cx = (static_cast<i64>(x1) + x2) >> 1, cy = (static_cast<i64>(y1) + y2) >> 1;
  i64 rx = (static_cast<i64>(x2) - x1) >> 1, ry = (static_cast<i64>(y2) - y1) >> 1;
  i64 s = start % kFullTurn;
  if (s < 0) s += kFullTurn;
  i64 e = end % kFullTurn;
  while (e < s) e += kFullTurn;
  auto at = [&](double a, double scale) {
    return std::pair<double, double>{cx + rx * std::cos(Radians(static_cast<i64>(a))) / scale,
                                     cy - ry * std::sin(Radians(static_cast<i64>(a))) / scale};
  };
  auto rounded = [&](i64 a) {
    auto [x, y] = at(static_cast<double>(a), 1.0);
    return POINT{RoundHalfUp(x), RoundHalfUp(y)};
  };
  std::int32_t n = 0;
  points[n] = rounded(e);
  kinds[n++] = kPtStart;
  i64 a = e;
  i64 ix = BezierInset(static_cast<std::int32_t>(rx)), iy = BezierInset(static_cast<std::int32_t>(ry));
  while (a > s && n + 3 <= 16) {
    // The next quarter boundary below a. The -1 makes a boundary move on to the one before it: 90
    // degrees gives 0, 100 degrees gives 90.
    i64 E = ((a - 1) / kQuarterTurn) * kQuarterTurn;
    if (a - 1 < 0) E = ((a - 1 - (kQuarterTurn - 1)) / kQuarterTurn) * kQuarterTurn;
    if (E < s) E = s;
    POINT pa = points[n - 1];
    POINT pe = rounded(E);
    POINT c1, c2;
    // A whole quarter is computed in integers, so its ends fall exactly on the axes. From 90 to 0
    // degrees with radii 100 around (0, 0), the handles are (55, -100) and (100, -55) and the end
    // is (100, 0).
    if (a % kQuarterTurn == 0 && E % kQuarterTurn == 0 && a - E == kQuarterTurn) {
      int sa, ca, se, ce;
      QuarterSinCos(a, &sa, &ca);
      QuarterSinCos(E, &se, &ce);
      c1 = POINT{static_cast<std::int32_t>(cx + ca * rx + sa * (rx - ix)),
                 static_cast<std::int32_t>(cy - sa * ry + ca * (ry - iy))};
      c2 = POINT{static_cast<std::int32_t>(cx + ce * rx - se * (rx - ix)),
                 static_cast<std::int32_t>(cy - se * ry - ce * (ry - iy))};
      pe = POINT{static_cast<std::int32_t>(cx + ce * rx), static_cast<std::int32_t>(cy - se * ry)};
    } else {
      // The handles of a partial piece lie on the lines towards the point where its end tangents
      // meet, at the middle angle and 1 / F times the radius. M is the share of that way: for 60
      // degrees F is 0.866 and M 0.619. A piece spans at most a quarter turn, so F stays above
      // 0.7.
      double phi = Radians(a - E) / 2;
      double F = std::cos(phi);
      double M = 4 * F / (3 * (1 + F)), N = 1 - M;
      auto [mx, my] = at(static_cast<double>(a + E) / 2.0, F);
      c1 = POINT{Clamp(N * pa.x + M * mx), Clamp(N * pa.y + M * my)};
      c2 = POINT{Clamp(N * pe.x + M * mx), Clamp(N * pe.y + M * my)};
    }
    points[n] = c1;
    points[n + 1] = c2;
    points[n + 2] = pe;
    kinds[n] = kinds[n + 1] = kinds[n + 2] = kPtCubic;
    n += 3;
    a = E;
  }
  return n;
}

// Returns n + 2 points: both ends on the ellipse and, between them, n control points where the
// tangents of equal steps meet. Read as quadratic curves they touch the ellipse midway between
// neighbouring controls. Angles are mirrored to kFullTurn - angle because y is computed with a
// plus here. The array needs maxPoints entries, and at least 3.
std::int32_t EllipsePolygon(POINT* points, std::int32_t cx, std::int32_t cy, std::int32_t rx, std::int32_t ry,
                            std::int32_t start, std::int32_t end, std::int32_t maxPoints, std::int32_t stepUnit) {
  if (maxPoints < 3) maxPoints = 3;
  if (stepUnit < 1) stepUnit = 1;
  i64 size = std::max(std::llabs(rx), std::llabs(ry)) / stepUnit;
  int m = size < 151 ? 8 : size < 1001 ? 12 : size < 5001 ? 16 : 24;
  i64 v0 = static_cast<i64>(kFullTurn) - end, v1 = static_cast<i64>(kFullTurn) - start;
  while (v1 < v0) v1 += kFullTurn;
  while (v1 > v0 + kFullTurn) v1 -= kFullTurn;
  i64 sweep = v1 - v0;
  // m is the number of pieces in a full turn. With m = 8 a full turn gives (2880 + 90) / 360 = 8
  // and a quarter turn 2.
  i64 n = static_cast<i64>((static_cast<double>(sweep) / 10000.0 * m + 90) / 360);
  if (n < 1) n = 1;
  if (n > maxPoints - 2) n = maxPoints - 2;
  // Half a step is sweep / (2n): 22.5 degrees for 8 pieces of a full turn, so the controls lie
  // 1.082 times as far out as the ellipse.
  double push = 1.0 / std::cos(Radians(sweep) / (2.0 * static_cast<double>(n)));
  for (i64 i = 0; i <= n + 1; ++i) {
    double v, k = 1.0;
    if (i == 0) {
      v = static_cast<double>(v0);
    } else if (i == n + 1) {
      v = static_cast<double>(v1);
    } else {
      v = (static_cast<double>(2 * i - 1) * v1 + static_cast<double>(2 * n - 2 * i + 1) * v0) / (2.0 * n);
      k = 1.0 / push;
    }
    double r = v * (2 * kPi / kFullTurn);
    points[i] = POINT{Clamp(cx + rx * std::cos(r) / k + 0.5), Clamp(cy + ry * std::sin(r) / k + 0.5)};
  }
  return static_cast<std::int32_t>(n + 2);
}

// Finds the point and tangent at one end of the arc, carries both through the transforms of the
// curve and calls the arrow routine. At angle 0 the point is (cx + rx, cy) and the tangent (0,
// -ry), the way of growing angles. reverse turns it round for the end angle, so that it runs into
// the arc at both ends.
void ArcEndArrow(DeviceCONTEXT* dc, ArrowFn arrow, std::int32_t cx, std::int32_t cy, std::int32_t rx,
                 std::int32_t ry, std::int32_t angle, std::int32_t size, int op, std::uint32_t colour,
                 const FixedXFORM* xf, int reverse, int type, int transformPending) {
  double v = Radians(static_cast<i64>(kFullTurn) - angle);
  POINT p{Clamp(cx + rx * std::cos(v)), Clamp(cy + ry * std::sin(v))};
  POINT t{Clamp(rx * std::sin(v)), Clamp(-ry * std::cos(v))};
  if (reverse) t = POINT{-t.x, -t.y};
  if (xf != nullptr) {
    TransformPointsFixed(&p, xf->m, xf->srcX, xf->srcY, xf->dstX, xf->dstY, 1);
    TransformVectorsFixed(&t, xf->m, 0, 0, 1);
  }
  if (transformPending) {
    // A filter moves points, not directions, so the tangent travels as a second point and is
    // recovered as the difference afterwards.
    if (dc->pointFilter != nullptr) {
      i64 big = std::max(std::llabs(t.x), std::llabs(t.y));
      if (big > 4096) t = POINT{static_cast<std::int32_t>(t.x * 4096 / big), static_cast<std::int32_t>(t.y * 4096 / big)};
      POINT two[2] = {p, POINT{p.x + t.x, p.y + t.y}};
      ApplyPending(dc, two, nullptr, 2, 0);
      p = two[0];
      t = POINT{two[1].x - two[0].x, two[1].y - two[0].y};
    } else if (dc->transformState != 0) {
      TransformPoints(&p, dc->world, 1);
      const WorldXFORM& w = dc->world;
      // A direction takes the linear part of the world transform without its translation.
      t = POINT{Clamp(t.x * w.m11 + t.y * w.m21), Clamp(t.x * w.m12 + t.y * w.m22)};
    }
  }
  double dx, dy;
  DirectionOf(&dx, &dy, t.x, t.y);
  arrow(dc, p.x, p.y, size, dx, dy, op, colour, type);
}

// Fills row by row within the clip box. Working in 1/512 pixel lets X1 + X2 stand for the centre
// without halving. For a circle from 0 to 10 pixels, row 5 spans 0 to 10 and row 0 spans 3 to 7.
void DeviceCONTEXT::FillEllipse(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, int op,
                                std::uint32_t colour) {
  POINT c[2] = {{x1, y1}, {x2, y2}};
  LPtoDPFixed(c, 2);
  i64 X1 = std::min(c[0].x, c[1].x), X2 = std::max(c[0].x, c[1].x);
  i64 Y1 = std::min(c[0].y, c[1].y), Y2 = std::max(c[0].y, c[1].y);
  // A flat ellipse becomes one line; the ratio below would divide by zero.
  if (Y1 == Y2) {
    HLine(this, Pix(X1), Pix(X2), Pix(Y1), op, colour);
    return;
  }
  RECT vis;
  GetClipBox(&vis, 0);
  std::int32_t first = std::max(Pix(Y1), vis.top), last = std::min(Pix(Y2), vis.bottom);
  double ratio = static_cast<double>(X2 - X1) / static_cast<double>(Y2 - Y1);
  for (std::int32_t i = first; i <= last; ++i) {
    i64 ys = static_cast<i64>(i) * 512;
    // Moves the sample from the middle of the row to its edge nearer the centre, where the chord
    // is wider; without it, row 0 of that circle would shrink to one pixel.
    if (ys < Y1 + Y2) ys += 255;
    else if (ys > Y1 + Y2) ys -= 256;
    double m = 0;
    if (ys >= 2 * Y1 && ys <= 2 * Y2) m = std::sqrt(static_cast<double>(ys - 2 * Y1) * static_cast<double>(2 * Y2 - ys)) * ratio;
    double sum = static_cast<double>(X1 + X2);
    HLine(this, Clamp(std::floor((sum - m) / 512 + 0.5)), Clamp(std::floor((sum + m) / 512 + 0.5)), i, op, colour);
  }
}

// Takes one of three ways: a stroked path for wide or styled lines, a direct thin ellipse for a
// plain full turn, and a spline for the rest.
void DeviceCONTEXT::DrawEllipse(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                                std::int32_t startAngle, std::int32_t endAngle, std::int32_t width,
                                const FixedXFORM* xf, std::uint32_t style, int op, std::uint32_t colour,
                                int transformPending) {
  std::int32_t onePixel = MappingScale(this);
  RECT vis;
  GetClipBox(&vis, 0);
  bool fullTurn = static_cast<i64>(endAngle) == static_cast<i64>(startAngle) + kFullTurn;
  if (width > onePixel || (style & 0xFF) != 0) {
    POINT path[16];
    std::uint8_t kinds[16];
    std::int32_t n = fullTurn ? MakeRoundRectPath(path, kinds, x1, y1, x2, y2, -1)
                              : ArcBeziers(path, kinds, x1, y1, x2, y2, startAngle, endAngle);
    ApplyFixedXform(path, n, xf);
    // The caller's bracket is closed around the stroke and opened again, so the caller's own
    // EndDraw keeps its partner. The path is handed over without the pending transform applied
    // here.
    if (transformPending) EndDraw(this);
    StrokePolyline(path, kinds, n, width, style, op, colour, fullTurn ? 1 : 0);
    if (transformPending) BeginDraw(this);
    return;
  }
  POINT c[2] = {{x1, y1}, {x2, y2}};
  LPtoDPFixed(c, 2);
  i64 w = std::llabs(static_cast<i64>(c[1].x) - c[0].x), h = std::llabs(static_cast<i64>(c[1].y) - c[0].y);
  // The shortcut needs an undistorted ellipse of less than 2048 pixels each way (0x80000 / 256).
  if (startAngle == 0 && endAngle == kFullTurn && IsIdentity(xf) && !transformPending && w < 0x80000 &&
      h < 0x80000) {
    // The matrix is known to be the identity here, so the transform reduces to moving the centre
    // between the origins.
    if (xf != nullptr) {
      POINT centre{static_cast<std::int32_t>(((static_cast<i64>(x1) + x2) >> 1) + xf->dstX - xf->srcX),
                   static_cast<std::int32_t>(((static_cast<i64>(y1) + y2) >> 1) + xf->dstY - xf->srcY)};
      LPtoDP(&centre, 1);
      DrawThinEllipse(centre.x, centre.y, static_cast<std::int32_t>((w + 128) >> 9),
                      static_cast<std::int32_t>((h + 128) >> 9), this, op, colour);
    } else {
      // The shift by 9 both drops the 8 fraction bits and halves: corners at 0 and 2560 give
      // centre 5 and radius 5.
      DrawThinEllipse(static_cast<std::int32_t>((static_cast<i64>(c[0].x) + c[1].x + 256) >> 9),
                      static_cast<std::int32_t>((static_cast<i64>(c[0].y) + c[1].y + 256) >> 9),
                      static_cast<std::int32_t>((w + 256) >> 9), static_cast<std::int32_t>((h + 256) >> 9), this,
                      op, colour);
    }
    return;
  }
  POINT pts[kMaxEllipsePoints];
  std::int32_t n = EllipsePolygon(pts, static_cast<std::int32_t>((static_cast<i64>(x1) + x2) / 2),
                                  static_cast<std::int32_t>((static_cast<i64>(y1) + y2) / 2),
                                  static_cast<std::int32_t>((static_cast<i64>(x2) - x1) / 2),
                                  static_cast<std::int32_t>((static_cast<i64>(y2) - y1) / 2), startAngle, endAngle,
                                  kMaxEllipsePoints, std::max(penUnit, 1) * 256);
  // The order matters: the passed transform first, then the pending world transform and filter,
  // and the mapping to device units last.
  ApplyFixedXform(pts, n, xf);
  if (transformPending) ApplyPending(this, pts, nullptr, n, 1);
  LPtoDPFixed(pts, n);
  PutPixel(this, Pix(pts[0].x), Pix(pts[0].y), op, colour);
  DrawThinSpline(this, pts, n, op, colour);
}

// penWidth 0 means no outline, and -1 a line of width 1 without dashes or arrows. An empty box
// returns before the bracket is opened, so no EndDraw is owed.
void DeviceCONTEXT::DrawArc(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, const FixedXFORM* xf,
                            std::int32_t startAngle, std::int32_t endAngle, std::int32_t penWidth,
                            const std::int32_t* dashes, std::uint32_t style, int penOp, std::uint32_t penColour,
                            int fill, int fillOp, std::uint32_t fillColour) {
  if (x1 == x2 || y1 == y2) return;
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  int outer = BeginDraw(this);
  int pending = outer && (transformState != 0 || pointFilter != nullptr) && mappingActive;
  std::int32_t cx = static_cast<std::int32_t>((static_cast<i64>(x1) + x2) / 2);
  std::int32_t cy = static_cast<std::int32_t>((static_cast<i64>(y1) + y2) / 2);
  std::int32_t rx = static_cast<std::int32_t>((static_cast<i64>(x2) - x1) / 2);
  std::int32_t ry = static_cast<std::int32_t>((static_cast<i64>(y2) - y1) / 2);
  if (fill) {
    POINT pts[kMaxEllipsePoints];
    std::uint8_t kinds[kMaxEllipsePoints];
    // The fill covers the whole ellipse, whatever the start and end angles are.
    std::int32_t n = EllipsePolygon(pts, cx, cy, rx, ry, 0, kFullTurn, kMaxEllipsePoints, std::max(penUnit, 1));
    ApplyFixedXform(pts, n, xf);
    for (std::int32_t i = 0; i < n; ++i) kinds[i] = i == 0 ? kPtStart : kPtQuad;
    if (pending) ApplyPending(this, pts, kinds, n, 1);
    FillPolygon(pts, kinds, n, fillOp, fillColour, 0);
  }
  if (penWidth != 0) {
    // The loops below bring e above s by at most a full turn, which makes equal angles a complete
    // ellipse.
    i64 s = startAngle, e = endAngle;
    while (e <= s) e += kFullTurn;
    while (e > s + kFullTurn) e -= kFullTurn;
    std::int32_t end = static_cast<std::int32_t>(e);
    std::int32_t onePixel = MappingScale(this);
    std::int32_t width = penWidth == -1 ? 1 : penWidth;
    bool drawn = false;
    if (penWidth != -1 && dashes != nullptr && dashes[0] > 0) {
      std::vector<i64> starts, ends;
      i64 period = LayoutDashes(dashes, width, (style & 0xFF) != 0, onePixel, &starts, &ends);
      // A period of nothing would divide by zero below: such an arc is drawn solid.
      if (period > 0) {
        drawn = true;
        i64 sweep = e - s;
        // Arc length from the mean of both diameters: a 100 by 100 circle gives 314.16, so a
        // period of 13 fits 24 times. One repetition then takes 150000 angle units (15 degrees),
        // and r stretches the dashes so that whole repetitions fill the sweep.
        double length = (static_cast<double>(x2) - x1 + (static_cast<double>(y2) - y1)) * static_cast<double>(sweep) *
                        kPi / 7200000.0;
        i64 reps = static_cast<i64>(length / static_cast<double>(period));
        if (reps < 1) reps = 1;
        // More repetitions than angle steps would stack them all on one angle.
        if (reps > sweep) reps = sweep;
        i64 A = sweep / reps;
        double r = static_cast<double>(A) / static_cast<double>(period);
        for (i64 i = 0; i < reps; ++i)
          for (std::size_t j = 0; j < starts.size(); ++j)
            DrawEllipse(x1, y1, x2, y2, Clamp(static_cast<double>(s + i * A) + r * static_cast<double>(starts[j])),
                        Clamp(static_cast<double>(s + i * A) + r * static_cast<double>(ends[j])), width, xf,
                        style & 0xFF, penOp, penColour, pending);
      }
    }
    if (!drawn) DrawEllipse(x1, y1, x2, y2, startAngle, end, width, xf, style & 0xFF, penOp, penColour, pending);
    bool arrows = (style & 0xF00) != 0 || (style & 0xFFFF) >= 4096;
    // A closed outline has no ends. Otherwise both ends are passed on with their own type, from
    // bits 8-11 and 12-15, even when one of them is 0.
    if (penWidth != -1 && arrows && e - s != kFullTurn) {
      std::int32_t size = ArrowSize(this, width, style & 0xFF);
      ArcEndArrow(this, DrawArrowHead, cx, cy, rx, ry, startAngle, size, penOp, penColour, xf, 0,
                  static_cast<int>((style >> 8) & 0xF), pending);
      ArcEndArrow(this, DrawArrowHead, cx, cy, rx, ry, end, size, penOp, penColour, xf, 1,
                  static_cast<int>((style >> 12) & 0xF), pending);
    }
  }
  EndDraw(this);
}

// Paints upright rectangles as solid bands; with a point filter or an active transform the corners
// go through the path routines instead. The unnamed parameter is ignored.
void DeviceCONTEXT::DrawRect(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::int32_t,
                             std::int32_t penWidth, std::uint32_t penStyle, int penOp, std::uint32_t penColour,
                             int fill, int fillOp, std::uint32_t fillColour) {
  if (pointFilter != nullptr || (transformState != 0 && mappingActive)) {
    POINT path[4] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
    const std::uint8_t kinds[4] = {kPtStart, kPtLine, kPtLine, kPtLine};
    if (!fill) {
      if (penWidth != 0) StrokePolyline(path, kinds, 4, penWidth, penStyle, penOp, penColour, 1);
    } else if (penWidth == 0) {
      FillPolygon(path, kinds, 4, fillOp, fillColour, 0);
    } else if (penStyle & 0x1000000) {
      // This style bit puts the fill over the outline; without it the outline is drawn last.
      StrokePolyline(path, kinds, 4, penWidth, penStyle, penOp, penColour, 1);
      FillPolygon(path, kinds, 4, fillOp, fillColour, 0);
    } else {
      FillPolygon(path, kinds, 4, fillOp, fillColour, 0);
      StrokePolyline(path, kinds, 4, penWidth, penStyle, penOp, penColour, 1);
    }
    return;
  }
  BeginDraw(this);
  struct OFFSETS {
    std::int32_t xh, xl, yh, yl;
  } sub[3];
  int subs = 0;
  if (penWidth != 0) {
    i64 width = penWidth < 0 ? 1 : penWidth;
    const CompoundROW& row = CompoundRow(penStyle & 7);
    // Turns the two edge offsets of a band into inclusive pixel offsets. The thickness is rounded
    // first, to at least 1, and one edge then follows from the other, so rounding cannot change
    // it. Edges 384 and -384 give 3 pixels, -1 to 1; 512 and -512 give 4, -2 to 1.
    auto pair = [](std::int32_t h, std::int32_t l, std::int32_t* high, std::int32_t* low) {
      i64 u = (static_cast<i64>(h) - l + 128) >> 8;
      if (u < 1) u = 1;
      if (static_cast<i64>(h) + l < 0) {
        *high = static_cast<std::int32_t>((static_cast<i64>(h) + 128) >> 8);
        *low = static_cast<std::int32_t>(*high - u + 1);
      } else {
        *low = static_cast<i64>(h) + l == 0 ? static_cast<std::int32_t>(-(u >> 1))
                                             : static_cast<std::int32_t>((static_cast<i64>(l) + 128) >> 8);
        *high = static_cast<std::int32_t>(*low + u - 1);
      }
    };
    // sub has three places, so a row may hold at most three pairs.
    for (int i = 0; i < row.pairBytes / 2; ++i) {
      std::int32_t m = row.pairs[2 * i], o = row.pairs[2 * i + 1];
      std::int32_t hm = static_cast<std::int32_t>(width * 256 * m / row.divisor);
      std::int32_t lo = static_cast<std::int32_t>(width * 256 * o / row.divisor);
      OFFSETS& s = sub[subs++];
      pair(FixMulDiv(hm, viewportExtX, windowExtX), FixMulDiv(lo, viewportExtX, windowExtX), &s.xh, &s.xl);
      pair(FixMulDiv(hm, viewportExtY, windowExtY), FixMulDiv(lo, viewportExtY, windowExtY), &s.yh, &s.yl);
    }
  }
  POINT c[2] = {{x1, y1}, {x2, y2}};
  LPtoDP(c, 2);
  std::int32_t l = std::min(c[0].x, c[1].x), r = std::max(c[0].x, c[1].x);
  std::int32_t t = std::min(c[0].y, c[1].y), b = std::max(c[0].y, c[1].y);
  for (int i = 0; i < subs; ++i) {
    const OFFSETS& s = sub[i];
    // With offsets -1 to 1 around a box from 10 to 20, the top band covers rows 9 to 11 and the
    // sides rows 12 to 18. The corners are thus not painted twice, which matters when penOp
    // combines with the pixels already there.
    DeviceINFO::FillRect(this, l - s.xh, t - s.yh, r + s.xh, t - s.yl, penOp, penColour);
    DeviceINFO::FillRect(this, l - s.xh, b + s.yl, r + s.xh, b + s.yh, penOp, penColour);
    if (t - s.yl + 1 <= b + s.yl - 1) {
      DeviceINFO::FillRect(this, l - s.xh, t - s.yl + 1, l - s.xl, b + s.yl - 1, penOp, penColour);
      DeviceINFO::FillRect(this, r + s.xl, t - s.yl + 1, r + s.xh, b + s.yl - 1, penOp, penColour);
    }
  }
  if (fill) {
    // The fill starts one pixel inside the last band, which therefore has to be the innermost: xl
    // = -1 gives ix = -2 and a fill from l + 2 to r - 2. Without a pen it covers the box including
    // both edges.
    std::int32_t ix = subs > 0 ? sub[subs - 1].xl - 1 : 0, iy = subs > 0 ? sub[subs - 1].yl - 1 : 0;
    if (l - ix <= r + ix && t - iy <= b + iy) DeviceINFO::FillRect(this, l - ix, t - iy, r + ix, b + iy, fillOp, fillColour);
  }
  EndDraw(this);
}
