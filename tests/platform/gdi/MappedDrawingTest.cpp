// Drawing under a page mapping or a world transform: every length a call
// takes (pen widths, blit extents, corner sizes, frame sizes, regions) goes
// through the mapping like the points do, so a mapped drawing equals the
// drawing of its device figure in MM_TEXT. Cosmetic pens stay one pixel;
// text scales and turns; the meta region, character extra and justification
// act; widened paths have joins and caps; text in a path bracket adds its
// outlines.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "tests/platform/gdi/GdiCanvas.h"

namespace mapped_drawing_test {

using qztest::GdiCanvas;

constexpr int kW = 200, kH = 160;
constexpr std::uint32_t kWhite = 0xFFFFFF;

// A mapping put on a DC, with its uniform scale.
struct Mapping {
  const char* name;
  std::function<void(HDC)> apply;
  int scale;
};

std::vector<Mapping> Mappings() {
  return {
      {"extents times 3 with origins",
       [](HDC dc) {
         SetMapMode(dc, MM_ANISOTROPIC);
         SetWindowExtEx(dc, 10, 10, nullptr);
         SetViewportExtEx(dc, 30, 30, nullptr);
         SetWindowOrgEx(dc, 5, -3, nullptr);
         SetViewportOrgEx(dc, 7, 4, nullptr);
       },
       3},
      {"extents times 2, y mirrored",
       [](HDC dc) {
         SetMapMode(dc, MM_ANISOTROPIC);
         SetWindowExtEx(dc, 10, 10, nullptr);
         SetViewportExtEx(dc, 20, -20, nullptr);
         SetViewportOrgEx(dc, 3, 150, nullptr);
       },
       2},
      {"world transform times 2",
       [](HDC dc) {
         SetGraphicsMode(dc, GM_ADVANCED);
         const XFORM twice{2, 0, 0, 2, 13, -9};
         SetWorldTransform(dc, &twice);
         SetViewportOrgEx(dc, 2, 5, nullptr);
       },
       2},
  };
}

// A drawing given once in logical units and once as its device figure:
// `device` receives the mapping of logical points and the scale.
struct Case {
  const char* name;
  std::function<void(HDC)> logical;
  std::function<void(HDC, const std::function<POINT(int, int)>&, int)> device;
};

HPEN Use(HDC dc, HPEN pen) {
  DeleteObject(SelectObject(dc, pen));
  return pen;
}

RECT Box(POINT a, POINT b) {
  return RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

std::vector<Case> Cases() {
  const POINT line[] = {{4, 6}, {30, 10}, {20, 40}, {55, 35}};
  return {
      {"wide geometric pen",
       [line](HDC dc) {
         Use(dc, CreatePen(PS_SOLID, 4, RGB(200, 0, 0)));
         Polyline(dc, line, 4);
       },
       [line](HDC dc, const auto& P, int k) {
         Use(dc, CreatePen(PS_SOLID, 4 * k, RGB(200, 0, 0)));
         POINT d[4];
         for (int i = 0; i < 4; ++i) d[i] = P(line[i].x, line[i].y);
         Polyline(dc, d, 4);
       }},
      {"narrow geometric pen",
       [line](HDC dc) {
         Use(dc, CreatePen(PS_SOLID, 1, RGB(0, 0, 200)));
         Polyline(dc, line, 4);
       },
       [line](HDC dc, const auto& P, int k) {
         Use(dc, CreatePen(PS_SOLID, k, RGB(0, 0, 200)));
         POINT d[4];
         for (int i = 0; i < 4; ++i) d[i] = P(line[i].x, line[i].y);
         Polyline(dc, d, 4);
       }},
      {"cosmetic pens",
       [line](HDC dc) {
         Use(dc, CreatePen(PS_SOLID, 0, RGB(0, 120, 0)));
         Polyline(dc, line, 4);
         const LOGBRUSH brush{BS_SOLID, RGB(0, 0, 120), 0};
         Use(dc, ExtCreatePen(PS_COSMETIC | PS_SOLID, 1, &brush, 0, nullptr));
         Rectangle(dc, 40, 5, 60, 25);
       },
       [line](HDC dc, const auto& P, int) {
         Use(dc, CreatePen(PS_SOLID, 0, RGB(0, 120, 0)));
         POINT d[4];
         for (int i = 0; i < 4; ++i) d[i] = P(line[i].x, line[i].y);
         Polyline(dc, d, 4);
         const LOGBRUSH brush{BS_SOLID, RGB(0, 0, 120), 0};
         Use(dc, ExtCreatePen(PS_COSMETIC | PS_SOLID, 1, &brush, 0, nullptr));
         const RECT r = Box(P(40, 5), P(60, 25));
         Rectangle(dc, r.left, r.top, r.right, r.bottom);
       }},
      {"round rectangle and ellipse with a pen",
       [](HDC dc) {
         Use(dc, CreatePen(PS_SOLID, 2, RGB(0, 0, 0)));
         SelectObject(dc, GetStockObject(GRAY_BRUSH));
         RoundRect(dc, 5, 5, 45, 35, 16, 10);
         Ellipse(dc, 40, 20, 60, 48);
       },
       [](HDC dc, const auto& P, int k) {
         Use(dc, CreatePen(PS_SOLID, 2 * k, RGB(0, 0, 0)));
         SelectObject(dc, GetStockObject(GRAY_BRUSH));
         RECT r = Box(P(5, 5), P(45, 35));
         RoundRect(dc, r.left, r.top, r.right, r.bottom, 16 * k, 10 * k);
         r = Box(P(40, 20), P(60, 48));
         Ellipse(dc, r.left, r.top, r.right, r.bottom);
       }},
      {"pattern blit",
       [](HDC dc) {
         SelectObject(dc, GetStockObject(DKGRAY_BRUSH));
         PatBlt(dc, 6, 8, 20, 11, PATCOPY);
         PatBlt(dc, 50, 40, -15, -9, PATINVERT);
       },
       [](HDC dc, const auto& P, int) {
         SelectObject(dc, GetStockObject(DKGRAY_BRUSH));
         POINT a = P(6, 8), b = P(26, 19);
         PatBlt(dc, a.x, a.y, b.x - a.x, b.y - a.y, PATCOPY);
         a = P(50, 40);
         b = P(35, 31);
         PatBlt(dc, a.x, a.y, b.x - a.x, b.y - a.y, PATINVERT);
       }},
      {"region fill and frame",
       [](HDC dc) {
         HRGN rgn = CreateRectRgn(8, 6, 30, 20);
         HRGN two = CreateRectRgn(20, 15, 50, 40);
         CombineRgn(rgn, rgn, two, RGN_OR);
         FillRgn(dc, rgn, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
         FrameRgn(dc, rgn, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)), 2, 1);
         DeleteObject(rgn);
         DeleteObject(two);
       },
       [](HDC dc, const auto& P, int k) {
         RECT a = Box(P(8, 6), P(30, 20)), b = Box(P(20, 15), P(50, 40));
         HRGN rgn = CreateRectRgn(a.left, a.top, a.right, a.bottom);
         HRGN two = CreateRectRgn(b.left, b.top, b.right, b.bottom);
         CombineRgn(rgn, rgn, two, RGN_OR);
         FillRgn(dc, rgn, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
         FrameRgn(dc, rgn, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)), 2 * k, k);
         DeleteObject(rgn);
         DeleteObject(two);
       }},
  };
}

