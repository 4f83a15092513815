// Ternary raster operations, pattern brushes and monochrome/colour conversion.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "tests/platform/gdi/DibDC.h"

namespace {

using qztest::DibDC;

// A 1x1 monochrome device-dependent bitmap in a memory DC.
struct MonoDC {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bm;
  HGDIOBJ old;
  explicit MonoDC(int w = 1, int h = 1, const void* bits = nullptr)
      : bm(CreateBitmap(w, h, 1, 1, bits)), old(SelectObject(dc, bm)) {}
  ~MonoDC() {
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
  }
};

// The truth-table meaning of an operation index, evaluated bit by bit.
std::uint32_t Reference(int index, std::uint32_t p, std::uint32_t s, std::uint32_t d) {
  std::uint32_t out = 0;
  for (int bit = 0; bit < 24; ++bit) {
    int k = (((p >> bit) & 1) << 2) | (((s >> bit) & 1) << 1) | ((d >> bit) & 1);
    out |= static_cast<std::uint32_t>((index >> k) & 1) << bit;
  }
  return out;
}

TEST(GdiRop3, EveryCodeOnOneMonochromePixel) {
  HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  MonoDC dst, src;
  for (int index = 0; index < 256; ++index) {
    for (int k = 0; k < 8; ++k) {
      int p = (k >> 2) & 1, s = (k >> 1) & 1, d = k & 1;
      SetPixelV(dst.dc, 0, 0, d ? RGB(255, 255, 255) : 0);
      SetPixelV(src.dc, 0, 0, s ? RGB(255, 255, 255) : 0);
      HGDIOBJ oldBrush = SelectObject(dst.dc, p ? white : black);
      ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, static_cast<DWORD>(index) << 16));
      SelectObject(dst.dc, oldBrush);
      COLORREF want = ((index >> k) & 1) ? RGB(255, 255, 255) : RGB(0, 0, 0);
      ASSERT_EQ(GetPixel(dst.dc, 0, 0), want) << "index " << index << " P" << p << " S" << s
                                              << " D" << d;
    }
  }
  DeleteObject(black);
  DeleteObject(white);
}

TEST(GdiRop3, EveryCodeOnOneColourPixelIsBitwise) {
  std::mt19937 rng(1234);
  DibDC dst(1, 1, 32), src(1, 1, 32);
  for (int index = 0; index < 256; ++index) {
    std::uint32_t p = rng() & 0xFFFFFF, s = rng() & 0xFFFFFF, d = rng() & 0xFFFFFF;
    HBRUSH brush = CreateSolidBrush(SwapRB(p));
    HGDIOBJ old = SelectObject(dst.dc, brush);
    dst.Px32()[0] = d;
    src.Px32()[0] = s;
    DWORD rop = static_cast<DWORD>(index) << 16;
    ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, rop));
    GdiFlush();  // before reading the DIB section's bits
    EXPECT_EQ(dst.Px32()[0], Reference(index, p, s, d)) << "index " << index;
    SelectObject(dst.dc, old);
    DeleteObject(brush);
  }
}

TEST(GdiRop3, NamedCodesAndBinaryOps) {
  struct Case {
    DWORD rop;
    int index;
  } cases[] = {{SRCCOPY, 0xCC},   {SRCPAINT, 0xEE}, {SRCAND, 0x88},    {SRCINVERT, 0x66},
               {SRCERASE, 0x44},  {NOTSRCCOPY, 0x33}, {NOTSRCERASE, 0x11}, {MERGECOPY, 0xC0},
               {MERGEPAINT, 0xBB}, {PATCOPY, 0xF0},  {PATPAINT, 0xFB},  {PATINVERT, 0x5A},
               {DSTINVERT, 0x55}, {BLACKNESS, 0x00}, {WHITENESS, 0xFF}};
  DibDC dst(1, 1, 32), src(1, 1, 32);
  HBRUSH brush = CreateSolidBrush(RGB(0x12, 0x34, 0x56));
  HGDIOBJ old = SelectObject(dst.dc, brush);
  for (const Case& c : cases) {
    dst.Px32()[0] = 0x00A5C3F0;
    src.Px32()[0] = 0x000FF00F;
    BitBlt(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, c.rop);
    GdiFlush();
    EXPECT_EQ(dst.Px32()[0], Reference(c.index, 0x123456, 0x0FF00F, 0xA5C3F0)) << std::hex << c.rop;
  }
  // Pens and region painting take the binary operation: R2_XORPEN twice
  // restores the destination, R2_NOT ignores the pen.
  dst.Px32()[0] = 0x00102030;
  HRGN rgn = CreateRectRgn(0, 0, 1, 1);
  SetROP2(dst.dc, R2_XORPEN);
  PaintRgn(dst.dc, rgn);
  EXPECT_EQ(dst.Px32()[0], 0x00102030u ^ 0x00123456u);
  PaintRgn(dst.dc, rgn);
  EXPECT_EQ(dst.Px32()[0], 0x00102030u);
  SetROP2(dst.dc, R2_NOT);
  PaintRgn(dst.dc, rgn);
  EXPECT_EQ(dst.Px32()[0], 0x00EFDFCFu);
  DeleteObject(rgn);
  SelectObject(dst.dc, old);
  DeleteObject(brush);
}

TEST(GdiConversion, MonochromeIntoColourUsesTextAndBackground) {
  const WORD rows[1] = {0x00A0};  // bits 1 0 1 0 0 0 0 0 (first byte, WORD-aligned row)
  MonoDC mono(4, 1, rows);
  DibDC colour(4, 1, 32);
  SetTextColor(colour.dc, RGB(255, 0, 0));
  SetBkColor(colour.dc, PALETTERGB(0, 0, 255));
  BitBlt(colour.dc, 0, 0, 4, 1, mono.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(colour.Px32()[0], 0x000000FFu);  // 1 bit: background (blue)
  EXPECT_EQ(colour.Px32()[1], 0x00FF0000u);  // 0 bit: text (red)
  EXPECT_EQ(colour.Px32()[2], 0x000000FFu);
  EXPECT_EQ(colour.Px32()[3], 0x00FF0000u);

  // A monochrome DIB section brings its own two colours.
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD c[2];
  } info{};
  info.h = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 2, -1, 1, 1, BI_RGB, 0, 0, 0, 0, 0};
  info.c[0] = RGBQUAD{0, 255, 0, 0};     // green
  info.c[1] = RGBQUAD{0, 255, 255, 0};   // yellow
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS,
                                 &bits, nullptr, 0);
  static_cast<std::uint8_t*>(bits)[0] = 0x40;  // pixel 1 set
  HDC dibDC = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dibDC, dib);
  BitBlt(colour.dc, 0, 0, 2, 1, dibDC, 0, 0, SRCCOPY);
  EXPECT_EQ(colour.Px32()[0], 0x0000FF00u);
  EXPECT_EQ(colour.Px32()[1], 0x00FFFF00u);
  SelectObject(dibDC, old);
  DeleteObject(dib);
  DeleteDC(dibDC);
}

