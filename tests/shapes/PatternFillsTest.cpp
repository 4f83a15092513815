/*
 * Follows a pattern fill from the device's resolution to the painted pixels. PatternScaleFactor
 * turns dpi into a whole factor, ScalePattern uses the device's flags, resolution and turn to pick
 * or build a cell from FillPatternTABLE, and PaintFill paints with it. The painting tests take
 * three routes: pixels on a real surface, foreground and background passes on a recorded raster
 * device, and one pattern call on a device without the Windows flag.
 */
#include "shapes/PatternFills.h"

#include <gtest/gtest.h>

#include <bit>

#include "shapes/FillPainter.h"
#include "tests/shapes/FillTestDevices.h"

namespace {

constexpr std::uint32_t kBack = 0x102030;

// Rows are packed with the leftmost pixel in the highest bit, and stride is in bytes: x = 9 is bit
// 6 of the row's second byte.
bool Bit(const std::uint8_t* rows, int stride, int x, int y) { return (rows[y * stride + x / 8] >> (7 - x % 8)) & 1; }

TEST(PatternFills, ScaleFactorsByResolution) {
  // The cases fit dpi / 300 rounded to nearest and at least 1: 450 gives 1.5 and so 2, 65535 gives
  // 218.45 and so 218. The exception is 1500, where 5 becomes 6.
  const std::pair<int, int> cases[] = {{72, 1},  {96, 1},   {299, 1},  {300, 1},  {449, 1},  {450, 2},
                                       {600, 2}, {1200, 4}, {1201, 4}, {1500, 6}, {2400, 8}, {65535, 218}};
  for (auto [dpi, factor] : cases) EXPECT_EQ(PatternScaleFactor(dpi), factor) << dpi;
}

TEST(PatternFills, TableDrawingsHaveTheirSizes) {
  for (int i = 0; i < kFillPatternCount; ++i) {
    const FillPatternENTRY& e = FillPatternTABLE[i];
    // A drawing starts with its bytes per row and its row count; the bits follow from index 2.
    const int rows = e.base[1];
    EXPECT_EQ(e.base[0], 1) << i;
    EXPECT_TRUE(rows == 1 || rows == 2 || rows == 4 || rows == 6 || rows == 8) << i;
    // Only these patterns carry separate drawings for two and three times the size; the others
    // have null pointers there, hence the early continue below.
    const bool fine = (i >= 11 && i <= 21) || (i >= 26 && i <= 28);
    EXPECT_EQ(e.twice != nullptr, fine) << i;
    EXPECT_EQ(e.thrice != nullptr, fine) << i;
    if (!fine) continue;
    // Pattern 16 is the one whose double drawing repeats within 8 pixels, so a single byte per row
    // is enough.
    EXPECT_EQ(e.twice[0], i == 16 ? 1 : 2) << i;
    EXPECT_EQ(e.twice[1], 2 * rows) << i;
    EXPECT_EQ(e.thrice[0], 3) << i;
    EXPECT_EQ(e.thrice[1], 3 * rows) << i;
    // Redrawings keep the design: neither empty nor solid.
    for (const std::uint8_t* d : {e.twice, e.thrice}) {
      int set = 0, all = d[0] * d[1];
      for (int b = 0; b < all; ++b) set += std::popcount(d[2 + b]);
      EXPECT_GT(set, 0) << i;
      EXPECT_LT(set, all * 8) << i;
    }
  }
}

TEST(PatternFills, CellsForDevices) {
  struct Case {
    const char* what;
    int pattern;
    std::uint16_t flags;
    int dpi, turn;
    // Width and height are in device pixels, bytesPerRow and rows describe the stored bits. They
    // differ when a base drawing is stretched: pattern 0 at 600 dpi is 16 by 8 pixels from 8 by 4
    // bits.
    int width, height, bytesPerRow, rows;
    bool tableBits;
  };
  // The resolution counts only when kScaled is added. The system device also wants some cells
  // eight tiles wide: 8 by 6 becomes 64 by 6 and 16 by 16 becomes 128 by 16.
  constexpr std::uint16_t kWin = kDevFlagWindows | kDevFlagSystemDevice;
  constexpr std::uint16_t kRaster = kDevFlagWindows;
  constexpr std::uint16_t kScaled = kDevFlagNoPalette;
  const Case cases[] = {
      {"one row at screen resolution", 7, kWin, 96, 0, 8, 1, 1, 1, true},
      {"resolution ignored without scaling", 11, kWin, 600, 0, 8, 8, 1, 8, true},
      {"double variant at 600 dpi", 11, kRaster | kScaled, 600, 0, 16, 16, 2, 16, true},
      {"double variant, wide on windows", 11, kWin | kScaled, 600, 0, 128, 16, 16, 16, false},
      {"base at 300 dpi", 11, kRaster | kScaled, 300, 0, 8, 8, 1, 8, true},
      {"triple variant at 900 dpi", 12, kRaster | kScaled, 900, 0, 24, 24, 3, 24, true},
      {"base stretched without variants", 0, kRaster | kScaled, 600, 0, 16, 8, 1, 4, true},
      {"six rows tile wide", 14, kWin, 96, 0, 64, 6, 8, 6, false},
      {"quarter turn transposes", 9, kRaster, 96, 1, 8, 8, 1, 8, false},
      {"pattern 16 double is one byte", 16, kRaster | kScaled, 600, 0, 8, 8, 1, 8, true},
  };
  for (const Case& t : cases) {
    RecordingDC dc(10, 10, t.flags);
    dc.dpiX = dc.dpiY = static_cast<std::uint16_t>(t.dpi);
    dc.imageOrientation = static_cast<std::uint8_t>(t.turn);
    PatternCELL cell;
    ASSERT_TRUE(ScalePattern(&dc, t.pattern, &cell)) << t.what;
    EXPECT_EQ(cell.width, t.width) << t.what;
    EXPECT_EQ(cell.height, t.height) << t.what;
    EXPECT_EQ(cell.bytesPerRow, t.bytesPerRow) << t.what;
    EXPECT_EQ(cell.rows, t.rows) << t.what;
    const FillPatternENTRY& e = FillPatternTABLE[t.pattern];
    // The bits either point straight into the table, past the two size bytes, or were built for
    // this cell, as a widened or turned one must be.
    const bool inTable = cell.bits == e.base + 2 || (e.twice && cell.bits == e.twice + 2) ||
                         (e.thrice && cell.bits == e.thrice + 2);
    EXPECT_EQ(inTable, t.tableBits) << t.what;
  }
  // A turned pattern 9 (a full row over an empty one) becomes columns.
  RecordingDC dc(10, 10, kRaster);
  dc.imageOrientation = 1;
  PatternCELL cell;
  ASSERT_TRUE(ScalePattern(&dc, 9, &cell));
  for (int y = 0; y < cell.rows; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(Bit(cell.bits, cell.bytesPerRow, x, y), x % 2 == 0) << x << "," << y;
}

TEST(PatternFills, PatternNumbersOutsideTheTablePaintNothing) {
  for (int no : {-1, 45, 1000}) {
    RecordingDC rec(10, 10, kDevFlagWindows);
    PatternCELL cell;
    EXPECT_FALSE(ScalePattern(&rec, no, &cell)) << no;
    SurfaceDC s(20, 20, kBack);
    auto fill = MakeFill(FILL_PATTERN, 3, no);
    RECT r{0, 0, 19, 19};
    PaintFill(s.dc.get(), 0x02FF0000, 0x020000FF, fill.get(), &r, nullptr, nullptr, 0, 1, nullptr);
    EXPECT_EQ(s.Px(0, 0), kBack) << no;
    EXPECT_EQ(s.Px(9, 9), kBack) << no;
    // An early return must leave no clip behind on the device.
    EXPECT_EQ(s.dc->clipCount, 0);
  }
}

// Paints pattern `no` over the whole surface and compares every pixel with
// the base drawing tiled from the surface's top-left corner.
void ExpectTiledBase(int no, int w, int h) {
  SurfaceDC s(w, h, kBack);
  auto fill = MakeFill(FILL_PATTERN, 3, no);
  // The rectangle includes its right and bottom edges, so w - 1 and h - 1 cover the surface, as
  // the loop over all pixels checks.
  RECT r{0, 0, w - 1, h - 1};
  PaintFill(s.dc.get(), 0x02FF0000, 0x020000FF, fill.get(), &r, nullptr, nullptr, 0, 1, nullptr);
  const std::uint8_t* d = FillPatternTABLE[no].base;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Set bits take the first colour and clear bits the second. The high byte of 02 in the
      // colours passed in does not reach the pixels.
      const bool set = Bit(d + 2, 1, x % 8, y % d[1]);
      ASSERT_EQ(s.Px(x, y), set ? 0xFF0000u : 0x0000FFu) << "pattern " << no << " at " << x << "," << y;
    }
}

TEST(PatternFills, WindowDevicesPaintTheBaseDrawings) {
  // 7 and 4 go through an 8 by 8 brush, 14 (six rows) and 22 are tiled.
  for (int no : {7, 4, 14, 22, 40}) ExpectTiledBase(no, 40, 30);
}

TEST(PatternFills, DoubleVariantOnAWindowDeviceAt600Dpi) {
  SurfaceDC s(40, 40, kBack, 0);
  // Without this flag the 600 dpi set next would be ignored and the base drawing painted.
  ASSERT_TRUE(s.dc->flags & kDevFlagNoPalette);
  s.dc->dpiX = s.dc->dpiY = 600;
  auto fill = MakeFill(FILL_PATTERN, 3, 11);
  RECT r{0, 0, 39, 39};
  PaintFill(s.dc.get(), 0x02FF0000, 0x020000FF, fill.get(), &r, nullptr, nullptr, 0, 1, nullptr);
  const std::uint8_t* d = FillPatternTABLE[11].twice;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x)
      ASSERT_EQ(s.Px(x, y), Bit(d + 2, 2, x % 16, y % 16) ? 0xFF0000u : 0x0000FFu) << x << "," << y;
}

