/*
 * Draws, hit-tests and adjusts six round parts: a ring, a sun, a crescent, a block arc, a
 * prohibition sign and a heart. Their outlines are made of ellipses and arcs derived from the box
 * and the parameters, and the hit tests work on the ellipses, sectors and polygons behind them
 * instead of on the built points. Where a shape needs derived geometry, one helper (BuildSun,
 * InnerArc, Band, HalfAngle, Lobes) feeds both the outline and the hit test, so a change there
 * moves both together. Where a part has an adjust handle, it sits at centre or edge minus
 * parameter, which is why AdjustParams subtracts the drag.
 */
#include "shapes/parts/RoundParts.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace parts;

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDegree = kPi / 180.0;

// Sides and half sizes keep their sign, so a flipped box has a negative W or H, and the code below
// relies on that. Halves truncate: for l = 0 and r = 101, a and cx are both 50.
struct BOX {
  i64 l, t, r, b, W, H, cx, cy, a, h;
  explicit BOX(const RECT& box)
      : l(box.left), t(box.top), r(box.right), b(box.bottom), W(r - l), H(b - t),
        cx((l + r) / 2), cy((t + b) / 2), a(W / 2), h(H / 2) {}
};

// Moves all four sides inward by the full size of by: (0, 0, 100, 60) with a 4 x 6 rect gives (4,
// 6, 96, 54). A corner test against the result therefore asks the rect to reach deeper inside by
// its own size.
RECT Shrunk(i64 l, i64 t, i64 r, i64 b, const RECT& by) {
  const i64 w = i64{by.right} - by.left, h = i64{by.bottom} - by.top;
  return {Wrap(l + w), Wrap(t + h), Wrap(r - w), Wrap(b - h)};
}

}  // namespace

// ---- DrawPART_0, ring ------------------------------------------------------

const PropertyRow DrawPART_0::PropertyTable[] = {QZ_PART_ROW("_RoundW", 0),
                                                 QZ_PART_ROW("_RoundH", 1), QZ_END_ROWS};
QZ_PART_LOOKUP(DrawPART_0, ShapeRECT)

int DrawPART_0::BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const {
  const BOX q(box);
  AppendEllipse(o.out, q.l, q.t, q.r - 1, q.b - 1);
  // The second ellipse is the hole, which stays open under the frame's default even-odd fill. With
  // cx = 50 and p[0] = 20 it runs from 30 to 69, the right and bottom edges being one unit short
  // as on the outer ellipse.
  AppendEllipse(o.out, q.cx - p[0], q.cy - p[1], q.cx + p[0] - 1, q.cy + p[1] - 1);
  return o.Count();
}

bool DrawPART_0::TouchesRect(const RECT& rect) {
  const BOX q(GetRect());
  if (!RectCornerInEllipseRect(rect, GetRect())) return false;
  // The hole is shrunk by the rect, so a rect that straddles the inner rim still counts as
  // touching the ring.
  const RECT hole = Shrunk(q.cx - Param[0], q.cy - Param[1], q.cx + Param[0], q.cy + Param[1], rect);
  return !RectCornerInEllipseRect(rect, hole);
}

POINT DrawPART_0::AdjustHandle(int, const RECT& box, const std::int32_t* p) const {
  const BOX q(box);
  return {Wrap(q.cx - p[0]), Wrap(q.cy - p[1])};
}

void DrawPART_0::AdjustParams(int, std::int32_t dx, std::int32_t dy, const RECT& box,
                              std::int32_t* p, int clamp) const {
  const BOX q(box);
  // The handle is the upper left corner of the hole's box, so dragging it left by 5 (dx = -5)
  // widens p[0] from 20 to 25.
  const i64 w = i64{p[0]} - dx, h = i64{p[1]} - dy;
  // In a 100 x 60 box the half width stays within 0 to 50, while the half height may run from -30
  // to 30, so the handle can cross the horizontal centre line but not the vertical one.
  p[0] = clamp ? Between(w, 0, q.W / 2, q.W) : Wrap(w);
  p[1] = clamp ? Between(h, -(q.H / 2), q.H / 2, q.H) : Wrap(h);
}

