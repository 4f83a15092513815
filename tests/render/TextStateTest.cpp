/*
 * Checks two layers of text handling. The first tests call free functions that take a character
 * code and a GlyphSPEC and answer its advance, kerning, class flags or punctuation shift, with
 * expected values held in tables. The later ones drive the setters of a DeviceCONTEXT, which pass
 * sizes, angles, offsets and widths through the mapping, the device's aspect ratio and the world
 * transform, and store the results in the context. Setters that change how glyphs look also raise
 * dirty flags in dc.text.flags, so the tests preset those flags before a call to see which bits it
 * sets, clears or leaves alone.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "render/DeviceContext.h"
#include "render/FontDirectory.h"
#include "render/TextState.h"

namespace {

// Builds a square cell and leaves the font fields at their defaults, so the results rest on the
// character code and layout alone.
GlyphSPEC Request(std::int32_t width, std::uint8_t layoutMode = 0, std::uint8_t orientation = 0) {
  GlyphSPEC s;
  s.width = width;
  s.height = width;
  s.layoutMode = layoutMode;
  s.orientation = orientation;
  return s;
}

struct AdvanceCASE {
  const char* what;
  std::uint32_t code;
  std::uint8_t layoutMode;
  // Bit 0 selects vertical text, bit 1 the second colon style, and 0x10 the centred cell.
  std::uint8_t orientation;
  std::int32_t want;
};

// A cell of 48 keeps the fractions whole: a three-per-em space is 48 / 3 = 16, a thin space 48 / 8
// = 6 and a hair space 48 / 16 = 3. Compressed punctuation takes half a cell, 24.
TEST(TextMetricsTest, AdvanceOfSpacesHalfWidthFormsAndCompressedPunctuation) {
  const AdvanceCASE cases[] = {
      {"en quad", 0x2000, 0, 0, 24},
      {"em quad", 0x2001, 0, 0, 48},
      {"em space", 0x2003, 0, 0, 48},
      {"three-per-em", 0x2004, 0, 0, 16},
      {"four-per-em", 0x2005, 0, 0, 12},
      {"six-per-em", 0x2006, 0, 0, 8},
      {"thin space", 0x2009, 0, 0, 6},
      {"hair space", 0x200A, 0, 0, 3},
      {"zero-width space", 0x200B, 0, 0, 0},
      {"right-to-left mark", 0x200F, 0, 0, 0},
      {"spaces ignore the centred-cell bit", 0x200A, 0, 0x10, 3},
      {"centred cell is the width", 0x4E00, 0, 0x10, 48},
      {"half-width katakana", 0xFF71, 0, 0, 24},
      {"control", 0x0A, 0, 0, 24},
      {"superscript digit", 0x2074, 0, 0, 24},
      {"ideograph", 0x4E00, 0, 0, 48},
      {"opening bracket, full-width layout", 0x300C, 1, 0, 48},
      {"opening bracket, compressed", 0x300C, 3, 0, 24},
      {"closing bracket, compressed", 0x300D, 3, 0, 24},
      {"ideographic comma, compressed", 0x3001, 3, 0, 24},
      {"colon compressed, horizontal", 0xFF1A, 3, 0, 24},
      // In modes 5 and 7 the typesetter opens half a cell after a colon in
      // columns as across the page: a whole cell gave it one and a half. In
      // the other compressed modes it opens none, and the upright colon,
      // whose ink runs along the column, keeps its whole cell.
      {"colon mode 5, vertical", 0xFF1A, 5, 1, 24},
      {"semicolon mode 5, vertical", 0xFF1B, 5, 1, 24},
      {"colon mode 7, vertical", 0xFF1A, 7, 1, 24},
      {"colon mode 3, vertical", 0xFF1A, 3, 1, 48},
      {"semicolon mode 4, vertical", 0xFF1B, 4, 1, 48},
      {"colon mode 6, vertical", 0xFF1A, 6, 1, 48},
      {"colon mode 8, vertical", 0xFF1A, 8, 1, 48},
      {"colon mode 3, horizontal", 0xFF1A, 3, 0, 24},
      {"colon compressed, vertical second style", 0xFF1A, 3, 3, 24},
      {"middle dot compressed", 0x30FB, 3, 0, 24},
      {"closing quote compressed", 0x2019, 3, 0, 24},
      // Straight quotes and primes: no gap beside them, so a whole cell.
      {"straight quote compressed", 0xFF02, 3, 0, 48},
      {"straight apostrophe compressed, vertical", 0xFF07, 3, 1, 48},
      {"prime compressed", 0x2032, 3, 0, 48},
      {"small kana stays full", 0x3041, 3, 0, 48},
      {"no font for a Latin letter", 'A', 0, 0, 48},
  };
  for (const auto& c : cases) {
    const GlyphSPEC s = Request(48, c.layoutMode, c.orientation);
    EXPECT_EQ(GetCharAdvance(c.code, &s), c.want) << c.what;
  }
}

// The last two pairs each hold one code at or above 0x2000, the first of them on the left and the
// second on the right; 0x2000 itself is the boundary value.
TEST(TextMetricsTest, KerningOnlyBelowGeneralPunctuationAndNoneWithoutAFont) {
  const GlyphSPEC s = Request(48);
  EXPECT_EQ(GetKerning('A', 'V', &s), 0);
  EXPECT_EQ(GetKerning(0x4E00, 'V', &s), 0);
  EXPECT_EQ(GetKerning('A', 0x2000, &s), 0);
}

// Many entries sit at the edge of a range with the next code beside them, such as 0x2015 with 0x10
// and 0x2016 with 0, to catch a range that is one too long or too short. The values are bit sets:
// opening brackets have 0x12 and closing ones 0x11, so bit 1 goes with opening and bit 0 with
// closing. A full-width colon's 0x2D is the comma's 0x0D with 0x20 added, which lets colons be
// told apart.
TEST(TextMetricsTest, ClassFlagsTable) {
  const struct {
    std::uint32_t code, want;
  } cases[] = {
      {0x2010, 0x10}, {0x2015, 0x10}, {0x2016, 0}, {0x2025, 0x10}, {0x2026, 0x10},
      {0x2018, 0x0A}, {0x201E, 0x0A}, {0x2019, 0x09}, {0x2037, 0x09}, {0x2038, 0},
      {0x2070, 0x10}, {0x209F, 0x10}, {0x3001, 0x0D}, {0x3002, 0x0D}, {0x3008, 0x12},
      {0x301A, 0x12}, {0x3009, 0x11}, {0x301B, 0x11}, {0x3012, 0},    {0x3013, 0},
      {0x301C, 0x10}, {0x301D, 0x0A}, {0x301E, 0x01}, {0x301F, 0x09}, {0x3041, 0x08},
      {0x3042, 0},    {0x30F6, 0x08}, {0x30FB, 0x41}, {0x30FC, 0},    {0xFE50, 0x0D},
      {0xFE55, 0x0D}, {0xFE56, 0x08}, {0xFE58, 0},    {0xFE59, 0x12}, {0xFE5E, 0x11},
      {0xFF01, 0x0C}, {0xFF1F, 0x0C}, {0xFF02, 0x09}, {0xFF08, 0x12}, {0xFF5D, 0x11},
      {0xFF0C, 0x0D}, {0xFF0E, 0x0D}, {0xFF1A, 0x2D}, {0xFF1B, 0x2D}, {0xFF1C, 0x10},
      {0xFF1E, 0x10}, {'A', 0},       {0x4E00, 0},
  };
  // The code is printed in hex so that a failure can be found in the table.
  for (const auto& c : cases) EXPECT_EQ(GetCharClassFlags(c.code), c.want) << std::hex << c.code;
}

struct AdjustCASE {
  const char* what;
  std::uint32_t code;
  std::uint8_t layoutMode;
  std::uint8_t orientation;
  // The expected return value: 1 for glyphs that turn in vertical text, such as Latin letters and
  // brackets, 2 for the vertical prolonged sound mark, and 0 for glyphs that stay upright.
  int wantClass;
  // Shifts as 16.16 fractions of a cell: 32768 is half a cell, in step with the half-cell advance
  // of compressed punctuation.
  std::int32_t x, y;
};

// The shifts build on each other. A vertical opening quote moves by 39321 in y, and compression
// takes half a cell off, leaving 39321 - 32768 = 6553. For the ideographic comma and the colon,
// mode 1 gives half the vertical shift of mode 0, cut towards zero: 35289 becomes 17644 and -14619
// becomes -7309.
TEST(TextMetricsTest, PunctuationAdjustTable) {
  const AdjustCASE cases[] = {
      {"Latin horizontal", 'A', 3, 0, 0, 0, 0},
      {"Latin vertical turns", 'A', 3, 1, 1, 0, 0},
      {"letterlike symbol vertical", 0x2200, 0, 1, 1, 0, 0},
      {"half-width form vertical", 0xFF70, 0, 1, 1, 0, 0},
      {"mode 1 comma", 0x3001, 1, 1, 0, 17644, -17644},
      {"mode 1 full stop", 0x3002, 1, 0, 0, 19661, -21173},
      {"mode 1 small comma goes on, vertical", 0xFE50, 1, 1, 0, 41338, -41338},
      {"mode 1 small comma goes on, horizontal", 0xFE50, 1, 0, 0, 20669, -20669},
      {"mode 1 colon", 0xFF1A, 1, 1, 0, 21173, -7309},
      {"mode 1 question mark", 0xFF1F, 1, 0, 0, 15880, 0},
      {"vertical comma", 0x3001, 0, 1, 0, 35289, -35289},
      {"vertical opening quote", 0x2018, 0, 1, 0, -39321, 39321},
      {"vertical closing double quote", 0x201D, 0, 1, 0, 32768, 0},
      {"vertical small kana", 0x3083, 0, 1, 0, 6553, -13107},
      {"vertical colon", 0xFF1A, 0, 1, 0, 42346, -14619},
      {"vertical colon second style", 0xFF1A, 2, 3, 1, 16384, 0},
      {"vertical colon second style compressed", 0xFF1B, 3, 3, 1, 0, 0},
      {"prolonged sound mark", 0x30FC, 0, 1, 2, 0, 0},
      {"prolonged sound mark horizontal", 0x30FC, 0, 0, 0, 0, 0},
      {"vertical bracket turns", 0x300C, 1, 1, 1, 0, 0},
      {"vertical corner bracket compressed", 0x300C, 3, 1, 1, -22528, 0},
      {"vertical angle bracket compressed", 0x3008, 3, 1, 1, -28160, 0},
      {"vertical closing corner bracket compressed", 0x300D, 3, 1, 1, -10240, 0},
      {"vertical closing paren compressed", 0xFF09, 3, 1, 1, -4608, 0},
      {"vertical small closing paren has no shift", 0xFE5A, 3, 1, 1, 0, 0},
      {"vertical dash compressed", 0x2014, 3, 1, 1, 0, 0},
      {"vertical opening quote compressed", 0x2018, 3, 1, 0, -39321, 39321 - 32768},
      {"vertical middle dot compressed", 0x30FB, 3, 1, 0, 0, -16384},
      {"horizontal opening paren compressed", 0xFF08, 3, 0, 0, -28160, 0},
      {"horizontal opening quote compressed", 0x201C, 3, 0, 0, -32768, 0},
      {"horizontal closing bracket compressed", 0x3011, 3, 0, 0, -4608, 0},
      {"horizontal middle dot compressed", 0x30FB, 3, 0, 0, -16384, 0},
      {"horizontal colon second style", 0xFF1A, 2, 2, 0, 16384, 0},
      {"horizontal colon first style", 0xFF1A, 2, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const GlyphSPEC s = Request(48, c.layoutMode, c.orientation);
    // The odd starting values prove that the function writes both entries, even when the shift is
    // zero.
    std::int32_t adjust[2] = {123, 456};
    EXPECT_EQ(GetPunctuationAdjust(c.code, &s, adjust), c.wantClass) << c.what;
    EXPECT_EQ(adjust[0], c.x) << c.what;
    EXPECT_EQ(adjust[1], c.y) << c.what;
  }
}

class TextStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dc.width = 100;
    dc.height = 100;
  }
  // Turns the mapping on so that a length is multiplied by the viewport extent and divided by the
  // window extent. Scale(2, 3, 1, 1) takes 10 to 20 in x and to 30 in y.
  void Scale(std::int32_t vx, std::int32_t vy, std::int32_t wx, std::int32_t wy) {
    dc.mappingActive = 1;
    dc.viewportExtX = vx;
    dc.viewportExtY = vy;
    dc.windowExtX = wx;
    dc.windowExtY = wy;
  }
  DeviceCONTEXT dc;
};

TEST_F(TextStateTest, SizeGoesThroughTheXMappingWithFineHintsForSmallText) {
  Scale(2, 3, 1, 1);
  // Starting from zero lets the exact comparison below show that the two dirty bits are the only
  // ones raised.
  dc.text.flags = 0;
  dc.SetTextSize(10, 20);
  EXPECT_EQ(dc.text.width, 20);
  EXPECT_EQ(dc.text.height, 40);  // the height too goes through the x mapping
  // The hints hold the device size in 16.16 fixed point.
  EXPECT_EQ(dc.fineTextSize[0], 20 << 16);
  EXPECT_EQ(dc.fineTextSize[1], 40 << 16);
  EXPECT_EQ(dc.text.flags, kGlyphFlagBoxDirty | kGlyphFlagFontDirty);

  dc.SetTextSize(10, 200);  // 400 device pixels: no hints
  EXPECT_EQ(dc.fineTextSize[0], 0);
  EXPECT_EQ(dc.fineTextSize[1], 0);

  // Zero and negative sizes are raised to 1, so the stored cell never has an empty or negative
  // side.
  dc.SetTextSize(0, -5);
  EXPECT_EQ(dc.text.width, 1);
  EXPECT_EQ(dc.text.height, 1);

  Scale(1, 1, 1, 1);
  // 0x8000 shifted left by 16 is 2^31, one more than a signed 32-bit value can hold.
  dc.SetTextSize(0x8000, 1);  // too large to carry a 16.16 hint
  EXPECT_EQ(dc.fineTextSize[0], 0);
}

struct AngleCASE {
  const char* what;
  // Angles count ten-thousandths of a degree, so 900000 is 90 degrees. In mirror, 0x100 flips x
  // and 0x200 flips y.
  std::int32_t angle, slant, mirror;
  std::int32_t m[4];
  std::uint8_t flags;  // bits 0, 3 and 6-7; quarter turns only exchange the axes
};

// The aspect 120 / 96 = 1.25 is 81920 in 16.16 and scales entries 1 and 3, the y terms, whatever
// the angle. Bits 6-7 count quarter turns: 0x40, 0x80 and 0xC0. Mirroring both axes equals a half
// turn and gives plain 0x80, while a single mirror also sets bits 0 and 3. A 45 degree slant puts
// -tan 45 = -1 in entry 2 and sets bit 3 alone.
TEST_F(TextStateTest, AngleBuildsAndClassifiesTheMatrix) {
  dc.dpiX = 96;
  dc.dpiY = 120;  // r = 1.25
  const std::int32_t r = 81920;
  const AngleCASE cases[] = {
      {"upright", 0, 0, 0, {0x10000, 0, 0, r}, 0x00},
      {"quarter turn is exact", 900000, 0, 0, {0, -r, 0x10000, 0}, 0x40},
      {"half turn", 1800000, 0, 0, {-0x10000, 0, 0, -r}, 0x80},
      {"three quarters", 2700000, 0, 0, {0, r, -0x10000, 0}, 0xC0},
      {"negative angle wraps", -900000, 0, 0, {0, r, -0x10000, 0}, 0xC0},
      {"full turn plus a quarter", 4500000, 0, 0, {0, -r, 0x10000, 0}, 0x40},
      {"mirror x", 0, 0, 0x100, {-0x10000, 0, 0, r}, 0x80 | 0x01 | 0x08},
      {"mirror y", 0, 0, 0x200, {0x10000, 0, 0, -r}, 0x01 | 0x08},
      {"mirror both", 0, 0, 0x300, {-0x10000, 0, 0, -r}, 0x80},
      {"45 degree slant", 0, 450000, 0, {0x10000, 0, -0x10000, r}, 0x08},
  };
  for (const auto& c : cases) {
    // The classification bits all start set, so stale ones must be cleared for each case, while
    // the small bitmap flag must survive.
    dc.text.flags = kGlyphFlagSmallBitmap | 0xC9;
    dc.SetTextAngle(c.angle, c.slant, c.mirror);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(dc.text.matrix[i], c.m[i]) << c.what << " entry " << i;
    EXPECT_EQ(dc.text.flags & 0xC9, c.flags) << c.what;
    EXPECT_EQ(dc.text.flags & (kGlyphFlagBoxDirty | kGlyphFlagFontDirty | kGlyphFlagSmallBitmap),
              kGlyphFlagBoxDirty | kGlyphFlagFontDirty | kGlyphFlagSmallBitmap)
        << c.what;
  }
}

TEST_F(TextStateTest, AngleCombinesWithTheWorldTransform) {
  WorldXFORM xf;
  xf.m11 = 2;
  xf.m22 = 3;
  dc.SetWorldTransform(xf);
  // Without an active transform the matrix checks below would not exercise the combination at all.
  ASSERT_NE(dc.transformState, 0);
  dc.SetTextAngle(0, 0, 0);
  EXPECT_EQ(dc.text.matrix[0], 2 * 0x10000);
  EXPECT_EQ(dc.text.matrix[1], 0);
  EXPECT_EQ(dc.text.matrix[2], 0);
  EXPECT_EQ(dc.text.matrix[3], 3 * 0x10000);

  dc.SetTextAngle(300000, 0, 0);  // 30 degrees
  // The world x scale multiplies the cosine in entry 0 and the y scale the sine in entry 1. The
  // tolerance of one unit allows for rounding to 16.16.
  EXPECT_NEAR(dc.text.matrix[0], 2 * 0.8660254 * 65536, 1);
  EXPECT_NEAR(dc.text.matrix[1], -3 * 0.5 * 65536, 1);
  EXPECT_EQ(dc.text.flags & kGlyphFlagRotated, kGlyphFlagRotated);
  // 30 degrees is not a whole number of quarter turns, so it is marked as rotated and the quadrant
  // stays 0.
  EXPECT_EQ(dc.text.flags & kGlyphFlagQuadrantMask, 0);
}

// The matrix given by the caller gets the same treatment as one built from an angle: entries 1 and
// 3 are scaled by 1.25, so -0x10000 becomes -81920, and the result is classified again from its
// entries. With a world transform of 2 and 3, entry 3 ends as 3 * 81920.
TEST_F(TextStateTest, CallersMatrixTakesTheAspectThenTheWorldTransform) {
  dc.dpiX = 96;
  dc.dpiY = 120;  // r = 1.25
  struct {
    const char* what;
    std::int32_t m[4];
    float scaleX, scaleY;  // world transform m11, m22 (1, 1: none)
    std::int32_t want[4];
    std::uint8_t flags;  // bits 0, 3 and 6-7
  } cases[] = {
      {"unit", {0x10000, 0, 0, 0x10000}, 1, 1, {0x10000, 0, 0, 81920}, 0x00},
      {"turned a quarter", {0, -0x10000, 0x10000, 0}, 1, 1, {0, -81920, 0x10000, 0}, 0x40},
      {"sheared", {0x10000, 0, 0x8000, 0x10000}, 1, 1, {0x10000, 0, 0x8000, 81920}, 0x08},
      {"mirrored", {-0x10000, 0, 0, 0x10000}, 1, 1, {-0x10000, 0, 0, 81920}, 0x80 | 0x09},
      {"through the world transform", {0x10000, 0, 0, 0x10000}, 2, 3, {0x20000, 0, 0, 3 * 81920}, 0x00},
  };
  for (const auto& c : cases) {
    WorldXFORM xf;
    xf.m11 = c.scaleX;
    xf.m22 = c.scaleY;
    // All cases share one context, so the transform is set every time, with 1, 1 undoing what an
    // earlier case left.
    dc.SetWorldTransform(xf);
    dc.text.flags = 0xC9;
    dc.SetTextMatrix(c.m);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(dc.text.matrix[i], c.want[i]) << c.what << " entry " << i;
    EXPECT_EQ(dc.text.flags & 0xC9, c.flags) << c.what;
    EXPECT_EQ(dc.text.flags & (kGlyphFlagBoxDirty | kGlyphFlagFontDirty), kGlyphFlagBoxDirty | kGlyphFlagFontDirty)
        << c.what;
  }
}

// If either component is zero, both stored offsets become zero, so (0, 5) does not move the text
// at all. Otherwise each goes through its own axis: (4, 5) gives 4 * 2 = 8 and 5 * 3 = 15.
TEST_F(TextStateTest, AnchorOffsetNeedsBothComponents) {
  Scale(2, 3, 1, 1);
  const struct {
    std::int32_t dx, dy, wantX, wantY;
  } cases[] = {
      {0, 5, 0, 0}, {5, 0, 0, 0}, {0, 0, 0, 0}, {4, 5, 8, 15}, {-4, 5, -8, 15},
  };
  for (const auto& c : cases) {
    // A value that no case expects shows that the zero results are really written.
    dc.anchorOffsetX = dc.anchorOffsetY = 77;
    dc.SetTextAnchor(2, 0, c.dx, c.dy);
    EXPECT_EQ(dc.textAnchor, 2);
    EXPECT_EQ(dc.anchorOffsetX, c.wantX) << c.dx << "," << c.dy;
    EXPECT_EQ(dc.anchorOffsetY, c.wantY) << c.dx << "," << c.dy;
  }
  // Half pixels round up.
  Scale(1, 1, 2, 2);
  // Up means towards positive infinity: 1.5 becomes 2, but -1.5 becomes -1.
  dc.SetTextAnchor(0, 0, 3, -3);
  EXPECT_EQ(dc.anchorOffsetX, 2);
  EXPECT_EQ(dc.anchorOffsetY, -1);
}

TEST_F(TextStateTest, EffectOffsetIsFixedPointAndWidthsNeverVanish) {
  Scale(1, 2, 10, 10);
  dc.text.flags = 0;
  // The mapping scales x by 0.1 and y by 0.2. The width 3 is measured along both axes, 0.3 and
  // 0.6, and comes out as at least 1. The offset (5, 10) becomes 0.5 and 2 pixels, kept in 256ths
  // as 128 and 512. A last argument of 0 stays 0 and is not raised to 1.
  dc.SetTextEffect(0x1234, 3, 5, 10, 0);
  EXPECT_EQ(dc.effectKind, 0x1234u);
  EXPECT_EQ(dc.effectGeometry[0], 1);  // 0.3 pixel
  EXPECT_EQ(dc.effectGeometry[1], 1);  // 0.6 pixel rounds to 1
  EXPECT_EQ(dc.effectGeometry[2], 128);
  EXPECT_EQ(dc.effectGeometry[3], 512);
  EXPECT_EQ(dc.effectGeometry[4], 0);
  EXPECT_EQ(dc.effectGeometry[5], 0);
  EXPECT_EQ(dc.text.flags, kGlyphFlagBoxDirty | kGlyphFlagFontDirty);

  WorldXFORM xf;
  xf.m11 = 0;
  xf.m21 = -4;  // x' = -4y
  xf.m12 = 2;   // y' = 2x
  xf.m22 = 0;
  // The mapping goes back to one to one, so the numbers below come from the world transform alone.
  Scale(1, 1, 1, 1);
  dc.SetWorldTransform(xf);
  // Widths use the size of the scale without its sign: 3 * 4 = 12 and 3 * 2 = 6, and likewise 5
  // gives 20 and 10. The offset keeps its sign and swaps axes, so (1, 1) becomes (-4, 2) in
  // 256ths.
  dc.SetTextEffect(1, 3, 1, 1, 5);
  EXPECT_EQ(dc.effectGeometry[0], 12);
  EXPECT_EQ(dc.effectGeometry[1], 6);
  EXPECT_EQ(dc.effectGeometry[2], -4 * 256);
  EXPECT_EQ(dc.effectGeometry[3], 2 * 256);
  EXPECT_EQ(dc.effectGeometry[4], 20);
  EXPECT_EQ(dc.effectGeometry[5], 10);
}

TEST_F(TextStateTest, ColoursFontsStyleAndReset) {
  dc.text.flags = 0;
  dc.SetTextColors(1, 2, kColourNone, 4);
  EXPECT_EQ(dc.colourSlots[2], kColourNone);
  EXPECT_EQ(dc.colourSlots[3], 4u);
  // Colours do not affect glyph shapes or sizes, so no dirty flag is raised.
  EXPECT_EQ(dc.text.flags, 0);

  dc.SetTextFonts(0x05FF0D2A, kNoFontId);
  dc.SetTextStyle(0x11, 3, 0x20);
  EXPECT_EQ(dc.text.font, 0x05FF0D2Au);
  EXPECT_EQ(dc.text.westernFont, kNoFontId);
  EXPECT_EQ(dc.text.orientation, 0x11);
  EXPECT_EQ(dc.text.layoutMode, 3);
  EXPECT_EQ(dc.text.variant, 0x20);
  // Font and style changes mark the font but not the box, unlike the size and angle setters, which
  // mark both.
  EXPECT_EQ(dc.text.flags, kGlyphFlagFontDirty);

  // The anchor and angle are moved away from their defaults first, so the reset has something to
  // undo.
  dc.SetTextAnchor(3, 0, 2, 2);
  dc.SetTextAngle(900000, 0, 0);
  // A height of 0 takes the width, giving a square cell of 12. The matrix, anchor and effect
  // settings return to their defaults.
  dc.ResetTextState(12, 0);
  EXPECT_EQ(dc.text.width, 12);
  EXPECT_EQ(dc.text.height, 12);
  EXPECT_EQ(dc.text.matrix[0], 0x10000);
  EXPECT_EQ(dc.text.matrix[1], 0);
  EXPECT_EQ(dc.textAnchor, 0);
  EXPECT_EQ(dc.anchorOffsetX, 0);
  EXPECT_EQ(dc.effectKind, 1u);
  EXPECT_EQ(dc.effectGeometry[0], 1);
  EXPECT_EQ(dc.effectGeometry[4], 3);

  dc.ResetTextState(0, 0);  // keeps the size
  EXPECT_EQ(dc.text.width, 12);
}

}  // namespace
