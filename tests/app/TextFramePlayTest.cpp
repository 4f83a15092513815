// Text frames as a player of a title meets them: a title written by the test
// writer is played by the program headless and its frames are probed. A
// tabbed line shows every segment, a decimal stop lines up the points of
// numbers, a three-column section fills three
// columns, a word broken over lines shows its hyphens, centre and bottom
// fitting and a layout grid keep the text in the frame, and one click on a
// scroll arrow scrolls one line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend/PngFile.h"
#include "shapes/DrawOBJ.h"
#include "shapes/ShapeClasses.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TitleObjects.h"
#include "tests/support/TitleWriter.h"
#include "text/formats/TextContainers.h"
#include "text/layout/TextFrame.h"
#include "title/ActionScripts.h"

namespace fs = std::filesystem;

namespace {

// Paragraph prefix codes: base size, alignment, hyphenation language, layout
// grid and one left tab stop.
std::u16string Size(int size) { return {0x81C, static_cast<char16_t>(size), 0}; }
std::u16string Align(int align) { return {0x404, static_cast<char16_t>(align)}; }
std::u16string Language(int language) { return {0x406, static_cast<char16_t>(language)}; }
std::u16string Grid(int grid) { return {0x407, static_cast<char16_t>(grid)}; }
std::u16string LeftTab(int position) { return {0x200, 6, 0, 0, static_cast<char16_t>(position), 0, 0, 0}; }
// A stop that aligns on a character (its kind is the character's code).
std::u16string CharacterTab(char16_t character, int position) {
  return {0x200, 6, character, 0, static_cast<char16_t>(position), 0, 0, 0};
}

struct FRAMESPEC {
  RECT box;
  std::vector<std::u16string> paragraphs;
  std::u16string prefix;
  int columns = 1;
  int fitMode = 0;
  int scrollBar = 0;
};

ShapeTxtFRAME* MakeFrame(const FRAMESPEC& spec) {
  auto* frame = new ShapeTxtFRAME(spec.box.left, spec.box.top, spec.box.right, spec.box.bottom);
  frame->BrushColor1 = 0xFFFFFF;
  frame->PenLineType = 0;
  frame->ScrollBar = spec.scrollBar;
  FrameTxtINFO* holder = frame->GetTextInfo(1);
  holder->m_pText = new StringINFO;
  auto* section = static_cast<ParaSECTION*>(holder->m_pText->m_Sections.AddNew());
  section->m_nFlags = 0x10 | spec.fitMode;
  section->m_nColumns = spec.columns;
  section->m_nGap = 52917;  // 20 pixels, in the fine unit of 254000 to the inch
  for (const std::u16string& text : spec.paragraphs) {
    auto* p = static_cast<ParaGRAPH*>(section->m_Paragraphs.AddNew());
    p->SetContent(reinterpret_cast<const WCHAR*>(spec.prefix.data()), static_cast<int>(spec.prefix.size()),
                  reinterpret_cast<const WCHAR*>(text.data()), static_cast<int>(text.size()));
  }
  return frame;
}

class TextFramePLAY : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterShapeClasses();
    RegisterTextClasses();
    folder = fs::temp_directory_path() / ("qz-textplay-" + std::to_string(getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(folder);
  }

  // Plays one page of frames for 1.6 s with the input given; answers the
  // player's exit code.
  int Play(const std::vector<FRAMESPEC>& frames, const std::string& input = std::string()) {
    VelmoraDoc doc;
    qztest::SetPlainWindow(doc, 640, 480, 0xFFFFFF);
    PageNODE* page = qztest::AddTopPage(doc, "P");
    int n = 0;
    for (const FRAMESPEC& spec : frames) {
      auto* node = static_cast<ObjectNODE*>(page->AddNewChild());
      node->m_strName = ("frame" + std::to_string(n++)).c_str();
      node->m_nClassCode = static_cast<WORD>(CLS_SHAPETXTFRAME);
      node->SetObject(MakeFrame(spec));
    }
    fs::remove_all(folder / "frames");
    if (!qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / "t.qzr").string())) return -1;
    std::ofstream(folder / "input.txt") << input;
    const fs::path player = fs::path(QZ_BINARY_DIR) / "bin" / "qzplayer";
    // What is probed here are the frames; the player's leak check is a run of
    // its own (fonts made for text drawing are not yet freed at exit).
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string saved = asan ? asan : "";
    setenv("ASAN_OPTIONS", (saved + (saved.empty() ? "" : ":") + "detect_leaks=0").c_str(), 1);
    const int rc = qztest::RunProgramIn(folder, {player.string(), "--headless", "--until", "1600", "--every", "100",
                                                 "--out", (folder / "frames").string(), "--events",
                                                 (folder / "input.txt").string(), (folder / "t.qzr").string()});
    if (asan) setenv("ASAN_OPTIONS", saved.c_str(), 1);
    else unsetenv("ASAN_OPTIONS");
    return rc;
  }

  // The last frame written.
  bool LastFrame(GdiSurface& image) {
    std::vector<fs::path> all;
    for (const auto& e : fs::directory_iterator(folder / "frames")) all.push_back(e.path());
    if (all.empty()) return false;
    std::sort(all.begin(), all.end());
    return ReadPngFile(all.back().string(), image);
  }

  fs::path folder;
};

