/*
 * Builds brackets and braces as open strokes made of quarter arcs joined by straight lines, and
 * draws arrow heads at their ends when the End parameter asks for them. Draw strokes the turned
 * outline first and then puts the heads on its first and last points, so the direction in which
 * the arcs are appended decides which end is which. The hit tests do not use the outline: they
 * rebuild the same arcs and straight parts from the box and Param, and must change together with
 * the build methods. The arrow head code is shared by all four shapes.
 */
#include "shapes/parts/BracketParts.h"

#include <numbers>

#include "shapes/FillRecords.h"
#include "shapes/ShapeOutlines.h"

using namespace parts;

namespace {

constexpr double kPi = std::numbers::pi;

// The sides are kept signed and in 64 bits, so doubled widths and heights can be added to an edge
// before Rect narrows them. W, H, cx and cy are computed from the four edges, which must therefore
// stay declared first.
struct BOX {
  i64 l, t, r, b, W, H, cx, cy;
  explicit BOX(const RECT& box)
      : l(box.left), t(box.top), r(box.right), b(box.bottom), W(r - l), H(b - t),
        cx((l + r) / 2), cy((t + b) / 2) {}
};

RECT Rect(i64 l, i64 t, i64 r, i64 b) { return {Wrap(l), Wrap(t), Wrap(r), Wrap(b)}; }

// End is 0 for no heads, 1 for the last point, 2 for the first and 3 for both; other values draw
// nothing.
bool DrawsAtEnd(int end) { return end == 1 || end == 3; }
bool DrawsAtStart(int end) { return end == 2 || end == 3; }

}  // namespace

// Each head points along the line from the neighbouring outline point to the end point, which is
// why at least two points are needed. Pen and fill share one colour, so the head looks solid.
void DrawArrowHeads(DeviceCONTEXT* device, int maskPass, int end, int count, const POINT* points,
                    int penWidth, int colour) {
  if (end == 0 || count < 2 || !device) return;
  GraphFillHEADER solid;
  solid.Type = FILL_SOLID;
  const DWORD pen = DrawColour(colour, maskPass);
  POINT head[kArrowPoints];
  if (DrawsAtEnd(end)) {
    const POINT& a = points[count - 2];
    const POINT& b = points[count - 1];
    // The head comes out in eighths of a unit, the factor 8 given here; GetBoundRect has to divide
    // by it again.
    ArrowHeadPoints(b.x, b.y, Wrap(i64{b.x} - a.x), Wrap(i64{b.y} - a.y), penWidth, head, 8);
    FillOutline(device, pen, pen, &solid, nullptr, head, kArrowHeadKinds, kArrowPoints,
                kFillEvenOdd, nullptr);
  }
  if (DrawsAtStart(end)) {
    const POINT& a = points[1];
    const POINT& b = points[0];
    ArrowHeadPoints(b.x, b.y, Wrap(i64{b.x} - a.x), Wrap(i64{b.y} - a.y), penWidth, head, 8);
    FillOutline(device, pen, pen, &solid, nullptr, head, kArrowHeadKinds, kArrowPoints,
                kFillEvenOdd, nullptr);
  }
}

// ---- the shared operations -------------------------------------------------

int BracketSHAPE::GetEnd() { return Param[EndIndex()]; }
// EndIndex() has to name the slot that the tables and constructors use for End: Param[1] for the
// brackets, Param[2] for the braces.
void BracketSHAPE::SetEnd(int end) { Param[EndIndex()] = end; }

void BracketSHAPE::Draw(DeviceCONTEXT* device, int maskPass, int) {
  if (!device) return;
  PartOUTLINE o;
  const int n = BuildTurnedOutline(o);
  if (n <= 0) return;
  const int width = GetPenWidth();
  StrokePoints(device, maskPass, o.points, o.kinds, n, 0);
  DrawArrowHeads(device, maskPass, Param[EndIndex()], n, o.points, width, PenColor);
}

