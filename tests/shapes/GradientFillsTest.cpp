/*
 * Checks gradient fills from the bottom up: first the level ramps built from stop lists and the
 * angle and centre arithmetic, then the painters, which draw on a memory surface whose pixels are
 * read back as levels. The last test uses a recording device instead and compares the requests
 * that reach it. Stop positions and colour levels run from 0 to 16384, angles count 10000 to the
 * degree, and a painted box includes its right and bottom edges. The test that shrinks the scratch
 * arena restores it before its checks, so later tests do not inherit the small one.
 */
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

// Passes the array's real size as the stop count, or 0 without an array, so a count that disagrees
// with the array needs a direct call to BuildGradientRamp. The buffer has room for one level even
// when n is below 1. The guard is dropped before returning so that whole ramps compare with plain
// vectors.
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
  // The wanted length is kept between 1 and a cap that grows with the stops: 256 for three, 512
  // for four, 2048 for ten and more. A shorter wish passes unchanged, as 700 with ten stops does.
  // INT_MAX stops must reach the cap without overflowing on the way.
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
  // Level i is i * 255 / (n - 1) cut to an integer, so the middle of three is 255 / 2 = 127. A
  // ramp of one entry has no span to divide by and takes 128.
  EXPECT_EQ(ramp, (std::vector<BYTE>{0, 127, 255}));
  EXPECT_EQ(Ramp(nullptr, 1), std::vector<BYTE>{128});
  // The class has no default constructor, so the empty braces build it from an empty list: an
  // array that exists but holds no stops must act like no array.
  StopList none{};
  EXPECT_EQ(Ramp(&none.array, 2), (std::vector<BYTE>{0, 255}));
}

TEST(GradientFills, RampsFollowTheStops) {
  // Colour 1 at both ends, colour 2 in the middle.
  StopList peak{{0, 0}, {8192, 16384}, {16384, 0}};
  // The middle stop lands on entry 8192 * 255 / 16384 = 127 after truncation. The rise therefore
  // takes 127 steps and the fall 128, which is why entries 64 and 191 are the pair that share
  // level 128.
  std::vector<BYTE> ramp = Ramp(&peak.array, 256);
  EXPECT_EQ(ramp[0], 0);
  EXPECT_EQ(ramp[64], 128);
  EXPECT_EQ(ramp[127], 255);
  EXPECT_EQ(ramp[191], 128);
  EXPECT_EQ(ramp[255], 0);

  // The first stop lies at the start whatever its position; past the last
  // stop the ramp keeps its level.
  StopList early{{9000, 16384}, {4096, 0}};
  // With five entries, position 4096 is entry 4096 * 4 / 16384 = 1. The fall from 255 to 0 is over
  // after one step and 0 is held from there.
  ramp = Ramp(&early.array, 5);
  EXPECT_EQ(ramp, (std::vector<BYTE>{255, 0, 0, 0, 0}));

  StopList single{{5000, 8192}};
  // Colour 8192 is half of 16384, and 255 / 2 truncates to 127.
  EXPECT_EQ(Ramp(&single.array, 4), (std::vector<BYTE>(4, 127)));
}

TEST(GradientFills, DamagedStopsStayInsideTheRamp) {
  StopList wild{{-100, -5}, {INT_MAX, INT_MAX}, {INT_MIN, 16384}, {8192, 99999}};
  // Nine entries put the last stop, at 8192, on entry 4. Its colour of 99999 is limited to full
  // level, which is then held up to entry 8.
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
  // Called directly because Ramp would pass the true count of two.
  BuildGradientRamp(7, &two.array, 3, out.data());
  EXPECT_EQ(out, (std::vector<BYTE>{0, 127, 255}));
}

TEST(GradientFills, CentreFractionsFollowTheDeviceTurn) {
  struct Case {
    int q, fx, fy;
  };
  // The fraction is 8192, the middle, plus or minus an offset. A positive y offset moves the
  // centre up, so it is subtracted when q is 0. Each further quarter swaps the two offsets and
  // changes signs, and q = 4 gives the same result as 0.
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
  // Both 8192 + INT_MAX and 8192 - INT_MIN exceed the int range, so both results must stop at
  // INT_MAX instead of wrapping.
  FillCentreFraction(0, INT_MAX, INT_MIN, fx, fy);
  EXPECT_EQ(fx, INT_MAX);
  EXPECT_EQ(fy, INT_MAX);
}

