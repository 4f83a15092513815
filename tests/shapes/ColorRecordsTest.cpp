/*
 * Checks colour records of eight 16-bit words: their byte form, their conversions to RGB, CMYK and
 * packed words, their equality, and the printing plates made from records, colour words and pixel
 * rows. A plate level runs from 0 for full ink to 255 for none, so an expected 0xFFFFFF is bare
 * paper and kNoneColor means the plate is not painted. RGB input is split by a black curve held
 * outside the records, which the last test replaces and the fixture puts back.
 */
#include <gtest/gtest.h>

#include "shapes/ColorRecords.h"

namespace {

// Arguments follow the order of the record's words and the tail defaults to zero, so an RGB case
// can stop at b and a named one, whose id lies in R and G, at g.
ColorSPEC Spec(WORD flags, WORD r, WORD g, WORD b = 0, WORD c = 0, WORD m = 0, WORD y = 0,
               WORD k = 0) {
  ColorSPEC s;
  s.Flags = flags;
  s.R = r;
  s.G = g;
  s.B = b;
  s.C = c;
  s.M = m;
  s.Y = y;
  s.K = k;
  return s;
}

class ColorRecords : public ::testing::Test {
 protected:
  // The curve outlives a test, so it is reset after each one. Without this, a curve set by the
  // last test would reach other tests, whose numbers hold just for the start-up curve.
  void TearDown() override { ResetBlackGeneration(); }
};

TEST_F(ColorRecords, StartUpBlackCurve) {
  // The values fit 255 * (1 - ((255 - m) / 255)^3), rounded. For m = 128 the cube of 127/255 is
  // 0.1235, which leaves 223.5 and gives 223.
  const std::pair<int, int> table[] = {{255, 255}, {254, 255}, {128, 223}, {64, 148},
                                       {1, 3},     {0, 0}};
  for (auto [m, t] : table) EXPECT_EQ(BlackTable(m), t) << m;
  EXPECT_EQ(BlackPixelLevel(), 85);
  // Colour plates divide a channel by its table entry, so an entry below m would push the level
  // past 255.
  for (int m = 0; m < 256; ++m) EXPECT_GE(BlackTable(m), m);
  EXPECT_DOUBLE_EQ(BlackGeneration(0.5), 0.125);
}

TEST_F(ColorRecords, RecordBytesAndConversions) {
  BYTE bytes[kColorSpecSize];
  const ColorSPEC named = Spec(CSPEC_NAMED | CSPEC_KNOCKOUT, 0x5678, 0x1234, 0, 1, 2, 3, 4);
  ColorSpecToBytes(named, bytes);
  // Words are stored low byte first: Flags fill bytes 0 and 1, R starts at byte 2, and K fills
  // bytes 14 and 15. The named id puts G above R, so 0x1234 and 0x5678 give 0x12345678.
  EXPECT_EQ(bytes[0], 0x20);
  EXPECT_EQ(bytes[1], 0x03);
  EXPECT_EQ(bytes[2], 0x78);
  EXPECT_EQ(bytes[15], 0x00);
  EXPECT_EQ(bytes[14], 0x04);
  const ColorSPEC back = ColorSpecFromBytes(bytes);
  EXPECT_EQ(back.NamedId(), 0x12345678u);
  EXPECT_EQ(back.K, 4);

  // Pure cyan ink: no red, full green and blue.
  EXPECT_EQ(ColorSpecToRGB(Spec(CSPEC_CMYK, 0, 0, 0, 0xFFFF)), 0x00FFFF00u);
  // The high byte of each channel is kept, with red lowest: 0x12, 0x56 and 0x9A become 0x009A5612.
  EXPECT_EQ(ColorSpecToRGB(Spec(CSPEC_RGB, 0x1234, 0x5678, 0x9ABC)), 0x009A5612u);
  // The display-RGB kind shows its RGB channels.
  EXPECT_EQ(ColorSpecToRGB(Spec(CSPEC_RGB_CMYK, 0xFF00, 0, 0, 0xFFFF)), 0x000000FFu);
  WORD r, g, b;
  CmykToRgb16(0, 0xFFFF, 0, 0x8000, r, g, b);
  EXPECT_EQ(r, 0x7FFF);
  EXPECT_EQ(g, 0);
  EXPECT_EQ(b, 0x7FFF);

  struct Case {
    WORD r, g, b, c, m, y, k;
  };
  // In the third row the strongest channel is half, so black is 0.5 cubed, 0.125 or 0x2000. Cyan
  // is then 1 - 0.5 / 0.875 = 0.4286, or 0x6DB6.
  const Case cases[] = {
      {0x4000, 0x4000, 0x4000, 0, 0, 0, 0xBFFF},  // grey: black ink only
      {0xFFFF, 0, 0, 0, 0xFFFF, 0xFFFF, 0},       // red: magenta and yellow
      {0x8000, 0, 0, 0x6DB6, 0xFFFF, 0xFFFF, 0x2000},
  };
  for (const Case& t : cases) {
    WORD c, m, y, k;
    RgbToCmyk16(t.r, t.g, t.b, c, m, y, k);
    EXPECT_EQ(c, t.c);
    EXPECT_EQ(m, t.m);
    EXPECT_EQ(y, t.y);
    EXPECT_EQ(k, t.k);
  }

  ColorSPEC fromRef = Spec(CSPEC_NAMED, 1, 2, 3, 4, 5, 6, 7);
  ColorSpecFromRGB(0x00332211, fromRef);
  EXPECT_TRUE(ColorSpecEqual(fromRef, Spec(CSPEC_RGB, 0x1100, 0x2200, 0x3300)));
  // Equality of RGB records skips the inks, so the clearing of the old K needs its own check.
  EXPECT_EQ(fromRef.K, 0);
}

TEST_F(ColorRecords, PackedWords) {
  // Each ink keeps its top seven bits: C at bit 21, M at 14, Y at 7, K at 0. Here C gives 0x7F <<
  // 21 and K gives 0x40, under the top bit that marks the ink form. Bit 30 is the knockout mark.
  EXPECT_EQ(PackColorSpec(Spec(CSPEC_CMYK, 0, 0, 0, 0xFFFF, 0, 0, 0x8000)), 0x8FE00040u);
  EXPECT_EQ(PackColorSpec(Spec(CSPEC_NAMED | CSPEC_KNOCKOUT, 9, 9, 9, 0, 0x4000, 0x200)),
            0xC0000000u | 32u << 14 | 1u << 7);
  EXPECT_EQ(PackColorSpec(Spec(CSPEC_RGB, 0x1234, 0x5678, 0x9ABC)), 0x009A5612u);
  EXPECT_EQ(PackColorSpec(Spec(CSPEC_RGB | CSPEC_KNOCKOUT, 0xFFFF, 0, 0)), 0x400000FFu);
  // Other patterns in the knockout bits are not the knockout mark.
  EXPECT_EQ(PackColorSpec(Spec(CSPEC_RGB | 0x0060, 0xFFFF, 0, 0)), 0x000000FFu);
}

TEST_F(ColorRecords, EqualityAndNamedColours) {
  struct Case {
    ColorSPEC a, b;
    bool equal;
  };
  // The kind decides which words count: RGB compares the channels, CMYK the inks, the combined
  // kind both, and a named colour its two id words alone.
  const Case cases[] = {
      {Spec(0xFFFF, 1, 2, 3), Spec(0xFFFF, 4, 5, 6, 7), true},
      {Spec(CSPEC_RGB, 1, 2, 3), Spec(CSPEC_CMYK, 1, 2, 3), false},
      {Spec(CSPEC_RGB, 1, 2, 3, 9), Spec(CSPEC_RGB, 1, 2, 3, 8), true},
      {Spec(CSPEC_RGB, 1, 2, 3), Spec(CSPEC_RGB, 1, 2, 4), false},
      {Spec(CSPEC_CMYK, 1, 2, 3, 5), Spec(CSPEC_CMYK, 7, 7, 7, 5), true},
      {Spec(CSPEC_CMYK, 0, 0, 0, 5), Spec(CSPEC_CMYK, 0, 0, 0, 6), false},
      {Spec(CSPEC_RGB_CMYK, 1, 2, 3, 5), Spec(CSPEC_RGB_CMYK, 1, 2, 3, 6), false},
      {Spec(CSPEC_RGB_CMYK, 1, 2, 3, 5), Spec(CSPEC_RGB_CMYK, 1, 2, 4, 5), false},
      {Spec(CSPEC_NAMED, 1, 2, 3, 5), Spec(CSPEC_NAMED, 1, 2, 9, 6), true},
      {Spec(CSPEC_NAMED, 1, 2), Spec(CSPEC_NAMED, 1, 3), false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(ColorSpecEqual(cases[i].a, cases[i].b), cases[i].equal) << i;

  const ColorSPEC replacement = Spec(CSPEC_CMYK, 0, 0, 0, 1, 2, 3, 4);
  ColorSPEC named = Spec(CSPEC_NAMED, 7, 0);
  // The id must match and the record must be of the named kind. Here 8 misses id 7, and further
  // down an RGB record with 7 in R stays as it is.
  ReplaceNamedColor(8, named, replacement);
  EXPECT_EQ(named.Flags, CSPEC_NAMED);
  ReplaceNamedColor(7, named, replacement);
  EXPECT_TRUE(ColorSpecEqual(named, replacement));
  ColorSPEC rgb = Spec(CSPEC_RGB, 7, 0, 0);
  ReplaceNamedColor(7, rgb, replacement);
  EXPECT_EQ(rgb.Flags, CSPEC_RGB);

  EXPECT_FALSE(ColorSpecHasInk(Spec(CSPEC_RGB, 0xFFFF, 0xFFFF, 0xFFFF)));
  EXPECT_TRUE(ColorSpecHasInk(Spec(CSPEC_RGB, 0xFFFF, 0xFFFF, 0xFF00)));
  EXPECT_FALSE(ColorSpecHasInk(Spec(CSPEC_CMYK, 0, 0, 0)));
  EXPECT_TRUE(ColorSpecHasInk(Spec(CSPEC_NAMED, 0, 0, 0, 0, 0, 0, 1)));
}

TEST_F(ColorRecords, PlatesOfColourRecords) {
  using PLATE = DWORD (*)(const ColorSPEC&);
  const PLATE plates[4] = {&SeparateCyan, &SeparateMagenta, &SeparateYellow, &SeparateBlack};
  struct Case {
    ColorSPEC spec;
    DWORD cyan, magenta, yellow, black;
  };
  const WORD kRgbKnockout = CSPEC_RGB | CSPEC_KNOCKOUT;
  const Case cases[] = {
      {Spec(CSPEC_CMYK, 0, 0, 0, 0x8000, 0, 0xFFFF, 0x1000), 0x7F7F7F, 0xFFFFFF, 0, 0xEFEFEF},
      // Knockout ink without ink on a plate leaves that plate unpainted.
      {Spec(CSPEC_CMYK | CSPEC_KNOCKOUT, 0, 0, 0, 0xFFFF), 0, kNoneColor, kNoneColor, kNoneColor},
      {Spec(CSPEC_RGB, 0x8000, 0, 0), 0x929292, 0, 0, 0xDFDFDF},
      {Spec(CSPEC_RGB, 0x6400, 0x6400, 0x6400), 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0x646464},
      // White has no ink, so it is painted white even with the knockout mark.
      {Spec(kRgbKnockout, 0xFFFF, 0xFFFF, 0xFFFF), 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF},
      {Spec(kRgbKnockout, 0xFFFF, 0, 0), kNoneColor, 0, 0, kNoneColor},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const DWORD want[4] = {cases[i].cyan, cases[i].magenta, cases[i].yellow, cases[i].black};
    for (int p = 0; p < 4; ++p) EXPECT_EQ(plates[p](cases[i].spec), want[p]) << i << " " << p;
  }
}

TEST_F(ColorRecords, PlatesOfColourWords) {
  struct Case {
    DWORD color;
    DWORD plates[5];
  };
  // These words hold red in the top byte, unlike the packed records. For 0x00800000 the red level
  // is 128 and its table entry 223, so cyan is 128 * 255 / 223 = 146, or 0x92.
  const Case cases[] = {
      {0x00FF0000, {0x00FF0000, 0xFFFFFF, 0, 0, 0xFFFFFF}},
      {0x0000FF00, {0x0000FF00, 0, 0xFFFFFF, 0, 0xFFFFFF}},
      {0x00800000, {0x00800000, 0x929292, 0, 0, 0xDFDFDF}},
      // Greys print on the black plate only, as they are.
      {0x00646464, {0x00646464, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0x00646464}},
      {kNoneColor, {kNoneColor, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, kNoneColor}},
  };
  for (const Case& t : cases)
    for (int p = 0; p < 5; ++p)
      EXPECT_EQ(SeparateColorWord[p](t.color), t.plates[p]) << std::hex << t.color << " " << p;
}

TEST_F(ColorRecords, PlatesOfPixelRows) {
  EXPECT_EQ(SeparateRow[0], nullptr);
  // Two rows of two pixels (blue, green, red), rows padded to 8 bytes.
  const BYTE src[16] = {0, 0, 0, 0, 0, 128, 0xEE, 0xEE,   // black, dark red
                        100, 100, 100, 255, 0, 0, 0xEE, 0xEE};  // grey, blue
  struct Case {
    int plate;
    BYTE want[4];
  };
  // Rows treat greys differently from colour words: grey 100 has black level 198 and puts 100 *
  // 255 / 198 = 128 on each colour plate. A black pixel cannot be divided that way and takes
  // BlackPixelLevel, 85.
  const Case cases[] = {
      {PLATE_CYAN, {85, 146, 128, 0}},
      {PLATE_MAGENTA, {85, 0, 128, 0}},
      {PLATE_YELLOW, {85, 0, 128, 255}},
      {PLATE_BLACK, {0, 223, 198, 255}},
  };
  for (const Case& t : cases) {
    BYTE dest[6] = {0x11, 0x11, 0x11, 0x11, 0x11, 0x11};
    SeparateRow[t.plate](dest, src, 2, 8, 3, 2);
    EXPECT_EQ(dest[0], t.want[0]) << t.plate;
    EXPECT_EQ(dest[1], t.want[1]) << t.plate;
    // The destination rows are three bytes apart but two pixels wide, so the third byte must keep
    // its fill value.
    EXPECT_EQ(dest[2], 0x11) << t.plate;
    EXPECT_EQ(dest[3], t.want[2]) << t.plate;
    EXPECT_EQ(dest[4], t.want[3]) << t.plate;
  }
}

TEST_F(ColorRecords, SteepCurvesKeepPlateLevelsInRange) {
  // Curves above n = 256 make the black table fall below the channel; the
  // plates must stay bytes and never divide by a zero table entry.
  for (int n : {0, 1, 300, 1000, -5}) {
    SetBlackGeneration(n);
    for (int m = 0; m < 256; ++m) {
      // The blue of 1 keeps the word from being a grey, which would skip the division. A remainder
      // of zero by 0x010101 means that the three bytes are equal.
      DWORD word = SeparateColorWord[PLATE_CYAN](static_cast<DWORD>(m) << 16 | 1);
      EXPECT_EQ(word % 0x010101u, 0u) << n << " " << m;
      EXPECT_LE(word, 0xFFFFFFu);
    }
    WORD c, mg, y, k;
    // This conversion and the row below run for their divisions alone; their results are not
    // compared.
    RgbToCmyk16(0x0100, 0, 0, c, mg, y, k);
    BYTE row[3] = {1, 0, 200};
    BYTE out = 0;
    SeparateRow[PLATE_CYAN](&out, row, 1, 3, 1, 1);
  }
  SetBlackGeneration(0);
  EXPECT_EQ(BlackTable(0), 0);
  EXPECT_EQ(BlackTable(1), 255);
}

}  // namespace
