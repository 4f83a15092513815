// Text frames as a player of a title meets them: a title written by the test
// writer is played by the program headless and its frames are probed. A
// tabbed line shows every segment, a decimal stop lines up the points of
// numbers, a three-column section fills three
// columns, a word broken over lines shows its hyphens, centre and bottom
// fitting and a layout grid keep the text in the frame, and one click on a
// scroll arrow scrolls one line. Western marks keep western spacing in every
// punctuation mode; columns hold consecutive lines in every fit mode, across
// and down the page, and tab stops work in each of them; hot text answers
// clicks on every part of its characters and nowhere else. A narrow western
// mark or bracket opens no gap beside Chinese. Hot text answers on the first
// and last pixel of each character, in every column, and so do the parts of
// the scroll bar. A section whose columns cannot fit shows its text in one
// column.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend/PngFile.h"
#include "render/FontID.h"
#include "shapes/DrawOBJ.h"
#include "shapes/ShapeClasses.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TitleObjects.h"
#include "tests/support/TitleWriter.h"
#include "text/formats/ParaText.h"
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

std::u16string PunctMode(int mode) { return {0x40B, static_cast<char16_t>(mode)}; }

struct FRAMESPEC {
  RECT box;
  std::vector<std::u16string> paragraphs;
  std::u16string prefix;
  int columns = 1;
  int fitMode = 0;
  int scrollBar = 0;
  int startLine = 0;  // the line shown first when the page opens
  bool vertical = false;
  int hotId = -1;          // a hot-text record of this id
  std::string hotProgram = std::string();  // and the program of its response
  // Further sections after the first, each (columns, paragraphs): the
  // paragraphs are taken in order, the first section keeps what is left.
  std::vector<std::pair<int, int>> more = {};
  int gap = 52917;  // between columns: 20 pixels, in the fine unit of 254000 to the inch
};

