#include "render/Extrusion.h"

#include <gtest/gtest.h>

#include <set>

#include "render/ScanConverter.h"
#include "tests/render/ColourTestDevice.h"

namespace {

TEST(Extrusion, ColourStepCounts) {
  DeviceINFO dev;
  dev.bitsPerPixel = 32;
  std::int32_t run[4], inc[4];
  struct Case {
    std::uint32_t nearC, farC;
    std::int32_t lx, ly;
    std::int32_t steps;
  } cases[] = {
      {0, 0xFFFFFF, 200, 0, 0},          // shorter than a pixel
      {0x808080, 0x808080, 2560, 0, 0},  // one colour
      {0, 0xFFFFFF, 2560, 0, 3},         // 10 pixels: 10 / 3
      {0, 0xFFFFFF, 0, 1024, 2},         // 4 pixels: 4 / 2
      {0, 0xFFFFFF, 256 * 1000, 0, 64},  // capped on a true-colour device
      {0, 0x000002, 256 * 100, 0, 2},    // never more than the largest increment
  };
  for (const Case& c : cases)
    EXPECT_EQ(DrawColorSteps(&dev, c.nearC, c.farC, c.lx, c.ly, run, inc), c.steps) << std::hex << c.farC << " " << c.lx;
  EXPECT_EQ(DrawColorSteps(&dev, 0, 0xFFFFFF, 2560, 0, run, inc), 3);
  EXPECT_EQ(run[0], 0xFF * 3);
  EXPECT_EQ(inc[0], -0xFF);
  // K, C, M, Y colours answer a negated count.
  EXPECT_LT(DrawColorSteps(&dev, 0x80000000u | 100, 0x80000000u, 2560, 0, run, inc), 0);
}

TEST(Extrusion, SweptPieces) {
  POINT out[24];
  std::uint8_t k[24];
  // A quadratic whose tangent is horizontal halfway, pushed sideways... cut in two.
  EXPECT_EQ(SweepQuadratic(out, k, POINT{0, 0}, POINT{50, 100}, POINT{100, 0}, 10, 0), 12);
  EXPECT_EQ(out[3].x, 50);  // the cut point on the curve
  EXPECT_EQ(out[3].y, 50);
  EXPECT_EQ(SweepQuadratic(out, k, POINT{0, 0}, POINT{50, 100}, POINT{100, 0}, 0, 10), 6);
  EXPECT_EQ(k[0], kPtStart);
  EXPECT_EQ(SweepCubic(out, k, POINT{0, 0}, POINT{0, 100}, POINT{100, 100}, POINT{100, 0}, 10, 0), 16);
  EXPECT_EQ(SweepCubic(out, k, POINT{0, 0}, POINT{30, 10}, POINT{60, 20}, POINT{90, 30}, 0, 10), 8);
  EXPECT_EQ(k[4], kPtLine);
}

TEST(Extrusion, BandsStepFromNearToFar) {
  ColourDC dc(60, 40);
  const POINT seg[2] = {{10, 10}, {40, 10}};
  dc.DrawPath(seg, nullptr, 2, 0, 10, kRopCopy, 0x000000, 0xF0F0F0, 0, nullptr);
  // Four bands: the far colour at the far end, the near colour at the path.
  std::set<std::uint32_t> colours;
  for (int y = 10; y <= 20; ++y) colours.insert(dc.At(25, y));
  EXPECT_EQ(colours.size(), 4u);
  EXPECT_EQ(dc.At(25, 20), 0xF0F0F0u);
  EXPECT_EQ(dc.At(25, 10), 0u);
  EXPECT_EQ(dc.At(25, 25), 0u);
  EXPECT_EQ(dc.At(45, 15), 0u);
  // A vector under a pixel gives no steps: one band in the near colour.
  ColourDC one(60, 40);
  one.mappingActive = 1;
  one.windowExtX = one.windowExtY = 4;  // a unit is a quarter pixel
  const POINT far[2] = {{40, 40}, {160, 40}};
  one.DrawPath(far, nullptr, 2, 0, 3, kRopCopy, 0x112233, 0xF0F0F0, 0, nullptr);
  EXPECT_EQ(one.Count(0xF0F0F0), 0);
  EXPECT_GT(one.Count(0x112233), 0);
}

// Extents far above 2^23 (one to one, or half size) step as the small ones
// do: the lengths are scaled without overflow and the extents stay.
TEST(Extrusion, LargeExtentsStepLikeSmallOnes) {
  for (std::int32_t window : {1 << 24, 1 << 25}) {
    ColourDC dc(60, 40);
    dc.mappingActive = 1;
    dc.viewportExtX = dc.viewportExtY = 1 << 24;
    dc.windowExtX = dc.windowExtY = window;
    const std::int32_t scale = window >> 24;
    const POINT seg[2] = {{10 * scale, 10 * scale}, {40 * scale, 10 * scale}};
    dc.DrawPath(seg, nullptr, 2, 0, 10 * scale, kRopCopy, 0x000000, 0xF0F0F0, 0, nullptr);
    EXPECT_EQ(dc.viewportExtX, 1 << 24);
    EXPECT_EQ(dc.viewportExtY, 1 << 24);
    std::set<std::uint32_t> colours;
    for (int y = 10; y <= 20; ++y) colours.insert(dc.At(25, y));
    EXPECT_EQ(colours.size(), 4u) << "window extent " << window;
    EXPECT_EQ(dc.At(25, 20), 0xF0F0F0u);
  }
}

}  // namespace
