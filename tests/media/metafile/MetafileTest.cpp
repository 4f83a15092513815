// The metafile players: the mapping, bounds, and pictures written here
// played into a white bitmap and read back pixel by pixel, directly and
// through the picture entry points.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "media/import/RasterImport.h"
#include "media/metafile/EmfFile.h"
#include "media/metafile/WmfFile.h"
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/gdi/Gdi.h"
#include "platform/user/Paint.h"
#include "render/WinDC.h"
#include "tests/media/metafile/MetaFixture.h"
#include "tests/media/metafile/MetaWriters.h"
#include "tests/support/TitleWriter.h"

namespace {

using qztest::EmfWriter;
using qztest::MetaBytes;
using qztest::WmfWriter;

using qztest::kBlue;
using qztest::kRed;
using qztest::kWhite;
using MetafileTest = qztest::MetafileFixture;

TEST(MetafileMapping, NewPlayerIsIdentityAndBoundsMapOntoTarget) {
  CWmfFile player;
  EXPECT_EQ(player.MapX(-37), -37);
  EXPECT_EQ(player.MapY(12345), 12345);
  EXPECT_EQ(player.ScaleWidth(9), 9);

  player.SetMapping(RECT{0, 0, 200, 100}, RECT{10, 20, 110, 70});
  EXPECT_EQ(player.MapX(60), 100);
  EXPECT_EQ(player.MapY(45), 50);
  EXPECT_EQ(player.ScaleWidth(10), 20);
  EXPECT_EQ(player.ScaleHeight(10), 20);

  // Origins away from 0 and a shrinking, flipping target: truncation toward 0.
  player.SetMapping(RECT{500, 300, 400, 350}, RECT{-40, 10, 260, 160});
  POINT pts[2] = {{-40, 10}, {110, 85}};
  player.MapPoints(pts, 2);
  EXPECT_EQ(pts[0].x, 500);
  EXPECT_EQ(pts[0].y, 300);
  EXPECT_EQ(pts[1].x, 450);  // 150 * -100 / 300
  EXPECT_EQ(pts[1].y, 325);
  RECT r{-40, 10, 260, 160};
  player.MapRects(&r, 1);
  EXPECT_EQ(r.left, 500);
  EXPECT_EQ(r.right, 400);
  EXPECT_EQ(r.bottom, 350);
}

TEST(MetafileMapping, LargeProductsDoNotWrapAndEmptySourceMapsToOrigin) {
  CEmfFile player;
  player.SetMapping(RECT{0, 0, 1 << 20, 1 << 20}, RECT{0, 0, 1, 1});
  EXPECT_EQ(player.MapX(1 << 10), 1 << 30);         // 2^30 fits
  EXPECT_EQ(player.MapX(1 << 12), 0x7FFFFFFF);      // 2^32 is held at the top
  EXPECT_EQ(player.ScaleHeight(-(1 << 12)), INT32_MIN);
  player.SetMapping(RECT{7, 9, 107, 109}, RECT{5, 5, 5, 5});
  EXPECT_EQ(player.MapX(1000), 7);
  EXPECT_EQ(player.MapY(-1000), 9);
  EXPECT_EQ(player.ScaleWidth(50), 0);
}

// The scaling records' arithmetic on an extent: whole units, cut toward 0;
// what would leave an axis at 0 or outside 32 bits, or divide by 0, leaves
// both axes as they were.
TEST(MetafileMapping, ScaledExtentsAreWholeUnitsOrLeftAsTheyAre) {
  const struct {
    double from[2];
    LONG ratio[4];  // x numerator, x denominator, y numerator, y denominator
    double to[2];
  } cases[] = {
      {{7, -7}, {1, 2, 1, 2}, {3, -3}},
      {{100, 60}, {3, 2, -1, 3}, {150, -20}},
      {{2000000000, 5}, {3, 4, 2, 1}, {1500000000, 10}},
      {{1, 100}, {1, 2, 1, 1}, {1, 100}},           // x would be 0
      {{100, 100}, {1, 0, 2, 1}, {100, 100}},       // a denominator of 0
      {{100, 100}, {2, 1, 1, 0}, {100, 100}},
      {{2000000000, 5}, {2, 1, 1, 1}, {2000000000, 5}},  // past 32 bits
  };
  for (const auto& c : cases) {
    double extent[2] = {c.from[0], c.from[1]};
    EXPECT_EQ(OwnMAPPING::ScaleExtent(extent, c.ratio), c.to[0] != c.from[0] || c.to[1] != c.from[1]);
    EXPECT_EQ(extent[0], c.to[0]) << c.from[0] << " x " << c.ratio[0] << "/" << c.ratio[1];
    EXPECT_EQ(extent[1], c.to[1]) << c.from[1] << " x " << c.ratio[2] << "/" << c.ratio[3];
  }
}

TEST_F(MetafileTest, SizesOfPlaceablePlainAndMissingPictures) {
  GdiSetScreenSize(1920, 1080);
  RECT size{};
  // One inch by half an inch at 96 dots per inch.
  const auto placeable = Save("p.wmf", WmfWriter().Rect(0, 0, 10, 10).Placeable(0, 0, 1440, 720, 1440));
  ASSERT_TRUE(GetMetafileSize(placeable.c_str(), 50, &size));
  EXPECT_EQ(size.right, 96);
  EXPECT_EQ(size.bottom, 48);
  // The last window extent counts: 5760 x 2880 at 576 units per inch.
  const auto plain = Save("w.wmf", WmfWriter().WindowExt(100, 100).WindowOrg(0, 0).WindowExt(5760, 2880).Bytes());
  ASSERT_TRUE(GetMetafileSize(plain.c_str(), 50, &size));
  EXPECT_EQ(size.right, 960);
  EXPECT_EQ(size.bottom, 480);
  // On a small screen the picture is measured in finer units.
  GdiSetScreenSize(800, 600);
  ASSERT_TRUE(GetMetafileSize(plain.c_str(), 0, &size));
  EXPECT_EQ(size.right, 552);
  // Enhanced: the header's bounds, whatever their origin.
  const auto emf = Save("e.emf", EmfWriter(30, -20, 130, 60).Bytes());
  ASSERT_TRUE(GetMetafileSize(emf.c_str(), 51, &size));
  EXPECT_EQ(size.right, 100);
  EXPECT_EQ(size.bottom, 80);
  EXPECT_FALSE(GetMetafileSize((folder + "/none.wmf").c_str(), 50, &size));
  EXPECT_FALSE(GetMetafileSize(emf.c_str(), 50, &size));  // not a Windows metafile
  EXPECT_FALSE(GetMetafileSize(plain.c_str(), 51, &size));
  // Zero units per inch answer an empty picture, not a division fault.
  const auto noInch = Save("z.wmf", WmfWriter().Placeable(0, 0, 100, 100, 0));
  ASSERT_TRUE(GetMetafileSize(noInch.c_str(), 50, &size));
  EXPECT_EQ(size.right, 0);
}

// A red-filled rectangle with a blue pen in window units (100, 50)-(300, 150),
// played onto a target twice that size away from the origin.
MetaBytes RedBox() {
  return WmfWriter()
      .WindowOrg(100, 50)
      .WindowExt(200, 100)
      .SolidBrush(kRed)
      .Select(0)
      .Pen(0, 1, kBlue)
      .Select(1)
      .Rect(150, 75, 250, 125)
      .Bytes();
}

TEST_F(MetafileTest, WindowsMetafileMapsWindowOntoTarget) {
  Canvas(420, 240);
  ASSERT_TRUE(PlayFile<CWmfFile>(RedBox(), RECT{10, 20, 410, 220}));
  // (150, 75)-(250, 125) lands on (110, 70)-(310, 170).
  EXPECT_EQ(At(200, 120), kRed);
  EXPECT_EQ(At(110, 120), kBlue);  // the outline
  EXPECT_EQ(At(309, 120), kBlue);  // right and bottom edges are not inclusive
  EXPECT_EQ(At(310, 120), kWhite);
  EXPECT_EQ(At(200, 70), kBlue);
  EXPECT_EQ(At(105, 120), kWhite);
  EXPECT_EQ(At(200, 175), kWhite);
  // The DC's own objects and colours are back.
  EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(GetMapMode(dc), MM_TEXT);
}

TEST_F(MetafileTest, BlackModeTurnsShapesTextAndBitmapsBlack) {
  Canvas(420, 240);
  ASSERT_TRUE(PlayFile<CWmfFile>(RedBox(), RECT{10, 20, 410, 220}, TRUE));
  EXPECT_EQ(At(200, 120), 0u);
  EXPECT_EQ(At(110, 120), 0u);
  EXPECT_EQ(At(105, 120), kWhite);

  // A PATBLT of a white pattern and a STRETCHDIB draw black rectangles.
  MetaBytes dib;
  for (std::uint32_t v : {40u, 2u, 2u}) qztest::Put32(dib, v);
  qztest::Put16(dib, 1);
  qztest::Put16(dib, 24);
  for (int i = 0; i < 6; ++i) qztest::Put32(dib, 0);
  for (int i = 0; i < 16; ++i) dib.push_back(0xFF);
  MetaBytes params;
  for (int v : {0x0020, 0x00CC, 0, 2, 2, 0, 0, 20, 20, 130, 100}) qztest::Put16(params, static_cast<unsigned>(v));
  params.insert(params.end(), dib.begin(), dib.end());
  const auto both = WmfWriter().WindowExt(420, 240).Record(0x061D, {0x0021, 0x00F0, 10, 10, 20, 20}).Raw(0x0F43, params).Bytes();
  Canvas(420, 240);
  ASSERT_TRUE(PlayFile<CWmfFile>(both, RECT{0, 0, 420, 240}, TRUE));
  EXPECT_EQ(At(25, 25), 0u);
  EXPECT_EQ(At(110, 140), 0u);
  EXPECT_EQ(At(95, 140), kWhite);
  Canvas(420, 240);
  ASSERT_TRUE(PlayFile<CWmfFile>(both, RECT{0, 0, 420, 240}, FALSE));
  EXPECT_EQ(At(110, 140), kWhite);  // the picture's own white pixels
}

TEST_F(MetafileTest, DamagedRecordsEndTheWalk) {
  struct Case {
    const char* what;
    WmfWriter before;
    bool drawn;
  };
  Case cases[] = {
      {"record of size 0", WmfWriter().Bad(0, 0x0104), false},
      {"record of size 2", WmfWriter().Bad(2, 0x0104), false},
      {"record past the end", WmfWriter().Bad(0x7FFFFFFF, 0x041B), false},
      {"unknown record", WmfWriter().Record(0x0626, {1, 2, 3}), true},
      {"short rectangle", WmfWriter().Record(0x041B, {1}), true},
      {"selection of a missing entry", WmfWriter().Select(40), true},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    Canvas(100, 100);
    c.before.WindowExt(100, 100).SolidBrush(kRed).Select(0).Rect(20, 20, 80, 80);
    ASSERT_TRUE(PlayFile<CWmfFile>(c.before.Bytes(), RECT{0, 0, 100, 100}));
    EXPECT_EQ(At(50, 50), c.drawn ? kRed : kWhite);
  }
}

TEST_F(MetafileTest, EveryTruncationOfAPictureLoadsOrFailsCleanly) {
  // Text, a font, polygons, arcs and bitmaps, cut at every length.
  MetaBytes font;
  for (int v : {-20, 0, 0, 0, 400}) qztest::Put16(font, static_cast<unsigned>(v));
  for (int i = 0; i < 8; ++i) font.push_back(0);
  for (char ch : std::string("DejaVu Sans")) font.push_back(static_cast<std::uint8_t>(ch));
  MetaBytes text;
  qztest::Put16(text, 5);
  for (char ch : std::string("Hello")) text.push_back(static_cast<std::uint8_t>(ch));
  text.push_back(0);
  qztest::Put16(text, 40);
  qztest::Put16(text, 10);
  const MetaBytes full = WmfWriter()
                             .WindowExt(200, 100)
                             .Raw(0x02FB, font)
                             .Select(0)
                             .Raw(0x0521, text)
                             .Record(0x0324, {3, 10, 10, 90, 10, 50, 60})
                             .Record(0x0538, {2, 3, 3, 0, 0, 20, 0, 0, 20, 50, 50, 70, 50, 50, 70})
                             .Record(0x081A, {10, 90, 10, 10, 90, 90, 0, 0})
                             .Record(0x0830, {10, 90, 10, 10, 90, 90, 0, 0})
                             .Record(0x0817, {10, 90, 10, 10, 90, 90, 0, 0})
                             .Placeable(0, 0, 200, 100, 96);
  PlayEveryPrefix<CWmfFile>(full);
}

TEST_F(MetafileTest, LastRecordOfPlaceableFileAndArcsAreDrawn) {
  Canvas(200, 100);
  const MetaBytes bytes = WmfWriter()
                              .WindowExt(200, 100)
                              .Pen(0, 1, kBlue)
                              .Select(0)
                              .SolidBrush(kRed)
                              .Select(1)
                              .Record(0x081A, {50, 100, 50, 0, 100, 100, 0, 0})   // pie, right half
                              .Record(0x0830, {50, 200, 50, 100, 100, 200, 0, 100})  // chord, circle of the right
                              .Record(0x0214, {95, 0})
                              .Record(0x0213, {95, 199})
                              .Placeable(0, 0, 200, 100, 96);
  ASSERT_TRUE(PlayFile<CWmfFile>(bytes, RECT{0, 0, 200, 100}));
  EXPECT_EQ(At(50, 70), kRed);   // the pie runs counter-clockwise from left to right: lower half
  EXPECT_EQ(At(50, 30), kWhite);
  EXPECT_EQ(At(150, 70), kRed);  // inside the chord
  EXPECT_EQ(At(150, 30), kWhite);
  EXPECT_EQ(At(100, 95), kBlue);  // the final line
}

TEST_F(MetafileTest, FloodFillsOfBothFormatsMapTheirStart) {
  // A blue outline, then a red flood inside it, started at a mapped point.
  Canvas(200, 100);
  const MetaBytes wmf = WmfWriter()
                            .WindowExt(100, 50)
                            .Pen(0, 1, kBlue)
                            .Select(0)
                            .Record(0x041B, {40, 40, 10, 10})  // hollow: the stock white brush
                            .SolidBrush(kRed)
                            .Select(1)
                            .Record(0x0419, {static_cast<int>(kBlue & 0xFFFF), static_cast<int>(kBlue >> 16), 20, 20})
                            .Bytes();
  ASSERT_TRUE(PlayFile<CWmfFile>(wmf, RECT{0, 0, 200, 100}));
  EXPECT_EQ(At(40, 40), kRed);
  EXPECT_EQ(At(20, 40), kBlue);
  EXPECT_EQ(At(19, 40), kWhite);
  EXPECT_EQ(At(100, 40), kWhite);
  Canvas(200, 100);
  EmfWriter emf(0, 0, 100, 50);
  emf.Pen(1, 0, 1, kBlue).Select(1).Rect(10, 10, 40, 40).SolidBrush(2, kRed).Select(2).Record(53, {60, 20, static_cast<std::int32_t>(kWhite), 1});
  ASSERT_TRUE(PlayFile<CEmfFile>(emf.Bytes(), RECT{0, 0, 200, 100}));
  EXPECT_EQ(At(150, 40), kRed);  // the white surface outside
  EXPECT_EQ(At(19, 40), kRed);
  EXPECT_EQ(At(20, 40), kBlue);
  EXPECT_EQ(At(40, 40), kWhite);
}

TEST_F(MetafileTest, ZeroSizedWindowOrTargetDrawsNothing) {
  for (RECT target : {RECT{0, 0, 0, 100}, RECT{0, 0, 100, 0}}) {
    Canvas(100, 100);
    ASSERT_TRUE(PlayFile<CWmfFile>(WmfWriter().WindowExt(100, 100).SolidBrush(kRed).Select(0).Rect(0, 0, 99, 99).Bytes(),
                                   target));
    EXPECT_EQ(At(0, 0), kWhite);
  }
  Canvas(100, 100);
  ASSERT_TRUE(PlayFile<CWmfFile>(WmfWriter().WindowExt(0, 100).SolidBrush(kRed).Select(0).Rect(0, 0, 99, 99).Bytes(),
                                 RECT{0, 0, 100, 100}));
  EXPECT_EQ(At(0, 0), kWhite);
  Canvas(100, 100);
  // An enhanced picture onto a target without width (one without width of
  // its own is a line, and draws).
  ASSERT_TRUE(PlayFile<CEmfFile>(EmfWriter(0, 0, 100, 100).SolidBrush(1, kRed).Select(1).Rect(0, 0, 99, 99).Bytes(),
                                 RECT{0, 0, 0, 100}));
  EXPECT_EQ(At(0, 0), kWhite);
}

// A blue rectangle with a red pen, bounds (20, 10)-(120, 60).
EmfWriter BlueBox() {
  EmfWriter w(20, 10, 120, 60);
  w.SolidBrush(1, kBlue).Select(1).Pen(2, 0, 1, kRed).Select(2).Rect(40, 20, 80, 40);
  return w;
}

TEST_F(MetafileTest, EnhancedMetafileScalesOntoTargetAndInBlack) {
  Canvas(300, 200);
  // Twice the bounds' size, placed at (50, 30): (40, 20) goes to (90, 50).
  ASSERT_TRUE(PlayFile<CEmfFile>(BlueBox().Bytes(), RECT{50, 30, 250, 130}));
  EXPECT_EQ(At(130, 70), kBlue);
  EXPECT_EQ(At(90, 70), kRed);
  EXPECT_EQ(At(169, 70), kRed);
  EXPECT_EQ(At(86, 70), kWhite);
  EXPECT_EQ(At(130, 92), kWhite);

  Canvas(300, 200);
  ASSERT_TRUE(PlayFile<CEmfFile>(BlueBox().Bytes(), RECT{50, 30, 250, 130}, TRUE));
  EXPECT_EQ(At(130, 70), 0u);
  EXPECT_EQ(At(90, 70), 0u);
  EXPECT_EQ(At(86, 70), kWhite);
}

TEST_F(MetafileTest, EnhancedViewportExtentOfOneRestoresTheTarget) {
  Canvas(300, 200);
  EmfWriter w(0, 0, 100, 100);
  w.SolidBrush(1, kRed).Select(1).Record(11, {10, 10}).Record(11, {1, 1}).Rect(50, 50, 100, 100);
  ASSERT_TRUE(PlayFile<CEmfFile>(w.Bytes(), RECT{0, 0, 200, 200}));
  EXPECT_EQ(At(150, 150), kRed);
  EXPECT_EQ(At(90, 90), kWhite);
}

// A picture that sets its own window and viewport (1440 units to 96 of the
// reference device, whose units its bounds are in) keeps that mapping inside
// its frame, and the frame is fitted to the target whatever its size.
TEST_F(MetafileTest, EnhancedOwnViewportIsKeptInsideTheFittedFrame) {
  for (const RECT target : {RECT{0, 0, 200, 100}, RECT{40, 20, 140, 70}}) {
    Canvas(300, 200);
    EmfWriter w(0, 0, 96, 48);
    w.Record(10, {-720, 0}).Record(9, {1440, 1440}).Record(11, {96, 96});
    w.SolidBrush(1, kRed).Select(1).Rect(-720, 0, 0, 720);
    w.SolidBrush(2, kBlue).Select(2).Rect(0, 0, 720, 720);
    ASSERT_TRUE(PlayFile<CEmfFile>(w.Bytes(), target));
    const LONG w4 = (target.right - target.left) / 4, h2 = (target.bottom - target.top) / 2;
    EXPECT_EQ(At(target.left + w4, target.top + h2), kRed) << "left half";
    EXPECT_EQ(At(target.right - w4, target.top + h2), kBlue) << "right half";
    EXPECT_EQ(At(target.right + 5, target.top + h2), kWhite) << "nothing right of the target";
    EXPECT_EQ(At(target.left + w4, target.bottom + 5), kWhite) << "nothing below it";
  }
}

TEST_F(MetafileTest, EnhancedStockAndTableEntries) {
  // In black, the stock null brush stays hollow (the mask covers only the
  // outline), the stock white brush becomes black.
  for (const int brush : {NULL_BRUSH, WHITE_BRUSH}) {
    Canvas(100, 100);
    EmfWriter a(0, 0, 100, 100);
    a.Select(0x80000000u | brush).Rect(10, 10, 90, 90);
    ASSERT_TRUE(PlayFile<CEmfFile>(a.Bytes(), RECT{0, 0, 100, 100}, TRUE));
    EXPECT_EQ(At(50, 50), brush == NULL_BRUSH ? kWhite : 0u) << brush;
    EXPECT_EQ(At(10, 50), 0u) << brush;
  }
  // Entry 0 is the picture itself: a brush made there, its selection and its
  // deletion are ignored; indexes past the table too.
  Canvas(100, 100);
  EmfWriter b(0, 0, 100, 100, 2);
  b.SolidBrush(0, kRed).Select(0).Record(40, {0}).SolidBrush(5, kRed).Select(5).Rect(10, 10, 90, 90);
  ASSERT_TRUE(PlayFile<CEmfFile>(b.Bytes(), RECT{0, 0, 100, 100}));
  EXPECT_EQ(At(50, 50), kWhite);
  // A deleted entry can no longer be selected.
  Canvas(100, 100);
  EmfWriter c(0, 0, 100, 100, 4);
  c.SolidBrush(1, kRed).Record(40, {1}).Select(1).Rect(10, 10, 90, 90);
  ASSERT_TRUE(PlayFile<CEmfFile>(c.Bytes(), RECT{0, 0, 100, 100}));
  EXPECT_EQ(At(50, 50), kWhite);
}

// A POLYTEXTOUT record of two strings: "ll" at (10, 10) with advances of
// 30 and "l" at (60, 60) without; 8-bit or 16-bit text.
MetaBytes PolyText(bool wide) {
  MetaBytes body;
  for (std::int32_t v : {0, 0, 100, 100, 1}) qztest::Put32(body, static_cast<std::uint32_t>(v));
  qztest::Put32(body, 0x3F800000u);  // scales 1.0
  qztest::Put32(body, 0x3F800000u);
  qztest::Put32(body, 2);
  const std::uint32_t text1 = 120, dx1 = 124, text2 = 132;  // offsets from the record's start
  for (std::uint32_t v : {10u, 10u, 2u, text1, 0u, 0u, 0u, 0u, 0u, dx1}) qztest::Put32(body, v);
  for (std::uint32_t v : {60u, 60u, 1u, text2, 0u, 0u, 0u, 0u, 0u, 0u}) qztest::Put32(body, v);
  if (wide) {
    for (int v : {'l', 'l'}) qztest::Put16(body, static_cast<std::uint16_t>(v));
  } else {
    for (char c : {'l', 'l', '\0', '\0'}) body.push_back(static_cast<std::uint8_t>(c));
  }
  qztest::Put32(body, 30);
  qztest::Put32(body, 30);
  for (char c : {'l', '\0', '\0', '\0'}) body.push_back(static_cast<std::uint8_t>(c));
  return body;
}

TEST_F(MetafileTest, EnhancedPolyTextOutPlacesEveryStringWithItsAdvances) {
  const auto red = [&](int left, int top, int right, int bottom) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) n += At(x, y) == kRed;
    return n;
  };
  for (const bool wide : {false, true}) {
    SCOPED_TRACE(wide ? "POLYTEXTOUTW" : "POLYTEXTOUTA");
    Canvas(200, 200);
    HFONT font = CreateFontA(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
    HGDIOBJ old = SelectObject(dc, font);
    EmfWriter w(0, 0, 100, 100);
    w.Record(18, {TRANSPARENT}).Record(24, {static_cast<std::int32_t>(kRed)}).Raw(wide ? 97 : 96, PolyText(wide));
    ASSERT_TRUE(PlayFile<CEmfFile>(w.Bytes(), RECT{0, 0, 200, 200}));
    // Reference points and advances are mapped (twice the bounds): the
    // second character 60 pixels after the first.
    EXPECT_GT(red(18, 18, 30, 50), 0);
    EXPECT_EQ(red(30, 18, 78, 50), 0);
    EXPECT_GT(red(78, 18, 92, 50), 0);
    EXPECT_GT(red(118, 118, 130, 150), 0);
    EXPECT_EQ(red(62, 52, 116, 116), 0);
    SelectObject(dc, old);
    DeleteObject(font);
  }
}

