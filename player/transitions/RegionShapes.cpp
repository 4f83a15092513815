// The figure families of kind 1: the crack, the windmill, the eight blades,
// the star, the X, the diamonds, the arch, the peak and the cloth wiping the
// glass.
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "platform/gdi/Gdi.h"
#include "player/transitions/TransitionBuilders.h"

namespace {

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// ---- crack: a jagged line drawn in a box x 44-244, y 135-182.
constexpr POINT kCrack[16] = {{44, 139},  {54, 163},  {68, 141},  {80, 182},  {95, 145},  {107, 173},
                              {118, 149}, {131, 175}, {143, 165}, {154, 179}, {167, 139}, {182, 161},
                              {185, 135}, {210, 171}, {235, 147}, {244, 167}};

// Holds the crack for one rectangle. The flag is needed because the zeroed rect would otherwise
// match an all-zero rectangle before any points were computed.
struct CrackCACHE {
  bool valid = false;
  RECT rect{};
  std::array<POINT, 16> points{};
};
CrackCACHE g_crack;

// Returns a reference into the cache, so a later call with another rectangle overwrites the points
// a caller still holds.
const std::array<POINT, 16>& CrackPoints(const RECT& r) {
  if (g_crack.valid && SameRect(g_crack.rect, r)) return g_crack.points;
  TransitionBOX b(r);
  // The crack is confined to the middle third of the height: with T 0 and H 300, drawing y 135
  // maps to 100 and y 182 to 200. Its x range spans the full width.
  std::int64_t e = b.H / 3;
  for (int i = 0; i < 16; ++i) {
    g_crack.points[static_cast<size_t>(i)] =
        POINT{ToInt(MulDiv(b.W, kCrack[i].x - 44, 200) + b.L), ToInt(MulDiv(e, kCrack[i].y - 135, 47) + b.T + e)};
  }
  g_crack.rect = r;
  g_crack.valid = true;
  return g_crack.points;
}

// ---- star: five inner corners at radius 1000 and five tips where the lines
// through neighbouring corners meet, alternating, from the corner straight
// below the centre.
struct StarPOINT {
  double x, y;
};
const std::array<StarPOINT, 10>& UnitStar() {
  static const std::array<StarPOINT, 10> star = [] {
    std::array<StarPOINT, 10> s{};
    // The ratio of tip radius to inner radius is about 2.618, which puts the tips near 2618.
    const double tip = 1000.0 * (3.0 + std::sqrt(5.0)) / 2.0;
    for (int i = 0; i < 10; ++i) {
      // Window y grows downwards, so 90 degrees points below the centre. Even steps give inner
      // corners and odd steps give tips, the first tip at 126 degrees.
      double degrees = 90.0 + 36.0 * i;
      double radius = i % 2 ? tip : 1000.0;
      double a = degrees * std::numbers::pi / 180.0;
      s[static_cast<size_t>(i)] = StarPOINT{std::cos(a) * radius, std::sin(a) * radius};
    }
    return s;
  }();
  return star;
}

struct StarCACHE {
  bool valid = false;
  RECT rect{};
  double scale = 0;
};
StarCACHE g_star;

// ---- glass wiping: the cloth's path in a 540 x 400 box with the running
// length at each point, and the cloth's outline about its position.
struct PathPOINT {
  int x, y, length;
};
constexpr PathPOINT kClothPath[25] = {
    {65, 105, 0},     {153, 58, 100},   {266, 37, 215},   {382, 53, 332},   {509, 118, 475},
    {382, 94, 604},   {259, 101, 727},  {128, 156, 869},  {9, 277, 1039},   {122, 205, 1173},
    {237, 166, 1294}, {363, 177, 1420}, {452, 219, 1518}, {370, 215, 1600}, {260, 220, 1710},
    {147, 275, 1836}, {83, 342, 1929},  {161, 310, 2013}, {255, 289, 2109}, {371, 302, 2226},
    {510, 361, 2377}, {37, 361, 2850},  {37, 37, 3174},   {506, 37, 3643},  {506, 323, 3929}};
// Must equal the length at the last path point, so that full progress ends there.
constexpr int kClothPathLength = 3929;
constexpr POINT kCloth[17] = {{-23, -60}, {-23, -41}, {-30, -35}, {-30, -15}, {-43, -1}, {-38, 24},
                              {-20, 32},  {-18, 43},  {3, 50},    {18, 45},   {45, 38}, {45, 8},
                              {33, -9},   {29, -43},  {17, -54},  {7, -69},   {-10, -68}};

// Keeps a reference to the box, which must outlive the map. Path and cloth share the same scaling,
// so the cloth stretches with the rectangle.
struct GlassMAP {
  const TransitionBOX& b;
  POINT operator()(double x, double y) const {
    // The fraction is dropped before scaling, so positions move in whole units of the 540 x 400
    // box.
    return POINT{ToInt(MulDiv(b.W, static_cast<std::int64_t>(x), 540) + b.L),
                 ToInt(MulDiv(b.H, static_cast<std::int64_t>(y), 400) + b.T)};
  }
};

HRGN ClothAt(const GlassMAP& map, double x, double y) {
  PointLIST poly;
  for (const POINT& o : kCloth) poly.points.push_back(map(x + o.x, y + o.y));
  poly.points.push_back(poly.points.front());
  return PolygonRegion(poly);
}

// The band the cloth sweeps from A to B: between the outline points lying
// farthest from the line of motion on either side.
HRGN ClothBand(const GlassMAP& map, double ax, double ay, double bx, double by) {
  double vx = bx - ax, vy = by - ay;
  const POINT* e = &kCloth[0];
  const POINT* d = &kCloth[0];
  double most = 0, least = 0;
  bool first = true;
  for (const POINT& o : kCloth) {
    // The cross product with the motion measures how far a point lies to one side of it. For
    // motion straight to the right it follows o.y, so the extremes are (3, 50) and (7, -69).
    double side = vx * o.y - vy * o.x;
    // The first point seeds both extremes. Without motion every side is 0, both stay on that point
    // and the band has no area.
    if (first || side > most) most = side, e = &o;
    if (first || side < least) least = side, d = &o;
    first = false;
  }
  PointLIST poly;
  // The order e, d at the start and d, e at the end walks round the band without crossing its own
  // edges.
  poly.points = {map(ax + e->x, ay + e->y), map(ax + d->x, ay + d->y), map(bx + d->x, by + d->y),
                 map(bx + e->x, by + e->y)};
  return PolygonRegion(poly);
}

}  // namespace