TEST(MappedDrawing, LengthsScaleLikeThePoints) {
  GdiResetForTests();
  for (const Mapping& m : Mappings()) {
    for (const Case& c : Cases()) {
      SCOPED_TRACE(std::string(m.name) + " / " + c.name);
      GdiCanvas mapped(kW, kH), device(kW, kH);
      const int saved = SaveDC(mapped.dc);
      m.apply(mapped.dc);
      c.logical(mapped.dc);
      const HDC mdc = mapped.dc;
      auto P = [mdc](int x, int y) {
        POINT p{x, y};
        LPtoDP(mdc, &p, 1);
        return p;
      };
      c.device(device.dc, P, m.scale);
      RestoreDC(mapped.dc, saved);
      int wrong = 0;
      for (int y = 0; y < kH && wrong < 3; ++y)
        for (int x = 0; x < kW && wrong < 3; ++x)
          if (mapped.At(x, y) != device.At(x, y)) {
            ADD_FAILURE() << "(" << x << ", " << y << "): " << std::hex << mapped.At(x, y) << " against "
                          << device.At(x, y);
            ++wrong;
          }
      EXPECT_NE(device.Ink().right, 0);  // something was drawn
      DeleteObject(SelectObject(mapped.dc, GetStockObject(BLACK_PEN)));
      DeleteObject(SelectObject(device.dc, GetStockObject(BLACK_PEN)));
    }
  }
  GdiResetForTests();
}

