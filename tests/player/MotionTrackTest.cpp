#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <vector>

#include "player/MotionTrack.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

std::unique_ptr<MovingTRACK> Track(std::vector<POINT> points, std::vector<int> marks, int x = 0, int y = 0,
                                   int mode = TRACK_AS_STORED) {
  return std::unique_ptr<MovingTRACK>(
      BuildMovingTrackFromPoints(points.data(), marks.data(), static_cast<int>(points.size()), x, y, mode));
}

bool operator==(POINT a, POINT b) { return a.x == b.x && a.y == b.y; }

TEST(MotionTrackTest, StraightPathKeepsItsPointsLengthsAndDirections) {
  // Two equal neighbours collapse into one point; the short hop of 2 pixels
  // keeps the direction of the segment before it.
  auto t = Track({{0, 0}, {30, 40}, {30, 40}, {32, 40}, {32, 0}}, {0, 0, 0, 0, 0});
  ASSERT_EQ(t->GetCount(), 4);
  EXPECT_TRUE(t->m_aPoints[1] == (POINT{30, 40}));
  EXPECT_TRUE(t->m_aPoints[2] == (POINT{32, 40}));
  EXPECT_FLOAT_EQ(t->m_aLengths[0], 50.0f);
  EXPECT_FLOAT_EQ(t->m_aLengths[1], 2.0f);
  EXPECT_FLOAT_EQ(t->m_aLengths[3], 0.0f);
  EXPECT_EQ(t->m_nLength, 92);
  EXPECT_DOUBLE_EQ(t->m_aAngles[0], std::atan2(40.0, 30.0));
  EXPECT_DOUBLE_EQ(t->m_aAngles[1], t->m_aAngles[0]);  // 2 pixels is not longer than 2
  EXPECT_DOUBLE_EQ(t->m_aAngles[2], 3 * kPi / 2);        // up the screen
  EXPECT_DOUBLE_EQ(t->m_aAngles[3], t->m_aAngles[2]);
}

TEST(MotionTrackTest, EndModesReplaceTheFirstOrLastPoint) {
  auto first = Track({{0, 0}, {10, 0}, {20, 0}}, {0, 0, 0}, 5, 5, TRACK_FIRST_AT);
  EXPECT_TRUE(first->m_aPoints.front() == (POINT{5, 5}));
  EXPECT_TRUE(first->m_aPoints.back() == (POINT{20, 0}));
  auto last = Track({{0, 0}, {10, 0}, {20, 0}}, {0, 0, 0}, 5, 5, TRACK_LAST_AT);
  EXPECT_TRUE(last->m_aPoints.front() == (POINT{0, 0}));
  EXPECT_TRUE(last->m_aPoints.back() == (POINT{5, 5}));
}

TEST(MotionTrackTest, MarkedMiddlePointOfThreeBecomesNineCurveSamples) {
  auto t = Track({{0, 0}, {80, 0}, {80, 80}}, {0, 1, 0});
  // The start point twice (0.01 apart), the nine samples, no extra end point.
  ASSERT_EQ(t->GetCount(), 10);
  EXPECT_TRUE(t->m_aPoints[0] == (POINT{0, 0}));
  EXPECT_TRUE(t->m_aPoints[1] == (POINT{0, 0}));
  EXPECT_FLOAT_EQ(t->m_aLengths[0], 0.01f);
  EXPECT_TRUE(t->m_aPoints[9] == (POINT{80, 80}));
  // Sample 4 at t = 1/2: x = 0.5 * 80 + 0.25 * 80 + 0.4, y = 0.25 * 80 + 0.4.
  EXPECT_TRUE(t->m_aPoints[5] == (POINT{60, 20}));
  EXPECT_EQ(t->m_aCurve[0], 0);
  for (int i = 1; i < 10; ++i) EXPECT_EQ(t->m_aCurve[i], 1) << i;
  EXPECT_DOUBLE_EQ(t->m_aAngles[1], 0.0);       // tangent along +x at the start
  EXPECT_DOUBLE_EQ(t->m_aAngles[9], kPi / 2);   // along +y at the end
  EXPECT_DOUBLE_EQ(t->m_aAngles[5], kPi / 4);
}

