/*
 * Paints the swept area of a path in bands, starting at the far end of the offset vector and
 * ending at the path itself. DrawPath turns the vector into device lengths, asks DrawColorSteps
 * for the band count and colour ramp, then walks the whole path once per band. Straight edges
 * become four-point polygons, while curves go through SweepQuadratic or SweepCubic, which return
 * outlines for FillPolygon. Each band starts at the offset where the previous one ended, so the
 * order of the passes matters for both position and colour.
 */
#include "render/Extrusion.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "render/FixedPoint.h"
#include "render/Mapping.h"
#include "render/ScanConverter.h"

namespace {

using i64 = std::int64_t;

// Halves go towards plus infinity: 2.5 gives 3 and -2.5 gives -2. Results outside the 32-bit range
// are clamped, and the negated comparisons send a NaN to INT32_MIN instead of into an undefined
// cast.
inline std::int32_t RoundHalfUp(double v) {
  double f = std::floor(v + 0.5);
  if (!(f > -2147483648.0)) return INT32_MIN;
  if (!(f < 2147483647.0)) return INT32_MAX;
  return static_cast<std::int32_t>(f);
}

POINT Moved(const POINT& p, std::int32_t dx, std::int32_t dy) {
  return POINT{static_cast<std::int32_t>(static_cast<i64>(p.x) + dx), static_cast<std::int32_t>(static_cast<i64>(p.y) + dy)};
}

POINT Lerp(const POINT& a, const POINT& b, double t) {
  return POINT{RoundHalfUp(a.x + (b.x - a.x) * t), RoundHalfUp(a.y + (b.y - a.y) * t)};
}

// Without kcmy the four bytes are split as they are. With it, a packed colour gives its 7-bit
// fields, and any other colour is converted first.
void Channels(std::uint32_t c, bool kcmy, int* out) {
  if (!kcmy) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<int>((c >> (8 * i)) & 0xFF);
    return;
  }
  if (c & 0x80000000u) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<int>((c >> (7 * i)) & 0x7F);
    return;
  }
  // Each byte loses its lowest bit to fit 7 bits and is inverted; the part common to all three
  // then moves into out[0]. For 0x000000FF the inverted values are 0, 127 and 127, so the result
  // is 0, 0, 127, 127.
  int cc = 127 - static_cast<int>((c >> 1) & 0x7F);
  int m = 127 - static_cast<int>((c >> 9) & 0x7F);
  int y = 127 - static_cast<int>((c >> 17) & 0x7F);
  int k = std::min({cc, m, y});
  out[0] = k;
  out[1] = cc - k;
  out[2] = m - k;
  out[3] = y - k;
}

}  // namespace

std::int32_t DrawColorSteps(const DeviceINFO* device, std::uint32_t nearColour, std::uint32_t farColour,
                            std::int32_t lengthX, std::int32_t lengthY, std::int32_t* running,
                            std::int32_t* increments) {
  // Both colours must be split in the same channel system, or their differences would mean
  // nothing. One packed colour is enough to choose the 7-bit form, unless device flag 0x0001
  // forces bytes.
  bool rgb = (!(nearColour & 0x80000000u) && !(farColour & 0x80000000u)) || (device->flags & 0x0001);
  int nearCh[4], farCh[4];
  Channels(nearColour, !rgb, nearCh);
  Channels(farColour, !rgb, farCh);
  int channels = (!rgb || (device->flags & 0x0008)) ? 4 : 3;
  i64 f = 0;
  for (int i = 0; i < 4; ++i) {
    running[i] = i < channels ? farCh[i] : 0;
    increments[i] = i < channels ? nearCh[i] - farCh[i] : 0;
    f = std::max<i64>(f, std::llabs(increments[i]));
  }
  i64 steps = 0;
  i64 lx = std::llabs(lengthX), ly = std::llabs(lengthY);
  // Approximates the vector length without a root: the longer side plus half the shorter. Sides of
  // 1024 and 512 give 1280, which is 5 whole device units.
  i64 len = std::max(lx, ly) + std::min(lx, ly) / 2;
  // Equal colours or a length under one device unit leave steps at 0, and DrawPath then paints a
  // single band in the near colour.
  if (f != 0 && len >= 256) {
    i64 px = len >> 8;
    if (len < 1536) steps = px / 2;
    else if (device->dpiX > 900) steps = px * 300 / device->dpiX;
    else steps = px / 3;
    steps = std::max<i64>(steps, 1);
    // More steps than the largest channel difference would only repeat colours.
    steps = std::min(steps, f);
    if (!(device->flags & 0x4000)) steps = std::min<i64>(steps, device->bitsPerPixel > 7 ? 64 : 32);
  }
  // Scaling by steps lets DrawPath add plain integer increments and divide by the step count, so
  // no rounding error builds up.
  for (int i = 0; i < 4; ++i) running[i] = static_cast<std::int32_t>(running[i] * steps);
  return static_cast<std::int32_t>(rgb ? steps : -steps);
}

