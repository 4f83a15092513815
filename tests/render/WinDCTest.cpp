#include "render/WinDC.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "render/ClipPath.h"
#include "render/DisplaySetup.h"
#include "render/ImageDraw.h"
#include "render/ScanConverter.h"
#include "render/ScratchArena.h"
#include "tests/platform/gdi/DibDC.h"

namespace {

constexpr std::uint32_t kDst = 0x3C5A96;
constexpr std::uint32_t kCol = 0xA5C3F0;

std::uint32_t Expected(int op, std::uint32_t c, std::uint32_t d) {
  std::uint32_t r = 0;
  switch (op) {
    case 0: r = ~(c ^ d); break;
    case 1: r = c & d; break;
    case 2: r = c | d; break;
    case 3: r = c; break;
    case 4: r = ~c; break;
    case 5: r = c ^ d; break;
    case 6: r = ~c & d; break;
    case 7: r = ~c | d; break;
  }
  return r & 0xFFFFFF;
}

// An image record over rows held by the caller.
ImageRECORD RowsRecord(int kind, int width, int height, int stride, const std::uint8_t* rows,
                       const std::uint32_t* palette = nullptr) {
  ImageRECORD img;
  img.width = width;
  img.height = height;
  img.kind = kind;
  img.bytesPerRow = stride;
  img.rows = rows;
  img.palette = palette;
  return img;
}

class WinDCTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetScratchArena();
    surface.Resize(200, 60);
    Clear(kDst);
    hdc = GdiCreateSurfaceDC(&surface);
  }
  void TearDown() override {
    GdiDeleteSurfaceDC(hdc);
    ResetWinDCShared();
  }
  void Clear(std::uint32_t c) { std::fill(surface.pixels.begin(), surface.pixels.end(), c); }
  std::uint32_t Px(int x, int y) const { return surface.pixels[static_cast<size_t>(y) * surface.width + x] & 0xFFFFFF; }
  std::unique_ptr<WinDC> Make(int paletteSetup = 1) {
    auto dc = std::make_unique<WinDC>(hdc, paletteSetup);
    dc->width = surface.width;
    dc->height = surface.height;
    return dc;
  }
  GdiSurface surface;
  HDC hdc = nullptr;
};

TEST_F(WinDCTest, BrushOpsFollowTruthTable) {
  auto dc = Make();
  for (int op = 0; op < 8; ++op) {
    Clear(kDst);
    dc->DeviceINFO::FillRect(dc.get(), 2, 3, 9, 7, op, kCol);
    EXPECT_EQ(Px(5, 5), Expected(op, kCol, kDst)) << "op " << op;
    EXPECT_EQ(Px(10, 5), kDst);
    EXPECT_EQ(Px(9, 7), Expected(op, kCol, kDst));
    Clear(kDst);
    dc->HLine(dc.get(), 4, 6, 2, op, kCol);
    EXPECT_EQ(Px(4, 2), Expected(op, kCol, kDst));
    EXPECT_EQ(Px(7, 2), kDst);
  }
  // Op 0 with black inverts.
  Clear(kDst);
  dc->DeviceINFO::FillRect(dc.get(), 0, 0, 3, 3, 0, 0);
  EXPECT_EQ(Px(1, 1), ~kDst & 0xFFFFFF);
}

TEST_F(WinDCTest, WhiteCopyUsesStockBrushWithoutMakingOne) {
  auto dc = Make();
  dc->DeviceINFO::FillRect(dc.get(), 0, 0, 5, 5, kRopCopy, 0xffffff);
  EXPECT_EQ(dc->brush, nullptr);
  EXPECT_EQ(Px(2, 2), 0xFFFFFFu);
  dc->DeviceINFO::FillRect(dc.get(), 0, 0, 5, 5, kRopCopy, 0);
  EXPECT_EQ(dc->brush, nullptr);
  EXPECT_EQ(Px(2, 2), 0u);
}

TEST_F(WinDCTest, CoordinatesClampUnlessBuiltWithoutPalette) {
  // Shift the device so that -7936 lands on pixel 64.
  SetViewportOrgEx(hdc, 8000, 0, nullptr);
  auto dc = Make();
  dc->DeviceINFO::FillRect(dc.get(), -10000, 0, -8000, 10, kRopCopy, 0x112233);
  for (int x = 0; x < 200; ++x) ASSERT_EQ(Px(x, 5), kDst);
  dc->DeviceINFO::FillRect(dc.get(), -10000, 0, -7900, 10, kRopCopy, 0x112233);
  EXPECT_EQ(Px(63, 5), kDst);
  EXPECT_EQ(Px(64, 5), 0x112233u);
  Clear(kDst);
  auto raw = Make(0);
  EXPECT_TRUE(raw->flags & kDevFlagNoPalette);
  raw->DeviceINFO::FillRect(raw.get(), -10000, 0, -7900, 10, kRopCopy, 0x112233);
  EXPECT_EQ(Px(10, 5), 0x112233u);
  SetViewportOrgEx(hdc, 0, 0, nullptr);
}

