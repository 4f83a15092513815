/*
 * Turns three stored sizes into the outline, handles and, for the curved pair, the hit test of
 * arrows that change direction. For a curved arrow, Upright or Lying first reduces the sizes to
 * two shifted ellipses, the angle where they cross and the place where the head starts. Building,
 * hit testing and handle limits work from that result, whose angles count once ok is set. The
 * outline leaves as two figures, and their point counts in o.part tell the painting step where to
 * split. The bent arrows need no ellipses: their corners follow from the sizes and the box's
 * proportions.
 */
#include "shapes/parts/CurvedArrows.h"

#include <algorithm>
#include <cmath>

using namespace parts;

namespace {

// Multiplied by 1800000 this turns radians into ten-thousandths of a degree, the unit of the arc
// angles here: 900000 is a quarter turn.
constexpr double kOneOverPi = 0.3183098861837907;


i64 Abs(i64 v) { return v < 0 ? -v : v; }

// The geometry both builders and hit tests of a curved arrow work from. E1
// and E2 are the two ellipses of the band, k its thickness, across the
// ellipses' extent `span` (h1 for the upright arrow, w1 on its side).
struct CURVE {
  // Stays false until the sizes have passed the checks; the angles are still zero then and must
  // not be used.
  bool ok = false;
  i64 k = 0, span = 0;
  RECT E1{}, E2{};
  // Where E1 and E2 cross, measured from the vertical: at 900000 + alpha on E2 in the upright
  // arrow, at 900000 - alpha on E1 in the lying one.
  std::int32_t alpha = 0;
  // The square of the ellipse's relative half height at the head's base. Negative means the head
  // is longer than the box side, so the ellipse has no point there.
  double g = -1;
  i64 offset = 0;  // y0 (upright) or x0 (on its side)
  std::int32_t phi = 0;
  i64 c1 = 0, c2 = 0;  // c1 (upright); c1x and c2x (on its side)
};

// Both ellipses are twice as wide as the box, so their centre lies on its right side and the left
// half is what shows. E2 is E1 moved down by k.
CURVE Upright(const PartBOX& q, i64 A, i64 B, i64 S) {
  CURVE c;
  if (q.t == q.b || q.l == q.r) return c;
  // A covers the band and a barb on either side of it: A = 140 and S = 20 leave k = 100.
  c.k = A - 2 * S;
  c.E1 = {Wrap(q.l), Wrap(q.t), Wrap(q.l + 2 * q.w), Wrap(q.b - S - c.k)};
  c.E2 = {Wrap(q.l), Wrap(q.t + c.k), Wrap(q.l + 2 * q.w), Wrap(q.b - S)};
  c.span = q.b - S - c.k - q.t;
  c.c1 = (q.t + q.b - S - c.k) / 2;
  // The band needs an ellipse of the box's orientation at least as high as
  // it is thick; parameters read from a file may leave none.
  if (c.span == 0 || Sign(c.span) != Sign(q.h) || Abs(c.k) > Abs(c.span)) return c;
  // The ellipses cross k / 2 below the centre of E1, where the sine is k / span. It is taken in
  // whole thousandths: k = 100 and span = 400 give 250, and acos(0.25) makes alpha about 755000,
  // or 75.5 degrees. The check above keeps the quotient within 0 to 1000, the domain of acos, and
  // the divisor away from zero.
  const i64 quotient = Abs(c.k) * 1000 / Abs(c.span);
  c.alpha = Trunc(std::acos(static_cast<double>(quotient) * 0.001) * kOneOverPi * 1800000);
  const double twoW = 2.0 * static_cast<double>(q.w);
  c.g = 1.0 - 4.0 * static_cast<double>(B) * static_cast<double>(B) / (twoW * twoW);
  if (c.g >= 0) {
    // With w = 500 and B = 300, g is 1 - 0.36 = 0.64. A span of 400 then puts the head's base 0.8
    // * 200 = 160 below the centre of E1.
    c.offset = Trunc(std::sqrt(c.g) * static_cast<double>(c.span) * 0.5);
    // The arguments are half the sine and half the cosine of the ellipse angle, in thousandths, so
    // the result does not depend on the ellipse's proportions. The 160 and 300 above become -400
    // and -300, an angle of about 233 degrees.
    c.phi = AngleFromRadians(std::atan2(static_cast<double>(-(c.offset * 1000) / c.span),
                                        static_cast<double>(-(B * 1000) / (2 * q.w))));
  } else {
    // Without a base point the head starts at the lowest point of the ellipse.
    c.offset = c.span / 2;
    c.phi = 2700000;
  }
  c.ok = true;
  return c;
}

// The same construction with the axes exchanged: the ellipses are twice as high as the box, their
// centre lies on its bottom side, and E2 is E1 moved right by k.
CURVE Lying(const PartBOX& q, i64 A, i64 B, i64 S) {
  CURVE c;
  if (q.t == q.b || q.l == q.r) return c;
  c.k = A - 2 * S;
  c.E1 = {Wrap(q.l), Wrap(q.t), Wrap(q.r - S - c.k), Wrap(q.t + 2 * q.h)};
  c.E2 = {Wrap(q.l + c.k), Wrap(q.t), Wrap(q.r - S), Wrap(q.t + 2 * q.h)};
  c.span = q.r - S - c.k - q.l;
  c.c1 = (q.l + q.r - S - c.k) / 2;
  c.c2 = (q.l + c.k + q.r - S) / 2;
  if (c.span == 0 || Sign(c.span) != Sign(q.w) || Abs(c.k) > Abs(c.span)) return c;
  const i64 quotient = Abs(c.k) * 1000 / Abs(c.span);
  // The crossing is k / 2 beside the centre here, so k / span is its cosine; asin gives the
  // remainder to a quarter turn, which the builder subtracts from 900000.
  c.alpha = Trunc(std::asin(static_cast<double>(quotient) * 0.001) * kOneOverPi * 1800000);
  const double twoH = 2.0 * static_cast<double>(q.h);
  c.g = 1.0 - 4.0 * static_cast<double>(B) * static_cast<double>(B) / (twoH * twoH);
  if (c.g >= 0) {
    c.offset = Trunc(std::sqrt(c.g) * static_cast<double>(c.span) * 0.5);
    c.phi = AngleFromRadians(std::atan2(static_cast<double>((B * 1000) / (2 * q.h)),
                                        static_cast<double>((c.offset * 1000) / c.span)));
  } else {
    c.offset = c.span / 2;
    c.phi = 0;
  }
  c.ok = true;
  return c;
}

// With `reversed` the arc is walked from end to start; with `join` it continues the current figure
// instead of opening one.
int Arc(OutlineWRITER& o, const RECT& e, i64 start, i64 end, bool reversed, bool join) {
  return AppendArc(o, e.left, e.top, e.right, e.bottom, Wrap(start), Wrap(end), reversed, join);
}

}  // namespace

