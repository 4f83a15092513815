#include "render/ThinLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "render/ScanConverter.h"
#include "render/ScratchArena.h"
#include "render/WinDC.h"
#include "tests/render/RenderTestSupport.h"

namespace {

constexpr int W = 64, H = 64;

POINT Fx(double x, double y) {
  return POINT{static_cast<LONG>(std::lround(x * 256)), static_cast<LONG>(std::lround(y * 256))};
}

// Painted pixels, every one written at most once, and 8-connected together
// with the extra pixels (a start pixel left to the caller).
void ExpectOnceAndConnected(const SpanRecorderDC& dc, std::vector<std::pair<int, int>> extra = {}) {
  std::set<std::pair<int, int>> px(extra.begin(), extra.end());
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      ASSERT_LE(dc.At(x, y), 1) << "pixel " << x << "," << y << " written twice";
      if (dc.At(x, y)) px.insert({x, y});
    }
  ASSERT_FALSE(px.empty());
  std::set<std::pair<int, int>> seen{*px.begin()};
  std::vector<std::pair<int, int>> todo{*px.begin()};
  while (!todo.empty()) {
    auto [x, y] = todo.back();
    todo.pop_back();
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (px.count({x + dx, y + dy}) && seen.insert({x + dx, y + dy}).second) todo.push_back({x + dx, y + dy});
  }
  EXPECT_EQ(seen.size(), px.size()) << "outline has a gap";
}

TEST(ThinLines, LineCasesFromEndpoints) {
  struct Case {
    int x1, y1, x2, y2, devicePoints;
    int painted;
    bool startDrawn;
  } cases[] = {
      {0, 0, 0, 0, 0, 1, true},     // a single pixel
      {3, 5, 20, 5, 0, 18, true},   // horizontal, both ends
      {3, 5, 20, 5, 1, 17, false},  // device points: no start pixel
      {20, 5, 3, 5, 1, 17, false},  // leftwards
      {7, 30, 7, 10, 1, 20, false}, // upwards column
      {2, 2, 40, 17, 0, 39, true},  // x major
      {2, 40, 13, 3, 1, 37, false}, // y major, upwards
  };
  for (const Case& c : cases) {
    SpanRecorderDC dc(W, H);
    bool dev = c.devicePoints != 0;
    auto s = [dev](int v) { return dev ? v * 256 : v; };
    dc.DrawLine(s(c.x1), s(c.y1), s(c.x2), s(c.y2), kRopXor, 0xff, c.devicePoints);
    EXPECT_EQ(dc.Painted(), c.painted) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    EXPECT_EQ(dc.At(c.x1, c.y1), c.startDrawn ? 1 : 0);
    EXPECT_EQ(dc.At(c.x2, c.y2), 1);
    std::vector<std::pair<int, int>> extra;
    if (!c.startDrawn) extra.push_back({c.x1, c.y1});
    ExpectOnceAndConnected(dc, extra);
  }
}

TEST(ThinLines, LineOutsideVisibleBoxDrawsNothing) {
  SpanRecorderDC dc(W, H);
  dc.DrawLine(-50, -3, -2, -40, kRopCopy, 0, 0);
  dc.DrawLine(70, 10, 90, 50, kRopCopy, 0, 0);
  EXPECT_EQ(dc.spans, 0);
  // Crossing the surface: only the pixels on it arrive.
  dc.DrawLine(-20, -20, 100, 100, kRopCopy, 0, 0);
  EXPECT_EQ(dc.Painted(), W);
}

TEST(ThinLines, ClosedAndOpenPolylinesWriteEachPixelOnce) {
  std::vector<POINT> pts = {{5, 5}, {40, 8}, {30, 50}, {31, 20}, {6, 45}, {5, 6}};
  std::vector<std::uint8_t> kinds = {kPtStart, kPtLine, kPtLine, kPtLine, kPtLine, kPtLine};
  for (int closed = 0; closed < 2; ++closed) {
    SpanRecorderDC dc(W, H);
    dc.StrokePolyline(pts.data(), kinds.data(), static_cast<int>(pts.size()), -1, 0, kRopXor, 0xffffff, closed);
    // Self-crossings may meet twice; the joints and ends may not.
    for (const POINT& p : pts) EXPECT_LE(dc.At(p.x, p.y), 1);
    for (std::size_t i = 1; i < pts.size(); ++i) EXPECT_EQ(dc.At(pts[i].x, pts[i].y), 1);
    // An open outline leaves its first pixel; a closed one reaches it with the closing line.
    EXPECT_EQ(dc.At(5, 5), closed ? 1 : 0);
  }
}

