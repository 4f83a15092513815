#include "render/ImageDraw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "render/ScratchArena.h"
#include "render/WinDC.h"
#include "tests/render/ColourTestDevice.h"

namespace {

constexpr int W = 80, H = 60;
constexpr std::uint32_t kBack = 0x123456;

// A test picture: pixel (x, y) has colour 0x00RRGGBB = (x * 16, y * 16, 0x80).
std::uint32_t Colour(int x, int y) { return (static_cast<std::uint32_t>(x * 16) << 16) | (y * 16 << 8) | 0x80; }

class ImageDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetScratchArena();
    surface.Resize(W, H);
    std::fill(surface.pixels.begin(), surface.pixels.end(), kBack);
    hdc = GdiCreateSurfaceDC(&surface);
    dc = std::make_unique<WinDC>(hdc, 1);
    dc->width = W;
    dc->height = H;
    dc->mappingActive = 0;
  }
  void TearDown() override {
    dc.reset();
    ResetImageJob();
    GdiDeleteSurfaceDC(hdc);
    ResetWinDCShared();
  }
  std::uint32_t Px(int x, int y) const { return surface.pixels[static_cast<size_t>(y) * W + x] & 0xFFFFFF; }

  // Draws an iw x ih 24-bit picture in bands of two rows.
  void Draw(RECT r, int iw, int ih, const FixedXFORM* xf = nullptr, int type = kJobRgb24,
            const std::uint32_t* palette = nullptr) {
    RECT src{0, 0, iw - 1, ih - 1};
    ImageBandREQUEST band;
    ASSERT_EQ(dc->BeginMappedImage(&r, &src, xf, type, palette, &band), 1);
    int bpp = type == kJobRgb24 ? 3 : type == kJobRgb32 ? 4 : 1;
    int stride = iw * bpp;
    for (int y = src.top; y <= src.bottom; y += 2) {
      int rows = std::min(2, static_cast<int>(src.bottom) - y + 1);
      for (int k = 0; k < rows; ++k)
        for (int x = 0; x < iw; ++x) {
          std::uint8_t* p = band.buffer + k * stride + x * bpp;
          std::uint32_t c = Colour(x, y + k);
          if (type == kJobRgb24 || type == kJobRgb32) {
            p[0] = c & 0xFF;
            p[1] = (c >> 8) & 0xFF;
            p[2] = (c >> 16) & 0xFF;
            if (bpp == 4) p[3] = 0x5A;
          } else {
            p[0] = static_cast<std::uint8_t>(x * 16 + y + k);
          }
        }
      dc->MappedImageRows(rows, stride);
    }
    dc->EndMappedImage();
  }
  GdiSurface surface;
  HDC hdc = nullptr;
  std::unique_ptr<WinDC> dc;
};

TEST_F(ImageDrawTest, AxisAlignedScales) {
  Draw(RECT{10, 10, 14, 13}, 4, 3);
  EXPECT_EQ(Px(10, 10), Colour(0, 0));
  EXPECT_EQ(Px(13, 12), Colour(3, 2));
  EXPECT_EQ(Px(14, 10), kBack);
  EXPECT_EQ(Px(10, 13), kBack);
  EXPECT_EQ(Px(9, 10), kBack);

  // Twice the size: each source pixel covers 2 x 2.
  Draw(RECT{30, 10, 38, 16}, 4, 3);
  EXPECT_EQ(Px(30, 10), Colour(0, 0));
  EXPECT_EQ(Px(31, 11), Colour(0, 0));
  EXPECT_EQ(Px(32, 11), Colour(1, 0));
  EXPECT_EQ(Px(37, 15), Colour(3, 2));
  EXPECT_EQ(Px(38, 15), kBack);

  // Half the size: every second pixel and row.
  Draw(RECT{50, 10, 54, 13}, 8, 6);
  EXPECT_EQ(Px(50, 10), Colour(1, 1));
  EXPECT_EQ(Px(53, 12), Colour(7, 5));
  EXPECT_EQ(Px(54, 12), kBack);

  // Three times as tall: each source row three times.
  Draw(RECT{60, 20, 62, 29}, 2, 3);
  for (int y = 0; y < 9; ++y) EXPECT_EQ(Px(60, 20 + y), Colour(0, y / 3));
}

