/*
 * Tests how outlines are stroked and filled, and how a shape is rendered into a mask bitmap and an
 * image bitmap. Some tests pass in a recording device and look at the values that reach it; others
 * draw for real and read pixels back. Shape coordinates are in eighths of a pixel, so window
 * extents, pen widths and picture cells are multiplied by 8 during a call and must be back to
 * their old values afterwards. The mask pass is process-wide state that turns other fills into
 * solid ones, so it has to return to 0 after use.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/Surface.h"
#include "render/DeviceContext.h"
#include "render/ScratchArena.h"
#include "render/WinDC.h"
#include "shapes/DrawOBJ.h"
#include "shapes/OutlinePaint.h"
#include "shapes/ShapeClasses.h"
#include "tests/shapes/ShapeTestDevices.h"

namespace {

constexpr double kPi = std::numbers::pi;

// Records what a fill request sees: the extents and the watched fill's Type
// and cell size at the moment the painter clips to the outline.
class FillWatchDC : public DeviceCONTEXT {
 public:
  int PushClipPath(const POINT*, const std::uint8_t*, std::int32_t count, std::int32_t winding,
                   const FixedXFORM*) override {
    // The values are copied here, while the call is running, because the painter undoes its
    // changes before it returns and a test could no longer see them.
    ++pushes;
    lastCount = count;
    lastRule = winding;
    extent = windowExtX;
    if (watched) {
      type = watched->Type;
      if (watched->Cell) {
        cellW = watched->Cell->W;
        cellH = watched->Cell->H;
      }
    }
    return 0;
  }
  void PopClipPath() override {}
  void StrokePolyline(const POINT*, const std::uint8_t*, std::int32_t count, std::int32_t width,
                      std::uint32_t, int, std::uint32_t, int closed) override {
    strokeCount = count;
    strokeWidth = width;
    strokeClosed = closed;
    extent = windowExtX;
  }
  // Set by a test to the fill it passes to the painter; while it is null, type and cell size are
  // not recorded. The -1 defaults below cannot be mistaken for a recorded fill type or winding
  // rule, so they show that no request came.
  FillSTRUCT* watched = nullptr;
  int pushes = 0;
  int lastCount = 0;
  int lastRule = -1;
  std::int32_t extent = 0;
  int type = -1;
  int cellW = 0, cellH = 0;
  int strokeCount = 0, strokeWidth = 0, strokeClosed = -1;
};

// The colour of one pixel of a bitmap.
COLORREF BitmapPixel(HBITMAP bitmap, int x, int y) {
  HDC memory = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(memory, bitmap);
  const COLORREF c = GetPixel(memory, x, y) & 0xFFFFFF;
  // The bitmap has to leave the memory device before the caller deletes it, since GDI does not
  // delete a bitmap that is still selected.
  SelectObject(memory, old);
  DeleteDC(memory);
  return c;
}

SIZE BitmapSize(HBITMAP bitmap) {
  BITMAP bm{};
  GetObjectA(bitmap, sizeof bm, &bm);
  return {bm.bmWidth, bm.bmHeight};
}

class OutlinePaint : public ShapeClassesTest {
 protected:
  void SetUp() override {
    ShapeClassesTest::SetUp();
    ResetScratchArena();
  }
};

// Ten pixels a side, at eight units to the pixel.
const POINT kSquare[4] = {{0, 0}, {80, 0}, {80, 80}, {0, 80}};
const PointKIND kSquareKinds[4] = {6, 2, 2, 2};

TEST_F(OutlinePaint, StrokeScalesExtentsAndWidthForTheCallOnly) {
  FillWatchDC dc;
  dc.windowExtX = 3;
  dc.windowExtY = 5;
  StrokeOutline(&dc, kSquare, kSquareKinds, 4, 2, 0, kRopCopy, 0, 1);
  // 3 * 8 = 24 for the extent and 2 * 8 = 16 for the pen, both seen during the call; the extents
  // of 3 and 5 are back afterwards.
  EXPECT_EQ(dc.extent, 24);
  EXPECT_EQ(dc.strokeWidth, 16);
  EXPECT_EQ(dc.strokeClosed, 1);
  EXPECT_EQ(dc.strokeCount, 4);
  EXPECT_EQ(dc.windowExtX, 3);
  EXPECT_EQ(dc.windowExtY, 5);
}

TEST_F(OutlinePaint, FillChangesTheFillOnlyForTheCall) {
  // The seen values count only in rows that expect a push. A picture cell 5 wide is seen as 5 * 8
  // = 40, even in the mask pass where its type reads as solid; the cells of other fills stay at 5.
  struct CASE {
    const char* what;
    int type;
    int maskPass;
    int pushes;
    int seenType;
    int seenW;
  } cases[] = {
      {"solid", FILL_SOLID, 0, 1, FILL_SOLID, 5},
      {"picture tile", FILL_PICTURE, 0, 1, FILL_PICTURE, 40},
      {"gradient", FILL_LINEAR, 0, 1, FILL_LINEAR, 5},
      {"gradient, mask", FILL_LINEAR, 1, 1, FILL_SOLID, 5},
      {"pattern, mask", FILL_PATTERN, 1, 1, FILL_SOLID, 5},
      {"picture, mask", FILL_PICTURE, 1, 1, FILL_SOLID, 40},
      {"none, mask", FILL_NONE, 1, 0, -1, 0},
      {"out of range", 12, 0, 0, -1, 0},
  };
  for (const CASE& c : cases) {
    FillSTRUCT fill;
    fill.Type = c.type;
    fill.Cell->W = 5;
    fill.Cell->H = 7;
    FillWatchDC dc;
    dc.watched = &fill;
    SetMaskPass(c.maskPass);
    FillOutline(&dc, 0, 0, &fill, nullptr, kSquare, kSquareKinds, 4, kFillWinding, nullptr);
    // Reset before the checks so that the next row and later tests do not inherit the mask pass.
    SetMaskPass(0);
    EXPECT_EQ(dc.pushes, c.pushes) << c.what;
    if (c.pushes) {
      EXPECT_EQ(dc.type, c.seenType) << c.what;
      EXPECT_EQ(dc.cellW, c.seenW) << c.what;
      EXPECT_EQ(dc.extent, 8) << c.what;
      EXPECT_EQ(dc.lastRule, kFillWinding) << c.what;
    }
    EXPECT_EQ(fill.Type, c.type) << c.what;
    EXPECT_EQ(fill.Cell->W, 5) << c.what;
    EXPECT_EQ(fill.Cell->H, 7) << c.what;
    EXPECT_EQ(dc.windowExtX, 1) << c.what;
    EXPECT_EQ(dc.windowExtY, 1) << c.what;
  }

  // A null fill paints nothing and leaves the extents alone.
  FillWatchDC none;
  FillOutline(&none, 0, 0, nullptr, nullptr, kSquare, kSquareKinds, 4, kFillEvenOdd, nullptr);
  EXPECT_EQ(none.pushes, 0);
  EXPECT_EQ(none.windowExtX, 1);
}

TEST_F(OutlinePaint, MaskAndImageCoverTheBoundRectangle) {
  ShapeRECT rect(11, 21, 29, 24);  // bound (10, 20, 30, 25) with line type 1
  rect.PenColor = 0x0000FF;
  rect.BrushColor1 = 0x00FF00;
  rect.Fill->Type = FILL_LINEAR;
  const RECT bound = rect.GetBoundRect();
  ASSERT_EQ(bound.left, 10);
  ASSERT_EQ(bound.bottom, 25);

  HBITMAP mask = nullptr, image = nullptr;
  ASSERT_EQ(rect.RenderMaskBitmaps(&mask, &image, 0), 1);
  ASSERT_NE(mask, nullptr);
  ASSERT_NE(image, nullptr);
  // Both edges of the bound belong to it, so the width is 30 - 10 + 1 = 21 and the height 25 - 20
  // + 1 = 6.
  EXPECT_EQ(BitmapSize(mask).cx, 21);
  EXPECT_EQ(BitmapSize(mask).cy, 6);
  EXPECT_EQ(BitmapSize(image).cx, 21);
  EXPECT_EQ(BitmapSize(image).cy, 6);
  // Geometry and fill are as they were.
  EXPECT_EQ(rect.GetRect().left, 88);
  EXPECT_EQ(rect.GetRect().top, 168);
  EXPECT_EQ(rect.Fill->Type, FILL_LINEAR);
  EXPECT_EQ(GetMaskPass(), 0);

  EXPECT_EQ(BitmapPixel(mask, 0, 0), 0xFFFFFFu);   // outside the stroke
  // Bitmap pixels count from the bound's corner: (1, 2) is page pixel (11, 22), on the left edge
  // of the rectangle.
  EXPECT_EQ(BitmapPixel(mask, 1, 2), 0u);          // stroke
  EXPECT_EQ(BitmapPixel(mask, 10, 2), 0u);         // inside, gradient painted solid
  EXPECT_EQ(BitmapPixel(image, 0, 0), 0u);         // not drawn: black
  EXPECT_EQ(BitmapPixel(image, 1, 2), 0x0000FFu);  // red pen as a Windows colour
  DeleteObject(mask);
  DeleteObject(image);
}

TEST_F(OutlinePaint, MaskPassPaintsEveryNonEmptyFillSolid) {
  struct CASE {
    int type;
    bool inside;
  } cases[] = {{FILL_SOLID, true}, {FILL_PATTERN, true}, {FILL_LINEAR, true},
               {FILL_RADIAL, true}, {FILL_NONE, false}};
  for (const CASE& c : cases) {
    ShapeRECT rect(0, 0, 30, 20);
    rect.Fill->Type = c.type;
    rect.Fill->PatternNo = 5;
    HBITMAP mask = nullptr, image = nullptr;
    ASSERT_EQ(rect.RenderMaskBitmaps(&mask, &image, 0), 1) << c.type;
    // The pixel lies near the middle, well away from the stroke, so only the fill can turn it
    // black. An empty fill leaves it unpainted.
    EXPECT_EQ(BitmapPixel(mask, 16, 11) == 0u, c.inside) << c.type;
    EXPECT_EQ(rect.Fill->Type, c.type);
    DeleteObject(mask);
    DeleteObject(image);
  }
}

TEST_F(OutlinePaint, PictureCellSizeSurvivesRepeatedRenders) {
  ShapeRECT rect(0, 0, 30, 20);
  rect.Fill->Type = FILL_PICTURE;
  rect.Fill->Cell->W = 5;
  rect.Fill->Cell->H = 7;
  // Several rounds make a lost restore visible: a cell left scaled would grow from 5 to 40 and
  // then further with every rendering.
  for (int i = 0; i < 3; ++i) {
    HBITMAP mask = nullptr, image = nullptr;
    rect.RenderMaskBitmaps(&mask, &image, 0);
    DeleteObject(mask);
    DeleteObject(image);
  }
  EXPECT_EQ(rect.Fill->Type, FILL_PICTURE);
  EXPECT_EQ(rect.Fill->Cell->W, 5);
  EXPECT_EQ(rect.Fill->Cell->H, 7);
}

TEST_F(OutlinePaint, OversizedOrEmptyBoundsRenderNothing) {
  // The first box is 20000 pixels wide but only 10 high, so it is refused despite its modest area.
  // The second is 120000 by 60000 pixels, whose product no longer fits in 32 bits.
  struct CASE {
    RECT box;
  } cases[] = {{{0, 0, 8 * 20000, 80}}, {{-8 * 60000, 0, 8 * 60000, 8 * 60000}}};
  for (const CASE& c : cases) {
    ShapeRECT rect;
    rect._Left = c.box.left;
    rect._Top = c.box.top;
    rect._Right = c.box.right;
    rect._Bottom = c.box.bottom;
    // Non-null on entry, to prove that a refused rendering clears both handles and does not leave
    // the caller with stale ones to delete.
    HBITMAP mask = reinterpret_cast<HBITMAP>(1), image = reinterpret_cast<HBITMAP>(1);
    EXPECT_EQ(rect.RenderMaskBitmaps(&mask, &image, 0), 0);
    EXPECT_EQ(mask, nullptr);
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(rect.GetRect().left, c.box.left);
  }
  DrawOBJ base;  // bound (-100, -100, -100, -100): a single pixel
  HBITMAP mask = nullptr, image = nullptr;
  EXPECT_EQ(base.RenderMaskBitmaps(&mask, &image, 0), 1);
  DeleteObject(mask);
  DeleteObject(image);
}

// Every pixel an object paints lies inside its bound rectangle, whatever its
// pen, turn and lean, so the mask and image never cut the object.
TEST_F(OutlinePaint, DrawnPixelsStayInsideTheBoundRectangle) {
  // In eighths of a pixel: a plain box, one only 2 pixels wide, one with its corners swapped, and
  // one whose edges fall between whole pixels.
  const RECT boxes[] = {{0, 0, 400, 240}, {0, 0, 16, 400}, {400, 240, 0, 0}, {3, 5, 91, 163}};
  const double angles[] = {0.0, 0.3, kPi / 2, 2.0, 3.9, 5.8};
  const double leans[] = {0.0, 0.35, -0.5};
  for (const RECT& box : boxes) {
    for (int type = 0; type <= 5; ++type) {
      for (double angle : angles) {
        for (double lean : leans) {
          ShapeSurfaceDC s(160, 160);
          ShapeRECT rect;
          // Moved 50 pixels in from the corner, so that turned and leaning shapes have room on the
          // 160-pixel surface and stray pixels can be seen.
          rect._Left = box.left + 8 * 50;
          rect._Top = box.top + 8 * 50;
          rect._Right = box.right + 8 * 50;
          rect._Bottom = box.bottom + 8 * 50;
          rect.PenLineType = type;
          rect.Angle = angle;
          rect.LeanAng = lean;
          rect.BrushColor1 = 0x00FF00;
          rect.Draw(s.dc.get(), 0, 0);
          const RECT b = rect.GetBoundRect();
          // Counted over the whole surface and checked once per combination, which gives one
          // message with the settings instead of one for each stray pixel. The bound's right and
          // bottom edges still count as inside.
          int outside = 0;
          for (int y = 0; y < 160; ++y)
            for (int x = 0; x < 160; ++x)
              if (s.Px(x, y) != 0xFFFFFFu && (x < b.left || x > b.right || y < b.top || y > b.bottom))
                ++outside;
          EXPECT_EQ(outside, 0) << "box " << box.right << "x" << box.bottom << " type " << type
                                << " angle " << angle << " lean " << lean;
        }
      }
    }
  }
}

TEST_F(OutlinePaint, MaskedDrawBlitsOnlyFillsThatNeedIt) {
  // Solid: drawn straight, no bitmaps kept.
  ShapeSurfaceDC a(80, 60);
  ShapeRECT solid(10, 10, 50, 40);
  solid.BrushColor1 = 0x00FF00;
  solid.DrawMasked(a.dc.get(), 0);
  EXPECT_EQ(solid.MaskBitmap, nullptr);
  EXPECT_EQ(solid.ImageBitmap, nullptr);
  EXPECT_EQ(a.Px(30, 25), 0x00FF00u);

  // Gradient: rendered once, kept, and composed over the page.
  ShapeSurfaceDC b(80, 60);
  // Neither white nor black, so the page cannot be confused with the mask's white or with the
  // black of undrawn image pixels.
  std::fill(b.surface.pixels.begin(), b.surface.pixels.end(), 0x123456u);
  ShapeRECT gradient(10, 10, 50, 40);
  gradient.PenColor = 0x0000FF;
  gradient.Fill->Type = FILL_LINEAR;
  gradient.DrawMasked(b.dc.get(), 0);
  ASSERT_NE(gradient.MaskBitmap, nullptr);
  ASSERT_NE(gradient.ImageBitmap, nullptr);
  HBITMAP kept = gradient.MaskBitmap;
  EXPECT_EQ(b.Px(5, 5), 0x123456u);      // the page shows through
  // The surface holds red in the high byte, while the pen is a Windows colour with red in the low
  // byte: 0x0000FF is read back as 0xFF0000.
  EXPECT_EQ(b.Px(10, 25), 0xFF0000u);    // the pen
  EXPECT_NE(b.Px(30, 25), 0x123456u);    // the fill
  gradient.DrawMasked(b.dc.get(), 0);
  EXPECT_EQ(gradient.MaskBitmap, kept);
  // The kept bitmaps hold the old pen colour, so the setter must drop them or the next masked draw
  // would show it again.
  gradient.SetPenColor(0);
  EXPECT_EQ(gradient.MaskBitmap, nullptr);
}

TEST_F(OutlinePaint, DevicesAreMadeAndReleased) {
  WinDC* screen = CreateWindowDC(nullptr);
  ASSERT_NE(screen, nullptr);
  // A window device starts without a clip region, whereas a memory device gets one with a box from
  // -0x8000 to 0x8000.
  EXPECT_EQ(screen->clipRegion, nullptr);
  ReleaseWindowDC(nullptr, screen);

  WinDC* memory = CreateMemoryDC(nullptr);
  ASSERT_NE(memory, nullptr);
  ASSERT_NE(memory->clipRegion, nullptr);
  EXPECT_EQ(memory->clipRegion->box.left, -0x8000);
  EXPECT_EQ(memory->clipRegion->box.right, 0x8000);
  // A memory device can be made from another one as well as from null; the second is released
  // before its source.
  WinDC* second = CreateMemoryDC(memory);
  ASSERT_NE(second, nullptr);
  ReleaseMemoryDC(second);
  ReleaseMemoryDC(memory);
}

TEST_F(OutlinePaint, ProcessWideStateResets) {
  SetMinPenWidth(4);
  SetMaskPass(1);
  int document = 0;
  // The local only lends a non-null address, to be compared and not used as a document.
  SetDrawingDocument(reinterpret_cast<VelmoraDoc*>(&document));
  // Shows that the setter took effect, so the 1 read after the reset is not just a value that
  // never changed.
  EXPECT_EQ(GetMinPenWidth(), 4);
  ResetOutlinePaintState();
  EXPECT_EQ(GetMinPenWidth(), 1);
  EXPECT_EQ(GetMaskPass(), 0);
  EXPECT_EQ(GetDrawingDocument(), nullptr);
  ASSERT_NE(DefaultFILL(), nullptr);
  EXPECT_EQ(DefaultFILL()->Type, FILL_SOLID);
}

}  // namespace
