/*
 * Builds GIF files from GifSPEC descriptions, decodes them with GifFILE and checks the composed
 * screen, mask, changed rectangles, waits and result codes, partly against giflib. Open reads the
 * headers, Rewind draws the first image, and NextImage draws each following image over the screen
 * left by the one before. The screen holds colour indices, so tests with local tables look up the
 * colours in the table inside frameBlock before they compare. The fixture has one GifFILE, which
 * the tests open again for each case.
 */
#include "media/anim/GifDecoder.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "tests/media/anim/AnimTestFiles.h"

using namespace qztest;

namespace {

// Green falls by one per entry, so no two entries of a table are alike. With salt 0, entry 4 is
// (12, 251, 81).
std::vector<RGB> Colours(int n, int salt = 0) {
  std::vector<RGB> c(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i)
    c[i] = RGB{static_cast<std::uint8_t>(i * 3 + salt), static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i ^ 0x55)};
  return c;
}

// Values run from base to base + 4 in a slanted pattern, so a shift by one column or row is
// visible. With base 10, pixel (1, 0) is 11.
GifIMAGE Image(int left, int top, int w, int h, int base) {
  GifIMAGE im;
  im.left = left;
  im.top = top;
  im.width = w;
  im.height = h;
  im.pixels.resize(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) im.pixels[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint8_t>(base + (x + 2 * y) % 5);
  return im;
}

// The screen's pixel at (x, y), top-down.
int At(const GifFILE& g, int x, int y) {
  // Rows are stored bottom-up with a stride of rowBytes. The result is an index into the frame's
  // colour table, not a colour.
  return g.frameBits[static_cast<std::size_t>(g.ScreenHeight() - 1 - y) * g.reader.rowBytes + x];
}

struct GifFixture : ::testing::Test {
  AnimTEMP temp;
  HeadlessBackend* clock = UseHeadlessClock();
  GifFILE gif;

  // Writes the same name on each call and opens it with the shared gif object, so a second call
  // replaces the animation before it.
  int Open(const Bytes& file, int transparent = 0, DWORD colour = 0) {
    return gif.Open(temp.Write("anim.gif", file).c_str(), transparent, colour);
  }
};

}  // namespace

TEST_F(GifFixture, SignatureAndVersion) {
  GifSPEC spec;
  spec.width = spec.height = 2;
  spec.globalColours = Colours(2);
  Bytes good = GifFile(spec);
  struct Case {
    const char* head;
    int result;
  } cases[] = {{"GIF89a", 0}, {"gif89a", 0}, {"GIF87A", 0}, {"GIF88a", kGifBadVersion}, {"GIX89a", kGifNotGif}};
  for (const Case& c : cases) {
    Bytes file = good;
    // Only the six signature bytes change. Letter case does not matter, an unknown version and a
    // wrong signature have separate codes, and the file opens although it holds no image.
    std::memcpy(file.data(), c.head, 6);
    EXPECT_EQ(Open(file), c.result) << c.head;
  }
  EXPECT_EQ(gif.Open((temp.dir + "/none.gif").c_str(), 0, 0), kGifOpenFailed);
}