TEST_F(MetafileTest, EnhancedRecordsPastTheFileOrCountStopTheWalk) {
  for (std::uint32_t badSize : {0u, 4u, 0x7FFFFFF0u}) {
    SCOPED_TRACE(badSize);
    Canvas(100, 100);
    EmfWriter w(0, 0, 100, 100);
    w.SolidBrush(1, kRed).Select(1);
    MetaBytes bytes = w.Raw(43, MetaBytes(16, 0)).Bytes();
    // Patch the size of the rectangle record (after header 88, brush 24, select 12).
    const std::size_t at = 88 + 24 + 12 + 4;
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(badSize >> (8 * i));
    ASSERT_TRUE(PlayFile<CEmfFile>(bytes, RECT{0, 0, 100, 100}));
    EXPECT_EQ(At(50, 50), kWhite);
  }
}

TEST_F(MetafileTest, EveryTruncationOfAnEnhancedPictureLoadsOrFailsCleanly) {
  // Polygons of both widths, text, a bitmap and a region, cut at every length.
  MetaBytes text;
  for (std::int32_t v : {0, 0, 100, 100, 1, 0, 0, 10, 20, 3, 76, 0, 0, 0, 100, 100, 0})
    qztest::Put32(text, static_cast<std::uint32_t>(v));
  for (char ch : std::string("abc")) text.push_back(static_cast<std::uint8_t>(ch));
  text.push_back(0);
  MetaBytes blit;
  for (std::int32_t v : {0, 0, 10, 10, 5, 5, 2, 2, 0xCC0020, 0, 0, 0x10000, 0, 0, 0x10000, 0, 0, 0, 0, 100, 40, 140, 16})
    qztest::Put32(blit, static_cast<std::uint32_t>(v));
  for (std::uint32_t v : {40u, 2u, 2u}) qztest::Put32(blit, v);
  qztest::Put16(blit, 1);
  qztest::Put16(blit, 24);
  for (int i = 0; i < 6; ++i) qztest::Put32(blit, 0);
  for (int i = 0; i < 16; ++i) blit.push_back(0x80);
  MetaBytes region;
  for (std::int32_t v : {0, 0, 10, 10, 48, 32, 1, 1, 16, 0, 0, 0, 10, 10, 2, 2, 8, 8})
    qztest::Put32(region, static_cast<std::uint32_t>(v));
  EmfWriter w(0, 0, 100, 100);
  w.Record(3, {0, 0, 100, 100, 3, 10, 10, 90, 10, 50, 90})
      .Record(91, {0, 0, 100, 100, 1, 3, 3, (20 << 16) | 10, (20 << 16) | 90, (80 << 16) | 50})
      .Record(2, {0, 0, 100, 100, 4, 0, 0, 30, 90, 60, 10, 90, 90})
      .Raw(83, text)
      .Raw(76, blit)
      .Raw(71, region)
      .Record(42, {5, 5, 50, 50});
  const MetaBytes full = w.Bytes();
  PlayEveryPrefix<CEmfFile>(full);
}

