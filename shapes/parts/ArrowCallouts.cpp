/*
 * Builds the outlines of seven callouts, each a text box with arrows on one, two or four sides,
 * and lets handles reshape them. Four parameters p describe a shape: the even ones are horizontal
 * distances, the odd ones vertical. The shared AdjustHandle places a handle and AdjustParams turns
 * a drag into new parameters; for the details they ask the shape's own Handle, HandlePoint and
 * Limits. Those three and BuildPartOutline must agree on what each parameter measures, or a handle
 * drifts from the corner it moves.
 */
#include "shapes/parts/ArrowCallouts.h"

using namespace parts;

namespace {



POINT At(i64 x, i64 y) { return {Wrap(x), Wrap(y)}; }

}  // namespace

// ---- the shared handles ----------------------------------------------------

POINT ArrowCALLOUT::AdjustHandle(int handle, const RECT& box, const std::int32_t* p) const {
  // Handle 9 carries p[0] and p[1] together, both subtracted, so it moves right and down as they
  // fall.
  if (handle == 9) {
    const PartBOX q(box);
    return At(q.hx - p[0], q.hy - p[1]);
  }
  return HandlePoint(handle, box, p);
}

void ArrowCALLOUT::AdjustParams(int handle, std::int32_t dx, std::int32_t dy, const RECT& box,
                                std::int32_t* p, int clamp) const {
  const PartBOX q(box);
  // Stores one parameter. With clamp set, the range comes from the other parameters as they stand
  // in p at that moment; without it the value is stored unlimited.
  auto keep = [&](int i, i64 v) {
    if (!clamp) {
      p[i] = Wrap(v);
      return;
    }
    i64 lo, hi;
    Limits(i, box, p, lo, hi);
    p[i] = Between(v, lo, hi, (i % 2 == 0) ? q.w : q.h);
  };
  if (handle == 9) {
    // Subtracted to match AdjustHandle: with p[0] = 40 a drag of 10 to the right gives 30. The
    // order of the two calls does not matter, since no Limits below reads p[0] for parameter 1 or
    // p[1] for parameter 0.
    keep(0, i64{p[0]} - dx);
    keep(1, i64{p[1]} - dy);
    return;
  }
  // The other handles move one parameter along one axis and ignore the drag across it. The sign
  // must match the one HandlePoint uses: where the handle sits at right - p[2], a drag of -5 has
  // to add 5.
  const HANDLE h = Handle(handle);
  keep(h.param, i64{p[h.param]} + h.sign * i64{h.axis == 'x' ? dx : dy});
}

// The number in each row is the index into p, so names and indices must stay paired with the order
// that the outlines and defaults use.
#define QZ_CALLOUT_TABLE(N)                                                                    \
  const PropertyRow DrawPART_##N::PropertyTable[] = {                                         \
      QZ_PART_ROW("_RoundW", 0), QZ_PART_ROW("_RoundH", 1), QZ_PART_ROW("_RoundW1", 2),       \
      QZ_PART_ROW("_RoundH1", 3), QZ_END_ROWS};                                               \
  QZ_PART_LOOKUP(DrawPART_##N, ShapeRECT)

QZ_CALLOUT_TABLE(62)
QZ_CALLOUT_TABLE(63)
QZ_CALLOUT_TABLE(64)
QZ_CALLOUT_TABLE(65)
QZ_CALLOUT_TABLE(68)
QZ_CALLOUT_TABLE(69)
QZ_CALLOUT_TABLE(70)

// Defaults when the old side was 0, in the order W, H, W1, H1.
#define QZ_CALLOUT_DEFAULTS(N, dW, dH, dW1, dH1)                                             \
  std::int32_t DrawPART_##N::RescaleDefault(int i, std::int32_t w, std::int32_t h) const {  \
    switch (i) {                                                                             \
      case 0: return dW;                                                                     \
      case 1: return dH;                                                                     \
      case 2: return dW1;                                                                    \
      default: return dH1;                                                                   \
    }                                                                                        \
  }

