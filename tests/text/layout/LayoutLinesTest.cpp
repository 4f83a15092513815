/*
 * Checks the record store behind laid-out lines, then the small calculations made on its records.
 * A handle is an int with the block number above bit 15 and the index of a run's first record in
 * the low 15 bits. Each run's first record points back at the int holding its handle, so the store
 * can rewrite or zero that int when runs move or go. The fixture sets up a store before each store
 * test and frees it afterwards, while the overhang and ink-span tests need none.
 */
#include "text/layout/LayoutLines.h"

#include <gtest/gtest.h>

namespace {

class LineStore : public ::testing::Test {
 protected:
  void SetUp() override { InitLayoutLineStore(); }
  void TearDown() override { FreeLayoutLineStore(); }

  // Writes a run of n records at the block's free index for owner.
  void WriteRun(int block, int n, int* owner, int tag) {
    const int at = FindFreeRecord(block);
    LayoutLINE* r = BlockRecords(block);
    for (int i = 0; i < n; ++i) {
      r[at + i] = LayoutLINE{};
      r[at + i].Flags = i == 0 ? LL_SECTION : LL_TEXT | LL_END_PARA;
      // Tag and index together identify a record after a move: record 3 of tag 3 holds 303.
      r[at + i].StartUnit = tag * 100 + i;
    }
    r[at].Slack = n;
    r[at].Owner = owner;
    r[at + n].Flags = 0;
    *owner = block << 15 | at;
  }
};

TEST_F(LineStore, FreeingARunMovesLaterRunsAndTheirHandles) {
  const int block = NewLayoutBlock();
  // Numbering from 1 keeps a handle to index 0 distinct from 0, which means no run.
  ASSERT_GE(block, 1);
  int a = 0, b = 0, c = 0;
  WriteRun(block, 7, &a, 1);
  WriteRun(block, 5, &b, 2);
  WriteRun(block, 4, &c, 3);
  EXPECT_EQ(b, block << 15 | 7);
  EXPECT_EQ(c, block << 15 | 12);
  FreeRun(block, b & 0x7FFF);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(a, block << 15 | 0);
  // Removing b's five records moves c from 12 to 7, and the end mark lands at 7 + 4 = 11.
  EXPECT_EQ(c, block << 15 | 7);
  LayoutLINE* run = RunRecords(c);
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(run[3].StartUnit, 303);
  EXPECT_EQ(BlockRecords(block)[11].Flags, 0);
  EXPECT_EQ(FindFreeRecord(block), 11);
}

TEST_F(LineStore, BlocksAreIndependent) {
  const int first = NewLayoutBlock(), second = NewLayoutBlock();
  ASSERT_NE(first, second);
  int a = 0, b = 0;
  WriteRun(first, 3, &a, 1);
  WriteRun(second, 3, &b, 2);
  FreeRun(first, 0);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, second << 15);
  EXPECT_EQ(RunRecords(b)[2].StartUnit, 202);
  FreeLayoutBlock(second);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(RunRecords(second << 15), nullptr);
  // The freed slot is taken again.
  EXPECT_EQ(NewLayoutBlock(), second);
}

TEST_F(LineStore, StoreGrowsBySlotsAndBlocksGrowInSixteens) {
  int last = 0;
  for (int i = 0; i < 45; ++i) last = NewLayoutBlock();
  EXPECT_EQ(last, 45);
  EXPECT_EQ(TheLayoutLineStore().Count, 80);
  EXPECT_EQ(GrowBlock(last, 300), 300);
  // 300 is rounded up to 19 * 16 = 304, though GrowBlock returns the size asked for.
  EXPECT_EQ(BlockCapacity(last), 304);
  // Fewer than three records left after the last run: the last two are reused.
  int owner = 0;
  WriteRun(last, 302, &owner, 1);
  EXPECT_EQ(FindFreeRecord(last), 302);
}

TEST_F(LineStore, FreeingTheStoreClearsOwners) {
  const int block = NewLayoutBlock();
  int a = 0;
  WriteRun(block, 2, &a, 1);
  ClearBlockRuns(block);
  EXPECT_EQ(a, 0);
  // Clearing the runs leaves the block itself usable.
  WriteRun(block, 2, &a, 1);
  FreeLayoutLineStore();
  EXPECT_EQ(a, 0);
  EXPECT_EQ(RunRecords(block << 15), nullptr);
}