// ---- DrawPART_1, sun -------------------------------------------------------

namespace {

// Room the core ellipse needs after the rays.
constexpr int kSunCoreRoom = kRoundRectPoints;

// Also guards the fixed array in SUN, which BuildSun fills without a further check. 341 rays would
// take 1023 of the 1024 points, so a core room of 2 or more keeps n at 340 or below.
bool SunFits(std::int32_t n) { return n >= 1 && i64{n} * 3 + kSunCoreRoom <= kOutlineCapacity; }

// The height counterpart of the inner radius.
i64 SunInnerHeight(i64 inner, i64 W, i64 H) { return W == 0 ? H / 6 : inner * H / W; }

// Three points in a row make one ray: base, tip, base. Only the first 3 * n points are set.
struct SUN {
  POINT rays[3 * 340];
  int n = 0;
  RECT core{};
};

// The rays and the core box of a sun with n rays and inner radius inner.
bool BuildSun(const RECT& box, std::int32_t n, std::int32_t inner, SUN& sun) {
  if (!SunFits(n)) return false;
  const BOX q(box);
  // The inner radius is given along the width; in a 100 x 60 box a radius of 20 becomes 12
  // vertically, which keeps the box's proportions.
  const i64 g = SunInnerHeight(inner, q.W, q.H);
  // The turn is cut into three steps per ray. Five rays give steps of 24 degrees: bases 24 degrees
  // either side of the tip and a gap of 24 degrees before the next ray.
  const float s = static_cast<float>(2.0 * kPi / (3.0 * n));
  // With an odd count the first tip points to the top of the box, with an even count to its left
  // side.
  const double phase = (n % 2) ? kPi / 2 : 0.0;
  auto at = [&](i64 k, double rx, double ry) {
    const double angle = static_cast<double>(k) * s + phase;
    return POINT{Trunc(static_cast<double>(q.cx) - std::cos(angle) * rx),
                 Trunc(static_cast<double>(q.cy) - std::sin(angle) * ry)};
  };
  sun.n = n;
  for (i64 i = 0; i < n; ++i) {
    sun.rays[3 * i] = at(3 * i - 1, static_cast<double>(inner), static_cast<double>(g));
    sun.rays[3 * i + 1] = at(3 * i, static_cast<double>(q.a), static_cast<double>(q.h));
    sun.rays[3 * i + 2] = at(3 * i + 1, static_cast<double>(inner), static_cast<double>(g));
  }
  // Half sizes 6 N r^2 / ((3N - 2) W): wide products, as the radius may be
  // any stored value.
  const __int128 d = 3 * i64{n} - 2;
  // For n = 5, inner = 30 and W = 100 this is 27000 / 1300, so hw is 20. A box side of 0 gives a
  // half size of 0 instead of a division by zero.
  const __int128 hw = q.W == 0 || d == 0 ? 0 : __int128{6} * n * inner * inner / (d * q.W);
  const __int128 hh = q.H == 0 || d == 0 ? 0 : __int128{6} * n * g * g / (d * q.H);
  sun.core = {Wrap(static_cast<i64>(q.cx - hw)), Wrap(static_cast<i64>(q.cy - hh)),
              Wrap(static_cast<i64>(q.cx + hw - 1)), Wrap(static_cast<i64>(q.cy + hh - 1))};
  return true;
}

}  // namespace

const PropertyRow DrawPART_1::PropertyTable[] = {
    {"PointCounts", 20528, PT_INT, &PartParam<0>, 0}, QZ_PART_ROW("_RoundW", 1), QZ_END_ROWS};
QZ_PART_LOOKUP(DrawPART_1, ShapeRECT)

DrawPART_1::DrawPART_1() { Param[0] = 5; }
DrawPART_1::DrawPART_1(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom)
    : PropertyCLASS(left, top, right, bottom) {
  Param[0] = 5;
}

