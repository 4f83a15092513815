// Window and memory device contexts: surfaces, paint limits, clipping with
// origins, saved states, pens and shapes, colours and palettes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"

namespace {

// Draws through a device context on a 16 by 12 surface and checks the result by reading the
// surface's pixels directly. The fixture sizes the surface before it makes the context and deletes
// the context first, since the context works on a pointer to the surface. Within a test, resizing
// to the same size sets the pixels back to 0, so one case leaves nothing for the next. The tests
// without the fixture use memory contexts and follow the process-wide object count, mostly against
// a value taken at their start. A full reset of the GDI is tested too, and it voids handles made
// earlier.
class GdiSurfaceDC : public ::testing::Test {
 protected:
  void SetUp() override {
    surface.Resize(16, 12);
    dc = GdiCreateSurfaceDC(&surface);
  }
  void TearDown() override { GdiDeleteSurfaceDC(dc); }

  // The surface as rows of characters: '.' for 0, '#' for anything else.
  std::string Picture() const {
    std::string out;
    for (int y = 0; y < surface.height; ++y) {
      for (int x = 0; x < surface.width; ++x) out += surface.Row(y)[x] ? '#' : '.';
      out += '\n';
    }
    return out;
  }
  // Gives the raw pixel, 0x00RRGGBB. A COLORREF has red in its low byte, so RGB(0x11, 0x22, 0x33)
  // is the number 0x00332211 but reads here as 0x00112233. Keep x in 0..15 and y in 0..11; nothing
  // here checks them.
  std::uint32_t At(int x, int y) const { return surface.Row(y)[x]; }

  GdiSurface surface;
  HDC dc = nullptr;
};

TEST_F(GdiSurfaceDC, FillsLandInSurfaceFormatWithinTheLimit) {
  HBRUSH brush = CreateSolidBrush(RGB(0x11, 0x22, 0x33));
  RECT all{0, 0, 16, 12};
  FillRect(dc, &all, brush);
  EXPECT_EQ(At(0, 0), 0x00112233u);
  EXPECT_EQ(At(15, 11), 0x00112233u);
  // The paint limit of BeginPaint keeps drawing inside its rectangle.
  surface.Resize(16, 12);
  // Right and bottom are outside, so the limit lets through x 2 to 5 and y 3 to 4, eight pixels in
  // all.
  RECT limit{2, 3, 6, 5};
  GdiSetSurfaceDCLimit(dc, &limit);
  FillRect(dc, &all, brush);
  RECT box;
  EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
  EXPECT_TRUE(EqualRect(&box, &limit));
  GdiSetSurfaceDCLimit(dc, nullptr);
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 16; ++x) {
      POINT p{x, y};
      // ASSERT rather than EXPECT stops at the first wrong pixel instead of reporting up to 192 of
      // them.
      ASSERT_EQ(At(x, y), PtInRect(&limit, p) ? 0x00112233u : 0u) << x << "," << y;
    }
  }
  DeleteObject(brush);
}

TEST_F(GdiSurfaceDC, ViewportOriginMovesDrawingAndClipRectangles) {
  SetViewportOrgEx(dc, 4, 2, nullptr);
  // Logical (0, 0, 4, 4) is device (4, 2, 8, 6); the clip cuts it to x < 6.
  IntersectClipRect(dc, -4, -2, 2, 10);
  PatBlt(dc, 0, 0, 4, 4, WHITENESS);
  RECT box;
  GetClipBox(dc, &box);
  // The clip box comes back in logical units: device 0 to 6 less the origin's 4 is -4 to 2.
  EXPECT_EQ(box.left, -4);
  EXPECT_EQ(box.right, 2);
  EXPECT_EQ(Picture(),
            "................\n"
            "................\n"
            "....##..........\n"
            "....##..........\n"
            "....##..........\n"
            "....##..........\n"
            "................\n"
            "................\n"
            "................\n"
            "................\n"
            "................\n"
            "................\n");
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));
  // Logical (3, 0) is device (7, 2), past the clip's right edge at 6, though it lies on the
  // surface.
  EXPECT_EQ(GetPixel(dc, 3, 0), CLR_INVALID);  // outside the clip
  // Clip regions are device coordinates; ExcludeClipRect is logical.
  HRGN rgn = CreateRectRgn(0, 0, 16, 12);
  SelectClipRgn(dc, rgn);
  ExcludeClipRect(dc, 0, 0, 4, 4);  // device (4, 2, 8, 6)
  EXPECT_EQ(GetClipBox(dc, &box), COMPLEXREGION);
  EXPECT_FALSE(PtVisible(dc, 0, 0));
  // Device (3, 2), the pixel just left of the hole.
  EXPECT_TRUE(PtVisible(dc, -1, 0));
  SelectClipRgn(dc, nullptr);
  EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
  EXPECT_EQ(box.left, -4);
  EXPECT_EQ(box.right, 12);
  DeleteObject(rgn);
}

