#include "MarkPlacement.h"

#include <algorithm>
#include <cmath>

#include "render/BitmapFont.h"
#include "render/TextState.h"

namespace {

// The ink of a mark lies between kLeft and kRight em of its cell, as drawn
// across the page and as moved into a vertical column; kRight is where the
// ink of a wide ideograph ends. A stop that has no room there (the column
// moves a full stop three quarters of an em) may reach kEdge, inside the em
// of the column, rather than shrink to nothing; wider marks are drawn
// smaller.
constexpr double kLeft = 1.0 / 16;
constexpr double kRight = 7.0 / 8;
constexpr double kEdge = 15.0 / 16;
constexpr double kStop = 1.0 / 8;

// The room across the cell that holds the ink both as drawn and moved by the
// column's shift.
struct ROOM {
  double lo, hi;
};
ROOM MarkRoom(double w, double shift) {
  ROOM r{std::max(kLeft, kLeft - shift), std::min(kRight, kRight - shift)};
  if (w > r.hi - r.lo && w <= kStop) r.hi = std::min(kEdge, kEdge - shift);
  return r;
}

// The scale that fits ink of width w into the room.
double MarkScale(double w, double shift) {
  const ROOM r = MarkRoom(w, shift);
  const double room = r.hi - r.lo;
  return w > room && room > 0 ? room / w : 1.0;
}

// The middle of the ink across the cell: where the column's shift centres
// it, within the room.
double MarkCentre(double shift, double w) {
  const ROOM r = MarkRoom(w, shift);
  return std::clamp(0.5 - shift, r.lo + w / 2, std::max(r.lo + w / 2, r.hi - w / 2));
}

}  // namespace

bool MarkColumnShift(std::uint32_t code, double* shift) {
  // Kana are letters, drawn as their faces draw them.
  if (code < 0x2000 || (code >= 0x3041 && code <= 0x30F6)) return false;
  GlyphSPEC spec;
  spec.layoutMode = 0;
  spec.orientation = 1;  // a vertical column
  std::int32_t adjust[2];
  if (GetPunctuationAdjust(code, &spec, adjust) != kPlaceUpright || adjust[0] == 0) return false;
  *shift = adjust[0] / 65536.0;
  return true;
}

namespace {

// The outline's leftmost and rightmost points; false when it has none.
bool InkAcross(const Outline& o, double* x0, double* x1) {
  *x0 = 1e9;
  *x1 = -1e9;
  for (const Contour& c : o.contours)
    for (const OutlinePoint& p : c) {
      *x0 = std::min(*x0, p.x);
      *x1 = std::max(*x1, p.x);
    }
  return *x1 >= *x0;
}

}  // namespace

void PlaceMarkOutline(Outline* o, double shift) {
  double x0 = 0, x1 = 0;
  if (!InkAcross(*o, &x0, &x1)) return;
  const double s = MarkScale(x1 - x0, shift);
  const double w = (x1 - x0) * s;
  // Narrowed across, its height kept (a question mark drawn smaller would
  // read as a small one beside the exclamation mark), then moved across.
  TransformOutline(o, s, 1.0, MarkCentre(shift, w) - (x0 + x1) / 2 * s, 0.0);
}

