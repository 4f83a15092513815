#include "render/ImageDraw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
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
  MappedImageRowsFrom(dc.get(), bgr, 1, 6);  // no job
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

// With any origin and a shift of rows or of columns, either way, the cells
// handed to the callback cover every pixel of the area exactly once.
TEST(TilePicture, CellsCoverTheAreaWithShiftsEitherWay) {
  const struct {
    int originX, originY, shiftX, shiftY;
  } cases[] = {
      {0, 0, 0, 0},       {4096, 12000, 0, 0},    {0, 0, 8192, 0},     {5000, 3000, 12000, 0},
      {0, 0, 0, 8192},    {5000, 3000, 0, 12000}, {16000, 9000, 0, 3000},
  };
  const RECT area{3, 2, 57, 37};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "origin " << c.originX << "," << c.originY << " shift " << c.shiftX << ","
                                      << c.shiftY);
    ColourDC dc(60, 40);
    dc.mappingActive = 1;
    TilePLACEMENT place;
    place.dest = area;
    place.tileWidth = 10;
    place.tileHeight = 8;
    place.originX = c.originX;
    place.originY = c.originY;
    place.shiftX = c.shiftX;
    place.shiftY = c.shiftY;
    RECT src{0, 0, 4, 4};
    TileLOG log;
    dc.TilePicture(&place.dest, &src, DrawCorner, &log);
    for (int y = area.top; y <= area.bottom; ++y)
      for (int x = area.left; x <= area.right; ++x) {
        int covered = 0;
        for (const RECT& cell : log.cells)
          covered += x >= cell.left && x <= cell.right && y >= cell.top && y <= cell.bottom;
        ASSERT_EQ(covered, 1) << "pixel " << x << "," << y;
      }
  }
}

