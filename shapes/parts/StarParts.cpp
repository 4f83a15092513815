/*
 * Turns a signed box and a few integer parameters into the outlines of a star, two scrolls and a
 * leaning wave, and handles dragging and rescaling of those parameters. The outline builders work
 * on the box and parameter array they are handed, while the TouchesRect methods read the shape's
 * own rectangle and Param. Scroll and wave hit tests rebuild the geometry from the same formulas
 * instead of reading the outline, so a change to a figure has to be made in both places. Sides may
 * be negative for a mirrored box, and lengths carry the sign of their side so that one set of
 * formulas serves each orientation.
 */
#include "shapes/parts/StarParts.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "render/FixedPoint.h"

using namespace parts;

namespace {

constexpr double kPi = std::numbers::pi;

// The box widened to 64 bits, so differences and multiples of 32-bit edges do not overflow before
// Wrap narrows the result. w and h are signed and go negative when the box is mirrored. The
// members are initialised in declaration order, so the edges must stay declared ahead of w, h and
// the centre computed from them.
struct BOX {
  i64 L, T, R, B, w, h, cx, cy;
  explicit BOX(const RECT& box)
      : L(box.left), T(box.top), R(box.right), B(box.bottom), w(R - L), h(B - T), cx((L + R) / 2),
        cy((T + B) / 2) {}
};

i64 Abs(i64 v) { return v < 0 ? -v : v; }

// Writes the scrolls' figures piece by piece: the first piece of a figure
// starts it, every later one continues it; a snapped piece has its first and
// last points replaced by exact ones.
struct PIECES {
  OutlineWRITER& o;
  // Index of the current figure's first point. Count() > start therefore means the figure already
  // has points, and the next piece joins on instead of opening a new figure.
  int start = 0;
  void Figure() { start = o.Count(); }
  // Answers where the piece begins.
  int Arc(i64 x1, i64 y1, i64 x2, i64 y2, int a, int b, bool reversed, const XY* first = nullptr,
          const XY* last = nullptr) {
    // Taken before AppendArc adds its points, because both the snapping below and the returned
    // index need the arc's first slot.
    const int at = o.Count();
    const int n = AppendArc(o, x1, y1, x2, y2, Deg(a), Deg(b), reversed, at > start);
    // Passing first obliges the caller to pass last as well, since both are dereferenced here. An
    // arc that yielded no points is left alone.
    if (n > 0 && first) {
      o.Points()[at] = {Wrap(first->x), Wrap(first->y)};
      o.Points()[at + n - 1] = {Wrap(last->x), Wrap(last->y)};
    }
    return at;
  }
  void Line(i64 x, i64 y) { o.Append(Wrap(x), Wrap(y), o.Count() > start ? kPointLine : kPointStart); }
  // The points from..to (exclusive) written again as this figure's start.
  void Again(int from, int to) {
    // The source range has to end before the current figure begins, so the loop never reads its
    // own output. Point kinds are copied too, which keeps curve points as curve points; only the
    // very first becomes a start.
    for (int i = from; i < to && !o.Overflowed(); ++i) {
      const POINT p = o.Points()[i];
      o.Append(p.x, p.y, o.Count() > start ? o.Kinds()[i] : kPointStart);
    }
  }
};

}  // namespace

// ---- DrawPART_100, star ----------------------------------------------------

const PropertyRow DrawPART_100::PropertyTable[] = {
    {"PointCounts", 20528, PT_INT, &PartParam<0>, 0}, QZ_PART_ROW("_RoundW", 1),
    QZ_PART_ROW("_RoundH", 2), QZ_END_ROWS};
QZ_PART_LOOKUP(DrawPART_100, ShapeRECT)

DrawPART_100::DrawPART_100() { Param[0] = 5; }
DrawPART_100::DrawPART_100(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom)
    : PropertyCLASS(left, top, right, bottom) {
  Param[0] = 5;
}