TEST(GdiConversion, ColourIntoMonochromeMarksBackgroundPixels) {
  DibDC colour(3, 1, 32);
  colour.Px32()[0] = 0x00123456;
  colour.Px32()[1] = 0x00FFFFFF;
  colour.Px32()[2] = 0x00123456;
  MonoDC mono(3, 1);
  PatBlt(mono.dc, 0, 0, 3, 1, BLACKNESS);
  // The source DC's background colour picks the pixels that become 1; the
  // monochrome destination's does not count.
  SetBkColor(colour.dc, RGB(0x12, 0x34, 0x56));
  SetBkColor(mono.dc, RGB(0xFF, 0xFF, 0xFF));
  BitBlt(mono.dc, 0, 0, 3, 1, colour.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(GetPixel(mono.dc, 0, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(mono.dc, 1, 0), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(mono.dc, 2, 0), RGB(255, 255, 255));
}

TEST(GdiBrushes, PatternPhaseFollowsBrushOrigin) {
  // 8x8 monochrome pattern: only pixel (0, 0) is 1.
  WORD rows[8] = {0x0080, 0, 0, 0, 0, 0, 0, 0};
  HBITMAP pat = CreateBitmap(8, 8, 1, 1, rows);
  HBRUSH brush = CreatePatternBrush(pat);
  DeleteObject(pat);  // the brush keeps its own copy
  DibDC dst(24, 24, 32);
  SetTextColor(dst.dc, RGB(0, 0, 0));
  SetBkColor(dst.dc, RGB(255, 255, 255));
  SetBrushOrgEx(dst.dc, 3, 5, nullptr);
  SetViewportOrgEx(dst.dc, 1, 1, nullptr);  // moves the fill, not the pattern
  HGDIOBJ old = SelectObject(dst.dc, brush);
  PatBlt(dst.dc, -1, -1, 24, 24, PATCOPY);
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 24; ++x) {
      bool set = (x - 3) % 8 == 0 && (y - 5) % 8 == 0 && x >= 3 && y >= 5;
      ASSERT_EQ(dst.Px32()[y * 24 + x], set ? 0x00FFFFFFu : 0u) << x << "," << y;
    }
  }
  POINT org;
  GetBrushOrgEx(dst.dc, &org);
  EXPECT_EQ(org.x, 3);
  EXPECT_EQ(org.y, 5);
  SelectObject(dst.dc, old);
  DeleteObject(brush);
}

TEST(GdiBrushes, DibPatternBrushUsesItsColours) {
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD c[256];
    std::uint8_t bits[8 * 8];
  } packed{};
  packed.h = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 8, 8, 1, 8, BI_RGB, 0, 0, 0, 256, 0};
  packed.c[7] = RGBQUAD{0x30, 0x20, 0x10, 0};
  packed.c[9] = RGBQUAD{0x60, 0x50, 0x40, 0};
  for (int i = 0; i < 64; ++i) packed.bits[i] = (i % 2) ? 9 : 7;
  HBRUSH brush = CreateDIBPatternBrushPt(&packed, DIB_RGB_COLORS);
  ASSERT_NE(brush, nullptr);
  DibDC dst(4, 1, 32);
  RECT r{0, 0, 4, 1};
  FillRect(dst.dc, &r, brush);
  EXPECT_EQ(dst.Px32()[0], 0x00102030u);
  EXPECT_EQ(dst.Px32()[1], 0x00405060u);
  EXPECT_EQ(dst.Px32()[2], 0x00102030u);
  DeleteObject(brush);
}

TEST(GdiBlit, StretchMirrorsAndScales) {
  DibDC src(4, 2, 32), dst(8, 4, 32);
  for (int i = 0; i < 8; ++i) src.Px32()[i] = 0x00010000u * (i + 1);
  // Negative destination width: the four pixels left of x = 4, flipped.
  StretchBlt(dst.dc, 4, 0, -4, 2, src.dc, 0, 0, 4, 2, SRCCOPY);
  for (int x = 0; x < 4; ++x) {
    EXPECT_EQ(dst.Px32()[x], 0x00010000u * (4 - x)) << x;
    EXPECT_EQ(dst.Px32()[8 + x], 0x00010000u * (8 - x)) << x;
  }
  // Negative height: upside down.
  PatBlt(dst.dc, 0, 0, 8, 4, BLACKNESS);
  StretchBlt(dst.dc, 0, 2, 4, -2, src.dc, 0, 0, 4, 2, SRCCOPY);
  EXPECT_EQ(dst.Px32()[0], 0x00050000u);
  EXPECT_EQ(dst.Px32()[8], 0x00010000u);
  // Double size: each source pixel becomes a 2x2 block.
  StretchBlt(dst.dc, 0, 0, 8, 4, src.dc, 0, 0, 4, 2, SRCCOPY);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 8; ++x) {
      ASSERT_EQ(dst.Px32()[y * 8 + x], src.Px32()[(y / 2) * 4 + x / 2]) << x << "," << y;
    }
  }
  // Both extents negative: no flip.
  PatBlt(dst.dc, 0, 0, 8, 4, BLACKNESS);
  StretchBlt(dst.dc, 4, 0, -4, 1, src.dc, 4, 0, -4, 1, SRCCOPY);
  EXPECT_EQ(dst.Px32()[0], 0x00010000u);
  EXPECT_EQ(dst.Px32()[3], 0x00040000u);
  EXPECT_EQ(dst.Px32()[4], 0u);
  // A mirrored half-size copy samples the mirrored picture (4 3 2 1) at
  // the centres of its halves' pixels.
  StretchBlt(dst.dc, 2, 1, -2, 1, src.dc, 0, 0, 4, 1, SRCCOPY);
  EXPECT_EQ(dst.Px32()[8], 0x00030000u);
  EXPECT_EQ(dst.Px32()[9], 0x00010000u);
}

TEST(GdiBlit, OverlappingCopyWithinOneBitmap) {
  DibDC d(6, 1, 32);
  for (int i = 0; i < 6; ++i) d.Px32()[i] = static_cast<std::uint32_t>(i + 1);
  BitBlt(d.dc, 2, 0, 4, 1, d.dc, 0, 0, SRCCOPY);
  const std::uint32_t want[6] = {1, 2, 1, 2, 3, 4};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(d.Px32()[i], want[i]);
}

TEST(GdiBlit, MaskBltChoosesOperationPerMaskBit) {
  DibDC dst(4, 1, 32), src(4, 1, 32);
  for (int i = 0; i < 4; ++i) {
    dst.Px32()[i] = 0x00111111;
    src.Px32()[i] = 0x00AAAAAA;
  }
  const WORD maskRow[1] = {0x0050};  // 0 1 0 1
  HBITMAP mask = CreateBitmap(4, 1, 1, 1, maskRow);
  // Source where the mask is 1, destination kept where it is 0.
  MaskBlt(dst.dc, 0, 0, 4, 1, src.dc, 0, 0, mask, 0, 0, MAKEROP4(SRCCOPY, 0x00AA0029));
  EXPECT_EQ(dst.Px32()[0], 0x00111111u);
  EXPECT_EQ(dst.Px32()[1], 0x00AAAAAAu);
  EXPECT_EQ(dst.Px32()[2], 0x00111111u);
  EXPECT_EQ(dst.Px32()[3], 0x00AAAAAAu);
  DeleteObject(mask);
}

