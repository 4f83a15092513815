#include "render/GlyphScan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#ifdef __SANITIZE_ADDRESS__
// The address sanitizer's runtime calls these on every allocation and free.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, std::size_t),
                                                         void (*onFree)(const volatile void*));
#endif

namespace {

struct Shape {
  std::vector<POINT> points;
  std::vector<BYTE> kinds;
  // A closed polygon in 24.8 units.
  Shape& Poly(std::vector<POINT> p) {
    for (std::size_t i = 0; i < p.size(); ++i) {
      points.push_back(p[i]);
      kinds.push_back(i == 0 ? 6 : 2);
    }
    return *this;
  }
  // A rectangle given in pixels times 256 (24.8).
  Shape& Rect(int x0, int y0, int x1, int y1) { return Poly({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}); }
};

struct Bitmap {
  int rowBytes, rows;
  std::vector<BYTE> bits;
  bool At(int x, int y) const { return bits[y * rowBytes + (x >> 3)] & (0x80 >> (x & 7)); }
  int RowCount(int y) const {
    int n = 0;
    for (int x = 0; x < rowBytes * 8; ++x) n += At(x, y);
    return n;
  }
  std::string Row(int y) const {
    std::string s;
    for (int x = 0; x < rowBytes * 8; ++x) s += At(x, y) ? '#' : '.';
    return s;
  }
};

Bitmap Render(const Shape& s, std::vector<GlyphLAYER> layers, int fillFlags = 0, int rowBytes = 2,
              int rows = 16, int firstRow = 0) {
  Bitmap b{rowBytes, rows, std::vector<BYTE>(rowBytes * rows, 0)};
  layers.push_back(GlyphLAYER{});
  EXPECT_EQ(RasterizeOutline(b.bits.data(), rowBytes, firstRow, firstRow + rows, s.points.data(),
                             s.kinds.data(), static_cast<int>(s.points.size()), fillFlags,
                             layers.data()),
            1);
  return b;
}

const GlyphLAYER kFill{kLayerFill, 0, 0, 0, 0};

// A round figure of one quadratic run, (2..14, 2..14) pixels.
Shape RoundFigure() {
  Shape s;
  s.points = {{8 * 256, 2 * 256}, {14 * 256, 2 * 256}, {14 * 256, 8 * 256}, {14 * 256, 14 * 256},
              {8 * 256, 14 * 256}, {2 * 256, 14 * 256}, {2 * 256, 8 * 256}, {2 * 256, 2 * 256},
              {8 * 256, 2 * 256}};
  s.kinds = {6, 10, 8, 8, 8, 8, 8, 8, 8};
  return s;
}

TEST(GlyphScan, FineSpansFollowTheirRoundingRule) {
  struct Case {
    int x0, x1;  // 24.8
    std::string row;
  } cases[] = {
      {2 * 256, 6 * 256, "..####.........."},
      {2 * 256 + 100, 6 * 256 + 100, "..####.........."},  // centres 2.5 .. 5.5 inside
      // narrower than a pixel: the one pixel at the middle of the span
      {5 * 256 + 40, 5 * 256 + 120, ".....#.........."},
      {5 * 256 + 200, 6 * 256 + 100, "......#........."},
  };
  for (const Case& c : cases) {
    Shape s;
    s.Rect(c.x0, 2 * 256, c.x1, 10 * 256);
    Bitmap b = Render(s, {kFill});
    for (int y = 2; y < 10; ++y) EXPECT_EQ(b.Row(y), c.row) << "row " << y;
    EXPECT_EQ(b.RowCount(1), 0);
    EXPECT_EQ(b.RowCount(10), 0);
  }
}

TEST(GlyphScan, ThinHorizontalBarBetweenRowCentresIsKept) {
  // From y 4.05 to 4.40: no row centre (4.5) is crossed.
  Shape s;
  s.Rect(2 * 256, 4 * 256 + 13, 12 * 256, 4 * 256 + 102);
  for (int flags : {0, kFillNonZero}) {
    Bitmap b = Render(s, {kFill}, flags);
    EXPECT_EQ(b.Row(4), "..##########....") << flags;
    for (int y : {3, 5}) EXPECT_EQ(b.RowCount(y), 0);
  }
}

TEST(GlyphScan, EdgesOnRowCentresFillTheirRows) {
  // The top and bottom edges lie on the centres of rows 3 and 8.
  Shape s;
  s.Rect(2 * 256, 3 * 256 + 128, 10 * 256, 8 * 256 + 128);
  for (int flags : {0, kFillNonZero}) {
    Bitmap b = Render(s, {kFill}, flags);
    for (int y = 3; y <= 8; ++y) EXPECT_EQ(b.RowCount(y), 8) << "row " << y << " flags " << flags;
    EXPECT_EQ(b.RowCount(2), 0);
    EXPECT_EQ(b.RowCount(9), 0);
  }
  // A diamond with its side vertices on a centre: that row is filled once, not toggled off.
  Shape d;
  d.Poly({{8 * 256, 1 * 256}, {14 * 256, 6 * 256 + 128}, {8 * 256, 12 * 256}, {2 * 256, 6 * 256 + 128}});
  Bitmap b = Render(d, {kFill});
  EXPECT_GE(b.RowCount(6), 10);
  EXPECT_GT(b.RowCount(6), b.RowCount(3));
}

TEST(GlyphScan, WindingRulesDifferOnOverlaps) {
  Shape s;
  s.Rect(1 * 256, 2 * 256, 9 * 256, 10 * 256).Rect(5 * 256, 2 * 256, 13 * 256, 10 * 256);
  Bitmap eo = Render(s, {kFill});
  Bitmap nz = Render(s, {kFill}, kFillNonZero);
  EXPECT_EQ(eo.Row(5), ".####....####...");
  EXPECT_EQ(nz.Row(5), ".############...");
}

TEST(GlyphScan, ManyCrossingsOnARowAreRedoneWithMoreRoom) {
  // A comb of 30 teeth: 60 crossings per row, in whole-pixel precision (rows of 17 bytes).
  Shape s;
  for (int t = 0; t < 30; ++t) s.Rect((4 * t + 1) * 256, 1 * 256, (4 * t + 3) * 256, 7 * 256);
  Bitmap b = Render(s, {kFill}, 0, 17, 8);
  for (int y = 1; y < 7; ++y) {
    EXPECT_EQ(b.RowCount(y), 30 * 3) << y;  // whole pixels fill both ends
    EXPECT_TRUE(b.At(1, y) && b.At(2, y) && b.At(3, y) && !b.At(4, y));
  }
  EXPECT_EQ(b.RowCount(0), 0);
  EXPECT_EQ(b.RowCount(7), 0);
}

TEST(GlyphScan, SweepFillsTheSquareAndItsFaces) {
  Shape s;
  s.Rect(2 * 256, 2 * 256, 6 * 256, 6 * 256);
  GlyphLAYER sweep{kLayerSweep | kLayerFill, 3 * 256, 3 * 256, 0, 0};
  Bitmap b = Render(s, {sweep, kFill}, 0, 2, 16);
  // The swept hull: from the square to its copy three pixels down and right.
  EXPECT_TRUE(b.At(3, 3));   // the square
  EXPECT_TRUE(b.At(7, 7));   // the moved square
  EXPECT_TRUE(b.At(6, 4));   // right face
  EXPECT_TRUE(b.At(4, 6));   // bottom face
  EXPECT_FALSE(b.At(8, 2));  // outside the hull
  EXPECT_FALSE(b.At(2, 8));
  EXPECT_FALSE(b.At(11, 11));
}

// A round figure of quadratic runs and one of cubic pieces, swept three
// pixels right and down: the sweep holds the figure, its moved copy and the
// faces between, and nothing outside their hull.
TEST(GlyphScan, CurvedPiecesSweepTheirArea) {
  Shape quad = RoundFigure();
  Shape cubic;
  cubic.points = {{8 * 256, 2 * 256},  {12 * 256, 2 * 256}, {14 * 256, 4 * 256}, {14 * 256, 8 * 256},
                  {14 * 256, 12 * 256}, {12 * 256, 14 * 256}, {8 * 256, 14 * 256}, {4 * 256, 14 * 256},
                  {2 * 256, 12 * 256}, {2 * 256, 8 * 256}, {2 * 256, 4 * 256}, {4 * 256, 2 * 256},
                  {8 * 256, 2 * 256}};
  cubic.kinds = {6, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4};
  for (const Shape* s : {&quad, &cubic}) {
    Shape moved = *s;
    for (POINT& p : moved.points) {
      p.x += 3 * 256;
      p.y += 3 * 256;
    }
    GlyphLAYER sweep{kLayerSweep | kLayerFill, 3 * 256, 3 * 256, 0, 0};
    Bitmap swept = Render(*s, {sweep}, 0, 3, 24);
    Bitmap a = Render(*s, {kFill}, 0, 3, 24);
    Bitmap b = Render(moved, {kFill}, 0, 3, 24);
    int faces = 0;
    auto either = [&](int x, int y) { return a.At(x, y) || b.At(x, y); };
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 24; ++x) {
        // Pixels inside either figure, away from its edge rows and columns.
        if (x > 0 && y > 0 && x < 23 && y < 23 && either(x, y) && either(x - 1, y) && either(x + 1, y) &&
            either(x, y - 1) && either(x, y + 1)) {
          EXPECT_TRUE(swept.At(x, y)) << x << "," << y;
        }
        if (swept.At(x, y)) {
          EXPECT_TRUE(x >= 1 && x <= 18 && y >= 1 && y <= 18) << x << "," << y;
          faces += !a.At(x, y) && !b.At(x, y);
        }
      }
    EXPECT_GT(faces, 6) << "the faces between the figure and its copy";
    EXPECT_FALSE(swept.At(17, 3));  // beyond the hull's upper right
    EXPECT_FALSE(swept.At(3, 17));
  }
}

