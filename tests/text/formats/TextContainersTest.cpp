/*
 * Exercises the tree that holds frame text: a StringINFO with a list of sections, each with its
 * columns and a list of paragraphs, and each paragraph with one buffer of prefix units followed by
 * text. The tests edit paragraphs, compute column edges, and write whole trees to bytes that are
 * loaded again through a TitleARCHIVE over a memory stream. The damage test patches dwords at
 * fixed offsets in those bytes, so it has to change along with the record layout.
 */
#include "text/formats/TextContainers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/TitleWriter.h"
#include "title/TitleArchive.h"

namespace {

// Copies from m_pText to TextEnd, so prefix units stay out of the compared strings.
std::u16string TextOf(const ParaGRAPH& p) { return std::u16string(p.m_pText, p.TextEnd()); }

TEST(TextContainers, ReplaceTextKeepsPrefixAndText) {
  ParaGRAPH p;
  const WCHAR prefix[] = {0x404, 2, 0x401};
  const std::u16string text = u"abcdefghij";
  ASSERT_TRUE(p.SetContent(prefix, 3, reinterpret_cast<const WCHAR*>(text.data()), 10));
  const WCHAR five[] = {'V', 'W', 'X', 'Y', 'Z'};
  ASSERT_EQ(p.ReplaceText(4, 2, five, 5), 1);
  // m_nLength counts text units without the prefix: 10 - 2 + 5 = 13, although the buffer also
  // holds 3 prefix units.
  EXPECT_EQ(p.m_nLength, 13u);
  EXPECT_EQ(TextOf(p), u"abcdVWXYZghij");
  EXPECT_EQ(p.PrefixLength(), 3);
  EXPECT_EQ(p.m_pBuffer[0], 0x404);
  ASSERT_EQ(p.ReplaceText(0, 13, nullptr, 0), 1);
  EXPECT_EQ(TextOf(p), u"");
  // A range past the text is clamped.
  ASSERT_EQ(p.ReplaceText(50, 9, five, 2), 1);
  EXPECT_EQ(TextOf(p), u"VW");
  const WCHAR longer[] = {0x400, 1, 0x401, 1, 0x402, 1};
  // A prefix growing from 3 to 6 units and then vanishing changes where the text starts in the
  // buffer; the text itself has to come through unchanged.
  ASSERT_EQ(p.ReplacePrefix(longer, 6), 1);
  EXPECT_EQ(p.PrefixLength(), 6);
  EXPECT_EQ(TextOf(p), u"VW");
  ASSERT_EQ(p.ReplacePrefix(nullptr, 0), 1);
  EXPECT_EQ(p.PrefixLength(), 0);
  EXPECT_EQ(TextOf(p), u"VW");
}

TEST(TextContainers, ColumnSpans) {
  // Two gaps of 100 leave 800 for three columns. The edges follow the running share, 800 / 3 = 266
  // and 1600 / 3 + 100 = 633, so the widths are 266, 267 and 267 and no rounding loss piles up at
  // the right edge.
  ParaSECTION equal(16, 3, 100, nullptr);
  ColumnSPAN s[3];
  equal.GetColumnSpans(s, 0, 1000);
  EXPECT_EQ(s[0].Start, 0);
  EXPECT_EQ(s[0].End, 266);
  EXPECT_EQ(s[1].Start, 366);
  EXPECT_EQ(s[1].End, 633);
  EXPECT_EQ(s[2].Start, 733);
  EXPECT_EQ(s[2].End, 1000);
  // Away from 0.
  equal.GetColumnSpans(s, 500, 1500);
  EXPECT_EQ(s[1].Start, 866);
  EXPECT_EQ(s[2].End, 1500);
  // Unequal: a quarter, then the rest, gap 40.
  const ColumnENTRY entries[] = {{0x400000, 40}};
  ParaSECTION unequal(0, 2, 0, entries);
  ColumnSPAN u[2];
  unequal.GetColumnSpans(u, 100, 540);
  EXPECT_EQ(u[0].Start, 100);
  EXPECT_EQ(u[0].End, 200);
  EXPECT_EQ(u[1].Start, 240);
  EXPECT_EQ(u[1].End, 540);
  ParaSECTION one;
  one.GetColumnSpans(u, 7, 9);
  EXPECT_EQ(u[0].Start, 7);
  EXPECT_EQ(u[0].End, 9);
  // Stored fractions and gaps at the ends of the range: the last column still
  // ends at the right edge.
  const ColumnENTRY wild[] = {{INT_MAX, INT_MIN}, {INT_MAX, INT_MIN}, {INT_MAX, INT_MIN}};
  ParaSECTION hostile(0, 4, 0, wild);
  ColumnSPAN h[4];
  hostile.GetColumnSpans(h, 0, 1000);
  EXPECT_EQ(h[0].Start, 0);
  EXPECT_EQ(h[3].End, 1000);
  // Stored gaps in the fine unit (254000 to the inch) on a 96-pixel screen:
  // the default gap 37042 is 14 pixels, an unequal gap of 105833 is 40.
  ParaSECTION fine(16, 3, 37042, nullptr);
  // With -1 for the column count all spans are filled; the last two arguments are the pixels and
  // the stored units per inch.
  fine.GetColumnSpans(s, 0, 1000, -1, 96, 254000);
  EXPECT_EQ(s[1].Start - s[0].End, 14);
  EXPECT_EQ(s[2].End, 1000);
  // 105833 * 96 / 254000 is just under 40, so the gap has to be rounded; cutting the fraction
  // would give 39.
  const ColumnENTRY fineEntries[] = {{0x400000, 105833}};
  ParaSECTION fineUnequal(0, 2, 0, fineEntries);
  fineUnequal.GetColumnSpans(u, 100, 540, -1, 96, 254000);
  EXPECT_EQ(u[0].End, 200);
  EXPECT_EQ(u[1].Start, 240);
  // Only the first columns asked for are filled; the geometry is that of all.
  ColumnSPAN first[1] = {{-1, -1}};
  equal.GetColumnSpans(first, 0, 1000, 1);
  EXPECT_EQ(first[0].End, 266);
}

// Three columns take two entries. The section needs its own copy of the extra block because the
// caller's array is a local that may change or go away, and Duplicate has to copy it again so that
// two sections do not share one block.
TEST(TextContainers, SectionFromSettingsOwnsItsColumnsAndExtraBlock) {
  const ColumnENTRY entries[] = {{0x600000, 40}, {0x400000, 20}};
  BYTE extra[16];
  for (int i = 0; i < 16; ++i) extra[i] = static_cast<BYTE>(0xA0 + i);
  ParaSECTION section(0, 3, 0, entries, extra);
  ASSERT_NE(section.m_pEntries, nullptr);
  ASSERT_NE(section.m_pExtra, nullptr);
  EXPECT_NE(section.m_pExtra, extra);
  extra[5] = 0;
  EXPECT_EQ(section.m_pExtra[5], 0xA5) << "the block is copied, not borrowed";
  std::unique_ptr<ParaSECTION> copy(section.Duplicate());
  ASSERT_NE(copy->m_pExtra, nullptr);
  EXPECT_NE(copy->m_pExtra, section.m_pExtra);
  EXPECT_EQ(std::memcmp(copy->m_pExtra, section.m_pExtra, 16), 0);
  EXPECT_EQ(copy->m_pEntries[1].Gap, 20);
  // Equal columns keep the gap and take no entries.
  ParaSECTION equal(16, 3, 500, entries);
  EXPECT_EQ(equal.m_nGap, 500);
  EXPECT_EQ(equal.m_pEntries, nullptr);
  EXPECT_EQ(equal.m_pExtra, nullptr);
}

TEST(TextContainers, FrameTextRoundTrip) {
  std::unique_ptr<StringINFO> text(qztest::MakeFrameText({u"First paragraph", u"\u4E2D\u6587", u""}, u"\u0404\u0002"));
  text->m_Header[3] = 0x5A;
  // Append puts this section into the list of text, so the test does not delete it. Its two
  // columns need one entry.
  auto* second = new ParaSECTION(0, 2, 0, nullptr);
  second->m_pEntries = new ColumnENTRY[1]{{0x800000, 33}};
  auto* p = static_cast<ParaGRAPH*>(second->m_Paragraphs.AddNew());
  const WCHAR units[] = {'x', 24, 'y'};
  p->SetContent(nullptr, 0, units, 3);
  p->m_nFormatId = 1;
  text->m_Sections.Append(second);
  const std::vector<BYTE> bytes = qztest::WriteFrameText(*text);

  MemoryTitleSTREAM stream(bytes);
  TitleARCHIVE ar(&stream, 0, kTitleVersion);
  StringINFO loaded;
  loaded.Serialize(ar);
  // Reaching the exact end shows that the loader consumed every byte the writer produced; a field
  // read too short or too long would show here.
  EXPECT_EQ(stream.GetPosition(), bytes.size());
  EXPECT_EQ(loaded.m_Header[3], 0x5A);
  ASSERT_EQ(loaded.m_Sections.GetCount(), 2);
  ParaSECTION* s0 = loaded.m_Sections.GetHeadNode();
  ASSERT_EQ(s0->m_Paragraphs.GetCount(), 3);
  EXPECT_EQ(TextOf(*s0->m_Paragraphs.GetNodeAt(0)), u"First paragraph");
  EXPECT_EQ(TextOf(*s0->m_Paragraphs.GetNodeAt(1)), u"\u4E2D\u6587");
  EXPECT_EQ(s0->m_Paragraphs.GetNodeAt(0)->PrefixLength(), 2);
  ParaSECTION* s1 = ParaSectionLIST::Next(s0);
  EXPECT_EQ(s1->m_nColumns, 2);
  ASSERT_NE(s1->m_pEntries, nullptr);
  EXPECT_EQ(s1->m_pEntries[0].Gap, 33);
  EXPECT_EQ(s1->m_Paragraphs.GetHeadNode()->m_nFormatId, 1u);
  // A deep copy writes the same bytes.
  std::unique_ptr<StringINFO> copy(loaded.Duplicate());
  // Comparing bytes covers the stored fields at once, including those not checked one by one
  // above.
  EXPECT_EQ(qztest::WriteFrameText(*copy), bytes);
}

TEST(TextContainers, DamagedCountsAreRefused) {
  std::unique_ptr<StringINFO> text(qztest::MakeFrameText({u"abc"}));
  const std::vector<BYTE> good = qztest::WriteFrameText(*text);
  // Offsets: header 16, section count 20, section block 20-36, paragraph
  // count 36, paragraph record from 40 (text length at 48).
  struct Case {
    std::size_t at;
    DWORD value;
  };
  // Each value claims far more data than the short stream holds. The test accepts an exception of
  // whatever type, so the refusal may come from a check of the count or from the read that runs
  // out.
  const Case cases[] = {{16, 0x10000000}, {36, 0xFFFFFFFF}, {48, 0x40000000}, {44, 0xFFFFFFF0}};
  for (const Case& c : cases) {
    std::vector<BYTE> bad = good;
    qztest::PutDword(bad, c.at, c.value);
    MemoryTitleSTREAM stream(bad);
    TitleARCHIVE ar(&stream, 0, kTitleVersion);
    StringINFO loaded;
    EXPECT_ANY_THROW(loaded.Serialize(ar)) << c.at;
  }
  // A section of no columns and an extra-block word loads as one column
  // without an extra block.
  std::vector<BYTE> odd = good;
  // Offsets 24 and 32 lie in the section block that starts at 20: the column count and the
  // extra-block word.
  qztest::PutDword(odd, 24, 0);
  qztest::PutDword(odd, 32, 0x12345678);
  MemoryTitleSTREAM stream(odd);
  TitleARCHIVE ar(&stream, 0, kTitleVersion);
  StringINFO loaded;
  loaded.Serialize(ar);
  EXPECT_EQ(loaded.m_Sections.GetHeadNode()->m_nColumns, 1);
  EXPECT_EQ(loaded.m_Sections.GetHeadNode()->m_pExtra, nullptr);
}

TEST(TextContainers, RecolourReplacesNamedColours) {
  const ColorSPEC named{0x0300, 7, 0, 0, 0, 0, 0, 0};
  const ColorSPEC green = StandardColor(4);
  std::vector<WCHAR> units = {'a'};
  WCHAR code[16];
  const int n = MakeColorCode(code, 0, named);
  // Nine units with the kind, flags and colour words, plus opener, closer and two counts, make 13.
  // A standard colour needs 4, so recolouring can shorten the text, and the read below takes its
  // limit from TextEnd.
  ASSERT_EQ(n, 13);
  units.insert(units.end(), code, code + n);
  units.push_back('b');
  ParaGRAPH p;
  p.SetContent(nullptr, 0, units.data(), static_cast<int>(units.size()));
  RecolorParagraph(p, 7, green);
  FormatVALUE v;
  ReadFormatSwitch(&v, p.m_pText + 1, p.TextEnd());
  EXPECT_TRUE(ColorSpecEqual(v.Color, green));
  ParaBLOCK f;
  // The block is tested in its second effect record, so a pass over the first record alone would
  // not do.
  f.Effects[1].Colors[3] = named;
  RecolorParaFormat(f, 7, green);
  EXPECT_TRUE(ColorSpecEqual(f.Effects[1].Colors[3], green));
}

}  // namespace