ShapeTxtFRAME* MakeFrame(const FRAMESPEC& spec) {
  auto* frame = new ShapeTxtFRAME(spec.box.left, spec.box.top, spec.box.right, spec.box.bottom);
  frame->BrushColor1 = 0xFFFFFF;
  frame->PenLineType = 0;
  frame->ScrollBar = spec.scrollBar;
  frame->StartLine = spec.startLine;
  if (spec.vertical) frame->Frame.FrameFlag |= FF_VERTICAL;
  if (spec.hotId >= 0) {
    auto* hot = new HotTXT;
    hot->ID = spec.hotId;
    hot->Feedback.reset(new FeedbackSCRIPT);
    hot->Feedback->ProgramText = spec.hotProgram.c_str();
    frame->HotTxtArray->Add(hot);
  }
  FrameTxtINFO* holder = frame->GetTextInfo(1);
  holder->m_pText = new StringINFO;
  std::size_t first = spec.paragraphs.size();
  for (const auto& [columns, count] : spec.more) first -= static_cast<std::size_t>(count);
  std::vector<std::pair<int, std::size_t>> sections = {{spec.columns, first}};
  for (const auto& [columns, count] : spec.more) sections.emplace_back(columns, static_cast<std::size_t>(count));
  std::size_t next = 0;
  for (const auto& [columns, count] : sections) {
    auto* section = static_cast<ParaSECTION*>(holder->m_pText->m_Sections.AddNew());
    section->m_nFlags = 0x10 | spec.fitMode;
    section->m_nColumns = columns;
    section->m_nGap = spec.gap;
    for (std::size_t k = 0; k < count; ++k) {
      const std::u16string& text = spec.paragraphs[next++];
      auto* p = static_cast<ParaGRAPH*>(section->m_Paragraphs.AddNew());
      p->SetContent(reinterpret_cast<const WCHAR*>(spec.prefix.data()), static_cast<int>(spec.prefix.size()),
                    reinterpret_cast<const WCHAR*>(text.data()), static_cast<int>(text.size()));
    }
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
  int Play(const std::vector<FRAMESPEC>& frames, const std::string& input = std::string(),
           const std::function<void(PageNODE*)>& more = nullptr) {
    VelmoraDoc doc;
    qztest::SetPlainWindow(doc, windowWidth, windowHeight, 0xFFFFFF);
    PageNODE* page = qztest::AddTopPage(doc, "P");
    if (more) more(page);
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
    const int rc = qztest::RunProgramIn(folder, {player.string(), "--headless", "--until", std::to_string(untilMs), "--every", "100",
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

  // The input of a click at each point, the points taken from the two
  // halves of the list in turn: a click within 2 pixels of the one before
  // and within the double-click time is the second half of a double click,
  // which runs the double-click response and not the hot text's, so no two
  // clicks in a row may stand that close. The play runs until the last one
  // has been answered.
  std::string ClickEach(const std::vector<POINT>& all) {
    const std::size_t half = (all.size() + 1) / 2;
    std::vector<POINT> order;
    for (std::size_t i = 0; i < half; ++i) {
      order.push_back(all[i]);
      if (half + i < all.size()) order.push_back(all[half + i]);
    }
    std::string input;
    int t = 700;
    for (std::size_t i = 0; i < order.size(); ++i) {
      const POINT& p = order[i];
      if (i > 0) {
        EXPECT_TRUE(std::abs(p.x - order[i - 1].x) > 2 || std::abs(p.y - order[i - 1].y) > 2) << "click " << i;
      }
      input += "t=" + std::to_string(t) + " click " + std::to_string(p.x) + " " + std::to_string(p.y) + "\n";
      t += 120;
    }
    untilMs = t + 300;
    return input;
  }

  // A box that the response of hot text moves 4 pixels to the right: its
  // place after a run of clicks counts the answers.
  static constexpr RECT kFlag{20, 540, 40, 560};
  static void AddFlag(PageNODE* page) { qztest::AddFilledBox(page, "Flag", kFlag, 0xFF00FF); }
  // Where the flag's left edge stands in a frame.
  static int FlagAt(const GdiSurface& image) {
    for (int x = 0; x < image.width; ++x)
      if ((image.Row(kFlag.top + 10)[x] & 0xFFFFFF) == 0xFF00FF) return x;
    return -1;
  }

  // Clicks every point of `hits`, then every point of `misses`, each run in
  // a play of its own: each hit moves the flag once, no miss moves it.
  void ExpectHitsAnswerAndMissesDoNot(const std::vector<FRAMESPEC>& frames, const std::vector<POINT>& hits,
                                      const std::vector<POINT>& misses) {
    struct RUN {
      const char* name;
      const std::vector<POINT>* points;
      std::size_t answers;
    };
    GdiSurface image;
    for (const RUN& run : {RUN{"hits", &hits, hits.size()}, RUN{"misses", &misses, 0}}) {
      SCOPED_TRACE(run.name);
      ASSERT_EQ(Play(frames, ClickEach(*run.points), AddFlag), 0);
      ASSERT_TRUE(LastFrame(image));
      EXPECT_EQ(FlagAt(image), kFlag.left + 4 * static_cast<int>(run.answers)) << "4 pixels an answer";
    }
  }

  // Plays sections of several numbers of columns (see its definition).
  void ExpectColumnsShowOneColumnsLines(const std::vector<int>& columns, int gap,
                                        const std::vector<std::u16string>& paragraphs, int size,
                                        const std::function<RECT(bool, int)>& box);

  fs::path folder;
  int windowWidth = 640, windowHeight = 480;
  int untilMs = 1600;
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
  const std::vector<std::u16string> numbers = {u"12.5", u"3.25", u"1234.125", u"0.5", u"1234", u".5", u"\u4E2D\u6587.5"};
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
  int firstPoint = -1, firstAfter = -1;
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
    // The digit after the point follows it as closely in every number.
    const INK* after = point + 1;
    ASSERT_LT(after, pieces.data() + pieces.size());
    if (firstAfter < 0) firstAfter = after->x0;
    EXPECT_NEAR(after->x0, firstAfter, 1) << "the digit after the point";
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

// Western text keeps its own spacing around its narrow marks in every
// punctuation mode: each line is as long as the same line with its marks
// replaced by letters of about their width (I for . , : ; !, e for ? and r
// for the brackets), give or take the small differences of those widths; the
// compression tables would add half an em at each mark, and the pair table
// a quarter em after ! and ? before a letter or digit. Each line stands
// between two H, so that both lines begin and end with the same ink.
TEST_F(TextFramePLAY, WesternMarksKeepWesternSpacing) {
  const std::vector<std::u16string> texts = {u"www.example.com", u"readme.txt", u"e.g. U.S.A.", u"12:30",
                                             u"a,b",           u"x;y",        u"Clicks: 0",   u"a, b",
                                             u"http://x.org",  u"f(x) (y)",   u"Why? (no)",
                                             u"x.php?id=3",    u"Hey!You?Me", u"?!1 !2 ?z"};
  auto lettered = [](std::u16string t) {
    int marks = 0;
    for (char16_t& c : t) {
      if (c == u'.' || c == u',' || c == u':' || c == u';' || c == u'!') c = u'I', ++marks;
      else if (c == u'(' || c == u')') c = u'r', ++marks;
      else if (c == u'?') c = u'e', ++marks;
    }
    return std::make_pair(t, marks);
  };
  windowWidth = 800;
  windowHeight = 600;
  for (int mode : {4, 5, 6, 7, 8}) {
    SCOPED_TRACE("punctuation mode " + std::to_string(mode));
    // Six lines at a time, the marked ones on the left.
    for (std::size_t from = 0; from < texts.size(); from += 6) {
      const std::size_t to = std::min(texts.size(), from + 6);
      const RECT marksBox{10, 10, 395, 590}, lettersBox{405, 10, 790, 590};
      FRAMESPEC marked{marksBox, {}, Size(24) + Align(15) + PunctMode(mode)};
      FRAMESPEC plain{lettersBox, {}, Size(24) + Align(15) + PunctMode(mode)};
      for (std::size_t i = from; i < to; ++i) {
        marked.paragraphs.push_back(u"H" + texts[i] + u"H");
        plain.paragraphs.push_back(u"H" + lettered(texts[i]).first + u"H");
      }
      ASSERT_EQ(Play({marked, plain}), 0);
      GdiSurface image;
      ASSERT_TRUE(LastFrame(image));
      const auto a = InkLines(image, marksBox), b = InkLines(image, lettersBox);
      ASSERT_EQ(a.size(), to - from);
      ASSERT_EQ(b.size(), to - from);
      for (std::size_t i = from; i < to; ++i) {
        SCOPED_TRACE(i);
        const int marks = lettered(texts[i]).second;
        const int withMarks = a[i - from].x1 - a[i - from].x0, withLetters = b[i - from].x1 - b[i - from].x0;
        EXPECT_NEAR(withMarks, withLetters, 2 + 2 * marks) << "a line with marks is as long as one with letters";
      }
    }
  }
  // A full-width comma between ideographs keeps the tables of mode 5: half
  // its cell and the half an em after it, a whole cell as an ideograph has
  // (without the tables' amount it would be half a cell short).
  const RECT box{10, 10, 340, 100};
  ASSERT_EQ(Play({{box, {u"H\u4E2D\uFF0C\u4E2DH", u"H\u4E2D\u4E2D\u4E2DH"}, Size(24) + Align(15)}}), 0);
  GdiSurface image;
  ASSERT_TRUE(LastFrame(image));
  const auto lines = InkLines(image, box);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NEAR(lines[0].x1 - lines[0].x0, lines[1].x1 - lines[1].x0, 2);
}

// The runs of columns of a rectangle that hold ink, right to left, each with
// the vertical extent of its ink: the lines of vertical text.
std::vector<INK> InkColumnsRightToLeft(const GdiSurface& image, RECT r) {
  std::vector<INK> columns = InkPieces(image, INK{r.left, r.top, r.right, r.bottom});
  std::reverse(columns.begin(), columns.end());
  return columns;
}

// The marks of Western text that the code page writes in two bytes (curly
// quotes, dashes, the ellipsis, primes) keep Western spacing in a Western
// line in every punctuation mode: each line is as long as the same line with
// one-byte marks or letters of about their width in their places (" ' for
// the quotes, n for the en dash, ... for the ellipsis), give or take those
// widths. The quotes were set as full-width punctuation (half an em and
// half an em of gap: "“Quoted,” she" read "“ Quoted,”   she") and an en
// dash took a quarter em on either side between digits. Between ideographs
// they keep what the punctuation rules give them, across the page and down
// it: a quote stands as the full-width bracket of its side does, a dash and
// an ellipsis take an em each as an ideograph does.
TEST_F(TextFramePLAY, TwoByteWesternMarksKeepWesternSpacingAndFullWidthAmongIdeographs) {
  const struct {
    const char16_t* text;
    const char16_t* plain;
    int slack;    // what the widths of the marks and their stand-ins differ by
    bool pieces;  // whether the marks have as many pieces of ink as their stand-ins
  } lines[] = {{u"“Quoted,” she said", u"\"Quoted,\" she said", 5, true},
               {u"x ‘and again’ x", u"x 'and again' x", 8, true},
               {u"pp. 10–12 – see", u"pp. 10n12 n see", 5, true},
               {u"wait… and", u"wait... and", 8, true},
               {u"5′ 6″ x", u"5' 6\" x", 4, false}};
  const struct {
    char16_t mark, as;
  } among[] = {{u'“', u'（'}, {u'‘', u'（'}, {u'”', u'）'}, {u'’', u'）'}, {u'—', u'中'}, {u'…', u'中'}};
  windowWidth = 800;
  windowHeight = 600;
  for (int mode : {0, 3, 4, 5, 6, 7, 8}) {
    SCOPED_TRACE("punctuation mode " + std::to_string(mode));
    const std::u16string prefix = Size(24) + Align(15) + PunctMode(mode);
    const RECT marksBox{10, 10, 290, 330}, plainBox{300, 10, 580, 330};
    const RECT ideographs{590, 10, 690, 345}, counterparts{695, 10, 795, 345};
    const RECT columns{10, 350, 395, 590}, counterColumns{405, 350, 790, 590};
    FRAMESPEC marked{marksBox, {}, prefix}, plain{plainBox, {}, prefix};
    for (const auto& l : lines) {
      marked.paragraphs.push_back(l.text);
      plain.paragraphs.push_back(l.plain);
    }
    FRAMESPEC across{ideographs, {}, prefix}, acrossAs{counterparts, {}, prefix};
    FRAMESPEC down{columns, {}, prefix}, downAs{counterColumns, {}, prefix};
    down.vertical = downAs.vertical = true;
    for (const auto& a : among) {
      for (FRAMESPEC* f : {&across, &down}) f->paragraphs.push_back({u'中', a.mark, u'中', u'中'});
      for (FRAMESPEC* f : {&acrossAs, &downAs}) f->paragraphs.push_back({u'中', a.as, u'中', u'中'});
    }
    ASSERT_EQ(Play({marked, plain, across, acrossAs, down, downAs}), 0);
    GdiSurface image;
    ASSERT_TRUE(LastFrame(image));
    const auto a = InkLines(image, marksBox), b = InkLines(image, plainBox);
    ASSERT_EQ(a.size(), std::size(lines));
    ASSERT_EQ(b.size(), std::size(lines));
    for (std::size_t i = 0; i < std::size(lines); ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(a[i].x1 - a[i].x0, b[i].x1 - b[i].x0, lines[i].slack) << "a line with the marks is as long";
      if (lines[i].pieces) {
        EXPECT_EQ(InkPieces(image, a[i]).size(), InkPieces(image, b[i]).size()) << "the marks stand clear of the letters";
      }
    }
    // The compressing modes set a quote in half a cell with its gap, as a
    // full-width bracket; the others at its advance, narrower than a bracket.
    if (mode < 4) continue;
    const auto c = InkLines(image, ideographs), d = InkLines(image, counterparts);
    const auto e = InkColumnsRightToLeft(image, columns), f = InkColumnsRightToLeft(image, counterColumns);
    ASSERT_EQ(c.size(), std::size(among));
    ASSERT_EQ(d.size(), std::size(among));
    ASSERT_EQ(e.size(), std::size(among));
    ASSERT_EQ(f.size(), std::size(among));
    for (std::size_t i = 0; i < std::size(among); ++i) {
      SCOPED_TRACE(std::to_string(static_cast<int>(among[i].mark)));
      EXPECT_EQ(c[i].x1 - c[i].x0, d[i].x1 - d[i].x0) << "across";
      EXPECT_EQ(e[i].y1 - e[i].y0, f[i].y1 - f[i].y0) << "down";
    }
  }
}

// Every narrow mark and bracket of western text on both sides of an
// ideograph, a kana, a full-width mark and a western letter, in every
// punctuation mode, across and down: the mark takes what it takes between
// two western letters and opens no gap of its own (a narrow comma or stop
// after an ideograph, or a bracket before one, opened half an em). Beside
// an ideograph, a kana or a letter n, "n m n" is longer than "n n" by what
// "H m H" is longer than "H H"; beside a full-width mark F, which keeps
// the half of its cell that it is owed beside western text, "F m F" is
// longer than "F a F" by what "H m H" is longer than "H a H" (for a
// straight quote, a western symbol: "#" in place of "a").
TEST_F(TextFramePLAY, NarrowMarksOpenNoGapBesideChinese) {
  // The western marks and the half-width ones: ｡ ｢ ｣ ､.
  const std::u16string marks = u".,:;!?()[]{}\"'\uFF61\uFF62\uFF63\uFF64";
  const std::u16string close = u"\u4E2D\u3042a", wide = u"\uFF0C\uFF08";
  struct LINE {
    std::u16string text, reference;  // the line and the one it is measured against
    std::u16string western, westernReference;
  };
  std::vector<LINE> cases;
  for (char16_t m : marks) {
    for (char16_t n : close) cases.push_back({{n, m, n}, {n, n}, {u'H', m, u'H'}, u"HH"});
    // The straight quotes go with the other western symbols (mode 7 gives a
    // full-width mark nothing back beside those): measured against "#".
    const char16_t like = m == u'"' || m == u'\'' ? u'#' : u'a';
    for (char16_t f : wide) cases.push_back({{f, m, f}, {f, like, f}, {u'H', m, u'H'}, {u'H', like, u'H'}});
  }
  // The lines played: each text once, in the order first met.
  std::vector<std::u16string> lines;
  auto index = [&](const std::u16string& t) {
    const auto at = std::find(lines.begin(), lines.end(), t);
    if (at != lines.end()) return static_cast<std::size_t>(at - lines.begin());
    lines.push_back(t);
    return lines.size() - 1;
  };
  std::vector<std::array<std::size_t, 4>> at;
  for (const LINE& c : cases) at.push_back({index(c.text), index(c.reference), index(c.western), index(c.westernReference)});
  windowWidth = 800;
  windowHeight = 600;
  // Ten lines to a frame, five frames to a play.
  constexpr std::size_t kPerFrame = 10, kFrames = 5;
  for (bool vertical : {false, true})
    for (int mode : {4, 5, 6, 7, 8}) {
      SCOPED_TRACE(std::string(vertical ? "down" : "across") + ", punctuation mode " + std::to_string(mode));
      // The length of each line's ink along the line.
      std::vector<int> length;
      for (std::size_t first = 0; first < lines.size(); first += kPerFrame * kFrames) {
        std::vector<FRAMESPEC> frames;
        for (std::size_t from = first; from < std::min(lines.size(), first + kPerFrame * kFrames); from += kPerFrame) {
          const int slot = static_cast<int>(frames.size());
          const RECT box = vertical ? RECT{10, 10 + slot * 115, 790, 120 + slot * 115}
                                    : RECT{10 + slot * 158, 10, 160 + slot * 158, 590};
          FRAMESPEC spec{box, {}, Size(24) + Align(15) + PunctMode(mode)};
          spec.vertical = vertical;
          // Between two letters H, tall enough to hold a line of low marks
          // together.
          for (std::size_t i = from; i < std::min(lines.size(), from + kPerFrame); ++i)
            spec.paragraphs.push_back(u"H" + lines[i] + u"H");
          frames.push_back(spec);
        }
        ASSERT_EQ(Play(frames), 0);
        GdiSurface image;
        ASSERT_TRUE(LastFrame(image));
        for (const FRAMESPEC& f : frames) {
          // Ink less than half an em from the line before belongs to it: the
          // half-width marks ｡ ､ stand low in their cell, below "HH".
          std::vector<INK> seen;
          for (const INK& l : vertical ? InkColumnsRightToLeft(image, f.box) : InkLines(image, f.box)) {
            if (!seen.empty() && (vertical ? seen.back().x0 - l.x1 : l.y0 - seen.back().y1) < 12) {
              INK& b = seen.back();
              b = INK{std::min(b.x0, l.x0), std::min(b.y0, l.y0), std::max(b.x1, l.x1), std::max(b.y1, l.y1)};
            } else {
              seen.push_back(l);
            }
          }
          ASSERT_EQ(seen.size(), f.paragraphs.size()) << "every line in sight";
          for (const INK& l : seen) length.push_back(vertical ? l.y1 - l.y0 : l.x1 - l.x0);
        }
      }
      for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& [text, reference, western, westernReference] = at[i];
        const std::u16string& t = cases[i].text;
        char name[40];
        std::snprintf(name, sizeof name, "line %04X %04X %04X", t[0], t[1], t[2]);
        SCOPED_TRACE(name);
        EXPECT_NEAR(length[text] - length[reference], length[western] - length[westernReference], 2)
            << "the mark takes what it takes in western text";
      }
    }
}

// The half-width forms that may not start a line (the small kana ｧ-ｯ, the
// long vowel mark ｰ, the sound marks ﾞ ﾟ and the middle dot ･) go to the next
// line with the kana before them, across and down, as their full-width forms
// do: a line of seven half ems holds "ｱｱｱｱｱｱ" and the seventh kana goes on
// with the mark (ﾞ stood alone at the start of a line, its ｶ left above).
// Each is played beside the same line with a kana ｱ in the mark's place,
// whose first line holds all seven.
TEST_F(TextFramePLAY, HalfWidthMarksThatMayNotStartALineGoWithTheirKana) {
  std::u16string marks = {0xFF9E, 0xFF9F, 0xFF65};
  for (char16_t c = 0xFF67; c <= 0xFF70; ++c) marks += c;
  std::vector<std::u16string> lines = {u"\uFF71\uFF71\uFF71\uFF71\uFF71\uFF71\uFF76\uFF71\uFF71"};
  for (char16_t m : marks) lines.push_back(std::u16string(6, u'\uFF71') + u'\uFF76' + m + u"\uFF71\uFF71");
  constexpr int kHalf = 12, kRoom = 7 * kHalf;  // seven half ems at 24 pixels
  windowWidth = 800;
  windowHeight = 600;
  for (const bool vertical : {false, true}) {
    SCOPED_TRACE(vertical ? "down" : "across");
    std::vector<FRAMESPEC> frames;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const int a = static_cast<int>(i % 7), b = static_cast<int>(i / 7);
      const RECT box = vertical ? RECT{10 + a * 110, 10 + b * 140, 140 + a * 110, 14 + kRoom + b * 140}
                                : RECT{10 + a * 110, 10 + b * 140, 14 + kRoom + a * 110, 140 + b * 140};
      FRAMESPEC spec{box, {lines[i]}, Size(24) + Align(15)};
      spec.vertical = vertical;
      frames.push_back(spec);
    }
    ASSERT_EQ(Play(frames), 0);
    GdiSurface image;
    ASSERT_TRUE(LastFrame(image));
    for (std::size_t i = 0; i < frames.size(); ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "after U+%04X", static_cast<unsigned>(lines[i][7]));
      SCOPED_TRACE(name);
      const RECT& box = frames[i].box;
      const auto seen = vertical ? InkColumnsRightToLeft(image, box) : InkLines(image, box);
      ASSERT_GE(seen.size(), 2u) << "the text goes on on a second line";
      // How far the first line's ink reaches along it from the text's start.
      const int reach = vertical ? seen[0].y1 - (box.top + 2) : seen[0].x1 - (box.left + 2);
      if (i == 0) {
        EXPECT_GT(reach, 6 * kHalf) << "a kana may start a line: the first line holds seven";
      } else {
        EXPECT_LE(reach, 6 * kHalf) << "the first line holds six, the seventh goes on with the mark";
      }
    }
  }
}

// The pieces of a vertical line's ink: runs of rows with ink.
int InkPiecesDown(const GdiSurface& image, const INK& line) {
  int pieces = 0;
  bool open = false;
  for (int y = line.y0; y < line.y1; ++y) {
    const bool any = !InkIn(image, RECT{line.x0, y, line.x1, y + 1}).Empty();
    if (any && !open) ++pieces;
    open = any;
  }
  return pieces;
}

// Paragraph k holds (k mod 8) + 1 letters I: read in order, the lines of a
// frame count 1, 2, 3 ... of them, so a line lost or out of place shows.
constexpr int kCounted = 8;
std::u16string CountedParagraph(int k) { return std::u16string(static_cast<std::size_t>(k % kCounted + 1), u'I'); }

// The columns of a section of n columns across a frame's text area (2
// inside the box), 20 pixels apart: the middles of the gaps part them.
std::vector<std::pair<int, int>> ColumnBounds(int from, int to, int n) {
  const double width = (to - from - 20.0 * (n - 1)) / n;
  std::vector<std::pair<int, int>> out;
  for (int i = 0; i < n; ++i) {
    const double a = from + i * (width + 20), b = a + width;
    out.emplace_back(static_cast<int>(i == 0 ? from : a - 10), static_cast<int>(i == n - 1 ? to : b + 10));
  }
  return out;
}

// A section of 2, 3 or 4 columns in every fit mode, across and down the
// page, with text that fits and text that overflows: the lines seen, read
// column by column, follow one another from the first on. Text that fits
// shows every line; text that overflows fills each column to the frame's
// bottom and goes on below the last one.
TEST_F(TextFramePLAY, ColumnsHoldConsecutiveLines) {
  windowWidth = 800;
  windowHeight = 600;
  struct Case {
    bool vertical;
    int columns, mode;
    bool overflow;
  };
  std::vector<Case> all;
  for (bool vertical : {false, true})
    for (int columns = 2; columns <= 4; ++columns)
      for (int mode = 0; mode <= 4; ++mode)
        for (bool overflow : {false, true}) all.push_back({vertical, columns, mode, overflow});
  // Frames of 255 x 110 (vertical: 140 x 290) on a grid filling the window.
  auto place = [](bool vertical, int slot) {
    if (vertical) {
      const int left = 10 + (slot % 5) * 155, top = 10 + (slot / 5) * 295;
      return RECT{left, top, left + 140, top + 290};
    }
    const int left = 10 + (slot % 3) * 262, top = 10 + (slot / 3) * 117;
    return RECT{left, top, left + 255, top + 110};
  };
  std::size_t next = 0;
  while (next < all.size()) {
    const bool vertical = all[next].vertical;
    const int perPlay = vertical ? 10 : 15;
    std::vector<Case> cases;
    std::vector<FRAMESPEC> frames;
    for (; next < all.size() && all[next].vertical == vertical && static_cast<int>(cases.size()) < perPlay; ++next) {
      const Case& c = all[next];
      FRAMESPEC spec{place(vertical, static_cast<int>(cases.size())), {}, Size(16) + Align(15), c.columns, c.mode};
      spec.vertical = vertical;
      const int paragraphs = c.overflow ? 40 : 2 * c.columns + 1;
      for (int k = 0; k < paragraphs; ++k) spec.paragraphs.push_back(CountedParagraph(k));
      frames.push_back(spec);
      cases.push_back(c);
    }
    ASSERT_EQ(Play(frames), 0);
    GdiSurface image;
    ASSERT_TRUE(LastFrame(image));
    for (std::size_t f = 0; f < cases.size(); ++f) {
      const Case& c = cases[f];
      const RECT box = frames[f].box;
      SCOPED_TRACE(std::string(vertical ? "vertical, " : "horizontal, ") + std::to_string(c.columns) +
                   " columns, fit mode " + std::to_string(c.mode) + (c.overflow ? ", overflowing" : ", fitting"));
      // Each column's lines in reading order, by their counts of letters.
      std::vector<std::vector<int>> read;
      std::vector<int> ends;  // how far the column's last line is from the frame's bottom
      int pitch = 0;          // from one line to the next
      const auto bounds = vertical ? ColumnBounds(box.top + 2, box.bottom - 2, c.columns)
                                   : ColumnBounds(box.left + 2, box.right - 2, c.columns);
      for (const auto& [from, to] : bounds) {
        std::vector<int> counts;
        if (vertical) {
          const auto lines = InkColumnsRightToLeft(image, RECT{box.left, from, box.right, to});
          for (const INK& line : lines) counts.push_back(InkPiecesDown(image, line));
          ends.push_back(lines.empty() ? INT_MAX : lines.back().x0 - box.left);
          if (lines.size() >= 2 && !pitch) pitch = lines[0].x1 - lines[1].x1;
        } else {
          const auto lines = InkLines(image, RECT{from, box.top, to, box.bottom});
          for (const INK& line : lines) counts.push_back(static_cast<int>(InkPieces(image, line).size()));
          ends.push_back(lines.empty() ? INT_MAX : box.bottom - lines.back().y1);
          if (lines.size() >= 2 && !pitch) pitch = lines[1].y1 - lines[0].y1;
        }
        read.push_back(counts);
      }
      std::vector<int> seen;
      for (const auto& column : read) seen.insert(seen.end(), column.begin(), column.end());
      ASSERT_FALSE(seen.empty());
      for (std::size_t j = 0; j < seen.size(); ++j)
        ASSERT_EQ(seen[j], static_cast<int>(j % kCounted) + 1) << "line " << j;
      if (!c.overflow) {
        EXPECT_EQ(seen.size(), static_cast<std::size_t>(2 * c.columns + 1)) << "every line in sight";
        continue;
      }
      // Full columns: as many lines in each as in the first, the last one
      // less than a line's pitch (and the offset of the letters' ink in
      // their line) from the frame's bottom, the last column
      // perhaps with part of one more line below.
      const std::size_t full = read[0].size();
      ASSERT_GE(full, 3u);
      for (std::size_t i = 0; i < read.size(); ++i) {
        SCOPED_TRACE("column " + std::to_string(i));
        if (i + 1 < read.size()) EXPECT_EQ(read[i].size(), full);
        else EXPECT_TRUE(read[i].size() == full || read[i].size() == full + 1) << read[i].size();
        EXPECT_LT(ends[i], pitch + 6) << "the column reaches the frame's bottom";
      }
    }
  }
}

// Sections of 1, 2 and 3 columns follow one another in a frame, across and
// down the page: the next section's first line stands one line pitch after
// the last line of the one before, as lines within a section do (it stood
// inside that line, at the top of the band the line ended in). Each section
// holds two lines in each of its columns; the lines of the first column
// of every section, read in order, are evenly spaced and count up.
TEST_F(TextFramePLAY, SectionsFollowOneAnother) {
  windowWidth = 800;
  windowHeight = 600;
  std::vector<FRAMESPEC> frames;
  for (bool vertical : {false, true})
    for (int a = 1; a <= 3; ++a)
      for (int b = 1; b <= 3; ++b) {
        const int slot = static_cast<int>(frames.size()) % 9;
        // Frames of 255 x 190, three sections: a, b, a columns.
        const RECT box{10 + (slot % 3) * 262, 10 + (slot / 3) * 195, 10 + (slot % 3) * 262 + 255,
                       10 + (slot / 3) * 195 + 190};
        FRAMESPEC spec{box, {}, Size(12) + Align(15), a};
        spec.vertical = vertical;
        spec.more = {{b, 2 * b}, {a, 2 * a}};
        for (int k = 0; k < 4 * a + 2 * b; ++k) spec.paragraphs.push_back(std::u16string(1, u'I'));
        frames.push_back(spec);
      }
  for (std::size_t from = 0; from < frames.size(); from += 9) {
    const std::vector<FRAMESPEC> play(frames.begin() + static_cast<std::ptrdiff_t>(from),
                                      frames.begin() + static_cast<std::ptrdiff_t>(from + 9));
    // The paragraphs of each section's first column count 1, 2 (its two
    // lines there); the others are shorter than the strip read.
    std::vector<FRAMESPEC> counted = play;
    for (FRAMESPEC& f : counted) {
      std::size_t k = 0;
      std::vector<std::pair<int, int>> sections = {{f.columns, static_cast<int>(f.paragraphs.size()) - 2 * f.more[0].first - 2 * f.more[1].first}};
      sections.insert(sections.end(), f.more.begin(), f.more.end());
      int line = 0;
      for (const auto& [columns, count] : sections)
        for (int i = 0; i < count; ++i, ++k) f.paragraphs[k] = i < 2 ? std::u16string(static_cast<std::size_t>(++line), u'I') : u"I";
    }
    ASSERT_EQ(Play(counted), 0);
    GdiSurface image;
    ASSERT_TRUE(LastFrame(image));
    for (const FRAMESPEC& f : counted) {
      SCOPED_TRACE(std::string(f.vertical ? "down, " : "across, ") + std::to_string(f.columns) + " then " +
                   std::to_string(f.more[0].first) + " then " + std::to_string(f.columns) + " columns");
      const RECT& box = f.box;
      // The first column of a section of three columns: the strip every
      // section's first column starts in, clear of the second columns.
      const auto strip = ColumnBounds(f.vertical ? box.top + 2 : box.left + 2, f.vertical ? box.bottom - 2 : box.right - 2, 3)[0];
      std::vector<INK> lines;
      std::vector<int> counts;
      if (f.vertical) {
        lines = InkColumnsRightToLeft(image, RECT{box.left, strip.first, box.right, strip.second});
        for (const INK& l : lines) counts.push_back(InkPiecesDown(image, l));
      } else {
        lines = InkLines(image, RECT{strip.first, box.top, strip.second, box.bottom});
        for (const INK& l : lines) counts.push_back(static_cast<int>(InkPieces(image, l).size()));
      }
      ASSERT_EQ(lines.size(), 6u) << "two lines of each section";
      for (std::size_t i = 0; i < counts.size(); ++i) EXPECT_EQ(counts[i], static_cast<int>(i) + 1) << "line " << i;
      auto start = [&](const INK& l) { return f.vertical ? box.right - l.x1 : l.y0; };
      const int pitch = start(lines[1]) - start(lines[0]);
      ASSERT_GT(pitch, 10);
      for (std::size_t i = 1; i < lines.size(); ++i)
        EXPECT_NEAR(start(lines[i]) - start(lines[i - 1]), pitch, 1) << "line " << i << " one pitch after the one before";
    }
  }
}

// In a frame shorter than a line, each column of an overflowing section
// holds one line, cut by the frame as a single column's line is, and the
// next column goes on with the next line (the first column stood empty and
// the text began in the last one), in every fit mode, across and down.
TEST_F(TextFramePLAY, ColumnsOfAFrameShorterThanALineHoldALineEach) {
  windowWidth = 800;
  windowHeight = 600;
  std::vector<FRAMESPEC> frames;
  for (bool vertical : {false, true})
    for (int columns = 2; columns <= 3; ++columns)
      for (int mode = 0; mode <= 4; ++mode) {
        const int slot = static_cast<int>(frames.size()) % 10;
        const RECT box = vertical ? RECT{10 + slot * 60, 10, 60 + slot * 60, 400}
                                  : RECT{10 + (slot % 2) * 395, 10 + (slot / 2) * 60, 400 + (slot % 2) * 395, 60 + (slot / 2) * 60};
        FRAMESPEC spec{box, {}, Size(48) + Align(15), columns, mode};
        spec.vertical = vertical;
        for (int k = 0; k < 5; ++k) spec.paragraphs.push_back(CountedParagraph(k));
        frames.push_back(spec);
      }
  for (std::size_t from = 0; from < frames.size(); from += 10) {
    const std::vector<FRAMESPEC> play(frames.begin() + static_cast<std::ptrdiff_t>(from),
                                      frames.begin() + static_cast<std::ptrdiff_t>(from + 10));
    ASSERT_EQ(Play(play), 0);
    GdiSurface image;
    ASSERT_TRUE(LastFrame(image));
    for (const FRAMESPEC& f : play) {
      SCOPED_TRACE(std::string(f.vertical ? "down, " : "across, ") + std::to_string(f.columns) + " columns, fit mode " +
                   std::to_string(f.fitMode));
      const RECT& box = f.box;
      const auto bounds = f.vertical ? ColumnBounds(box.top + 2, box.bottom - 2, f.columns)
                                     : ColumnBounds(box.left + 2, box.right - 2, f.columns);
      for (int i = 0; i < f.columns; ++i) {
        SCOPED_TRACE("column " + std::to_string(i));
        const auto& [a, b] = bounds[static_cast<std::size_t>(i)];
        const RECT strip = f.vertical ? RECT{box.left, a, box.right, b} : RECT{a, box.top, b, box.bottom};
        const INK ink = InkIn(image, strip);
        ASSERT_FALSE(ink.Empty()) << "the column shows a line";
        const int letters = f.vertical ? InkPiecesDown(image, ink) : static_cast<int>(InkPieces(image, ink).size());
        EXPECT_EQ(letters, i + 1) << "the column's line is the next one";
      }
    }
  }
}

// Tab stops of every kind in every column of sections of 2, 3 and 4
// columns stand where the column's own left plus the stop's position puts
// them: each line shows H at the column's start and the text after the tab
// at the stop (left: begins there; centre: centred there; right: ends
// there; decimal: the point stands there).
TEST_F(TextFramePLAY, TabStopsWorkInEveryColumn) {
  windowWidth = 800;
  windowHeight = 600;
  const int stop = 40;
  struct KIND {
    const char* name;
    char16_t kind;
    const char16_t* after;
  };
  const KIND kinds[] = {{"left", 0, u"nnnn"}, {"centre", 1, u"nnnn"}, {"right", 2, u"nnnn"}, {"decimal", u'.', u"12.5"}};
  struct Case {
    RECT box;
    int columns;
    const KIND* kind;
  };
  std::vector<Case> all;
  for (int columns = 2; columns <= 4; ++columns)
    for (const KIND& kind : kinds) {
      // Two frames of 390 x 100 to a row, five rows to a play.
      const int slot = static_cast<int>(all.size()) % 10;
      const int left = 10 + (slot % 2) * 395, top = 10 + (slot / 2) * 117;
      all.push_back({RECT{left, top, left + 390, top + 100}, columns, &kind});
    }
  for (std::size_t from = 0; from < all.size(); from += 10) {
    const std::vector<Case> cases(all.begin() + static_cast<std::ptrdiff_t>(from),
                                  all.begin() + static_cast<std::ptrdiff_t>(std::min(all.size(), from + 10)));
    std::vector<FRAMESPEC> frames;
    for (const Case& c : cases) {
      FRAMESPEC spec{c.box, {}, Size(16) + Align(15) + CharacterTab(c.kind->kind, stop), c.columns};
      for (int k = 0; k < 2 * c.columns; ++k) spec.paragraphs.push_back(u"H" + std::u16string(1, kTab) + c.kind->after);
      frames.push_back(spec);
    }
    ASSERT_EQ(Play(frames), 0);
    GdiSurface image;
    ASSERT_TRUE(LastFrame(image));
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.columns) + " columns, " + c.kind->name + " stop");
      const double width = (c.box.right - c.box.left - 4 - 20.0 * (c.columns - 1)) / c.columns;
      const auto bounds = ColumnBounds(c.box.left + 2, c.box.right - 2, c.columns);
      for (int i = 0; i < c.columns; ++i) {
        SCOPED_TRACE("column " + std::to_string(i));
        const int left = c.box.left + 2 + static_cast<int>(i * (width + 20) + 0.5);
        const auto lines = InkLines(image, RECT{bounds[i].first, c.box.top, bounds[i].second, c.box.bottom});
        ASSERT_EQ(lines.size(), 2u) << "two lines, each holding its tab";
        for (const INK& line : lines) {
          const auto pieces = InkPieces(image, line);
          ASSERT_GE(pieces.size(), 3u);
          EXPECT_NEAR(pieces.front().x0, left + 2, 3) << "H at the column's start";
          const int at = left + stop;
          const INK& first = pieces[1];
          const INK& last = pieces.back();
          switch (c.kind->kind) {
            case 0:
              EXPECT_GE(first.x0, at);
              EXPECT_LE(first.x0, at + 4);
              break;
            case 1:
              EXPECT_NEAR((first.x0 + last.x1) / 2, at, 3);
              break;
            case 2:
              EXPECT_LE(last.x1, at + 2);
              EXPECT_GE(last.x1, at - 4);
              break;
            default: {
              const INK* point = nullptr;
              for (const INK& piece : pieces)
                if (piece.y0 >= line.y0 + (line.y1 - line.y0) * 2 / 3) point = &piece;
              ASSERT_NE(point, nullptr);
              EXPECT_GE(point->x0, at);
              EXPECT_LE(point->x0, at + 5);
            }
          }
        }
      }
    }
  }
}

