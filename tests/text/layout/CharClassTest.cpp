#include "text/layout/CharClass.h"

#include <gtest/gtest.h>

#include <climits>
#include <initializer_list>
#include <string>

#include "text/formats/TextFormats.h"

namespace {

TEST(CharClass, Classes) {
  struct Case {
    WCHAR c;
    DWORD options;
    int cls;
  };
  const Case cases[] = {
      {'A', 0, 18},          {'z', 0, 18},          {'5', 0, 15},          {' ', 0, 17},
      {'(', 0, 1},           {')', 0, 2},           {'!', 0, 4},           {'$', 0, 8},
      {'%', 0, 9},           {'-', 0, 21},          {0xE9, 0, 18},         {0x100, 0, 18},
      {0x300, 0, 21},        {0x1E00, 0, 18},       {',', 0, 2},           {',', 1u << 21, 6},
      {':', 0x100000, 5},    {':', 1u << 26, 6},    {0x3001, 1u << 23, 6 | 0x40},
      {0x4E2D, 0, 14},       {0xFB00, 0, 14},       {0x3000, 0, 10 | 0x40}, {0x3002, 0, 6 | 0x40},
      {0x300C, 0, 1 | 0x40}, {0x300D, 0, 2 | 0x40}, {0x3041, 0, 3 | 0x40}, {0x3042, 0, 13 | 0x40},
      {0x30A1, 0, 3 | 0x40}, {0x30A2, 0, 13 | 0x40}, {0x30FB, 0, 5 | 0x40}, {0x30FC, 0, 3 | 0x40},
      {0x2014, 0, 7 | 0x40}, {0x201C, 0, 1 | 0x40}, {0x2007, 0, 17 | 0x40}, {0x2030, 0, 9 | 0x40},
      {0x2116, 0, 8},        {0x2103, 0, 9},        {0x2150, 0, 21},       {0x20AC, 0, 14 | 0x40},
      {0x2060, 0, 23},       {0x2070, 0, 21},       {0xFE35, 0, 1 | 0x40}, {0xFE36, 0, 2 | 0x40}, {0xFE56, 0, 22 | 0x40},
      {0xFF01, 0, 22 | 0x40}, {0xFF08, 0, 1 | 0x40}, {0xFF0C, 0, 2 | 0x40}, {0xFF21, 0, 14 | 0x40},
      {0x3105, 0, 14 | 0x40},    {0x3B1, 0, 18},        {0x391, 0, 18},        {0x3C9, 0, 18},
      {0x386, 0, 18},        {0x430, 0, 18},        {0x416, 0, 18},        {0x451, 0, 18},
      {0x37E, 0, 21},        {0x387, 0, 21},        {0x375, 0, 21},        {0x482, 0, 21},
  };
  for (const Case& c : cases) EXPECT_EQ(CharClass(c.c, c.options), c.cls) << std::hex << int(c.c);
}

TEST(CharClass, PairAndBreakTables) {
  EXPECT_EQ(PairKind(18, 18), 1);
  EXPECT_EQ(BreakRule(18, 18) & 3, 2);
  EXPECT_EQ(PairKind(14, 18), 2);
  EXPECT_EQ(BreakRule(14, 18), 5);
  EXPECT_EQ(PairKind(7, 7), 9);
  EXPECT_EQ(PairKind(1 | 0x40, 1 | 0x40), 0);
  EXPECT_EQ(PairKind(1, 1), 1);
  EXPECT_EQ(PairKind(26, 18), PairKind(14, 18));  // above 22 counts as 14
  EXPECT_EQ(BreakRule(17, 18), 4);
  EXPECT_EQ(BreakRule(2, 17), 5);
  EXPECT_EQ(BreakRule(19, 22), 4);
  EXPECT_EQ(BreakRule(22, 25), 0);
  EXPECT_EQ(BreakRule(23, 1), 1);
  EXPECT_EQ(BreakRule(3, 27), 0);
  // The compression tables, between full-width marks.
  EXPECT_EQ(PunctuationAmount(4, 6 | 0x40, 5 | 0x40), 12);
  EXPECT_EQ(PunctuationAmount(6, 6 | 0x40, 5 | 0x40), 8);
  EXPECT_EQ(PunctuationAmount(5, 2 | 0x40, 14), 8);
  EXPECT_EQ(PunctuationAmount(5, 2 | 0x40, 10 | 0x40), 0);
  EXPECT_EQ(PunctuationAmount(7, 5 | 0x40, 1 | 0x40), 8);
  EXPECT_EQ(PunctuationAmount(8, 2 | 0x40, 5 | 0x40), 0);
  EXPECT_EQ(PunctuationAmount(8, 3 | 0x40, 5 | 0x40), 4);
  EXPECT_EQ(PunctuationAmount(5, 3 | 0x40, 23), 0);
}

// A narrow mark (no wide flag) beside western text or an ideograph takes no
// amount in any mode, on either side; as a full-width mark it keeps the
// table's, and beside a full-width mark it leaves that mark the amount a
// western letter leaves it.
TEST(CharClass, NarrowMarksBesideWesternTextTakeNoCompression) {
  const int narrowMarks[] = {CC_OPEN, CC_CLOSE, CC_EXCLAIM, CC_MIDDLE_DOT, CC_FULL_STOP, CC_INSEPARABLE};
  const int western[] = {CC_OPEN,  CC_CLOSE, CC_EXCLAIM, CC_MIDDLE_DOT, CC_FULL_STOP, CC_PREFIX,
                         CC_POSTFIX, CC_DIGIT, CC_SPACE,   CC_LETTER,     CC_SYMBOL};
  for (int mode = 4; mode <= 8; ++mode)
    for (int mark : narrowMarks)
      for (int other : western) {
        EXPECT_EQ(PunctuationAmount(mode, mark, other), 0) << mode << ' ' << mark << ' ' << other;
        EXPECT_EQ(PunctuationAmount(mode, other, mark), 0) << mode << ' ' << other << ' ' << mark;
      }
  // The same marks with the wide flag keep the tables.
  EXPECT_EQ(PunctuationAmount(5, CC_CLOSE | 0x40, CC_LETTER), 8);
  EXPECT_EQ(PunctuationAmount(5, CC_FULL_STOP | 0x40, CC_DIGIT), 8);
  EXPECT_EQ(PunctuationAmount(5, CC_SPACE, CC_OPEN | 0x40), 8);
  for (int mode = 4; mode <= 8; ++mode)
    for (int mark : narrowMarks)
      for (int other : std::initializer_list<int>{CC_IDEOGRAPH, CC_KANA, CC_IDEOGRAPH | 0x40, CC_CLOSE | 0x40,
                                                  CC_OPEN | 0x40, CC_FULL_STOP | 0x40, CC_MIDDLE_DOT | 0x40}) {
        EXPECT_EQ(PunctuationAmount(mode, mark, other), PunctuationAmount(mode, CC_LETTER, other)) << mode << ' ' << mark;
        EXPECT_EQ(PunctuationAmount(mode, other, mark), PunctuationAmount(mode, other, CC_LETTER)) << mode << ' ' << mark;
      }
  EXPECT_EQ(PunctuationAmount(5, CC_CLOSE, CC_IDEOGRAPH), 0);
  EXPECT_EQ(PunctuationAmount(5, CC_FULL_STOP, CC_IDEOGRAPH), 0);
  EXPECT_EQ(PunctuationAmount(5, CC_IDEOGRAPH, CC_OPEN), 0);
}

// The second half of a surrogate pair goes with the first: no break and no
// gap between them, and after the pair the line breaks as after an
// ideograph, also where the options allow a break anywhere.
TEST(CharClass, SurrogatePairsStayWhole) {
  EXPECT_EQ(CharClass(0xDE00, 0), CC_PAIR_TAIL);
  EXPECT_EQ(CharClass(0xDC00, 0), CC_PAIR_TAIL);
  EXPECT_EQ(CharClass(0xDFFF, 0), CC_PAIR_TAIL);
  EXPECT_EQ(CharClass(0xD83D, 0), CC_IDEOGRAPH);
  EXPECT_EQ(CharClass(0xE000, 0), CC_IDEOGRAPH);
  EXPECT_EQ(PairKind(CC_IDEOGRAPH, CC_PAIR_TAIL), 9);
  EXPECT_EQ(BreakRule(CC_IDEOGRAPH, CC_PAIR_TAIL) & 3, 0);
  EXPECT_EQ(OpenBreakRule(0, CC_PAIR_TAIL, 0), 0);
  EXPECT_EQ(OpenBreakRule(0, CC_LETTER, 0), 1);
  EXPECT_EQ(OpenBreakRule(0, CC_LETTER, 1), 0);
  for (int next : std::initializer_list<int>{CC_IDEOGRAPH, CC_LETTER, CC_DIGIT, CC_OPEN, CC_CLOSE, CC_FULL_STOP | 0x40, CC_SPACE}) {
    EXPECT_EQ(BreakRule(CC_PAIR_TAIL, next), BreakRule(CC_IDEOGRAPH, next)) << next;
    EXPECT_EQ(PairKind(CC_PAIR_TAIL, next), PairKind(CC_IDEOGRAPH, next)) << next;
  }
}

class PairSpacingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Paragraph set-up turns minimum and maximum into deltas.
    for (int k = 0; k < 5; ++k) {
      state.Fmt.SpaceMin[k] = std::min(0, state.Fmt.SpaceMin[k] - state.Fmt.SpaceNominal[k]);
      state.Fmt.SpaceMax[k] = std::max(0, state.Fmt.SpaceMax[k] - state.Fmt.SpaceNominal[k]);
    }
  }
  ElemMETRICS E(int cls, int advance = 100) {
    ElemMETRICS e;
    e.Class = cls;
    e.Advance = advance;
    return e;
  }
  TxtSTATUS state;
};

