// Editing support and run geometry of laid-out frames, with fixed fake
// advances (western characters 8 wide, ideographs 16, at size 16).
#include "text/layout/TextEditing.h"

#include <set>

#include "tests/text/layout/TypesetFixture.h"

namespace {

using qztest::TypesetFixture;

TEST(TextEditing, VerticalKeysTurnAQuarter) {
  const int cases[][2] = {{37, 40}, {38, 37}, {39, 38}, {40, 39}, {13, 13}, {36, 36}};
  for (const auto& c : cases) {
    EXPECT_EQ(MapVerticalKey(c[0]), c[1]) << c[0];
    EXPECT_EQ(MapVerticalChar(c[0], 1), c[1]) << c[0];
    EXPECT_EQ(MapVerticalChar(c[0], 0), c[0]) << c[0];
  }
}

TEST_F(TypesetFixture, CaretFollowsTheTextAndEditsAreRecorded) {
  MakeFrame(0, 0, 80, 300, {u"aaaa bbbb cccc", u"dd"});
  Layout();
  const LayoutLINE* run = RunRecords(frame->TextInfo()->m_nLayout);
  // "cccc" starts the second line (after the skipped space).
  const LayoutLINE* line = FindLineOfPosition(run, 0, 0, 11);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->StartUnit, 9);
  EXPECT_EQ(FindLineOfPosition(run, 0, 1, 0)->StartUnit, 0);
  EXPECT_EQ(FindLineOfPosition(run, 1, 0, 0), nullptr);
  RECT caret;
  ASSERT_TRUE(GetCaretBox(frame.get(), LayoutPOS{0, 0, 12, 0}, g_pTextDefaults, &caret));
  // Two letters of "cccc" before unit 12, from the span start 2.
  EXPECT_EQ(caret.left, 2 + 16);
  EXPECT_EQ(caret.top, line->Box[1]);
  EXPECT_EQ(caret.bottom, line->Box[3]);
  // The unit nearest an x: left of a letter's middle is its start.
  TypesetSTATUS status;
  status.SetParagraph(static_cast<ParaGRAPH*>(run[1].Node), &g_pTextDefaults->m_ParaFormats,
                      &g_pTextDefaults->m_TextFormats, 0);
  const LayoutLINE* first = FindLineOfPosition(run, 0, 0, 0);
  EXPECT_EQ(PositionFromLineX(*first, status, static_cast<ParaGRAPH*>(run[1].Node), 9, 13, nullptr), 1);
  EXPECT_EQ(PositionFromLineX(*first, status, static_cast<ParaGRAPH*>(run[1].Node), 9, 5, nullptr), 0);

  // An undoable insertion before "cccc": recorded, laid out again.
  TextUndoGroups().clear();
  const WCHAR xx[] = {'x', 'x'};
  ASSERT_TRUE(InsertTextUndoable(frame.get(), LayoutPOS{0, 0, 10, 0}, xx, 2));
  ASSERT_EQ(TextUndoGroups().size(), 1u);
  EXPECT_EQ(TextUndoGroups()[0][0].Inserted, 2);
  EXPECT_TRUE(TextUndoGroups()[0][0].Replaced.empty());
  EXPECT_EQ(frame->TextInfo()->m_nLayout, 0);
  // A replacement keeps the units it took.
  const WCHAR y = 'y';
  ASSERT_TRUE(ReplaceTextUndoable(frame.get(), LayoutPOS{0, 0, 0, 0}, 4, &y, 1));
  ASSERT_EQ(TextUndoGroups().size(), 2u);
  EXPECT_EQ(std::u16string(TextUndoGroups()[1][0].Replaced.begin(), TextUndoGroups()[1][0].Replaced.end()), u"aaaa");
  auto* paragraph = static_cast<ParaGRAPH*>(
      static_cast<ParaSECTION*>(frame->TextInfo()->m_pText->m_Sections.GetAt(0))->m_Paragraphs.GetAt(0));
  EXPECT_EQ(std::u16string(paragraph->m_pText, paragraph->m_pText + paragraph->m_nLength), u"y bbbb xxcccc");
  EXPECT_FALSE(ReplaceTextUndoable(frame.get(), LayoutPOS{0, 5, 0, 0}, 1, &y, 1));
  EXPECT_FALSE(ReplaceTextUndoable(frame.get(), LayoutPOS{0, 0, 99, 0}, 1, &y, 1));
  TextUndoGroups().clear();
}

TEST_F(TypesetFixture, EditsKeepTheFramePositionsInStep) {
  MakeFrame(0, 0, 80, 300, {u"aaaa bbbb"});
  FrameTxtINFO* h = frame->TextInfo();
  h->m_Start = LayoutPOS{1, 0, 5, 0};
  h->m_End = LayoutPOS{2, 0, 3, 0};
  AdjustEditPositions(h, 0, 0, 2, 4);
  EXPECT_EQ(h->m_Start.Unit, 9u);
  EXPECT_EQ(h->m_End.Unit, 3u);  // another section
  // A deletion that covers the start pulls it back to the deletion's start.
  AdjustEditPositions(h, 0, 0, 3, -8);
  EXPECT_EQ(h->m_Start.Unit, 3u);
  // Positions before the change stay.
  AdjustEditPositions(h, 0, 0, 3, 5);
  EXPECT_EQ(h->m_Start.Unit, 3u);
  AdjustEditPositions(h, 0, 1, 0, 5);
  EXPECT_EQ(h->m_Start.Unit, 3u);
}