MonoBITMAP Glyph(std::vector<std::uint8_t>& bits, int w, int h, const std::vector<std::pair<int, int>>& on) {
  int stride = (w + 7) / 8;
  bits.assign(static_cast<size_t>(stride) * h, 0);
  for (auto [x, y] : on) bits[static_cast<size_t>(y) * stride + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
  MonoBITMAP bm;
  bm.width = w;
  bm.height = h;
  bm.bits = bits.data();
  return bm;
}

TEST_F(WinDCTest, GlyphBitmapPaintsOnlyGlyphPixelsForEveryOp) {
  auto dc = Make();
  std::vector<std::uint8_t> bits;
  MonoBITMAP bm = Glyph(bits, 10, 3, {{1, 1}, {2, 1}, {9, 2}});
  for (int op = 0; op < 8; ++op) {
    Clear(kDst);
    dc->DrawMonoBitmap(dc.get(), 20, 10, &bm, op, kCol);
    EXPECT_EQ(Px(21, 11), Expected(op, kCol, kDst)) << "glyph pixel, op " << op;
    EXPECT_EQ(Px(29, 12), Expected(op, kCol, kDst)) << "glyph pixel, op " << op;
    EXPECT_EQ(Px(20, 10), kDst) << "background pixel, op " << op;
    EXPECT_EQ(Px(23, 11), kDst) << "background pixel, op " << op;
  }
}

TEST_F(WinDCTest, PlainCloneOfWindowDeviceDrawsNothingThroughItsLayer) {
  auto dc = Make();
  std::unique_ptr<DeviceCONTEXT> clone(CloneDeviceContext(dc.get()));
  ASSERT_NE(clone, nullptr);
  clone->DeviceINFO::FillRect(clone.get(), 0, 0, 10, 10, kRopXor, kCol);
  EXPECT_EQ(Px(5, 5), kDst);
}

TEST_F(WinDCTest, EmptyGlyphLeavesCachedColours) {
  auto dc = Make();
  dc->SetTextColour(0x123456);
  dc->SetBackColour(0x654321);
  MonoBITMAP bm;
  std::uint8_t b = 0xFF;
  bm.width = 0;
  bm.height = 4;
  bm.bits = &b;
  dc->DrawMonoBitmap(dc.get(), 0, 0, &bm, kRopCopy, kCol);
  EXPECT_EQ(dc->textColour, 0x123456u);
  EXPECT_EQ(dc->backColour, 0x654321u);
}

TEST_F(WinDCTest, GlyphSmoothing) {
  EXPECT_EQ(SmoothStep(0xffffff, 0), 0xaaaaaau);
  EXPECT_EQ(SmoothStep(0xaaaaaa, 0), 0x727272u);
  auto dc = Make();
  std::vector<std::pair<int, int>> on;
  // A staircase of steps two pixels wide and high.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x)
      if (x / 2 + y / 2 >= 10) on.push_back({x, y});
  auto changedOutside = [&](int w, int h) {
    std::vector<std::uint8_t> bits;
    MonoBITMAP bm = Glyph(bits, w, h, on);
    Clear(0);
    GlyphEdgeSmoothing = 1;
    dc->DrawMonoBitmap(dc.get(), 0, 0, &bm, kRopCopy, 0xffffff);
    GlyphEdgeSmoothing = 0;
    int n = 0;
    for (int y = 0; y < h && y < surface.height; ++y)
      for (int x = 0; x < w; ++x) {
        bool glyph = (bits[static_cast<size_t>(y) * ((w + 7) / 8) + x / 8] >> (7 - x % 8)) & 1;
        if (!glyph && Px(x, y) != 0) ++n;
      }
    return n;
  };
  EXPECT_GT(changedOutside(30, 20), 0);
  EXPECT_EQ(changedOutside(30, 300), 0);  // a band higher than 255 is never smoothed
}

TEST_F(WinDCTest, GlyphSmoothingWorkedCorner) {
  // 25 by 25: Cw = Ch = 3, Lw = Lh = 1. An up-left inner corner at P = (10, 10)
  // with a horizontal edge of 2 and a vertical edge of 4.
  auto dc = Make();
  std::vector<std::uint8_t> bits;
  MonoBITMAP bm = Glyph(bits, 25, 25, {{10, 7}, {10, 8}, {10, 9}, {10, 10}, {9, 10}});
  Clear(0);
  GlyphEdgeSmoothing = 1;
  dc->DrawMonoBitmap(dc.get(), 0, 0, &bm, kRopCopy, 0xffffff);
  GlyphEdgeSmoothing = 0;
  EXPECT_EQ(Px(9, 9), 0xaaaaaau);  // B, one third of the way to the black sample
  int painted = 0;
  for (int y = 0; y < 25; ++y)
    for (int x = 0; x < 25; ++x) painted += Px(x, y) != 0;
  EXPECT_EQ(painted, 6);  // the five glyph pixels and B: no row pass
}

TEST_F(WinDCTest, PatternCellsAlignToViewportOrigin) {
  auto dc = Make();
  dc->viewportOrgX = 3;
  // One cell of 8x8 with only its first pixel set; rows are word aligned.
  std::uint8_t bits[16] = {0x80};
  dc->FillPatternRect(RECT{0, 0, 15, 7}, bits, 8, 8, kRopCopy, 0x0000ff, 0x00ff00);
  EXPECT_EQ(Px(3, 0), Px(11, 0));
  EXPECT_NE(Px(3, 0), Px(4, 0));
  EXPECT_EQ(Px(4, 0), Px(2, 0));  // x = 2 belongs to the cell that starts at -5
  EXPECT_EQ(dc->textColour, 0x0000ffu);
}

TEST_F(WinDCTest, PatternBrushAlignsToViewportOrigin) {
  auto dc = Make();
  dc->viewportOrgX = 3;
  // 80-byte packed one-bit DIB: header, two colours, 8 rows of 4 bytes.
  std::uint8_t packed[80] = {};
  auto* h = reinterpret_cast<BITMAPINFOHEADER*>(packed);
  h->biSize = 40;
  h->biWidth = 8;
  h->biHeight = 8;
  h->biPlanes = 1;
  h->biBitCount = 1;
  auto* colours = reinterpret_cast<RGBQUAD*>(packed + 40);
  colours[0] = RGBQUAD{0, 0, 0, 0};
  colours[1] = RGBQUAD{0xFF, 0xFF, 0xFF, 0};
  for (int r = 0; r < 8; ++r) packed[48 + r * 4] = 0x80;  // first column of every row
  dc->SetPatternBrush(packed);
  EXPECT_EQ(dc->brushColour, 0x10000000u);
  dc->DeviceINFO::FillRect(dc.get(), 0, 0, 20, 3, kRopOr, 0x10000000);
  EXPECT_EQ(Px(3, 1), 0xFFFFFFu);
  EXPECT_EQ(Px(11, 1), 0xFFFFFFu);
  EXPECT_EQ(Px(4, 1), kDst);
}

TEST_F(WinDCTest, RectangularClipPathCutsAndPopRestores) {
  auto dc = Make();
  dc->mappingActive = 0;
  dc->SetClipRect(RECT{0, 0, 199, 59});
  POINT r[4] = {{10, 10}, {30, 10}, {30, 20}, {10, 20}};
  ASSERT_EQ(dc->PushClipPath(r, nullptr, 4, 0, nullptr), 1);
  EXPECT_EQ(dc->rectClip, 1u);
  RECT box = LastClipPathBox();
  EXPECT_EQ(box.left, 10);
  EXPECT_EQ(box.bottom, 20);
  dc->DeviceINFO::FillRect(dc.get(), 40, 30, 50, 40, kRopCopy, 0x112233);
  EXPECT_EQ(Px(45, 35), kDst);
  dc->DeviceINFO::FillRect(dc.get(), 0, 0, 100, 50, kRopCopy, 0x112233);
  EXPECT_EQ(Px(20, 15), 0x112233u);
  EXPECT_EQ(Px(31, 15), kDst);
  dc->PopClipPath();
  EXPECT_EQ(dc->clipCount, 0);
  dc->DeviceINFO::FillRect(dc.get(), 40, 30, 50, 40, kRopCopy, 0x112233);
  EXPECT_EQ(Px(45, 35), 0x112233u);
}

TEST_F(WinDCTest, PathClipCutsRowsByMask) {
  auto dc = Make();
  dc->mappingActive = 0;
  dc->SetClipRect(RECT{0, 0, 199, 59});
  POINT tri[3] = {{20, 5}, {60, 45}, {20, 45}};
  ASSERT_EQ(dc->PushClipPath(tri, nullptr, 3, 0, nullptr), 1);
  EXPECT_EQ(dc->rectClip, 0u);
  dc->DeviceINFO::FillRect(dc.get(), 0, 0, 199, 59, kRopCopy, 0x112233);
  EXPECT_EQ(Px(25, 40), 0x112233u);
  EXPECT_EQ(Px(55, 10), kDst);
  EXPECT_EQ(Px(10, 30), kDst);
  // A glyph blit is cut the same way.
  std::vector<std::uint8_t> bits(8 * 60, 0xFF);
  MonoBITMAP bm;
  bm.width = 64;
  bm.height = 60;
  bm.bits = bits.data();
  Clear(kDst);
  dc->DrawMonoBitmap(dc.get(), 0, 0, &bm, kRopCopy, 0x445566);
  EXPECT_EQ(Px(25, 40), 0x445566u);
  EXPECT_EQ(Px(55, 10), kDst);
  // A second path intersects with the first.
  POINT band[4] = {{0, 30}, {199, 30}, {199, 35}, {0, 35}};
  ASSERT_EQ(dc->PushClipPath(band, nullptr, 4, 0, nullptr), 1);
  EXPECT_EQ(dc->rectClip, 0u);  // one of the paths is not a rectangle
  Clear(kDst);
  dc->DeviceINFO::FillRect(dc.get(), 0, 0, 199, 59, kRopCopy, 0x112233);
  EXPECT_EQ(Px(25, 32), 0x112233u);
  EXPECT_EQ(Px(25, 40), kDst);
  EXPECT_EQ(Px(50, 32), kDst);
  dc->PopClipPath();
  dc->PopClipPath();
  EXPECT_EQ(dc->clipRegion->box.right, 199);
}

TEST_F(WinDCTest, ImageRowsOnTrueColourAndPaletteFormats) {
  auto dc = Make();
  std::vector<std::uint8_t> rows(4 * 3 * 2);
  for (size_t i = 0; i < rows.size(); i += 3) {
    rows[i] = 0x33;      // blue
    rows[i + 1] = 0x66;  // green
    rows[i + 2] = 0x99;  // red
  }
  ImageRECORD img;
  img.width = 4;
  img.height = 2;
  img.kind = kImage24;
  img.bytesPerRow = 12;
  img.rows = rows.data();
  dc->DrawImage(dc.get(), 5, 5, &img, kRopCopy, 0);
  EXPECT_EQ(Px(5, 5), 0x996633u);
  EXPECT_EQ(Px(8, 6), 0x996633u);
  EXPECT_EQ(Px(9, 6), kDst);
  // Every op on both kinds of device; the one built without palette set-up
  // has the transparent row routine, which op 0 must not reach.
  for (int paletteSetup : {1, 0}) {
    auto each = Make(paletteSetup);
    for (int op = 0; op < 8; ++op) {
      Clear(kDst);
      each->DrawImage(each.get(), 5, 5, &img, op, 0);
      EXPECT_EQ(Px(6, 5), Expected(op, 0x996633u, kDst)) << "source op " << op << " palette set-up " << paletteSetup;
      EXPECT_EQ(Px(4, 5), kDst);
    }
  }
  // On an 8-bit set-up the colours go through the ordered dither of the cube.
  dc->SetupFormat(8, 1, 1);
  EXPECT_EQ(dc->MapColors(dc.get(), 256, nullptr, nullptr), 4096);
  Clear(kDst);
  dc->DrawImage(dc.get(), 5, 5, &img, kRopCopy, 0);
  std::uint32_t p = Px(5, 5);
  for (int s = 0; s < 24; s += 8) EXPECT_EQ(((p >> s) & 0xFF) % 51, 0u);
  // Monochrome: only black and white.
  dc->SetupFormat(1, 1, 1);
  EXPECT_EQ(dc->MapColors(dc.get(), 256, nullptr, nullptr), 2048);
  dc->DrawImage(dc.get(), 5, 5, &img, kRopCopy, 0);
  for (int x = 5; x < 9; ++x) EXPECT_TRUE(Px(x, 5) == 0 || Px(x, 5) == 0xFFFFFF);
  dc->SetupFormat(1, 4, 1);
  EXPECT_EQ(dc->MapColors(dc.get(), 256, nullptr, nullptr), 8192);
  dc->DrawImage(dc.get(), 5, 5, &img, kRopCopy, 0);
  for (int x = 5; x < 9; ++x) {
    bool vga = false;
    for (int i = 0; i < 16; ++i) vga = vga || Px(x, 5) == VgaColour(i);
    EXPECT_TRUE(vga);
  }
}

TEST_F(WinDCTest, EightBitSetupDithersBrushColours) {
  auto dc = Make();
  dc->SetupFormat(8, 1, 1);
  ASSERT_NE(dc->ditherBrushMaker, nullptr);
  dc->DeviceINFO::FillRect(dc.get(), 0, 0, 7, 7, kRopCopy, 0x7f7f7f);
  bool mixed = false;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      std::uint32_t p = Px(x, y);
      for (int s = 0; s < 24; s += 8) EXPECT_EQ(((p >> s) & 0xFF) % 51, 0u);
      mixed = mixed || p != Px(0, 0);
    }
  EXPECT_TRUE(mixed);
  // The grey of the dither palette stays a solid colour.
  dc->DeviceINFO::FillRect(dc.get(), 0, 0, 7, 7, kRopCopy, 0x808080);
  EXPECT_EQ(Px(3, 3), 0x808080u);
}