QZ_CALLOUT_DEFAULTS(62, -(w / 3), h / 8, w * 2 / 3, h / 4)
QZ_CALLOUT_DEFAULTS(63, w / 3, h / 8, w * 2 / 3, h / 4)
QZ_CALLOUT_DEFAULTS(64, w / 8, h / 3, w / 4, h * 2 / 3)
QZ_CALLOUT_DEFAULTS(65, w / 8, -(h / 3), w / 4, h * 2 / 3)
QZ_CALLOUT_DEFAULTS(68, w * 3 / 8, h / 8, w / 4, h / 4)
QZ_CALLOUT_DEFAULTS(69, w / 8, h * 3 / 8, w / 4, h / 4)
QZ_CALLOUT_DEFAULTS(70, w / 16, h * 3 / 8, w * 3 / 8, h / 4)

// ---- DrawPART_62, pointing right -------------------------------------------

int DrawPART_62::BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const {
  const PartBOX q(box);
  // mx is the base of the arrowhead, and a negative p[0] puts it right of the centre. In a box of
  // 240 by 80 the defaults are -80, 10, 160, 20: the text box ends at 160, the shaft runs on to
  // 200 and is 20 high, and the head runs from there to its tip at 240.
  const i64 H = p[1], W1 = p[2], H1 = p[3], mx = q.sx - p[0];
  PutFigure(o.out, {{q.l, q.t}, {q.l, q.b}, {q.l + W1, q.b}, {q.l + W1, q.sy + H}, {mx, q.sy + H},
              {mx, q.b - H1}, {q.r, q.sy}, {mx, q.t + H1}, {mx, q.sy - H}, {q.l + W1, q.sy - H},
              {q.l + W1, q.t}});
  return o.Count();
}

// Any handle other than 10 is taken as the one for p[3]; HandlePoint splits them the same way.
ArrowCALLOUT::HANDLE DrawPART_62::Handle(int handle) const {
  return handle == 10 ? HANDLE{2, 'x', 1} : HANDLE{3, 'y', 1};
}

POINT DrawPART_62::HandlePoint(int handle, const RECT& box, const std::int32_t* p) const {
  if (handle == 10) return At(i64{box.left} + p[2], box.top);
  return At(box.right, i64{box.top} + p[3]);
}

void DrawPART_62::Limits(int i, const RECT& box, const std::int32_t* p, i64& lo, i64& hi) const {
  // Cases 0 and 2 keep the head's base between the text box and the right edge; 1 and 3 keep the
  // shaft no higher than the head. With the 240 by 80 defaults, p[0] may run from -120 to -40 and
  // p[2] from 0 to 200.
  const PartBOX q(box);
  switch (i) {
    case 0: lo = -(q.w / 2), hi = q.w / 2 - p[2]; break;
    case 1: lo = 0, hi = q.h / 2 - p[3]; break;
    case 2: lo = 0, hi = q.w / 2 - p[0]; break;
    default: lo = 0, hi = q.h / 2 - p[1]; break;
  }
}

// ---- DrawPART_63, pointing left --------------------------------------------

int DrawPART_63::BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const {
  const PartBOX q(box);
  // The mirror image of DrawPART_62, except that mx is still sx - p[0], so here a positive p[0]
  // moves the base towards the tip. At a width of 240 the defaults 80 and 160 put the base at 40
  // and the text box from 80 to 240.
  const i64 H = p[1], W1 = p[2], H1 = p[3], mx = q.sx - p[0];
  PutFigure(o.out, {{q.r, q.t}, {q.r, q.b}, {q.r - W1, q.b}, {q.r - W1, q.sy + H}, {mx, q.sy + H},
              {mx, q.b - H1}, {q.l, q.sy}, {mx, q.t + H1}, {mx, q.sy - H}, {q.r - W1, q.sy - H},
              {q.r - W1, q.t}});
  return o.Count();
}

ArrowCALLOUT::HANDLE DrawPART_63::Handle(int handle) const {
  return handle == 10 ? HANDLE{2, 'x', -1} : HANDLE{3, 'y', 1};
}

POINT DrawPART_63::HandlePoint(int handle, const RECT& box, const std::int32_t* p) const {
  // Measured from the right edge, hence the sign -1 in Handle.
  if (handle == 10) return At(i64{box.right} - p[2], box.top);
  return At(box.left, i64{box.top} + p[3]);
}

