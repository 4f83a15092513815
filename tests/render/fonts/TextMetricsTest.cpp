/*
 * Checks the advances and kerning of the western font, whose table values are in 256ths of the
 * requested width, after the fixture has written and loaded the font file.
 */
#include <gtest/gtest.h>

#include "FontTestFolder.h"
#include "render/TextState.h"

using namespace fontfix;

namespace {

class WesternMetricsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder.Write("westfont.vct", WestFontVct());
    ASSERT_EQ(LoadWestFontVct(), 1) << LoaderMessage();
  }
  static GlyphSPEC Request(std::int32_t width) {
    GlyphSPEC s;
    s.width = width;
    s.height = width;
    return s;
  }
  FontTestFolder folder;
};

TEST_F(WesternMetricsTest, AdvancesScaleTheTableAndAZeroGivesHalfTheWidth) {
  // 'A' at 48 is 600 * 48 / 256 = 112.5, cut to 112. 'B' falls back to half the width, 49 / 2 =
  // 24, and half size halves once more, 128 to 64.
  const struct {
    std::uint32_t code;
    std::int32_t width;
    bool halfSize;
    std::int32_t want;
  } cases[] = {
      {'A', 256, false, 600}, {'O', 256, false, 700}, {'A', 48, false, 112},
      {'A', 256, true, 300},  {'B', 256, false, 128}, {'B', 256, true, 64},
      {'B', 49, false, 24},   {0x1E00, 256, false, 128},
  };
  for (const auto& c : cases) {
    const GlyphSPEC s = Request(c.width);
    EXPECT_EQ(WesternFontAdvance(0, c.code, &s, c.halfSize), c.want)
        << c.code << " at " << c.width;
  }
  const GlyphSPEC s = Request(40);
  EXPECT_EQ(WesternFontAdvance(5, 'A', &s, false), 40);  // no such font: the full width
}

TEST_F(WesternMetricsTest, KerningScalesThePairTable) {
  const GlyphSPEC big = Request(256);
  EXPECT_EQ(WesternFontKerning(0, 'A', 'O', &big), -40);
  EXPECT_EQ(WesternFontKerning(0, 'O', 'A', &big), -30);
  EXPECT_EQ(WesternFontKerning(0, 'A', 'A', &big), 0);
  const GlyphSPEC small = Request(48);
  // -40 * 48 / 256 is -7.5, which goes down to -8; cutting towards zero would give -7.
  EXPECT_EQ(WesternFontKerning(0, 'A', 'O', &small), -8);
  EXPECT_EQ(WesternFontKerning(0, 0x100, 'O', &small), 0);
}

}  // namespace
