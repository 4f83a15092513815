#include "render/PolygonFill.h"

#include <gtest/gtest.h>

#include <climits>

#include "render/ScanConverter.h"
#include "render/ScratchArena.h"
#include "tests/render/RenderTestSupport.h"

namespace {

POINT P(double x, double y) {
  return POINT{static_cast<LONG>(x * 256), static_cast<LONG>(y * 256)};
}

// The columns painted on one row, as (first, last); (INT_MAX, INT_MIN) when none.
std::pair<int, int> RowExtent(const SpanRecorderDC& dc, int y) {
  int lo = INT_MAX, hi = INT_MIN;
  for (int x = 0; x < dc.width; ++x)
    if (dc.At(x, y)) {
      lo = std::min(lo, x);
      hi = std::max(hi, x);
    }
  return {lo, hi};
}

class PolygonFillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetScratchArena();
    ResetScanState();
  }
};

// The last row of a quad runs from the left chain's column to the right
// chain's: a chain still on its first edge stands at that edge's end vertex,
// a chain on its second edge where that edge enters the row, widened to the
// bottom vertex. With the exclusive flag the last row is left out.
TEST_F(PolygonFillTest, QuadLastRow) {
  struct Case {
    const char* name;
    POINT q[4];
    int lastRow, left, right;
  } cases[] = {
      // P1 shares the bottom row: the left end is P1's column.
      {"rectangle", {P(10, 5), P(10, 15), P(20, 15), P(20, 5)}, 15, 10, 20},
      // The right chain (x-major) enters the last row at column 16, right of P2.
      {"left vertex on the last row", {P(10, 2), P(4, 12), P(15, 12.2), P(25, 8)}, 12, 4, 16},
      // Both chains on their second edges, meeting at the bottom vertex.
      {"diamond", {P(20, 2), P(8, 14), P(20, 26), P(32, 14)}, 26, 20, 20},
      // Everything within one row.
      {"flat", {P(10, 5), P(3, 5), P(12, 5), P(20, 5)}, 5, 3, 20},
  };
  for (const Case& c : cases) {
    SpanRecorderDC dc(40, 40);
    FillQuad(&dc, c.q, 0, kRopCopy, 0);
    auto ext = RowExtent(dc, c.lastRow);
    EXPECT_EQ(ext.first, c.left) << c.name;
    EXPECT_EQ(ext.second, c.right) << c.name;
    EXPECT_EQ(RowExtent(dc, c.lastRow + 1).first, INT_MAX) << c.name;
    for (int v : dc.hits) EXPECT_LE(v, 1) << c.name;
    SpanRecorderDC ex(40, 40);
    FillQuad(&ex, c.q, 1, kRopCopy, 0);
    EXPECT_EQ(RowExtent(ex, c.lastRow).first, INT_MAX) << c.name;
  }
}

TEST_F(PolygonFillTest, QuadClippedAtTheBottomStopsBelowTheBox) {
  SpanRecorderDC dc(40, 20);
  POINT q[4] = {P(20, 2), P(8, 30), P(20, 60), P(32, 30)};
  FillQuad(&dc, q, 0, kRopCopy, 0);
  // Rows down to the box's bottom are painted; the last row lies just below it.
  EXPECT_NE(RowExtent(dc, 19).first, INT_MAX);
  EXPECT_GT(dc.outside, 0);
  EXPECT_LT(dc.outside, 40);
}

// The last row of a convex fill holds every vertex lying on it and the
// columns the chains cover there; nothing is painted below it and no pixel
// twice.
TEST_F(PolygonFillTest, ConvexLastRow) {
  struct Case {
    const char* name;
    POINT v[4];
    int count;
    int lastRow, left, right;
  } cases[] = {
      {"apex on the last row", {P(4, 2), P(10, 12), P(16, 2)}, 3, 12, 10, 10},
      {"flat bottom", {P(10, 2), P(4, 12), P(16, 12)}, 3, 12, 4, 16},
      {"flat bottom, four vertices", {P(10, 2), P(4, 12), P(9, 12), P(16, 12)}, 4, 12, 4, 16},
      {"one row, collinear", {P(3, 5), P(12, 5), P(8, 5)}, 3, 5, 3, 12},
      {"one row, thin", {P(3, 5), P(8, 5.3), P(12, 5.1)}, 3, 5, 3, 12},
  };
  for (const Case& c : cases) {
    SpanRecorderDC dc(40, 40);
    FillConvex(&dc, c.v, c.count, kRopCopy, 0);
    auto ext = RowExtent(dc, c.lastRow);
    EXPECT_EQ(ext.first, c.left) << c.name;
    EXPECT_EQ(ext.second, c.right) << c.name;
    EXPECT_EQ(RowExtent(dc, c.lastRow + 1).first, INT_MAX) << c.name;
    EXPECT_EQ(dc.outside, 0) << c.name;
    for (int v : dc.hits) EXPECT_LE(v, 1) << c.name;
  }
}

// Edges that step several columns a row still leave the apex pixel painted on
// the last row.
TEST_F(PolygonFillTest, ConvexApexOfShallowEdges) {
  SpanRecorderDC dc(40, 40);
  POINT v[3] = {P(5, 2), P(20, 8), P(30, 3)};
  FillConvex(&dc, v, 3, kRopCopy, 0);
  EXPECT_EQ(dc.At(20, 8), 1);
  auto ext = RowExtent(dc, 8);
  EXPECT_LE(ext.first, 20);
  EXPECT_GE(ext.second, 20);
  EXPECT_EQ(RowExtent(dc, 9).first, INT_MAX);
  for (int h : dc.hits) EXPECT_LE(h, 1);
}

TEST_F(PolygonFillTest, ConvexGivenClockwiseDrawsNothing) {
  POINT ccw[3] = {P(10, 2), P(4, 12), P(16, 12)};
  POINT cw[3] = {P(10, 2), P(16, 12), P(4, 12)};
  SpanRecorderDC a(40, 40), b(40, 40);
  FillConvex(&a, ccw, 3, kRopCopy, 0);
  FillConvex(&b, cw, 3, kRopCopy, 0);
  EXPECT_GT(a.Painted(), 0);
  EXPECT_EQ(b.Painted(), 0);
  EXPECT_EQ(b.outside, 0);
}

// Cut by the box's bottom, the fill stops on the row just below the box.
TEST_F(PolygonFillTest, ConvexClippedAtTheBottomStopsBelowTheBox) {
  SpanRecorderDC dc(40, 20);
  POINT v[3] = {P(10, 2), P(4, 60), P(16, 60)};
  FillConvex(&dc, v, 3, kRopCopy, 0);
  EXPECT_NE(RowExtent(dc, 19).first, INT_MAX);
  EXPECT_GT(dc.outside, 0);
  EXPECT_LT(dc.outside, 20);
}

}  // namespace
