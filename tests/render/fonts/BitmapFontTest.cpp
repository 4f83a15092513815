#include <gtest/gtest.h>

#include <cstring>

#include "FontTestFolder.h"
#include "platform/gdi/Surface.h"
#include "render/DisplaySetup.h"
#include "render/FontMBCS.h"

using namespace fontfix;

namespace {

class BitmapFontTest : public ::testing::Test {
 protected:
  FontTestFolder folder;
  void WriteAll(bool allUnifonts = true) {
    folder.Write("westfont.dot", WestFontDot());
    folder.Write("westfont.vct", WestFontVct());
    if (allUnifonts) {
      for (int n : {13, 16, 20, 24}) folder.Write("unifont." + std::to_string(n), Unifont(n));
    }
  }
};

const BYTE* T(const char* s) { return reinterpret_cast<const BYTE*>(s); }

TEST_F(BitmapFontTest, LoadSystemFontsNeedsItsFiles) {
  EXPECT_EQ(LoadSystemFonts(), 0);
  EXPECT_EQ(LoaderMessage(), "Unable to open file WESTFONT.DOT !");
  EXPECT_EQ(TheScratchArena().lastErrorCode, 0);  // the bitmap-font loader sets the message alone
  folder.Write("westfont.dot", WestFontDot());
  EXPECT_EQ(LoadSystemFonts(), 0);
  EXPECT_EQ(LoaderMessage(), "Unable to open file WESTFONT.VCT !");
  EXPECT_EQ(TheScratchArena().lastErrorCode, kLoaderErrorOpen);
  folder.Write("westfont.vct", WestFontVct());
  EXPECT_EQ(LoadSystemFonts(), 1);
  EXPECT_EQ(LargestUnifontSize(), 0);
}

TEST_F(BitmapFontTest, MeasureTable) {
  WriteAll();
  ASSERT_EQ(LoadSystemFonts(), 1);
  const DWORD prop16 = 5;  // proportional face of height 16
  struct Case {
    const char* text;
    DWORD selector;
    int width;
  } cases[] = {
      {"", prop16, 0},
      {"A&B", prop16, 7 + 6},
      {"A&&B", prop16, 7 + 5 + 6},
      {"A&B", prop16 | kLabelLiteralAmp, 7 + 5 + 6},
      {"A&&B", prop16 | kLabelLiteralAmp, 7 + 5 + 5 + 6},
      {"AB\nA", prop16, 13},
      {"A\nBBB", prop16, 18},
      {"AB", 1, 16},             // fixed face: 8 each
      {"\x01" "A", prop16, 8 + 7},  // control characters take the fixed width
      {"A\tB", prop16, 16 + 6},   // tab stops every face height
      {"\xA1\x21", prop16, 16},   // two-byte code: the face height
      {"\xA0\x90", prop16, 8},    // half-width form
      {"\x88\x91", 3, 12},        // superscript at height 24
      {"\x80\xB0", 2, 2 + 7},     // the small mark
      {"\xFF\x21\x21", prop16, 16},
      {"A\xA1", prop16, 7},       // a code cut short ends the text
  };
  for (const auto& c : cases) EXPECT_EQ(MeasureBitmapText(T(c.text), c.selector, nullptr), c.width) << c.text;
  const int tabs[] = {40, 80, 0};
  EXPECT_EQ(MeasureBitmapText(T("A\tB"), prop16, tabs), 46);
}

TEST_F(BitmapFontTest, DisplaySetupLoadsTheBitmapFonts) {
  ResetDisplay();
  EXPECT_EQ(InitGdiResources(), 0);
  EXPECT_EQ(LoaderMessage(), "Unable to open file WESTFONT.DOT !");
  WriteAll(false);
  ResetDisplay();
  EXPECT_EQ(InitGdiResources(), 3);
  EXPECT_GT(MeasureBitmapText(T("AB"), 5, nullptr), 0);
  ResetDisplay();
  ResetScratchArena();
}

TEST(BitmapFont, NextTabStopTable) {
  const int tabs[] = {40, 80, 0};
  struct Case {
    int x, step;
    const int* tabs;
    int stop;
  } cases[] = {{10, 16, nullptr, 16}, {16, 16, nullptr, 32}, {10, 16, tabs, 40}, {90, 16, tabs, 96}, {40, 16, tabs, 80}};
  for (const auto& c : cases) EXPECT_EQ(NextTabStop(c.x, c.step, c.tabs), c.stop) << c.x;
}

TEST_F(BitmapFontTest, UnifontGlyphsAndScaling) {
  folder.Write("westfont.dot", WestFontDot());
  folder.Write("westfont.vct", WestFontVct());
  folder.Write("unifont.16", Unifont(16));
  ASSERT_EQ(LoadSystemFonts(), 1);
  EXPECT_EQ(LargestUnifontSize(), 16);
  const BYTE* g = GetUnifontGlyph(1, 16);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g[0], 0x80);
  EXPECT_EQ(g[1], 0x00);
  // Every size uses the one file, scaled.
  for (int size : {8, 13, 20, 24}) {
    g = GetUnifontGlyph(2, size);
    ASSERT_NE(g, nullptr) << size;
    int stride = (size + 7) / 8;
    EXPECT_EQ(g[0], 0xFF) << size;
    EXPECT_EQ(g[stride * (size - 1)], 0) << size;
  }
  EXPECT_EQ(GetUnifontGlyph(27497, 16), nullptr);
  EXPECT_EQ(GetUnifontGlyph(-1, 16), nullptr);
  EXPECT_EQ(GetUnifontGlyph(3, 16), nullptr);  // beyond the three glyphs of the file
  EXPECT_EQ(GetUnifontGlyph(0, 25), nullptr);
}