// The same down the page: left, centre and right stops in every column of
// vertical sections of 2, 3 and 4 columns, measured along the column from
// its own top. After the tab stands an ideograph, upright in the column,
// whose ink fills its cell but for a pixel at each end; the stop lies far
// enough down that the text after the tab fits before it (a right stop
// closer than that lets the text run on past it, across the page as down
// it).
TEST_F(TextFramePLAY, TabStopsWorkInEveryColumnDownThePage) {
  windowWidth = 800;
  windowHeight = 600;
  const int stop = 36;
  std::vector<FRAMESPEC> frames;
  for (int columns = 2; columns <= 4; ++columns)
    for (int kind = 0; kind <= 2; ++kind) {
      const int slot = static_cast<int>(frames.size());
      const int left = 10 + (slot % 7) * 112, top = 10 + (slot / 7) * 290;
      FRAMESPEC spec{RECT{left, top, left + 110, top + 280}, {}, Size(16) + Align(15) + CharacterTab(kind, stop),
                     columns};
      spec.vertical = true;
      for (int k = 0; k < 2 * columns; ++k) spec.paragraphs.push_back(u"H" + std::u16string(1, kTab) + u"\u4E2D");
      frames.push_back(spec);
    }
  ASSERT_EQ(Play(frames), 0);
  GdiSurface image;
  ASSERT_TRUE(LastFrame(image));
  for (const FRAMESPEC& f : frames) {
    const int kind = f.prefix[f.prefix.size() - 6];
    SCOPED_TRACE(std::to_string(f.columns) + " columns, stop kind " + std::to_string(kind));
    const RECT& box = f.box;
    const double length = (box.bottom - box.top - 4 - 20.0 * (f.columns - 1)) / f.columns;
    const auto bounds = ColumnBounds(box.top + 2, box.bottom - 2, f.columns);
    // Where the text after the tab stands (its start, middle or end by the
    // stop's kind) from the top of the first column: every column's lines
    // have it at the same place from their own column's top.
    int first = INT_MIN;
    for (int i = 0; i < f.columns; ++i) {
      SCOPED_TRACE("column " + std::to_string(i));
      const int top = box.top + 2 + static_cast<int>(i * (length + 20) + 0.5);
      const auto lines = InkColumnsRightToLeft(image, RECT{box.left, bounds[i].first, box.right, bounds[i].second});
      ASSERT_EQ(lines.size(), 2u) << "two lines, each holding its tab";
      for (const INK& line : lines) {
        const auto pieces = InkLines(image, RECT{line.x0, line.y0, line.x1, line.y1});
        ASSERT_EQ(pieces.size(), 2u) << "H and the ideograph";
        EXPECT_NEAR(pieces.front().y0, top + 2, 3) << "H at the column's top";
        const INK& cell = pieces.back();
        const int at = kind == 0 ? cell.y0 - 1 : kind == 1 ? (cell.y0 + cell.y1) / 2 : cell.y1 + 1;
        EXPECT_NEAR(at - top, stop, 2) << "at the stop";
        if (first == INT_MIN) first = at - top;
        EXPECT_NEAR(at - top, first, 1) << "as in the first column";
      }
    }
  }
}

