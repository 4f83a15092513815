// The character operation over the fixture fonts: placement of an outline
// glyph, the one-glyph cache, layers and colours, the text-hook hand-off and
// the unifont fallback.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "FontTestFolder.h"
#include "GlyphTestDevice.h"
#include "render/FontMBCS.h"
#include "WestGlyphFixture.h"
#include "render/GlyphLookup.h"

using namespace fontfix;

namespace {

constexpr std::uint32_t kInk = 0x112233;
constexpr std::uint32_t kSecond = 0x445566;

class GlyphRasterTest : public WestGlyphTest {
 protected:
  static void Prepare(GlyphDC& dc, int size) {
    dc.ResetTextState(size, size);
    dc.SetTextColors(kInk, kSecond, kColourNone, kColourNone);
  }
};

// Square 'A' spans design 100..900 of 1024 and advances 600/256 em: at 64
// pixels, columns 6..54 of a cell 148 pixels wide and 63 high.
TEST_F(GlyphRasterTest, OutlineGlyphLandsInItsCellAtEveryAnchor) {
  const struct {
    int anchor;
    int refX, refY;
    RECT want;  // ink box
  } cases[] = {
      {0, 10, 10, {16, 16, 64, 64}},
      {1, 200, 10, {58, 16, 106, 64}},   // reference point on the top-right corner
      {2, 200, 80, {58, 23, 106, 71}},   // bottom right
      {3, 10, 80, {16, 23, 64, 71}},     // bottom left
  };
  for (const auto& c : cases) {
    GlyphDC dc(300, 100);
    Prepare(dc, 64);
    dc.SetTextAnchor(c.anchor, 0, 0, 0);
    dc.DrawChar(c.refX, c.refY, 'A');
    const RECT ink = dc.InkBox(kInk);
    EXPECT_NEAR(ink.left, c.want.left, 1) << "anchor " << c.anchor;
    EXPECT_NEAR(ink.top, c.want.top, 1) << "anchor " << c.anchor;
    EXPECT_NEAR(ink.right, c.want.right, 1) << "anchor " << c.anchor;
    EXPECT_NEAR(ink.bottom, c.want.bottom, 1) << "anchor " << c.anchor;
    ResetGlyphRaster();
  }
}

TEST_F(GlyphRasterTest, RingKeepsItsHoleAndMirroredTextStaysFilled) {
  for (std::uint8_t orientation : {std::uint8_t{0}, std::uint8_t{0x40}}) {
    GlyphDC dc(300, 100);
    Prepare(dc, 64);
    dc.SetTextStyle(orientation, 0, 0);
    dc.DrawChar(10, 10, 'O');
    const RECT ink = dc.InkBox(kInk);
    ASSERT_GE(ink.left, 0) << int(orientation);
    const int cx = (ink.left + ink.right) / 2, cy = (ink.top + ink.bottom) / 2;
    EXPECT_EQ(dc.At(cx, cy), GlyphDC::kPaper) << "hole, orientation " << int(orientation);
    EXPECT_EQ(dc.At(cx, ink.top + 4), kInk) << "ring, orientation " << int(orientation);
    ResetGlyphRaster();
  }
}

// A repeated glyph from the cache lands where a fresh one does, at every
// anchor (the corners of anchors 1 to 3 lie away from the glyph's origin) and
// with an anchor offset.
TEST_F(GlyphRasterTest, CachedAndUncachedDrawsGiveEqualPixels) {
  const struct {
    int anchor;
    std::int32_t dx, dy;
  } cases[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {2, 24, -16}, {1, -8, 40}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "anchor " << c.anchor << " offset " << c.dx << "," << c.dy);
    GlyphDC cached(300, 240), fresh(300, 240);
    Prepare(cached, 40);
    Prepare(fresh, 40);
    cached.SetTextAnchor(c.anchor, 0, c.dx, c.dy);
    fresh.SetTextAnchor(c.anchor, 0, c.dx, c.dy);
    cached.DrawChar(130, 90, 'O');
    cached.DrawChar(170, 137, 'O');
    EXPECT_EQ(cached.rasterized, 1) << "the second 'O' comes from the cache";

    fresh.DrawChar(130, 90, 'O');
    InvalidateGlyphCache();
    fresh.DrawChar(170, 137, 'O');
    EXPECT_EQ(fresh.rasterized, 2);
    const RECT ink = fresh.InkBox(kInk);
    EXPECT_TRUE(ink.left > 0 && ink.top > 0 && ink.right < 299 && ink.bottom < 239) << "both glyphs inside";
    EXPECT_EQ(cached.pixels, fresh.pixels);
    ResetGlyphRaster();
  }