// A 4 x 2 source: left half red, right half blue.
struct Source {
  Source() : canvas(4, 2) {
    const RECT left{0, 0, 2, 2}, right{2, 0, 4, 2};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0)), blue = CreateSolidBrush(RGB(0, 0, 255));
    FillRect(canvas.dc, &left, red);
    FillRect(canvas.dc, &right, blue);
    DeleteObject(red);
    DeleteObject(blue);
  }
  GdiCanvas canvas;
};

// One logical unit is (sx, sy) pixels, logical (0, 0) lands on origin.
void Scale(HDC dc, int sx, int sy, POINT origin) {
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 1, 1, nullptr);
  SetViewportExtEx(dc, sx, sy, nullptr);
  SetViewportOrgEx(dc, origin.x, origin.y, nullptr);
}

TEST(MappedDrawing, BlitsStretchThroughBothMappings) {
  GdiResetForTests();
  Source src;
  {
    // Destination scaled 5 times: the 4 x 2 source covers 20 x 10 pixels.
    GdiCanvas dst(60, 40);
    Scale(dst.dc, 5, 5, POINT{10, 7});
    ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 4, 2, src.canvas.dc, 0, 0, SRCCOPY));
    const RECT ink = dst.Ink();
    EXPECT_EQ(ink.left, 10);
    EXPECT_EQ(ink.top, 7);
    EXPECT_EQ(ink.right, 30);
    EXPECT_EQ(ink.bottom, 17);
    EXPECT_EQ(dst.At(19, 12), 0xFF0000u);
    EXPECT_EQ(dst.At(20, 12), 0x0000FFu);
  }
  {
    // Mirrored along x by a negative viewport extent: blue comes first.
    GdiCanvas dst(60, 40);
    Scale(dst.dc, -3, 3, POINT{50, 5});
    ASSERT_TRUE(StretchBlt(dst.dc, 0, 0, 8, 4, src.canvas.dc, 0, 0, 4, 2, SRCCOPY));
    const RECT ink = dst.Ink();
    EXPECT_EQ(ink.left, 26);
    EXPECT_EQ(ink.right, 50);
    EXPECT_EQ(ink.bottom, 17);
    EXPECT_EQ(dst.At(27, 10), 0x0000FFu);
    EXPECT_EQ(dst.At(49, 10), 0xFF0000u);
  }
  {
    // The source's own mapping halves its extent: only its left half is taken.
    GdiCanvas dst(60, 40);
    SetGraphicsMode(src.canvas.dc, GM_ADVANCED);
    const XFORM half{0.5f, 0, 0, 0.5f, 0, 0};
    SetWorldTransform(src.canvas.dc, &half);
    ASSERT_TRUE(StretchBlt(dst.dc, 0, 0, 20, 10, src.canvas.dc, 0, 0, 4, 2, SRCCOPY));
    ModifyWorldTransform(src.canvas.dc, nullptr, MWT_IDENTITY);
    EXPECT_EQ(dst.At(1, 1), 0xFF0000u);
    EXPECT_EQ(dst.At(18, 8), 0xFF0000u);
  }
  GdiResetForTests();
}