TEST_F(PairSpacingTest, IdeographBeforeLetter) {
  state.Fmt.PunctMode = 0;
  PairSPACING s;
  PairSpacing(&s, state, 1600, E(14), E(18));
  EXPECT_EQ(s.Nominal, 400);
  EXPECT_EQ(s.Shrink[3], -200);
  EXPECT_EQ(s.Stretch[3], 400);
  EXPECT_EQ(s.LetterSpace[0], 768);
}

TEST_F(PairSpacingTest, WideBracketsUseKindZero) {
  state.Fmt.PunctMode = 0;
  PairSPACING s;
  PairSpacing(&s, state, 16384, E(1 | 0x40), E(1 | 0x40));
  EXPECT_EQ(s.Nominal, 0);
  EXPECT_EQ(s.Shrink[4], -491);
  EXPECT_EQ(s.Stretch[4], 491);
}

TEST_F(PairSpacingTest, ClosingBracketBeforeIdeographInModeFive) {
  PairSPACING s;
  PairSpacing(&s, state, 1600, E(2 | 0x40), E(14 | 0x40));
  EXPECT_EQ(s.Nominal, 800);
  EXPECT_EQ(s.Shrink[2], -800);
}

// A mark set in half a cell (the size halved, rounded down) and the gap
// that compression opens beside it to give it back the other half make a
// whole em at every size, odd ones too, whichever side the gap stands on;
// compression can take the whole gap back; the cursor's nominal is the same,
// and so are the gaps of art text and formulas.
TEST_F(PairSpacingTest, HalfCellMarkAndItsGapMakeAWholeEm) {
  struct PAIR {
    int mode, left, right;
    bool markLeft;  // the half-width mark is the left one of the pair
  };
  const PAIR pairs[] = {
      {5, 2 | 0x40, 14 | 0x40, true},   // 」 before an ideograph
      {5, 14 | 0x40, 1 | 0x40, false},  // 「 after an ideograph
      {5, 2 | 0x40, 13 | 0x40, true},   // 」 before kana
      {7, 2 | 0x40, 14 | 0x40, true},
      {7, 14 | 0x40, 1 | 0x40, false},
      {4, 6 | 0x40, 14 | 0x40, true},   // 。 before an ideograph
      {5, 6 | 0x40, 14 | 0x40, true},
      {8, 6 | 0x40, 14 | 0x40, true},
  };
  for (const PAIR& p : pairs) {
    state.Fmt.PunctMode = static_cast<BYTE>(p.mode);
    for (int size = 12; size <= 64; ++size) {
      SCOPED_TRACE("mode " + std::to_string(p.mode) + " classes " + std::to_string(p.left & 31) + ", " +
                   std::to_string(p.right & 31) + " size " + std::to_string(size));
      const int half = size / 2;
      PairSPACING s;
      PairSpacing(&s, state, size, E(p.left, p.markLeft ? half : size), E(p.right, p.markLeft ? size : half));
      EXPECT_EQ(half + s.Nominal, size);
      EXPECT_EQ(s.Nominal + s.Shrink[2], 0);
      int minimum = 0;
      EXPECT_EQ(PairNominalAndMinimum(&minimum, state, size, p.markLeft ? half : size, p.left, p.right), s.Nominal);
      // Art text measures with its spacing scaled to the em (its third
      // parameter whole), formulas with the fractions.
      ScaledSPACING scaled;
      for (int k : {0, 1, 2}) scaled.Kind[k] = FixMul14(size, state.Fmt.SpaceNominal[k]);
      scaled.Kind[4] = scaled.Size = size;
      EXPECT_EQ(half + PairNominalScaled(scaled, p.left, p.right, p.mode), size) << "art text";
      EXPECT_EQ(half + PairNominalFraction(size, state.Fmt.SpaceNominal, p.left, p.right, p.mode), size) << "formula";
    }
  }
}

