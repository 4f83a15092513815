#include "render/Stroke.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "render/Arcs.h"
#include "render/ScanConverter.h"
#include "tests/render/ColourTestDevice.h"

namespace {

constexpr std::uint32_t kInk = 0xff;

std::vector<int> Range(int a, int b) {
  std::vector<int> r;
  for (int i = a; i <= b; ++i) r.push_back(i);
  return r;
}

TEST(Stroke, SquareCornersFollowTheJoinKind) {
  const POINT square[4] = {{10, 10}, {40, 10}, {40, 40}, {10, 40}};
  struct Case {
    std::uint32_t join;
    bool sharp;
  } cases[] = {{0, true}, {2, true}, {1, false}, {3, false}};
  for (const Case& c : cases) {
    ColourDC dc(60, 60);
    dc.StrokePolyline(square, nullptr, 4, 5, c.join << 16, kRopCopy, kInk, 1);
    EXPECT_EQ(dc.At(8, 8) == kInk, c.sharp) << "join " << c.join;
    EXPECT_EQ(dc.At(42, 42) == kInk, c.sharp) << "join " << c.join;
    EXPECT_EQ(dc.At(10, 8), kInk);
    EXPECT_EQ(dc.At(8, 10), kInk);
    EXPECT_EQ(dc.At(25, 25), 0u);
    EXPECT_EQ(dc.RowsAt(25, kInk), (std::vector<int>{8, 9, 10, 11, 12, 38, 39, 40, 41, 42}));
  }
  ColourDC round(60, 60);
  round.StrokePolyline(square, nullptr, 4, 5, 3u << 16, kRopCopy, kInk, 1);
  EXPECT_EQ(round.At(9, 9), kInk);
}

TEST(Stroke, SpikeFallsBackToBevel) {
  const POINT spike[3] = {{10, 30}, {60, 30}, {10, 36}};
  ColourDC dc(100, 60);
  dc.StrokePolyline(spike, nullptr, 3, 5, 0, kRopCopy, kInk, 0);
  for (int x = 66; x < 100; ++x)
    for (int y = 0; y < 60; ++y) ASSERT_EQ(dc.At(x, y), 0u) << x << "," << y;
  EXPECT_EQ(dc.At(60, 30), kInk);
}

TEST(Stroke, ThinArrowsAndForcedThinStyles) {
  const POINT line[2] = {{10, 30}, {50, 30}};
  ColourDC dc(70, 60);
  dc.StrokePolyline(line, nullptr, 2, 1, 0x2200, kRopCopy, kInk, 0);
  EXPECT_EQ(dc.At(10, 30), kInk);  // the first pixel is drawn with arrows
  EXPECT_EQ(dc.At(3, 30), kInk);   // tips beyond both ends
  EXPECT_EQ(dc.At(56, 30), kInk);
  EXPECT_EQ(dc.At(60, 30), 0u);
  EXPECT_EQ(dc.At(30, 31), 0u);

  // Width -1 ignores the compound style: a single one-pixel line.
  ColourDC thin(70, 60);
  thin.StrokePolyline(line, nullptr, 2, -1, 2, kRopCopy, kInk, 0);
  EXPECT_EQ(thin.RowsAt(30, kInk), std::vector<int>{30});
  EXPECT_EQ(thin.At(10, 30), 0u);  // an open thin outline leaves its first pixel
  ColourDC wide(70, 60);
  wide.StrokePolyline(line, nullptr, 2, 3, 2, kRopCopy, kInk, 0);
  EXPECT_EQ(wide.RowsAt(30, kInk), (std::vector<int>{28, 32}));  // two sub-lines
}

TEST(Stroke, WideAxisSegmentsCoverWholePixels) {
  const POINT h[2] = {{10, 30}, {50, 30}};
  ColourDC dc(70, 60);
  dc.StrokePolyline(h, nullptr, 2, 5, 0, kRopCopy, kInk, 0);
  EXPECT_EQ(dc.RowsAt(30, kInk), Range(28, 32));
  EXPECT_EQ(dc.ColsAt(30, kInk), Range(10, 50));
  const POINT v[2] = {{30, 5}, {30, 50}};
  ColourDC vd(70, 60);
  vd.StrokePolyline(v, nullptr, 2, 5, 0, kRopCopy, kInk, 0);
  EXPECT_EQ(vd.ColsAt(20, kInk), Range(28, 32));
}

TEST(Stroke, HelpersOfQuads) {
  POINT bow[5] = {{0, 0}, {1000, 1000}, {0, 1000}, {1000, 0}, {0, 0}};
  EXPECT_EQ(LineIntersection(bow, 4), 1);
  EXPECT_EQ(bow[4].x, 500);
  POINT par[5] = {{0, 0}, {10, 0}, {0, 5}, {10, 5}, {0, 0}};
  EXPECT_EQ(LineIntersection(par, 4), 0);
  // A well-formed quad (turns negative) fills 4; the reverse is dropped.
  POINT good[4] = {{0, 0}, {0, 1024}, {2560, 1024}, {2560, 0}};
  POINT q[4] = {good[0], good[1], good[2], good[3]};
  EXPECT_EQ(FixBowtie(q), 4);
  POINT rev[4] = {good[3], good[2], good[1], good[0]};
  EXPECT_EQ(FixBowtie(rev), 0);
  // Snapping a horizontal quad: the sides' midpoint moves onto a pixel centre.
  POINT s[4] = {{0, 300}, {0, 1300}, {2560, 1300}, {2560, 300}};
  SnapQuad(s, 0x2);
  EXPECT_EQ((s[0].y + s[1].y) % 512, 0);
  EXPECT_EQ(s[1].y - s[0].y, 1000);
  const POINT pts[5] = {{1, 1}, {1, 1}, {4, 4}, {4, 4}, {1, 1}};
  EXPECT_EQ(NextDistinctPoint(pts, nullptr, 0, 5, -1), 2);
  EXPECT_EQ(LastDistinctPoint(pts, nullptr, 0, 4), 3);
  // Two figures: the search stays in its figure, a closed one going on from its start.
  const std::uint8_t kinds[5] = {kPtStart, kPtLine, kPtStart, kPtLine, kPtLine};
  EXPECT_EQ(NextDistinctPoint(pts, kinds, 0, 5, -1), 0);
  EXPECT_EQ(NextDistinctPoint(pts, kinds, 2, 5, -1), 4);
  EXPECT_EQ(NextDistinctPoint(pts, kinds, 4, 5, -1), 4);
  EXPECT_EQ(NextDistinctPoint(pts, kinds, 4, 5, 2), 2);
  EXPECT_EQ(LastDistinctPoint(pts, kinds, 0, 4), 0);
  EXPECT_EQ(LastDistinctPoint(pts, kinds, 2, 4), 4);
}

}  // namespace