TEST_F(BitmapFontTest, UnifontFileBySize) {
  WriteAll();
  ASSERT_EQ(LoadSystemFonts(), 1);
  // Glyph 1 is the left column: a file read at its own size answers it as is.
  for (int size : {13, 16, 20, 24}) {
    const BYTE* g = GetUnifontGlyph(1, size);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g[((size + 7) / 8) * (size - 1)], 0x80) << size;
  }
}

TEST_F(BitmapFontTest, VariantTables) {
  DWORD list[8];
  EXPECT_EQ(MapCJKVariant(0x4E00, 0x10, list, 8), 0x4E00u);  // no table file
  EXPECT_EQ(list[0], 0x4E00u);
  EXPECT_EQ(list[1], 0u);
  folder.Write("tradchi.trs", VariantTable());
  EXPECT_EQ(MapCJKVariant(0x4E00, 0x20, list, 8), 0x4E01u);
  EXPECT_EQ(list[0], 0x4E01u);
  EXPECT_EQ(list[1], 0u);
  EXPECT_EQ(MapCJKVariant(0x4E02, 0x20, list, 8), 0x4E03u);
  EXPECT_EQ(list[0], 0x4E03u);
  EXPECT_EQ(list[1], 0x4E04u);
  EXPECT_EQ(list[2], 0x4E05u);
  EXPECT_EQ(list[3], 0u);
  // The list is cut at its capacity.
  list[2] = 0xDEAD;
  EXPECT_EQ(MapCJKVariant(0x4E02, 0x20, list, 2), 0x4E03u);
  EXPECT_EQ(list[1], 0u);
  EXPECT_EQ(list[2], 0xDEADu);
  EXPECT_EQ(MapCJKVariant(0x4E03, 0x20, nullptr, 0), 0x4E03u);
  EXPECT_EQ(MapCJKVariant(0x3000, 0x20, nullptr, 0), 0x3000u);
  EXPECT_EQ(MapCJKVariant(0x4E00, 0x50, nullptr, 0), 0x4E00u);
  // A damaged list pointer answers the code itself.
  Bytes bad = VariantTable();
  Put16(bad, 0, 0x4000);
  folder.Write("simchi.trs", bad);
  EXPECT_EQ(MapCJKVariant(0x4E00, 0x10, list, 8), 0x4E00u);
}

