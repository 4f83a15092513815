#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "media/import/NativeReader.h"
#include "tests/media/import/PictureFixtures.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class ReadersTest : public ::testing::Test {
 protected:
  void SetUp() override { folder = qztest::MakeTempFolder("readers"); }
  void TearDown() override { std::filesystem::remove_all(folder); }
  std::string Path(const std::string& name) const { return folder + "/" + name; }
  // A fixture made from ImageMagick's built-in rose picture (70 x 46).
  Bytes Make(const std::vector<std::string>& options, const std::string& name) {
    std::vector<std::string> args{"rose:"};
    args.insert(args.end(), options.begin(), options.end());
    const std::size_t colon = name.find(':');
    const std::string file = Path(name.substr(colon + 1));
    args.push_back(colon == std::string::npos ? file : name.substr(0, colon + 1) + file);
    EXPECT_TRUE(qztest::Convert(args)) << name;
    return qztest::ReadHostFile(file);
  }
  std::string folder;
};

struct FixtureCASE {
  const char* name;  // output of convert (a "FORMAT:" prefix chooses the writer)
  std::vector<std::string> options;
  RasterDECODER decoder;
  int type;       // pixel type the reader reports
  int tolerance;  // largest channel difference from ImageMagick's decode
};

TEST_F(ReadersTest, DecodesWhatImageMagickWrote) {
  const FixtureCASE cases[] = {
      {"BMP3:c24.bmp", {}, DecodeBmp, kPixelBgr, 0},
      {"BMP3:r8.bmp", {"-colors", "256", "-type", "palette", "-compress", "RLE"}, DecodeBmp, kPixel256, 0},
      {"BMP3:p4.bmp", {"-colors", "16", "-type", "palette"}, DecodeBmp, kPixel16, 0},
      {"BMP3:m1.bmp", {"-monochrome"}, DecodeBmp, kPixel256, 0},
      {"BMP:v5.bmp", {}, DecodeBmp, kPixelBgr, 0},
      {"BMP:s16.bmp", {"-define", "bmp:subtype=RGB565"}, DecodeBmp, kPixelBgr, 0},
      {"c24.pcx", {}, DecodePcx, kPixelBgr, 0},
      {"p8.pcx", {"-type", "palette", "-colors", "200"}, DecodePcx, kPixel256, 0},
      // ImageMagick stores TGA rows top first; only with the orientation
      // named does its header say so.
      {"u.tga", {"-orient", "TopLeft", "-compress", "none"}, DecodeTga, kPixelBgr, 0},
      {"r.tga", {"-orient", "TopLeft", "-compress", "RLE"}, DecodeTga, kPixelBgr, 0},
      {"p.tga", {"-orient", "TopLeft", "-type", "palette", "-colors", "100", "-compress", "RLE"}, DecodeTga, kPixel256, 0},
      {"g.tga", {"-orient", "TopLeft", "-colorspace", "gray"}, DecodeTga, kPixel256, 0},
      {"g.gif", {}, DecodeGif, kPixel256, 0},
      {"i.gif", {"-interlace", "GIF"}, DecodeGif, kPixel256, 0},
      {"m.gif", {"-monochrome"}, DecodeGif, kPixel256, 0},
      {"c.tif", {"-compress", "lzw"}, DecodeTiff, kPixelBgr, 0},
      // 16-bit colour maps lose their low byte on the way to RGB.
      {"p.tif", {"-type", "palette", "-colors", "64"}, DecodeTiff, kPixelBgr, 1},
      // 16-bit inks, bare and with an (opaque) alpha after them.
      {"k16.tif", {"-colorspace", "cmyk", "-depth", "16"}, DecodeTiff, kPixelBgr, 1},
      {"ka16.tif", {"-colorspace", "cmyk", "-depth", "16", "-alpha", "set"}, DecodeTiff, kPixelBgr, 1},
      {"ka8.tif", {"-colorspace", "cmyk", "-alpha", "set"}, DecodeTiff, kPixelBgr, 1},
      {"c.jpg", {"-quality", "90"}, DecodeJpeg, kPixelBgr, 2},
      {"g.jpg", {"-colorspace", "gray"}, DecodeJpeg, kPixel256, 2},
      {"k.jpg", {"-colorspace", "cmyk"}, DecodeJpeg, kPixelCmyk, 3},
  };
  for (const FixtureCASE& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = Make(c.options, c.name);
    const std::string path = Path(std::string(c.name).substr(std::string(c.name).find(':') + 1));
    const Bytes expected = qztest::MagickRgb(path, Path("expected.rgb"));
    ASSERT_EQ(expected.size(), 70u * 46 * 3);
    RasterPICTURE header, picture;
    ASSERT_EQ(qztest::Decode(c.decoder, file, header, true), 0);
    EXPECT_EQ(header.width, 70);
    EXPECT_EQ(header.height, 46);
    EXPECT_EQ(header.type, c.type);
    EXPECT_TRUE(header.pixels.empty());
    ASSERT_EQ(qztest::Decode(c.decoder, file, picture), 0);
    EXPECT_EQ(picture.type, header.type);
    const Bytes got = qztest::PictureRgb(picture);
    ASSERT_EQ(got.size(), expected.size());
    int worst = 0;
    for (std::size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::abs(got[i] - expected[i]));
    EXPECT_LE(worst, c.tolerance);
  }
}

