/*
 * Cuts four figures from a box by one inset, kept in parameter 0. BOX leaves the edges as stored
 * and adds the signs of width and height, so an inset multiplied by sx or sy goes inwards in a
 * reversed box too. The builders take the inset's size without its sign, whereas the handle and
 * drag code of DrawPART_10 uses it signed, along the longer side. The hit tests depend on the
 * builders' geometry, and some work it out again from Param, so the formulas must stay in step.
 */
#include "shapes/parts/CrossParts.h"

#include <algorithm>

using namespace parts;

namespace {

struct BOX {
  i64 l, t, r, b, W, H, sx, sy;
  // With left 900 and right 100, W is -800 and sx is -1, so an inset of 200 puts the cross's L at
  // 700 and R at 300.
  explicit BOX(const RECT& box)
      : l(box.left), t(box.top), r(box.right), b(box.bottom), W(r - l), H(b - t), sx(Sign(W)),
        sy(Sign(H)) {}
};

i64 Abs(i64 v) { return v < 0 ? -v : v; }

// The inset rescaled along the shorter side: |new shorter x p| / old shorter,
// signed like the new longer side; a quarter of the new shorter side when the
// old shorter side was 0.
std::int32_t AlongShorterSide(std::int32_t p, const RECT& oldBox, const RECT& newBox) {
  const i64 ow = Abs(i64{oldBox.right} - oldBox.left), oh = Abs(i64{oldBox.bottom} - oldBox.top);
  const i64 nw = i64{newBox.right} - newBox.left, nh = i64{newBox.bottom} - newBox.top;
  const i64 oldShort = std::min(ow, oh);
  const i64 newShort = std::min(Abs(nw), Abs(nh));
  const i64 longer = Abs(nw) >= Abs(nh) ? nw : nh;
  if (oldShort == 0) return Wrap(newShort / 4);
  // An inset of 100 in a box 800 by 400 becomes 600 * 100 / 400 = 150 in one 1000 by 600, or -150
  // when the new width is -1000. The sign suits AdjustHandle, which adds the inset to the left or
  // top edge.
  return Wrap(Abs(newShort * p) * Sign(longer) / oldShort);
}

}  // namespace

// ---- DrawPART_10, cross ----------------------------------------------------

const PropertyRow DrawPART_10::PropertyTable[] = {QZ_PART_ROW("_Round", 0), QZ_END_ROWS};
QZ_PART_LOOKUP(DrawPART_10, ShapeRECT)

int DrawPART_10::BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const {
  const BOX q(box);
  // One size for both axes makes the notches square: a box 800 by 400 with an inset of 100 has L
  // and R at 100 and 700, T and B at 100 and 300.
  const i64 f = Abs(p[0]);
  const i64 L = q.l + f * q.sx, R = q.r - f * q.sx, T = q.t + f * q.sy, B = q.b - f * q.sy;
  PutFigure(o.out, {{L, q.t}, {L, T}, {q.l, T}, {q.l, B}, {L, B}, {L, q.b}, {R, q.b}, {R, B}, {q.r, B},
              {q.r, T}, {R, T}, {R, q.t}});
  return o.Count();
}

bool DrawPART_10::TouchesRect(const RECT& rect) {
  PartOUTLINE o;
  return RectCornerInPolygon(rect, o.points, BuildOwnOutline(o));
}

POINT DrawPART_10::AdjustHandle(int, const RECT& box, const std::int32_t* p) const {
  const BOX q(box);
  // Equal sides use the top edge. AdjustParams makes the same choice, so the drag is read along
  // the edge the handle sits on.
  if (Abs(q.W) < Abs(q.H)) return {box.left, Wrap(q.t + p[0])};
  return {Wrap(q.l + p[0]), box.top};
}

void DrawPART_10::AdjustParams(int, std::int32_t dx, std::int32_t dy, const RECT& box,
                               std::int32_t* p, int clamp) const {
  const BOX q(box);
  const bool alongY = Abs(q.W) < Abs(q.H);
  const i64 side = alongY ? q.H : q.W;
  const i64 v = i64{p[0]} + (alongY ? dy : dx);
  if (!clamp) {
    p[0] = Wrap(v);
    return;
  }
  i64 kept = Between(v, 0, side / Reach(), side);
  if (clamp == kClampConstrain) {
    // The shorter side sets the limit because the inset is taken from both axes. It applies in
    // both directions, as the inset is negative along a reversed side. Sides of 800 and 400 with a
    // Reach() of 2 would allow 200.
    const i64 limit = std::min(Abs(q.W), Abs(q.H)) / Reach();
    kept = std::clamp(kept, -limit, limit);
  }
  p[0] = Wrap(kept);
}

void DrawPART_10::RescaleParams(const RECT& oldBox, const RECT& newBox, std::int32_t* p) const {
  p[0] = AlongShorterSide(p[0], oldBox, newBox);
}