TEST(BitmapFont, StretchMonoBitsCopiesScalesAndTurns) {
  // A 4x2 bitmap: top row 1000, bottom row 0001.
  const BYTE in[2] = {0x80, 0x10};
  BYTE out[8] = {};
  EXPECT_EQ(StretchMonoBits(out, in, 4, 2, 1, 4, 2, 1, 0, 2, 0), 2);
  EXPECT_EQ(out[0], 0x80);
  EXPECT_EQ(out[1], 0x10);
  EXPECT_EQ(StretchMonoBits(out, in, 4, 2, 1, 8, 4, 1, 0, 4, 0), 4);
  EXPECT_EQ(out[0], 0xC0);
  EXPECT_EQ(out[1], 0xC0);
  EXPECT_EQ(out[3], 0x03);
  // A half turn puts the set pixels at the opposite corners.
  EXPECT_EQ(StretchMonoBits(out, in, 4, 2, 1, 4, 2, 1, 0, 2, 2), 2);
  EXPECT_EQ(out[0], 0x80);
  EXPECT_EQ(out[1], 0x10);
  // Quarter turns give a 2x4 bitmap.
  StretchMonoBits(out, in, 4, 2, 1, 2, 4, 1, 0, 4, 1);  // counter-clockwise
  EXPECT_EQ(out[0], 0x40);  // the bottom-right pixel comes to the top right
  EXPECT_EQ(out[3], 0x80);  // the top-left pixel comes to the bottom left
  StretchMonoBits(out, in, 4, 2, 1, 2, 4, 1, 0, 4, 3);  // clockwise
  EXPECT_EQ(out[0], 0x40);
  EXPECT_EQ(out[3], 0x80);
  EXPECT_EQ(StretchMonoBits(out, in, 4, 2, 1, 4, 2, 1, 1, 5, 0), 1);  // cut at the out height
  EXPECT_EQ(StretchMonoBits(out, in, 4, 2, 1, 4, 2, 1, 2, 1, 0), 0);
}

// Shrinking a glyph keeps each one-pixel stroke and the gaps between them:
// a 王-like square of three one-pixel bars and a one-pixel stem, at every
// smaller size, in every turn and in bands, shows three bars and one stem
// (turned a quarter: three stems and one bar).
TEST(BitmapFont, ScaleGlyphBitsKeepsOnePixelStrokes) {
  constexpr int kIn = 24;
  const int bars[3] = {2, 11, 21};
  const int stem = 13;
  std::vector<BYTE> in(kIn * 3, 0);
  auto set = [&](int x, int y) { in[static_cast<std::size_t>(y * 3 + (x >> 3))] |= static_cast<BYTE>(0x80 >> (x & 7)); };
  for (int b : bars)
    for (int x = 3; x < 21; ++x) set(x, b);
  for (int y = 2; y < 22; ++y) set(stem, y);
  // Groups of neighbouring lines whose run of ink is at least half the size.
  auto groups = [](const std::vector<BYTE>& bits, int n, int stride, bool rows) {
    int count = 0;
    bool in = false;
    for (int l = 0; l < n; ++l) {
      int run = 0, longest = 0;
      for (int a = 0; a < n; ++a) {
        const int x = rows ? a : l, y = rows ? l : a;
        run = (bits[static_cast<std::size_t>(y * stride + (x >> 3))] >> (7 - (x & 7))) & 1 ? run + 1 : 0;
        longest = std::max(longest, run);
      }
      const bool stroke = longest * 2 >= n;
      count += stroke && !in;
      in = stroke;
    }
    return count;
  };
  for (int n = 9; n < kIn; ++n) {
    for (int mode = 0; mode < 4; ++mode) {
      SCOPED_TRACE(std::to_string(n) + " mode " + std::to_string(mode));
      const int stride = (n + 7) / 8;
      std::vector<BYTE> out(static_cast<std::size_t>(stride) * n, 0xFF);
      // In two bands, as the glyph rasterizer draws a tall glyph.
      const int half = n / 2;
      EXPECT_EQ(ScaleGlyphBits(out.data(), in.data(), kIn, kIn, 3, n, n, stride, 0, half, mode), half);
      EXPECT_EQ(ScaleGlyphBits(out.data() + half * stride, in.data(), kIn, kIn, 3, n, n, stride, half, n, mode),
                n - half);
      const bool turned = (mode & 1) != 0;
      EXPECT_EQ(groups(out, n, stride, !turned), 3) << "bars";
      EXPECT_EQ(groups(out, n, stride, turned), 1) << "stem";
    }
  }
  // Growing and equal sizes are the nearest-pixel scaling.
  for (int n : {24, 31}) {
    const int stride = (n + 7) / 8;
    std::vector<BYTE> a(static_cast<std::size_t>(stride) * n), b(a.size());
    ScaleGlyphBits(a.data(), in.data(), kIn, kIn, 3, n, n, stride, 0, n, 1);
    StretchMonoBits(b.data(), in.data(), kIn, kIn, 3, n, n, stride, 0, n, 1);
    EXPECT_EQ(a, b) << n;
  }
}

