/*
 * Carries points from logical to device coordinates, as whole pixels or as 24.8 fixed point, and
 * keeps the results within range. Products are formed in 128 bits and quotients clamped, so
 * extreme coordinates saturate instead of wrapping. Paths and convex polygons too large for the
 * scan converter's guard box are mapped to 64-bit points and cut there. The rest manages the world
 * transform and a stack of point filters: pushing a filter takes over the current transform,
 * ApplyPointFilters then expands a path, runs the filters over it and applies the transforms they
 * saved, and popping restores the transform.
 */
#include "render/Mapping.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>
#include <algorithm>

#include "render/FixedPoint.h"
#include "render/ScanConverter.h"

namespace {

using i64 = std::int64_t;

// Saturates rather than wraps, so a point far off to one side stays on that side.
inline std::int32_t Clamp32(i64 v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(v);
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3. The comparisons are written negated so
// that a NaN, which fails them, ends as INT32_MAX instead of reaching the cast.
inline std::int32_t RoundAway(double v) {
  double r = std::round(v);
  if (!(r < 2147483647.0)) return INT32_MAX;
  if (!(r > -2147483648.0)) return INT32_MIN;
  return static_cast<std::int32_t>(r);
}

using i128 = __int128;

// A mapped quotient clamped well inside 64 bits, leaving room for the
// origins added after.
inline i64 ClampQuotient(i128 q) {
  constexpr i64 kLimit = static_cast<i64>(1) << 62;
  if (q > static_cast<i128>(kLimit)) return kLimit;
  if (q < -static_cast<i128>(kLimit)) return -kLimit;
  return static_cast<i64>(q);
}

// Products of coordinates and extents are formed wide enough never to overflow;
// the quotient is then clamped.
inline i64 Div(i128 n, i128 d) {
  // A zero extent gives 0 here, so the callers' points land on the origin instead of dividing by
  // zero.
  if (d == 0) return 0;
  // Most products fit 64 bits, where one machine division truncates alike
  // (only -2^63 / -1 would not fit).
  const bool narrow = n == static_cast<i64>(n) && d == static_cast<i64>(d) && d != -1;
  return ClampQuotient(narrow ? static_cast<i128>(static_cast<i64>(n) / static_cast<i64>(d)) : n / d);
}

// The comparison is exact: a matrix off by a rounding error counts as a transform.
bool IsIdentity(const WorldXFORM& x) {
  return x.dx == 0 && x.dy == 0 && x.m12 == 0 && x.m21 == 0 && x.m11 == 1 && x.m22 == 1;
}

}  // namespace

// ---- mapping ----

namespace {

// One axis of LPtoDPFixed: (v - windowOrg) * viewportExt * 256 / windowExt,
// truncated and clamped by Div. Where the window extent divides 256 viewport
// extents (eighths mapped to pixels, say) the quotient is that product.
class FIXED_AXIS {
 public:
  // With a window extent of 8 and a viewport extent of 1, 256 / 8 is exact and the step is 32, so
  // 3 units give 96, or 0.375 pixels. With a window extent of 3 there is no whole step, and 5
  // units go through Div: 1280 / 3 = 426.
  FIXED_AXIS(std::int32_t windowOrg, std::int32_t windowExt, std::int32_t viewportExt)
      : org_(windowOrg), wExt_(windowExt), vExt256_(static_cast<i64>(viewportExt) * 256) {
    exact_ = windowExt != 0 && vExt256_ % windowExt == 0;
    if (exact_) step_ = vExt256_ / windowExt;
  }
  i64 operator()(std::int32_t v) const {
    const i64 d = static_cast<i64>(v) - org_;
    i64 q;
    // A product that overflows 64 bits falls through to the 128-bit division, so both ways give
    // the same result.
    if (exact_ && !__builtin_mul_overflow(d, step_, &q)) return ClampQuotient(q);
    return Div(static_cast<i128>(d) * vExt256_, wExt_);
  }