// Walks once round the centre, writing an inner and then an outer vertex per point, 2n in all.
// Outer vertices lie on the box's ellipse, inner ones on the ellipse with half axes p[1] and p[2].
int DrawPART_100::BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const {
  const i64 n = p[0];
  // A count below 1 has no star, and one beyond 512 points does not fit.
  if (n < 1 || 2 * n > o.out.Capacity()) return 0;
  const BOX q(box);
  const i64 hx = q.w / 2, hy = q.h / 2;
  const double step = kPi / static_cast<double>(n);
  // Because the cosine and sine are subtracted, angle 0 points to the left edge and a quarter turn
  // to the top. An odd count is turned so that a tip stands at the top: for n = 5 the step is 36
  // degrees, the first inner vertex is at 54 and the first tip at 90. For n = 4 the tips fall on
  // the four edge midpoints.
  const double phase = (n % 2) ? kPi / 2 : 0.0;
  const double ox = static_cast<double>(q.L + hx), oy = static_cast<double>(q.T + hy);
  for (i64 i = 0; i < n; ++i) {
    const double inner = static_cast<double>(2 * i - 1) * step + phase;
    const double outer = static_cast<double>(2 * i) * step + phase;
    o.out.Append(Trunc(ox - std::cos(inner) * p[1]), Trunc(oy - std::sin(inner) * p[2]),
                 i == 0 ? kPointStart : kPointLine);
    o.out.Append(Trunc(ox - std::cos(outer) * static_cast<double>(hx)),
                 Trunc(oy - std::sin(outer) * static_cast<double>(hy)), kPointLine);
  }
  return o.Count();
}

void DrawPART_100::GetGeometry(GeometryRECORD& record) {
  ShapeRECT::GetGeometry(record);
  record.PointCount = Param[0];
}

void DrawPART_100::SetGeometry(const GeometryRECORD& record) {
  // Geometry records are held to 2 to 90 points, a narrower range than the outline builder
  // accepts.
  Param[0] = std::clamp(record.PointCount, 2, 90);
  PartSHAPE::SetGeometry(record);
}

POINT DrawPART_100::AdjustHandle(int, const RECT& box, const std::int32_t* p) const {
  const BOX q(box);
  return {Wrap(q.cx - p[1]), Wrap(q.cy - p[2])};
}

void DrawPART_100::AdjustParams(int, std::int32_t dx, std::int32_t dy, const RECT& box,
                                std::int32_t* p, int clamp) const {
  const BOX q(box);
  // The handle sits at the centre minus the parameters, so the drag is subtracted: moving it right
  // by 10 makes p[1] smaller by 10.
  const i64 w = i64{p[1]} - dx, h = i64{p[2]} - dy;
  p[1] = clamp ? Between(w, 0, q.w / 2, q.w) : Wrap(w);
  // Unlike the width, the height may go negative, down to minus half the box, which carries the
  // handle across the centre line. The limits have the sign of the box's side, so the side itself
  // is passed along with them.
  p[2] = clamp ? Between(h, -(q.h / 2), q.h / 2, q.h) : Wrap(h);
}

// ---- the scrolls -----------------------------------------------------------

const PropertyRow DrawPART_101::PropertyTable[] = {QZ_PART_ROW("_RoundW", 0), QZ_END_ROWS};
QZ_PART_LOOKUP(DrawPART_101, ShapeRECT)
const PropertyRow DrawPART_102::PropertyTable[] = {QZ_PART_ROW("_RoundH", 0), QZ_END_ROWS};
QZ_PART_LOOKUP(DrawPART_102, ShapeRECT)