  // Another user of the scratch arena between two draws drops the cache.
  GlyphDC cached(120, 120);
  Prepare(cached, 40);
  cached.DrawChar(5, 5, 'O');
  GradFillINFO other;
  other.bytesWanted = 256;
  ReleaseScratch(other.TakeScratch());
  cached.DrawChar(60, 47, 'O');
  EXPECT_EQ(cached.rasterized, 2);

  // Another size on the same device is not served from the cache.
  cached.Clear();
  cached.SetTextSize(20, 20);
  cached.DrawChar(5, 5, 'O');
  EXPECT_EQ(cached.rasterized, 1);
}

TEST_F(GlyphRasterTest, CacheIsPerDeviceAndClippedRowsAreRedrawn) {
  GlyphDC a(100, 100), b(100, 100);
  Prepare(a, 32);
  Prepare(b, 32);
  a.DrawChar(10, 10, 'A');
  b.DrawChar(10, 10, 'A');
  EXPECT_EQ(b.rasterized, 1) << "another device's glyph is not reused";
  EXPECT_EQ(a.pixels, b.pixels);

  // Drawn half above the top edge first, the band lacks the rows that a
  // later fully visible draw needs: it rasterizes again.
  GlyphDC c(100, 100), d(100, 100);
  Prepare(c, 32);
  Prepare(d, 32);
  c.DrawChar(10, -20, 'A');
  c.DrawChar(10, 10, 'A');
  EXPECT_EQ(c.rasterized, 2);
  d.DrawChar(10, -20, 'A');
  NoteScratchRequest();
  d.DrawChar(10, 10, 'A');
  EXPECT_EQ(c.pixels, d.pixels);
}

TEST_F(GlyphRasterTest, ExtremeSizesAndPositionsStayInside) {
  const struct {
    int size;
    std::int32_t x, y;
    std::uint32_t effect;
  } cases[] = {
      {1, 5, 5, 1},          {2, 5, 5, 0x02},          {3000, -1500, -1500, 1},
      {100000, -50000, 10, 1}, {40, 2000000000, 5, 1}, {40, -2000000000, -2000000000, 0x07},
      {60000, 0, 0, 0x2201},
  };
  for (const auto& c : cases) {
    GlyphDC dc(64, 64);
    Prepare(dc, c.size);
    dc.SetTextEffect(c.effect, 2, 3, 3, 3);
    dc.DrawChar(c.x, c.y, 'O');
    dc.DrawChar(c.x, c.y, 'A');
    EXPECT_EQ(dc.drawDepth, 0) << c.size;
    ResetGlyphRaster();
  }
}