// The left half of the picture red, in both formats.
struct Case {
  const char* name;
  int kind;
  MetaBytes bytes;
};

std::vector<Case> Pictures() {
  return {
      {"left.wmf", kWmfKind,
       WmfWriter().WindowExt(100, 50).SolidBrush(0x0000FF).Select(0).Pen(5, 0, 0).Select(1).Rect(0, 0, 50, 50).Placeable(
           0, 0, 1440, 720, 1440)},
      {"left.emf", kEmfKind,
       EmfWriter(0, 0, 100, 50).SolidBrush(1, 0x0000FF).Select(1).Select(0x80000008u).Rect(0, 0, 50, 50).Bytes()},
  };
}

TEST_F(MetafileTest, PicturesAreDescribedDrawnStretchedAndMasked) {
  Canvas(200, 100);
  for (const Case& c : Pictures()) {
    SCOPED_TRACE(c.name);
    const RECT all{0, 0, 200, 100};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    const std::string path = Save(c.name, c.bytes);
    PictureINFO info;
    ASSERT_EQ(GetPictureFileInfo(&info, path.c_str(), c.kind, nullptr), 0);
    EXPECT_EQ(info.type, 3);
    EXPECT_EQ(info.width, c.kind == kWmfKind ? 96 : 100);
    EXPECT_EQ(info.height, c.kind == kWmfKind ? 48 : 50);
    EXPECT_EQ(info.x, 0);

    // Stretched to the rectangle (40, 20)-(200, 100): the red half is 80 wide.
    const RECT box{40, 20, 200, 100};
    {
      WinDC device(dc, 1);
      EXPECT_EQ(DrawPictureFitted(&device, &box, c.kind, path.c_str()), 0);
    }
    EXPECT_EQ(At(60, 60), 0x0000FFu);
    EXPECT_EQ(At(130, 60), 0x808080u);
    EXPECT_EQ(At(20, 60), 0x808080u);
    {
      WinDC device(dc, 1);
      EXPECT_EQ(DrawPictureFile(&device, &box, c.kind, path.c_str(), nullptr), 0);
    }

    DrawMetafileMask(dc, &box, c.kind, path.c_str());
    EXPECT_EQ(At(60, 60), 0u);
    EXPECT_EQ(At(130, 60), 0xFFFFFFu);
    EXPECT_EQ(At(20, 60), 0x808080u);
  }
  PictureINFO info;
  EXPECT_EQ(GetPictureFileInfo(&info, (folder + "/left.emf").c_str(), kWmfKind, nullptr), -1);
}