TEST_F(GifFixture, ComposesImagesWithTransparencyAndDisposal) {
  GifSPEC spec;
  spec.width = 12;
  spec.height = 10;
  spec.background = 9;
  spec.globalColours = Colours(16);
  spec.application = spec.comment = true;
  GifIMAGE first = Image(1, 1, 6, 5, 0);
  GifIMAGE second = Image(4, 3, 5, 4, 10);
  second.pixels[0] = 4;  // transparent: the first image shows through at (4, 3)
  second.hasControl = true;
  second.transparentIndex = 4;
  GifIMAGE third = Image(8, 6, 3, 3, 6);
  third.hasControl = true;
  third.disposal = 2;  // before it, the second image's area goes to the background
  spec.images = {first, second, third};
  ASSERT_EQ(Open(GifFile(spec)), 0);
  RECT r;
  ASSERT_EQ(gif.Rewind(&r), 0);
  // Rewind reports the whole screen, not only the first image's area.
  EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}), (std::vector<LONG>{0, 0, 12, 10}));
  EXPECT_EQ(At(gif, 0, 0), 9);
  EXPECT_EQ(At(gif, 1, 1), first.pixels[0]);
  EXPECT_EQ(At(gif, 6, 5), first.pixels[4 * 6 + 5]);
  ASSERT_EQ(gif.NextImage(0, &r), 0);
  EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}), (std::vector<LONG>{4, 3, 9, 7}));
  // Screen (4, 3) lies at (3, 2) of the first image, whose corner is (1, 1): pixel 2 * 6 + 3, with
  // value (3 + 4) % 5 = 2.
  EXPECT_EQ(At(gif, 4, 3), first.pixels[2 * 6 + 3]);  // under the transparent pixel
  EXPECT_EQ(At(gif, 5, 3), second.pixels[1]);
  EXPECT_EQ(At(gif, 1, 1), first.pixels[0]);
  ASSERT_EQ(gif.NextImage(0, &r), 0);
  // The disposal's area and the third image's, joined.
  EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}), (std::vector<LONG>{4, 3, 11, 9}));
  EXPECT_EQ(At(gif, 5, 3), 9);
  EXPECT_EQ(At(gif, 1, 1), first.pixels[0]);
  EXPECT_EQ(At(gif, 8, 6), third.pixels[0]);
  EXPECT_EQ(gif.NextImage(0, &r), kGifEndOfData);
  EXPECT_TRUE(gif.end);
  ASSERT_EQ(gif.Rewind(nullptr), 0);
  EXPECT_FALSE(gif.end);
  // Rewinding starts from a fresh screen, so (5, 3) shows the first image again and nothing of the
  // later ones.
  EXPECT_EQ(At(gif, 5, 3), first.pixels[2 * 6 + 4]);
}

// The frame keeps one colour table for all its pixels: an image with its own
// table puts its colours into entries no other pixel shows, so the pixels
// before it keep theirs, and only its own rectangle changes. A pixel of the
// caller's colour is masked whichever table gave it.
TEST_F(GifFixture, LocalColourTableKeepsTheColoursOfEarlierPixels) {
  GifSPEC spec;
  spec.width = 6;
  spec.height = 4;
  // All 256 entries are defined, so there is no spare one for the local colours; they must go into
  // entries that no visible pixel uses.
  spec.globalColours = Colours(256);
  GifIMAGE first = Image(0, 0, 6, 4, 1);  // entries 1 to 5
  GifIMAGE second = Image(3, 1, 3, 3, 0);  // indices 0 to 4 of its own table
  second.localColours = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, {200, 100, 50}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  spec.images = {first, second};
  // Entry 3 of the local table, packed with red in the low byte.
  const DWORD caller = 10 | 11 << 8 | 12 << 16;
  ASSERT_EQ(Open(GifFile(spec), 1, caller), 0);
  ASSERT_EQ(gif.Rewind(nullptr), 0);
  RECT r{};
  ASSERT_EQ(gif.NextImage(0, &r), 0);
  EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}), (std::vector<LONG>{3, 1, 6, 4}));
  // The frame block starts with a 40-byte bitmap header, and the colour table follows it.
  const auto* colours = reinterpret_cast<const RGBQUAD*>(gif.frameBlock + 40);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) {
      const bool second_ = x >= 3 && y >= 1;
      const RGB want = second_ ? second.localColours[second.pixels[static_cast<std::size_t>(y - 1) * 3 + x - 3]]
                               : spec.globalColours[first.pixels[static_cast<std::size_t>(y) * 6 + x]];
      // Local colours may have moved to other entries, so the test compares colours and not
      // indices.
      const RGBQUAD& got = colours[At(gif, x, y)];
      EXPECT_EQ((std::vector<int>{got.rgbRed, got.rgbGreen, got.rgbBlue}), (std::vector<int>{want.r, want.g, want.b}))
          << x << "," << y;
      const bool masked = want.r == 10 && want.g == 11 && want.b == 12;
      // The mask has the same bottom-up layout and stride as the pixels.
      EXPECT_EQ(gif.maskBits[static_cast<std::size_t>(3 - y) * gif.reader.rowBytes + x], masked ? 1 : 0) << x << "," << y;
    }
}

