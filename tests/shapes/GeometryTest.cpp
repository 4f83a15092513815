#include "shapes/Geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "render/ScratchArena.h"
#include "shapes/OutlineBuffer.h"

namespace {

constexpr double kPi = std::numbers::pi;

struct Outline {
  std::vector<POINT> points;
  std::vector<PointKIND> kinds;
};

Outline Arc(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b, std::int32_t s,
            std::int32_t e) {
  Outline o;
  const int n = BuildArcPath(nullptr, nullptr, l, t, r, b, s, e);
  o.points.resize(n);
  o.kinds.resize(n);
  EXPECT_EQ(BuildArcPath(o.points.data(), o.kinds.data(), l, t, r, b, s, e), n);
  return o;
}

TEST(GeometryAngles, ConversionsAndNormalisation) {
  EXPECT_EQ(AngleFromRadians(kPi / 4), 450000);
  EXPECT_EQ(AngleFromRadians(-kPi / 2), -900000);
  EXPECT_EQ(AngleFromRadians(std::nan("")), 0);
  EXPECT_DOUBLE_EQ(NormalizeRadians(-0.5), 2 * kPi - 0.5);
  EXPECT_DOUBLE_EQ(NormalizeRadians(2 * kPi + 1.0), 1.0);
  EXPECT_EQ(VectorAngle(0, 0), 0.0);
  EXPECT_DOUBLE_EQ(VectorAngle(-1, 0), 3 * kPi / 2);
  EXPECT_DOUBLE_EQ(VectorAngle(1, 0), kPi / 2);
}

TEST(GeometryArc, PointCountsKindsAndEndpoints) {
  struct Case {
    std::int32_t start, end;
    std::vector<PointKIND> kinds;
  };
  const Case cases[] = {
      {0, 900000, {6, 8, 8, 2, 8, 8}},
      {0, 100000, {6, 2}},            // short piece on a boundary is a straight line
      {100000, 300000, {6, 8, 8}},    // no boundary inside
      {0, 500000, {6, 8, 8, 2, 2}},   // a 45-degree piece and a 5-degree line
      {300000, 1000000, {6, 8, 8, 2, 8, 8, 2, 2}},
      {300000, 1100000, {6, 8, 8, 2, 8, 8, 2, 8, 8}},
      {0, 3600000, std::vector<PointKIND>(24, 8)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << ".." << c.end);
    Outline o = Arc(0, 0, 2000, 2000, c.start, c.end);
    ASSERT_EQ(o.kinds.size(), c.kinds.size());
    if (c.end - c.start == 3600000) {
      EXPECT_EQ(o.kinds[0], 6);
      EXPECT_EQ(o.kinds[3], 2);
    } else {
      EXPECT_EQ(o.kinds, c.kinds);
    }
    // Both ends lie on the circle of radius 1000 about (1000, 1000).
    for (const POINT& p : {o.points.front(), o.points.back()}) {
      const double r = std::hypot(p.x - 1000.0, p.y - 1000.0);
      EXPECT_NEAR(r, 1000.0, 2.0);
    }
  }
  Outline quarter = Arc(0, 0, 2000, 2000, 0, 900000);
  EXPECT_EQ(quarter.points.front().x, 2000);
  EXPECT_EQ(quarter.points.front().y, 1000);
  EXPECT_EQ(quarter.points.back().x, 1000);
  EXPECT_EQ(quarter.points.back().y, 0);
}

TEST(GeometryArc, SweepStaysOnTheCircle) {
  // Every on-curve point lies on the circle, and the midpoint of each
  // quadratic piece stays within a few units of it.
  for (std::int32_t start = -3600000; start <= 3600000; start += 170000) {
    for (std::int32_t span = 30000; span <= 3600000; span += 230000) {
      Outline o = Arc(0, 0, 2000, 2000, start, start + span);
      ASSERT_LE(o.points.size(), static_cast<size_t>(kMaxArcPoints));
      ASSERT_EQ(o.kinds[0], 6);
      for (size_t i = 0; i < o.points.size(); ++i) {
        const POINT& p = o.points[i];
        const double r = std::hypot(p.x - 1000.0, p.y - 1000.0);
        if (o.kinds[i] == 8 && i + 1 < o.points.size() && o.kinds[i + 1] == 8) {
          const POINT& a = o.points[i - 1];
          const POINT& b = o.points[i + 1];
          const double mx = (a.x + 2.0 * p.x + b.x) / 4 - 1000.0;
          const double my = (a.y + 2.0 * p.y + b.y) / 4 - 1000.0;
          EXPECT_NEAR(std::hypot(mx, my), 1000.0, 6.0) << start << "+" << span << " #" << i;
          ++i;
          continue;
        }
        EXPECT_NEAR(r, 1000.0, 2.0) << start << "+" << span << " #" << i;
      }
    }
  }
}

TEST(GeometryArc, AnglesWrapAndDegenerateCases) {
  EXPECT_EQ(BuildArcPath(nullptr, nullptr, 0, 0, 2000, 2000, 450000, 450000), 0);
  // A negative start and an end below it go the long way round, counter-clockwise.
  Outline wrap = Arc(0, 0, 2000, 2000, -900000, 0);
  EXPECT_EQ(wrap.points.front().x, 1000);
  EXPECT_EQ(wrap.points.front().y, 2000);
  EXPECT_EQ(wrap.points.back().x, 2000);
  EXPECT_EQ(wrap.points.back().y, 1000);
  // Start off a boundary and end off a boundary: the longest arc a call gives.
  EXPECT_EQ(BuildArcPath(nullptr, nullptr, 0, 0, 2000, 2000, 200000, 200000 + 3599999),
            kMaxArcPoints);
  // An elliptical box scales each axis separately.
  Outline flat = Arc(0, 0, 4000, 1000, 0, 1800000);
  EXPECT_EQ(flat.points.front().x, 4000);
  EXPECT_EQ(flat.points.front().y, 500);
  EXPECT_EQ(flat.points.back().x, 0);
  EXPECT_EQ(flat.points.back().y, 500);
}

TEST(GeometryRoundRect, RadiusCases) {
  EXPECT_EQ(BuildRoundRectPath(nullptr, nullptr, 0, 0, 100, 0, 10), 0);

  POINT p[32];
  PointKIND k[32];
  ASSERT_EQ(BuildRoundRectPath(p, k, 100, 80, 0, 0, 0), 4);
  EXPECT_EQ(p[0].x, 0);
  EXPECT_EQ(p[0].y, 0);
  EXPECT_EQ(p[2].x, 100);
  EXPECT_EQ(p[2].y, 80);
  EXPECT_EQ(k[0], 6);
  EXPECT_EQ(k[3], 2);

  EXPECT_EQ(BuildRoundRectPath(p, k, 0, 0, 800, 400, -1), 24);

  // A radius beyond half the box is cut to half the shorter side.
  ASSERT_EQ(BuildRoundRectPath(p, k, 0, 0, 800, 400, 5000), kRoundRectPoints);
  EXPECT_EQ(p[0].x, 800);
  EXPECT_EQ(p[0].y, 200);
  EXPECT_EQ(p[25].x, 800);
  EXPECT_EQ(p[25].y, 200);
  EXPECT_EQ(k[0], 6);
  for (int i : {1, 7, 13, 19, 25}) EXPECT_EQ(k[i], 2) << i;
  for (const POINT& q : p) {
    if (&q - p >= kRoundRectPoints) break;
    EXPECT_GE(q.x, 0);
    EXPECT_LE(q.x, 800);
    EXPECT_GE(q.y, -10);  // control points sit on the tangents
    EXPECT_LE(q.y, 400);
  }

  // The widest box a title can store: the corner boxes still fit.
  constexpr std::int32_t kMin = INT32_MIN;
  constexpr std::int32_t kMax = INT32_MAX;
  ASSERT_EQ(BuildRoundRectPath(p, k, kMin, kMin, kMax, kMax, kMax), kRoundRectPoints);
  EXPECT_EQ(p[0].x, kMax);
  EXPECT_EQ(p[0].y, -1);
  EXPECT_EQ(p[25].x, kMax);
  EXPECT_EQ(p[25].y, -1);
}

TEST(GeometryTurn, RotateAndUnrotate) {
  POINT p{1000, 0};
  RotatePoints(0, 0, kPi / 2, 0.0, &p, 1);
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, -1000);