TEST_F(ReadersTest, TopDownBitmapReadsLikeBottomUp) {
  const Bytes bottomUp = Make({}, "BMP3:b.bmp");
  // The same rows stored top row first, with a negative height.
  Bytes topDown = bottomUp;
  const std::size_t data = qztest::GetDword(bottomUp, 10), stride = (70 * 3 + 3) / 4 * 4;
  for (std::size_t y = 0; y < 46; ++y)
    std::copy_n(bottomUp.begin() + static_cast<long>(data + (45 - y) * stride), stride,
                topDown.begin() + static_cast<long>(data + y * stride));
  qztest::PutDword(topDown, 22, static_cast<DWORD>(-46));
  RasterPICTURE a, b;
  ASSERT_EQ(qztest::Decode(DecodeBmp, bottomUp, a), 0);
  ASSERT_EQ(qztest::Decode(DecodeBmp, topDown, b), 0);
  EXPECT_EQ(a.pixels, b.pixels);
  // Run-length rows can only be stored bottom-up.
  Bytes rle = Make({"-colors", "256", "-type", "palette", "-compress", "RLE"}, "BMP3:r.bmp");
  qztest::PutDword(rle, 22, static_cast<DWORD>(-46));
  EXPECT_EQ(qztest::Decode(DecodeBmp, rle, b), kReadUnsupported);
}

