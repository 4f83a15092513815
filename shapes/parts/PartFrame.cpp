/*
 * Carries a box-defined part from its integer parameters to the screen: an outline is built in the
 * box's unturned frame, turned about the box centre, then filled and stroked, drawn as a ghost or
 * measured for its bound. Param follows the box through RescaleParams on a resize and ScaleParams
 * on a group scaling, so the old box has to be read before the base class changes it. Adjust
 * handles rest on the pair AdjustHandle and AdjustParams, which the drag, the constrain step and
 * the resize ghost share; the last two work on a copy of Param. The helpers in the namespace do
 * the wide arithmetic and supply the figures, arcs and corner tests.
 */
#include "shapes/parts/PartFrame.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "render/DeviceContext.h"
#include "render/Mapping.h"
#include "shapes/OutlinePaint.h"

namespace parts {

// Keeps the low 32 bits, so an overflow wraps instead of saturating: 2147483648 becomes
// -2147483648. Trunc, in contrast, clamps.
std::int32_t Wrap(i64 v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

std::int32_t Div(i64 a, i64 b, std::int32_t zero) { return b == 0 ? zero : Wrap(a / b); }

std::int32_t MulDiv(i64 a, i64 b, i64 c, std::int32_t zero) {
  if (c == 0) return zero;
  // Both factors come from 32-bit values, so the product fits 64 bits.
  return Wrap(a * b / c);
}

int Sign(i64 v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

std::int32_t Trunc(double v) {
  // The range is settled before the cast, because converting a NaN or an out-of-range double to an
  // integer is undefined.
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

// 22.5 degrees become 225000; the fraction beyond four decimals is cut, not rounded.
std::int32_t Deg(double degrees) { return Trunc(degrees * 10000.0); }

// The extent's sign tells which way the bounds run. With p = 0, q = 30 and extent 60, v = 50 gives
// 30; in a flipped box with q = -30 and extent -60, v = -50 gives -30. An extent of 0 takes the
// second form.
std::int32_t Between(i64 v, i64 p, i64 q, i64 extent) {
  if (extent > 0) return Wrap(std::max(p, std::min(q, v)));
  return Wrap(std::min(p, std::max(q, v)));
}

// The division truncates, so going there and back can lose units: 5 rescaled from side 10 to 3 is
// 1, and from 3 back to 10 is 3.
std::int32_t Rescale(std::int32_t p, i64 newSize, i64 oldSize, std::int32_t fallback) {
  if (oldSize == 0) return fallback;
  return Wrap(i64{p} * newSize / oldSize);
}

std::int32_t Scale(std::int32_t p, std::int32_t n, std::int32_t d) {
  if (d == 0) return p;
  return Wrap(i64{p} * n / d);
}

// With p = 30 and the factor -1/1, a side that stays at 100 gives 30, as the sign is turned back;
// a side that goes from 100 to -100 keeps -30. A zero factor or side has no direction to compare,
// so the plain scaled value is returned.
std::int32_t ScaleWithSide(std::int32_t p, std::int32_t n, std::int32_t d, i64 oldSide, i64 newSide) {
  const std::int32_t v = Scale(p, n, d);
  if (d == 0 || n == 0 || oldSide == 0 || newSide == 0) return v;
  const bool factorFlips = (n < 0) != (d < 0);
  const bool sideFlipped = (oldSide < 0) != (newSide < 0);
  return factorFlips == sideFlipped ? v : Wrap(-i64{v});
}

RECT Ordered(const RECT& r) {
  return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
          std::max(r.top, r.bottom)};
}

// The first point is not repeated at the end; closing the figure is left to the fill and to the
// closed flag of the stroke.
void PutFigure(OutlineWRITER& o, std::initializer_list<XY> points) {
  bool first = true;
  for (const XY& p : points) {
    o.Append(Wrap(p.x), Wrap(p.y), first ? kPointStart : kPointLine);
    first = false;
  }
}

bool RectCornerInPolygon(const RECT& rect, const POINT* points, int count) {
  if (count <= 0) return false;
  const POINT corners[4] = {{rect.left, rect.top},
                            {rect.right, rect.top},
                            {rect.left, rect.bottom},
                            {rect.right, rect.bottom}};
  for (const POINT& c : corners)
    if (PointInPolygon(points, count, c.x, c.y)) return true;
  return false;
}

bool RectCornerInQuad(const RECT& rect, const RECT& box) {
  const POINT quad[4] = {{box.left, box.top},
                         {box.right, box.top},
                         {box.right, box.bottom},
                         {box.left, box.bottom}};
  return RectCornerInPolygon(rect, quad, 4);
}

int AppendArc(OutlineWRITER& o, i64 l, i64 t, i64 r, i64 b, std::int32_t start, std::int32_t end,
              bool reversed, bool join) {
  const int first = o.Count();
  if (!o.AppendArc(Wrap(l), Wrap(t), Wrap(r), Wrap(b), start, end)) return -1;
  const int n = o.Count() - first;
  // Nothing was added, so there is no kind at index first to rewrite below.
  if (n == 0) return 0;
  // Reversal comes before the join, so that the kind changed by the join belongs to the point that
  // now leads the arc.
  if (reversed) ReversePoints(o.Points() + first, o.Kinds() + first, n);
  if (join) o.Kinds()[first] = kPointLine;
  return n;
}

int AppendEllipse(OutlineWRITER& o, i64 l, i64 t, i64 r, i64 b) {
  const int first = o.Count();
  if (!o.AppendRoundRect(Wrap(l), Wrap(t), Wrap(r), Wrap(b), -1)) return -1;
  return o.Count() - first;
}

namespace {

// The device bevels joins whose halved direction sum falls below this.
constexpr double kMiterLimitK = 0.08;

bool SamePoint(const POINT& a, const POINT& b) { return a.x == b.x && a.y == b.y; }

}  // namespace

RECT WidenForJoins(RECT bound, const POINT* points, const PointKIND* kinds, int count, int pen,
                   bool closed) {
  // Fewer than three points make no corner, and without a pen there is no join to hold.
  if (count < 3 || pen <= 0) return bound;
  // The points are in eighths of a pixel while pen and bound are in pixels, so half the pen is pen
  // * 4 here.
  const double half = pen * 8.0 / 2.0;
  i64 l = 0, t = 0, r = 0, b = 0;
  bool any = false;
  int start = 0;
  while (start < count) {
    // Figures are handled one at a time, so that a corner takes its neighbours from its own figure
    // and not from the next one.
    int end = start + 1;
    while (end < count && kinds[end] != kPointStart) ++end;
    const int n = end - start;
    for (int i = 0; i < n; ++i) {
      const POINT& v = points[start + i];
      // The neighbouring distinct points along the figure.
      int a = i, c = i;
      bool hasPrev = false, hasNext = false;
      // Repeated points are stepped over, as a zero-length segment has no direction. A closed
      // figure wraps round its ends; in an open one the end points find no neighbour on one side
      // and are skipped below.
      for (int k = 1; k < n; ++k) {
        a = i - k;
        if (a < 0) {
          if (!closed) break;
          a += n;
        }
        if (!SamePoint(points[start + a], v)) {
          hasPrev = true;
          break;
        }
      }
      for (int k = 1; k < n; ++k) {
        c = i + k;
        if (c >= n) {
          if (!closed) break;
          c -= n;
        }
        if (!SamePoint(points[start + c], v)) {
          hasNext = true;
          break;
        }
      }
      if (!hasPrev || !hasNext) continue;
      const POINT& p = points[start + a];
      const POINT& q = points[start + c];
      double ux = static_cast<double>(v.x) - p.x, uy = static_cast<double>(v.y) - p.y;
      double wx = static_cast<double>(q.x) - v.x, wy = static_cast<double>(q.y) - v.y;
      const double lu = std::hypot(ux, uy), lw = std::hypot(wx, wy);
      if (lu == 0 || lw == 0) continue;
      const double sx = ux / lu + wx / lw, sy = uy / lu + wy / lw;
      // The sum of the two unit directions has length 2 cos(turn / 2), so k is 2 for a straight
      // run, 1 for a right angle and near 0 for a reversal.
      const double k = (sx * sx + sy * sy) / 2;
      if (k < kMiterLimitK) continue;
      // This is half / cos(turn / 2), the distance from the corner to the mitre tip. At a right
      // angle with a pen of 4, half is 16, reach is 22.6 and d becomes 23.
      const double reach = half * std::sqrt(2.0 / k);
      // A tip at most half a pixel (4 units) beyond half the pen is not worth widening for.
      if (reach <= half + 4) continue;
      const i64 d = static_cast<i64>(std::ceil(reach));
      if (!any) {
        l = r = v.x;
        t = b = v.y;
        any = true;
      }
      // The reach is applied in all four directions, not only towards the tip, which gives a box
      // that is larger than needed but holds the mitre.
      l = std::min(l, i64{v.x} - d);
      r = std::max(r, i64{v.x} + d);
      t = std::min(t, i64{v.y} - d);
      b = std::max(b, i64{v.y} + d);
    }
    start = end;
  }
  if (!any) return bound;
  // Integer division rounds toward zero, so negative values need their own form to round outward:
  // floor8(-9) is -2 and ceil8(-9) is -1.
  auto floor8 = [](i64 v) { return v >= 0 ? v / 8 : -((-v + 7) / 8); };
  auto ceil8 = [](i64 v) { return v >= 0 ? (v + 7) / 8 : -(-v / 8); };
  // The bound can only grow here; one extra pixel is added on the widened sides.
  bound.left = Wrap(std::min<i64>(bound.left, floor8(l) - 1));
  bound.top = Wrap(std::min<i64>(bound.top, floor8(t) - 1));
  bound.right = Wrap(std::max<i64>(bound.right, ceil8(r) + 1));
  bound.bottom = Wrap(std::max<i64>(bound.bottom, ceil8(b) + 1));
  return bound;
}

}  // namespace parts

using namespace parts;

namespace {
constexpr DWORD kGhostColour = 0x808080;
}

PartSHAPE::PartSHAPE() = default;
PartSHAPE::PartSHAPE(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom)
    : ShapeRECT(left, top, right, bottom) {}
PartSHAPE::~PartSHAPE() = default;

int PartSHAPE::BuildOwnOutline(PartOUTLINE& o) const {
  return BuildPartOutline(o, RECT{_Left, _Top, _Right, _Bottom}, Param);
}

void PartSHAPE::TurnAbout(const RECT& box, POINT* points, int count) const {
  if (count <= 0) return;
  RotatePoints(Wrap((i64{box.left} + box.right) / 2), Wrap((i64{box.top} + box.bottom) / 2), Angle,
               LeanAng, points, count);
}

int PartSHAPE::BuildTurnedOutline(PartOUTLINE& o) const {
  const int n = BuildOwnOutline(o);
  TurnAbout(RECT{_Left, _Top, _Right, _Bottom}, o.points, n);
  return n;
}

// maskPass has no effect here: c1 and c2 must already be mapped by DrawColour, as PaintOutline
// does. StrokePoints maps its own colour.
void PartSHAPE::FillPoints(DeviceCONTEXT* device, int maskPass, const POINT* points,
                           const PointKIND* kinds, int count, int rule, DWORD c1, DWORD c2) {
  if (count <= 0) return;
  (void)maskPass;
  FillOutline(device, c1, c2, Fill.get(), nullptr, points, kinds, count, rule, nullptr);
}

void PartSHAPE::StrokePoints(DeviceCONTEXT* device, int maskPass, const POINT* points,
                             const PointKIND* kinds, int count, int closed) {
  if (count <= 0) return;
  StrokeOutline(device, points, kinds, count, GetPenWidth(), 0, kRopCopy,
                DrawColour(PenColor, maskPass), closed);
}

// The fill goes first so that the stroke lies on top of it. For a member with SkipsEmptyFill, a
// box with either side 0 loses the fill but still gets its stroke.
void PartSHAPE::PaintOutline(DeviceCONTEXT* device, int maskPass, PartOUTLINE& o, int count) {
  if (!SkipsEmptyFill() || (_Left != _Right && _Top != _Bottom))
    FillPoints(device, maskPass, o.points, o.kinds, count, FillRule(),
               DrawColour(BrushColor1, maskPass), DrawColour(BrushColor2, maskPass));
  StrokePoints(device, maskPass, o.points, o.kinds, count, StrokesClosed() ? 1 : 0);
}

void PartSHAPE::Draw(DeviceCONTEXT* device, int maskPass, int) {
  if (!device) return;
  PartOUTLINE o;
  const int n = BuildTurnedOutline(o);
  if (n <= 0) return;
  PaintOutline(device, maskPass, o, n);
}

void PartSHAPE::DrawMoveGhost(DeviceCONTEXT* device, std::int32_t dx, std::int32_t dy,
                              int highlight, int op) {
  if (!device) return;
  PartOUTLINE o;
  const int n = BuildTurnedOutline(o);
  if (n <= 0) return;
  // The shift comes after the turn, so dx and dy move the ghost along the drawing's axes whatever
  // the angle is.
  OffsetPoints(dx, dy, o.points, n);
  StrokeOutline(device, o.points, o.kinds, n, GhostPenWidth(), 0, op,
                highlight ? kGhostColour : 0, GhostsClosed() ? 1 : 0);
}

// Works on copies of the box and the parameters, so the object stays unchanged while the user
// drags. Handles 1 to 8 move the box and rescale the parameters; those above change parameters
// only. A handle number beyond both ranges shows the present outline.
void PartSHAPE::DrawResizeGhost(DeviceCONTEXT* device, int handle, std::int32_t dx,
                                std::int32_t dy, int) {
  if (!device) return;
  const RECT old = GetRect();
  RECT box = old;
  std::int32_t p[kPartParamCount];
  std::memcpy(p, Param, sizeof p);
  if (handle >= 1 && handle <= 8) {
    box = DraggedBox(handle, dx, dy);
    RescaleParams(old, box, p);
  } else if (handle > 8 && handle <= 8 + AdjustHandleCount()) {
    AdjustParams(handle, dx, dy, box, p, kClampConstrain);
  }
  PartOUTLINE o;
  const int n = BuildPartOutline(o, box, p);
  if (n <= 0) return;
  // The pivot is the centre of the old box, not of the dragged one, so the turned ghost does not
  // shift with a centre that moves during the drag.
  TurnAbout(old, o.points, n);
  // Drawing the same XNOR ghost a second time restores the pixels under it.
  StrokeOutline(device, o.points, o.kinds, n, GhostPenWidth(), 0, kRopXnor, kGhostColour,
                GhostsClosed() ? 1 : 0);
}

// The outline is compared unturned, so rect has to be given in the box's own unturned frame. An
// outline with no points hits nothing.
bool PartSHAPE::TouchesRect(const RECT& rect) {
  PartOUTLINE o;
  const int n = BuildOwnOutline(o);
  return RectCornerInPolygon(rect, o.points, n);
}

RECT PartSHAPE::InflatedBound(RECT px, int growLT, int growRB) {
  // A flipped box is put in order first; otherwise the growth below would shrink it.
  px = Ordered(px);
  const i64 w = GetPenWidth() / 2;
  // For the box (10, 10, 50, 30), a pen of 3 and growth 1 and 2, w is 1 and the result is (8, 8,
  // 53, 33).
  RECT r{Wrap(px.left - w - growLT), Wrap(px.top - w - growLT), Wrap(px.right + w + growRB),
         Wrap(px.bottom + w + growRB)};
  // The inflated box is turned, not the bare one, so the room for the pen turns with it.
  if (Angle != 0.0 || LeanAng != 0.0) {
    POINT c[4];
    GetRectCorners(r.left, r.top, r.right, r.bottom, Angle, LeanAng, nullptr, c, nullptr);
    r = PointsBoundingRect(c, 4);
  }
  return r;
}

// Uses the turned outline because the bound passed in already encloses the turned box. An empty
// outline leaves the bound as it is.
RECT PartSHAPE::WithJoins(RECT bound) {
  PartOUTLINE o;
  const int n = BuildTurnedOutline(o);
  return WidenForJoins(bound, o.points, o.kinds, n, GetPenWidth(), StrokesClosed());
}

RECT PartSHAPE::GetBoundRect() { return WithJoins(InflatedBound(GetPixelRect(), 1, 2)); }

int PartSHAPE::GetHandleCount(int) { return 8 + AdjustHandleCount(); }

void PartSHAPE::GetHandles(int first, int count, POINT* out, int) {
  if (!out) return;
  const int total = 8 + AdjustHandleCount();
  // Eight box handles and room for eight more, so AdjustHandleCount must not exceed 8.
  POINT all[16];
  const RECT box = GetRect();
  GetBoxHandles(box, Angle, LeanAng, all);
  for (int h = 9; h <= total; ++h) all[h - 1] = AdjustHandle(h, box, Param);
  // Only the adjust handles are turned here; GetBoxHandles was given the angles for the first
  // eight.
  TurnAbout(box, all + 8, total - 8);
  for (int i = 0; i < count; ++i) {
    const int number = first + i;
    // Numbers outside 1 to total leave their entry of out untouched.
    if (number >= 1 && number <= total) out[i] = all[number - 1];
  }
}

POINT PartSHAPE::AdjustHandle(int, const RECT& box, const std::int32_t*) const {
  return {box.left, box.top};
}

void PartSHAPE::AdjustParams(int, std::int32_t, std::int32_t, const RECT&, std::int32_t*,
                             int) const {}

void PartSHAPE::DragHandle(int handle, std::int32_t dx, std::int32_t dy, int mode) {
  if (handle >= 1 && handle <= 8) {
    // The old box is saved before the base class replaces it, as the parameters are rescaled by
    // the ratio of the two.
    const RECT old = GetRect();
    ShapeRECT::DragHandle(handle, dx, dy, mode);
    RescaleParams(old, GetRect(), Param);
    return;
  }
  if (handle > 8 + AdjustHandleCount()) return;
  AdjustParams(handle, dx, dy, GetRect(), Param, DragClamps() ? kClampDrag : kClampNone);
  DropCachedBitmaps();
}

// Limits a proposed move by trying it on a copy of the parameters and measuring how far the handle
// then travels. If a parameter of 20 is dragged by -40 and stops at 50, a handle placed at centre
// minus parameter moves by -30, and that replaces dx. An axis along which the handle cannot move
// comes back as 0.
void PartSHAPE::ConstrainHandle(int handle, std::int32_t& dx, std::int32_t& dy) {
  if (handle <= 8 || handle > 8 + AdjustHandleCount() || !HasConstrain()) return;
  const RECT box = GetRect();
  std::int32_t p[kPartParamCount];
  std::memcpy(p, Param, sizeof p);
  AdjustParams(handle, dx, dy, box, p, kClampConstrain);
  // The move that leads to the clamped values is the way the handle goes.
  const POINT a = AdjustHandle(handle, box, Param);
  const POINT b = AdjustHandle(handle, box, p);
  const std::int32_t ndx = Wrap(i64{b.x} - a.x), ndy = Wrap(i64{b.y} - a.y);
  dx = ndx;
  dy = ndy;
}

void PartSHAPE::SetGeometry(const GeometryRECORD& record) {
  const RECT old = GetRect();
  ShapeRECT::SetGeometry(record);
  RescaleParams(old, GetRect(), Param);
  DropCachedBitmaps();
}

// The parameters take the group's factors here, not the ratio of the boxes; the two boxes only
// settle the sign in ScaleWithSide.
void PartSHAPE::ScaleAbout(std::int32_t ox, std::int32_t oy, std::int32_t nx, std::int32_t dx,
                           std::int32_t ny, std::int32_t dy) {
  const RECT old = GetRect();
  ShapeRECT::ScaleAbout(ox, oy, nx, dx, ny, dy);
  ScaleParams(old, GetRect(), nx, dx, ny, dy, Param);
}

std::int32_t PartSHAPE::RescaleDefault(int i, std::int32_t w, std::int32_t h) const {
  const char* axes = ParamAxes();
  // The length is checked first because i may lie past the end of a short axes string. A parameter
  // without the axis 'h' falls back to the width.
  if (i < static_cast<int>(std::strlen(axes)) && axes[i] == 'h') return h / 6;
  return w / 6;
}

void PartSHAPE::RescaleParams(const RECT& oldBox, const RECT& newBox, std::int32_t* p) const {
  const i64 ow = i64{oldBox.right} - oldBox.left, oh = i64{oldBox.bottom} - oldBox.top;
  const i64 nw = i64{newBox.right} - newBox.left, nh = i64{newBox.bottom} - newBox.top;
  const char* axes = ParamAxes();
  // Stops at the end of the axes string or after the last parameter; a ' ' leaves its parameter
  // alone. With axes "wh", a box going from 100 x 60 to 200 x 30 turns {20, 12} into {40, 6}.
  for (int i = 0; axes[i] && i < kPartParamCount; ++i) {
    const std::int32_t fallback = RescaleDefault(i, Wrap(nw), Wrap(nh));
    if (axes[i] == 'w') p[i] = Rescale(p[i], nw, ow, fallback);
    if (axes[i] == 'h') p[i] = Rescale(p[i], nh, oh, fallback);
  }
}

void PartSHAPE::ScaleParams(const RECT& oldBox, const RECT& newBox, std::int32_t nx,
                            std::int32_t dx, std::int32_t ny, std::int32_t dy, std::int32_t* p) const {
  const i64 ow = i64{oldBox.right} - oldBox.left, oh = i64{oldBox.bottom} - oldBox.top;
  const i64 nw = i64{newBox.right} - newBox.left, nh = i64{newBox.bottom} - newBox.top;
  const char* axes = ParamAxes();
  for (int i = 0; axes[i] && i < kPartParamCount; ++i) {
    if (axes[i] == 'w') p[i] = ScaleWithSide(p[i], nx, dx, ow, nw);
    if (axes[i] == 'h') p[i] = ScaleWithSide(p[i], ny, dy, oh, nh);
  }
}