// The cells of a line of ideographs of `size` that starts at `start` and
// whose ink ends at `inkEnd`: a line that reaches the end of its room
// (`end`) is spread to it, the gaps between its characters grown alike.
// Each cell as (start, end) along the line; a gap belongs to the cell
// before it.
std::vector<std::pair<double, double>> Cells(int start, int inkEnd, int end, int size) {
  const int n = std::max(1, static_cast<int>(static_cast<double>(inkEnd - start) / size + 0.5));
  const double pitch = n > 1 && inkEnd > end - 4 ? static_cast<double>(end - start - size) / (n - 1) : size;
  std::vector<std::pair<double, double>> cells;
  for (int i = 0; i < n; ++i) cells.emplace_back(start + i * pitch, start + i * pitch + (i + 1 < n ? pitch : size));
  return cells;
}

// Hot text of one id in two paragraphs whose first one lines wrap: 21
// characters, 2 plain, 11 hot, 5 plain; 1 plain, 2 hot.
constexpr int kHotId = 5;
std::u16string HotOn(int id) { return {8, kHotTextMarkKind, static_cast<char16_t>(id), 0, 8}; }
std::u16string HotOff() { return {6, kHotTextEndKind, 6}; }
std::vector<std::u16string> HotParagraphs() {
  const std::u16string on = HotOn(kHotId), off = HotOff();
  return {u"\u70B9\u51FB" + on + u"\u8FD9\u91CC\u7684\u4E2D\u6587\u70ED\u5B57\u70ED\u5B57\u70ED\u5B57" + off +
              u"\u540E\u9762\u7684\u6587\u5B57",
          u"\u770B" + on + u"\u8FD9\u91CC" + off};
}
// Whether the k-th character of those paragraphs is hot.
bool HotCharacter(int k) { return (k >= 2 && k <= 12) || k >= 19; }

