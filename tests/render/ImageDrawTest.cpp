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
    // The begin call narrows the source to the columns that can show.
    int cols = static_cast<int>(src.right - src.left + 1), stride = cols * bpp;
    narrowed = src;
    for (int y = src.top; y <= src.bottom; y += 2) {
      int rows = std::min(2, static_cast<int>(src.bottom) - y + 1);
      for (int k = 0; k < rows; ++k)
        for (int i = 0; i < cols; ++i) {
          int x = static_cast<int>(src.left) + i;
          std::uint8_t* p = band.buffer + k * stride + i * bpp;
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
  RECT narrowed{0, 0, -1, -1};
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

TEST_F(ImageDrawTest, ScaledImageFollowsTheDeviceQuarterTurns) {
  // A 4 x 2 image on 8 x 4 logical tiles in an 8 x 8 area; odd turns lay the
  // tile 4 wide and 8 high, and turns 1 and 2 (x) and 2 and 3 (y) lay the
  // tiles from the area's far edge.
  const struct {
    int orientation;
    struct { int x, y, u, v; } probes[3];
  } cases[] = {
      {0, {{10, 10, 0, 0}, {17, 17, 3, 1}, {12, 14, 1, 0}}},
      {1, {{14, 10, 0, 1}, {17, 17, 3, 0}, {10, 10, 0, 1}}},
      {2, {{10, 10, 3, 1}, {17, 17, 0, 0}, {11, 16, 3, 0}}},
      {3, {{10, 10, 3, 0}, {13, 17, 0, 1}, {12, 12, 2, 1}}},
  };
  for (const auto& c : cases) {
    std::fill(surface.pixels.begin(), surface.pixels.end(), kBack);
    dc->imageOrientation = static_cast<std::uint8_t>(c.orientation);
    TilePLACEMENT place;
    place.dest = RECT{10, 10, 17, 17};
    place.tileWidth = 8;
    place.tileHeight = 4;
    RECT image{0, 0, 3, 1};
    ImageBandREQUEST band;
    ASSERT_EQ(dc->BeginScaledImage(&place, &image, kJobRgb24, nullptr, &band), 1);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) {
        std::uint32_t col = Colour(x, y);
        std::uint8_t* p = band.buffer + y * 12 + x * 3;
        p[0] = col & 0xFF;
        p[1] = (col >> 8) & 0xFF;
        p[2] = (col >> 16) & 0xFF;
      }
    dc->ScaledImageRows(2, 12);
    dc->EndScaledImage();
    for (const auto& pr : c.probes)
      EXPECT_EQ(Px(pr.x, pr.y), Colour(pr.u, pr.v)) << "turn " << c.orientation << " at " << pr.x << "," << pr.y;
    EXPECT_EQ(Px(18, 10), kBack);
    EXPECT_EQ(Px(10, 18), kBack);
  }
  dc->imageOrientation = 0;
}

TEST_F(ImageDrawTest, SourceNarrowedToTheVisibleColumnsAndRows) {
  // 12 x 10 at 1:1, six columns and three rows off the left and top edges.
  Draw(RECT{-6, -3, 6, 7}, 12, 10);
  EXPECT_EQ(narrowed.left, 6);
  EXPECT_EQ(narrowed.right, 11);
  EXPECT_EQ(narrowed.top, 3);
  EXPECT_EQ(narrowed.bottom, 9);
  EXPECT_EQ(Px(0, 0), Colour(6, 3));
  EXPECT_EQ(Px(5, 6), Colour(11, 9));
  EXPECT_EQ(Px(6, 0), kBack);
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

namespace {

// Reference: destination pixel i of a row scaled from s to d pixels shows
// the source pixel under its centre.
int SourceOf(int i, int s, int d) { return static_cast<int>(((2LL * i + 1) * s) / (2LL * d)); }

std::vector<std::uint8_t> MonoRow(const std::vector<int>& bits) {
  std::vector<std::uint8_t> row((bits.size() + 7) / 8, 0);
  for (std::size_t i = 0; i < bits.size(); ++i)
    if (bits[i]) row[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
  return row;
}

int Bit(const std::vector<std::uint8_t>& row, int i) { return (row[static_cast<std::size_t>(i / 8)] >> (7 - i % 8)) & 1; }

}  // namespace

TEST(ImageRowConverters, ScaleEveryFormatByWholeAndBrokenRatios) {
  const struct { int src, dst; } cases[] = {{5, 5}, {5, 15}, {7, 3}, {3, 7}, {9, 4}, {4, 64}, {13, 13 * 16}, {6, 1}};
  for (const auto& c : cases) {
    for (std::int32_t type : {kJobGrey8, kJobRgb24, kJobRgb32}) {
      int n = type == kJobRgb24 ? 3 : (type == kJobRgb32 ? 4 : 1);
      std::vector<std::uint8_t> src(static_cast<std::size_t>(c.src * n));
      for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<std::uint8_t>(i * 7 + 1);
      std::vector<std::uint8_t> dst(static_cast<std::size_t>(c.dst * n) + 4, 0xEE);
      ScaleImageRow(dst.data(), src.data(), type, c.src, c.dst);
      for (int i = 0; i < c.dst; ++i)
        ASSERT_EQ(0, std::memcmp(&dst[static_cast<std::size_t>(i * n)], &src[static_cast<std::size_t>(SourceOf(i, c.src, c.dst) * n)],
                                 static_cast<std::size_t>(n)))
            << c.src << "->" << c.dst << " type " << type << " pixel " << i;
      EXPECT_EQ(dst[static_cast<std::size_t>(c.dst * n)], 0xEE) << "wrote past the row";
    }
    std::vector<int> bits(static_cast<std::size_t>(c.src));
    for (int i = 0; i < c.src; ++i) bits[static_cast<std::size_t>(i)] = (i * 5 + i / 3) % 3 == 0;
    std::vector<std::uint8_t> src = MonoRow(bits);
    std::vector<std::uint8_t> dst(static_cast<std::size_t>((c.dst + 7) / 8), 0xAA);
    ScaleImageRow(dst.data(), src.data(), kJobMono, c.src, c.dst);
    for (int i = 0; i < c.dst; ++i)
      ASSERT_EQ(Bit(dst, i), bits[static_cast<std::size_t>(SourceOf(i, c.src, c.dst))])
          << "mono " << c.src << "->" << c.dst << " bit " << i;
  }
}

TEST(ImageBandPreparation, ReverseAndTransposeEachFormat) {
  // Eight-bit and 24-bit pixels: reversed by pixel, not by byte.
  std::uint8_t rgb[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  ReverseRowPixels(rgb, kJobRgb24, 3);
  EXPECT_EQ(std::vector<std::uint8_t>(rgb, rgb + 9), (std::vector<std::uint8_t>{7, 8, 9, 4, 5, 6, 1, 2, 3}));
  std::vector<int> bits = {1, 1, 0, 1, 0, 0, 0, 0, 1, 1, 0};
  std::vector<std::uint8_t> mono = MonoRow(bits);
  ReverseRowPixels(mono.data(), kJobMono, 11);
  for (int i = 0; i < 11; ++i) EXPECT_EQ(Bit(mono, i), bits[static_cast<std::size_t>(10 - i)]) << i;

  std::uint8_t rows[] = {1, 1, 2, 2, 3, 3};
  ReverseRowOrder(rows, 2, 3);
  EXPECT_EQ(std::vector<std::uint8_t>(rows, rows + 6), (std::vector<std::uint8_t>{3, 3, 2, 2, 1, 1}));

  // A 3 x 2 band of 32-bit pixels becomes 2 x 3.
  std::uint32_t band[6] = {10, 11, 12, 20, 21, 22};
  std::uint32_t turned[6] = {};
  TransposeBand(reinterpret_cast<std::uint8_t*>(turned), 8, reinterpret_cast<const std::uint8_t*>(band), 12,
                kJobRgb32, 3, 2);
  EXPECT_EQ(std::vector<std::uint32_t>(turned, turned + 6), (std::vector<std::uint32_t>{10, 20, 11, 21, 12, 22}));

  // One-bit bands of sizes that are not multiples of eight.
  for (auto [w, h] : {std::pair{13, 11}, std::pair{8, 8}, std::pair{3, 17}}) {
    int srcStride = (w + 7) / 8, dstStride = (h + 7) / 8;
    std::vector<std::uint8_t> src(static_cast<std::size_t>(srcStride * h), 0);
    auto on = [](int x, int y) { return (x * 3 + y * 5) % 7 < 3; };
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (on(x, y)) src[static_cast<std::size_t>(y * srcStride + x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    std::vector<std::uint8_t> dst(static_cast<std::size_t>(dstStride * w), 0);
    TransposeBand(dst.data(), dstStride, src.data(), srcStride, kJobMono, w, h);
    for (int x = 0; x < w; ++x)
      for (int y = 0; y < h; ++y)
        ASSERT_EQ((dst[static_cast<std::size_t>(x * dstStride + y / 8)] >> (7 - y % 8)) & 1, on(x, y) ? 1 : 0)
            << w << "x" << h << " at " << x << "," << y;
  }
}