TEST(TilePicture, QuarterTurnsCarryThePictureCornerRound) {
  // The picture's top-left square lands in the cell's top-left, top-right,
  // bottom-right or bottom-left corner as the device turns.
  const struct {
    int turn;
    int x, y;  // a pixel inside the square, in the cell at (20, 10)
  } cases[] = {{0, 21, 11}, {1, 28, 11}, {2, 28, 18}, {3, 21, 18}};
  for (const auto& c : cases) {
    ColourDC dc(60, 40);
    dc.mappingActive = 1;
    dc.imageOrientation = static_cast<std::uint8_t>(c.turn);
    TilePLACEMENT place;
    place.dest = RECT{0, 0, 59, 39};
    place.tileWidth = 10;
    place.tileHeight = 10;
    RECT src{0, 0, 4, 4};
    TileLOG log;
    dc.TilePicture(&place.dest, &src, DrawCorner, &log);
    EXPECT_EQ(dc.At(c.x, c.y), 0x0000FFu) << "turn " << c.turn;
    // The opposite corner of the cell stays clear.
    EXPECT_EQ(dc.At(49 - c.x, 29 - c.y), 0xFFFFFFu) << "turn " << c.turn;
  }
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
  const struct { int src, dst; } cases[] = {{5, 5}, {5, 15}, {7, 3}, {3, 7}, {9, 4}, {4, 64}, {13, 13 * 16}, {6, 1}, {12, 4}, {5, 20}};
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
  // Written upward from the last row: the transpose of the band mirrored.
  TransposeBand(reinterpret_cast<std::uint8_t*>(turned + 4), -8, reinterpret_cast<const std::uint8_t*>(band), 12,
                kJobRgb32, 3, 2);
  EXPECT_EQ(std::vector<std::uint32_t>(turned, turned + 6), (std::vector<std::uint32_t>{12, 22, 11, 21, 10, 20}));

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

namespace {

// The source pixel a device pixel shows, worked out from the pixel's centre
// through the inverse of the placement; false outside the image.
struct PLACED {
  double c0x, c0y, e1x, e1y, e2x, e2y;  // device pixels
  int w, h;
  bool At(int x, int y, int* u, int* v) const {
    double det = e1x * e2y - e2x * e1y;
    double dx = x - (c0x - 0.5), dy = y - (c0y - 0.5);
    double fu = (e2y * dx - e2x * dy) / det * w, fv = (-e1y * dx + e1x * dy) / det * h;
    if (fu < 0 || fv < 0 || fu >= w || fv >= h) return false;
    *u = static_cast<int>(fu);
    *v = static_cast<int>(fv);
    return true;
  }
};

std::uint32_t PaletteColour(int i) { return (static_cast<std::uint32_t>(i) * 0x0301F7u) & 0xFFFFFF; }
int ByteOf(int x, int y) { return (x * 16 + y * 5) & 0xFF; }
bool BitOf(int x, int y) { return (x + 2 * y) % 3 == 0; }

}  // namespace

// Every axis-aligned and quarter-turned placement, every pixel format, whole
// and broken scales, partly off the surface: each device pixel shows the
// source pixel under its centre and nothing outside the image is touched.
TEST_F(ImageDrawTest, AxisAlignedAndTurnedPlacementsMatchThePixelCentres) {
  const struct {
    const char* name;
    int m[4];       // in whole units
    RECT rect;      // logical
    int dstX, dstY;
    int iw, ih;
  } cases[] = {
      {"1:1", {1, 0, 0, 1}, {10, 10, 17, 15}, 0, 0, 8, 5},
      {"2x", {1, 0, 0, 1}, {10, 10, 26, 20}, 0, 0, 8, 5},
      {"0.5x", {1, 0, 0, 1}, {10, 10, 14, 13}, 0, 0, 8, 6},
      {"3x tall", {1, 0, 0, 1}, {5, 5, 13, 20}, 0, 0, 9, 5},
      {"2/3x wide", {1, 0, 0, 1}, {3, 3, 9, 8}, 0, 0, 9, 5},
      {"2x off the edge", {1, 0, 0, 1}, {-5, -3, 19, 15}, 0, 0, 12, 9},
      {"0.5x off the edge", {1, 0, 0, 1}, {-7, -5, 11, 13}, 0, 0, 36, 36},
      {"mirror x", {1, 0, 0, 1}, {30, 10, 12, 16}, 0, 0, 6, 3},
      {"mirror y", {1, 0, 0, 1}, {12, 30, 30, 12}, 0, 0, 6, 7},
      {"mirror both off the edge", {1, 0, 0, 1}, {20, 12, -7, -9}, 0, 0, 9, 7},
      {"turn 90", {0, 1, -1, 0}, {0, 0, 12, 8}, 40, 40, 6, 4},
      {"turn 270", {0, -1, 1, 0}, {0, 0, 12, 8}, 40, 20, 6, 4},
      {"turn and mirror", {0, 1, 1, 0}, {0, 0, 10, 15}, 20, 20, 5, 5},
      {"turn other mirror", {0, -1, -1, 0}, {0, 0, 10, 15}, 40, 50, 5, 5},
      {"turn 2x off the edge", {0, 1, -1, 0}, {0, 0, 30, 14}, 70, 40, 15, 7},
      // Halving puts every centre on a source pixel boundary: unmirrored only.
      {"transposed 0.5x", {0, 1, 1, 0}, {0, 0, 9, 8}, 30, 30, 18, 16},
  };
  std::vector<std::uint32_t> pal(256);
  for (int i = 0; i < 256; ++i) pal[static_cast<std::size_t>(i)] = PaletteColour(i);
  for (const auto& c : cases) {
    for (std::int32_t type : {kJobRgb24, kJobRgb32, kJobGrey8, kJobPalette8, kJobMono}) {
      SCOPED_TRACE(std::string(c.name) + " type " + std::to_string(type));
      std::fill(surface.pixels.begin(), surface.pixels.end(), kBack);
      FixedXFORM xf;
      for (int k = 0; k < 4; ++k) xf.m[k] = c.m[k] * kFixOne24;
      xf.dstX = c.dstX;
      xf.dstY = c.dstY;
      RECT src{0, 0, c.iw - 1, c.ih - 1};
      ImageBandREQUEST band;
      RECT r = c.rect;
      ASSERT_EQ(dc->BeginMappedImage(&r, &src, &xf, type, type == kJobPalette8 ? pal.data() : nullptr, &band), 1);
      const int cols = static_cast<int>(src.right - src.left + 1);
      const int stride = ImageRowBytes(type, cols) + 3;  // rows padded
      for (int y = src.top; y <= src.bottom; y += 3) {
        int rows = std::min(3, static_cast<int>(src.bottom) - y + 1);
        std::memset(band.buffer, 0, static_cast<std::size_t>(stride) * rows);
        for (int k = 0; k < rows; ++k)
          for (int i = 0; i < cols; ++i) {
            int x = static_cast<int>(src.left) + i;
            std::uint8_t* row = band.buffer + k * stride;
            std::uint32_t col = Colour(x, y + k);
            if (type == kJobRgb24 || type == kJobRgb32) {
              int n = type == kJobRgb24 ? 3 : 4;
              row[i * n] = col & 0xFF;
              row[i * n + 1] = (col >> 8) & 0xFF;
              row[i * n + 2] = (col >> 16) & 0xFF;
            } else if (type == kJobMono) {
              if (BitOf(x, y + k)) row[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
            } else {
              row[i] = static_cast<std::uint8_t>(ByteOf(x, y + k));
            }
          }
        dc->MappedImageRows(rows, stride);
      }
      dc->EndMappedImage();
      auto at = [&](int x, int y) {
        return POINT{c.m[0] * x + c.m[1] * y + c.dstX, c.m[2] * x + c.m[3] * y + c.dstY};
      };
      POINT p0 = at(c.rect.left, c.rect.top), p1 = at(c.rect.right, c.rect.top), p2 = at(c.rect.left, c.rect.bottom);
      PLACED placed{static_cast<double>(p0.x), static_cast<double>(p0.y), static_cast<double>(p1.x - p0.x),
                    static_cast<double>(p1.y - p0.y), static_cast<double>(p2.x - p0.x), static_cast<double>(p2.y - p0.y),
                    c.iw, c.ih};
      int shown = 0;
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          int u, v;
          std::uint32_t want = kBack;
          if (placed.At(x, y, &u, &v)) {
            ++shown;
            switch (type) {
              case kJobMono: want = BitOf(u, v) ? 0xFFFFFF : 0; break;
              case kJobGrey8: want = 0x010101u * static_cast<std::uint32_t>(ByteOf(u, v)); break;
              case kJobPalette8: want = PaletteColour(ByteOf(u, v)); break;
              default: want = Colour(u, v) & 0xFFFFFF; break;
            }
          }
          ASSERT_EQ(Px(x, y), want) << "pixel " << x << "," << y;
        }
      EXPECT_GT(shown, 0);
    }
  }
}

// Turned and sheared placements: every pixel well inside a source pixel shows
// it, pixels well outside the parallelogram stay untouched, and nothing else
// is drawn.
TEST_F(ImageDrawTest, GeneralPlacementsShowTheSourcePixelUnderEachCentre) {
  const struct {
    const char* name;
    double m[4];
    int dstX, dstY;
    RECT rect;
    int iw, ih;
  } cases[] = {
      {"30 degrees", {0.8660254, 0.5, -0.5, 0.8660254}, 25, 8, {0, 0, 40, 24}, 5, 3},
      {"120 degrees", {-0.5, 0.8660254, -0.8660254, -0.5}, 50, 40, {0, 0, 30, 20}, 3, 4},
      {"shear", {1, 0.4, 0, 1}, 10, 10, {0, 0, 48, 30}, 6, 5},
      {"reduced and turned", {0.9, -0.43589, 0.43589, 0.9}, 20, 15, {0, 0, 36, 30}, 72, 60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::fill(surface.pixels.begin(), surface.pixels.end(), kBack);
    FixedXFORM xf;
    for (int k = 0; k < 4; ++k) xf.m[k] = static_cast<std::int32_t>(std::lround(c.m[k] * kFixOne24));
    xf.dstX = c.dstX;
    xf.dstY = c.dstY;
    Draw(c.rect, c.iw, c.ih, &xf);
    EXPECT_EQ(ImageJobPlacement(), -2);
    // Corners land on whole logical units.
    auto at = [&](double x, double y) {
      return std::pair<double, double>{
          std::round(xf.m[0] / double(kFixOne24) * x + xf.m[1] / double(kFixOne24) * y + c.dstX),
          std::round(xf.m[2] / double(kFixOne24) * x + xf.m[3] / double(kFixOne24) * y + c.dstY)};
    };
    auto [x0, y0] = at(c.rect.left, c.rect.top);
    auto [x1, y1] = at(c.rect.right, c.rect.top);
    auto [x2, y2] = at(c.rect.left, c.rect.bottom);
    const double e1x = x1 - x0, e1y = y1 - y0, e2x = x2 - x0, e2y = y2 - y0, det = e1x * e2y - e2x * e1y;
    const double px1 = std::hypot(e1x, e1y) / c.iw, px2 = std::hypot(e2x, e2y) / c.ih;  // device units a source pixel
    int exact = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        double dx = x - (x0 - 0.5), dy = y - (y0 - 0.5);
        double fu = (e2y * dx - e2x * dy) / det * c.iw, fv = (-e1y * dx + e1x * dy) / det * c.ih;
        std::uint32_t p = Px(x, y);
        // How far inside the image and inside its source pixel, in device units.
        double inImage = std::min({fu * px1, (c.iw - fu) * px1, fv * px2, (c.ih - fv) * px2});
        double inPixel = std::min({(fu - std::floor(fu)) * px1, (std::ceil(fu) - fu) * px1, (fv - std::floor(fv)) * px2,
                                   (std::ceil(fv) - fv) * px2});
        if (inImage < -1.5) {
          ASSERT_EQ(p, kBack) << "outside pixel " << x << "," << y;
        } else if (inImage > 0.75 && inPixel > 0.05) {
          ASSERT_EQ(p, Colour(static_cast<int>(fu), static_cast<int>(fv)) & 0xFFFFFF) << "pixel " << x << "," << y;
          ++exact;
        } else if (p != kBack) {
          ASSERT_EQ(p & 0xFF, 0x80u) << "stray pixel " << x << "," << y;
        }
      }
    EXPECT_GT(exact, 20);
  }
}

namespace {

// Counts the pixels each image record writes.
class ImageWritesDC : public ColourDC {
 public:
  ImageWritesDC(int w, int h) : ColourDC(w, h), writes(static_cast<std::size_t>(w) * h, 0) {
    DrawImage = [](DeviceINFO* d, std::int32_t x, std::int32_t y, const ImageRECORD* img, int op, std::uint32_t) {
      auto* self = static_cast<ImageWritesDC*>(static_cast<DeviceCONTEXT*>(d));
      ASSERT_EQ(img->kind, kImage24);
      for (std::int32_t r = 0; r < img->height; ++r)
        for (std::int32_t c = 0; c < img->width; ++c) {
          const std::uint8_t* p = img->rows + static_cast<std::size_t>(r) * img->bytesPerRow + c * 3;
          std::int32_t px = x + c, py = y + r;
          if (px < 0 || py < 0 || px >= self->width || py >= self->height) continue;
          ++self->writes[static_cast<std::size_t>(py) * self->width + px];
          self->Put(px, py, op == 1 ? kRopCopy : op, p[0] | (p[1] << 8) | (p[2] << 16));
        }
    };
  }
  std::vector<int> writes;
};

}  // namespace

// A turned palette image: its brightest entry is the key, so those pixels are
// never written by the image and show the cleared white; no pixel is written
// by two bands.
TEST(ImageDrawKey, TurnedPaletteImageLeavesKeyPixelsUntouched) {
  ResetScratchArena();
  ImageWritesDC dc(60, 60);
  std::fill(dc.pixels.begin(), dc.pixels.end(), 0x123456u);
  std::vector<std::uint32_t> pal(256);
  for (int i = 0; i < 256; ++i) pal[static_cast<std::size_t>(i)] = 0x101010u * static_cast<std::uint32_t>(i % 8);
  pal[9] = 0xF0F8F0;  // the brightest entry: source pixel (1, 1) below
  FixedXFORM xf;
  xf.m[0] = xf.m[3] = static_cast<std::int32_t>(std::lround(0.8660254 * kFixOne24));
  xf.m[1] = kFixOne24 / 2;
  xf.m[2] = -kFixOne24 / 2;
  xf.dstX = 15;
  xf.dstY = 20;
  RECT r{0, 0, 30, 30}, src{0, 0, 2, 2};
  ImageBandREQUEST band;
  ASSERT_EQ(dc.BeginMappedImage(&r, &src, &xf, kJobPalette8, pal.data(), &band), 1);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 3; ++x) band.buffer[x] = static_cast<std::uint8_t>(y * 3 + x == 4 ? 9 : y * 3 + x);
    dc.MappedImageRows(1, 3);
  }
  dc.EndMappedImage();
  // The centre of source pixel (1, 1): 15 units into the rectangle, turned.
  int cx = static_cast<int>(std::lround(15 + 15 * 0.8660254 + 15 * 0.5));
  int cy = static_cast<int>(std::lround(20 - 15 * 0.5 + 15 * 0.8660254));
  for (int y = cy - 3; y <= cy + 3; ++y)
    for (int x = cx - 3; x <= cx + 3; ++x) {
      EXPECT_EQ(dc.writes[static_cast<std::size_t>(y) * 60 + x], 0) << x << "," << y;
      EXPECT_EQ(dc.At(x, y), 0xFFFFFFu) << x << "," << y;
    }
  int drawn = 0;
  for (int w : dc.writes) {
    ASSERT_LE(w, 1);
    drawn += w;
  }
  EXPECT_GT(drawn, 500);
}