TEST(GdiBlit, ThreePassTransparentBlitWithMask) {
  // Image XOR, mask AND, image XOR: where the mask is white the target stays.
  DibDC target(2, 1, 32), image(2, 1, 32);
  target.Px32()[0] = target.Px32()[1] = 0x00336699;
  image.Px32()[0] = 0x00FF0000;
  image.Px32()[1] = 0x0000FF00;
  const WORD maskRow[1] = {0x0040};  // black (0) at x 0: picture; white (1) at x 1
  MonoDC mask(2, 1, maskRow);
  SetBkColor(target.dc, RGB(255, 255, 255));
  SetTextColor(target.dc, RGB(0, 0, 0));
  BitBlt(target.dc, 0, 0, 2, 1, image.dc, 0, 0, SRCINVERT);
  BitBlt(target.dc, 0, 0, 2, 1, mask.dc, 0, 0, SRCAND);
  BitBlt(target.dc, 0, 0, 2, 1, image.dc, 0, 0, SRCINVERT);
  EXPECT_EQ(target.Px32()[0], 0x00FF0000u);
  EXPECT_EQ(target.Px32()[1], 0x00336699u);
}

}  // namespace

namespace {

// Every pixel of two w x h destinations alike.
::testing::AssertionResult SamePixels(HDC a, HDC b, int w, int h) {
  for (int py = 0; py < h; ++py)
    for (int px = 0; px < w; ++px)
      if (GetPixel(a, px, py) != GetPixel(b, px, py)) return ::testing::AssertionFailure() << "at " << px << "," << py;
  return ::testing::AssertionSuccess();
}

// The 32-bit destination has word-loop fast paths; a 24-bit destination
// holds the same colours but goes pixel by pixel. Random blits must leave
// both the same.
// A 32-bit destination (the fast paths) and a 24-bit one (pixel by pixel)
// of the same size, random colour and one-bit sources, a solid and a pattern
// brush.
struct BlitFIXTURE {
  std::mt19937 rng;
  const int w, h;
  DibDC fast, slow, src32, src24;
  std::vector<BYTE> monoBits;
  MonoDC mono;
  HBRUSH brushes[2] = {nullptr, nullptr};
  BlitFIXTURE(unsigned seed, int width, int height)
      : rng(seed), w(width), h(height), fast(w, h, 32), slow(w, h, 24), src32(w, h, 32), src24(w, h, 24, false),
        monoBits(RandomBytes(rng, static_cast<std::size_t>(((w + 15) / 16) * 2 * h))), mono(w, h, monoBits.data()) {
    for (int i = 0; i < w * h; ++i) src32.Px32()[i] = rng() & 0xFFFFFF;
    // Bottom-up 24-bit rows, padded to four bytes.
    auto* bytes24 = static_cast<BYTE*>(src24.bits);
    for (std::size_t i = 0; i < static_cast<std::size_t>(((w * 3 + 3) & ~3) * h); ++i) bytes24[i] = static_cast<BYTE>(rng());
    WORD patRows[8];
    for (WORD& r : patRows) r = static_cast<WORD>(rng() & 0xFF);
    HBITMAP patBm = CreateBitmap(8, 8, 1, 1, patRows);
    brushes[0] = CreateSolidBrush(rng() & 0xFFFFFF);
    brushes[1] = CreatePatternBrush(patBm);
    DeleteObject(patBm);
  }
  ~BlitFIXTURE() {
    DeleteObject(brushes[0]);
    DeleteObject(brushes[1]);
  }
  static std::vector<BYTE> RandomBytes(std::mt19937& r, std::size_t n) {
    std::vector<BYTE> out(n);
    for (BYTE& b : out) b = static_cast<BYTE>(r());
    return out;
  }
  // The same drawing on both destinations, with the colours, brush and brush
  // origin given.
  template <class DRAW>
  void Both(COLORREF text, COLORREF bk, HBRUSH brush, int round, DRAW draw) {
    for (DibDC* d : {&fast, &slow}) {
      SetTextColor(d->dc, text);
      SetBkColor(d->dc, bk);
      SetBrushOrgEx(d->dc, round % 8, round % 5, nullptr);
      HGDIOBJ old = SelectObject(d->dc, brush);
      draw(d->dc);
      SelectObject(d->dc, old);
    }
  }
  ::testing::AssertionResult Same() { return SamePixels(fast.dc, slow.dc, w, h); }
};

TEST(GdiBlit, FastPathsMatchThePixelPath) {
  BlitFIXTURE f(77, 23, 17);
  std::mt19937& rng = f.rng;
  const int w = f.w, h = f.h;
  HDC srcDcs[2] = {f.src32.dc, f.mono.dc};
  for (int round = 0; round < 200; ++round) {
    DWORD rop = static_cast<DWORD>(rng() & 0xFF) << 16;
    HDC source = srcDcs[1 - (rng() & 1)];
    HBRUSH brush = f.brushes[rng() & 1];
    int x = static_cast<int>(rng() % 30) - 5, y = static_cast<int>(rng() % 24) - 4;
    int dw = static_cast<int>(rng() % 40) - 20, dh = static_cast<int>(rng() % 30) - 15;
    int sx = static_cast<int>(rng() % w), sy = static_cast<int>(rng() % h);
    int sw = static_cast<int>(rng() % 30) - 15, sh = static_cast<int>(rng() % 20) - 10;
    COLORREF text = rng() & 0xFFFFFF, bk = rng() & 0xFFFFFF;
    f.Both(text, bk, brush, round, [&](HDC dc) { StretchBlt(dc, x, y, dw, dh, source, sx, sy, sw, sh, rop); });
    ASSERT_TRUE(f.Same()) << "round " << round << " rop " << std::hex << rop;
  }
}

// One-to-one blits take the straight row copies: every operation, 32-bit,
// 24-bit and one-bit sources, solid and pattern brushes at any phase, odd widths and
// offsets, cut by the edges, and copies within one bitmap either way.
TEST(GdiBlit, OneToOneBlitsMatchThePixelPath) {
  BlitFIXTURE f(1234, 37, 21);
  std::mt19937& rng = f.rng;
  const int w = f.w, h = f.h;
  const DWORD named[] = {SRCCOPY, SRCAND, SRCINVERT, SRCPAINT, PATCOPY, PATINVERT, MERGECOPY, 0xB8074A};
  for (int round = 0; round < 300; ++round) {
    const DWORD rop = round < 160 ? named[round % 8] : static_cast<DWORD>(rng() & 0xFF) << 16;
    const int kind = round % 4;  // 0 colour source, 1 one-bit source, 2 the destination itself, 3 24-bit source
    HBRUSH brush = f.brushes[rng() & 1];
    int x = static_cast<int>(rng() % 30) - 5, y = static_cast<int>(rng() % 24) - 4;
    int bw = static_cast<int>(rng() % 40) + 1, bh = static_cast<int>(rng() % 25) + 1;
    int sx = static_cast<int>(rng() % w) - 3, sy = static_cast<int>(rng() % h) - 2;
    COLORREF text = rng() & 0xFFFFFF, bk = rng() & 0xFFFFFF;
    f.Both(text, bk, brush, round, [&](HDC dc) {
      HDC from = kind == 0 ? f.src32.dc : kind == 1 ? f.mono.dc : kind == 2 ? dc : f.src24.dc;
      BitBlt(dc, x, y, bw, bh, from, sx, sy, rop);
    });
    ASSERT_TRUE(f.Same()) << "round " << round << " rop " << std::hex << rop;
  }
}

}  // namespace