TEST(MotionTrackTest, NeighbouringMarkedCornersMeetHalfway) {
  auto t = Track({{0, 0}, {80, 0}, {80, 80}, {0, 80}}, {0, 1, 1, 0});
  // Corner 1 ends and corner 2 starts at the midpoint (80, 40); corner 2
  // appends samples 1 to 8 only.
  ASSERT_EQ(t->GetCount(), 1 + 9 + 8);
  EXPECT_TRUE(t->m_aPoints[9] == (POINT{80, 40}));
  EXPECT_TRUE(t->m_aPoints[17] == (POINT{0, 80}));
}

TEST(MotionTrackTest, MarkedEndPointsAreSkipped) {
  auto t = Track({{0, 0}, {10, 0}, {20, 0}}, {1, 0, 1});
  ASSERT_EQ(t->GetCount(), 1);
  EXPECT_TRUE(t->m_aPoints[0] == (POINT{10, 0}));
  EXPECT_DOUBLE_EQ(t->m_aAngles[0], 0.0);
  double angle = 1;
  EXPECT_TRUE(t->PointAtTime(5000, 100, &angle) == (POINT{10, 0}));
  EXPECT_EQ(angle, 0.0);
}

// Every path vertex has its track point: itself, the middle of a smoothed
// corner, or the track's end for a skipped marked end.
TEST(MotionTrackTest, VerticesFindTheirTrackPoints) {
  const std::vector<POINT> v = {{0, 0}, {80, 0}, {80, 80}, {160, 80}, {160, 160}};
  auto t = Track(v, {0, 1, 0, 1, 1});
  const POINT first[3] = {v[0], v[1], v[2]};
  const POINT second[3] = {v[2], v[3], v[4]};
  double middleAngle = 0;
  const struct {
    int vertex;
    POINT want;
  } cases[] = {{0, v[0]},
               {1, BezierPointAt(first, 0.5, &middleAngle)},
               {2, v[2]},
               {3, BezierPointAt(second, 0.5)},
               {4, v[4]},
               {5, {0, 0}},
               {-1, {0, 0}}};
  for (const auto& c : cases) EXPECT_TRUE(t->PointOfVertex(c.vertex) == c.want) << c.vertex;
  double angle = 1;
  t->PointOfVertex(0, &angle);
  EXPECT_DOUBLE_EQ(angle, 0.0);
  t->PointOfVertex(1, &angle);
  EXPECT_DOUBLE_EQ(angle, -(middleAngle - t->m_aAngles[0]));
}

// The path as outline points: smoothed corners are curve points, the vertex
// ending a run of corners is one too, other vertices are line points.
TEST(MotionTrackTest, PathsAsOutlinePoints) {
  const struct {
    std::vector<POINT> v;
    std::vector<int> marks;
    std::vector<BYTE> kinds;
  } cases[] = {
      {{{0, 0}, {10, 0}, {10, 10}}, {0, 0, 0}, {6, 2, 2}},
      {{{0, 0}, {10, 0}, {10, 10}}, {0, 1, 0}, {6, 8, 8}},
      {{{0, 0}, {40, 0}, {40, 40}, {80, 40}, {80, 80}, {120, 80}}, {0, 1, 1, 0, 0, 1}, {6, 8, 8, 8, 2, 2}},
      {{{0, 0}, {10, 0}, {10, 10}}, {1, 0, 1}, {6, 2, 2}},  // marked ends stay plain
      {{{5, 5}}, {1}, {6}},
  };
  for (const auto& c : cases) {
    const int n = static_cast<int>(c.v.size());
    std::vector<POINT> points(n);
    std::vector<BYTE> kinds(n);
    ASSERT_EQ(WriteTrackOutline(c.v.data(), c.marks.data(), n, points.data(), kinds.data()), n);
    EXPECT_EQ(kinds, c.kinds);
    for (int i = 0; i < n; ++i) EXPECT_TRUE(points[i] == c.v[i]) << i;
  }
}