namespace {

// A device whose colour table is its own: each colour inverted.
class InvertingTableDC : public ColourDC {
 public:
  InvertingTableDC(int w, int h) : ColourDC(w, h) {
    MapColors = [](DeviceINFO*, std::int32_t count, const std::uint32_t* colours, void* out) -> std::int32_t {
      if (out == nullptr) return count * 4;
      auto* t = static_cast<std::uint32_t*>(out);
      for (std::int32_t i = 0; i < count; ++i) t[i] = colours[i] ^ 0xFFFFFFu;
      return 0;
    };
    DrawImage = [](DeviceINFO* d, std::int32_t x, std::int32_t y, const ImageRECORD* img, int op, std::uint32_t) {
      auto* self = static_cast<InvertingTableDC*>(static_cast<DeviceCONTEXT*>(d));
      ASSERT_EQ(img->kind, kImage8);
      for (std::int32_t r = 0; r < img->height; ++r)
        for (std::int32_t c = 0; c < img->width; ++c)
          self->Put(x + c, y + r, op, img->palette[img->rows[static_cast<std::size_t>(r) * img->bytesPerRow + c]]);
    };
  }
};

}  // namespace

// Palette images are drawn through the device's own colour table, built for
// the job from the image's colours.
TEST(ImageDrawColourTable, PaletteImageGoesThroughTheDeviceTable) {
  ResetScratchArena();
  InvertingTableDC dc(20, 20);
  std::vector<std::uint32_t> pal(256);
  for (int i = 0; i < 256; ++i) pal[static_cast<std::size_t>(i)] = 0x010203u * static_cast<std::uint32_t>(i);
  RECT r{2, 2, 6, 5}, src{0, 0, 3, 2};
  ImageBandREQUEST band;
  ASSERT_EQ(dc.BeginMappedImage(&r, &src, nullptr, kJobPalette8, pal.data(), &band), 1);
  for (int i = 0; i < 12; ++i) band.buffer[i] = static_cast<std::uint8_t>(10 * i);
  dc.MappedImageRows(3, 4);
  dc.EndMappedImage();
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(dc.At(2 + x, 2 + y), (0x010203u * static_cast<std::uint32_t>(10 * (y * 4 + x))) ^ 0xFFFFFFu) << x << "," << y;
  EXPECT_EQ(dc.At(6, 2), 0u);
}