// A headless device: one-bit bitmaps drawn as colour into a surface, with
// every call recorded.
struct TestDevice {
  DeviceINFO info;
  GdiSurface surface;
  struct Call {
    int x, y, op;
    DWORD colour;
    int w, h;
  };
  std::vector<Call> calls;

  explicit TestDevice(int bpp = 32) {
    surface.Resize(200, 120);
    info.bitsPerPixel = static_cast<std::uint8_t>(bpp);
    info.handle = this;
    info.DrawMonoBitmap = [](DeviceINFO* d, std::int32_t x, std::int32_t y, const MonoBITMAP* b, int op,
                             std::uint32_t colour) {
      auto* self = static_cast<TestDevice*>(d->handle);
      self->calls.push_back({x, y, op, colour, b->width, b->height});
      for (int r = 0; r < b->height; ++r)
        for (int c = 0; c < b->width; ++c) {
          if (!((b->bits[r * b->Stride() + (c >> 3)] >> (7 - (c & 7))) & 1)) continue;
          int px = x + c, py = y + r;
          if (px >= 0 && py >= 0 && px < self->surface.width && py < self->surface.height)
            self->surface.Row(py)[px] = colour;
        }
    };
    info.DrawImage = [](DeviceINFO* d, std::int32_t x, std::int32_t y, const ImageRECORD* r, int op,
                        std::uint32_t colour) {
      static_cast<TestDevice*>(d->handle)->calls.push_back({x, y, op + 100, colour, r->width, r->height});
    };
  }
  DWORD At(int x, int y) const { return surface.Row(y)[x]; }
};

TEST_F(BitmapFontTest, DrawLabelsWithAlignment) {
  WriteAll();
  ASSERT_EQ(LoadSystemFonts(), 1);
  const DWORD prop16 = 5;
  struct Case {
    DWORD flags;
    int x0, y0;  // where the first line lands for x = 100, y = 60
  } cases[] = {
      {3, 100, 60},
      {3 | kLabelHCentre, 100 - 13 / 2, 60},
      {3 | 0x20000, 100 - 13, 60},
      {3 | kLabelVMiddle, 100, 60 - 20},  // two lines of 16: (16 + 24) / 2
      {3 | 0x200000, 100, 60 - 40},
  };
  for (const auto& c : cases) {
    TestDevice dev;
    BYTE text[] = "AB\nA";
    DrawBitmapTextOn(&dev.info, 0, 0, 100, 60, text, prop16, c.flags, 0x112233, nullptr);
    EXPECT_STREQ(reinterpret_cast<char*>(text), "AB\nA");  // the caller's text is untouched
    ASSERT_EQ(dev.calls.size(), 2u);
    EXPECT_EQ(dev.calls[0].x, c.x0) << std::hex << c.flags;
    EXPECT_EQ(dev.calls[0].y, c.y0) << std::hex << c.flags;
    EXPECT_EQ(dev.calls[1].y, c.y0 + 24);
    EXPECT_EQ(dev.calls[0].op, 3);
    EXPECT_EQ(dev.calls[0].w, 13);
    EXPECT_EQ(dev.calls[0].h, 16);
    EXPECT_EQ(dev.At(c.x0, c.y0 + 5), 0x112233u);
    EXPECT_EQ(dev.At(c.x0 + 7, c.y0 + 5), 0x112233u);  // B starts after A's advance
    EXPECT_EQ(dev.At(c.x0 + 13, c.y0 + 5), 0u);  // the line ends after B
  }
  TestDevice dev;
  DrawBitmapTextOn(&dev.info, 5, 7, 10, 10, T("A"), prop16, 6 | kLabelAsImage, 0x10, nullptr);
  ASSERT_EQ(dev.calls.size(), 1u);
  EXPECT_EQ(dev.calls[0].op, 106);
  EXPECT_EQ(dev.calls[0].x, 15);
  EXPECT_EQ(dev.calls[0].y, 17);
  dev.calls.clear();
  DrawBitmapTextOn(&dev.info, 0, 0, 10, 10, T(""), prop16, 3, 0, nullptr);
  DrawBitmapTextOn(&dev.info, 0, 0, 10, 10, nullptr, prop16, 3, 0, nullptr);
  EXPECT_TRUE(dev.calls.empty());
}

