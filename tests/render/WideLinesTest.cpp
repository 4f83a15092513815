#include "render/WideLines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/render/ColourTestDevice.h"

namespace {

constexpr std::uint32_t kInk = 0xff;

std::vector<int> Range(int a, int b) {
  std::vector<int> r;
  for (int i = a; i <= b; ++i) r.push_back(i);
  return r;
}

TEST(WideLines, HorizontalAndVerticalWidths) {
  struct Case {
    int width;
    int lo, hi;  // rows covered relative to the line
  } cases[] = {{1, 0, 0}, {2, -1, 0}, {3, -1, 1}, {4, -2, 1}, {-5, 0, 0}};
  for (const Case& c : cases) {
    ColourDC dc(60, 60);
    dc.DrawWideLine(10, 30, 40, 30, c.width, nullptr, 0, kRopCopy, kInk);
    EXPECT_EQ(dc.RowsAt(20, kInk), Range(30 + c.lo, 30 + c.hi)) << "width " << c.width;
    EXPECT_EQ(dc.ColsAt(30, kInk), Range(10, 40));
    ColourDC v(60, 60);
    v.DrawWideLine(30, 45, 30, 5, c.width, nullptr, 0, kRopCopy, kInk);
    EXPECT_EQ(v.ColsAt(20, kInk), Range(30 + c.lo, 30 + c.hi)) << "width " << c.width;
  }
  ColourDC none(20, 20);
  none.DrawWideLine(1, 1, 15, 15, 0, nullptr, 0, kRopCopy, kInk);
  EXPECT_EQ(none.Count(kInk), 0);
}

TEST(WideLines, DashesAndTheirDegeneratePeriods) {
  ColourDC dc(80, 10);
  const std::int32_t dashes[] = {1, 1024, 1024};
  dc.DrawWideLine(0, 5, 79, 5, 8, dashes, 0, kRopCopy, kInk);
  // Dashes of 8 units, gaps of 8 units and a pixel: a period of 17.
  std::vector<int> expect;
  for (int r = 0; r < 80; r += 17)
    for (int x = r; x <= r + 8 && x < 80; ++x) expect.push_back(x);
  EXPECT_EQ(dc.ColsAt(5, kInk), expect);

  // Zero lengths leave a dot and a pixel's gap.
  const std::int32_t dotted[] = {1, 0, 1024};
  ColourDC dots(80, 10);
  dots.DrawWideLine(0, 5, 79, 5, 1, dotted, 0, kRopCopy, kInk);
  EXPECT_EQ(dots.Count(kInk), 40);
  // With a mapping whose pixel is 0 units as well, nothing advances: solid.
  const std::int32_t zero[] = {2, 0, 0, 0, 0};
  ColourDC mapped(80, 10);
  mapped.mappingActive = 1;
  mapped.windowExtX = mapped.windowExtY = 1;
  mapped.viewportExtX = mapped.viewportExtY = 4;  // a pixel is a quarter unit: scale 0
  mapped.DrawWideLine(0, 1, 19, 1, 1, zero, 0, kRopCopy, kInk);
  EXPECT_GT(mapped.Count(kInk), 70);
}

TEST(WideLines, CompoundStyleTwoMakesTwoParallelLines) {
  ColourDC dc(60, 60);
  dc.DrawWideLine(10, 30, 50, 30, 6, nullptr, 2, kRopCopy, kInk);
  std::vector<int> expect = Range(24, 27);
  for (int y : Range(32, 35)) expect.push_back(y);
  EXPECT_EQ(dc.RowsAt(30, kInk), expect);
}

TEST(WideLines, DiagonalWidthIsAsRequested) {
  ColourDC dc(80, 80);
  dc.DrawWideLine(10, 10, 70, 70, 6, nullptr, 0, kRopCopy, kInk);
  // Across the line, perpendicular to it, the footprint is about 6 units.
  int across = 0;
  for (int d = -8; d <= 8; ++d) across += dc.At(40 + d, 40 - d) == kInk;
  EXPECT_GE(across, 3);
  EXPECT_LE(across, 5);  // diagonal steps of sqrt(2): 6 / 1.41 ~ 4
  EXPECT_EQ(dc.At(40, 40), kInk);
  EXPECT_EQ(dc.At(60, 20), 0u);
}

TEST(WideLines, ArrowHeads) {
  // A triangle at the end of a horizontal line: tip 1.5 sizes beyond the end.
  ColourDC dc(100, 60);
  dc.DrawWideLine(10, 30, 60, 30, 3, nullptr, 0x2000, kRopCopy, kInk);
  int size = 3 - 1 + 5;
  EXPECT_EQ(dc.At(60 + size, 30), kInk);
  EXPECT_EQ(dc.At(60 + size * 3 / 2 + 2, 30), 0u);
  EXPECT_EQ(dc.At(50, 25), kInk);  // the wide base behind the end
  EXPECT_EQ(dc.At(5, 30), 0u);                        // no arrow at the start

  // A zero-length segment points up: its arrows lie along the vertical.
  ColourDC z(60, 60);
  z.DrawWideLine(30, 30, 30, 30, 3, nullptr, 0x0200, kRopCopy, kInk);
  EXPECT_EQ(z.At(30, 30 + 7), kInk);
  EXPECT_EQ(z.At(30 + 7, 30), 0u);

  // A dot is the width less a pixel, with no enlargement.
  ColourDC d(60, 60);
  d.DrawWideLine(20, 30, 40, 30, 9, nullptr, 0x0100, kRopCopy, 0);
  DrawArrowHead(&d, 20, 30, 8, 1, 0, kRopCopy, kInk, 1);
  EXPECT_EQ(d.At(20, 30), kInk);
  EXPECT_EQ(d.At(24, 30), kInk);
  EXPECT_EQ(d.At(26, 30), 0u);
}

TEST(WideLines, CompoundOffsetsOfStyles) {
  std::int32_t off[6];
  ASSERT_EQ(CompoundOffsets(off, 6, 2, 1), 2);
  // Sub-lines 4 units wide centred 4 units each side, less a pixel.
  EXPECT_EQ(off[0], 5);
  EXPECT_EQ(off[1], 3);
  EXPECT_EQ(off[2], -3);
  EXPECT_EQ(off[3], -5);
  EXPECT_EQ(CompoundOffsets(off, 9, 4, 1), 3);
  EXPECT_EQ(CompoundOffsets(off, 9, 0, 1), 1);
  EXPECT_EQ(off[0], 4);
  EXPECT_EQ(off[1], -4);
}

}  // namespace