// An image that runs past the screen's right and bottom edges shows only
// its part on the screen, in every way pixels are written: plainly, with a
// transparent index, with the caller's mask, interlaced, and through its own
// colour table; the screen's other pixels keep the first image.
TEST_F(GifFixture, AnImageOverTheScreensEdgesShowsItsPartOnTheScreen) {
  struct CASE {
    bool transparent, masked, interlaced, ownTable;
  } cases[] = {{false, false, false, false}, {true, false, false, false}, {false, true, false, false},
               {true, true, true, false},    {false, false, true, true},  {true, true, false, true}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.transparent << c.masked << c.interlaced << c.ownTable);
    GifSPEC spec;
    spec.width = 13;
    spec.height = 9;
    spec.globalColours = Colours(16);
    GifIMAGE first = Image(0, 0, 13, 9, 5);
    // The image covers columns 8 to 16 and rows 5 to 11, but only columns 8 to 12 and rows 5 to 8
    // are on the 13 x 9 screen.
    GifIMAGE over = Image(8, 5, 9, 7, 0);
    over.interlaced = c.interlaced;
    over.hasControl = true;
    over.transparentIndex = c.transparent ? 2 : -1;
    if (c.ownTable) {
      over.localColours = Colours(16);
      // Makes entry 1 differ from the global table, so that a pixel looked up in the wrong table
      // is noticed.
      over.localColours[1] = RGB{250, 1, 2};
    }
    spec.images = {first, over};
    // The caller's colour is entry 3. The first image uses only 5 to 9, so masked pixels can come
    // only from the second.
    const DWORD caller = spec.globalColours[3].r | spec.globalColours[3].g << 8 | spec.globalColours[3].b << 16;
    ASSERT_EQ(Open(GifFile(spec), c.masked ? 1 : 0, caller), 0);
    ASSERT_EQ(gif.Rewind(nullptr), 0);
    ASSERT_EQ(gif.NextImage(0, nullptr), 0);
    const auto* colours = reinterpret_cast<const RGBQUAD*>(gif.frameBlock + 40);
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 13; ++x) {
        int index = first.pixels[static_cast<std::size_t>(y) * 13 + x];
        RGB want = spec.globalColours[static_cast<std::size_t>(index)];
        if (x >= 8 && y >= 5) {
          // The source row is 9 pixels long even though 5 are shown, so the cut-off pixels still
          // count in the offset.
          const int v = over.pixels[static_cast<std::size_t>(y - 5) * 9 + (x - 8)];
          if (v != over.transparentIndex) want = c.ownTable ? over.localColours[static_cast<std::size_t>(v)] : spec.globalColours[static_cast<std::size_t>(v)];
        }
        const RGBQUAD& got = colours[At(gif, x, y)];
        ASSERT_EQ((std::vector<int>{got.rgbRed, got.rgbGreen, got.rgbBlue}), (std::vector<int>{want.r, want.g, want.b}))
            << x << "," << y;
        if (c.masked) {
          const bool hidden = want.r == spec.globalColours[3].r && want.g == spec.globalColours[3].g &&
                              want.b == spec.globalColours[3].b;
          ASSERT_EQ(gif.maskBits[static_cast<std::size_t>(8 - y) * gif.reader.rowBytes + x], hidden ? 1 : 0)
              << x << "," << y;
        }
      }
    gif.Close();
  }
}

TEST_F(GifFixture, InterlacedRowsLandInPlace) {
  GifSPEC spec;
  spec.width = 3;
  spec.height = 10;
  spec.globalColours = Colours(16);
  GifIMAGE im;
  im.width = 3;
  im.height = 10;
  // Each row holds its own number, so a misplaced row names itself. An interlaced GIF stores these
  // ten rows in the order 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
  for (int y = 0; y < 10; ++y) im.pixels.insert(im.pixels.end(), 3, static_cast<std::uint8_t>(y));
  im.interlaced = true;
  spec.images = {im};
  ASSERT_EQ(Open(GifFile(spec)), 0);
  ASSERT_EQ(gif.Rewind(nullptr), 0);
  for (int y = 0; y < 10; ++y) EXPECT_EQ(At(gif, 1, y), y) << y;
}