// Hot text that lines wrap answers a click on every part of each of its
// characters (the right part of a line's last one too, across the page and
// down it), and nothing else answers: the other characters, the room after
// the end of a line, the room beyond the last column of a vertical frame.
// The response moves a box 4 pixels to the right: its place after a run of
// clicks counts the answers.
TEST_F(TextFramePLAY, HotTextAnswersOnEveryPartOfItsCharacters) {
  windowWidth = 800;
  windowHeight = 600;
  const int id = kHotId;
  const std::u16string on = HotOn(id), off = HotOff();
  const std::vector<std::u16string> paragraphs = HotParagraphs();
  auto hot = HotCharacter;
  // Lines that end inside hot text at a tab and at a forced line break:
  // "热字" then 看 at a stop 100 along; "热字", a break, "热" and 看.
  const std::vector<std::u16string> ends = {on + u"\u70ED\u5B57" + off + std::u16string(1, kTab) + u"\u770B",
                                            on + u"\u70ED\u5B57\x18\u70ED" + off + u"\u770B"};
  // 200 pixels along the lines; the vertical frames have room beyond their
  // last column.
  const RECT across{100, 40, 300, 300}, down{340, 40, 620, 240};
  const RECT acrossEnds{100, 320, 300, 500}, downEnds{340, 300, 620, 500};
  const std::string program = "r = OffsetObject(1, \"Flag\", 4, 0)\n";
  std::vector<FRAMESPEC> frames;
  for (bool vertical : {false, true}) {
    FRAMESPEC spec{vertical ? down : across, paragraphs, Size(24)};
    spec.vertical = vertical;
    spec.hotId = id;
    spec.hotProgram = program;
    frames.push_back(spec);
    spec.box = vertical ? downEnds : acrossEnds;
    spec.paragraphs = ends;
    spec.prefix = Size(24) + LeftTab(100);
    frames.push_back(spec);
  }

  ASSERT_EQ(Play(frames, std::string(), AddFlag), 0);
  GdiSurface image;
  ASSERT_TRUE(LastFrame(image));
  ASSERT_EQ(FlagAt(image), kFlag.left);
  for (bool vertical : {false, true}) {
    SCOPED_TRACE(vertical ? "down" : "across");
    const RECT box = vertical ? down : across;
    // The lines, each with the cells of its characters, in reading order.
    struct LINE {
      INK ink;
      std::vector<std::pair<double, double>> cells;
    };
    std::vector<LINE> lines;
    for (const INK& ink : vertical ? InkColumnsRightToLeft(image, box) : InkLines(image, box))
      lines.push_back({ink, vertical ? Cells(box.top + 2, ink.y1, box.bottom - 2, 24)
                                     : Cells(box.left + 2, ink.x1, box.right - 2, 24)});
    std::size_t count = 0;
    for (const LINE& l : lines) count += l.cells.size();
    ASSERT_EQ(count, 21u) << "every character in its cell";
    auto point = [&](const LINE& l, double along) {
      const int across = vertical ? (l.ink.x0 + l.ink.x1) / 2 : (l.ink.y0 + l.ink.y1) / 2;
      const int at = static_cast<int>(along);
      return vertical ? POINT{across, at} : POINT{at, across};
    };
    std::vector<POINT> hits, misses;
    int k = 0;
    for (const LINE& l : lines)
      for (const auto& [from, to] : l.cells) {
        for (double f : {0.15, 0.5, 0.8, 0.92}) (hot(k) ? hits : misses).push_back(point(l, from + f * (to - from)));
        ++k;
      }
    // Past the end of the last line ("看这里", whose last two are hot), and
    // for vertical text also beyond the last column, level with a hot
    // character.
    const LINE& last = lines.back();
    const double end = last.cells.back().second;
    misses.push_back(point(last, end + 12));
    misses.push_back(point(last, end + 40));
    if (vertical) {
      const POINT level = point(last, (last.cells[1].first + last.cells[1].second) / 2);
      ASSERT_GT(last.ink.x0 - 60, down.left);
      misses.push_back(POINT{last.ink.x0 - 60, level.y});
    }
    // The lines that end at a tab and at a forced break: their cells from
    // the line's start, 24 apart.
    const RECT endsBox = vertical ? downEnds : acrossEnds;
    std::vector<LINE> endLines;
    for (const INK& ink : vertical ? InkColumnsRightToLeft(image, endsBox) : InkLines(image, endsBox))
      endLines.push_back({ink, {}});
    ASSERT_EQ(endLines.size(), 3u);
    const double start = vertical ? endsBox.top + 2 : endsBox.left + 2;
    auto cell = [&](const LINE& l, int i, bool isHot) {
      for (double f : {0.15, 0.5, 0.8, 0.92}) (isHot ? hits : misses).push_back(point(l, start + (i + f) * 24));
    };
    cell(endLines[0], 0, true);
    cell(endLines[0], 1, true);
    misses.push_back(point(endLines[0], start + 100 + 12));  // 看 at the stop
    cell(endLines[1], 0, true);
    cell(endLines[1], 1, true);
    misses.push_back(point(endLines[1], start + 48 + 20));  // after the break
    cell(endLines[2], 0, true);
    cell(endLines[2], 1, false);
    ExpectHitsAnswerAndMissesDoNot(frames, hits, misses);
    untilMs = 1600;
  }
}