// Paths recorded by the picture, filled and stroked through the DC.
TEST_F(MetafileTest, EnhancedPathsFillAndStroke) {
  Canvas(100, 100);
  EmfWriter w(0, 0, 100, 100);
  w.SolidBrush(1, kRed).Select(1).Pen(2, PS_SOLID, 1, kBlue).Select(2)
      .Record(59, {})                       // BEGINPATH
      .Record(27, {10, 10})                 // MOVETOEX
      .Record(54, {90, 10})                 // LINETO
      .Record(54, {90, 90})
      .Record(61, {})                       // CLOSEFIGURE
      .Record(60, {})                       // ENDPATH
      .Record(63, {0, 0, 100, 100});        // STROKEANDFILLPATH
  ASSERT_TRUE(PlayFile<CEmfFile>(w.Bytes(), RECT{0, 0, 100, 100}));
  EXPECT_EQ(At(70, 30), kRed);
  EXPECT_EQ(At(30, 70), kWhite);
  EXPECT_EQ(At(50, 10), kBlue);
  EXPECT_EQ(At(50, 50), kBlue);  // the closing diagonal
  // A path left open at the end of the picture draws nothing and does not
  // stay with the DC.
  Canvas(100, 100);
  EmfWriter open(0, 0, 100, 100);
  open.Record(59, {}).Rect(10, 10, 90, 90);
  ASSERT_TRUE(PlayFile<CEmfFile>(open.Bytes(), RECT{0, 0, 100, 100}));
  EXPECT_EQ(At(10, 50), kWhite);
  EXPECT_FALSE(EndPath(dc));
  Rectangle(dc, 10, 10, 90, 90);
  EXPECT_EQ(At(10, 50), 0u);
}