TEST(MotionTrackTest, DurationOfOnePass) {
  auto t = Track({{0, 0}, {300, 0}}, {0, 0});
  struct {
    int speed;
    int ms;
  } cases[] = {{100, 3000}, {7, 42857}, {0, INT_MAX}, {1000000, 1}, {-100, 1}};
  for (auto& c : cases) EXPECT_EQ(t->GetDuration(c.speed), c.ms) << c.speed;
}

TEST(MotionTrackTest, PointAtTimeWalksSegmentsAndExtrapolatesTheLast) {
  // Right 100, then down 100.
  auto t = Track({{0, 0}, {100, 0}, {100, 100}}, {0, 0, 0});
  struct {
    int time, speed;
    POINT at;
    double angle;
  } cases[] = {
      {0, 100, {0, 0}, 0.0},
      {500, 100, {50, 0}, 0.0},
      {999, 100, {99, 0}, 0.0},         // distance 99 (integer)
      {1000, 100, {100, 0}, -kPi / 2},  // a whole segment moves on to the next
      {1500, 100, {100, 50}, -kPi / 2},
      {3000, 100, {100, 200}, -kPi / 2},  // past the end: along the last segment
      // time x speed is above 2^31: 4,000,000 pixels of distance.
      {20000000, 200, {100, 3999900}, -kPi / 2},
  };
  for (auto& c : cases) {
    double angle = 99;
    POINT p = t->PointAtTime(c.time, c.speed, &angle);
    EXPECT_TRUE(p == c.at) << c.time << ": " << p.x << "," << p.y;
    EXPECT_DOUBLE_EQ(angle, c.angle) << c.time;
  }
}

TEST(MotionTrackTest, CurveAnglesAreInterpolatedTheShortWayRound) {
  MovingTRACK t;
  t.m_aPoints = {{0, 0}, {10, 0}, {20, 0}};
  t.m_aLengths = {10.0f, 10.0f, 0.0f};
  t.m_aAngles = {0.0, 1.9 * kPi, 0.1 * kPi};
  t.m_aCurve = {0, 1, 1};
  double angle = 0;
  t.PointAtTime(1500, 10, &angle);  // halfway along the curve segment
  // From 1.9 pi to 0.1 pi is +0.2 pi the short way: halfway is 2 pi.
  EXPECT_NEAR(angle, -2 * kPi, 1e-9);
  t.PointAtTime(500, 10, &angle);  // a straight segment keeps its start angle
  EXPECT_DOUBLE_EQ(angle, 0.0);
}

TEST(MotionTrackTest, NearestSegmentPointTable) {
  struct {
    int x1, y1, x2, y2, px, py;
    POINT at;
  } cases[] = {
      {5, 5, 5, 5, 100, 100, {5, 5}},       // zero length
      {0, 0, 10, 0, 4, 7, {4, 0}},          // horizontal
      {0, 0, 10, 0, -3, 7, {0, 0}},         // before the start
      {0, 0, 10, 0, 14, 7, {10, 0}},        // beyond the end
      {0, 0, 0, 10, 7, 4, {0, 4}},          // vertical
      {0, 0, 0, 10, 7, 12, {0, 10}},        // below a vertical one
      {0, 0, 10, 10, 10, 0, {5, 5}},        // diagonal foot
      {0, 0, 10, 10, -4, -6, {0, 0}},       // foot before the start
      {0, 0, 10, 10, 20, 30, {10, 10}},     // foot beyond the end
      {0, 0, 10, 5, 5, 10, {8, 4}},         // foot (8, 4) rounded
  };
  for (auto& c : cases) {
    POINT p = NearestSegmentPoint(c.x1, c.y1, c.x2, c.y2, c.px, c.py);
    EXPECT_TRUE(p == c.at) << c.px << "," << c.py << " -> " << p.x << "," << p.y;
  }
}