// Keeps the radius between W / 3n and about W(n - 1) / 2n: for a width of 100 and five rays, from
// 6 to 40. When the bounds cross, as for one ray, low wins. For a width below 1 the bounds are
// negative or zero and swap their roles. A count below 1 returns the value as it came, since n is
// a divisor.
std::int32_t DrawPART_1::ClampInnerRadius(std::int32_t value, std::int32_t n, std::int32_t width) {
  if (n < 1) return value;
  const i64 W = width;
  const i64 low = W / (3 * i64{n});
  const i64 high = W * (n - 1) / 2 / n;
  if (W >= 1) return Wrap(std::max(low, std::min(high, i64{value})));
  return Wrap(std::min(low, std::max(high, i64{value})));
}

void DrawPART_1::GetGeometry(GeometryRECORD& record) {
  ShapeRECT::GetGeometry(record);
  record.PointCount = Param[0];
}

void DrawPART_1::SetGeometry(const GeometryRECORD& record) {
  // The ray count travels in the record's PointCount and is limited on the way in: 100 becomes 60
  // and 0 becomes 3.
  Param[0] = std::clamp(record.PointCount, 3, 60);
  PartSHAPE::SetGeometry(record);
}

void DrawPART_1::Draw(DeviceCONTEXT* device, int maskPass, int extra) {
  // The clamped radius is written back, so drawing can change the stored parameter. The hit test
  // and the ghosts do not clamp and use Param[1] as it stands.
  Param[1] = ClampInnerRadius(Param[1], Param[0], Wrap(i64{_Right} - _Left));
  PartSHAPE::Draw(device, maskPass, extra);
}

int DrawPART_1::BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const {
  SUN sun;
  if (!BuildSun(box, p[0], p[1], sun)) return 0;
  // A new figure starts at every third point, which makes each ray a separate triangle; the core
  // is appended after them as its own ellipse.
  for (int i = 0; i < 3 * sun.n; ++i)
    o.out.Append(sun.rays[i].x, sun.rays[i].y, i % 3 == 0 ? kPointStart : kPointLine);
  AppendEllipse(o.out, sun.core.left, sun.core.top, sun.core.right, sun.core.bottom);
  return o.Count();
}

bool DrawPART_1::TouchesRect(const RECT& rect) {
  SUN sun;
  if (!BuildSun(GetRect(), Param[0], Param[1], sun)) return false;
  for (int i = 0; i < sun.n; ++i)
    if (RectCornerInPolygon(rect, sun.rays + 3 * i, 3)) return true;
  // The + 1 takes back the unit that BuildSun left off the right and bottom edges.
  const RECT core = Shrunk(sun.core.left, sun.core.top, i64{sun.core.right} + 1,
                           i64{sun.core.bottom} + 1, rect);
  return RectCornerInEllipseRect(rect, core);
}

POINT DrawPART_1::AdjustHandle(int, const RECT& box, const std::int32_t* p) const {
  const BOX q(box);
  return {Wrap(q.cx - p[1]), Wrap(q.cy)};
}

void DrawPART_1::AdjustParams(int, std::int32_t dx, std::int32_t, const RECT& box, std::int32_t* p,
                              int clamp) const {
  // The vertical move is ignored, as the handle lies on the horizontal centre line.
  const std::int32_t v = Wrap(i64{p[1]} - dx);
  p[1] = clamp ? ClampInnerRadius(v, p[0], Wrap(i64{box.right} - box.left)) : v;
}

// ---- DrawPART_2, crescent moon --------------------------------------------

const PropertyRow DrawPART_2::PropertyTable[] = {QZ_PART_ROW("_RoundW", 0), QZ_END_ROWS};
QZ_PART_LOOKUP(DrawPART_2, ShapeRECT)

