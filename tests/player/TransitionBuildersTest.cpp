/*
 * Checks what the transition builders produce at single steps: regions, callback rectangles and
 * piece lists, reached through TransitionRowOf and asked for step t of n on a rectangle with a
 * parameter. Exact shapes are read from bounding boxes, recorded calls or resolved pieces; the
 * others are compared as pixel masks by area, by difference or after mirroring. Some builders keep
 * state between calls, so the order of steps and rectangles matters, and tests that need a clean
 * start call ResetTransitionCaches first. A null region stands for the whole rectangle, while an
 * empty region shows nothing.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/gdi/Gdi.h"
#include "player/transitions/PieceList.h"
#include "player/transitions/TransitionBuilders.h"
#include "player/transitions/TransitionTable.h"
#include "tests/player/TransitionMask.h"

using namespace qztest;

namespace {

// The reset comes before the orders are built, so that each test shuffles from the same starting
// seed. CellOrder gives null until InitTransitionOrders has run.
class TransitionBuildersTEST : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetTransitionCaches();
    InitTransitionOrders();
  }
  void TearDown() override {
    FreeTransitionOrders();
    ResetTransitionCaches();
  }
};

// A rectangle away from the origin with odd sides.
constexpr RECT kBox{13, 27, 13 + 97, 27 + 61};

// A null region comes back as -1 on all sides, which keeps "whole rectangle" distinct from a real
// box. The region belongs to the caller, so it is deleted here.
RECT RegionBox(int id, int t, int n, const RECT& r) {
  HRGN region = TransitionRowOf(id).region(t, n, r, 0);
  RECT box{};
  if (region) {
    GetRgnBox(region, &box);
    DeleteObject(region);
  } else {
    box = RECT{-1, -1, -1, -1};
  }
  return box;
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(TransitionBuildersTEST, RectangleFamiliesAtHalfTime) {
  // Step 50 of 100 puts each edge half way: id 2 grows from the left to x 200, id 11 spreads from
  // the centre line y 100 by 25 each way to 75..125. For ids 10 and 14 the box is the full
  // rectangle although the middle is open, so masks check them further down.
  const RECT r{100, 50, 300, 150};  // W 200, H 100, centre (200, 100)
  struct {
    int id;
    RECT box;
  } cases[] = {
      {2, {100, 50, 200, 150}},  {4, {200, 50, 300, 150}},  {6, {100, 50, 300, 100}},  {8, {100, 100, 300, 150}},
      {18, {200, 50, 300, 100}}, {19, {100, 100, 200, 150}}, {20, {100, 50, 200, 100}}, {21, {200, 100, 300, 150}},
      {10, {100, 50, 300, 150}}, {11, {100, 75, 300, 125}},  {12, {100, 50, 300, 150}}, {13, {150, 50, 250, 150}},
      {14, {100, 50, 300, 150}}, {15, {150, 75, 250, 125}},
  };
  for (const auto& c : cases) EXPECT_TRUE(SameRect(RegionBox(c.id, 50, 100, r), c.box)) << c.id;
  // The closing bands leave the middle open; the frame its centre.
  TransitionMASK bands = MaskOf(10, 50, 100, r);
  // Each band is 25 high: rows 50 to 74 and 125 to 149 are covered, and 75 and 124 are the first
  // and last open rows.
  EXPECT_TRUE(bands.At(200, 74));
  EXPECT_FALSE(bands.At(200, 75));
  EXPECT_FALSE(bands.At(200, 124));
  EXPECT_TRUE(bands.At(200, 125));
  TransitionMASK frame = MaskOf(14, 50, 100, r);
  // The hole is 100 by 50 with its corner at (150, 75), which leaves 20000 - 5000 = 15000 pixels.
  EXPECT_TRUE(frame.At(149, 100));
  EXPECT_FALSE(frame.At(150, 100));
  EXPECT_EQ(frame.Area(), 200 * 100 - 100 * 50);
  EXPECT_EQ(RegionBox(1, 3, 10, r).left, -1) << "id 1 is always the whole rectangle";
}

struct CALL {
  int x, y, w, h;
};
// The callback receives four numbers and no context, so the list has to live outside it. CallsOf
// empties it before each builder run and returns a copy that later runs leave alone.
std::vector<CALL> g_calls;
void Record(int x, int y, int w, int h) { g_calls.push_back({x, y, w, h}); }

std::vector<CALL> CallsOf(int id, int t, int n, const RECT& r, int p) {
  g_calls.clear();
  TransitionRowOf(id).pieces(t, n, r, p, &Record);
  return g_calls;
}

TEST_F(TransitionBuildersTEST, RowsCompleteOneRowPerSixthOfTheDuration) {
  const RECT r{20, 10, 620, 310};  // 600 x 300, grid 6: rows of 50
  const int n = 600;
  for (int k = 0; k < 6; ++k) {
    // Step k * 100 falls exactly between two rows. For k = 2 the first call covers the 100 pixels
    // already complete and the second starts at y 110 with no width. Both calls are made even at k
    // = 0, where the first has no height.
    std::vector<CALL> calls = CallsOf(29, k * n / 6, n, r, 0);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].h, k * 50) << k;
    EXPECT_EQ(calls[1].y, 10 + k * 50) << k;
    EXPECT_EQ(calls[1].w, 0) << "the next row has not begun";
    // The growing row is 51 high, one pixel more than its share of 50.
    EXPECT_EQ(calls[1].h, 300 / 6 + 1);
  }
  // A row takes 100 steps, so step 50 draws half of its 600 pixels.
  std::vector<CALL> half = CallsOf(29, n / 12, n, r, 0);
  EXPECT_EQ(half[0].h, 0);
  EXPECT_EQ(half[1].w, 300) << "half of the first row";
}

TEST_F(TransitionBuildersTEST, CellFamiliesCallNothingAtTheStartAndTheWholeAtTheEnd) {
  const RECT r{5, 7, 125, 97};
  for (int id : {17, 33, 34, 37, 38, 39, 40, 41, 42, 43, 44}) {
    EXPECT_TRUE(CallsOf(id, 0, 1000, r, 2).empty()) << id;
    std::vector<CALL> end = CallsOf(id, 1000, 1000, r, 2);
    // Stops here on an empty list, since end[0] is read next.
    ASSERT_FALSE(end.empty()) << id;
    EXPECT_EQ(end[0].x, 5);
    EXPECT_EQ(end[0].y, 7);
    EXPECT_EQ(end[0].w, 120);
    EXPECT_EQ(end[0].h, 90);
  }
  for (int id : {31, 32, 35, 36}) EXPECT_TRUE(CallsOf(id, 0, 1000, r, 2).empty()) << id;
}

TEST_F(TransitionBuildersTEST, GridCellsAreShownOnceEachBeforeTheEnd) {
  const RECT r{0, 0, 60, 60};  // grid 6: cells of 10
  for (int id : {34, 37, 38, 39, 40, 41, 42, 43, 44}) {
    // Step 359 of 360 over 36 cells gives 35.9, cut down to 35, so one cell is still missing. The
    // set drops duplicates, so 35 entries in it mean that no cell was shown twice.
    std::vector<CALL> calls = CallsOf(id, 359, 360, r, 0);
    ASSERT_EQ(calls.size(), 35u) << id;
    std::set<std::pair<int, int>> cells;
    for (const CALL& c : calls) {
      EXPECT_EQ(c.w, 10);
      EXPECT_EQ(c.h, 10);
      cells.insert({c.x, c.y});
    }
    EXPECT_EQ(cells.size(), 35u) << id;
  }
}

// The mask of b, read with x flipped, y flipped or both, has to match the mask of a.
struct MIRROR {
  int a, b;
  bool leftRight, topBottom;
};

TEST_F(TransitionBuildersTEST, MirroredIdsShowMirroredMasks) {
  const MIRROR pairs[] = {
      {22, 73, true, false}, {22, 74, false, true}, {22, 75, true, true}, {24, 77, true, false},
      {24, 81, false, true}, {24, 82, true, true},  {83, 84, true, false}, {83, 85, false, true},
      {83, 86, true, true},  {76, 23, false, true}, {27, 79, true, false}, {28, 80, true, false},
      {26, 78, true, false}, {2, 4, true, false},   {6, 8, false, true},   {20, 18, true, false},
      {20, 19, false, true}, {20, 21, true, true},  {3, 5, true, false},   {7, 9, false, true},
      {37, 38, true, false}, {39, 40, false, true}, {41, 42, true, true},  {41, 43, false, true},
      {41, 44, true, false}, {65, 66, true, false}, {67, 68, false, true}, {69, 70, true, true},
      {69, 71, true, false}, {69, 72, false, true},
  };
  // Sides that the grid of the cell families divides evenly.
  const RECT box{13, 27, 13 + 96, 27 + 60};
  // Parameter 0 selects a grid of 6, so these sides give cells of 16 by 10 with nothing left over.
  const int n = 1000;
  for (const MIRROR& m : pairs) {
    for (int t : {90, 333, 500, 777, 960}) {
      // A reset before each mask makes both start from nothing, so neither depends on the step or
      // id drawn before it.
      ResetTransitionCaches();
      TransitionMASK a = MaskOf(m.a, t, n, box);
      ResetTransitionCaches();
      TransitionMASK b = MaskOf(m.b, t, n, box);
      // Pixel centres lying on an edge may fall either way.
      EXPECT_LE(MirrorDifference(a, b, m.leftRight, m.topBottom), 96 + 60)
          << m.a << " vs " << m.b << " at " << t;
      // Two empty masks would mirror each other perfectly, so something must be drawn.
      EXPECT_GT(a.Area() + b.Area(), 0) << m.a << " at " << t;
    }
  }
}

TEST_F(TransitionBuildersTEST, CoveredAreaNeverShrinksExceptWhereBlocksMove) {
  const int n = 2000;
  const TransitionROW* rows = TransitionTable();
  for (int row = 0; row < kTransitionRows; ++row) {
    // Id 87, skipped below as well, is the end row: TransitionRowOf answers it with id 0, and
    // MaskOf would show the whole rectangle at every step.
    int id = static_cast<int>(rows[row].id);
    // Shaking strips and flipping cards come and go; the spiralling blocks
    // turn about the centre, where neighbours overlap on the way.
    if (id == 61 || id == 64 || id == 58 || id == 87) continue;
    ResetTransitionCaches();
    int last = 0;
    // The steps must rise without a reset in between, as in real playing, because accumulating
    // builders add to their previous step. 2000 is a multiple of 40, so the last pass is exactly t
    // = n, where MaskOf fills the rectangle without calling the builder.
    for (int t = 0; t <= n; t += 40) {
      int area = MaskOf(id, t, n, kBox, 1).Area();
      EXPECT_GE(area, last) << "id " << id << " at " << t;
      last = area;
    }
    EXPECT_EQ(last, 97 * 61) << id;
  }
}

TEST_F(TransitionBuildersTEST, CachedBuildersAnswerAfreshForEachRectangle) {
  const RECT a = kBox;
  const RECT b{200, 100, 231, 400};
  for (int id : {24, 83, 25, 26, 45, 59}) {
    for (int t : {250, 700}) {
      // The fresh masks are each built straight after a reset and serve as the reference for the
      // run A, B, A below, which has no reset inside it. A cache that ignored a change of
      // rectangle would show up in thenB or againA.
      ResetTransitionCaches();
      TransitionMASK freshA = MaskOf(id, t, 1000, a, 2);
      ResetTransitionCaches();
      TransitionMASK freshB = MaskOf(id, t, 1000, b, 2);
      ResetTransitionCaches();
      TransitionMASK firstA = MaskOf(id, t, 1000, a, 2);
      TransitionMASK thenB = MaskOf(id, t, 1000, b, 2);
      TransitionMASK againA = MaskOf(id, t, 1000, a, 2);
      EXPECT_EQ(Difference(firstA, freshA), 0) << id;
      EXPECT_EQ(Difference(thenB, freshB), 0) << id;
      EXPECT_EQ(Difference(againA, freshA), 0) << id;
    }
  }
}

TEST_F(TransitionBuildersTEST, TheCardOrderLastsUntilTheGridChanges) {
  const RECT a = kBox;
  const RECT b{0, 0, 300, 40};
  TransitionMASK first = MaskOf(64, 400, 1000, a, 1);
  EXPECT_EQ(Difference(MaskOf(64, 400, 1000, a, 1), first), 0);
  // The mask is thrown away; the call matters because the different proportions change the card
  // grid and so replace the cached order.
  MaskOf(64, 400, 1000, b, 1);
  TransitionMASK other = MaskOf(64, 400, 1000, a, 1);
  EXPECT_GT(Difference(other, first), 0) << "a new grid shuffled the cards again";
  int last = 0;
  for (int t = 0; t < 1000; t += 125) {
    int area = MaskOf(64, t, 1000, a, 1).Area();
    // Cards may flip back a little, so the area may drop by up to 5917 / 8 = 739 pixels from one
    // step to the next.
    EXPECT_GE(area + 97 * 61 / 8, last) << "cards come one by one";
    last = area;
  }
}

TEST_F(TransitionBuildersTEST, TheSpiralAccumulatesAndRestartsOnAJump) {
  // Small steps forward add wedges; a jump recomputes from scratch; the same
  // step reached either way shows the same pixels.
  const int n = 3000;
  // Each pass overwrites the mask, so what remains is step 1500, reached in 75 small moves.
  TransitionMASK stepwise{};
  for (int t = 0; t <= 1500; t += 20) stepwise = MaskOf(26, t, n, kBox);
  ResetTransitionCaches();
  // After the reset there is no earlier step to build on, so this is the jump.
  TransitionMASK jumped = MaskOf(26, 1500, n, kBox);
  EXPECT_LE(Difference(stepwise, jumped), 97 + 61);
  // A hide that starts at the end starts from the whole rectangle.
  ResetTransitionCaches();
  EXPECT_GT(MaskOf(26, n - 1, n, kBox).Area(), 97 * 61 * 9 / 10);
  HRGN end = TransitionRowOf(26).region(n, n, kBox, 0);
  EXPECT_EQ(end, nullptr);
}

// The region of the unmirrored second spiral builder as a mask.
TransitionMASK PlainSpiralMask(int t, int n, const RECT& r) {
  TransitionMASK m;
  m.rect = r;
  m.bits.assign(static_cast<size_t>(m.W() * m.H()), 0);
  HRGN region = PlainSpiralRegion(t, n, r, 0);
  // Fill takes a null region as no clipping, so a null answer from the builder marks every pixel.
  m.Fill(r.left, r.top, r.right, r.bottom, region);
  if (region) DeleteObject(region);
  return m;
}

TEST_F(TransitionBuildersTEST, EachSpiralKeepsItsOwnRegion) {
  // The table's spiral keeps its accumulated region in the slot of its id,
  // one per mirror; the second builder keeps its own. Interleaved calls on
  // the same rectangle disturb none of them.
  const int n = 3000;
  // Lies wholly to the right of and below kBox, which ends at (110, 88), so a region's box tells
  // which of the two rectangles it was built for.
  const RECT other{400, 300, 400 + 64, 300 + 80};
  EXPECT_EQ(TransitionRegionSlot(26), nullptr);
  for (int t = 0; t <= 1800; t += 30) {
    const TransitionMASK plain = PlainSpiralMask(t, n, kBox);
    const TransitionMASK spiral = MaskOf(26, t, n, kBox);
    const TransitionMASK mirrored = MaskOf(78, t, n, kBox);
    ASSERT_EQ(Difference(plain, spiral), 0) << t;
    ASSERT_LE(MirrorDifference(spiral, mirrored, true, false), 2 * 61) << t;
  }
  // The second builder moved to another rectangle leaves the table's
  // spiral region where it was.
  EXPECT_GT(PlainSpiralMask(1830, n, other).Area(), 0);
  RECT kept{};
  ASSERT_NE(TransitionRegionSlot(26), nullptr);
  GetRgnBox(TransitionRegionSlot(26), &kept);
  // Had the call on the other rectangle replaced this region, its right edge would lie beyond x
  // 400.
  EXPECT_LT(kept.right, other.left);
  EXPECT_LT(kept.bottom, other.top);
  EXPECT_GT(kept.right - kept.left, 97 / 2);
  EXPECT_NE(TransitionRegionSlot(26), nullptr);
  EXPECT_NE(TransitionRegionSlot(78), nullptr);
  for (int id = 0; id < kTransitionRows; ++id) {
    if (id == 26 || id == 78) continue;
    EXPECT_EQ(TransitionRegionSlot(id), nullptr) << id;
  }
  EXPECT_EQ(TransitionPieceListSlot(64), nullptr);
  // Played backwards from the end the second builder starts from the whole.
  EXPECT_GT(PlainSpiralMask(n - 1, n, kBox).Area(), 97 * 61 * 9 / 10);
  EXPECT_EQ(PlainSpiralRegion(n, n, kBox, 0), nullptr);
  // Zero width gives an empty mask, so the point is that the builder returns at all.
  const TransitionMASK thin = PlainSpiralMask(10, n, RECT{3, 3, 3, 90});
  EXPECT_EQ(thin.Area(), 0);
  ResetTransitionCaches();
  EXPECT_EQ(TransitionRegionSlot(26), nullptr);
  EXPECT_EQ(TransitionRegionSlot(78), nullptr);
}

TEST_F(TransitionBuildersTEST, SweepsAndFiguresAtTheirEnds) {
  // The glass wiping shows nothing at 0; the crack, spiral, glass and sweeps
  // show the whole rectangle at the end, the sweeps a little before it.
  HRGN start = TransitionRowOf(62).region(0, 100, kBox, 0);
  // Must be an empty region and not null, because null would be painted as the whole rectangle.
  ASSERT_NE(start, nullptr);
  RECT box{};
  EXPECT_EQ(GetRgnBox(start, &box), NULLREGION);
  DeleteObject(start);
  for (int id : {25, 26, 78, 62, 63}) EXPECT_EQ(TransitionRowOf(id).region(100, 100, kBox, 0), nullptr) << id;
  for (int id : {24, 77, 81, 82, 83, 84, 85, 86}) EXPECT_EQ(TransitionRowOf(id).region(999, 1000, kBox, 0), nullptr) << id;
  HRGN half = TransitionRowOf(24).region(500, 1000, kBox, 0);
  EXPECT_NE(half, nullptr);
  if (half) DeleteObject(half);
}

TEST_F(TransitionBuildersTEST, PieceListsMirrorTheBacksOfTurningPages) {
  const RECT r{10, 10, 210, 110};
  PieceLIST* list = TransitionRowOf(55).pieceList(50, 100, r, 0);  // divisor 2: flap 100
  ASSERT_EQ(list->Count(), 2);
  // The flap has turned 200 / 2 = 100 pixels, so its back starts at 10 + 100 = 110 and runs left
  // to 10. The negative width is what mirrors it.
  ResolvedPIECE back = ResolvePiece(list->pieces[1], r);
  EXPECT_EQ(back.x, 110);
  EXPECT_EQ(back.w, -100) << "drawn mirrored left of its x";
  EXPECT_EQ(back.sx, 100);
  EXPECT_EQ(back.sw, 100);
  FreePieceList(list);
  PieceLIST* whole = TransitionRowOf(55).pieceList(100, 100, r, 0);
  ASSERT_EQ(whole->Count(), 1);
  ResolvedPIECE all = ResolvePiece(whole->pieces[0], r);
  EXPECT_EQ(all.x, 10);
  EXPECT_EQ(all.w, 200);
  EXPECT_EQ(all.sh, 100);
  // The copy is a list of its own: both are freed, in either order.
  PieceLIST* copy = CopyPieceList(whole);
  EXPECT_EQ(copy->Count(), 1);
  FreePieceList(copy);
  FreePieceList(whole);
  FreePieceList(nullptr);
}

TEST_F(TransitionBuildersTEST, EveryIdSurvivesThinRectanglesAndLongDurations) {
  const RECT rects[] = {{40, 40, 40, 40}, {40, 40, 41, 640}, {40, 40, 640, 41}, {40, 40, 45, 45}, {0, 0, 0, 0}};
  // Nothing is compared here; each builder only has to return. Ids -1, 87 and 88 are answered with
  // the row of id 0, which has no builder to call.
  for (int id = -1; id <= 88; ++id) {
    const TransitionROW& row = TransitionRowOf(id);
    int kind = static_cast<int>(row.kind & 0xFF);
    for (const RECT& r : rects) {
      for (int n : {10, 100, 600000}) {
        for (int t : {0, 1, n / 3, n / 2, n - 1, n}) {
          // Parameters -5 and 42 lie outside the tables and must be pulled back into range.
          for (int p : {0, 9, -5, 42}) {
            if (kind == TRK_REGION) {
              HRGN region = row.region(t, n, r, p);
              if (region) DeleteObject(region);
            } else if (kind == TRK_PIECES) {
              row.pieces(t, n, r, p, &Record);
            } else if (kind == TRK_PIECE_LIST) {
              FreePieceList(row.pieceList(t, n, r, p));
            }
          }
        }
      }
    }
  }
  // The loops above record into this list without ever emptying it, so it is released here.
  g_calls.clear();
}

}  // namespace
