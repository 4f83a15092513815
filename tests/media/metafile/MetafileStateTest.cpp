// The metafile players over the GDI's mapping state: pictures whose records
// scale, turn and clip, played into a white bitmap; and the fuzz seeds
// played the way the fuzz target plays them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "media/metafile/EmfFile.h"
#include "media/metafile/WmfFile.h"
#include "platform/gdi/Gdi.h"
#include "tests/media/metafile/MetaFixture.h"
#include "tests/media/metafile/MetaWriters.h"

namespace metafile_state_test {

using qztest::EmfWriter;
using qztest::kBlue;
using qztest::kRed;
using qztest::kWhite;
using qztest::MetaBytes;
using qztest::WmfWriter;
using MetafileState = qztest::MetafileFixture;

MetaBytes ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return MetaBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(MetafileState, FuzzSeedsPlayAsTheFuzzTargetPlaysThem) {
  const std::filesystem::path seeds = std::filesystem::path(QZ_SOURCE_DIR) / "fuzz/media/seeds/fuzz_metafile";
  int played = 0;
  for (const auto& entry : std::filesystem::directory_iterator(seeds)) {
    SCOPED_TRACE(entry.path().filename().string());
    const MetaBytes bytes = ReadAll(entry.path());
    for (bool enhanced : {false, true}) {
      Canvas(64, 48);
      const RECT target{3, 2, 61, 45};
      if (enhanced ? PlayFile<CEmfFile>(bytes, target) : PlayFile<CWmfFile>(bytes, target)) ++played;
      if (entry.path().filename() == "wide-pen-polypolygon16.emf" && enhanced) {
        // A pen of 32767 pixels along a thousand points covers the whole bitmap.
        for (int y = 0; y < 48; ++y)
          for (int x = 0; x < 64; ++x) ASSERT_EQ(At(x, y), kRed) << x << ", " << y;
        ASSERT_TRUE(PlayFile<CEmfFile>(bytes, target, TRUE));
        EXPECT_EQ(At(0, 0), 0u);
        EXPECT_EQ(At(63, 47), 0u);
      }
    }
  }
  EXPECT_GT(played, 0);
}


// The device context's own mapping, set by the caller or by records, scales
// what the records draw: pen widths, corner sizes, blits, fonts.
TEST_F(MetafileState, WindowsMetafileUnderAScaledViewport) {
  // One logical unit a pixel for the player; the viewport scaled 3 times by a record.
  auto picture = [](bool scaled) {
    WmfWriter w;
    w.WindowOrg(0, 0).WindowExt(60, 40);
    if (scaled) w.Record(0x0412, {1, 3, 1, 3});  // SCALEVIEWPORTEXT x 3/1, y 3/1
    w.Pen(PS_SOLID, 2, kRed).Select(0).SolidBrush(0x00FF00).Select(1);
    w.Record(0x0325, {2, 5, 4, 25, 4});         // POLYLINE (5, 4) - (25, 4)
    w.Record(0x061C, {6, 8, 30, 40, 10, 30});   // ROUNDRECT (30, 10) - (40, 30), corners 8 x 6
    w.Record(0x061D, {0x0021, 0x00F0, 5, 10, 20, 2});  // PATBLT (2, 20) 10 x 5, PATCOPY
    return w.Bytes();
  };
  Canvas(200, 140);
  ASSERT_TRUE(PlayFile<CWmfFile>(picture(true), RECT{0, 0, 60, 40}));
  // The 2-unit pen is 6 pixels thick about y = 12 (rows 10 to 15), from x = 15 to 75.
  for (int y = 8; y <= 17; ++y) EXPECT_EQ(At(45, y), (y >= 10 && y < 16) ? kRed : kWhite) << y;
  // The rectangle spans (90, 30) - (120, 90) with corners of 24 x 18 pixels:
  // the corner pixel inside the box but outside the rounding stays white.
  EXPECT_EQ(At(105, 60), 0x00FF00u);
  EXPECT_EQ(At(92, 32), kWhite);
  EXPECT_EQ(At(90, 60), kRed);
  EXPECT_EQ(At(95, 60), kRed);  // the pen is 6 pixels wide inside the frame
  // The pattern blit covers 30 x 15 pixels from (6, 60).
  EXPECT_EQ(At(6, 60), 0x00FF00u);
  EXPECT_EQ(At(35, 74), 0x00FF00u);
  EXPECT_EQ(At(36, 74), kWhite);
  EXPECT_EQ(At(35, 75), kWhite);
}

MetaBytes TextPicture(int charExtra, bool scaled) {
  WmfWriter w;
  w.WindowOrg(0, 0).WindowExt(200, 60);
  if (scaled) w.Record(0x0412, {1, 2, 1, 2});
  MetaBytes font;
  for (int v : {-14, 0, 0, 0, 400}) qztest::Put16(font, static_cast<unsigned>(v) & 0xFFFF);
  for (int i = 0; i < 8; ++i) font.push_back(0);
  const char face[32] = "Arial";
  font.insert(font.end(), face, face + 32);
  w.Raw(0x02FB, font).Select(0);
  w.Record(0x0108, {charExtra});  // SETTEXTCHAREXTRA
  w.Record(0x0102, {TRANSPARENT});
  MetaBytes text;
  qztest::Put16(text, 4);
  for (char c : {'I', 'I', 'I', 'I'}) text.push_back(static_cast<std::uint8_t>(c));
  qztest::Put16(text, 5);  // y
  qztest::Put16(text, 4);  // x
  w.Raw(0x0521, text);
  return w.Bytes();
}

TEST_F(MetafileState, TextSpacingAndSizeFollowTheRecordsAndTheMapping) {
  auto ink = [&](int extra, bool scaled) {
    Canvas(400, 120);
    EXPECT_TRUE(PlayFile<CWmfFile>(TextPicture(extra, scaled), RECT{0, 0, 200, 60}));
    RECT r{400, 120, 0, 0};
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 400; ++x)
        if (At(x, y) != kWhite) r = RECT{std::min<LONG>(r.left, x), std::min<LONG>(r.top, y),
                                         std::max<LONG>(r.right, x + 1), std::max<LONG>(r.bottom, y + 1)};
    return r;
  };
  const RECT plain = ink(0, false), spaced = ink(10, false), large = ink(0, true), largeSpaced = ink(10, true);
  ASSERT_GT(plain.right, plain.left);
  // Three gaps of 10 units between four characters.
  EXPECT_EQ((spaced.right - spaced.left) - (plain.right - plain.left), 30);
  EXPECT_EQ((largeSpaced.right - largeSpaced.left) - (large.right - large.left), 60);
  // Twice the height under the doubled viewport.
  EXPECT_NEAR(large.bottom - large.top, 2 * (plain.bottom - plain.top), 2);
}