std::int32_t SweepQuadratic(POINT* out, std::uint8_t* kinds, const POINT& p0, const POINT& c, const POINT& e,
                            std::int32_t dx, std::int32_t dy) {
  // Solves for the t at which the curve's tangent is parallel to (dx, dy). There the sweep folds
  // back over itself, so the curve is cut. For (0,0), (10,10), (20,0) moved by (10,0), num is 100
  // and den 200, so the cut is at t = 0.5, point (10,5).
  double num = static_cast<double>(dx) * (static_cast<double>(c.y) - p0.y) -
               static_cast<double>(dy) * (static_cast<double>(c.x) - p0.x);
  double den = (static_cast<double>(p0.x) + e.x - 2.0 * c.x) * dy - (static_cast<double>(p0.y) + e.y - 2.0 * c.y) * dx;
  double t = den != 0 ? num / den : -1;
  // Runs along the moved curve, crosses to the unmoved end and returns along the unmoved curve in
  // reverse. The last side, from a to its moved copy, is left to the closing of the outline.
  auto outline = [&](POINT* o, std::uint8_t* k, const POINT& a, const POINT& b, const POINT& z) {
    o[0] = Moved(a, dx, dy);
    o[1] = Moved(b, dx, dy);
    o[2] = Moved(z, dx, dy);
    o[3] = z;
    o[4] = b;
    o[5] = a;
    const std::uint8_t kk[6] = {kPtStart, kPtQuad, kPtQuad, kPtLine, kPtQuad, kPtQuad};
    for (int i = 0; i < 6; ++i) k[i] = kk[i];
  };
  if (!(t > 0 && t < 1)) {
    outline(out, kinds, p0, c, e);
    return 6;
  }
  POINT c1 = Lerp(p0, c, t), c2 = Lerp(c, e, t);
  double u = 1 - t;
  POINT m{RoundHalfUp(u * u * p0.x + 2 * u * t * c.x + t * t * e.x), RoundHalfUp(u * u * p0.y + 2 * u * t * c.y + t * t * e.y)};
  outline(out, kinds, p0, c1, m);
  outline(out + 6, kinds + 6, m, c2, e);
  return 12;
}

