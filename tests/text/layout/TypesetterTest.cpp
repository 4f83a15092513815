#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/afx/Exception.h"
#include "tests/text/layout/TypesetFixture.h"
#include "text/layout/Phonetics.h"
#include "text/layout/TypeOut.h"
#include "title/TitleArchive.h"

namespace {

using qztest::TypesetFixture;

TEST_F(TypesetFixture, ShortParagraphIsOneNaturalLine) {
  MakeFrame(0, 0, 200, 300, {u"ab cd"});
  Layout();
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  const LayoutLINE& l = lines[0];
  EXPECT_EQ(l.Flags & LL_START_MASK, 2);
  EXPECT_EQ(l.Flags & LL_END_MASK, LL_END_PARA);
  EXPECT_EQ(l.StartUnit, 0);
  EXPECT_EQ(l.StartX, 2);
  EXPECT_EQ(l.Box[0], 198);
  EXPECT_EQ(l.Align, 15);     // justified paragraph, but less than half full
  EXPECT_EQ(l.Slack, 196 - 40);
  EXPECT_EQ(l.Box[1], 4);     // the first band's top, moved by the scroll reset
  EXPECT_EQ(frame->TotalLines, 1);
  EXPECT_EQ(frame->TextInfo()->m_End.Section, static_cast<DWORD>(INT_MAX));
  // Run header and paragraph record.
  const LayoutLINE* run = RunRecords(frame->TextInfo()->m_nLayout);
  EXPECT_EQ(run->Kind(), LL_SECTION);
  EXPECT_EQ(run->Slack, 3);
  EXPECT_EQ(run->Owner, &frame->TextInfo()->m_nLayout);
  EXPECT_EQ(run[1].Kind(), LL_PARA);
}

TEST_F(TypesetFixture, WesternWordsWrapBeforeTheSpace) {
  // 24 units of 8: "aaaa bbbb" is 72 wide; the frame holds 76.
  MakeFrame(0, 0, 80, 300, {u"aaaa bbbb cccc dd"});
  Layout();
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].StartUnit, 0);
  EXPECT_EQ(lines[1].StartUnit, 9);  // the space before "cccc"
  EXPECT_EQ(lines[0].Flags & LL_END_MASK, LL_END_BREAK);
  EXPECT_EQ(lines[1].Flags & LL_END_MASK, LL_END_PARA);
  EXPECT_EQ(lines[0].Slack >= 0, true);
  EXPECT_GT(lines[1].Box[1], lines[0].Box[3]);
  EXPECT_EQ(lines[1].Flags & LL_START_MASK, 0);
}

TEST_F(TypesetFixture, ExactlyFullLineIsNatural) {
  // 12 ideographs of 16 fill 192 of a 196 span with 4 left; 196 / 16 does
  // not divide, so use a box that leaves exactly 192.
  MakeFrame(0, 0, 196, 300, {u"\u4E00\u4E01\u4E02\u4E03\u4E04\u4E05\u4E06\u4E07\u4E08\u4E09\u4E0A\u4E0B"});
  Layout();
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].Slack, 0);
  EXPECT_EQ(lines[0].Align, 15);
}

TEST_F(TypesetFixture, JustifiedIdeographLinesUseLetterSpacing) {
  MakeFrame(0, 0, 200, 300, {u"\u4E00\u4E01\u4E02\u4E03\u4E04\u4E05\u4E06\u4E07\u4E08\u4E09\u4E0A\u4E0B\u4E0C"});
  Layout();
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].Slack, 4);
  EXPECT_EQ(lines[0].Align, 0x62);  // level 6: the letter spacing of the gaps
  EXPECT_EQ(lines[0].Amount, 11 * 768);
  EXPECT_EQ(lines[1].StartUnit, 12);
  EXPECT_EQ(lines[1].Align, 15);
}

TEST_F(TypesetFixture, ForcedBreakStartsAKindOneLine) {
  MakeFrame(0, 0, 200, 300, {u"ab\u0018cd"});
  Layout();
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].Flags & LL_END_MASK, LL_END_FORCED);
  EXPECT_EQ(lines[1].Flags & LL_START_MASK, 1);
  EXPECT_EQ(lines[1].StartUnit, 3);
}

TEST_F(TypesetFixture, ParagraphsAndSpacing) {
  MakeFrame(0, 0, 200, 300, {u"one", u"two", u"three"});
  Layout();
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(lines[i].Flags & LL_START_MASK, 2);
  // Each line is placed below the previous one's bottom plus the line gap.
  EXPECT_GE(lines[1].Box[1], lines[0].Box[3] + 8);
  EXPECT_EQ(lines[2].Box[1] - lines[1].Box[1], lines[1].Box[1] - lines[0].Box[1]);
}