int DrawPART_101::BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const {
  const BOX b(box);
  const i64 L = b.L, T = b.T, R = b.R, B = b.B;
  // f and q carry the parameter's sign, which Limited ties to the width, so they serve horizontal
  // offsets. O and c have the same sizes but the height's sign and serve vertical ones. With p[0]
  // = 40 in an upright box, f and O are 20, q and c are 10.
  const i64 f = p[0] / 2, q = p[0] / 4, s = Sign(b.h);
  const i64 O = Abs(f) * s, c = Abs(q) * s;
  PIECES k{o.out};
  // Exact joints between curl and roll. Both f and q are truncated, so 4q may fall short of 2f:
  // p[0] = 42 gives f = 21 and q = 10, putting the curl's left side at R - 40 but the roll's at R
  // - 42. Snapping the arc ends to these points closes the gap.
  XY a0{R - f, T + O}, a1{R - 2 * f, T + O}, b1{R - f, T + 2 * O};
  // Figure 1: the small curl at the top right and the roll round it.
  k.Figure();
  const int first = k.Arc(R - 4 * q, T + O - c, R - 2 * q, T + O + c, 180, 360, true, &a0, &a1);
  const int firstEnd = o.Count();
  k.Arc(R - 2 * f, T, R, T + 2 * O, 270, 180, true, &a1, &b1);
  // Figure 2: the curl again, closed down to the roll's foot.
  k.Figure();
  k.Again(first, firstEnd);
  k.Line(R - 2 * f, T + 2 * O);
  k.Line(R - f, T + 2 * O);
  // Figure 3: the body.
  XY c0{L + f, T + 3 * O}, c1{L + 2 * f, T + 3 * O};
  k.Figure();
  k.Arc(R - 2 * f, T, R, T + 2 * O, 270, 360, true);
  k.Arc(L, T + 2 * O, L + 2 * f, T + 4 * O, 90, 270, false);
  k.Arc(L + 2 * q, T + 3 * O - c, L + 4 * q, T + 3 * O + c, 0, 180, true, &c0, &c1);
  k.Line(L + 2 * f, B - 2 * O);
  k.Arc(R - 2 * f, B - 4 * O, R, B - 2 * O, 270, 360, false);
  // Figure 4: the roll down the left side.
  k.Figure();
  k.Arc(L, T + 2 * O, L + 2 * f, T + 4 * O, 180, 360, true);
  k.Arc(L, B - 2 * O, L + 2 * f, B, 180, 360, false);
  // Figure 5: the small curl at the top left.
  k.Figure();
  k.Arc(L + 2 * q, T + 3 * O - c, L + 4 * q, T + 3 * O + c, 0, 180, false, &c1, &c0);
  k.Arc(L, T + 2 * O, L + 2 * f, T + 4 * O, 270, 360, false);
  return o.Count();
}

// The same five figures turned on their side: rolls are m wide along the width, with the first
// curl at the bottom left. Here f and q follow the height's sign, and m and c take the width's.
int DrawPART_102::BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const {
  const BOX b(box);
  const i64 L = b.L, T = b.T, R = b.R, B = b.B;
  const i64 f = p[0] / 2, q = p[0] / 4, s = Sign(b.w);
  const i64 m = Abs(f) * s, c = Abs(q) * s;
  PIECES k{o.out};
  XY a0{L + m, B - f}, a1{L + m, B - 2 * f}, b1{L + 2 * m, B - f};
  k.Figure();
  const int first = k.Arc(L + m - c, B - 4 * q, L + m + c, B - 2 * q, 270, 90, false, &a0, &a1);
  const int firstEnd = o.Count();
  k.Arc(L, B - 2 * f, L + 2 * m, B, 90, 360, false, &a1, &b1);
  k.Figure();
  k.Again(first, firstEnd);
  k.Line(L + 2 * m, B - 2 * f);
  k.Line(L + 2 * m, B - f);
  XY c0{L + 3 * m, T + f}, c1{L + 3 * m, T + 2 * f};
  // The body: up the left side, over the top left roll, round its curl, along to the right and
  // down to the bottom right roll.
  k.Figure();
  k.Arc(L, B - 2 * f, L + 2 * m, B, 270, 360, false);
  k.Arc(L + 2 * m, T, L + 4 * m, T + 2 * f, 0, 180, true);
  k.Arc(L + 3 * m - c, T + 2 * q, L + 3 * m + c, T + 4 * q, 90, 270, false, &c0, &c1);
  k.Line(R - 2 * m, T + 2 * f);
  k.Arc(R - 4 * m, B - 2 * f, R - 2 * m, B, 270, 360, true);
  k.Figure();
  k.Arc(L + 2 * m, T, L + 4 * m, T + 2 * f, 270, 90, false);
  k.Arc(R - 2 * m, T, R, T + 2 * f, 270, 90, true);
  k.Figure();
  k.Arc(L + 3 * m - c, T + 2 * q, L + 3 * m + c, T + 4 * q, 90, 270, true, &c1, &c0);
  k.Arc(L + 2 * m, T, L + 4 * m, T + 2 * f, 270, 360, true);
  return o.Count();
}