TEST(GradientFills, QuarterTurnsAreExact) {
  struct Case {
    int angle;
    double sine, cosine;
  };
  // Whole quarters are compared exactly, which a plain sine of a rounded pi would miss by a tiny
  // amount. INT_MIN is no whole quarter; its zeros are placeholders, and the loop only checks that
  // the pair lies on the unit circle.
  const Case cases[] = {{0, 0, 1},          {900000, 1, 0},   {1800000, 0, -1},
                        {2700000, -1, 0},   {3600000, 0, 1},  {-900000, -1, 0},
                        {INT_MIN, 0, 0}};
  for (const Case& t : cases) {
    // 9 is no possible sine or cosine, so an output left unwritten shows.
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

// ---- the painters ----

#include "shapes/FillPainter.h"
#include "tests/shapes/FillTestDevices.h"

namespace {

constexpr DWORD kBlack = 0x02000000;
constexpr DWORD kBlue = 0x020000FF;  // the blue channel of a pixel is then its level

TEST(GradientPainters, BlendTableRunsChannelByChannelThroughTheDeviceMapping) {
  // Entry 16 shows the truncation: red is 255 - 16 = 0xEF, green is 0x10, and blue is 16 + 16 * 16
  // / 255 = 17 = 0x11.
  struct Case {
    int i;
    DWORD colour;
  };
  // Red falls, green rises, blue climbs by 16 over the table (integer division).
  const Case cases[] = {{0, 0xFF0010}, {255, 0x00FF20}, {128, 0x7F8018}, {1, 0xFE0110}, {16, 0xEF1011}};

  // Without a device (or a mapping) the blend is the colour table itself.
  DWORD work[256];
  std::uint32_t table[256];
  BuildBlendTable(nullptr, 0x00FF0010, 0x0000FF20, table, work);
  for (const Case& t : cases) {
    EXPECT_EQ(table[t.i], t.colour) << t.i;
    EXPECT_EQ(work[t.i], t.colour) << t.i;
  }

  // A device's mapping turns the blend into its own colours: here the
  // complement, so a copy instead of the mapping would show.
  DeviceCONTEXT device;
  device.MapColors = [](DeviceINFO*, std::int32_t count, const std::uint32_t* colours, void* out) {
    // A call without an output buffer asks for the size in bytes, four for each colour; the call
    // with a buffer does the mapping.
    if (out == nullptr) return count * 4;
    for (int i = 0; i < count; ++i) static_cast<std::uint32_t*>(out)[i] = colours[i] ^ 0xFFFFFF;
    return 0;
  };
  BuildBlendTable(&device, 0x00FF0010, 0x0000FF20, table, work);
  for (const Case& t : cases) {
    EXPECT_EQ(table[t.i], t.colour ^ 0xFFFFFF) << t.i;
    // The work buffer keeps the blend as it was before mapping.
    EXPECT_EQ(work[t.i], t.colour) << t.i;
  }
}

TEST(GradientPainters, TurnedAnglesStayInOneTurn) {
  struct Case {
    int angle, q, turned;
  };
  // Each quarter takes 900000 off the angle, and the result is brought into 0 to 3599999. For
  // 7200001 with q = 2 that is 5400001, less one full turn: 1800001. INT_MIN must not overflow
  // when more is subtracted.
  const Case cases[] = {{0, 0, 0},        {0, 1, 2700000},      {900000, 1, 0},
                        {-5, 0, 3599995}, {7200001, 2, 1800001}, {INT_MIN, 3, 2616352}};
  for (const Case& t : cases) EXPECT_EQ(TurnedFillAngle(t.angle, t.q), t.turned) << t.angle << " " << t.q;
}

struct Painted {
  Painted(int w, int h) : s(w, h, 0x00808080) {}
  void Paint(FillPainterFn painter, FillSTRUCT* fill, RECT box, DWORD c1 = kBlack, DWORD c2 = kBlue) {
    painter(s.dc.get(), c1, c2, fill, &box, &box);
  }
  // With the default colours a painted pixel reads 0 to 255. The grey background reads 0x808080,
  // far above that, so an unpainted pixel cannot pass for a level.
  int Level(int x, int y) const { return static_cast<int>(s.Px(x, y)); }
  SurfaceDC s;
};

TEST(GradientPainters, LinearLevelsFollowTheAngle) {
  struct Case {
    int angle;
    RECT box;
    int x0, y0, dx, dy;  // walk from the level-0 pixel one level a step
  };
  // The long side spans 256 pixels because 255 is included, giving one level to each pixel. At 90
  // degrees the walk starts at the bottom, y = 255, and reaches level 255 at y = 0.
  const Case cases[] = {{0, {0, 0, 255, 3}, 0, 1, 1, 0},
                        {900000, {0, 0, 3, 255}, 1, 255, 0, -1},
                        {1800000, {0, 0, 255, 3}, 255, 1, -1, 0},
                        {2700000, {0, 0, 3, 255}, 1, 0, 0, 1}};
  for (const Case& t : cases) {
    Painted p(256, 256);
    auto fill = MakeFill(FILL_LINEAR);
    fill->Angle = t.angle;
    p.Paint(PaintLinearGradient, fill.get(), t.box);
    for (int i = 0; i < 256; ++i)
      ASSERT_EQ(p.Level(t.x0 + i * t.dx, t.y0 + i * t.dy), i) << "angle " << t.angle << " step " << i;
  }
}

TEST(GradientPainters, StopsShapeTheRamp) {
  Painted p(256, 4);
  auto fill = MakeFill(FILL_LINEAR);
  AddStop(fill.get(), 0, 0);
  AddStop(fill.get(), 8192, 16384);
  AddStop(fill.get(), 16384, 0);
  p.Paint(PaintLinearGradient, fill.get(), RECT{0, 0, 255, 3});
  EXPECT_EQ(p.Level(0, 1), 0);
  EXPECT_EQ(p.Level(127, 1), 255);
  EXPECT_EQ(p.Level(255, 1), 0);
  EXPECT_EQ(p.Level(64, 1), p.Level(191, 1));
  // One stop and stops ending early carry the last level.
  auto one = MakeFill(FILL_LINEAR);
  AddStop(one.get(), 4000, 8192);
  p.Paint(PaintLinearGradient, one.get(), RECT{0, 0, 255, 3});
  for (int x : {0, 100, 255}) EXPECT_EQ(p.Level(x, 2), 127) << x;
  auto early = MakeFill(FILL_LINEAR);
  AddStop(early.get(), 0, 0);
  AddStop(early.get(), 8192, 16384);
  p.Paint(PaintLinearGradient, early.get(), RECT{0, 0, 255, 3});
  for (int x : {128, 200, 255}) EXPECT_EQ(p.Level(x, 2), 255) << x;
}

TEST(GradientPainters, RadialLevelsDependOnDistanceOnly) {
  Painted p(101, 101);
  auto fill = MakeFill(FILL_RADIAL);
  fill->Angle = 450000;  // not used
  p.Paint(PaintRadialGradient, fill.get(), RECT{0, 0, 100, 100});
  // The box is 101 pixels wide, so pixel 50 is its exact middle. Colour 1 is reached at the
  // corners, not at the edge middles.
  EXPECT_EQ(p.Level(50, 50), 255);
  for (auto [x, y] : {std::pair{0, 0}, std::pair{100, 0}, std::pair{0, 100}, std::pair{100, 100}})
    EXPECT_EQ(p.Level(x, y), 0) << x << "," << y;
  for (int d : {1, 7, 20, 35, 50}) {
    const int level = p.Level(50 + d, 50);
    EXPECT_EQ(p.Level(50 - d, 50), level) << d;
    EXPECT_EQ(p.Level(50, 50 + d), level) << d;
    EXPECT_EQ(p.Level(50, 50 - d), level) << d;
    EXPECT_LE(level, p.Level(50 + d - 1, 50)) << d;
  }
  // From (50, 50) these pixels lie (30, 40), (40, 30) and (-40, -30) away, each at distance 50.
  EXPECT_EQ(p.Level(80, 90), p.Level(90, 80));
  EXPECT_EQ(p.Level(80, 90), p.Level(10, 20));
}

TEST(GradientPainters, ConicalLevelsTurnAboutTheCentre) {
  Painted p(101, 101);
  auto fill = MakeFill(FILL_CONICAL);
  p.Paint(PaintConicalGradient, fill.get(), RECT{0, 0, 100, 100});
  for (int x : {51, 70, 100}) EXPECT_EQ(p.Level(x, 50), 255) << x;
  for (int x : {0, 30, 50}) EXPECT_EQ(p.Level(x, 50), 0) << x;
  for (int d : {1, 10, 33, 50})
    for (int x : {0, 25, 50, 75, 100}) EXPECT_EQ(p.Level(x, 50 - d), p.Level(x, 50 + d)) << x << " " << d;
  // Straight up is halfway round.
  EXPECT_NEAR(p.Level(50, 10), 128, 2);
  // At 90 degrees colour 2 points up.
  fill->Angle = 900000;
  // The box covers the whole surface, so no pixel of the first painting is left to be read.
  p.Paint(PaintConicalGradient, fill.get(), RECT{0, 0, 100, 100});
  EXPECT_EQ(p.Level(50, 5), 255);
  EXPECT_EQ(p.Level(50, 95), 0);
  EXPECT_EQ(p.Level(20, 30), p.Level(80, 30));
}

TEST(GradientPainters, SquareContoursAreSquaresOrDiamonds) {
  Painted p(101, 101);
  auto fill = MakeFill(FILL_SQUARE);
  p.Paint(PaintSquareGradient, fill.get(), RECT{0, 0, 100, 100});
  EXPECT_EQ(p.Level(50, 50), 255);
  EXPECT_EQ(p.Level(0, 0), 0);
  for (int d : {5, 20, 40}) {
    const int level = p.Level(50 + d, 50);
    // The step is d / 5, so d has to be 5 or more or the loop would never advance.
    for (int k = -d; k <= d; k += d / 5) {
      EXPECT_EQ(p.Level(50 + d, 50 + k), level) << d << " " << k;
      EXPECT_EQ(p.Level(50 - d, 50 + k), level) << d << " " << k;
      EXPECT_EQ(p.Level(50 + k, 50 - d), level) << d << " " << k;
    }
  }
  fill->Angle = 450000;
  p.Paint(PaintSquareGradient, fill.get(), RECT{0, 0, 100, 100});
  for (int d : {10, 20, 40}) {
    const int level = p.Level(50 + d, 50);
    // On a diamond the x and y distances add up to d, as d / 2 + d / 2 does; d has to be even for
    // the pixel to lie on the contour.
    EXPECT_EQ(p.Level(50 + d / 2, 50 + d / 2), level) << d;
    EXPECT_EQ(p.Level(50, 50 - d), level) << d;
    EXPECT_EQ(p.Level(50 - d / 2, 50 - d / 2), level) << d;
  }
}

TEST(GradientPainters, CentresAndSlantsPlaceTheExtremes) {
  struct Case {
    const char* what;
    FillPainterFn painter;
    int angle, ox, oy;
    int hiX, hiY, loX, loY;  // a pixel of level 255 and one of level 0
  };
  const Case cases[] = {
      {"linear at 45 degrees", PaintLinearGradient, 450000, 0, 0, 100, 0, 0, 100},
      {"linear at 135 degrees", PaintLinearGradient, 1350000, 0, 0, 0, 0, 100, 100},
      {"radial centred on the right edge", PaintRadialGradient, 0, 8192, 0, 100, 50, 0, 0},
      {"radial centred on the top edge", PaintRadialGradient, 0, 0, 8192, 50, 0, 0, 100},
      {"square centred top left", PaintSquareGradient, 0, -8192, 8192, 0, 0, 100, 100},
      {"conical centred on the left edge", PaintConicalGradient, 0, -8192, 0, 100, 50, 0, 50},
  };
  for (const Case& t : cases) {
    Painted p(101, 101);
    // The painter is called directly, so the type in the record does not choose the shape here.
    auto fill = MakeFill(FILL_LINEAR);
    fill->Angle = t.angle;
    fill->OX = t.ox;
    fill->OY = t.oy;
    p.Paint(t.painter, fill.get(), RECT{0, 0, 100, 100});
    EXPECT_EQ(p.Level(t.hiX, t.hiY), 255) << t.what;
    EXPECT_EQ(p.Level(t.loX, t.loY), 0) << t.what;
  }
}

TEST(GradientPainters, OnePixelBoxesPaintColourOne) {
  for (FillPainterFn painter : {PaintLinearGradient, PaintRadialGradient, PaintSquareGradient}) {
    Painted p(5, 5);
    auto fill = MakeFill(FILL_LINEAR);
    // First and last pixel coincide, which leaves a gradient length of zero to divide by; the
    // pixel takes colour 1 and its neighbour stays untouched.
    p.Paint(painter, fill.get(), RECT{2, 2, 2, 2}, 0x02123456, kBlue);
    EXPECT_EQ(p.s.Px(2, 2), 0x123456u);
    EXPECT_EQ(p.s.Px(3, 2), 0x808080u);
  }
}

TEST(GradientPainters, RowsWiderThanTheBandBlockAreSplit) {
  Painted p(31000, 3);
  // Only the 32 KB fallback block is left: one row of 31000 pixels does not fit.
  ResetScratchArena(0);
  auto fill = MakeFill(FILL_LINEAR);
  p.Paint(PaintLinearGradient, fill.get(), RECT{0, 0, 30999, 2});
  ResetScratchArena();
  EXPECT_EQ(p.Level(0, 1), 0);
  EXPECT_EQ(p.Level(30999, 1), 255);
  int previous = 0;
  // One level covers about 121 pixels, so a fall or a jump of more than one level means that a
  // piece of the split row restarted or was misplaced.
  for (int x = 0; x < 31000; ++x) {
    const int level = p.Level(x, 2);
    ASSERT_GE(level, previous) << x;
    ASSERT_LE(level - previous, 1) << x;
    ASSERT_EQ(p.Level(x, 0), level) << x;
    previous = level;
  }
}

TEST(GradientPainters, RequestsDescribeTheGradient) {
  RecordingDC dc(200, 200, 0);
  auto linear = MakeFill(FILL_LINEAR);
  RECT box{10, 20, 110, 70};
  HookLinearGradient(&dc, kBlack, kBlue, linear.get(), &box, &box);
  ASSERT_EQ(dc.gradients.size(), 1u);
  const GradientHOOK& h = dc.gradients[0].hook;
  EXPECT_EQ(h.kind, 0);
  EXPECT_EQ(h.colours[0], kBlack);
  EXPECT_EQ(h.colours[1], kBlue);
  // The last two values are the box centre, (10 + 110) / 2 and (20 + 70) / 2.
  const float expected[6] = {50, 0, 0, 25.5f, 60, 45};
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(h.record[i], expected[i]) << i;
  EXPECT_EQ(h.length, 100);
  EXPECT_EQ(h.count, 1);
  // A full span is 16384 << 10 = 0x1000000. The count is of spans, so there is one more stop entry
  // than that.
  EXPECT_EQ(dc.gradients[0].stops[0].length, 0x1000000);
  EXPECT_EQ(dc.gradients[0].stops[0].level, 0);
  EXPECT_EQ(dc.gradients[0].stops[1].level, 0x4000);

  auto radial = MakeFill(FILL_RADIAL);
  AddStop(radial.get(), 0, 0);
  AddStop(radial.get(), 8192, 16384);
  AddStop(radial.get(), 16384, 0);
  RECT wide{0, 0, 100, 50};
  HookRadialGradient(&dc, kBlack, kBlue, radial.get(), &wide, &wide);
  ASSERT_EQ(dc.gradients.size(), 2u);
  const auto& g = dc.gradients[1];
  EXPECT_EQ(g.hook.kind, 1);
  // 70.71 is half the width, 50, times the square root of 2.
  EXPECT_NEAR(g.hook.record[0], 70.71f, 0.01f);
  EXPECT_EQ(g.hook.record[1], 0.0f);
  EXPECT_FLOAT_EQ(g.hook.record[4], 50);
  EXPECT_FLOAT_EQ(g.hook.record[5], 25);
  EXPECT_EQ(g.hook.length, 71);
  EXPECT_EQ(g.hook.count, 2);
  EXPECT_EQ(g.stops[0].length, 8192 << 10);
  EXPECT_EQ(g.stops[1].length, 8192 << 10);
  EXPECT_EQ(g.stops[0].level, 0);
  EXPECT_EQ(g.stops[1].level, 16384);
  EXPECT_EQ(g.stops[2].level, 0);

  // Through the painter table by type.
  for (int type : {FILL_CONICAL, FILL_SQUARE}) {
    auto fill = MakeFill(type);
    PaintFill(&dc, kBlack, kBlue, fill.get(), &box, nullptr, nullptr, 0, 1, nullptr);
    EXPECT_EQ(dc.gradients.back().hook.kind, type - FILL_LINEAR);
  }
}

}  // namespace