TEST(LayoutLines, OverhangEncoding) {
  struct Case {
    int amount, unit, code, decoded;
  };
  // Codes count units up to 64, then in steps of 4, 16 and 64 units: 129 decodes to 320 + 16 =
  // 336. Amounts round up, so 10 in units of 4 takes code 3, or 12. Code 255 stands for anything
  // larger and for a zero unit.
  const Case cases[] = {
      {0, 1, 0, 0},          {-5, 3, 0, 0},         {64, 1, 64, 64},       {65, 1, 65, 68},
      {320, 1, 128, 320},    {321, 1, 129, 336},    {1344, 1, 192, 1344},  {1345, 1, 193, 1408},
      {5312, 1, 254, 5312},  {5313, 1, 255, 0x10000000}, {10, 4, 3, 12},   {7, 0, 255, 0x10000000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeOverhang(c.amount, c.unit), c.code) << c.amount << "/" << c.unit;
    EXPECT_EQ(DecodeOverhang(c.code, c.unit > 0 ? c.unit : 1), c.decoded) << c.amount << "/" << c.unit;
    if (c.code != 255 && c.amount > 0) {
      EXPECT_GE(DecodeOverhang(c.code, c.unit), c.amount);
    }
  }
}

TEST(LayoutLines, InkSpanByAlignment) {
  LayoutLINE l;
  l.StartX = 100;
  l.Box[0] = 300;
  l.Slack = 40;
  struct Case {
    BYTE align;
    int x0, x1;
  };
  // The slack of 40 is split 20 and 20 for 0, put before the text for 1 and after it for 15, and
  // ignored for the others.
  const Case cases[] = {{0, 120, 280}, {1, 140, 300}, {15, 100, 260}, {2, 100, 300}, {0x32, 100, 300}};
  for (const Case& c : cases) {
    l.Align = c.align;
    int x0, x1;
    GetLineInkSpan(l, &x0, &x1);
    EXPECT_EQ(x0, c.x0) << int(c.align);
    EXPECT_EQ(x1, c.x1) << int(c.align);
  }
  // A segment that ends at a tab reaches to the next segment's start (its
  // leader fills the gap there), whatever its alignment leaves as slack.
  l.Flags = LL_END_TAB;
  for (BYTE align : {BYTE{2}, BYTE{15}}) {
    l.Align = align;
    int x0, x1;
    GetLineInkSpan(l, &x0, &x1);
    EXPECT_EQ(x0, 100) << int(align);
    EXPECT_EQ(x1, 300) << int(align);
  }
}

int g_groups = 0;
void CountGroups(TarvinDocINFO*, LayoutLINE*, LayoutLINE* first, LayoutLINE* end, int) {
  g_groups += 1;
  EXPECT_LT(first, end);
}

TEST_F(LineStore, ParagraphSpansAndDecorationGroups) {
  const int block = NewLayoutBlock();
  LayoutLINE* r = BlockRecords(block);
  const WORD kinds[] = {LL_SECTION, LL_PARA, LL_TEXT, LL_TEXT | LL_GROUP_END, LL_TEXT, LL_PARA, LL_TEXT};
  for (int i = 0; i < 7; ++i) r[i].Flags = kinds[i];
  r[0].Slack = 7;
  r[1].Align = 1;  // decorated
  int owner = block << 15;
  r[0].Owner = &owner;
  SetDecorationHook(CountGroups);
  g_groups = 0;
  ComputeParagraphSpans(nullptr, owner);
  // The hook is global, so it is removed before other tests run.
  SetDecorationHook(nullptr);
  // A paragraph record's StartX receives its distance to the next paragraph or the run's end: 5 -
  // 1 = 4, then 7 - 5 = 2.
  EXPECT_EQ(r[1].StartX, 4);
  EXPECT_EQ(r[5].StartX, 2);
  EXPECT_EQ(g_groups, 2);
}

}  // namespace