TEST_F(GifFixture, FrameTimeOutFollowsDelayAndSpeed) {
  // Delays are hundredths of a second and speed is a percentage: 7 at 200 is 70 * 100 / 200 = 35
  // ms. Delays of 0 to 2 are expected to wait 20 ms, also at speed 0.
  struct Case {
    int delay, speed, wait;
  } cases[] = {{0, 100, 20}, {1, 0, 20}, {2, 100, 20}, {7, 100, 70}, {7, 200, 35}, {7, 50, 140}};
  for (const Case& c : cases) {
    GifSPEC spec;
    spec.width = spec.height = 2;
    spec.globalColours = Colours(2);
    GifIMAGE im = Image(0, 0, 2, 2, 0);
    // The table has two colours, so the pixel values are reduced to 0 and 1.
    for (auto& p : im.pixels) p &= 1;
    im.hasControl = true;
    im.delay = c.delay;
    spec.images = {im};
    ASSERT_EQ(Open(GifFile(spec)), 0);
    gif.speed = c.speed;
    ASSERT_EQ(gif.Rewind(nullptr), 0);
    EXPECT_EQ(gif.FrameTimeOut(), -c.wait) << c.delay << " at " << c.speed;
    // Five milliseconds past the wait turns the result from time left into 5 ms late.
    clock->Advance(static_cast<std::uint32_t>(c.wait + 5));
    EXPECT_EQ(gif.FrameTimeOut(), 5);
  }
}

TEST_F(GifFixture, MaskMarksTheCallersColour) {
  GifSPEC spec;
  spec.width = 4;
  spec.height = 1;
  spec.globalColours = Colours(4);
  GifIMAGE im;
  im.width = 4;
  im.height = 1;
  im.pixels = {0, 1, 2, 1};
  spec.images = {im};
  const RGB c1 = spec.globalColours[1];
  DWORD colour = c1.r | c1.g << 8 | c1.b << 16;
  ASSERT_EQ(Open(GifFile(spec), 1, colour), 0);
  EXPECT_EQ(gif.maskIndex, 1);
  ASSERT_EQ(gif.Rewind(nullptr), 0);
  EXPECT_EQ((Bytes(gif.maskBits, gif.maskBits + 4)), (Bytes{0, 1, 0, 1}));
  ASSERT_EQ(Open(GifFile(spec), 1, 0x123456), 0);
  // No entry has this colour, and 255 stands for no match; the nearest entry is not taken.
  EXPECT_EQ(gif.maskIndex, 255);
}

// Our decode of every image against giflib's, over tables that fill to 4096
// codes, with and without clear codes, at every code size.
TEST_F(GifFixture, DecodesLikeGiflib) {
  // The fixed seed gives the same pixels on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  struct Case {
    int colours, width, height;
    bool clearEvery;
  } cases[] = {{256, 120, 90, false}, {256, 64, 64, true}, {2, 33, 17, false}, {16, 50, 40, false}, {128, 1, 300, false}};
  for (const Case& c : cases) {
    GifSPEC spec;
    spec.width = c.width;
    spec.height = c.height;
    spec.globalColours = Colours(c.colours);
    GifIMAGE im;
    im.width = c.width;
    im.height = c.height;
    im.clearEvery = c.clearEvery;
    // Every third pixel is random and the others hold a value for seven positions, which mixes
    // short and longer strings in the LZW table.
    for (int i = 0; i < c.width * c.height; ++i)
      im.pixels.push_back(static_cast<std::uint8_t>(i % 3 == 0 ? rng() % c.colours : (i / 7) % c.colours));
    spec.images = {im};
    std::string path = temp.Write("diff.gif", GifFile(spec));
    int err = 0;
    GifFileType* ref = DGifOpenFileName(path.c_str(), &err);
    ASSERT_NE(ref, nullptr);
    // DGifSlurp reads the whole file, which fills SavedImages.
    ASSERT_EQ(DGifSlurp(ref), GIF_OK);
    ASSERT_EQ(gif.Open(path.c_str(), 0, 0), 0);
    ASSERT_EQ(gif.Rewind(nullptr), 0);
    const SavedImage& img = ref->SavedImages[0];
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        ASSERT_EQ(At(gif, x, y), img.RasterBits[y * c.width + x]) << c.colours << " colours at " << x << "," << y;
    DGifCloseFile(ref, &err);
  }
}