TEST(MotionTrackTest, NearestPointOfTrack) {
  auto t = Track({{0, 0}, {100, 0}, {100, 100}}, {0, 0, 0});
  struct {
    int x, y;
    POINT at;
    double angle;
  } cases[] = {
      {50, -20, {50, 0}, 0.0},
      {130, 60, {100, 60}, -kPi / 2},
      {-50, -50, {0, 0}, 0.0},
      {90, 5, {90, 0}, 0.0},  // 5 from the first segment, 10 from the second
  };
  for (auto& c : cases) {
    double angle = 99;
    POINT p = t->NearestPoint(c.x, c.y, &angle);
    EXPECT_TRUE(p == c.at) << c.x << "," << c.y << " -> " << p.x << "," << p.y;
    EXPECT_DOUBLE_EQ(angle, c.angle);
  }
}

TEST(MotionTrackTest, BezierPointsAndTangents) {
  const POINT corner[3] = {{0, 0}, {8, 8}, {16, 0}};
  double angle = 0;
  POINT p = BezierPointAt(corner, 0.0, &angle);
  EXPECT_TRUE(p == (POINT{0, 0}));
  EXPECT_DOUBLE_EQ(angle, kPi / 4);
  p = BezierPointAt(corner, 0.5, &angle);
  EXPECT_TRUE(p == (POINT{8, 4}));  // (8.4, 4.4) truncated
  EXPECT_DOUBLE_EQ(angle, 0.0);
  p = BezierPointAt(corner, 1.0, &angle);
  EXPECT_TRUE(p == (POINT{16, 0}));
  EXPECT_DOUBLE_EQ(angle, 7 * kPi / 4);
  POINT samples[9];
  SampleCurveCorner(corner, samples);
  EXPECT_TRUE(samples[4] == (POINT{8, 4}));
  EXPECT_TRUE(samples[8] == (POINT{16, 0}));
}

TEST(MotionTrackTest, CurveOutlines) {
  std::vector<POINT> out;
  const POINT two[2] = {{0, 0}, {10, 0}};
  const int noMarks[4] = {0, 0, 0, 0};
  BuildCurveOutline(two, noMarks, 2, 1, out);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_TRUE(out[2] == two[0]);

  const POINT three[3] = {{0, 0}, {80, 0}, {80, 80}};
  const int middle[3] = {0, 1, 0};
  BuildCurveOutline(three, middle, 3, 0, out);
  // The first vertex, samples 1 to 6, the last vertex.
  ASSERT_EQ(out.size(), 8u);
  EXPECT_TRUE(out[0] == three[0]);
  EXPECT_TRUE(out[4] == (POINT{60, 20}));
  EXPECT_TRUE(out[7] == three[2]);

  // A closed square with every corner curved: eight samples per corner, the
  // corners running between the edge midpoints.
  const POINT square[4] = {{0, 0}, {80, 0}, {80, 80}, {0, 80}};
  const int all[4] = {1, 1, 1, 1};
  BuildCurveOutline(square, all, 4, 1, out);
  ASSERT_EQ(out.size(), 32u);
  EXPECT_TRUE(out[0] == (POINT{0, 40}));
  EXPECT_TRUE(out[8] == (POINT{40, 0}));

  // An open four-point outline: samples 1-7 of the second vertex, 0-6 of the
  // third.
  const int inner[4] = {0, 1, 1, 0};
  BuildCurveOutline(square, inner, 4, 0, out);
  ASSERT_EQ(out.size(), 1u + 7u + 7u + 1u);
  EXPECT_TRUE(out[8] == (POINT{80, 40}));
}

}  // namespace