HRGN CrackRegion(int, int t, int n, const RECT& r) {
  if (t >= n) return nullptr;
  TransitionBOX b(r);
  if (b.Empty()) return EmptyRegion();
  const std::array<POINT, 16>& points = CrackPoints(r);
  // Two thirds of the height is enough to push the crack line, which lies in the middle third, up
  // to or above the top edge for the upper half. The gap then falls to 0 and the halves close on
  // the crack.
  std::int64_t d = 2 * (b.H / 3);
  std::int64_t gap = d - MulDiv(t, d, n);
  PointLIST upper, lower;
  upper.Add(b.L, b.T);
  lower.Add(b.L, b.B);
  for (const POINT& p : points) {
    upper.Add(p.x, p.y - gap);
    lower.Add(p.x, p.y + gap);
  }
  upper.Add(b.R, b.T);
  lower.Add(b.R, b.B);
  HRGN region = PolygonRegion(upper, ALTERNATE);
  UniteRegion(region, PolygonRegion(lower, ALTERNATE));
  return region;
}

// Eight corners alternate between outer points, which go from a quarter of the size off the centre
// to the box corners, and inner points, which start on the centre. At t = 0 the outline is four
// bare lines; at t = n it fills the box.
HRGN WindmillRegion(int id, int t, int n, const RECT& r) {
  TransitionBOX b(r);
  std::int64_t m = MulDiv(t, b.W, n), v = MulDiv(t, b.H, n) / 2, q = MulDiv(t, b.H, n) / 4;
  std::int64_t u = m / 2, w4 = b.W / 4, h4 = b.H / 4;
  PointLIST poly;
  poly.Add(b.cx - w4 - m / 4, b.cy - h4 - q);
  poly.Add(b.cx + u, b.cy - v);
  poly.Add(b.cx + m / 4 + w4, b.cy - h4 - q);
  poly.Add(b.cx + u, b.cy + v);
  poly.Add(b.cx + m / 4 + w4, b.cy + h4 + q);
  poly.Add(b.cx - u, b.cy + v);
  poly.Add(b.cx - w4 - m / 4, b.cy + h4 + q);
  poly.Add(b.cx - u, b.cy - v);
  poly.Mirror(b, id == 79, false);
  return PolygonRegion(poly);
}