TEST_F(MetafileState, EnhancedWorldTransformScalesPenAndRegion) {
  Canvas(200, 200);
  SetGraphicsMode(dc, GM_ADVANCED);
  EmfWriter w(0, 0, 100, 100);
  // SETWORLDTRANSFORM: twice the size, moved by (5, 7).
  w.WorldTransform({2.0f, 0.0f, 0.0f, 2.0f, 5.0f, 7.0f});
  w.Pen(1, PS_SOLID, 3, kRed).Select(1);
  w.Record(27, {10, 10}).Record(54, {40, 10});  // MOVETOEX, LINETO
  // FILLRGN of the stock black brush over the region (10, 10) - (40, 40).
  MetaBytes rgn;
  for (std::int32_t v : {10, 10, 40, 40}) qztest::Put32(rgn, static_cast<std::uint32_t>(v));  // bounds
  qztest::Put32(rgn, 48);                                  // region data size
  qztest::Put32(rgn, 0x80000000u | BLACK_BRUSH);           // brush
  for (std::int32_t v : {32, 1, 1, 16, 10, 10, 40, 40, 10, 10, 40, 40}) qztest::Put32(rgn, static_cast<std::uint32_t>(v));
  w.Raw(71, rgn);
  ASSERT_TRUE(PlayFile<CEmfFile>(w.Bytes(), RECT{0, 0, 100, 100}));
  // The player leaves the world transform and the clip region as the records
  // set them; pixels are read without either.
  ModifyWorldTransform(dc, nullptr, MWT_IDENTITY);
  SelectClipRgn(dc, nullptr);
  // The line lands on y = 27 (rows 25 to 30) from x = 25 to 85, 6 pixels thick.
  for (int y = 22; y <= 33; ++y) EXPECT_EQ(At(50, y), (y >= 25 && y < 31) ? kRed : kWhite) << y;
  // The region is filled through the transform, at (25, 27) - (85, 87); the
  // player also selects the record's region as the clip region as it stands,
  // (10, 10) - (40, 40) in pixels, so (25, 27) - (40, 40) shows.
  EXPECT_EQ(At(25, 27), 0u);
  EXPECT_EQ(At(39, 39), 0u);
  EXPECT_EQ(At(24, 35), kWhite);
  EXPECT_EQ(At(30, 24), kWhite);
  EXPECT_EQ(At(40, 35), kWhite);
}