TEST_F(GdiSurfaceDC, SaveAndRestoreBringBackStateAndObjects) {
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  HGDIOBJ first = SelectObject(dc, red);
  int level = SaveDC(dc);
  EXPECT_EQ(level, 1);
  SetTextColor(dc, RGB(1, 2, 3));
  SetViewportOrgEx(dc, 5, 5, nullptr);
  IntersectClipRect(dc, 0, 0, 1, 1);
  // Red was selected before the first save, so the restore has to put it back in place of this
  // stock brush.
  SelectObject(dc, GetStockObject(BLACK_BRUSH));
  SaveDC(dc);
  SetBkMode(dc, TRANSPARENT);
  // A positive number names a saved level and drops it with those above it; a negative one counts
  // back from the newest. Nothing is left after this, so the -1 that follows fails.
  EXPECT_TRUE(RestoreDC(dc, 1));  // both levels go
  EXPECT_FALSE(RestoreDC(dc, -1));
  EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 0));
  EXPECT_EQ(GetBkMode(dc), OPAQUE);
  POINT org;
  GetViewportOrgEx(dc, &org);
  EXPECT_EQ(org.x, 0);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), red);
  RECT box;
  GetClipBox(dc, &box);
  EXPECT_EQ(box.right, 16);
  // Red leaves the context before it is deleted, so its deletion need not wait for a context to
  // let go of it.
  SelectObject(dc, first);
  EXPECT_TRUE(DeleteObject(red));
}

TEST_F(GdiSurfaceDC, LinesLeaveOutTheirLastPixelAndStylesBreak) {
  // The stock black pen through R2_NOT shows where it goes on black.
  SetROP2(dc, R2_NOT);
  MoveToEx(dc, 1, 1, nullptr);
  // This draws x 1 to 5 and the next line starts at (6, 1), so the corner is drawn once. Under
  // R2_NOT a pixel drawn by both lines would turn back to black and leave a gap.
  LineTo(dc, 6, 1);
  LineTo(dc, 6, 4);
  SetROP2(dc, R2_COPYPEN);
  // A dotted pen leaves its gaps alone in transparent mode.
  HPEN dots = CreatePen(PS_DOT, 1, RGB(255, 255, 255));
  HGDIOBJ old = SelectObject(dc, dots);
  SetBkMode(dc, TRANSPARENT);
  MoveToEx(dc, 0, 8, nullptr);
  // Covers x 0 to 11: three pixels on, three off, three on, three off. The position is left at
  // (12, 8), where the null pen's line starts.
  LineTo(dc, 12, 8);
  // The null pen draws nothing but still moves the position.
  SelectObject(dc, GetStockObject(NULL_PEN));
  LineTo(dc, 0, 11);
  POINT pos;
  GetCurrentPositionEx(dc, &pos);
  EXPECT_EQ(pos.y, 11);
  SelectObject(dc, old);
  DeleteObject(dots);
  EXPECT_EQ(Picture(),
            "................\n"
            ".######.........\n"
            "......#.........\n"
            "......#.........\n"
            "................\n"
            "................\n"
            "................\n"
            "................\n"
            "###...###.......\n"
            "................\n"
            "................\n"
            "................\n");
}