  POINT same{123, -456};
  RotatePoints(10, 10, 0.0, 0.0, &same, 1);
  EXPECT_EQ(same.x, 123);
  EXPECT_EQ(same.y, -456);

  // Lean alone shears x by the distance from the centre's row.
  POINT leaned{100, 300};
  RotatePoints(100, 100, 0.0, kPi / 4, &leaned, 1);
  EXPECT_EQ(leaned.x, 300);
  EXPECT_EQ(leaned.y, 300);

  struct Case {
    double angle, lean;
  };
  for (const Case& c : {Case{0.3, 0.0}, Case{-2.0, 0.2}, Case{0.0, -0.4}, Case{3.0, 0.5}}) {
    POINT pts[3] = {{800, 160}, {-2400, 40}, {16, 16}};
    RotatePoints(40, 80, c.angle, c.lean, pts, 3);
    UnrotatePoints(40, 80, c.angle, c.lean, pts, 3);
    EXPECT_NEAR(pts[0].x, 800, 2);
    EXPECT_NEAR(pts[0].y, 160, 2);
    EXPECT_NEAR(pts[1].x, -2400, 2);
    EXPECT_NEAR(pts[1].y, 40, 2);
    EXPECT_NEAR(pts[2].x, 16, 2);
  }
}

TEST(GeometryBounds, CornersAndBoundingRect) {
  RECT empty = PointsBoundingRect(nullptr, 0);
  EXPECT_EQ(empty.left, 32000);
  EXPECT_EQ(empty.top, 32000);
  EXPECT_EQ(empty.right, -32000);
  EXPECT_EQ(empty.bottom, -32000);

  POINT c[4];
  PointKIND k[4];
  GetRectCorners(0, 0, 200, 100, 0.0, 0.0, nullptr, c, k);
  RECT box = PointsBoundingRect(c, 4);
  EXPECT_EQ(box.left, 0);
  EXPECT_EQ(box.top, 0);
  EXPECT_EQ(box.right, 200);
  EXPECT_EQ(box.bottom, 100);
  EXPECT_EQ(k[0], 6);
  EXPECT_EQ(k[1], 2);

  // A quarter turn about the box centre swaps the extents.
  GetRectCorners(0, 0, 200, 100, kPi / 2, 0.0, nullptr, c, nullptr);
  RECT turned = PointsBoundingRect(c, 4);
  EXPECT_EQ(turned.left, 50);
  EXPECT_EQ(turned.top, -50);
  EXPECT_EQ(turned.right, 150);
  EXPECT_EQ(turned.bottom, 150);

  // Points all beyond the limit leave the starting values on that side.
  const POINT far[2] = {{40000, 5}, {50000, 6}};
  RECT clipped = PointsBoundingRect(far, 2);
  EXPECT_EQ(clipped.left, 32000);
  EXPECT_EQ(clipped.right, 50000);
}

