/*
 * Turns a box and up to three adjustable numbers into the closed outlines of the block arrows, and
 * lets the handles change those numbers. For each shape the build method, the handle position, the
 * drag code and the limits must agree on one geometry, since a drag only rewrites p and the next
 * build reads it again. Drag sums are formed in 64 bits, so adding an offset cannot overflow
 * before the result is narrowed. Limits apply only when clamp is nonzero, so a build method can
 * also meet values outside them. DrawPART_57 and DrawPART_61 add hit tests that work piece by
 * piece.
 */
#include "shapes/parts/BlockArrows.h"

#include <numbers>

using namespace parts;

namespace {

// The sector hit tests of DrawPART_57 take radians, while AppendArc takes the same angles in
// ten-thousandths of a degree.
constexpr double kPi = std::numbers::pi;



}  // namespace

// ---- the straight arrows ---------------------------------------------------

POINT BlockARROW::AdjustHandle(int, const RECT& box, const std::int32_t* p) const {
  const PartBOX q(box);
  return {Wrap(q.hx - p[0]), Wrap(q.hy - p[1])};
}

// The handle sits at (hx - W, hy - H), so a drag to the right or downwards makes the parameter
// smaller. With hx = 100 and W = 30 the handle is at 70; dx = 5 gives W = 25 and puts it at 75,
// under the pointer.
void BlockARROW::AdjustParams(int, std::int32_t dx, std::int32_t dy, const RECT& box,
                              std::int32_t* p, int clamp) const {
  const PartBOX q(box);
  const i64 W = i64{p[0]} - dx, H = i64{p[1]} - dy;
  if (!clamp) {
    p[0] = Wrap(W);
    p[1] = Wrap(H);
    return;
  }
  // The limits are computed from the signed sides. On a mirrored box w / 2 is negative and the
  // pair 0, w / 2 runs downwards, so the signed side is handed to Between together with the
  // limits.
  std::int32_t range[4];
  Ranges(Wrap(q.w), Wrap(q.h), range);
  p[0] = Between(W, range[0], range[1], q.w);
  p[1] = Between(H, range[2], range[3], q.h);
}

// A sixth of the side, with the sign that puts the head's base on the tip's side of the middle.
// DrawPART_55 in a box 120 by 60 gets W = -20 and H = 10, so its base lies at hx + 20.
std::int32_t BlockARROW::RescaleDefault(int i, std::int32_t w, std::int32_t h) const {
  return i == 0 ? DefaultSignW() * (w / 6) : DefaultSignH() * (h / 6);
}

// The number in a row is the index under which the code reads that parameter: _RoundW is p[0],
// _RoundH is p[1]. DrawPART_60 and DrawPART_61 have no table here because they inherit the one of
// DrawPART_55.
#define QZ_ARROW_TABLE(N)                                                                       \
  const PropertyRow DrawPART_##N::PropertyTable[] = {QZ_PART_ROW("_RoundW", 0),                \
                                                     QZ_PART_ROW("_RoundH", 1), QZ_END_ROWS}; \
  QZ_PART_LOOKUP(DrawPART_##N, ShapeRECT)

QZ_ARROW_TABLE(50)
QZ_ARROW_TABLE(51)
QZ_ARROW_TABLE(52)
QZ_ARROW_TABLE(53)
QZ_ARROW_TABLE(54)
QZ_ARROW_TABLE(55)

// Shaft across (0 to half the box), length either way (50, 52, 53).
#define QZ_UPRIGHT_RANGES(N, signH)                                                           \
  void DrawPART_##N::Ranges(std::int32_t w, std::int32_t h, std::int32_t range[4]) const {   \
    range[0] = 0, range[1] = w / 2, range[2] = -(h / 2), range[3] = h / 2;                    \
  }                                                                                           \
  int DrawPART_##N::DefaultSignW() const { return 1; }                                        \
  int DrawPART_##N::DefaultSignH() const { return signH; }
// The lying arrows (51, 54, 55): head's base either way, shaft 0 to half.
#define QZ_LYING_RANGES(N, signW)                                                             \
  void DrawPART_##N::Ranges(std::int32_t w, std::int32_t h, std::int32_t range[4]) const {   \
    range[0] = -(w / 2), range[1] = w / 2, range[2] = 0, range[3] = h / 2;                    \
  }                                                                                           \
  int DrawPART_##N::DefaultSignW() const { return signW; }                                    \
  int DrawPART_##N::DefaultSignH() const { return 1; }