void PlaceMarkBitmap(std::vector<std::uint8_t>& glyph, int n, double shift) {
  const int stride = (n + 7) / 8;
  auto inkBox = [&](const std::vector<std::uint8_t>& g, int* x0, int* x1, int* y0, int* y1) {
    *x0 = *y0 = n;
    *x1 = *y1 = -1;
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x)
        if ((g[static_cast<std::size_t>(y * stride + (x >> 3))] >> (7 - (x & 7))) & 1) {
          *x0 = std::min(*x0, x), *x1 = std::max(*x1, x);
          *y0 = std::min(*y0, y), *y1 = std::max(*y1, y);
        }
    return *x1 >= *x0;
  };
  int x0, x1, y0, y1;
  if (!inkBox(glyph, &x0, &x1, &y0, &y1)) return;
  // A mark too wide for the room is drawn narrower, its height kept.
  const double s = MarkScale((x1 - x0 + 1) / static_cast<double>(n), shift);
  if (s < 1.0) {
    const int m = std::max(1, static_cast<int>(std::lround(n * s)));
    std::vector<std::uint8_t> narrow(glyph.size(), 0);
    ScaleGlyphBits(narrow.data(), glyph.data(), n, n, stride, m, n, stride, 0, n, 0);
    glyph.swap(narrow);
    if (!inkBox(glyph, &x0, &x1, &y0, &y1)) return;
  }
  // Pixel centres: the ink's middle is (x0 + x1 + 1) / 2 pixels from the left.
  const double centre = MarkCentre(shift, (x1 - x0 + 1) / static_cast<double>(n)) * n;
  const int dx = std::clamp(static_cast<int>(std::lround(centre - (x0 + x1 + 1) / 2.0)), -x0, n - 1 - x1);
  if (dx == 0) return;
  std::vector<std::uint8_t> out(glyph.size(), 0);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      if ((glyph[static_cast<std::size_t>(y * stride + (x >> 3))] >> (7 - (x & 7))) & 1) {
        const int nx = x + dx;
        out[static_cast<std::size_t>(y * stride + (nx >> 3))] |= static_cast<std::uint8_t>(0x80 >> (nx & 7));
      }
  glyph.swap(out);
}

void SeatStopBitmap(std::vector<std::uint8_t>& glyph, int n, int baseline, std::uint32_t code) {
  if (code < 0x2000 || (code >= 0x3041 && code <= 0x30F6)) return;
  GlyphSPEC spec;
  spec.layoutMode = 0;
  spec.orientation = 1;  // a vertical column
  std::int32_t adjust[2];
  if (GetPunctuationAdjust(code, &spec, adjust) != kPlaceUpright || adjust[1] > -32768) return;
  const int stride = (n + 7) / 8;
  int last = -1;
  for (int y = 0; y < n; ++y)
    for (int b = 0; b < stride; ++b)
      if (glyph[static_cast<std::size_t>(y * stride + b)]) last = y;
  if (last < 0 || last >= baseline - 1 || baseline >= n) return;
  const int dy = baseline - last;
  std::vector<std::uint8_t> out(glyph.size(), 0);
  std::copy(glyph.begin(), glyph.begin() + static_cast<std::ptrdiff_t>((n - dy) * stride),
            out.begin() + static_cast<std::ptrdiff_t>(dy * stride));
  glyph.swap(out);
}

namespace {

// The drawn sizes that take the bitmap file of n pixels (the rasterizer takes
// the file nearest the size, from the midpoints between the files), from a
// few pixels below the smallest file.
void SizesDrawnFrom(int n, int* lo, int* hi) {
  static constexpr int kFiles[4] = {13, 16, 20, 24};
  *lo = n - 3;
  *hi = n;
  for (int i = 0; i < 4; ++i) {
    if (kFiles[i] != n) continue;
    if (i > 0) *lo = (kFiles[i - 1] + kFiles[i]) / 2;
    *hi = i < 3 ? (kFiles[i] + kFiles[i + 1]) / 2 - 1 : n;
  }
}

// The first and last columns of ink of a one-bit glyph of w by h pixels.
bool InkColumns(const std::uint8_t* g, int w, int h, int stride, int* x0, int* x1) {
  *x0 = w;
  *x1 = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if ((g[static_cast<std::size_t>(y * stride + (x >> 3))] >> (7 - (x & 7))) & 1) {
        *x0 = std::min(*x0, x);
        *x1 = std::max(*x1, x);
      }
  return *x1 >= *x0;
}

// Whether compressed layout sets the code as a bracket in half a cell, and
// how far along the text it moves the glyph there (in em).
bool HalfCellBracket(std::uint32_t code, double* move) {
  if (code < 0x2000) return false;
  const std::uint32_t cls = GetCharClassFlags(code);
  if ((cls & kPunctBracket) == 0 || (cls & (kPunctOpening | kPunctClosing)) == 0) return false;
  GlyphSPEC spec;
  spec.layoutMode = 3;  // compressed
  spec.orientation = 0;
  std::int32_t adjust[2] = {0, 0};
  GetPunctuationAdjust(code, &spec, adjust);
  *move = adjust[0] / 65536.0;
  return true;
}

}  // namespace