// Hot text answers a click on the first and on the last pixel of each of its
// characters, and the plain characters before and after it answer on none of
// theirs (the first pixel went to the character before), in lines that
// wrap, across and down, in one column and in each of two. The lines are
// as long as eight ideographs, so that their cells stand a whole size apart
// from the column's start.
TEST_F(TextFramePLAY, HotTextAnswersOnTheFirstAndLastPixelOfEachCharacter) {
  windowWidth = 800;
  windowHeight = 600;
  const int id = kHotId;
  const std::vector<std::u16string> paragraphs = HotParagraphs();
  auto hot = HotCharacter;
  constexpr int kLine = 8 * 24;  // a column's room along its lines
  // The text room of a frame is 2 pixels inside its box; two columns stand
  // 20 pixels apart.
  struct CASE {
    bool vertical;
    int columns;
    RECT box;
  };
  const std::vector<CASE> cases = {
      {false, 1, RECT{30, 30, 30 + kLine + 4, 250}},
      {false, 2, RECT{300, 5, 300 + 2 * kLine + 24, 125}},
      {true, 1, RECT{30, 300, 290, 300 + kLine + 4}},
      {true, 2, RECT{330, 130, 560, 130 + 2 * kLine + 24}},
  };
  const std::string program = "r = OffsetObject(1, \"Flag\", 4, 0)\n";
  std::vector<FRAMESPEC> frames;
  for (const CASE& c : cases) {
    FRAMESPEC spec{c.box, paragraphs, Size(24) + Align(15), c.columns};
    spec.vertical = c.vertical;
    spec.hotId = id;
    spec.hotProgram = program;
    frames.push_back(spec);
  }
  ASSERT_EQ(Play(frames, std::string(), AddFlag), 0);
  GdiSurface image;
  ASSERT_TRUE(LastFrame(image));
  ASSERT_EQ(FlagAt(image), kFlag.left);
  std::vector<POINT> hits, misses;
  for (const CASE& c : cases) {
    SCOPED_TRACE(std::string(c.vertical ? "down, " : "across, ") + std::to_string(c.columns) + " columns");
    const RECT& box = c.box;
    int k = 0;
    for (int column = 0; column < c.columns; ++column) {
      // The column's start along the lines and its strip.
      const int start = (c.vertical ? box.top : box.left) + 2 + column * (kLine + 20);
      const RECT strip = c.vertical ? RECT{box.left, start, box.right, start + kLine}
                                    : RECT{start, box.top, start + kLine, box.bottom};
      for (const INK& line : c.vertical ? InkColumnsRightToLeft(image, strip) : InkLines(image, strip)) {
        const int across = c.vertical ? (line.x0 + line.x1) / 2 : (line.y0 + line.y1) / 2;
        const int inkEnd = c.vertical ? line.y1 : line.x1;
        const int n = (inkEnd - start + 12) / 24;
        for (int i = 0; i < n; ++i, ++k)
          for (int along : {start + 24 * i, start + 24 * i + 23})
            (hot(k) ? hits : misses).push_back(c.vertical ? POINT{across, along} : POINT{along, across});
      }
    }
    ASSERT_EQ(k, 21) << "every character in its cell";
  }
  ExpectHitsAnswerAndMissesDoNot(frames, hits, misses);
}

// Each line's ink in a frame of the image, from the frame's corner.
std::vector<INK> LinesFromCorner(const GdiSurface& image, const FRAMESPEC& f) {
  std::vector<INK> out = f.vertical ? InkColumnsRightToLeft(image, f.box) : InkLines(image, f.box);
  for (INK& l : out) {
    l.x0 -= f.box.left;
    l.x1 -= f.box.left;
    l.y0 -= f.box.top;
    l.y1 -= f.box.top;
  }
  return out;
}

// The lines seen stand where the expected ones stand.
void ExpectSameLines(const std::vector<INK>& seen, const std::vector<INK>& expected) {
  ASSERT_EQ(seen.size(), expected.size()) << "as many lines as expected";
  for (std::size_t l = 0; l < seen.size(); ++l) {
    EXPECT_EQ(seen[l].x0, expected[l].x0);
    EXPECT_EQ(seen[l].x1, expected[l].x1);
    EXPECT_EQ(seen[l].y0, expected[l].y0);
    EXPECT_EQ(seen[l].y1, expected[l].y1);
  }
}