TEST(PatternFills, OtherRasterDevicesPaintInTwoPasses) {
  struct Case {
    int writeMode;
    DWORD c1, c2;
    // The passes value is a bit mask, tested with & 1 and & 2 below.
    int passes;  // 1 foreground only, 2 background only, 3 both
    int foreOp, backOp;
    DWORD fore, back;
  };
  // Modes 2 and 4 invert both colours: 0xFF0000 turns into 0x00FFFF. A pass that could change
  // nothing is dropped, as with a white background in mode 3, whose operation 1 is an and.
  const Case cases[] = {
      {3, 0x00FF0000, 0x000000FF, 3, 3, 1, 0x00FF0000, 0x000000FF},
      {3, 0x00FF0000, 0x00FFFFFF, 1, 3, 1, 0x00FF0000, 0},
      {4, 0x00FF0000, 0x000000FF, 3, 3, 1, 0x0000FFFF, 0x00FFFF00},
      {2, 0x00FFFFFF, 0x00000000, 3, 7, 7, 0, 0x00FFFFFF},
      {1, 0x00FFFFFF, 0x00123456, 2, 1, 1, 0, 0x00123456},
      {0, 0x00123456, 0x00654321, 3, 0, 0, 0x00123456, 0x00654321},
  };
  for (const Case& t : cases) {
    RecordingDC dc(40, 40, kDevFlagWindows);
    int sentinel = 0;
    // The device's own pattern must be back in place after painting, so a recognisable pointer is
    // put there first.
    dc.fillPattern = &sentinel;
    auto fill = MakeFill(FILL_PATTERN, t.writeMode, 7);
    RECT r{2, 3, 20, 21};
    PaintFill(&dc, t.c1, t.c2, fill.get(), &r, nullptr, nullptr, 0, 1, nullptr);
    EXPECT_EQ(dc.fillPattern, &sentinel);
    std::size_t at = 0;
    if (t.passes & 1) {
      ASSERT_LT(at, dc.filled.size()) << t.writeMode;
      EXPECT_EQ(dc.filled[at].op, t.foreOp) << t.writeMode;
      EXPECT_EQ(dc.filled[at].colour, t.fore | 0x10000000) << t.writeMode;
      ASSERT_TRUE(dc.filled[at].patternSet);
      // Pattern 7 is one row with one pixel in eight set. The background pass uses the complement,
      // 0x7F, so the two passes never touch the same pixel.
      EXPECT_EQ(dc.filled[at].patternBits, std::vector<std::uint8_t>{0x80});
      ++at;
    }
    if (t.passes & 2) {
      ASSERT_LT(at, dc.filled.size()) << t.writeMode;
      EXPECT_EQ(dc.filled[at].op, t.backOp) << t.writeMode;
      EXPECT_EQ(dc.filled[at].colour, t.back | 0x10000000) << t.writeMode;
      EXPECT_EQ(dc.filled[at].patternBits, std::vector<std::uint8_t>{0x7F});
      ++at;
    }
    // Both blocks above advance the index, so this also catches a pass that should have been
    // skipped.
    EXPECT_EQ(dc.filled.size(), at) << t.writeMode;
    for (const auto& f : dc.filled) {
      EXPECT_EQ(f.r.left, 2);
      EXPECT_EQ(f.r.bottom, 21);
    }
  }
}

