/*
 * Checks how code units change paragraph and run formats, and how format records are stored and
 * loaded. The first tests run codes through ApplyFormatCodes or TxtSTATUS::ApplyCodes and then
 * read the resulting fields, with an optional base block that supplies inherited values. The
 * record tests replace raw file access with callbacks over a byte vector, so Load and Store run
 * without a file and get an invalid handle. Bytes and read position live in the fixture and carry
 * over between calls, so a test that swaps the bytes after a Load has to reset the position.
 */
#include "text/formats/TextFormats.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "title/TitleArchive.h"

namespace {

using Units = std::vector<WCHAR>;

// With a null base, markers that mean inherit are stored in the block as they stand.
void Apply(ParaBLOCK& f, const Units& codes, const ParaBLOCK* base = nullptr) {
  ApplyFormatCodes(f, base, nullptr, codes.data(), codes.data() + codes.size());
}

TEST(TextFormats, ParagraphPropertyCodes) {
  struct Case {
    Units codes;
    DWORD options;
  };
  // Each code is followed by one value unit, and a value other than 0 sets the code's bits: 5
  // under 0x401 adds 0x100, and 9 under 0x402 adds 0x200. Code 0x400 switches the low four bits
  // together.
  const Case cases[] = {
      {{0x401, 5}, 0x500}, {{0x401, 0}, 0x400}, {{0x400, 1}, 0x40F},
      {{0x400, 0}, 0x400}, {{0x403, 0}, 0x000}, {{0x402, 9}, 0x600},
  };
  for (const Case& c : cases) {
    ParaBLOCK f;
    // Starting from 0x400 shows that a code leaves the bits of the others alone.
    f.Options = 0x400;
    Apply(f, c.codes);
    EXPECT_EQ(f.Options, c.options) << std::hex << int(c.codes[0]) << " " << int(c.codes[1]);
  }
  ParaBLOCK f;
  Apply(f, {0x404, 0x301, 0x40B, 7, 0x408, 0x2026, 0x40A, 0x2022, 0x40D, 0, 0x406, 3});
  EXPECT_EQ(f.Align, 1);
  EXPECT_EQ(f.PunctMode, 7);
  EXPECT_EQ(f.Leader, 0x2026);
  EXPECT_EQ(f.Bullet, 0x2022);
  EXPECT_EQ(f.CharFlags & 1, 0);
  EXPECT_EQ(f.Language, 3);
  // 32-bit values by P index, low unit first; P21 also sets break mode 6.
  Apply(f, {0x800, 0x1234, 0x0000, 0x815, 500, 0, 0x81C, 24, 0, 0x821, 0xFFFF, 0xFFFF, 0x81D, 7, 0});
  EXPECT_EQ(f.FirstIndent, 0x1234);
  EXPECT_EQ(f.BreakMinSpace, 500);
  EXPECT_EQ(f.BreakMode, 6);
  EXPECT_EQ(f.BaseSize, 24);
  EXPECT_EQ(f.SpaceMax[4], -1);
  EXPECT_EQ(f.RubyWesternFontId, 7);
}

TEST(TextFormats, TabStopElement) {
  ParaBLOCK f;
  // The second unit counts the units that follow, 12 here. A tab takes 6 of them, two each for its
  // three values, so 12 / 6 = 2 tabs.
  Apply(f, {3, 12, 2, 0, 100, 0, 0, 0, 0, 0, 250, 0, 0, 0});
  ASSERT_EQ(f.TabCount, 2);
  EXPECT_EQ(f.Tabs[0].Kind, 2);
  EXPECT_EQ(f.Tabs[0].Position, 100);
  EXPECT_EQ(f.Tabs[1].Position, 250);
  // A count that claims more than the codes hold takes what is there.
  ParaBLOCK g;
  // A count of 60 claims ten tabs, but 6 units are there, enough for one.
  Apply(g, {3, 60, 1, 0, 7, 0, 0, 0});
  EXPECT_EQ(g.TabCount, 1);
}

// The marker that means inherit differs by kind. For the width scale it is 0, so a scale of 0
// cannot be set by a switch when a base is given.
TEST(TextFormats, SwitchesMergeWithABase) {
  ParaBLOCK base;
  base.FontId = 0x40700000;
  base.Direction = 2;
  base.CharBytes[1] = 4;
  base.WidthScale = 0x3000;
  TxtSTATUS s;
  s.ResetUnset();
  const Units codes = {8, 1, 0xFFFF, 0xFFFF, 8,  // font id -1
                       6, 17 + 256 * 15, 6,      // direction 15 inherits
                       6, 20 + 256 * 0xC9, 6,    // byte 20 inherits
                       8, 25, 0, 0, 8,           // width scale 0 inherits
                       8, 3, 77, 0, 8};          // value 3 is set
  Apply(s.Fmt, codes, &base);
  EXPECT_EQ(s.Fmt.FontId, 0x40700000u);
  EXPECT_EQ(s.Fmt.Direction, 2);
  EXPECT_EQ(s.Fmt.CharBytes[1], 4);
  EXPECT_EQ(s.Fmt.WidthScale, 0x3000);
  EXPECT_EQ(s.Fmt.Slant, 77);
  // Without a base the markers stay.
  ParaBLOCK alone;
  Apply(alone, codes);
  EXPECT_EQ(alone.FontId, 0xFFFFFFFFu);
  EXPECT_EQ(alone.Direction, 15);
}

TEST(TextFormats, EffectAndColourSwitches) {
  ParaBLOCK f;
  const ColorSPEC red = StandardColor(3);
  f.Effects[0].Colors[0] = red;
  // Predefined record 4 on record 0 with the flag: slot 0 keeps its colour.
  const Units effect = {6, 7 + 256 * (4 + 128), 6};
  Apply(f, effect);
  EXPECT_EQ(f.Effects[0].Kind, 0x146u);
  EXPECT_TRUE(ColorSpecEqual(f.Effects[0].Colors[0], red));
  EXPECT_TRUE(ColorSpecEqual(f.Effects[0].Colors[1], StandardColor(9)));
  EXPECT_EQ(f.Effects[0].Params[1], 819);
  EXPECT_EQ(f.CharFlags & 2, 2);
  // A colour of slot 5 first fills record 1 from record 0 (its kind is 0).
  const Units slot5 = {7, 8 + 2048 * 5 + 0x400, 4, 7};
  Apply(f, slot5);
  EXPECT_EQ(f.Effects[1].Kind, 0x146u);
  EXPECT_TRUE(ColorSpecEqual(f.Effects[1].Colors[1], StandardColor(4)));
  // No colour with a base takes the base's slot.
  ParaBLOCK base;
  base.Effects[0].Colors[2] = StandardColor(6);
  // 250 is 0xF8 plus slot 2, the short form for no colour.
  const Units none = {6, 8 + 256 * 250, 6};
  Apply(f, none, &base);
  EXPECT_TRUE(ColorSpecEqual(f.Effects[0].Colors[2], StandardColor(6)));
}

TEST(TextFormats, RunSwitches) {
  TxtSTATUS s;
  s.InitRunWords();
  // The 9 element holds the second scale and then the size scale, low unit first. The byte 0xF0 is
  // signed, 240 - 256 = -16. Switch 133 sets the bit of its mark number and 134 clears it, so mark
  // 3 is gone at the end and bit 31, set through 0xF885 with the value 5, remains.
  const Units codes = {9, 131, 0x4000, 0, 0x80, 9, 6, 132 + 256 * 0xF0, 6, 8, 0xF885, 5, 0, 8, 6, 133 + 256 * 3, 6,
                       'a', 6, 134 + 256 * 3, 6};
  s.ApplyCodes(nullptr, codes.data(), codes.data() + codes.size());
  EXPECT_EQ(s.SizeScale, 0x800000);
  EXPECT_EQ(s.SecondScale, 0x4000);
  EXPECT_EQ(s.Tracking, -16);
  EXPECT_EQ(s.MarkBits, 0x80000000u);
  EXPECT_EQ(s.Mark31, 5);
  const Units off = {6, kHotTextEndKind, 6};
  EXPECT_TRUE(IsHotTextEnd(off.data()));
  s.ApplyCodes(nullptr, off.data(), off.data() + 3);
  EXPECT_EQ(s.MarkBits, 0u);
  EXPECT_EQ(s.Mark31, -1);
}

// New ids start at 10 even in an empty list, and the first gap is used: with 10 and 12 taken the
// answer is 11, not 13. The id is set before Append here, while AddNew picks a free one itself.
// The name search ignores case.
TEST(TextFormats, NewIdSkipsTaken) {
  ParaFormatLIST list;
  EXPECT_EQ(list.NewId(), 10u);
  for (DWORD id : {0u, 1u, 10u, 12u}) {
    auto* f = static_cast<ParaFORMAT*>(list.CreateNode());
    f->m_nId = id;
    list.Append(f);
  }
  EXPECT_EQ(list.NewId(), 11u);
  NameIdNODE* added = list.AddNew();
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->m_nId, 11u);
  EXPECT_EQ(list.FindById(12), list.GetAt(3));
  const WCHAR name[] = {'B', 'o', 'd', 'y', 0}, lower[] = {'b', 'O', 'D', 'Y', 0};
  static_cast<NameIdNODE*>(list.GetAt(2))->SetName(name);
  EXPECT_EQ(list.FindByName(lower), list.GetAt(2));
}