// POLYDRAW16: points then kinds, mapped like any other points.
TEST_F(MetafileTest, EnhancedPolyDrawMapsItsPoints) {
  Canvas(200, 200);
  MetaBytes body;
  for (std::int32_t v : {0, 0, 100, 100, 3}) qztest::Put32(body, static_cast<std::uint32_t>(v));
  for (int v : {10, 50, 90, 50, 90, 90}) qztest::Put16(body, static_cast<unsigned>(v));
  for (std::uint8_t k : {PT_MOVETO, PT_LINETO, PT_LINETO}) body.push_back(k);
  body.push_back(0);
  EmfWriter w(0, 0, 100, 100);
  w.Raw(92, body);
  ASSERT_TRUE(PlayFile<CEmfFile>(w.Bytes(), RECT{0, 0, 200, 200}));
  EXPECT_EQ(At(100, 100), 0u);
  EXPECT_EQ(At(180, 140), 0u);
  EXPECT_EQ(At(100, 120), kWhite);
  // Kinds running past the record draw nothing.
  Canvas(200, 200);
  MetaBytes cut(body.begin(), body.end() - 3);
  EmfWriter c(0, 0, 100, 100);
  c.Raw(92, cut);
  ASSERT_TRUE(PlayFile<CEmfFile>(c.Bytes(), RECT{0, 0, 200, 200}));
  EXPECT_EQ(At(100, 100), kWhite);
}