void DrawPART_63::Limits(int i, const RECT& box, const std::int32_t* p, i64& lo, i64& hi) const {
  // Because p[0] keeps its direction while the text box changes sides, the bound on it is now the
  // lower one: p[2] = 160 at width 240 requires p[0] >= 40.
  const PartBOX q(box);
  switch (i) {
    case 0: lo = p[2] - q.w / 2, hi = q.w / 2; break;
    case 1: lo = 0, hi = q.h / 2 - p[3]; break;
    case 2: lo = 0, hi = q.w / 2 + p[0]; break;
    default: lo = 0, hi = q.h / 2 - p[1]; break;
  }
}

// ---- DrawPART_64, pointing up ----------------------------------------------

int DrawPART_64::BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const {
  const PartBOX q(box);
  // The roles turn with the arrow: p[1] places the head's base, p[3] is the height of the text
  // box, p[0] half the shaft's width and p[2] the head's inset from each side. In a box of 80 by
  // 240 the defaults put the base at 40 and the text box from 80 down to 240.
  const i64 W = p[0], W1 = p[2], H1 = p[3], my = q.sy - p[1];
  PutFigure(o.out, {{q.l, q.b}, {q.r, q.b}, {q.r, q.b - H1}, {q.sx + W, q.b - H1}, {q.sx + W, my},
              {q.r - W1, my}, {q.sx, q.t}, {q.l + W1, my}, {q.sx - W, my}, {q.sx - W, q.b - H1},
              {q.l, q.b - H1}});
  return o.Count();
}

// Handle 10 again sizes the text box, which here means p[3], counted up from the bottom edge.
ArrowCALLOUT::HANDLE DrawPART_64::Handle(int handle) const {
  return handle == 10 ? HANDLE{3, 'y', -1} : HANDLE{2, 'x', 1};
}

POINT DrawPART_64::HandlePoint(int handle, const RECT& box, const std::int32_t* p) const {
  if (handle == 10) return At(box.left, i64{box.bottom} - p[3]);
  return At(i64{box.left} + p[2], box.top);
}

void DrawPART_64::Limits(int i, const RECT& box, const std::int32_t* p, i64& lo, i64& hi) const {
  // Case 1 stops the base from sinking into the text box, case 3 stops the text box from rising
  // past the base.
  const PartBOX q(box);
  switch (i) {
    case 0: lo = 0, hi = q.w / 2 - p[2]; break;
    case 1: lo = p[3] - q.h / 2, hi = q.h / 2; break;
    case 2: lo = 0, hi = q.w / 2 - p[0]; break;
    default: lo = 0, hi = q.h / 2 + p[1]; break;
  }
}

// ---- DrawPART_65, pointing down --------------------------------------------

int DrawPART_65::BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const {
  const PartBOX q(box);
  // The base lies below the centre when p[1] is negative: at height 240 the default -80 puts it at
  // 200, under a text box that ends at 160.
  const i64 W = p[0], W1 = p[2], H1 = p[3], my = q.sy - p[1];
  PutFigure(o.out, {{q.l, q.t}, {q.r, q.t}, {q.r, q.t + H1}, {q.sx + W, q.t + H1}, {q.sx + W, my},
              {q.r - W1, my}, {q.sx, q.b}, {q.l + W1, my}, {q.sx - W, my}, {q.sx - W, q.t + H1},
              {q.l, q.t + H1}});
  return o.Count();
}

ArrowCALLOUT::HANDLE DrawPART_65::Handle(int handle) const {
  return handle == 10 ? HANDLE{3, 'y', 1} : HANDLE{2, 'x', 1};
}

POINT DrawPART_65::HandlePoint(int handle, const RECT& box, const std::int32_t* p) const {
  if (handle == 10) return At(box.left, i64{box.top} + p[3]);
  return At(i64{box.left} + p[2], box.bottom);
}