bool DrawPART_2::InnerArc(const RECT& box, std::int32_t d, RECT& inner, double& halfAngle) {
  const BOX q(box);
  // The bite is an ellipse whose left end lies d inside the right edge and whose half width is u.
  // It has to pass through the box's two right-hand corners. For a 100 x 100 box and d = 50, u is
  // 150, v is 111.8 and the half height is 67.
  const i64 u = 2 * q.W - d;
  const double radicand = 2.0 * d * static_cast<double>(u) - std::pow(static_cast<double>(d), 2.0);
  // A bite beyond what the box allows has no ellipse through the corners.
  if (!(radicand >= 0)) return false;
  const double v = std::sqrt(radicand);
  i64 half;
  // With d = 0, v is 0 and cannot divide. A half height of 100 times u makes the arc almost
  // straight, so the shape becomes a half ellipse with a nearly flat right side.
  if (Trunc(v) != 0)
    half = Trunc(std::fabs(static_cast<double>(q.h) * static_cast<double>(u)) / v);
  else
    half = (u < 0 ? -u : u) * 100;
  if (q.H < 1) half = -half;
  inner = {Wrap(q.r - d), Wrap(q.cy - half), Wrap(q.r - d + 2 * u), Wrap(q.cy + half)};
  // When d equals the width, the bite coincides with the outer ellipse and its arc is a full half
  // turn.
  if (2 * i64{d} == 2 * q.W) {
    halfAngle = 90.0;
  } else {
    // The quotient is a real one: as an integer quotient it would be 0 for
    // every ordinary box and the bite would vanish.
    double c = half == 0 ? 1.0 : static_cast<double>(q.H / 2) / static_cast<double>(half);
    // asin gives NaN outside -1 to 1. In the example above c is 50 / 67, which makes the half
    // angle about 48 degrees.
    c = std::clamp(c, -1.0, 1.0);
    halfAngle = static_cast<double>(static_cast<float>(std::asin(c)) / static_cast<float>(kDegree));
  }
  return true;
}

int DrawPART_2::BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const {
  RECT inner;
  double half;
  if (!InnerArc(box, p[0], inner, half)) return 0;
  const BOX q(box);
  // The outer ellipse is twice as wide as the box, so its left half fills the box. The inner arc
  // is centred on 180 degrees and runs backwards from bottom to top, which makes both arcs one
  // closed figure.
  AppendArc(o.out, q.l, q.t, q.r + q.W, q.b, Deg(90), Deg(270), false, false);
  AppendArc(o.out, inner.left, inner.top, inner.right, inner.bottom, Deg(180 - half),
            Deg(180 + half), true, true);
  return o.Count();
}

bool DrawPART_2::TouchesRect(const RECT& rect) {
  RECT inner;
  double half;
  if (!InnerArc(GetRect(), Param[0], inner, half)) return false;
  const BOX q(GetRect());
  // The outer ellipse reaches one width past the right edge, so the box test has to cut off that
  // half.
  if (!RectCornerInQuad(rect, GetRect())) return false;
  if (!RectCornerInEllipseRect(rect, Shrunk(q.l, q.t, q.r + q.W, q.b, rect))) return false;
  return !RectCornerInEllipseRect(rect, Shrunk(inner.left, inner.top, inner.right, inner.bottom, rect));
}

POINT DrawPART_2::AdjustHandle(int, const RECT& box, const std::int32_t* p) const {
  const BOX q(box);
  return {Wrap(q.r - p[0]), Wrap(q.cy)};
}

void DrawPART_2::AdjustParams(int, std::int32_t dx, std::int32_t, const RECT& box, std::int32_t* p,
                              int clamp) const {
  const BOX q(box);
  const i64 v = i64{p[0]} - dx;
  // A bite of 0 leaves the half ellipse; one of the full width leaves nothing between the arcs.
  p[0] = clamp ? Between(v, 0, q.W, q.W) : Wrap(v);
}

void DrawPART_2::ScaleParams(const RECT& oldBox, const RECT& newBox, std::int32_t, std::int32_t,
                             std::int32_t, std::int32_t, std::int32_t* p) const {
  // The group factors are ignored and the bite is rescaled from the two boxes, as on a resize.
  // InnerArc relates the bite to the box width and refuses one that is too large for it.
  RescaleParams(oldBox, newBox, p);
}

// ---- DrawPART_3, block arc -------------------------------------------------

const PropertyRow DrawPART_3::PropertyTable[] = {QZ_PART_ROW("_RoundW", 0),
                                                 QZ_PART_ROW("_RoundH", 1), QZ_END_ROWS};
QZ_PART_LOOKUP(DrawPART_3, ShapeRECT)

