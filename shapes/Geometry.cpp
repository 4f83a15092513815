/*
 * Computes angles, point lists, hit tests and outlines for the drawing objects in integer
 * coordinates. Results too wide for 32 bits come back either by wrapping (Low32) or by clamping
 * (TruncToInt). Turning and leaning build 8.24 matrices that TransformVectorsFixed applies to the
 * points. The sector and arc-band tests scale the box to a circle and share AngleInside.
 * BuildArcPath lays out an arc on a circle of radius 1000 before fitting it to the box, and
 * BuildRoundRectPath joins four such arcs.
 */
#include "shapes/Geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "render/FixedPoint.h"
#include "render/Mapping.h"

namespace {

using i64 = std::int64_t;

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Keeps the low 32 bits, so an oversized result wraps: 2147483648 comes back as -2147483648.
// Computing wide and wrapping here avoids signed overflow, which would be undefined.
std::int32_t Low32(i64 v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

// A double to an integer, truncating; out-of-range values are held at the
// limits and NaN becomes 0 so that damaged angles cannot trap.
std::int32_t TruncToInt(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

std::int32_t ToFix24(double v) { return TruncToInt(v * 16777216.0); }

void TurnAbout(std::int32_t cx, std::int32_t cy, double angle, POINT* points, int count) {
  const std::int32_t c = ToFix24(std::cos(angle));
  const std::int32_t s = ToFix24(std::sin(angle));
  // In row order: x' = c*x + s*y and y' = -s*x + c*y. With y growing downwards, a quarter turn
  // takes (1, 0) to (0, -1), which is counter-clockwise on screen.
  const std::int32_t m[4] = {c, s, -s, c};
  TransformVectorsFixed(points, m, cx, cy, count);
}

void LeanAbout(std::int32_t cx, std::int32_t cy, double lean, POINT* points, int count) {
  const std::int32_t m[4] = {kFixOne24, ToFix24(std::tan(lean)), 0, kFixOne24};
  TransformVectorsFixed(points, m, cx, cy, count);
}

// Brings a into [start, start + 2pi] the way the sector tests count it:
// down by whole turns while more than a turn above, up until not below.
double IntoTurnFrom(double a, double start) {
  double d = a - start;
  if (d > kTwoPi) {
    d = std::fmod(d, kTwoPi);
    // Whole turns above start land on start + 2pi, while whole turns below land on start itself.
    // With start 0, 4pi gives 2pi and -2pi gives 0.
    if (d == 0.0) d = kTwoPi;
  } else if (d < 0.0) {
    d = std::fmod(d, kTwoPi);
    if (d < 0.0) d += kTwoPi;
  }
  return start + d;
}

// Screen angle of (u, v) (y down) measured as the sector tests do.
bool AngleInside(i64 u, i64 v, double start, double end) {
  // This must come before end is reduced: with start 2pi and end 0 the reduction would make both
  // equal, and the whole ellipse would be lost.
  if (WholeTurnsApart(start, end)) return true;
  end = IntoTurnFrom(end, start);
  // VectorAngle sees y growing downwards, so subtracting from 2pi makes the angle
  // counter-clockwise: (0, -1) measures 3pi/2 and becomes pi/2. The final comparison is strict, so
  // points exactly on a bounding ray are outside.
  const double q = IntoTurnFrom(kTwoPi - VectorAngle(static_cast<double>(v), static_cast<double>(u)),
                                start);
  if (end == start) return q == start;
  return q > start && q < end;
}

// Arc table of a circle of radius 1000: the points at k * 45 degrees and the
// control points on the tangents between them, y down.
constexpr POINT kArcPoints[8] = {{1000, 0},  {707, -707}, {0, -1000}, {-707, -707},
                                 {-1000, 0}, {-707, 707}, {0, 1000},  {707, 707}};
constexpr POINT kArcControls[8] = {{999, -414},  {414, -999}, {-414, -999}, {-999, -414},
                                   {-1000, 414}, {-414, 999}, {414, 999},   {999, 414}};

double TenThousandthsToRadians(i64 a) { return static_cast<double>(a) * std::numbers::pi / 1800000.0; }

POINT TurnedRadius(std::int32_t radius, i64 angle) {
  POINT p{radius, 0};
  RotatePoints(0, 0, TenThousandthsToRadians(angle), 0.0, &p, 1);
  return p;
}

POINT ArcOn(i64 angle) { return TurnedRadius(1000, angle); }

// The control point of the piece from a to b: on the bisector at the tangent
// crossing's distance.
POINT ArcControl(i64 a, i64 b) {
  const i64 half = (b - a) / 2;
  // The tangents at both ends meet at radius / cos(half the piece). From 0 to 450000 the half is
  // 22.5 degrees, which gives 1082. Callers pass pieces under 45 degrees, so the cosine stays far
  // from zero.
  const std::int32_t r = TruncToInt(1000.0 / std::cos(TenThousandthsToRadians(half)));
  return TurnedRadius(r, (a + b) / 2);
}

struct ArcSink {
  POINT* points;
  PointKIND* kinds;
  int count = 0;
  void Put(POINT p, PointKIND k) {
    if (points != nullptr) points[count] = p;
    if (kinds != nullptr) kinds[count] = k;
    ++count;
  }
};

}  // namespace

std::int32_t AngleFromRadians(double radians) {
  return TruncToInt(radians * 180.0 * 0.3183098861837907 * 10000.0);
}

bool WholeTurnsApart(double start, double end) {
  const i64 s = AngleFromRadians(start), e = AngleFromRadians(end);
  return s != e && (s - e) % kFullTurn == 0;
}

double NormalizeRadians(double radians) {
  if (!std::isfinite(radians)) return 0.0;
  double r = radians - std::trunc(radians / kTwoPi) * kTwoPi;
  if (r < 0.0) r += kTwoPi;
  // Adding a turn to a tiny negative remainder can round up to exactly 2pi, which the half-open
  // range excludes, so it is folded to 0.
  if (r >= kTwoPi) r = 0.0;
  return r;
}

double VectorAngle(double y, double x) {
  if (y == 0.0 && x == 0.0) return 0.0;
  double a = std::atan2(y, x);
  if (a < 0.0) a += kTwoPi;
  return a;
}

POINT AddPoints(POINT a, POINT b) { return {Low32(i64{a.x} + b.x), Low32(i64{a.y} + b.y)}; }
POINT SubtractPoints(POINT a, POINT b) { return {Low32(i64{a.x} - b.x), Low32(i64{a.y} - b.y)}; }
POINT DividePoint(POINT p, std::int32_t n) {
  if (n == 0) return p;
  // Dividing in 64 bits keeps the smallest int over -1 from overflowing; the quotient wraps back
  // to -2147483648.
  return {Low32(i64{p.x} / n), Low32(i64{p.y} / n)};
}
POINT MultiplyPoint(POINT p, std::int32_t n) { return {Low32(i64{p.x} * n), Low32(i64{p.y} * n)}; }
POINT DividePointByReal(POINT p, double d) { return {TruncToInt(p.x / d), TruncToInt(p.y / d)}; }
POINT MultiplyPointByReal(POINT p, double d) { return {TruncToInt(p.x * d), TruncToInt(p.y * d)}; }
RECT MultiplyRect(const RECT& r, std::int32_t n) {
  return {Low32(i64{r.left} * n), Low32(i64{r.top} * n), Low32(i64{r.right} * n),
          Low32(i64{r.bottom} * n)};
}
RECT DivideRect(const RECT& r, std::int32_t n) {
  if (n == 0) return r;
  return {Low32(i64{r.left} / n), Low32(i64{r.top} / n), Low32(i64{r.right} / n),
          Low32(i64{r.bottom} / n)};
}

void DivideRect(RECT* out, const RECT& r, std::int32_t n) {
  if (out) *out = DivideRect(r, n);
}
void DividePoint(POINT* out, POINT p, std::int32_t n) {
  if (out) *out = DividePoint(p, n);
}

void OffsetPoints(std::int32_t dx, std::int32_t dy, POINT* points, int count) {
  for (int i = 0; i < count; ++i) points[i] = AddPoints(points[i], POINT{dx, dy});
}

void ScalePoints(std::int32_t num, std::int32_t den, POINT* points, int count) {
  if (den == 0) return;
  for (int i = 0; i < count; ++i) {
    points[i].x = Low32(i64{points[i].x} * num / den);
    points[i].y = Low32(i64{points[i].y} * num / den);
  }
}

void MapPoints(std::int32_t ox, std::int32_t oy, std::int32_t nx, std::int32_t dx, std::int32_t ny,
               std::int32_t dy, POINT* points, int count) {
  for (int i = 0; i < count; ++i) {
    // dx and dy are denominators here, not offsets. Quotients truncate toward the origin, so both
    // sides behave alike: with ox 100, nx 3 and dx 2, x 105 becomes 107 and x 95 becomes 93.
    if (dx != 0) points[i].x = Low32(ox + (i64{points[i].x} - ox) * nx / dx);
    if (dy != 0) points[i].y = Low32(oy + (i64{points[i].y} - oy) * ny / dy);
  }
}

void SetIdentityMatrix(WorldXFORM& m) { m = WorldXFORM{1, 0, 0, 1, 0, 0}; }

void AppendMatrix(WorldXFORM& m, const WorldXFORM& n) { m = CombineTransforms(m, n); }

void RotatePoints(std::int32_t cx, std::int32_t cy, double angle, double lean, POINT* points,
                  int count) {
  if (angle == 0.0 && lean == 0.0) return;
  const std::int32_t c = ToFix24(std::cos(angle));
  const std::int32_t s = ToFix24(std::sin(angle));
  const std::int32_t turn[4] = {c, s, -s, c};
  const std::int32_t leanM[4] = {kFixOne24, lean == 0.0 ? 0 : ToFix24(std::tan(lean)), 0,
                                 kFixOne24};
  std::int32_t p[4];
  MulFixMatrix(p, turn, leanM);
  TransformVectorsFixed(points, p, cx, cy, count);
}

void UnrotatePoints(std::int32_t cx, std::int32_t cy, double angle, double lean, POINT* points,
                    int count) {
  if (angle == 0.0 && lean == 0.0) return;
  // RotatePoints leans first and turns second through one combined matrix, so the turn is undone
  // first here. Points are rounded to whole coordinates between the two passes, so a round trip
  // may miss the starting value slightly.
  TurnAbout(cx, cy, -angle, points, count);
  if (lean != 0.0) LeanAbout(cx, cy, -lean, points, count);
}

void GetRectCorners(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
                    double angle, double lean, const POINT* centre, POINT* points,
                    PointKIND* kinds) {
  if (kinds != nullptr) {
    kinds[0] = kPointStart;
    kinds[1] = kinds[2] = kinds[3] = kPointLine;
  }
  if (points == nullptr) return;
  points[0] = {left, top};
  points[1] = {right, top};
  points[2] = {right, bottom};
  points[3] = {left, bottom};
  if (angle == 0.0 && lean == 0.0) return;
  const POINT c = centre != nullptr
                      ? *centre
                      : POINT{Low32((i64{left} + right) / 2), Low32((i64{top} + bottom) / 2)};
  RotatePoints(c.x, c.y, angle, lean, points, 4);
}

RECT WidenBox(RECT box, const POINT* points, int count) {
  for (int i = 0; i < count; ++i) {
    box.left = std::min(box.left, points[i].x);
    box.top = std::min(box.top, points[i].y);
    box.right = std::max(box.right, points[i].x);
    box.bottom = std::max(box.bottom, points[i].y);
  }
  return box;
}

RECT PointsBoundingRect(const POINT* points, int count) {
  // The seed is inside out, so an empty list answers left 32000 and right -32000. Coordinates
  // within -32000..32000 give a tight box; PointsExtent seeds from the first point instead.
  return WidenBox(RECT{32000, 32000, -32000, -32000}, points, count);
}

int PointInEllipse(POINT p, std::int32_t left, std::int32_t top, std::int32_t right,
                   std::int32_t bottom) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  if (left == right || top == bottom) return 0;
  if (p.x < left || p.x > right || p.y < top || p.y > bottom) return 0;
  const i64 w = i64{right} - left;
  const i64 h = i64{bottom} - top;
  const i64 cx = (i64{left} + right) / 2;
  const i64 cy = (i64{top} + bottom) / 2;
  i64 u, v, r;
  // The shorter axis is stretched to the longer so that a circle test suffices. In a box of 100 by
  // 50, (50, 10) gives u 0, v -30 and r 50, and 900 < 2500 is a hit. A point on the rim is not.
  if (h > w) {
    u = FixMulDiv(Low32(p.x - cx), Low32(h), Low32(w));
    v = p.y - cy;
    r = h / 2;
  } else {
    u = p.x - cx;
    v = FixMulDiv(Low32(p.y - cy), Low32(w), Low32(h));
    r = w / 2;
  }
  // Boxes from title files may span the whole 32-bit range: square wide.
  using i128 = __int128;
  return i128{u} * u + i128{v} * v < i128{r} * r ? 1 : 0;
}

int PointInEllipseRect(POINT p, const RECT& box) {
  return PointInEllipse(p, box.left, box.top, box.right, box.bottom);
}

namespace {
// Only the four corners are tried, so a rectangle that surrounds the shape, or crosses it with an
// edge alone, answers 0.
template <typename Test>
int AnyCorner(const RECT& rect, Test test) {
  const POINT corners[4] = {
      {rect.left, rect.top}, {rect.right, rect.top}, {rect.left, rect.bottom}, {rect.right, rect.bottom}};
  for (const POINT& c : corners)
    if (test(c)) return 1;
  return 0;
}
}  // namespace

int RectCornerInEllipse(const RECT& rect, std::int32_t left, std::int32_t top, std::int32_t right,
                        std::int32_t bottom) {
  return AnyCorner(rect, [&](POINT c) { return PointInEllipse(c, left, top, right, bottom) != 0; });
}

int RectCornerInEllipseRect(const RECT& rect, const RECT& box) {
  return RectCornerInEllipse(rect, box.left, box.top, box.right, box.bottom);
}

int PointInSector(POINT p, std::int32_t left, std::int32_t top, std::int32_t right,
                  std::int32_t bottom, double start, double end) {
  const i64 w = i64{right} - left;
  const i64 h = i64{bottom} - top;
  if (w == 0 || h == 0) return 0;
  if (!std::isfinite(start) || !std::isfinite(end)) return 0;
  const i64 cx = (i64{left} + right) / 2;
  const i64 cy = (i64{top} + bottom) / 2;
  // Both axes are mapped to -100..100: 100 units right of the centre of a 400 wide box gives u 50.
  // Swapped sides are not reordered; they mirror the mapping.
  const i64 u = (p.x - cx) * 200 / w;
  const i64 v = (p.y - cy) * 200 / h;
  if (u > 100 || u < -100 || v > 100 || v < -100) return 0;
  // The range test above keeps these squares small. The limit 9999 leaves out the rim at 100 *
  // 100.
  if (u * u + v * v > 9999) return 0;
  return AngleInside(u, v, start, end) ? 1 : 0;
}

int PointInSectorRect(POINT p, const RECT& box, double start, double end) {
  return PointInSector(p, box.left, box.top, box.right, box.bottom, start, end);
}

int RectCornerInSector(const RECT& rect, std::int32_t left, std::int32_t top, std::int32_t right,
                       std::int32_t bottom, double start, double end) {
  return AnyCorner(rect,
                   [&](POINT c) { return PointInSector(c, left, top, right, bottom, start, end) != 0; });
}

int RectCornerInSectorRect(const RECT& rect, const RECT& box, double start, double end) {
  return RectCornerInSector(rect, box.left, box.top, box.right, box.bottom, start, end);
}

int RectTouchesArc(const RECT& rect, std::int32_t left, std::int32_t top, std::int32_t right,
                   std::int32_t bottom, double start, double end, std::int32_t width) {
  const i64 w = i64{right} - left;
  const i64 h = i64{bottom} - top;
  if (w == 0 || h == 0) return 0;
  if (!std::isfinite(start) || !std::isfinite(end)) return 0;
  const i64 aw = w < 0 ? -w : w;
  const i64 ah = h < 0 ? -h : h;
  // Both axes are scaled to the longer side d, and the stroke width by the factor of the shorter
  // one. A box of 200 by 100 with width 10 gives d 200 and band 20, so the squared limits are 180
  // * 180 / 4 = 8100 and 220 * 220 / 4 = 12100.
  const i64 d = std::max(aw, ah);
  const i64 band = i64{width} * d / std::min(aw, ah);
  const i64 cx = (i64{left} + right) / 2;
  const i64 cy = (i64{top} + bottom) / 2;
  // The squared band limits are integer quotients; doubles hold the
  // products for boxes of any size.
  const double inner = std::floor(static_cast<double>(d - band) * static_cast<double>(d - band) / 4.0);
  const double outer = std::floor(static_cast<double>(d + band) * static_cast<double>(d + band) / 4.0);
  const POINT corners[4] = {
      {rect.left, rect.top}, {rect.right, rect.top}, {rect.left, rect.bottom}, {rect.right, rect.bottom}};
  bool beyondInner = false;
  bool withinOuter = false;
  for (const POINT& c : corners) {
    const i64 x = static_cast<i64>(static_cast<__int128>(d) * (c.x - cx) / w);
    const i64 y = static_cast<i64>(static_cast<__int128>(d) * (c.y - cy) / h);
    // One corner outside the angle range ends the test with 0. The two radius conditions may be
    // met by different corners, so a rectangle straddling the whole band still counts.
    if (!AngleInside(x, y, start, end)) return 0;
    const double r2 = static_cast<double>(x) * x + static_cast<double>(y) * y;
    if (r2 >= inner) beyondInner = true;
    if (r2 <= outer) withinOuter = true;
  }
  return beyondInner && withinOuter ? 1 : 0;
}

int RectTouchesArcRect(const RECT& rect, const RECT& box, double start, double end,
                       std::int32_t width) {
  return RectTouchesArc(rect, box.left, box.top, box.right, box.bottom, start, end, width);
}

int PointInPolygon(const POINT* points, int count, std::int32_t x, std::int32_t y) {
  int crossings = 0;
  for (int i = 0; i < count; ++i) {
    const POINT& a = points[i];
    const POINT& b = points[i + 1 < count ? i + 1 : 0];
    if (a.y == b.y) continue;
    const std::int32_t ymin = std::min(a.y, b.y);
    const std::int32_t ymax = std::max(a.y, b.y);
    // An edge owns its smaller y but not its larger one, so a shared vertex is not counted twice:
    // of edges from y 0 to 5 and 5 to 10, y 5 meets only the second.
    if (y == ymax || y < ymin || y > ymax) continue;
    // Two 33-bit differences: their product is taken wide.
    const __int128 xi = a.x + static_cast<__int128>(i64{b.x} - a.x) * (i64{y} - a.y) / (i64{b.y} - a.y);
    if (xi >= x) ++crossings;
  }
  return crossings & 1;
}

int BuildArcPath(POINT* points, PointKIND* kinds, std::int32_t left, std::int32_t top,
                 std::int32_t right, std::int32_t bottom, std::int32_t start, std::int32_t end) {
  if (start == end) return 0;
  i64 s = ((i64{start} % kFullTurn) + kFullTurn) % kFullTurn;
  i64 e = ((i64{end} % kFullTurn) + kFullTurn) % kFullTurn;
  // The remainders above are non-negative, so -900000 becomes 2700000. Putting e past s makes the
  // arc run counter-clockwise, and 0 to 3600000, which both reduce to 0, becomes a full turn.
  if (e <= s) e += kFullTurn;

  // i is the first eighth at or after s, m the last at or before e. From 300000 to 1000000, i is 1
  // and m is 2: a curved lead-in of 150000, one table piece and a straight tail of 100000, 8
  // points in all.
  const i64 i = (s + kEighthTurn - 1) / kEighthTurn;
  const i64 u = i * kEighthTurn;
  const i64 m = e / kEighthTurn;
  auto table = [](i64 k) { return kArcPoints[k % 8]; };
  auto control = [](i64 k) { return kArcControls[k % 8]; };
  constexpr i64 kStraight = 112500;  // pieces under 11.25 degrees stay straight

  ArcSink out{points, kinds};
  // Both ends lie inside one eighth, as with 100000 to 200000 (i 1, m 0), so a single curve covers
  // the arc however short it is.
  if (m < i) {
    out.Put(ArcOn(s), kPointStart);
    out.Put(ArcControl(s, e), kPointCurve);
    out.Put(ArcOn(e), kPointCurve);
  } else {
    if (s < u) {
      out.Put(ArcOn(s), kPointStart);
      if (u - s < kStraight) {
        out.Put(table(i), kPointLine);
      } else {
        out.Put(ArcControl(s, u), kPointCurve);
        out.Put(table(i), kPointCurve);
      }
    }
    for (i64 k = i; k < m; ++k) {
      // Repeating the point where the previous piece ended, as a line point, keeps the quadratic
      // runs apart. When s is itself an eighth this is the first point put, and its kind is
      // corrected at the end.
      out.Put(table(k), kPointLine);
      out.Put(control(k), kPointCurve);
      out.Put(table(k + 1), kPointCurve);
    }
    if (m * kEighthTurn < e) {
      const i64 r = e % kEighthTurn;
      out.Put(table(m), kPointLine);
      if (r < kStraight) {
        out.Put(ArcOn(e), kPointLine);
      } else {
        const std::int32_t radius =
            TruncToInt(1000.0 / std::cos(TenThousandthsToRadians(r / 2)));
        out.Put(TurnedRadius(radius, (m * kEighthTurn + e) / 2), kPointCurve);
        out.Put(ArcOn(e), kPointCurve);
      }
    }
  }

  if (points != nullptr) {
    const i64 w = i64{right} - left;
    const i64 h = i64{bottom} - top;
    const i64 cx = (i64{left} + right) / 2;
    const i64 cy = (i64{top} + bottom) / 2;
    for (int k = 0; k < out.count; ++k) {
      // The points so far lie on the radius 1000 circle, so a full side corresponds to 2000: with
      // w 200 and cx 100, x 1000 lands on 200. Swapped sides make w or h negative and mirror the
      // arc.
      points[k].x = Low32(points[k].x * w / 2000 + cx);
      points[k].y = Low32(points[k].y * h / 2000 + cy);
    }
  }
  if (kinds != nullptr && out.count > 0) kinds[0] = kPointStart;
  return out.count;
}

int BuildRoundRectPath(POINT* points, PointKIND* kinds, std::int32_t left, std::int32_t top,
                       std::int32_t right, std::int32_t bottom, std::int32_t radius) {
  if (left == right || top == bottom) return 0;
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  // The radius is held to half the shorter side: a 100 by 60 box with radius 50 uses 30. A
  // negative radius survives the minimum and selects the whole ellipse below.
  const i64 g = std::min({(i64{right} - left) / 2, (i64{bottom} - top) / 2, i64{radius}});
  if (g == 0) {
    GetRectCorners(left, top, right, bottom, 0.0, 0.0, nullptr, points, kinds);
    return 4;
  }
  if (g < 0) return BuildArcPath(points, kinds, left, top, right, bottom, 0, kFullTurn);

  ArcSink out{points, kinds};
  const POINT join{right, Low32(i64{top} + g)};
  out.Put(join, kPointStart);
  // The corner boxes lie inside the box (2g is at most either side), so
  // they are worked out wide and always fit back into 32 bits.
  const std::int32_t r2 = Low32(right - 2 * g);
  const std::int32_t l2 = Low32(left + 2 * g);
  const std::int32_t t2 = Low32(top + 2 * g);
  const std::int32_t b2 = Low32(bottom - 2 * g);
  // The order must match the angles q * 900000, counter-clockwise from the right: top right, top
  // left, bottom left, bottom right.
  const std::int32_t boxes[4][4] = {
      {r2, top, right, t2},
      {left, top, l2, t2},
      {left, b2, l2, bottom},
      {r2, b2, right, bottom},
  };
  for (int q = 0; q < 4; ++q) {
    POINT* p = points != nullptr ? points + out.count : nullptr;
    PointKIND* k = kinds != nullptr ? kinds + out.count : nullptr;
    const int n = BuildArcPath(p, k, boxes[q][0], boxes[q][1], boxes[q][2], boxes[q][3],
                               q * 900000, (q + 1) * 900000);
    // BuildArcPath marks its first point as a figure start. Making it a line point draws the
    // straight side from the previous corner and keeps everything in one figure.
    if (k != nullptr && n > 0) k[0] = kPointLine;
    out.count += n;
  }
  // Returning to join closes the outline. Four quarters of 6 points plus join twice make the 26 of
  // kRoundRectPoints.
  out.Put(join, kPointLine);
  return out.count;
}

void PointsBoundingRect(RECT* out, const POINT* points, int count) {
  if (out) *out = PointsBoundingRect(points, count);
}
