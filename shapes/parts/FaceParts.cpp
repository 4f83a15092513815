/*
 * Turns a box and one vertical parameter, p[0], into the outline of a face or of an ellipse
 * segment. BuildPartOutline makes the points, and painting and hit testing work from them or from
 * the box's ellipse. AdjustHandle places the handle from the parameter and AdjustParams adds a
 * drag's dy back to it, so the two must stay in step.
 */
#include "shapes/parts/FaceParts.h"

#include <cmath>
#include <numbers>

using namespace parts;

namespace {

constexpr double kPi = std::numbers::pi;
// How far the mouth's arc box reaches above its line per unit of curve.
constexpr double kMouthRise = 6.8541;

struct BOX {
  i64 l, t, r, b, W, H, cx, cy;
  explicit BOX(const RECT& box)
      : l(box.left), t(box.top), r(box.right), b(box.bottom), W(r - l), H(b - t),
        cx((l + r) / 2), cy((t + b) / 2) {}
};

}  // namespace

// ---- DrawPART_16, face -----------------------------------------------------

const PropertyRow DrawPART_16::PropertyTable[] = {QZ_PART_ROW("_RoundH", 0), QZ_END_ROWS};
QZ_PART_LOOKUP(DrawPART_16, ShapeRECT)

int DrawPART_16::BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const {
  const BOX q(box);
  AppendEllipse(o.out, q.l, q.t, q.r, q.b);
  AppendEllipse(o.out, q.l + q.W * 3 / 10, q.t + q.H * 3 / 10, q.l + q.W * 4 / 10, q.t + q.H * 4 / 10);
  AppendEllipse(o.out, q.r - q.W * 4 / 10, q.t + q.H * 3 / 10, q.r - q.W * 3 / 10, q.t + q.H * 4 / 10);
  // The mouth is the arc from 210 to 330 degrees of an ellipse set around the line q.b - q.H / 4.
  // With p[0] = 100 its box runs from 685 above that line to 100 below, which puts the arc's ends
  // about 96 above it. A negative p[0] puts top below the other edge.
  const i64 top = Trunc(static_cast<double>(q.b - q.H / 4) - static_cast<double>(p[0]) * kMouthRise);
  const int before = o.Count();
  AppendArc(o.out, q.l + q.W * 2 / 10, top, q.r - q.W * 2 / 10, q.b + p[0] - q.H / 4, 2100000, 3300000,
            false, false);
  o.part[0] = o.Count() - before;
  return o.Count();
}

void DrawPART_16::PaintOutline(DeviceCONTEXT* device, int maskPass, PartOUTLINE& o, int count) {
  // The mouth's points come last, so face counts the head and eyes. Even-odd filling leaves the
  // eyes as holes, and the mouth is stroked without being filled.
  const int face = count - o.part[0];
  FillPoints(device, maskPass, o.points, o.kinds, face, kFillEvenOdd,
             DrawColour(BrushColor1, maskPass), DrawColour(BrushColor2, maskPass));
  StrokePoints(device, maskPass, o.points, o.kinds, face, 1);
  StrokePoints(device, maskPass, o.points + face, o.kinds + face, o.part[0], 0);
}

bool DrawPART_16::TouchesRect(const RECT& rect) { return RectCornerInEllipseRect(rect, GetRect()); }

POINT DrawPART_16::AdjustHandle(int, const RECT& box, const std::int32_t* p) const {
  const BOX q(box);
  // This is the mouth's lowest point: for a box from 0 to 800 and p[0] = 40, both formulas give
  // 640.
  return {Wrap(q.cx), Wrap(q.cy + q.H / 4 + p[0])};
}

void DrawPART_16::AdjustParams(int, std::int32_t, std::int32_t dy, const RECT& box, std::int32_t* p,
                               int clamp) const {
  const BOX q(box);
  const i64 v = i64{p[0]} + dy;
  p[0] = clamp ? Between(v, -(q.H / 15), q.H / 15, q.H) : Wrap(v);
}

// ---- DrawPART_17, ellipse segment ------------------------------------------

const PropertyRow DrawPART_17::PropertyTable[] = {QZ_PART_ROW("_RoundH", 0), QZ_END_ROWS};
QZ_PART_LOOKUP(DrawPART_17, ShapeRECT)

bool DrawPART_17::ChordAngle(std::int32_t height, std::int32_t segment, double& angle) {
  const std::int32_t g = height / 2;
  const double x = g == 0 ? 0.0 : static_cast<double>(segment) / g;
  const double sine = 1.0 - x;
  // A segment beyond the box (or of the other sign) has no chord.
  if (!(sine >= -1.0 && sine <= 1.0)) return false;
  angle = std::asin(sine);
  return true;
}

int DrawPART_17::BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const {
  double A = 0;
  if (!ChordAngle(Wrap(i64{box.bottom} - box.top), p[0], A)) return 0;
  const std::int32_t a = AngleFromRadians(A);
  // The arc runs over the top between mirrored angles, 30 to 150 degrees in that example. The
  // chord is not appended; closing the outline draws it.
  AppendArc(o.out, box.left, box.top, box.right, box.bottom, a, Wrap(1800000 - i64{a}), false, false);
  return o.Count();
}

bool DrawPART_17::TouchesRect(const RECT& rect) {
  PartOUTLINE o;
  const int n = BuildOwnOutline(o);
  if (n <= 0) return false;
  double A = 0;
  ChordAngle(Wrap(i64{_Bottom} - _Top), Param[0], A);
  const POINT c = GetCenter();
  const POINT tri[3] = {o.points[0], o.points[n - 1], c};
  const bool t = RectCornerInPolygon(rect, tri, 3);
  const bool s = RectCornerInSector(rect, _Left, _Top, _Right, _Bottom, A, kPi - A);
  // A sweep above 180 degrees means A is negative and the chord lies below the centre, so the
  // segment is sector plus triangle. Otherwise it is the sector without the triangle.
  if (std::fabs(A - (kPi - A)) > kPi) return t || s;
  return s && !t;
}

RECT DrawPART_17::GetBoundRect() { return WithJoins(InflatedBound(GetPixelRect(), 2, 2)); }

POINT DrawPART_17::AdjustHandle(int, const RECT& box, const std::int32_t* p) const {
  const BOX q(box);
  return {Wrap(q.cx), Wrap(q.t + p[0])};
}

void DrawPART_17::AdjustParams(int, std::int32_t, std::int32_t dy, const RECT& box, std::int32_t* p,
                               int clamp) const {
  const BOX q(box);
  const i64 v = i64{p[0]} + dy;
  p[0] = clamp ? Between(v, 0, q.H, q.H) : Wrap(v);
}

void DrawPART_17::RescaleParams(const RECT& oldBox, const RECT& newBox, std::int32_t* p) const {
  const i64 oh = i64{oldBox.bottom} - oldBox.top, nh = i64{newBox.bottom} - newBox.top;
  if (oh == 0) {
    p[0] = Wrap(nh / 2);
    return;
  }
  // The parameter takes the new height's sign, because ChordAngle finds no chord when the signs
  // differ. Going from height 800 to -400 turns 200 into -100, which keeps the 30 degrees.
  const i64 v = i64{p[0]} * nh / oh;
  p[0] = Wrap((v < 0 ? -v : v) * Sign(nh));
}