TEST_F(GdiSurfaceDC, RectangleEllipseInvertAndFrame) {
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  SelectObject(dc, GetStockObject(NULL_PEN));
  Rectangle(dc, 0, 0, 4, 3);  // no pen: one pixel short on right and bottom
  RECT inv{10, 0, 13, 2};
  // Each call turns the pixels over, so the second undoes the first and the third leaves them lit.
  // An even number of calls would show nothing.
  InvertRect(dc, &inv);
  InvertRect(dc, &inv);
  InvertRect(dc, &inv);
  RECT frame{5, 5, 10, 9};
  FrameRect(dc, &frame, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  EXPECT_EQ(Picture(),
            "###.......###...\n"
            "###.......###...\n"
            "................\n"
            "................\n"
            "................\n"
            ".....#####......\n"
            ".....#...#......\n"
            ".....#...#......\n"
            ".....#####......\n"
            "................\n"
            "................\n"
            "................\n");
  // With a pen, the outline is inside the rectangle and the brush fills the rest.
  surface.Resize(16, 12);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
  SelectObject(dc, pen);
  Rectangle(dc, 1, 1, 5, 4);
  EXPECT_EQ(At(1, 1), 0x000000FFu);
  // The rectangle (1, 1, 5, 4) ends at pixel (4, 3), so the pen must be found there and nothing at
  // (5, 4).
  EXPECT_EQ(At(4, 3), 0x000000FFu);
  EXPECT_EQ(At(2, 2), 0x00FFFFFFu);
  EXPECT_EQ(At(5, 4), 0u);
  Ellipse(dc, 6, 0, 16, 10);
  // The ellipse's box is x 6 to 15 and y 0 to 9. The three points are its middle, its top edge and
  // the box's corner, which the curve leaves out.
  EXPECT_EQ(At(11, 5), 0x00FFFFFFu);
  EXPECT_EQ(At(11, 0), 0x000000FFu);
  EXPECT_EQ(At(6, 0), 0u);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  DeleteObject(pen);
}

TEST_F(GdiSurfaceDC, ColoursResolveFromEveryForm) {
  SetPixelV(dc, 0, 0, RGB(1, 2, 3));
  SetPixelV(dc, 1, 0, PALETTERGB(4, 5, 6));
  // PALETTEINDEX reads the selected palette.
  struct {
    WORD version, count;
    PALETTEENTRY e[2];
  } lp{0x300, 2, {{10, 20, 30, 0}, {40, 50, 60, 0}}};
  HPALETTE pal = CreatePalette(reinterpret_cast<LOGPALETTE*>(&lp));
  HPALETTE old = SelectPalette(dc, pal, FALSE);
  RealizePalette(dc);
  SetPixelV(dc, 2, 0, PALETTEINDEX(1));
  // No context is given here, so the index has to be looked up when the brush is used. The fill
  // must therefore come while pal is selected; entry 0, {10, 20, 30}, gives 0x000A141E.
  HBRUSH brush = CreateSolidBrush(PALETTEINDEX(0));
  RECT r{3, 0, 4, 1};
  FillRect(dc, &r, brush);
  EXPECT_EQ(At(0, 0), 0x00010203u);
  EXPECT_EQ(At(1, 0), 0x00040506u);
  EXPECT_EQ(At(2, 0), 0x0028323Cu);
  EXPECT_EQ(At(3, 0), 0x000A141Eu);
  PALETTEENTRY e[2];
  EXPECT_EQ(GetPaletteEntries(pal, 0, 2, e), 2u);
  EXPECT_EQ(e[1].peGreen, 50);
  SelectPalette(dc, old, FALSE);
  DeleteObject(brush);
  DeleteObject(pal);
  // System colour brushes: (HBRUSH)(COLOR_WINDOW + 1) is white.
  RECT w{5, 0, 6, 1};
  // A small number stands in for a handle here. The added 1 keeps system colour 0 from looking
  // like a null brush.
  FillRect(dc, &w, reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_WINDOW + 1)));
  EXPECT_EQ(At(5, 0), 0x00FFFFFFu);
}

TEST(GdiDeviceCaps, TrueColourScreen) {
  HDC dc = CreateCompatibleDC(nullptr);
  // Set after the context was made, so the answers below must follow the present screen size, not
  // the one at creation.
  GdiSetScreenSize(1024, 768);
  EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 32);
  EXPECT_EQ(GetDeviceCaps(dc, PLANES), 1);
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 1024);
  EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 768);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);
  EXPECT_EQ(GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE, 0);
  EXPECT_NE(GetDeviceCaps(dc, RASTERCAPS) & RC_BITBLT, 0);
  EXPECT_EQ(GetDeviceCaps(dc, SIZEPALETTE), 0);
  // Puts back the size that GdiResetForTests also sets, so later tests don't see 1024 by 768.
  GdiSetScreenSize(800, 600);
  DeleteDC(dc);
}