// A middle dot, set in half a cell with a quarter of the em opened on each
// side, and its quarters make a whole em at every size (the quarters were
// both rounded down, a pixel or two short at sizes not a multiple of four);
// after a full stop, the stop's other half and the quarter before the dot
// make the stop, the dot and their gaps two ems; the cursor's nominals are
// the same.
TEST_F(PairSpacingTest, MiddleDotAndItsQuartersMakeAWholeEm) {
  constexpr int kIdeograph = 14 | 0x40, kDot = 5 | 0x40, kStop = 6 | 0x40;
  for (const int mode : {4, 5, 6, 7, 8}) {
    state.Fmt.PunctMode = static_cast<BYTE>(mode);
    for (int size = 12; size <= 64; ++size) {
      SCOPED_TRACE("mode " + std::to_string(mode) + " size " + std::to_string(size));
      const int half = size / 2;
      auto gap = [&](int left, int right, int leftAdvance, int rightAdvance) {
        PairSPACING s;
        PairSpacing(&s, state, size, E(left, leftAdvance), E(right, rightAdvance));
        EXPECT_EQ(s.Nominal + s.Shrink[1] + s.Shrink[2], 0) << "compression can take the whole gap back";
        int minimum = 0;
        EXPECT_EQ(PairNominalAndMinimum(&minimum, state, size, leftAdvance, left, right), s.Nominal);
        return s.Nominal;
      };
      EXPECT_EQ(gap(kIdeograph, kDot, size, half) + half + gap(kDot, kIdeograph, half, size), size);
      if (PunctuationAmount(mode, kStop, kDot) == 12) {
        EXPECT_EQ(half + gap(kStop, kDot, half, half) + half + gap(kDot, kIdeograph, half, size), 2 * size);
      }
    }
  }
}