// Tiles with origins and row or column shifts, cut by the surface's edge:
// every destination pixel shows the source pixel under its centre within its
// tile.
TEST_F(ImageDrawTest, ScaledImageTilesWithOriginsAndShifts) {
  const struct {
    const char* name;
    int originX, originY, shiftX, shiftY;  // 1/16384 of the tile
  } cases[] = {
      {"plain", 0, 0, 0, 0},
      {"origin", 8192, 4096, 0, 0},
      {"row shift", 0, 0, 5000, 0},
      {"column shift", 3000, 0, 0, 9000},
  };
  const int iw = 4, ih = 3, tw = 10, th = 6;
  for (const auto& c : cases) {
    for (std::int32_t type : {kJobRgb24, kJobGrey8, kJobMono}) {
      SCOPED_TRACE(std::string(c.name) + " type " + std::to_string(type));
      std::fill(surface.pixels.begin(), surface.pixels.end(), kBack);
      TilePLACEMENT place;
      place.dest = RECT{5, 4, 90, 45};  // runs off the right edge
      place.tileWidth = tw;
      place.tileHeight = th;
      place.originX = c.originX;
      place.originY = c.originY;
      place.shiftX = c.shiftX;
      place.shiftY = c.shiftY;
      RECT image{0, 0, iw - 1, ih - 1};
      ImageBandREQUEST band;
      ASSERT_EQ(dc->BeginScaledImage(&place, &image, type, nullptr, &band), 1);
      const int stride = ImageRowBytes(type, iw);
      std::memset(band.buffer, 0, static_cast<std::size_t>(stride) * ih);
      for (int y = 0; y < ih; ++y)
        for (int x = 0; x < iw; ++x) {
          std::uint8_t* row = band.buffer + y * stride;
          if (type == kJobRgb24) {
            std::uint32_t col = Colour(x, y);
            row[x * 3] = col & 0xFF;
            row[x * 3 + 1] = (col >> 8) & 0xFF;
            row[x * 3 + 2] = (col >> 16) & 0xFF;
          } else if (type == kJobMono) {
            if (BitOf(x, y)) row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
          } else {
            row[x] = static_cast<std::uint8_t>(ByteOf(x, y));
          }
        }
      dc->ScaledImageRows(ih, stride);
      dc->EndScaledImage();
      auto mod = [](int a, int b) { return ((a % b) + b) % b; };
      auto floorDiv = [](int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
      const int ox = 5 + ((tw * c.originX) >> 14), oy = 4 + ((th * c.originY) >> 14);
      const int sx = (tw * c.shiftX) >> 14, sy = (th * c.shiftY) >> 14;
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          std::uint32_t want = kBack;
          if (x >= 5 && y >= 4 && y <= 45) {
            int dx = x - ox, dy = y - oy;
            if (sy == 0) dx -= floorDiv(dy, th) * sx;
            else dy -= floorDiv(dx, tw) * sy;
            int u = ((2 * mod(dx, tw) + 1) * iw) / (2 * tw), v = ((2 * mod(dy, th) + 1) * ih) / (2 * th);
            switch (type) {
              case kJobMono: want = BitOf(u, v) ? 0xFFFFFF : 0; break;
              case kJobGrey8: want = 0x010101u * static_cast<std::uint32_t>(ByteOf(u, v)); break;
              default: want = Colour(u, v); break;
            }
          }
          ASSERT_EQ(Px(x, y), want) << "pixel " << x << "," << y;
        }
    }
  }
}

// Placements at the limits: far larger than the surface, thinner than a
// pixel, a single source pixel, turned or not; each draws within the surface
// or answers 0, and never reads or writes past its buffers.
TEST_F(ImageDrawTest, PlacementsAtTheLimitsStaySafe) {
  const struct {
    RECT rect;
    double angle;  // degrees
    int iw, ih;
    std::int32_t type;
  } cases[] = {
      {{-100000, -100000, 100000, 100000}, 0, 7, 5, kJobRgb24},
      {{-3000, -3000, 3000, 3000}, 30, 9, 9, kJobPalette8},
      {{-200000, -200000, 200000, 200000}, 45, 3, 3, kJobRgb32},
      {{10, 10, 10, 40}, 0, 4, 4, kJobRgb24},   // no width
      {{10, 10, 11, 40}, 10, 4, 4, kJobMono},   // a pixel wide, turned
      {{5, 5, 6, 6}, 0, 1, 1, kJobMono},
      {{5, 5, 70, 50}, 90, 1, 1, kJobGrey8},
      {{5, 5, 70, 50}, 0, 1000, 3, kJobMono},
  };
  std::vector<std::uint32_t> pal(256, 0x808080);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.angle);
    FixedXFORM xf;
    double a = c.angle * 3.14159265358979 / 180;
    xf.m[0] = xf.m[3] = static_cast<std::int32_t>(std::lround(std::cos(a) * kFixOne24));
    xf.m[1] = static_cast<std::int32_t>(std::lround(std::sin(a) * kFixOne24));
    xf.m[2] = -xf.m[1];
    xf.dstX = 40;
    xf.dstY = 30;
    RECT src{0, 0, c.iw - 1, c.ih - 1};
    ImageBandREQUEST band;
    RECT r = c.rect;
    if (!dc->BeginMappedImage(&r, &src, &xf, c.type, pal.data(), &band)) continue;
    const int stride = ImageRowBytes(c.type, static_cast<int>(src.right - src.left + 1));
    ASSERT_LE(src.left, src.right);
    ASSERT_LE(static_cast<std::uint32_t>(stride), band.size);
    for (int y = src.top; y <= src.bottom; ++y) {
      std::memset(band.buffer, 0x5A, static_cast<std::size_t>(stride));
      dc->MappedImageRows(1, stride);
    }
    dc->EndMappedImage();
  }
}