TEST(GdiObjectsLife, EveryObjectIsFreedAndStaleHandlesFail) {
  // Objects left by earlier tests may still be counted, so the test compares with this number and
  // not with 0.
  std::size_t before = GdiLiveObjectCount();
  HBRUSH b = CreateSolidBrush(0);
  HPEN p = CreatePen(PS_SOLID, 2, 0);
  HRGN r = CreateRectRgn(0, 0, 1, 1);
  HBITMAP bm = CreateBitmap(4, 4, 1, 1, nullptr);
  HPALETTE pal = CreateHalftonePalette(nullptr);
  EXPECT_EQ(GdiLiveObjectCount(), before + 5);
  LOGPEN lp{};
  EXPECT_EQ(GetObjectA(p, sizeof(lp), &lp), static_cast<int>(sizeof(lp)));
  EXPECT_EQ(lp.lopnWidth.x, 2);
  WORD entries = 0;
  GetObjectA(pal, sizeof(entries), &entries);
  EXPECT_EQ(entries, 256);
  for (HGDIOBJ o : {static_cast<HGDIOBJ>(b), static_cast<HGDIOBJ>(p), static_cast<HGDIOBJ>(r),
                    static_cast<HGDIOBJ>(bm), static_cast<HGDIOBJ>(pal)}) {
    EXPECT_TRUE(DeleteObject(o));
  }
  EXPECT_EQ(GdiLiveObjectCount(), before);
  EXPECT_FALSE(PtInRegion(r, 0, 0));
  EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH)));  // stock objects stay
  EXPECT_NE(GdiAsBrush(GetStockObject(WHITE_BRUSH)), nullptr);
}

TEST(GdiObjectsLife, DeletedWhileSelectedGoesWhenLetGo) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
  HGDIOBJ old = SelectObject(dc, brush);
  std::size_t live = GdiLiveObjectCount();
  EXPECT_TRUE(DeleteObject(brush));  // the handle dies at once
  EXPECT_EQ(GdiLiveObjectCount(), live - 1);
  EXPECT_EQ(GetObjectType(brush), 0u);
  // The handle is already dead to lookups, yet the context still names it as the object it gives
  // up.
  EXPECT_EQ(SelectObject(dc, old), brush);  // the record is freed here
  DeleteDC(dc);
}

// Calls look up the handles they were given just before again and again;
// a handle freed after such use fails at once, and the others still work.
// More DCs and brushes than the few last found are used in turn.
TEST(GdiObjectsLife, HandlesUsedJustBeforeFailOnceFreed) {
  constexpr int kEach = 9;
  HDC dcs[kEach];
  HBRUSH brushes[kEach];
  for (int i = 0; i < kEach; ++i) {
    dcs[i] = CreateCompatibleDC(nullptr);
    brushes[i] = CreateSolidBrush(RGB(i, 0, 0));
  }
  for (int pass = 0; pass < 3; ++pass)
    for (int i = 0; i < kEach; ++i) {
      // The added 1 keeps the first context's colour from being 0, which is the answer expected
      // later from a freed context.
      SetBkColor(dcs[i], RGB(0, 0, i + 1));
      EXPECT_EQ(GetObjectType(brushes[i]), static_cast<DWORD>(OBJ_BRUSH));
    }
  // Frees 8, 6, 4, 2 and 0, each right after a use, and leaves 1, 3, 5 and 7 to be found between
  // them.
  for (int i = kEach - 1; i >= 0; i -= 2) {
    EXPECT_EQ(GetBkColor(dcs[i]), RGB(0, 0, i + 1));
    EXPECT_TRUE(DeleteDC(dcs[i]));
    EXPECT_EQ(GetObjectType(brushes[i]), static_cast<DWORD>(OBJ_BRUSH));
    EXPECT_TRUE(DeleteObject(brushes[i]));
  }
  for (int i = 0; i < kEach; ++i) {
    // Repeats the loop above as a formula: for i = 6, (8 - 6) % 2 is 0, so freed; for i = 3, 5 % 2
    // is 1, so live.
    const bool freed = (kEach - 1 - i) % 2 == 0;
    EXPECT_EQ(GetBkColor(dcs[i]), freed ? 0u : RGB(0, 0, i + 1)) << i;
    EXPECT_EQ(SaveDC(dcs[i]) != 0, !freed) << i;
    EXPECT_EQ(GetObjectType(brushes[i]), freed ? 0u : static_cast<DWORD>(OBJ_BRUSH)) << i;
    EXPECT_EQ(SelectObject(freed ? nullptr : dcs[i], brushes[i]) != nullptr, !freed) << i;
    if (freed) continue;
    EXPECT_TRUE(DeleteDC(dcs[i]));
    EXPECT_TRUE(DeleteObject(brushes[i]));
  }
}