namespace {

TEST(WideLines, LongDashedLineWalksOnlyItsVisiblePart) {
  ColourDC dc(80, 10);
  const std::int32_t dashes[] = {1, 1024, 1024};
  // Two billion units long with a period of 3: only the part on the surface is walked.
  dc.DrawWideLine(-1000000000, 5, 1000000000, 5, 1, dashes, 0, kRopCopy, kInk);
  std::vector<int> cols = dc.ColsAt(5, kInk);
  ASSERT_FALSE(cols.empty());
  EXPECT_GT(cols.size(), 20u);
  EXPECT_LT(cols.size(), 60u);
  // The pattern keeps its phase from the line's start: dashes cover the
  // two pixels at 3k and 3k + 1 units from it.
  std::vector<int> expect;
  for (int x = 0; x < 80; ++x)
    if ((static_cast<long long>(x) + 1000000000LL) % 3 != 2) expect.push_back(x);
  EXPECT_EQ(cols, expect);
}

}  // namespace

namespace {

// On a Windows device the triangle goes through the convex walker; it covers
// the pixels the general fill covers, in every direction.
TEST(WideLines, TriangleArrowsOnTheConvexWalker) {
  const struct {
    double dx, dy;
  } dirs[] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {0.6, 0.8}, {-0.8, 0.6}};
  for (const auto& d : dirs) {
    ColourDC general(80, 80), convex(80, 80);
    convex.flags |= kDevFlagWindows;
    DrawArrowHead(&general, 40, 40, 9, d.dx, d.dy, kRopCopy, kInk, 2);
    DrawArrowHead(&convex, 40, 40, 9, d.dx, d.dy, kRopCopy, kInk, 2);
    int inked = 0, differ = 0;
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 80; ++x) {
        inked += convex.At(x, y) == kInk;
        differ += (convex.At(x, y) == kInk) != (general.At(x, y) == kInk);
      }
    EXPECT_GT(inked, 100) << d.dx << "," << d.dy;
    EXPECT_EQ(differ, 0) << d.dx << "," << d.dy;
    // The tip lies 1.5 sizes (9 + 5) beyond the end point, against the line.
    EXPECT_EQ(convex.At(static_cast<int>(std::lround(40 - 19 * d.dx)), static_cast<int>(std::lround(40 - 19 * d.dy))), kInk);
    EXPECT_EQ(convex.At(static_cast<int>(std::lround(40 - 23 * d.dx)), static_cast<int>(std::lround(40 - 23 * d.dy))), 0u);
  }
}

}  // namespace