bool Ink(const GdiSurface& image, int x, int y) {
  if (x < 0 || y < 0 || x >= image.width || y >= image.height) return false;
  const std::uint32_t c = image.Row(y)[x] & 0xFFFFFF;
  // Dark enough on each channel to be text on white.
  return (c & 0xFF) < 0x80 && (c >> 8 & 0xFF) < 0x80 && (c >> 16 & 0xFF) < 0x80;
}

// The ink of a rectangle: the bounding box of its dark pixels (empty when
// there are none).
struct INK {
  int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
  bool Empty() const { return x1 < x0; }
};
INK InkIn(const GdiSurface& image, RECT r) {
  INK ink;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      if (Ink(image, x, y)) {
        ink.x0 = std::min(ink.x0, x);
        ink.y0 = std::min(ink.y0, y);
        ink.x1 = std::max(ink.x1, x + 1);
        ink.y1 = std::max(ink.y1, y + 1);
      }
  return ink;
}

// The rows of ink of a rectangle: runs of rows that hold dark pixels, each
// with the horizontal extent of its ink.
std::vector<INK> InkLines(const GdiSurface& image, RECT r) {
  std::vector<INK> lines;
  bool open = false;
  for (int y = r.top; y < r.bottom; ++y) {
    const INK row = InkIn(image, RECT{r.left, y, r.right, y + 1});
    if (row.Empty()) {
      open = false;
      continue;
    }
    if (!open) lines.push_back(row);
    INK& l = lines.back();
    l.x0 = std::min(l.x0, row.x0);
    l.x1 = std::max(l.x1, row.x1);
    l.y1 = row.y1;
    open = true;
  }
  return lines;
}


constexpr char16_t kTab = 29;