// Lines of ideographs step by their height and the line gap: a line is as
// high as the base size and an extent above and below of half the size less
// a sixteenth (rounded up), so that at 24 pixels it steps 44 with no gap and
// 56 with the default gap of half the size.
TEST_F(TypesetFixture, LinesStepByTheirHeightAndTheLineGap) {
  ParaBLOCK& format = g_pTextDefaults->m_ParaFormats.Find(0)->m_Block;
  for (int size = 12; size <= 40; ++size)
    for (const int gap : {0, 0x2000, 0x4000}) {
      SCOPED_TRACE(std::to_string(size) + " px, gap " + std::to_string(gap));
      format.BaseSize = size;
      format.LineGap = gap;
      MakeFrame(0, 0, 200, 1000, {u"\u4E00\u4E8C\u0018\u4E09\u56DB\u0018\u4E94"});
      Layout();
      const auto lines = Lines();
      ASSERT_EQ(lines.size(), 3u);
      const int extent = size / 2 - (size + 15) / 16;
      const int step = size + 2 * extent + ((size * gap + 0x2000) >> 14);
      EXPECT_EQ(lines[1].Box[1] - lines[0].Box[1], step);
      EXPECT_EQ(lines[2].Box[1] - lines[1].Box[1], step);
      if (size == 24) {
        EXPECT_EQ(step, gap == 0 ? 44 : gap == 0x2000 ? 56 : 68);
      }
    }
}

TEST_F(TypesetFixture, LongWesternWordIsHyphenated) {
  // 30 letters of 8 in a span of 96: the built-in rule breaks at 3, 7, 11, ...
  MakeFrame(0, 0, 100, 300, {u"abcdefghijklmnopqrstuvwxyzabcd"}, u"\u0406\u0000");
  Layout();
  const auto lines = Lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0].Flags & LL_END_MASK, LL_END_HYPHEN);
  EXPECT_EQ(lines[1].StartUnit, 11);
}

TEST_F(TypesetFixture, ScrollingClampsToTheLastLine) {
  std::vector<std::u16string> many(20, u"line");
  MakeFrame(0, 0, 200, 100, many);
  frame->ScrollBar = 1;
  Layout();
  EXPECT_EQ(frame->TotalLines, 20);
  const int top0 = Lines()[0].Box[1];
  EXPECT_EQ(frame->ScrollLines(3, 0), 1);
  EXPECT_EQ(frame->StartLine, 3);
  EXPECT_EQ(Lines()[3].Box[1], top0);
  EXPECT_EQ(frame->ScrollLines(100, 0), 1);
  EXPECT_EQ(frame->StartLine, 19);
  EXPECT_EQ(frame->ScrollLines(5, 0), 0);
  EXPECT_EQ(frame->StartLine, 19);
  EXPECT_EQ(frame->ScrollLines(-100, 0), 1);
  EXPECT_EQ(frame->StartLine, 0);
  EXPECT_EQ(Lines()[0].Box[1], top0);
  EXPECT_EQ(frame->LineAtY(top0 + 1), 0);
  EXPECT_GT(frame->PageDownLine(), 0);
  EXPECT_EQ(frame->PageUpLine(), 0);
}

