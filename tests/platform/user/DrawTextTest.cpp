// DrawTextA: line breaks, tab stops and the measured rectangle.
#include <gtest/gtest.h>

#include "platform/gdi/Gdi.h"
#include "platform/user/DrawText.h"
#include "tests/platform/user/UserFixture.h"

namespace {

TEST(DrawTextLayout, LinesBreakAtEveryKindOfLineEnd) {
  using V = std::vector<std::string>;
  // The pair \r\n counts as one break, while a lone \r or a lone \n is a break of its own.
  EXPECT_EQ(qz::DrawTextLines("a\r\nb\rc\nd", false), (V{"a", "b", "c", "d"}));
  EXPECT_EQ(qz::DrawTextLines("a\n\nb", false), (V{"a", "", "b"}));
  // With the flag true the text stays one line and keeps its \n.
  EXPECT_EQ(qz::DrawTextLines("a\nb", true), (V{"a\nb"}));
  // Empty text still gives one empty line, not an empty list.
  EXPECT_EQ(qz::DrawTextLines("", false), (V{""}));
}

TEST(DrawTextLayout, PiecesStartAtTheNextTabStop) {
  using V = std::vector<int>;
  // The first piece ends at 10, so the next starts at 64; that one ends at 69, so the third starts
  // at 128. The last width moves nothing.
  EXPECT_EQ(qz::TabbedOffsets({10, 5, 0}, 64), (V{0, 64, 128}));
  EXPECT_EQ(qz::TabbedOffsets({64, 5}, 64), (V{0, 128}));   // a piece ending on a stop moves to the next
  EXPECT_EQ(qz::TabbedOffsets({70, 100, 1}, 64), (V{0, 128, 256}));
  EXPECT_EQ(qz::TabbedOffsets({3}, 64), (V{0}));
}

using DrawTextTest = UserTest;

TEST_F(DrawTextTest, MeasuresWithoutDrawingAndDrawsTheSameExtent) {
  HDC dc = ::GetDC(nullptr);
  RECT one{10, 20, 10, 20}, two{10, 20, 10, 20};
  int h1 = DrawTextA(dc, "Ab", -1, &one, DT_CALCRECT);
  int h2 = DrawTextA(dc, "Ab\r\nAbAb", -1, &two, DT_CALCRECT);
  EXPECT_GT(h1, 0);
  EXPECT_EQ(one.bottom - one.top, h1);
  // Both lines have the same height, and the longer second one sets the right edge checked below.
  EXPECT_EQ(h2, 2 * h1);
  EXPECT_GT(one.right, 10);
  EXPECT_GT(two.right, one.right);
  EXPECT_EQ(two.left, 10);
  EXPECT_EQ(two.top, 20);
  RECT tabbed{0, 0, 0, 0}, unexpanded{0, 0, 0, 0};
  DrawTextA(dc, "A\tB", 3, &tabbed, DT_CALCRECT | DT_EXPANDTABS);
  DrawTextA(dc, "A\tB", 3, &unexpanded, DT_CALCRECT);
  EXPECT_GT(tabbed.right, unexpanded.right);
  RECT drawn{0, 0, 100, 100};
  EXPECT_EQ(DrawTextA(dc, "Ab", -1, &drawn, 0), h1);
  EXPECT_EQ(drawn.right, 100);  // drawing leaves the rectangle as it was
  ::ReleaseDC(nullptr, dc);
}

}  // namespace
