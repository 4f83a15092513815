/*
 * Checks the helpers that walk, scan, build and decode the 16-bit units of a paragraph, where a
 * low first unit opens an element of several units. The first tests feed hand-written unit vectors
 * to the forward and backward steppers and compare pointer offsets. The later ones let
 * MakeFormatCode write a switch into a buffer and ReadFormatSwitch read it back, so writer and
 * reader have to agree on the layout. The steppers work on raw pointers into the vectors, which
 * therefore keep their size while a test compares.
 */
#include "text/formats/ParaText.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Units = std::vector<WCHAR>;

// Every row has one unit beyond its element, so a step that overshoots or simply runs to the end
// gives a different length. Elements opened by 11 carry their own count, repeated before the
// closer: {11, 2, 8, 3, 2, 11} is 2 counted units plus 4 for openers and counts, 6 in all.
TEST(ParaText, NextElementLengthsByFirstUnit) {
  struct Case {
    Units text;
    long length;
  };
  const Case cases[] = {
      {{'a', 'b'}, 1},
      {{4, 'a', 2, 5, 'x'}, 4},
      {{6, 0x0101, 6, 'x'}, 3},
      {{7, 0x408, 2, 7, 'x'}, 4},
      {{8, 1, 0, 0, 8, 'x'}, 5},
      {{9, 131, 0, 0, 0x80, 9, 'x'}, 6},
      {{10, 11, 1, 0, 2, 0, 10, 'x'}, 7},
      {{11, 2, 8, 3, 2, 11, 'x'}, 6},
      {{12, 1, 2, 12, 'x'}, 4},
      {{13, 1, 2, 3, 13, 'x'}, 5},
      {{14, 1, 9, 1, 14, 'x'}, 5},
      {{15, 256, 'r', 21, 'x'}, 4},
      {{16, 1, 16, 'x'}, 3},
      {{17, 1, 2, 17, 'x'}, 4},
      {{18, 0, 0, 18, 'x'}, 4},
      {{19, 256, 22, 0xF8F1, 't', 21, 'x'}, 6},
      {{20, 7200, 22, 'f', 21, 'x'}, 5},
      {{21, 'x'}, 1},
      {{24, 'x'}, 1},
  };
  for (const Case& c : cases) {
    // The steppers take a mutable pointer and can write into the text, as the next test shows, so
    // the constant row is copied first.
    Units t = c.text;
    EXPECT_EQ(NextTextElement(t.data()) - t.data(), c.length) << "first unit " << int(c.text[0]);
    EXPECT_EQ(ElementLength(t.data(), t.data() + t.size()), c.length) << "first unit " << int(c.text[0]);
    // Stepping back from the element's end finds its start again.
    if (c.text[0] != 21 && c.text[0] != 24 && c.text[0] >= 4) {
      // Unit 21 closes the groups opened by 15, 19 and 20, so a step back over it looks for an
      // opener. A lone 21 has none and is left out here.
      EXPECT_EQ(PrevTextElement(t.data() + c.length, t.data()), t.data()) << "first unit " << int(c.text[0]);
    }
  }
  EXPECT_EQ(NextTextElement(nullptr), nullptr);
}

// Units 1, 2, 3 and 5 outside a group are overwritten with 0 as the step passes them, so even a
// plain walk can change the text. The 2 inside the 4 to 5 group survives because the group is
// crossed as one element.
TEST(ParaText, SteppingOverEmptyElementsWritesZero) {
  Units group = {4, 'a', 2, 5};
  EXPECT_EQ(NextTextElement(group.data()), group.data() + 4);
  EXPECT_EQ(group[2], 2);  // inside a group nothing is touched
  for (WCHAR u : {1, 2, 3, 5}) {
    Units lone = {u, 'b'};
    EXPECT_EQ(NextTextElement(lone.data()), lone.data() + 1);
    EXPECT_EQ(lone[0], 0);
  }
}

// By its count the 11 row would be 200 + 4 = 204 units long while only 3 exist. The bounded forms
// have to return the end itself, since a loop that tests for it would run past a larger pointer.
TEST(ParaText, BoundedSteppingNeverPassesTheEnd) {
  // A group and a 15-group without their closers, a count that claims more
  // units than there are.
  const Units cases[] = {{4, 'a', 'b'}, {15, 1, 'a'}, {11, 200, 8}, {10, 1, 2}};
  for (Units t : cases) {
    WCHAR* end = t.data() + t.size();
    EXPECT_EQ(NextTextElement(t.data(), end), end);
    EXPECT_EQ(NextElementConst(t.data(), end), end);
  }
}