TEST_F(ImageDrawTest, MirroredAndQuarterTurned) {
  Draw(RECT{14, 10, 10, 13}, 4, 3);  // mirrored in x
  EXPECT_EQ(ImageJobPlacement(), -2);
  EXPECT_EQ(Px(13, 10), Colour(0, 0));
  EXPECT_EQ(Px(10, 10), Colour(3, 0));

  // A quarter turn: the image's x runs up the screen.
  FixedXFORM xf;
  xf.m[0] = 0;
  xf.m[1] = kFixOne24;
  xf.m[2] = -kFixOne24;
  xf.m[3] = 0;
  xf.dstX = 40;
  xf.dstY = 40;
  Draw(RECT{0, 0, 4, 3}, 4, 3, &xf);
  // (x, y) -> (40 + y, 40 - x): image row 0 is the column left of 40, its pixels going up.
  EXPECT_EQ(Px(40, 39), Colour(0, 0));
  EXPECT_EQ(Px(40, 36), Colour(3, 0));
  EXPECT_EQ(Px(42, 39), Colour(0, 2));
  EXPECT_EQ(Px(43, 39), kBack);
  EXPECT_EQ(Px(40, 40), kBack);
}

TEST_F(ImageDrawTest, TurnedThirtyDegreesLeavesTheOutsideAlone) {
  FixedXFORM xf;
  double a = 30 * 3.14159265358979 / 180;
  xf.m[0] = static_cast<std::int32_t>(std::lround(std::cos(a) * kFixOne24));
  xf.m[1] = static_cast<std::int32_t>(std::lround(std::sin(a) * kFixOne24));
  xf.m[2] = static_cast<std::int32_t>(std::lround(-std::sin(a) * kFixOne24));
  xf.m[3] = xf.m[0];
  xf.dstX = 20;
  xf.dstY = 40;
  Draw(RECT{0, 0, 32, 16}, 4, 2, &xf);
  int image = 0, untouched = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      std::uint32_t p = Px(x, y);
      if (p == kBack) ++untouched;
      else if ((p & 0xFF) == 0x80) ++image;
      else ADD_FAILURE() << "pixel " << x << "," << y << " is neither image nor background";
    }
  EXPECT_NEAR(image, 32 * 16, 40);
  EXPECT_EQ(image + untouched, W * H);
  // The centre of the first source pixel (8 units in) lands turned.
  EXPECT_EQ(Px(20 + 7, 40 - 4 + 3), Colour(0, 0));
}

TEST_F(ImageDrawTest, GreyAndFourByteKindsKeepTheirColours) {
  Draw(RECT{10, 10, 14, 13}, 4, 3, nullptr, kJobGrey8);
  EXPECT_EQ(Px(10, 10), 0u);
  EXPECT_EQ(Px(12, 11), 0x212121u);
  Draw(RECT{30, 10, 34, 13}, 4, 3, nullptr, kJobRgb32);
  EXPECT_EQ(Px(31, 12), Colour(1, 2));
  // A rotated palette image: its brightest entry shows the cleared white.
  std::vector<std::uint32_t> pal(256);
  for (int i = 0; i < 256; ++i) pal[i] = 0x010101u * (i / 2);
  pal[0x20] = 0xF0F0F0;  // the brightest, at pixel (2, 0)
  FixedXFORM xf;
  xf.m[1] = 0x100000;  // a slight shear
  Draw(RECT{50, 20, 58, 26}, 4, 3, &xf, kJobPalette8, pal.data());
  bool white = false;
  for (std::uint32_t p : surface.pixels) white = white || (p & 0xFFFFFF) == 0xFFFFFF;
  EXPECT_TRUE(white);
}