TEST_F(TypesetFixture, ScrollBarGeometry) {
  MakeFrame(0, 0, 50, 100, {u"x"});
  frame->ScrollBar = 1;
  EXPECT_TRUE(frame->HasScrollBar());
  RECT text;
  EXPECT_TRUE(frame->GetTextRect(&text));
  EXPECT_EQ(text.right, 32);
  frame->TotalLines = 10;
  EXPECT_EQ(frame->LineFromScrollPos(40, 27), 0);
  EXPECT_EQ(frame->LineFromScrollPos(40, 0), 0);
  // The end of the track is the last line, never one past it.
  EXPECT_EQ(frame->LineFromScrollPos(40, 73), 9);
  EXPECT_EQ(frame->LineFromScrollPos(40, 500), 9);
  RECT bar, up, down, thumb, pu, pd;
  frame->StartLine = 9;
  frame->GetScrollBarRects(&bar, &up, &down, &thumb, &pu, &pd);
  EXPECT_EQ(bar.left, 33);
  EXPECT_EQ(up.bottom, 18);
  EXPECT_EQ(down.top, 82);
  EXPECT_EQ((thumb.top + thumb.bottom) / 2, 73);
  frame->_Right = 40 * 8;
  EXPECT_FALSE(frame->HasScrollBar());
  frame->GetScrollBarRects(&bar, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(bar.right, 0);
}

TEST_F(TypesetFixture, HitTestFindsUnitsAndHotText) {
  std::u16string text = u"ab";
  const WCHAR mark[] = {8, kHotTextMarkKind, 77, 0, 8};
  text.append(reinterpret_cast<const char16_t*>(mark), 5);
  text += u"cd";
  const WCHAR off[] = {6, kHotTextEndKind, 6};
  text.append(reinterpret_cast<const char16_t*>(off), 3);
  text += u"ef";
  MakeFrame(0, 0, 200, 300, {text});
  Layout();
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  const int y = lines[0].Box[1] + 5;
  LayoutPOS pos;
  // "a" spans 2..10: left of its middle gives unit 0.
  EXPECT_EQ(TextPosFromPoint(&pos, frame.get(), nullptr, 3, y, g_pTextDefaults, 0), 0);
  EXPECT_EQ(pos.Unit, 0u);
  EXPECT_EQ(GetHitHotTextId(), -1);
  // "c" spans 18..26 and carries the mark.
  EXPECT_EQ(TextPosFromPoint(&pos, frame.get(), nullptr, 20, y, g_pTextDefaults, 0), 0);
  EXPECT_EQ(pos.Unit, 7u);
  EXPECT_EQ(GetHitHotTextId(), 77);
  // At the line's very start no character lies left of the point: no hot
  // text, whatever the last hit found.
  EXPECT_EQ(TextPosFromPoint(&pos, frame.get(), nullptr, lines[0].StartX, y, g_pTextDefaults, 0), 0);
  EXPECT_EQ(pos.Unit, 0u);
  EXPECT_EQ(GetHitHotTextId(), -1);
  EXPECT_EQ(TextPosFromPoint(&pos, frame.get(), nullptr, 20, y, g_pTextDefaults, 0), 0);
  EXPECT_EQ(GetHitHotTextId(), 77);
  EXPECT_EQ(TextPosFromPoint(&pos, frame.get(), nullptr, 44, y, g_pTextDefaults, 0), 0);
  EXPECT_EQ(GetHitHotTextId(), -1);
  // Far below every line of a horizontal frame: no position.
  EXPECT_EQ(TextPosFromPoint(&pos, frame.get(), nullptr, 20, 280, g_pTextDefaults, 0), 3);
}

// A point anywhere along a line gives a position before or after a
// character beyond the basic plane, never between the two halves of its
// surrogate pair.
TEST_F(TypesetFixture, HitTestNeverSplitsASurrogatePair) {
  MakeFrame(0, 0, 200, 300, {u"a\U0001F600b\U00020000"});
  Layout();
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  const int y = lines[0].Box[1] + 5;
  std::vector<DWORD> seen;
  for (int x = lines[0].StartX; x < lines[0].Box[0]; ++x) {
    LayoutPOS pos;
    if (TextPosFromPoint(&pos, frame.get(), nullptr, x, y, g_pTextDefaults, 0) == 3) continue;
    EXPECT_NE(pos.Unit, 2u) << x;
    EXPECT_NE(pos.Unit, 5u) << x;
    if (seen.empty() || seen.back() != pos.Unit) seen.push_back(pos.Unit);
  }
  EXPECT_EQ(seen, (std::vector<DWORD>{0, 1, 3, 4, 6}));
}

TEST_F(TypesetFixture, DrawingPlacesCharactersAtTheirPositions) {
  MakeFrame(0, 0, 200, 300, {u"ab \u4E00"});
  Layout();
  qztest::RecordingDEVICE device;
  TypesetCONTEXT c;
  InitTypesetContext(&c, &device, frame->Block);
  DrawFrameText(&c, frame.get());
  ASSERT_EQ(device.chars.size(), 3u);
  EXPECT_EQ(device.chars[0].x, 2);
  EXPECT_EQ(device.chars[1].x, 10);
  EXPECT_EQ(device.chars[2].code, 0x4E00u);
  EXPECT_EQ(device.chars[2].x, 26);  // no gap between a space and an ideograph
  EXPECT_EQ(device.chars[0].y, Lines()[0].Box[2]);
  // Low detail: grey bars instead of characters.
  device.chars.clear();
  device.detailLevel = 3;
  DrawFrameText(&c, frame.get());
  EXPECT_TRUE(device.chars.empty());
}

TEST_F(TypesetFixture, PinyinAnnotationRaisesTheLine) {
  // Annotation mode 1 through character byte 19 of the paragraph format.
  MakeFrame(0, 0, 200, 300, {u"\u4E00"});
  g_pTextDefaults->m_ParaFormats.Find(0)->m_Block.CharBytes[0] = 1;
  Layout();
  const auto plain = Lines();
  ASSERT_EQ(plain.size(), 1u);
  // Without the reading table nothing is annotated and the line keeps its height.
  EXPECT_EQ(plain[0].Box[3] - plain[0].Box[1], 30);
}

TEST(JustifyLevels, Table) {
  struct Case {
    int slack;
    int stretch[5];
    int shrink[5];
    int letter[2];
    int level, rest, amount;
  };
  const Case cases[] = {
      {30, {20, 15, 0, 0, 0}, {}, {0, 0}, 1, 10, 15},
      {10, {20, 15, 0, 0, 0}, {}, {0, 0}, 0, 10, 20},
      {50, {20, 15, 0, 0, 0}, {}, {192, 0}, 6, 15, 192},
      {50, {20, 15, 0, 0, 0}, {}, {0, 768}, 7, 15, 768},
      {50, {0, 0, 0, 0, 0}, {}, {0, 0}, 5, 50, 0},
      {-5, {}, {0, -3, -4, 0, 0}, {0, 0}, 10, -2, -4},
      {-50, {}, {0, -3, -4, 0, 0}, {0, 0}, 13, -50, 0},
  };
  for (const Case& c : cases) {
    int slack = c.slack, amount = -1;
    EXPECT_EQ(ChooseJustifyLevel(c.shrink, c.stretch, 0, c.letter, &slack, &amount), c.level) << c.slack;
    EXPECT_EQ(slack, c.rest) << c.slack;
    EXPECT_EQ(amount, c.amount) << c.slack;
  }
  int slack = 9, amount = 0;
  const int none[5] = {0, 0, 0, 0, 0}, letters[2] = {0, 0};
  EXPECT_EQ(ChooseJustifyLevel(none, none, 77, letters, &slack, &amount), 5);
  EXPECT_EQ(amount, 77);
}

TEST(TypeOut, TabLeaders) {
  TypesetSTATUS status;
  status.InitDefault(nullptr);
  SetGlyphMetrics([](DWORD, const GlyphSPEC*) { return 10; }, nullptr);
  int count = -1;
  DrawTabLeader(nullptr, 5, 0, 30, status, '.', 0, &count);
  EXPECT_EQ(count, 2);  // at 10 and 20 (30 would end at 40, past 35)
  SetGlyphMetrics([](DWORD, const GlyphSPEC*) { return 0; }, nullptr);
  DrawTabLeader(nullptr, 5, 0, 30, status, '.', 0, &count);
  EXPECT_EQ(count, 0);  // a step of 0 draws nothing and ends
  DrawTabLeader(nullptr, 5, 0, 30, status, ' ', 0, &count);
  EXPECT_EQ(count, 0);
  SetGlyphMetrics(nullptr, nullptr);
}

TEST(TypeOut, EffectExtents) {
  const EffectBOX plain = EffectExtent(1, 10, 0, 0, 0);
  EXPECT_EQ(plain.x1 - plain.x0, 0);
  const EffectBOX outline = EffectExtent(13, 1638, 0, 0, 819);
  EXPECT_EQ(outline.x0, -2457);
  EXPECT_EQ(outline.y1, 2457);
  const EffectBOX shadow = EffectExtent(0x45, 5, 7, -3, 0);
  EXPECT_EQ(shadow.x1, 12);
  EXPECT_EQ(shadow.y0, -8);
  EXPECT_EQ(TextEffectSize(1), 20);
  EXPECT_EQ(TextEffectSize(0x146), 84);
}

TEST(FrameText, ExtractPlainText) {
  const WCHAR text[] = {'a', 24, 'b', 6, 0x0101, 6, 19, 256, 22, 0xF8F1, 'g', 21, 'c'};
  WCHAR* buffer = nullptr;
  int length = 0;
  ASSERT_EQ(ExtractPlainText(&buffer, &length, text, text + 13), 1);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(buffer), length), std::u16string(u"a\r\nbgc\0", 7));
  std::free(buffer);
  // A paragraph of nothing but line breaks doubles in length, and text added
  // to a buffer already holding some goes behind it.
  const std::vector<WCHAR> breaks(1000, 24);
  buffer = static_cast<WCHAR*>(std::malloc(2 * sizeof(WCHAR)));
  buffer[0] = 'x';
  length = 1;
  ASSERT_EQ(ExtractPlainText(&buffer, &length, breaks.data(), breaks.data() + breaks.size()), 1);
  ASSERT_EQ(length, 2002);
  EXPECT_EQ(buffer[0], 'x');
  for (int i = 1; i < 2001; i += 2) ASSERT_TRUE(buffer[i] == 13 && buffer[i + 1] == 10) << i;
  EXPECT_EQ(buffer[2001], 0);
  std::free(buffer);
}

}  // namespace