namespace {

TEST(Stroke, WideCurvesFollowTheirOffsetSides) {
  // A circle of radius 20 stroked 6 wide: a ring from about 17.5 to 22.5.
  ColourDC dc(60, 60);
  POINT p[16];
  std::uint8_t k[16];
  // Corner points of the circle's cubic pieces.
  const double kC = 0.5522847;
  const POINT circle[13] = {{10, 30}, {10, static_cast<LONG>(30 - 20 * kC)}, {static_cast<LONG>(30 - 20 * kC), 10},
                            {30, 10}, {static_cast<LONG>(30 + 20 * kC), 10}, {50, static_cast<LONG>(30 - 20 * kC)},
                            {50, 30}, {50, static_cast<LONG>(30 + 20 * kC)}, {static_cast<LONG>(30 + 20 * kC), 50},
                            {30, 50}, {static_cast<LONG>(30 - 20 * kC), 50}, {10, static_cast<LONG>(30 + 20 * kC)},
                            {10, 30}};
  for (int i = 0; i < 13; ++i) {
    p[i] = circle[i];
    k[i] = i == 0 ? kPtStart : kPtCubic;
  }
  dc.StrokePolyline(p, k, 13, 6, 3u << 16, kRopCopy, kInk, 1);
  auto wrong = [](const ColourDC& d) {
    int n = 0;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 60; ++x) {
        double r = std::hypot(x - 30.0, y - 30.0);
        bool ink = d.At(x, y) == kInk;
        if (r < 16.5 || r > 23.5) n += ink;
        if (r > 18.5 && r < 21.5) n += !ink;
      }
    return n;
  };
  EXPECT_EQ(wrong(dc), 0);
  // The same circle as a quadratic run, open at its start and end point.
  POINT q[60];
  std::uint8_t qk[60];
  int n = EllipsePolygon(q, 30, 30, 20, 20, 0, 3600000, 60, 1);
  for (int i = 0; i < n; ++i) qk[i] = i == 0 ? kPtStart : kPtQuad;
  for (int join = 0; join < 4; ++join) {
    ColourDC qd(60, 60);
    qd.StrokePolyline(q, qk, n, 6, static_cast<std::uint32_t>(join) << 16, kRopCopy, kInk, 1);
    EXPECT_EQ(wrong(qd), 0) << "join " << join;
  }
}

}  // namespace