// Damaged fonts: every coding, winding mark and size class on a record made
// for another, and bytes flipped inside the records, draw something or
// nothing but never reach outside their buffers.
TEST_F(GlyphRasterTest, DamagedRecordsAreReadWithinBounds) {
  WestFontFIXTURE fix;
  fix.recordSize = 4096;  // every read runs past the record
  const Bytes good = WestFontVct(fix);
  const std::size_t entryA = kWestDirOffset + 192 + 4 * ('A' - 32);
  std::vector<Bytes> variants;
  for (int top = 0; top < 256; top += 3) {
    Bytes f = good;
    f[entryA + 3] = static_cast<std::uint8_t>(top);
    variants.push_back(std::move(f));
  }
  std::uint32_t seed = 12345;
  const std::size_t records = good.size() - 400;  // the records sit at the end
  for (int v = 0; v < 40; ++v) {
    Bytes f = good;
    for (int k = 0; k < 12; ++k) {
      seed = seed * 1664525u + 1013904223u;
      f[records + (seed >> 8) % 400] ^= static_cast<std::uint8_t>(seed >> 24 | 1);
    }
    variants.push_back(std::move(f));
  }
  for (const Bytes& f : variants) {
    FontTestFolder::ResetAll();
    folder.Write("westfont.vct", f);
    ASSERT_EQ(LoadWestFontVct(), 1);
    GlyphDC dc(96, 96);
    for (int size : {9, 40, 700}) {
      Prepare(dc, size);
      for (std::uint32_t code : {std::uint32_t{'A'}, std::uint32_t{'O'}, std::uint32_t{0x1E00}}) {
        dc.DrawChar(4, 4, code);
        NoteScratchRequest();
      }
    }
    EXPECT_EQ(dc.drawDepth, 0);
  }
}

TEST_F(GlyphRasterTest, SpacesAndColourlessPlainTextDrawNothing) {
  GlyphDC dc(100, 100);
  Prepare(dc, 32);
  for (std::uint32_t code : {0x20u, 0x3000u}) {
    dc.DrawChar(10, 10, code);
    EXPECT_TRUE(dc.bands.empty()) << code;
    EXPECT_EQ(dc.drawDepth, 0) << code;
  }
  dc.SetTextColors(kColourNone, kSecond, kColourNone, kColourNone);
  dc.DrawChar(10, 10, 'A');
  EXPECT_TRUE(dc.bands.empty());
  dc.flags |= kDevFlagDrawNoneLayers;
  dc.DrawChar(10, 10, 'A');
  EXPECT_FALSE(dc.bands.empty()) << "a device that draws every layer still draws";
}

TEST_F(GlyphRasterTest, LayersDrawInByteOrderUntilAZeroByte) {
  const struct {
    std::uint32_t effect;
    std::vector<std::uint32_t> colours;
  } cases[] = {
      {0x01, {kInk}},
      {0x2201, {kInk, kSecond}},        // plain in slot 0, then an outline in slot 1
      {0x0122, {kSecond, kInk}},
      {0x22000001, {kInk}},             // the zero byte ends the list
      {0x4101, {kInk}},                 // slot 2 has no colour: skipped
  };
  for (const auto& c : cases) {
    GlyphDC dc(120, 120);
    Prepare(dc, 32);
    dc.SetTextEffect(c.effect, 1, 0, 0, 3);
    dc.DrawChar(20, 20, 'A');
    std::vector<std::uint32_t> got;
    for (const auto& b : dc.bands)
      if (got.empty() || got.back() != b.colour) got.push_back(b.colour);
    EXPECT_EQ(got, c.colours) << std::hex << c.effect;
    ResetGlyphRaster();
  }
}

TEST_F(GlyphRasterTest, ShadowLayerDrawsAtTheEffectOffset) {
  GlyphDC plain(120, 120), shadow(120, 120);
  Prepare(plain, 32);
  Prepare(shadow, 32);
  plain.DrawChar(20, 20, 'A');
  shadow.SetTextEffect(0x06, 1, 5, 3, 3);
  shadow.DrawChar(20, 20, 'A');
  const RECT a = plain.InkBox(kInk), b = shadow.InkBox(kInk);
  EXPECT_EQ(b.left - a.left, 5);
  EXPECT_EQ(b.top - a.top, 3);
  EXPECT_EQ(b.right - b.left, a.right - a.left);
}