namespace {

// A device that writes every kind of image record pixel by pixel; with
// `image32Records` it is handed 32-bit rows.
class RecordKindsDC : public ColourDC {
 public:
  RecordKindsDC(int w, int h, bool takes32) : ColourDC(w, h) {
    image32Records = takes32;
    DrawImage = [](DeviceINFO* d, std::int32_t x, std::int32_t y, const ImageRECORD* img, int op, std::uint32_t c) {
      auto* self = static_cast<RecordKindsDC*>(static_cast<DeviceCONTEXT*>(d));
      if (img->kind == kImage32) ++self->records32;
      for (std::int32_t r = 0; r < img->height; ++r) {
        const std::uint8_t* row = img->rows + static_cast<std::size_t>(r) * img->bytesPerRow;
        for (std::int32_t i = 0; i < img->width; ++i) {
          std::uint32_t v = 0;
          switch (img->kind) {
            case kImageMono: v = (row[i >> 3] & (0x80 >> (i & 7))) ? c : 0xFFFFFF; break;
            case kImage8: v = img->palette[row[i]]; break;
            case kImage24: v = row[3 * i] | row[3 * i + 1] << 8 | row[3 * i + 2] << 16; break;
            default:  // the fourth byte is unused
              std::memcpy(&v, row + 4 * i, 4);
              v &= 0xFFFFFF;
              break;
          }
          self->Put(x + i, y + r, op, v);
        }
      }
    };
  }
  int records32 = 0;
};

// The bytes of source pixel (x, y) of a picture of each kind.
void PutSourcePixel(std::uint8_t* p, int type, int x, int y) {
  const std::uint32_t c = (static_cast<std::uint32_t>(x * 37 + y * 11) * 0x9E3779B1u) >> 8;
  switch (type) {
    case kJobMono:
      if ((x * 7 + y * 3) % 5 < 2) p[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
      else p[x >> 3] &= static_cast<std::uint8_t>(~(0x80 >> (x & 7)));
      break;
    case kJobRgb24: std::memcpy(p + 3 * x, &c, 3); break;
    case kJobRgb32: std::memcpy(p + 4 * x, &c, 4); p[4 * x + 3] = 0xA5; break;
    default: p[x] = static_cast<std::uint8_t>(c); break;
  }
}

// How the rows reach the job: through the band buffer, or from the caller's
// own memory (rows a few bytes further apart than they need, the last one
// ending the allocation so that a read past it is caught).
enum Feed { kThroughBand, kOwnRows };

// Feeds an iw x ih picture of the type to the job in bands of bandRows rows.
void FeedBands(DeviceCONTEXT* dc, const ImageBandREQUEST& band, const RECT& src, int type, int bandRows, bool scaled,
               Feed feed = kThroughBand) {
  const int cols = static_cast<int>(src.right - src.left + 1);
  const int rowBytes = ImageRowBytes(type, cols);
  const int stride = feed == kOwnRows ? rowBytes + 5 : rowBytes;
  // The band buffer holds what its size allows.
  if (feed == kThroughBand) bandRows = std::max(1, std::min(bandRows, static_cast<int>(band.size / stride)));
  for (int y = src.top; y <= src.bottom; y += bandRows) {
    const int rows = std::min(bandRows, static_cast<int>(src.bottom) - y + 1);
    std::unique_ptr<std::uint8_t[]> own;
    std::uint8_t* to = band.buffer;
    const std::size_t bytes = static_cast<std::size_t>(rows - 1) * stride + rowBytes;
    if (feed == kOwnRows) {
      own = std::make_unique<std::uint8_t[]>(bytes);
      to = own.get();
    }
    for (int k = 0; k < rows; ++k)
      for (int i = 0; i < cols; ++i) PutSourcePixel(to + k * stride, type, i, y + k);
    if (feed == kOwnRows) {
      const std::vector<std::uint8_t> before(to, to + bytes);
      if (scaled) ScaledImageRowsFrom(dc, to, rows, stride);
      else MappedImageRowsFrom(dc, to, rows, stride);
      ASSERT_TRUE(std::equal(before.begin(), before.end(), to)) << "the caller's rows were changed";
    } else if (scaled) {
      dc->ScaledImageRows(rows, stride);
    } else {
      dc->MappedImageRows(rows, stride);
    }
  }
}

// Where two surfaces first differ, as "x,y: a vs b", or "" when they agree.
std::string FirstDifference(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b, int width) {
  if (a.size() != b.size()) return "sizes";
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i])
      return std::to_string(i % width) + "," + std::to_string(i / width) + ": " + std::to_string(a[i]) + " vs " +
             std::to_string(b[i]);
  return "";
}

// The transform that lays the image's x along (a0, a1) and its y along
// (a2, a3), in whole units, from (x, y); and its name for traces.
FixedXFORM AxesXform(const int (&axes)[4], int x, int y) {
  FixedXFORM xf;
  for (int k = 0; k < 4; ++k) xf.m[k] = axes[k] * kFixOne24;
  xf.dstX = x;
  xf.dstY = y;
  return xf;
}

std::string AxesName(const int (&axes)[4]) {
  return "axes " + std::to_string(axes[0]) + std::to_string(axes[1]) + std::to_string(axes[2]) + std::to_string(axes[3]);
}

std::vector<std::uint32_t> Palette() {
  std::vector<std::uint32_t> pal(256);
  for (std::uint32_t i = 0; i < 256; ++i) pal[i] = (i * 0x0107F3u) & 0xFFFFFF;
  return pal;
}

}  // namespace

