/*
 * Checks region set operations against a plain model: regions are painted into a 40 by 40 grid of
 * booleans, and each combined region must paint the same pixels as the boolean operation applied
 * cell by cell. Random operands go through a structure check as well as the pixel comparison. Two
 * further tests use fixed rectangles for null results, merging, moving, resizing and limiting.
 * Rectangle edges are inclusive throughout, and a null pointer stands for the empty region.
 */
#include "render/Region.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

constexpr int N = 40;
using PixelSET = std::vector<bool>;

// Indexes the grid without a bounds check, so the region must stay within 0 to N - 1 on both axes.
PixelSET Pixels(const GREGION* r) {
  PixelSET s(N * N, false);
  if (r == nullptr) return s;
  for (int i = 0; i < r->count; ++i)
    for (int y = r->rects[i].top; y <= r->rects[i].bottom; ++y)
      for (int x = r->rects[i].left; x <= r->rects[i].right; ++x) s[y * N + x] = true;
  return s;
}

// The rectangles are disjoint, the box is their hull and the size matches.
void ExpectWellFormed(const GREGION* r) {
  if (r == nullptr) return;
  // An empty region has to be null, never a zero count; this also makes reading rects[0] below
  // valid.
  ASSERT_GT(r->count, 0);
  EXPECT_EQ(r->size, 28 + 16 * r->count);
  std::vector<int> cover(N * N, 0);
  RECT hull = r->rects[0];
  for (int i = 0; i < r->count; ++i) {
    const RECT& q = r->rects[i];
    ASSERT_LE(q.left, q.right);
    ASSERT_LE(q.top, q.bottom);
    hull = RECT{std::min(hull.left, q.left), std::min(hull.top, q.top), std::max(hull.right, q.right),
                std::max(hull.bottom, q.bottom)};
    for (int y = q.top; y <= q.bottom; ++y)
      for (int x = q.left; x <= q.right; ++x) ASSERT_EQ(++cover[y * N + x], 1) << "rectangles overlap";
  }
  EXPECT_EQ(r->box.left, hull.left);
  EXPECT_EQ(r->box.top, hull.top);
  EXPECT_EQ(r->box.right, hull.right);
  EXPECT_EQ(r->box.bottom, hull.bottom);
}

// Starts lie in 0 to 38 and ends are capped at 39, so a left of 30 gives a right of 30 to 39 and
// Pixels stays in its grid.
GREGION* RandomRegion(std::mt19937& rng, int rects) {
  auto rnd = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto mk = [&] {
    int l = rnd(0, N - 2), t = rnd(0, N - 2);
    return RECT{l, t, rnd(l, std::min(N - 1, l + 20)), rnd(t, std::min(N - 1, t + 20))};
  };
  GREGION* r = NewRectRegion(mk());
  for (int i = 1; i < rects; ++i) {
    GREGION* one = NewRectRegion(mk());
    EXPECT_EQ(CombineRegion(&r, one, kRegionOr), 1);
    // The union leaves the second operand with the caller, so it is deleted on each pass.
    DeleteRegion(one);
  }
  return r;
}