// Once its tables have grown, rasterizing (sweeps and pens included) takes
// no memory from the heap.
TEST(GlyphScan, WarmCallsAllocateNothing) {
#ifndef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "allocations are counted through the address sanitizer's hooks";
#else
  static int allocations = 0;
  static bool counting = false;
  static const bool hooked = __sanitizer_install_malloc_and_free_hooks(
      [](const volatile void*, std::size_t) {
        if (counting) ++allocations;
      },
      [](const volatile void*) {});
  ASSERT_TRUE(hooked);
  // The round figure and a figure with a cubic piece.
  Shape s = RoundFigure();
  s.points.insert(s.points.end(), {{20 * 256, 4 * 256}, {22 * 256, 4 * 256}, {22 * 256, 9 * 256},
                                   {20 * 256, 9 * 256}, {20 * 256, 4 * 256}});
  s.kinds.insert(s.kinds.end(), {6, 4, 4, 4, 2});
  const GlyphLAYER layers[] = {{kLayerSweep | kLayerFill | kLayerPen, 2 * 256, 3 * 256, 3, 3},
                               {kLayerFill | kLayerPen, 0, 0, 2, 2},
                               GlyphLAYER{}};
  std::vector<BYTE> bits(4 * 24);
  auto draw = [&] {
    return RasterizeOutline(bits.data(), 4, 0, 24, s.points.data(), s.kinds.data(),
                            static_cast<int>(s.points.size()), 0, layers);
  };
  ASSERT_EQ(draw(), 1);
  allocations = 0;
  counting = true;
  const int result = draw();
  counting = false;
  EXPECT_EQ(result, 1);
  EXPECT_EQ(allocations, 0);
#endif
}