// A device that takes 32-bit records sees exactly the pixels of one that
// takes the narrower ones, and rows drawn from the caller's own memory
// exactly those drawn through the band buffer: every pixel format, every
// quarter turn and mirror, whole and broken scales, cut by the surface's
// edges, bands of any height.
TEST(ImageDraw32BitRecords, MappedImagesMatchTheNarrowRecords) {
  const std::vector<std::uint32_t> pal = Palette();
  const int kTypes[] = {kJobMono, kJobGrey8, kJobPalette8, kJobRgb24, kJobRgb32};
  // The image's axes: (m0, m1) along its x, (m2, m3) along its y, in units.
  const int kAxes[][4] = {{1, 0, 0, 1}, {-1, 0, 0, 1}, {1, 0, 0, -1}, {0, 1, -1, 0},
                          {0, -1, 1, 0}, {0, 1, 1, 0},  {0, -1, -1, 0}, {-1, 0, 0, -1},
                          {1, 1, -1, 1}, {2, 0, 1, 1}};  // turned an eighth, sheared
  const struct {
    int iw, ih;        // source pixels
    int rw, rh;        // rectangle, units
    int dstX, dstY;
  } kPlaces[] = {
      {37, 23, 36, 22, 20, 30},   // 1:1, odd widths
      {19, 13, 37, 25, 21, 33},   // twice
      {61, 41, 30, 20, 25, 29},   // half
      {23, 17, 53, 29, 44, 40},   // broken enlargement
      {53, 29, 22, 11, 30, 30},   // broken reduction
      {64, 40, 32, 20, 17, 23},   // exact half
      {90, 30, 30, 10, 11, 41},   // exact third
      {40, 30, 120, 90, -37, -21},  // cut on every side
  };
  int compared = 0, wide = 0;
  for (int type : kTypes)
    for (const auto& axes : kAxes)
      for (const auto& pl : kPlaces)
        for (int bandRows : {1, 3, 64}) {
          SCOPED_TRACE("type " + std::to_string(type) + " " + AxesName(axes) + " image " + std::to_string(pl.iw) +
                       " bands " + std::to_string(bandRows));
          std::vector<std::uint32_t> shown[2][2];
          int records32 = 0;
          for (int takes32 = 0; takes32 < 2; ++takes32)
            for (Feed feed : {kThroughBand, kOwnRows}) {
              ResetScratchArena();
              RecordKindsDC dc(97, 71, takes32 != 0);
              std::fill(dc.pixels.begin(), dc.pixels.end(), kBack);
              const FixedXFORM xf = AxesXform(axes, pl.dstX, pl.dstY);
              RECT r{0, 0, pl.rw, pl.rh}, src{0, 0, pl.iw - 1, pl.ih - 1};
              ImageBandREQUEST band;
              if (dc.BeginMappedImage(&r, &src, &xf, type, pal.data(), &band) != 1) continue;
              FeedBands(&dc, band, src, type, bandRows, false, feed);
              dc.EndMappedImage();
              shown[takes32][feed] = dc.pixels;
              records32 = dc.records32;
            }
          ASSERT_EQ(FirstDifference(shown[0][kThroughBand], shown[1][kThroughBand], 97), "");
          ASSERT_EQ(FirstDifference(shown[0][kThroughBand], shown[0][kOwnRows], 97), "") << "own rows, narrow records";
          ASSERT_EQ(FirstDifference(shown[0][kThroughBand], shown[1][kOwnRows], 97), "") << "own rows, 32-bit records";
          compared += !shown[1][kThroughBand].empty();
          wide += records32 > 0;
        }
  EXPECT_GT(compared, 600);
  EXPECT_GT(wide, 500);  // the 32-bit rows were taken
}

TEST(ImageDraw32BitRecords, ScaledImagesMatchTheNarrowRecords) {
  const std::vector<std::uint32_t> pal = Palette();
  for (int type : {kJobMono, kJobGrey8, kJobPalette8, kJobRgb24, kJobRgb32})
    for (int turn = 0; turn < 4; ++turn)
      for (int tile : {7, 16, 29}) {
        SCOPED_TRACE("type " + std::to_string(type) + " turn " + std::to_string(turn) + " tile " + std::to_string(tile));
        std::vector<std::uint32_t> shown[2][2];
        for (int takes32 = 0; takes32 < 2; ++takes32)
          for (Feed feed : {kThroughBand, kOwnRows}) {
            ResetScratchArena();
            RecordKindsDC dc(97, 71, takes32 != 0);
            std::fill(dc.pixels.begin(), dc.pixels.end(), kBack);
            dc.imageOrientation = static_cast<std::uint8_t>(turn);
            TilePLACEMENT place;
            place.dest = RECT{-5, 3, 90, 75};
            place.tileWidth = tile;
            place.tileHeight = tile * 2 / 3;
            place.originX = 5000;
            place.shiftX = turn == 1 ? 0 : 3000;
            place.shiftY = turn == 1 ? 7000 : 0;
            RECT image{0, 0, 12, 8};
            ImageBandREQUEST band;
            ASSERT_EQ(dc.BeginScaledImage(&place, &image, type, pal.data(), &band), 1);
            FeedBands(&dc, band, image, type, 4, true, feed);
            dc.EndScaledImage();
            shown[takes32][feed] = dc.pixels;
          }
        ASSERT_EQ(FirstDifference(shown[0][kThroughBand], shown[1][kThroughBand], 97), "");
        ASSERT_EQ(FirstDifference(shown[0][kThroughBand], shown[0][kOwnRows], 97), "") << "own rows, narrow records";
        ASSERT_EQ(FirstDifference(shown[0][kThroughBand], shown[1][kOwnRows], 97), "") << "own rows, 32-bit records";
      }
}

// The row converters at every width of the processor's shuffles against the
// obvious per-pixel result, at every length around the shuffles' groups and
// from odd starts; each row ends its allocation, so a read past it is caught.
TEST(ImageRowConverters, WideningMatchesThePlainConversion) {
  // Every byte of the colours differs, the unused one too, so that the
  // lookup's byte planes show in the words.
  std::vector<std::uint32_t> pal(256);
  for (std::uint32_t i = 0; i < 256; ++i) pal[i] = (i + 1) * 0x9E3779B1u;
  for (int widest = kShufflesNone; widest <= ProcessorRowConverters(); ++widest) {
    LimitRowConverters(widest);
    for (int start : {0, 1, 5})
      for (int count = 0; count <= 140; ++count) {
        const std::size_t bytes = 3 * static_cast<std::size_t>(start + count);
        auto src = std::make_unique<std::uint8_t[]>(bytes);
        std::uint32_t seed = 12345;
        for (std::size_t i = 0; i < bytes; ++i)
          src[i] = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
        std::vector<std::uint32_t> fast(static_cast<std::size_t>(count) + 2, 0xDEADBEEF), want = fast;
        const std::uint8_t* from = src.get() + 3 * start;
        for (int i = 0; i < count; ++i)
          want[static_cast<std::size_t>(i)] = from[3 * i] | from[3 * i + 1] << 8 | from[3 * i + 2] << 16;
        Rgb24RowToRgb32(fast.data(), from, count);
        ASSERT_EQ(fast, want) << "shuffles " << widest << " start " << start << " count " << count;
        std::vector<std::uint32_t> looked(static_cast<std::size_t>(count) + 2, 0xDEADBEEF), lookWant = looked;
        for (int i = 0; i < count; ++i) lookWant[static_cast<std::size_t>(i)] = pal[from[i]];
        Palette8RowToRgb32(looked.data(), from, pal.data(), count);
        ASSERT_EQ(looked, lookWant) << start << " " << count;
      }
  }
  UsePlainRowConverters(false);
}