TEST_F(GlyphRasterTest, OutlineLayerGrowsThePlainGlyphByThePen) {
  GlyphDC plain(120, 120), outlined(120, 120);
  Prepare(plain, 32);
  Prepare(outlined, 32);
  plain.DrawChar(20, 20, 'A');
  outlined.SetTextEffect(0x02, 2, 0, 0, 3);  // kind 2: the edge stroked with a (2w+1) pen
  outlined.DrawChar(20, 20, 'A');
  const RECT a = plain.InkBox(kInk), b = outlined.InkBox(kInk);
  EXPECT_NEAR(a.left - b.left, 2, 1);
  EXPECT_NEAR(b.right - a.right, 2, 1);
  const int cx = (a.left + a.right) / 2, cy = (a.top + a.bottom) / 2;
  EXPECT_EQ(outlined.At(cx, cy), GlyphDC::kPaper) << "the outline alone is not filled";
}

TEST_F(GlyphRasterTest, ExtrusionSweepsTheGlyphFromItsColourToTheNext) {
  GlyphDC plain(160, 160), deep(160, 160);
  Prepare(plain, 32);
  Prepare(deep, 32);
  plain.DrawChar(20, 20, 'A');
  deep.SetTextColors(0x000000, 0xF0F0F0, kColourNone, kColourNone);
  deep.SetTextEffect(0x07, 1, 24, 16, 3);
  deep.DrawChar(20, 20, 'A');
  const RECT a = plain.InkBox(kInk);
  RECT ink{1000, 1000, -1, -1};
  std::vector<std::uint32_t> shades;
  for (int y = 0; y < deep.height; ++y)
    for (int x = 0; x < deep.width; ++x) {
      const std::uint32_t c = deep.At(x, y);
      if (c == GlyphDC::kPaper) continue;
      ink.left = std::min<LONG>(ink.left, x);
      ink.top = std::min<LONG>(ink.top, y);
      ink.right = std::max<LONG>(ink.right, x);
      ink.bottom = std::max<LONG>(ink.bottom, y);
      if (std::find(shades.begin(), shades.end(), c) == shades.end()) shades.push_back(c);
    }
  EXPECT_NEAR(ink.left, a.left, 1);
  EXPECT_NEAR(ink.top, a.top, 1);
  // The farthest copy sits 10/11 of the offset away and sweeps one step
  // rounded up to whole pixels (3 across, 2 down), a pen round it.
  EXPECT_GE(ink.right, a.right + 24);
  EXPECT_LE(ink.right, a.right + 24 + 3);
  EXPECT_GE(ink.bottom, a.bottom + 16);
  EXPECT_LE(ink.bottom, a.bottom + 16 + 3);
  EXPECT_GT(shades.size(), 2u) << "steps between the near and the far colour";
  // The near copy is drawn last, in the layer's own colour.
  EXPECT_EQ(deep.At((a.left + a.right) / 2, (a.top + a.bottom) / 2), 0x000000u);
  EXPECT_EQ(TheGlyphCache().code, 0xFFFFFFFFu) << "an extrusion is never cached";
}

TEST_F(GlyphRasterTest, PointFiltersBendTheOutlineInLogicalUnits) {
  GlyphDC plain(200, 120), bent(200, 120);
  for (GlyphDC* dc : {&plain, &bent}) {
    dc->mappingActive = 1;
    dc->windowExtX = dc->windowExtY = 2;  // two logical units a pixel
    dc->viewportExtX = dc->viewportExtY = 1;
    Prepare(*dc, 32);
  }
  plain.DrawChar(20, 20, 'A');
  ASSERT_EQ(bent.PushPointFilter([](POINT* p, std::int32_t n, void*) {
    for (std::int32_t i = 0; i < n; ++i) p[i].x += 80;
  }, nullptr), 1);
  bent.DrawChar(20, 20, 'A');
  bent.DrawChar(20, 20, 'A');  // never from the cache while filtered
  EXPECT_EQ(bent.rasterized, 2);
  bent.PopPointFilter();
  const RECT a = plain.InkBox(kInk), b = bent.InkBox(kInk);
  ASSERT_GE(a.left, 0);
  EXPECT_NEAR(b.left - a.left, 40, 1);
  EXPECT_NEAR(b.right - a.right, 40, 1);
  EXPECT_NEAR(b.top, a.top, 1);
  EXPECT_NEAR(b.bottom, a.bottom, 1);
}