// ---- DrawPART_66 -------------------------------------------------------------

const PropertyRow DrawPART_66::PropertyTable[] = {QZ_PART_ROW("_ArrowH", 0),
                                                  QZ_PART_ROW("_ArrowW", 1),
                                                  QZ_PART_ROW("_Ascend", 2), QZ_END_ROWS};
QZ_PART_LOOKUP(DrawPART_66, ShapeRECT)

int DrawPART_66::BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const {
  const PartBOX q(box);
  const i64 B = p[1], S = p[2];
  const CURVE c = Upright(q, p[0], B, S);
  o.part[0] = o.part[1] = 0;
  if (!c.ok) return 0;
  // The back follows E1 from its top to the crossing and returns along E2. The two angles, 2700000
  // - alpha on E1 and 900000 + alpha on E2, name the same point, so the figure has no step there.
  Arc(o.out, c.E1, 900000, 2700000 - i64{c.alpha}, false, false);
  Arc(o.out, c.E2, 900000, 900000 + i64{c.alpha}, true, true);
  o.part[0] = o.Count();
  const int front = o.Count();
  Arc(o.out, c.E1, 1800000, c.phi, false, false);
  // The upper barb takes its x from the last arc point, not from r - B, so that the head's base
  // stays vertical despite rounding. An empty arc leaves the barb to start the figure.
  const std::int32_t x = o.Count() > front ? o.points[o.Count() - 1].x : Wrap(q.l);
  o.out.Append(x, Wrap(c.c1 + c.offset - S), o.Count() > front ? kPointLine : kPointStart);
  // The tip is level with the middle of the band, halfway between the lowest points of E1 and E2.
  o.out.Append(Wrap(q.r), Wrap((q.b - S) - c.k / 2), kPointLine);
  const int barb = o.Count();
  o.out.Append(Wrap(q.r - B), Wrap(c.c1 + c.offset + c.k + S), kPointLine);
  // The lower barb was stored at r - B before the arc existed; now it takes the x of the arc point
  // that follows it, as the upper barb did.
  if (Arc(o.out, c.E2, 1800000, c.phi, true, true) > 0) o.points[barb].x = o.points[barb + 1].x;
  if (o.out.Overflowed()) return 0;
  o.part[1] = o.Count() - front;
  return o.Count();
}

