// Paths, the mixed line and curve calls, arc direction, page mapping with
// extents, world transforms, user-styled pens and 16-bit text.
#include <gtest/gtest.h>

#include "platform/gdi/Gdi.h"

namespace {

// Checks a memory DC by drawing on a white 100 x 100 bitmap and reading pixels back, or by asking
// the DC for points and state. SetUp makes the DC and bitmap afresh for each test, so mapping,
// pens and clips set in one test do not reach the next. The drawing tests pick pixels on and off
// the expected shape, and Black counts over an area where an exact pixel would be too strict or
// nothing may be drawn. Path tests keep the order BeginPath, drawing calls, EndPath, then one call
// that uses up the path.
class PathsAndMapping : public ::testing::Test {
 protected:
  void SetUp() override {
    GdiResetForTests();
    dc = CreateCompatibleDC(nullptr);
    bm = CreateBitmap(100, 100, 1, 32, nullptr);
    SelectObject(dc, bm);
    Clear();
  }
  void TearDown() override {
    // The DC goes first: the bitmap is still selected into it, and GDI does not delete a bitmap
    // while a DC holds it.
    DeleteDC(dc);
    DeleteObject(bm);
    GdiResetForTests();
  }
  void Clear() {
    const RECT all{0, 0, 100, 100};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  // The pixel at device (x, y), whatever mapping the DC is in.
  COLORREF At(int x, int y) {
    const int saved = SaveDC(dc);
    // The transform is reset before the mode changes, because GM_COMPATIBLE is refused while a
    // transform is in force. In a DC already in that mode this call just fails, which does no
    // harm, so its result is ignored.
    ModifyWorldTransform(dc, nullptr, MWT_IDENTITY);
    SetGraphicsMode(dc, GM_COMPATIBLE);
    SetMapMode(dc, MM_TEXT);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetViewportOrgEx(dc, 0, 0, nullptr);
    // A COLORREF keeps red in the low byte, so pure red reads 0x0000FF and pure blue 0xFF0000. The
    // mask drops the top byte.
    const COLORREF c = GetPixel(dc, x, y) & 0xFFFFFF;
    RestoreDC(dc, saved);
    return c;
  }
  // Counts pixels that are exactly black; right and bottom are exclusive, as usual for a RECT. At
  // saves and restores the DC for each pixel, so keep the areas small.
  int Black(const RECT& r) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += At(x, y) == 0;
    return n;
  }
  HDC dc = nullptr;
  HBITMAP bm = nullptr;
};

TEST_F(PathsAndMapping, PathRecordsInsteadOfDrawingThenFills) {
  SelectObject(dc, GetStockObject(BLACK_BRUSH));
  ASSERT_TRUE(BeginPath(dc));
  MoveToEx(dc, 10, 10, nullptr);
  LineTo(dc, 60, 10);
  LineTo(dc, 60, 60);
  EXPECT_TRUE(CloseFigure(dc));
  Rectangle(dc, 70, 70, 90, 90);
  EXPECT_EQ(Black(RECT{0, 0, 100, 100}), 0);  // nothing drawn while recording
  EXPECT_FALSE(FillPath(dc));                  // the bracket is still open
  ASSERT_TRUE(EndPath(dc));
  // A size of 0 asks for the count alone: three points for the triangle and four for the
  // rectangle. CloseFigure adds no point; it sets a flag on the last one, which kinds[2] shows
  // below.
  EXPECT_EQ(GetPath(dc, nullptr, nullptr, 0), 7);
  POINT pts[7];
  BYTE kinds[7];
  ASSERT_EQ(GetPath(dc, pts, kinds, 7), 7);
  EXPECT_EQ(kinds[0], PT_MOVETO);
  EXPECT_EQ(kinds[2], PT_LINETO | PT_CLOSEFIGURE);
  // Points 0 to 2 are the triangle, so point 4 is the rectangle's second corner, on its right
  // edge.
  EXPECT_EQ(pts[4].x, 90);
  ASSERT_TRUE(FillPath(dc));
  // The triangle below the diagonal from (10, 10) to (60, 60), the square.
  EXPECT_EQ(At(50, 20), 0u);
  EXPECT_EQ(At(20, 50), 0xFFFFFFu);
  EXPECT_EQ(At(80, 80), 0u);
  // The path is used up.
  EXPECT_FALSE(FillPath(dc));
  EXPECT_EQ(GetPath(dc, nullptr, nullptr, 0), -1);
}

TEST_F(PathsAndMapping, StrokeCurvesAndAbort) {
  ASSERT_TRUE(BeginPath(dc));
  MoveToEx(dc, 10, 50, nullptr);
  // The current position (10, 50) is the curve's first point. Halfway along, x = (10 + 3*10 + 3*90
  // + 90) / 8 = 50 and y = (50 + 3*10 + 3*10 + 50) / 8 = 20.
  const POINT curve[3] = {{10, 10}, {90, 10}, {90, 50}};
  ASSERT_TRUE(PolyBezierTo(dc, curve, 3));
  ASSERT_TRUE(EndPath(dc));
  ASSERT_TRUE(StrokePath(dc));
  EXPECT_EQ(At(50, 20), 0u);  // the top of the curve (y = 10 + 0.75 * ... = 20)
  // The curve stays open: stroking adds no line from its end back to its start along y = 50.
  EXPECT_EQ(At(50, 50), 0xFFFFFFu);
  EXPECT_EQ(At(10, 50), 0u);
  // An aborted path draws nothing.
  Clear();
  BeginPath(dc);
  Ellipse(dc, 10, 10, 90, 90);
  ASSERT_TRUE(AbortPath(dc));
  EXPECT_FALSE(StrokePath(dc));
  EXPECT_EQ(Black(RECT{0, 0, 100, 100}), 0);
}

TEST_F(PathsAndMapping, ClipPathLimitsDrawing) {
  BeginPath(dc);
  Ellipse(dc, 20, 20, 80, 80);
  EndPath(dc);
  ASSERT_TRUE(SelectClipPath(dc, RGN_COPY));
  const RECT all{0, 0, 100, 100};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(At(50, 50), 0u);
  EXPECT_EQ(At(22, 22), 0xFFFFFFu);  // the ellipse's corner is outside
  EXPECT_EQ(At(5, 50), 0xFFFFFFu);
}

TEST_F(PathsAndMapping, WidenedPathFillsTheStroke) {
  HPEN wide = CreatePen(PS_SOLID, 10, 0);
  SelectObject(dc, wide);
  SelectObject(dc, GetStockObject(BLACK_BRUSH));
  BeginPath(dc);
  MoveToEx(dc, 10, 50, nullptr);
  LineTo(dc, 90, 50);
  EndPath(dc);
  // Widening replaces the line with the outline of the selected pen's stroke, about y 45 to 55.
  // Without it the path would enclose no area for the brush to fill.
  ASSERT_TRUE(WidenPath(dc));
  ASSERT_TRUE(FillPath(dc));
  EXPECT_EQ(At(50, 47), 0u);
  EXPECT_EQ(At(50, 53), 0u);
  EXPECT_EQ(At(50, 60), 0xFFFFFFu);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  DeleteObject(wide);
}

TEST_F(PathsAndMapping, PolyDrawArcToAndAngleArc) {
  const POINT pts[] = {{10, 10}, {40, 10}, {40, 40}, {50, 60}, {60, 60}, {70, 60}};
  const BYTE kinds[] = {PT_MOVETO, PT_LINETO, PT_LINETO | PT_CLOSEFIGURE, PT_BEZIERTO, PT_BEZIERTO, PT_BEZIERTO};
  ASSERT_TRUE(PolyDraw(dc, pts, kinds, 6));
  EXPECT_EQ(At(25, 10), 0u);
  EXPECT_EQ(At(25, 25), 0u);  // the closing line back to (10, 10)
  POINT pos;
  GetCurrentPositionEx(dc, &pos);
  EXPECT_EQ(pos.x, 70);
  // Bezier points must come in threes; a single one followed by a line makes the whole call fail.
  const BYTE bad[] = {PT_MOVETO, PT_BEZIERTO, PT_LINETO};
  EXPECT_FALSE(PolyDraw(dc, pts, bad, 3));

  Clear();
  MoveToEx(dc, 0, 50, nullptr);
  // The top half of a circle around (50, 50), counter-clockwise from the right.
  ASSERT_TRUE(ArcTo(dc, 30, 30, 70, 70, 80, 50, 20, 50));
  EXPECT_EQ(At(10, 50), 0u);  // the line to the arc's start
  EXPECT_EQ(At(50, 30), 0u);
  EXPECT_EQ(At(50, 69), 0xFFFFFFu);
  GetCurrentPositionEx(dc, &pos);
  EXPECT_NEAR(pos.x, 30, 1);
  // Clockwise the same call draws the lower half.
  Clear();
  EXPECT_EQ(SetArcDirection(dc, AD_CLOCKWISE), AD_COUNTERCLOCKWISE);
  Arc(dc, 30, 30, 70, 70, 80, 50, 20, 50);
  EXPECT_GT(Black(RECT{46, 66, 54, 71}), 0);
  EXPECT_EQ(Black(RECT{30, 28, 70, 45}), 0);
  SetArcDirection(dc, AD_COUNTERCLOCKWISE);

  Clear();
  MoveToEx(dc, 50, 50, nullptr);
  // After the centre come the radius, the start angle and the sweep in degrees. A positive sweep
  // runs counter-clockwise, here from (70, 50) to (50, 30).
  ASSERT_TRUE(AngleArc(dc, 50, 50, 20, 0, 90));
  EXPECT_EQ(At(60, 50), 0u);  // the line out to the start at (70, 50)
  EXPECT_GT(Black(RECT{48, 29, 53, 34}), 0);  // the arc ends at the top
  EXPECT_EQ(Black(RECT{30, 55, 70, 75}), 0);
}

TEST_F(PathsAndMapping, ExtentsMapInTheAnisotropicModeOnly) {
  EXPECT_TRUE(SetWindowExtEx(dc, 200, 100, nullptr));
  EXPECT_TRUE(SetViewportExtEx(dc, 100, 100, nullptr));
  POINT p{100, 50};
  LPtoDP(dc, &p, 1);
  EXPECT_EQ(p.x, 100);  // MM_TEXT ignores the extents
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowOrgEx(dc, 20, 0, nullptr);
  SetViewportOrgEx(dc, 5, 7, nullptr);
  p = POINT{100, 50};
  LPtoDP(dc, &p, 1);
  EXPECT_EQ(p.x, 45);  // (100 - 20) / 2 + 5
  EXPECT_EQ(p.y, 57);
  DPtoLP(dc, &p, 1);
  EXPECT_EQ(p.x, 100);
  EXPECT_EQ(p.y, 50);
  SIZE old;
  // Each extent is multiplied, then divided: 100 * 3 / 1 = 300 and 100 * 1 / 2 = 50. The old size
  // handed back is the one before scaling. A zero divisor or a zero extent is refused, as the
  // calls below show.
  EXPECT_TRUE(ScaleViewportExtEx(dc, 3, 1, 1, 2, &old));
  EXPECT_EQ(old.cx, 100);
  SIZE now;
  GetViewportExtEx(dc, &now);
  EXPECT_EQ(now.cx, 300);
  EXPECT_EQ(now.cy, 50);
  EXPECT_FALSE(ScaleWindowExtEx(dc, 1, 0, 1, 1, nullptr));
  EXPECT_FALSE(SetWindowExtEx(dc, 0, 5, nullptr));
  // The extents are part of the saved state.
  const int level = SaveDC(dc);
  SetViewportExtEx(dc, 7, 7, nullptr);
  RestoreDC(dc, level);
  GetViewportExtEx(dc, &now);
  EXPECT_EQ(now.cx, 300);
  // Drawing follows the mapping: a line in logical units lands scaled.
  SetViewportExtEx(dc, 100, 100, nullptr);
  SetWindowExtEx(dc, 200, 200, nullptr);
  SetWindowOrgEx(dc, 0, 0, nullptr);
  SetViewportOrgEx(dc, 0, 0, nullptr);
  MoveToEx(dc, 0, 100, nullptr);
  // With 100 / 200 as the scale, the line runs at device y = 50 from x = 0 to about 90.
  LineTo(dc, 180, 100);
  EXPECT_EQ(At(80, 50), 0u);
  EXPECT_EQ(At(80, 100 - 1), 0xFFFFFFu);
}

TEST_F(PathsAndMapping, WorldTransformNeedsTheAdvancedMode) {
  const XFORM shift{1, 0, 0, 1, 30, 0};
  EXPECT_FALSE(SetWorldTransform(dc, &shift));
  EXPECT_EQ(SetGraphicsMode(dc, GM_ADVANCED), GM_COMPATIBLE);
  ASSERT_TRUE(SetWorldTransform(dc, &shift));
  const XFORM twice{2, 0, 0, 2, 0, 0};
  ASSERT_TRUE(ModifyWorldTransform(dc, &twice, MWT_RIGHTMULTIPLY));  // shift, then scale
  POINT p{5, 5};
  LPtoDP(dc, &p, 1);
  // (5 + 30) * 2 = 70. With the left multiply below, the new scale comes first: (5 * 2 + 30) * 2 =
  // 80.
  EXPECT_EQ(p.x, 70);
  EXPECT_EQ(p.y, 10);
  ASSERT_TRUE(ModifyWorldTransform(dc, &twice, MWT_LEFTMULTIPLY));  // scale, shift, scale
  p = POINT{5, 5};
  LPtoDP(dc, &p, 1);
  EXPECT_EQ(p.x, 80);
  DPtoLP(dc, &p, 1);
  EXPECT_EQ(p.x, 5);
  // A quarter turn: x runs down the page.
  const XFORM turn{0, 1, -1, 0, 50, 0};
  ASSERT_TRUE(SetWorldTransform(dc, &turn));
  MoveToEx(dc, 10, 0, nullptr);
  LineTo(dc, 40, 0);
  EXPECT_EQ(At(50, 25), 0u);
  EXPECT_EQ(At(25, 0), 0xFFFFFFu);
  // The determinant is 1 * 0 - 0 * 1 = 0: points could not be mapped back to logical units.
  const XFORM flat{1, 0, 1, 0, 0, 0};
  EXPECT_FALSE(SetWorldTransform(dc, &flat));  // not invertible
  EXPECT_EQ(SetGraphicsMode(dc, GM_COMPATIBLE), 0);  // not with a transform in force
  ASSERT_TRUE(ModifyWorldTransform(dc, nullptr, MWT_IDENTITY));
  EXPECT_EQ(SetGraphicsMode(dc, GM_COMPATIBLE), GM_ADVANCED);
  EXPECT_FALSE(ModifyWorldTransform(dc, nullptr, MWT_IDENTITY));
}

TEST_F(PathsAndMapping, UserStyledPenDashes) {
  const LOGBRUSH black{BS_SOLID, 0, 0};
  // Four pixels on and four off: x 0 to 3 are drawn, 4 to 7 are skipped, and 8 to 11 are drawn
  // again.
  const DWORD dashes[] = {4, 4};
  HPEN pen = ExtCreatePen(PS_COSMETIC | PS_USERSTYLE, 1, &black, 2, dashes);
  ASSERT_NE(pen, nullptr);
  SelectObject(dc, pen);
  SetBkMode(dc, TRANSPARENT);
  MoveToEx(dc, 0, 10, nullptr);
  LineTo(dc, 40, 10);
  EXPECT_EQ(At(1, 10), 0u);
  EXPECT_EQ(At(5, 10), 0xFFFFFFu);
  EXPECT_EQ(At(9, 10), 0u);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  DeleteObject(pen);
  const DWORD zeros[] = {0, 0};
  EXPECT_EQ(ExtCreatePen(PS_COSMETIC | PS_USERSTYLE, 1, &black, 2, zeros), nullptr);
  EXPECT_EQ(ExtCreatePen(PS_COSMETIC | PS_USERSTYLE, 1, &black, 0, nullptr), nullptr);
}

TEST_F(PathsAndMapping, KeptStateRoundTrips) {
  EXPECT_EQ(SetMapperFlags(dc, 1), 0u);
  EXPECT_EQ(SetMapperFlags(dc, 0), 1u);
  EXPECT_EQ(SetTextCharacterExtra(dc, 3), 0);
  EXPECT_EQ(GetTextCharacterExtra(dc), 3);
  EXPECT_TRUE(SetTextJustification(dc, 10, 2));
  COLORADJUSTMENT ca{};
  ca.caSize = sizeof ca;
  ca.caContrast = -20;
  EXPECT_TRUE(SetColorAdjustment(dc, &ca));
  COLORADJUSTMENT back{};
  EXPECT_TRUE(GetColorAdjustment(dc, &back));
  EXPECT_EQ(back.caContrast, -20);
  // caSize must match the structure's size, or the call is refused.
  ca.caSize = 3;
  EXPECT_FALSE(SetColorAdjustment(dc, &ca));
  float limit = 0;
  EXPECT_TRUE(SetMiterLimit(dc, 4, &limit));
  // The old limit handed back is the default of 10; a limit below 1 is refused.
  EXPECT_EQ(limit, 10.0f);
  EXPECT_FALSE(SetMiterLimit(dc, 0.5f, nullptr));
  EXPECT_NE(SetMetaRgn(dc), ERROR);
}

TEST_F(PathsAndMapping, WideTextDrawsLikeItsCodePageForm) {
  HFONT font = CreateFontA(-20, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "DejaVu Sans");
  SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  const WCHAR wide[] = u"Ab";
  ASSERT_TRUE(ExtTextOutW(dc, 10, 10, 0, nullptr, wide, 2, nullptr));
  std::vector<COLORREF> a;
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 60; ++x) a.push_back(At(x, y));
  Clear();
  ASSERT_TRUE(ExtTextOutA(dc, 10, 10, 0, nullptr, "Ab", 2, nullptr));
  std::vector<COLORREF> b;
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 60; ++x) b.push_back(At(x, y));
  EXPECT_EQ(a, b);
  // Two blank drawings would also compare equal, so this makes sure that text was really drawn.
  EXPECT_GT(Black(RECT{0, 0, 60, 50}), 10);
  SelectObject(dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(font);
}