 private:
  std::int32_t org_, wExt_;
  i64 vExt256_;
  bool exact_ = false;
  i64 step_ = 0;
};

}  // namespace

// The results are 24.8 fixed point in 32 bits, so positions beyond about 8388607 pixels saturate.
// Where that would bend a shape, MapPathWithGuard and MapConvexWithGuard keep the points wide and
// cut them instead.
void DeviceCONTEXT::LPtoDPFixed(POINT* p, std::int32_t count) const {
  if (mappingActive && count > 0) {
    const FIXED_AXIS ax(windowOrgX, windowExtX, viewportExtX), ay(windowOrgY, windowExtY, viewportExtY);
    const i64 ox = (static_cast<i64>(viewportOrgX) + originX) * 256, oy = (static_cast<i64>(viewportOrgY) + originY) * 256;
    for (std::int32_t i = 0; i < count; ++i) {
      p[i].x = Clamp32(ax(p[i].x) + ox);
      p[i].y = Clamp32(ay(p[i].y) + oy);
    }
    return;
  }
  for (std::int32_t i = 0; i < count; ++i) {
    p[i].x = Clamp32((static_cast<i64>(p[i].x) + originX) * 256);
    p[i].y = Clamp32((static_cast<i64>(p[i].y) + originY) * 256);
  }
}

// ---- the guard box ----

namespace {

// Device points before they are cut to 32 bits, held within +-2^60 so that
// differences and their products fit 128 bits.
constexpr i64 kWideLimit = static_cast<i64>(1) << 60;

i64 ClampWide(i64 v) { return v > kWideLimit ? kWideLimit : (v < -kWideLimit ? -kWideLimit : v); }

// Points on the box's sides count as inside, so what GuardClamped returns passes this test.
bool InGuard(const WidePOINT& p) {
  return p.x >= -kGuardFixed && p.x <= kGuardFixed && p.y >= -kGuardFixed && p.y <= kGuardFixed;
}

POINT GuardClamped(const WidePOINT& p) {
  auto c = [](i64 v) { return static_cast<std::int32_t>(v > kGuardFixed ? kGuardFixed : (v < -kGuardFixed ? -kGuardFixed : v)); };
  return POINT{c(p.x), c(p.y)};
}

// The point at which the line a -> b has coordinate `at` on its axis (x when
// alongX), the other coordinate truncated; a and b lie on either side.
WidePOINT Crossing(const WidePOINT& a, const WidePOINT& b, i64 at, bool alongX) {
  // The callers pass ends on different sides of `at`, so b0 - a0 is not zero. From (0, 0) to (300,
  // 100) with `at` 150 along x, the other coordinate is 150 * 100 / 300 = 50.
  const i64 a0 = alongX ? a.x : a.y, a1 = alongX ? a.y : a.x;
  const i64 b0 = alongX ? b.x : b.y, b1 = alongX ? b.y : b.x;
  const i128 other = static_cast<i128>(a1) + static_cast<i128>(at - a0) * (b1 - a1) / (b0 - a0);
  const i64 o = static_cast<i64>(other);
  return alongX ? WidePOINT{at, o} : WidePOINT{o, at};
}

// Writes a path cut at the guard box. Each straight edge is split where it
// crosses a line of the box's sides and each piece is then clamped to the
// box: a piece outside lies in one region beside the box and clamps to a
// piece of its side (or a corner), so no edge inside turns, and the winding
// of every point inside is that of the path. A curve is kept where all its
// points lie inside; beyond one side of the box, or once its pieces are
// small, it is cut as the line between its ends, which changes nothing
// inside either.
class GuardCUT {
 public:
  explicit GuardCUT(DevicePATH& out) : out_(out) {}
  void Start(const WidePOINT& p) {
    // The clamped point is written but the true one becomes the pen: the next edge must be cut
    // along its real direction, not from the clamped spot. Line and the curves keep to the same
    // rule.
    Put(GuardClamped(p), kPtStart);
    pen_ = p;
  }
  void Line(const WidePOINT& b) {
    const WidePOINT a = pen_;
    if (!(InGuard(a) && InGuard(b))) {
      // The crossings with the four side lines, in order along the edge.
      WidePOINT at[4];
      i128 t[4], den[4];
      int n = 0;
      const i64 d[2] = {b.x - a.x, b.y - a.y};
      for (int axis = 0; axis < 2; ++axis) {
        const i64 a0 = axis == 0 ? a.x : a.y, b0 = axis == 0 ? b.x : b.y;
        for (const i64 side : {-kGuardFixed, kGuardFixed}) {
          if ((a0 < side && b0 > side) || (a0 > side && b0 < side)) {
            at[n] = Crossing(a, b, side, axis == 0);
            // Ordered by (side - a0) / d along the edge: by the products
            // with the other crossings' denominators.
            t[n] = static_cast<i128>(side - a0) * (d[axis] < 0 ? -1 : 1);
            den[n] = d[axis] < 0 ? -d[axis] : d[axis];
            ++n;
          }
        }
      }
      // An insertion sort by the fraction t / den. Both denominators are positive, so multiplying
      // crosswise keeps the sense of the comparison, and no division rounds two close crossings
      // into the wrong order.
      for (int i = 1; i < n; ++i)
        for (int j = i; j > 0 && t[j] * den[j - 1] < t[j - 1] * den[j]; --j) {
          std::swap(t[j], t[j - 1]);
          std::swap(den[j], den[j - 1]);
          std::swap(at[j], at[j - 1]);
        }
      for (int i = 0; i < n; ++i) Put(GuardClamped(at[i]), kPtLine);
    }
    Put(GuardClamped(b), kPtLine);
    pen_ = b;
  }
  // Keeps, flattens or halves one quadratic piece that starts at the pen. Each outcome leaves the
  // pen at the piece's end, which the second half relies on as its start.
  void Quad(const WidePOINT& c, const WidePOINT& e, int depth = 0) {
    const WidePOINT pts[3] = {pen_, c, e};
    switch (Judge(pts, 3, depth)) {
      case kKeep:
        // Each kept piece opens with its own first mark, so that neighbouring pieces are not read
        // as one run with implied points between them.
        Put(POINT{static_cast<std::int32_t>(c.x), static_cast<std::int32_t>(c.y)}, kPtQuadFirst);
        Put(POINT{static_cast<std::int32_t>(e.x), static_cast<std::int32_t>(e.y)}, kPtQuad);
        pen_ = e;
        return;
      case kChord: Line(e); return;
      default: break;
    }
    const WidePOINT a = pen_;
    // All the midpoints are taken before the first recursive call, since that call moves the pen.
    const WidePOINT ac = Mid(a, c), ce = Mid(c, e), m = Mid(ac, ce);
    Quad(ac, m, depth + 1);
    Quad(ce, e, depth + 1);
  }
  // Works as Quad does, with a cubic halved by repeated midpoints: m lies on the curve and is the
  // end of one half and the start of the other.
  void Cubic(const WidePOINT& c1, const WidePOINT& c2, const WidePOINT& e, int depth = 0) {
    const WidePOINT pts[4] = {pen_, c1, c2, e};
    switch (Judge(pts, 4, depth)) {
      case kKeep:
        for (const WidePOINT& q : {c1, c2, e})
          Put(POINT{static_cast<std::int32_t>(q.x), static_cast<std::int32_t>(q.y)}, kPtCubic);
        pen_ = e;
        return;
      case kChord: Line(e); return;
      default: break;
    }
    const WidePOINT a = pen_;
    const WidePOINT ab = Mid(a, c1), bc = Mid(c1, c2), cd = Mid(c2, e);
    const WidePOINT abc = Mid(ab, bc), bcd = Mid(bc, cd), m = Mid(abc, bcd);
    Cubic(ab, abc, m, depth + 1);
    Cubic(bcd, cd, e, depth + 1);
  }
  const WidePOINT& Pen() const { return pen_; }

