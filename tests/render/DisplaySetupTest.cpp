#include "render/DisplaySetup.h"

#include <gtest/gtest.h>

#include <cstring>

#include "render/BitmapDC.h"
#include "render/ScratchArena.h"

namespace {

// Stands in for the bitmap fonts, whose files these tests do not write.
int FontsLoaded() { return 1; }

TEST(DisplaySetup, SizeClasses) {
  struct {
    int h, cls;
  } cases[] = {{12, 0}, {14, 0}, {15, 1}, {18, 1}, {19, 2}, {22, 2}, {23, 3}, {40, 3}};
  for (auto c : cases) EXPECT_EQ(UIFontSizeClassOf(c.h), c.cls) << c.h;
}

TEST(DisplaySetup, InitAnswersColourScreenAndDefaultClass) {
  ResetDisplay();
  SetBitmapFontsLoader(FontsLoaded);
  SetUIFontMeasurer([](HDC, HFONT) { return 12; });
  EXPECT_EQ(InitGdiResources(), 3);
  EXPECT_EQ(TheDisplay().uiFontHeight, 12);  // 9 points at 96 dots per inch
  EXPECT_EQ(GetUIFontSizeClass(), 0);
  EXPECT_NE(TheDisplay().uiFonts[4], nullptr);
  EXPECT_GT(TheScratchArena().bytesLeft, 0u);
  SetBitmapFontsLoader([] { return 0; });
  EXPECT_EQ(InitGdiResources(), 0);
  // With the platform's own measurement the answer stays a colour screen.
  ResetDisplay();
  SetBitmapFontsLoader(FontsLoaded);
  EXPECT_EQ(InitGdiResources(), 3);
  EXPECT_GT(TheDisplay().uiFontHeight, 0);
  ResetDisplay();
  ResetScratchArena();
}

TEST(DisplaySetup, MeasuredHeightFarFromNinePointsMakesAFont) {
  struct {
    std::int32_t measured;
    bool created;
  } cases[] = {{9, true}, {10, false}, {12, false}, {14, false}, {15, true}, {20, true}};
  for (auto c : cases) {
    ResetDisplay();
    static std::int32_t value;
    value = c.measured;
    SetUIFontMeasurer([](HDC, HFONT) { return value; });
    SetBitmapFontsLoader(FontsLoaded);
    EXPECT_EQ(InitGdiResources(), 3);
    EXPECT_EQ(TheDisplay().createdFont != nullptr, c.created) << c.measured;
    EXPECT_EQ(TheDisplay().uiFontHeight, c.created ? 12 : c.measured);
  }
  ResetDisplay();
  ResetScratchArena();
}

TEST(DisplaySetup, UserInterfaceFontByWindowsVersion) {
  // Before version 4 the system font stays whatever it measures; under Win32s
  // the labels then take the bitmap-font height of its size class.
  struct {
    int major;
    bool win32s;
    std::int32_t measured;
    int stockFont;
    bool created;
    std::int32_t uiHeight, labelHeight;
  } cases[] = {{3, true, 16, SYSTEM_FONT, false, 16, 13},   {3, true, 20, SYSTEM_FONT, false, 20, 16},
               {3, true, 24, SYSTEM_FONT, false, 24, 20},   {3, true, 14, SYSTEM_FONT, false, 14, 14},
               {3, false, 16, SYSTEM_FONT, false, 16, 16},  {3, false, 20, SYSTEM_FONT, false, 20, 20},
               {4, false, 16, DEFAULT_GUI_FONT, true, 12, 12}, {5, false, 13, DEFAULT_GUI_FONT, false, 13, 13}};
  for (auto c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << c.major << (c.win32s ? " Win32s" : "") << " measured "
                                    << c.measured);
    ResetDisplay();
    static std::int32_t value;
    value = c.measured;
    SetUIFontMeasurer([](HDC, HFONT) { return value; });
    SetBitmapFontsLoader(FontsLoaded);
    SetWindowsVersionForTest(c.major, c.win32s);
    EXPECT_EQ(InitGdiResources(), 3);
    EXPECT_EQ(TheDisplay().createdFont != nullptr, c.created);
    EXPECT_EQ(TheDisplay().uiFontHeight, c.uiHeight);
    EXPECT_EQ(TheDisplay().labelFontHeight, c.labelHeight);
    const int cls = GetUIFontSizeClass();
    HFONT expected = c.created ? TheDisplay().createdFont : static_cast<HFONT>(GetStockObject(c.stockFont));
    EXPECT_EQ(TheDisplay().uiFonts[4 + cls], expected);
    EXPECT_EQ(TheDisplay().uiFonts[8 + cls], expected);
  }
  ResetDisplay();
  ResetScratchArena();
}