// Eight triangles share the centre, and each has a base growing along the border from a corner or
// an edge middle. For even sizes the bases fill the border at t = n / 2; after that they overlap
// and run past the corners, which the union absorbs.
HRGN BladesRegion(int id, int t, int n, const RECT& r) {
  TransitionBOX b(r);
  std::int64_t w = MulDiv(t, b.W, n), h = MulDiv(t, b.H, n);
  if (w == 0) return EmptyRegion();
  const std::int64_t blades[8][4] = {
      {b.L, b.cy, b.L, b.cy - h}, {b.L, b.T, b.L + w, b.T}, {b.cx, b.T, b.cx + w, b.T}, {b.R, b.T, b.R, b.T + h},
      {b.R, b.cy, b.R, b.cy + h}, {b.R, b.B, b.R - w, b.B}, {b.cx, b.B, b.cx - w, b.B}, {b.L, b.B, b.L, b.B - h}};
  HRGN region = nullptr;
  for (const auto& blade : blades) {
    PointLIST poly;
    poly.Add(b.cx, b.cy);
    poly.Add(blade[0], blade[1]);
    poly.Add(blade[2], blade[3]);
    poly.Mirror(b, id == 80, false);
    UniteRegion(region, PolygonRegion(poly));
  }
  return region;
}

HRGN StarRegion(int, int t, int n, const RECT& r) {
  TransitionBOX b(r);
  if (!g_star.valid || !SameRect(g_star.rect, r)) {
    double w = static_cast<double>(b.W), h = static_cast<double>(b.H);
    // The scale is half the diagonal, the distance from centre to corner. The inner corners reach
    // it at t = n and the star's outline comes no nearer the centre, so the box is covered. For
    // 300 x 400 the scale is 250.
    g_star = StarCACHE{true, r, std::sqrt(w * w + h * h) * 0.5};
  }
  double f = n ? g_star.scale * t / n : 0.0;
  PointLIST poly;
  for (const StarPOINT& p : UnitStar()) {
    int x = ToInt(p.x * f * 0.001 + static_cast<double>(b.cx));
    int y = ToInt(p.y * f * 0.001 + static_cast<double>(b.cy));
    if (x == 0 && y == 0) return EmptyRegion();
    poly.points.push_back(POINT{x, y});
  }
  return PolygonRegion(poly);
}

// The notches between the arms move out from the centre as the arm ends widen. At t = n / 2, g and
// h are half the sides, so the notches reach the edge middles and the X fills the box.
HRGN CrossRegion(int, int t, int n, const RECT& r) {
  TransitionBOX b(r);
  std::int64_t g = MulDiv(t, b.W, n), h = MulDiv(t, b.H, n);
  if (g == 0) return EmptyRegion();
  PointLIST poly;
  poly.Add(b.cx, b.cy - h);
  poly.Add(b.R - g, b.T);
  poly.Add(b.R, b.T);
  poly.Add(b.R, b.T + h);
  poly.Add(b.cx + g, b.cy);
  poly.Add(b.R, b.B - h);
  poly.Add(b.R, b.B);
  poly.Add(b.R - g, b.B);
  poly.Add(b.cx, b.cy + h);
  poly.Add(b.L + g, b.B);
  poly.Add(b.L, b.B);
  poly.Add(b.L, b.B - h);
  poly.Add(b.cx - g, b.cy);
  poly.Add(b.L, b.T + h);
  poly.Add(b.L, b.T);
  poly.Add(b.L + g, b.T);
  return PolygonRegion(poly);
}

namespace {

HRGN Diamond(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) {
  PointLIST poly;
  poly.Add(x - w, y);
  poly.Add(x, y - h);
  poly.Add(x + w, y);
  poly.Add(x, y + h);
  return PolygonRegion(poly);
}

}  // namespace

HRGN DiamondRegion(int, int t, int n, const RECT& r) {
  TransitionBOX b(r);
  // Half-diagonals of the full W and H are needed at the end: a box corner lies W / 2 and H / 2
  // from the centre, which is exactly on the diamond's edge.
  return Diamond(b.cx, b.cy, MulDiv(t, b.W, n), MulDiv(t, b.H, n));
}

HRGN DiamondsRegion(int, int t, int n, const RECT& r) {
  TransitionBOX b(r);
  // The outer centres are the middles of the left and right thirds: with L 0 and R 600 they are
  // 100 and 500, beside cx at 300.
  std::int64_t x1 = (b.cx + 2 * b.L) / 3, x3 = (b.cx + 2 * b.R) / 3;
  std::int64_t v = MulDiv(t, b.H, n);
  // The half-width ends at 9 / 4 of the distance from the edge to the first centre, 225 for a
  // distance of 100. With the height at H, 200 would just reach the corners.
  std::int64_t e = Quot((x1 - b.L) * 9 * t, 4 * static_cast<std::int64_t>(n));
  if (e == 0) return EmptyRegion();
  HRGN region = nullptr;
  for (std::int64_t x : {x1, b.cx, x3}) UniteRegion(region, Diamond(x, b.cy, e, v));
  return region;
}