TEST_F(PairSpacingTest, WesternSpaceWidensAndShrinks) {
  state.Fmt.PunctMode = 0;
  PairSPACING s;
  PairSpacing(&s, state, 1600, E(17, 400), E(18));
  EXPECT_EQ(s.Nominal, 0);
  EXPECT_EQ(s.Stretch[0], 200);
  EXPECT_EQ(s.Shrink[0], -100);
  EXPECT_EQ(s.LetterSpace[0], 192);
  PairSPACING none;
  PairSpacing(&none, state, 1600, E(23), E(18));
  EXPECT_EQ(none.Nominal, 0);
  EXPECT_EQ(none.LetterSpace[0] + none.LetterSpace[1], 0);
}

TEST_F(PairSpacingTest, MiddleDotMovesAQuarterToLevelOne) {
  state.Fmt.PunctMode = 4;
  PairSPACING s;
  PairSpacing(&s, state, 1600, E(5 | 0x40), E(14 | 0x40));
  EXPECT_EQ(s.Nominal, 400);
  EXPECT_EQ(s.Shrink[2], 0);
  EXPECT_EQ(s.Shrink[1], -400);
}

TEST_F(PairSpacingTest, DemandedGapOverridesShrink) {
  state.Fmt.PunctMode = 0;
  ElemMETRICS left = E(18), right = E(18);
  left.RightExcess = 300;
  PairSPACING s;
  PairSpacing(&s, state, 1600, left, right);
  EXPECT_EQ(s.Nominal, 300);
  for (int v : s.Shrink) EXPECT_EQ(v, 0);
}

TEST(CharClass, LineEndHangAndNominals) {
  EXPECT_EQ(LineEndHang(100, 6, 0, 5), 50);
  EXPECT_EQ(LineEndHang(100, 6, 0, 3), -50);
  EXPECT_EQ(LineEndHang(100, 6, 'a', 5), 0);
  EXPECT_EQ(LineEndHang(100, 6, 0x4E00, 5), 50);
  EXPECT_EQ(LineEndHang(100, 2, 0, 5), 0);
  EXPECT_EQ(LineEndHang(100, 6, 0, 2), 0);
  const int nominals[5] = {0, 0, 4096, 16384, 4096};
  EXPECT_EQ(PairNominalFraction(1600, nominals, 14, 18, 0), 400);
  EXPECT_EQ(PairNominalFraction(1600, nominals, 2 | 0x40, 14 | 0x40, 5), 800);
  ScaledSPACING scaled;
  scaled.Kind[2] = 400;
  scaled.Kind[4] = 160;
  EXPECT_EQ(PairNominalScaled(scaled, 14, 18, 0), 400);
  EXPECT_EQ(PairNominalScaled(scaled, 2 | 0x40, 14 | 0x40, 5), 80);
  // Stored spacings at the ends of the range add up without overflow.
  for (int& v : scaled.Kind) v = INT_MIN;
  for (int left = 0; left < 0x80; ++left)
    for (int right = 0; right < 0x80; ++right)
      for (int mode = 4; mode < 8; ++mode) ASSERT_LE(PairNominalScaled(scaled, left, right, mode), 0) << left << ' ' << right;
  TxtSTATUS s;
  int minimum = 0;
  EXPECT_EQ(PairNominalAndMinimum(&minimum, s, 1600, 100, 2 | 0x40, 14 | 0x40), 800);
  EXPECT_EQ(minimum, -48);
}

}  // namespace