TEST(DisplaySetup, DitherRules) {
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(DitherIndex(0xffffff, x, y), 215);
      EXPECT_EQ(DitherIndex(0, x, y), 0);
      EXPECT_EQ(DitherIndex(0x333333, x, y), 43);
    }
  EXPECT_EQ(MonoPatternOf(0xffffff), 64);
  EXPECT_EQ(MonoPatternOf(0), 0);
  for (int r = 0; r < 8; ++r) {
    EXPECT_EQ(MonoPatternRow(64, r), 0xFF);
    EXPECT_EQ(MonoPatternRow(0, r), 0);
  }
  EXPECT_EQ(MonoPatternRow(1, 0), 0x80);  // threshold 1 sits at row 0, column 0
  // 16 colours: white is all bright white, black all black, pure 0x800000 plain red.
  for (int x = 0; x < 8; ++x) {
    EXPECT_EQ(Mix16Pixel(0xffffff, x, 3), 15);
    EXPECT_EQ(Mix16Pixel(0, x, 3), 0);
    EXPECT_EQ(Mix16Pixel(0x800000, x, 5), 4);
  }
  EXPECT_EQ(VgaColour(12), 0xFF0000u);
  EXPECT_EQ(CubeColour(215), 0xFFFFFFu);
}

TEST(DisplaySetup, GammaAndNearestIndex) {
  SetGamma(0x4000);
  EXPECT_FALSE(TheDisplay().gammaOn);
  SetGamma(0x8000);
  EXPECT_TRUE(TheDisplay().gammaOn);
  EXPECT_EQ(TheDisplay().gamma[128], 64);
  EXPECT_EQ(TheDisplay().gamma[255], 255);
  std::uint8_t in[4] = {0, 128, 255, 9}, out[4];
  ApplyGammaTable(out, in, 3, 4, 1);
  EXPECT_EQ(out[1], 64);
  SetGamma(0x4000);
  PALETTEENTRY pal[256] = {};
  pal[7] = PALETTEENTRY{10, 20, 30, 0};
  pal[9] = PALETTEENTRY{10, 20, 30, 0};
  EXPECT_EQ(NearestPaletteIndex(pal, RGB(11, 20, 30)), 7);
  EXPECT_EQ(NearestPaletteIndex(pal, RGB(0, 0, 0)), 0);
}

TEST(DisplaySetup, ScreenDibHeaderCopy) {
  GdiSurface s;
  s.Resize(10, 10);
  HDC dc = GdiCreateSurfaceDC(&s);
  std::uint8_t info[1064] = {};
  void* bits = nullptr;
  HBITMAP bmp = CreateScreenDIB(dc, 16, 8, &bits, info);
  ASSERT_NE(bmp, nullptr);
  EXPECT_NE(bits, nullptr);
  const auto* h = reinterpret_cast<const BITMAPINFOHEADER*>(info);
  EXPECT_EQ(h->biSize, 40u);
  EXPECT_EQ(h->biHeight, 8);
  EXPECT_EQ(h->biBitCount, 32);
  EXPECT_EQ(info[44], 0);  // only 44 bytes are copied at this depth
  DeleteObject(bmp);
  GdiDeleteSurfaceDC(dc);
}

