// Outlines point by point, for the members whose figures are fixed point by
// point, on boxes away from the origin whose half-size and sum centres
// differ (an odd negative sum), so that a builder taking the wrong centre or
// the wrong sign fails.
#include <gtest/gtest.h>

#include <vector>

#include "shapes/parts/CalloutParts.h"
#include "tests/shapes/parts/PartTestSupport.h"

namespace {

class PartOutlines : public PartsTest {};

struct OUTLINE_CASE {
  int n;
  RECT box;
  std::vector<std::int32_t> params;
  std::vector<PT> expected;
};

std::unique_ptr<DrawOBJ> Built(int n, const RECT& box, const std::vector<std::int32_t>& params) {
  auto part = MakePart(n);
  SetBox(*static_cast<ShapeRECT*>(part.get()), box.left, box.top, box.right, box.bottom);
  for (std::size_t i = 0; i < params.size(); ++i) Shape(*part)->Param[i] = params[i];
  return part;
}

// Straight figures: the first point starts the figure, every other draws a
// line to it.
std::vector<PT> Lines(std::initializer_list<std::pair<std::int32_t, std::int32_t>> points) {
  std::vector<PT> out;
  for (const auto& [x, y] : points) out.push_back({x, y, out.empty() ? 6 : 2});
  return out;
}

std::vector<PT> Join(std::vector<PT> a, const std::vector<PT>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(PartOutlines, StraightFiguresPointByPoint) {
  // l + r odd and negative: the half-size centre (hx, hy) = (-51, -101) and
  // the sum centre (sx, sy) = (-50, -100) differ by one unit.
  const RECT B{-101, -200, 0, -1};
  const std::int32_t l = -101, t = -200, r = 0, b = -1, w = 101, h = 199;
  const std::int32_t hx = -51, hy = -101, sx = -50, sy = -100;
  const std::int32_t W = 20, H = 30, W1 = 12, H1 = 16;
  const std::vector<OUTLINE_CASE> cases = {
      {50, B, {W, H}, Lines({{hx, t}, {l, hy - H}, {hx - W, hy - H}, {hx - W, hy + H}, {l, hy + H}, {hx, b},
                             {r, hy + H}, {hx + W, hy + H}, {hx + W, hy - H}, {r, hy - H}})},
      {51, B, {W, H}, Lines({{l, hy}, {hx - W, t}, {hx - W, hy - H}, {hx + W, hy - H}, {hx + W, t}, {r, hy},
                             {hx + W, b}, {hx + W, hy + H}, {hx - W, hy + H}, {hx - W, b}})},
      {52, B, {W, H}, Lines({{hx, t}, {l, hy - H}, {hx - W, hy - H}, {hx - W, b}, {hx + W, b},
                             {hx + W, hy - H}, {r, hy - H}})},
      {53, B, {W, H}, Lines({{hx, b}, {l, hy - H}, {hx - W, hy - H}, {hx - W, t}, {hx + W, t},
                             {hx + W, hy - H}, {r, hy - H}})},
      {54, B, {W, H}, Lines({{l, hy}, {hx - W, t}, {hx - W, hy - H}, {r, hy - H}, {r, hy + H},
                             {hx - W, hy + H}, {hx - W, b}})},
      {55, B, {-W, H}, Lines({{r, hy}, {hx + W, t}, {hx + W, hy - H}, {l, hy - H}, {l, hy + H},
                              {hx + W, hy + H}, {hx + W, b}})},
      // The notch: N = (W + w/2) * H / (h/2) with W = -20: (-20 + 50) * 30 / 99 = 9.
      {60, B, {-W, H}, Lines({{r, hy}, {hx + W, t}, {hx + W, hy - H}, {l, hy - H}, {l + 9, sy},
                              {l, hy + H}, {hx + W, hy + H}, {hx + W, b}})},
      {61, B, {-W, H},
       Join(Join(Lines({{r, hy}, {hx + W, t}, {hx + W, hy - H}, {l + w / 6, hy - H}, {l + w / 6, hy + H},
                        {hx + W, hy + H}, {hx + W, b}}),
                 Lines({{l + w / 15, hy - H}, {l + w / 15, hy + H}, {l + w * 2 / 15, hy + H},
                        {l + w * 2 / 15, hy - H}})),
            Lines({{l, hy - H}, {l, hy + H}, {l + w / 30, hy + H}, {l + w / 30, hy - H}}))},
      {58, B, {W}, Lines({{l, t}, {l, b}, {hx - W, b}, {r, sy}, {hx - W, t}})},
      {59, B, {W}, Lines({{l, t}, {hx + W, sy}, {l, b}, {hx - W, b}, {r, sy}, {hx - W, t}})},
      {62, B, {-W, H, W1, H1},
       Lines({{l, t}, {l, b}, {l + W1, b}, {l + W1, sy + H}, {sx + W, sy + H}, {sx + W, b - H1}, {r, sy},
              {sx + W, t + H1}, {sx + W, sy - H}, {l + W1, sy - H}, {l + W1, t}})},
      {63, B, {W, H, W1, H1},
       Lines({{r, t}, {r, b}, {r - W1, b}, {r - W1, sy + H}, {sx - W, sy + H}, {sx - W, b - H1}, {l, sy},
              {sx - W, t + H1}, {sx - W, sy - H}, {r - W1, sy - H}, {r - W1, t}})},
      {64, B, {W, H, W1, H1},
       Lines({{l, b}, {r, b}, {r, b - H1}, {sx + W, b - H1}, {sx + W, sy - H}, {r - W1, sy - H}, {sx, t},
              {l + W1, sy - H}, {sx - W, sy - H}, {sx - W, b - H1}, {l, b - H1}})},
      {65, B, {W, -H, W1, H1},
       Lines({{l, t}, {r, t}, {r, t + H1}, {sx + W, t + H1}, {sx + W, sy + H}, {r - W1, sy + H}, {sx, b},
              {l + W1, sy + H}, {sx - W, sy + H}, {sx - W, t + H1}, {l, t + H1}})},
      {68, B, {W, H, W1, H1},
       Lines({{l, sy}, {sx - W, b - H1}, {sx - W, sy + H}, {sx - W1, sy + H}, {sx - W1, b}, {sx + W1, b},
              {sx + W1, sy + H}, {sx + W, sy + H}, {sx + W, b - H1}, {r, sy}, {sx + W, t + H1},
              {sx + W, sy - H}, {sx + W1, sy - H}, {sx + W1, t}, {sx - W1, t}, {sx - W1, sy - H},
              {sx - W, sy - H}, {sx - W, t + H1}})},
      {69, B, {W, H, W1, H1},
       Lines({{sx, t}, {r - W1, sy - H}, {sx + W, sy - H}, {sx + W, sy - H1}, {r, sy - H1}, {r, sy + H1},
              {sx + W, sy + H1}, {sx + W, sy + H}, {r - W1, sy + H}, {sx, b}, {l + W1, sy + H},
              {sx - W, sy + H}, {sx - W, sy + H1}, {l, sy + H1}, {l, sy - H1}, {sx - W, sy - H1},
              {sx - W, sy - H}, {l + W1, sy - H}})},
      {150, B, {}, Lines({{l, t}, {r, b}, {l, b}, {r, t}})},
      {151, B, {}, Lines({{l, sy}, {sx, t}, {r, sy}, {sx, b}, {l, sy}, {r, sy}})},
  };
  (void)h;
  for (const OUTLINE_CASE& c : cases) {
    auto part = Built(c.n, c.box, c.params);
    PartOUTLINE o;
    EXPECT_TRUE(OutlineIs(o, OwnOutline(*part, o), c.expected)) << "member " << c.n;
  }
}

TEST_F(PartOutlines, FourWayArrowsScaleTheirHorizontalArms) {
  // A box twice as wide as high: the horizontal arms take the vertical
  // values scaled by the aspect.
  const std::int32_t l = 100, t = 40, r = 500, b = 240, sx = 300, sy = 140;
  const std::int32_t W = 10, H = 60, W1 = 30;
  const std::int32_t L = W * 200 / 400, M = H * 400 / 200, O = W1 * 200 / 400;
  auto four = Built(56, {l, t, r, b}, {W, H, W1});
  PartOUTLINE o;
  EXPECT_TRUE(OutlineIs(o, OwnOutline(*four, o),
                        Lines({{sx, t},          {sx - W1, sy - H}, {sx - W, sy - H}, {sx - W, sy - L},
                               {sx - M, sy - L}, {sx - M, sy - O},  {l, sy},          {sx - M, sy + O},
                               {sx - M, sy + L}, {sx - W, sy + L},  {sx - W, sy + H}, {sx - W1, sy + H},
                               {sx, b},          {sx + W1, sy + H}, {sx + W, sy + H}, {sx + W, sy + L},
                               {sx + M, sy + L}, {sx + M, sy + O},  {r, sy},          {sx + M, sy - O},
                               {sx + M, sy - L}, {sx + W, sy - L},  {sx + W, sy - H}, {sx + W1, sy - H}})));

  // The quad-arrow callout: M, O, R and T from the box's aspect.
  const std::int32_t w = 400, h = 200, H1 = 40;
  const std::int32_t qM = ((w / 2 - W1) * h) / w, qO = (w * H1) / h, qR = (h * W) / w, qT = (w * H) / h;
  auto quad = Built(70, {l, t, r, b}, {W, H, W1, H1});
  EXPECT_TRUE(OutlineIs(
      o, OwnOutline(*quad, o),
      Lines({{sx, t},           {r - W1, sy - H},  {sx + W, sy - H},    {sx + W, sy - H1},   {sx + qO, sy - H1},
             {sx + qO, sy - qR}, {sx + qT, sy - qR}, {sx + qT, sy - qM}, {r, sy},            {sx + qT, sy + qM},
             {sx + qT, sy + qR}, {sx + qO, sy + qR}, {sx + qO, sy + H1}, {sx + W, sy + H1},  {sx + W, sy + H},
             {r - W1, sy + H},  {sx, b},            {l + W1, sy + H},    {sx - W, sy + H},   {sx - W, sy + H1},
             {sx - qO, sy + H1}, {sx - qO, sy + qR}, {sx - qT, sy + qR}, {sx - qT, sy + qM}, {l, sy},
             {sx - qT, sy - qM}, {sx - qT, sy - qR}, {sx - qO, sy - qR}, {sx - qO, sy - H1}, {sx - W, sy - H1},
             {sx - W, sy - H},  {l + W1, sy - H}})));

  // A box of no width or height divides nothing.
  for (const RECT& flat : {RECT{100, 40, 100, 240}, RECT{100, 40, 500, 40}}) {
    for (const int n : {56, 70}) {
      auto part = Built(n, flat, {W, H, W1, 40});
      EXPECT_TRUE(WellFormedOutline(o.points, o.kinds, OwnOutline(*part, o))) << n;
    }
  }
}

TEST_F(PartOutlines, CrossOctagonAndBoxWithDepth) {
  // The insets follow the box's signs, and a negative _Round draws as its
  // magnitude; each box is given both ways round.
  for (const bool mirrored : {false, true}) {
    for (const std::int32_t round : {40, -40}) {
      const RECT box = mirrored ? RECT{400, 480, 80, 160} : RECT{80, 160, 400, 480};
      const std::int32_t l = box.left, t = box.top, r = box.right, b = box.bottom;
      const std::int32_t sx = mirrored ? -1 : 1, sy = sx, f = 40;
      const std::int32_t L = l + f * sx, R = r - f * sx, T = t + f * sy, Bm = b - f * sy;
      PartOUTLINE o;
      auto cross = Built(10, box, {round});
      EXPECT_TRUE(OutlineIs(o, OwnOutline(*cross, o),
                            Lines({{L, t}, {L, T}, {l, T}, {l, Bm}, {L, Bm}, {L, b}, {R, b}, {R, Bm}, {r, Bm},
                                   {r, T}, {R, T}, {R, t}})));
      auto octagon = Built(14, box, {round});
      EXPECT_TRUE(OutlineIs(o, OwnOutline(*octagon, o),
                            Lines({{L, t}, {l, T}, {l, Bm}, {L, b}, {R, b}, {r, Bm}, {r, T}, {R, t}})));
      auto depth = Built(12, box, {round});
      EXPECT_TRUE(OutlineIs(o, OwnOutline(*depth, o),
                            Join(Join(Lines({{l, T}, {R, T}, {R, b}, {l, b}}), Lines({{l, T}, {L, t}, {r, t}, {R, T}})),
                                 Lines({{r, t}, {R, T}, {R, b}, {r, Bm}}))));
    }
  }
  // _Round 0: the octagon is the box, two points at each corner.
  auto plain = Built(14, {80, 160, 400, 480}, {0});
  PartOUTLINE o;
  EXPECT_TRUE(OutlineIs(o, OwnOutline(*plain, o),
                        Lines({{80, 160}, {80, 160}, {80, 480}, {80, 480}, {400, 480}, {400, 480}, {400, 160}, {400, 160}})));
}

TEST_F(PartOutlines, BentArrows) {
  const std::int32_t l = 80, t = 40, r = 480, b = 440, w = 400, h = 400;
  const std::int32_t W = 20, H = 90, W1 = 120;
  PartOUTLINE o;
  const std::int32_t L = (h * (W1 - 2 * W)) / w;
  auto bent = Built(71, {l, t, r, b}, {W, H, W1});
  EXPECT_TRUE(OutlineIs(o, OwnOutline(*bent, o),
                        Lines({{r - W1 / 2, t}, {r, t + H}, {r - W, t + H}, {r - W, b}, {l, b}, {l, b - L},
                               {r + W - W1, b - L}, {r + W - W1, t + H}, {r - W1, t + H}})));
  const std::int32_t P = (h * W) / w, Q = (h * W1) / w, R = (w * H) / h;
  auto twice = Built(72, {l, t, r, b}, {W, H, W1});
  EXPECT_TRUE(OutlineIs(o, OwnOutline(*twice, o),
                        Lines({{r - W1 / 2, t}, {r, t + H}, {r - W, t + H}, {r - W, b - P}, {l + R, b - P},
                               {l + R, b}, {l, b - Q / 2}, {l + R, b - Q}, {l + R, b + P - Q},
                               {r + W - W1, b + P - Q}, {r + W - W1, t + H}, {r - W1, t + H}})));
  // With no width the left head collapses onto the bar's end.
  auto thin = Built(72, {l, t, l, b}, {W, H, W1});
  EXPECT_EQ(OwnOutline(*thin, o), 12);
}

TEST_F(PartOutlines, WaveWithAndWithoutLean) {
  const std::int32_t L = 96, T = 40, R = 576, Bt = 280, cx = 336;
  const std::int32_t u = (R - L) / 6, h = 20;
  const std::vector<PT> flat = {
      {L, T + h, 6},      {L + u, T - h, 8},     {cx, T + h, 8},  {cx, T + h, 2},      {R - u, T + 3 * h, 8},
      {R, T + h, 8},      {R, Bt - h, 2},        {R, Bt - h, 6},  {R - u, Bt + h, 8},  {cx, Bt - h, 8},
      {cx, Bt - h, 2},    {L + u, Bt - 3 * h, 8}, {L, Bt - h, 8}, {L, T + h, 2}};
  auto wave = Built(103, {L, T, R, Bt}, {0, h});
  PartOUTLINE o;
  EXPECT_TRUE(OutlineIs(o, OwnOutline(*wave, o), flat));
  // A lean of 48 squeezes the banner by 48 and shears it: the top moves left
  // and the bottom right by half the lean, so it still spans the box.
  auto leaning = Built(103, {L, T, R, Bt}, {48, h});
  const int n = OwnOutline(*leaning, o);
  ASSERT_EQ(n, 14);
  const std::int32_t cy = (T + Bt) / 2;
  for (int i = 0; i < 14; ++i) {
    const double squeezed = cx + (480.0 - 48) * (flat[i].x - cx) / 480;
    const double expected = squeezed + (flat[i].y - cy) * 48.0 / (Bt - T);
    EXPECT_NEAR(o.points[i].x, expected, 1.0) << i;
    EXPECT_EQ(o.points[i].y, flat[i].y) << i;
  }
}

TEST_F(PartOutlines, RectangularCalloutTakesItsWedgeFromTheSideTheTipCrosses) {
  // Box 320 by 160 about (400, 300); k = h / w = 0.5.
  const std::int32_t L = 240, T = 220, R = 560, B = 380, w = 320, h = 160;
  struct CASE {
    std::int32_t dx, dy;
    std::vector<std::pair<std::int32_t, std::int32_t>> around;  // P0, P1, P3 .. P6
  };
  const std::vector<CASE> cases = {
      {-100, -200, {{L, T}, {L + 3 * w / 16, T}, {L + 7 * w / 16, T}, {R, T}, {R, B}, {L, B}}},
      {-300, -100, {{L, B}, {L, B - 9 * h / 16}, {L, B - 13 * h / 16}, {L, T}, {R, T}, {R, B}}},
      {-100, 200, {{R, B}, {R - 9 * w / 16, B}, {R - 13 * w / 16, B}, {L, B}, {L, T}, {R, T}}},
      {-300, 100, {{L, B}, {L, B - 3 * h / 16}, {L, B - 7 * h / 16}, {L, T}, {R, T}, {R, B}}},
      {100, 200, {{R, B}, {R - 3 * w / 16, B}, {R - 7 * w / 16, B}, {L, B}, {L, T}, {R, T}}},
      {300, 100, {{R, T}, {R, T + 9 * h / 16}, {R, T + 13 * h / 16}, {R, B}, {L, B}, {L, T}}},
      {100, -200, {{L, T}, {L + 9 * w / 16, T}, {L + 13 * w / 16, T}, {R, T}, {R, B}, {L, B}}},
      {300, -100, {{R, T}, {R, T + 3 * h / 16}, {R, T + 7 * h / 16}, {R, B}, {L, B}, {L, T}}},
      // Exactly on the diagonal up and left (t = k): the top side.
      {-320, -160, {{L, T}, {L + 3 * w / 16, T}, {L + 7 * w / 16, T}, {R, T}, {R, B}, {L, B}}},
      // Straight below: the right side's lower half.
      {0, 400, {{R, T}, {R, T + 9 * h / 16}, {R, T + 13 * h / 16}, {R, B}, {L, B}, {L, T}}},
  };
  for (const CASE& c : cases) {
    // The box stored right to left: it is put in order first.
    auto callout = Built(156, {R, B, L, T}, {c.dx, c.dy, 0});
    const std::int32_t tx = 400 + c.dx, ty = 300 + c.dy;
    auto& a = c.around;
    PartOUTLINE o;
    EXPECT_TRUE(OutlineIs(o, OwnOutline(*callout, o),
                          Lines({a[0], a[1], {tx, ty}, a[2], a[3], a[4], a[5]})))
        << c.dx << "," << c.dy;
  }
  auto inside = Built(156, {L, T, R, B}, {50, 30, 0});
  PartOUTLINE o;
  EXPECT_TRUE(OutlineIs(o, OwnOutline(*inside, o), Lines({{L, T}, {R, T}, {R, B}, {L, B}})));
}

TEST_F(PartOutlines, RoundedCalloutInsertsItsWedgeInTheSidesGap) {
  const std::int32_t L = 240, T = 220, R = 560, B = 380, w = 320, h = 160;
  // Left side, upper half: after the top-left arc, the tip and the base at
  // 7/16; the triangle at the reported index is base, tip, base.
  auto callout = Built(157, {L, T, R, B}, {-300, -100, 0});
  PartOUTLINE o;
  const int n = OwnOutline(*callout, o);
  ASSERT_GE(o.index, 0);
  const POINT base1 = o.points[o.index], tip = o.points[(o.index + 1) % n], base2 = o.points[(o.index + 2) % n];
  EXPECT_EQ(base1.x, L);
  EXPECT_EQ(base1.y, T + 3 * h / 16);
  EXPECT_EQ(tip.x, 100);
  EXPECT_EQ(tip.y, 200);
  EXPECT_EQ(base2.x, L);
  EXPECT_EQ(base2.y, T + h * 7 / 16);
  // Top side, left half: inserted at the end, the triangle wraps round to
  // the outline's first point.
  auto top = Built(157, {L, T, R, B}, {-100, -200, 0});
  const int m = OwnOutline(*top, o);
  EXPECT_EQ(o.index, m - 2);
  EXPECT_EQ(o.points[o.index].x, L + w * 7 / 16);
  EXPECT_EQ(o.points[(o.index + 2) % m].x, L + 3 * w / 16);
  auto inside = Built(157, {L, T, R, B}, {10, 10, 0});
  OwnOutline(*inside, o);
  EXPECT_EQ(o.index, -1);
}

TEST_F(PartOutlines, CloudAndItsBubbles) {
  const std::int32_t L = 160, T = 80, w = 1000, h = 600;
  auto cloud = Built(159, {L, T, L + w, T + h}, {-900, 700, 0});
  PartOUTLINE o;
  const int n = OwnOutline(*cloud, o);
  ASSERT_GT(n, 66);
  // Points in thousandths of the box; the rim is 11 curve pieces, then 11
  // short inner arcs.
  const int probes[] = {0, 1, 2, 3, 16, 32, 33, 34, 35, 65};
  for (const int i : probes) {
    EXPECT_EQ(o.points[i].x, L + CloudOutlinePoints[0][i] * w / 1000) << i;
    EXPECT_EQ(o.points[i].y, T + CloudOutlinePoints[1][i] * h / 1000) << i;
  }
  const int kinds[] = {6, 8, 8, 2, 8, 8, 2};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(o.kinds[i], kinds[i]) << i;
  for (int f = 0; f < 11; ++f) {
    EXPECT_EQ(o.kinds[33 + 3 * f], 6);
    EXPECT_EQ(o.kinds[34 + 3 * f], 8);
    EXPECT_EQ(o.kinds[35 + 3 * f], 8);
  }
  // Three bubbles, the last centred on the tip, shrinking towards it.
  RECT bubbles[3];
  DrawPART_159::Bubbles(cloud->GetRect(), -900, 700, bubbles);
  EXPECT_EQ((bubbles[2].left + bubbles[2].right) / 2, L + w / 2 - 900);
  EXPECT_EQ((bubbles[2].top + bubbles[2].bottom) / 2, T + h / 2 + 700);
  EXPECT_EQ(bubbles[0].right - bubbles[0].left, 2 * (w / 12));
  EXPECT_EQ(bubbles[1].right - bubbles[1].left, 2 * (w / 16));
  EXPECT_EQ(bubbles[2].bottom - bubbles[2].top, 2 * (h / 24));
  EXPECT_EQ(n, 66 + o.part[0] + o.part[1] + o.part[2]);
  // A tip inside the cloud: the cloud alone.
  auto calm = Built(159, {L, T, L + w, T + h}, {20, 10, 0});
  EXPECT_EQ(OwnOutline(*calm, o), 66);
}

TEST_F(PartOutlines, StarAndSunPointTheirFirstRayAsTheCountSays) {
  // Box 800 by 800 at (80, 80): an odd star's first outer point at the top
  // centre, an even one's at the middle of the left side.
  auto five = Built(100, {80, 80, 880, 880}, {5, 0, 0});
  PartOUTLINE o;
  ASSERT_EQ(OwnOutline(*five, o), 10);
  EXPECT_EQ(o.points[1].x, 480);
  EXPECT_EQ(o.points[1].y, 80);
  // Both inner radii 0: n spikes from the centre.
  EXPECT_EQ(o.points[0].x, 480);
  EXPECT_EQ(o.points[0].y, 480);
  auto six = Built(100, {80, 80, 880, 880}, {6, 100, 100});
  ASSERT_EQ(OwnOutline(*six, o), 12);
  EXPECT_EQ(o.points[1].x, 80);
  EXPECT_EQ(o.points[1].y, 480);
  auto sun = Built(1, {80, 80, 880, 880}, {5, 100});
  ASSERT_GT(OwnOutline(*sun, o), 15);
  EXPECT_EQ(o.points[1].x, 480);
  EXPECT_EQ(o.points[1].y, 80);
  auto even = Built(1, {80, 80, 880, 880}, {6, 100});
  OwnOutline(*even, o);
  EXPECT_EQ(o.points[1].x, 80);
  EXPECT_EQ(o.points[1].y, 480);
}

}  // namespace

namespace {

TEST_F(PartOutlines, QuarterTurnArrow) {
  // Box 960 square: U = (0, 140, 1120, 940), V = (270, 400, 850, 680).
  auto arrow = Built(57, {0, 0, 960, 960}, {165, 340});
  PartOUTLINE o;
  ASSERT_EQ(OwnOutline(*arrow, o), 19);
  const std::vector<std::pair<int, PT>> fixed = {
      {0, {560, 140, 6}},  {5, {0, 540, 8}},    {6, {0, 960, 2}},    {7, {270, 960, 2}}, {8, {270, 540, 2}},
      {13, {560, 400, 8}}, {14, {645, 400, 2}}, {15, {645, 540, 2}}, {16, {960, 270, 2}}, {17, {645, 0, 2}},
      {18, {645, 140, 2}}};
  for (const auto& [i, p] : fixed) {
    EXPECT_EQ(o.points[i].x, p.x) << i;
    EXPECT_EQ(o.points[i].y, p.y) << i;
    EXPECT_EQ(o.kinds[i], p.kind) << i;
  }
}

}  // namespace