class RecordingHOOK : public DcTextHOOKER {
 public:
  struct CALL {
    std::int32_t x, y;
    std::uint32_t code, flags;
  };
  int answer = 0;
  std::vector<CALL> calls;
  int flushes = 0;
  int DrawChar(std::int32_t x, std::int32_t y, const void*, std::uint32_t code, std::uint32_t flags) override {
    calls.push_back({x, y, code, flags});
    return code == 0 ? 0 : answer;
  }
  void BeginBatch() override {}
  void Flush() override { ++flushes; }
  void EndBatch() override {}
};

TEST_F(GlyphRasterTest, TextHookHandOff) {
  const struct {
    const char* name;
    int answer;
    std::int32_t x;
    std::uint32_t wantCode;
    bool wantDrawn;
    int wantFlushes;
  } cases[] = {
      {"hook draws", 1, 20, 'A', false, 0},
      {"hook declines", 0, 20, 'A', true, 1},
      {"box outside the clip", 1, 500, 0, false, 0},
  };
  for (const auto& c : cases) {
    GlyphDC dc(120, 120);
    Prepare(dc, 32);
    RecordingHOOK hook;
    hook.answer = c.answer;
    dc.textHook = &hook;
    const std::uint8_t flagsBefore = dc.text.flags;
    dc.DrawChar(c.x, 20, 'A');
    ASSERT_EQ(hook.calls.size(), 1u) << c.name;
    EXPECT_EQ(hook.calls[0].code, c.wantCode) << c.name;
    EXPECT_EQ(hook.calls[0].flags, flagsBefore) << c.name << ": the flags before the box is recomputed";
    EXPECT_EQ(hook.calls[0].x, c.x) << c.name;
    EXPECT_EQ(!dc.bands.empty(), c.wantDrawn) << c.name;
    EXPECT_EQ(hook.flushes, c.wantFlushes) << c.name;
    EXPECT_EQ(dc.drawDepth, 0) << c.name;
    ResetGlyphRaster();
  }
}