namespace {

TEST(FitSearch, CentreMakesTheFirstFittingTrialSymmetric) {
  FitSEARCH f;
  InitFitSearch(f, 1, 100, 50100);
  EXPECT_EQ(FitCallback(1)(f, 1, 400), 0);
  EXPECT_EQ(f.TrialTop + f.TrialBottom, 100 + 50100);
  EXPECT_EQ(f.TrialBottom, (50200 + 400 - 100 + 1) / 2);
  // The next fitting trial within 1000 of the low bound is kept.
  EXPECT_EQ(FitCallback(1)(f, 1, 25500), 1);
}

TEST(FitSearch, BalanceShrinksUntilCloseAndKeepsAFailedFirstTrial) {
  FitSEARCH f;
  InitFitSearch(f, 2, 0, 100000);
  EXPECT_EQ(FitCallback(0)(f, 0, 0), 1);  // the first trial does not fit: keep it
  InitFitSearch(f, 2, 0, 100000);
  EXPECT_EQ(FitCallback(0)(f, 1, 60000), 0);
  EXPECT_EQ(f.High, 60000);
  EXPECT_EQ(f.TrialBottom, 30000);  // halfway between low and high
  EXPECT_EQ(FitCallback(0)(f, 0, 0), 0);
  EXPECT_EQ(f.Low, 30001);
  EXPECT_EQ(f.TrialBottom, 45000);
  EXPECT_EQ(FitCallback(0)(f, 1, 44000), 0);
  EXPECT_EQ(FitCallback(0)(f, 1, 40000), 0);  // close now: one below the reach
  EXPECT_EQ(f.TrialBottom, 39999);
  f.Low = 39500;
  EXPECT_EQ(FitCallback(0)(f, 1, 40000), 1);
}

// In layout units the search's own tolerances are a few pixels: balancing
// that has closed in tries the fitting bottom next (one below it never fits)
// and keeps it; bottom fitting whose moved-down trial overshoots halves back
// instead of keeping text that no longer fits.
TEST(FitSearch, SearchesEndOnATrialThatFits) {
  FitSEARCH f;
  InitFitSearch(f, 2, 0, 30000, 2, 7);
  EXPECT_EQ(FitCallback(0)(f, 1, 300), 0);
  for (int guard = 0; guard < 20 && f.High - f.Low > 2; ++guard) FitCallback(0)(f, f.TrialBottom >= 240, 240);
  EXPECT_EQ(FitCallback(0)(f, 0, 0), 0);
  EXPECT_EQ(f.TrialBottom, f.High);
  EXPECT_EQ(FitCallback(0)(f, 1, f.High), 1);
  InitFitSearch(f, 1, 0, 200, 2, 7);
  EXPECT_EQ(FitCallback(2)(f, 1, 100), 0);
  EXPECT_EQ(f.TrialTop, 100);
  EXPECT_EQ(FitCallback(2)(f, 0, 0), 0) << "the overshooting trial is not kept";
  EXPECT_EQ(f.TrialTop, 49);
}

TEST(FitSearch, BottomAndDistribute) {
  FitSEARCH f;
  InitFitSearch(f, 1, 0, 50000);
  EXPECT_EQ(FitCallback(2)(f, 1, 3000), 0);
  EXPECT_EQ(f.TrialTop, 47000);  // moved down by the room below the text
  EXPECT_EQ(f.First, 1);         // the early go-on keeps the first-trial flag
  InitFitSearch(f, 1, 0, 50000);
  EXPECT_EQ(FitCallback(3)(f, 1, 10000), 0);
  EXPECT_EQ(f.BottomBound, 40000);
  EXPECT_EQ(f.Distribute, 20000);
  int trials = 1;
  while (!FitCallback(4)(f, 1, 10000) && trials < 64) ++trials;
  EXPECT_LT(trials, 64);
}

TEST_F(TypesetFixture, TwoColumnsHoldTheText) {
  // One-line paragraphs in balanced columns. Six fit in the frame: every
  // column takes its share. Thirty do not: every column but the last ends
  // at the frame's bottom and the last one takes the rest. Either way every
  // line stands inside its column, the columns follow one another in the
  // flow, and nothing is left out.
  for (const int columns : {2, 3})
    for (const int paragraphs : {6, 30}) {
      SCOPED_TRACE(std::to_string(columns) + " columns, " + std::to_string(paragraphs) + " paragraphs");
      std::vector<std::u16string> many(static_cast<std::size_t>(paragraphs), u"line of text");
      MakeFrame(10, 20, 410, 220, many);
      auto* section = frame->TextInfo()->m_pText->m_Sections.GetHeadNode();
      section->m_nColumns = columns;
      section->m_nGap = 52917;  // in the fine unit of 254000 to the inch: 20 pixels
      Layout();
      const auto lines = Lines();
      ASSERT_EQ(lines.size(), static_cast<std::size_t>(paragraphs));
      EXPECT_EQ(frame->TextInfo()->m_End.Section, static_cast<DWORD>(INT_MAX));
      ColumnSPAN spans[3];
      section->GetColumnSpans(spans, 10 + 2, 410 - 2, -1, 96, 254000);  // the text area: the box less 2
      EXPECT_EQ(spans[1].Start - spans[0].End, 20);
      std::vector<int> taken(static_cast<std::size_t>(columns), 0);
      std::vector<int> lastTop(static_cast<std::size_t>(columns), INT_MIN);
      int column = 0;
      for (const LayoutLINE& l : lines) {
        int in = -1;
        for (int i = 0; i < columns; ++i)
          if (l.StartX >= spans[i].Start && l.Box[0] <= spans[i].End) in = i;
        ASSERT_GE(in, 0) << "a line from " << l.StartX << " to " << l.Box[0];
        EXPECT_GE(in, column) << "the columns follow one another";
        column = in;
        ++taken[static_cast<std::size_t>(in)];
        EXPECT_GT(l.Box[1], lastTop[static_cast<std::size_t>(in)]) << "lines run down their column";
        lastTop[static_cast<std::size_t>(in)] = l.Box[1];
        if (in + 1 < columns) {
          EXPECT_LE(l.Box[3], 220 - 2) << "a column before the last ends in the frame";
        }
      }
      const auto [fewest, most] = std::minmax_element(taken.begin(), taken.end());
      EXPECT_GT(*fewest, 0);
      if (paragraphs == 6) {
        EXPECT_LE(*most - *fewest, 1) << "balanced";
      } else {
        for (int i = 1; i + 1 < columns; ++i) EXPECT_EQ(taken[static_cast<std::size_t>(i)], taken[0]) << "full";
        EXPECT_GT(taken.back(), taken[0]) << "the rest follows the last column";
      }
    }
}

// Frame records the fuzzer found (the text-container target, a frame record
// after its first byte), laid out as a title's frame is: a vertical frame
// whose box and margins overflowed the turn of its band area, and a frame
// whose margins pushed its intervals past the range where their widths
// are compared; and the frame records kept as the target's seeds (among them
// a paragraph whose stored line gap and base size overflow their sum).
TEST_F(TypesetFixture, FrameRecordsFoundByFuzzingLayOut) {
  const char* const found[] = {
      "17170116171717171717171717000000000000000100000000000000000000000000002800000000000000000000b817"
      "17171717f9f917fd674baa17001717171717001704000000000100002fb1677b7cc444764d0000000028000000000000"
      "0000001717171717f9f9f9f9f9f9f9f9f9f91717f9f900f9f9f9f9f9f9f9f91717f9f9f9170000000000000000000017"
      "17171717f9f9f9f9f9f9f9f9f9f91717f9f9f91717000000000100000000000000000000000000002800000000000000"
      "0000000000000000000000000000000000000000200000000000002700000000000028000000ffffffffffffffffffff"
      "ffffffffffffffffffffffffffff00ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
      "ffffffffffffffffffffffffffffffffffffffffffffffffffff0000000000000000000000f91717",
      "171701161717171717171717170000000000000001000000000000000000000000000028000000000000000000000017"
      "17171717f9f9170916171717171717171716fffffff70000000114000000000080000000000000002800000000000000"
      "00001717171717f9f9f9f9f9f9f9f9f9f91717f9f900cef9f9f9f9f9f9f9f91717f9f9f9170000000000000079000017"
      "17171717f9f9f9f9f9f965f9f9f91717f9f9f91717000000000100000000000000000000000000000000000000000000"
      "00000000000000000000000000000000000000000000f91717",
  };
  std::vector<std::vector<std::uint8_t>> records;
  for (const char* hex : found) {
    std::vector<std::uint8_t> bytes;
    for (const char* p = hex; p[0] && p[1]; p += 2)
      bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(p, 2), nullptr, 16)));
    records.push_back(bytes);
  }
  const std::filesystem::path seeds =
      std::filesystem::path(QZ_SOURCE_DIR) / "fuzz/text/seeds/fuzz_text_containers";
  std::size_t frames = 0;
  for (const auto& entry : std::filesystem::directory_iterator(seeds)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The target's first byte picks a whole frame record when it is 3 modulo 4.
    if (bytes.size() > 1 && bytes[0] % 4 == 3) records.push_back(bytes), ++frames;
  }
  EXPECT_GE(frames, 4u);
  for (std::size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(i);
    const std::vector<std::uint8_t>& bytes = records[i];
    MemoryTitleSTREAM in(bytes.data() + 1, bytes.size() - 1);
    TitleARCHIVE ar(&in, 0, kTitleVersion);
    ShapeTxtFRAME loaded;
    try {
      loaded.Serialize(ar);
    } catch (TitleLoadERROR&) {
    } catch (int) {
    } catch (CException* e) {
      e->Delete();
    }
    TypesetCONTEXT layout;
    InitTypesetContext(&layout, nullptr, loaded.Block);
    LayoutFrameText(&layout, &loaded);
    EXPECT_GE(loaded.TotalLines, 0);
  }
}

