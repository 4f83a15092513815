// DIB sections of every depth and direction, device-dependent bitmaps, and
// the transfers through GetDIBits, SetDIBits, SetDIBitsToDevice and
// StretchDIBits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gdi/Gdi.h"

namespace {

struct Info {
  BITMAPINFOHEADER h;
  RGBQUAD colours[256];
};

Info MakeInfo(int w, int h, int bpp) {
  Info info{};
  info.h = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), w, h, 1, static_cast<WORD>(bpp), BI_RGB,
                            0, 0, 0, 0, 0};
  if (bpp <= 8) {
    for (int i = 0; i < (1 << bpp); ++i) {
      // Distinct, well separated colours.
      info.colours[i] = RGBQUAD{static_cast<BYTE>(i * 37), static_cast<BYTE>(255 - i),
                                static_cast<BYTE>((i * 91) & 0xFF), 0};
    }
    info.colours[0] = RGBQUAD{0, 0, 0, 0};
    info.colours[1] = RGBQUAD{255, 255, 255, 0};
  }
  return info;
}

std::uint32_t Rgb(const RGBQUAD& q) { return (q.rgbRed << 16) | (q.rgbGreen << 8) | q.rgbBlue; }

// Writes a known value into pixel (x, y) of DIB bits (y from the top).
void PutRaw(std::uint8_t* bits, const BITMAPINFOHEADER& h, int x, int y, std::uint32_t v) {
  int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  std::size_t stride = ((h.biWidth * h.biBitCount + 31) / 32) * 4;
  std::uint8_t* row = bits + stride * (h.biHeight < 0 ? y : height - 1 - y);
  switch (h.biBitCount) {
    case 1: row[x / 8] = static_cast<std::uint8_t>(row[x / 8] | ((v & 1) << (7 - x % 8))); break;
    case 4: row[x / 2] = static_cast<std::uint8_t>(row[x / 2] | ((v & 15) << (x % 2 ? 0 : 4))); break;
    case 8: row[x] = static_cast<std::uint8_t>(v); break;
    case 16: std::memcpy(row + 2 * x, &v, 2); break;
    case 24: std::memcpy(row + 3 * x, &v, 3); break;
    case 32: std::memcpy(row + 4 * x, &v, 4); break;
  }
}

// The value stored at pixel i, and the colour it shows, for each depth.
std::uint32_t RawValue(int bpp, int i) {
  switch (bpp) {
    case 1: return i & 1;
    case 4: return (i * 5) & 15;
    case 8: return (i * 29) & 255;
    case 16: return (i * 0x0421u + 0x1234u) & 0x7FFF;  // 5-5-5
    default: return (0x00102030u * (i + 1)) & 0x00FFFFFF;
  }
}

std::uint32_t Shown(const Info& info, int bpp, std::uint32_t v) {
  if (bpp <= 8) return Rgb(info.colours[v]);
  if (bpp == 16) {
    auto c = [](std::uint32_t five) { return (five << 3) | (five >> 2); };
    return (c((v >> 10) & 31) << 16) | (c((v >> 5) & 31) << 8) | c(v & 31);
  }
  return v;
}