TEST_F(BitmapFontTest, DisabledLookAndMnemonicUnderline) {
  WriteAll();
  ASSERT_EQ(LoadSystemFonts(), 1);
  TestDevice deep;
  DrawBitmapTextOn(&deep.info, 0, 0, 20, 20, T("A"), 5, 5, kLabelDisabled, nullptr);
  ASSERT_EQ(deep.calls.size(), 2u);
  EXPECT_EQ(deep.calls[0].colour, 0xFFFFFFu);
  EXPECT_EQ(deep.calls[0].op, 3);
  EXPECT_EQ(deep.calls[1].colour, 0x808080u);
  EXPECT_EQ(deep.calls[1].x, 19);
  EXPECT_EQ(deep.calls[1].y, 19);
  TestDevice mono(1);
  DrawBitmapTextOn(&mono.info, 0, 0, 20, 20, T("A"), 5, 5, kLabelDisabled, nullptr);
  ASSERT_EQ(mono.calls.size(), 1u);
  EXPECT_EQ(mono.calls[0].colour, 0x808080u);
  EXPECT_EQ(mono.calls[0].op, 5);

  // '&' underlines the next character at row h - 2 (h <= 16) or h - 3.
  struct Case {
    DWORD selector;
    int row;
  } cases[] = {{5, 14}, {7, 21}};
  for (const auto& c : cases) {
    MonoBITMAP img;
    ASSERT_GT(RenderBitmapText(T("&B A"), 4, c.selector, nullptr, &img), 0);
    EXPECT_EQ(img.width, 6 + 4 + 7);
    auto px = [&](int x, int y) { return (img.bits[y * img.Stride() + (x >> 3)] >> (7 - (x & 7))) & 1; };
    int h = img.height;
    // The fixture's glyphs fill their columns; rows outside them are blank
    // except the underline, which runs under B only.
    EXPECT_EQ(px(0, c.row), 1);
    EXPECT_EQ(px(5, c.row), 1);
    EXPECT_EQ(px(7, c.row), 0);
    EXPECT_EQ(h, BitmapFaceHeight(c.selector));
  }
}

TEST_F(BitmapFontTest, TwoByteCodesAndBuiltinSymbols) {
  WriteAll();
  ASSERT_EQ(LoadSystemFonts(), 1);
  MonoBITMAP img;
  // Unifont glyph 0 (all set) is the code of lead 0x80, trail 0x80.
  ASSERT_EQ(RenderBitmapText(T("\x80\x80"), 2, 5, nullptr, &img), 16);
  EXPECT_EQ(img.width, 16);
  EXPECT_EQ(img.bits[0], 0xFF);
  EXPECT_EQ(img.bits[31], 0xFF);
  for (int s = 1; s <= 8; ++s) {
    BYTE text[3] = {0x80, static_cast<BYTE>(s), 0};
    ASSERT_EQ(RenderBitmapText(text, 2, 7, nullptr, &img), 24);
    int set = 0;
    for (int i = 0; i < img.Stride() * img.height; ++i) set += __builtin_popcount(img.bits[i]);
    EXPECT_GT(set, 8) << s;
  }
  // A turned label swaps the sides of its image.
  ASSERT_EQ(RenderBitmapText(T("AB"), 2, 5 | (1u << kLabelTurnShift), nullptr, &img), 13);
  EXPECT_EQ(img.width, 16);
}

}  // namespace