TEST_F(WinDCTest, EightBitDibSectionReceivesCubeIndices) {
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD colours[256];
  } info{};
  info.h.biSize = 40;
  info.h.biWidth = 8;
  info.h.biHeight = -4;
  info.h.biPlanes = 1;
  info.h.biBitCount = 8;
  info.h.biClrUsed = 256;
  for (int i = 0; i < 216; ++i) {
    std::uint32_t c = CubeColour(i);
    info.colours[i] = RGBQUAD{static_cast<BYTE>(c), static_cast<BYTE>(c >> 8), static_cast<BYTE>(c >> 16), 0};
  }
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(hdc, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(dib, nullptr);
  HDC mem = CreateCompatibleDC(hdc);
  HGDIOBJ old = SelectObject(mem, dib);
  {
    WinDC dc(mem, 1);
    dc.width = 8;
    dc.height = 4;
    dc.SetupFormat(8, 1, 1);
    std::vector<std::uint8_t> rows(8 * 3 * 4);
    for (size_t i = 0; i < rows.size(); i += 3) {
      rows[i] = 0x20;
      rows[i + 1] = 0x90;
      rows[i + 2] = 0xE0;
    }
    ImageRECORD img;
    img.width = 8;
    img.height = 4;
    img.kind = kImage24;
    img.rows = rows.data();
    dc.DrawImage(&dc, 0, 0, &img, kRopCopy, 0);
    const auto* px = static_cast<const std::uint8_t*>(bits);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 8; ++x) EXPECT_EQ(px[y * 8 + x], DitherIndex(0xE09020, x, y)) << x << "," << y;
    // A palette image takes the dithered index of each of its colours.
    std::uint32_t pal[256] = {};
    pal[1] = 0x4080C0;
    pal[2] = 0xFFFFFF;
    std::vector<std::uint8_t> idx(8 * 4);
    for (size_t i = 0; i < idx.size(); ++i) idx[i] = static_cast<std::uint8_t>(1 + (i & 1));
    ImageRECORD pimg;
    pimg.width = 8;
    pimg.height = 4;
    pimg.kind = kImage8;
    pimg.palette = pal;
    pimg.rows = idx.data();
    dc.DrawImage(&dc, 0, 0, &pimg, kRopCopy, 0);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 8; ++x)
        EXPECT_EQ(px[y * 8 + x], DitherIndex(pal[1 + (x & 1)], x, y)) << x << "," << y;
    // Brushes of other colours are 8x8 dither patterns of cube indices.
    dc.DeviceINFO::FillRect(&dc, 0, 0, 7, 3, kRopCopy, 0x7F7F7F);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 8; ++x) EXPECT_EQ(px[y * 8 + x], DitherIndex(0x7F7F7F, x, y)) << x << "," << y;
    // Converted pixels and dither brushes are palette indices: they follow the
    // palette realized in the DC, not colours of their own.
    HPALETTE palette = CreateDitherPalette();
    PALETTEENTRY saved;
    GetPaletteEntries(palette, 43, 1, &saved);
    PALETTEENTRY white{0xFF, 0xFF, 0xFF, 0};
    SetPaletteEntries(palette, 43, 1, &white);
    dc.DeviceINFO::FillRect(&dc, 0, 0, 7, 3, kRopCopy, 0x333333);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(px[x], 215) << x;
    std::fill(rows.begin(), rows.end(), std::uint8_t{0x33});
    dc.DrawImage(&dc, 0, 0, &img, kRopCopy, 0);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(px[x], 215) << x;
    SetPaletteEntries(palette, 43, 1, &saved);
    dc.DeviceINFO::FillRect(&dc, 0, 0, 7, 3, kRopCopy, 0x333333);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(px[x], 43) << x;
  }
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(dib);
}