QZ_UPRIGHT_RANGES(50, 1)
QZ_UPRIGHT_RANGES(52, 1)
QZ_UPRIGHT_RANGES(53, -1)
QZ_LYING_RANGES(51, 1)
QZ_LYING_RANGES(54, 1)
QZ_LYING_RANGES(55, -1)

void DrawPART_61::Ranges(std::int32_t w, std::int32_t h, std::int32_t range[4]) const {
  // The upper limit of W is w / 3, not w / 2, because the shaft starts at l + w / 6. At w = 120
  // the largest W is 40, which puts the head's base at l + 20, exactly on the shaft's start; a
  // larger W would fold the shaft over the stripes.
  range[0] = -(w / 2), range[1] = w / 3, range[2] = 0, range[3] = h / 2;
}

// W is half the shaft's width and H the distance from the middle to both head bases, so both heads
// change together.
int DrawPART_50::BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const {
  const PartBOX q(box);
  const i64 W = p[0], H = p[1];
  PutFigure(o.out, {{q.hx, q.t}, {q.l, q.hy - H}, {q.hx - W, q.hy - H}, {q.hx - W, q.hy + H},
              {q.l, q.hy + H}, {q.hx, q.b}, {q.r, q.hy + H}, {q.hx + W, q.hy + H},
              {q.hx + W, q.hy - H}, {q.r, q.hy - H}});
  return o.Count();
}

int DrawPART_51::BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const {
  const PartBOX q(box);
  const i64 W = p[0], H = p[1];
  PutFigure(o.out, {{q.l, q.hy}, {q.hx - W, q.t}, {q.hx - W, q.hy - H}, {q.hx + W, q.hy - H},
              {q.hx + W, q.t}, {q.r, q.hy}, {q.hx + W, q.b}, {q.hx + W, q.hy + H},
              {q.hx - W, q.hy + H}, {q.hx - W, q.b}});
  return o.Count();
}

// Here H moves the single head base: a positive H lifts it above the middle and shortens the head.
int DrawPART_52::BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const {
  const PartBOX q(box);
  const i64 W = p[0], my = q.hy - p[1];
  PutFigure(o.out, {{q.hx, q.t}, {q.l, my}, {q.hx - W, my}, {q.hx - W, q.b}, {q.hx + W, q.b},
              {q.hx + W, my}, {q.r, my}});
  return o.Count();
}

// With the tip at the bottom, a base below the middle needs a negative H, hence the default sign
// -1.
int DrawPART_53::BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const {
  const PartBOX q(box);
  const i64 W = p[0], my = q.hy - p[1];
  PutFigure(o.out, {{q.hx, q.b}, {q.l, my}, {q.hx - W, my}, {q.hx - W, q.t}, {q.hx + W, q.t},
              {q.hx + W, my}, {q.r, my}});
  return o.Count();
}

int DrawPART_54::BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const {
  const PartBOX q(box);
  const i64 mx = q.hx - p[0], H = p[1];
  PutFigure(o.out, {{q.l, q.hy}, {mx, q.t}, {mx, q.hy - H}, {q.r, q.hy - H}, {q.r, q.hy + H},
              {mx, q.hy + H}, {mx, q.b}});
  return o.Count();
}

int DrawPART_55::BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const {
  const PartBOX q(box);
  const i64 mx = q.hx - p[0], H = p[1];
  PutFigure(o.out, {{q.r, q.hy}, {mx, q.t}, {mx, q.hy - H}, {q.l, q.hy - H}, {q.l, q.hy + H},
              {mx, q.hy + H}, {mx, q.b}});
  return o.Count();
}

int DrawPART_60::BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const {
  const PartBOX q(box);
  // The head is W + w / 2 long for half a height of h / 2, and the notch is N deep for a half
  // height of H. With w = 120, h = 60, W = -20 and H = 10 the head is 40 long and N is 40 * 10 /
  // 30, about 13.
  const i64 mx = q.hx - p[0], H = p[1];
  // The notch takes the slope of the head's sides.
  const i64 N = MulDiv(i64{p[0]} + q.w / 2, H, q.h / 2);
  PutFigure(o.out, {{q.r, q.hy}, {mx, q.t}, {mx, q.hy - H}, {q.l, q.hy - H}, {q.l + N, q.sy},
              {q.l, q.hy + H}, {mx, q.hy + H}, {mx, q.b}});
  return o.Count();
}

namespace {

// The three figures of the striped arrow: the arrow, the wide stripe and the
// narrow stripe; figure k starts at kStripeStarts[k].
constexpr int kStripeStarts[3] = {0, 7, 11};
// These follow the order and the point counts of the three PutFigure calls below: 7 points, then 4
// from index 7, then 4 from index 11. A point added to a figure there must be added here too.
constexpr int kStripeCounts[3] = {7, 4, 4};

}  // namespace