namespace {

TEST(WideLines, DiagonalSegmentsUnderAMirroringMapping) {
  for (int flip : {1, -1}) {
    ColourDC dc(64, 64);
    dc.mappingActive = 1;
    dc.viewportExtX = flip;
    dc.viewportOrgX = flip < 0 ? 63 : 0;
    dc.DrawWideLine(10, 10, 50, 40, 5, nullptr, 0, kRopCopy, kInk);
    int x = flip < 0 ? 63 - 30 : 30;
    EXPECT_EQ(dc.At(x, 25), kInk) << flip;
    EXPECT_EQ(dc.At(x, 31), 0u) << flip;
  }
}

}  // namespace

namespace {

// A line whose ends lie more than 2^31 units apart (each end within 32
// bits) runs the way its ends say: the same dashes, in the same phase, and
// a one-sided compound style on the same side, as the part of it between
// nearer ends drawn in the same direction; both directions, across and
// down.
TEST(WideLines, EndsFartherApartThan32BitsKeepTheirDirection) {
  const std::int32_t dashes[] = {1, 1024, 2048};
  constexpr std::int32_t kFar = 1500000000;
  for (int down : {0, 1})
    for (int sign : {1, -1})
      for (std::uint32_t style : {0u, 8u}) {
        SCOPED_TRACE(std::string(down ? "down" : "across") + (sign > 0 ? " forwards" : " backwards") + " style " +
                     std::to_string(style));
        // The near line starts a whole number of dash periods (3 units on,
        // 6 and a pixel off at width 3) after the far one, so the phases
        // agree.
        const std::int32_t from = -sign * kFar, to = sign * kFar, nearFrom = -sign * 1000000000, nearTo = sign * 1000000;
        ColourDC far(80, 80), near(80, 80);
        const auto draw = [&](ColourDC& dc, std::int32_t a, std::int32_t b) {
          if (down) dc.DrawWideLine(40, a, 40, b, 3, style ? nullptr : dashes, style, kRopCopy, kInk);
          else dc.DrawWideLine(a, 40, b, 40, 3, style ? nullptr : dashes, style, kRopCopy, kInk);
        };
        draw(far, from, to);
        draw(near, nearFrom, nearTo);
        ASSERT_EQ((std::int64_t{nearFrom} - from) % 10, 0);
        EXPECT_GT(near.Count(kInk), 40);
        int differ = 0;
        for (int y = 0; y < 80; ++y)
          for (int x = 0; x < 80; ++x) differ += (far.At(x, y) == kInk) != (near.At(x, y) == kInk);
        EXPECT_EQ(differ, 0);
      }
}

}  // namespace