// 16-colour set-up on a 4-bit section: converted rows are indices of the
// 16-colour palette realized in the DC.
TEST_F(WinDCTest, SixteenColourDibSectionReceivesPaletteIndices) {
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD colours[16];
  } info{};
  info.h.biSize = 40;
  info.h.biWidth = 8;
  info.h.biHeight = -2;
  info.h.biPlanes = 1;
  info.h.biBitCount = 4;
  info.h.biClrUsed = 16;
  for (int i = 0; i < 16; ++i) {
    std::uint32_t c = VgaColour(i);
    info.colours[i] = RGBQUAD{static_cast<BYTE>(c), static_cast<BYTE>(c >> 8), static_cast<BYTE>(c >> 16), 0};
  }
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(hdc, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(dib, nullptr);
  HDC mem = CreateCompatibleDC(hdc);
  HGDIOBJ old = SelectObject(mem, dib);
  {
    WinDC dc(mem, 1);
    dc.width = 8;
    dc.height = 2;
    dc.SetupFormat(1, 4, 1);
    std::vector<std::uint8_t> rows(8 * 3 * 2);
    for (size_t i = 0; i < rows.size(); i += 3) rows[i + 2] = 0xFF;  // pure red: bright red everywhere
    ImageRECORD img;
    img.width = 8;
    img.height = 2;
    img.kind = kImage24;
    img.rows = rows.data();
    dc.DrawImage(&dc, 0, 0, &img, kRopCopy, 0);
    const auto* px = static_cast<const std::uint8_t*>(bits);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(px[i], 0xCC) << i;
    HPALETTE palette = CreateVgaPalette();
    PALETTEENTRY saved;
    GetPaletteEntries(palette, 12, 1, &saved);
    PALETTEENTRY white{0xFF, 0xFF, 0xFF, 0};
    SetPaletteEntries(palette, 12, 1, &white);
    dc.DrawImage(&dc, 0, 0, &img, kRopCopy, 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(px[i], 0xFF) << i;
    SetPaletteEntries(palette, 12, 1, &saved);
  }
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(dib);
}

TEST_F(WinDCTest, WideImageBandsHoldAtLeastOneRow) {
  auto dc = Make(0);
  const int w = 12000;  // 36000 bytes a row: more than a band buffer
  std::vector<std::uint8_t> rows(static_cast<size_t>(w) * 3 * 2, 0x80);
  ImageRECORD img;
  img.width = w;
  img.height = 2;
  img.kind = kImage24;
  img.rows = rows.data();
  dc->DrawImage(dc.get(), 0, 0, &img, kRopCopy, 0);
  EXPECT_EQ(Px(0, 0), 0x808080u);
  EXPECT_EQ(Px(199, 1), 0x808080u);
}

// Three- and four-byte rows a whole number of words apart go to the surface
// where they are; the others through the band buffer. Both show the same
// pixels, wherever the image lands: away from the origin, cut by each edge of
// the surface, by a rectangular or a path clip, and on a window DC whose
// origin and paint rectangle lie away from (0, 0).
TEST_F(WinDCTest, ImageRowsReadInPlaceMatchTheBandedRows) {
  constexpr int kW = 23, kH = 17;
  const POINT kAt[] = {{37, 21}, {-6, 20}, {190, 20}, {60, -5}, {60, 50}, {-4, -3}, {185, 49}, {160, 45}};
  for (int kind : {kImage24, kImage32})
    for (int clip = 0; clip < 3; ++clip)
      for (bool window : {false, true})
        for (const POINT& at : kAt) {
          SCOPED_TRACE("kind " + std::to_string(kind) + " clip " + std::to_string(clip) + (window ? " window" : "") +
                       " at " + std::to_string(at.x) + "," + std::to_string(at.y));
          const int pixel = kind == kImage24 ? 3 : 4;
          // A stride of whole words, and one that is not.
          const int inPlace = (kW * pixel + 3) / 4 * 4 + 4, banded = kW * pixel + 2;
          std::vector<std::vector<std::uint32_t>> shown;
          for (int stride : {inPlace, banded}) {
            std::vector<std::uint8_t> rows(static_cast<std::size_t>(stride) * kH, 0xEE);
            for (int y = 0; y < kH; ++y)
              for (int i = 0; i < kW * pixel; ++i)
                rows[static_cast<std::size_t>(y) * stride + i] = static_cast<std::uint8_t>(y * 37 + i * 11 + 5);
            Clear(kDst);
            const RECT paint{5, 3, 197, 58};
            GdiSetSurfaceDCLimit(hdc, window ? &paint : nullptr);
            SetViewportOrgEx(hdc, window ? 4 : 0, window ? 2 : 0, nullptr);
            {
              auto dc = Make();
              dc->mappingActive = 0;
              dc->SetClipRect(RECT{0, 0, 199, 59});
              POINT box[4] = {{8, 6}, {195, 6}, {195, 55}, {8, 55}};
              POINT tri[3] = {{-100, -100}, {340, -100}, {-100, 340}};  // x + y <= 240
              if (clip > 0) {
                ASSERT_EQ(clip == 1 ? dc->PushClipPath(box, nullptr, 4, 0, nullptr)
                                    : dc->PushClipPath(tri, nullptr, 3, 0, nullptr),
                          1);
              }
              const ImageRECORD img = RowsRecord(kind, kW, kH, stride, rows.data());
              dc->DrawImage(dc.get(), at.x, at.y, &img, kRopCopy, 0);
            }
            for (std::uint32_t& p : surface.pixels) p &= 0xFFFFFF;
            shown.push_back(surface.pixels);
          }
          EXPECT_LT(std::count(shown[0].begin(), shown[0].end(), kDst), 200 * 60) << "the image shows";
          ASSERT_EQ(shown[0], shown[1]);
        }
}

}  // namespace