// A bitmap file of an 8-bit (or 4-bit) picture with the given palette size
// and pixel data (rows as stored).
Bytes HandBitmap(int width, int height, int bpp, std::uint32_t compression, int colours, const Bytes& data) {
  Bytes b(54 + 4 * colours, 0);
  b[0] = 'B';
  b[1] = 'M';
  qztest::PutDword(b, 10, static_cast<DWORD>(b.size()));
  qztest::PutDword(b, 14, 40);
  qztest::PutDword(b, 18, static_cast<DWORD>(width));
  qztest::PutDword(b, 22, static_cast<DWORD>(height));
  b[26] = 1;
  b[28] = static_cast<std::uint8_t>(bpp);
  qztest::PutDword(b, 30, compression);
  qztest::PutDword(b, 46, static_cast<DWORD>(colours));
  for (int i = 0; i < colours; ++i) qztest::PutDword(b, 54 + 4 * i, static_cast<DWORD>(i * 0x010101));
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

TEST_F(ReadersTest, RunLengthBitmapsWithEscapes) {
  // 8-bit, 6 x 3, bottom row first: a run of 4, a literal of 3 (padded),
  // end of line; a delta of (2, 1) skipping the middle row; a run of 2.
  const Bytes rle8 = {4, 7, 0, 3, 1, 2, 3, 0, 0, 0, 0, 2, 2, 1, 2, 9, 0, 1};
  RasterPICTURE p;
  ASSERT_EQ(qztest::Decode(DecodeBmp, HandBitmap(6, 3, 8, 1, 16, rle8), p), 0);
  const Bytes expected = {0, 0, 9, 9, 0, 0,   // top row: the delta moved to x 2
                          0, 0, 0, 0, 0, 0,   // skipped
                          7, 7, 7, 7, 1, 2};  // bottom row: run then literal cut at the width
  EXPECT_EQ(p.pixels, expected);
  EXPECT_EQ(p.type, kPixel256);
  // 4-bit: a run alternating two nibbles and a literal of 3 nibbles.
  const Bytes rle4 = {5, 0x12, 0, 3, 0x34, 0x50, 0, 1};
  ASSERT_EQ(qztest::Decode(DecodeBmp, HandBitmap(8, 1, 4, 2, 16, rle4), p), 0);
  EXPECT_EQ(p.pixels, (Bytes{1, 2, 1, 2, 1, 3, 4, 5}));
  EXPECT_EQ(p.type, kPixel16);
}

TEST_F(ReadersTest, PaletteSizesGiveTheirPixelTypes) {
  struct {
    int bpp, colours, type;
  } cases[] = {{1, 2, kPixel256}, {4, 16, kPixel16}, {8, 256, kPixel256}};
  for (auto& c : cases) {
    const int stride = (4 * c.bpp + 31) / 32 * 4;
    RasterPICTURE p;
    ASSERT_EQ(qztest::Decode(DecodeBmp, HandBitmap(4, 2, c.bpp, 0, c.colours, Bytes(2 * stride, 0xFF)), p), 0);
    EXPECT_EQ(p.type, c.type) << c.bpp;
    EXPECT_EQ(p.pixels[3], c.colours - 1) << c.bpp;
    EXPECT_EQ(p.palette[c.colours - 1], static_cast<std::uint32_t>((c.colours - 1) * 0x010101)) << c.bpp;
  }
}

// A PCX header for width x height with planes of lineBytes each.
Bytes PcxHeader(int width, int height, int bpp, int planes, int lineBytes, bool rle) {
  Bytes h(128, 0);
  h[0] = 0x0A;
  h[1] = 5;
  h[2] = rle ? 1 : 0;
  h[3] = static_cast<std::uint8_t>(bpp);
  h[8] = static_cast<std::uint8_t>(width - 1);
  h[10] = static_cast<std::uint8_t>(height - 1);
  h[65] = static_cast<std::uint8_t>(planes);
  h[66] = static_cast<std::uint8_t>(lineBytes);
  return h;
}

TEST_F(ReadersTest, PcxRunsMayCrossLinesAndPlanesBuildIndices) {
  // 8-bit, 4 x 2: one run of 6 covers the first line and half the second.
  Bytes f = PcxHeader(4, 2, 8, 1, 4, true);
  f.insert(f.end(), {0xC6, 9, 1, 2});
  RasterPICTURE p;
  ASSERT_EQ(qztest::Decode(DecodePcx, f, p), 0);
  EXPECT_EQ(p.pixels, (Bytes{9, 9, 9, 9, 9, 9, 1, 2}));
  // Without the closing palette the indices are grey levels.
  EXPECT_EQ(p.palette[9], 0x090909u);
  // One bit in four planes: plane k gives bit k of the index.
  f = PcxHeader(8, 1, 1, 4, 1, false);
  f[16 + 3 * 5] = 0xAA;  // palette entry 5 red
  f.insert(f.end(), {0xF0, 0xCC, 0x00, 0xFF});
  ASSERT_EQ(qztest::Decode(DecodePcx, f, p), 0);
  EXPECT_EQ(p.type, kPixel16);
  EXPECT_EQ(p.pixels, (Bytes{11, 11, 9, 9, 10, 10, 8, 8}));
  EXPECT_EQ(p.palette[5], 0xAA0000u);
  // One plane of one bit with an empty palette is black on white.
  f = PcxHeader(8, 1, 1, 1, 2, false);
  f.insert(f.end(), {0x0F, 0});
  ASSERT_EQ(qztest::Decode(DecodePcx, f, p), 0);
  EXPECT_EQ(p.palette[1], 0xFFFFFFu);
  EXPECT_EQ(p.pixels[0], 0);
  EXPECT_EQ(p.pixels[7], 1);
}

TEST_F(ReadersTest, TgaPacketsRunOnIntoTheNextRowAndOriginsFlip) {
  // 3 x 2 grey, bottom row first: a run packet of 4 then a raw packet of 2.
  Bytes f(18, 0);
  f[2] = 11;
  f[12] = 3;
  f[14] = 2;
  f[16] = 8;
  f.insert(f.end(), {0x83, 50, 0x01, 60, 70});
  RasterPICTURE p;
  ASSERT_EQ(qztest::Decode(DecodeTga, f, p), 0);
  EXPECT_EQ(p.pixels, (Bytes{50, 60, 70, 50, 50, 50}));
  // The same pixels with the first row at the top and the right.
  f[17] = 0x30;
  ASSERT_EQ(qztest::Decode(DecodeTga, f, p), 0);
  EXPECT_EQ(p.pixels, (Bytes{50, 50, 50, 70, 60, 50}));
}

// A GEM image header (and an optional colour table).
Bytes GemHeader(int planes, int width, int height, const std::vector<int>& ximg = {}) {
  const int words = 8 + (ximg.empty() ? 0 : 3 + static_cast<int>(ximg.size()));
  Bytes h;
  for (int w : {1, words, planes, 2, 85, 85, width, height}) h.insert(h.end(), {static_cast<std::uint8_t>(w >> 8), static_cast<std::uint8_t>(w)});
  if (!ximg.empty()) {
    h.insert(h.end(), {'X', 'I', 'M', 'G', 0, 0});
    for (int v : ximg) h.insert(h.end(), {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
  }
  return h;
}

TEST_F(ReadersTest, GemImageItems) {
  // 16 x 4, one plane: line 0 a solid run of ones then a literal; line 1
  // repeated twice by a replication item; line 3 a pattern run.
  Bytes f = GemHeader(1, 16, 4);
  f.insert(f.end(), {0x81, 0x80, 1, 0x0F,                 // line 0
                     0, 0, 0xFF, 2, 0x01, 0x80, 1, 0xF0,  // lines 1 and 2
                     0, 1, 0x55, 0xAA});                  // line 3
  RasterPICTURE p;
  ASSERT_EQ(qztest::Decode(DecodeGemImg, f, p), 0);
  EXPECT_EQ(p.xResolution, 298);  // 85 micrometre pixels
  auto row = [&](int y) {
    std::string s;
    for (int x = 0; x < 16; ++x) s += p.Row(y)[x] ? '#' : '.';
    return s;
  };
  EXPECT_EQ(row(0), "########....####");
  EXPECT_EQ(row(1), "........####....");
  EXPECT_EQ(row(2), "........####....");
  EXPECT_EQ(row(3), ".#.#.#.##.#.#.#.");
  EXPECT_EQ(p.palette[0], 0xFFFFFFu);  // ink is black on white
  EXPECT_EQ(p.palette[1], 0u);
  // Two planes with a colour table: plane 0 is the low bit of the index.
  std::vector<int> table{0, 0, 0, 1000, 0, 0, 0, 1000, 0, 0, 0, 1000};
  f = GemHeader(2, 8, 1, table);
  f.insert(f.end(), {0x80, 2, 0xF0, 0xCC});
  ASSERT_EQ(qztest::Decode(DecodeGemImg, f, p), 0);
  EXPECT_EQ(p.type, kPixel16);
  EXPECT_EQ(p.pixels, (Bytes{3, 3, 1, 1, 2, 2, 0, 0}));
  EXPECT_EQ(p.palette[1], 0xFF0000u);
  EXPECT_EQ(p.palette[3], 0x0000FFu);
}

struct MalformedCASE {
  const char* what;
  RasterDECODER decoder;
  Bytes file;
  int result;
};

Bytes With(Bytes b, std::size_t at, std::initializer_list<std::uint8_t> v) {
  if (b.size() < at + v.size()) b.resize(at + v.size(), 0);
  std::copy(v.begin(), v.end(), b.begin() + static_cast<long>(at));
  return b;
}

// A binary EPS header (30 bytes) whose TIFF preview lies at `at`, `length`
// bytes, in a file of `size` bytes.
Bytes EpsHeader(std::uint32_t at, std::uint32_t length, std::size_t size) {
  Bytes b(size, 0);
  const std::uint8_t head[] = {0xC5, 0xD0, 0xD3, 0xC6};
  std::copy(std::begin(head), std::end(head), b.begin());
  for (int i = 0; i < 4; ++i) {
    b[20 + i] = static_cast<std::uint8_t>(at >> (8 * i));
    b[24 + i] = static_cast<std::uint8_t>(length >> (8 * i));
  }
  return b;
}

// Two EPS headers, each naming the other as its preview.
Bytes EpsHeadersInACircle() {
  Bytes b = EpsHeader(40, 43, 83);
  const Bytes second = EpsHeader(0, 83, 43);
  std::copy(second.begin(), second.end(), b.begin() + 40);
  return b;
}

// Rows kept reduced are the averages of the blocks they stand for, whatever
// order the rows come in (top first, bottom first, in the four passes of
// an interlaced picture), for colour and palette rows, rows handed over
// whole or as one pixel, and for blocks cut by the picture's right and
// bottom edges; DeliverRows spreads each over its block.
TEST(RowReducerTest, ReducedRowsAverageTheirBlocksInAnyOrder) {
  const std::int32_t w = 37, h = 23;
  std::uint32_t palette[256];
  std::srand(58);
  for (std::uint32_t& c : palette) c = static_cast<std::uint32_t>(std::rand()) & 0xFFFFFF;
  Bytes indices(static_cast<std::size_t>(w) * h), colour(static_cast<std::size_t>(w) * h * 3);
  for (auto& v : indices) v = static_cast<std::uint8_t>(std::rand());
  for (auto& v : colour) v = static_cast<std::uint8_t>(std::rand());
  // Every fifth row is all one pixel, handed over as such (AddSame).
  const auto same = [](std::int32_t y) { return y % 5 == 2; };
  for (std::int32_t y = 2; y < h; y += 5)
    for (std::int32_t x = 0; x < w; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * w + x, first = static_cast<std::size_t>(y) * w;
      indices[i] = indices[first];
      for (int c = 0; c < 3; ++c) colour[i * 3 + c] = colour[first * 3 + c];
    }
  std::vector<std::int32_t> down, up, interlaced;
  for (std::int32_t y = 0; y < h; ++y) down.push_back(y), up.push_back(h - 1 - y);
  for (const auto& [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
    for (std::int32_t y = start; y < h; y += step) interlaced.push_back(y);
  const struct {
    const char* name;
    const std::vector<std::int32_t>& order;
  } orders[] = {{"top first", down}, {"bottom first", up}, {"interlaced", interlaced}};
  for (std::int32_t reduction = 1; reduction <= 3; ++reduction)
    for (bool indexed : {false, true})
      for (const auto& o : orders) {
        SCOPED_TRACE(std::string(o.name) + (indexed ? " palette" : " colour") + " by " + std::to_string(1 << reduction));
        const auto pixel = [&](std::int32_t x, std::int32_t y, int c) -> int {
          const std::size_t i = static_cast<std::size_t>(y) * w + x;
          return indexed ? static_cast<int>(palette[indices[i]] >> (8 * c) & 0xFF) : colour[i * 3 + c];
        };
        RasterPICTURE picture;
        ASSERT_EQ(picture.SetSize(w, h, kPixelBgr, true, reduction), 0);
        RowREDUCER rows(picture);
        for (std::int32_t y : o.order) {
          const std::uint8_t* row =
              indexed ? indices.data() + static_cast<std::size_t>(y) * w : colour.data() + static_cast<std::size_t>(y) * w * 3;
          if (same(y)) rows.AddSame(y, row, indexed ? palette : nullptr);
          else rows.Add(y, row, indexed ? palette : nullptr);
        }
        rows.Finish();
        const std::int32_t block = 1 << reduction;
        Bytes shown(static_cast<std::size_t>(w) * 3);
        int worst = 0;
        for (std::int32_t y = 0; y < h; ++y) {
          DeliverRows(picture, kOutputAsStored, 0, w - 1, y, 1, shown.data(), w * 3);
          for (std::int32_t x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
              const std::int32_t bx = x / block * block, by = y / block * block;
              int sum = 0, n = 0;
              for (std::int32_t yy = by; yy < std::min(by + block, h); ++yy)
                for (std::int32_t xx = bx; xx < std::min(bx + block, w); ++xx) sum += pixel(xx, yy, c), ++n;
              worst = std::max(worst, std::abs(shown[static_cast<std::size_t>(x) * 3 + c] - (sum + n / 2) / n));
            }
        }
        // Rows that come apart are averaged in a step at a time, each step
        // rounded.
        EXPECT_LE(worst, o.order == down || o.order == up ? 0 : 2);
      }
}

// A row of one pixel handed over as such is kept as the same row handed
// over whole: in a palette or colour picture kept as it is, and in a
// picture over the bound kept in part (in colour, only the part's rows).
TEST(RowReducerTest, RowsOfOnePixelKeepAsTheWholeRow) {
  std::uint32_t palette[256] = {};
  palette[7] = 0x123456;
  const std::uint8_t index = 7, bgr[3] = {0x56, 0x34, 0x12};
  const struct {
    const char* what;
    std::int64_t w, h;
    int type;
    bool part;
  } cases[] = {{"palette", 37, 23, kPixel256, false}, {"colour", 37, 23, kPixelBgr, false},
               {"palette in part", 9000, 6000, kPixel256, true}, {"colour in part", 9000, 6000, kPixelBgr, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RasterPICTURE whole, same;
    for (RasterPICTURE* p : {&whole, &same}) {
      if (c.part) p->wantLeft = 8990, p->wantTop = 100, p->wantRight = 8999, p->wantBottom = 102;
      ASSERT_EQ(p->SetSizeForRows(c.w, c.h, c.type, true), 0);
      ASSERT_EQ(p->inPart, c.part);
    }
    const bool indexed = c.type != kPixelBgr;
    Bytes row(static_cast<std::size_t>(c.w) * (indexed ? 1 : 3));
    for (std::size_t i = 0; i < row.size(); ++i) row[i] = indexed ? index : bgr[i % 3];
    RowREDUCER a(whole), b(same);
    for (std::int32_t y : {0, 5, 101}) {
      a.Add(y, row.data(), indexed ? palette : nullptr);
      b.AddSame(y, indexed ? &index : bgr, indexed ? palette : nullptr);
    }
    a.Finish(), b.Finish();
    EXPECT_EQ(whole.pixels, same.pixels);
    EXPECT_NE(std::count(same.pixels.begin(), same.pixels.end(), 0), static_cast<long>(same.pixels.size()));
  }
}

// A JPEG over the pixel bound (8000 x 6000) whose wanted part is within
// the bound is decoded in that part only, at full size, keeping its pixel
// type: colour, grey and four-channel files, parts that start and end away
// from the file's 8-pixel blocks and one at the picture's bottom right,
// each as ImageMagick's decode of the whole file cut to it.
TEST_F(ReadersTest, LargeJpegKeepsItsWantedPartAtFullSize) {
  const struct {
    const char* name;
    std::vector<std::string> options;
    int type;
  } files[] = {{"c.jpg", {}, kPixelBgr}, {"g.jpg", {"-colorspace", "gray"}, kPixel256},
               {"k.jpg", {"-colorspace", "cmyk"}, kPixelCmyk}};
  const struct {
    std::int32_t left, top, right, bottom;  // inclusive
  } parts[] = {{1237, 955, 1536, 1154}, {7701, 5803, 7999, 5999}, {3, 1, 10, 4}};
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    std::vector<std::string> args = {"-size", "8000x6000", "gradient:red-blue", "(", "-size", "8000x6000",
                                     "pattern:checkerboard", ")", "-compose", "multiply", "-composite"};
    args.insert(args.end(), f.options.begin(), f.options.end());
    args.insert(args.end(), {"-sampling-factor", "1x1", "-quality", "95", Path(f.name)});
    ASSERT_TRUE(qztest::Convert(args));
    const Bytes file = qztest::ReadHostFile(Path(f.name));
    for (const auto& r : parts) {
      SCOPED_TRACE(std::to_string(r.left) + "," + std::to_string(r.top));
      const std::int32_t w = r.right - r.left + 1, h = r.bottom - r.top + 1;
      ASSERT_TRUE(qztest::Convert({Path(f.name), "-crop",
                                   std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(r.left) + "+" +
                                       std::to_string(r.top),
                                   "-depth", "8", "rgb:" + Path("cut.rgb")}));
      const Bytes expected = qztest::ReadHostFile(Path("cut.rgb"));
      ASSERT_EQ(expected.size(), static_cast<std::size_t>(w) * h * 3);
      RasterPICTURE picture;
      picture.wantLeft = r.left, picture.wantTop = r.top, picture.wantRight = r.right, picture.wantBottom = r.bottom;
      ASSERT_EQ(qztest::Decode(DecodeJpeg, file, picture), 0);
      EXPECT_EQ(picture.width, 8000);
      EXPECT_EQ(picture.type, f.type);
      ASSERT_TRUE(picture.inPart);
      EXPECT_EQ(picture.shift, 0);
      ASSERT_EQ(picture.pixels.size(), picture.Stride() * static_cast<std::size_t>(picture.StoredHeight()));
      Bytes row(static_cast<std::size_t>(w) * 3);
      int worst = 0;
      for (std::int32_t y = 0; y < h; ++y) {
        DeliverRows(picture, kOutputColour, r.left, r.right, r.top + y, 1, row.data(), w * 3);
        for (std::int32_t x = 0; x < w; ++x)
          for (int c = 0; c < 3; ++c) {
            const int got = f.type == kPixel256 ? row[static_cast<std::size_t>(x)] : row[static_cast<std::size_t>(x) * 3 + 2 - c];
            worst = std::max(worst, std::abs(got - expected[(static_cast<std::size_t>(y) * w + x) * 3 + c]));
          }
      }
      EXPECT_LE(worst, 3);
    }
  }
}

TEST_F(ReadersTest, MalformedFilesAreRefused) {
  const Bytes bmp = HandBitmap(4, 2, 8, 0, 4, Bytes(8, 1));
  Bytes tga(18, 0);
  tga[2] = 2, tga[12] = 2, tga[14] = 2, tga[16] = 24;
  const MalformedCASE cases[] = {
      {"empty bitmap", DecodeBmp, {}, kReadNotFormat},
      {"bitmap without signature", DecodeBmp, With(bmp, 0, {'X'}), kReadNotFormat},
      {"bitmap rows cut short", DecodeBmp, Bytes(bmp.begin(), bmp.end() - 5), kReadDamaged},
      {"bitmap header cut", DecodeBmp, Bytes(bmp.begin(), bmp.begin() + 30), kReadDamaged},
      {"bitmap of zero width", DecodeBmp, With(bmp, 18, {0, 0, 0, 0}), kReadDamaged},
      {"bitmap wider than the side bound", DecodeBmp, With(bmp, 18, {0x40, 0x9C, 0, 0}), kReadTooLarge},
      // 8000 x 8000 would be kept reduced, but the file holds no rows for it.
      {"bitmap over the pixel bound without its rows", DecodeBmp,
       With(With(bmp, 18, {0x40, 0x1F, 0, 0}), 22, {0x40, 0x1F, 0, 0}), kReadDamaged},
      {"bitmap whose height overflows", DecodeBmp, With(bmp, 22, {0, 0, 0, 0x80}), kReadTooLarge},
      {"bitmap of 7 bits", DecodeBmp, With(bmp, 28, {7}), kReadUnsupported},
      {"bitmap of two planes", DecodeBmp, With(bmp, 26, {2}), kReadDamaged},
      {"bitmap run without end", DecodeBmp, HandBitmap(4, 2, 8, 1, 4, {2, 1}), kReadDamaged},
      {"bitmap data offset past the end", DecodeBmp, With(bmp, 10, {0xFF, 0xFF, 0, 0}), kReadDamaged},
      {"bitmap info header of 255 bytes", DecodeBmp, With(bmp, 14, {0xFF, 0, 0, 0}), kReadUnsupported},
      {"bitmap info header of 41 bytes", DecodeBmp, With(bmp, 14, {41, 0, 0, 0}), kReadUnsupported},
      {"pcx of 3 planes of 1 bit with 16 pixels in 1 byte", DecodePcx, With(PcxHeader(16, 1, 1, 3, 1, false), 128, {0, 0, 0}), kReadDamaged},
      {"pcx of 5 bits", DecodePcx, PcxHeader(4, 1, 5, 1, 4, false), kReadUnsupported},
      {"pcx run cut", DecodePcx, With(PcxHeader(4, 2, 8, 1, 4, true), 128, {0xC3}), kReadDamaged},
      {"pcx xmax below xmin", DecodePcx, With(PcxHeader(4, 1, 8, 1, 4, false), 4, {9}), kReadDamaged},
      {"tga pixels cut", DecodeTga, With(tga, 18, {1, 2, 3}), kReadDamaged},
      {"tga image type 4", DecodeTga, With(tga, 2, {4}), kReadNotFormat},
      {"tga mapped without map", DecodeTga, With(With(tga, 2, {1}), 16, {8}), kReadUnsupported},
      {"tga of 12 bits", DecodeTga, With(tga, 16, {12}), kReadUnsupported},
      {"gif without image", DecodeGif, {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x3B}, kReadDamaged},
      {"gif not a gif", DecodeGif, Bytes(20, 'G'), kReadNotFormat},
      {"gif code size 12", DecodeGif,
       {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 12, 0}, kReadDamaged},
      {"gif image over the budget", DecodeGif,
       {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x2C, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 2, 0},
       kReadTooLarge},
      {"gem image of 9 planes", DecodeGemImg, GemHeader(9, 8, 1), kReadUnsupported},
      {"gem image cut", DecodeGemImg, With(GemHeader(1, 8, 2), 16, {0x80, 4, 1}), kReadDamaged},
      {"gem replication without 0xFF", DecodeGemImg, With(GemHeader(1, 8, 2), 16, {0, 0, 0x12, 2}), kReadDamaged},
      {"jpeg cut after its start", DecodeJpeg, {0xFF, 0xD8, 0xFF, 0xE0, 0, 16}, kReadDamaged},
      {"tiff of nothing", DecodeTiff, {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0}, kReadDamaged},
      // Found by fuzzing: an 83-byte file whose EPS header names the file
      // itself as its TIFF preview was unwrapped for ever.
      {"eps header whose preview is the file itself", DecodeTiff, EpsHeader(0, 83, 83), kReadDamaged},
      {"eps headers naming each other", DecodeTiff, EpsHeadersInACircle(), kReadDamaged},
      {"eps preview past the end", DecodeTiff, EpsHeader(60, 40, 83), kReadDamaged},
  };
  for (const MalformedCASE& c : cases) {
    RasterPICTURE p;
    EXPECT_EQ(qztest::Decode(c.decoder, c.file, p), c.result) << c.what;
    EXPECT_TRUE(p.pixels.empty()) << c.what;
  }
}

// The most compressed pictures real encoders write: one colour over
// 3000 x 2000, and a blank GEM image of lines repeated 255 times. The data
// bounds of the headers must let every one of them through.
TEST_F(ReadersTest, TheMostCompressedPicturesStillDecode) {
  const struct {
    const char* name;
    std::vector<std::string> options;
    RasterDECODER decoder;
  } cases[] = {
      {"flat.gif", {}, DecodeGif},
      {"flat.tga", {"-compress", "RLE"}, DecodeTga},
      {"flat.pcx", {}, DecodePcx},
      {"lzw.tif", {"-compress", "LZW"}, DecodeTiff},
      {"packbits.tif", {"-compress", "RLE"}, DecodeTiff},
      {"zip.tif", {"-compress", "Zip"}, DecodeTiff},
      {"fax.tif", {"-monochrome", "-compress", "Group4"}, DecodeTiff},
      {"base.jpg", {"-quality", "10"}, DecodeJpeg},
      {"progressive.jpg", {"-quality", "10", "-interlace", "Plane"}, DecodeJpeg},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"-size", "3000x2000", "xc:white"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(Path(c.name));
    ASSERT_TRUE(qztest::Convert(args)) << c.name;
    RasterPICTURE p;
    EXPECT_EQ(qztest::Decode(c.decoder, qztest::ReadHostFile(Path(c.name)), p), 0) << c.name;
    EXPECT_EQ(p.width, 3000) << c.name;
    EXPECT_EQ(p.height, 2000) << c.name;
  }
  // 2000 lines of 250 zero bytes: each group a replication item (255) and
  // two solid runs.
  Bytes gem = GemHeader(1, 2000, 2000);
  for (int group = 0; group < 8; ++group) gem.insert(gem.end(), {0, 0, 0xFF, 255, 0x7F, 0x7B});
  RasterPICTURE p;
  EXPECT_EQ(qztest::Decode(DecodeGemImg, gem, p), 0) << "blank gem image of " << gem.size() << " bytes";
  EXPECT_EQ(p.height, 2000);
}

// Files of a few hundred bytes claiming 6000 x 6000 pixels are refused at
// their header, before a row is allocated.
TEST_F(ReadersTest, ClaimsTheDataCannotHoldAreRefusedAtTheHeader) {
  auto le16 = [](Bytes& b, int v) { b.insert(b.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)}); };
  Bytes tga(12, 0);
  tga[2] = 10;
  le16(tga, 6000), le16(tga, 6000);
  tga.insert(tga.end(), {24, 0x20});
  for (int i = 0; i < 150; ++i) tga.insert(tga.end(), {0xFF, 1, 2, 3});
  Bytes gif{'G', 'I', 'F', '8', '9', 'a'};
  le16(gif, 6000), le16(gif, 6000);
  gif.insert(gif.end(), {0, 0, 0, 0x2C, 0, 0, 0, 0});
  le16(gif, 6000), le16(gif, 6000);
  gif.insert(gif.end(), {0, 2, 255});
  gif.resize(gif.size() + 255 + 255, 0);
  Bytes pcx = PcxHeader(1, 1, 8, 1, 1, true);
  pcx[8] = pcx[10] = 5999 & 0xFF, pcx[9] = pcx[11] = 5999 >> 8;
  pcx[66] = 6000 & 0xFF, pcx[67] = 6000 >> 8;
  for (int i = 0; i < 200; ++i) pcx.insert(pcx.end(), {0xFF, 0});
  Bytes gem = GemHeader(1, 6000, 6000);
  gem.resize(gem.size() + 100, 0x7F);
  const struct {
    const char* what;
    RasterDECODER decoder;
    Bytes file;
  } cases[] = {
      {"rle tga", DecodeTga, tga},
      {"gif", DecodeGif, gif},
      {"rle pcx", DecodePcx, pcx},
      {"gem image", DecodeGemImg, gem},
  };
  for (const auto& c : cases) {
    RasterPICTURE p;
    EXPECT_EQ(qztest::Decode(c.decoder, c.file, p, true), kReadDamaged) << c.what;
  }
  // Run-length codes may leave any part unset: a bitmap over the pixel
  // bound (8000 x 6000) is kept reduced only when its codes could cover
  // every row (a run of 255 for each 255 pixels and the row's end). One
  // code short of that it is refused, whether it ends at once or runs on.
  Bytes rows;
  for (int y = 0; y < 6000; ++y) {
    for (int k = 0; k < 32; ++k) rows.insert(rows.end(), {255, static_cast<std::uint8_t>(k & 3)});
    rows.insert(rows.end(), {0, 0});
  }
  rows.insert(rows.end(), {0, 1});
  const Bytes covered = HandBitmap(8000, 6000, 8, 1, 4, rows);
  const Bytes shortOfOne = HandBitmap(8000, 6000, 8, 1, 4, Bytes(rows.begin(), rows.begin() + (6000 * 32 - 1) * 2));
  const Bytes endsAtOnce = HandBitmap(8000, 6000, 8, 1, 4, {0, 1});
  // Found by fuzzing: 5888 x 13581 in a few hundred bytes of row ends took
  // seconds of rows that no code set.
  const Bytes rowEnds = HandBitmap(5888, 13581, 8, 1, 1, Bytes(180, 0));
  for (const Bytes* b : {&shortOfOne, &endsAtOnce, &rowEnds}) {
    RasterPICTURE p;
    EXPECT_EQ(qztest::Decode(DecodeBmp, *b, p, true), kReadDamaged) << b->size() << " bytes";
  }
  // A GIF screen over the bound is kept only when its image covers it:
  // found by fuzzing, 23063 x 25505 in 103 bytes whose image is 23 x 0 (the
  // background rows alone took 40 s), and an 8000 x 6000 screen with an
  // image of 16 x 16 at its corner.
  const Bytes fuzzed{0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x17, 0x5a, 0xa1, 0x63, 0x00, 0xb0, 0x00, 0x2c, 0x00, 0x01,
                     0x0d, 0x00, 0x17, 0x00, 0x00, 0x00, 0x00, 0x04, 0x4c, 0x10, 0xc8, 0x49, 0xe1, 0xbe, 0x70, 0x2c,
                     0xbb, 0x46, 0x00, 0x67, 0x78, 0x5e, 0x3f, 0x7c, 0xef, 0xff, 0x8f, 0x83, 0x70, 0x78, 0xc0, 0x18,
                     0x8f, 0x00, 0x95, 0x55, 0x00, 0xaa, 0x40, 0x00, 0xbf, 0x2b, 0x00, 0xd4, 0x2a, 0x00, 0xd5, 0x15,
                     0x00, 0xea, 0x00, 0x00, 0xff, 0x98, 0x68, 0x3a, 0x9f, 0xd0, 0x68, 0x53, 0x41, 0xad, 0x5a, 0xaf,
                     0x58, 0x2a, 0xff, 0xff, 0xff, 0x65, 0xbf, 0xdb, 0x86, 0x78, 0x4c, 0x2e, 0x9b, 0x73, 0x16, 0xb4,
                     0x7a, 0xcd, 0x6e, 0xa7, 0x23, 0x00, 0x3b};
  Bytes corner{'G', 'I', 'F', '8', '9', 'a'};
  le16(corner, 8000), le16(corner, 6000);
  corner.insert(corner.end(), {0, 0, 0, 0x2C, 0, 0, 0, 0});
  le16(corner, 16), le16(corner, 16);
  corner.insert(corner.end(), {0, 2, 255});
  corner.resize(corner.size() + 255, 0);
  corner.insert(corner.end(), {0, 0x3B});
  for (const Bytes* b : {&fuzzed, static_cast<const Bytes*>(&corner)}) {
    RasterPICTURE p;
    EXPECT_EQ(qztest::Decode(DecodeGif, *b, p), kReadDamaged) << "gif of " << b->size() << " bytes";
    EXPECT_TRUE(p.pixels.empty());
  }
  RasterPICTURE p;
  ASSERT_EQ(qztest::Decode(DecodeBmp, covered, p), 0);
  EXPECT_EQ(p.shift, 1);
  EXPECT_EQ(p.StoredWidth(), 4000);
  // A small JPEG of each coding whose frame is patched to claim more.
  for (const char* interlace : {"None", "Plane"}) {
    const std::string name = std::string("claim-") + interlace + ".jpg";
    ASSERT_TRUE(qztest::Convert({"-size", "16x16", "plasma:", "-strip", "-interlace", interlace, Path(name)}));
    Bytes jpeg = qztest::ReadHostFile(Path(name));
    for (std::size_t i = 0; i + 8 < jpeg.size(); ++i)
      if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
        jpeg[i + 5] = jpeg[i + 7] = 6000 >> 8;
        jpeg[i + 6] = jpeg[i + 8] = 6000 & 0xFF;
        break;
      }
    RasterPICTURE p;
    EXPECT_EQ(qztest::Decode(DecodeJpeg, jpeg, p, true), kReadDamaged) << name;
  }
}

TEST_F(ReadersTest, EveryCutOfARealFileEndsCleanly) {
  const struct {
    const char* name;
    std::vector<std::string> options;
    RasterDECODER decoder;
  } cases[] = {
      {"BMP3:r.bmp", {"-colors", "256", "-type", "palette", "-compress", "RLE"}, DecodeBmp},
      {"c.pcx", {}, DecodePcx},
      {"r.tga", {"-compress", "RLE"}, DecodeTga},
      {"i.gif", {"-interlace", "GIF"}, DecodeGif},
      {"c.jpg", {}, DecodeJpeg},
      {"c.tif", {"-compress", "lzw"}, DecodeTiff},
  };
  for (auto& c : cases) {
    const Bytes file = Make(c.options, c.name);
    ASSERT_FALSE(file.empty()) << c.name;
    int failed = 0;
    for (std::size_t n = 0; n < file.size(); n += 1 + file.size() / 97) {
      RasterPICTURE p;
      const int r = qztest::Decode(c.decoder, Bytes(file.begin(), file.begin() + static_cast<long>(n)), p);
      if (r != 0) {
        ++failed;
        EXPECT_TRUE(p.pixels.empty()) << c.name << " cut at " << n;
      } else {
        EXPECT_EQ(p.pixels.size(), p.Stride() * static_cast<std::size_t>(p.height)) << c.name << " cut at " << n;
      }
    }
    EXPECT_GT(failed, 0) << c.name;
  }
}

}  // namespace