DrawPART_3::ARC DrawPART_3::Band(const RECT& box, std::int32_t d, std::int32_t e) {
  const BOX q(box);
  const double a = static_cast<double>(q.a), h = static_cast<double>(q.h);
  i64 T = 0;
  if (q.a != 0) {
    // T is the half height of the ellipse that has the box's proportions and passes through the
    // offset (d, e); U below is its half width. For a 200 x 100 box with d = 40 and e = 15, T is
    // 25 and U is 50, and (40/50)² + (15/25)² is 1.
    const double t = std::sqrt(static_cast<double>(e) * e * a * a + static_cast<double>(d) * d * h * h) /
                     std::fabs(a);
    T = Trunc(q.h < 0 ? -t : t);
  }
  i64 U = 0;
  if (q.h != 0 && d != 0) {
    const i64 u = Trunc(std::fabs(a * static_cast<double>(T) / h));
    U = q.a < 0 ? -u : u;
  }
  ARC arc;
  arc.inner = {Wrap(q.cx - U), Wrap(q.cy - T), Wrap(q.cx + U), Wrap(q.cy + T)};
  // Scaling d by h / a turns the slope of the handle into the angle on a circle that the arcs use.
  // In the same example v is 20 and w is atan(15 / 20), about 36.9 degrees, so the band runs over
  // the top from 36.9 to 143.1.
  const i64 v = q.a == 0 ? 0 : i64{d} * q.h / q.a;
  const double w = v != 0 ? std::atan(static_cast<double>(e) / static_cast<double>(v)) / kDegree : 90.0;
  // With d on the other side of the centre, w changes sign: for d = -40 it is -36.9, and the band
  // runs through the bottom from 143.1 to 396.9.
  if (static_cast<double>(U) * d < 0) {
    arc.start = w + 180;
    arc.end = 360 - w;
  } else {
    arc.start = w;
    arc.end = 180 - w;
  }
  return arc;
}

int DrawPART_3::BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const {
  const BOX q(box);
  const ARC arc = Band(box, p[0], p[1]);
  // Both arcs use the same angles, and the inner one is reversed and joined, so the outline goes
  // out along one and back along the other.
  const int outer = AppendArc(o.out, q.l, q.t, q.r, q.b, Deg(arc.start), Deg(arc.end), false, false);
  const int inner = AppendArc(o.out, arc.inner.left, arc.inner.top, arc.inner.right,
                              arc.inner.bottom, Deg(arc.start), Deg(arc.end), true, true);
  if (outer == 0 && inner == 0) {
    // Both arcs empty: the segment along the inner box's left edge from the
    // box's edge to the inner box's edge and back.
    const std::int32_t x = arc.inner.left;
    // When H and p[1] have the same sign, or either is 0, the segment hangs from the top edge,
    // otherwise from the bottom edge.
    const bool top = q.H * p[1] >= 0;
    const std::int32_t from = Wrap(top ? q.t : q.b);
    const std::int32_t to = top ? arc.inner.top : arc.inner.bottom;
    o.out.Append(x, from, kPointStart);
    o.out.Append(x, to, kPointLine);
    o.out.Append(x, to, kPointLine);
    o.out.Append(x, from, kPointLine);
  }
  return o.Count();
}

bool DrawPART_3::TouchesRect(const RECT& rect) {
  const ARC arc = Band(GetRect(), Param[0], Param[1]);
  const double s = arc.start * kDegree, e = arc.end * kDegree;
  // A hit lies in the sector of the box but not in the same sector of the inner ellipse.
  return RectCornerInSectorRect(rect, GetRect(), s, e) &&
         !RectCornerInSectorRect(rect, arc.inner, s, e);
}

// Gives the limits for the offset along its own slope. In a 200 x 100 box the offset (80, 80) has
// a slope of 45 degrees, so the limits are 70 and 35. They take the signs of the box sides, as
// Between expects.
POINT DrawPART_3::EllipseOffsetAtSlope(const RECT& box, std::int32_t d, std::int32_t e) {
  const BOX q(box);
  const double slope = d == 0 ? kPi / 2 : std::atan(static_cast<double>(e) / d);
  const i64 ox = Trunc(std::fabs(static_cast<double>(q.a) * std::cos(slope)));
  const i64 oy = Trunc(std::fabs(static_cast<double>(q.h) * std::sin(slope)));
  return {Wrap(q.W < 0 ? -ox : ox), Wrap(q.H < 0 ? -oy : oy)};
}