TEST_F(MetafileState, MetaRegionKeepsLimitingAfterTheClipIsReplaced) {
  Canvas(100, 100);
  SetViewportOrgEx(dc, 4, 6, nullptr);
  EmfWriter w(0, 0, 100, 100);
  w.Record(30, {10, 10, 50, 50});  // INTERSECTCLIPRECT
  w.Record(28, {});                // SETMETARGN
  // EXTSELECTCLIPRGN, RGN_COPY, of a region of the whole picture.
  MetaBytes sel;
  qztest::Put32(sel, 48);
  qztest::Put32(sel, RGN_COPY);
  for (std::int32_t v : {32, 1, 1, 16, 0, 0, 100, 100, 0, 0, 100, 100}) qztest::Put32(sel, static_cast<std::uint32_t>(v));
  w.Raw(75, sel);
  w.SolidBrush(1, kRed).Select(1).Select(0x80000000u | NULL_PEN).Rect(0, 0, 100, 100);
  ASSERT_TRUE(PlayFile<CEmfFile>(w.Bytes(), RECT{0, 0, 100, 100}));
  EXPECT_EQ(At(20, 20), kRed);
  EXPECT_EQ(At(5, 20), kWhite);
  EXPECT_EQ(At(20, 60), kWhite);
  // The player puts the context back as it found it, meta region and all.
  SelectClipRgn(dc, nullptr);
}

TEST_F(MetafileState, PlayingLeavesTheCallersContextAsItWas) {
  Canvas(100, 100);
  SetGraphicsMode(dc, GM_ADVANCED);
  const int callerLevel = SaveDC(dc);
  EmfWriter w(0, 0, 100, 100);
  // Inside the picture's own save: a clip that the restore takes away again.
  w.Record(33, {}).Record(30, {0, 0, 10, 10}).Record(34, {-1});
  w.SolidBrush(1, kRed).Select(1).Select(0x80000000u | NULL_PEN).Rect(0, 0, 101, 101);
  // Then state that must not outlive the picture: a clip, a meta region, a
  // raster operation, spacing, a transform, and restores reaching below the
  // picture's own saves.
  w.Record(30, {20, 20, 30, 30}).Record(28, {}).Record(30, {20, 20, 25, 25});
  w.Record(20, {R2_NOT}).Record(19, {WINDING});
  w.WorldTransform({0.5f, 0.0f, 0.0f, 0.5f, 3.0f, 4.0f});
  w.Record(34, {-3}).Record(34, {1}).Record(34, {callerLevel});
  ASSERT_TRUE(PlayFile<CEmfFile>(w.Bytes(), RECT{0, 0, 100, 100}));
  // The picture's restore of its own save lifted its clip: the rectangle covers everything.
  EXPECT_EQ(At(50, 50), kRed);
  EXPECT_EQ(At(99, 99), kRed);
  HRGN rgn = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetClipRgn(dc, rgn), 0);
  DeleteObject(rgn);
  EXPECT_EQ(GetROP2(dc), R2_COPYPEN);
  EXPECT_EQ(GetPolyFillMode(dc), ALTERNATE);
  XFORM now{};
  GetWorldTransform(dc, &now);
  EXPECT_EQ(now.eM11, 1.0f);
  EXPECT_EQ(now.eDx, 0.0f);
  // Nothing limits the caller's drawing afterwards, and its own saved level is still there.
  const RECT all{0, 0, 100, 100};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(At(5, 5), 0u);
  EXPECT_EQ(At(95, 95), 0u);
  EXPECT_TRUE(RestoreDC(dc, callerLevel));
}