TEST_F(GlyphRasterTest, MissingGlyphsFallBackToUnifontOrStayBlank) {
  folder.Write("westfont.dot", WestFontDot());
  // A unifont.16 whose glyph for U+4E00 has every pixel set.
  const DWORD fc = CharToFontCode(0x4E00);
  const int index = static_cast<int>((fc >> 8) - 128) * 223 + static_cast<int>(fc & 0xFF) - 128 -
                    ((fc >> 8) >= 0x88 ? 669 : 0);
  ASSERT_GE(index, 0);
  Bytes unifont(static_cast<std::size_t>(index + 1) * 32, 0);
  std::fill(unifont.begin() + index * 32, unifont.end(), 0xFF);
  folder.Write("unifont.16", unifont);
  ASSERT_EQ(LoadSystemFonts(), 1) << LoaderMessage();
  const DWORD full = 0x4E00;

  GlyphDC dc(100, 100);
  Prepare(dc, 16);
  dc.DrawChar(10, 10, full);
  EXPECT_EQ(dc.fromBitmap, 1);
  const RECT ink = dc.InkBox(kInk);
  EXPECT_EQ(ink.left, 10);
  EXPECT_EQ(ink.top, 10);
  EXPECT_EQ(ink.right, 25);
  EXPECT_EQ(ink.bottom, 25);

  // A three-byte FontMBCS code without an outline has no bitmap either: it
  // shows the missing-glyph box in its cell, ink round a blank middle. A
  // code below U+0100 without an outline draws nothing.
  DWORD threeByte = 0;
  for (DWORD c = 0x100; c < 0xFFFF && threeByte == 0; ++c)
    if (CharToFontCode(c) > 0xFFFF && !(c >= 0x2000 && c <= 0x2FFF) && c < 0x3000) threeByte = c;
  ASSERT_NE(threeByte, 0u);
  for (int size : {16, 9, 32}) {
    SCOPED_TRACE(size);
    dc.Clear();
    Prepare(dc, size);
    dc.DrawChar(10, 10, threeByte);
    const RECT box = dc.InkBox(kInk);
    EXPECT_GE(box.left, 10);
    EXPECT_GE(box.top, 10);
    EXPECT_LE(box.right, 10 + size - 1);
    EXPECT_LE(box.bottom, 10 + size - 1);
    EXPECT_GE(box.right - box.left + 1, size / 2);
    EXPECT_GE(box.bottom - box.top + 1, size / 2);
    for (int x = box.left; x <= box.right; ++x) {
      EXPECT_EQ(dc.At(x, box.top), kInk);
      EXPECT_EQ(dc.At(x, box.bottom), kInk);
    }
    EXPECT_NE(dc.At((box.left + box.right) / 2, (box.top + box.bottom) / 2), kInk);
  }
  dc.Clear();
  dc.DrawChar(40, 10, 'B');
  EXPECT_TRUE(dc.bands.empty());
}

// The variant selector in the high nibble of the text state's variant byte
// picks the regional table: with selector 0x20 U+6C49 draws as U+6F22. Only
// U+6F22 has a glyph in the square bitmap font, a full square; U+6C49, which
// no font has, shows the missing-glyph box, hollow: the middle of the ink
// shows which glyph drew.
TEST_F(GlyphRasterTest, IdeographVariantsApply) {
  folder.Write("westfont.dot", WestFontDot());
  auto indexOf = [](DWORD ch) {
    const DWORD fc = CharToFontCode(ch);
    return static_cast<int>((fc >> 8) - 128) * 223 + static_cast<int>(fc & 0xFF) - 128 - ((fc >> 8) >= 0x88 ? 669 : 0);
  };
  const int inked = indexOf(0x6F22);
  ASSERT_GE(inked, 0);
  Bytes unifont(static_cast<std::size_t>(std::max(inked, indexOf(0x6C49)) + 1) * 32, 0);
  std::fill(unifont.begin() + inked * 32, unifont.begin() + inked * 32 + 32, 0xFF);
  folder.Write("unifont.16", unifont);
  Bytes table(static_cast<std::size_t>(0x9FA6 - 0x4E00) * 2, 0);
  table[(0x6C49 - 0x4E00) * 2] = 0x22;
  table[(0x6C49 - 0x4E00) * 2 + 1] = 0x6F;
  folder.Write("tradchi.trs", table);
  ASSERT_EQ(LoadSystemFonts(), 1) << LoaderMessage();
  const struct {
    std::uint8_t variant;
    bool ink;
  } cases[] = {{0x00, false}, {0x20, true}, {0x23, true}, {0x10, false}};
  for (const auto& c : cases) {
    GlyphDC dc(100, 100);
    Prepare(dc, 16);
    dc.SetTextStyle(0, 0, c.variant);
    dc.DrawChar(10, 10, 0x6C49);
    EXPECT_EQ(dc.At(18, 18) == kInk, c.ink) << "variant " << int(c.variant);
    ResetGlyphRaster();
  }
}