void DrawPART_10::ScaleParams(const RECT& oldBox, const RECT& newBox, std::int32_t, std::int32_t,
                              std::int32_t, std::int32_t, std::int32_t* p) const {
  p[0] = AlongShorterSide(p[0], oldBox, newBox);
}

// ---- DrawPART_11, plaque ---------------------------------------------------

namespace {

// The corner boxes of half size (f sx, f sy) about the corners, clockwise
// from the top left, with the arcs the figure takes of them.
struct CORNER {
  RECT box;
  int start, end;
};

// Each ellipse is centred on a box corner, and the quarter of it inside the box becomes a hollow.
// At a top left corner (0, 0) with f = 100 the arc goes from (0, 100) to (100, 0).
void PlaqueCorners(const BOX& q, i64 f, CORNER out[4]) {
  const i64 hx = f * q.sx, hy = f * q.sy;
  auto about = [&](i64 x, i64 y) { return RECT{Wrap(x - hx), Wrap(y - hy), Wrap(x + hx), Wrap(y + hy)}; };
  out[0] = {about(q.l, q.t), 270, 360};
  out[1] = {about(q.r, q.t), 180, 270};
  out[2] = {about(q.r, q.b), 90, 180};
  out[3] = {about(q.l, q.b), 0, 90};
}

}  // namespace

int DrawPART_11::BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const {
  const BOX q(box);
  CORNER corners[4];
  PlaqueCorners(q, Abs(p[0]), corners);
  for (int i = 0; i < 4; ++i) {
    const RECT& c = corners[i].box;
    AppendArc(o.out, c.left, c.top, c.right, c.bottom, Deg(corners[i].start), Deg(corners[i].end),
              false, o.Count() > 0);
  }
  return o.Count();
}

bool DrawPART_11::TouchesRect(const RECT& rect) {
  if (!RectCornerInQuad(rect, GetRect())) return false;
  const BOX q(GetRect());
  CORNER corners[4];
  PlaqueCorners(q, Abs(Param[0]), corners);
  const i64 w = i64{rect.right} - rect.left, h = i64{rect.bottom} - rect.top;
  for (const CORNER& c : corners) {
    // Shrinking the hollow by the rect's own size demands a corner that much deeper inside before
    // the rect is refused: with f = 100 and a rect 10 wide, the half width drops to 90.
    const RECT shrunk{Wrap(i64{c.box.left} + w), Wrap(i64{c.box.top} + h), Wrap(i64{c.box.right} - w),
                      Wrap(i64{c.box.bottom} - h)};
    if (RectCornerInEllipseRect(rect, shrunk)) return false;
  }
  return true;
}

// ---- DrawPART_12, box with depth -------------------------------------------

int DrawPART_12::BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const {
  const BOX q(box);
  const i64 f = Abs(p[0]);
  const i64 T = q.t + f * q.sy, R = q.r - f * q.sx, L = q.l + f * q.sx, B = q.b - f * q.sy;
  // Front, top and right side are separate figures, so the edges they share belong to the outline
  // too. In a box 800 by 400 with f = 100 the front spans 0 to 700 and 100 to 400.
  PutFigure(o.out, {{q.l, T}, {R, T}, {R, q.b}, {q.l, q.b}});
  PutFigure(o.out, {{q.l, T}, {L, q.t}, {q.r, q.t}, {R, T}});
  PutFigure(o.out, {{q.r, q.t}, {R, T}, {R, q.b}, {q.r, B}});
  return o.Count();
}

bool DrawPART_12::TouchesRect(const RECT& rect) {
  const BOX q(GetRect());
  const i64 f = Abs(Param[0]);
  const i64 T = q.t + f * q.sy, R = q.r - f * q.sx, L = q.l + f * q.sx, B = q.b - f * q.sy;
  // The outer contour of the three figures as one polygon; the front's inner corner (R, T) is left
  // out.
  const POINT silhouette[6] = {{Wrap(q.l), Wrap(T)}, {Wrap(q.l), Wrap(q.b)}, {Wrap(R), Wrap(q.b)},
                               {Wrap(q.r), Wrap(B)}, {Wrap(q.r), Wrap(q.t)}, {Wrap(L), Wrap(q.t)}};
  return RectCornerInPolygon(rect, silhouette, 6);
}

// ---- DrawPART_14, octagon --------------------------------------------------

int DrawPART_14::BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const {
  const BOX q(box);
  // The same length along both axes cuts the corners at 45 degrees.
  const i64 f = Abs(p[0]), h = f * q.sx, v = f * q.sy;
  PutFigure(o.out, {{q.l + h, q.t}, {q.l, q.t + v}, {q.l, q.b - v}, {q.l + h, q.b}, {q.r - h, q.b},
              {q.r, q.b - v}, {q.r, q.t + v}, {q.r - h, q.t}});
  return o.Count();
}

// The cross's test takes its points from BuildOwnOutline as a single polygon, which fits the
// octagon as well.
bool DrawPART_14::TouchesRect(const RECT& rect) { return DrawPART_10::TouchesRect(rect); }