// Raw file transfers through memory.
struct RAWFILE {
  std::vector<BYTE> bytes;
  std::size_t pos = 0;
  // Near the end this returns fewer bytes than asked for, as a file does. The test of damaged
  // records depends on that to get its short read error.
  static int Read(void* user, void* buffer, int count) {
    auto* f = static_cast<RAWFILE*>(user);
    const int n = static_cast<int>(std::min<std::size_t>(count, f->bytes.size() - f->pos));
    std::memcpy(buffer, f->bytes.data() + f->pos, n);
    f->pos += n;
    return n;
  }
  // Appends without moving the read position, so a Load right after a Store begins at the first
  // stored byte.
  static int Write(void* user, void* buffer, int count) {
    auto* f = static_cast<RAWFILE*>(user);
    f->bytes.insert(f->bytes.end(), static_cast<BYTE*>(buffer), static_cast<BYTE*>(buffer) + count);
    return count;
  }
};

// The callbacks keep a pointer to the file member, so TearDown has to remove them before the
// fixture is destroyed.
class FormatRecords : public ::testing::Test {
 protected:
  void SetUp() override { SetRawIoCallbacks(&file, RAWFILE::Read, RAWFILE::Write); }
  void TearDown() override { SetRawIoCallbacks(nullptr, nullptr, nullptr); }
  RAWFILE file;
};