namespace {

// Copies and masked copies through a clip of many parts (bands of several
// spans, a hole, a piece apart): what holds over a blit's whole rectangle
// is taken for each part of it. Blits lie whole inside their sources, or
// reach past the sources' edges, where rows and columns have no pixel.
TEST(GdiBlit, CopiesThroughAClipOfManyPartsMatchThePixelPath) {
  BlitFIXTURE f(99, 61, 33);
  std::mt19937& rng = f.rng;
  const int w = f.w, h = f.h;
  HRGN clip = CreateEllipticRgn(3, 2, 58, 31);
  HRGN piece = CreateRectRgn(20, 10, 40, 20);
  CombineRgn(clip, clip, piece, RGN_DIFF);
  SetRectRgn(piece, 0, 26, 12, 33);
  CombineRgn(clip, clip, piece, RGN_OR);
  DeleteObject(piece);
  for (int round = 0; round < 240; ++round) {
    const int kind = round % 3;  // 0 a 32-bit copy, 1 a masked copy, 2 a 24-bit copy
    const bool inside = (round / 3) % 2 == 0;
    const int bw = static_cast<int>(rng() % 50) + 1, bh = static_cast<int>(rng() % 30) + 1;
    const int x = static_cast<int>(rng() % 24) - 6, y = static_cast<int>(rng() % 14) - 5;
    const int sx = inside ? static_cast<int>(rng() % (w - bw + 1)) : static_cast<int>(rng() % w) - 8;
    const int sy = inside ? static_cast<int>(rng() % (h - bh + 1)) : static_cast<int>(rng() % h) - 6;
    COLORREF text = rng() & 0xFFFFFF, bk = rng() & 0xFFFFFF;
    f.Both(text, bk, f.brushes[0], round, [&](HDC dc) {
      SelectClipRgn(dc, clip);
      if (kind == 1) {
        StretchBlt(dc, x, y, bw, bh, f.src32.dc, sx, sy, bw, bh, SRCINVERT);
        StretchBlt(dc, x, y, bw, bh, f.mono.dc, sx, sy, bw, bh, SRCAND);
        StretchBlt(dc, x, y, bw, bh, f.src32.dc, sx, sy, bw, bh, SRCINVERT);
      } else {
        BitBlt(dc, x, y, bw, bh, kind == 0 ? f.src32.dc : f.src24.dc, sx, sy, SRCCOPY);
      }
      SelectClipRgn(dc, nullptr);
    });
    ASSERT_TRUE(f.Same()) << "round " << round;
  }
  DeleteObject(clip);
}

}  // namespace