TEST(ThinLines, XorPolylineOnWindowDeviceDrawsAndErasesCleanly) {
  ResetScratchArena();
  GdiSurface surface;
  surface.Resize(W, H);
  std::fill(surface.pixels.begin(), surface.pixels.end(), 0x123456u);
  HDC hdc = GdiCreateSurfaceDC(&surface);
  {
    WinDC dc(hdc, 1);
    dc.width = W;
    dc.height = H;
    std::vector<POINT> pts = {{4, 4}, {50, 4}, {50, 40}, {10, 30}, {20, 10}};
    dc.StrokePolyline(pts.data(), nullptr, 5, -1, 0, kRopXor, 0xffffff, 1);
    int changed = 0;
    for (std::uint32_t v : surface.pixels) changed += (v & 0xffffff) != 0x123456u;
    EXPECT_GT(changed, 100);
    for (const POINT& p : pts)
      EXPECT_EQ(surface.pixels[static_cast<std::size_t>(p.y) * W + p.x] & 0xffffff, 0x123456u ^ 0xffffffu);
    dc.StrokePolyline(pts.data(), nullptr, 5, -1, 0, kRopXor, 0xffffff, 1);
    for (std::uint32_t v : surface.pixels) ASSERT_EQ(v & 0xffffff, 0x123456u);
  }
  GdiDeleteSurfaceDC(hdc);
  ResetWinDCShared();
}

TEST(ThinLines, SplineArcTouchesNeitherControlPoint) {
  SpanRecorderDC dc(W, H);
  POINT pts[3] = {Fx(5, 40), Fx(30, 2), Fx(55, 40)};
  DrawThinSpline(&dc, pts, 3, kRopXor, 0);
  EXPECT_EQ(dc.At(5, 40), 0);  // left to the caller
  EXPECT_EQ(dc.At(55, 40), 1);
  EXPECT_EQ(dc.At(30, 2), 0);
  EXPECT_EQ(dc.At(30, 21), 1);  // the curve's apex lies halfway to the control point
  ExpectOnceAndConnected(dc, {{5, 40}});
  // Two control points: the implied midpoint lies on the curve.
  dc.Clear();
  POINT run[4] = {Fx(4, 50), Fx(4, 10), Fx(44, 10), Fx(44, 50)};
  DrawThinSpline(&dc, run, 4, kRopXor, 0);
  EXPECT_EQ(dc.At(24, 10), 1);
  EXPECT_EQ(dc.At(44, 50), 1);
  ExpectOnceAndConnected(dc, {{4, 50}});
}

TEST(ThinLines, BezierPiecesJoinWithoutGapsOrDoubles) {
  SpanRecorderDC dc(W, H);
  POINT pts[7] = {Fx(3, 30), Fx(3, 0), Fx(30, 0), Fx(30, 30), Fx(30, 60), Fx(60, 60), Fx(60, 30)};
  DrawThinBeziers(&dc, pts, 7, kRopXor, 0);
  EXPECT_EQ(dc.At(30, 30), 1);
  EXPECT_EQ(dc.At(60, 30), 1);
  ExpectOnceAndConnected(dc, {{3, 30}});
  // A path with a cubic, a quadratic run meeting it at a sharp corner and
  // lines, closed: still once per pixel.
  dc.Clear();
  std::vector<POINT> path = {{5, 5}, {20, 0}, {40, 20}, {50, 5}, {60, 30}, {40, 50}, {10, 50}};
  std::vector<std::uint8_t> kinds = {kPtStart, kPtCubic, kPtCubic, kPtCubic, kPtQuadFirst, kPtQuad, kPtLine};
  dc.StrokePolyline(path.data(), kinds.data(), 7, -1, 0, kRopXor, 0, 1);
  ExpectOnceAndConnected(dc);
}