TEST(GeometryHit, EllipseAndSector) {
  EXPECT_EQ(PointInEllipse({4, 400}, 0, 0, 8, 800), 1);
  EXPECT_EQ(PointInEllipse({0, 400}, 0, 0, 8, 800), 0);
  EXPECT_EQ(PointInEllipse({4, 400}, 8, 800, 0, 0), 1);  // unordered box
  EXPECT_EQ(PointInEllipse({0, 0}, 0, 0, 0, 800), 0);
  RECT query{-10, -10, 5, 5};
  EXPECT_EQ(RectCornerInEllipseRect(query, RECT{0, 0, 10, 10}), 1);
  EXPECT_EQ(RectCornerInEllipseRect(RECT{-10, -10, 0, 0}, RECT{0, 0, 10, 10}), 0);

  // Quarter sector above and right of the centre (counter-clockwise on screen).
  const RECT box{0, 0, 200, 200};
  EXPECT_EQ(PointInSectorRect({150, 50}, box, 0.0, kPi / 2), 1);
  EXPECT_EQ(PointInSectorRect({50, 150}, box, 0.0, kPi / 2), 0);
  EXPECT_EQ(PointInSectorRect({150, 150}, box, 0.0, kPi / 2), 0);
  EXPECT_EQ(PointInSectorRect({150, 150}, box, 3 * kPi / 2, 2 * kPi), 1);
  EXPECT_EQ(PointInSectorRect({150, 50}, box, 0.0, kPi / 2 + 4 * kPi), 1);
  EXPECT_EQ(PointInSectorRect({199, 1}, box, 0.0, kPi / 2), 0);  // outside the circle
  EXPECT_EQ(PointInSectorRect({150, 50}, RECT{0, 0, 0, 200}, 0.0, kPi), 0);
  EXPECT_EQ(PointInSectorRect({-2000000000, 50}, box, 0.0, kPi), 0);
  EXPECT_EQ(PointInSectorRect({150, 50}, box, 0.0, std::nan("")), 0);
  EXPECT_EQ(RectCornerInSectorRect(RECT{20, 150, 150, 190}, box, 0.0, kPi / 2), 0);
  EXPECT_EQ(RectCornerInSectorRect(RECT{20, 50, 150, 190}, box, 0.0, kPi / 2), 1);
}