// Tests the corners of rect against a twelve-point polygon plus four sectors for the rounded ends
// the polygon leaves out. The steps and sectors use the same f as the outlines, so they must
// change together with the two builders.
bool ScrollSHAPE::TouchesRect(const RECT& rect) {
  const BOX b(GetRect());
  const i64 L = b.L, T = b.T, R = b.R, B = b.B;
  const i64 f = Param[0] / 2;
  auto box = [](i64 l, i64 t, i64 r, i64 bt) { return RECT{Wrap(l), Wrap(t), Wrap(r), Wrap(bt)}; };
  struct SECTOR {
    RECT box;
    double a, b;
  };
  SECTOR sectors[4];
  POINT poly[12];
  if (!AlongHeight()) {
    const i64 o = Abs(f) * Sign(b.h);
    // The half discs of the top right and bottom left rolls lie outside the polygon, and the two
    // quarter discs fill its notches at the top left and bottom right.
    sectors[0] = {box(R - 2 * f, T, R, T + 2 * o), 0, kPi};
    sectors[1] = {box(L, T + 2 * o, L + 2 * f, T + 4 * o), kPi / 2, kPi};
    sectors[2] = {box(L, B - 2 * o, L + 2 * f, B), kPi, 2 * kPi};
    sectors[3] = {box(R - 2 * f, B - 4 * o, R, B - 2 * o), 3 * kPi / 2, 2 * kPi};
    const XY pts[12] = {{R, T + o},         {R - 2 * f, T + o}, {R - 2 * f, T + 2 * o},
                        {L + f, T + 2 * o}, {L + f, T + 3 * o}, {L, T + 3 * o},
                        {L, B - o},         {L + 2 * f, B - o}, {L + 2 * f, B - 2 * o},
                        {R - f, B - 2 * o}, {R - f, B - 3 * o}, {R, B - 3 * o}};
    for (int i = 0; i < 12; ++i) poly[i] = {Wrap(pts[i].x), Wrap(pts[i].y)};
  } else {
    const i64 m = Abs(f) * Sign(b.w);
    sectors[0] = {box(L, B - 2 * f, L + 2 * m, B), kPi / 2, 3 * kPi / 2};
    sectors[1] = {box(L + 2 * m, T, L + 4 * m, T + 2 * f), kPi / 2, kPi};
    // The start angle is greater than the end: this sector runs from 270 degrees through 0 to 90,
    // the right half of the roll.
    sectors[2] = {box(R - 2 * m, T, R, T + 2 * f), 3 * kPi / 2, kPi / 2};
    sectors[3] = {box(R - 4 * m, B - 2 * f, R - 2 * m, B), 3 * kPi / 2, 2 * kPi};
    const XY pts[12] = {{L + m, B},         {L + m, B - 2 * f}, {L + 2 * m, B - 2 * f},
                        {L + 2 * m, T + f}, {L + 3 * m, T + f}, {L + 3 * m, T},
                        {R - m, T},         {R - m, T + 2 * f}, {R - 2 * m, T + 2 * f},
                        {R - 2 * m, B - f}, {R - 3 * m, B - f}, {R - 3 * m, B}};
    for (int i = 0; i < 12; ++i) poly[i] = {Wrap(pts[i].x), Wrap(pts[i].y)};
  }
  for (const SECTOR& s : sectors)
    if (RectCornerInSectorRect(rect, s.box, s.a, s.b)) return true;
  return RectCornerInPolygon(rect, poly, 12);
}

