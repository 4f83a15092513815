/*
 * Builds the outlines, hit tests and bounds of callouts whose tip is kept in Param[0] and Param[1]
 * as an offset from the box centre. Each outline builder puts the box in order, works out the tip
 * and gives a plain figure when the tip falls inside it; otherwise it adds a wedge or bubbles
 * aimed at the tip. The hit tests rely on the same proportions, so both must change together.
 * Param[2] is set by the constructors; while it is set, SetGeometry and RescaleParams replace the
 * tip by the default one, and Draw clears it.
 */
#include "shapes/parts/CalloutParts.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "shapes/ShapeOutlines.h"

using namespace parts;

// Every three entries of a row are the start, control and end of one quadratic piece. The first 33
// form the closed rim, where each piece starts at the end of the one before. The other 33 are
// short separate strokes that begin at the rim's joints. Some control values lie outside 0 to
// 1000, such as 1055 and -63, yet the curves themselves stay within the box.
const int CloudOutlinePoints[2][66] = {
    {95,  112, 322, 322, 406, 518, 518, 599, 691, 691, 828, 885, 885, 993, 965, 965, 1055,
     859, 859, 834, 665, 665, 538, 387, 387, 204, 146, 146, -6,  53,  53,  -48, 95,  95,
     96,  102, 322, 342, 357, 518, 510, 508, 691, 679, 671, 885, 885, 887, 965, 968, 946,
     859, 861, 789, 665, 671, 671, 387, 369, 369, 146, 157, 169, 53,  87,  118},
    {330, 41,  121, 121, -14, 77,  77,  -45, 53,  53,  -63, 139, 139, 185, 361, 361, 613,
     693, 693, 914, 841, 841, 1102, 896, 896, 973, 810, 810, 773, 579, 579, 425, 330, 330,
     352, 355, 121, 139, 154, 77,  93,  114, 53,  71,  96,  139, 139, 164, 361, 379, 413,
     693, 585, 524, 841, 813, 794, 896, 868, 850, 810, 817, 814, 579, 604, 601}};

