/*
 * Tests the builders that turn shapes into points with a kind for each point, and the helpers
 * beside them that read stored vertices, flatten curves and hit-test a segment. The expected
 * points are mostly exact integers, so the cases also pin down the rounding. Among the kinds, 6
 * starts an outline, 2 is a straight line to its point, and 8 comes in pairs: the control point of
 * a curve, then its end. Outlines go into plain arrays or through an OutlineWRITER of fixed
 * capacity, which refuses one that does not fit.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <numbers>
#include <vector>

#include "platform/afx/Collections.h"
#include "shapes/ShapeOutlines.h"

namespace {

constexpr double kPi = std::numbers::pi;

std::vector<POINT> Pts(std::initializer_list<POINT> p) { return std::vector<POINT>(p); }

// Flags become 0 or 1, and the final resize makes both lists equally long: missing flags count as
// sharp and surplus ones are cut off.
PolyVERTICES Vertices(std::initializer_list<POINT> points, std::initializer_list<int> flags) {
  PolyVERTICES v;
  v.points = points;
  for (int f : flags) v.curved.push_back(f ? 1 : 0);
  v.curved.resize(v.points.size());
  return v;
}

// The count is asserted first so that the loop cannot read past want. A failed ASSERT leaves only
// this helper; the calling test runs on.
void ExpectPoints(const POINT* got, int count, const std::vector<POINT>& want, const char* what) {
  ASSERT_EQ(count, static_cast<int>(want.size())) << what;
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(got[i].x, want[i].x) << what << " point " << i;
    EXPECT_EQ(got[i].y, want[i].y) << what << " point " << i;
  }
}

// With the direction along x and no scaling, the corners lie at (-5, 4), (6, 0) and (-5, -4) from
// the given point. That point is the notch at the back of the head and is listed first and last,
// which closes the outline.
TEST(ShapeOutlines, ArrowHeadPoints) {
  struct Case {
    const char* what;
    std::int32_t x, y, dx, dy;
    int pen;
    double scale;
    std::vector<POINT> want;
  };
  // The direction gives only the heading, not the size. In the first row the scale of 8 puts the
  // corners at 80 - 40 = 40 and 80 + 48 = 128. Adding one half and cutting toward zero makes the
  // two sides uneven: with pen 6, 10.4 becomes 10 but -10.4 becomes -9.
  const Case cases[] = {
      // -31.5 + 0.5 truncates toward zero to -31.
      {"along x, pen 1, scale 8", 80, 0, 80, 0, 1, 8,
       Pts({{80, 0}, {40, 32}, {128, 0}, {40, -31}, {80, 0}})},
      {"downwards, pen 0", 0, 0, 0, 10, 0, 1, Pts({{0, 0}, {-3, -4}, {0, 6}, {4, -4}, {0, 0}})},
      {"zero direction collapses", 7, 9, 0, 0, 3, 8, Pts({{7, 9}, {7, 9}, {7, 9}, {7, 9}, {7, 9}})},
      // Pen 6 scales by 2.6: (-5, 4) -> (-13, 10.4).
      {"pen 6", 0, 0, 1, 0, 6, 1, Pts({{0, 0}, {-12, 10}, {16, 0}, {-12, -9}, {0, 0}})},
      // Widths past the table take the factor of 6, below it that of 0.
      {"pen 9 as pen 6", 0, 0, 1, 0, 9, 1, Pts({{0, 0}, {-12, 10}, {16, 0}, {-12, -9}, {0, 0}})},
      {"pen -2 as pen 0", 0, 0, 1, 0, -2, 1, Pts({{0, 0}, {-4, 4}, {6, 0}, {-4, -3}, {0, 0}})},
  };
  for (const Case& c : cases) {
    POINT out[kArrowPoints];
    ArrowHeadPoints(c.x, c.y, c.dx, c.dy, c.pen, out, c.scale);
    ExpectPoints(out, kArrowPoints, c.want, c.what);
  }
  EXPECT_EQ(kArrowHeadKinds[0], kPointStart);
  for (int i = 1; i < kArrowPoints; ++i) EXPECT_EQ(kArrowHeadKinds[i], kPointLine);
}

// A line lying exactly on the rectangle's top or left edge does not count as touching, but moving
// the left edge from 10 to 9 makes the vertical line a hit. The width thickens the line, so one at
// y 10 with width 8 reaches a rectangle that starts at 11.
TEST(ShapeOutlines, SegmentTouchesRect) {
  struct Case {
    const char* what;
    std::int32_t x1, y1, x2, y2, width;
    RECT rect;
    bool want;
  };
  // In the corner-to-corner rows the segment spans 2^32 - 1 in each direction. That difference
  // does not fit in 32 bits, and a product of two such differences does not fit in a signed 64-bit
  // integer.
  const Case cases[] = {
      {"horizontal through", 0, 10, 100, 10, 0, {50, 5, 60, 15}, true},
      {"horizontal below the rect's top edge", 0, 10, 100, 10, 0, {50, 11, 60, 20}, false},
      {"horizontal reached by the width", 0, 10, 100, 10, 8, {50, 11, 60, 20}, true},
      {"horizontal on the rect's top edge", 0, 10, 100, 10, 0, {50, 10, 60, 20}, false},
      {"vertical on the rect's left edge", 10, 0, 10, 100, 0, {10, 50, 20, 60}, false},
      {"vertical inside", 10, 0, 10, 100, 0, {9, 50, 20, 60}, true},
      {"vertical past the end", 10, 0, 10, 100, 0, {0, 102, 20, 120}, false},
      {"diagonal through", 0, 0, 100, 100, 0, {40, 40, 60, 60}, true},
      {"diagonal, rect above the line", 0, 0, 100, 100, 0, {60, 0, 100, 30}, false},
      {"diagonal, rect given upside down", 0, 0, 100, 100, 0, {60, 60, 40, 40}, true},
      {"diagonal, far away", 0, 0, 100, 100, 0, {500, 500, 600, 600}, false},
      {"steep, crossing the top side", 0, 0, 10, 1000, 0, {-20, 500, 40, 600}, true},
      // Found by fuzz_draw_objects: a polygon of a damaged file spans the whole
      // coordinate range, and a side's distance times the step overflowed.
      {"corner to corner, rect at the far corner", INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 0,
       {2147483000, 2147483000, 2147483600, 2147483600}, true},
      {"corner to corner, rect off the line", INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 0,
       {2147483000, 0, 2147483600, 600}, false},
      {"corner to corner the other way, rect at the far corner", INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX, 0,
       {-2147483600, 2147483000, -2147483000, 2147483600}, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SegmentTouchesRect(c.x1, c.y1, c.x2, c.y2, c.width, c.rect), c.want) << c.what;
}

TEST(ShapeOutlines, ReadPolyVerticesPadsMissingFlags) {
  CDWordArray path, flags;
  // Seven values make three vertices, and the odd seventh is dropped. -50 is stored as an unsigned
  // DWORD and has to come back negative.
  for (DWORD v : {10u, 20u, 30u, 40u, static_cast<DWORD>(-50), 60u, 7u}) path.Add(v);
  flags.Add(0);
  flags.Add(5);
  const PolyVERTICES v = ReadPolyVertices(&path, &flags);
  ExpectPoints(v.points.data(), v.Count(), Pts({{10, 20}, {30, 40}, {-50, 60}}), "vertices");
  // The flag 5 becomes 1, and the third vertex, which has no flag, counts as sharp.
  EXPECT_EQ(v.curved, (std::vector<std::uint8_t>{0, 1, 0}));
  // Without a path there are no vertices, whatever the flags say; without flags, as in the next
  // check, all vertices are sharp.
  EXPECT_EQ(ReadPolyVertices(nullptr, &flags).Count(), 0);
  EXPECT_EQ(ReadPolyVertices(&path, nullptr).curved, (std::vector<std::uint8_t>{0, 0, 0}));
}

TEST(ShapeOutlines, PolylineOutlines) {
  struct Case {
    const char* what;
    PolyVERTICES v;
    bool closed;
    std::vector<POINT> points;
    std::vector<PointKIND> kinds;
  };
  // A curve takes the rounded vertex as its control point. It runs to the neighbouring vertex if
  // that is sharp and to the middle of the edge if that is rounded too: between (80, 0) and (80,
  // 80) the two curves meet at (80, 40). A vertex equal to the one before it adds no point, so
  // three vertices with the last two equal give two points.
  const Case cases[] = {
      {"open, all sharp", Vertices({{0, 0}, {80, 0}, {80, 80}}, {0, 0, 0}), false,
       Pts({{0, 0}, {80, 0}, {80, 80}}), {6, 2, 2}},
      // The ends of an open path stay sharp; the middle becomes one curve from
      // the first vertex to the last.
      {"open, three rounded", Vertices({{0, 0}, {80, 0}, {80, 80}}, {1, 1, 1}), false,
       Pts({{0, 0}, {0, 0}, {80, 0}, {80, 80}, {80, 80}}), {6, 2, 8, 8, 2}},
      {"open, last two equal", Vertices({{0, 0}, {80, 0}, {80, 0}}, {0, 0, 0}), false,
       Pts({{0, 0}, {80, 0}}), {6, 2}},
      // Consecutive rounded vertices meet at the middle of their edge.
      {"open, two rounded in a row", Vertices({{0, 0}, {80, 0}, {80, 80}, {0, 80}}, {0, 1, 1, 0}),
       false,
       Pts({{0, 0}, {0, 0}, {80, 0}, {80, 40}, {80, 40}, {80, 80}, {0, 80}, {0, 80}}),
       {6, 2, 8, 8, 2, 8, 8, 2}},
      {"closed, all rounded", Vertices({{0, 0}, {80, 0}, {80, 80}, {0, 80}}, {1, 1, 1, 1}), true,
       Pts({{0, 40}, {0, 0}, {40, 0}, {40, 0}, {80, 0}, {80, 40},
            {80, 40}, {80, 80}, {40, 80}, {40, 80}, {0, 80}, {0, 40}}),
       {6, 8, 8, 2, 8, 8, 2, 8, 8, 2, 8, 8}},
      // In a closed path the first vertex has both neighbours.
      {"closed, first rounded", Vertices({{0, 0}, {80, 0}, {0, 80}}, {1, 0, 0}), true,
       Pts({{0, 80}, {0, 0}, {80, 0}, {80, 0}, {0, 80}}), {6, 8, 8, 2, 2}},
      {"single vertex", Vertices({{5, 5}}, {1}), false, Pts({{5, 5}}), {6}},
      {"no vertices", Vertices({}, {}), false, {}, {}},
  };
  for (const Case& c : cases) {
    // The extra element keeps both vectors non-empty even for a path without vertices. The room is
    // an upper limit, and the count answered may be smaller.
    std::vector<POINT> pts(static_cast<std::size_t>(PolylineOutlineRoom(c.v.Count())) + 1);
    std::vector<PointKIND> kinds(pts.size());
    const int n = BuildPolylineOutline(c.v, pts.data(), kinds.data(), c.closed);
    ASSERT_LE(n, PolylineOutlineRoom(c.v.Count())) << c.what;
    ExpectPoints(pts.data(), n, c.points, c.what);
    EXPECT_EQ(std::vector<PointKIND>(kinds.begin(), kinds.begin() + n), c.kinds) << c.what;
  }
}

TEST(ShapeOutlines, FlattenedPaths) {
  // Open, three vertices, the middle rounded: the first vertex, samples 1 to 6
  // of the curve, the last vertex.
  PolyVERTICES v = Vertices({{0, 0}, {800, 0}, {800, 800}}, {0, 1, 0});
  std::vector<POINT> flat = FlattenCurvedPath(v, false);
  std::vector<POINT> want = {{0, 0}};
  // The curve is sampled in eighths, but the sample at 7/8 is left out before the last vertex.
  // These points come from QuadraticPointAt, so the loop checks which samples are taken; the
  // midpoint worked out below checks the formula.
  for (int k = 1; k <= 6; ++k) want.push_back(QuadraticPointAt({0, 0}, {800, 0}, {800, 800}, k / 8.0));
  want.push_back({800, 800});
  ExpectPoints(flat.data(), static_cast<int>(flat.size()), want, "open three");
  // (1 - t)^2 * 0 + 2t(1 - t) * 800 + t^2 * 800 at t = 1/2, plus 0.4.
  EXPECT_EQ(want[4].x, 600);
  EXPECT_EQ(want[4].y, 200);

  // Closed, all rounded: eight samples per corner starting at the middle of
  // the incoming edge.
  v = Vertices({{0, 0}, {80, 0}, {80, 80}, {0, 80}}, {1, 1, 1, 1});
  flat = FlattenCurvedPath(v, true);
  // Four corners of eight samples make 32. Sample 0 is the middle of the edge from (0, 80) to (0,
  // 0), and sample 8 opens the second corner at the middle of the top edge, (40, 0).
  ASSERT_EQ(flat.size(), 32u);
  EXPECT_EQ(flat[0].x, 0);
  EXPECT_EQ(flat[0].y, 40);
  EXPECT_EQ(flat[8].x, 40);
  EXPECT_EQ(flat[8].y, 0);

  // Unmarked vertices pass through; two vertices closed repeat the first.
  v = Vertices({{1, 2}, {3, 4}, {5, 6}}, {0, 0, 0});
  flat = FlattenCurvedPath(v, true);
  ExpectPoints(flat.data(), static_cast<int>(flat.size()), Pts({{1, 2}, {3, 4}, {5, 6}}), "sharp");
  v = Vertices({{1, 2}, {3, 4}}, {1, 1});
  flat = FlattenCurvedPath(v, true);
  ExpectPoints(flat.data(), static_cast<int>(flat.size()), Pts({{1, 2}, {3, 4}, {1, 2}}), "two");
}

// Bundles a writer with the arrays it fills. The writer points into this same object, so a copied
// Outline would still write into the arrays of the original. Only the first writer.Count() entries
// hold values.
struct Outline {
  POINT points[64];
  PointKIND kinds[64];
  OutlineWRITER writer{points, kinds, 64};
  std::vector<PointKIND> Kinds() const {
    return std::vector<PointKIND>(kinds, kinds + writer.Count());
  }
};

TEST(ShapeOutlines, RoundRectOutlines) {
  Outline square;
  ASSERT_TRUE(AppendRoundRectOutline(square.writer, RECT{0, 0, 800, 400}, 0));
  ExpectPoints(square.points, square.writer.Count(), Pts({{0, 0}, {800, 0}, {800, 400}, {0, 400}}),
               "plain");
  EXPECT_EQ(square.Kinds(), (std::vector<PointKIND>{6, 2, 2, 2}));

  // A diameter beyond the box is clamped to half the shorter side.
  Outline big, clamped;
  ASSERT_TRUE(AppendRoundRectOutline(big.writer, RECT{0, 0, 800, 400}, 5000));
  ASSERT_TRUE(AppendRoundRectOutline(clamped.writer, RECT{0, 0, 800, 400}, 400));
  ASSERT_EQ(big.writer.Count(), kRoundRectPoints);
  ExpectPoints(big.points, big.writer.Count(),
               std::vector<POINT>(clamped.points, clamped.points + clamped.writer.Count()), "clamp");
  // The corner radius stops at 200, half of the height 400, so the outline starts halfway down the
  // right side, and that side has no straight part left.
  EXPECT_EQ(big.points[0].x, 800);
  EXPECT_EQ(big.points[0].y, 200);
}

TEST(ShapeOutlines, PieArcAndEllipseOutlines) {
  // The default sector of a pie: 45 to 135 degrees over the centre, then the
  // centre itself.
  Outline pie;
  ASSERT_TRUE(AppendPieOutline(pie.writer, RECT{0, 0, 800, 800}, kPi / 4, 3 * kPi / 4));
  // Angles run from the right end of the box up over the top, so 45 degrees is the upper right
  // point (682, 118). The arc is split at the top, (400, 0), which appears twice: as the end of
  // one curve and as the line point before the next.
  ExpectPoints(pie.points, pie.writer.Count(),
               Pts({{682, 118}, {565, 1}, {400, 0}, {400, 0}, {235, 1}, {118, 118}, {400, 400}}),
               "default pie");
  EXPECT_EQ(pie.Kinds(), (std::vector<PointKIND>{6, 8, 8, 2, 8, 8, 2}));

  Outline empty;
  // Equal angles give an empty sector, which counts as success with no points and not as a full
  // ellipse.
  ASSERT_TRUE(AppendPieOutline(empty.writer, RECT{0, 0, 800, 800}, 1.0, 1.0));
  EXPECT_EQ(empty.writer.Count(), 0);

  // 300 to 60 degrees runs through 0 degrees, the right end of the box.
  Outline through;
  ASSERT_TRUE(AppendPieOutline(through.writer, RECT{0, 0, 800, 800}, 300 * kPi / 180, kPi / 3));
  bool right = false;
  // The loop leaves out the last point, which is the centre and is checked on its own below. A
  // start angle above the end angle wraps through 0 instead of swapping the two, so the whole arc
  // stays in the right half.
  for (int i = 0; i + 1 < through.writer.Count(); ++i) {
    EXPECT_GE(through.points[i].x, 400) << i;
    right = right || (through.points[i].x == 800 && through.points[i].y == 400);
  }
  EXPECT_TRUE(right);
  EXPECT_EQ(through.points[through.writer.Count() - 1].x, 400);

  // An arc is the same curve without the centre.
  Outline arc;
  ASSERT_TRUE(AppendArcOutline(arc.writer, RECT{0, 0, 800, 800}, kPi / 4, 3 * kPi / 4));
  ExpectPoints(arc.points, arc.writer.Count(),
               std::vector<POINT>(pie.points, pie.points + pie.writer.Count() - 1), "arc");

  // An ellipse on (0, 0, 80, 80) is built on (0, 0, 79, 79).
  Outline ellipse;
  ASSERT_TRUE(AppendEllipseOutline(ellipse.writer, RECT{0, 0, 80, 80}));
  POINT want[32];
  PointKIND wantKinds[32];
  // The expected outline comes from the round rectangle builder, with -1 in place of a diameter.
  // Its 24 points fit the arrays of 32.
  const int n = BuildRoundRectPath(want, wantKinds, 0, 0, 79, 79, -1);
  EXPECT_EQ(n, 24);
  ExpectPoints(ellipse.points, ellipse.writer.Count(), std::vector<POINT>(want, want + n), "ellipse");
}

TEST(ShapeOutlines, OutlinesPastTheWriterDrawNothing) {
  POINT points[8];
  PointKIND kinds[8];
  // Eight points hold a plain rectangle, which needs 4, but not an ellipse, which takes 24.
  OutlineWRITER small(points, kinds, 8);
  EXPECT_FALSE(AppendPieOutline(small, RECT{0, 0, 800, 800}, 0, kPi));
  // After a failed append the usable count is 0, even if some points were already written, so no
  // partial outline gets drawn.
  EXPECT_EQ(small.UsableCount(), 0);
  small.Reset();
  EXPECT_FALSE(AppendEllipseOutline(small, RECT{0, 0, 80, 80}));
  EXPECT_EQ(small.UsableCount(), 0);
  // Reset makes the writer usable again after a refusal, as the four points of the rectangle show.
  small.Reset();
  EXPECT_TRUE(AppendRoundRectOutline(small, RECT{0, 0, 80, 80}, 0));
  EXPECT_EQ(small.UsableCount(), 4);
}

}  // namespace