void DrawPART_66::PaintOutline(DeviceCONTEXT* device, int maskPass, PartOUTLINE& o, int count) {
  const DWORD c1 = DrawColour(BrushColor1, maskPass), c2 = DrawColour(BrushColor2, maskPass);
  // Even-odd filling would leave a place covered by both figures empty, so they go in separate
  // calls. The second starts o.part[0] points in, which relies on the front directly following the
  // back.
  FillPoints(device, maskPass, o.points, o.kinds, o.part[0], kFillEvenOdd, c1, c2);
  FillPoints(device, maskPass, o.points + o.part[0], o.kinds + o.part[0], o.part[1], kFillEvenOdd,
             c1, c2);
  StrokePoints(device, maskPass, o.points, o.kinds, count, 1);
}

// Tests the centre of `rect` against the band and then the head, with half the width of `rect` as
// tolerance along the band.
bool DrawPART_66::TouchesRect(const RECT& rect) {
  const PartBOX q(GetRect());
  const i64 B = Param[1], S = Param[2];
  const CURVE c = Upright(q, Param[0], B, S);
  if (!c.ok || c.g < 0) return false;
  // The band starts at a quarter turn, so smaller angles are raised by a full turn before
  // comparing. A point at 20 degrees becomes 380 and is rejected by a phi of 233.
  const i64 phi = c.phi < 900000 ? i64{c.phi} + 3600000 : c.phi;
  const i64 px = (i64{rect.left} + rect.right) / 2, py = (i64{rect.top} + rect.bottom) / 2;
  const i64 e = Abs((i64{rect.right} - rect.left) / 2);
  const i64 dx = px - (i64{c.E1.left} + c.E1.right) / 2;
  const double twoW = 2.0 * static_cast<double>(q.w);
  const double s = 1.0 - 4.0 * static_cast<double>(dx) * static_cast<double>(dx) / (twoW * twoW);
  if (s < 0) return false;
  const i64 u = Trunc(std::sqrt(s) * static_cast<double>(c.span) * 0.5);
  // A vertical line through the point meets E1 twice. With w = 500, span = 400 and dx = -300 the
  // two heights are 160 above and 160 below its centre, and the band is tested from both.
  for (const i64 dy : {-u, u}) {
    i64 angle = AngleFromRadians(std::atan2(static_cast<double>(-(dy * 1000) / c.span),
                                            static_cast<double>((dx * 1000) / (2 * q.w))));
    if (angle < 900000) angle += 3600000;
    if (angle > phi) continue;
    i64 below = py - (c.c1 + dy);
    if (c.span < 0) below = -below;
    if (below > -e && below < c.k + e) return true;
  }
  const POINT head[3] = {{Wrap(q.r - B), Wrap(c.c1 + c.offset - S)},
                         {Wrap(q.r), Wrap((q.b - S) - c.k / 2)},
                         {Wrap(q.r - B), Wrap(c.c1 + c.offset + c.k + S)}};
  return PointInPolygon(head, 3, Wrap(px), Wrap(py)) != 0;
}

RECT DrawPART_66::GetBoundRect() { return WithJoins(ShapeRECT::GetBoundRect()); }

// Handles 9 and 10 sit on the right side, 11 on the bottom. With b = 1000, S = 20 and A = 140 the
// first two are at 980 and 860.
POINT DrawPART_66::AdjustHandle(int handle, const RECT& box, const std::int32_t* p) const {
  const PartBOX q(box);
  switch (handle) {
    case 9: return {Wrap(q.r), Wrap(q.b - p[2])};
    case 10: return {Wrap(q.r), Wrap(q.b - p[0])};
    default: return {Wrap(q.r - p[1]), Wrap(q.b)};
  }
}