// On an 8-bit screen the section is 8 bits deep, its colour table and the
// 1064-byte header copy hold the halftone table, and the bits are bytes.
TEST(DisplaySetup, ScreenDibOnEightBitScreen) {
  GdiSurface s;
  s.Resize(10, 10);
  HDC dc = GdiCreateSurfaceDC(&s);
  GdiSetScreenDepthForTests(8);
  SetHalftoneTableSource([](RGBQUAD* out) {
    for (int i = 0; i < 256; ++i)
      out[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>(i ^ 0x5A), 0};
  });
  std::uint8_t info[1100] = {};
  std::memset(info, 0xEE, sizeof info);
  void* bits = nullptr;
  HBITMAP bmp = CreateScreenDIB(dc, 13, -5, &bits, info);
  SetHalftoneTableSource(nullptr);
  GdiSetScreenDepthForTests(32);
  ASSERT_NE(bmp, nullptr);
  ASSERT_NE(bits, nullptr);
  const auto* h = reinterpret_cast<const BITMAPINFOHEADER*>(info);
  EXPECT_EQ(h->biBitCount, 8);
  EXPECT_EQ(h->biWidth, 13);
  EXPECT_EQ(h->biHeight, -5);
  EXPECT_EQ(h->biClrUsed, 0u);
  const auto* table = reinterpret_cast<const RGBQUAD*>(info + 40);
  for (int i : {0, 1, 128, 255}) {
    EXPECT_EQ(table[i].rgbBlue, i);
    EXPECT_EQ(table[i].rgbGreen, 255 - i);
    EXPECT_EQ(table[i].rgbRed, i ^ 0x5A);
  }
  EXPECT_EQ(info[1064], 0xEE);  // the copy ends behind the 256 colours
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, bmp);
  RGBQUAD got[256] = {};
  EXPECT_EQ(GetDIBColorTable(mem, 0, 256, got), 256u);
  EXPECT_EQ(got[77].rgbGreen, 255 - 77);
  EXPECT_EQ(got[77].rgbRed, 77 ^ 0x5A);
  // A pixel written through GDI lands as one byte per pixel (rows padded to 16).
  SetPixel(mem, 3, 1, RGB(200 ^ 0x5A, 55, 200));
  EXPECT_EQ(static_cast<const std::uint8_t*>(bits)[16 + 3], 200);
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(bmp);
  GdiDeleteSurfaceDC(dc);
}

TEST(DisplaySetup, BitmapBlitOpsBlendAndFormats) {
  GdiSurface s;
  s.Resize(10, 10);
  HDC screen = GdiCreateSurfaceDC(&s);
  HDC mem = CreateCompatibleDC(screen);
  BITMAPINFOHEADER h{};
  h.biSize = 40;
  h.biWidth = 8;
  h.biHeight = -4;
  h.biPlanes = 1;
  h.biBitCount = 24;
  std::vector<std::uint8_t> dbits(24 * 4, 0x10), sbits(24 * 4, 0xF0);
  BitmapDC dc(mem);
  dc.SelectBitmap(&h, nullptr, dbits.data());
  EXPECT_EQ(dc.Blit(RECT{0, 0, 4, 2}, RECT{0, 0, 4, 2}, &h, sbits.data(), 2, nullptr, 0, 0, 0), 1);
  EXPECT_EQ(dbits[0], 0xE0);
  EXPECT_EQ(dbits[4 * 3], 0x10);
  dc.Blit(RECT{4, 2, 8, 4}, RECT{0, 0, 4, 2}, &h, sbits.data(), 0, nullptr, 128, 0, 0);
  EXPECT_EQ(dbits[24 * 2 + 12], (0xF0 * 128 + 0x10 * 128) >> 8);
  BITMAPINFOHEADER h16 = h;
  h16.biBitCount = 16;
  EXPECT_EQ(dc.Blit(RECT{0, 0, 4, 2}, RECT{0, 0, 4, 2}, &h16, sbits.data(), 0, nullptr, 0, 0, 0), 0);
  // A colour key with tolerance 0 skips only the exact colour.
  BlitMASK key;
  key.kind = 4;
  key.key = 0xF0F0F0;
  std::vector<std::uint8_t> before = dbits;
  dc.Blit(RECT{0, 0, 8, 4}, RECT{0, 0, 8, 4}, &h, sbits.data(), 0, &key, 0, 0, 0);
  EXPECT_EQ(dbits, before);
  DeleteDC(mem);
  GdiDeleteSurfaceDC(screen);
}