namespace {

constexpr double kPi = std::numbers::pi;
constexpr int kCloudPoints = 66;
constexpr int kCloudRim = 33;       // the outline's first figure: 11 curve pieces
constexpr int kCloudSamples = 99;   // 11 pieces at 9 parameters

// Edges are held in 64 bits, so that widths and products such as 13 * w do not overflow. The
// constructor does not sort them; callers pass an ordered box.
struct BOX {
  i64 L, T, R, B, w, h;
  explicit BOX(const RECT& box) : L(box.left), T(box.top), R(box.right), B(box.bottom), w(R - L), h(B - T) {}
};

// The tip from the box as stored, and the box put in order.
struct TIPPED {
  // Swapping left and right leaves the midpoint unchanged, so a reversed box gives the same tip;
  // the offset itself is not mirrored.
  POINT tip;
  BOX b;
  TIPPED(const RECT& box, const std::int32_t* p)
      : tip{Wrap((i64{box.left} + box.right) / 2 + p[0]), Wrap((i64{box.top} + box.bottom) / 2 + p[1])},
        b(Ordered(box)) {}
};

// The side a wedge leaves from, in the order of the rectangle's table.
enum WEDGE { kTopLeft, kLeftUpper, kBottomLeft, kLeftLower, kBottomRight, kRightLower, kTopRight, kRightUpper };

// Compares the tip's slope with that of the box diagonal: a steeper tip leaves through the top or
// bottom, a flatter one through the left or right, and the signs of DX and DY pick the half of
// that edge. A box 1600 by 800 has k = 0.5, so an offset of (-1000, -600) with t = 0.6 gives
// kTopLeft, and (-1000, -400) with t = 0.4 gives kLeftUpper.
WEDGE WedgeSide(const BOX& b, std::int32_t DX, std::int32_t DY) {
  const double k = b.w == 0 ? 0.0 : static_cast<double>(b.h) / static_cast<double>(b.w);
  const double t = DX == 0 ? 0.0 : static_cast<double>(DY) / DX;
  if (DX < 0) {
    if (DY < 0) return t >= k ? kTopLeft : kLeftUpper;
    return t < -k ? kBottomLeft : kLeftLower;
  }
  if (DY >= 0) return t >= k ? kBottomRight : kRightLower;
  return t < -k ? kTopRight : kRightUpper;
}

bool TipInBox(const BOX& b, POINT tip) {
  const POINT quad[4] = {{Wrap(b.L), Wrap(b.T)}, {Wrap(b.R), Wrap(b.T)}, {Wrap(b.R), Wrap(b.B)}, {Wrap(b.L), Wrap(b.B)}};
  return PointInPolygon(quad, 4, tip.x, tip.y) != 0;
}

// The direction (radians) of the tip as the ellipse and the cloud see it.
double TipDirection(const BOX& b, std::int32_t DX, std::int32_t DY) {
  // Angles grow counterclockwise while y grows downwards, hence the minus signs. DY is first
  // scaled by width / height, which turns the ellipse into a circle: in a box 200 by 100 the
  // offset (100, 50) gives atan(1), so the result is -pi / 4. atan covers only half a turn, so a
  // tip on the left is measured from pi.
  if (DX == 0) return DY >= 0 ? -kPi / 2 : kPi / 2;
  const double f = b.h == 0 ? 1.0 : static_cast<double>(b.w) / static_cast<double>(b.h);
  const double a = std::atan(static_cast<double>(DY) * f / DX);
  return DX < 0 ? kPi - a : -a;
}

// The cloud's rim sampled into a polygon of 99 points.
void SampleCloud(const POINT* rim, POINT out[kCloudSamples]) {
  for (int piece = 0; piece < 11; ++piece) {
    const POINT& s = rim[3 * piece];
    const POINT& c = rim[3 * piece + 1];
    const POINT& e = rim[3 * piece + 2];
    // The parameter runs from 0 to 1 with both ends included, so a joint between two pieces
    // appears twice; the repeated point only adds an edge of no length.
    for (int k = 0; k < 9; ++k) out[9 * piece + k] = QuadraticPointAt(s, c, e, k / 8.0);
  }
}

void CloudPoints(const BOX& b, POINT out[kCloudPoints]) {
  // Multiplies before dividing to keep the thousandths: entry 95 in a box 2000 wide lies 190 from
  // the left.
  for (int i = 0; i < kCloudPoints; ++i)
    out[i] = {Wrap(b.L + CloudOutlinePoints[0][i] * b.w / 1000),
              Wrap(b.T + CloudOutlinePoints[1][i] * b.h / 1000)};
}

}  // namespace

// ---- the shared editing ----------------------------------------------------

POINT CalloutSHAPE::AdjustHandle(int, const RECT& box, const std::int32_t* p) const {
  return {Wrap((i64{box.left} + box.right) / 2 + p[0]), Wrap((i64{box.top} + box.bottom) / 2 + p[1])};
}

// Nothing is clamped: the tip may be dragged anywhere, even into the figure, where the builders
// leave out the wedge or bubbles.
void CalloutSHAPE::AdjustParams(int, std::int32_t dx, std::int32_t dy, const RECT&, std::int32_t* p,
                                int) const {
  p[0] = Wrap(i64{p[0]} + dx);
  p[1] = Wrap(i64{p[1]} + dy);
}

// A box 3200 by 1000 gets (-1300, 700): left of the centre, and 200 below the bottom edge because
// the edge is only 500 from the centre.
void CalloutSHAPE::DefaultTip(const RECT& box, std::int32_t* p) {
  p[0] = Wrap((i64{box.left} - box.right) * 13 / 32);
  p[1] = Wrap((i64{box.bottom} - box.top) * 7 / 10);
}