namespace {

// ---- runs painted a batch at a time against the layer that painted each run as it came ----

// The window device's pixel layer as it was before runs were batched: every
// rectangle and run goes to GDI on its own, a copy through FillRect (the
// stock brushes for black and white), an inverted black through InvertRect,
// any other op through PatBlt with the device's brush; while clip paths are
// pushed each is first cut by the newest clip box and the mask rows.
namespace onebyone {

constexpr std::int32_t kLo = -7936, kHi = 24320;

void Paint(WinDC* dc, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, int op,
           std::uint32_t colour) {
  if (!(dc->flags & kDevFlagNoPalette)) {
    if (x2 < kLo || y2 < kLo || x1 > kHi || y1 > kHi) return;
    x1 = std::clamp(x1, kLo, kHi);
    x2 = std::clamp(x2, kLo, kHi);
    y1 = std::clamp(y1, kLo, kHi);
    y2 = std::clamp(y2, kLo, kHi);
  }
  if (x1 > x2 || y1 > y2) return;
  op &= 7;
  RECT r{x1, y1, x2 + 1, y2 + 1};
  if (op == kRopCopy) {
    const DisplayGLOBALS& g = TheDisplay();
    if (colour == 0) {
      FillRect(dc->Dc(), &r, g.blackBrush ? g.blackBrush : static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    } else if (colour == 0xffffff) {
      FillRect(dc->Dc(), &r, g.whiteBrush ? g.whiteBrush : static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    } else {
      dc->ChooseBrush(colour);
      FillRect(dc->Dc(), &r, dc->brush);
    }
    return;
  }
  if (op == kRopXnor && colour == 0) {
    InvertRect(dc->Dc(), &r);
    return;
  }
  dc->ChooseBrush(colour);
  dc->SelectBrush();
  PatBlt(dc->Dc(), x1, y1, x2 - x1 + 1, y2 - y1 + 1, kBrushRop[op]);
}

void FillRectOf(DeviceINFO* d, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, int op,
                std::uint32_t colour) {
  auto* dc = static_cast<WinDC*>(static_cast<DeviceCONTEXT*>(d));
  if (dc->lastClip == nullptr) {
    Paint(dc, x1, y1, x2, y2, op, colour);
    return;
  }
  const RECT& box = dc->lastClip->box;
  y1 = std::max<std::int32_t>(y1, box.top);
  y2 = std::min<std::int32_t>(y2, box.bottom);
  if (dc->rectClip) {
    x1 = std::max<std::int32_t>(x1, box.left);
    x2 = std::min<std::int32_t>(x2, box.right);
    if (x1 <= x2 && y1 <= y2) Paint(dc, x1, y1, x2, y2, op, colour);
    return;
  }
  for (std::int32_t y = y1; y <= y2; ++y) {
    const std::int32_t* spans = MaskBandRow(dc, y, box.bottom);
    if (spans == nullptr) continue;
    for (std::int32_t i = 0; i + 1 < dc->maskBand.wordsPerRow && spans[i] != kSpanEnd; i += 2) {
      const std::int32_t a = std::max(spans[i], x1), b = std::min(spans[i + 1], x2);
      if (a <= b) Paint(dc, a, y, b, y, op, colour);
    }
  }
}

void HLineOf(DeviceINFO* d, std::int32_t x1, std::int32_t x2, std::int32_t y, int op, std::uint32_t colour) {
  FillRectOf(d, x1, y, x2, y, op, colour);
}

void PutPixelOf(DeviceINFO* d, std::int32_t x, std::int32_t y, int op, std::uint32_t colour) {
  FillRectOf(d, x, y, x, y, op, colour);
}

}  // namespace onebyone

// Where a window device draws: the window surface, or a DIB section of some
// depth in a memory DC.
struct RunTARGET {
  enum Kind { kWindow, kDib24, kDib16, kDib8, kDib1 };
  RunTARGET(Kind kind, int w, int h) : width(w), height(h) {
    if (kind != kWindow) {
      static constexpr int kBits[] = {32, 24, 16, 8, 1};
      dib = std::make_unique<qztest::DibDC>(w, h, kBits[kind]);
      hdc = dib->dc;
      return;
    }
    surface.Resize(w, h);
    hdc = GdiCreateSurfaceDC(&surface);
  }
  ~RunTARGET() {
    if (!dib) GdiDeleteSurfaceDC(hdc);
  }
  RunTARGET(const RunTARGET&) = delete;
  RunTARGET& operator=(const RunTARGET&) = delete;
  void Clear() {
    PatBlt(hdc, 0, 0, width, height, WHITENESS);
    const RECT stripe{0, height / 3, width, height / 2};
    FillRect(hdc, &stripe, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
  }
  const std::uint8_t* Bytes() const {
    return dib ? static_cast<const std::uint8_t*>(dib->bits) : reinterpret_cast<const std::uint8_t*>(surface.pixels.data());
  }
  ::testing::AssertionResult SameAs(const RunTARGET& other) const {
    GdiFlush();
    const std::uint8_t *a = Bytes(), *b = other.Bytes();
    const std::size_t n = dib ? dib->bytes : surface.pixels.size() * 4;
    const std::size_t rowBytes = n / static_cast<std::size_t>(height);
    for (std::size_t i = 0; i < n; ++i)
      if (a[i] != b[i]) return ::testing::AssertionFailure() << "row " << i / rowBytes << ", byte " << i % rowBytes;
    return ::testing::AssertionSuccess();
  }
  int width, height;
  GdiSurface surface;
  std::unique_ptr<qztest::DibDC> dib;
  HDC hdc = nullptr;
};

// The window device's targets: the window surface with and without palette
// set-up, the 16-colour window, and DIB sections of every depth.
struct RunFORMAT {
  const char* name;
  RunTARGET::Kind target;
  int paletteSetup, bpp, planes;
};
const RunFORMAT kRunFormats[] = {{"true colour window", RunTARGET::kWindow, 1, 32, 1},
                                 {"window without palette", RunTARGET::kWindow, 0, 32, 1},
                                 {"16-colour window", RunTARGET::kWindow, 1, 1, 4},
                                 {"24-bit DIB", RunTARGET::kDib24, 1, 24, 1},
                                 {"16-bit DIB", RunTARGET::kDib16, 1, 16, 1},
                                 {"8-bit DIB", RunTARGET::kDib8, 1, 8, 1},
                                 {"1-bit DIB", RunTARGET::kDib1, 1, 1, 1}};

// One drawing call of the shared rasterizer, or a rectangle through the pixel layer.
using DrawingFn = void (*)(WinDC* dc, int op, std::uint32_t colour);

// A closed figure of lines, a quadratic spline and a cubic, then an open one.
const POINT kOutline[] = {{12, 8},  {70, 10}, {96, 14}, {104, 40}, {90, 62}, {60, 58}, {40, 66},
                          {20, 50}, {30, 30}, {60, 24}, {80, 40},  {100, 70}};
const std::uint8_t kOutlineKinds[] = {kPtStart, kPtLine,  kPtQuadFirst, kPtQuad, kPtQuad, kPtLine,
                                      kPtCubic, kPtCubic, kPtCubic,     kPtStart, kPtLine, kPtLine};

template <int Width, int Closed>
void Stroke(WinDC* dc, int op, std::uint32_t colour) {
  dc->StrokePolyline(kOutline, kOutlineKinds, 12, Width, 0, op, colour, Closed);
}

TEST_F(WinDCTest, BatchedRunsPaintWhatRunByRunPainted) {
  struct DRAWING {
    const char* name;
    DrawingFn draw;
  };
  const DRAWING drawings[] = {
      {"thin closed outline", Stroke<1, 1>},
      {"thin open outline", Stroke<1, 0>},
      {"closed outline 2 wide", Stroke<2, 1>},
      {"open outline 2 wide", Stroke<2, 0>},
      {"closed outline 3 wide", Stroke<3, 1>},
      {"open outline 3 wide", Stroke<3, 0>},
      {"polygon, alternate", [](WinDC* dc, int op, std::uint32_t c) { dc->FillPolygon(kOutline, kOutlineKinds, 9, op, c, 0); }},
      {"polygon, winding", [](WinDC* dc, int op, std::uint32_t c) { dc->FillPolygon(kOutline, kOutlineKinds, 12, op, c, 1); }},
      {"ellipse", [](WinDC* dc, int op, std::uint32_t c) { dc->FillEllipse(15, 12, 97, 63, op, c); }},
      {"steep and flat lines",
       [](WinDC* dc, int op, std::uint32_t c) {
         dc->DrawLine(5 << 8, 3 << 8, 9 << 8, 70 << 8, op, c, 1);
         dc->DrawLine(3 << 8, 60 << 8, 110 << 8, 52 << 8, op, c, 1);
       }},
      {"rectangle", [](WinDC* dc, int op, std::uint32_t c) { dc->DeviceINFO::FillRect(dc, 8, 5, 102, 68, op, c); }},
  };
  // No clip path; a rectangle; a ring (a square with a hole, alternate rule);
  // the ring cut again by a slanted band.
  const POINT ring[] = {{10, 6}, {100, 6}, {100, 70}, {10, 70}, {35, 20}, {75, 20}, {75, 50}, {35, 50}};
  const std::uint8_t ringKinds[] = {kPtStart, kPtLine, kPtLine, kPtLine, kPtStart, kPtLine, kPtLine, kPtLine};
  const POINT slant[] = {{0, 10}, {110, 40}, {110, 70}, {0, 40}};
  const std::uint32_t colours[] = {0, 0xffffff, 0x3366cc};
  const int w = 112, h = 74;
  for (const RunFORMAT& f : kRunFormats) {
    RunTARGET batched(f.target, w, h), reference(f.target, w, h);
    for (int clip = 0; clip < 4; ++clip)
      for (const DRAWING& d : drawings)
        for (int op = 0; op < 8; ++op)
          for (std::uint32_t colour : colours) {
            // Black and white take their own ways only when copied or inverted;
            // the ops other than those go out alike, all of them tried on the
            // first format.
            if (colour != colours[2] && op != kRopCopy && op != kRopXnor) continue;
            if (&f != kRunFormats && op != kRopCopy && op != kRopXnor && op != kRopXor) continue;
            WinDC* dcs[2] = {nullptr, nullptr};
            std::unique_ptr<WinDC> made[2];
            RunTARGET* targets[2] = {&batched, &reference};
            for (int k = 0; k < 2; ++k) {
              targets[k]->Clear();
              made[k] = std::make_unique<WinDC>(targets[k]->hdc, f.paletteSetup);
              WinDC* dc = dcs[k] = made[k].get();
              if (f.paletteSetup) dc->SetupFormat(f.bpp, f.planes, 1);
              dc->width = w;
              dc->height = h;
              dc->SetClipRect(RECT{0, 0, w - 1, h - 1});
              if (clip == 1) {
                const POINT box[] = {{20, 10}, {90, 10}, {90, 60}, {20, 60}};
                ASSERT_EQ(dc->PushClipPath(box, nullptr, 4, 0, nullptr), 1);
              } else if (clip >= 2) {
                ASSERT_EQ(dc->PushClipPath(ring, ringKinds, 8, 0, nullptr), 1);
                if (clip == 3) {
                  ASSERT_EQ(dc->PushClipPath(slant, nullptr, 4, 0, nullptr), 1);
                }
              }
              if (k == 1) {
                dc->HLine = onebyone::HLineOf;
                dc->PutPixel = onebyone::PutPixelOf;
                dc->DeviceINFO::FillRect = onebyone::FillRectOf;
              }
              d.draw(dc, op, colour);
              while (dc->clipCount > 0) dc->PopClipPath();
            }
            SCOPED_TRACE(::testing::Message() << f.name << ", " << d.name << ", clip " << clip << ", op " << op
                                              << ", colour " << std::hex << colour);
            ASSERT_TRUE(batched.SameAs(reference));
          }
  }
}

// Strokes and path-clipped fills kept for their repeats: what a device paints
// from what it kept equals what the call paints traced afresh, for pens one to
// four pixels wide, closed and open outlines, both fill rules, a rectangle, an
// ellipse and a figure of lines and curves, a clip box cutting through them,
// origins away from 0 and every format; the copy, and the exclusive-or and
// inversion that show a pixel painted twice or left out.
TEST_F(WinDCTest, KeptStrokesAndFillsPaintWhatTheyPaintAnew) {
  // Outlines in eighths of a pixel, as the drawing objects give them.
  struct OUTLINE {
    const char* name;
    std::vector<POINT> points;
    std::vector<std::uint8_t> kinds;
  };
  auto eighths = [](std::vector<POINT> p) {
    for (POINT& q : p) q = POINT{q.x * 8 + 3, q.y * 8 + 5};
    return p;
  };
  const OUTLINE outlines[] = {
      {"rectangle", eighths({{9, 7}, {101, 7}, {101, 66}, {9, 66}}), {kPtStart, kPtLine, kPtLine, kPtLine}},
      {"ellipse",
       eighths({{100, 37}, {100, 66}, {12, 66}, {12, 8}, {100, 8}, {100, 37}}),
       {kPtStart, kPtQuadFirst, kPtQuad, kPtQuad, kPtQuad, kPtQuad}},
      {"lines and curves", eighths(std::vector<POINT>(kOutline, kOutline + 12)),
       std::vector<std::uint8_t>(kOutlineKinds, kOutlineKinds + 12)},
  };
  struct DRAWING {
    int width;  // 0: the outline's inside, cut by it as a clip path
    int closed;  // for a fill, the rule
  };
  std::vector<DRAWING> drawings;
  for (int width = 1; width <= 4; ++width)
    for (int closed = 0; closed < 2; ++closed) drawings.push_back({width, closed});
  drawings.push_back({0, 0});
  drawings.push_back({0, 1});
  const POINT origins[] = {{0, 0}, {-23, 17}};
  const int w = 112, h = 74;
  for (const RunFORMAT& f : kRunFormats) {
    // The calls of one format follow one another with what they kept: one
    // that differs from an earlier one in any word it depends on paints
    // afresh.
    ResetWinDCShared();
    RunTARGET kept(f.target, w, h), anew(f.target, w, h);
    for (const OUTLINE& o : outlines)
      for (const DRAWING& d : drawings)
        for (int cut = 0; cut < 2; ++cut)
          for (const POINT& origin : origins)
            for (const auto& [op, colour] : {std::pair{kRopCopy, 0x3366CCu}, std::pair{kRopXor, 0x3366CCu},
                                             std::pair{kRopXnor, 0u}}) {
              if (&f != kRunFormats && op != kRopCopy) continue;
              auto draw = [&, op = op, colour = colour](RunTARGET& target) {
                WinDC dc(target.hdc, f.paletteSetup);
                if (f.paletteSetup) dc.SetupFormat(f.bpp, f.planes, 1);
                dc.width = w;
                dc.height = h;
                dc.SetClipRect(cut ? RECT{17, 12, 83, 51} : RECT{0, 0, w - 1, h - 1});
                dc.windowExtX = dc.windowExtY = 8;
                dc.viewportOrgX = origin.x;
                dc.viewportOrgY = origin.y;
                const auto n = static_cast<std::int32_t>(o.points.size());
                if (d.width > 0) {
                  dc.StrokePolyline(o.points.data(), o.kinds.data(), n, d.width * 8, 0, op, colour, d.closed);
                } else if (dc.PushClipPath(o.points.data(), o.kinds.data(), n, d.closed, nullptr)) {
                  const RECT box = LastClipPathBox();
                  dc.DeviceINFO::FillRect(&dc, box.left, box.top, box.right, box.bottom, op, colour);
                  dc.PopClipPath();
                }
              };
              SetWinKeptOutput(false);
              anew.Clear();
              draw(anew);
              SetWinKeptOutput(true);
              // A rectangle's inside is cut by its box alone, and is not kept.
              const bool keeps = d.width > 0 || &o != outlines;
              for (int pass = 0; pass < 2; ++pass) {
                SCOPED_TRACE(::testing::Message() << f.name << ", " << o.name << ", width " << d.width << ", "
                                                  << (d.width ? "closed " : "rule ") << d.closed << ", cut " << cut
                                                  << ", origin " << origin.x << ", op " << op << ", pass " << pass);
                const std::uint64_t uses = WinKeptOutputUses();
                kept.Clear();
                draw(kept);
                EXPECT_EQ(WinKeptOutputUses(), uses + (pass == 1 && keeps ? 1 : 0));
                ASSERT_TRUE(kept.SameAs(anew));
              }
            }
  }
  ResetWinDCShared();
}

// A device class drawing the polygons of a wide stroke its own way strokes
// its own way, whatever another class kept for the same call.
TEST_F(WinDCTest, KeptStrokesBelongToTheirDeviceClass) {
  class HollowWinDC : public WinDC {
   public:
    using WinDC::WinDC;
    void FillPolygon(const POINT*, const std::uint8_t*, std::int32_t, int, std::uint32_t, int) override {}
  };
  const POINT ellipse[] = {{100, 37}, {100, 56}, {12, 56}, {12, 8}, {100, 8}, {100, 37}};
  const std::uint8_t kinds[] = {kPtStart, kPtQuadFirst, kPtQuad, kPtQuad, kPtQuad, kPtQuad};
  auto stroke = [&](WinDC& dc) {
    dc.width = surface.width;
    dc.height = surface.height;
    dc.SetClipRect(RECT{0, 0, surface.width - 1, surface.height - 1});
    dc.StrokePolyline(ellipse, kinds, 6, 3, 0, kRopCopy, kCol, 1);
  };
  ResetWinDCShared();
  SetWinKeptOutput(false);
  Clear(kDst);
  {
    HollowWinDC hollow(hdc, 1);
    stroke(hollow);
  }
  const std::vector<std::uint32_t> own = surface.pixels;
  SetWinKeptOutput(true);
  for (int pass = 0; pass < 2; ++pass) {
    Clear(kDst);
    WinDC plain(hdc, 1);
    stroke(plain);
  }
  EXPECT_NE(surface.pixels, own);
  const std::uint64_t uses = WinKeptOutputUses();
  Clear(kDst);
  {
    HollowWinDC hollow(hdc, 1);
    stroke(hollow);
  }
  EXPECT_EQ(WinKeptOutputUses(), uses);
  EXPECT_EQ(surface.pixels, own);
}


// Palette rows on a true-colour surface: every width of the processor's
// shuffles shows each index's colour, at rows longer than one group of the
// lookup and not a whole number of groups, away from the origin and cut by
// the surface's edges, and leaves the pixels around the image as they were.
TEST_F(WinDCTest, PaletteImageRowsShowTheirColoursAtEveryShuffleWidth) {
  constexpr int kW = 145, kH = 5;
  std::vector<std::uint32_t> colours(256);
  for (std::uint32_t i = 0; i < 256; ++i) colours[i] = (i + 1) * 0x9E3779B1u;
  std::vector<std::uint8_t> rows(static_cast<std::size_t>(kW) * kH);
  std::uint32_t seed = 4321;  // new pixels for every image: none can pass for a stale one
  const POINT kAt[] = {{37, 21}, {-13, 3}, {120, 57}};
  for (int widest = kShufflesNone; widest <= ProcessorRowConverters(); ++widest)
    for (const POINT& at : kAt) {
      SCOPED_TRACE("shuffles " + std::to_string(widest) + " at " + std::to_string(at.x) + "," + std::to_string(at.y));
      LimitRowConverters(widest);
      for (std::uint8_t& b : rows) b = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
      Clear(kDst);
      {
        auto dc = Make();
        dc->mappingActive = 0;
        dc->SetClipRect(RECT{0, 0, 199, 59});
        const ImageRECORD img = RowsRecord(kImage8, kW, kH, kW, rows.data(), colours.data());
        dc->DrawImage(dc.get(), at.x, at.y, &img, kRopCopy, 0);
      }
      for (int y = 0; y < surface.height; ++y)
        for (int x = 0; x < surface.width; ++x) {
          const int i = x - at.x, r = y - at.y;
          const bool inside = i >= 0 && i < kW && r >= 0 && r < kH;
          const std::uint32_t want =
              inside ? colours[rows[static_cast<std::size_t>(r) * kW + i]] & 0xFFFFFF : kDst;
          ASSERT_EQ(Px(x, y), want) << x << "," << y;
        }
    }
  UsePlainRowConverters(false);
}

}  // namespace