TEST_F(GifFixture, DamagedDataAnswersItsCode) {
  GifSPEC spec;
  spec.width = spec.height = 4;
  spec.globalColours = Colours(4);
  spec.images = {Image(0, 0, 4, 4, 0)};
  for (auto& p : spec.images[0].pixels) p &= 3;
  Bytes good = GifFile(spec);
  // This is offset 35. The block length follows at 36 and the first packed codes at 37, which is
  // data + 2. Codes are packed from the lowest bit, three bits each at first: 0x3C gives 4, then
  // 7, and 0x34 gives 4, then 6.
  std::size_t data = 6 + 7 + 12 + 10;  // header, screen, colours, image descriptor: the code size byte
  // A code above the next free code right after the clear code.
  Bytes badCode = good;
  badCode[data + 2] = 0x3C;  // clear (4), then 7 at width 3
  // The first code after a clear equal to the next free code.
  Bytes freeFirst = good;
  freeFirst[data + 2] = 0x34;  // clear (4), then 6
  // Keeps only one byte of the packed codes.
  Bytes truncated(good.begin(), good.begin() + static_cast<long>(data + 3));
  struct Case {
    const char* name;
    Bytes file;
    int result;
  } cases[] = {{"code past the table", badCode, kGifBadCode},
               {"next free code first", freeFirst, kGifBadCode},
               {"truncated", truncated, kGifEndOfData}};
  for (const Case& c : cases) {
    // Opening does not reach the image data, so each damaged file opens and the error appears in
    // Rewind.
    ASSERT_EQ(Open(c.file), 0) << c.name;
    EXPECT_EQ(gif.Rewind(nullptr), c.result) << c.name;
  }
}

TEST_F(GifFixture, DrawsThroughTheMask) {
  GifSPEC spec;
  spec.width = 2;
  spec.height = 1;
  spec.globalColours = {{255, 0, 0}, {0, 0, 255}};
  GifIMAGE im;
  im.width = 2;
  im.height = 1;
  im.pixels = {0, 1};
  spec.images = {im};
  // The key has blue in its high byte, while the 32-bit pixels below have red there, so 0xFF0000
  // means blue here and red in px.
  ASSERT_EQ(Open(GifFile(spec), 1, 0xFF0000), 0);  // blue is the caller's transparent colour
  ASSERT_EQ(gif.Rewind(nullptr), 0);
  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO info{};
  // The negative height makes the bitmap top-down; with one row of two pixels, px[0] is the left
  // one.
  info.bmiHeader = BITMAPINFOHEADER{40, 2, -1, 1, 32, 0, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, bmp);
  auto* px = static_cast<std::uint32_t*>(bits);
  // A green background that neither image colour could produce.
  px[0] = px[1] = 0x00FF00;
  ASSERT_EQ(gif.Draw(dc, 0, 0, 2, 1, 0, 0, 2, 1, 1), 0);
  EXPECT_EQ(px[0] & 0xFFFFFF, 0xFF0000u);  // red shows
  EXPECT_EQ(px[1] & 0xFFFFFF, 0x00FF00u);  // the transparent pixel keeps the background
  // With the last argument 0 the mask is not applied, and the blue pixel is drawn too.
  ASSERT_EQ(gif.Draw(dc, 0, 0, 2, 1, 0, 0, 2, 1, 0), 0);
  EXPECT_EQ(px[1] & 0xFFFFFF, 0x0000FFu);
  // The bitmap must be out of the device context before it is deleted.
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
}