void CalloutSHAPE::RescaleParams(const RECT& oldBox, const RECT& newBox, std::int32_t* p) const {
  if (p[2]) {
    DefaultTip(newBox, p);
    return;
  }
  // The tip stays where it was on the page.
  p[0] = Wrap(i64{p[0]} + (i64{oldBox.left} + oldBox.right) / 2 - (i64{newBox.left} + newBox.right) / 2);
  // Each centre is halved on its own, just as AdjustHandle does, so the tip is kept exactly:
  // centre 500 with offset 300 becomes centre 700 with offset 100, and the tip remains at 800.
  p[1] = Wrap(i64{p[1]} + (i64{oldBox.top} + oldBox.bottom) / 2 - (i64{newBox.top} + newBox.bottom) / 2);
}

void CalloutSHAPE::SetGeometry(const GeometryRECORD& record) {
  // The base goes first because DefaultTip reads the box back through GetRect().
  ShapeRECT::SetGeometry(record);
  if (Param[2]) DefaultTip(GetRect(), Param);
  DropCachedBitmaps();
}

void CalloutSHAPE::Draw(DeviceCONTEXT* device, int maskPass, int extra) {
  if (!device) return;
  // Ends the default placement, so later resizes hold the tip still on the page. A null device
  // returns above and leaves the flag set.
  Param[2] = 0;
  PartSHAPE::Draw(device, maskPass, extra);
}

// ---- DrawPART_156, rectangle with a wedge ----------------------------------

const PropertyRow DrawPART_156::PropertyTable[] = {QZ_PART_ROW("_DX", 0), QZ_PART_ROW("_DY", 1),
                                                   {"Begin", 0, PT_INT, &PartParam<2>, 0}, QZ_END_ROWS};
QZ_PART_LOOKUP(DrawPART_156, ShapeRECT)

DrawPART_156::DrawPART_156() { Param[2] = 1; }
// Only the flag is set here; the default tip is worked out by the next SetGeometry or
// RescaleParams.
DrawPART_156::DrawPART_156(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom)
    : PropertyCLASS(left, top, right, bottom) {
  Param[2] = 1;
}

int DrawPART_156::BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const {
  const TIPPED c(box, p);
  const BOX& b = c.b;
  const i64 L = b.L, T = b.T, R = b.R, B = b.B, w = b.w, h = b.h;
  if (TipInBox(b, c.tip)) {
    PutFigure(o.out, {{L, T}, {R, T}, {R, B}, {L, B}});
    return o.Count();
  }
  const i64 tx = c.tip.x, ty = c.tip.y;
  // Each case walks round the box and breaks one edge with base point, tip, base point, giving
  // seven points instead of four. The base takes a quarter of the edge, from 3/16 to 7/16 or from
  // 9/16 to 13/16: on a top edge 1600 wide that is 300 to 700 or 900 to 1300.
  switch (WedgeSide(b, p[0], p[1])) {
    case kTopLeft: PutFigure(o.out, {{L, T}, {L + 3 * w / 16, T}, {tx, ty}, {L + 7 * w / 16, T}, {R, T}, {R, B}, {L, B}}); break;
    case kLeftUpper: PutFigure(o.out, {{L, B}, {L, B - 9 * h / 16}, {tx, ty}, {L, B - 13 * h / 16}, {L, T}, {R, T}, {R, B}}); break;
    case kBottomLeft: PutFigure(o.out, {{R, B}, {R - 9 * w / 16, B}, {tx, ty}, {R - 13 * w / 16, B}, {L, B}, {L, T}, {R, T}}); break;
    case kLeftLower: PutFigure(o.out, {{L, B}, {L, B - 3 * h / 16}, {tx, ty}, {L, B - 7 * h / 16}, {L, T}, {R, T}, {R, B}}); break;
    case kBottomRight: PutFigure(o.out, {{R, B}, {R - 3 * w / 16, B}, {tx, ty}, {R - 7 * w / 16, B}, {L, B}, {L, T}, {R, T}}); break;
    case kRightLower: PutFigure(o.out, {{R, T}, {R, T + 9 * h / 16}, {tx, ty}, {R, T + 13 * h / 16}, {R, B}, {L, B}, {L, T}}); break;
    case kTopRight: PutFigure(o.out, {{L, T}, {L + 9 * w / 16, T}, {tx, ty}, {L + 13 * w / 16, T}, {R, T}, {R, B}, {L, B}}); break;
    case kRightUpper: PutFigure(o.out, {{R, T}, {R, T + 3 * h / 16}, {tx, ty}, {R, T + 7 * h / 16}, {R, B}, {L, B}, {L, T}}); break;
  }
  return o.Count();
}

