// Pen lines whose points lie far outside the surface: only the part that can
// show is walked, and what shows is what the same line shows on a surface
// that holds all of it.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "tests/platform/gdi/GdiCanvas.h"

namespace far_lines_test {

constexpr int kBig = 1400, kSmallW = 60, kSmallH = 50;

// Draws the polyline with the pen, moved by (-dx, -dy), on the canvas; gaps
// of styled pens show the blue background.
void DrawLine(qztest::GdiCanvas& canvas, const std::vector<POINT>& points, int style, int width, int dx, int dy) {
  std::vector<POINT> moved = points;
  for (POINT& p : moved) {
    p.x -= dx;
    p.y -= dy;
  }
  HPEN pen = CreatePen(style, width, RGB(0, 0, 0));
  HGDIOBJ old = SelectObject(canvas.dc, pen);
  SetBkMode(canvas.dc, OPAQUE);
  SetBkColor(canvas.dc, RGB(0, 0, 255));
  Polyline(canvas.dc, moved.data(), static_cast<int>(moved.size()));
  SelectObject(canvas.dc, old);
  DeleteObject(pen);
}

// Polylines of two and three points in every direction, thin and stamped
// pens, solid and styled: a small surface placed over a point of the line,
// its first point hundreds of pixels outside, shows the pixels the large
// surface shows there.
TEST(FarLines, WhatShowsOfALineIsWhatTheWholeLineShowsThere) {
  GdiResetForTests();
  std::mt19937 random(11);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  qztest::GdiCanvas big(kBig, kBig);
  int compared = 0;
  for (int style : {PS_SOLID, PS_DOT, PS_DASHDOT})
    for (int width : {1, 3, 8})
      for (int n = 0; n < 24; ++n) {
        std::vector<POINT> points;
        const int count = n % 2 ? 3 : 2;
        for (int k = 0; k < count; ++k) points.push_back(POINT{pick(50, kBig - 50), pick(50, kBig - 50)});
        if (n % 6 == 2) points[1].y = points[0].y;  // level
        if (n % 6 == 4) points[1].x = points[0].x;  // upright
        SCOPED_TRACE("style " + std::to_string(style) + ", width " + std::to_string(width) + ", line " +
                     std::to_string(n));
        const RECT all{0, 0, kBig, kBig};
        FillRect(big.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        DrawLine(big, points, style, width, 0, 0);
        // The small surface over a point along the last segment.
        const POINT a = points[count - 2], b = points[count - 1];
        const int t = pick(20, 80);
        const int ox = a.x + (b.x - a.x) * t / 100 - kSmallW / 2, oy = a.y + (b.y - a.y) * t / 100 - kSmallH / 2;
        qztest::GdiCanvas small(kSmallW, kSmallH);
        DrawLine(small, points, style, width, ox, oy);
        int wrong = 0, ink = 0;
        for (int y = 0; y < kSmallH; ++y)
          for (int x = 0; x < kSmallW; ++x) {
            const std::uint32_t want = big.At(x + ox, y + oy);
            ink += want != 0xFFFFFF;
            if (small.At(x, y) != want && ++wrong <= 3)
              ADD_FAILURE() << "pixel " << x + ox << "," << y + oy << " is " << std::hex << small.At(x, y) << ", "
                            << want << " on the whole line";
          }
        EXPECT_EQ(wrong, 0);
        compared += ink > 0;
      }
  EXPECT_GT(compared, 200) << "windows that show a part of their line";
  GdiResetForTests();
}

}  // namespace far_lines_test