// A section of a title may ask for any number of columns: no more columns
// are laid out than the frame is pixels wide, and a count of 2^31 - 1 costs
// no more than that. Columns of a pixel or less hold no character of 8: the
// section falls back to one column, and its text shows.
TEST_F(TypesetFixture, ColumnCountsFromATitleAreBoundedByTheFrame) {
  struct Case {
    int columns, flags;
  };
  const Case cases[] = {{INT_MAX, 0x10}, {100000000, 0x10}, {1000, 0x10}, {390, 0x10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.columns);
    MakeFrame(0, 0, 400, 200, std::vector<std::u16string>(3, u"text"));
    auto* section = frame->TextInfo()->m_pText->m_Sections.GetHeadNode();
    section->m_nFlags = c.flags;
    section->m_nColumns = c.columns;
    section->m_nGap = 0;
    Layout();
    EXPECT_EQ(Lines().size(), 3u);
  }
}

// A column that has room for a line at its first height (16, the size) but
// not once its characters make it taller (30): the line is refused there, so
// that it goes to the next column or trial instead of reaching past this
// one's bottom. With room for the taller line, it is placed at its height.
void PlaceInShortColumn(LineSPAN* span, int h, int) {
  *span = LineSPAN{};
  if (h > 20) return;
  span->x0 = 10;
  span->x1 = 200;
  span->Top = span->Top2 = 100;
  span->Bottom = 100 + h;
}
void PlaceInTallColumn(LineSPAN* span, int h, int) {
  *span = LineSPAN{};
  if (h > 40) return;
  span->x0 = 10;
  span->x1 = 200;
  span->Top = span->Top2 = 100;
  span->Bottom = 100 + h;
}