RECT BracketSHAPE::GetBoundRect() {
  const RECT px = GetPixelRect();
  // Room for the four turned corners and two heads of five points, starting at index 4 and 9.
  // Without a usable outline just the corners are counted.
  POINT pts[14];
  GetRectCorners(px.left, px.top, px.right, px.bottom, Angle, LeanAng, nullptr, pts, nullptr);
  int count = 4;
  PartOUTLINE o;
  const int n = BuildTurnedOutline(o);
  const int width = GetPenWidth();
  if (n >= 2) {
    const POINT& p0 = o.points[0];
    const POINT& p1 = o.points[1];
    const POINT& q0 = o.points[n - 1];
    const POINT& q1 = o.points[n - 2];
    ArrowHeadPoints(p1.x, p1.y, Wrap(i64{p1.x} - p0.x), Wrap(i64{p1.y} - p0.y), width, pts + 4, 8);
    ArrowHeadPoints(q1.x, q1.y, Wrap(i64{q1.x} - q0.x), Wrap(i64{q1.y} - q0.y), width, pts + 9, 8);
    for (int i = 4; i < 14; ++i) pts[i] = DividePoint(pts[i], 8);
    count = 14;
  }
  const RECT r = Ordered(PointsBoundingRect(pts, count));
  // Half the pen width goes on every side, plus 10 above and below and SideMargin() left and
  // right. A pen width of 20 gives 20 above and below.
  const i64 v = width / 2 + 10, s = width / 2 + SideMargin();
  return WithJoins(Rect(r.left - s, r.top - v, r.right + s, r.bottom + v));
}

// ---- DrawPART_6 and DrawPART_7, brackets -----------------------------------

const PropertyRow DrawPART_6::PropertyTable[] = {QZ_PART_ROW("_RoundH", 0),
                                                 {"End", 0, PT_INT, &PartParam<1>, 0}, QZ_END_ROWS};
QZ_PART_LOOKUP(DrawPART_6, ShapeRECT)

DrawPART_6::DrawPART_6() { Param[1] = DefaultDrawSTYLE.End; }
DrawPART_6::DrawPART_6(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom)
    : PropertyCLASS(left, top, right, bottom) {
  Param[1] = DefaultDrawSTYLE.End;
}

// The arc boxes are twice as wide as the shape, so a quarter arc spans its full width. The path
// starts at the bottom right, and joining the second arc to the first draws the straight left
// side. With W = 20, H = 100 and f = 10 it goes from (l + 20, b) to (l, b - 10), up to (l, t + 10)
// and on to (l + 20, t).
int DrawPART_6::BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const {
  const BOX q(box);
  const i64 f = p[0];
  AppendArc(o.out, q.l, q.b - 2 * f, q.r + q.W, q.b, Deg(180), Deg(270), true, false);
  AppendArc(o.out, q.l, q.t, q.r + q.W, q.t + 2 * f, Deg(90), Deg(180), true, true);
  return o.Count();
}

// The mirror image runs the other way, from the top left down to the bottom left, so its last
// point is at the bottom.
int DrawPART_7::BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const {
  const BOX q(box);
  const i64 f = p[0];
  AppendArc(o.out, q.l - q.W, q.t, q.r, q.t + 2 * f, Deg(0), Deg(90), true, false);
  AppendArc(o.out, q.l - q.W, q.b - 2 * f, q.r, q.b, Deg(270), Deg(360), true, true);
  return o.Count();
}