RECT DrawPART_156::GetBoundRect() {
  const RECT px = Ordered(GetPixelRect());
  const i64 cx = (i64{px.left} + px.right) / 2, cy = (i64{px.top} + px.bottom) / 2;
  // The parameters are in eighths of a pixel, while px is already in pixels. With px from 100 to
  // 300, a Param[0] of -1300 gives 200 - 162 = 38, and a pen of 4 moves the left bound on to 34.
  const i64 tx = cx + Param[0] / 8, ty = cy + Param[1] / 8;
  const i64 g = GetPenWidth() / 2 + 2;
  RECT r{Wrap(std::min<i64>(px.left, tx) - g), Wrap(std::min<i64>(px.top, ty) - g),
         Wrap(std::max<i64>(px.right, tx) + g), Wrap(std::max<i64>(px.bottom, ty) + g)};
  if (Angle != 0.0 || LeanAng != 0.0) {
    // The rectangle is turned about the box centre, not its own, because a tip on one side has
    // shifted its middle.
    const POINT centre{Wrap(cx), Wrap(cy)};
    POINT c[4];
    GetRectCorners(r.left, r.top, r.right, r.bottom, Angle, LeanAng, &centre, c, nullptr);
    r = PointsBoundingRect(c, 4);
  }
  return WithJoins(r);
}

// ---- DrawPART_157, rounded rectangle with a wedge ---------------------------

int DrawPART_157::BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const {
  const TIPPED c(box, p);
  const BOX& b = c.b;
  // a and bb are the full axes of the corner arcs, so the radii are 3/16 of the sides and each arc
  // ends where a wedge base can begin.
  const i64 L = b.L, T = b.T, R = b.R, B = b.B, w = b.w, h = b.h, a = 3 * w / 8, bb = 3 * h / 8;
  o.index = -1;
  const bool inside = TipInBox(b, c.tip);
  // For a tip inside, kTopLeft is only a filler: the lambda returns before it looks at side.
  const WEDGE side = inside ? kTopLeft : WedgeSide(b, p[0], p[1]);
  const POINT tip = c.tip;
  // Inserts the wedge after the corner arc it follows: base then tip, or
  // tip then base (the arc's end being the other base point).
  auto wedge = [&](WEDGE first, WEDGE second, i64 x1, i64 y1, i64 x2, i64 y2) {
    if (inside) return;
    if (side == first) {
      // The arc's last point serves as the first base point. On a left edge 1600 high, kLeftUpper
      // goes from the arc's end at 300 to the tip and back to 700.
      o.index = o.Count() - 1;
      o.out.Append(tip.x, tip.y, kPointLine);
      o.out.Append(Wrap(x1), Wrap(y1), kPointLine);
    } else if (side == second) {
      // Here the first base point is the one about to be appended, and the start of the next arc
      // is the second. After kTopLeft no arc follows, so the wedge closes on point 0.
      o.index = o.Count();
      o.out.Append(Wrap(x2), Wrap(y2), kPointLine);
      o.out.Append(tip.x, tip.y, kPointLine);
    }
  };
  AppendArc(o.out, L, T, L + a, T + bb, 900000, 1800000, false, false);
  wedge(kLeftUpper, kLeftLower, L, T + h * 7 / 16, L, T + h * 9 / 16);
  AppendArc(o.out, L, B - bb, L + a, B, 1800000, 2700000, false, o.Count() > 0);
  wedge(kBottomLeft, kBottomRight, L + w * 7 / 16, B, L + w * 9 / 16, B);
  AppendArc(o.out, R - a, B - bb, R, B, 2700000, 3600000, false, o.Count() > 0);
  wedge(kRightLower, kRightUpper, R, T + h * 9 / 16, R, T + h * 7 / 16);
  AppendArc(o.out, R - a, T, R, T + bb, 0, 900000, false, o.Count() > 0);
  wedge(kTopRight, kTopLeft, L + w * 9 / 16, T, L + w * 7 / 16, T);
  if (o.out.Overflowed()) o.index = -1;
  return o.Count();
}

