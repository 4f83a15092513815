/*
 * Builds six fixed symbols straight from the box, ignoring the parameter argument. Each outline is
 * a run of points in which kPointStart opens a new figure, so one part can hold an ellipse and
 * separate lines. Point order matters, since some parts rely on closing for their last edge and
 * others must repeat a corner. The hit tests rebuild the same ellipses from the box and need the
 * same proportions as the outlines.
 */
#include "shapes/parts/FlowchartParts.h"

#include <cmath>
#include <numbers>

using namespace parts;

namespace {

// Edges are widened before adding or subtracting, so sums of 32-bit coordinates cannot overflow.
struct BOX {
  i64 L, T, R, B, cx, cy;
  explicit BOX(const RECT& box)
      : L(box.left), T(box.top), R(box.right), B(box.bottom), cx((L + R) / 2), cy((T + B) / 2) {}
};

void Put(OutlineWRITER& o, i64 x, i64 y, PointKIND kind) { o.Append(Wrap(x), Wrap(y), kind); }

RECT Rect(i64 l, i64 t, i64 r, i64 b) { return {Wrap(l), Wrap(t), Wrap(r), Wrap(b)}; }

}  // namespace

int DrawPART_150::BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t*) const {
  const BOX q(box);
  // The two diagonals cross at the centre, and closing from top right back to top left supplies
  // the upper edge.
  Put(o.out, q.L, q.T, kPointStart);
  Put(o.out, q.R, q.B, kPointLine);
  Put(o.out, q.L, q.B, kPointLine);
  Put(o.out, q.R, q.T, kPointLine);
  return o.Count();
}

int DrawPART_151::BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t*) const {
  const BOX q(box);
  Put(o.out, q.L, q.cy, kPointStart);
  Put(o.out, q.cx, q.T, kPointLine);
  Put(o.out, q.R, q.cy, kPointLine);
  Put(o.out, q.cx, q.B, kPointLine);
  // This part is stroked open, so the left corner is repeated to finish the diamond; the next line
  // then runs across it as the diagonal.
  Put(o.out, q.L, q.cy, kPointLine);
  Put(o.out, q.R, q.cy, kPointLine);
  return o.Count();
}

int DrawPART_152::BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t*) const {
  const BOX q(box);
  AppendEllipse(o.out, q.L, q.T, q.R, q.B);
  Put(o.out, q.L, q.cy, kPointStart);
  Put(o.out, q.R, q.cy, kPointLine);
  Put(o.out, q.cx, q.T, kPointStart);
  Put(o.out, q.cx, q.B, kPointLine);
  return o.Count();
}

int DrawPART_153::BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t*) const {
  const BOX q(box);
  AppendEllipse(o.out, q.L, q.T, q.R, q.B);
  const double c = std::cos(std::numbers::pi / 4), s = std::sin(std::numbers::pi / 4);
  const double hx = static_cast<double>((q.R - q.L) / 2), hy = static_cast<double>((q.B - q.T) / 2);
  const double cx = static_cast<double>(q.cx), cy = static_cast<double>(q.cy);
  // Equal sine and cosine put these ends on both the ellipse and the box's diagonals, whatever the
  // box's proportions. A box of 1000 by 600 gives 853.55 and 87.87 before Trunc.
  o.out.Append(Trunc(cx + hx * c), Trunc(cy - hy * s), kPointStart);
  o.out.Append(Trunc(cx - hx * c), Trunc(cy + hy * s), kPointLine);
  o.out.Append(Trunc(cx + hx * c), Trunc(cy + hy * s), kPointStart);
  o.out.Append(Trunc(cx - hx * c), Trunc(cy - hy * s), kPointLine);
  return o.Count();
}

bool DrawPART_152::TouchesRect(const RECT& rect) { return RectCornerInEllipseRect(rect, GetRect()); }
bool DrawPART_153::TouchesRect(const RECT& rect) { return RectCornerInEllipseRect(rect, GetRect()); }

int DrawPART_154::BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t*) const {
  const BOX q(box);
  const i64 e = (q.R - q.L) / 3;
  AppendEllipse(o.out, q.R - e, q.T, q.R, q.B);
  const int side = o.Count();
  // The side figure follows the left half of the right-hand ellipse, then the left half of the
  // left-hand one, so it meets the end face without covering it. For a width of 900 the ellipses
  // span 600 to 900 and 0 to 300. The last argument below is true when the first arc added points.
  AppendArc(o.out, q.R - e, q.T, q.R, q.B, 900000, 2700000, false, false);
  AppendArc(o.out, q.L, q.T, q.L + e, q.B, 900000, 2700000, true, o.Count() > side);
  return o.Count();
}

int DrawPART_155::BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t*) const {
  const BOX q(box);
  const i64 e = (q.B - q.T) / 3;
  AppendEllipse(o.out, q.L, q.T, q.R, q.T + e);
  const int side = o.Count();
  // From 180 to 360 degrees is the lower half, so the side starts at the front rim of the top
  // face.
  AppendArc(o.out, q.L, q.T, q.R, q.T + e, 1800000, 3600000, false, false);
  AppendArc(o.out, q.L, q.B - e, q.R, q.B, 1800000, 3600000, true, o.Count() > side);
  return o.Count();
}

bool DrawPART_154::TouchesRect(const RECT& rect) {
  const BOX q(GetRect());
  const i64 w = q.R - q.L;
  if (RectCornerInEllipseRect(rect, Rect(q.L, q.T, q.L + w / 3, q.B)) ||
      RectCornerInEllipseRect(rect, Rect(q.R - w / 3, q.T, q.R, q.B)))
    return true;
  // A sixth of the width is half an ellipse's width, so this rectangle joins the two ellipse
  // centres: 150 to 750 for a width of 900.
  return RectCornerInQuad(rect, Rect(q.L + w / 6, q.T, q.R - w / 6, q.B));
}

bool DrawPART_155::TouchesRect(const RECT& rect) {
  const BOX q(GetRect());
  const i64 h = q.B - q.T;
  if (RectCornerInEllipseRect(rect, Rect(q.L, q.B - h / 3, q.R, q.B)) ||
      RectCornerInEllipseRect(rect, Rect(q.L, q.T, q.R, q.T + h / 3)))
    return true;
  // The band likewise runs between the centre lines of the top and bottom ellipses.
  return RectCornerInQuad(rect, Rect(q.L, q.T + h / 6, q.R, q.B - h / 6));
}