TEST(MappedDrawing, TurnedWorldCopiesOntoTheParallelogram) {
  GdiResetForTests();
  Source src;
  GdiCanvas dst(kW, kH);
  SetGraphicsMode(dst.dc, GM_ADVANCED);
  const XFORM turn{0, 1, -1, 0, 150, 10};  // logical x runs down the page
  SetWorldTransform(dst.dc, &turn);
  ASSERT_TRUE(StretchBlt(dst.dc, 10, 10, 20, 10, src.canvas.dc, 0, 0, 4, 2, SRCCOPY));
  ModifyWorldTransform(dst.dc, nullptr, MWT_IDENTITY);
  // (10, 10) - (30, 20) turns into (130, 20) - (140, 40); the source's left
  // half (red) comes first along logical x, that is downwards.
  const RECT ink = dst.Ink();
  EXPECT_EQ(ink.left, 130);
  EXPECT_EQ(ink.top, 20);
  EXPECT_EQ(ink.right, 140);
  EXPECT_EQ(ink.bottom, 40);
  EXPECT_EQ(dst.At(131, 21), 0xFF0000u);
  EXPECT_EQ(dst.At(138, 29), 0xFF0000u);
  EXPECT_EQ(dst.At(131, 30), 0x0000FFu);
  EXPECT_EQ(dst.At(138, 39), 0x0000FFu);
  GdiResetForTests();
}

