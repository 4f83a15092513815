#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "shapes/FillRecords.h"
#include "shapes/GradientFills.h"

namespace {

struct StopList {
  ScriptARRAY array{CLS_CUSTOMCOLORSTRUCT};
  StopList(std::initializer_list<std::pair<int, int>> stops) {
    for (auto [pos, color] : stops) {
      auto* stop = new CustomColorStruct;
      stop->Pos = pos;
      stop->Color = color;
      array.Add(stop);
    }
  }
};

std::vector<BYTE> Ramp(const ScriptARRAY* stops, int n) {
  // One guard byte after the ramp shows that nothing is written past it.
  std::vector<BYTE> ramp(static_cast<std::size_t>(std::max(n, 1)) + 1, 0xEE);
  BuildGradientRamp(stops ? static_cast<int>(stops->GetSize()) : 0, stops, n, ramp.data());
  EXPECT_EQ(ramp.back(), 0xEE);
  ramp.pop_back();
  return ramp;
}

TEST(GradientFills, RampLengths) {
  struct Case {
    int stops, wanted, length;
  };
  const Case cases[] = {{0, 1000, 256}, {2, 100, 100},   {3, 5000, 256},    {4, 5000, 512},
                        {10, 5000, 2048}, {50, 5000, 2048}, {5, 0, 1},       {5, -9, 1},
                        {INT_MAX, 3000, 2048}, {10, 700, 700}};
  for (const Case& t : cases)
    EXPECT_EQ(GradientRampLength(t.stops, t.wanted), t.length) << t.stops << " " << t.wanted;
}

TEST(GradientFills, PlainRampsRunEvenly) {
  std::vector<BYTE> ramp = Ramp(nullptr, 256);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(ramp[static_cast<std::size_t>(i)], i);
  ramp = Ramp(nullptr, 3);
  EXPECT_EQ(ramp, (std::vector<BYTE>{0, 127, 255}));
  EXPECT_EQ(Ramp(nullptr, 1), std::vector<BYTE>{128});
  StopList none{};
  EXPECT_EQ(Ramp(&none.array, 2), (std::vector<BYTE>{0, 255}));
}

TEST(GradientFills, RampsFollowTheStops) {
  // Colour 1 at both ends, colour 2 in the middle.
  StopList peak{{0, 0}, {8192, 16384}, {16384, 0}};
  std::vector<BYTE> ramp = Ramp(&peak.array, 256);
  EXPECT_EQ(ramp[0], 0);
  EXPECT_EQ(ramp[64], 128);
  EXPECT_EQ(ramp[127], 255);
  EXPECT_EQ(ramp[191], 128);
  EXPECT_EQ(ramp[255], 0);

  // The first stop lies at the start whatever its position; past the last
  // stop the ramp keeps its level.
  StopList early{{9000, 16384}, {4096, 0}};
  ramp = Ramp(&early.array, 5);
  EXPECT_EQ(ramp, (std::vector<BYTE>{255, 0, 0, 0, 0}));

  StopList single{{5000, 8192}};
  EXPECT_EQ(Ramp(&single.array, 4), (std::vector<BYTE>(4, 127)));
}

TEST(GradientFills, DamagedStopsStayInsideTheRamp) {
  StopList wild{{-100, -5}, {INT_MAX, INT_MAX}, {INT_MIN, 16384}, {8192, 99999}};
  std::vector<BYTE> ramp = Ramp(&wild.array, 9);
  EXPECT_EQ(ramp[0], 255);
  EXPECT_EQ(ramp[4], 255);
  EXPECT_EQ(ramp[8], 255);

  // Cells where stops belong count as default stops.
  ScriptARRAY cells(CLS_GRAPHFILLCELL);
  cells.Add(new GraphFillCELL);
  cells.Add(new GraphFillCELL);
  EXPECT_EQ(Ramp(&cells, 3), (std::vector<BYTE>{0, 0, 0}));
  // A stop count beyond the array is limited to it.
  StopList two{{0, 0}, {16384, 16384}};
  std::vector<BYTE> out(3, 0xEE);
  BuildGradientRamp(7, &two.array, 3, out.data());
  EXPECT_EQ(out, (std::vector<BYTE>{0, 127, 255}));
}

TEST(GradientFills, CentreFractionsFollowTheDeviceTurn) {
  struct Case {
    int q, fx, fy;
  };
  const Case cases[] = {{0, 8192 + 100, 8192 - 30}, {1, 8192 + 30, 8192 + 100},
                        {2, 8192 - 100, 8192 + 30}, {3, 8192 - 30, 8192 - 100},
                        {4, 8192 + 100, 8192 - 30}};
  for (const Case& t : cases) {
    int fx = 0, fy = 0;
    FillCentreFraction(t.q, 100, 30, fx, fy);
    EXPECT_EQ(fx, t.fx) << t.q;
    EXPECT_EQ(fy, t.fy) << t.q;
  }
  int fx = 0, fy = 0;
  FillCentreFraction(0, INT_MAX, INT_MIN, fx, fy);
  EXPECT_EQ(fx, INT_MAX);
  EXPECT_EQ(fy, INT_MAX);
}

TEST(GradientFills, QuarterTurnsAreExact) {
  struct Case {
    int angle;
    double sine, cosine;
  };
  const Case cases[] = {{0, 0, 1},          {900000, 1, 0},   {1800000, 0, -1},
                        {2700000, -1, 0},   {3600000, 0, 1},  {-900000, -1, 0},
                        {INT_MIN, 0, 0}};
  for (const Case& t : cases) {
    double s = 9, c = 9;
    AngleSinCos(s, c, t.angle);
    if (t.angle == INT_MIN) {
      EXPECT_NEAR(s * s + c * c, 1.0, 1e-12);
      continue;
    }
    EXPECT_EQ(s, t.sine) << t.angle;
    EXPECT_EQ(c, t.cosine) << t.angle;
  }
  double s, c;
  AngleSinCos(s, c, 450000);
  EXPECT_NEAR(s, std::sqrt(0.5), 1e-12);
  EXPECT_NEAR(c, std::sqrt(0.5), 1e-12);
}

}  // namespace