namespace {

// Long rows take the vector loops and the one-bit source a byte at a time:
// every operation with a fast loop and random others, at any width up to
// the whole row, from any source column.
TEST(GdiBlit, WideRowsMatchThePixelPath) {
  BlitFIXTURE f(4321, 301, 7);
  std::mt19937& rng = f.rng;
  const DWORD named[] = {SRCCOPY,  SRCAND,   SRCINVERT, SRCPAINT, NOTSRCCOPY, SRCERASE, 0x220326, MERGEPAINT,
                         0x990066, PATCOPY,  PATINVERT, 0x0F0001, 0xA000C9,   0xFA0089, MERGECOPY, 0xA60706,
                         0xA803A9, 0xAC0744, 0xB8074A,  BLACKNESS, WHITENESS, DSTINVERT};
  constexpr int kNamed = static_cast<int>(sizeof named / sizeof named[0]);
  for (int round = 0; round < 4 * kNamed; ++round) {
    const DWORD rop = round < 3 * kNamed ? named[round % kNamed] : static_cast<DWORD>(rng() & 0xFF) << 16;
    const int kind = (round / kNamed) % 3;  // 0 colour source, 1 one-bit source, 2 24-bit source
    HBRUSH brush = f.brushes[rng() & 1];
    const int x = static_cast<int>(rng() % 20) - 4, bw = static_cast<int>(rng() % f.w) + 1;
    const int sx = static_cast<int>(rng() % 17), sy = static_cast<int>(rng() % 3);
    COLORREF text = rng() & 0xFFFFFF, bk = rng() & 0xFFFFFF;
    f.Both(text, bk, brush, round, [&](HDC dc) {
      HDC from = kind == 0 ? f.src32.dc : kind == 1 ? f.mono.dc : f.src24.dc;
      BitBlt(dc, x, 1, bw, 5, from, sx, sy, rop);
    });
    ASSERT_TRUE(f.Same()) << "round " << round << " rop " << std::hex << rop;
  }
}

// The masked copy (image xor, mask and, image xor) into a 32-bit bitmap is
// held until its third pass and run in one sweep; into a 24-bit bitmap the
// passes run one by one, pixel by pixel. Both must agree wherever the
// passes land, however they are placed, cut, stretched or tinted.
struct MaskedCASE {
  const char* name;
  int x, y, w, h;      // destination
  int sx, sy, sw, sh;  // source, in image and mask alike
  int image;           // 0 32-bit top-down, 1 32-bit bottom-up, 2 24-bit
  int maskW, maskH;
  bool tint;  // the tinted operations through a pattern brush
  int clip;   // 0 none, 1 one rectangle, 2 two rectangles, 3 three rectangles side by side
};

const MaskedCASE kMaskedCases[] = {
    {"whole rows", 0, 0, 301, 12, 0, 0, 301, 12, 0, 320, 20, false, 0},
    {"one column", 5, 3, 1, 9, 2, 1, 1, 9, 0, 320, 20, false, 0},
    {"odd width away from the origin", 7, 4, 33, 11, 3, 2, 33, 11, 1, 320, 20, false, 0},
    {"seven wide from an odd mask bit", 9, 2, 7, 5, 13, 5, 7, 5, 2, 320, 20, false, 0},
    {"off the top left", -4, -3, 60, 10, -2, 1, 60, 10, 0, 320, 20, false, 0},
    {"off the right", 290, 6, 80, 8, 100, 4, 80, 8, 1, 320, 20, false, 0},
    {"clipped to a rectangle", 3, 2, 250, 15, 1, 1, 250, 15, 0, 320, 20, false, 1},
    {"clipped to two rectangles", 3, 2, 250, 15, 1, 1, 250, 15, 2, 320, 20, false, 2},
    {"stretched", 10, 1, 200, 16, 4, 2, 97, 7, 0, 320, 20, false, 0},
    {"mirrored", 140, 2, -120, 12, 6, 3, 120, 12, 1, 320, 20, false, 0},
    {"mask smaller than the image", 2, 1, 150, 14, 0, 0, 150, 14, 0, 90, 9, false, 0},
    {"tinted", 4, 3, 211, 13, 5, 2, 211, 13, 0, 320, 20, true, 0},
    {"tinted, 24-bit, clipped", 4, 3, 211, 13, 5, 2, 211, 13, 2, 320, 20, true, 2},
    {"from an odd mask bit", 4, 2, 280, 14, 13, 3, 280, 14, 0, 320, 20, false, 0},
    {"rows cut at odd columns", 0, 0, 317, 19, 3, 0, 317, 19, 0, 320, 20, false, 3},
    {"rows cut at odd columns, bottom-up, odd mask bit", 1, 1, 310, 17, 6, 2, 310, 17, 1, 320, 20, false, 3},
    {"widened by one column", 7, 2, 121, 9, 5, 3, 120, 9, 1, 320, 20, false, 0},
    {"narrowed by one column", 7, 2, 119, 9, 5, 3, 120, 9, 0, 320, 20, false, 3},
    {"mirrored, clipped", 300, 2, -280, 14, 9, 3, 280, 14, 0, 320, 20, false, 3},
    {"off the source's left, clipped to where it is", 2, 1, 150, 10, -4, 2, 150, 10, 0, 320, 20, false, 1},
    {"off the source's top", 3, 0, 90, 12, 5, -3, 90, 12, 0, 320, 20, false, 0},
    {"image shorter than the mask", 3, 2, 100, 14, 7, 10, 100, 14, 0, 320, 24, false, 0},
};

struct MaskedFIXTURE {
  static constexpr int kW = 333, kH = 19;
  std::mt19937 rng{2024};
  DibDC fast{kW, kH, 32, false}, slow{kW, kH, 24};
  DibDC image32{320, 20, 32}, image32up{320, 20, 32, false}, image24{320, 20, 24};
  HBRUSH pattern = nullptr;
  MaskedFIXTURE() {
    for (DibDC* d : {&fast, &image32, &image32up})
      for (int i = 0; i < (d == &fast ? kW * kH : 320 * 20); ++i) d->Px32()[i] = rng();
    auto* bytes = static_cast<BYTE*>(image24.bits);
    for (int i = 0; i < 960 * 20; ++i) bytes[i] = static_cast<BYTE>(rng());
    BitBlt(slow.dc, 0, 0, kW, kH, fast.dc, 0, 0, SRCCOPY);
    WORD rows[8];
    for (WORD& r : rows) r = static_cast<WORD>(rng() & 0xFF);
    HBITMAP bm = CreateBitmap(8, 8, 1, 1, rows);
    pattern = CreatePatternBrush(bm);
    DeleteObject(bm);
  }
  ~MaskedFIXTURE() { DeleteObject(pattern); }
  HDC Image(int kind) { return kind == 0 ? image32.dc : kind == 1 ? image32up.dc : image24.dc; }
  // Random mask bits; with runs, stretches of up to 200 bits all clear or
  // all set come between the random ones.
  std::vector<WORD> MaskBits(int w, int h, bool runs = false) {
    std::vector<WORD> bits(static_cast<std::size_t>((w + 15) / 16 * h));
    for (std::size_t i = 0; i < bits.size();) {
      const std::uint32_t kind = runs ? rng() % 3 : 2;
      const std::size_t end = std::min(bits.size(), i + (runs ? 1 + rng() % 12 : 1));
      for (; i < end; ++i) bits[i] = static_cast<WORD>(kind == 0 ? 0 : kind == 1 ? 0xFFFF : rng());
    }
    return bits;
  }
  // The case's drawing on one destination; `between` runs after the first
  // and after the second pass.
  template <class BETWEEN>
  void Draw(HDC dc, const MaskedCASE& c, HDC mask, BETWEEN between, COLORREF text = RGB(0, 0, 0),
            COLORREF back = RGB(255, 255, 255)) {
    SetBkColor(dc, back);
    SetTextColor(dc, text);
    HGDIOBJ oldBrush = SelectObject(dc, pattern);
    SetBrushOrgEx(dc, 3, 5, nullptr);
    HRGN clip = nullptr;
    if (c.clip == 3) {
      // One band of three rectangles, the middle one a single column.
      clip = CreateRectRgn(5, 0, 37, kH);
      for (const RECT& r : {RECT{41, 0, 42, kH}, RECT{99, 0, 330, kH}}) {
        HRGN more = CreateRectRgn(r.left, r.top, r.right, r.bottom);
        CombineRgn(clip, clip, more, RGN_OR);
        DeleteObject(more);
      }
      SelectClipRgn(dc, clip);
    } else if (c.clip) {
      clip = CreateRectRgn(6, 1, 120, 12);
      if (c.clip == 2) {
        HRGN more = CreateRectRgn(150, 5, 300, 17);
        CombineRgn(clip, clip, more, RGN_OR);
        DeleteObject(more);
      }
      SelectClipRgn(dc, clip);
    }
    const DWORD invert = c.tint ? 0xA60706 : SRCINVERT, andRop = c.tint ? 0xA803A9 : SRCAND;
    StretchBlt(dc, c.x, c.y, c.w, c.h, Image(c.image), c.sx, c.sy, c.sw, c.sh, invert);
    between(dc, 1);
    StretchBlt(dc, c.x, c.y, c.w, c.h, mask, c.sx, c.sy, c.sw, c.sh, andRop);
    between(dc, 2);
    StretchBlt(dc, c.x, c.y, c.w, c.h, Image(c.image), c.sx, c.sy, c.sw, c.sh, invert);
    SelectClipRgn(dc, nullptr);
    if (clip) DeleteObject(clip);
    SelectObject(dc, oldBrush);
  }
  ::testing::AssertionResult Same() { return SamePixels(fast.dc, slow.dc, kW, kH); }
};

// Masks with long stretches of like bits, and mask bits standing for other
// colours than black and white, too.
TEST(GdiBlit, MaskedCopyInOneSweepMatchesThePasses) {
  MaskedFIXTURE f;
  const COLORREF colours[][2] = {
      {RGB(0, 0, 0), RGB(255, 255, 255)}, {RGB(255, 255, 255), RGB(0, 0, 0)}, {RGB(0, 0, 0), RGB(255, 0, 255)},
      {RGB(18, 52, 86), RGB(255, 255, 255)}};
  for (const MaskedCASE& c : kMaskedCases)
    for (bool runs : {false, true})
      for (const auto& pair : colours) {
        const std::vector<WORD> bits = f.MaskBits(c.maskW, c.maskH, runs);
        MonoDC mask(c.maskW, c.maskH, bits.data());
        for (HDC dc : {f.fast.dc, f.slow.dc}) f.Draw(dc, c, mask.dc, [](HDC, int) {}, pair[0], pair[1]);
        ASSERT_TRUE(f.Same()) << c.name << (runs ? ", runs" : "") << ", colours " << std::hex << pair[0] << " "
                              << pair[1];
      }
}

// Rows of every width up to seventy pixels, from mask bits at every offset
// in a byte: a row shorter than eight pixels, whole groups of eight, and the
// last pixels of a row that go with the group before them.
TEST(GdiBlit, NarrowMaskedCopiesMatchThePasses) {
  MaskedFIXTURE f;
  const COLORREF colours[][2] = {{RGB(0, 0, 0), RGB(255, 255, 255)}, {RGB(255, 255, 255), RGB(0, 0, 0)},
                                 {RGB(0, 0, 0), RGB(12, 200, 7)}};
  for (int w = 1; w <= 70; ++w) {
    const MaskedCASE c{"narrow", (w * 3) % 11, w % 7, w, 5, (w * 5) % 16, w % 4, w, 5, w % 3 == 2 ? 1 : 0,
                       96, 12, false, 0};
    for (bool runs : {false, true}) {
      const std::vector<WORD> bits = f.MaskBits(c.maskW, c.maskH, runs);
      MonoDC mask(c.maskW, c.maskH, bits.data());
      const auto& pair = colours[(w + runs) % 3];
      for (HDC dc : {f.fast.dc, f.slow.dc}) f.Draw(dc, c, mask.dc, [](HDC, int) {}, pair[0], pair[1]);
      for (int py = c.y; py < c.y + c.h; ++py)
        for (int px = c.x - 1; px <= c.x + w; ++px)
          ASSERT_EQ(GetPixel(f.fast.dc, px, py), GetPixel(f.slow.dc, px, py))
              << "width " << w << (runs ? ", runs" : "") << " at " << px << "," << py;
    }
  }
}

// Copies into a 32-bit bitmap leave the byte above each colour clear, even
// from a source whose words have it set: straight copies, and the masked
// copy where its mask copies the image and where it keeps the target, in
// whole runs of the mask, in part of a run and in a row's last pixels. Pixels
// outside the copy keep theirs.
TEST(GdiBlit, CopiesClearTheByteAboveTheColour) {
  constexpr int kW = 200, kH = 3;
  DibDC from(kW, kH, 32), to(kW, kH, 32);
  // Sixty-four bits clear, sixty-four set, and so on.
  std::vector<WORD> maskRows(static_cast<std::size_t>((kW + 15) / 16 * kH));
  for (std::size_t i = 0; i < maskRows.size(); ++i) maskRows[i] = (i / 4) % 2 ? 0xFFFF : 0;
  MonoDC mask(kW, kH, maskRows.data());
  struct WAY {
    const char* name;
    bool masked;
    int x, sx, w;
    bool keepWhereClear;  // the mask's 0 bits keep the target, its 1 bits copy
  };
  const WAY ways[] = {
      {"copy", false, 0, 0, kW, false},
      {"masked copy", true, 0, 0, kW, false},
      {"masked copy from an odd mask bit, odd width", true, 3, 5, 187, false},
      {"masked copy keeping where the mask is clear", true, 1, 9, 150, true},
      {"masked copy of fifteen pixels across a run's end", true, 6, 57, 15, true},
  };
  for (const WAY& way : ways) {
    std::vector<std::uint32_t> was(kW * kH);
    for (int i = 0; i < kW * kH; ++i) {
      from.Px32()[i] = 0xA5000000u | static_cast<std::uint32_t>(i * 7919);
      // Bits above the colour in one pixel of seven, at every place in a
      // group of eight.
      const std::uint32_t above = i % 7 == 3 ? 0x5A000000u : 0;
      to.Px32()[i] = was[i] = above | (static_cast<std::uint32_t>(i * 104729) & 0xFFFFFF);
    }
    SetBkColor(to.dc, way.keepWhereClear ? RGB(0, 0, 0) : RGB(255, 255, 255));
    SetTextColor(to.dc, way.keepWhereClear ? RGB(255, 255, 255) : RGB(0, 0, 0));
    if (!way.masked) {
      BitBlt(to.dc, way.x, 0, way.w, kH, from.dc, way.sx, 0, SRCCOPY);
    } else {
      BitBlt(to.dc, way.x, 0, way.w, kH, from.dc, way.sx, 0, SRCINVERT);
      BitBlt(to.dc, way.x, 0, way.w, kH, mask.dc, way.sx, 0, SRCAND);
      BitBlt(to.dc, way.x, 0, way.w, kH, from.dc, way.sx, 0, SRCINVERT);
    }
    GdiFlush();
    for (int i = 0; i < kW * kH; ++i) {
      const int px = i % kW;
      if (px >= way.x && px < way.x + way.w) ASSERT_EQ(to.Px32()[i] >> 24, 0u) << way.name << ", pixel " << i;
      else ASSERT_EQ(to.Px32()[i], was[i]) << way.name << ", pixel " << i;
    }
  }
}

// Whatever comes between the passes, and passes that do not make a masked
// copy, leave what the passes one by one leave.
TEST(GdiBlit, HeldPassesRunBeforeAnyOtherCall) {
  MaskedFIXTURE f;
  const MaskedCASE c = kMaskedCases[2];
  const std::vector<WORD> bits = f.MaskBits(c.maskW, c.maskH);
  MonoDC mask(c.maskW, c.maskH, bits.data());
  using Step = void (*)(HDC, int);
  const Step steps[] = {
      // The colours a one-bit mask takes change after the first pass.
      [](HDC dc, int pass) {
        if (pass == 1) SetTextColor(dc, RGB(40, 90, 200));
      },
      // A fill over the place between the second and third pass.
      [](HDC dc, int pass) {
        if (pass != 2) return;
        RECT r{8, 5, 30, 9};
        FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
      },
      // The clip changes after the first pass.
      [](HDC dc, int pass) {
        if (pass == 1) IntersectClipRect(dc, 0, 0, 20, 19);
      },
      // Only a read of a pixel.
      [](HDC dc, int) { GetPixel(dc, 9, 5); },
  };
  for (Step step : steps) {
    for (HDC dc : {f.fast.dc, f.slow.dc}) f.Draw(dc, c, mask.dc, step);
    ASSERT_TRUE(f.Same());
  }
  // A lone xor, a xor and an and, and a third pass from another image.
  for (HDC dc : {f.fast.dc, f.slow.dc}) {
    BitBlt(dc, 1, 1, 50, 6, f.image32.dc, 0, 0, SRCINVERT);
    GdiFlush();
    BitBlt(dc, 2, 2, 50, 6, f.image32.dc, 0, 0, SRCINVERT);
    BitBlt(dc, 2, 2, 50, 6, mask.dc, 0, 0, SRCAND);
    GdiFlush();
    BitBlt(dc, 3, 3, 50, 6, f.image32.dc, 0, 0, SRCINVERT);
    BitBlt(dc, 3, 3, 50, 6, mask.dc, 0, 0, SRCAND);
    BitBlt(dc, 3, 3, 50, 6, f.image24.dc, 0, 0, SRCINVERT);
  }
  ASSERT_TRUE(f.Same());
}

// A held pass is in the bitmap's bits once GdiFlush returns.
TEST(GdiBlit, FlushRunsAHeldPass) {
  DibDC target(4, 1, 32), image(4, 1, 32);
  for (int i = 0; i < 4; ++i) {
    target.Px32()[i] = 0x00336699;
    image.Px32()[i] = 0x00FF00F0u + static_cast<std::uint32_t>(i);
  }
  BitBlt(target.dc, 0, 0, 4, 1, image.dc, 0, 0, SRCINVERT);
  GdiFlush();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(target.Px32()[i], (0x00336699u ^ (0x00FF00F0u + i)));
}

}  // namespace