TEST_F(FormatRecords, ParaFormatRoundTripNullsPointerSlots) {
  ParaFORMAT f;
  f.m_nId = 7;
  const WCHAR name[] = {'H', 'e', 'a', 'd', 0};
  f.SetName(name);
  f.m_Block.LeftIndent = 1234;
  f.m_Block.SpaceMax[4] = 9999;
  f.m_Block.TabCount = 2;
  f.m_Block.Tabs[1] = TabSTOP{2, 300, 5};
  f.m_Block.Effects[1].Params[2] = -5;
  f.m_Block.RubyWesternFontId = 0x1111;
  f.Store(INVALID_HANDLE_VALUE);
  // The record is the id, 64 bytes of name, the block size, the block of 372 bytes and then two
  // tabs of 12 bytes each. The block thus starts at 4 + 64 + 4 = 72.
  ASSERT_EQ(file.bytes.size(), 4u + 64 + 4 + 372 + 24);
  const BYTE* block = file.bytes.data() + 72;
  for (int slot : {128, 364}) {
    DWORD word;
    std::memcpy(&word, block + slot, 4);
    EXPECT_EQ(word, 0u) << slot;
  }
  DWORD leftIndent;
  std::memcpy(&leftIndent, block + 4, 4);
  EXPECT_EQ(leftIndent, 1234u);
  ParaFORMAT g;
  g.Load(INVALID_HANDLE_VALUE);
  EXPECT_EQ(g.m_nId, 7u);
  EXPECT_EQ(g.m_Name[3], 'd');
  EXPECT_EQ(g.m_Block.LeftIndent, 1234);
  EXPECT_EQ(g.m_Block.SpaceMax[4], 9999);
  EXPECT_EQ(g.m_Block.TabCount, 2);
  EXPECT_EQ(g.m_Block.Tabs[1].Position, 300);
  EXPECT_EQ(g.m_Block.Effects[1].Params[2], -5);
  EXPECT_EQ(g.m_Block.RubyWesternFontId, 0x1111);
  EXPECT_EQ(file.pos, file.bytes.size());
}