class GdiDibFormats : public ::testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(GdiDibFormats, PixelsShowAndRoundTripThroughGetDIBits) {
  const int bpp = std::get<0>(GetParam());
  const bool topDown = std::get<1>(GetParam());
  const int w = 7, h = 3;
  Info info = MakeInfo(w, topDown ? -h : h, bpp);
  void* bits = nullptr;
  HBITMAP bm = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS,
                                &bits, nullptr, 0);
  ASSERT_NE(bm, nullptr);
  ASSERT_NE(bits, nullptr);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) PutRaw(static_cast<std::uint8_t*>(bits), info.h, x, y, RawValue(bpp, y * w + x));
  }
  DIBSECTION ds{};
  ASSERT_EQ(GetObjectA(bm, sizeof(ds), &ds), static_cast<int>(sizeof(ds)));
  EXPECT_EQ(ds.dsBm.bmWidth, w);
  EXPECT_EQ(ds.dsBm.bmHeight, h);
  EXPECT_EQ(ds.dsBm.bmBitsPixel, bpp);
  EXPECT_EQ(ds.dsBm.bmBits, bits);
  EXPECT_EQ(ds.dsBmih.biHeight, topDown ? -h : h);

  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bm);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint32_t want = Shown(info, bpp, RawValue(bpp, y * w + x));
      ASSERT_EQ(GetPixel(dc, x, y), SwapRB(want)) << x << "," << y;
    }
  }
  SelectObject(dc, old);

  // As 32-bit bottom-up rows.
  Info out = MakeInfo(w, h, 32);
  std::vector<std::uint32_t> rgb(w * h);
  ASSERT_EQ(GetDIBits(dc, bm, 0, h, rgb.data(), reinterpret_cast<BITMAPINFO*>(&out), DIB_RGB_COLORS), h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      ASSERT_EQ(rgb[(h - 1 - y) * w + x], Shown(info, bpp, RawValue(bpp, y * w + x))) << x << "," << y;
    }
  }
  // In its own format and direction: the same bytes and colour table.
  Info same = MakeInfo(w, topDown ? -h : h, bpp);
  std::memset(same.colours, 0, sizeof(same.colours));
  std::size_t size = ((w * bpp + 31) / 32) * 4 * h;
  std::vector<std::uint8_t> copy(size, 0xEE);
  ASSERT_EQ(GetDIBits(dc, bm, 0, h, copy.data(), reinterpret_cast<BITMAPINFO*>(&same), DIB_RGB_COLORS), h);
  std::vector<std::uint8_t> original(static_cast<std::uint8_t*>(bits), static_cast<std::uint8_t*>(bits) + size);
  // Row padding is not part of the picture.
  std::size_t stride = size / h, used = (w * bpp + 7) / 8;
  for (int y = 0; y < h; ++y) {
    for (std::size_t i = 0; i < used; ++i) {
      std::uint8_t mask = 0xFF;
      if (i == used - 1 && (w * bpp) % 8) mask = static_cast<std::uint8_t>(0xFF << (8 - (w * bpp) % 8));
      ASSERT_EQ(copy[y * stride + i] & mask, original[y * stride + i] & mask) << "row " << y << " byte " << i;
    }
  }
  if (bpp <= 8) {
    EXPECT_EQ(std::memcmp(same.colours, info.colours, 4u << bpp), 0);
  }
  DeleteDC(dc);
  DeleteObject(bm);
}

INSTANTIATE_TEST_SUITE_P(GdiAllDepths, GdiDibFormats,
                         ::testing::Combine(::testing::Values(1, 4, 8, 16, 24, 32),
                                            ::testing::Bool()));

TEST(GdiBitmaps, DeviceDependentBitmapsAndTheDefaultBitmap) {
  HDC dc = CreateCompatibleDC(nullptr);
  // A fresh memory DC holds the 1x1 monochrome default bitmap.
  BITMAP b{};
  ASSERT_EQ(GetObjectA(GetCurrentObject(dc, OBJ_BITMAP), sizeof(b), &b), static_cast<int>(sizeof(b)));
  EXPECT_EQ(b.bmWidth, 1);
  EXPECT_EQ(b.bmHeight, 1);
  EXPECT_EQ(b.bmBitsPixel, 1);
  // Compatible bitmaps of that DC are monochrome too; of a window DC colour.
  HBITMAP mono = CreateCompatibleBitmap(dc, 9, 2);
  GetObjectA(mono, sizeof(b), &b);
  EXPECT_EQ(b.bmBitsPixel, 1);
  EXPECT_EQ(b.bmWidthBytes, 2);
  GdiSurface surface;
  surface.Resize(4, 4);
  HDC window = GdiCreateSurfaceDC(&surface);
  HBITMAP colour = CreateCompatibleBitmap(window, 9, 2);
  GetObjectA(colour, sizeof(b), &b);
  EXPECT_EQ(b.bmBitsPixel, 32);
  EXPECT_EQ(CreateBitmap(0, 5, 1, 1, nullptr), GdiStockBitmap());

  // A selected bitmap cannot be deleted or selected into a second DC.
  HGDIOBJ old = SelectObject(dc, mono);
  HDC other = CreateCompatibleDC(nullptr);
  EXPECT_EQ(SelectObject(other, mono), nullptr);
  EXPECT_FALSE(DeleteObject(mono));
  SelectObject(dc, old);
  EXPECT_TRUE(DeleteObject(mono));
  EXPECT_FALSE(DeleteObject(mono));  // stale handle
  // Bitmaps cannot go into window DCs.
  EXPECT_EQ(SelectObject(window, colour), nullptr);
  DeleteObject(colour);
  DeleteDC(other);
  DeleteDC(dc);
  GdiDeleteSurfaceDC(window);
}