void SeatBracketBitmap(std::vector<std::uint8_t>& glyph, int n, std::uint32_t code) {
  double shift = 0;
  if (!HalfCellBracket(code, &shift)) return;
  const int stride = (n + 7) / 8;
  int x0, x1;
  if (!InkColumns(glyph.data(), n, n, stride, &x0, &x1)) return;
  int lo, hi;
  SizesDrawnFrom(n, &lo, &hi);
  // The pixels of ink, at the sizes drawn from this file, that the
  // rasterizer's move (the adjustment times the size, floored) puts outside
  // the bracket's half of the cell (half the size, rounded down, as it
  // advances).
  auto outside = [&](const std::vector<std::uint8_t>& g) {
    int worst = 0;
    for (int s = std::max(lo, 1); s <= hi; ++s) {
      const int so = (s + 7) / 8;
      std::vector<std::uint8_t> scaled(static_cast<std::size_t>(so) * s, 0);
      ScaleGlyphBits(scaled.data(), g.data(), n, n, stride, s, s, so, 0, s, 0);
      int a, b;
      if (!InkColumns(scaled.data(), s, s, so, &a, &b)) continue;
      const int move = static_cast<int>(std::floor(static_cast<double>(s) * shift));
      worst += std::max(0, -(a + move)) + std::max(0, b + move - (s / 2 - 1));
    }
    return worst;
  };
  if (outside(glyph) == 0) return;
  // The ink's columns as a glyph of their own, to be narrowed and placed.
  const int inkW = x1 - x0 + 1;
  const int inkStride = (inkW + 7) / 8;
  std::vector<std::uint8_t> ink(static_cast<std::size_t>(inkStride) * n, 0);
  for (int y = 0; y < n; ++y)
    for (int x = x0; x <= x1; ++x)
      if ((glyph[static_cast<std::size_t>(y * stride + (x >> 3))] >> (7 - (x & 7))) & 1)
        ink[static_cast<std::size_t>(y * inkStride + ((x - x0) >> 3))] |= static_cast<std::uint8_t>(0x80 >> ((x - x0) & 7));
  auto placed = [&](int w, int at) {
    const int ws = (w + 7) / 8;
    std::vector<std::uint8_t> narrow(static_cast<std::size_t>(ws) * n, 0);
    if (w == inkW) narrow = ink;
    else ScaleGlyphBits(narrow.data(), ink.data(), inkW, n, inkStride, w, n, ws, 0, n, 0);
    std::vector<std::uint8_t> out(glyph.size(), 0);
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < w; ++x)
        if ((narrow[static_cast<std::size_t>(y * ws + (x >> 3))] >> (7 - (x & 7))) & 1) {
          const int nx = at + x;
          out[static_cast<std::size_t>(y * stride + (nx >> 3))] |= static_cast<std::uint8_t>(0x80 >> (nx & 7));
        }
    return out;
  };
  // The widest ink that fits, nearest to where the face set it; narrowed by
  // at most a third (its height kept), else the place that leaves least out.
  std::vector<std::uint8_t> best;
  int bestOut = outside(glyph);
  for (int w = inkW; w >= std::max(1, inkW * 2 / 3); --w) {
    for (int k = 0; k <= n; ++k) {
      for (const int at : {x0 - k, x0 + k}) {
        if (at < 0 || at + w > n) continue;
        std::vector<std::uint8_t> g = placed(w, at);
        const int o = outside(g);
        if (o == 0) {
          glyph.swap(g);
          return;
        }
        if (w == inkW && o < bestOut) {
          bestOut = o;
          best.swap(g);
        }
      }
    }
  }
  if (!best.empty()) glyph.swap(best);
}