// Plays a section of each number of columns (the first one) in fit modes
// 0 to 2, across and down, in the boxes `box` gives each slot: every
// section shows the lines the first number's section in the same fit mode
// shows, which holds every paragraph.
void TextFramePLAY::ExpectColumnsShowOneColumnsLines(const std::vector<int>& columns, int gap,
                                                     const std::vector<std::u16string>& paragraphs, int size,
                                                     const std::function<RECT(bool, int)>& box) {
  windowWidth = 800;
  windowHeight = 600;
  for (bool vertical : {false, true}) {
    SCOPED_TRACE(vertical ? "down" : "across");
    std::vector<FRAMESPEC> frames;
    for (int n : columns)
      for (int mode = 0; mode <= 2; ++mode) {
        FRAMESPEC spec{box(vertical, static_cast<int>(frames.size())), paragraphs, Size(size) + Align(15), n, mode};
        spec.vertical = vertical;
        spec.gap = gap;
        frames.push_back(spec);
      }
    ASSERT_EQ(Play(frames), 0);
    GdiSurface image;
    ASSERT_TRUE(LastFrame(image));
    for (std::size_t i = 0; i < frames.size(); ++i) {
      SCOPED_TRACE(std::to_string(frames[i].columns) + " columns, fit mode " + std::to_string(frames[i].fitMode));
      const auto one = LinesFromCorner(image, frames[i % 3]);
      ASSERT_EQ(one.size(), paragraphs.size()) << "the first section shows every paragraph";
      ExpectSameLines(LinesFromCorner(image, frames[i]), one);
    }
  }
}

// A section whose gap between columns is wider than its frame (columns that
// cannot fit) is laid out in one column: it shows the lines a one-column
// section shows, across and down, in every fit mode, for 2 and 3 columns
// (it showed nothing).
TEST_F(TextFramePLAY, ColumnsThatCannotFitFallBackToOneColumn) {
  ExpectColumnsShowOneColumnsLines({1, 2, 3}, 0x400000, {CountedParagraph(0), CountedParagraph(1)}, 12,
                                   [](bool vertical, int slot) {
                                     return vertical ? RECT{10 + slot * 88, 10, 94 + slot * 88, 590}
                                                     : RECT{10, 10 + slot * 65, 790, 73 + slot * 65};
                                   });
}

// A gap below zero between the columns of a section is no gap: the columns
// touch and do not overlap (a gap of -20 pixels drew each line of the second
// column over the first, and one of -(2^31 - 1) set the second column out of
// the frame), across and down, in 2 and 3 columns, in fit modes 0 to 2: the
// lines stand where the same section with a gap of 0 shows them.
TEST_F(TextFramePLAY, ColumnsWithAGapBelowZeroTouch) {
  windowWidth = 800;
  windowHeight = 600;
  std::vector<std::u16string> paragraphs;
  for (int k = 0; k < 6; ++k) paragraphs.push_back(CountedParagraph(k));
  for (bool vertical : {false, true})
    for (int columns : {2, 3}) {
      SCOPED_TRACE(std::string(vertical ? "down, " : "across, ") + std::to_string(columns) + " columns");
      std::vector<FRAMESPEC> frames;
      for (int gap : {0, -52917, -0x7FFFFFFF})
        for (int mode = 0; mode <= 2; ++mode) {
          const int k = static_cast<int>(frames.size());
          const RECT box{10 + k % 3 * 262, 10 + k / 3 * 195, 265 + k % 3 * 262, 195 + k / 3 * 195};
          FRAMESPEC spec{box, paragraphs, Size(12) + Align(15), columns, mode};
          spec.vertical = vertical;
          spec.gap = gap;
          frames.push_back(spec);
        }
      ASSERT_EQ(Play(frames), 0);
      GdiSurface image;
      ASSERT_TRUE(LastFrame(image));
      for (std::size_t i = 3; i < frames.size(); ++i) {
        SCOPED_TRACE("gap " + std::to_string(frames[i].gap) + ", fit mode " + std::to_string(frames[i].fitMode));
        const auto touching = LinesFromCorner(image, frames[i % 3]);
        ASSERT_FALSE(touching.empty());
        ExpectSameLines(LinesFromCorner(image, frames[i]), touching);
      }
    }
}

// Columns narrower than a character after lines that fit them: a section
// of 20 or 40 columns in a frame 255 pixels broad takes "I" in its first
// column but no column takes an ideograph, and the ideographs after it
// vanished; the section falls back to one column and shows the lines a
// one-column section shows, across and down, in fit modes 0 to 2.
TEST_F(TextFramePLAY, ColumnsNarrowerThanACharacterFallBackToOneColumn) {
  ExpectColumnsShowOneColumnsLines({1, 20, 40}, 0, {u"I", u"\u4E2D\u6587\u5B57"}, 16, [](bool vertical, int k) {
    return vertical ? RECT{10 + k * 86, 10, 90 + k * 86, 265}
                    : RECT{10 + k % 3 * 262, 10 + k / 3 * 95, 265 + k % 3 * 262, 100 + k / 3 * 95};
  });
}
}  // namespace

namespace {
namespace frame_changes {

// The pixels of a rectangle of the last frame, row by row.
std::vector<std::uint32_t> Pixels(const GdiSurface& image, RECT r) {
  std::vector<std::uint32_t> out;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) out.push_back(image.Row(y)[x] & 0xFFFFFF);
  return out;
}

int Differences(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
  int n = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
  return n;
}

std::u16string Switch(DWORD kind, DWORD value, std::intptr_t extra = 0) {
  WCHAR code[16];
  const int n = MakeFormatCode(code, kind, value, extra);
  return std::u16string(reinterpret_cast<const char16_t*>(code), static_cast<std::size_t>(n));
}

// A switch that gives an attribute back to the paragraph (a font id of -1,
// no colour, no slant, the empty text effect, no width scale) ends the run
// that changed it: the line after such a run looks exactly as the same line
// of a paragraph that never changed the attribute. Each run is followed by
// another of the same attribute, so that the text before the giving back has
// changed it twice.
TEST_F(TextFramePLAY, AnAttributeGivenBackEndsItsRun) {
  windowWidth = 800;
  windowHeight = 600;
  struct Case {
    const char* name;
    std::u16string on, again, back;
  };
  const std::vector<Case> cases = {
      {"western font", Switch(4, kDefaultWesternFontId), Switch(4, kDefaultWesternFontId), Switch(4, 0xFFFFFFFF)},
      {"colour", Switch(8, 0, reinterpret_cast<std::intptr_t>(&StandardColor(3))),
       Switch(8, 0, reinterpret_cast<std::intptr_t>(&StandardColor(5))), [] {
         ColorSPEC none{};
         none.Flags = 0xFFFF;
         return Switch(8, 0, reinterpret_cast<std::intptr_t>(&none));
       }()},
      {"slant", Switch(3, 150000), Switch(3, 250000), Switch(3, 0xFFFFFFFF)},
      {"text effect", Switch(7, 0x2102), Switch(7, 0x146), Switch(7, 0xFFFFFFFF)},
      {"width scale", Switch(25, 0x8000), Switch(25, 0x6000), Switch(25, 0)},
  };
  const std::u16string tail = u"\x18Tail words \u4E2D\u6587 after the run";
  std::vector<FRAMESPEC> frames;
  const int height = 84;
  const RECT reference{20, 10, 420, 10 + height};
  frames.push_back({reference, {u"Head styled more" + tail}, Size(20) + Align(15)});
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const int top = 10 + static_cast<int>(i + 1) * (height + 8);
    frames.push_back({RECT{20, top, 420, top + height},
                      {u"Head " + cases[i].on + u"styled " + cases[i].again + u"more" + cases[i].back + tail},
                      Size(20) + Align(15)});
  }
  ASSERT_EQ(Play(frames), 0);
  GdiSurface image;
  ASSERT_TRUE(LastFrame(image));
  const auto lines = InkLines(image, reference);
  ASSERT_EQ(lines.size(), 2u);
  const RECT second{reference.left + 1, lines[1].y0 - 3, reference.right - 1, lines[1].y1 + 3};
  const std::vector<std::uint32_t> plain = Pixels(image, second);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const int dy = static_cast<int>(i + 1) * (height + 8);
    const RECT first{reference.left + 1, lines[0].y0 + dy, reference.right - 1, lines[0].y1 + dy};
    EXPECT_GT(Differences(Pixels(image, RECT{first.left, first.top, first.right, first.bottom}),
                          Pixels(image, RECT{first.left, lines[0].y0, first.right, lines[0].y1})),
              0)
        << "the run shows its attribute";
    EXPECT_EQ(Differences(Pixels(image, RECT{second.left, second.top + dy, second.right, second.bottom + dy}), plain), 0)
        << "the line after the run as the plain one";
  }
}