TEST(GdiBitmaps, BitmapBitsAndSetDIBits) {
  const BYTE rows[4] = {0xF0, 0x00, 0x0F, 0x00};  // 8x2, WORD-aligned rows
  HBITMAP bm = CreateBitmap(8, 2, 1, 1, rows);
  BYTE back[4] = {};
  EXPECT_EQ(GetBitmapBits(bm, sizeof(back), back), 4);
  EXPECT_EQ(std::memcmp(back, rows, 4), 0);
  // An 8-bit bottom-up DIB into the monochrome bitmap: colours go to the
  // nearer of black and white.
  Info info = MakeInfo(8, 2, 8);
  info.colours[2] = RGBQUAD{250, 250, 250, 0};
  info.colours[3] = RGBQUAD{10, 10, 10, 0};
  std::uint8_t dib[16] = {2, 2, 2, 2, 3, 3, 3, 3,   // bottom row
                          3, 3, 3, 3, 2, 2, 2, 2};  // top row
  EXPECT_EQ(SetDIBits(nullptr, bm, 0, 2, dib, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS), 2);
  GetBitmapBits(bm, sizeof(back), back);
  EXPECT_EQ(back[0], 0x0F);
  EXPECT_EQ(back[2], 0xF0);
  DeleteObject(bm);
}

// GetBitmapBits hands rows over top first, each WORD-aligned, whatever the
// order and alignment of the bitmap's own rows, and stops where the buffer
// ends, part way through a row too.
TEST(GdiBitmaps, BitmapBitsComeTopFirstInWordAlignedRows) {
  struct CASE {
    int w, h, bpp;  // h < 0: a top-down DIB
  };
  const CASE cases[] = {{3, 4, 24}, {2, 3, 16}, {5, 3, 32}, {5, -3, 32}, {13, 5, 1}, {16, -4, 1}, {7, 3, 8}};
  for (const CASE& c : cases) {
    Info info = MakeInfo(c.w, c.h, c.bpp);
    void* bits = nullptr;
    HBITMAP bm = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bm, nullptr);
    const int rows = c.h < 0 ? -c.h : c.h;
    const std::size_t dibStride = ((static_cast<std::size_t>(c.w) * c.bpp + 31) / 32) * 4;
    const std::size_t rowBytes = ((static_cast<std::size_t>(c.w) * c.bpp + 15) / 16) * 2;
    auto* store = static_cast<std::uint8_t*>(bits);
    for (std::size_t i = 0; i < dibStride * rows; ++i) store[i] = static_cast<std::uint8_t>(i * 7 + 1);
    std::vector<std::uint8_t> want;
    for (int y = 0; y < rows; ++y) {
      const std::uint8_t* row = store + dibStride * static_cast<std::size_t>(c.h < 0 ? y : rows - 1 - y);
      want.insert(want.end(), row, row + rowBytes);
    }
    for (std::size_t size : {want.size(), want.size() - rowBytes / 2 - 1, rowBytes, std::size_t{1}}) {
      std::vector<std::uint8_t> got(want.size() + 4, 0xEE);
      EXPECT_EQ(GetBitmapBits(bm, static_cast<LONG>(size), got.data()), static_cast<LONG>(size))
          << c.w << "x" << c.h << "x" << c.bpp;
      EXPECT_TRUE(std::equal(want.begin(), want.begin() + static_cast<std::ptrdiff_t>(size), got.begin()))
          << c.w << "x" << c.h << "x" << c.bpp << " size " << size;
      EXPECT_EQ(got[size], 0xEE) << c.w << "x" << c.h << "x" << c.bpp << " size " << size;
    }
    DeleteObject(bm);
  }
}