 private:
  enum { kKeep, kChord, kSplit };
  static WidePOINT Mid(const WidePOINT& a, const WidePOINT& b) {
    // Mapped coordinates stay within 2^60, so the sum of two fits 64 bits.
    return WidePOINT{(a.x + b.x) >> 1, (a.y + b.y) >> 1};
  }
  // Pieces this small (24.8, 64 pixels) straddling a side are cut as lines:
  // they lie millions of pixels from any device.
  static constexpr i64 kSmallPiece = static_cast<i64>(64) << 8;
  // A curve lies within the hull of its control points. If all of them are inside the box, so is
  // the curve; if all lie beyond one side, so does the curve, and its chord clamps to that same
  // side. Otherwise the piece is halved until it is small or the depth reaches 64, which bounds
  // the recursion.
  static int Judge(const WidePOINT* p, int n, int depth) {
    bool inside = true, left = true, right = true, above = true, below = true;
    i64 minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y;
    for (int i = 0; i < n; ++i) {
      inside = inside && InGuard(p[i]);
      left = left && p[i].x <= -kGuardFixed;
      right = right && p[i].x >= kGuardFixed;
      above = above && p[i].y <= -kGuardFixed;
      below = below && p[i].y >= kGuardFixed;
      minX = std::min(minX, p[i].x);
      maxX = std::max(maxX, p[i].x);
      minY = std::min(minY, p[i].y);
      maxY = std::max(maxY, p[i].y);
    }
    if (inside) return kKeep;
    if (left || right || above || below || depth >= 64) return kChord;
    return maxX - minX <= kSmallPiece && maxY - minY <= kSmallPiece ? kChord : kSplit;
  }
  // Points and kinds grow together, so one index serves both.
  void Put(const POINT& p, std::uint8_t kind) {
    out_.points.push_back(p);
    out_.kinds.push_back(kind);
  }
  DevicePATH& out_;
  WidePOINT pen_{0, 0};
};

}  // namespace

namespace {

// The mapping of LPtoDPFixed, set up once for many points.
class WIDE_MAP {
 public:
  // on_ is declared before the origins, so it is already set when ox_ and oy_ read it. Without a
  // mapping the viewport origin is left out and just the context's origin counts.
  explicit WIDE_MAP(const DeviceCONTEXT* dc)
      : on_(dc->mappingActive != 0),
        ax_(dc->windowOrgX, dc->windowExtX, dc->viewportExtX),
        ay_(dc->windowOrgY, dc->windowExtY, dc->viewportExtY),
        ox_(((on_ ? static_cast<i64>(dc->viewportOrgX) : 0) + dc->originX) * 256),
        oy_(((on_ ? static_cast<i64>(dc->viewportOrgY) : 0) + dc->originY) * 256) {}
  WidePOINT operator()(const POINT& p) const {
    // A 32-bit coordinate times 256 plus the origin stays near 2^40, so this way needs no
    // clamping.
    if (!on_) return WidePOINT{static_cast<i64>(p.x) * 256 + ox_, static_cast<i64>(p.y) * 256 + oy_};
    return WidePOINT{ClampWide(ax_(p.x) + ox_), ClampWide(ay_(p.y) + oy_)};
  }