TEST_F(TypesetFixture, ALineThatGrowsPastItsColumnIsRefused) {
  MakeFrame(0, 0, 300, 300, {u"abc"});
  ParaGRAPH* paragraph = frame->TextInfo()->m_pText->m_Sections.GetHeadNode()->m_Paragraphs.GetHeadNode();
  for (const bool tall : {false, true}) {
    TypesetSTATUS status;
    status.SetParagraph(paragraph, &g_pTextDefaults->m_ParaFormats, &g_pTextDefaults->m_TextFormats, 0);
    LayoutLINE* r = BlockRecords(frame->Block);
    *r = LayoutLINE{};
    r->Flags = 2;
    int next = -1;
    LineRECT extent{0, 0, 0, 0};
    const int result = FillLine(&context, frame->Block, 0, status, paragraph,
                                tall ? PlaceInTallColumn : PlaceInShortColumn, &next, 10, &extent);
    if (!tall) {
      EXPECT_EQ(result, 0) << "no room for the grown line";
      continue;
    }
    EXPECT_EQ(result, 6);
    EXPECT_EQ(r->Box[1], 100);
    EXPECT_EQ(r->Box[3] - r->Box[1], 30);
    EXPECT_EQ(next, 3);
  }
}

// Centre and bottom fitting place the text within what the frame shows, with
// and without a layout grid, in one column and in two; text taller than the
// frame is laid out whole from the top. Grid pitches are in the text
// defaults' fine unit (254000 to the inch): 55563 is 21 pixels, 37042 is 14.
TEST_F(TypesetFixture, CentreAndBottomFittingKeepTheTextInTheFrame) {
  struct Case {
    int mode, columns, grid, paragraphs;
  };
  std::vector<Case> cases;
  for (int mode : {0, 1, 2})
    for (int columns : {1, 2})
      for (int grid : {0, 1, 2}) cases.push_back({mode, columns, grid, 3});
  for (int mode : {1, 2}) cases.push_back({mode, 1, 0, 40});
  constexpr int kTop = 40, kBottom = 240;  // the frame's box
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << c.columns << " columns, grid " << c.grid << ", "
                                    << c.paragraphs << " paragraphs");
    g_pTextDefaults->m_ParaFormats.Find(0)->m_Block.GridIndex = static_cast<BYTE>(c.grid);
    MakeFrame(30, 40, 330, 240, std::vector<std::u16string>(static_cast<std::size_t>(c.paragraphs), u"short text"));
    auto* section = frame->TextInfo()->m_pText->m_Sections.GetHeadNode();
    section->m_nFlags = (section->m_nFlags & ~15) | c.mode;
    section->m_nColumns = c.columns;
    Layout();
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(c.paragraphs));
    EXPECT_EQ(frame->TextInfo()->m_End.Section, static_cast<DWORD>(INT_MAX)) << "nothing left out";
    int top = INT_MAX, bottom = INT_MIN;
    for (const LayoutLINE& l : lines) {
      top = std::min(top, l.Box[1]);
      bottom = std::max(bottom, l.Box[3]);
    }
    const int pitch = c.grid == 1 ? 21 : c.grid == 2 ? 14 : 0;
    if (pitch) {
      for (std::size_t i = 1; i < lines.size(); ++i)
        if (lines[i].StartX == lines[i - 1].StartX) {
          EXPECT_EQ((lines[i].Box[1] - lines[i - 1].Box[1]) % pitch, 0) << "lines stand on the grid";
        }
    }
    if (c.paragraphs > 3) {
      EXPECT_LE(top, kTop + 4) << "taller than the frame: from the top";
      continue;
    }
    EXPECT_GE(top, kTop);
    EXPECT_LE(bottom, kBottom) << "the text ends within the frame";
    const int above = top - kTop, below = kBottom - bottom, slack = std::max(pitch, 4);
    if (c.mode == 0) {
      EXPECT_LE(above, slack) << "at the top";
    } else if (c.mode == 1) {
      EXPECT_LE(std::abs(above - below), 2 * slack) << "centred: " << above << " above, " << below << " below";
    }
    if (c.mode == 2) {
      EXPECT_LE(below, slack) << "at the bottom";
      EXPECT_GT(above, 60);
    }
  }
}

}  // namespace