void DrawPART_66::AdjustParams(int handle, std::int32_t dx, std::int32_t dy, const RECT&,
                               std::int32_t* p, int) const {
  // Each handle moves against its parameter along the axis it lies on; the
  // move is limited only when proposed (ConstrainHandle).
  const bool side = OnSide();
  switch (handle) {
    case 9: p[2] = Wrap(i64{p[2]} - (side ? dx : dy)); break;
    case 10: p[0] = Wrap(i64{p[0]} - (side ? dx : dy)); break;
    default: p[1] = Wrap(i64{p[1]} - (side ? dy : dx)); break;
  }
}

// Limits the proposed move, not the parameter: the allowed value is worked out first and turned
// back into a distance, since AdjustParams will subtract that distance later.
void DrawPART_66::ConstrainHandle(int handle, std::int32_t& dx, std::int32_t& dy) {
  if (handle < 9 || handle > 11) return;
  const PartBOX q(GetRect());
  const bool side = OnSide();
  // Across the band and along the head, in the arrow's own orientation.
  const i64 across = side ? q.w : q.h, along = side ? q.h : q.w;
  const i64 A = Param[0], B = Param[1], S = Param[2];
  std::int32_t& across_d = side ? dx : dy;
  std::int32_t& along_d = side ? dy : dx;
  const CURVE c = side ? Lying(q, A, B, S) : Upright(q, A, B, S);
  // The sizes carry the sign of the box side, so in a flipped box the lower limit becomes an upper
  // one.
  auto atLeast = [&](i64 v, i64 lo) { return across > 0 ? std::max(v, lo) : std::min(v, lo); };
  if (handle == 9) {
    // S may reach A / 2, where the band's thickness A - 2 * S becomes zero. With A = 140 and S =
    // 20 a move of -80 asks for 100, is held at 70, and returns as -50.
    const i64 v = Between(S - across_d, 0, A / 2, across);
    across_d = Wrap(S - v);
  } else if (handle == 10) {
    i64 v = atLeast(A - across_d, 2 * S);
    if (c.ok && c.g >= 0) {
      const i64 half = side ? (q.l + q.r) / 2 - q.l : (q.t + q.b) / 2 - q.t;
      // Keeps the near barb from passing the box's centre line, which needs a span of at least m.
      // As span is across + S - A, A may reach S + across - m. For across = 600, S = 20 and g =
      // 0.64, m is 640 / 1.8 = 355 and the limit is 265.
      const i64 m = Trunc(2.0 * static_cast<double>(half + S) / (std::sqrt(c.g) + 1.0));
      v = Between(v, 2 * S, S + across - m, across);
    }
    across_d = Wrap(A - v);
  } else {
    i64 v = Between(B - along_d, 0, along, along);
    // The half chord, along the box's centre line, of E1 moved by S.
    const RECT& E = c.E1;
    const i64 k = A - 2 * S;
    const i64 lo = side ? i64{E.left} - S : i64{E.top} - S;
    const i64 hi = side ? q.r - 2 * S - k : q.b - 2 * S - k;
    const i64 centre = (lo + hi) / 2;
    const i64 line = side ? (q.l + q.r) / 2 : (q.t + q.b) / 2;
    // This is the same centre line condition solved for B. With a box 500 by 600, A = 140 and S =
    // 20, the moved ellipse runs from -20 to 460, so d = 80, f = 0.889 and B may reach 471. If the
    // line misses the ellipse, f is negative and just the side's length limits B.
    const double d = static_cast<double>(line - centre);
    const double extent = static_cast<double>(hi - lo);
    const double length = 2.0 * static_cast<double>(along);
    if (extent != 0) {
      const double f = 1.0 - 4.0 * d * d / (extent * extent);
      if (f >= 0) {
        const i64 chord = Trunc(std::sqrt(f) * length * 0.5);
        v = along > 0 ? std::min(v, chord) : std::max(v, chord);
      }
    }
    along_d = Wrap(B - v);
  }
}