std::int32_t SweepCubic(POINT* out, std::uint8_t* kinds, const POINT& p0, const POINT& c1, const POINT& c2,
                        const POINT& e, std::int32_t dx, std::int32_t dy) {
  auto cross = [&](double ux, double uy) { return ux * dy - uy * dx; };
  // Coefficients of a*t^2 + b*t + c, the cross product of the curve's derivative (without its
  // factor 3) and the sweep vector. Its roots are the places where the tangent runs along the
  // sweep.
  double a = cross(e.x - p0.x + 3.0 * (c1.x - c2.x), e.y - p0.y + 3.0 * (c1.y - c2.y));
  double b = 2 * cross(p0.x + c2.x - 2.0 * c1.x, p0.y + c2.y - 2.0 * c1.y);
  double c = cross(static_cast<double>(c1.x) - p0.x, static_cast<double>(c1.y) - p0.y);
  double roots[2];
  int nr = 0;
  if (std::fabs(a) < 1e-12) {
    if (std::fabs(b) > 1e-12) roots[nr++] = -c / b;
  } else {
    double disc = b * b - 4 * a * c;
    if (disc >= 0) {
      double s = std::sqrt(disc);
      roots[nr++] = (-b - s) / (2 * a);
      roots[nr++] = (-b + s) / (2 * a);
    }
  }
  double cuts[2];
  int nc = 0;
  // Cuts at the very ends would produce empty pieces, so only roots strictly inside the curve
  // count.
  for (int i = 0; i < nr; ++i)
    if (roots[i] > 0 && roots[i] < 1) cuts[nc++] = roots[i];
  if (nc == 2) {
    // The splitting below needs ascending cuts, and a negative a yields the roots in descending
    // order. Nearly equal roots count as one cut.
    if (cuts[0] > cuts[1]) std::swap(cuts[0], cuts[1]);
    if (cuts[1] - cuts[0] < 1e-8) nc = 1;
  }
  POINT piece[4] = {p0, c1, c2, e};
  std::int32_t n = 0;
  double done = 0;
  auto emit = [&](const POINT* q) {
    POINT* o = out + n;
    o[0] = q[0];
    o[1] = q[1];
    o[2] = q[2];
    o[3] = q[3];
    o[4] = Moved(q[3], dx, dy);
    o[5] = Moved(q[2], dx, dy);
    o[6] = Moved(q[1], dx, dy);
    o[7] = Moved(q[0], dx, dy);
    const std::uint8_t kk[8] = {kPtStart, kPtCubic, kPtCubic, kPtCubic, kPtLine, kPtCubic, kPtCubic, kPtCubic};
    for (int i = 0; i < 8; ++i) kinds[n + i] = kk[i];
    n += 8;
  };
  for (int i = 0; i < nc; ++i) {
    // After a cut, piece holds only the rest of the curve, so the next parameter is rescaled. Cuts
    // at 0.25 and 0.75 make the second one 0.5 / 0.75, about 0.667.
    double t = (cuts[i] - done) / (1 - done);  // within the remaining piece
    POINT ab = Lerp(piece[0], piece[1], t), bc = Lerp(piece[1], piece[2], t), cd = Lerp(piece[2], piece[3], t);
    POINT abc = Lerp(ab, bc, t), bcd = Lerp(bc, cd, t), m = Lerp(abc, bcd, t);
    const POINT first[4] = {piece[0], ab, abc, m};
    emit(first);
    piece[0] = m;
    piece[1] = bcd;
    piece[2] = cd;
    done = cuts[i];
  }
  emit(piece);
  return n;
}