TEST(GlyphScan, PenStrokesAndClearModes) {
  Shape s;
  s.Rect(2 * 256 + 128, 2 * 256 + 128, 12 * 256 + 128, 12 * 256 + 128);
  GlyphLAYER pen{kLayerPen, 0, 0, 1, 1};
  Bitmap ring = Render(s, {pen});
  EXPECT_TRUE(ring.At(2, 7));
  EXPECT_TRUE(ring.At(12, 7));
  EXPECT_TRUE(ring.At(7, 2));
  EXPECT_FALSE(ring.At(7, 7));  // the interior is not filled

  // Fill, then a layer whose interior clears: nothing stays.
  GlyphLAYER clear{kLayerFill | kLayerFillClears, 0, 0, 0, 0};
  Bitmap empty = Render(s, {kFill, clear});
  for (int y = 0; y < 16; ++y) EXPECT_EQ(empty.RowCount(y), 0) << y;

  // A bold pen (3 wide) widens the filled outline by a pixel on each side.
  GlyphLAYER bold{kLayerFill | kLayerPen, 0, 0, 3, 3};
  Bitmap b = Render(s, {bold});
  EXPECT_TRUE(b.At(1, 7));
  EXPECT_TRUE(b.At(7, 7));
  EXPECT_FALSE(b.At(0, 7));
}