// Many live handles, freed in a scattered order: those left are found,
// those freed are not, and the count follows.
TEST(GdiObjectsLife, ManyHandlesFreedInAnyOrder) {
  const std::size_t before = GdiLiveObjectCount();
  constexpr int kMany = 1500;
  std::vector<HBRUSH> brushes;
  std::vector<HDC> dcs;
  for (int i = 0; i < kMany; ++i) {
    brushes.push_back(CreateSolidBrush(static_cast<COLORREF>(i)));
    // Every fifth brush has a context beside it: brush i goes with dcs[i / 5], which makes 300
    // contexts.
    if (i % 5 == 0) dcs.push_back(CreateCompatibleDC(nullptr));
  }
  std::vector<bool> freed(kMany, false);
  for (int step = 0; step < kMany / 2; ++step) {
    // 7919 shares no factor with 1500, so the 750 steps reach 750 different handles in a scattered
    // order: 0, 419, 838, 1257, 176 and so on. A new kMany should keep that property; the check
    // below skips repeats.
    const int i = (step * 7919) % kMany;
    if (freed[i]) continue;
    EXPECT_TRUE(DeleteObject(brushes[i]));
    freed[i] = true;
    if (i % 5 == 0) {
      EXPECT_TRUE(DeleteDC(dcs[i / 5]));
    }
  }
  std::size_t live = 0;
  for (int i = 0; i < kMany; ++i) {
    EXPECT_EQ(GetObjectType(brushes[i]), freed[i] ? 0u : static_cast<DWORD>(OBJ_BRUSH)) << i;
    if (i % 5 == 0) {
      EXPECT_EQ(SaveDC(dcs[i / 5]) != 0, !freed[i]) << i;
    }
    live += freed[i] ? 0 : 1;
  }
  // Only brushes are added to live, although 150 contexts still exist here: contexts are not part
  // of this count.
  EXPECT_EQ(GdiLiveObjectCount(), before + live);
  for (int i = 0; i < kMany; ++i) {
    if (freed[i]) continue;
    EXPECT_TRUE(DeleteObject(brushes[i]));
    if (i % 5 == 0) {
      EXPECT_TRUE(DeleteDC(dcs[i / 5]));
    }
  }
  EXPECT_EQ(GdiLiveObjectCount(), before);
}

TEST(GdiObjectsLife, ResetFreesEverything) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bm = CreateBitmap(2, 2, 1, 1, nullptr);
  SelectObject(dc, bm);
  // The pen's handle is kept nowhere, and the region below is dropped too. Only the reset can free
  // them, even with a selection and a saved state holding on.
  SelectObject(dc, CreatePen(PS_SOLID, 1, 0));
  SaveDC(dc);
  CreateRectRgn(0, 0, 1, 1);
  GdiSetScreenSize(640, 480);
  GdiResetForTests();
  EXPECT_EQ(GdiLiveObjectCount(), 0u);
  EXPECT_FALSE(DeleteDC(dc));
  EXPECT_FALSE(DeleteObject(bm));
  HDC fresh = CreateCompatibleDC(nullptr);
  EXPECT_EQ(GetDeviceCaps(fresh, HORZRES), 800);
  DeleteDC(fresh);
}