TEST(GdiBitmaps, DibBitsToDeviceCountRowsFromTheBottom) {
  GdiSurface surface;
  surface.Resize(4, 4);
  HDC dc = GdiCreateSurfaceDC(&surface);
  Info info = MakeInfo(2, 2, 32);
  const std::uint32_t bits[4] = {0x000001, 0x000002,   // bottom row
                                 0x000003, 0x000004};  // top row
  EXPECT_EQ(SetDIBitsToDevice(dc, 1, 1, 2, 2, 0, 0, 0, 2, bits, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS), 2);
  EXPECT_EQ(surface.Row(1)[1], 3u);
  EXPECT_EQ(surface.Row(1)[2], 4u);
  EXPECT_EQ(surface.Row(2)[1], 1u);
  EXPECT_EQ(surface.Row(2)[2], 2u);
  // Only the bottom row of the picture (sy counts from the bottom).
  surface.Resize(4, 4);
  SetDIBitsToDevice(dc, 0, 0, 2, 1, 0, 0, 0, 2, bits, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
  EXPECT_EQ(surface.Row(0)[0], 1u);
  EXPECT_EQ(surface.Row(0)[1], 2u);
  // Stretched twice as wide, and a monochrome DIB in its own colours.
  surface.Resize(4, 4);
  EXPECT_EQ(StretchDIBits(dc, 0, 0, 4, 2, 0, 0, 2, 2, bits, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, SRCCOPY), 2);
  EXPECT_EQ(surface.Row(0)[0], 3u);
  EXPECT_EQ(surface.Row(0)[1], 3u);
  EXPECT_EQ(surface.Row(0)[3], 4u);
  EXPECT_EQ(surface.Row(1)[2], 2u);
  Info mono = MakeInfo(3, -1, 1);
  mono.colours[0] = RGBQUAD{0, 0, 200, 0};
  mono.colours[1] = RGBQUAD{0, 100, 0, 0};
  const BYTE monoBits[4] = {0xA0, 0, 0, 0};  // 1 0 1
  StretchDIBits(dc, 0, 3, 3, 1, 0, 0, 3, 1, monoBits, reinterpret_cast<BITMAPINFO*>(&mono), DIB_RGB_COLORS, SRCCOPY);
  EXPECT_EQ(surface.Row(3)[0], 0x00006400u);
  EXPECT_EQ(surface.Row(3)[1], 0x00C80000u);
  // A header the GDI cannot read draws nothing and answers 0.
  Info bad = MakeInfo(2, 2, 7);
  EXPECT_EQ(StretchDIBits(dc, 0, 0, 2, 2, 0, 0, 2, 2, bits, reinterpret_cast<BITMAPINFO*>(&bad), DIB_RGB_COLORS, SRCCOPY), 0);
  GdiDeleteSurfaceDC(dc);
}

}  // namespace

namespace {

TEST(GdiBitmaps, IndexedTargetsTakeTheNearestEntry) {
  Info info = MakeInfo(3, -1, 8);
  info.colours[5] = RGBQUAD{0, 0, 250, 0};  // nearly pure red
  info.colours[6] = RGBQUAD{250, 0, 0, 0};  // nearly pure blue
  void* bits = nullptr;
  HBITMAP bm = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bm);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  RECT r{0, 0, 1, 1};
  FillRect(dc, &r, red);
  SetPixelV(dc, 1, 0, RGB(0, 0, 240));
  auto* px = static_cast<std::uint8_t*>(bits);
  EXPECT_EQ(px[0], 5);
  EXPECT_EQ(px[1], 6);
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 0, 250));
  // Raster operations work on the indices, as on palette hardware.
  px[2] = 0x0F;
  PatBlt(dc, 2, 0, 1, 1, DSTINVERT);
  EXPECT_EQ(px[2], 0xF0);
  SelectObject(dc, old);
  DeleteObject(red);
  DeleteObject(bm);
  DeleteDC(dc);
}

}  // namespace

namespace {

// Bitmaps' pixel stores start on a cache line whatever their size and
// whatever was allocated before them: DIB sections of any depth and row
// order, device-dependent bitmaps.
TEST(GdiBitmaps, PixelStoresStartOnACacheLine) {
  std::vector<HBITMAP> made;
  std::vector<void*> small;
  for (int i = 0; i < 24; ++i) {
    small.push_back(::operator new(static_cast<std::size_t>(8 + 24 * i)));
    const int w = 1 + 37 * i % 211, h = 1 + i % 7;
    const int bpp = i % 4 == 0 ? 1 : i % 4 == 1 ? 8 : i % 4 == 2 ? 24 : 32;
    Info info = MakeInfo(w, i % 2 ? -h : h, bpp);
    void* bits = nullptr;
    made.push_back(CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bits) % 64, 0u) << w << "x" << h << "x" << bpp;
    made.push_back(CreateBitmap(w, h, 1, 32, nullptr));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(GdiAsBitmap(made.back())->Bits()) % 64, 0u) << w << "x" << h;
  }
  for (HBITMAP bm : made) DeleteObject(bm);
  for (void* p : small) ::operator delete(p);
}

}  // namespace