namespace {

TEST(Stroke, AverageNormalCases) {
  const double r = std::sqrt(0.5);
  const struct {
    const char* name;
    double runX, runY, dx, dy;
    double wantX, wantY, factor;
  } cases[] = {
      {"no running direction", 0, 0, 0, 30, 0, 1, 1},
      {"no next direction", 1, 0, 0, 0, 1, 0, 1},
      {"straight on", 1, 0, 8, 0, 2, 0, 2},
      {"quarter turn", 1, 0, 0, 5, 1, 1, 1},
      {"half a quarter", 1, 0, 3, 3, 1 + r, r, ((1 + r) * (1 + r) + 0.5) / 2},
      // Turned back: five times the next direction's perpendicular.
      {"reversal", 1, 0, -4, 0.1, 5 * (0.1 / std::hypot(4, 0.1)), 5 * (4 / std::hypot(4, 0.1)), 1},
  };
  for (const auto& c : cases) {
    double rx = c.runX, ry = c.runY, nx, ny;
    double f = AverageNormal(&rx, &ry, &nx, &ny, c.dx, c.dy);
    EXPECT_NEAR(rx, c.wantX, 1e-9) << c.name;
    EXPECT_NEAR(ry, c.wantY, 1e-9) << c.name;
    EXPECT_NEAR(f, c.factor, 1e-9) << c.name;
    double len = std::hypot(c.dx, c.dy);
    EXPECT_NEAR(nx, len > 0 ? c.dx / len : 0, 1e-9) << c.name;
  }
}

TEST(Stroke, SnapQuadMovesTheCornersEachFlagNames) {
  // A horizontal quad 1000 units thick from x 300 to 2860: 0x2 centres it on
  // a pixel row, 0x4 snaps the start corners in x, 0x10 the end corners.
  const POINT quad[4] = {{300, 300}, {300, 1300}, {2860, 1300}, {2860, 300}};
  const struct {
    std::uint32_t flags;
    bool startMoves, endMoves;
  } cases[] = {{0x2, false, false}, {0x2 | 0x4, true, false}, {0x2 | 0x10, false, true}, {0x2 | 0x14, true, true}};
  for (const auto& c : cases) {
    POINT q[4] = {quad[0], quad[1], quad[2], quad[3]};
    SnapQuad(q, c.flags);
    EXPECT_EQ((q[0].y + q[1].y) % 512, 0) << c.flags;
    EXPECT_EQ(q[0].x, q[1].x);
    EXPECT_EQ(q[2].x, q[3].x);
    EXPECT_EQ(q[0].x != 300, c.startMoves) << c.flags;
    EXPECT_EQ(q[3].x != 2860, c.endMoves) << c.flags;
    if (c.startMoves) {
      EXPECT_EQ(q[0].x, 256) << c.flags;  // onto the pixel centre
    }
  }
}

}  // namespace

namespace {

// A mapping that flips one axis turns every segment quad round; the stroke
// still draws them.
TEST(Stroke, WideStrokesUnderAMirroringMapping) {
  const POINT path[4] = {{10, 10}, {50, 20}, {30, 50}, {12, 40}};
  const struct {
    int extX, extY;
  } flips[] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
  for (const auto& f : flips) {
    for (std::int32_t width : {3, 6}) {
      ColourDC dc(64, 64);
      dc.mappingActive = 1;
      dc.viewportExtX = f.extX;
      dc.viewportExtY = f.extY;
      dc.viewportOrgX = f.extX < 0 ? 63 : 0;
      dc.viewportOrgY = f.extY < 0 ? 63 : 0;
      dc.StrokePolyline(path, nullptr, 4, width, 0, kRopCopy, kInk, 1);
      // The middle of every side is inked, flipped as the mapping flips.
      for (int i = 0; i < 4; ++i) {
        int mx = (path[i].x + path[(i + 1) % 4].x) / 2, my = (path[i].y + path[(i + 1) % 4].y) / 2;
        int x = f.extX < 0 ? 63 - mx : mx, y = f.extY < 0 ? 63 - my : my;
        EXPECT_EQ(dc.At(x, y), kInk) << "flip " << f.extX << "," << f.extY << " width " << width << " side " << i;
      }
    }
  }
}

}  // namespace