TEST_F(TypesetFixture, StepsAndHeads) {
  std::u16string text = u"ab" + qztest::FormatCode(133, 0) + qztest::FormatCode(133, 1) + u"c";
  const WCHAR head[] = {12, 1, 0, 12};
  MakeFrame(0, 0, 200, 300, {std::u16string(reinterpret_cast<const char16_t*>(head), 4) + u"x", text});
  auto* section = static_cast<ParaSECTION*>(frame->TextInfo()->m_pText->m_Sections.GetAt(0));
  auto* p0 = static_cast<ParaGRAPH*>(section->m_Paragraphs.GetAt(0));
  auto* p1 = static_cast<ParaGRAPH*>(section->m_Paragraphs.GetAt(1));
  EXPECT_EQ(SkipParagraphHead(p0), 4);
  EXPECT_EQ(SkipParagraphHead(p1), 0);
  LayoutPOS pos{0, 1, 8, 0};
  StepPositionBack(p1, &pos);
  EXPECT_EQ(pos.Unit, 2u);
}

TEST_F(TypesetFixture, RunGeometry) {
  MakeFrame(0, 0, 80, 300, {u"aaaa bbbb cccc"});
  Layout();
  LayoutLINE* run = RunRecords(frame->TextInfo()->m_nLayout);
  LineRECT extent, bounds;
  GetRunExtent(run, &extent);
  GetRunBounds(run, &bounds);
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(extent.y0, lines[0].Box[1]);
  EXPECT_EQ(extent.y1, lines[1].Box[3]);
  EXPECT_EQ(extent.x0, 2);
  // The stored bounds were taken before the scroll reset moved the lines by 2.
  EXPECT_EQ(bounds.x0, 2);
  EXPECT_NEAR(bounds.y1, extent.y1, 2);
  EXPECT_EQ(FindColumnAt(run, 10, lines[0].Box[1] + 1), run);
  EXPECT_EQ(FindColumnAt(run, 500, lines[0].Box[1] + 1), nullptr);
  OffsetRunLines(run, 7, 0);
  EXPECT_EQ(Lines()[0].Box[1], lines[0].Box[1] + 7);
  EXPECT_EQ(Lines()[1].Box[3], lines[1].Box[3] + 7);
}


// A click places the cursor before the character whose first pixel column it
// hits and after the one whose last pixel column it hits, on every line of
// both columns of a section, in a frame across the page and in one down it
// (laid out the same way, turned when drawn): every character of full lines
// that wrap, ideographs 16 wide from the line's start.
TEST_F(TypesetFixture, AClickPlacesTheCursorBesideTheCharacterAtItsEdgePixels) {
  constexpr int kSize = 16, kPerLine = 8;
  const std::u16string text = u"\u4E00\u4E01\u4E02\u4E03\u4E04\u4E05\u4E06\u4E07\u4E08\u4E09\u4E0A\u4E0B"
                              u"\u4E0C\u4E0D\u4E0E\u4E0F\u4E10\u4E11\u4E12\u4E13\u4E14\u4E15\u4E16\u4E17"
                              u"\u4E18\u4E19\u4E1A\u4E1B\u4E1C\u4E1D\u4E1E\u4E1F";
  for (const bool vertical : {false, true}) {
    SCOPED_TRACE(vertical ? "down" : "across");
    // Two columns of eight ideographs, 20 pixels apart, inside the margins
    // of 2; room for two lines in each (lines run down a vertical frame).
    const int length = 4 + 2 * kPerLine * kSize + 20, breadth = 90;
    MakeFrame(0, 0, vertical ? breadth : length, vertical ? length : breadth, {text, text});
    if (vertical) frame->Frame.FrameFlag |= FF_VERTICAL;
    auto* section = static_cast<ParaSECTION*>(frame->TextInfo()->m_pText->m_Sections.GetAt(0));
    section->m_nColumns = 2;
    section->m_nGap = 52917;  // 20 pixels in 1/254000 inch
    Layout();
    const auto lines = Lines();
    ASSERT_GE(lines.size(), 4u);
    std::set<int> columnStarts;
    for (const LayoutLINE& line : lines) {
      columnStarts.insert(line.StartX);
      const int y = (line.Box[1] + line.Box[3]) / 2;
      const int count = (line.Box[0] - line.StartX) / kSize;
      EXPECT_EQ(count, kPerLine) << "a full line of ideographs";
      for (int i = 0; i < count; ++i) {
        const int first = line.StartX + i * kSize, last = first + kSize - 1;
        for (const auto& [x, unit] : {std::pair{first, line.StartUnit + i}, std::pair{last, line.StartUnit + i + 1}}) {
          LayoutPOS pos{};
          const int answer = TextPosFromPoint(&pos, frame.get(), nullptr, x, y, g_pTextDefaults, 0);
          EXPECT_TRUE(answer == 0 || (answer == 2 && i == count - 1 && x == last)) << x << "," << y;
          EXPECT_EQ(static_cast<int>(pos.Unit), unit) << "x " << x << " line from " << line.StartUnit;
        }
      }
    }
    EXPECT_EQ(columnStarts.size(), 2u) << "lines in both columns";
  }
}

}  // namespace