void DrawPART_66::RescaleParams(const RECT& oldBox, const RECT& newBox, std::int32_t* p) const {
  const i64 ow = i64{oldBox.right} - oldBox.left, oh = i64{oldBox.bottom} - oldBox.top;
  const i64 nw = i64{newBox.right} - newBox.left, nh = i64{newBox.bottom} - newBox.top;
  const bool side = OnSide();
  const i64 oldAcross = side ? ow : oh, newAcross = side ? nw : nh;
  const i64 oldAlong = side ? oh : ow, newAlong = side ? nh : nw;
  p[0] = Rescale(p[0], newAcross, oldAcross, Wrap(newAcross * 2 / 5));
  p[1] = Rescale(p[1], newAlong, oldAlong, Wrap(newAlong / 3));
  // Must come after p[0], because a quarter of the new A is passed here.
  p[2] = Rescale(p[2], newAcross, oldAcross, p[0] / 4);
}

// ---- DrawPART_67 -------------------------------------------------------------

int DrawPART_67::BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const {
  const PartBOX q(box);
  const i64 B = p[1], S = p[2];
  const CURVE c = Lying(q, p[0], B, S);
  o.part[0] = o.part[1] = 0;
  if (!c.ok) return 0;
  // The crossing lies at v on E1 and at 1800000 - v on E2.
  const i64 v = 900000 - i64{c.alpha};
  Arc(o.out, c.E1, 900000, 1800000, false, false);
  Arc(o.out, c.E2, 900000, 1800000, true, true);
  o.part[0] = o.Count();
  const int front = o.Count();
  // Unlike the upright arrow, the front here starts and ends at the crossing: E1 is walked
  // backward from v to the head's base, and E2 returns from the base over its top.
  Arc(o.out, c.E1, c.phi, v, true, false);
  const std::int32_t y = o.Count() > front ? o.points[o.Count() - 1].y : Wrap(q.t);
  o.out.Append(Wrap(c.c1 + c.offset - S), y, o.Count() > front ? kPointLine : kPointStart);
  o.out.Append(Wrap((i64{c.E1.right} + c.E2.right) / 2), Wrap(q.b), kPointLine);
  const int barb = o.Count();
  o.out.Append(Wrap(c.c2 + c.offset + S), y, kPointLine);
  if (Arc(o.out, c.E2, c.phi, 1800000 - v, false, true) > 0) o.points[barb].y = o.points[barb + 1].y;
  if (o.out.Overflowed()) return 0;
  o.part[1] = o.Count() - front;
  return o.Count();
}

bool DrawPART_67::TouchesRect(const RECT& rect) {
  const PartBOX q(GetRect());
  const i64 B = Param[1], S = Param[2];
  const CURVE c = Lying(q, Param[0], B, S);
  if (!c.ok || c.g < 0) return false;
  const i64 px = (i64{rect.left} + rect.right) / 2, py = (i64{rect.top} + rect.bottom) / 2;
  const i64 e = Abs((i64{rect.right} - rect.left) / 2);
  const i64 dy = py - (i64{c.E1.top} + c.E1.bottom) / 2;
  const double twoH = 2.0 * static_cast<double>(q.h);
  const double s = 1.0 - 4.0 * static_cast<double>(dy) * static_cast<double>(dy) / (twoH * twoH);
  if (s < 0) return false;
  const i64 u = Trunc(std::sqrt(s) * static_cast<double>(c.span) * 0.5);
  for (const i64 dx : {-u, u}) {
    const i64 angle = AngleFromRadians(std::atan2(static_cast<double>(-(dy * 1000) / (2 * q.h)),
                                                  static_cast<double>((dx * 1000) / c.span)));
    // The visible band ends at the leftmost point, half a turn; points below the ellipse's centre
    // fall outside this range too.
    if (angle < c.phi || angle > 1800000) continue;
    i64 beside = px - (c.c1 + dx);
    if (c.span < 0) beside = -beside;
    if (beside > -e && beside < c.k + e) return true;
  }
  const POINT head[3] = {{Wrap(c.c1 + c.offset - S), Wrap(q.b - B)},
                         {Wrap((i64{c.E1.right} + c.E2.right) / 2), Wrap(q.b)},
                         {Wrap(c.c2 + c.offset + S), Wrap(q.b - B)}};
  return PointInPolygon(head, 3, Wrap(px), Wrap(py)) != 0;
}

