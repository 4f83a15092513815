// The turning families of kind 1: fans about a corner, double fans from the
// centre, sweeps about the centre (with their breakpoints kept for the last
// rectangle) and the spiral with its accumulated region.
#include <cmath>
#include <numbers>

#include "platform/gdi/Gdi.h"
#include "player/transitions/TransitionBuilders.h"

namespace {

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The five breakpoints of a sweep along the border, in 1/1024 of the
// perimeter, kept for the last rectangle of each family.
struct SweepCACHE {
  bool valid = false;
  RECT rect{};
  std::int64_t q[5] = {};
};
SweepCACHE g_sideSweep;  // starting at the left middle
SweepCACHE g_topSweep;   // starting at the top middle

const std::int64_t* Breakpoints(SweepCACHE& cache, const RECT& r, bool fromTop) {
  if (cache.valid && SameRect(cache.rect, r)) return cache.q;
  TransitionBOX b(r);
  std::int64_t p = 2 * (b.W + b.H);
  // The sides in the order the sweep meets them: half a side, three whole
  // sides, the other half.
  std::int64_t first = fromTop ? b.W : b.H, second = fromTop ? b.H : b.W;
  std::int64_t* q = cache.q;
  q[0] = MulDiv(first / 2, 1024, p);
  q[1] = q[0] + MulDiv(second, 1024, p);
  q[2] = q[1] + MulDiv(first, 1024, p);
  q[3] = q[2] + MulDiv(second, 1024, p);
  q[4] = q[3] + MulDiv(first / 2, 1024, p);
  cache.rect = r;
  cache.valid = true;
  return q;
}

void MirrorOfId(int id, bool* leftRight, bool* topBottom) {
  switch (id) {
    case 73: case 77: case 84: *leftRight = true; *topBottom = false; break;
    case 74: case 81: case 85: *leftRight = false; *topBottom = true; break;
    case 75: case 82: case 86: *leftRight = true; *topBottom = true; break;
    default: *leftRight = false; *topBottom = false; break;
  }
}

// The spiral: its rectangle, radius, base angle and the angle reached last.
// The region accumulated up to that angle lives in the set-up's region slot
// of the transition id (each mirror has its own); the second, unmirrored
// builder, which no id names, keeps its region with its own state.
struct SpiralSTATE {
  bool valid = false;
  RECT rect{};
  std::int64_t radius = 0;
  std::int64_t base = 0;
  std::int64_t kept = 0;
};
SpiralSTATE g_spiral[2];  // ids 26 and 78
SpiralSTATE g_plainSpiral;
HRGN g_plainSpiralRegion = nullptr;

void DropSpiral(SpiralSTATE& s, HRGN& region) {
  if (region) DeleteObject(region);
  region = nullptr;
  s = SpiralSTATE{};
}

constexpr std::int64_t kSpiralTurn = 3600;      // tenths of a degree
constexpr std::int64_t kSpiralEnd = 10800;      // three turns
constexpr std::int64_t kSpiralStepAngle = 50;
constexpr std::int64_t kSpiralRestart = 900;

POINT SpiralPoint(const TransitionBOX& b, std::int64_t a, std::int64_t f, std::int64_t base, bool mirror) {
  double angle = static_cast<double>(a) * std::numbers::pi / 1800.0;
  double reach = static_cast<double>(Quot(f * a, base));
  int x = ToInt(static_cast<double>(b.cx) + std::cos(angle) * reach);
  int y = ToInt(static_cast<double>(b.cy) + std::sin(angle) * reach);
  if (mirror) x = ToInt(b.L + b.R - x);
  return POINT{x, y};
}

// The angles from `from` towards `to` in steps of 50, the last one `to`.
template <typename F>
void WalkAngles(std::int64_t from, std::int64_t to, F visit) {
  if (from <= to) {
    for (std::int64_t a = from; a < to; a += kSpiralStepAngle) visit(a);
  } else {
    for (std::int64_t a = from; a > to; a -= kSpiralStepAngle) visit(a);
  }
  visit(to);
}

}  // namespace