// Every width of the processor's shuffles draws the pixels of the plain
// conversion: 24-bit pictures whose rows end inside and at the shuffles'
// groups, 1:1, halved, enlarged, reduced by broken ratios, turned and mirrored.
TEST(ImageDraw32BitRecords, EveryShuffleWidthDrawsThePlainPixels) {
  const int kAxes[][4] = {{1, 0, 0, 1}, {-1, 0, 0, 1}, {0, 1, -1, 0}, {0, -1, 1, 0}, {0, 1, 1, 0}, {0, -1, -1, 0}};
  const struct {
    int iw, ih, rw, rh, x, y;
  } kPlaces[] = {{33, 9, 33, 9, 11, 14},   {47, 7, 47, 7, 11, 14},   {64, 8, 64, 8, 11, 14},
                 {66, 8, 33, 4, 11, 14},   {98, 8, 49, 4, 11, 14},   {130, 6, 65, 3, 11, 14},
                 {35, 6, 70, 12, 11, 14},  {35, 6, 70, 12, -7, 5},   {35, 6, 70, 12, 63, 5},
                 {35, 6, 104, 17, 11, 14},
                 {61, 9, 40, 5, 11, 14},   {18, 21, 17, 20, 11, 14}, {41, 9, 82, 18, 93, 139}};
  for (const auto& axes : kAxes)
    for (const auto& pl : kPlaces) {
      SCOPED_TRACE(AxesName(axes) + " image " + std::to_string(pl.iw) + "x" + std::to_string(pl.ih) +
                   " onto " + std::to_string(pl.rw) + "x" + std::to_string(pl.rh));
      std::vector<std::uint32_t> plain;
      for (int widest = kShufflesNone; widest <= ProcessorRowConverters(); ++widest)
        for (Feed feed : {kThroughBand, kOwnRows}) {
          LimitRowConverters(widest);
          ResetScratchArena();
          RecordKindsDC dc(160, 150, widest != kShufflesNone);
          std::fill(dc.pixels.begin(), dc.pixels.end(), kBack);
          const FixedXFORM xf = AxesXform(axes, pl.x, pl.y);
          RECT r{0, 0, pl.rw, pl.rh}, src{0, 0, pl.iw - 1, pl.ih - 1};
          ImageBandREQUEST band;
          if (dc.BeginMappedImage(&r, &src, &xf, kJobRgb24, nullptr, &band) != 1) continue;  // nothing shows
          FeedBands(&dc, band, src, kJobRgb24, 4, false, feed);
          dc.EndMappedImage();
          if (plain.empty()) plain = dc.pixels;
          else ASSERT_EQ(FirstDifference(plain, dc.pixels, 160), "") << "shuffles " << widest << " feed " << feed;
        }
    }
  UsePlainRowConverters(false);
}

// Turned pictures gather their columns before they are drawn: a picture
// wider than the gathering room goes out in several parts, each band height
// and both row orders, with the pixels of the narrow records.
TEST(ImageDraw32BitRecords, LargeTurnedPicturesMatchTheNarrowRecords) {
  const int kAxes[][4] = {{0, 1, -1, 0}, {0, -1, 1, 0}, {0, 1, 1, 0}, {0, -1, -1, 0}};
  for (const auto& axes : kAxes)
    for (int bandRows : {7, 200}) {
      SCOPED_TRACE(AxesName(axes) + " bands " + std::to_string(bandRows));
      std::vector<std::uint32_t> narrow;
      for (int takes32 = 0; takes32 < 2; ++takes32)
        for (Feed feed : {kThroughBand, kOwnRows}) {
          ResetScratchArena();
          // The picture turns about the surface's centre.
          RecordKindsDC dc(650, 650, takes32 != 0);
          std::fill(dc.pixels.begin(), dc.pixels.end(), kBack);
          const FixedXFORM xf = AxesXform(axes, 325, 325);
          RECT r{0, 0, 320, 300}, src{0, 0, 319, 299};
          ImageBandREQUEST band;
          ASSERT_EQ(dc.BeginMappedImage(&r, &src, &xf, kJobRgb24, nullptr, &band), 1);
          FeedBands(&dc, band, src, kJobRgb24, bandRows, false, feed);
          dc.EndMappedImage();
          ASSERT_EQ(src.right - src.left + 1, 320);
          ASSERT_EQ(src.bottom - src.top + 1, 300);
          ASSERT_LE(dc.Count(kBack), 650 * 650 - 300 * 320) << "the whole picture shows";
          if (narrow.empty()) narrow = dc.pixels;
          else ASSERT_EQ(FirstDifference(narrow, dc.pixels, 650), "") << "32-bit " << takes32 << " feed " << feed;
        }
    }
}

// A turned job whose rows stop early shows the rows it was given, when it is
// ended and when the device begins another job instead.
TEST(ImageDraw32BitRecords, TurnedRowsGivenBeforeAnEarlyEndAreDrawn) {
  const std::vector<std::uint32_t> pal = Palette();
  for (int type : {kJobRgb24, kJobPalette8, kJobMono})
    for (bool endFirst : {true, false}) {
      SCOPED_TRACE("type " + std::to_string(type) + (endFirst ? " ended" : " followed by another job"));
      ResetScratchArena();
      RecordKindsDC full(60, 60, true), part(60, 60, true);
      for (RecordKindsDC* dc : {&full, &part}) {
        std::fill(dc->pixels.begin(), dc->pixels.end(), kBack);
        FixedXFORM xf;
        xf.m[0] = xf.m[3] = 0;
        xf.m[1] = kFixOne24;
        xf.m[2] = -kFixOne24;
        xf.dstX = 5;
        xf.dstY = 50;
        RECT r{0, 0, 40, 30}, src{0, 0, 39, 29};
        ImageBandREQUEST band;
        ASSERT_EQ(dc->BeginMappedImage(&r, &src, &xf, type, pal.data(), &band), 1);
        if (dc == &full) {
          FeedBands(dc, band, src, type, 4, false);
          dc->EndMappedImage();
          continue;
        }
        RECT first = src;
        first.bottom = 11;  // twelve of the thirty rows
        FeedBands(dc, band, first, type, 4, false);
        if (endFirst) {
          dc->EndMappedImage();
        } else {
          RECT elsewhere{0, 0, 2, 2}, small{0, 0, 2, 2};
          ASSERT_EQ(dc->BeginMappedImage(&elsewhere, &small, nullptr, kJobRgb24, nullptr, &band), 1);
          dc->EndMappedImage();
        }
      }
      int shown = 0;
      for (int y = 0; y < 60; ++y)
        for (int x = 3; x < 60; ++x) {  // the second job draws left of column 3
          if (part.At(x, y) == kBack) continue;
          ++shown;
          ASSERT_EQ(part.At(x, y), full.At(x, y)) << x << "," << y;
        }
      EXPECT_EQ(shown, 12 * 40);
    }
}