void DrawPART_65::Limits(int i, const RECT& box, const std::int32_t* p, i64& lo, i64& hi) const {
  // The text box hangs from the top, so p[3] now bounds p[1] from above: 160 at height 240 allows
  // -120 to -40.
  const PartBOX q(box);
  switch (i) {
    case 0: lo = 0, hi = q.w / 2 - p[2]; break;
    case 1: lo = -(q.h / 2), hi = q.h / 2 - p[3]; break;
    case 2: lo = 0, hi = q.w / 2 - p[0]; break;
    default: lo = 0, hi = q.h / 2 - p[1]; break;
  }
}

// ---- DrawPART_68, left and right -------------------------------------------

int DrawPART_68::BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const {
  const PartBOX q(box);
  // Both sides are measured from the centre, so one parameter moves both heads. At 160 by 80 the
  // defaults 60, 10, 40, 20 give a text box 40 to each side, shafts out to 60 and tips at 80.
  const i64 W = p[0], H = p[1], W1 = p[2], H1 = p[3], sx = q.sx, sy = q.sy;
  PutFigure(o.out, {{q.l, sy},          {sx - W, q.b - H1},  {sx - W, sy + H},   {sx - W1, sy + H},
              {sx - W1, q.b},     {sx + W1, q.b},      {sx + W1, sy + H},  {sx + W, sy + H},
              {sx + W, q.b - H1}, {q.r, sy},           {sx + W, q.t + H1}, {sx + W, sy - H},
              {sx + W1, sy - H},  {sx + W1, q.t},      {sx - W1, q.t},     {sx - W1, sy - H},
              {sx - W, sy - H},   {sx - W, q.t + H1}});
  return o.Count();
}

ArrowCALLOUT::HANDLE DrawPART_68::Handle(int handle) const {
  return handle == 10 ? HANDLE{2, 'x', -1} : HANDLE{3, 'y', 1};
}

POINT DrawPART_68::HandlePoint(int handle, const RECT& box, const std::int32_t* p) const {
  const PartBOX q(box);
  // This handle marks the text box's left side, so dragging it left widens the box on both sides.
  if (handle == 10) return At(q.sx - p[2], q.t);
  return At(q.l, q.t + p[3]);
}

void DrawPART_68::Limits(int i, const RECT& box, const std::int32_t* p, i64& lo, i64& hi) const {
  // Keeps p[2] <= p[0] <= half the width, so that text box, head bases and tips follow one another
  // outwards.
  const PartBOX q(box);
  switch (i) {
    case 0: lo = p[2], hi = q.w / 2; break;
    case 1: lo = 0, hi = q.h / 2 - p[3]; break;
    case 2: lo = 0, hi = p[0]; break;
    default: lo = 0, hi = q.h / 2 - p[1]; break;
  }
}

// ---- DrawPART_69, up and down ----------------------------------------------

int DrawPART_69::BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const {
  const PartBOX q(box);
  // DrawPART_68 turned upright: H is the distance from the centre to the heads' bases and H1 half
  // the height of the text box, which spans the full width.
  const i64 W = p[0], H = p[1], W1 = p[2], H1 = p[3], sx = q.sx, sy = q.sy;
  PutFigure(o.out, {{sx, q.t},          {q.r - W1, sy - H},  {sx + W, sy - H},   {sx + W, sy - H1},
              {q.r, sy - H1},     {q.r, sy + H1},      {sx + W, sy + H1},  {sx + W, sy + H},
              {q.r - W1, sy + H}, {sx, q.b},           {q.l + W1, sy + H}, {sx - W, sy + H},
              {sx - W, sy + H1},  {q.l, sy + H1},      {q.l, sy - H1},     {sx - W, sy - H1},
              {sx - W, sy - H},   {q.l + W1, sy - H}});
  return o.Count();
}

ArrowCALLOUT::HANDLE DrawPART_69::Handle(int handle) const {
  return handle == 10 ? HANDLE{3, 'y', -1} : HANDLE{2, 'x', 1};
}

POINT DrawPART_69::HandlePoint(int handle, const RECT& box, const std::int32_t* p) const {
  const PartBOX q(box);
  if (handle == 10) return At(q.l, q.sy - p[3]);
  return At(q.l + p[2], q.t);
}