TEST(ThinLines, EllipseOutlines) {
  SpanRecorderDC dc(W, H);
  DrawThinEllipse(30, 30, 0, 0, &dc, kRopXor, 0);
  EXPECT_EQ(dc.Painted(), 1);
  EXPECT_EQ(dc.At(30, 30), 1);
  struct R {
    int rx, ry;
  } radii[] = {{20, 12}, {7, 25}, {15, 15}, {0, 9}, {1, 1}};
  for (R r : radii) {
    dc.Clear();
    DrawThinEllipse(31, 31, r.rx, r.ry, &dc, kRopXor, 0);
    ExpectOnceAndConnected(dc);
    EXPECT_EQ(dc.At(31 + r.rx, 31), 1);
    EXPECT_EQ(dc.At(31 - r.rx, 31), 1);
    EXPECT_EQ(dc.At(31, 31 - r.ry), 1);
    EXPECT_EQ(dc.At(31, 31 + r.ry), 1);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x <= 62; ++x) ASSERT_EQ(dc.At(x, y), dc.At(62 - x, y));
  }
}

}  // namespace

namespace {

// Curves of every shape the tracer meets: shallow and steep, turning within a
// row or a column, S-shaped, nearly closed, and running off the surface.
TEST(ThinLines, CurveTableWritesEachPixelOnce) {
  const struct {
    const char* name;
    bool cubic;
    std::vector<POINT> pts;  // whole pixels
    bool leaves;             // runs off the surface (gaps there are expected)
  } cases[] = {
      {"shallow quad", false, {{2, 30}, {30, 34}, {61, 30}}, false},
      {"quad within its start row", false, {{5, 20}, {20, 20}, {40, 20}}, false},
      {"steep quad", false, {{30, 2}, {36, 30}, {30, 61}}, false},
      {"quad turning in a row", false, {{10, 20}, {60, 21}, {10, 22}}, false},
      {"spline of five", false, {{3, 3}, {60, 3}, {60, 60}, {3, 60}, {3, 10}}, false},
      {"s-cubic", true, {{3, 60}, {60, 60}, {3, 3}, {60, 3}}, false},
      {"arch cubic", true, {{10, 60}, {-5, 0}, {70, 0}, {50, 60}}, false},
      {"tiny cubic", true, {{30, 30}, {31, 29}, {33, 31}, {32, 32}}, false},
      {"cubic above the surface", true, {{5, 40}, {20, -60}, {40, -60}, {60, 40}}, true},
      {"quad below the surface", false, {{5, 20}, {30, 140}, {60, 20}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SpanRecorderDC dc(W, H);
    std::vector<POINT> pts;
    for (const POINT& p : c.pts) pts.push_back(Fx(p.x, p.y));
    if (c.cubic) DrawThinBeziers(&dc, pts.data(), static_cast<std::int32_t>(pts.size()), kRopXor, 0);
    else DrawThinSpline(&dc, pts.data(), static_cast<std::int32_t>(pts.size()), kRopXor, 0);
    EXPECT_EQ(dc.outside, 0);
    EXPECT_EQ(dc.At(c.pts.front().x, c.pts.front().y), 0) << "the start pixel is the caller's";
    EXPECT_EQ(dc.At(c.pts.back().x, c.pts.back().y), 1);
    if (c.leaves) {
      for (int v : dc.hits) ASSERT_LE(v, 1);
    } else {
      ExpectOnceAndConnected(dc, {{c.pts.front().x, c.pts.front().y}});
    }
  }
}

}  // namespace

namespace {

// Under a pushed clip path the pixel layer builds mask rows with the scan
// converter while a curve is being traced: the curve still comes out whole
// where the clip lets it through, and nowhere else.
TEST(ThinLines, CurvesUnderAClipPath) {
  ResetScratchArena();
  const std::vector<POINT> path = {{4, 40}, {4, 0}, {60, 0}, {60, 40}, {50, 60}, {10, 60}};
  const std::vector<std::uint8_t> kinds = {kPtStart, kPtCubic, kPtCubic, kPtCubic, kPtQuadFirst, kPtQuad};
  SpanRecorderDC free(W, H);
  free.StrokePolyline(path.data(), kinds.data(), 6, -1, 0, kRopXor, 0, 0);

  GdiSurface surface;
  surface.Resize(W, H);
  std::fill(surface.pixels.begin(), surface.pixels.end(), 0u);
  HDC hdc = GdiCreateSurfaceDC(&surface);
  {
    WinDC dc(hdc, 1);
    dc.width = W;
    dc.height = H;
    dc.mappingActive = 0;
    dc.SetClipRect(RECT{0, 0, W - 1, H - 1});
    // A triangle: the upper right half of the surface.
    const POINT clip[3] = {{0, 0}, {64, 0}, {64, 64}};
    ASSERT_NE(dc.PushClipPath(clip, nullptr, 3, 0, nullptr), 0);
    dc.StrokePolyline(path.data(), kinds.data(), 6, -1, 0, kRopXor, 0xFFFFFF, 0);
    int inside = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        bool lit = (surface.pixels[static_cast<std::size_t>(y) * W + x] & 0xFFFFFF) != 0;
        if (lit) {
          EXPECT_EQ(free.At(x, y), 1) << "stray pixel " << x << "," << y;
        }
        // Well inside the triangle every pixel of the free curve shows.
        if (free.At(x, y) && y < x - 3) {
          EXPECT_TRUE(lit) << "missing pixel " << x << "," << y;
          ++inside;
        }
      }
    EXPECT_GT(inside, 20);
    dc.PopClipPath();
  }
  GdiDeleteSurfaceDC(hdc);
  ResetWinDCShared();
}

}  // namespace

namespace {

// Sharp corners between curves and lines, and lines folding back on
// themselves: the pieces meeting there share pixel cells beside the vertex,
// and each is still written once.
TEST(ThinLines, SharpJointsWriteEachPixelOnce) {
  const struct {
    const char* name;
    std::vector<POINT> pts;
    std::vector<std::uint8_t> kinds;
    int closed;
  } cases[] = {
      {"cubic into a steep line", {{5, 30}, {20, 0}, {40, 40}, {50, 5}, {58, 60}}, {kPtStart, kPtCubic, kPtCubic, kPtCubic, kPtLine}, 0},
      {"line into a quad", {{50, 60}, {30, 4}, {10, 30}, {4, 60}}, {kPtStart, kPtLine, kPtQuadFirst, kPtQuad}, 0},
      {"spike of lines", {{5, 20}, {60, 33}, {6, 50}}, {kPtStart, kPtLine, kPtLine}, 0},
      {"pie outline", {{32, 32}, {60, 32}, {60, 4}, {32, 4}, {32, 32}}, {kPtStart, kPtLine, kPtQuadFirst, kPtQuad, kPtLine}, 1},
      {"closed on a sharp curve", {{10, 10}, {60, 10}, {60, 60}, {12, 14}}, {kPtStart, kPtLine, kPtQuadFirst, kPtQuad}, 1},
      // Open, but its last curve comes back to the first point at a sharp corner.
      {"open and back to the start",
       {{10, 10}, {60, 10}, {60, 60}, {30, 20}, {10, 10}},
       {kPtStart, kPtLine, kPtLine, kPtQuadFirst, kPtQuad},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SpanRecorderDC dc(W, H);
    dc.StrokePolyline(c.pts.data(), c.kinds.data(), static_cast<std::int32_t>(c.pts.size()), -1, 0, kRopXor, 0,
                      c.closed);
    std::vector<std::pair<int, int>> extra;
    if (!c.closed && dc.At(c.pts.front().x, c.pts.front().y) == 0) extra.push_back({c.pts.front().x, c.pts.front().y});
    ExpectOnceAndConnected(dc, extra);
    // Every vertex a line reaches, and the last point, shows once.
    for (std::size_t i = 1; i < c.pts.size(); ++i)
      if (c.kinds[i] == kPtLine || i + 1 == c.pts.size()) {
        EXPECT_EQ(dc.At(c.pts[i].x, c.pts[i].y), 1) << i;
      }
    // The pixel layer is the device's own again.
    dc.Clear();
    dc.HLine(&dc, 1, 3, 1, kRopXor, 0);
    EXPECT_EQ(dc.At(2, 1), 1);
  }
}

}  // namespace