TEST(GdiRects, HelpersTreatRightAndBottomAsOutside) {
  RECT a, b, out;
  SetRect(&a, 0, 0, 10, 10);
  SetRect(&b, 10, 0, 20, 10);
  // The two touch at x = 10, which is outside a and inside b, so they share no pixel.
  EXPECT_FALSE(IntersectRect(&out, &a, &b));
  EXPECT_TRUE(IsRectEmpty(&out));
  EXPECT_TRUE(UnionRect(&out, &a, &b));
  EXPECT_EQ(out.right, 20);
  EXPECT_FALSE(PtInRect(&a, POINT{10, 5}));
  EXPECT_TRUE(PtInRect(&a, POINT{9, 9}));
  // Leaves (5, 5, 5, 5), which has no width and so counts as empty.
  InflateRect(&a, -5, -5);
  EXPECT_TRUE(IsRectEmpty(&a));
  OffsetRect(&b, -10, 1);
  RECT want{0, 1, 10, 11};
  EXPECT_TRUE(EqualRect(&b, &want));
  RECT empty;
  SetRectEmpty(&empty);
  // An empty rectangle adds nothing to a union; its corner at (0, 0) must not stretch the result.
  EXPECT_TRUE(UnionRect(&out, &empty, &b));
  EXPECT_TRUE(EqualRect(&out, &b));
}

}  // namespace