// Turned and sheared copies of a 4 x 4 picture of four coloured quarters
// into a 4 x 4 place at (10, 10) of a 24 x 24 bitmap.
TEST(DisplaySetup, BitmapBlitTurnsAndShears) {
  GdiSurface s;
  s.Resize(4, 4);
  HDC screen = GdiCreateSurfaceDC(&s);
  HDC mem = CreateCompatibleDC(screen);
  auto header = [](int w, int h) {
    BITMAPINFOHEADER b{};
    b.biSize = 40;
    b.biWidth = w;
    b.biHeight = -h;
    b.biPlanes = 1;
    b.biBitCount = 32;
    return b;
  };
  const BITMAPINFOHEADER sh = header(4, 4), dh = header(24, 24);
  const std::uint32_t kQuarter[4] = {0x110000, 0x002200, 0x000033, 0x444444};  // TL, TR, BL, BR
  std::vector<std::uint32_t> src(16);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) src[y * 4 + x] = kQuarter[(y >= 2) * 2 + (x >= 2)];
  auto blit = [&](RECT to, std::int32_t rotation, std::int32_t shear) {
    std::vector<std::uint32_t> d(24 * 24, 0);
    BitmapDC dc(mem);
    dc.SelectBitmap(&dh, nullptr, d.data());
    dc.Blit(to, RECT{0, 0, 4, 4}, &sh, src.data(), 0, nullptr, 0, rotation, shear);
    return d;
  };
  auto at = [](const std::vector<std::uint32_t>& d, int x, int y) { return d[y * 24 + x]; };
  // A quarter turn counter-clockwise carries the top-left quarter to the
  // bottom left and the top-right one to the top left.
  std::vector<std::uint32_t> q = blit(RECT{10, 10, 14, 14}, 900000, 0);
  EXPECT_EQ(at(q, 10, 13), kQuarter[0]);
  EXPECT_EQ(at(q, 10, 10), kQuarter[1]);
  EXPECT_EQ(at(q, 13, 13), kQuarter[2]);
  EXPECT_EQ(at(q, 13, 10), kQuarter[3]);
  EXPECT_EQ(at(q, 9, 10), 0u);
  // A half turn is the copy mirrored both ways, pixel for pixel.
  EXPECT_EQ(blit(RECT{10, 10, 14, 14}, 1800000, 0), blit(RECT{13, 13, 9, 9}, 0, 0));
  EXPECT_EQ(blit(RECT{10, 10, 14, 14}, 3600000, 0), blit(RECT{10, 10, 14, 14}, 0, 0));
  // A shear of 45 degrees leans the rows about the centre: the top row moves
  // a pixel and a half to the left, the bottom row as far to the right.
  std::vector<std::uint32_t> lean = blit(RECT{10, 10, 14, 14}, 0, 450000);
  EXPECT_EQ(at(lean, 8, 10), kQuarter[0]);
  EXPECT_EQ(at(lean, 11, 10), kQuarter[1]);
  EXPECT_EQ(at(lean, 12, 13), kQuarter[2]);
  EXPECT_EQ(at(lean, 14, 13), kQuarter[3]);
  EXPECT_EQ(at(lean, 15, 13), 0u);
  EXPECT_EQ(at(lean, 12, 10), 0u);
  DeleteDC(mem);
  GdiDeleteSurfaceDC(screen);
}

}  // namespace