TEST(GlyphScan, CurvesAreCut) {
  // A quadratic circle-ish figure: the filled area grows towards its middle row.
  Shape s = RoundFigure();
  Bitmap b = Render(s, {kFill}, kFillNonZero);
  EXPECT_GT(b.RowCount(8), b.RowCount(3));
  EXPECT_GT(b.RowCount(3), 0);
  EXPECT_EQ(b.RowCount(0), 0);
  EXPECT_EQ(b.RowCount(15), 0);
}

TEST(GlyphScan, BandsOffsetByTheirFirstRow) {
  Shape s;
  s.Rect(2 * 256, 20 * 256, 6 * 256, 30 * 256);
  Bitmap b = Render(s, {kFill}, 0, 2, 8, 24);  // rows 24..31
  for (int y = 0; y < 6; ++y) EXPECT_EQ(b.Row(y), "..####..........") << y;
  EXPECT_EQ(b.RowCount(6), 0);
}

}  // namespace

namespace {

// Spans of every alignment at both ends: filled rows hold exactly the pixels
// whose centres lie inside, and a clearing layer takes exactly its columns
// away.
TEST(GlyphScan, SpansFillAndClearExactlyTheirPixelsAtAnyAlignment) {
  const int rowBytes = 6, width = rowBytes * 8;
  for (int x0 = 0; x0 < 19; ++x0)
    for (int x1 = x0 + 1; x1 <= width; x1 += 1 + (x1 > 30 ? 5 : 0)) {
      Shape s;
      s.Rect(x0 * 256, 3 * 256, x1 * 256, 5 * 256);
      Bitmap filled = Render(s, {kFill}, 0, rowBytes, 8);
      Shape all;
      all.Rect(0, 0, width * 256, 8 * 256);
      GlyphLAYER clear{kLayerFill | kLayerFillClears, 0, 0, 0, 0};
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < width; ++x) {
          const bool inside = y >= 3 && y < 5 && x >= x0 && x < x1;
          ASSERT_EQ(filled.At(x, y), inside) << x0 << ".." << x1 << " at " << x << "," << y;
        }
      std::vector<BYTE> bits(static_cast<std::size_t>(rowBytes) * 8, 0);
      const GlyphLAYER fillOnly[2] = {kFill, GlyphLAYER{}}, clearOnly[2] = {clear, GlyphLAYER{}};
      // The whole bitmap filled by one outline, the span cleared by another.
      RasterizeOutline(bits.data(), rowBytes, 0, 8, all.points.data(), all.kinds.data(),
                       static_cast<int>(all.points.size()), 0, fillOnly);
      RasterizeOutline(bits.data(), rowBytes, 0, 8, s.points.data(), s.kinds.data(), static_cast<int>(s.points.size()),
                       0, clearOnly);
      Bitmap cleared{rowBytes, 8, bits};
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < width; ++x) {
          // A clearing layer takes its outline's last row as well.
          const bool clearedHere = y >= 3 && y <= 5 && x >= x0 && x < x1;
          ASSERT_EQ(cleared.At(x, y), !clearedHere) << "cleared " << x0 << ".." << x1 << " at " << x << "," << y;
        }
    }
}

}  // namespace