// Keeps the roll between 0 and a quarter of the shorter side, with the sign of the side it is
// measured along. Multiplying by the sign first lets one clamp serve mirrored boxes: for width
// -200 and height 120 the limit is 30, so -45 becomes -30 and 10 becomes 0.
std::int32_t ScrollSHAPE::Limited(i64 p, const RECT& box) const {
  const i64 w = i64{box.right} - box.left, h = i64{box.bottom} - box.top;
  const i64 limit = std::min(Abs(w) / 4, Abs(h) / 4);
  const i64 s = Sign(AlongHeight() ? h : w);
  return Wrap(std::clamp(p * s, i64{0}, limit) * s);
}

POINT ScrollSHAPE::AdjustHandle(int, const RECT& box, const std::int32_t* p) const {
  if (AlongHeight()) return {box.left, Wrap(i64{box.top} + p[0])};
  return {Wrap(i64{box.left} + p[0]), box.top};
}

void ScrollSHAPE::AdjustParams(int, std::int32_t dx, std::int32_t dy, const RECT& box,
                               std::int32_t* p, int clamp) const {
  const i64 v = i64{p[0]} + (AlongHeight() ? dy : dx);
  p[0] = clamp ? Limited(v, box) : Wrap(v);
}

void ScrollSHAPE::RescaleParams(const RECT& oldBox, const RECT& newBox, std::int32_t* p) const {
  // Work with the roll's own side as "own" and the other as "cross": the
  // roll keeps its proportion to whichever side is shorter.
  const bool alongH = AlongHeight();
  const i64 ow = i64{oldBox.right} - oldBox.left, oh = i64{oldBox.bottom} - oldBox.top;
  const i64 nw = i64{newBox.right} - newBox.left, nh = i64{newBox.bottom} - newBox.top;
  const i64 oOwn = alongH ? oh : ow, oCross = alongH ? ow : oh;
  const i64 nOwn = alongH ? nh : nw, nCross = alongH ? nw : nh;
  // Both old sides serve as divisors below, so a flat old box has no proportion to keep and the
  // roll restarts at a sixth of its own new side, subject to the usual limit.
  if (ow == 0 || oh == 0) {
    p[0] = Limited(nOwn / 6, newBox);
    return;
  }
  // A tie counts the cross side as the shorter one.
  const bool oldOwnShorter = Abs(oOwn) < Abs(oCross);
  i64 v;
  // When the shorter side changes from own to cross or back, p is first restated in terms of the
  // other side. Old own 100, cross 200 and p = 20, then new own 300 and cross 150: pp = 200 * 20 /
  // 100 = 40 and v = 150 * 40 / 200 = 30, still a fifth of the shorter side.
  if (Abs(nCross) <= Abs(nOwn)) {
    const i64 pp = oldOwnShorter ? oCross * p[0] / oOwn : p[0];
    v = Abs(nCross * pp / oCross);
  } else {
    const i64 pp = oldOwnShorter ? p[0] : oOwn * p[0] / oCross;
    v = Abs(nOwn * pp / oOwn);
  }
  // v is a bare magnitude; the new own side's sign is put back so the roll follows a box that has
  // been flipped.
  p[0] = Limited(v * Sign(nOwn), newBox);
}

// The scale factors are ignored because the two boxes already give the proportion, so scaling and
// rescaling yield the same roll.
void ScrollSHAPE::ScaleParams(const RECT& oldBox, const RECT& newBox, std::int32_t, std::int32_t,
                              std::int32_t, std::int32_t, std::int32_t* p) const {
  RescaleParams(oldBox, newBox, p);
}