TEST(MappedDrawing, TurnedWorldTurnsPenRegionsAndText) {
  GdiResetForTests();
  const XFORM turn{0, 1, -1, 0, 150, 10};  // a quarter turn clockwise on the screen, x runs down
  {
    // A 6-unit pen along logical x is a 6-pixel wide vertical band.
    GdiCanvas c(kW, kH);
    SetGraphicsMode(c.dc, GM_ADVANCED);
    SetWorldTransform(c.dc, &turn);
    Use(c.dc, CreatePen(PS_SOLID, 12, 0));
    MoveToEx(c.dc, 20, 40, nullptr);
    LineTo(c.dc, 100, 40);
    DeleteObject(SelectObject(c.dc, GetStockObject(BLACK_PEN)));
    const RECT ink = c.Ink();
    EXPECT_EQ(ink.right - ink.left, 12);
    EXPECT_EQ(ink.left, 104);
    EXPECT_GT(ink.bottom - ink.top, 80);
  }
  {
    // A region 40 wide and 10 high, turned, is 10 wide and 40 high.
    GdiCanvas c(kW, kH);
    SetGraphicsMode(c.dc, GM_ADVANCED);
    SetWorldTransform(c.dc, &turn);
    HRGN rgn = CreateRectRgn(20, 30, 60, 40);
    FillRgn(c.dc, rgn, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    DeleteObject(rgn);
    const RECT ink = c.Ink();
    EXPECT_EQ(ink.left, 110);
    EXPECT_EQ(ink.right, 120);
    EXPECT_EQ(ink.top, 30);
    EXPECT_EQ(ink.bottom, 70);
  }
  {
    // Text runs down the page, and larger with a larger transform.
    GdiCanvas flat(kW, kH), turned(kW, kH), large(kW, kH);
    for (HDC dc : {flat.dc, turned.dc, large.dc}) {
      SelectObject(dc, CreateFontA(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial"));
      SetBkMode(dc, TRANSPARENT);
      SetGraphicsMode(dc, GM_ADVANCED);
    }
    SetWorldTransform(turned.dc, &turn);
    const XFORM twice{2, 0, 0, 2, 0, 0};
    SetWorldTransform(large.dc, &twice);
    TextOutA(flat.dc, 10, 10, "HHHHHH", 6);
    TextOutA(turned.dc, 10, 10, "HHHHHH", 6);
    TextOutA(large.dc, 5, 5, "HHHHHH", 6);
    const RECT f = flat.Ink(), t = turned.Ink(), l = large.Ink();
    ASSERT_GT(f.right - f.left, 20);
    EXPECT_GT(f.right - f.left, f.bottom - f.top);
    EXPECT_GT(t.bottom - t.top, t.right - t.left);
    EXPECT_NEAR(t.bottom - t.top, f.right - f.left, 2);
    // The cell hangs from (140, 20) to the left: below the baseline is
    // to the left once turned.
    EXPECT_LE(t.right, 141);
    EXPECT_GT(t.left, 110);
    EXPECT_GE(t.top, 20);
    EXPECT_NEAR(l.right - l.left, 2 * (f.right - f.left), 6);
    EXPECT_NEAR(l.bottom - l.top, 2 * (f.bottom - f.top), 3);
    EXPECT_NEAR(l.left - 10, 2 * (f.left - 10), 3);
    for (HDC dc : {flat.dc, turned.dc, large.dc}) DeleteObject(SelectObject(dc, GetStockObject(SYSTEM_FONT)));
  }
  GdiResetForTests();
}

TEST(MappedDrawing, MetaRegionStaysUnderLaterClips) {
  GdiResetForTests();
  GdiCanvas c(100, 100);
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  const RECT all{0, 0, 100, 100};
  SetViewportOrgEx(c.dc, 5, 5, nullptr);
  IntersectClipRect(c.dc, 10, 10, 60, 60);  // device 15..65
  SetMetaRgn(c.dc);
  // The clip region is gone, the meta region stays: even a clip of
  // everything draws only inside it.
  HRGN rgn = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetClipRgn(c.dc, rgn), 0);
  HRGN everything = CreateRectRgn(0, 0, 100, 100);
  SelectClipRgn(c.dc, everything);
  const int level = SaveDC(c.dc);
  IntersectClipRect(c.dc, 40, 0, 100, 100);  // device 45..
  SetMetaRgn(c.dc);                            // the meta region is now 45..65 x 15..65
  FillRect(c.dc, &all, black);
  EXPECT_EQ(c.At(50, 50), 0u);
  EXPECT_EQ(c.At(30, 50), kWhite);
  EXPECT_EQ(c.At(70, 50), kWhite);
  RestoreDC(c.dc, level);
  const RECT again{-5, -5, 95, 95};
  FillRect(c.dc, &again, black);
  EXPECT_EQ(c.At(30, 50), 0u);
  EXPECT_EQ(c.At(14, 50), kWhite);
  EXPECT_EQ(c.At(66, 66), kWhite);
  DeleteObject(rgn);
  DeleteObject(everything);
  GdiResetForTests();
}

// Columns where ink starts after white, left to right.
std::vector<int> StrokeStarts(const GdiCanvas& c, int y0, int y1) {
  std::vector<int> starts;
  bool inked = false;
  for (int x = 0; x < c.w; ++x) {
    bool any = false;
    for (int y = y0; y < y1; ++y) any |= c.At(x, y) != kWhite;
    if (any && !inked) starts.push_back(x);
    inked = any;
  }
  return starts;
}

TEST(MappedDrawing, CharacterExtraAndJustificationSpaceText) {
  GdiResetForTests();
  auto draw = [](int extra, int justify, int breaks, int scale) {
    auto c = std::make_unique<GdiCanvas>(kW, 40);
    SelectObject(c->dc, CreateFontA(-14, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial"));
    SetBkMode(c->dc, TRANSPARENT);
    SetMapMode(c->dc, MM_ANISOTROPIC);
    SetViewportExtEx(c->dc, scale, scale, nullptr);
    SetTextCharacterExtra(c->dc, extra);
    SetTextJustification(c->dc, justify, breaks);
    TextOutA(c->dc, 4, 2, "I I I", 5);
    SIZE size;
    GetTextExtentPoint32A(c->dc, "I I I", 5, &size);
    DeleteObject(SelectObject(c->dc, GetStockObject(SYSTEM_FONT)));
    return std::make_pair(std::move(c), size.cx);
  };
  const auto [plain, plainWidth] = draw(0, 0, 0, 1);
  const auto [spaced, spacedWidth] = draw(7, 0, 0, 1);
  const auto [justified, justifiedWidth] = draw(0, 11, 2, 1);
  const auto [scaled, scaledWidth] = draw(7, 0, 0, 2);
  const auto [large, largeWidth] = draw(0, 0, 0, 2);
  // The extent grows by the extra of five characters, or by the justification.
  EXPECT_EQ(spacedWidth, plainWidth + 5 * 7);
  EXPECT_EQ(justifiedWidth, plainWidth + 11);
  const std::vector<int> p = StrokeStarts(*plain, 0, 40), s = StrokeStarts(*spaced, 0, 40),
                         j = StrokeStarts(*justified, 0, 40), k = StrokeStarts(*scaled, 0, 40),
                         g = StrokeStarts(*large, 0, 40);
  ASSERT_EQ(p.size(), 3u);
  ASSERT_EQ(s.size(), 3u);
  ASSERT_EQ(j.size(), 3u);
  ASSERT_EQ(k.size(), 3u);
  ASSERT_EQ(g.size(), 3u);
  EXPECT_EQ(scaledWidth, largeWidth + 5 * 7);  // the extent stays logical
  // Each I moves by the extra of the two characters before it ...
  EXPECT_EQ(s[1] - p[1], 14);
  EXPECT_EQ(s[2] - p[2], 28);
  // ... by the first space's 6 (it takes the remainder) and both spaces' 11 ...
  EXPECT_EQ(j[1] - p[1], 6);
  EXPECT_EQ(j[2] - p[2], 11);
  // ... and, with the mapping doubled, by twice the extra.
  EXPECT_EQ(k[1] - g[1], 28);
  EXPECT_EQ(k[2] - g[2], 56);
  GdiResetForTests();
}

TEST(MappedDrawing, WidenedPathsHaveThePensJoinsAndCaps) {
  GdiResetForTests();
  // An L: right along y = 30 from x = 20 to 60, then down to y = 70.
  auto widen = [](DWORD style, float miterLimit) {
    auto c = std::make_unique<GdiCanvas>(100, 100);
    const LOGBRUSH black{BS_SOLID, 0, 0};
    HPEN pen = style == 0 ? CreatePen(PS_SOLID, 10, 0) : ExtCreatePen(PS_GEOMETRIC | style, 10, &black, 0, nullptr);
    SelectObject(c->dc, pen);
    SelectObject(c->dc, GetStockObject(BLACK_BRUSH));
    SetMiterLimit(c->dc, miterLimit, nullptr);
    BeginPath(c->dc);
    MoveToEx(c->dc, 20, 30, nullptr);
    LineTo(c->dc, 60, 30);
    LineTo(c->dc, 60, 70);
    EndPath(c->dc);
    EXPECT_TRUE(WidenPath(c->dc));
    EXPECT_TRUE(FillPath(c->dc));
    DeleteObject(SelectObject(c->dc, GetStockObject(BLACK_PEN)));
    return c;
  };
  struct Row {
    const char* name;
    DWORD style;
    float miter;
    bool outerCorner, cornerDiagonal, beyondStart, startSide;
  };
  // outerCorner (64, 26): only a miter fills it; cornerDiagonal (63, 27):
  // miter and round; beyondStart (17, 30): round and square caps;
  // startSide (15, 25): only a square cap.
  const Row rows[] = {
      {"round", 0, 10, false, true, true, false},
      {"miter, flat", PS_JOIN_MITER | PS_ENDCAP_FLAT, 10, true, true, false, false},
      {"miter over its limit", PS_JOIN_MITER | PS_ENDCAP_FLAT, 1.2f, false, false, false, false},
      {"bevel, square", PS_JOIN_BEVEL | PS_ENDCAP_SQUARE, 10, false, false, true, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto c = widen(r.style, r.miter);
    EXPECT_EQ(c->At(40, 30), 0u);  // the stroke itself
    EXPECT_EQ(c->At(60, 50), 0u);
    EXPECT_EQ(c->At(40, 40), kWhite);
    EXPECT_EQ(c->At(64, 26) == 0, r.outerCorner);
    EXPECT_EQ(c->At(63, 27) == 0, r.cornerDiagonal);
    EXPECT_EQ(c->At(17, 30) == 0, r.beyondStart);
    EXPECT_EQ(c->At(15, 25) == 0, r.startSide);
  }
  GdiResetForTests();
}

TEST(MappedDrawing, TextInAPathBracketAddsItsOutlines) {
  GdiResetForTests();
  GdiCanvas c(kW, 60), drawn(kW, 60);
  for (HDC dc : {c.dc, drawn.dc}) {
    SelectObject(dc, CreateFontA(-30, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial"));
    SetBkMode(dc, TRANSPARENT);
    SetViewportOrgEx(dc, 9, 3, nullptr);
  }
  SelectObject(c.dc, GetStockObject(BLACK_BRUSH));
  ASSERT_TRUE(BeginPath(c.dc));
  ASSERT_TRUE(TextOutA(c.dc, 5, 5, "HO", 2));
  ASSERT_TRUE(EndPath(c.dc));
  EXPECT_EQ(c.Ink().right, 0);  // nothing drawn yet
  EXPECT_GT(GetPath(c.dc, nullptr, nullptr, 0), 12);
  ASSERT_TRUE(FillPath(c.dc));
  TextOutA(drawn.dc, 5, 5, "HO", 2);
  // The filled outlines cover the drawn glyphs, give or take their edges,
  // and the O keeps its hole.
  const RECT a = c.Ink(), b = drawn.Ink();
  EXPECT_NEAR(a.left, b.left, 1);
  EXPECT_NEAR(a.right, b.right, 1);
  EXPECT_NEAR(a.top, b.top, 1);
  EXPECT_NEAR(a.bottom, b.bottom, 1);
  int same = 0, inked = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < kW; ++x)
      if (drawn.At(x, y) != kWhite) {
        ++inked;
        same += c.At(x, y) != kWhite;
      }
  EXPECT_GT(same * 10, inked * 9);
  // The O's hole: the gap between the last two runs of ink across the middle.
  const int mid = (b.top + b.bottom) / 2;
  std::vector<std::pair<int, int>> runs;
  for (int x = 0; x < kW; ++x) {
    if (drawn.At(x, mid) == kWhite) continue;
    if (!runs.empty() && runs.back().second == x) runs.back().second = x + 1;
    else runs.emplace_back(x, x + 1);
  }
  ASSERT_GE(runs.size(), 2u);
  const int hole = (runs[runs.size() - 2].second + runs.back().first) / 2;
  ASSERT_GT(runs.back().first - runs[runs.size() - 2].second, 4);
  EXPECT_EQ(c.At(hole, mid), kWhite);
  EXPECT_NE(c.At(runs.back().first + 1, mid), kWhite);
  for (HDC dc : {c.dc, drawn.dc}) DeleteObject(SelectObject(dc, GetStockObject(SYSTEM_FONT)));
  GdiResetForTests();
}

}  // namespace mapped_drawing_test
