#include "render/Arcs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render/ScanConverter.h"

#include "tests/render/ColourTestDevice.h"
#include "tests/render/RenderTestSupport.h"

namespace {

constexpr std::uint32_t kPen = 0xff0000, kFill = 0x00ff00;

// What an arc's end arrow is handed: the point, size and unit direction.
struct ArrowCALL {
  int calls = 0;
  std::int32_t x = 0, y = 0, size = 0;
  double dx = 0, dy = 0;
  int type = 0;
};
ArrowCALL g_arrow;

void RecordArrow(DeviceCONTEXT*, std::int32_t x, std::int32_t y, std::int32_t size, double dx, double dy, int, std::uint32_t,
                 int type) {
  ++g_arrow.calls;
  g_arrow = ArrowCALL{g_arrow.calls, x, y, size, dx, dy, type};
}

TEST(Arcs, EndArrowsSitOnTheArcAndPointAlongIt) {
  SpanRecorderDC dc(10, 10);
  FixedXFORM moved;
  moved.srcX = 100;
  moved.srcY = 100;
  moved.dstX = 130;
  moved.dstY = 80;
  WorldXFORM scaled;
  scaled.m11 = 2;
  scaled.m22 = 3;
  struct {
    const char* what;
    std::int32_t angle;
    int reverse;
    const FixedXFORM* xf;
    bool world;
    std::int32_t x, y;
    double dx, dy;
  } cases[] = {
      // Centre (100, 100), radii 50 and 30; angles count counter-clockwise on screen.
      {"start at 0", 0, 0, nullptr, false, 150, 100, 0, -1},
      {"end at 0", 0, 1, nullptr, false, 150, 100, 0, 1},
      {"start at 90", 900000, 0, nullptr, false, 100, 70, -1, 0},
      {"start at 180", 1800000, 0, nullptr, false, 50, 100, 0, 1},
      {"end at 270", 2700000, 1, nullptr, false, 100, 130, -1, 0},
      {"moved by the point transform", 900000, 0, &moved, false, 130, 50, -1, 0},
      {"through the world transform", 0, 0, nullptr, true, 300, 300, 0, -1},
  };
  for (const auto& c : cases) {
    dc.SetWorldTransform(c.world ? scaled : WorldXFORM{});
    g_arrow = ArrowCALL{};
    ArcEndArrow(&dc, RecordArrow, 100, 100, 50, 30, c.angle, 6, kRopCopy, kPen, c.xf, c.reverse, 2, c.world ? 1 : 0);
    EXPECT_EQ(g_arrow.calls, 1) << c.what;
    // The point is truncated from floating point: on an axis it may land a
    // unit short (three after the world transform's scale of 3).
    const int slack = c.world ? 3 : 1;
    EXPECT_NEAR(g_arrow.x, c.x, slack) << c.what;
    EXPECT_NEAR(g_arrow.y, c.y, slack) << c.what;
    EXPECT_EQ(g_arrow.size, 6) << c.what;
    EXPECT_EQ(g_arrow.type, 2) << c.what;
    EXPECT_NEAR(g_arrow.dx, c.dx, 1e-9) << c.what;
    EXPECT_NEAR(g_arrow.dy, c.dy, 1e-9) << c.what;
  }
}

TEST(Arcs, RoundRectPaths) {
  POINT p[16];
  std::uint8_t k[16];
  ASSERT_EQ(MakeRoundRectPath(p, k, 10, 10, 50, 30, 0), 4);
  ASSERT_EQ(MakeRoundRectPath(p, k, 50, 30, 10, 10, -1), 13);
  EXPECT_EQ(p[0].x, 10);
  EXPECT_EQ(p[0].y, 20);
  EXPECT_EQ(p[12].x, 10);
  EXPECT_EQ(k[0], kPtStart);
  EXPECT_EQ(k[5], kPtCubic);
  // A radius past half the box is the largest that fits: half the height here.
  ASSERT_EQ(MakeRoundRectPath(p, k, 10, 10, 50, 30, 99), 16);
  EXPECT_EQ(p[0].y, 20);
  EXPECT_EQ(p[3].x, 20);
  EXPECT_EQ(BezierInset(1000), 448);
}

TEST(Arcs, ArcBezierPieces) {
  POINT p[16];
  std::uint8_t k[16];
  ASSERT_EQ(ArcBeziers(p, k, 0, 0, 200, 100, 0, 900000), 4);
  // From the end (90 degrees, top) back to the start (right).
  EXPECT_EQ(p[0].x, 100);
  EXPECT_EQ(p[0].y, 0);
  EXPECT_EQ(p[3].x, 200);
  EXPECT_EQ(p[3].y, 50);
  EXPECT_EQ(p[1].x, 100 + 100 - BezierInset(100));
  EXPECT_EQ(ArcBeziers(p, k, 0, 0, 200, 100, 0, 2700000), 10);
  EXPECT_EQ(ArcBeziers(p, k, 0, 0, 200, 100, 100000, 3500000), 13);
  ASSERT_EQ(ArcBeziers(p, k, 0, 0, 200, 200, 450000, 1350000), 7);
  // A partial piece meets the circle at its middle.
  double mx = (p[0].x + 3.0 * p[1].x + 3.0 * p[2].x + p[3].x) / 8, my = (p[0].y + 3.0 * p[1].y + 3.0 * p[2].y + p[3].y) / 8;
  EXPECT_NEAR(std::hypot(mx - 100, my - 100), 100, 0.6);
}

TEST(Arcs, EllipsePolygonSteps) {
  POINT p[60];
  EXPECT_EQ(EllipsePolygon(p, 0, 0, 100, 100, 0, 3600000, 60, 1), 10);
  EXPECT_EQ(EllipsePolygon(p, 0, 0, 6000, 10, 0, 3600000, 60, 1), 26);
  EXPECT_EQ(EllipsePolygon(p, 0, 0, 6000, 10, 0, 3600000, 12, 1), 12);
  EXPECT_EQ(EllipsePolygon(p, 0, 0, 100, 100, 0, 10, 60, 1), 3);
}

TEST(Arcs, RectangleOutlineAndFill) {
  ColourDC dc(40, 40);
  dc.DrawRect(10, 10, 20, 20, 0, 1, 0, kRopCopy, kPen, 1, kRopCopy, kFill);
  for (int i = 10; i <= 20; ++i) {
    EXPECT_EQ(dc.At(i, 10), kPen);
    EXPECT_EQ(dc.At(i, 20), kPen);
    EXPECT_EQ(dc.At(10, i), kPen);
    EXPECT_EQ(dc.At(20, i), kPen);
  }
  EXPECT_EQ(dc.Count(kFill), 9 * 9);
  EXPECT_EQ(dc.Count(kPen), 40);
  // Width 3 centres on the edge; XOR twice leaves nothing.
  ColourDC w(40, 40);
  w.DrawRect(10, 10, 20, 20, 0, 3, 0, kRopXor, kPen, 0, kRopCopy, 0);
  EXPECT_EQ(w.RowsAt(15, kPen), (std::vector<int>{9, 10, 11, 19, 20, 21}));
  EXPECT_EQ(w.Count(kPen), 13 * 13 - 7 * 7);
  w.DrawRect(10, 10, 20, 20, 0, 3, 0, kRopXor, kPen, 0, kRopCopy, 0);
  EXPECT_EQ(w.Count(0), 1600);
}

TEST(Arcs, FillEllipseRows) {
  ColourDC dc(60, 60);
  dc.FillEllipse(10, 20, 30, 20, kRopCopy, kFill);
  EXPECT_EQ(dc.Count(kFill), 21);
  EXPECT_EQ(dc.ColsAt(20, kFill).size(), 21u);
  ColourDC e(60, 60);
  e.FillEllipse(10, 10, 50, 30, kRopCopy, kFill);
  EXPECT_EQ(e.ColsAt(20, kFill).front(), 10);
  EXPECT_EQ(e.ColsAt(20, kFill).back(), 50);
  EXPECT_EQ(e.At(12, 12), 0u);
  // The area of an ellipse of radii 20 and 10, within a row's rounding.
  EXPECT_NEAR(e.Count(kFill), 3.14159 * 20.5 * 10.5, 40);
}

TEST(Arcs, FullEllipseOutlineIsXorClean) {
  SpanRecorderDC dc(80, 80);
  dc.DrawArc(10, 20, 70, 60, nullptr, 0, 3600000, 1, nullptr, 0, kRopXor, kPen, 0, 0, 0);
  for (int v : dc.hits) ASSERT_LE(v, 1);
  EXPECT_EQ(dc.At(10, 40), 1);
  EXPECT_EQ(dc.At(40, 20), 1);
  // An arc through the spline: the quarter from the right to the top, each pixel once.
  dc.Clear();
  dc.DrawArc(10, 10, 70, 70, nullptr, 0, 900000, 1, nullptr, 0, kRopXor, kPen, 0, 0, 0);
  for (int v : dc.hits) ASSERT_LE(v, 1);
  EXPECT_EQ(dc.At(70, 40), 1);
  EXPECT_EQ(dc.At(40, 10), 1);
  EXPECT_EQ(dc.At(10, 40), 0);
  EXPECT_EQ(dc.At(40, 70), 0);
}

TEST(Arcs, FilledEllipseAndDashedArcs) {
  ColourDC dc(80, 80);
  dc.DrawArc(10, 10, 70, 50, nullptr, 0, 3600000, 0, nullptr, 0, 0, 0, 1, kRopCopy, kFill);
  EXPECT_EQ(dc.At(40, 30), kFill);
  EXPECT_EQ(dc.At(12, 12), 0u);
  EXPECT_NEAR(dc.Count(kFill), 3.14159 * 30 * 20, 90);

  // A pattern longer than the arc still draws one repetition.
  const std::int32_t longDash[] = {1, 1024 * 100, 1024 * 100};
  SpanRecorderDC a(80, 80);
  a.DrawArc(10, 10, 70, 70, nullptr, 0, 900000, 1, longDash, 0, kRopCopy, kPen, 0, 0, 0);
  EXPECT_GT(a.Painted(), 20);
  // Zero dash lengths: no period, drawn solid instead of dividing by zero.
  const std::int32_t zero[] = {1, 0, 0};
  SpanRecorderDC z(80, 80);
  z.mappingActive = 1;
  z.viewportExtX = z.viewportExtY = 4;
  z.DrawArc(2, 2, 17, 17, nullptr, 0, 900000, 1, zero, 0, kRopCopy, kPen, 0, 0, 0);
  EXPECT_GT(z.Painted(), 20);
  // Several repetitions leave gaps.
  const std::int32_t dash[] = {1, 2048, 2048};
  SpanRecorderDC d(80, 80);
  d.DrawArc(10, 10, 70, 70, nullptr, 0, 1800000, 1, dash, 0, kRopCopy, kPen, 0, 0, 0);
  SpanRecorderDC s(80, 80);
  s.DrawArc(10, 10, 70, 70, nullptr, 0, 1800000, 1, nullptr, 0, kRopCopy, kPen, 0, 0, 0);
  EXPECT_GT(d.Painted(), s.Painted() / 4);
  EXPECT_LT(d.Painted(), s.Painted() * 3 / 4);
}

}  // namespace