namespace {

// The bracket's stroke: its two corner arcs and the straight part between
// them on edge x.
bool BracketTouches(const RECT& rect, const BOX& q, i64 f, bool right, int lineType) {
  // Same boxes as in the build methods, but the angles below are in radians.
  const RECT top = right ? Rect(q.l - q.W, q.t, q.r, q.t + 2 * f) : Rect(q.l, q.t, q.r + q.W, q.t + 2 * f);
  const RECT bottom =
      right ? Rect(q.l - q.W, q.b - 2 * f, q.r, q.b) : Rect(q.l, q.b - 2 * f, q.r + q.W, q.b);
  if (right) {
    if (RectTouchesArcRect(rect, top, 0, kPi / 2, 0)) return true;
    if (RectTouchesArcRect(rect, bottom, 3 * kPi / 2, 2 * kPi, 0)) return true;
  } else {
    if (RectTouchesArcRect(rect, top, kPi / 2, kPi, 0)) return true;
    if (RectTouchesArcRect(rect, bottom, kPi, 3 * kPi / 2, 0)) return true;
  }
  const std::int32_t x = Wrap(right ? q.r : q.l);
  return SegmentTouchesRect(x, Wrap(q.t + f), x, Wrap(q.b - f), ClampPenLineType(lineType) * 8, rect);
}

}  // namespace

bool DrawPART_6::TouchesRect(const RECT& rect) {
  return BracketTouches(rect, BOX(GetRect()), Param[0], false, PenLineType);
}

bool DrawPART_7::TouchesRect(const RECT& rect) {
  return BracketTouches(rect, BOX(GetRect()), Param[0], true, PenLineType);
}

POINT DrawPART_6::AdjustHandle(int, const RECT& box, const std::int32_t* p) const {
  return {Right() ? box.right : box.left, Wrap(i64{box.top} + p[0])};
}

// At f = H / 2 the two arcs meet and the straight part is gone; a larger f would make them
// overlap. With H = 100 the limit is 50.
void DrawPART_6::AdjustParams(int, std::int32_t, std::int32_t dy, const RECT& box, std::int32_t* p,
                              int clamp) const {
  const BOX q(box);
  const i64 v = i64{p[0]} + dy;
  p[0] = clamp ? Between(v, 0, q.H / 2, q.H) : Wrap(v);
}

// ---- DrawPART_8 and DrawPART_9, braces -------------------------------------

const PropertyRow DrawPART_8::PropertyTable[] = {QZ_PART_ROW("_RoundH", 0),
                                                 QZ_PART_ROW("_RoundH1", 1),
                                                 {"End", 0, PT_INT, &PartParam<2>, 0}, QZ_END_ROWS};
QZ_PART_LOOKUP(DrawPART_8, ShapeRECT)

DrawPART_8::DrawPART_8() { Param[2] = DefaultDrawSTYLE.End; }
DrawPART_8::DrawPART_8(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom)
    : PropertyCLASS(left, top, right, bottom) {
  Param[2] = DefaultDrawSTYLE.End;
}

