#include "render/PolygonFill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <cmath>
#include <tuple>
#include <vector>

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

// A quad or a convex polygon whose top lies far above the box (a shape
// millions of pixels tall, from a damaged title) paints its rows in the box
// and hands out no span above it: the walk starts at the box, not at the top
// vertex (it walked every row from there, seconds for each shape).
TEST_F(PolygonFillTest, ShapesReachingFarAboveTheBoxWalkOnlyTheRowsItShows) {
  for (double top : {-4000000.0, -300.0, -1.5}) {
    for (bool quad : {true, false}) {
      SCOPED_TRACE(testing::Message() << top << (quad ? " quad" : " convex"));
      SpanRecorderDC dc(40, 20);
      if (quad) {
        POINT q[4] = {P(20, top), P(5, 25), P(20, 30), P(35, 25)};
        FillQuad(&dc, q, 0, kRopCopy, 0);
      } else {
        POINT v[5] = {P(20, top), P(5, 25), P(12, 30), P(28, 30), P(35, 25)};
        FillConvex(&dc, v, 5, kRopCopy, 0);
      }
      // One span a row, from the row above the box to the row below it.
      EXPECT_LE(dc.spans, 22);
      for (int y = 0; y < 20; ++y) {
        // The sides run from (20, top) to (5, 25) and to (35, 25).
        const double t = (y - top) / (25 - top);
        const auto [lo, hi] = RowExtent(dc, y);
        EXPECT_NEAR(lo, 20 - 15 * t, 1.5) << "row " << y;
        EXPECT_NEAR(hi, 20 + 15 * t, 1.5) << "row " << y;
        for (int x = 0; x < 40; ++x) EXPECT_LE(dc.At(x, y), 1);
      }
    }
  }
}

// A device that keeps every span in the order drawn.
class SpanListDC : public DeviceCONTEXT {
 public:
  SpanListDC(int w, int h) {
    width = w;
    height = h;
    HLine = [](DeviceINFO* d, std::int32_t x1, std::int32_t x2, std::int32_t y, int, std::uint32_t) {
      static_cast<SpanListDC*>(static_cast<DeviceCONTEXT*>(d))->spans.emplace_back(x1, x2, y);
    };
    PutPixel = [](DeviceINFO* d, std::int32_t x, std::int32_t y, int op, std::uint32_t c) { d->HLine(d, x, x, y, op, c); };
    DeviceINFO::FillRect = [](DeviceINFO* d, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, int op,
                              std::uint32_t c) {
      for (std::int32_t y = y1; y <= y2; ++y) d->HLine(d, x1, x2, y, op, c);
    };
  }
  std::vector<std::tuple<int, int, int>> spans;
};

// The walkers' shortcuts draw exactly the spans of the plain walk: convex
// polygons of 3 to 40 vertices, steep and shallow, turned every way, away
// from the origin and cut by the box; quads; wide strokes of zigzags.
TEST_F(PolygonFillTest, WalkShortcutsDrawWhatThePlainWalkDraws) {
  auto both = [](int w, int h, const std::function<void(DeviceCONTEXT*)>& draw) {
    SpanListDC fast(w, h), plain(w, h);
    draw(&fast);
    SetConvexWalkShortcuts(false);
    draw(&plain);
    SetConvexWalkShortcuts(true);
    return std::make_pair(fast.spans, plain.spans);
  };
  int drawn = 0;
  for (int n : {3, 4, 5, 8, 9, 17, 40})
    for (double rx : {2.3, 30.7, 300.2})
      for (double ry : {1.6, 41.3, 250.9})
        for (double turn : {0.0, 0.3, 1.2, 2.9, 4.4}) {
          const double cx = 213.37, cy = 150.81;
          std::vector<POINT> v;
          for (int i = 0; i < n; ++i) {
            const double a = turn + 2 * M_PI * i / n;
            v.push_back(P(cx + rx * std::cos(a), cy + ry * std::sin(a)));
          }
          // Counter-clockwise on the screen, as the walker takes it.
          long long area = 0;
          for (int i = 0; i < n; ++i)
            area += static_cast<long long>(v[i].x) * v[(i + 1) % n].y -
                    static_cast<long long>(v[(i + 1) % n].x) * v[i].y;
          if (area > 0) std::reverse(v.begin(), v.end());
          for (int boxH : {400, 160}) {
            auto [fast, plain] = both(420, boxH, [&](DeviceCONTEXT* dc) {
              FillConvex(dc, v.data(), n, kRopCopy, 0);
            });
            EXPECT_EQ(fast, plain) << n << " " << rx << " " << ry << " " << turn << " " << boxH;
            drawn += !fast.empty();
          }
          if (n == 4) {
            POINT q[7] = {v[0], v[1], v[2], v[3]};
            POINT* o = OrderQuad(q);
            for (int exclusive : {0, 1}) {
              auto [fast, plain] = both(420, 400, [&](DeviceCONTEXT* dc) { FillQuad(dc, o, exclusive, kRopCopy, 0); });
              EXPECT_EQ(fast, plain) << "quad " << rx << " " << ry << " " << turn << " " << exclusive;
            }
          }
        }
  EXPECT_GT(drawn, 300);
  for (int width : {2, 3, 7, 12})
    for (int step : {3, 24, 90}) {
      std::vector<POINT> zig;
      for (int i = 0; i < 12; ++i) zig.push_back(POINT{37 + i * step, (i & 1) ? 390 : 23 + i});
      auto [fast, plain] = both(1200, 420, [&](DeviceCONTEXT* dc) {
        dc->StrokePolyline(zig.data(), nullptr, static_cast<std::int32_t>(zig.size()), width, 0, kRopCopy, 0, 0);
      });
      EXPECT_FALSE(fast.empty());
      EXPECT_EQ(fast, plain) << "stroke " << width << " " << step;
    }
}

}  // namespace