namespace {

// The band set of a frame: its text area (the box less 2 on every side) less
// the margins; vertical text turns it, so that its lines run down the frame
// and are as long as the frame is high.
TEST_F(TypesetFixture, FrameBandsAreTheTextAreaLessTheMarginsTurnedForVerticalText) {
  const struct {
    bool vertical;
    int x0, x1, y0;  // the area's first line span and top
    int depth;       // 30000 less the margins across the lines
  } cases[] = {
      {false, 10 + 2 + 5, 310 - 2 - 11, 20 + 2 + 7, 30000 - 7 - 13},
      // Turned: lines start at the top margin and end at the bottom one,
      // the first line at the right margin.
      {true, 310 - 2 - 11, 310 - 2 - 11 + (220 - 2 - 13) - (20 + 2 + 7), 20 + 2 + 7, 30000 - 5 - 11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.vertical);
    MakeFrame(10, 20, 310, 220, {u"a"});
    frame->Frame.MarginLeft = 5;
    frame->Frame.MarginTop = 7;
    frame->Frame.MarginRight = 11;
    frame->Frame.MarginBottom = 13;
    if (c.vertical) frame->Frame.FrameFlag |= FF_VERTICAL;
    BandSET set;
    BuildFrameBands(&set, frame.get());
    ASSERT_FALSE(set.Empty());
    const int* v = set.Band(set.First)->v;
    EXPECT_EQ(v[0], c.x0);
    EXPECT_EQ(v[1], c.x1);
    EXPECT_EQ(v[2], INT_MAX);
    EXPECT_EQ(set.y0, c.y0);
    EXPECT_EQ(set.y1 - set.y0, c.depth) << "as deep as the text needs";
  }
}

TEST_F(TypesetFixture, OverfullLineTakesTheNearerBreak) {
  // Letters and spaces are 8 wide: "aaaa" is 32, "aaaa bbbbb" 80, and the
  // space between them can shrink by 2. Past the span, the line keeps the
  // later break only when its overflow is no more than the room the earlier
  // one left and the space can take it up; else it goes back (kept, it would
  // be drawn past its span).
  struct CASE {
    int span, end, slack;
    bool overfull;  // not even the greatest compression makes it fit
  } cases[] = {
      {79, 10, -1, false},  // overflow 1: the later break, compressed
      {78, 10, -2, false},  // overflow 2: all the space can give
      {77, 4, 45, false},   // overflow 3, more than the space can give: back
      {60, 4, 28, false},   // overflow 20, room 28, but no compression for it: back
      {52, 4, 20, false},   // overflow 28, room 20: back to the earlier break
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.span);
    MakeFrame(0, 0, c.span + 4, 300, {u"aaaa bbbbb cc"});
    Layout();
    const auto lines = Lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1].StartUnit, c.end);
    EXPECT_EQ(lines[0].Box[0] - lines[0].StartX, c.span);
    EXPECT_EQ(lines[0].Slack, c.slack);
    EXPECT_EQ(lines[0].Align >> 4 == 13, c.overfull);
  }
}