bool DrawPART_157::TouchesRect(const RECT& rect) {
  const BOX b(Ordered(GetRect()));
  // These are the radii, half of the builder's a and bb; ellipse doubles them again to match the
  // drawn arcs.
  const i64 a = 3 * b.w / 16, bb = 3 * b.h / 16;
  struct CORNER {
    i64 x, y;  // the box corner
    int sx, sy;  // inward directions
    double from, to;
  };
  const CORNER corners[4] = {{b.L, b.T, 1, 1, kPi / 2, kPi},
                             {b.L, b.B, 1, -1, kPi, 3 * kPi / 2},
                             {b.R, b.B, -1, -1, 3 * kPi / 2, 2 * kPi},
                             {b.R, b.T, -1, 1, 0, kPi / 2}};
  for (const CORNER& c : corners) {
    const RECT square = Ordered(RECT{Wrap(c.x), Wrap(c.y), Wrap(c.x + c.sx * a), Wrap(c.y + c.sy * bb)});
    const RECT ellipse = Ordered(RECT{Wrap(c.x), Wrap(c.y), Wrap(c.x + c.sx * 2 * a), Wrap(c.y + c.sy * 2 * bb)});
    // Must run before the box test, which would accept the piece cut off outside the arc. A rect
    // with a corner in the radius square but not in the quarter ellipse is refused at once.
    if (RectCornerInQuad(rect, square) && !RectCornerInSectorRect(rect, ellipse, c.from, c.to)) return false;
  }
  if (RectCornerInQuad(rect, RECT{Wrap(b.L), Wrap(b.T), Wrap(b.R), Wrap(b.B)})) return true;
  PartOUTLINE o;
  const int n = BuildOwnOutline(o);
  if (n <= 0 || o.index < 0) return false;
  // Base, tip and base, counted round the ring from o.index. For kTopLeft they are points n - 2, n
  // - 1 and 0, which is why the modulo is needed.
  const POINT tri[3] = {o.points[o.index % n], o.points[(o.index + 1) % n], o.points[(o.index + 2) % n]};
  return RectCornerInPolygon(rect, tri, 3);
}

// ---- DrawPART_158, ellipse with a wedge ------------------------------------

int DrawPART_158::BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const {
  const TIPPED c(box, p);
  const BOX& b = c.b;
  const RECT ordered{Wrap(b.L), Wrap(b.T), Wrap(b.R), Wrap(b.B)};
  if (PointInEllipseRect(c.tip, ordered)) {
    AppendEllipse(o.out, b.L, b.T, b.R, b.B);
    return o.Count();
  }
  double a;
  if (p[0] == 0) {
    a = p[1] >= 0 ? 270.0 : 90.0;
  } else {
    const double f = b.h == 0 ? 1.0 : static_cast<double>(b.w) / static_cast<double>(b.h);
    a = std::atan(static_cast<double>(p[1]) * f / p[0]) * 180.0 / kPi;
    a = p[0] < 0 ? 180.0 - a : -a;
  }
  // Leaves a gap of 20 degrees about the tip's direction, which the tip then bridges. With a = -45
  // the arc runs from -35 round to -55, 340 degrees in all.
  AppendArc(o.out, b.L, b.T, b.R, b.B, Deg(a + 10), Deg(a - 10), false, false);
  o.out.Append(c.tip.x, c.tip.y, o.Count() > 0 ? kPointLine : kPointStart);
  return o.Count();
}