void SeatBracketOutline(Outline* o, std::uint32_t code) {
  double shift = 0;
  if (!HalfCellBracket(code, &shift)) return;
  double x0 = 0, x1 = 0;
  if (!InkAcross(*o, &x0, &x1)) return;
  // Moved by the shift, the ink lies in the half em from the cell's start,
  // clear of both its ends by a 24th of an em, a pixel or more at every size
  // drawn from outlines: the rasterizer scales an em of s pixels by
  // (s - 1) / (em - 1) and a column turns the outline first, so ink that
  // reached the very end of the half could cover most of the next pixel.
  constexpr double kClear = 1.0 / 24;
  const double lo = kClear - shift, hi = 0.5 - kClear - shift;
  if (x0 >= lo && x1 <= hi) return;
  const double s = std::min(1.0, (hi - lo) / (x1 - x0));
  const double w = (x1 - x0) * s;
  const double left = std::clamp(x0, lo, hi - w);
  TransformOutline(o, s, 1.0, left - x0 * s, 0.0);
}

namespace {

bool IsJoiningDash(std::uint32_t code) { return code == 0x2014 || code == 0x2015; }

}  // namespace

void JoinDashBitmap(std::vector<std::uint8_t>& glyph, int n, std::uint32_t code) {
  if (!IsJoiningDash(code) && code != 0x2026) return;
  const int stride = (n + 7) / 8;
  auto at = [&](int x, int y) { return (glyph[static_cast<std::size_t>(y * stride + (x >> 3))] >> (7 - (x & 7))) & 1; };
  std::vector<int> counts(static_cast<std::size_t>(n), 0);
  int most = 0;
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) counts[static_cast<std::size_t>(y)] += at(x, y);
    most = std::max(most, counts[static_cast<std::size_t>(y)]);
  }
  if (most == 0) return;
  // The rows the ink stands in (a row of a few stray pixels beside the
  // stroke is left out), and how broad one dot of an ellipsis is.
  int y0 = n, y1 = -1, dot = 0;
  for (int y = 0; y < n; ++y)
    if (counts[static_cast<std::size_t>(y)] * 2 >= most) {
      y0 = std::min(y0, y);
      y1 = std::max(y1, y);
      if (dot == 0)
        for (int x = 0; x < n; ++x)
          if (at(x, y)) {
            while (x + dot < n && at(x + dot, y)) ++dot;
            break;
          }
    }
  std::fill(glyph.begin(), glyph.end(), 0);
  auto set = [&](int x0, int x1) {
    for (int y = y0; y <= y1; ++y)
      for (int x = std::max(x0, 0); x <= std::min(x1, n - 1); ++x)
        glyph[static_cast<std::size_t>(y * stride + (x >> 3))] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
  };
  if (IsJoiningDash(code)) {
    set(0, n - 1);
    return;
  }
  // Three dots in the middles of the cell's thirds: a pair steps evenly.
  dot = std::clamp(dot, 1, std::max(1, n / 6));
  for (int k = 0; k < 3; ++k) {
    const int from = static_cast<int>(std::lround((2 * k + 1) * n / 6.0 - dot / 2.0));
    set(from, from + dot - 1);
  }
}

void JoinDashOutline(Outline* o, std::uint32_t code) {
  if (!IsJoiningDash(code) || o->contours.empty() || o->advance <= 0) return;
  double x0 = 1e9, x1 = -1e9;
  for (const Contour& c : o->contours)
    for (const OutlinePoint& p : c) x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
  if (x1 <= x0) return;
  // From the cell's start to a 48th of an em past its end: an outline that
  // ends exactly at the cell's end leaves the cell's last column blank, and
  // the ink must reach that column without entering the next cell.
  const double advance = o->advance, scale = advance * 49 / 48 / (x1 - x0);
  TransformOutline(o, scale, 1, -x0 * scale, 0);
  o->advance = advance;
}