// A picture's world transform acts on its drawing, whatever the caller's
// DC. Extent scaling records act on the picture's own mapping; the DC keeps
// its extents.
TEST_F(MetafileTest, TransformAndExtentRecordsActOnThePicture) {
  Canvas(100, 100);
  const std::int32_t shift[6] = {0x3F800000, 0, 0, 0x3F800000, 0x42200000, 0};  // 1, 0, 0, 1, 40, 0
  EmfWriter w(0, 0, 100, 100);
  w.SolidBrush(1, kRed).Select(1).Record(35, {shift[0], shift[1], shift[2], shift[3], shift[4], shift[5]})
      .Rect(0, 0, 20, 20);
  ASSERT_TRUE(PlayFile<CEmfFile>(w.Bytes(), RECT{0, 0, 100, 100}));
  // The picture's own transform acts whatever mode the caller's DC is in:
  // the square moved 40 to the right.
  EXPECT_EQ(At(10, 10), kWhite);
  EXPECT_EQ(At(50, 10), kRed);

  Canvas(100, 100);
  EmfWriter s(0, 0, 100, 100);
  // The viewport halved, then doubled back.
  s.SolidBrush(1, kRed).Select(1).Record(31, {1, 2, 1, 2}).Rect(10, 10, 20, 20).Record(31, {2, 1, 2, 1})
      .Rect(40, 40, 80, 80);
  ASSERT_TRUE(PlayFile<CEmfFile>(s.Bytes(), RECT{0, 0, 100, 100}));
  EXPECT_EQ(At(7, 7), kRed);
  EXPECT_EQ(At(15, 15), kWhite);
  EXPECT_EQ(At(60, 60), kRed);
  EXPECT_EQ(At(90, 90), kWhite);
  SIZE ext;
  GetViewportExtEx(dc, &ext);
  EXPECT_EQ(ext.cx, 1);
  EXPECT_EQ(GetMapMode(dc), MM_TEXT);

  Canvas(100, 100);
  WmfWriter m;
  // SCALEWINDOWEXT stores y denominator, y numerator, x denominator, x numerator.
  m.WindowExt(100, 100).SolidBrush(0x0000FF).Select(0).Record(0x0410, {1, 2, 1, 2}).Rect(20, 20, 40, 40);
  ASSERT_TRUE(PlayFile<CWmfFile>(m.Placeable(0, 0, 100, 100, 96), RECT{0, 0, 100, 100}));
  EXPECT_EQ(At(15, 15), kRed);  // the window doubled: everything half as large
  EXPECT_EQ(At(30, 30), kWhite);
  GetWindowExtEx(dc, &ext);
  EXPECT_EQ(ext.cx, 1);
}

