// Region helpers and the rectangle families of kind 1: the whole rectangle,
// wipes, corner wipes, bands closing and opening, frames and the growing
// ellipse.
#include <algorithm>

#include "platform/gdi/Gdi.h"
#include "player/transitions/TransitionBuilders.h"

// A real handle with no area, which callers can combine and delete. It differs from null, which is
// what WholeRegion returns.
HRGN EmptyRegion() { return CreateRectRgn(0, 0, 0, 0); }

HRGN RectRegion(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom) {
  return CreateRectRgn(ToInt(left), ToInt(top), ToInt(right), ToInt(bottom));
}

// Reflects the stored points in place about the middle of the box: with L 10 and R 110, x 30
// becomes 90.
void PointLIST::Mirror(const TransitionBOX& box, bool leftRight, bool topBottom) {
  for (POINT& p : points) {
    if (leftRight) p.x = ToInt(box.L + box.R - p.x);
    if (topBottom) p.y = ToInt(box.T + box.B - p.y);
  }
}

HRGN PolygonRegion(const PointLIST& polygon, int fillMode) {
  if (polygon.points.size() < 3) return EmptyRegion();
  return CreatePolygonRgn(polygon.points.data(), static_cast<int>(polygon.points.size()), fillMode);
}

// The caller gives up add in either case and must not use it afterwards. Because a null into is
// accepted, a loop can start from nullptr and let the first piece become the region.
void UniteRegion(HRGN& into, HRGN add) {
  if (!add) return;
  if (!into) {
    into = add;
    return;
  }
  CombineRgn(into, into, add, RGN_OR);
  DeleteObject(add);
}

HRGN RectMinus(const TransitionBOX& box, HRGN cut) {
  HRGN whole = RectRegion(box.L, box.T, box.R, box.B);
  if (cut) {
    CombineRgn(whole, whole, cut, RGN_DIFF);
    DeleteObject(cut);
  }
  return whole;
}

HRGN WholeRegion(int, int, int, const RECT&) { return nullptr; }

HRGN WipeRegion(int id, int t, int n, const RECT& r) {
  TransitionBOX b(r);
  std::int64_t w = MulDiv(t, b.W, n), h = MulDiv(t, b.H, n);
  // The distances from each edge to the centre line, covered in step.
  std::int64_t top = MulDiv(t, b.cy - b.T, n), bottom = MulDiv(t, b.B - b.cy, n);
  // Each half has its own distance because the centre is rounded: for edges 0 and 5 it is 2, so
  // left ends at 2 and right at 3, and the two bands meet exactly at t = n.
  std::int64_t left = MulDiv(t, b.cx - b.L, n), right = MulDiv(t, b.R - b.cx, n);
  switch (id) {
    case 2: return RectRegion(b.L, b.T, b.L + w, b.B);
    case 4: return RectRegion(b.R - w, b.T, b.R, b.B);
    case 6: return RectRegion(b.L, b.T, b.R, b.T + h);
    case 8: return RectRegion(b.L, b.B - h, b.R, b.B);
    case 18: return RectRegion(b.R - w, b.T, b.R, b.T + h);
    case 19: return RectRegion(b.L, b.B - h, b.L + w, b.B);
    case 20: return RectRegion(b.L, b.T, b.L + w, b.T + h);
    case 21: return RectRegion(b.R - w, b.B - h, b.R, b.B);
    case 10: {
      HRGN region = RectRegion(b.L, b.T, b.R, b.T + top);
      UniteRegion(region, RectRegion(b.L, b.B - bottom, b.R, b.B));
      return region;
    }
    case 11: return RectRegion(b.L, b.cy - top, b.R, b.cy + bottom);
    case 12: {
      HRGN region = RectRegion(b.L, b.T, b.L + left, b.B);
      UniteRegion(region, RectRegion(b.R - right, b.T, b.R, b.B));
      return region;
    }
    case 13: return RectRegion(b.cx - left, b.T, b.cx + right, b.B);
    // The hole is the whole box at t = 0 and shrinks to nothing on the centre at t = n, so the
    // frame grows inwards.
    case 14: return RectMinus(b, RectRegion(b.L + left, b.T + top, b.R - right, b.B - bottom));
    case 15: return RectRegion(b.cx - left, b.cy - top, b.cx + right, b.cy + bottom);
    default: return nullptr;
  }
}

// Grows a rounded rectangle from the centre to half a width and half a height beyond each side, so
// that its rounded corners clear the box. With L 0 and R 200 it spans -100 to 300 at t = n.
HRGN EllipseRegion(int, int t, int n, const RECT& r) {
  TransitionBOX b(r);
  std::int64_t hw = b.W / 2, hh = b.H / 2;
  std::int64_t left = b.cx - MulDiv(t, b.cx + hw - b.L, n);
  std::int64_t right = b.cx + MulDiv(t, b.R + hw - b.cx, n);
  std::int64_t top = b.cy - MulDiv(t, b.cy + hh - b.T, n);
  std::int64_t bottom = b.cy + MulDiv(t, b.B + hh - b.cy, n);
  // The last two arguments are the full width and height of the corner ellipse, here half those of
  // the rectangle.
  return CreateRoundRectRgn(ToInt(left), ToInt(top), ToInt(right), ToInt(bottom), ToInt((right - left) / 2),
                            ToInt((bottom - top) / 2));
}