// ---- DrawPART_103, wave ----------------------------------------------------

const PropertyRow DrawPART_103::PropertyTable[] = {QZ_PART_ROW("_RoundW", 0),
                                                   QZ_PART_ROW("_RoundH", 1), QZ_END_ROWS};
QZ_PART_LOOKUP(DrawPART_103, ShapeRECT)

namespace {

// The lean applies only to a box of some width and height.
i64 Lean(const BOX& q, std::int32_t w) { return q.w == 0 || q.h == 0 ? 0 : w; }

// Horizontal shift per unit of height as a fixed-point number with 24 fraction bits; lean 20 over
// height 100 gives 3355443, about 0.2. Divides by the height, so call it only when Lean has
// returned nonzero.
std::int32_t ShearStep(const BOX& q, i64 lean) { return Wrap((lean << 24) / q.h); }

}  // namespace

int DrawPART_103::BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const {
  const BOX q(box);
  const i64 u = q.w / 6, h = p[1];
  // Each edge is two curves bending opposite ways about a base line h inside the box. Control
  // points lie 2h off that line and a quadratic curve goes half as far, so with h = 20 the top
  // edge crests at T and dips to T + 40. The bottom edge is the top one moved by the height less
  // 2h.
  const XY pts[14] = {{q.L, q.T + h},      {q.L + u, q.T - h},     {q.cx, q.T + h},
                      {q.cx, q.T + h},     {q.R - u, q.T + 3 * h}, {q.R, q.T + h},
                      {q.R, q.B - h},      {q.R, q.B - h},         {q.R - u, q.B + h},
                      {q.cx, q.B - h},     {q.cx, q.B - h},        {q.L + u, q.B - 3 * h},
                      {q.L, q.B - h},      {q.L, q.T + h}};
  const PointKIND kinds[14] = {6, 8, 8, 2, 8, 8, 2, 6, 8, 8, 2, 8, 8, 2};
  // Room for all 14 points is secured first, so the wave is written whole or not at all, and the
  // transforms below can rely on 14 points starting at index at.
  if (!o.out.Reserve(14)) return 0;
  const int at = o.Count();
  for (int i = 0; i < 14; ++i) o.out.Append(Wrap(pts[i].x), Wrap(pts[i].y), kinds[i]);
  const i64 lean = Lean(q, p[0]);
  if (lean != 0) {
    POINT* w = o.points + at;
    // The wave is narrowed by the lean before it is sheared, so that it still spans the box: width
    // 120 with lean 20 shrinks to 100, then top and bottom shift 10 each in opposite directions.
    MapPoints(Wrap(q.cx), Wrap(q.cy), Wrap(Abs(q.w) - Abs(lean)), Wrap(q.w), 1, 1, w, 14);
    const std::int32_t m[4] = {kFixOne24, ShearStep(q, lean), 0, kFixOne24};
    TransformVectorsFixed(w, m, Wrap(q.cx), Wrap(q.cy), 14);
  }
  return o.Count();
}