TEST(ParaText, PrevElementCases) {
  Units a = {'x', 4, 'a', 'b', 5};
  EXPECT_EQ(PrevTextElement(a.data() + 5, a.data()), a.data() + 1);
  Units f = {'x', 20, 7200, 32, 22, 'f', 21};
  EXPECT_EQ(PrevTextElement(f.data() + 7, f.data()), f.data() + 1);
  Units c = {'x', 11, 2, 8, 3, 2, 11};
  // The unit before the closer holds the count 2, so the step goes back 2 + 4 = 6 units, from 7 to
  // 1.
  EXPECT_EQ(PrevTextElement(c.data() + 7, c.data()), c.data() + 1);
  // No opener before a closing unit: the step stays inside the text.
  Units orphan = {'a', 'b', 5};
  WCHAR* back = PrevTextElement(orphan.data() + 3, orphan.data());
  // Just the bounds are asserted: the step has to move back by at least one unit and not pass the
  // start, which is what a backward loop needs to finish.
  EXPECT_GE(back, orphan.data());
  EXPECT_LT(back, orphan.data() + 3);
  Units orphan21 = {'a', 'b', 21};
  back = PrevTextElement(orphan21.data() + 3, orphan21.data());
  EXPECT_GE(back, orphan21.data());
  EXPECT_LT(back, orphan21.data() + 3);
  // A count larger than the text behind it steps one unit.
  Units bad = {'a', 99, 11};
  EXPECT_EQ(PrevTextElement(bad.data() + 3, bad.data()), bad.data() + 2);
}

TEST(ParaText, Skippers) {
  // Offsets: a format switch at 0 to 2, a 12 element at 3 to 6, a 15 group at 7 to 10, the letter
  // at 11 and a second switch at 12 to 14.
  Units t = {6, 0x0101, 6, 12, 1, 2, 12, 15, 300, 'r', 21, 'a', 6, 0x0111, 6};
  WCHAR* begin = t.data();
  WCHAR* end = t.data() + t.size();
  EXPECT_EQ(SkipFormatCodes(begin, end), begin + 3);
  EXPECT_EQ(SkipFormatAndParaCodes(begin, end), begin + 11);
  EXPECT_EQ(SkipParaCodes(begin + 3, end), begin + 11);
  EXPECT_EQ(SkipFormatAndParaCodesBack(begin + 11, begin), begin);
  EXPECT_EQ(SkipParaCodesBack(begin + 11, begin), begin + 3);
  EXPECT_EQ(SkipFormatCodesBack(end, begin), begin + 12);
  // Limits hold.
  EXPECT_EQ(SkipFormatCodes(begin, begin + 2), begin + 2);
  // The opener at 0 lies before the limit at 1, so the switch does not count as whole and the
  // position stays where it was.
  EXPECT_EQ(SkipFormatCodesBack(begin + 3, begin + 1), begin + 3);
}

int NeverFound(WCHAR*, WCHAR*, int, int, WCHAR*, void*) { return 0; }
// A callback result other than 0 ends the scan: it is stored through the found pointer, and the
// scan returns the element's start. Here that is 7 at offset 5, after the 6 switch gave 0.
int FindSwitch(WCHAR* p, WCHAR*, int, int, WCHAR*, void*) { return *p == 8 ? 7 : 0; }

TEST(ParaText, ScanRunsToTheEndOrTheFirstHit) {
  Units t = {'a', 6, 0x0101, 6, 'b', 8, 1, 0, 0, 8, 'c'};
  // One byte for each possible 16-bit unit, so a unit can index the table directly.
  std::vector<BYTE> table(65536, 0);
  table[6] = table[8] = 1;
  int found = 0;
  EXPECT_EQ(ScanTextElements(t.data(), t.data() + t.size(), &found, table.data(), NeverFound, 0, 0, nullptr),
            nullptr);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(ScanTextElements(t.data(), t.data() + t.size(), &found, table.data(), FindSwitch, 0, 0, nullptr),
            t.data() + 5);
  EXPECT_EQ(found, 7);
}