namespace {

TEST_F(GdiSurfaceDC, ExtremeCoordinatesDrawOnlyWhatIsVisible) {
  HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  SelectObject(dc, white);
  // INT32_MIN + INT32_MAX is -1, so this ends just short of the surface.
  PatBlt(dc, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, PATCOPY);
  BitBlt(dc, -2000000000, 0, 2147483647, 1, dc, 0, 0, SRCCOPY);
  StretchBlt(dc, 0, 0, INT32_MIN, 5, dc, 0, 0, 3, INT32_MAX, SRCCOPY);
  MoveToEx(dc, INT32_MIN, 3, nullptr);
  // Half of this width is over 500 million pixels, so a line along y = 3 covers the whole surface.
  HPEN pen = CreatePen(PS_SOLID, 1 << 30, RGB(255, 255, 255));
  HGDIOBJ old = SelectObject(dc, pen);
  LineTo(dc, INT32_MAX, 3);
  SelectObject(dc, old);
  DeleteObject(pen);
  Ellipse(dc, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
  SetViewportOrgEx(dc, INT32_MAX, INT32_MAX, nullptr);
  // With the origin at INT32_MAX the left edge is 4294967293, too large for 32 bits; wrapped
  // round, it would come out as -3.
  RECT r{INT32_MAX - 1, 0, INT32_MAX, 1};
  FillRect(dc, &r, white);
  POINT poly[3] = {{INT32_MIN, INT32_MIN}, {INT32_MAX, 0}, {0, INT32_MAX}};
  HRGN rgn = CreatePolygonRgn(poly, 3, WINDING);
  ASSERT_NE(rgn, nullptr);
  OffsetRgn(rgn, INT32_MAX, INT32_MAX);
  FrameRgn(dc, rgn, white, INT32_MAX, 2);
  DeleteObject(rgn);
  EXPECT_NE(At(8, 3), 0u);  // what lies on the surface was drawn
}

}  // namespace

namespace {

TEST_F(GdiSurfaceDC, PieAndChordFillTheirSideOfTheEllipse) {
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  SelectObject(dc, GetStockObject(NULL_PEN));
  // The upper half: from the ray to the right counter-clockwise to the left.
  Pie(dc, 0, 0, 16, 12, 16, 6, 0, 6);
  EXPECT_NE(At(8, 2), 0u);
  EXPECT_EQ(At(8, 9), 0u);
  surface.Resize(16, 12);
  // The same rays as the pie in the other order: counter-clockwise from the left to the right runs
  // along the bottom.
  Chord(dc, 0, 0, 16, 12, 0, 6, 16, 6);  // the lower half
  EXPECT_EQ(At(8, 2), 0u);
  EXPECT_NE(At(8, 9), 0u);
  surface.Resize(16, 12);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
  HGDIOBJ old = SelectObject(dc, pen);
  Arc(dc, 0, 0, 16, 12, 16, 6, 0, 6);
  // The ellipse is 16 wide, so its top lies between columns 7 and 8, and either may hold the
  // pixel.
  EXPECT_NE(At(7, 0) | At(8, 0), 0u);
  EXPECT_EQ(At(7, 11) | At(8, 11), 0u);
  SelectObject(dc, old);
  DeleteObject(pen);
}

// The clip is a copy of the region selected: changing the region leaves it
// until the region is selected again. What may be drawn is the clip cut by
// the surface and the paint limit, through offsets and saved states.
TEST_F(GdiSurfaceDC, ASelectedClipIsACopyCutByTheSurfaceAndTheLimit) {
  auto box = [&] {
    RECT r{};
    GetClipBox(dc, &r);
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
  };
  HRGN rgn = CreateRectRgn(2, 2, 6, 5);
  EXPECT_EQ(SelectClipRgn(dc, rgn), SIMPLEREGION);
  SetRectRgn(rgn, 8, 6, 12, 9);
  PatBlt(dc, 0, 0, 16, 12, WHITENESS);
  EXPECT_EQ(At(3, 3), 0x00FFFFFFu);
  EXPECT_EQ(At(9, 7), 0u);
  EXPECT_EQ(SelectClipRgn(dc, rgn), SIMPLEREGION);
  EXPECT_EQ(SelectClipRgn(dc, rgn), SIMPLEREGION);
  PatBlt(dc, 0, 0, 16, 12, WHITENESS);
  EXPECT_EQ(At(9, 7), 0x00FFFFFFu);
  EXPECT_EQ(box(), "8,6,12,9");
  // Reaching past the surface, the clip is cut by it.
  SetRectRgn(rgn, -5, 8, 30, 20);
  EXPECT_EQ(SelectClipRgn(dc, rgn), SIMPLEREGION);
  EXPECT_EQ(box(), "0,8,16,12");
  SaveDC(dc);
  SetRectRgn(rgn, 1, 1, 3, 3);
  SelectClipRgn(dc, rgn);
  EXPECT_EQ(box(), "1,1,3,3");
  // Brings back the clip as it was saved, whatever rgn holds by now.
  RestoreDC(dc, -1);
  EXPECT_EQ(box(), "0,8,16,12");
  // The clip is kept uncut, and this result depends on it: (-5, 8, 30, 20) moves to (-2, 4, 33,
  // 16) and shows as 0,4,16,12. Moving the cut box (0, 8, 16, 12) instead would give 3,4,16,8.
  EXPECT_EQ(OffsetClipRgn(dc, 3, -4), SIMPLEREGION);
  EXPECT_EQ(box(), "0,4,16,12");
  // Inside the surface, the paint limit cuts it, and the limit gone it is
  // whole again.
  SetRectRgn(rgn, 2, 2, 12, 5);
  SelectClipRgn(dc, rgn);
  const RECT limit{0, 0, 8, 12};
  GdiSetSurfaceDCLimit(dc, &limit);
  EXPECT_EQ(box(), "2,2,8,5");
  PatBlt(dc, 0, 0, 16, 12, BLACKNESS);
  PatBlt(dc, 0, 0, 16, 12, WHITENESS);
  EXPECT_EQ(At(7, 3), 0x00FFFFFFu);
  // Inside the clip but past the limit's right edge at 8, so neither fill reaches it.
  EXPECT_EQ(At(9, 3), 0u);
  GdiSetSurfaceDCLimit(dc, nullptr);
  EXPECT_EQ(box(), "2,2,12,5");
  SelectClipRgn(dc, nullptr);
  EXPECT_EQ(box(), "0,0,16,12");
  DeleteObject(rgn);
}

TEST_F(GdiSurfaceDC, ExtSelectClipRgnCombinesWithTheCurrentClip) {
  HRGN left = CreateRectRgn(0, 0, 8, 12);
  HRGN top = CreateRectRgn(0, 0, 16, 6);
  ExtSelectClipRgn(dc, left, RGN_COPY);
  // XOR takes out the shared (0, 0, 8, 6) and leaves the lower left and upper right blocks, which
  // no single rectangle can describe.
  EXPECT_EQ(ExtSelectClipRgn(dc, top, RGN_XOR), COMPLEXREGION);
  PatBlt(dc, 0, 0, 16, 12, WHITENESS);
  EXPECT_EQ(At(2, 8), 0x00FFFFFFu);   // left only
  EXPECT_EQ(At(12, 2), 0x00FFFFFFu);  // top only
  EXPECT_EQ(At(2, 2), 0u);            // both
  EXPECT_EQ(At(12, 8), 0u);           // neither
  // A null region means "no clip" only with RGN_COPY; the other modes need a region to combine.
  EXPECT_EQ(ExtSelectClipRgn(dc, nullptr, RGN_AND), ERROR);
  EXPECT_EQ(ExtSelectClipRgn(dc, nullptr, RGN_COPY), SIMPLEREGION);
  DeleteObject(left);
  DeleteObject(top);
}

}  // namespace