bool DrawPART_158::TouchesRect(const RECT& rect) {
  const RECT ordered = Ordered(GetRect());
  if (RectCornerInEllipseRect(rect, ordered)) return true;
  PartOUTLINE o;
  const int n = BuildOwnOutline(o);
  if (n < 3) return false;
  // The arc's first and last points are the base of the wedge, and the tip was appended after
  // them.
  const POINT tri[3] = {o.points[0], o.points[n - 2], o.points[n - 1]};
  return RectCornerInPolygon(rect, tri, 3);
}

// ---- DrawPART_159, cloud ---------------------------------------------------

const PropertyRow DrawPART_159::PropertyTable[] = {QZ_PART_ROW("_DX", 0), QZ_PART_ROW("_DY", 1),
                                                   {"Begin", 0, PT_INT, &PartParam<2>, 0}, QZ_END_ROWS};
QZ_PART_LOOKUP(DrawPART_159, ShapeRECT)

DrawPART_159::DrawPART_159() { Param[2] = 1; }
DrawPART_159::DrawPART_159(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom)
    : PropertyCLASS(left, top, right, bottom) {
  Param[2] = 1;
}

void DrawPART_159::Bubbles(const RECT& box, std::int32_t dx, std::int32_t dy, RECT out[3]) {
  const BOX b(Ordered(box));
  const i64 cx = (b.L + b.R) / 2, cy = (b.T + b.B) / 2;
  const double phi = TipDirection(b, dx, dy);
  const double w = static_cast<double>(b.w), h = static_cast<double>(b.h);
  // The first two bubbles are centred on the line from the ellipse's edge to the tip, a quarter
  // and 11/16 of the way along, and the third on the tip. With w = 1200, dx = 2000 and dy = 0 the
  // edge is 600 from the centre, and the bubbles sit at 950, 1562 and 2000.
  const i64 x1 = cx + Trunc((dx + 1.5 * w * std::cos(phi)) / 4);
  const i64 y1 = cy + Trunc((dy - 1.5 * h * std::sin(phi)) / 4);
  const i64 x2 = cx + Trunc((11.0 * dx + 2.5 * w * std::cos(phi)) / 16);
  const i64 y2 = cy + Trunc((11.0 * dy - 2.5 * h * std::sin(phi)) / 16);
  const i64 x3 = cx + dx, y3 = cy + dy;
  auto around = [](i64 x, i64 y, i64 hx, i64 hy) { return RECT{Wrap(x - hx), Wrap(y - hy), Wrap(x + hx), Wrap(y + hy)}; };
  // The divisors give half sizes, so the bubble widths fall from w / 6 through w / 8 to w / 12.
  out[0] = around(x1, y1, b.w / 12, b.h / 12);
  out[1] = around(x2, y2, b.w / 16, b.h / 16);
  out[2] = around(x3, y3, b.w / 24, b.h / 24);
}

int DrawPART_159::BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const {
  return BuildCloudOutline(o, box, p[0], p[1]);
}

int DrawPART_159::BuildCloudOutline(PartOUTLINE& o, const RECT& box, std::int32_t dx, std::int32_t dy) {
  const std::int32_t p[2] = {dx, dy};
  const TIPPED c(box, p);
  POINT pts[kCloudPoints];
  CloudPoints(c.b, pts);
  if (!o.out.Reserve(kCloudPoints)) return 0;
  for (int i = 0; i < kCloudPoints; ++i) {
    PointKIND k;
    // A rim piece opens with a line to its own start, which is where the previous piece ended, so
    // the 33 points stay one figure. After them every group of three starts a figure of its own.
    if (i < kCloudRim)
      k = i == 0 ? kPointStart : (i % 3 == 0 ? kPointLine : kPointCurve);
    else
      k = (i - kCloudRim) % 3 == 0 ? kPointStart : kPointCurve;
    o.out.Append(pts[i].x, pts[i].y, k);
  }
  // Cleared before the early return below, since PaintOutline reads these counts to tell which
  // bubbles exist.
  o.part[0] = o.part[1] = o.part[2] = 0;
  POINT rim[kCloudSamples];
  SampleCloud(pts, rim);
  if (PointInPolygon(rim, kCloudSamples, c.tip.x, c.tip.y)) return o.Count();
  RECT bubbles[3];
  Bubbles(box, p[0], p[1], bubbles);
  for (int i = 0; i < 3; ++i)
    o.part[i] = AppendEllipse(o.out, bubbles[i].left, bubbles[i].top, bubbles[i].right, bubbles[i].bottom);
  if (o.out.Overflowed()) return 0;
  return o.Count();
}