HRGN ArchRegion(int, int t, int n, const RECT& r) {
  TransitionBOX b(r);
  std::int64_t across = MulDiv(t, b.W, n);
  // The base spans the box and the tip stays on the top edge from the start, while the sides move
  // out by l and the shoulders rise by k. At t = n these points lie on the box's border.
  std::int64_t l = across / 2, k = MulDiv(t, b.H, n) / 2, m = b.B - k;
  if (across < 2 || k == 0) return EmptyRegion();
  PointLIST poly;
  poly.Add(b.L, b.B);
  poly.Add(b.cx - l, m);
  poly.Add(b.cx - l, b.cy - k);
  poly.Add(b.cx, b.T);
  poly.Add(b.cx + l, b.cy - k);
  poly.Add(b.cx + l, m);
  poly.Add(b.R, b.B);
  poly.Add(b.L, b.B);
  return PolygonRegion(poly);
}

HRGN PeakRegion(int, int t, int n, const RECT& r) {
  TransitionBOX b(r);
  // Progress runs through three stages: a triangle rising, its top widening, then both sides
  // moving out. For W 600, s is 100 and span 400.
  std::int64_t s = b.W / 6, span = 2 * s + b.W / 3;
  std::int64_t l = MulDiv(t, span, n);
  // Tested before the upper limit because a width below 3 makes span 0, and such a box then stays
  // empty.
  if (l <= 0) return EmptyRegion();
  if (l >= span) return nullptr;
  PointLIST poly;
  if (l < s) {
    // For W 600 and l 50 the apex is halfway up and the base reaches 50 to either side.
    poly.Add(b.cx, b.B - MulDiv(l, b.H, s));
    poly.Add(b.cx - l, b.B);
    poly.Add(b.cx + l, b.B);
  } else {
    std::int64_t m = b.cx + l - s;
    // The base waits at s to either side until the top is as wide: at l 150 the top reaches 50 and
    // the base 100. From l 200 both move together.
    if (l < 2 * s) {
      poly.Add(b.cx - s, b.B);
      poly.Add(b.cx + s, b.B);
    } else {
      poly.Add(b.cx + s - l, b.B);
      poly.Add(m, b.B);
    }
    poly.Add(m, b.T);
    poly.Add(b.cx + s - l, b.T);
  }
  return PolygonRegion(poly);
}

HRGN GlassRegion(int id, int t, int n, const RECT& r) {
  if (t >= n) return nullptr;
  if (t <= 0) return EmptyRegion();
  TransitionBOX b(r);
  GlassMAP map{b};
  // Id 63 runs the path backwards and subtracts the swept area at the end, so its region grows as
  // the sweep gets shorter.
  std::int64_t step = id == 63 ? static_cast<std::int64_t>(n) - t : t;
  std::int64_t p = MulDiv(step, kClothPathLength, n);
  // Starts at 23 so that i + 1 stays inside the 25 points. For t 10 of n 100, p is 392, which
  // selects point 3 at length 332.
  int i = 23;
  while (i > 0 && kClothPath[i].length > p) --i;
  HRGN region = nullptr;
  // Nothing is kept between calls: each completed leg is added again, the cloth at its corner
  // covering what the straight bands leave open.
  for (int j = 0; j < i; ++j) {
    const PathPOINT& a = kClothPath[j];
    const PathPOINT& c = kClothPath[j + 1];
    UniteRegion(region, ClothAt(map, a.x, a.y));
    UniteRegion(region, ClothBand(map, a.x, a.y, c.x, c.y));
  }
  const PathPOINT& a = kClothPath[i];
  const PathPOINT& c = kClothPath[i + 1];
  // The lengths rise strictly along the path, so the divisor is not 0. In the same example this is
  // 60 / 143, about 0.42 of the leg.
  double fraction = static_cast<double>(p - a.length) / static_cast<double>(c.length - a.length);
  double qx = a.x + (c.x - a.x) * fraction, qy = a.y + (c.y - a.y) * fraction;
  UniteRegion(region, ClothAt(map, a.x, a.y));
  UniteRegion(region, ClothBand(map, a.x, a.y, qx, qy));
  UniteRegion(region, ClothAt(map, qx, qy));
  if (id == 63) return RectMinus(b, region);
  return region;
}

// The unit star is left alone because it does not depend on a rectangle.
void ResetShapeCaches() {
  g_crack = CrackCACHE{};
  g_star = StarCACHE{};
}