// A frame whose box or margins a script changes (SetProp) lays its text out
// for the new box: it shows its lines as a frame made with that box does,
// none cut at the old edges, none kept to the old width.
TEST_F(TextFramePLAY, AFrameChangedByAScriptLaysItsTextOutAgain) {
  windowWidth = 800;
  windowHeight = 600;
  struct Case {
    const char* property;
    int value;
    RECT before, after;
  };
  // Columns 195 apart; the changed frames above, frames made as they become
  // below.
  auto at = [](int column, int left, int top, int right, int bottom) {
    return RECT{10 + column * 195 + left, top, 10 + column * 195 + right, bottom};
  };
  const std::vector<Case> cases = {
      {"_Right", 10 + 0 * 195 + 185, at(0, 0, 10, 120, 130), at(0, 0, 10, 185, 130)},
      {"_Right", 10 + 1 * 195 + 100, at(1, 0, 10, 170, 130), at(1, 0, 10, 100, 130)},
      {"_Bottom", 270, at(2, 0, 10, 170, 100), at(2, 0, 10, 170, 270)},
      {"_Left", 10 + 3 * 195, at(3, 60, 10, 180, 130), at(3, 0, 10, 180, 130)},
  };
  const std::u16string text =
      u"Words of a frame \u4E2D\u6587\u4E0EEnglish\u6DF7\u6392\u7684\u6BB5\u843D that a script resizes, "
      u"\u770B\u770B\u5BF9\u9F50.";
  std::vector<FRAMESPEC> frames;
  std::string program;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    frames.push_back({cases[i].before, {text, text}, Size(16) + Align(15)});
    program += "r = SetProp(\"frame" + std::to_string(i) + "\", \"" + cases[i].property + "\", " +
               std::to_string(cases[i].value) + ", 1)\n";
  }
  const int below = 300;
  for (const Case& c : cases)
    frames.push_back({RECT{c.after.left, c.after.top + below, c.after.right, c.after.bottom + below}, {text, text},
                      Size(16) + Align(15)});
  auto addProgram = [&](PageNODE* page) { qztest::AddTimedProgram(page, 5, program.c_str()); };
  ASSERT_EQ(Play(frames, std::string(), addProgram), 0);
  GdiSurface image;
  ASSERT_TRUE(LastFrame(image));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(std::string(cases[i].property) + " of frame " + std::to_string(i));
    const RECT a = cases[i].after;
    const RECT made{a.left, a.top + below, a.right, a.bottom + below};
    const auto changed = InkLines(image, RECT{a.left + 1, a.top + 1, a.right - 1, a.bottom - 1});
    const auto expected = InkLines(image, RECT{made.left + 1, made.top + 1, made.right - 1, made.bottom - 1});
    ASSERT_GE(expected.size(), 3u);
    ASSERT_EQ(changed.size(), expected.size()) << "as many lines as in a frame made so";
    for (std::size_t k = 0; k < expected.size(); ++k) {
      EXPECT_EQ(changed[k].x0, expected[k].x0) << "line " << k;
      EXPECT_EQ(changed[k].x1, expected[k].x1) << "line " << k;
      EXPECT_EQ(changed[k].y0, expected[k].y0 - below) << "line " << k;
    }
  }
}

}  // namespace frame_changes

// The line shown first in a frame whose line i holds i + 1 letters, told by
// the length of its first line (column); a letter's step along the line is
// learnt from the first two lines where it is not known yet. -1 when no line
// shows.
int LineShownFirst(const GdiSurface& image, const RECT& text, bool vertical, double* letter) {
  const std::vector<INK> lines = vertical ? InkColumnsRightToLeft(image, text) : InkLines(image, text);
  auto length = [&](const INK& l) { return vertical ? l.y1 - l.y0 : l.x1 - l.x0; };
  if (*letter <= 0 && lines.size() >= 2) *letter = length(lines[1]) - length(lines[0]);
  if (lines.empty() || *letter <= 0) return -1;
  // n letters are n - 1 steps and one letter's stroke long.
  return static_cast<int>(std::lround(length(lines[0]) / *letter));
}

// The parts of a frame's scroll bar answer a press on their first and last
// pixel across and along the bar, across the page (the bar down the right
// edge) and down it (along the bottom): each corner of the arrows scrolls one
// line, of the page areas a page, and the thumb dragged from its corner
// shows the lines under it. The parts are found in the bar as drawn: its
// 18-pixel pictures of the arrows and the thumb end in a dark row and
// column, and the page areas lie between them. The frames open scrolled to
// their thirteenth line; a page is the lines the frame shows, across the
// page and down it alike (a column frame pages by its breadth, not by the
// length of its columns).
TEST_F(TextFramePLAY, ScrollBarPartsAnswerOnTheirFirstAndLastPixel) {
  windowWidth = 800;
  windowHeight = 600;
  constexpr int kLines = 30, kStart = 12, kCell = 18;
  struct PART {
    const char* name;
    int pages;      // pages the press moves by
    int low, high;  // and lines more: the line shown first after the press, less the one before
    bool drag;
  };
  // In the order the parts stand along the bar from its first arrow. A page
  // ends with the line partly shown at the frame's far edge, or starts a
  // page before the first line shown; the drag moves the thumb by a line or
  // two.
  const PART parts[] = {{"first arrow", 0, -1, -1, false},
                        {"first page area", -1, 0, 2, false},
                        {"thumb", 0, 1, 2, true},
                        {"second page area", 1, -2, 0, false},
                        {"second arrow", 0, 1, 1, false}};
  for (const bool vertical : {false, true}) {
    SCOPED_TRACE(vertical ? "down" : "across");
    // Four frames, one for each corner of a part: the same frame turned, its
    // lines (columns) long enough for the longest; the columns' frames in
    // two rows of two.
    auto boxOf = [&](int corner) {
      if (vertical) {
        const int x = 20 + (corner / 2) * 380, y = 20 + (corner % 2) * 190;
        return RECT{x, y, x + 270, y + 170};
      }
      const int at = 20 + corner * 190;
      return RECT{at, 20, at + 170, 290};
    };
    std::vector<FRAMESPEC> frames;
    for (int corner = 0; corner < 4; ++corner) {
      FRAMESPEC spec{boxOf(corner), {}, Size(12)};
      for (int i = 0; i < kLines; ++i) spec.paragraphs.push_back(std::u16string(static_cast<std::size_t>(i + 1), u'l'));
      spec.scrollBar = 1;
      spec.startLine = kStart;
      spec.vertical = vertical;
      frames.push_back(spec);
    }
    ASSERT_EQ(Play(frames), 0);
    GdiSurface image;
    ASSERT_TRUE(LastFrame(image));
    auto dark = [&](int a, int c) {  // along the bar, across it
      const int x = vertical ? a : c, y = vertical ? c : a;
      return x >= 0 && y >= 0 && x < image.width && y < image.height && (image.Row(y)[x] & 0xFFFFFF) == 0;
    };
    // The bar in the first frame (all four draw it alike, a whole frame
    // apart): its far edge across is the last dark line beside the frame's
    // edge; the pictures end where a dark line runs across the whole bar.
    const RECT first = boxOf(0);
    const int along0 = vertical ? first.left : first.top, along1 = vertical ? first.right : first.bottom;
    const int edge = vertical ? first.bottom : first.right;
    // The line shown first before any press.
    RECT text = first;
    (vertical ? text.bottom : text.right) -= kCell + 1;
    double letter = 0;
    const int opened = LineShownFirst(image, text, vertical, &letter);
    ASSERT_GE(opened, 5) << "the frame opens scrolled";
    // The lines in sight, the last maybe in part.
    const int page = static_cast<int>((vertical ? InkColumnsRightToLeft(image, text) : InkLines(image, text)).size());
    ASSERT_GE(page, 5);
    int far = -1;
    for (int c = edge - kCell; c <= edge + 2; ++c)
      for (int a = along0; a < along1; ++a)
        if (dark(a, c)) far = std::max(far, c);
    ASSERT_GT(far, 0);
    const int near = far - kCell + 1;
    std::vector<int> ends;
    for (int a = along0; a < along1 + 2; ++a) {
      bool line = true;
      for (int c = near + 1; c <= far && line; ++c) line = dark(a, c);
      if (line) ends.push_back(a);
    }
    ASSERT_EQ(ends.size(), 3u) << "two arrows and the thumb";
    // The parts from the first arrow: across the page it stands at the top,
    // down the page at the right end.
    std::vector<std::pair<int, int>> spans = {{ends[0] - kCell + 1, ends[0]},
                                              {ends[0] + 1, ends[1] - kCell},
                                              {ends[1] - kCell + 1, ends[1]},
                                              {ends[1] + 1, ends[2] - kCell},
                                              {ends[2] - kCell + 1, ends[2]}};
    if (vertical) std::reverse(spans.begin(), spans.end());
    for (std::size_t p = 0; p < std::size(parts); ++p) {
      const PART& part = parts[p];
      SCOPED_TRACE(part.name);
      std::string input;
      int t = 700;
      for (int corner = 0; corner < 4; ++corner) {
        // The corner in the first frame, moved to its own frame.
        const int a = (corner & 1) ? spans[p].second : spans[p].first, c = (corner & 2) ? far : near;
        const RECT own = boxOf(corner);
        const POINT shift{own.left - first.left, own.top - first.top};
        const POINT at = vertical ? POINT{a + shift.x, c + shift.y} : POINT{c + shift.x, a + shift.y};
        auto point = [](POINT q) { return " " + std::to_string(q.x) + " " + std::to_string(q.y) + "\n"; };
        if (part.drag) {
          // Six pixels on towards the bar's end of the later lines.
          const POINT to = vertical ? POINT{at.x - 6, at.y} : POINT{at.x, at.y + 6};
          input += "t=" + std::to_string(t) + " down" + point(at);
          input += "t=" + std::to_string(t + 40) + " move" + point(to);
          input += "t=" + std::to_string(t + 80) + " up" + point(to);
        } else {
          input += "t=" + std::to_string(t) + " click" + point(at);
        }
        t += 400;
      }
      untilMs = t + 300;
      ASSERT_EQ(Play(frames, input), 0);
      ASSERT_TRUE(LastFrame(image));
      for (int corner = 0; corner < 4; ++corner) {
        SCOPED_TRACE("corner " + std::to_string(corner));
        RECT room = boxOf(corner);
        (vertical ? room.bottom : room.right) -= kCell + 1;
        const int shown = LineShownFirst(image, room, vertical, &letter);
        EXPECT_GE(shown, opened + part.pages * page + part.low);
        EXPECT_LE(shown, opened + part.pages * page + part.high);
      }
    }
  }
}

}  // namespace