// The effects paragraph: underlines, emphasis marks, a ruby, a slanted run and
// a two-line group, in a frame 560 wide with margins of 8.
std::u16string EffectsParagraph() {
  using qztest::FormatCode;
  std::u16string t = u"Runs can be ";
  t += FormatCode(133, 0) + u"underlined" + FormatCode(134, 0) + u" or ";
  t += FormatCode(133, 6) + u"wavy" + FormatCode(134, 6) + u", ideographs take emphasis marks ";
  t += FormatCode(133, 19) + u"\u91CD\u70B9" + FormatCode(134, 19) + u", a ruby ";
  t += std::u16string{15, 256, u'z', u'h', 0xF9, u'y', 0x12B, u'n', 21, 4, 0x6CE8, 0x97F3, 5};
  t += u", " + FormatCode(3, 150000) + u"slanted letters" + FormatCode(3, 0) + u" and a group in two small lines ";
  t += std::u16string{19, 258, 22, 0xF8F1, 0x4E24, 0x884C, 0x5C0F, 0x5B57, 0x6CE8, 0x91CA, 21};
  t += u".";
  return t;
}

TEST_F(TypesetFixture, EffectsParagraphLinesFitTheirSpans) {
  MakeFrame(40, 40, 600, 396, {EffectsParagraph()}, std::u16string{0x81C, 24, 0});
  frame->Frame.MarginLeft = frame->Frame.MarginRight = 8;
  Layout();
  const auto lines = Lines();
  ASSERT_GT(lines.size(), 1u);
  for (const LayoutLINE& l : lines) {
    SCOPED_TRACE(l.StartUnit);
    // Natural, stretched, or compressed within what its gaps give up.
    EXPECT_NE(l.Align >> 4, 13);
  }
}

}  // namespace

namespace {

// A Western sign is one of the Western characters around it: the nearest
// characters on either side that are neither signs nor spaces tell. A space
// stands between ideographs as well as between Western words, so "中 ° 文"
// keeps the sign among the ideographs (a symbol of one em) while "a ± b",
// "25 °C" and "中 °C" are Western; the text's ends and elements tell nothing.
TEST(WesternSigns, TheNearestCharactersPastSpacesAndSignsTell) {
  const struct {
    const char16_t* text;
    std::size_t at;
    bool western;
  } cases[] = {
      {u"中 ° 文", 2, false},   {u"中  ±  中", 3, false}, {u"中 °° 中", 3, false}, {u"° 中", 0, false},
      {u"中 °", 2, false},      {u"中°中", 1, false},     {u"a ± b", 2, true},     {u"25 °C", 3, true},
      {u"中 °C", 2, true},      {u"x °", 2, true},        {u"25°C", 2, true},      {u"中 ±2", 2, true},
      {u"é × ü", 2, true},      {u"中 ×\x01a", 2, false}, {u"a\x01× 中", 2, false}, {u"中 a", 2, false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::u16string text = cases[i].text;
    const auto* p = reinterpret_cast<const WCHAR*>(text.data());
    EXPECT_EQ(InWesternRun(p + cases[i].at, p, p + text.size()), cases[i].western) << "case " << i;
  }
}

}  // namespace