// Carries each corner of rect back into the upright wave, finds the top curve's height at that x,
// and checks that the corner lies between the two edges.
bool DrawPART_103::TouchesRect(const RECT& rect) {
  const BOX q(GetRect());
  const i64 u = q.w / 6, h = Param[1];
  const i64 lean = Lean(q, Param[0]);
  const POINT corners[4] = {{rect.left, rect.top},
                            {rect.left, rect.bottom},
                            {rect.right, rect.top},
                            {rect.right, rect.bottom}};
  for (POINT c : corners) {
    // Undoes the outline's transforms in reverse order, first the shear with the opposite lean,
    // then the narrowing. A lean as large as the width leaves nothing to divide by, hence the
    // exit.
    if (lean != 0) {
      const i64 squeezed = Abs(q.w) - Abs(lean);
      if (squeezed == 0) return false;
      const std::int32_t m[4] = {kFixOne24, ShearStep(q, -lean), 0, kFixOne24};
      TransformVectorsFixed(&c, m, Wrap(q.cx), Wrap(q.cy), 1);
      c.x = Wrap(q.cx + q.w * (i64{c.x} - q.cx) / squeezed);
    }
    const i64 x = c.x, y = c.y;
    if (x < std::min(q.L, q.R) || x > std::max(q.L, q.R)) return false;
    const bool left = q.w >= 0 ? x < q.cx : x > q.cx;
    const i64 x0 = left ? q.L : q.cx, xc = left ? q.L + u : q.R - u, x2 = left ? q.cx : q.R;
    const i64 y0 = q.T + h, yc = left ? q.T - h : q.T + 3 * h, y2 = q.T + h;
    // Coefficients of x = x0 + b * tau + a * tau * tau along the half's curve. For L = 0 and width
    // 120 the left half has a = 20 and b = 40, so x = 25 gives a root of 60 and tau = 0.5, the
    // crest.
    const i64 a = x0 + x2 - 2 * xc, b = 2 * xc - 2 * x0;
    double tau;
    if (a == 0) {
      // A straight piece: x runs linearly with the parameter.
      if (b == 0) continue;
      tau = static_cast<double>(x - x0) / static_cast<double>(b);
    } else {
      const double disc = static_cast<double>(b) * b - 4.0 * static_cast<double>(a) * (x0 - x);
      if (disc < 0) continue;
      tau = (-static_cast<double>(b) + std::sqrt(disc)) / (2.0 * a);
      // The curve's parameter runs from 0 to 1, so a first root outside that range is dropped for
      // the other one.
      if (tau < 0 || tau > 1) tau = (-static_cast<double>(b) - std::sqrt(disc)) / (2.0 * a);
    }
    const double yCurve = (1 - tau) * (1 - tau) * y0 + 2 * tau * (1 - tau) * yc + tau * tau * y2;
    // Depth below the top curve, measured into the box whichever way up it is. Since the bottom
    // edge is a shifted copy, one curve is enough: height 100 and h = 20 accept depths from 1 to
    // 59, and points on either edge do not count.
    const i64 d = (y - Trunc(yCurve)) * Sign(q.h);
    if (d > 0 && d < (q.h - 2 * h) * Sign(q.h)) return true;
  }
  return false;
}

RECT DrawPART_103::GetBoundRect() {
  RECT px = GetPixelRect();
  px.bottom = Wrap(i64{px.bottom} + 4 * Sign(i64{_Bottom} - _Top));
  return WithJoins(InflatedBound(px, 1, 2));
}

POINT DrawPART_103::AdjustHandle(int handle, const RECT& box, const std::int32_t* p) const {
  const BOX q(box);
  // Handle 9 sets the lean and sits 32 units beyond the bottom edge, outside the box even when it
  // is upside down. Other handle numbers set the wave height on the left edge.
  if (handle == 9) return {Wrap(q.cx + p[0]), Wrap(q.B + 32 * Sign(q.h))};
  return {box.left, Wrap(q.T + p[1])};
}

void DrawPART_103::AdjustParams(int handle, std::int32_t dx, std::int32_t dy, const RECT& box,
                                std::int32_t* p, int clamp) const {
  const BOX q(box);
  if (handle == 9) {
    const i64 v = i64{p[0]} + dx;
    // A sixth of the width either way leaves at least five sixths after the narrowing, so a
    // clamped drag cannot bring the squeezed width to zero.
    p[0] = clamp ? Between(v, -(q.w / 6), q.w / 6, q.w) : Wrap(v);
  } else {
    const i64 v = i64{p[1]} + dy;
    // At a fifth of the height the two edges together take 2h, two fifths, which keeps the band at
    // least three fifths of the box high.
    p[1] = clamp ? Between(v, 0, q.h / 5, q.h) : Wrap(v);
  }
}