POINT DrawPART_3::AdjustHandle(int, const RECT& box, const std::int32_t* p) const {
  const BOX q(box);
  return {Wrap(q.cx - p[0]), Wrap(q.cy - p[1])};
}

void DrawPART_3::AdjustParams(int, std::int32_t dx, std::int32_t dy, const RECT& box,
                              std::int32_t* p, int clamp) const {
  const BOX q(box);
  // Both parameters move before the limits are taken, because the limits depend on the new slope.
  // The two are then clamped separately, which may change that slope.
  p[0] = Wrap(i64{p[0]} - dx);
  p[1] = Wrap(i64{p[1]} - dy);
  if (!clamp) return;
  const POINT off = EllipseOffsetAtSlope(box, p[0], p[1]);
  p[0] = Between(p[0], -i64{off.x}, off.x, q.W);
  p[1] = Between(p[1], -i64{off.y}, off.y, q.H);
}

// ---- DrawPART_4, prohibition sign -----------------------------------------

const PropertyRow DrawPART_4::PropertyTable[] = {QZ_PART_ROW("_RoundW", 0), QZ_END_ROWS};
QZ_PART_LOOKUP(DrawPART_4, ShapeRECT)

double DrawPART_4::HalfAngle(std::int32_t f, std::int32_t width) {
  if (width == 0) return 0.0;
  // The angle grows with the hole's half width: in a box 120 wide, f = 20 gives 0 degrees, f = 40
  // about 73 and f = 60 the full 90. Those ends are the limits W / 6 and W / 2 in AdjustParams. A
  // negative x must not reach pow, which gives NaN for it with a fractional exponent.
  const double x = static_cast<double>(3 * i64{f} - width / 2) / width;
  return x > 0 ? 90.0 * std::pow(x, 0.3) : 0.0;
}

int DrawPART_4::BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const {
  const BOX q(box);
  const i64 f = p[0], g = q.W == 0 ? 0 : f * q.H / q.W;
  AppendEllipse(o.out, q.l, q.t, q.r, q.b);
  const double half = HalfAngle(p[0], Wrap(q.W));
  // With no half angle both holes are empty (45 and 405 degrees name the
  // same point but would make a whole turn).
  if (Deg(half) != 0) {
    // The holes are two segments of the inner ellipse, centred on 225 and 45 degrees and each
    // closed by its chord. The bar is what remains between the chords, from upper left to lower
    // right; at a half angle of 90 the chords meet and the bar has no width.
    AppendArc(o.out, q.cx - f, q.cy - g, q.cx + f, q.cy + g, Deg(225 - half), Deg(225 + half), false,
              false);
    AppendArc(o.out, q.cx - f, q.cy - g, q.cx + f, q.cy + g, Deg(405 - half), Deg(45 + half), false,
              false);
  }
  return o.Count();
}

bool DrawPART_4::TouchesRect(const RECT& rect) {
  const BOX q(GetRect());
  const i64 f = Param[0], g = q.W == 0 ? 0 : f * q.H / q.W;
  const RECT inner{Wrap(q.cx - f), Wrap(q.cy - g), Wrap(q.cx + f), Wrap(q.cy + g)};
  const double half = HalfAngle(Param[0], Wrap(q.W));
  const double a1 = (225 - half) * kDegree, a2 = (225 + half) * kDegree;
  const double b1 = (45 - half) * kDegree, b2 = (45 + half) * kDegree;
  // The sectors reach to the centre while the holes end at their chords, so this test also
  // excludes parts of the bar. The quad below adds the bar back.
  if (RectCornerInEllipseRect(rect, GetRect()) && !RectCornerInSectorRect(rect, inner, a1, a2) &&
      !RectCornerInSectorRect(rect, inner, b1, b2))
    return true;
  POINT quad[4];
  // The four arc ends in rising order, so that the quad does not cross itself. The added whole
  // turn does not move the points.
  const double angles[4] = {a1, a2, b1 + 2 * kPi, b2 + 2 * kPi};
  for (int i = 0; i < 4; ++i)
    quad[i] = {Trunc(static_cast<double>(q.cx) + std::cos(angles[i]) * static_cast<double>(f)),
               Trunc(static_cast<double>(q.cy) - std::sin(angles[i]) * static_cast<double>(g))};
  return RectCornerInPolygon(rect, quad, 4);
}