// The result is the number of units written, and 0 means that no code was made. The length follows
// the value's range: 255 fits the byte of the 3-unit form, 256 needs a unit of its own and 65536
// needs two. Kind 132 is signed, but -128 already leaves the byte form, and 0x8000 exceeds a
// signed 16-bit unit.
TEST(ParaText, MakeFormatCodeLengths) {
  struct Case {
    DWORD kind;
    int value;
    std::intptr_t extra;
    int units;
  };
  const Case cases[] = {
      {129, 255, 0, 3},   {129, 256, 0, 4},    {129, 65536, 0, 5}, {132, -128, 0, 4}, {132, -127, 0, 3},
      {132, 127, 0, 3},   {132, 0x8000, 0, 5}, {26, 5, 0, 0},      {128, 5, 0, 0},    {0, 5, 0, 0},
      {3, 77, 0, 5},      {11, 1, 2, 7},       {131, 0x4000, 0x800000, 6},            {130, 0, 0, 3},
      {20, 7, 0, 3},      {1, 0x40300000, 0, 3}, {1, 0x12345678, 0, 5},               {4, 0x05FF0D2A, 0, 3},
  };
  for (const Case& c : cases) {
    WCHAR d[16];
    EXPECT_EQ(MakeFormatCode(d, c.kind, c.value, c.extra), c.units) << "kind " << c.kind << " value " << c.value;
  }
}

TEST(ParaText, MakeFormatCodeUnits) {
  WCHAR d[16];
  ColorSPEC none;
  // Flags of 0xFFFF mean no colour; the code then has no colour units, and its high byte is 0xF8
  // plus slot 2.
  none.Flags = 0xFFFF;
  ASSERT_EQ(MakeFormatCode(d, 8, 2, reinterpret_cast<std::intptr_t>(&none)), 3);
  EXPECT_EQ(Units(d, d + 3), (Units{6, 0xFA08, 6}));
  ASSERT_EQ(MakeFormatCode(d, 8, 0, reinterpret_cast<std::intptr_t>(&StandardColor(2))), 4);
  EXPECT_EQ(Units(d, d + 4), (Units{7, 0x408, 2, 7}));
  ASSERT_EQ(MakeFormatCode(d, 1, 0x40300000, 0), 3);
  EXPECT_EQ(d[1], 1 + 256 * 6);
  ASSERT_EQ(MakeFormatCode(d, kHotTextKind, 0, 42), 5);
  EXPECT_EQ(Units(d, d + 5), (Units{8, 0xF885, 42, 0, 8}));
  EXPECT_TRUE(IsHotTextMark(d));
  // Effect kind of predefined record 3, record 1, flag set: byte 3 + 16 + 128.
  ASSERT_EQ(MakeFormatCode(d, 7, 0x2102, 0x10001), 3);
  EXPECT_EQ(d[1], 7 + 256 * (3 + 16 + 128));
  // This kind takes the long form: the record number is added as 1 * 2048, the flag has its own
  // unit, and the kind follows in two units, low one first.
  ASSERT_EQ(MakeFormatCode(d, 7, 0x1234, 0x10001), 6);
  EXPECT_EQ(Units(d, d + 6), (Units{9, 7 + 2048, 1, 0x1234, 0, 9}));
}

TEST(ParaText, ColourSwitchesRoundTrip) {
  const ColorSPEC cases[] = {
      StandardColor(5),                            // standard colour
      {0x0000, 0x4000, 0x4000, 0x4000, 0, 0, 0, 0},  // RGB grey
      {0x0100, 0, 0, 0, 0, 0, 0, 0x1234},            // CMYK black only
      {0x0200, 0x5000, 0x5000, 0x5000, 0, 0, 0, 0x77},  // both, grey
      {0x0300, 1, 2, 3, 4, 5, 6, 7},                 // named
      {0x0000, 1, 2, 3, 0, 0, 0, 0},                 // RGB
      {0x0100, 0, 0, 0, 9, 8, 7, 6},                 // CMYK
      {0x0220, 1, 2, 3, 4, 5, 6, 7},                 // both with knockout
  };
  for (int slot : {0, 3, 6}) {
    for (const ColorSPEC& c : cases) {
      WCHAR d[16];
      const int n = MakeFormatCode(d, 8, slot, reinterpret_cast<std::intptr_t>(&c));
      ASSERT_GT(n, 0);
      FormatVALUE v;
      // Cleared before each read, so the top bit found afterwards comes from this switch and not
      // from an earlier round.
      g_ColorChangeWord = 0;
      ASSERT_EQ(ReadFormatSwitch(&v, d, d + n), d + n);
      EXPECT_TRUE(v.HasColor);
      EXPECT_EQ(v.Kind, 8);
      EXPECT_EQ(v.Slot, slot);
      EXPECT_TRUE(ColorSpecEqual(v.Color, c)) << "flags " << c.Flags << " slot " << slot;
      EXPECT_EQ(g_ColorChangeWord, 0x80000000u);
    }
  }
}