int DrawPART_61::BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const {
  const PartBOX q(box);
  const i64 mx = q.hx - p[0], H = p[1];
  // Stripes and gaps are fractions of the width. At w = 120 the narrow stripe covers l to l + 4,
  // the wide one l + 8 to l + 16, and the shaft starts at l + 20.
  const i64 s1 = q.l + q.w / 15, s2 = q.l + q.w * 2 / 15, s3 = q.l + q.w / 30;
  PutFigure(o.out, {{q.r, q.hy}, {mx, q.t}, {mx, q.hy - H}, {q.l + q.w / 6, q.hy - H},
              {q.l + q.w / 6, q.hy + H}, {mx, q.hy + H}, {mx, q.b}});
  PutFigure(o.out, {{s1, q.hy - H}, {s1, q.hy + H}, {s2, q.hy + H}, {s2, q.hy - H}});
  PutFigure(o.out, {{q.l, q.hy - H}, {q.l, q.hy + H}, {s3, q.hy + H}, {s3, q.hy - H}});
  return o.Count();
}

bool DrawPART_61::TouchesRect(const RECT& rect) {
  PartOUTLINE o;
  if (BuildOwnOutline(o) <= 0) return false;
  // Each figure is tested alone, so a corner lying in the gap between two stripes is no hit.
  for (int k = 0; k < 3; ++k)
    if (RectCornerInPolygon(rect, o.points + kStripeStarts[k], kStripeCounts[k])) return true;
  return false;
}

// ---- DrawPART_56, four-way arrow -------------------------------------------

const PropertyRow DrawPART_56::PropertyTable[] = {QZ_PART_ROW("_RoundW", 0),
                                                  QZ_PART_ROW("_RoundH", 1),
                                                  QZ_PART_ROW("_RoundW1", 2), QZ_END_ROWS};
QZ_PART_LOOKUP(DrawPART_56, ShapeRECT)

int DrawPART_56::BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const {
  const PartBOX q(box);
  const i64 W = p[0], H = p[1], W1 = p[2];
  // L, M and O are W, H and W1 carried over to the other axis by the box's proportions, so the
  // side arrows are the upright ones stretched with the box. In a box 200 by 100, W = 20, H = 30
  // and W1 = 40 give L = 10, M = 60 and O = 20.
  const i64 L = MulDiv(W, q.h, q.w), M = MulDiv(H, q.w, q.h), O = MulDiv(W1, q.h, q.w);
  const i64 sx = q.sx, sy = q.sy;
  PutFigure(o.out, {{sx, q.t},        {sx - W1, sy - H}, {sx - W, sy - H}, {sx - W, sy - L},
              {sx - M, sy - L}, {sx - M, sy - O},  {q.l, sy},        {sx - M, sy + O},
              {sx - M, sy + L}, {sx - W, sy + L},  {sx - W, sy + H}, {sx - W1, sy + H},
              {sx, q.b},        {sx + W1, sy + H}, {sx + W, sy + H}, {sx + W, sy + L},
              {sx + M, sy + L}, {sx + M, sy + O},  {q.r, sy},        {sx + M, sy - O},
              {sx + M, sy - L}, {sx + W, sy - L},  {sx + W, sy - H}, {sx + W1, sy - H}});
  return o.Count();
}

// Handle 9 sits where the top arrow's shaft meets its head and moves both W and H; the other
// handle stays on the top edge and moves W1 alone.
POINT DrawPART_56::AdjustHandle(int handle, const RECT& box, const std::int32_t* p) const {
  const PartBOX q(box);
  if (handle == 9) return {Wrap(q.hx - p[0]), Wrap(q.hy - p[1])};
  return {Wrap(q.hx - p[2]), box.top};
}

// The limits keep W <= W1 <= H * w / h, so a shaft is never wider than its head and the heads of
// neighbouring arms do not overlap. In a box 200 by 100 with W1 = 40, H may run from 20 to 50;
// with H = 30, W1 may grow to 60. Each branch checks against the stored value of the parameters it
// leaves alone.
void DrawPART_56::AdjustParams(int handle, std::int32_t dx, std::int32_t dy, const RECT& box,
                               std::int32_t* p, int clamp) const {
  const PartBOX q(box);
  if (handle == 9) {
    const i64 W = i64{p[0]} - dx, H = i64{p[1]} - dy;
    p[0] = clamp ? Between(W, 0, p[2], q.w) : Wrap(W);
    p[1] = clamp ? Between(H, MulDiv(p[2], q.h, q.w), q.h / 2, q.h) : Wrap(H);
  } else {
    const i64 W1 = i64{p[2]} - dx;
    p[2] = clamp ? Between(W1, p[0], MulDiv(p[1], q.w, q.h), q.w) : Wrap(W1);
  }
}