void DrawPART_69::Limits(int i, const RECT& box, const std::int32_t* p, i64& lo, i64& hi) const {
  // Here the outward order is p[3] <= p[1] <= half the height.
  const PartBOX q(box);
  switch (i) {
    case 0: lo = 0, hi = q.w / 2 - p[2]; break;
    case 1: lo = p[3], hi = q.h / 2; break;
    case 2: lo = 0, hi = q.w / 2 - p[0]; break;
    default: lo = 0, hi = p[1]; break;
  }
}

// ---- DrawPART_70, all four -------------------------------------------------

namespace {

// The horizontal arms' values from the vertical ones, scaled by the box's
// aspect: the heads' half height, the text box's half width, the shafts'
// half height and the heads' bases' distance.
struct ARMS {
  i64 M, O, R, T;
};

ARMS HorizontalArms(const PartBOX& q, const std::int32_t* p) {
  // At 160 by 80 with the defaults 10, 30, 60, 20 this gives M = 10, O = 40, R = 5 and T = 60. The
  // vertical heads are 20 to each side with their base at 30, so the horizontal ones keep the same
  // proportions in the wider direction.
  return {MulDiv(q.w / 2 - p[2], q.h, q.w), MulDiv(q.w, p[3], q.h), MulDiv(q.h, p[0], q.w),
          MulDiv(q.w, p[1], q.h)};
}

}  // namespace

int DrawPART_70::BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const {
  const PartBOX q(box);
  const i64 W = p[0], H = p[1], W1 = p[2], H1 = p[3], sx = q.sx, sy = q.sy;
  // The four parameters describe the vertical arms directly; deriving the others here, on each
  // build, keeps both pairs in step when a parameter or the box changes.
  const ARMS a = HorizontalArms(q, p);
  const i64 M = a.M, O = a.O, R = a.R, T = a.T;
  PutFigure(o.out, {{sx, q.t},         {q.r - W1, sy - H}, {sx + W, sy - H},   {sx + W, sy - H1},
              {sx + O, sy - H1}, {sx + O, sy - R},   {sx + T, sy - R},   {sx + T, sy - M},
              {q.r, sy},         {sx + T, sy + M},   {sx + T, sy + R},   {sx + O, sy + R},
              {sx + O, sy + H1}, {sx + W, sy + H1},  {sx + W, sy + H},   {q.r - W1, sy + H},
              {sx, q.b},         {q.l + W1, sy + H}, {sx - W, sy + H},   {sx - W, sy + H1},
              {sx - O, sy + H1}, {sx - O, sy + R},   {sx - T, sy + R},   {sx - T, sy + M},
              {q.l, sy},         {sx - T, sy - M},   {sx - T, sy - R},   {sx - O, sy - R},
              {sx - O, sy - H1}, {sx - W, sy - H1},  {sx - W, sy - H},   {q.l + W1, sy - H}});
  return o.Count();
}

ArrowCALLOUT::HANDLE DrawPART_70::Handle(int handle) const {
  return handle == 10 ? HANDLE{3, 'y', -1} : HANDLE{2, 'x', 1};
}

POINT DrawPART_70::HandlePoint(int handle, const RECT& box, const std::int32_t* p) const {
  const PartBOX q(box);
  if (handle == 10) return At(q.l, q.sy - p[3]);
  return At(q.l + p[2], q.t);
}

void DrawPART_70::Limits(int i, const RECT& box, const std::int32_t* p, i64& lo, i64& hi) const {
  // The lower bounds of cases 2 and 3 express one rule from both ends: M must not exceed p[3], so
  // a horizontal head is no higher than the text box. At 160 by 80 with the defaults, p[2] may run
  // from 40 to 70 and p[3] from 10 to 30. Limiting the vertical arms limits the horizontal ones
  // too, as those are scaled copies.
  const PartBOX q(box);
  switch (i) {
    case 0: lo = 0, hi = q.w / 2 - p[2]; break;
    case 1: lo = p[3], hi = q.h / 2; break;
    case 2: lo = MulDiv(q.h / 2 - p[3], q.w, q.h), hi = q.w / 2 - p[0]; break;
    default: lo = HorizontalArms(q, p).M, hi = p[1]; break;
  }
}