HRGN FanRegion(int id, int t, int n, const RECT& r) {
  TransitionBOX b(r);
  if (b.Empty()) return EmptyRegion();
  std::int64_t hp = MulDiv(n, b.H, b.W + b.H), wp = MulDiv(n, b.W, b.W + b.H);
  PointLIST poly;
  poly.Add(b.L, b.T);
  poly.Add(b.R, b.T);
  if (t < hp) {
    poly.Add(b.R, b.T + MulDiv(t, b.H, hp));
  } else {
    poly.Add(b.R, b.B);
    poly.Add(b.R - MulDiv(b.W, t - hp, wp), b.B);
  }
  bool lr, tb;
  MirrorOfId(id, &lr, &tb);
  poly.Mirror(b, lr, tb);
  return PolygonRegion(poly);
}

HRGN DoubleFanRegion(int id, int t, int n, const RECT& r) {
  TransitionBOX b(r);
  if (b.Empty()) return EmptyRegion();
  std::int64_t s = b.W + b.H;
  std::int64_t tp = MulDiv(n, b.H, s), lp = MulDiv(n, b.W, 2 * s);
  PointLIST poly;
  poly.Add(b.cx, b.cy);
  if (t < lp) {
    std::int64_t half = Quot(t * b.W, 2 * lp);
    poly.Add(b.cx - half, b.B);
    poly.Add(b.cx + half, b.B);
  } else if (t < lp + tp) {
    std::int64_t y = b.B - MulDiv(b.H, t - lp, tp);
    poly.Add(b.L, y);
    poly.Add(b.L, b.B);
    poly.Add(b.R, b.B);
    poly.Add(b.R, y);
  } else {
    std::int64_t x = Quot(b.W * (t - lp - tp), 2 * lp) + b.L;
    poly.Add(x, b.T);
    poly.Add(b.L, b.T);
    poly.Add(b.L, b.B);
    poly.Add(b.R, b.B);
    poly.Add(b.R, b.T);
    poly.Add(b.L + b.R - x, b.T);
  }
  // Computed opening at the bottom middle; id 23 opens at the top.
  poly.Mirror(b, false, id == 23);
  return PolygonRegion(poly);
}

HRGN SweepRegion(int id, int t, int n, const RECT& r) {
  TransitionBOX b(r);
  if (b.Empty()) return EmptyRegion();
  bool fromTop = id >= 83;
  const std::int64_t* q = Breakpoints(fromTop ? g_topSweep : g_sideSweep, r, fromTop);
  std::int64_t u = MulDiv(t, 1024, n);
  if (u >= q[4]) return nullptr;
  PointLIST poly;
  poly.Add(b.cx, b.cy);
  if (!fromTop) {
    poly.Add(b.L, b.cy);
    if (u <= q[0]) {
      poly.Add(b.L, b.cy - MulDiv(u, b.cy - b.T, q[0]));
    } else {
      poly.Add(b.L, b.T);
      if (u <= q[1]) {
        poly.Add(b.L + MulDiv(b.W, u - q[0], q[1] - q[0]), b.T);
      } else {
        poly.Add(b.R, b.T);
        if (u <= q[2]) {
          poly.Add(b.R, b.T + MulDiv(b.H, u - q[1], q[2] - q[1]));
        } else {
          poly.Add(b.R, b.B);
          if (u <= q[3]) {
            poly.Add(b.R - MulDiv(b.W, u - q[2], q[3] - q[2]), b.B);
          } else {
            poly.Add(b.L, b.B);
            poly.Add(b.L, b.B - MulDiv(u - q[3], b.B - b.cy, q[4] - q[3]));
          }
        }
      }
    }
  } else {
    poly.Add(b.cx, b.T);
    if (u <= q[0]) {
      poly.Add(b.cx + MulDiv(u, b.R - b.cx, q[0]), b.T);
    } else {
      poly.Add(b.R, b.T);
      if (u <= q[1]) {
        poly.Add(b.R, b.T + MulDiv(b.H, u - q[0], q[1] - q[0]));
      } else {
        poly.Add(b.R, b.B);
        if (u <= q[2]) {
          poly.Add(b.R - MulDiv(b.W, u - q[1], q[2] - q[1]), b.B);
        } else {
          poly.Add(b.L, b.B);
          if (u <= q[3]) {
            poly.Add(b.L, b.B - MulDiv(b.H, u - q[2], q[3] - q[2]));
          } else {
            poly.Add(b.L, b.T);
            poly.Add(b.L + MulDiv(u - q[3], b.cx - b.L, q[4] - q[3]), b.T);
          }
        }
      }
    }
  }
  bool lr, tb;
  MirrorOfId(id, &lr, &tb);
  poly.Mirror(b, lr, tb);
  return PolygonRegion(poly);
}