void DrawPART_56::RescaleParams(const RECT& oldBox, const RECT& newBox, std::int32_t* p) const {
  const i64 ow = i64{oldBox.right} - oldBox.left, oh = i64{oldBox.bottom} - oldBox.top;
  const i64 nw = i64{newBox.right} - newBox.left, nh = i64{newBox.bottom} - newBox.top;
  // An old side of 16 or less is too coarse to scale from, so the parameters of that axis restart
  // from fixed fractions; the other axis decides for itself. A new box 200 by 100 then gets W =
  // 20, H = 30 and W1 = 40.
  const bool narrow = (ow < 0 ? -ow : ow) <= 16, flat = (oh < 0 ? -oh : oh) <= 16;
  p[0] = narrow ? Wrap(nw / 10) : Rescale(p[0], nw, ow, 0);
  p[1] = flat ? Wrap(nh * 3 / 10) : Rescale(p[1], nh, oh, 0);
  p[2] = narrow ? Wrap(nw / 5) : Rescale(p[2], nw, ow, 0);
}

// ---- DrawPART_57, quarter-turn arrow ---------------------------------------

const PropertyRow DrawPART_57::PropertyTable[] = {QZ_PART_ROW("_RoundW", 0),
                                                  QZ_PART_ROW("_RoundH", 1), QZ_END_ROWS};
QZ_PART_LOOKUP(DrawPART_57, ShapeRECT)

void DrawPART_57::Boxes(const RECT& box, std::int32_t H, RECT& outer, RECT& inner) {
  // Both ellipses share the centre (l + 7a / 3 / 2, t + 9c / 8), and H sets the band between them.
  // In a box 216 by 128, H = 28 puts both tops at t + 36 and both left sides at l, so the band has
  // no thickness; H = 64 shrinks the inner ellipse to a point. The test for c == 0 avoids a
  // division by zero in a box less than two units high.
  const PartBOX q(box);
  const i64 a = q.w / 2, c = q.h / 2;
  outer = {Wrap(q.l), Wrap(q.t + c - H), Wrap(q.l + 7 * a / 3), Wrap(q.t + 5 * c / 4 + H)};
  const i64 m = c == 0 ? 0 : Wrap(i64{H} * a * 56 / 27) / c;
  inner = {Wrap(q.l + m - 49 * a / 54), Wrap(q.t + c / 8 + H), Wrap(q.l - m + 175 * a / 54),
           Wrap(q.t + 17 * c / 8 - H)};
}

// The path runs along the outer arc from its top to the left side, down the leg and across its
// foot, back up the inner arc, then around the head to the outer arc's top. The inner arc is
// reversed for that; unreversed, the outline would cross itself.
int DrawPART_57::BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const {
  const PartBOX q(box);
  RECT U, V;
  Boxes(box, p[1], U, V);
  const i64 a = q.w / 2, c = q.h / 2, x = q.l + a + p[0];
  AppendArc(o.out, U.left, U.top, U.right, U.bottom, 900000, 1800000, false, false);
  o.out.Append(Wrap(q.l), Wrap(q.b), kPointLine);
  o.out.Append(V.left, Wrap(q.b), kPointLine);
  AppendArc(o.out, V.left, V.top, V.right, V.bottom, 900000, 1800000, true, true);
  o.out.Append(Wrap(x), V.top, kPointLine);
  o.out.Append(Wrap(x), Wrap(q.t + 9 * c / 8), kPointLine);
  o.out.Append(Wrap(q.r), Wrap(q.t + 9 * c / 16), kPointLine);
  o.out.Append(Wrap(x), Wrap(q.t), kPointLine);
  o.out.Append(Wrap(x), Wrap(q.t + c - p[1]), kPointLine);
  return o.Count();
}