// PLGBLT outside black mode: the bitmap fills the mapped parallelogram.
TEST_F(MetafileTest, EnhancedParallelogramBlit) {
  MetaBytes body;
  const std::int32_t one = 0x3F800000;  // 1.0f
  for (std::int32_t v : {0, 0, 100, 100, 20, 20, 80, 20, 20, 60, 0, 0, 2, 2, one, 0, 0, one, 0, 0, 0xFFFFFF, 0, 140,
                         40, 180, 16, 0, 0, 0, 0, 0, 0, 0})
    qztest::Put32(body, static_cast<std::uint32_t>(v));
  for (std::uint32_t v : {40u, 2u, 2u}) qztest::Put32(body, v);
  qztest::Put16(body, 1);
  qztest::Put16(body, 24);
  for (int i = 0; i < 6; ++i) qztest::Put32(body, 0);
  for (int row = 0; row < 2; ++row)
    for (std::uint8_t b : {0xFF, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00}) body.push_back(b);  // blue, padded
  EmfWriter w(0, 0, 100, 100);
  w.Raw(79, body);
  Canvas(100, 100);
  ASSERT_TRUE(PlayFile<CEmfFile>(w.Bytes(), RECT{0, 0, 100, 100}));
  EXPECT_EQ(At(50, 40), kBlue);
  EXPECT_EQ(At(10, 10), kWhite);
  EXPECT_EQ(At(50, 70), kWhite);
  Canvas(100, 100);
  ASSERT_TRUE(PlayFile<CEmfFile>(w.Bytes(), RECT{0, 0, 100, 100}, TRUE));
  EXPECT_EQ(At(50, 40), 0u);
}

}  // namespace
