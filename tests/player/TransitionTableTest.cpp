/*
 * Checks the transition table and its helpers: the lookup from id to row, the agreement of each
 * row's kind with its builder, parameter tables, cell orders, diagonal numbering and the biased
 * random numbers. Ids and row numbers differ, so callers go through TransitionRowIndex or
 * TransitionRowOf. The cell orders exist only between InitTransitionOrders and
 * FreeTransitionOrders, and their content follows from the seed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "player/transitions/TransitionTable.h"

namespace {

// SetUp does not build the cell orders, so a test can see the state before start-up; tests that
// need orders call InitTransitionOrders themselves.
class TransitionTableTEST : public ::testing::Test {
 protected:
  void SetUp() override { ResetTransitionCaches(); }
  void TearDown() override {
    FreeTransitionOrders();
    ResetTransitionCaches();
  }
};

TEST_F(TransitionTableTEST, EveryIdFindsItsOwnRowOnce) {
  const TransitionROW* rows = TransitionTable();
  std::set<std::uint32_t> ids;
  for (int row = 0; row < kTransitionRows; ++row) {
    ids.insert(rows[row].id);
    EXPECT_EQ(TransitionRowIndex(static_cast<int>(rows[row].id)), row);
  }
  // 88 distinct unsigned ids with 87 as the highest leave no gap: they are exactly 0 to 87.
  EXPECT_EQ(ids.size(), 88u);
  EXPECT_EQ(*ids.rbegin(), 87u);
  // Rows that moved: ids 10-17 in rows 22-29, ids 65-72 in rows 10-17.
  const std::pair<int, int> moved[] = {{10, 22}, {17, 29}, {65, 10}, {72, 17}, {18, 18}, {9, 9}, {64, 86}, {87, 87}};
  for (auto [id, row] : moved) EXPECT_EQ(TransitionRowIndex(id), row) << id;
}

TEST_F(TransitionTableTEST, KindsAndBuildersAgree) {
  std::map<int, int> count;
  const TransitionROW* rows = TransitionTable();
  for (int row = 0; row < kTransitionRows; ++row) {
    const TransitionROW& r = rows[row];
    int kind = static_cast<int>(r.kind & 0xFF);
    ++count[kind];
    // The three comparisons together mean that a row has the one builder its kind names and no
    // other, so a caller may pick the pointer by kind without a null check.
    EXPECT_EQ(r.region != nullptr, kind == TRK_REGION) << r.id;
    EXPECT_EQ(r.pieces != nullptr, kind == TRK_PIECES) << r.id;
    EXPECT_EQ(r.pieceList != nullptr, kind == TRK_PIECE_LIST) << r.id;
    EXPECT_EQ(r.showName != nullptr, kind != TRK_END) << r.id;
  }
  EXPECT_EQ(count[TRK_NONE], 1);
  EXPECT_EQ(count[TRK_REGION], 45);
  EXPECT_EQ(count[TRK_PIECES], 17);
  EXPECT_EQ(count[TRK_PIECE_LIST], 24);
  EXPECT_EQ(count[TRK_END], 1);
}

TEST_F(TransitionTableTEST, IdsWithoutARowActAsIdZero) {
  // Id 87 does have a row, but it is the end marker, so it is answered like an id out of range.
  for (int id : {-1, 87, 88, 1000, INT_MIN, INT_MAX}) {
    EXPECT_EQ(TransitionRowOf(id).id, 0u) << id;
    EXPECT_EQ(TransitionKindOf(id), TRK_NONE) << id;
  }
  EXPECT_EQ(TransitionKindOf(0), TRK_NONE);
  EXPECT_EQ(TransitionKindOf(2), TRK_REGION);
  EXPECT_EQ(TransitionKindOf(17), TRK_PIECES);
  EXPECT_EQ(TransitionKindOf(86), TRK_REGION);
  EXPECT_EQ(TransitionKindOf(64), TRK_PIECE_LIST);
}

TEST_F(TransitionTableTEST, ParametersPickFromTheirTablesAndStayInRange) {
  EXPECT_EQ(GridSizeOf(0), 6);
  EXPECT_EQ(GridSizeOf(9), 60);
  EXPECT_EQ(ColumnCountOf(3), 8);
  EXPECT_EQ(TurnDivisorOf(6), 13);
  // An index below the table takes its first entry, one above it the last.
  EXPECT_EQ(GridSizeOf(-4), 6);
  EXPECT_EQ(GridSizeOf(77), 60);
}

TEST_F(TransitionTableTEST, EveryCellOrderIsAPermutation) {
  EXPECT_EQ(CellOrder(ORDER_RANDOM, 6), nullptr) << "none before start-up";
  InitTransitionOrders();
  for (int kind : {ORDER_RANDOM, ORDER_COMET, ORDER_DIAGONAL}) {
    for (int s : kGridSizeTable) {
      const std::uint16_t* order = CellOrder(kind, s);
      ASSERT_NE(order, nullptr);
      // Sorted, the order must read 0, 1, 2 and so on, which rules out both gaps and repeats.
      std::vector<std::uint16_t> sorted(order, order + s * s);
      std::sort(sorted.begin(), sorted.end());
      for (int i = 0; i < s * s; ++i) ASSERT_EQ(sorted[static_cast<size_t>(i)], i) << kind << " " << s;
      int inPlace = 0;
      for (int i = 0; i < s * s; ++i) inPlace += order[i] == i;
      EXPECT_LT(inPlace, s * s) << "shuffled: " << kind << " " << s;
    }
  }
  // No order is kept for a grid size outside kGridSizeTable.
  EXPECT_EQ(CellOrder(ORDER_RANDOM, 7), nullptr);
  FreeTransitionOrders();
  EXPECT_EQ(CellOrder(ORDER_COMET, 6), nullptr);
}

TEST_F(TransitionTableTEST, TheSeedDecidesTheOrders) {
  InitTransitionOrders();
  // Copies the 10 * 10 entries, because the orders are built anew before the comparison.
  std::vector<std::uint16_t> first(CellOrder(ORDER_RANDOM, 10), CellOrder(ORDER_RANDOM, 10) + 100);
  // The reset also restores the starting seed, so the second build repeats the first.
  ResetTransitionCaches();
  InitTransitionOrders();
  EXPECT_TRUE(std::equal(first.begin(), first.end(), CellOrder(ORDER_RANDOM, 10)));
  SeedTransitionRand(99);
  InitTransitionOrders();
  EXPECT_FALSE(std::equal(first.begin(), first.end(), CellOrder(ORDER_RANDOM, 10)));
}

TEST_F(TransitionTableTEST, DiagonalCellsCoverTheGridOnceInDiagonalOrder) {
  for (int s : {1, 2, 6, 15}) {
    std::set<std::pair<int, int>> seen;
    int lastDiagonal = 0;
    for (int g = 0; g < s * s; ++g) {
      POINT c = DiagonalCell(g, s);
      ASSERT_GE(c.x, 0);
      ASSERT_LT(c.x, s);
      ASSERT_GE(c.y, 0);
      ASSERT_LT(c.y, s);
      // The sum x + y numbers the diagonal and may not fall as g grows. For s = 3, cell 0 is (0,
      // 0), cell 1 is (1, 0) and cell 2 is (0, 1).
      EXPECT_GE(c.x + c.y, lastDiagonal) << "diagonals in order";
      lastDiagonal = c.x + c.y;
      seen.insert({c.x, c.y});
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(s * s)) << s;
  }
  EXPECT_EQ(DiagonalCell(1, 3).x, 1);  // the second diagonal starts at the top row
  EXPECT_EQ(DiagonalCell(1, 3).y, 0);
  // The first s diagonals have lengths 1..s, the later ones fall back.
  EXPECT_EQ(DiagonalLength(0, 6), 1);
  // Cell 0 and cells 1 and 2 fill the first two diagonals, so cell 3 opens the third, which is
  // three long.
  EXPECT_EQ(DiagonalLength(3, 6), 3);
  EXPECT_EQ(DiagonalLength(40, 6), 12 - 8 + 1);
}

TEST_F(TransitionTableTEST, BiasedRandomStaysBelowItsBoundAndLeansToZero) {
  EXPECT_EQ(BiasedRandom(0), 0);
  EXPECT_EQ(BiasedRandom(-3), 0);
  int zeros = 0, small = 0;
  for (int i = 0; i < 2000; ++i) {
    int r = BiasedRandom(40);
    ASSERT_GE(r, 0);
    ASSERT_LT(r, 40);
    zeros += r == 0;
    small += r < 10;
  }
  // An even spread would put about 500 of the 2000 draws below 10 and about 50 on zero; the bounds
  // of 1500 and 100 demand a clear lean.
  EXPECT_GT(small, 2000 * 3 / 4);
  EXPECT_GT(zeros, 100);
}

}  // namespace