POINT DrawPART_67::AdjustHandle(int handle, const RECT& box, const std::int32_t* p) const {
  const PartBOX q(box);
  switch (handle) {
    case 9: return {Wrap(q.r - p[2]), Wrap(q.b)};
    case 10: return {Wrap(q.r - p[0]), Wrap(q.b)};
    default: return {Wrap(q.r), Wrap(q.b - p[1])};
  }
}

// ---- DrawPART_71 and DrawPART_72, bent arrows --------------------------------

const PropertyRow DrawPART_71::PropertyTable[] = {QZ_PART_ROW("_RoundW", 0),
                                                  QZ_PART_ROW("_RoundH", 1),
                                                  QZ_PART_ROW("_RoundW1", 2), QZ_END_ROWS};
QZ_PART_LOOKUP(DrawPART_71, ShapeRECT)


int DrawPART_71::BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const {
  const PartBOX q(box);
  const i64 W = p[0], H = p[1], W1 = p[2];
  // The shaft is W1 - 2 * W wide, and the bar gets the same thickness in proportion to the box. In
  // a box 700 by 350 with W = 100 and W1 = 400, the shaft is 200 and the bar 100.
  const i64 L = MulDiv(q.h, W1 - 2 * W, q.w);
  PutFigure(o.out, {{q.r - W1 / 2, q.t}, {q.r, q.t + H}, {q.r - W, q.t + H}, {q.r - W, q.b}, {q.l, q.b},
              {q.l, q.b - L}, {q.r + W - W1, q.b - L}, {q.r + W - W1, q.t + H}, {q.r - W1, q.t + H}});
  return o.Count();
}

int DrawPART_72::BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const {
  const PartBOX q(box);
  const i64 W = p[0], H = p[1], W1 = p[2];
  // P, Q and R are the first head's barb, width and length carried over to the other axis. In a
  // box 700 by 350, W = 100, W1 = 400 and H = 100 give P = 50, Q = 200 and R = 200.
  const i64 P = MulDiv(q.h, W, q.w), Q = MulDiv(q.h, W1, q.w), R = MulDiv(q.w, H, q.h);
  PutFigure(o.out, {{q.r - W1 / 2, q.t}, {q.r, q.t + H}, {q.r - W, q.t + H}, {q.r - W, q.b - P},
              {q.l + R, q.b - P}, {q.l + R, q.b}, {q.l, q.b - Q / 2}, {q.l + R, q.b - Q},
              {q.l + R, q.b + P - Q}, {q.r + W - W1, q.b + P - Q}, {q.r + W - W1, q.t + H},
              {q.r - W1, q.t + H}});
  return o.Count();
}

POINT DrawPART_71::AdjustHandle(int handle, const RECT& box, const std::int32_t* p) const {
  const PartBOX q(box);
  if (handle == 9) return {Wrap(q.r - p[0]), Wrap(q.t + p[1])};
  return {Wrap(q.r - p[2]), Wrap(q.t)};
}

void DrawPART_71::AdjustParams(int handle, std::int32_t dx, std::int32_t dy, const RECT& box,
                               std::int32_t* p, int clamp) const {
  const PartBOX q(box);
  if (handle == 9) {
    const i64 W = i64{p[0]} - dx, H = i64{p[1]} + dy;
    p[0] = clamp ? Between(W, 0, p[2] / 2, q.w) : Wrap(W);
    // The limit stops the upper head's base at the top of the left head in DrawPART_72: 350 - 200
    // = 150 for the sizes above. The limit on W1 below is the same condition seen from the other
    // axis, 700 - 200 = 500.
    p[1] = clamp ? Between(H, 0, q.h - MulDiv(p[2], q.h, q.w), q.h) : Wrap(H);
  } else {
    const i64 W1 = i64{p[2]} - dx;
    p[2] = clamp ? Between(W1, 2 * i64{p[0]}, q.w - MulDiv(p[1], q.w, q.h), q.w) : Wrap(W1);
  }
}

// These proportions respect the drag limits: the shaft is 2/7 of the width, and H stays below the
// 3/7 of the height that W1 leaves.
std::int32_t DrawPART_71::RescaleDefault(int i, std::int32_t w, std::int32_t h) const {
  switch (i) {
    case 0: return w / 7;
    case 1: return h * 2 / 7;
    default: return w * 4 / 7;
  }
}