// Tests the shape in three pieces: the quarter band, as inside the outer sector but outside the
// inner one, the leg below the ellipses' centre, and the shaft with the head to the right of it.
// Both ellipses come from Boxes, as in the outline, so the two stay in step.
bool DrawPART_57::TouchesRect(const RECT& rect) {
  const PartBOX q(GetRect());
  RECT U, V;
  Boxes(GetRect(), Param[1], U, V);
  if (RectCornerInSectorRect(rect, U, kPi / 2, kPi) && !RectCornerInSectorRect(rect, V, kPi / 2, kPi))
    return true;
  const i64 y = q.t + 9 * q.h / 16;
  const POINT leg[4] = {{Wrap(q.l), Wrap(y)}, {Wrap(q.l), Wrap(q.b)}, {V.left, Wrap(q.b)}, {V.left, Wrap(y)}};
  if (RectCornerInPolygon(rect, leg, 4)) return true;
  const i64 x0 = q.l + 7 * q.w / 12, x1 = q.hx + Param[0];
  const POINT head[7] = {{Wrap(x0), V.top},  {Wrap(x1), V.top},  {Wrap(x1), Wrap(y)},
                         {Wrap(q.r), Wrap(q.t + 9 * q.h / 32)},  {Wrap(x1), Wrap(q.t)},
                         {Wrap(x1), U.top},  {Wrap(x0), U.top}};
  return RectCornerInPolygon(rect, head, 7);
}

POINT DrawPART_57::AdjustHandle(int, const RECT& box, const std::int32_t* p) const {
  const PartBOX q(box);
  return {Wrap(q.hx + p[0]), Wrap(q.hy - p[1])};
}

// W counts to the right of the middle here, so dx is added while dy is still subtracted. W >= w /
// 12 keeps the head's base from passing left of the arcs' centre at 7w / 12; the limits of H are
// where the band vanishes and where the inner ellipse closes.
void DrawPART_57::AdjustParams(int, std::int32_t dx, std::int32_t dy, const RECT& box,
                               std::int32_t* p, int clamp) const {
  const PartBOX q(box);
  const i64 W = i64{p[0]} + dx, H = i64{p[1]} - dy;
  p[0] = clamp ? Between(W, q.w / 12, q.w / 2, q.w) : Wrap(W);
  p[1] = clamp ? Between(H, 7 * q.h / 32, q.h / 2, q.h) : Wrap(H);
}

void DrawPART_57::RescaleParams(const RECT& oldBox, const RECT& newBox, std::int32_t* p) const {
  const i64 ow = i64{oldBox.right} - oldBox.left, oh = i64{oldBox.bottom} - oldBox.top;
  const i64 nw = i64{newBox.right} - newBox.left, nh = i64{newBox.bottom} - newBox.top;
  // Small old boxes restart from fixed fractions: a new box 640 by 480 gets W = 110 and H = 170,
  // both inside the limits of AdjustParams.
  p[0] = (ow < 0 ? -ow : ow) < 65 ? Wrap(nw * 11 / 64) : Rescale(p[0], nw, ow, 0);
  p[1] = (oh < 0 ? -oh : oh) < 49 ? Wrap(nh * 17 / 48) : Rescale(p[1], nh, oh, 0);
}

// ---- DrawPART_58 and DrawPART_59, pentagon and chevron ----------------------

const PropertyRow DrawPART_58::PropertyTable[] = {QZ_PART_ROW("_RoundW", 0), QZ_END_ROWS};
QZ_PART_LOOKUP(DrawPART_58, ShapeRECT)

int DrawPART_58::BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const {
  const PartBOX q(box);
  const i64 mx = q.hx - p[0];
  PutFigure(o.out, {{q.l, q.t}, {q.l, q.b}, {mx, q.b}, {q.r, q.sy}, {mx, q.t}});
  return o.Count();
}

// Notch and shoulders move in opposite directions, which keeps the back parallel to the point.
// With w = 120 and W = -20 the shoulders are at l + 80 and the notch at l + 40, both 40 deep.
int DrawPART_59::BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const {
  const PartBOX q(box);
  const i64 W = p[0];
  PutFigure(o.out, {{q.l, q.t}, {q.hx + W, q.sy}, {q.l, q.b}, {q.hx - W, q.b}, {q.r, q.sy}, {q.hx - W, q.t}});
  return o.Count();
}

POINT DrawPART_58::AdjustHandle(int, const RECT& box, const std::int32_t* p) const {
  const PartBOX q(box);
  return {Wrap(q.hx - p[0]), box.top};
}

// The handle slides along the top edge, so dy is ignored. At W = -(w / 2) the shoulders reach the
// right side, at w / 2 the left side.
void DrawPART_58::AdjustParams(int, std::int32_t dx, std::int32_t, const RECT& box,
                               std::int32_t* p, int clamp) const {
  const PartBOX q(box);
  const i64 W = i64{p[0]} - dx;
  p[0] = clamp ? Between(W, -(q.w / 2), q.w / 2, q.w) : Wrap(W);
}
