#include <gtest/gtest.h>

#include "render/FontMBCS.h"

namespace {

TEST(FontMBCS, EdgeCodes) {
  struct Case {
    DWORD utf16, code;
  } cases[] = {
      {0x41, 0x41},       {0x80, 0x8080},     {0x4E00, 0xA121},   {0x9FA5, 0xFEC3},
      {0x27DF, 0x9021},   {0x3000, 0x9021},   {0x2000, 0x8821},   {0xFFFD, 0x88E0},
      {0x20C0, 0x88E1},   {0xFF01, 0xA021},   {0x0200, 0xFF2363}, {0x9FA6, 0xFF80C7},
  };
  for (const auto& c : cases) EXPECT_EQ(CharToFontCode(c.utf16), c.code) << std::hex << c.utf16;
  EXPECT_EQ(FontCodeToChar(0xA121), 0x4E00u);
  EXPECT_EQ(FontCodeToChar(0x9021), 0x3000u);  // shared by U+27DF and U+3000
  EXPECT_EQ(FontCodeToChar(0x8820), 0x3000u);  // trail below 0x21
  EXPECT_EQ(FontCodeToChar(0x7F41), 0x3000u);  // lead below 0x80
  EXPECT_EQ(FontCodeToChar(0x8021), 0x3000u);  // ordinal 0
}

// Every unit goes there and back, except the block edges that share
// ordinals: those decode to the later block's character.
TEST(FontMBCS, RoundTripOfEveryUnit) {
  for (DWORD c = 0; c <= 0xFFFF; ++c) {
    DWORD expect = c;
    if (c == 0x034F) expect = 0x0370;
    else if (c == 0x27DF) expect = 0x3000;
    else if (c == 0x31AE || c == 0x31AF) expect = 0x3200 + (c - 0x31AE);
    else if (c >= 0x3D36 && c <= 0x3D3F) expect = 0xFF01 + (c - 0x3D36);
    ASSERT_EQ(FontCodeToChar(CharToFontCode(c)), expect) << std::hex << c;
  }
}

TEST(FontMBCS, TextConversionsRespectTheirBuffers) {
  BYTE out[8];
  const WCHAR ab[] = {u'a', u'b', 0};
  EXPECT_EQ(TextToFontCode(out, ab, 3), 2);
  EXPECT_STREQ(reinterpret_cast<char*>(out), "ab");
  const WCHAR mixed[] = {u'a', 0x4E00, 0x0200, 0};
  EXPECT_EQ(TextToFontCode(out, mixed, 4), 3);  // the ideograph fits, the three-byte code does not
  EXPECT_EQ(out[1], 0xA1);
  EXPECT_EQ(out[3], 0);
  EXPECT_EQ(TextToFontCode(out, mixed, 8), 6);

  WCHAR back[4];
  EXPECT_EQ(FontCodeToText(back, out, 4), 3);
  EXPECT_EQ(back[1], 0x4E00);
  EXPECT_EQ(back[2], 0x0200);
  EXPECT_EQ(back[3], 0);
  EXPECT_EQ(FontCodeToText(back, out, 2), 1);
  EXPECT_EQ(back[1], 0);
  const BYTE cut[] = {'x', 0xA1, 0};
  EXPECT_EQ(FontCodeToText(back, cut, 4), 1);
}

}  // namespace