namespace {

// One step of a spiral with its state and accumulated region.
HRGN SpiralStep(SpiralSTATE& s, HRGN& region, bool mirror, int t, int n, const RECT& r) {
  if (t >= n) return nullptr;
  TransitionBOX b(r);
  if (b.Empty()) return EmptyRegion();
  std::int64_t target = MulDiv(t, kSpiralEnd, n);
  if (!s.valid || !region || !SameRect(s.rect, r) || std::llabs(target - s.kept) > kSpiralRestart) {
    DropSpiral(s, region);
    s.valid = true;
    s.rect = r;
    double w = static_cast<double>(b.W), h = static_cast<double>(b.H);
    s.radius = static_cast<std::int64_t>((std::sqrt(w * w + h * h) + 1.0) * 0.5);
    s.base = static_cast<std::int64_t>(std::atan2(h, w) * 1800.0 / std::numbers::pi + 7200.0 - 50.0);
    if (t < n / 2) {
      region = EmptyRegion();
      s.kept = 0;
    } else {
      region = RectRegion(b.L, b.T, b.R, b.B);
      s.kept = kSpiralEnd;
    }
  }
  HRGN result = EmptyRegion();
  PointLIST poly;
  if (s.kept < target) {
    poly.Add(b.cx, b.cy);
    WalkAngles(s.kept, target, [&](std::int64_t a) { poly.points.push_back(SpiralPoint(b, a, s.radius, s.base, mirror)); });
    HRGN wedge = PolygonRegion(poly);
    CombineRgn(result, wedge, region, RGN_OR);
    DeleteObject(wedge);
  } else {
    if (target >= kSpiralTurn) {
      // A band between the arm reached and the arm one turn inside.
      std::vector<std::int64_t> angles;
      WalkAngles(s.kept, target, [&](std::int64_t a) { angles.push_back(a); });
      for (std::int64_t a : angles) poly.points.push_back(SpiralPoint(b, a, s.radius * 105 / 100, s.base, mirror));
      for (auto a = angles.rbegin(); a != angles.rend(); ++a)
        poly.points.push_back(SpiralPoint(b, *a - kSpiralTurn, s.radius, s.base, mirror));
    } else {
      poly.Add(b.cx, b.cy);
      WalkAngles(s.kept, target,
                 [&](std::int64_t a) { poly.points.push_back(SpiralPoint(b, a, s.radius * 105, s.base, mirror)); });
    }
    HRGN cut = PolygonRegion(poly);
    CombineRgn(result, region, cut, RGN_DIFF);
    DeleteObject(cut);
  }
  CombineRgn(region, result, nullptr, RGN_COPY);
  s.kept = target;
  return result;
}

}  // namespace

HRGN SpiralRegion(int id, int t, int n, const RECT& r) {
  const bool mirror = id == 78;
  return SpiralStep(g_spiral[mirror ? 1 : 0], TransitionRegionSlot(mirror ? 78 : 26), mirror, t, n, r);
}

HRGN PlainSpiralRegion(int t, int n, const RECT& r, int) {
  return SpiralStep(g_plainSpiral, g_plainSpiralRegion, false, t, n, r);
}

void ResetRegionCaches() {
  g_sideSweep = SweepCACHE{};
  g_topSweep = SweepCACHE{};
  DropSpiral(g_spiral[0], TransitionRegionSlot(26));
  DropSpiral(g_spiral[1], TransitionRegionSlot(78));
  DropSpiral(g_plainSpiral, g_plainSpiralRegion);
  ResetShapeCaches();
}
