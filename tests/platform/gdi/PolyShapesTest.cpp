// Several polygons filled as one area, several polylines, and cubic pieces.
#include <gtest/gtest.h>

#include "platform/gdi/Gdi.h"

namespace {

class PolyShapes : public ::testing::Test {
 protected:
  void SetUp() override {
    GdiResetForTests();
    dc = CreateCompatibleDC(nullptr);
    bm = CreateBitmap(100, 100, 1, 32, nullptr);
    SelectObject(dc, bm);
    const RECT all{0, 0, 100, 100};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  void TearDown() override {
    DeleteDC(dc);
    DeleteObject(bm);
    GdiResetForTests();
  }
  COLORREF At(int x, int y) { return GetPixel(dc, x, y) & 0xFFFFFF; }
  HDC dc = nullptr;
  HBITMAP bm = nullptr;
};

TEST_F(PolyShapes, PolyPolygonFillsByModeAndOutlinesEachPolygon) {
  SelectObject(dc, GetStockObject(BLACK_BRUSH));
  SelectObject(dc, GetStockObject(NULL_PEN));
  // A square with a square inside, both clockwise.
  const POINT pts[] = {{10, 10}, {90, 10}, {90, 90}, {10, 90}, {30, 30}, {70, 30}, {70, 70}, {30, 70}};
  const INT counts[] = {4, 4};
  SetPolyFillMode(dc, ALTERNATE);
  ASSERT_TRUE(PolyPolygon(dc, pts, counts, 2));
  EXPECT_EQ(At(20, 50), 0u);
  EXPECT_EQ(At(50, 50), 0xFFFFFFu);  // the hole
  SetPolyFillMode(dc, WINDING);
  ASSERT_TRUE(PolyPolygon(dc, pts, counts, 2));
  EXPECT_EQ(At(50, 50), 0u);
  // Outlines of both polygons with a red pen and no fill.
  HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  SelectObject(dc, red);
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  const POINT apart[] = {{5, 5}, {15, 5}, {15, 15}, {60, 60}, {80, 60}, {80, 80}};
  const INT threes[] = {3, 3};
  ASSERT_TRUE(PolyPolygon(dc, apart, threes, 2));
  EXPECT_EQ(At(10, 5), 0x0000FFu);
  EXPECT_EQ(At(70, 60), 0x0000FFu);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  DeleteObject(red);
  const INT bad[] = {3, 1};
  EXPECT_FALSE(PolyPolygon(dc, apart, bad, 2));
}

TEST_F(PolyShapes, PolyPolylineAndBeziers) {
  const POINT lines[] = {{0, 10}, {40, 10}, {0, 20}, {40, 20}};
  const DWORD counts[] = {2, 2};
  ASSERT_TRUE(PolyPolyline(dc, lines, counts, 2));
  EXPECT_EQ(At(20, 10), 0u);
  EXPECT_EQ(At(20, 20), 0u);
  EXPECT_EQ(At(20, 15), 0xFFFFFFu);  // not joined
  // A piece whose control points lie on the chord is the straight line.
  const POINT straight[] = {{10, 50}, {30, 50}, {60, 50}, {90, 50}};
  ASSERT_TRUE(PolyBezier(dc, straight, 4));
  EXPECT_EQ(At(75, 50), 0u);
  // A bowed piece passes through its midpoint (50, 50 + 0.75 * 40).
  MoveToEx(dc, 10, 60, nullptr);
  const POINT bowed[] = {{10, 100}, {90, 100}, {90, 60}};
  ASSERT_TRUE(PolyBezierTo(dc, bowed, 3));
  EXPECT_EQ(At(50, 90), 0u);
  POINT pos{};
  GetCurrentPositionEx(dc, &pos);
  EXPECT_EQ(pos.x, 90);
  EXPECT_EQ(pos.y, 60);
  EXPECT_FALSE(PolyBezier(dc, straight, 3));
  EXPECT_FALSE(PolyBezierTo(dc, bowed, 2));
}

TEST_F(PolyShapes, FloodFillsUpToABorderOrOverASurface) {
  // A black square outline; a red brush floods its inside only.
  Rectangle(dc, 20, 20, 60, 60);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  SelectObject(dc, red);
  ASSERT_TRUE(FloodFill(dc, 40, 40, RGB(0, 0, 0)));
  EXPECT_EQ(At(40, 40), 0x0000FFu);
  EXPECT_EQ(At(21, 58), 0x0000FFu);
  EXPECT_EQ(At(20, 40), 0u);
  EXPECT_EQ(At(10, 40), 0xFFFFFFu);
  // The white surface outside, with the origin moved.
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  SelectObject(dc, blue);
  SetWindowOrgEx(dc, 5, 5, nullptr);
  ASSERT_TRUE(ExtFloodFill(dc, 10, 10, RGB(255, 255, 255), FLOODFILLSURFACE));  // device (5, 5)
  SetWindowOrgEx(dc, 0, 0, nullptr);
  EXPECT_EQ(At(10, 40), 0xFF0000u);
  EXPECT_EQ(At(99, 99), 0xFF0000u);
  EXPECT_EQ(At(40, 40), 0x0000FFu);
  EXPECT_EQ(At(20, 40), 0u);
  // A start on the border colour fills nothing.
  EXPECT_FALSE(FloodFill(dc, 20, 40, RGB(0, 0, 0)));
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(red);
  DeleteObject(blue);
}

TEST(GdiPalettes, AnimatePaletteReplacesOnlyReservedEntries) {
  GdiResetForTests();
  struct {
    WORD version, count;
    PALETTEENTRY e[3];
  } lp{0x300, 3, {{1, 1, 1, 0}, {2, 2, 2, PC_RESERVED}, {3, 3, 3, PC_RESERVED}}};
  HPALETTE pal = CreatePalette(reinterpret_cast<LOGPALETTE*>(&lp));
  const PALETTEENTRY fresh[3] = {{9, 9, 9, PC_RESERVED}, {8, 8, 8, PC_RESERVED}, {7, 7, 7, PC_RESERVED}};
  ASSERT_TRUE(AnimatePalette(pal, 1, 3, fresh));  // from entry 1: runs past the end, clipped
  PALETTEENTRY out[3];
  ASSERT_EQ(GetPaletteEntries(pal, 0, 3, out), 3u);
  EXPECT_EQ(out[0].peRed, 1);
  EXPECT_EQ(out[1].peRed, 9);
  EXPECT_EQ(out[2].peRed, 8);
  ASSERT_TRUE(AnimatePalette(pal, 0, 1, fresh));
  ASSERT_EQ(GetPaletteEntries(pal, 0, 1, out), 1u);
  EXPECT_EQ(out[0].peRed, 1);  // not reserved
  DeleteObject(pal);
  GdiResetForTests();
}

}  // namespace