POINT DrawPART_4::AdjustHandle(int, const RECT& box, const std::int32_t* p) const {
  const BOX q(box);
  return {Wrap(q.cx - p[0]), Wrap(q.cy)};
}

void DrawPART_4::AdjustParams(int, std::int32_t dx, std::int32_t, const RECT& box, std::int32_t* p,
                              int clamp) const {
  const BOX q(box);
  const i64 v = i64{p[0]} - dx;
  p[0] = clamp ? Between(v, q.W / 6, q.W / 2, q.W) : Wrap(v);
}

// ---- DrawPART_5, heart -----------------------------------------------------

namespace {

struct HEART {
  RECT left, right;
};

HEART Lobes(const BOX& q) {
  // Each lobe reaches 4 percent of the width past the centre line, so the two overlap: for a width
  // of 100 they span 0 to 54 and 46 to 100. Both are half the box high.
  const double shift = 0.04 * static_cast<double>(q.W);
  return {{Wrap(q.l), Wrap(q.t), Trunc(static_cast<double>(q.cx) + shift), Wrap(q.t + q.H / 2)},
          {Trunc(static_cast<double>(q.cx) - shift), Wrap(q.t), Wrap(q.r), Wrap(q.t + q.H / 2)}};
}

POINT LobePoint(const RECT& lobe, double degrees) {
  const double cx = (static_cast<double>(lobe.left) + lobe.right) / 2;
  const double cy = (static_cast<double>(lobe.top) + lobe.bottom) / 2;
  const double a = degrees * kDegree;
  // The sine is subtracted because y grows downward, so 210 degrees lies at the lower left of the
  // lobe.
  return {Trunc(cx + std::cos(a) * (static_cast<double>(lobe.right) - lobe.left) / 2),
          Trunc(cy - std::sin(a) * (static_cast<double>(lobe.bottom) - lobe.top) / 2)};
}

}  // namespace

int DrawPART_5::BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t*) const {
  const BOX q(box);
  const HEART lobes = Lobes(q);
  // The path starts at the left lobe's lower side, goes over its top to the middle, over the right
  // lobe to its lower side and down to the tip; closing the figure draws the left flank.
  const int left = AppendArc(o.out, lobes.left.left, lobes.left.top, lobes.left.right,
                             lobes.left.bottom, Deg(30), Deg(210), true, false);
  const int first = o.Count();
  const int right = AppendArc(o.out, lobes.right.left, lobes.right.top, lobes.right.right,
                              lobes.right.bottom, Deg(-30), Deg(150), true, true);
  // The last point of the left arc and the first of the right one end near the centre line but not
  // on it. Both move to the centre at their mean height, so the notch is a single point. Both arcs
  // must have points, or first - 1 and first would not name these two.
  if (left > 0 && right > 0) {
    POINT& a = o.points[first - 1];
    POINT& b = o.points[first];
    const std::int32_t m = Wrap((i64{a.y} + b.y) / 2);
    a = {Wrap(q.cx), m};
    b = {Wrap(q.cx), m};
  }
  o.out.Append(Wrap(q.cx), Wrap(q.b), kPointLine);
  return o.Count();
}

bool DrawPART_5::TouchesRect(const RECT& rect) {
  const BOX q(GetRect());
  const HEART lobes = Lobes(q);
  if (RectCornerInEllipseRect(rect, lobes.left) || RectCornerInEllipseRect(rect, lobes.right))
    return true;
  // The lobes count as whole ellipses; the triangle from their lower arc ends to the tip covers
  // the body below. Its angles must match the outer arc ends in BuildPartOutline.
  const POINT tri[3] = {LobePoint(lobes.left, 210), LobePoint(lobes.right, -30),
                        {Wrap(q.cx), Wrap(q.b)}};
  return RectCornerInPolygon(rect, tri, 3);
}