TEST_F(MetafileState, WindowsMetafileSavesAndRestoresWithinItself) {
  Canvas(100, 100);
  WmfWriter w;
  w.WindowOrg(0, 0).WindowExt(100, 100);
  w.Record(0x001E, {}).Record(0x0416, {10, 10, 0, 0}).Record(0x0127, {-1});  // SAVEDC, clip, RESTOREDC
  w.Record(0x0416, {60, 60, 40, 40}).Record(0x0127, {-1});  // a clip left behind, a restore too many
  w.SolidBrush(kRed).Select(0).Rect(0, 0, 100, 100);
  ASSERT_TRUE(PlayFile<CWmfFile>(w.Bytes(), RECT{0, 0, 100, 100}));
  EXPECT_EQ(At(50, 50), kRed);
  EXPECT_EQ(At(20, 20), kWhite);  // the clip left behind held while playing ...
  HRGN rgn = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetClipRgn(dc, rgn), 0);  // ... and is gone afterwards
  DeleteObject(rgn);
}

TEST_F(MetafileState, EnhancedStretchBlitUnderATurnedWorld) {
  Canvas(200, 200);
  SetGraphicsMode(dc, GM_ADVANCED);
  EmfWriter w(0, 0, 100, 100);
  w.WorldTransform({0.0f, 1.0f, -1.0f, 0.0f, 150.0f, 10.0f});  // logical x runs down the page
  // STRETCHBLT of a 2 x 2 picture, red left and blue right, onto (10, 10) 20 x 10.
  MetaBytes blit;
  const std::int32_t one = 0x3F800000;  // 1.0f
  for (std::int32_t v : {0, 0, 100, 100, 10, 10, 20, 10, 0xCC0020, 0, 0, one, 0, 0, one, 0, 0, 0xFFFFFF, 0, 108, 40,
                         148, 16, 2, 2})
    qztest::Put32(blit, static_cast<std::uint32_t>(v));
  for (std::uint32_t v : {40u, 2u, 2u}) qztest::Put32(blit, v);
  qztest::Put16(blit, 1);
  qztest::Put16(blit, 24);
  for (int i = 0; i < 6; ++i) qztest::Put32(blit, 0);
  for (int row = 0; row < 2; ++row)
    for (std::uint8_t b : {0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00}) blit.push_back(b);  // red, blue, padding
  w.Raw(77, blit);
  ASSERT_TRUE(PlayFile<CEmfFile>(w.Bytes(), RECT{0, 0, 100, 100}));
  ModifyWorldTransform(dc, nullptr, MWT_IDENTITY);
  // (10, 10) - (30, 20) turns into (130, 20) - (140, 40), red above blue.
  EXPECT_EQ(At(131, 21), kRed);
  EXPECT_EQ(At(138, 29), kRed);
  EXPECT_EQ(At(131, 30), kBlue);
  EXPECT_EQ(At(138, 39), kBlue);
  EXPECT_EQ(At(129, 30), kWhite);
  EXPECT_EQ(At(135, 40), kWhite);
}

}  // namespace metafile_state_test