namespace {

// Solid brushes copied into a 32-bit bitmap fill its rows straight; a 24-bit
// bitmap takes the same fills pixel by pixel. Every rectangle, brush, clip
// and mapping below must leave both alike, and a bottom-up 32-bit bitmap too.
TEST(GdiBlit, SolidFillsMatchThePixelPath) {
  const int w = 41, h = 29;
  DibDC fast(w, h, 32), upward(w, h, 32, false), slow(w, h, 24);
  HDC dcs[3] = {fast.dc, upward.dc, slow.dc};
  struct BRUSH {
    const char* name;
    HBRUSH brush;
  };
  HBRUSH colour = CreateSolidBrush(RGB(0x12, 0x9A, 0xF3));
  HBRUSH indexed = CreateSolidBrush(PALETTEINDEX(9));
  HBRUSH hatched = CreateHatchBrush(HS_CROSS, RGB(0x80, 0x10, 0x40));
  const BRUSH brushes[] = {{"colour", colour},
                           {"palette index", indexed},
                           {"system colour", reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_HIGHLIGHT + 1))},
                           {"white stock", static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))},
                           {"hatched", hatched}};
  struct PLACE {
    const char* name;
    RECT r;
  };
  const PLACE places[] = {{"inside", {7, 5, 30, 19}},       {"one pixel", {12, 9, 13, 10}},
                          {"cut left", {-6, 4, 9, 12}},     {"cut top", {10, -3, 22, 6}},
                          {"cut right", {33, 8, w + 7, 14}}, {"cut bottom", {3, 20, 17, h + 4}},
                          {"over all", {-2, -2, w + 2, h + 2}}, {"outside", {w + 1, 3, w + 9, 9}},
                          {"inverted", {20, 10, 12, 4}}};
  // No clip, a rectangle, two rectangles side by side in some bands, an ellipse.
  HRGN clips[4] = {nullptr, CreateRectRgn(5, 3, 33, 24), CreateRectRgn(2, 2, 14, 20), CreateEllipticRgn(4, 1, 38, 27)};
  HRGN second = CreateRectRgn(20, 8, 39, 27);
  CombineRgn(clips[2], clips[2], second, RGN_OR);
  DeleteObject(second);
  for (int mapped = 0; mapped < 2; ++mapped) {
    for (int c = 0; c < 4; ++c) {
      for (const BRUSH& b : brushes) {
        for (const PLACE& p : places) {
          for (int call = 0; call < 3; ++call) {
            for (HDC dc : dcs) {
              const RECT all{0, 0, w, h};
              SetViewportOrgEx(dc, 0, 0, nullptr);
              SelectClipRgn(dc, nullptr);
              FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
              SelectClipRgn(dc, clips[c]);
              // The viewport origin moves the logical rectangle back where it was.
              if (mapped) SetViewportOrgEx(dc, -3, 2, nullptr);
              RECT r = p.r;
              if (mapped) OffsetRect(&r, 3, -2);
              if (call == 0) {
                FillRect(dc, &r, b.brush);
              } else if (call == 1) {
                HGDIOBJ old = SelectObject(dc, b.brush);
                PatBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, PATCOPY);
                SelectObject(dc, old);
              } else {
                FrameRect(dc, &r, b.brush);
              }
            }
            const char* calls[3] = {"FillRect", "PatBlt", "FrameRect"};
            SCOPED_TRACE(::testing::Message() << calls[call] << " " << b.name << " at " << p.name << " clip " << c
                                              << (mapped ? " mapped" : ""));
            ASSERT_TRUE(SamePixels(fast.dc, slow.dc, w, h));
            ASSERT_TRUE(SamePixels(upward.dc, slow.dc, w, h));
          }
        }
      }
    }
  }
  for (HRGN rgn : clips)
    if (rgn) DeleteObject(rgn);
  DeleteObject(colour);
  DeleteObject(indexed);
  DeleteObject(hatched);
}

}  // namespace