void DrawPART_159::PaintOutline(DeviceCONTEXT* device, int maskPass, PartOUTLINE& o, int) {
  if (_Left == _Right || _Top == _Bottom) return;
  // Only the 33 rim points are filled but all 66 are stroked, so the short inner strokes appear as
  // lines without a fill.
  FillPoints(device, maskPass, o.points, o.kinds, kCloudRim, kFillEvenOdd,
             DrawColour(BrushColor1, maskPass), DrawColour(BrushColor2, maskPass));
  StrokePoints(device, maskPass, o.points, o.kinds, kCloudPoints, 0);
  // The bubbles follow the cloud in the point list, so at must grow by exactly the count of each
  // one painted.
  int at = kCloudPoints;
  for (int i = 0; i < 3; ++i) {
    const int k = o.part[i];
    if (k <= 0) continue;
    FillPoints(device, maskPass, o.points + at, o.kinds + at, k, kFillWinding,
               DrawColour(BrushColor1, maskPass), DrawColour(BrushColor2, maskPass));
    StrokePoints(device, maskPass, o.points + at, o.kinds + at, k, 0);
    at += k;
  }
}

bool DrawPART_159::TouchesRect(const RECT& rect) {
  const TIPPED c(GetRect(), Param);
  POINT pts[kCloudPoints];
  CloudPoints(c.b, pts);
  POINT rim[kCloudSamples];
  SampleCloud(pts, rim);
  if (RectCornerInPolygon(rect, rim, kCloudSamples)) return true;
  // BuildCloudOutline adds no bubbles for a tip inside the rim, so none may count as a hit here.
  if (PointInPolygon(rim, kCloudSamples, c.tip.x, c.tip.y)) return false;
  RECT bubbles[3];
  Bubbles(GetRect(), Param[0], Param[1], bubbles);
  for (const RECT& b : bubbles)
    if (RectCornerInEllipseRect(rect, b)) return true;
  return false;
}

RECT DrawPART_159::GetBoundRect() {
  // Starts from the box, which holds the whole rim. The bubbles are joined in even when the tip
  // lies inside and they are not drawn, so the bounds can be larger than the figure.
  RECT u = Ordered(GetRect());
  RECT bubbles[3];
  Bubbles(GetRect(), Param[0], Param[1], bubbles);
  for (const RECT& b0 : bubbles) {
    const RECT b = Ordered(b0);
    u = {std::min(u.left, b.left), std::min(u.top, b.top), std::max(u.right, b.right),
         std::max(u.bottom, b.bottom)};
  }
  const RECT px = DivideRect(u, 8);
  const i64 g = GetPenWidth() / 2 + 2;
  RECT r{Wrap(px.left - g), Wrap(px.top - g), Wrap(px.right + g), Wrap(px.bottom + g)};
  if (Angle != 0.0 || LeanAng != 0.0) {
    const POINT centre = DividePoint(GetCenter(), 8);
    POINT c[4];
    GetRectCorners(r.left, r.top, r.right, r.bottom, Angle, LeanAng, &centre, c, nullptr);
    r = PointsBoundingRect(c, 4);
  }
  return WithJoins(r);
}