TEST_F(GlyphRasterTest, RenderGlyphBitmapFillsACallersBitmap) {
  GlyphSPEC spec;
  spec.width = spec.height = 32;
  std::vector<BYTE> buffer(8 + 32 * 8, 0);
  MonoBITMAP bm;
  bm.bits = buffer.data() + 8;
  POINT origin{0, 0};
  const int rows = RenderGlyphBitmap(&bm, &origin, static_cast<int>(buffer.size()), 'A', &spec);
  ASSERT_GT(rows, 20);
  EXPECT_NEAR(origin.x, 3, 1);
  EXPECT_NEAR(origin.y, 3, 1);
  const int mid = rows / 2;
  EXPECT_TRUE(bm.bits[mid * bm.Stride() + (bm.width / 2) / 8] & (0x80 >> ((bm.width / 2) & 7)));

  // Clipped to what the buffer holds.
  std::vector<BYTE> small(8 + 4 * 4, 0);
  bm.bits = small.data() + 8;
  EXPECT_EQ(RenderGlyphBitmap(&bm, &origin, static_cast<int>(small.size()), 'A', &spec), 4);
  // No outline: nothing.
  EXPECT_EQ(RenderGlyphBitmap(&bm, &origin, static_cast<int>(small.size()), 'B', &spec), 0);
  EXPECT_EQ(bm.width, 0);
}

TEST(GlyphLayerTest, EffectLayersFromTheTable) {
  DeviceCONTEXT dc;
  dc.effectGeometry[0] = 2;  // w1
  dc.effectGeometry[1] = 3;  // h1
  dc.effectGeometry[2] = 0x500;
  dc.effectGeometry[3] = -0x300;
  dc.effectGeometry[4] = 5;  // w2
  dc.effectGeometry[5] = 6;  // h2
  const struct {
    int kind, slot, index;
    std::vector<GlyphLAYER> want;
  } cases[] = {
      {1, 0, 0, {{kLayerFill, 0, 0, 0, 0}}},
      {1, 0, 1, {{kLayerFill | kLayerPen, 0, 0, 1, 1}}},  // a later plain layer gets a thin pen
      {5, 0, 0, {{0x07, 0x500, -0x300, 5, 7}}},
      {5, 1, 0, {{0x07, 0x500, -0x300, 1, 1}}},
      {11, 0, 0, {{0x03, 0x500, -0x300, 5, 7}, {0x25, 0x500, -0x300, 0, 0}}},
      {13, 0, 0, {{0x02, 0, 0, 12, 15}}},
      {17, 0, 0, {{0x02, 0, 0, 12, 15}, {0x36, 0, 0, 8, 9}}},
  };
  for (const auto& c : cases) {
    GlyphLAYER layers[5];
    ASSERT_EQ(SetupEffectLayers(&dc, layers, c.kind, c.slot, c.index), static_cast<int>(c.want.size())) << c.kind;
    for (std::size_t i = 0; i < c.want.size(); ++i) {
      EXPECT_EQ(layers[i].flags, c.want[i].flags) << c.kind << " layer " << i;
      EXPECT_EQ(layers[i].offsetX, c.want[i].offsetX) << c.kind << " layer " << i;
      EXPECT_EQ(layers[i].offsetY, c.want[i].offsetY) << c.kind << " layer " << i;
      EXPECT_EQ(layers[i].penWidth, c.want[i].penWidth) << c.kind << " layer " << i;
      EXPECT_EQ(layers[i].penHeight, c.want[i].penHeight) << c.kind << " layer " << i;
    }
    EXPECT_EQ(layers[c.want.size()].flags, -1);
  }
  const int flags[18] = {0, 0, 1, 1, 1, 3, 2, 3, 3, 3, 3, 3, 3, 4, 5, 4, 5, 5};
  for (int k = 0; k < 18; ++k) EXPECT_EQ(GetTextEffectFlags(k), flags[k]) << k;
}