namespace {

// Many rectangles painted in one call must leave the pixels of the calls that
// paint them one at a time: FillRect for a copy, InvertRect for an inversion,
// PatBlt with the brush selected for any other operation. Rectangles overlap
// (an exclusive-or paints their common pixels twice), leave the surface, come
// inverted or empty, reach the coordinate limits, and are more than one
// chunk of the call's own; the DC has no mapping, moved origins or scaling
// extents. A 32-bit target (whose copies of one value, a solid brush or a
// pattern of one colour, fill rows straight) is measured by a 24-bit one
// (pixel by pixel); the other depths by themselves.
TEST(GdiBlit, ManyRectanglesMatchOneCallARectangle) {
  const int w = 53, h = 37;
  struct TARGET {
    int bpp;
    bool topDown;
  };
  const TARGET targets[] = {{32, true}, {32, false}, {24, true}, {16, true}, {8, true}, {1, true}};
  struct OWNED {
    HBRUSH colour = CreateSolidBrush(RGB(0x12, 0x9A, 0xF3));
    HBRUSH indexed = CreateSolidBrush(PALETTEINDEX(9));
    HBRUSH hatched = CreateHatchBrush(HS_DIAGCROSS, RGB(0x80, 0x10, 0x40));
    HRGN rect = CreateRectRgn(5, 3, 40, 30);
    HRGN ring = CreateEllipticRgn(2, 1, 50, 36);
    HBRUSH plain = PatternOfOneColour();
    ~OWNED() {
      for (HGDIOBJ o : std::initializer_list<HGDIOBJ>{colour, indexed, hatched, rect, ring, plain}) DeleteObject(o);
    }
    static HBRUSH PatternOfOneColour() {
      std::uint32_t cells[64];
      std::fill(cells, cells + 64, 0x00A05020u);
      HBITMAP bm = CreateBitmap(8, 8, 1, 32, cells);
      HBRUSH brush = CreatePatternBrush(bm);
      DeleteObject(bm);
      return brush;
    }
  } owned;
  const HBRUSH colour = owned.colour, indexed = owned.indexed, hatched = owned.hatched;
  // The system colour (an index, not an object) is only for FillRect: it
  // cannot be selected for the PatBlt the other operations are measured by.
  const HBRUSH systemColour = reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_HIGHLIGHT + 1));
  const HBRUSH brushes[] = {colour,       indexed, hatched, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)),
                            systemColour, owned.plain};
  constexpr int kBrushes = static_cast<int>(sizeof brushes / sizeof brushes[0]);
  const DWORD rops[] = {PATCOPY, DSTINVERT, PATINVERT, 0xA000C9 /* pattern and destination */, BLACKNESS};
  std::mt19937 rng(1234);
  std::vector<RECT> rects;
  for (int i = 0; i < 150; ++i) {
    const int x = static_cast<int>(rng() % (w + 10)) - 5, y = static_cast<int>(rng() % (h + 10)) - 5;
    // Mostly runs of one row, as the span painters hand them over.
    const int rw = static_cast<int>(rng() % 20) - 2, rh = rng() % 3 == 0 ? static_cast<int>(rng() % 8) : 1;
    rects.push_back(RECT{x, y, x + rw, y + rh});
  }
  // Past the coordinate limits, where a device coordinate is clamped.
  rects.push_back(RECT{INT_MIN, 7, INT_MAX, 8});
  rects.push_back(RECT{-3, INT_MIN, 4, INT_MAX});
  rects.push_back(RECT{INT_MAX - 2, 3, INT_MAX, 9});
  rects.push_back(RECT{(1 << 28) + 5, 3, INT_MAX, 9});
  // No clip, a rectangle, an ellipse with a hole.
  HRGN hole = CreateRectRgn(18, 12, 30, 22);
  CombineRgn(owned.ring, owned.ring, hole, RGN_DIFF);
  DeleteObject(hole);
  const HRGN clips[3] = {nullptr, owned.rect, owned.ring};
  for (const TARGET& t : targets) {
    DibDC many(w, h, t.bpp, t.topDown), one(w, h, t.bpp == 32 ? 24 : t.bpp, t.topDown);
    for (int c = 0; c < 3; ++c)
      for (int mapped = 0; mapped < 3; ++mapped)
        for (int k = 0; k < kBrushes; ++k)
          for (DWORD rop : rops) {
            const HBRUSH b = brushes[k];
            if (b == systemColour && rop != PATCOPY) continue;
            for (HDC dc : {many.dc, one.dc}) {
              SelectClipRgn(dc, nullptr);
              SetViewportOrgEx(dc, 0, 0, nullptr);
              PatBlt(dc, 0, 0, w, h, WHITENESS);
              const RECT stripe{0, 10, w, 20};
              FillRect(dc, &stripe, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
              SelectClipRgn(dc, clips[c]);
              if (mapped) {
                SetViewportOrgEx(dc, 4, -3, nullptr);
                SetWindowOrgEx(dc, -2, 1, nullptr);
              }
              if (mapped == 2) {
                SetMapMode(dc, MM_ANISOTROPIC);
                SetWindowExtEx(dc, 2, 3, nullptr);
                SetViewportExtEx(dc, 3, 4, nullptr);
              }
            }
            ASSERT_TRUE(GdiFillRects(many.dc, rects.data(), static_cast<int>(rects.size()), b, rop));
            HGDIOBJ old = SelectObject(one.dc, b);
            for (const RECT& r : rects) {
              if (rop == PATCOPY) FillRect(one.dc, &r, b);
              else if (rop == DSTINVERT) InvertRect(one.dc, &r);
              else if (r.left < r.right && r.top < r.bottom) {
                // Edges past 2^27 lie as far outside as those at the
                // limits; so kept, the extents are not clamped.
                auto near = [](LONG v) { return std::clamp<LONG>(v, -(1 << 27), 1 << 27); };
                PatBlt(one.dc, near(r.left), near(r.top), near(r.right) - near(r.left), near(r.bottom) - near(r.top),
                       rop);
              }
            }
            SelectObject(one.dc, old);
            for (HDC dc : {many.dc, one.dc}) {
              SelectClipRgn(dc, nullptr);
              SetMapMode(dc, MM_TEXT);
              SetViewportOrgEx(dc, 0, 0, nullptr);
              SetWindowOrgEx(dc, 0, 0, nullptr);
            }
            SCOPED_TRACE(::testing::Message() << t.bpp << " bpp" << (t.topDown ? "" : " bottom-up") << " clip " << c
                                              << (mapped ? " mapped" : "") << " brush " << k << " rop " << std::hex
                                              << rop);
            ASSERT_TRUE(SamePixels(many.dc, one.dc, w, h));
          }
  }
  // An operation that reads a source, or no brush for a pattern, paints nothing.
  DibDC dib(w, h, 32);
  PatBlt(dib.dc, 0, 0, w, h, WHITENESS);
  EXPECT_FALSE(GdiFillRects(dib.dc, rects.data(), 3, colour, SRCCOPY));
  EXPECT_FALSE(GdiFillRects(dib.dc, rects.data(), 3, nullptr, PATCOPY));
  EXPECT_FALSE(GdiFillRects(nullptr, rects.data(), 3, colour, PATCOPY));
  for (int i = 0; i < w * h; ++i) ASSERT_EQ(dib.Px32()[i] & 0xFFFFFF, 0xFFFFFFu);
}

}  // namespace

