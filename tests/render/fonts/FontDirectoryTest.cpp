/*
 * Checks how a wanted font id and a character code lead to a font face. The directory tests
 * register a few entries and then query FindFontForChar, where a callback or a GDI hook may decide
 * what is accepted. The vector font test builds its ids from PANOSE bytes and selects by id and
 * coverage mask. The last two tests check the id arithmetic alone. Registration sets state that
 * the lookups read without an argument, so it has to come first.
 */
#include <gtest/gtest.h>

#include <vector>

#include "render/FontDirectory.h"
#include "render/FontFiles.h"
#include "render/FontID.h"

namespace {

class FontDirectoryTest : public ::testing::Test {
 protected:
  // The lookups take no directory argument, so without these resets one test's entries could be
  // seen by the next.
  void TearDown() override {
    ResetFontDirectory();
    ResetFontFiles();
  }
};

FontENTRY Entry(DWORD id, DWORD first, DWORD last, const char* name = "") {
  FontENTRY e;
  e.fontId = id;
  e.name = name;
  e.firstCode = first;
  e.lastCode = last;
  return e;
}

TEST_F(FontDirectoryTest, FindsExactThenNearest) {
  std::vector<FontENTRY> dir = {Entry(0x40500000, 0x4E00, 0x9FA5, "song"),
                                Entry(0x38700000, 0x4E00, 0x9FA5, "hei"),
                                Entry(0x40500000, 0x10700, 0x10DFF, "sym")};
  RegisterFontDirectory(dir.data(), static_cast<int>(dir.size()));
  EXPECT_EQ(dir[0].fontId, 0x38700000u);  // sorted in place
  EXPECT_STREQ(FindFontForChar(0x38700000, 0x4E2D, nullptr)->name, "hei");
  EXPECT_STREQ(FindFontForChar(0, 0x4E2D, nullptr)->name, "song");  // 0 is the default id
  // As row group 8, 0x3001 becomes 0x10000 + 8 * 256 + 1 = 0x10801, which lies within 0x10700 to
  // 0x10DFF.
  EXPECT_STREQ(FindFontForChar(0x40500000, 0x3001, nullptr)->name, "sym");  // row group 8
  EXPECT_EQ(FindFontForChar(0x40500000, 0xE000, nullptr), nullptr);
  // Codes below U+2000 are covered by every entry.
  EXPECT_STREQ(FindFontForChar(0x38700000, 'A', nullptr)->name, "hei");
  // Nearest: 0x39000000 is nearer to 0x38700000 than to 0x40500000.
  EXPECT_STREQ(FindFontForChar(0x39000000, 0x4E2D, nullptr)->name, "hei");
  EXPECT_STREQ(FindFontForChar(0x40000000, 0x4E2D, nullptr)->name, "song");
}

TEST_F(FontDirectoryTest, RetriesForeignFamiliesInGroupFive) {
  std::vector<FontENTRY> dir = {Entry(0x50000001, 0x4E00, 0x9FA5, "five"),
                                Entry(0x64000001, 0x4E00, 0x9FA5, "six")};
  RegisterFontDirectory(dir.data(), 2);
  // Family group 0x7C000000 has no font: the nearest (0x64...) is of another
  // group, so the search runs again with group 0x50000000.
  EXPECT_STREQ(FindFontForChar(0x7C000001, 0x4E2D, nullptr)->name, "five");
}

TEST_F(FontDirectoryTest, RefusedEntriesArePassedOver) {
  std::vector<FontENTRY> dir = {Entry(0x40500000, 0x4E00, 0x9FA5, "a"), Entry(0x40600000, 0x4E00, 0x9FA5, "b")};
  RegisterFontDirectory(dir.data(), 2);
  // A result of 0 refuses the entry. Entry a matches the id exactly but is turned down, so the
  // search goes on to 0x40600000.
  auto refuseA = [](const FontENTRY* e, DWORD) { return e->name[0] == 'a' ? 0 : 1; };
  EXPECT_STREQ(FindFontForChar(0x40500000, 0x4E2D, refuseA)->name, "b");
  auto refuseAll = [](const FontENTRY*, DWORD) { return 0; };
  EXPECT_EQ(FindFontForChar(0x40500000, 0x4E2D, refuseAll), nullptr);
}

TEST_F(FontDirectoryTest, WindowsEntriesAskTheHook) {
  // kWindowsFontKind in both range fields marks an entry without a code range of its own; the hook
  // decides which codes it covers.
  std::vector<FontENTRY> dir = {Entry(0x40500000, kWindowsFontKind, kWindowsFontKind, "gdi")};
  RegisterFontDirectory(dir.data(), 1);
  EXPECT_EQ(FindFontForChar(0x40500000, 0x4E2D, nullptr), nullptr);  // no hook: not covered
  SetGdiHasCharHook([](const FontENTRY*, DWORD code, DWORD) { return code == 0x4E2D ? 1 : 0; });
  EXPECT_STREQ(FindFontForChar(0x40500000, 0x4E2D, nullptr)->name, "gdi");
  EXPECT_EQ(FindFontForChar(0x40500000, 0x4E2E, nullptr), nullptr);
  EXPECT_NE(NextCJKFont(nullptr), nullptr);
}

TEST_F(FontDirectoryTest, EmptyDirectoryFindsNothing) {
  RegisterFontDirectory(nullptr, 0);
  EXPECT_EQ(FindFontForChar(0, 0x4E00, nullptr), nullptr);
  EXPECT_EQ(NextCJKFont(nullptr), nullptr);
}

VctFontENTRY Vct(DWORD id, DWORD coverage) {
  VctFontENTRY e;
  e.fontId = id;
  e.coverage = coverage;
  return e;
}

TEST_F(FontDirectoryTest, SelectVectorFontByFieldsAndCoverage) {
  BYTE serif[10] = {2, 2, 6, 3, 5, 4, 5, 2, 3, 4};
  BYTE sans[10] = {2, 11, 6, 3, 5, 4, 5, 2, 3, 4};
  BYTE serifBold[10] = {2, 2, 8, 3, 5, 4, 5, 2, 3, 4};
  DWORD idSerif = FontIdFromPanose(serif);
  EXPECT_EQ(idSerif, kDefaultWesternFontId);
  // The last entry has kNoFontId and no coverage. Four entries are registered but only three are
  // counted afterwards.
  std::vector<VctFontENTRY> list = {Vct(FontIdFromPanose(sans), 0x100), Vct(idSerif, 0x100 | 0x200),
                                    Vct(FontIdFromPanose(serifBold), 0x100), Vct(kNoFontId, 0)};
  RegisterVectorFonts(list.data(), 4);
  int n = 0;
  VctFontENTRY* first = RegisteredVectorFonts(&n);
  ASSERT_EQ(n, 3);
  // last points at the final entry, not one past it, so the range needs at least one entry; the
  // ASSERT ensures that.
  VctFontENTRY* last = first + n - 1;
  EXPECT_EQ(SelectVectorFont(idSerif, 0x100, first, last)->fontId, idSerif);
  EXPECT_EQ(SelectVectorFont(0, 0x200, first, last)->fontId, idSerif);
  // A semibold serif (weight 7) lands on a serif face, not the sans one.
  serifBold[2] = 7;
  DWORD semi = FontIdFromPanose(serifBold);
  DWORD got = SelectVectorFont(semi, 0x100, first, last)->fontId;
  EXPECT_EQ(got >> 28, semi >> 28);
  // Only the regular serif covers 0x200.
  EXPECT_EQ(SelectVectorFont(semi, 0x200, first, last)->fontId, idSerif);
  EXPECT_EQ(SelectVectorFont(semi, 0x400, first, last), nullptr);
  // A mask that no entry covers gives null, but kNoFontId gives an entry that carries that same
  // id.
  EXPECT_EQ(SelectVectorFont(kNoFontId, 0x100, first, last)->fontId, kNoFontId);
  // No entry was registered with bit 0 set, so a set bit here would be left over from the calls
  // above.
  for (int i = 0; i < n; ++i) EXPECT_EQ(first[i].coverage & 1, 0u);
}

TEST(FontID, PanoseFieldsAndDefaults) {
  BYTE p[10] = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // every field out of range
  DWORD id = FontIdFromPanose(p);
  EXPECT_EQ(id & 0xF0000000u, 0xE0000000u);
  EXPECT_EQ(FontIdField(id, 1), 9);
  EXPECT_EQ(FontIdField(id, 2), 4);
  EXPECT_EQ(FontIdField(id, 3), 4);
  EXPECT_EQ(FontIdField(id, 4), 3);
  EXPECT_EQ(FontIdField(id, 5), 5);
  EXPECT_EQ(FontIdField(id, 6), 7);
  EXPECT_EQ(FontIdField(id, 7), 6);
  EXPECT_EQ(FontIdField(id, 8), 5);
  EXPECT_EQ(FontIdField(id, 9), 0);
  BYTE script[10] = {3, 9, 3, 4, 5, 6, 0, 0, 0, 0};
  // Fields are stored two below their number: serif 17 gives 15, weight 3 gives 1 and proportion 2
  // gives 0.
  DWORD s = FontIdFromPanose(script);
  EXPECT_EQ(s >> 28, 15u);                 // serif 17
  EXPECT_EQ(FontIdField(s, 1), 1);  // weight 3 * 3 - 7 + (9 - 2) / 7 = 3
  EXPECT_EQ(FontIdField(s, 2), 0);  // proportion (9 - 2) % 7 + 2 = 2
}

TEST(FontID, CloserIdPrefersTheFamilyThenTheFields) {
  EXPECT_TRUE(IsCloserFontId(0x40500000, 0x80500000, 0x40100000));
  // The wanted id comes last. The third hex digit is 4 away for a (9 against 5) and 1 away for b
  // (4 against 5).
  EXPECT_FALSE(IsCloserFontId(0x40900000, 0x40400000, 0x40500000));
  EXPECT_TRUE(IsCloserFontId(0x40400000, 0x40600000, 0x40500000));  // equal: a wins
}

}  // namespace