TEST_F(ImageDrawTest, ScaledImageTilesTheDestination) {
  TilePLACEMENT place;
  place.dest = RECT{10, 10, 29, 19};
  place.tileWidth = 10;
  place.tileHeight = 10;
  RECT image{0, 0, 3, 1};
  ImageBandREQUEST band;
  ASSERT_EQ(dc->BeginScaledImage(&place, &image, kJobRgb24, nullptr, &band), 1);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) {
      std::uint32_t c = Colour(x, y);
      std::uint8_t* p = band.buffer + y * 12 + x * 3;
      p[0] = c & 0xFF;
      p[1] = (c >> 8) & 0xFF;
      p[2] = (c >> 16) & 0xFF;
    }
  dc->ScaledImageRows(2, 12);
  dc->EndScaledImage();
  EXPECT_EQ(Px(10, 10), Colour(0, 0));
  EXPECT_EQ(Px(20, 10), Colour(0, 0));  // the second tile
  EXPECT_EQ(Px(13, 15), Colour(1, 1));
  EXPECT_EQ(Px(29, 19), Colour(3, 1));
  EXPECT_EQ(Px(30, 10), kBack);
  EXPECT_EQ(Px(10, 20), kBack);
}

TEST_F(ImageDrawTest, NothingVisibleAndShortBands) {
  RECT src{0, 0, 3, 2};
  ImageBandREQUEST band;
  RECT off{200, 200, 210, 210};
  EXPECT_EQ(dc->BeginMappedImage(&off, &src, nullptr, kJobRgb24, nullptr, &band), 0);
  RECT flat{10, 10, 10, 20};
  EXPECT_EQ(dc->BeginMappedImage(&flat, &src, nullptr, kJobRgb24, nullptr, &band), 0);
  ASSERT_EQ(dc->BeginMappedImage(&src, &src, nullptr, kJobRgb24, nullptr, &band), 1);
  dc->MappedImageRows(3, 5);          // stride too short for the row: ignored
  dc->MappedImageRows(1 << 30, 12);   // more rows than the buffer holds: cut
  dc->EndMappedImage();
  std::uint8_t bgr[6] = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60}, grey[2];
  RgbRowsToGrey(grey, bgr, 2, 6, 2, 1);
  EXPECT_EQ(grey[0], (77 * 0x30 + 151 * 0x20 + 28 * 0x10 + 127) >> 8);
}

}  // namespace

namespace {

struct TileLOG {
  std::vector<RECT> cells;
};

void DrawCorner(DeviceCONTEXT* dc, const RECT* cell, void* user) {
  static_cast<TileLOG*>(user)->cells.push_back(*cell);
  // A 2 x 2 square at the picture's top-left, in picture units (a picture 4 wide).
  POINT sq[4] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
  dc->FillPolygon(sq, nullptr, 4, kRopCopy, 0x0000FF, 0);
}

TEST(TilePicture, RepeatsTheCallbackOverTheArea) {
  ColourDC dc(60, 40);
  dc.mappingActive = 1;
  TilePLACEMENT place;
  place.dest = RECT{0, 0, 59, 39};
  place.tileWidth = 10;
  place.tileHeight = 10;
  RECT src{0, 0, 4, 4};
  TileLOG log;
  dc.TilePicture(&place.dest, &src, DrawCorner, &log);
  EXPECT_EQ(log.cells.size(), 24u);
  EXPECT_EQ(dc.At(7, 7), 0xFFFFFFu);   // cleared
  EXPECT_EQ(dc.At(21, 11), 0x0000FFu);  // the corner of the tile at (20, 10)
  EXPECT_EQ(dc.At(36, 36), 0xFFFFFFu);
  EXPECT_EQ(dc.transformState, 0);      // the caller's transform is back

  // Half a tile's shift per row, and a source of no width.
  ColourDC s(60, 40);
  s.mappingActive = 1;
  place.shiftX = 8192;
  RECT thin{0, 0, 0, 4};
  TileLOG log2;
  s.TilePicture(&place.dest, &thin, DrawCorner, &log2);
  bool shifted = false;
  for (const RECT& c : log2.cells) shifted = shifted || (c.top == 10 && c.left == 5);
  EXPECT_TRUE(shifted);
}

}  // namespace