TEST_F(TextFramePLAY, EveryPartOfTheFrameTextShows) {
  const RECT tabs{20, 10, 400, 95}, columns{20, 100, 620, 260};
  const RECT centre{20, 270, 200, 470}, bottom{220, 270, 400, 470}, grid{420, 270, 600, 470};
  std::vector<FRAMESPEC> frames;
  // Text before a tab stop: four characters, then one.
  frames.push_back({tabs, {u"AAAA" + std::u16string(1, kTab) + u"B", u"A" + std::u16string(1, kTab) + u"B"},
                    Size(16) + LeftTab(150)});
  frames.push_back({columns, std::vector<std::u16string>(12, u"column"), Size(16), 3});
  frames.push_back({centre, {u"fit", u"fit"}, Size(16), 1, 1});
  frames.push_back({bottom, {u"fit", u"fit"}, Size(16), 1, 2});
  frames.push_back({grid, {u"grid", u"grid"}, Size(16) + Grid(1)});
  ASSERT_EQ(Play(frames), 0);
  GdiSurface image;
  ASSERT_TRUE(LastFrame(image));

  // Both tabbed lines show the text before the tab and the text at the stop
  // (150 into the text area, which starts 2 inside the box).
  const auto tabLines = InkLines(image, tabs);
  ASSERT_EQ(tabLines.size(), 2u);
  for (const INK& line : tabLines) {
    EXPECT_FALSE(InkIn(image, RECT{tabs.left, line.y0, tabs.left + 120, line.y1}).Empty()) << "before the tab";
    EXPECT_FALSE(InkIn(image, RECT{tabs.left + 150, line.y0, tabs.right, line.y1}).Empty()) << "after the tab";
  }

  // Three columns of 186 between gaps of 20, four lines each.
  for (int i = 0; i < 3; ++i) {
    const int left = columns.left + 2 + i * (186 + 20);
    const RECT column{left, columns.top, left + 186, columns.bottom};
    EXPECT_EQ(InkLines(image, column).size(), 4u) << "column " << i;
  }

  // Centred: as much room above the text as below it; at the bottom: the
  // text ends near the frame's bottom; on a grid: the text shows.
  const INK c = InkIn(image, centre);
  ASSERT_FALSE(c.Empty()) << "centred text in sight";
  EXPECT_NEAR(c.y0 - centre.top, centre.bottom - c.y1, 12);
  const INK b = InkIn(image, bottom);
  ASSERT_FALSE(b.Empty()) << "bottom-aligned text in sight";
  EXPECT_LT(bottom.bottom - b.y1, 16);
  EXPECT_GT(b.y0 - bottom.top, 80);
  EXPECT_EQ(InkLines(image, grid).size(), 2u) << "both lines on the grid in sight";
}

// The pieces of a line's ink: runs of columns with ink between empty columns.
std::vector<INK> InkPieces(const GdiSurface& image, const INK& line) {
  std::vector<INK> pieces;
  bool open = false;
  for (int x = line.x0; x < line.x1; ++x) {
    const INK column = InkIn(image, RECT{x, line.y0, x + 1, line.y1});
    if (column.Empty()) {
      open = false;
      continue;
    }
    if (!open) pieces.push_back(column);
    INK& piece = pieces.back();
    piece.x1 = column.x1;
    piece.y0 = std::min(piece.y0, column.y0);
    piece.y1 = std::max(piece.y1, column.y1);
    open = true;
  }
  return pieces;
}

// A stop on the character '.' lines up the points of numbers of any length
// on both sides of it; a number without a point ends at the stop. The frame
// stands away from the window's left edge, and one line has text before its
// tab.
TEST_F(TextFramePLAY, ADecimalStopLinesUpThePoints) {
  const RECT box{37, 10, 600, 470};
  const int stop = 180;
  const std::vector<std::u16string> numbers = {u"12.5", u"3.25", u"1234.125", u"0.5", u"1234"};
  FRAMESPEC spec{box, {}, Size(24) + CharacterTab(u'.', stop)};
  for (const std::u16string& n : numbers) spec.paragraphs.push_back(std::u16string(1, kTab) + n);
  spec.paragraphs.push_back(u"AB" + std::u16string(1, kTab) + u"6.75");
  ASSERT_EQ(Play({spec}), 0);
  GdiSurface image;
  ASSERT_TRUE(LastFrame(image));
  const auto lines = InkLines(image, box);
  ASSERT_EQ(lines.size(), numbers.size() + 1);
  // The text area starts 2 inside the box.
  const int stopX = box.left + 2 + stop;
  int firstPoint = -1;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    const auto pieces = InkPieces(image, lines[i]);
    // The point is the piece whose ink stays in the lowest third of the line.
    const INK* point = nullptr;
    for (const INK& piece : pieces)
      if (piece.y0 >= lines[i].y0 + (lines[i].y1 - lines[i].y0) * 2 / 3) point = &piece;
    if (i == 4) {
      ASSERT_EQ(point, nullptr);
      EXPECT_LE(lines[i].x1, stopX + 1) << "a number without a point ends at the stop";
      EXPECT_GE(lines[i].x1, stopX - 6);
      continue;
    }
    ASSERT_NE(point, nullptr);
    EXPECT_GE(point->x0, stopX) << "the point starts at the stop";
    EXPECT_LE(point->x0, stopX + 6);
    if (firstPoint < 0) firstPoint = point->x0;
    EXPECT_NEAR(point->x0, firstPoint, 1) << "the points stand in one column";
  }
}