 private:
  bool on_;
  FIXED_AXIS ax_, ay_;
  i64 ox_, oy_;
};

}  // namespace

void MapPointsWide(const DeviceCONTEXT* dc, const POINT* in, WidePOINT* out, std::int32_t count) {
  const WIDE_MAP map(dc);
  for (std::int32_t i = 0; i < count; ++i) out[i] = map(in[i]);
}

// Answers false when `out` is not used: the points were all inside and have been mapped in place.
// Answers true when `out` holds the cut path; `points` is then partly device and partly logical
// coordinates and must not be drawn or mapped again.
bool MapPathWithGuard(const DeviceCONTEXT* dc, POINT* points, const std::uint8_t* kinds, std::int32_t count,
                      int closed, DevicePATH& out) {
  if (count <= 0) return false;
  // Mapped in place while the points land inside; the first beyond the box
  // keeps the rest wide (those before it were mapped exactly).
  std::vector<WidePOINT> wide;
  const WIDE_MAP map(dc);
  for (std::int32_t i = 0; i < count; ++i) {
    const WidePOINT m = map(points[i]);
    if (wide.empty() && InGuard(m)) {
      points[i] = POINT{static_cast<std::int32_t>(m.x), static_cast<std::int32_t>(m.y)};
      continue;
    }
    if (wide.empty()) {
      wide.resize(static_cast<std::size_t>(count));
      // The points before i already hold device coordinates, so they are widened, not mapped a
      // second time.
      for (std::int32_t j = 0; j < i; ++j) wide[static_cast<std::size_t>(j)] = WidePOINT{points[j].x, points[j].y};
    }
    wide[static_cast<std::size_t>(i)] = m;
  }
  if (wide.empty()) return false;
  out.points.clear();
  out.kinds.clear();
  // Without kinds the whole list is one figure of straight lines. The mask drops the bits beside
  // the point kind.
  auto kind = [&](std::int32_t i) { return kinds ? static_cast<std::uint8_t>(kinds[i] & 0x0E) : kPtLine; };
  const WidePOINT* w = wide.data();
  GuardCUT cut(out);
  std::int32_t figure = 0;
  auto endFigure = [&] {
    // The closing edge is cut like the others: the one the path makes
    // itself then runs from the figure's start to itself.
    if (closed) cut.Line(w[figure]);
  };
  cut.Start(w[0]);
  for (std::int32_t i = 1; i < count;) {
    const std::uint8_t k = kind(i);
    if (k == kPtStart) {
      endFigure();
      figure = i;
      cut.Start(w[i]);
      ++i;
    } else if (k == kPtCubic && i + 2 < count && kind(i + 1) != kPtStart && kind(i + 2) != kPtStart) {
      cut.Cubic(w[i], w[i + 1], w[i + 2]);
      i += 3;
    } else if ((k == kPtQuad || k == kPtQuadFirst) && i + 1 < count && kind(i + 1) == kPtQuad) {
      // Consecutive controls of a run imply an on-curve point midway.
      while (i + 2 < count && kind(i + 2) == kPtQuad) {
        // Each turn takes one control and ends at the implied point: controls at x 10 and 20 end
        // the piece at 15. The last two points of the run, a control and its end, are left for the
        // call after the loop.
        cut.Quad(w[i], WidePOINT{(w[i].x + w[i + 1].x) >> 1, (w[i].y + w[i + 1].y) >> 1});
        ++i;
      }
      cut.Quad(w[i], w[i + 1]);
      i += 2;
    } else {
      cut.Line(w[i]);
      ++i;
    }
  }
  endFigure();
  return true;
}

// Answers the number of corners written to `out`, 0 when nothing of the polygon is inside. Cutting
// a convex polygon with one line drops at least one corner and adds two, so it grows by at most
// one a side: `out` needs room for count + 4 points.
std::int32_t MapConvexWithGuard(const DeviceCONTEXT* dc, const POINT* in, std::int32_t count, POINT* out) {
  if (count <= 0) return 0;
  std::vector<WidePOINT> poly(static_cast<std::size_t>(count));
  MapPointsWide(dc, in, poly.data(), count);
  // Cut by each side's half-plane in turn.
  std::vector<WidePOINT> next;
  for (int side = 0; side < 4 && !poly.empty(); ++side) {
    const bool alongX = side < 2;
    // The sides come in the order right, left, bottom, top: even ones bound from above, odd ones
    // from below.
    const i64 limit = side % 2 == 0 ? kGuardFixed : -kGuardFixed;
    auto within = [&](const WidePOINT& p) {
      const i64 v = alongX ? p.x : p.y;
      return side % 2 == 0 ? v <= limit : v >= limit;
    };
    next.clear();
    for (std::size_t i = 0; i < poly.size(); ++i) {
      const WidePOINT& a = poly[i];
      const WidePOINT& b = poly[(i + 1) % poly.size()];
      // For each edge its start is kept if inside, then the crossing is added if the edge passes
      // the line; the modulo closes the polygon. A square with one corner outside loses that
      // corner and gains two crossings, which makes five.
      if (within(a)) next.push_back(a);
      if (within(a) != within(b)) next.push_back(Crossing(a, b, limit, alongX));
    }
    poly.swap(next);
  }
  for (std::size_t i = 0; i < poly.size(); ++i) out[i] = GuardClamped(poly[i]);
  return static_cast<std::int32_t>(poly.size());
}

// The box is convex, so corners inside it mean that the whole polygon is. The points are left as
// they are, and an empty list answers true.
bool ConvexInGuard(const DeviceCONTEXT* dc, const POINT* in, std::int32_t count) {
  const WIDE_MAP map(dc);
  for (std::int32_t i = 0; i < count; ++i)
    if (!InGuard(map(in[i]))) return false;
  return true;
}

void DeviceCONTEXT::LPtoDP(POINT* p, std::int32_t count) const {
  for (std::int32_t i = 0; i < count; ++i) {
    if (mappingActive) {
      i64 x = ((Div(static_cast<i128>(static_cast<i64>(p[i].x) - windowOrgX) * viewportExtX * 256, windowExtX) + 128) >> 8) +
              viewportOrgX + originX;
      i64 y = ((Div(static_cast<i128>(static_cast<i64>(p[i].y) - windowOrgY) * viewportExtY * 256, windowExtY) + 128) >> 8) +
              viewportOrgY + originY;
      p[i].x = Clamp32(x);
      p[i].y = Clamp32(y);
    } else {
      p[i].x = Clamp32(static_cast<i64>(p[i].x) + originX);
      p[i].y = Clamp32(static_cast<i64>(p[i].y) + originY);
    }
  }
}

// Stops short of LPtoDP by leaving out the context's own origin; without a mapping the points stay
// as they are.
void DeviceCONTEXT::LPtoViewport(POINT* p, std::int32_t count) const {
  if (!mappingActive) return;
  for (std::int32_t i = 0; i < count; ++i) {
    i64 x = ((Div(static_cast<i128>(static_cast<i64>(p[i].x) - windowOrgX) * viewportExtX * 256, windowExtX) + 128) >> 8) +
            viewportOrgX;
    i64 y = ((Div(static_cast<i128>(static_cast<i64>(p[i].y) - windowOrgY) * viewportExtY * 256, windowExtY) + 128) >> 8) +
            viewportOrgY;
    p[i].x = Clamp32(x);
    p[i].y = Clamp32(y);
  }
}

// The inverse of LPtoViewport rather than of LPtoDP: it takes off the viewport origin but not the
// context's own, which the caller must have removed already.
void DeviceCONTEXT::DPtoLP(POINT* p, std::int32_t count) const {
  auto back = [](i64 v, i64 vOrg, i64 wExt, i64 vExt, i64 wOrg) {
    // With positive extents the correction is held below vExt, so an exact quotient is not pushed
    // to the next unit. For a window extent of 8 and a viewport extent of 2, pixel 1 gives (8 + 1)
    // / 2 = 4; the uncapped half of 4 would give 6. The sign of the correction follows that of v -
    // vOrg, so both sides of the origin behave alike.
    i64 h = wExt / 2;
    if (vExt - 1 < h) h = vExt - 1;
    i128 n = static_cast<i128>(v - vOrg) * wExt;
    n += v >= vOrg ? h : -h;
    return Div(n, vExt) + wOrg;
  };
  for (std::int32_t i = 0; i < count; ++i) {
    if (!mappingActive) continue;
    p[i].x = Clamp32(back(p[i].x, viewportOrgX, windowExtX, viewportExtX, windowOrgX));
    p[i].y = Clamp32(back(p[i].y, viewportOrgY, windowExtY, viewportExtY, windowOrgY));
  }
}

// Scales a length, not a position, so no origin enters. Half the window extent is added before
// dividing: length 5 with factor 1 and extents 1 over 2 gives (5 + 1) / 2 = 3. ScaleLengthY does
// the same with the vertical extents.
std::int32_t ScaleLengthX(const DeviceCONTEXT* dc, std::int32_t length, std::int32_t factor) {
  if (!dc->mappingActive) return length;
  return Clamp32(
      Div(static_cast<i128>(length) * dc->viewportExtX * factor + dc->windowExtX / 2, dc->windowExtX));
}

std::int32_t ScaleLengthY(const DeviceCONTEXT* dc, std::int32_t length, std::int32_t factor) {
  if (!dc->mappingActive) return length;
  return Clamp32(
      Div(static_cast<i128>(length) * dc->viewportExtY * factor + dc->windowExtY / 2, dc->windowExtY));
}

// ---- point lists ----

void TransformPoints(POINT* p, const WorldXFORM& xf, std::int32_t count) {
  // Points are row vectors: m11 and m21 feed x, m12 and m22 feed y. CombineTransforms relies on
  // the same layout.
  for (std::int32_t i = 0; i < count; ++i) {
    long double x = p[i].x, y = p[i].y;
    long double nx = x * xf.m11 + y * xf.m21 + xf.dx;
    long double ny = x * xf.m12 + y * xf.m22 + xf.dy;
    p[i].x = RoundAway(static_cast<double>(nx));
    p[i].y = RoundAway(static_cast<double>(ny));
  }
}

void TransformRectCorners(std::int32_t* x1, std::int32_t* y1, std::int32_t* x2, std::int32_t* y2,
                          const WorldXFORM& xf) {
  // The two corners move as plain points and are not put back in order: a mirroring transform
  // leaves x1 to the right of x2.
  POINT p[2] = {{*x1, *y1}, {*x2, *y2}};
  TransformPoints(p, xf, 2);
  *x1 = p[0].x;
  *y1 = p[0].y;
  *x2 = p[1].x;
  *y2 = p[1].y;
}

// The result applies g first and c second. With g doubling and c moving by 10, 3 becomes 16; with
// the arguments exchanged it becomes 26.
WorldXFORM CombineTransforms(const WorldXFORM& g, const WorldXFORM& c) {
  WorldXFORM r;
  r.m11 = g.m11 * c.m11 + g.m12 * c.m21;
  r.m12 = g.m11 * c.m12 + g.m12 * c.m22;
  r.m21 = g.m21 * c.m11 + g.m22 * c.m21;
  r.m22 = g.m21 * c.m12 + g.m22 * c.m22;
  r.dx = g.dx * c.m11 + g.dy * c.m21 + c.dx;
  r.dy = g.dx * c.m12 + g.dy * c.m22 + c.dy;
  return r;
}

// Offsets from the source corner are scaled and truncated towards zero: offset 2 from width 3 to
// width 10 gives 20 / 3 = 6. A source width or height of 0 puts that coordinate on the
// destination's left or top.
void MapPointsRect(POINT* p, std::int32_t count, const MappingRECT& m) {
  for (std::int32_t i = 0; i < count; ++i) {
    p[i].x = Clamp32(Div(static_cast<i128>(static_cast<i64>(p[i].x) - m.srcLeft) * m.dstWidth, m.srcWidth) + m.dstLeft);
    p[i].y = Clamp32(Div(static_cast<i128>(static_cast<i64>(p[i].y) - m.srcTop) * m.dstHeight, m.srcHeight) + m.dstTop);
  }
}

void ReversePoints(POINT* points, std::uint8_t* kinds, std::int32_t count) {
  if (count < 2) return;
  for (std::int32_t i = 0, j = count - 1; i < j; ++i, --j) {
    POINT t = points[i];
    points[i] = points[j];
    points[j] = t;
  }
  if (kinds == nullptr) return;
  // A kind describes the step from the point before to its own, so the first one stays and the
  // steps after it are reversed: start, line, cubic, cubic, cubic becomes start, cubic, cubic,
  // cubic, line.
  for (std::int32_t i = 1, j = count - 1; i < j; ++i, --j) {
    std::uint8_t t = kinds[i];
    kinds[i] = kinds[j];
    kinds[j] = t;
  }
}

// Meant to follow ReversePoints, which leaves start, first, quad, quad as start, quad, quad,
// first; here it becomes start, first, quad, quad again.
void FixReversedTypes(std::uint8_t* kinds, std::int32_t count) {
  if (count < 3) return;
  // Reversed, a quadratic run ends with its 10; move the mark to the run's first point.
  std::int32_t groupStart = -1;
  for (std::int32_t i = 1; i < count; ++i) {
    std::uint8_t k = kinds[i];
    if (k != kPtQuad && k != kPtQuadFirst) {
      groupStart = -1;
      continue;
    }
    if (groupStart < 0) groupStart = i;
    if (k == kPtQuadFirst) {
      // This order matters for a run of one point: i and groupStart are then the same, and the
      // first mark has to be the one that remains.
      kinds[i] = kPtQuad;
      kinds[groupStart] = kPtQuadFirst;
      // The mark ended this run, so a quadratic point right after it begins another.
      groupStart = -1;
    }
  }
}

// The right and bottom edges are the largest coordinates themselves, not one past them. An empty
// list gives an all-zero rectangle.
std::int32_t GetPointsBounds(RECT* out, const POINT* p, std::int32_t count) {
  if (count <= 0) {
    *out = RECT{0, 0, 0, 0};
    return count;
  }
  RECT r{p[0].x, p[0].y, p[0].x, p[0].y};
  for (std::int32_t i = 1; i < count; ++i) {
    if (p[i].x < r.left) r.left = p[i].x;
    if (p[i].x > r.right) r.right = p[i].x;
    if (p[i].y < r.top) r.top = p[i].y;
    if (p[i].y > r.bottom) r.bottom = p[i].y;
  }
  *out = r;
  return count;
}

// ---- world transform ----

void DeviceCONTEXT::SetWorldTransform(const WorldXFORM& xf) {
  // transformState becomes 0 for the identity, -1 for a mirroring matrix (negative determinant)
  // and 1 for the others, a determinant of 0 included.
  world = xf;
  if (IsIdentity(xf)) {
    transformState = 0;
  } else {
    double det = static_cast<double>(xf.m11) * xf.m22 - static_cast<double>(xf.m12) * xf.m21;
    transformState = det >= 0 ? 1 : -1;
  }
  // Set for rotations and shears that leave a diagonal term. Pure scaling does not count, nor does
  // a quarter turn, where m11 and m22 are both 0.
  transformRotates = (transformState != 0 && (xf.m12 != 0 || xf.m21 != 0) && (xf.m11 != 0 || xf.m22 != 0)) ? 1 : 0;
}

// Goes by transformState and not by `world`, because PushPointFilter switches the transform off
// without clearing the matrix.
int DeviceCONTEXT::GetWorldTransform(WorldXFORM* out) const {
  *out = transformState != 0 ? world : WorldXFORM{};
  return 1;
}

void DeviceCONTEXT::ModifyWorldTransform(const WorldXFORM& xf, int mode) {
  // Mode 2 applies xf before the current transform and mode 3 after it; other modes change
  // nothing.
  if (mode != 2 && mode != 3) return;
  // With no transform in force `world` may hold a stale matrix, so xf replaces it instead of being
  // combined with it.
  if (transformState == 0) {
    SetWorldTransform(xf);
    return;
  }
  SetWorldTransform(mode == 2 ? CombineTransforms(xf, world) : CombineTransforms(world, xf));
}

// `saved` receives the transform as it was before the change; passing it to SetWorldTransform
// undoes the change.
void DeviceCONTEXT::SaveAndModifyTransform(const WorldXFORM& xf, int mode, WorldXFORM* saved) {
  GetWorldTransform(saved);
  ModifyWorldTransform(xf, mode);
}

// Answers 0 when memory runs out, with the context unchanged. The stack owns the node until
// PopPointFilter deletes it.
int DeviceCONTEXT::PushPointFilter(PointFilterFn filter, void* user) {
  auto* node = new (std::nothrow) PointFilterNODE();
  if (node == nullptr) return 0;
  node->filter = filter;
  node->user = user;
  GetWorldTransform(&node->saved);
  if (pointFilter != nullptr && pointFilter->transformFlag) {
    node->combined = CombineTransforms(node->saved, pointFilter->combined);
    node->transformFlag = 1;
  } else {
    node->combined = node->saved;
    node->transformFlag = transformState;
  }
  node->prev = pointFilter;
  pointFilter = node;
  // From here on points are no longer transformed on their way in: they reach the filter
  // untransformed, and ApplyPointFilters applies the node's matrix after the filter has run.
  transformState = 0;
  return 1;
}

void DeviceCONTEXT::PopPointFilter() {
  PointFilterNODE* node = pointFilter;
  if (node == nullptr) return;
  pointFilter = node->prev;
  // SetWorldTransform works out the state and the rotation flag again from the saved matrix.
  if (node->transformFlag) SetWorldTransform(node->saved);
  else transformState = 0;
  delete node;
}

// ---- point filters ----

namespace {

// Length of the quadratic run that starts at point i, or 0 when the points
// there are no run: a lone quadratic point is drawn as a line. Sizing and
// expanding both ask this, so the count always covers what is written.
template <typename KindOf>
std::int32_t QuadRunAt(KindOf kind, std::int32_t i, std::int32_t count) {
  // A run may open with either quadratic kind but goes on with kPtQuad alone, so a first mark
  // begins a new run. The answer is 0 or at least 2.
  std::uint8_t k = kind(i);
  if ((k != kPtQuad && k != kPtQuadFirst) || i + 1 >= count || kind(i + 1) != kPtQuad) return 0;
  std::int32_t r = 1;
  while (i + r < count && kind(i + r) == kPtQuad) ++r;
  return r;
}

}  // namespace

// Gives the number of points to allocate for ExpandPath, so its branches must match those there: a
// change to what one of them writes needs the same change here.
std::int32_t CountFilterPoints(const std::uint8_t* kinds, std::int32_t count, int closed) {
  if (count <= 0) return 0;
  std::int64_t n = 1;
  auto kind = [&](std::int32_t i) { return kinds ? static_cast<std::uint8_t>(kinds[i] & 0x0E) : kPtLine; };
  for (std::int32_t i = 1; i < count;) {
    std::uint8_t k = kind(i);
    if (k == kPtStart) {
      // The three extra points are for closing the figure before this one. They are counted even
      // if it already ends at its start, where ExpandPath writes none.
      n += 1 + (closed ? 3 : 0);
      ++i;
    } else if (k == kPtCubic && i + 2 < count) {
      n += 9;
      i += 3;
    } else if (std::int32_t r = QuadRunAt(kind, i, count)) {
      // Halving the r - 1 pieces of a run gives 2 * (r - 1) controls and one end point: a run of 3
      // becomes 5 points.
      n += 2 * r - 1;
      i += r;
    } else {
      n += 3;
      ++i;
    }
  }
  if (closed) n += 3;
  return n > INT32_MAX / 9 ? INT32_MAX / 9 : static_cast<std::int32_t>(n);
}

namespace {

// The write position in the block that ApplyPointFilters allocates; its room comes from
// CountFilterPoints.
struct PathOUT {
  POINT* p;
  std::uint8_t* k;
  std::int32_t n;
  void Put(std::int32_t x, std::int32_t y, std::uint8_t kind) {
    p[n] = POINT{x, y};
    k[n] = kind;
    ++n;
  }
};

// The point a third of the way from a to b, truncated: 0 and 10 give 3, and with the arguments
// exchanged 6.
std::int32_t Third(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>((2 * static_cast<i64>(a) + b) / 3);
}
std::int32_t Mid(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>((static_cast<i64>(a) + b) >> 1);
}
// A quarter of the way from a to b, rounded: 10 and 20 give (30 + 20 + 2) >> 2 = 13.
std::int32_t Quarter(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>((3 * static_cast<i64>(a) + b + 2) >> 2);
}

// Controls at the thirds of a line keep the cubic straight and evenly paced, and give a filter
// points inside the edge to move, so that it can bend.
void LineAsCubic(PathOUT& o, const POINT& a, const POINT& b) {
  o.Put(Third(a.x, b.x), Third(a.y, b.y), kPtCubic);
  o.Put(Third(b.x, a.x), Third(b.y, a.y), kPtCubic);
  o.Put(b.x, b.y, kPtCubic);
}

// Rewrites lines and quadratic pieces as cubic pieces and cuts cubics into thirds.
std::int32_t ExpandPath(PathOUT& o, const POINT* p, const std::uint8_t* kinds, std::int32_t count,
                        int closed) {
  auto kind = [&](std::int32_t i) { return kinds ? static_cast<std::uint8_t>(kinds[i] & 0x0E) : kPtLine; };
  std::int32_t figStart = 0;
  o.Put(p[0].x, p[0].y, kinds ? kinds[0] : kPtStart);
  auto closeFigure = [&](std::int32_t last) {
    // A figure that already ends where it began gets no closing piece, which would have no length.
    if (closed && (p[last].x != p[figStart].x || p[last].y != p[figStart].y))
      LineAsCubic(o, p[last], p[figStart]);
  };
  std::int32_t i = 1;
  while (i < count) {
    std::uint8_t k = kind(i);
    if (k == kPtStart) {
      closeFigure(i - 1);
      figStart = i;
      o.Put(p[i].x, p[i].y, kinds[i]);
      ++i;
    } else if (k == kPtCubic && i + 2 < count) {
      std::int32_t tx[10], ty[10];
      SplitCubicThirds(tx, p[i - 1].x, p[i].x, p[i + 1].x, p[i + 2].x);
      SplitCubicThirds(ty, p[i - 1].y, p[i].y, p[i + 1].y, p[i + 2].y);
      // Entries 1 to 9 are three cubic pieces. They start at the point written last, so entry 0 is
      // not repeated.
      for (int j = 1; j < 10; ++j) o.Put(tx[j], ty[j], kPtCubic);
      i += 3;
    } else if (std::int32_t r = QuadRunAt(kind, i, count)) {
      const POINT* run = p + i;
      // Halves each piece of the run and leaves the points on the curve implied. Start 0, controls
      // 10 and 20 and end 30 become controls 5, 13, 18 and 25 and end 30.
      o.Put(Mid(p[i - 1].x, run[0].x), Mid(p[i - 1].y, run[0].y), kPtQuadFirst);
      for (std::int32_t j = 0; j + 2 < r; ++j) {
        o.Put(Quarter(run[j].x, run[j + 1].x), Quarter(run[j].y, run[j + 1].y), kPtQuad);
        o.Put(Quarter(run[j + 1].x, run[j].x), Quarter(run[j + 1].y, run[j].y), kPtQuad);
      }
      o.Put(Mid(run[r - 2].x, run[r - 1].x), Mid(run[r - 2].y, run[r - 1].y), kPtQuad);
      o.Put(run[r - 1].x, run[r - 1].y, kPtQuad);
      i += r;
    } else {
      LineAsCubic(o, p[i - 1], p[i]);
      ++i;
    }
  }
  closeFigure(count - 1);
  return o.n;
}

// Hands f each cubic piece with its start point. Both passes of ApplyPointFilters go through here,
// so the pieces converted to curve points are the same ones converted back.
template <typename F>
void ForEachCubic(POINT* p, const std::uint8_t* k, std::int32_t count, F f) {
  if (k == nullptr) return;
  for (std::int32_t i = 1; i + 2 < count;) {
    if ((k[i] & 0x0E) == kPtCubic && (k[i + 1] & 0x0E) != kPtStart && (k[i + 2] & 0x0E) != kPtStart) {
      f(p[i - 1], p[i], p[i + 1], p[i + 2]);
      i += 3;
    } else {
      ++i;
    }
  }
}

}  // namespace

// Moves a path through the filters and answers its point count. When `expand` is set and the
// allocation succeeds, *points and *kinds are replaced by new arrays; the ones passed in are
// neither changed nor freed. Otherwise the caller's points are changed in place.
std::int32_t ApplyPointFilters(const PointFilterNODE* top, POINT** points, std::uint8_t** kinds,
                               std::int32_t count, int closed, int expand) {
  if (count <= 0 || top == nullptr) return count;
  POINT* p = *points;
  std::uint8_t* k = *kinds;
  if (expand) {
    std::int32_t cap = CountFilterPoints(k, count, closed);
    auto* block = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(cap) * 9));
    if (block != nullptr) {
      // One malloc block holds both arrays, eight bytes a point and then one a kind, so freeing
      // *points releases the kinds too. The points come first because they need the alignment.
      PathOUT o{reinterpret_cast<POINT*>(block), block + static_cast<std::size_t>(cap) * 8, 0};
      count = ExpandPath(o, p, k, count, closed);
      p = o.p;
      k = o.k;
      *points = p;
      *kinds = k;
    }
  }
  // Cubic controls become the curve's points at 1/3 and 2/3 so filters move
  // points that lie on the curve.
  ForEachCubic(p, k, count, [](POINT& a, POINT& b, POINT& c, POINT& d) {
    // Both points are worked out before b and c are overwritten, as each needs the old controls.
    // The second is the first with the curve read backwards.
    POINT t1{CubicThirdPoint(a.x, b.x, c.x, d.x), CubicThirdPoint(a.y, b.y, c.y, d.y)};
    POINT t2{CubicThirdPoint(d.x, c.x, b.x, a.x), CubicThirdPoint(d.y, c.y, b.y, a.y)};
    b = t1;
    c = t2;
  });
  // From the newest filter to the oldest. A filter gets the count by value, so it can move points
  // but not add or remove them.
  for (const PointFilterNODE* n = top; n != nullptr; n = n->prev) {
    if (n->filter) n->filter(p, count, n->user);
    if (n->transformFlag) TransformPoints(p, n->combined, count);
  }
  // Turns the moved curve points back into controls, so the piece passes through the places where
  // the filters put them.
  ForEachCubic(p, k, count, [](POINT& a, POINT& b, POINT& c, POINT& d) {
    POINT c1{CubicControlFromThirds(a.x, b.x, c.x, d.x), CubicControlFromThirds(a.y, b.y, c.y, d.y)};
    POINT c2{CubicControlFromThirds(d.x, c.x, b.x, a.x), CubicControlFromThirds(d.y, c.y, b.y, a.y)};
    b = c1;
    c = c2;
  });
  return count;
}
