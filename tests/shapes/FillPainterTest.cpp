/*
 * Checks PaintFill, which fills either a rectangle or a figure of points with a solid, gradient,
 * pattern or picture fill, and TarvinBrushFILL, which lends a device a pattern for a limited time.
 * Figures and most fills go through a clip path that is pushed, painted through and popped, so the
 * tests count both and expect an empty clip stack. Surface devices are judged by their pixels,
 * while recording devices without pixel painting are judged by the requests they receive.
 */
#include "shapes/FillPainter.h"

#include <gtest/gtest.h>

#include "render/ScanConverter.h"
#include "shapes/PatternFills.h"
#include "shapes/PictureFills.h"
#include "tests/shapes/FillTestDevices.h"

namespace {

// The top byte 2 in the two fill colours marks the kind of colour and does not reach the surface,
// so kRed reads back as 0xFF0000.
constexpr std::uint32_t kBack = 0x102030;
constexpr std::uint32_t kRed = 0x02FF0000;
constexpr std::uint32_t kBlue = 0x020000FF;

TEST(FillPainter, TypesOutsideTheTablePaintNothingAndPushNoPath) {
  for (int type : {0, -1, 9, 1000}) {
    SurfaceDC s(40, 30, kBack);
    auto fill = MakeFill(type);
    RECT r{5, 5, 20, 20};
    const POINT tri[3] = {{2, 2}, {30, 2}, {2, 25}};
    // The shape comes either as a rectangle or as points, with the other argument null. An unknown
    // type has to be refused before the clip path is pushed in both forms.
    PaintFill(s.dc.get(), kRed, kBlue, fill.get(), &r, nullptr, nullptr, 0, 1, nullptr);
    PaintFill(s.dc.get(), kRed, kBlue, fill.get(), nullptr, tri, nullptr, 3, 1, nullptr);
    EXPECT_EQ(s.dc->pushes, 0) << type;
    EXPECT_EQ(s.Px(10, 10), kBack) << type;
  }
  SurfaceDC s(10, 10, kBack);
  RECT r{0, 0, 9, 9};
  PaintFill(s.dc.get(), kRed, kBlue, nullptr, &r, nullptr, nullptr, 0, 1, nullptr);
  EXPECT_EQ(s.dc->pushes, 0);
}

// Solid (1) and painted-as-solid (8) fills of a bare rectangle stay inside it,
// through a clip path pushed and popped around the painting.
TEST(FillPainter, RectangleSolidFillsStayInsideTheRectangle) {
  for (int type : {FILL_SOLID, FILL_ASSOLID}) {
    SurfaceDC s(40, 30, kBack);
    auto fill = MakeFill(type);
    RECT r{5, 6, 20, 15};
    PaintFill(s.dc.get(), kRed, kBlue, fill.get(), &r, nullptr, nullptr, 0, 1, nullptr);
    EXPECT_EQ(s.dc->pushes, 1);
    EXPECT_EQ(s.dc->pops, 1);
    EXPECT_EQ(s.dc->clipCount, 0);
    struct Probe {
      int x, y;
      bool inside;
    };
    // The probes sit one pixel inside or outside the sides and leave out the right and bottom
    // sides themselves, x = 20 and y = 15.
    for (Probe p : {Probe{5, 6, true}, Probe{19, 14, true}, Probe{12, 10, true}, Probe{4, 10, false},
                    Probe{12, 5, false}, Probe{21, 10, false}, Probe{12, 16, false}})
      EXPECT_EQ(s.Px(p.x, p.y), p.inside ? 0xFF0000u : kBack) << type << " at " << p.x << "," << p.y;
  }
}

TEST(FillPainter, SolidFillFollowsTheFigureAndItsWriteMode) {
  SurfaceDC s(40, 40, kBack);
  auto fill = MakeFill(FILL_SOLID, kRopXor);
  const POINT tri[3] = {{0, 0}, {32, 0}, {0, 32}};
  const std::uint8_t kinds[3] = {kPtStart, kPtLine, kPtLine};
  PaintFill(s.dc.get(), 0x02FFFFFF, kBlue, fill.get(), nullptr, tri, kinds, 3, 1, nullptr);
  // Exclusive or with white inverts the background: 0x102030 becomes 0xEFDFCF. The point (30, 30)
  // lies beyond the slanted side, where x + y = 32.
  EXPECT_EQ(s.Px(4, 4), ~kBack & 0xFFFFFF);
  EXPECT_EQ(s.Px(30, 30), kBack);
  EXPECT_EQ(s.dc->clipCount, 0);
}

TEST(FillPainter, DevicesWithoutAClipRegionPaintOnlyUprightRectangles) {
  SurfaceDC s(40, 30, kBack);
  // The region is freed before the pointer is cleared, since nothing else would release it
  // afterwards. A null region is what makes the device one without clipping.
  DeleteRegion(s.dc->clipRegion);
  s.dc->clipRegion = nullptr;
  auto fill = MakeFill(FILL_SOLID);
  RECT r{5, 6, 20, 15};
  PaintFill(s.dc.get(), kRed, kBlue, fill.get(), &r, nullptr, nullptr, 0, 1, nullptr);
  EXPECT_EQ(s.Px(12, 10), 0xFF0000u);
  EXPECT_EQ(s.Px(21, 10), kBack);
  EXPECT_EQ(s.Px(12, 16), kBack);
  // A figure cannot be clipped to: nothing rather than its whole box.
  const POINT tri[3] = {{0, 0}, {30, 0}, {0, 25}};
  PaintFill(s.dc.get(), kBlue, kRed, fill.get(), nullptr, tri, nullptr, 3, 1, nullptr);
  EXPECT_EQ(s.Px(2, 2), kBack);
  // This point is also inside the triangle, as 12/30 + 10/25 is 0.8. Its red from the first call
  // shows that the blue figure was not painted over it.
  EXPECT_EQ(s.Px(12, 10), 0xFF0000u);
}

TEST(FillPainter, WriteModesFromFilesStayInsideTheRasterOps) {
  // 11 & 7 is 3 (copy); 13 & 7 is 5 (exclusive or).
  for (auto [mode, expected] : {std::pair{11, 0xFF0000u}, std::pair{13, 0xFF0000u ^ kBack}}) {
    SurfaceDC s(20, 20, kBack);
    auto fill = MakeFill(FILL_SOLID, mode);
    RECT r{0, 0, 19, 19};
    PaintFill(s.dc.get(), kRed, kBlue, fill.get(), &r, nullptr, nullptr, 0, 1, nullptr);
    EXPECT_EQ(s.Px(5, 5), expected) << mode;
  }
}

TEST(FillPainter, FigureOutsideTheClipBoxPushesAndPopsButPaintsNothing) {
  SurfaceDC s(60, 60, kBack);
  s.dc->SetClipRect(RECT{0, 0, 29, 29});
  auto fill = MakeFill(FILL_SOLID);
  const POINT quad[4] = {{40, 40}, {55, 40}, {55, 55}, {40, 55}};
  PaintFill(s.dc.get(), kRed, kBlue, fill.get(), nullptr, quad, nullptr, 4, 1, nullptr);
  // The clip path is set up before the figure is found to lie outside, so the pop must still
  // happen although nothing is painted.
  EXPECT_EQ(s.dc->pushes, 1);
  EXPECT_EQ(s.dc->pops, 1);
  for (auto [x, y] : {std::pair{29, 29}, std::pair{45, 45}, std::pair{40, 40}}) EXPECT_EQ(s.Px(x, y), kBack);
}

TEST(FillPainter, DevicesWithoutPixelPaintingGetRequests) {
  RecordingDC dc(50, 50, 0);
  auto solid = MakeFill(FILL_SOLID, 5);
  RECT r{10, 12, 30, 20};
  PaintFill(&dc, kRed, kBlue, solid.get(), &r, nullptr, nullptr, 0, 1, nullptr);
  // The request carries the write mode, the colour with its top byte, and the rectangle unchanged,
  // so the device does the painting.
  ASSERT_EQ(dc.filled.size(), 1u);
  EXPECT_EQ(dc.filled[0].op, 5);
  EXPECT_EQ(dc.filled[0].colour, kRed);
  EXPECT_EQ(dc.filled[0].r.left, 10);
  EXPECT_EQ(dc.filled[0].r.bottom, 20);

  // A gradient's rectangle becomes a clip path on these devices too.
  auto linear = MakeFill(FILL_LINEAR);
  PaintFill(&dc, kRed, kBlue, linear.get(), &r, nullptr, nullptr, 0, 1, nullptr);
  ASSERT_EQ(dc.gradients.size(), 1u);
  EXPECT_EQ(dc.gradients[0].hook.kind, 0);
  // The counters add up over the whole test: one push for the solid fill, one for the gradient,
  // and a third for type 8 below, which is clipped but sends no request.
  EXPECT_EQ(dc.pushes, 2);
  EXPECT_EQ(dc.pops, 2);

  // Type 8 has no request form.
  auto asSolid = MakeFill(FILL_ASSOLID);
  PaintFill(&dc, kRed, kBlue, asSolid.get(), &r, nullptr, nullptr, 0, 1, nullptr);
  EXPECT_EQ(dc.filled.size(), 1u);
  EXPECT_EQ(dc.pops, 3);
}

TEST(FillPainter, GradientRectangleOnARasterDeviceNeedsNoClipPath) {
  SurfaceDC s(300, 10, kBack);
  auto fill = MakeFill(FILL_LINEAR);
  RECT r{10, 2, 265, 7};
  // The rectangle spans 255 steps from x = 10 to 265, so the blue level equals x - 10: 127 at 137
  // and 255 at the right side, which is painted too.
  PaintFill(s.dc.get(), 0x02000000, 0x020000FF, fill.get(), &r, nullptr, nullptr, 0, 1, nullptr);
  EXPECT_EQ(s.dc->pushes, 0);
  EXPECT_EQ(s.Px(10, 4), 0u);
  EXPECT_EQ(s.Px(137, 4), 127u);
  EXPECT_EQ(s.Px(265, 4), 255u);
  EXPECT_EQ(s.Px(266, 4), kBack);
  EXPECT_EQ(s.Px(100, 1), kBack);
}

TEST(FillPainter, PictureFillPathsStayInsideTheTitle) {
  struct Case {
    const char* name;
    const char* path;  // null: refused
  };
  // An accepted name gets a leading backslash. Refused are an empty name, a leading slash of
  // either kind, a drive letter, and a part made of dots alone, wherever it stands. Dots within a
  // longer part, as in a..b.bmp, are fine.
  const Case cases[] = {{"tile.bmp", "\\tile.bmp"},
                        {"images\\tile.bmp", "\\images\\tile.bmp"},
                        {"a..b.bmp", "\\a..b.bmp"},
                        {"", nullptr},
                        {"..\\secret.bmp", nullptr},
                        {"images\\..\\..\\x.bmp", nullptr},
                        {"images/../x.bmp", nullptr},
                        {"images\\...\\x.bmp", nullptr},
                        {"\\windows\\x.bmp", nullptr},
                        {"/etc/passwd", nullptr},
                        {"c:\\x.bmp", nullptr},
                        {"images\\..", nullptr}};
  ResetPictureFills();
  for (const Case& t : cases) {
    char out[MAX_PATH] = "unchanged";
    bool ok = PictureFillPath(t.name, out, sizeof out);
    EXPECT_EQ(ok, t.path != nullptr) << t.name;
    if (t.path) {
      EXPECT_STREQ(out, t.path) << t.name;
    }
  }
  char small[4];
  // With the backslash and the closing zero this name needs 15 bytes, so it must be refused rather
  // than cut short.
  EXPECT_FALSE(PictureFillPath("long-name.bmp", small, sizeof small));
}

TEST(FillPainter, PictureFillsPaintNothingUntilPicturesCanBeRead) {
  SurfaceDC s(20, 20, kBack);
  auto fill = MakeFill(FILL_PICTURE);
  fill->Name = "tile.bmp";
  RECT r{0, 0, 19, 19};
  PaintFill(s.dc.get(), kRed, kBlue, fill.get(), &r, nullptr, nullptr, 0, 1, nullptr);
  fill->ImageType = 0x10001;
  fill->Cell.reset(new FillSTRUCT);  // a damaged file's object where the cell belongs
  PaintFill(s.dc.get(), kRed, kBlue, fill.get(), &r, nullptr, nullptr, 0, 1, nullptr);
  EXPECT_EQ(s.Px(5, 5), kBack);
  EXPECT_EQ(s.dc->clipCount, 0);
}

TEST(FillPainter, BrushObjectInstallsAndRestoresTheCurrentPattern) {
  // The variable is used for its address alone, as a mark that the device has its earlier pattern
  // back.
  int sentinel = 0;
  RecordingDC dc(20, 20, kDevFlagWindows);
  dc.bitsPerPixel = 1;
  dc.fillPattern = &sentinel;
  auto pattern = MakeFill(FILL_PATTERN, 3, 7);
  {
    // The brush swaps the device's pattern while it lives and restores it when the block ends. The
    // record is therefore examined inside the block and the sentinel after it.
    TarvinBrushFILL brush(&dc, 0x00FF0000, 0xFFFFFF, pattern.get());
    ASSERT_TRUE(brush.IsActive());
    EXPECT_EQ(brush.Colour(), 0x10FF0000u);
    auto* record = static_cast<const MonoBITMAP*>(dc.fillPattern);
    ASSERT_NE(static_cast<const void*>(record), static_cast<const void*>(&sentinel));
    EXPECT_EQ(record->width, 8);
    EXPECT_EQ(record->height, 1);
    EXPECT_EQ(record->bits[0], 0x80);
  }
  EXPECT_EQ(dc.fillPattern, &sentinel);
  {
    // A coloured background needs a colour record.
    TarvinBrushFILL brush(&dc, 0x00FF0000, 0x0000FF, pattern.get());
    ASSERT_TRUE(brush.IsActive());
    // The colours now sit in the image itself: byte 2 is the red of the first pixel, byte 3 the
    // blue of the second. The brush colour therefore no longer carries colour 1.
    EXPECT_EQ(brush.Colour(), 0x10000000u);
    auto* image = static_cast<const ImageRECORD*>(dc.fillPattern);
    EXPECT_EQ(image->kind, kImage24);
    EXPECT_EQ(image->rows[2], 0xFF);  // first pixel colour 1 (blue, green, red bytes)
    EXPECT_EQ(image->rows[3], 0xFF);  // second pixel colour 2
  }
  EXPECT_EQ(dc.fillPattern, &sentinel);
  struct Case {
    int type;
    std::uint16_t flags;
    DWORD colour1;
    bool active;
  };
  // A brush needs the Windows flag and a real colour. A pattern is also refused on a system
  // device, and a gradient has no brush form.
  const Case cases[] = {{FILL_SOLID, kDevFlagWindows, 0x123456, true},
                        {FILL_SOLID, kDevFlagWindows, kColourNone, false},
                        {FILL_PATTERN, kDevFlagWindows | kDevFlagSystemDevice, 0x123456, false},
                        {FILL_PATTERN, 0, 0x123456, false},
                        {FILL_LINEAR, kDevFlagWindows, 0x123456, false}};
  for (const Case& t : cases) {
    dc.flags = t.flags;
    auto fill = MakeFill(t.type, 3, 7);
    TarvinBrushFILL brush(&dc, t.colour1, 0xFFFFFF, fill.get());
    EXPECT_EQ(brush.IsActive(), t.active) << t.type << " " << t.flags;
    // The pattern stays the caller's even while a solid brush is active, so being active does not
    // mean that a pattern was installed.
    EXPECT_EQ(dc.fillPattern, &sentinel);
  }
}

}  // namespace