// Builds a record by hand, with a zero id, an empty name and the block size at offset 68. The size
// is given apart from the block, so a test can choose one that Store does not write.
std::vector<BYTE> BlockRecord(DWORD size, const std::vector<BYTE>& block) {
  std::vector<BYTE> out(72, 0);
  std::memcpy(out.data() + 68, &size, 4);
  out.insert(out.end(), block.begin(), block.end());
  return out;
}

// The old block is 372 - 360 = 12 bytes shorter: the three spacing arrays lack their kind 4 entry
// of 4 bytes each. Copying it straight into the present layout would shift the fields behind them,
// which the line gap checks.
TEST_F(FormatRecords, OldBlockLeavesKindFourSpacingsZero) {
  std::vector<BYTE> old(360, 0);
  const int values[] = {11, 22, 33, 44, 55, 66, 77, 88, 99};  // P0-P4 then kinds 0-3 nominal
  std::memcpy(old.data(), values, sizeof values);
  const int lineGap = 4321;  // at 84 in the new layout, 84 - 12 in the old one
  std::memcpy(old.data() + 72, &lineGap, 4);
  file.bytes = BlockRecord(360, old);
  ParaFORMAT f;
  f.Load(INVALID_HANDLE_VALUE);
  EXPECT_EQ(f.m_Block.SpaceNominal[3], 99);
  EXPECT_EQ(f.m_Block.SpaceNominal[4], 0);
  EXPECT_EQ(f.m_Block.SpaceMin[4], 0);
  EXPECT_EQ(f.m_Block.SpaceMax[4], 0);
  EXPECT_EQ(f.m_Block.LineGap, lineGap);
}

TEST_F(FormatRecords, LargerBlockIsReadToItsEnd) {
  ParaFORMAT f;
  f.m_Block.BaseSize = 40;
  f.Store(INVALID_HANDLE_VALUE);
  std::vector<BYTE> bytes = file.bytes;
  DWORD size = 400;
  std::memcpy(bytes.data() + 68, &size, 4);
  // The block claims 400 bytes, 28 more than the 372 known ones. Load has to pass over the
  // surplus, or whatever is read next would start inside it; the marker behind the record shows
  // where reading stopped.
  bytes.insert(bytes.begin() + 72 + 372, 28, 0xAB);
  const DWORD marker = 0xFEEDFACE;
  bytes.insert(bytes.end(), reinterpret_cast<const BYTE*>(&marker), reinterpret_cast<const BYTE*>(&marker) + 4);
  file.bytes = bytes;
  file.pos = 0;
  ParaFORMAT g;
  g.Load(INVALID_HANDLE_VALUE);
  EXPECT_EQ(g.m_Block.BaseSize, 40);
  DWORD after = 0;
  RAWFILE::Read(&file, &after, 4);
  EXPECT_EQ(after, marker);
}

// The first record claims 0x7FFFFFFF block bytes with 4 left in the data, and the second ends
// after 20 bytes. The error is thrown as a plain int, so a handler for another type would not
// catch it.
TEST_F(FormatRecords, DamagedRecordsRaiseTheShortReadError) {
  std::vector<BYTE> huge(76, 0);
  const DWORD size = 0x7FFFFFFF;
  std::memcpy(huge.data() + 68, &size, 4);
  file.bytes = huge;
  ParaFORMAT f;
  EXPECT_THROW(f.Load(INVALID_HANDLE_VALUE), int);
  file.bytes.assign(20, 0);
  file.pos = 0;
  TextFORMAT t;
  EXPECT_THROW(t.Load(INVALID_HANDLE_VALUE), int);
}

TEST_F(FormatRecords, TextFormatRoundTrip) {
  TextFORMAT t;
  t.m_nId = 3;
  const WCHAR codes[] = {7, 0x408, 2, 7};
  ASSERT_TRUE(t.SetCodes(codes, 4));
  t.Store(INVALID_HANDLE_VALUE);
  TextFORMAT u;
  u.Load(INVALID_HANDLE_VALUE);
  EXPECT_EQ(u.m_nId, 3u);
  ASSERT_EQ(u.m_nCount, 4u);
  EXPECT_EQ(Units(u.m_pCodes, u.m_pCodes + 4), Units(codes, codes + 4));
  // The copy needs its own code array: it is deleted here while u still holds its own.
  auto* copy = static_cast<TextFORMAT*>(u.Duplicate());
  EXPECT_EQ(copy->m_nCount, 4u);
  EXPECT_NE(copy->m_pCodes, u.m_pCodes);
  delete copy;
}

}  // namespace