TEST(Region, SetOperationsMatchPixelSets) {
  std::mt19937 rng(7);
  for (int trial = 0; trial < 60; ++trial) {
    GREGION* a = RandomRegion(rng, 1 + trial % 5);
    GREGION* b = RandomRegion(rng, 1 + trial % 4);
    ExpectWellFormed(a);
    ExpectWellFormed(b);
    PixelSET pa = Pixels(a), pb = Pixels(b);
    struct Op {
      int mode;
      bool (*f)(bool, bool);
    } ops[] = {{kRegionAnd, [](bool x, bool y) { return x && y; }},
               {kRegionOr, [](bool x, bool y) { return x || y; }},
               {kRegionDiff, [](bool x, bool y) { return x && !y; }},
               {kRegionCopy, [](bool, bool y) { return y; }}};
    for (const Op& op : ops) {
      // CombineRegion changes its first operand, so each mode starts from a fresh copy of a. The
      // result may be null, which both helpers accept.
      GREGION* r = CopyRegion(a);
      ASSERT_EQ(CombineRegion(&r, b, op.mode), 1);
      ExpectWellFormed(r);
      PixelSET pr = Pixels(r);
      for (int i = 0; i < N * N; ++i) ASSERT_EQ(pr[i], op.f(pa[i], pb[i])) << "mode " << op.mode << " pixel " << i;
      DeleteRegion(r);
    }
    // Exclusive-or from the others: (a - b) | (b - a).
    GREGION* ab = CopyRegion(a);
    GREGION* ba = CopyRegion(b);
    CombineRegion(&ab, b, kRegionDiff);
    CombineRegion(&ba, a, kRegionDiff);
    CombineRegion(&ab, ba, kRegionOr);
    ExpectWellFormed(ab);
    PixelSET px = Pixels(ab);
    for (int i = 0; i < N * N; ++i) ASSERT_EQ(px[i], pa[i] != pb[i]);
    DeleteRegion(ab);
    DeleteRegion(ba);
    DeleteRegion(a);
    DeleteRegion(b);
  }
}

TEST(Region, EdgeCases) {
  GREGION* r = NewRectRegion(RECT{2, 3, 9, 7});
  EXPECT_EQ(r->size, 44);
  GREGION* same = CopyRegion(r);
  // Subtracting an equal region succeeds and sets r to null, so r can be reassigned without a
  // delete.
  EXPECT_EQ(CombineRegion(&r, same, kRegionDiff), 1);
  EXPECT_EQ(r, nullptr);

  // Side by side with the same rows: one rectangle.
  r = NewRectRegion(RECT{0, 0, 4, 5});
  GREGION* right = NewRectRegion(RECT{5, 0, 9, 5});
  ASSERT_EQ(CombineRegion(&r, right, kRegionOr), 1);
  ASSERT_EQ(r->count, 1);
  EXPECT_EQ(r->rects[0].right, 9);

  // Union into no region copies the other.
  GREGION* none = nullptr;
  ASSERT_EQ(CombineRegion(&none, right, kRegionOr), 1);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->rects[0].left, 5);

  // Mode 3 returns 0 and r stays non-null for the move below.
  EXPECT_EQ(CombineRegion(&r, right, 3), 0);
  ASSERT_NE(r, nullptr);

  // The rectangle 0..9 by 0..5 becomes 3..12 by -2..3.
  OffsetRegion(r, 3, -2);
  EXPECT_EQ(r->box.left, 3);
  EXPECT_EQ(r->box.top, -2);
  EXPECT_EQ(r->rects[0].right, 12);
  EXPECT_EQ(r->rects[0].bottom, 3);

  InitRegionFromSize(none, 16, 8);
  EXPECT_EQ(none->box.right, 15);
  EXPECT_EQ(none->box.bottom, 7);
  EXPECT_EQ(none->count, 1);
  DeleteRegion(none);
  DeleteRegion(same);
  DeleteRegion(right);
  DeleteRegion(r);
}

TEST(Region, LimitKeepsLeadingOrTrailingColumnsAndRows) {
  GREGION* r = NewRectRegion(RECT{0, 0, 9, 9});
  GREGION* other = NewRectRegion(RECT{20, 5, 23, 6});
  CombineRegion(&r, other, kRegionOr);
  // A positive limit keeps leading columns, a negative one trailing rows: at the first rectangle
  // (2, 8) stays while (3, 8) and (2, 7) go. The second loses column 23 but keeps both its rows.
  LimitRegionRects(r, 3, -2);
  EXPECT_EQ(r->box.left, 0);
  EXPECT_EQ(r->box.right, 22);
  EXPECT_TRUE(RegionContains(r, 2, 8));
  EXPECT_FALSE(RegionContains(r, 3, 8));
  EXPECT_FALSE(RegionContains(r, 2, 7));
  EXPECT_TRUE(RegionContains(r, 22, 6));
  EXPECT_TRUE(RegionContains(r, 20, 5));
  DeleteRegion(other);
  DeleteRegion(r);
}

}  // namespace