// The window device takes 32-bit rows on a true-colour surface and widens
// the narrow ones itself: what it shows is what the record writer shows,
// for every colour format, quarter turns and mirrors, turned and sheared
// placements, scales up and down, cut by the surface's edges.
TEST(ImageDraw32BitRecords, WindowDeviceShowsTheRecordWritersPixels) {
  const std::vector<std::uint32_t> pal = Palette();
  const int kAxes[][4] = {{1, 0, 0, 1},  {-1, 0, 0, 1}, {1, 0, 0, -1}, {0, 1, -1, 0}, {0, -1, 1, 0},
                          {0, 1, 1, 0},  {0, -1, -1, 0}, {-1, 0, 0, -1}, {1, 1, -1, 1}, {2, 0, 1, 1}};
  const struct {
    int iw, ih, rw, rh, x, y;
  } kPlaces[] = {{37, 23, 37, 23, 20, 30}, {19, 13, 38, 26, 21, 33}, {19, 13, 38, 26, -7, 5},
                 {19, 13, 38, 26, 31, 5},  {64, 40, 32, 20, 17, 23}, {23, 17, 53, 29, 44, 40},
                 {40, 30, 120, 90, -37, -21}};
  for (int type : {kJobGrey8, kJobPalette8, kJobRgb24, kJobRgb32})
    for (const auto& axes : kAxes)
      for (const auto& pl : kPlaces) {
        SCOPED_TRACE("type " + std::to_string(type) + " " + AxesName(axes) + " image " + std::to_string(pl.iw) + "x" +
                     std::to_string(pl.ih));
        const FixedXFORM xf = AxesXform(axes, pl.x, pl.y);
        ResetScratchArena();
        RecordKindsDC writer(97, 71, false);
        std::fill(writer.pixels.begin(), writer.pixels.end(), kBack);
        RECT r{0, 0, pl.rw, pl.rh}, src{0, 0, pl.iw - 1, pl.ih - 1};
        ImageBandREQUEST band;
        if (writer.BeginMappedImage(&r, &src, &xf, type, pal.data(), &band) != 1) continue;
        FeedBands(&writer, band, src, type, 5, false, kOwnRows);
        writer.EndMappedImage();

        ResetScratchArena();
        GdiSurface surface;
        surface.Resize(97, 71);
        std::fill(surface.pixels.begin(), surface.pixels.end(), kBack);
        HDC hdc = GdiCreateSurfaceDC(&surface);
        {
          WinDC dc(hdc, 1);
          ASSERT_TRUE(dc.image32Records);
          dc.width = 97;
          dc.height = 71;
          dc.mappingActive = 0;
          RECT src2{0, 0, pl.iw - 1, pl.ih - 1};
          ASSERT_EQ(dc.BeginMappedImage(&r, &src2, &xf, type, pal.data(), &band), 1);
          FeedBands(&dc, band, src2, type, 5, false, kOwnRows);
          dc.EndMappedImage();
        }
        GdiDeleteSurfaceDC(hdc);
        ResetWinDCShared();
        for (std::uint32_t& p : surface.pixels) p &= 0xFFFFFF;
        ASSERT_EQ(FirstDifference(writer.pixels, surface.pixels, 97), "");
      }
}

// Rows from the caller's memory: bad counts and strides draw nothing, and a
// count beyond the rows the job takes reads only those rows (each of them
// allocated alone, so a read past them is caught), mirrored or not.
TEST_F(ImageDrawTest, OwnRowsReadNoMoreThanTheJobTakes) {
  for (int mirror = 0; mirror < 4; ++mirror) {
    SCOPED_TRACE("mirror " + std::to_string(mirror));
    std::fill(surface.pixels.begin(), surface.pixels.end(), kBack);
    const int kAxes[4][4] = {{1, 0, 0, 1}, {-1, 0, 0, 1}, {1, 0, 0, -1}, {-1, 0, 0, -1}};
    const FixedXFORM xf = AxesXform(kAxes[mirror], 40, 30);
    RECT r{0, 0, 20, 12}, src{0, 0, 19, 11};
    ImageBandREQUEST band;
    ASSERT_EQ(dc->BeginMappedImage(&r, &src, &xf, kJobRgb24, nullptr, &band), 1);
    const int rows = static_cast<int>(src.bottom - src.top + 1), stride = 3 * 20;
    auto pixels = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(rows) * stride);
    std::memset(pixels.get(), 0x41, static_cast<std::size_t>(rows) * stride);
    MappedImageRowsFrom(dc.get(), nullptr, rows, stride);
    MappedImageRowsFrom(dc.get(), pixels.get(), 0, stride);
    MappedImageRowsFrom(dc.get(), pixels.get(), -3, stride);
    MappedImageRowsFrom(dc.get(), pixels.get(), rows, 0);
    MappedImageRowsFrom(dc.get(), pixels.get(), rows, stride - 1);
    EXPECT_EQ(std::count(surface.pixels.begin(), surface.pixels.end(), kBack), W * H) << "bad bands drew";
    MappedImageRowsFrom(dc.get(), pixels.get(), rows + 1000, stride);
    MappedImageRowsFrom(dc.get(), pixels.get(), 5, stride);  // the job has all its rows: ignored
    dc->EndMappedImage();
    EXPECT_EQ(std::count(surface.pixels.begin(), surface.pixels.end(), 0x414141u), 20 * 12);
  }
}
