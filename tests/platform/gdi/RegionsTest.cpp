// Regions against independently computed pixel sets.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"

namespace {

// Crossing count and winding number of a pixel centre against a polygon.
struct Inside {
  // Edges met by a ray running right from the point; an odd count means inside under ALTERNATE.
  int crossings = 0;
  // Downward crossings minus upward ones; any value but zero means inside under WINDING.
  int winding = 0;
};

// Walks the closed polygon, the last vertex joining back to the first, and counts the edges that
// pass to the right of (px, py).
Inside Classify(const std::vector<POINT>& poly, double px, double py) {
  Inside r;
  for (std::size_t i = 0; i < poly.size(); ++i) {
    POINT a = poly[i], b = poly[(i + 1) % poly.size()];
    // An edge counts only when its ends lie on different sides of py, an end exactly on py being
    // taken as above it. Horizontal edges are skipped by this, so the division below never has a
    // zero divisor.
    if ((a.y <= py) == (b.y <= py)) continue;
    // Where the edge meets the row: for (20,0) to (32,38) at py 9.5 this gives 20 + 9.5 * 12 / 38
    // = 23.
    double x = a.x + (py - a.y) * (b.x - a.x) / double(b.y - a.y);
    if (x > px) {
      ++r.crossings;
      r.winding += b.y > a.y ? 1 : -1;
    }
  }
  return r;
}

// The box excludes its right and bottom edges. ASSERT_EQ leaves only this helper at the first
// wrong pixel; the calling test runs on.
void ExpectPixels(HRGN rgn, const RECT& box, const std::function<bool(int, int)>& want) {
  for (int y = box.top; y < box.bottom; ++y) {
    for (int x = box.left; x < box.right; ++x) {
      ASSERT_EQ(PtInRegion(rgn, x, y) != FALSE, want(x, y)) << "pixel " << x << "," << y;
    }
  }
}

TEST(GdiRegions, PolygonWindingAgainstAlternate) {
  // A pentagram: its centre pentagon is wound twice.
  std::vector<POINT> star = {{20, 0}, {32, 38}, {0, 14}, {40, 14}, {8, 38}};
  HRGN alt = CreatePolygonRgn(star.data(), 5, ALTERNATE);
  HRGN wind = CreatePolygonRgn(star.data(), 5, WINDING);
  // The star spans 0 to 40 by 0 to 38, so the margin also catches pixels wrongly included outside
  // it.
  RECT box{-2, -2, 44, 42};
  ExpectPixels(alt, box, [&](int x, int y) { return Classify(star, x + 0.5, y + 0.5).crossings % 2 == 1; });
  ExpectPixels(wind, box, [&](int x, int y) { return Classify(star, x + 0.5, y + 0.5).winding != 0; });
  // From the centre (20.5, 20.5) two downward edges lie to the right, at about x 26.5 and 31.3.
  // Crossings and winding are both 2: even, so outside for ALTERNATE, but not zero, so inside for
  // WINDING.
  EXPECT_FALSE(PtInRegion(alt, 20, 20));
  EXPECT_TRUE(PtInRegion(wind, 20, 20));
  // The result replaces wind, so the checks on the full star have to come before this.
  EXPECT_EQ(CombineRgn(wind, wind, alt, RGN_DIFF), COMPLEXREGION);  // the inner pentagon
  DeleteObject(alt);
  DeleteObject(wind);
}

TEST(GdiRegions, RectanglePolygonMatchesRectRegion) {
  POINT sq[4] = {{2, 3}, {12, 3}, {12, 9}, {2, 9}};
  HRGN a = CreatePolygonRgn(sq, 4, ALTERNATE);
  HRGN b = CreateRectRgn(2, 3, 12, 9);
  EXPECT_TRUE(EqualRgn(a, b));
  RECT box;
  // SIMPLEREGION requires the polygon's rows to have been merged into one rectangle, not kept as
  // one per row.
  EXPECT_EQ(GetRgnBox(a, &box), SIMPLEREGION);
  EXPECT_EQ(box.left, 2);
  EXPECT_EQ(box.bottom, 9);
  DeleteObject(a);
  DeleteObject(b);
}

TEST(GdiRegions, CombineOperationsAndTheirAnswers) {
  struct Case {
    int mode;
    std::function<bool(bool, bool)> op;
    int kind;
  } cases[] = {
      {RGN_AND, [](bool a, bool b) { return a && b; }, SIMPLEREGION},
      {RGN_OR, [](bool a, bool b) { return a || b; }, COMPLEXREGION},
      {RGN_XOR, [](bool a, bool b) { return a != b; }, COMPLEXREGION},
      {RGN_DIFF, [](bool a, bool b) { return a && !b; }, COMPLEXREGION},
      {RGN_COPY, [](bool a, bool) { return a; }, SIMPLEREGION},
  };
  // The squares share only 5,5 to 10,10. That overlap is a single rectangle, while the union, XOR
  // and difference are not, hence the expected kinds above.
  RECT ra{0, 0, 10, 10}, rb{5, 5, 15, 15};
  HRGN a = CreateRectRgnIndirect(&ra);
  HRGN b = CreateRectRgnIndirect(&rb);
  HRGN out = CreateRectRgn(0, 0, 0, 0);
  for (const Case& c : cases) {
    EXPECT_EQ(CombineRgn(out, a, b, c.mode), c.kind) << c.mode;
    ExpectPixels(out, RECT{-1, -1, 16, 16}, [&](int x, int y) {
      POINT p{x, y};
      return c.op(PtInRect(&ra, p) != FALSE, PtInRect(&rb, p) != FALSE);
    });
  }
  // Disjoint AND and self DIFF are empty.
  HRGN far = CreateRectRgn(20, 20, 30, 30);
  EXPECT_EQ(CombineRgn(out, a, far, RGN_AND), NULLREGION);
  EXPECT_EQ(CombineRgn(out, a, a, RGN_DIFF), NULLREGION);
  // Side-by-side rectangles merge into one.
  HRGN right = CreateRectRgn(10, 0, 20, 10);
  // Right edges are exclusive, so a ends where right begins, at x 10, and the union is exactly 0,0
  // to 20,10.
  EXPECT_EQ(CombineRgn(out, a, right, RGN_OR), SIMPLEREGION);
  EXPECT_EQ(CombineRgn(out, a, nullptr, RGN_OR), ERROR);
  EXPECT_EQ(CombineRgn(out, a, b, 99), ERROR);
  for (HRGN r : {a, b, out, far, right}) DeleteObject(r);
}

TEST(GdiRegions, QueriesAndOffsets) {
  HRGN r = CreateRectRgn(10, 10, 20, 20);
  EXPECT_TRUE(PtInRegion(r, 10, 10));
  EXPECT_FALSE(PtInRegion(r, 20, 10));
  // The first rectangle meets the region only at the corner (20,10), which belongs to neither; the
  // second shares the single pixel (19,19).
  RECT touching{20, 0, 30, 10}, meeting{19, 19, 25, 25};
  EXPECT_FALSE(RectInRegion(r, &touching));
  EXPECT_TRUE(RectInRegion(r, &meeting));
  // The region becomes 0,15 to 10,25, so row 15 is its first and row 14 is just outside.
  EXPECT_EQ(OffsetRgn(r, -10, 5), SIMPLEREGION);
  EXPECT_TRUE(PtInRegion(r, 0, 15));
  EXPECT_FALSE(PtInRegion(r, 0, 14));
  SetRectRgn(r, 0, 0, 0, 0);
  RECT box;
  EXPECT_EQ(GetRgnBox(r, &box), NULLREGION);
  DeleteObject(r);
}

TEST(GdiRegions, EllipseAndRoundRectAreSymmetricAndInside) {
  // Odd sizes give a true middle pixel, (10,5), and mirror x to 20 - x and y to 10 - y.
  HRGN e = CreateEllipticRgn(0, 0, 21, 11);
  RECT box;
  GetRgnBox(e, &box);
  EXPECT_EQ(box.left, 0);
  EXPECT_EQ(box.top, 0);
  EXPECT_EQ(box.right, 21);
  EXPECT_EQ(box.bottom, 11);
  for (int y = 0; y < 11; ++y) {
    for (int x = 0; x < 21; ++x) {
      EXPECT_EQ(PtInRegion(e, x, y), PtInRegion(e, 20 - x, y)) << x << "," << y;
      EXPECT_EQ(PtInRegion(e, x, y), PtInRegion(e, x, 10 - y)) << x << "," << y;
    }
  }
  EXPECT_FALSE(PtInRegion(e, 0, 0));
  EXPECT_TRUE(PtInRegion(e, 10, 5));
  // The corner ellipses are 10 across, so the rounding takes up 5 pixels at each end of an edge
  // and the edge middles stay inside.
  HRGN rr = CreateRoundRectRgn(0, 0, 40, 20, 10, 10);
  EXPECT_FALSE(PtInRegion(rr, 0, 0));
  EXPECT_TRUE(PtInRegion(rr, 20, 0));
  EXPECT_TRUE(PtInRegion(rr, 0, 10));
  EXPECT_EQ(GetRgnBox(rr, &box), COMPLEXREGION);
  DeleteObject(e);
  DeleteObject(rr);
}

TEST(GdiRegions, FillAndClipPaintExactlyTheRegion) {
  GdiSurface surface;
  surface.Resize(30, 30);
  HDC dc = GdiCreateSurfaceDC(&surface);
  POINT tri[3] = {{0, 0}, {28, 4}, {6, 26}};
  HRGN rgn = CreatePolygonRgn(tri, 3, WINDING);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRgn(dc, rgn, red);
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 30; ++x) {
      // RGB() keeps red in the low byte, whereas the surface stores 0x00RRGGBB, so red reads back
      // as 0x00FF0000.
      ASSERT_EQ(surface.Row(y)[x], PtInRegion(rgn, x, y) ? 0x00FF0000u : 0u) << x << "," << y;
    }
  }
  // The same region as clip: a full-surface fill lands on the same pixels.
  surface.Resize(30, 30);
  // The DC clips with a copy of the region, so rgn remains usable for the lookups below and is
  // still ours to delete.
  SelectClipRgn(dc, rgn);
  RECT all{0, 0, 30, 30};
  FillRect(dc, &all, red);
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 30; ++x) {
      ASSERT_EQ(surface.Row(y)[x], PtInRegion(rgn, x, y) ? 0x00FF0000u : 0u) << x << "," << y;
    }
  }
  GdiDeleteSurfaceDC(dc);
  DeleteObject(rgn);
  DeleteObject(red);
}

}  // namespace