TEST(ParaText, ReadersDecodeValueForms) {
  FormatVALUE v;
  const Units font = {6, 1 + 256 * 6, 6};
  ReadFormatSwitch(&v, font.data(), font.data() + 3);
  EXPECT_EQ(v.Value, 0x40300000u);
  const Units beyond = {6, 1 + 256 * 200, 6};
  ReadFormatSwitch(&v, beyond.data(), beyond.data() + 3);
  EXPECT_EQ(v.Value, 0xFFFFFFFFu);
  // For kind 16 just the upper four bits of the byte reach Value: 0xA5 gives 0xA0.
  const Units variant = {6, 16 + 256 * 0xA5, 6};
  ReadFormatSwitch(&v, variant.data(), variant.data() + 3);
  EXPECT_EQ(v.Value, 0xA0u);
  // The byte is sign-extended: 0xFE is 254 - 256 = -2.
  const Units tracking = {6, 132 + 256 * 0xFE, 6};
  ReadFormatSwitch(&v, tracking.data(), tracking.data() + 3);
  EXPECT_EQ(static_cast<int>(v.Value), -2);
  // 0xF885 holds kind 0x85 = 133 in its low byte and 31 in its top five bits. The next two units
  // join, low one first, to 0x11234.
  const Units mark = {8, 0xF885, 0x1234, 0x0001, 8};
  ReadFormatSwitch(&v, mark.data(), mark.data() + 5);
  EXPECT_EQ(v.Kind, 133);
  EXPECT_EQ(v.Value, 31u);
  EXPECT_EQ(v.Value2, 0x11234u);
  // Cut short: no switch.
  EXPECT_EQ(ReadFormatSwitch(&v, mark.data(), mark.data() + 4), nullptr);
  // The count 9 makes 13 units, and the limit of 12 cuts off just the closer, which is enough for
  // a null result.
  const Units colour = {11, 9, 8, 0x300, 1, 2, 3, 4, 5, 6, 7, 9, 11};
  EXPECT_EQ(ReadFormatSwitch(&v, colour.data(), colour.data() + 12), nullptr);
}

// The codes begin with the short switch for the predefined kind, and the fields changed after
// PredefinedEffect show up as switches of their own. Four colour slots per record make slot 1 of
// record 1 number 1 * 4 + 1 = 5.
TEST(ParaText, EffectRecordCodesRebuildTheRecord) {
  TextEFFECT e = PredefinedEffect(7);
  e.Colors[1] = StandardColor(3);
  e.Params[3] = 99;
  WCHAR d[64];
  const int n = MakeEffectRecordCodes(d, e, 1, 1);
  ASSERT_GT(n, 3);
  EXPECT_EQ(d[0], 6);  // the predefined kind in the byte form
  // The colour of slot 1 of record 1 is slot 5.
  bool colour = false, param = false;
  for (const WCHAR* p = d; p < d + n; p = NextElementConst(p, d + n)) {
    FormatVALUE v;
    ReadFormatSwitch(&v, p, d + n);
    if (v.Kind == 8 && v.Slot == 5) colour = ColorSpecEqual(v.Color, StandardColor(3));
    if (v.Kind == 14) param = v.Value == 99;
  }
  EXPECT_TRUE(colour);
  EXPECT_TRUE(param);
  EXPECT_EQ(GetEffectColorSlots(0x00000001) & 15, 1u);
  EXPECT_EQ(GetEffectColorSlots(0x00002102) & 15, 3u);
}

}  // namespace