namespace {

// The four corner boxes A to D of a brace, in drawing order.
void BraceBoxes(const BOX& q, i64 f, i64 g, bool right, RECT out[4]) {
  // c is the height of the brace's point, and a positive g lifts it above the middle. With H =
  // 200, f = 10 and g = 20 it lies at t + 80, and the straight parts run from t + 10 to t + 70 and
  // from t + 90 to t + 190.
  const i64 c = q.cy - g;
  if (!right) {
    out[0] = Rect(q.cx, q.t, q.cx + q.W, q.t + 2 * f);
    out[1] = Rect(q.cx - q.W, c - 2 * f, q.cx, c);
    out[2] = Rect(q.cx - q.W, c, q.cx, c + 2 * f);
    out[3] = Rect(q.cx, q.b - 2 * f, q.cx + q.W, q.b);
  } else {
    out[0] = Rect(q.cx - q.W, q.t, q.cx, q.t + 2 * f);
    out[1] = Rect(q.cx, c - 2 * f, q.cx + q.W, c);
    out[2] = Rect(q.cx, c, q.cx + q.W, c + 2 * f);
    out[3] = Rect(q.cx - q.W, q.b - 2 * f, q.cx, q.b);
  }
}

struct ARC_RANGE {
  int start, end;  // degrees
  bool reversed;
};
// Entry i belongs to box i of BraceBoxes. The reversed flags make each arc begin where the line
// from the previous one arrives, so the brace is drawn from top to bottom in one stroke.
constexpr ARC_RANGE kLeftBrace[4] = {{90, 180, false}, {270, 360, true}, {0, 90, true}, {180, 270, false}};
constexpr ARC_RANGE kRightBrace[4] = {{0, 90, true}, {180, 270, false}, {90, 180, false}, {270, 360, true}};

int BuildBrace(PartOUTLINE& o, const RECT& box, const std::int32_t* p, bool right) {
  const BOX q(box);
  RECT boxes[4];
  BraceBoxes(q, p[0], p[1], right, boxes);
  const ARC_RANGE* ranges = right ? kRightBrace : kLeftBrace;
  // Only an arc that meets an empty outline starts a new stroke; the others are joined to the last
  // point, and that join draws the straight parts.
  for (int i = 0; i < 4; ++i)
    AppendArc(o.out, boxes[i].left, boxes[i].top, boxes[i].right, boxes[i].bottom,
              Deg(ranges[i].start), Deg(ranges[i].end), ranges[i].reversed, o.Count() > 0);
  return o.Count();
}

bool BraceTouches(const RECT& rect, const BOX& q, i64 f, i64 g, bool right, int lineType) {
  RECT boxes[4];
  BraceBoxes(q, f, g, right, boxes);
  const ARC_RANGE* ranges = right ? kRightBrace : kLeftBrace;
  for (int i = 0; i < 4; ++i)
    if (RectTouchesArcRect(rect, boxes[i], ranges[i].start * kPi / 180, ranges[i].end * kPi / 180, 0))
      return true;
  // The arcs are done; what remains are the two upright parts on the centre line, above and below
  // the point.
  const i64 c = q.cy - g;
  const std::int32_t x = Wrap(q.cx), width = ClampPenLineType(lineType) * 8;
  return SegmentTouchesRect(x, Wrap(q.t + f), x, Wrap(c - f), width, rect) ||
         SegmentTouchesRect(x, Wrap(c + f), x, Wrap(q.b - f), width, rect);
}

}  // namespace

int DrawPART_8::BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const {
  return BuildBrace(o, box, p, false);
}

int DrawPART_9::BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const {
  return BuildBrace(o, box, p, true);
}

bool DrawPART_8::TouchesRect(const RECT& rect) {
  return BraceTouches(rect, BOX(GetRect()), Param[0], Param[1], false, PenLineType);
}

bool DrawPART_9::TouchesRect(const RECT& rect) {
  return BraceTouches(rect, BOX(GetRect()), Param[0], Param[1], true, PenLineType);
}

POINT DrawPART_8::AdjustHandle(int handle, const RECT& box, const std::int32_t* p) const {
  const BOX q(box);
  if (handle == 9) return {Wrap(q.cx), Wrap(q.t + p[0])};
  // The second handle stands 60 units outside the brace's point. The sign of the width keeps it
  // outside on a mirrored box too: with l = 40 and r = 0 a left brace has it at 100.
  const i64 s = Sign(q.W);
  return {Wrap(Right() ? q.r + 60 * s : q.l - 60 * s), Wrap(q.cy - p[1])};
}

void DrawPART_8::AdjustParams(int handle, std::int32_t, std::int32_t dy, const RECT& box,
                              std::int32_t* p, int clamp) const {
  const BOX q(box);
  if (handle == 9) {
    const i64 v = i64{p[0]} + dy;
    // Four arcs of height f must fit, two on each side of the point, so the shorter side limits f.
    // With H = 200 and g = 20 that side is 80 high and f may reach 40. The negation is done in 64
    // bits because the smallest 32-bit value has no positive counterpart.
    const i64 g = p[1] < 0 ? -i64{p[1]} : p[1];
    p[0] = clamp ? Between(v, 0, (q.H - 2 * g) / 4, q.H) : Wrap(v);
  } else {
    const i64 v = i64{p[1]} - dy;
    // The same rule solved for g: with H = 200 and f = 10 the point may move 80 either way before
    // two arcs touch.
    const i64 m = q.H / 2 - 2 * i64{p[0]};
    p[1] = clamp ? Between(v, -m, m, q.H) : Wrap(v);
  }
}