namespace {

TEST(GdiRegions, RegionDataRoundTrip) {
  POINT tri[3] = {{0, 0}, {20, 2}, {4, 15}};
  HRGN a = CreatePolygonRgn(tri, 3, ALTERNATE);
  // With no buffer the call returns the size needed; a buffer even one byte short yields 0.
  DWORD need = GetRegionData(a, 0, nullptr);
  ASSERT_GT(need, sizeof(RGNDATAHEADER));
  std::vector<char> buf(need);
  auto* data = reinterpret_cast<RGNDATA*>(buf.data());
  EXPECT_EQ(GetRegionData(a, need - 1, data), 0u);
  ASSERT_EQ(GetRegionData(a, need, data), need);
  HRGN b = ExtCreateRegion(nullptr, need, data);
  EXPECT_TRUE(EqualRgn(a, b));
  // A count that claims more rectangles than the buffer holds is refused.
  data->rdh.nCount += 1;
  EXPECT_EQ(ExtCreateRegion(nullptr, need, data), nullptr);
  DeleteObject(a);
  DeleteObject(b);
}

TEST(GdiRegions, FrameRgnPaintsABandInsideTheEdge) {
  GdiSurface surface;
  surface.Resize(12, 8);
  HDC dc = GdiCreateSurfaceDC(&surface);
  // The region covers columns 1 to 10 and rows 1 to 6. A frame 2 wide and 1 high paints columns 1,
  // 2, 9 and 10 and rows 1 and 6.
  HRGN rgn = CreateRectRgn(1, 1, 11, 7);
  FrameRgn(dc, rgn, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)), 2, 1);
  std::string pic;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 12; ++x) pic += surface.Row(y)[x] ? '#' : '.';
    pic += '\n';
  }
  EXPECT_EQ(pic,
            "............\n"
            ".##########.\n"
            ".##......##.\n"
            ".##......##.\n"
            ".##......##.\n"
            ".##......##.\n"
            ".##########.\n"
            "............\n");
  GdiDeleteSurfaceDC(dc);
  DeleteObject(rgn);
}

}  // namespace