// A small device showing a window of what a large one shows whole: the glyph
// is converted only over the columns and rows that reach the small device's
// clip, and every pixel there equals the large device's. At ordinary sizes
// the column margin is turned down to nothing so that they are cut too.
TEST_F(GlyphRasterTest, WindowOfASmallDeviceEqualsTheWholeGlyph) {
  const struct {
    int size;
    std::uint32_t code;
    std::uint32_t effect;
    std::int32_t margin;
  } cases[] = {{60, 'O', 1, 0},         {150, 'O', 1, 0},   {150, 'A', 1, 0},
               {90, 'O', 0x02, 0},      {120, 'O', 0x2206, 0}, {70, 'A', 0x07, 0},
               {230, 'O', 1, 0},        {600, 'O', 1, kGlyphColumnMargin}, {600, 'A', 0x2206, kGlyphColumnMargin}};
  for (const auto& c : cases) {
    SetGlyphColumnMargin(c.margin);
    GlyphDC whole(1000, 900);
    Prepare(whole, c.size);
    whole.SetTextEffect(c.effect, 2, 3, 5, -4);
    whole.DrawChar(240, 250, c.code);
    const RECT ink = whole.InkBox(kInk);
    ASSERT_NE(ink.left, -1) << c.size << " " << c.code;
    // Windows across the ink's edges and middle.
    const LONG mx = (ink.left + ink.right) / 2, my = (ink.top + ink.bottom) / 2;
    const POINT windows[] = {{ink.left - 20, ink.top - 15}, {mx - 26, my - 20}, {ink.right - 30, my - 7},
                             {mx - 3, ink.bottom - 30},     {ink.left + 9, ink.bottom - 11}};
    for (POINT w : windows) {
      w.x = std::clamp<LONG>(w.x, 0, whole.width - 53);
      w.y = std::clamp<LONG>(w.y, 0, whole.height - 41);
      SCOPED_TRACE(::testing::Message() << "size " << c.size << " code " << c.code << " effect " << c.effect
                                        << " window " << w.x << "," << w.y);
      ResetGlyphRaster();
      GlyphDC part(53, 41);
      Prepare(part, c.size);
      part.SetTextEffect(c.effect, 2, 3, 5, -4);
      part.DrawChar(240 - w.x, 250 - w.y, c.code);
      int differ = 0;
      for (int y = 0; y < part.height; ++y)
        for (int x = 0; x < part.width; ++x) differ += part.At(x, y) != whole.At(w.x + x, w.y + y);
      EXPECT_EQ(differ, 0);
      EXPECT_FALSE(part.bands.empty());
      for (const auto& b : part.bands) EXPECT_LE(b.width, part.width + 2 * c.margin + 24) << "only columns near the clip, whole bytes, the layer offset";
    }
    ResetGlyphRaster();
  }
  SetGlyphColumnMargin(kGlyphColumnMargin);
}

// A character a million pixels high draws the part of it on the device: the
// middle of the square 'A' covers a small device wholly.
TEST_F(GlyphRasterTest, MillionPixelCharacterDrawsItsVisiblePart) {
  GlyphDC small(200, 200);
  Prepare(small, 64);
  small.DrawChar(20, 20, 'A');
  const RECT ink = small.InkBox(kInk);
  ASSERT_NE(ink.left, -1);
  // The square's middle against the reference point, scaled to the size.
  const std::int64_t size = 1000000;
  const std::int64_t mx = ((ink.left + ink.right) / 2 - 20) * size / 64;
  const std::int64_t my = ((ink.top + ink.bottom) / 2 - 20) * size / 64;
  for (std::uint32_t effect : {1u, 0x2206u}) {
    GlyphDC dc(64, 48);
    Prepare(dc, static_cast<int>(size));
    dc.SetTextEffect(effect, 2, 3, 5, -4);
    dc.DrawChar(static_cast<std::int32_t>(32 - mx), static_cast<std::int32_t>(24 - my), 'A');
    EXPECT_EQ(dc.At(0, 0), kInk) << effect;
    EXPECT_EQ(dc.At(63, 47), kInk) << effect;
    EXPECT_EQ(dc.drawDepth, 0);
    ResetGlyphRaster();
  }
}

}  // namespace