TEST(GeometryHit, ArcBand) {
  const RECT box{0, 0, 1000, 1000};
  // A small square on the circle's right-upper part of the band.
  const RECT onBand{840, 140, 860, 160};
  EXPECT_EQ(RectTouchesArcRect(onBand, box, 0.0, kPi / 2, 80), 1);
  // Well inside the circle: never beyond the band's inner edge.
  EXPECT_EQ(RectTouchesArcRect(RECT{600, 350, 610, 360}, box, 0.0, kPi / 2, 40), 0);
  // Outside the arc's angles.
  EXPECT_EQ(RectTouchesArcRect(RECT{840, 840, 860, 860}, box, 0.0, kPi / 2, 80), 0);
  EXPECT_EQ(RectTouchesArcRect(onBand, RECT{0, 0, 1000, 0}, 0.0, kPi / 2, 80), 0);
}

TEST(GeometryHit, PolygonEdgeOwnership) {
  const POINT square[4] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
  struct Case {
    std::int32_t x, y;
    int inside;
  };
  const Case cases[] = {
      {50, 50, 1},  {0, 50, 0},   {100, 50, 1},  // left edge out, right edge in
      {50, 0, 1},   {50, 100, 0},                // top edge in, bottom edge out
      {-1, 50, 0},  {101, 50, 0}, {50, 101, 0}, {50, -1, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PointInPolygon(square, 4, c.x, c.y), c.inside) << c.x << "," << c.y;

  // A bow tie crossing itself: even-odd inside each lobe.
  const POINT bow[4] = {{0, 0}, {100, 100}, {100, 0}, {0, 100}};
  EXPECT_EQ(PointInPolygon(bow, 4, 10, 50), 1);
  EXPECT_EQ(PointInPolygon(bow, 4, 50, 10), 0);
  EXPECT_EQ(PointInPolygon(bow, 0, 0, 0), 0);
}

TEST(GeometryArithmetic, PointsRectsAndMatrices) {
  POINT q = DividePoint({-7, 9}, 2);
  EXPECT_EQ(q.x, -3);
  EXPECT_EQ(q.y, 4);
  RECT r = DivideRect(RECT{-15, 15, 17, -17}, 8);
  EXPECT_EQ(r.left, -1);
  EXPECT_EQ(r.top, 1);
  EXPECT_EQ(r.right, 2);
  EXPECT_EQ(r.bottom, -2);

  POINT pts[2] = {{10, 20}, {30, 40}};
  MapPoints(10, 20, 3, 2, 1, 0, pts, 2);  // y's zero denominator leaves y
  EXPECT_EQ(pts[1].x, 40);
  EXPECT_EQ(pts[1].y, 40);
  OffsetPoints(-10, 5, pts, 2);
  EXPECT_EQ(pts[0].x, 0);
  EXPECT_EQ(pts[0].y, 25);
  ScalePoints(3, 2, pts, 2);
  EXPECT_EQ(pts[1].x, 45);
  EXPECT_EQ(pts[1].y, 67);

  // Scale by 2, then move by (5, 7): a point goes to 2p + (5, 7).
  WorldXFORM m;
  SetIdentityMatrix(m);
  WorldXFORM scale{2, 0, 0, 2, 0, 0};
  WorldXFORM move{1, 0, 0, 1, 5, 7};
  AppendMatrix(m, scale);
  AppendMatrix(m, move);
  EXPECT_FLOAT_EQ(m.m11, 2);
  EXPECT_FLOAT_EQ(m.dx, 5);
  EXPECT_FLOAT_EQ(m.dy, 7);
  WorldXFORM n = move;
  AppendMatrix(n, scale);  // the other order scales the move as well
  EXPECT_FLOAT_EQ(n.dx, 10);
  EXPECT_FLOAT_EQ(n.dy, 14);
}

TEST(OutlineBuffer, LivesAtTheFrontOfTheSharedBlock) {
  OutlineBUFFER& b = SharedOutlineBuffer();
  EXPECT_EQ(static_cast<void*>(&b), static_cast<void*>(SharedScratchBlock()));
  OutlineWRITER w;
  EXPECT_EQ(w.Points(), b.points);
  EXPECT_EQ(w.Capacity(), kOutlineCapacity);
  ASSERT_TRUE(w.AppendRoundRect(0, 0, 800, 400, 100));
  ASSERT_TRUE(w.AppendArc(0, 0, 800, 400, 0, 900000));
  EXPECT_EQ(w.UsableCount(), kRoundRectPoints + 6);
  EXPECT_EQ(b.kinds[kRoundRectPoints], 6);
}

TEST(OutlineBuffer, OverflowIsMarkedAndDrawsNothing) {
  OutlineWRITER w;
  // 39 ellipses of 24 points fill 936 of the 1024 points; the rest cannot hold
  // four more.
  int full = 0;
  while (w.AppendArc(0, 0, 800, 800, 0, 3600000)) ++full;
  EXPECT_EQ(full, kOutlineCapacity / 24);
  EXPECT_TRUE(w.Overflowed());
  EXPECT_EQ(w.Count(), full * 24);
  EXPECT_EQ(w.UsableCount(), 0);
  // Once overflowed, even a point that would fit is refused.
  EXPECT_FALSE(w.Append(1, 1, kPointLine));
  EXPECT_EQ(w.Count(), full * 24);

  w.Reset();
  EXPECT_FALSE(w.Overflowed());
  EXPECT_TRUE(w.Append(1, 1, kPointStart));
  EXPECT_EQ(w.UsableCount(), 1);

  // Caller storage: the capacity guards the array's end exactly (the sanitizer
  // build would report a write past it).
  std::vector<POINT> pts(30);
  std::vector<PointKIND> kinds(30);
  OutlineWRITER small(pts.data(), kinds.data(), 30);
  EXPECT_TRUE(small.AppendRoundRect(0, 0, 800, 400, 100));
  EXPECT_FALSE(small.AppendRoundRect(0, 0, 800, 400, 100));
  EXPECT_EQ(small.Count(), kRoundRectPoints);
  EXPECT_EQ(small.UsableCount(), 0);
  OutlineWRITER exact(pts.data(), kinds.data(), 30);
  const POINT four[4] = {};
  const PointKIND fourKinds[4] = {6, 2, 2, 2};
  EXPECT_TRUE(exact.AppendRoundRect(0, 0, 800, 400, 100));
  EXPECT_TRUE(exact.AppendPoints(four, fourKinds, 4));
  EXPECT_FALSE(exact.Overflowed());
  EXPECT_FALSE(exact.AppendPoints(four, fourKinds, -1));
  EXPECT_TRUE(exact.Overflowed());
}

}  // namespace