TEST(PatternFills, HookDevicesGetTheCellAtDeviceSize) {
  RecordingDC dc(40, 40, kDevFlagNoPalette);
  dc.dpiX = dc.dpiY = 600;
  auto fill = MakeFill(FILL_PATTERN, 5, 0);
  RECT r{1, 2, 30, 31};
  PaintFill(&dc, 0x02FF0000, 0x02FFFFFF, fill.get(), &r, nullptr, nullptr, 0, 1, nullptr);
  ASSERT_EQ(dc.patterns.size(), 1u);
  const auto& p = dc.patterns[0];
  EXPECT_EQ(p.w, 16);
  EXPECT_EQ(p.h, 8);
  EXPECT_EQ(p.kind, 5);
  // The call receives the background first, without its high byte, and the foreground second, as
  // given.
  EXPECT_EQ(p.c1, 0xFFFFFFu);
  EXPECT_EQ(p.c2, 0x02FF0000u);
  // Pattern 0 (88 00 00 00) doubled: pixels 0, 1, 8, 9 of rows 0 and 1.
  const std::vector<std::uint8_t> expected = {0xC0, 0xC0, 0xC0, 0xC0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(p.bits, expected);
  // White background, no foreground, and-mode: nothing to paint.
  fill->WriteMode = 1;
  PaintFill(&dc, kColourNone, 0x02FFFFFF, fill.get(), &r, nullptr, nullptr, 0, 1, nullptr);
  EXPECT_EQ(dc.patterns.size(), 1u);
}

}  // namespace