void DeviceCONTEXT::DrawPath(const POINT* points, const std::uint8_t* kinds, std::int32_t count, std::int32_t dx,
                             std::int32_t dy, int op, std::uint32_t nearColour, std::uint32_t farColour, int closed,
                             const FixedXFORM* xf) {
  if (points == nullptr || count <= 0) return;
  // Lengths in 24.8 device units.
  i64 lx = std::llabs(dx), ly = std::llabs(dy);
  // (The extents are taken 256 times inside the scaling, never in place:
  // large extents would overflow.)
  std::int32_t lengthX = mappingActive ? ScaleLengthX(this, static_cast<std::int32_t>(std::min<i64>(lx, INT32_MAX)), 256)
                                       : static_cast<std::int32_t>(std::min<i64>(lx * 256, INT32_MAX));
  std::int32_t lengthY = mappingActive ? ScaleLengthY(this, static_cast<std::int32_t>(std::min<i64>(ly, INT32_MAX)), 256)
                                       : static_cast<std::int32_t>(std::min<i64>(ly * 256, INT32_MAX));
  std::int32_t running[4], inc[4];
  std::int32_t steps = DrawColorSteps(this, nearColour, farColour, lengthX, lengthY, running, inc);
  bool kcmy = steps < 0;
  std::int32_t n = std::abs(steps);
  // The transform works in place, so it is given a copy and the caller's points stay unchanged.
  std::vector<POINT> p(points, points + count);
  ApplyFixedXform(p.data(), count, xf);
  // The first point starts a figure whatever its stored kind. Masking with 0x0E drops bit 0, so
  // closing depends on the closed argument alone.
  auto kind = [&](std::int32_t i) -> std::uint8_t {
    if (kinds == nullptr) return i == 0 ? kPtStart : kPtLine;
    return i == 0 ? kPtStart : (kinds[i] & 0x0E);
  };
  POINT prev{dx, dy};
  // A driver device is told around stepped colours.
  if (n >= 1) DriverColourSteps(this, -256);
  // Runs n + 1 bands, far to near, so nearer bands paint over farther ones. With dx = 100 and n =
  // 3 the near edges lie at 75, 50, 25 and 0.
  for (std::int32_t d = n; d >= 0; --d) {
    POINT o{FixMulDiv(dx, d, n + 1), FixMulDiv(dy, d, n + 1)};
    std::uint32_t colour = nearColour;
    if (n > 0) {
      if (kcmy) {
        colour = 0x80000000u;
        for (int i = 0; i < 4; ++i) colour |= static_cast<std::uint32_t>((running[i] / n) & 0x7F) << (7 * i);
      } else {
        colour = 0;
        for (int i = 0; i < 4; ++i) colour |= static_cast<std::uint32_t>((running[i] / n) & 0xFF) << (8 * i);
      }
    }
    auto straight = [&](const POINT& a, const POINT& b) {
      POINT q[4] = {Moved(a, prev.x, prev.y), Moved(b, prev.x, prev.y), Moved(b, o.x, o.y), Moved(a, o.x, o.y)};
      FillPolygon(q, nullptr, 4, op, colour, 0);
    };
    std::int32_t figure = 0;
    for (std::int32_t i = 1; i <= count; ++i) {
      // Reaching count acts as one more figure start, so the last figure is closed like the
      // others. A figure of a single point gets no closing edge.
      if (i == count || kind(i) == kPtStart) {
        if (closed && i - 1 > figure) straight(p[static_cast<std::size_t>(i - 1)], p[static_cast<std::size_t>(figure)]);
        figure = i;
        continue;
      }
      std::uint8_t k = kind(i);
      // A cubic needs all three of its points; an incomplete one falls through to straight edges.
      if (k == kPtCubic && i + 2 < count && kind(i + 1) == kPtCubic && kind(i + 2) == kPtCubic) {
        POINT out[24];
        std::uint8_t ok[24];
        std::int32_t m = SweepCubic(out, ok, Moved(p[i - 1], o.x, o.y), Moved(p[i], o.x, o.y),
                                    Moved(p[i + 1], o.x, o.y), Moved(p[i + 2], o.x, o.y), prev.x - o.x, prev.y - o.y);
        for (std::int32_t s = 0; s < m; s += 8) FillPolygon(out + s, ok + s, 8, op, colour, 0);
        i += 2;
        continue;
      }
      // In a run of quadratic points all but the last are controls, and the curve pieces join at
      // the midpoints between neighbouring controls. With controls p1, p2 and end p3, the pieces
      // end at (p1 + p2) / 2 and at p3.
      if ((k == kPtQuad || k == kPtQuadFirst) && i + 1 < count && kind(i + 1) == kPtQuad) {
        std::int32_t j = i + 1;
        while (j < count && kind(j) == kPtQuad) ++j;
        POINT start = p[i - 1];
        for (std::int32_t c = i; c < j - 1; ++c) {
          POINT end = c + 1 < j - 1 ? POINT{static_cast<std::int32_t>((static_cast<i64>(p[c].x) + p[c + 1].x) / 2),
                                            static_cast<std::int32_t>((static_cast<i64>(p[c].y) + p[c + 1].y) / 2)}
                                    : p[j - 1];
          POINT out[12];
          std::uint8_t ok[12];
          std::int32_t m = SweepQuadratic(out, ok, Moved(start, o.x, o.y), Moved(p[c], o.x, o.y), Moved(end, o.x, o.y),
                                          prev.x - o.x, prev.y - o.y);
          for (std::int32_t s = 0; s < m; s += 6) FillPolygon(out + s, ok + s, 6, op, colour, 0);
          start = end;
        }
        i = j - 1;
        continue;
      }
      straight(p[i - 1], p[i]);
    }
    // The first band is exactly the far colour, and after n additions the last is exactly the near
    // one. From 0 to 100 in 4 steps gives 0, 25, 50, 75, 100.
    for (int c = 0; c < 4; ++c) running[c] += inc[c];
    prev = o;
  }
  if (n >= 1) DriverColourSteps(this, -255);
}