namespace {

// Glyph-like outlines from a fixed seed: one to three figures around an
// ellipse, each of lines, quadratic runs and cubic pieces, inner figures
// going round the other way; some points sit on row centres and some edges lie
// flat, so the stretch rules are met as in real glyphs.
struct Lcg {
  std::uint32_t s;
  int Below(int n) {
    s = s * 1664525u + 1013904223u;
    return static_cast<int>((s >> 8) % static_cast<std::uint32_t>(n));
  }
};

Shape GlyphLike(Lcg& rng, int size) {
  // cos and sin of 16 directions, times 1000.
  static const int kCos[16] = {1000, 924, 707, 383, 0, -383, -707, -924, -1000, -924, -707, -383, 0, 383, 707, 924};
  auto sinOf = [](int d) { return kCos[(d + 12) % 16]; };
  Shape s;
  const int unit = size * 256;
  const int figures = 1 + rng.Below(3);
  for (int f = 0; f < figures; ++f) {
    const int cx = unit / 4 + rng.Below(unit / 2), cy = unit / 4 + rng.Below(unit / 2);
    const int rx = unit / (f ? 10 : 5) + rng.Below(unit / 5), ry = unit / (f ? 10 : 5) + rng.Below(unit / 5);
    // Points on the ellipse at eighths of a turn, a piece kind per step.
    std::vector<POINT> pts;
    std::vector<BYTE> kinds;
    // Inner figures go round the other way.
    auto at = [&](int d, int stretch) {
      const int a = f % 2 ? (32 - d) % 16 : d % 16;
      POINT p{cx + rx * kCos[a] / 1000 * stretch / 8, cy + ry * sinOf(a) / 1000 * stretch / 8};
      p.x = std::clamp(p.x, 0, unit);
      p.y = std::clamp(p.y, 0, unit);
      const int snap = rng.Below(8);
      if (snap == 0) p.y = (p.y & ~0xFF) | 128;                 // on a row centre
      if (snap == 1 && !pts.empty()) p.y = pts.back().y;        // a flat edge
      if (snap == 2) p.x &= ~0xFF;                              // on a pixel edge
      return p;
    };
    pts.push_back(at(0, 8));
    kinds.push_back(6);
    for (int d = 0; d < 16;) {
      const int piece = rng.Below(3);
      const int next = std::min(16, d + 2);
      if (piece == 0) {  // a line
        pts.push_back(at(next, 8));
        kinds.push_back(2);
      } else if (piece == 1) {  // a quadratic run of one to three controls
        const int controls = 1 + rng.Below(3);
        for (int c = 0; c < controls; ++c) {
          pts.push_back(at(d + 1, 9 + rng.Below(3)));
          kinds.push_back(c == 0 ? 10 : 8);
        }
        pts.push_back(at(next, 8));
        kinds.push_back(8);
      } else {  // a cubic piece
        pts.push_back(at(d, 10 + rng.Below(2)));
        pts.push_back(at(next, 10 + rng.Below(2)));
        pts.push_back(at(next, 8));
        kinds.insert(kinds.end(), {4, 4, 4});
      }
      d = next;
    }
    s.points.insert(s.points.end(), pts.begin(), pts.end());
    s.kinds.insert(s.kinds.end(), kinds.begin(), kinds.end());
  }
  return s;
}

std::uint64_t Fnv(std::uint64_t h, const std::vector<BYTE>& bytes) {
  for (BYTE b : bytes) h = (h ^ b) * 0x100000001B3ull;
  return h;
}

// Pixels of glyph-like outlines at 12, 24, 96 and 200 pixels (the last in
// whole-pixel precision), under every fill rule and effect layer, as whole
// bitmaps, as bands and as column windows: each line's digest stands for
// the pixels this converter gave when the table was written, so that a
// faster walk, fill or merge has to give exactly the same bitmaps.
TEST(GlyphScan, GlyphLikeOutlinesKeepTheirPixels) {
  const GlyphLAYER kFillNZ{kLayerFill, 0, 0, 0, 0};
  const GlyphLAYER kPen3{kLayerFill | kLayerPen, 0, 0, 3, 3};
  const GlyphLAYER kRing{kLayerPen, 0, 0, 2, 2};
  const GlyphLAYER kSweep{kLayerSweep | kLayerFill, 640, 768, 0, 0};
  const GlyphLAYER kClear{kLayerFill | kLayerFillClears, 96, 160, 0, 0};
  struct Variant {
    const char* name;
    std::vector<GlyphLAYER> layers;
    int fillFlags;
  };
  const Variant variants[] = {
      {"non-zero", {kFillNZ}, kFillNonZero},
      {"even-odd", {kFillNZ}, 0},
      {"thin protection", {kFillNZ}, kFillNonZero | kFillThinProtect},
      {"bold pen", {kPen3}, kFillNonZero},
      {"outline ring", {kFillNZ, kRing}, 0},
      {"sweep", {kSweep}, kFillNonZero},
      {"fill then clear", {kFillNZ, kClear}, kFillNonZero},
  };
  struct Line {
    int size;
    const char* variant;
    std::uint64_t digest;
  };
  const Line table[] = {
#include "GlyphScanDigests.inc"
  };
  std::size_t line = 0;
  for (int size : {12, 24, 96, 200}) {
    Lcg rng{static_cast<std::uint32_t>(size) * 7919u};
    std::vector<Shape> glyphs;
    for (int g = 0; g < 16; ++g) glyphs.push_back(GlyphLike(rng, size));
    const int rowBytes = (size + 2 + 7) / 8, rows = size + 2;
    for (const Variant& v : variants) {
      std::vector<GlyphLAYER> layers = v.layers;
      layers.push_back(GlyphLAYER{});
      std::uint64_t h = 0xCBF29CE484222325ull;
      for (const Shape& s : glyphs) {
        const int count = static_cast<int>(s.points.size());
        std::vector<BYTE> whole(static_cast<std::size_t>(rowBytes) * rows, 0);
        RasterizeOutline(whole.data(), rowBytes, 0, rows, s.points.data(), s.kinds.data(), count, v.fillFlags,
                         layers.data());
        h = Fnv(h, whole);
        // The lower part as a band of its own, and the middle bytes of each row.
        const int from = rows / 3;
        std::vector<BYTE> band(static_cast<std::size_t>(rowBytes) * (rows - from), 0);
        RasterizeOutline(band.data(), rowBytes, from, rows, s.points.data(), s.kinds.data(), count, v.fillFlags,
                         layers.data());
        h = Fnv(h, band);
        if (rowBytes > 2) {
          std::vector<BYTE> window(static_cast<std::size_t>(rowBytes - 2) * rows, 0);
          RasterizeOutlineColumns(window.data(), rowBytes - 2, 0, rows, 1, rowBytes, s.points.data(),
                                  s.kinds.data(), count, v.fillFlags, layers.data());
          h = Fnv(h, window);
        }
      }
      char now[96];
      std::snprintf(now, sizeof now, "{%d, \"%s\", 0x%016llXull},", size, v.name, static_cast<unsigned long long>(h));
      if (line < std::size(table) && table[line].size == size)
        EXPECT_EQ(table[line].digest, h) << size << " px, " << v.name << " now gives " << now;
      else
        ADD_FAILURE() << "no digest for " << size << " px, " << v.name << ": " << now;
      ++line;
    }
  }
}

}  // namespace