// A hatched brush paints its lines in its colour and its gaps in the
// background colour when the background mode is opaque; over a transparent
// background the gaps keep what lay under them. Every way a brush fills
// (FillRect, PatBlt, a figure's inside, a region), in 32-bit and 24-bit
// bitmaps, with the brush origin away from 0.
TEST(GdiBlit, HatchGapsFollowTheBackgroundMode) {
  const int w = 40, h = 30;
  const COLORREF under = RGB(0x80, 0x80, 0x80), line = RGB(0, 0, 0xFF), back = RGB(0xFF, 0xFF, 0);
  HBRUSH hatched = CreateHatchBrush(HS_CROSS, line);
  for (const int bpp : {32, 24}) {
    DibDC d(w, h, bpp);
    const auto pixel = [&](int x, int y) -> COLORREF {
      const auto* row = static_cast<const std::uint8_t*>(d.bits) + (d.bytes / h) * static_cast<std::size_t>(y);
      const std::uint8_t* p = row + static_cast<std::size_t>(x) * (bpp / 8);
      return RGB(p[2], p[1], p[0]);
    };
    for (const int mode : {OPAQUE, TRANSPARENT}) {
      for (int call = 0; call < 4; ++call) {
        SCOPED_TRACE(::testing::Message() << bpp << " bits, mode " << mode << ", call " << call);
        HBRUSH grey = CreateSolidBrush(under);
        const RECT all{0, 0, w, h};
        FillRect(d.dc, &all, grey);
        DeleteObject(grey);
        SetBkMode(d.dc, mode);
        SetBkColor(d.dc, back);
        SetBrushOrgEx(d.dc, 3, 5, nullptr);
        const RECT r{5, 4, 35, 26};
        HGDIOBJ oldBrush = SelectObject(d.dc, hatched);
        HGDIOBJ oldPen = SelectObject(d.dc, GetStockObject(NULL_PEN));
        if (call == 0) {
          FillRect(d.dc, &r, hatched);
        } else if (call == 1) {
          PatBlt(d.dc, r.left, r.top, r.right - r.left, r.bottom - r.top, PATCOPY);
        } else if (call == 2) {
          Rectangle(d.dc, r.left, r.top, r.right + 1, r.bottom + 1);  // the null pen leaves one off
        } else {
          HRGN rgn = CreateRectRgnIndirect(&r);
          FillRgn(d.dc, rgn, hatched);
          DeleteObject(rgn);
        }
        SelectObject(d.dc, oldPen);
        SelectObject(d.dc, oldBrush);
        SetBrushOrgEx(d.dc, 0, 0, nullptr);
        int lines = 0, gaps = 0, wrong = 0;
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            const COLORREF c = pixel(x, y);
            const bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
            if (!inside) wrong += c != under;
            else if (c == line) ++lines;
            else if (c == (mode == OPAQUE ? back : under)) ++gaps;
            else ++wrong;
          }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(lines, 100);
        EXPECT_GT(gaps, 300);
        // The cross's lines fall where the brush origin puts them: four
        // columns and rows past it, then every eighth.
        EXPECT_EQ(pixel(3 + 4 + 8, 12), line);
        EXPECT_EQ(pixel(12, 5 + 4), line);
        EXPECT_EQ(pixel(12, 12), mode == OPAQUE ? back : under);
      }
    }
  }
  DeleteObject(hatched);
}