// A word of 48 letters over four lines: the built-in hyphenation rule
// (language 0) allows a break after every sixth letter; the frame is made
// 15 letters wide, so each line holds 12 letters and the first three end with
// a hyphen, which the fourth, of the same 12 letters, lacks.
TEST_F(TextFramePLAY, AHyphenatedWordShowsItsHyphens) {
  const std::u16string word(48, u'n');
  const std::u16string prefix = Size(16) + Language(0) + Align(15);
  // The letter's width, from the word on one line.
  ASSERT_EQ(Play({{RECT{20, 20, 620, 100}, {word}, prefix}}), 0);
  GdiSurface image;
  ASSERT_TRUE(LastFrame(image));
  const INK one = InkIn(image, RECT{20, 20, 620, 100});
  ASSERT_FALSE(one.Empty());
  const int letter = (one.x1 - one.x0 + 24) / 48;
  ASSERT_GT(letter, 2);
  const RECT box{20, 20, 20 + 4 + 15 * letter, 300};
  ASSERT_EQ(Play({{box, {word}, prefix}}), 0);
  ASSERT_TRUE(LastFrame(image));
  const auto lines = InkLines(image, box);
  ASSERT_EQ(lines.size(), 4u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(lines[i].x0, lines[3].x0, 1) << i;
    EXPECT_GE(lines[i].x1, lines[3].x1 + 3) << "line " << i << " ends with a hyphen";
  }
}

// One click on the down arrow of a frame's scroll bar scrolls one line; held
// past half a second it goes on at a pace of the clock, one line every 50
// ms. The line shown first is told by its length (line i holds i + 1
// letters).
TEST_F(TextFramePLAY, OneClickOnAScrollArrowScrollsOneLine) {
  const RECT box{20, 20, 300, 200};
  FRAMESPEC spec{box, {}, Size(16)};
  for (int i = 0; i < 20; ++i) spec.paragraphs.push_back(std::u16string(static_cast<std::size_t>(i + 1), u'n'));
  spec.scrollBar = 1;
  std::unique_ptr<ShapeTxtFRAME> probe(MakeFrame(spec));
  RECT bar, up, down;
  probe->GetScrollBarRects(&bar, &up, &down, nullptr, nullptr, nullptr);
  const std::string at = " " + std::to_string((down.left + down.right) / 2) + " " +
                         std::to_string((down.top + down.bottom) / 2) + "\n";
  struct Case {
    std::string input;
    int firstLine;
  };
  const Case cases[] = {{"t=900 click" + at, 1}, {"t=900 down" + at + "t=1430 up" + at, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    ASSERT_EQ(Play({spec}, c.input), 0);
    GdiSurface image;
    ASSERT_TRUE(LastFrame(image));
    const auto lines = InkLines(image, RECT{box.left, box.top, bar.left - 1, box.bottom});
    ASSERT_GE(lines.size(), 3u);
    const int first = lines[0].x1 - lines[0].x0, second = lines[1].x1 - lines[1].x0;
    ASSERT_GT(second, first);
    const double letter = second - first;
    EXPECT_NEAR((first + letter / 2) / letter - 1, c.firstLine, 0.4) << "the line shown first";
  }
}

}  // namespace