TEST_F(PathsAndMapping, PlgBltMapsTheSourceOntoAParallelogram) {
  // A 4 x 2 source: left half red, right half blue.
  HDC src = CreateCompatibleDC(nullptr);
  HBITMAP sbm = CreateBitmap(4, 2, 1, 32, nullptr);
  HGDIOBJ oldSrc = SelectObject(src, sbm);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) SetPixelV(src, x, y, x < 2 ? RGB(255, 0, 0) : RGB(0, 0, 255));
  // The points are where the source's upper left, upper right and lower left corners go; the
  // fourth follows as (50, 30). Each source pixel covers 10 x 10, so x = 15 falls in column 0,
  // red, and x = 45 in column 3, blue.
  const POINT straight[3] = {{10, 10}, {50, 10}, {10, 30}};
  ASSERT_TRUE(PlgBlt(dc, straight, src, 0, 0, 4, 2, nullptr, 0, 0));
  EXPECT_EQ(At(15, 20), 0x0000FFu);
  EXPECT_EQ(At(45, 20), 0xFF0000u);
  EXPECT_EQ(At(55, 20), 0xFFFFFFu);
  EXPECT_EQ(At(15, 32), 0xFFFFFFu);
  // Turned a quarter: the source's x runs down the page, its y to the left.
  const POINT turned[3] = {{50, 50}, {50, 90}, {30, 50}};
  ASSERT_TRUE(PlgBlt(dc, turned, src, 0, 0, 4, 2, nullptr, 0, 0));
  EXPECT_EQ(At(45, 55), 0x0000FFu);
  EXPECT_EQ(At(45, 85), 0xFF0000u);
  EXPECT_EQ(At(55, 70), 0xFFFFFFu);
  // A mask lets through only the pixels whose bit is set: here the first column.
  Clear();
  HBITMAP mask = CreateBitmap(4, 2, 1, 1, nullptr);
  HDC mdc = CreateCompatibleDC(nullptr);
  HGDIOBJ oldMask = SelectObject(mdc, mask);
  PatBlt(mdc, 0, 0, 4, 2, BLACKNESS);
  PatBlt(mdc, 0, 0, 1, 2, WHITENESS);
  // The mask is taken out of its DC before PlgBlt gets it as a bitmap handle.
  SelectObject(mdc, oldMask);
  DeleteDC(mdc);
  ASSERT_TRUE(PlgBlt(dc, straight, src, 0, 0, 4, 2, mask, 0, 0));
  EXPECT_EQ(At(15, 20), 0x0000FFu);
  // x = 25 falls in source column 1, which is red but masked out, so the white from Clear stays.
  EXPECT_EQ(At(25, 20), 0xFFFFFFu);
  // Three points on one line span no area, so the call fails.
  const POINT flat[3] = {{10, 10}, {50, 10}, {90, 10}};
  EXPECT_FALSE(PlgBlt(dc, flat, src, 0, 0, 4, 2, nullptr, 0, 0));
  DeleteObject(mask);
  SelectObject(src, oldSrc);
  DeleteObject(sbm);
  DeleteDC(src);
}

}  // namespace
