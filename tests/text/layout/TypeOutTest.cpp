// Typeset output: underlines, emphasis marks, annotations and rubies, tab
// leaders, multi-line groups and vertical text, drawn into a recording device
// with fixed fake advances (western characters 8 wide, ideographs 16, at
// size 16).
#include <algorithm>
#include <climits>
#include <cmath>

#include "render/TextHook.h"
#include "render/WinDC.h"
#include "shapes/OutlinePaint.h"
#include "tests/text/layout/TypesetFixture.h"
#include "text/layout/Phonetics.h"
#include "text/layout/TextCursor.h"
#include "text/layout/TypeOut.h"
#include "title/PathRoutines.h"

namespace {

using qztest::FormatCode;
using qztest::RecordingDEVICE;
using qztest::TypesetFixture;

class TypeOutFixture : public TypesetFixture {
 protected:
  void Draw() {
    Layout();
    InitTypesetContext(&drawContext, &device, frame->Block);
    DrawFrameText(&drawContext, frame.get());
  }
  ParaBLOCK& Format() { return g_pTextDefaults->m_ParaFormats.Find(0)->m_Block; }
  std::vector<RecordingDEVICE::CHAR> CharsOf(DWORD code) const {
    std::vector<RecordingDEVICE::CHAR> out;
    for (const auto& c : device.chars)
      if (c.code == code) out.push_back(c);
    return out;
  }
  RecordingDEVICE device;
  TypesetCONTEXT drawContext;
};

std::u16string Units(std::initializer_list<WCHAR> units) {
  std::u16string s;
  for (WCHAR u : units) s += static_cast<char16_t>(u);
  return s;
}

TEST_F(TypeOutFixture, UnderlineRunsFromTheFirstMarkedCharacterToTheLast) {
  // "a" plain, "bcd" with underline style 0, "e" plain again.
  MakeFrame(0, 0, 200, 300, {u"a" + FormatCode(133, 0) + u"bcd" + FormatCode(134, 0) + u"e"});
  Draw();
  ASSERT_EQ(device.strokes.size(), 1u);
  const auto& u = device.strokes[0];
  const auto b = CharsOf('b'), e = CharsOf('e');
  ASSERT_EQ(b.size(), 1u);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(u.points[0].x, b[0].x);
  EXPECT_EQ(u.points[1].x, e[0].x);  // to the right edge of "d"
  // Style 0 stands (50 + 64) / 128 of the size below the cell's top.
  EXPECT_EQ(u.points[0].y, b[0].y + 16 * 114 / 128);
  EXPECT_EQ(u.width, 1);
}

TEST(TypeOut, UnderlineStylesByPositionAndForm) {
  RecordingDEVICE device;
  TypesetCONTEXT ctx;
  ctx.Device = &device;
  struct Case {
    int style, vertical, offset;
  };
  // At size 128 the position is size * (p + 64) / 128 below the reference line.
  const Case cases[] = {{0, 0, 114}, {8, 0, 14}, {3, 0, 140}, {3, 1, -12}, {11, 1, 140}, {2, 1, 140}, {1, 0, 128}};
  for (const Case& c : cases) {
    device.strokes.clear();
    DrawUnderlineRun(&ctx, c.style, c.vertical, 10, 90, 1000, 128, 0x123456);
    ASSERT_EQ(device.strokes.size(), 1u) << c.style;
    EXPECT_EQ(device.strokes[0].points[0].y, 1000 + c.offset) << c.style << " vertical " << c.vertical;
    EXPECT_EQ(device.strokes[0].width, 128 * 29 / 1024);
    EXPECT_EQ(device.strokes[0].colour, 0x123456u);
  }
  // Styles 6 and 7 are waves of quadratic pieces a quarter size long.
  device.strokes.clear();
  DrawUnderlineRun(&ctx, 6, 0, 0, 128, 0, 128, 0);
  ASSERT_EQ(device.strokes.size(), 1u);
  const auto& wave = device.strokes[0];
  ASSERT_EQ(wave.points.size(), 9u);
  EXPECT_EQ(wave.kinds[1], 10);
  EXPECT_EQ(wave.kinds[2], 8);
  const int base = 128 * 148 / 128, amplitude = 128 * 8000 / 65536;
  EXPECT_EQ(wave.points[1].y, base - 2 * amplitude);
  EXPECT_EQ(wave.points[3].y, base + 2 * amplitude);
  EXPECT_EQ(wave.points[2].x, 32);
  EXPECT_EQ(wave.points[8].x, 128);
  // Style 14: four times as thick and dashed.
  device.strokes.clear();
  DrawUnderlineRun(&ctx, 14, 0, 0, 128, 0, 128, 0);
  ASSERT_EQ(device.strokes.size(), 1u);
  EXPECT_TRUE(device.strokes[0].dashed);
  EXPECT_EQ(device.strokes[0].width, 4 * (128 * 29 / 1024));
  // Too small to show, and an empty run: nothing.
  device.strokes.clear();
  DrawUnderlineRun(&ctx, 0, 0, 0, 128, 0, 5, 0);
  DrawUnderlineRun(&ctx, 0, 0, 50, 50, 0, 128, 0);
  EXPECT_TRUE(device.strokes.empty());
}

TEST(TypeOut, EmphasisMarksByBit) {
  RecordingDEVICE device;
  struct Case {
    int bit, offset, radius;
  };
  const Case cases[] = {{16, 64, 10}, {19, 91, 10}, {20, 91, 14}, {21, 88, 10},
                        {24, -64, 10}, {27, -91, 10}, {28, 0, 14}, {29, 0, 10}};
  for (const Case& c : cases) {
    device.ellipses.clear();
    DrawEmphasisMark(&device, 500, 500, 128, c.bit, 0, 7);
    ASSERT_EQ(device.ellipses.size(), 1u) << c.bit;
    const auto& e = device.ellipses[0];
    EXPECT_EQ((e.y1 + e.y2) / 2, 500 - c.offset) << c.bit;
    EXPECT_EQ(e.x2 - e.x1, 2 * c.radius) << c.bit;
    EXPECT_EQ((e.x1 + e.x2) / 2, 500) << c.bit;
  }
  // Bit 22 is a ring and bit 23 a triangle, above in horizontal text and on
  // the other side in vertical text.
  for (int vertical = 0; vertical < 2; ++vertical) {
    device.strokes.clear();
    DrawEmphasisMark(&device, 500, 500, 128, 22, vertical, 7);
    DrawEmphasisMark(&device, 500, 500, 128, 23, vertical, 7);
    ASSERT_EQ(device.strokes.size(), 2u);
    EXPECT_EQ(device.strokes[0].closed, 1);
    EXPECT_EQ(device.strokes[1].points.size(), 3u);
    int sum = 0;
    for (const POINT& p : device.strokes[0].points) sum += p.y;
    const int centre = sum / static_cast<int>(device.strokes[0].points.size());
    EXPECT_NEAR(centre, vertical ? 591 : 409, 1);
    EXPECT_EQ(device.strokes[1].points[0].y < 500, vertical == 0);
  }
  device.ellipses.clear();
  DrawEmphasisMark(&device, 0, 0, 128, 15, 0, 0);
  DrawEmphasisMark(&device, 0, 0, 128, 31, 0, 0);
  EXPECT_TRUE(device.ellipses.empty());
}

TEST_F(TypeOutFixture, EmphasisMarksStandOverEachMarkedCharacter) {
  MakeFrame(0, 0, 200, 300, {u"x" + FormatCode(133, 16) + u"\u4E00 \u4E01" + FormatCode(134, 16) + u"y"});
  Draw();
  // The space takes no mark.
  ASSERT_EQ(device.ellipses.size(), 2u);
  const auto first = CharsOf(0x4E00), second = CharsOf(0x4E01);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ((device.ellipses[0].x1 + device.ellipses[0].x2) / 2, first[0].x + 8);
  EXPECT_EQ((device.ellipses[1].x1 + device.ellipses[1].x2) / 2, second[0].x + 8);
  EXPECT_EQ((device.ellipses[0].y1 + device.ellipses[0].y2) / 2, first[0].y + 8 - 8);
  EXPECT_TRUE(device.strokes.empty());
}

TEST_F(TypeOutFixture, RubyTextStandsCentredOverItsGroup) {
  Format().CharBytes[1] = 2;  // ruby placement: centred
  const std::u16string ruby = Units({15, 256, 'r', 's', 21});
  const std::u16string group = Units({4, 0x4E00, 0x4E01, 5});
  MakeFrame(0, 0, 200, 300, {u"a" + ruby + group + u"b"});
  Draw();
  const auto base = CharsOf(0x4E00), base2 = CharsOf(0x4E01), r = CharsOf('r'), s = CharsOf('s');
  ASSERT_EQ(base.size(), 1u);
  ASSERT_EQ(base2.size(), 1u);
  ASSERT_EQ(r.size(), 1u);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(base2[0].x, base[0].x + 16);
  // The ruby is at half size: two letters of 4 over a group of 32.
  EXPECT_EQ(r[0].height, 8);
  EXPECT_EQ(r[0].x, base[0].x + (32 - 8) / 2);
  EXPECT_EQ(s[0].x, r[0].x + 4);
  EXPECT_EQ(r[0].y, base[0].y - 8);
  // The line made room above for the ruby: taller than a plain line.
  EXPECT_GT(Lines()[0].Box[2] - Lines()[0].Box[1], 0);
  // A ruby wider than its base spreads the base by its placement: all to the
  // right (placement 1) leaves the base where it stands.
  Format().CharBytes[1] = 1;
  const std::u16string wide = Units({15, 256, 'r', 's', 't', 'u', 'v', 'w', 'x', 'y', 'z', 21});
  MakeFrame(0, 0, 200, 300, {wide + Units({4, 0x4E00, 5}) + u"b"});
  device.chars.clear();
  Draw();
  const auto b = CharsOf('b'), ideograph = CharsOf(0x4E00);
  ASSERT_EQ(b.size(), 1u);
  ASSERT_EQ(ideograph.size(), 1u);
  EXPECT_EQ(ideograph[0].x, Lines()[0].StartX);
  // "b" keeps clear of the ruby's 36 and a third of the ruby's size of 8:
  // the excess of 22 is demanded as a gap.
  EXPECT_EQ(b[0].x - ideograph[0].x, 16 + 20 + 8 / 3);
}

TEST_F(TypeOutFixture, RubyBelowAndPlacementsSpreadOverTheGaps) {
  // Spread placement (0): the letters share the room out over their gaps.
  Format().CharBytes[1] = 0;
  MakeFrame(0, 0, 200, 300, {Units({15, 257, 'p', 'q', 21, 4, 0x4E00, 0x4E01, 0x4E02, 5})});
  Draw();
  const auto p = CharsOf('p'), q = CharsOf('q'), base = CharsOf(0x4E00);
  ASSERT_EQ(p.size(), 1u);
  ASSERT_EQ(q.size(), 1u);
  // Below: under the cell and the gap; 48 wide with letters of 4: d = 40,
  // each gap 40 / 2 = 20, the rest halved at the start.
  EXPECT_EQ(p[0].y, base[0].y + 16);
  EXPECT_EQ(p[0].x, base[0].x + 10);
  EXPECT_EQ(q[0].x, p[0].x + 4 + 20);
}

TEST_F(TypeOutFixture, AnnotationsTakeTheAnnotationColourUnlessTheyHaveAnEffect) {
  ColorSPEC red, blue, tableRef;
  ColorSpecFromRGB(RGB(0xFF, 0, 0), red);
  ColorSpecFromRGB(RGB(0, 0, 0xFF), blue);
  // A colour of the title's table, by its id.
  delete[] g_pTextDefaults->m_pColors;
  g_pTextDefaults->m_pColors = new ColorENTRY[2];
  g_pTextDefaults->m_nColors = 2;
  g_pTextDefaults->m_pColors[1].Id = 40;
  ColorSpecFromRGB(RGB(0, 0x80, 0), g_pTextDefaults->m_pColors[1].Color);
  tableRef.Flags = 0x300;
  tableRef.R = 40;
  struct Case {
    const char* name;
    DWORD kind;         // kind word of the annotation record
    ColorSPEC colour;   // its first colour
    int mask;           // drawn in the mask pass
    std::uint32_t ruby; // the ruby's colour slot 0
  };
  const Case cases[] = {
      {"plain record with a colour", 1, red, 0, 0xFF0000},
      {"colour from the table", 1, tableRef, 0, 0x008000},
      // A record of kind 0 is no annotation colour: the paragraph's set-up
      // marks its colour unset.
      {"no record", 0, red, 0, 0x000000},
      {"an effect of its own", 2, blue, 0, 0x0000FF},
      {"mask pass", 1, red, 1, 0},
  };
  for (const Case& c : cases) {
    ParaBLOCK& f = Format();
    f.Effects[1] = f.Effects[0];
    f.Effects[1].Kind = c.kind;
    f.Effects[1].Colors[0] = c.colour;
    MakeFrame(0, 0, 200, 300, {u"a" + Units({15, 256, 'r', 's', 21, 4, 0x4E00, 0x4E01, 5})});
    device.chars.clear();
    SetMaskPass(c.mask);
    Draw();
    SetMaskPass(0);
    const auto r = CharsOf('r'), base = CharsOf(0x4E00), a = CharsOf('a');
    ASSERT_EQ(r.size(), 1u) << c.name;
    ASSERT_EQ(base.size(), 1u) << c.name;
    ASSERT_EQ(a.size(), 1u) << c.name;
    EXPECT_EQ(r[0].colour, c.ruby) << c.name;
    // The base text keeps the character colour.
    EXPECT_EQ(base[0].colour, 0u) << c.name;
    EXPECT_EQ(a[0].colour, 0u) << c.name;
  }
}

TEST_F(TypeOutFixture, SlantedRunsAreShearedAboutTheMiddleOfTheirCells) {
  const double t = std::tan(15.0 * 3.14159265358979323846 / 180.0);
  for (const bool vertical : {false, true}) {
    SCOPED_TRACE(vertical);
    Format().Slant = 150000;
    MakeFrame(0, 0, 200, 300, {u"ab" + FormatCode(3, 0) + u"cd"});
    if (vertical) frame->Frame.FrameFlag |= FF_VERTICAL;
    device.chars.clear();
    Draw();
    const auto a = CharsOf('a'), c = CharsOf('c');
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(c.size(), 1u);
    const LayoutLINE line = Lines()[0];
    // The cell's middle: the drawing y of the character (its cell's top)
    // plus half the size; the shear leaves that row where it was.
    const double middle = a[0].y + 16 / 2;
    EXPECT_NEAR(middle, line.Box[2] + 8, 1e-9);
    const WorldXFORM& w = a[0].world;
    if (!vertical) {
      EXPECT_NEAR(w.m11, 1, 1e-6);
      EXPECT_NEAR(w.m21, -t, 1e-6);
      EXPECT_NEAR(w.dx, t * middle, 1e-3);
      // The next run has no slant: the line's own transform again.
      EXPECT_NEAR(c[0].world.m21, 0, 1e-9);
      EXPECT_NEAR(c[0].world.dx, 0, 1e-9);
    } else {
      // Sheared first, then turned into the frame.
      EXPECT_NEAR(w.m22, -t, 1e-6);
      EXPECT_NEAR(w.m21, -1, 1e-6);
      EXPECT_NEAR(c[0].world.m22, 0, 1e-9);
      EXPECT_NEAR(w.dy - c[0].world.dy, t * middle, 1e-3);
    }
    Format().Slant = 0;
  }
}

TEST_F(TypeOutFixture, EditingDrawsMarkEveryLineEnd) {
  // "abc" ends at a forced break, "def" where the line is full, "ghij" at
  // the paragraph's end.
  MakeFrame(0, 0, 40, 300, {u"abc" + Units({24}) + u"def ghij"});
  Layout();
  InitTypesetContext(&drawContext, &device, frame->Block);
  drawContext.Options |= 0x100;
  DrawFrameText(&drawContext, frame.get());
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 3u);
  const auto forced = CharsOf(0x21B5), others = CharsOf(0x00B6);
  ASSERT_EQ(forced.size(), 1u);
  ASSERT_EQ(others.size(), 2u);
  const auto c = CharsOf('c'), f = CharsOf('f'), j = CharsOf('j');
  EXPECT_EQ(forced[0].x, c[0].x + 8);
  EXPECT_EQ(others[0].x, f[0].x + 8);
  EXPECT_EQ(others[1].x, j[0].x + 8);
  EXPECT_EQ(forced[0].colour, 0x4040FFu);
}

class SecondReadingFixture : public TypeOutFixture {
 protected:
  void SetUp() override {
    TypeOutFixture::SetUp();
    folder = qztest::MakeTempFolder("hg");
    // One reading unit for U+4E00, the first entry.
    const std::vector<BYTE> table = {'K', 0, 'L', 0};
    qztest::WriteHostFile(folder + "/AutoHg.tbl", table);
    SetProgramFolder((folder + "/").c_str());
    ResetPhoneticTables();
  }
  void TearDown() override {
    SetProgramFolder("");
    ResetPhoneticTables();
    TypeOutFixture::TearDown();
  }
  std::string folder;
};

TEST_F(SecondReadingFixture, ModesFourAndFiveDrawTheReadingAboveAndBelow) {
  for (int mode : {4, 5}) {
    Format().CharBytes[0] = static_cast<BYTE>(mode);
    MakeFrame(0, 0, 200, 300, {u"\u4E00\u4E01"});
    device.chars.clear();
    Draw();
    const auto k = CharsOf('K'), l = CharsOf('L'), base = CharsOf(0x4E00);
    ASSERT_EQ(k.size(), 1u) << mode;
    ASSERT_EQ(l.size(), 1u) << mode;
    ASSERT_EQ(base.size(), 1u);
    EXPECT_EQ(k[0].height, 8);
    EXPECT_EQ(k[0].x, base[0].x + (16 - 4) / 2);
    if (mode == 4) EXPECT_EQ(k[0].y, base[0].y - 8);
    else EXPECT_EQ(k[0].y, base[0].y + 16);
  }
}

TEST_F(TypeOutFixture, TabLeaderFillsTheGapToTheNextSegment) {
  Format().Leader = '.';
  Format().TabCount = 1;
  Format().Tabs[0] = TabSTOP{0, 100, 0};
  // Drawn as the player draws a frame: through its own draw, which culls the
  // lines whose ink lies outside the device box. The text before the tab is
  // one or four characters; the frame stands away from the origin.
  for (const int before : {1, 4}) {
    std::u16string text(static_cast<std::size_t>(before), u'a');
    text += Units({29, 'b'});
    MakeFrame(30, 40, 230, 340, {text});
    device.chars.clear();
    frame->Draw(&device, 0, 1);
    const auto dots = CharsOf('.'), a = CharsOf('a'), b = CharsOf('b');
    ASSERT_EQ(a.size(), static_cast<std::size_t>(before)) << "the text before the tab is drawn";
    ASSERT_EQ(b.size(), 1u);
    ASSERT_FALSE(dots.empty());
    EXPECT_EQ(a[0].x, 30 + 2);
    // Leaders line up on multiples of their step (the dot's advance, 8) from
    // the end of the text before the tab and end before "b".
    EXPECT_GE(dots.front().x, a.back().x + 8);
    for (const auto& d : dots) EXPECT_EQ(d.x % 8, 0);
    EXPECT_LE(dots.back().x + 8, b[0].x);
    EXPECT_EQ(b[0].x, 30 + 2 + 100);
  }
  // Without a leader character nothing fills the gap.
  Format().Leader = ' ';
  device.chars.clear();
  frame->Draw(&device, 0, 1);
  EXPECT_TRUE(CharsOf('.').empty());
  EXPECT_EQ(CharsOf('a').size(), 4u);
}

// A word over four lines: every line but the last is broken at a hyphen
// position of the whole word (the built-in rule of language 0 breaks a word
// of 48 letters after every sixth) and shows its hyphen after its last letter.
TEST_F(TypeOutFixture, HyphenatedLinesShowTheirHyphen) {
  Format().Language = 0;
  Format().Align = 15;
  std::u16string word;
  for (int i = 0; i < 48; ++i) word += static_cast<char16_t>(u'a' + i % 26);
  // Lines 130 wide: 12 letters and a hyphen (104) fit, 18 and one (152) do not.
  MakeFrame(30, 40, 30 + 134, 340, {word});
  frame->Draw(&device, 0, 1);
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 4u);
  const auto hyphens = CharsOf('-');
  ASSERT_EQ(hyphens.size(), 3u);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(lines[i].StartUnit, 12 * i) << "broken where the whole word allows";
    if (i == 3) {
      EXPECT_NE(lines[i].Flags & LL_END_MASK, LL_END_HYPHEN);
      break;
    }
    EXPECT_EQ(lines[i].Flags & LL_END_MASK, LL_END_HYPHEN);
    // The hyphen stands after the line's twelfth letter, on its baseline.
    const auto last = CharsOf(word[static_cast<std::size_t>(12 * i + 11)]);
    const auto at = std::find_if(last.begin(), last.end(), [&](const auto& c) { return c.y == hyphens[i].y; });
    ASSERT_NE(at, last.end());
    EXPECT_EQ(hyphens[i].x, at->x + 8);
    EXPECT_EQ(hyphens[i].x, 30 + 2 + 12 * 8);
  }
}

std::u16string SplitGroupUnits(WCHAR kind, int count, WCHAR unit = 0x4E00) {
  std::u16string s = Units({19, kind, 22, 0xF8F1});
  for (int i = 0; i < count; ++i) s += static_cast<char16_t>(unit);
  s += static_cast<char16_t>(21);
  return s;
}

TEST_F(TypesetFixture, SplitGroupsMeasureTheirWidestLine) {
  TypesetSTATUS status;
  status.InitDefault(nullptr);
  const int size = status.Size;
  struct Case {
    WCHAR kind;
    int count, width;
  };
  // Two lines of ten ideographs at half size: five of size / 2 each. A
  // kind-256 group is one line at full size.
  const Case cases[] = {{258, 10, 5 * size / 2}, {256, 3, 3 * size}, {259, 9, 3 * (size / 3)}, {258, 9, 5 * size / 2}};
  for (const Case& c : cases) {
    const std::u16string g = SplitGroupUnits(c.kind, c.count);
    const auto* p = reinterpret_cast<const WCHAR*>(g.data());
    int width = -1;
    EXPECT_EQ(MeasureSplitGroup(p, p + g.size(), &width, status), p + g.size());
    EXPECT_EQ(width, c.width) << int{c.kind} << " " << c.count;
  }
  // Only room for three small characters a line: six are placed.
  const std::u16string g = SplitGroupUnits(258, 10);
  const auto* p = reinterpret_cast<const WCHAR*>(g.data());
  const WCHAR* text = p + 4;
  int width = 3 * size / 2;
  EXPECT_EQ(SplitGroup(p, p + g.size(), &width, status, 0), text + 6);
  EXPECT_EQ(width, 3 * size / 2);
  // Room for the whole group: it is laid out whole.
  width = 100 * size;
  EXPECT_EQ(SplitGroup(p, p + g.size(), &width, status, 0), text + 10);
  EXPECT_EQ(width, 5 * size / 2);
  // No room at all: the group's start, and no width.
  width = 2;
  EXPECT_EQ(SplitGroup(p, p + g.size(), &width, status, 0), p);
  EXPECT_EQ(width, 0);
}

TEST_F(TypeOutFixture, SplitGroupDrawsItsLinesStacked) {
  MakeFrame(0, 0, 200, 300, {u"a" + SplitGroupUnits(258, 6) + u"b"});
  Draw();
  const auto small = CharsOf(0x4E00), a = CharsOf('a'), b = CharsOf('b');
  ASSERT_EQ(small.size(), 6u);
  ASSERT_EQ(b.size(), 1u);
  for (const auto& c : small) EXPECT_EQ(c.height, 8);
  // Three on the first small line, three half a size lower.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(small[i].y, a[0].y);
    EXPECT_EQ(small[i + 3].y, a[0].y + 8);
    EXPECT_EQ(small[i].x, small[0].x + 8 * i);
    EXPECT_EQ(small[i + 3].x, small[i].x);
  }
  // The group is as wide as its widest line.
  EXPECT_GE(b[0].x, small[0].x + 24);
  EXPECT_LE(b[0].x, small[0].x + 24 + 8);
}

TEST_F(TypeOutFixture, VerticalLinesAreTurnedIntoTheFrame) {
  MakeFrame(10, 20, 210, 320, {u"\u4E00\u4E01"});
  frame->Frame.FrameFlag |= FF_VERTICAL;
  Draw();
  ASSERT_EQ(device.chars.size(), 2u);
  int top = 0, right = 0;
  FrameTurnOrigin(frame.get(), &top, &right);
  for (const auto& c : device.chars) {
    EXPECT_EQ(c.world.m12, 1.0f);
    EXPECT_EQ(c.world.m21, -1.0f);
    EXPECT_EQ(c.world.dx, static_cast<float>(top + right));
    EXPECT_EQ(c.world.dy, static_cast<float>(top - right));
    // The turned point lies inside the frame: the first column at the right.
    const float fx = c.world.m11 * c.x + c.world.m21 * c.y + c.world.dx;
    const float fy = c.world.m12 * c.x + c.world.m22 * c.y + c.world.dy;
    EXPECT_GT(fx, 10 + 150);
    EXPECT_LE(fx, 210);
    EXPECT_GE(fy, 20);
    EXPECT_LT(fy, 320);
  }
  // Down the column: the second character below the first.
  EXPECT_EQ(device.chars[1].x - device.chars[0].x, 16);
  // The transform is given back after the line.
  EXPECT_EQ(device.transformState, 0);
}

}  // namespace

namespace {

TEST(TypeOut, EffectsFitTheCell) {
  // Kind 13 with widths 0.1 and 0.05 of the size: 0.15 on every side.
  TextEFFECT e;
  e.Kind = 13;
  e.Params[0] = 1638;
  e.Params[3] = 819;
  const EffectSCALE loose = ScaleEffect(1000, 1000, 0, e);
  EXPECT_EQ(loose.Width1, 100);
  EXPECT_EQ(loose.Width2, 50);
  EXPECT_EQ(loose.CellW, 1000);
  const EffectBOX box = EffectExtent(e.Kind, loose.Width1, 0, 0, loose.Width2);
  EXPECT_EQ(box.x0, -150);
  EXPECT_EQ(box.y1, 150);
  // Stored widths and offsets at the ends of the range hold the box to 32 bits.
  const EffectBOX wide = EffectExtent(13, INT_MAX, 0, 0, INT_MAX);
  EXPECT_EQ(wide.x0, INT_MIN);
  EXPECT_EQ(wide.x1, INT_MAX);
  const EffectBOX shifted = EffectExtent(5, INT_MIN, INT_MIN, INT_MAX, 0);
  EXPECT_EQ(shifted.x0, 0);
  EXPECT_EQ(shifted.y0, INT_MAX);
  EXPECT_EQ(shifted.x1, INT_MIN);
  EXPECT_EQ(shifted.y1, -1);
  // With the fit flag glyph and effect together fill the cell: 1300 -> 1000.
  const EffectSCALE fit = ScaleEffect(1000, 1000, 1, e);
  EXPECT_EQ(fit.CellW, 1000 * 1000 / 1300);
  EXPECT_EQ(fit.ShiftX, 150 * 1000 / 1300);
  EXPECT_EQ(fit.Width1, 100 * 1000 / 1300);
  EXPECT_EQ(fit.ShiftX + fit.CellW + fit.Width1 + fit.Width2 <= 1000, true);
  // A small fraction still gives one unit; a plain colour is not scaled.
  e.Params[0] = 1;
  EXPECT_EQ(ScaleEffect(10, 10, 0, e).Width1, 1);
  e.Kind = 1;
  EXPECT_EQ(ScaleEffect(10, 10, 1, e).CellW, 10);
}

TEST_F(TypeOutFixture, TextIsClippedClearOfTheSidesAcrossTheLines) {
  struct CLIPS : RecordingDEVICE {
    int PushClipPath(const POINT* points, const std::uint8_t*, std::int32_t count, std::int32_t,
                     const FixedXFORM*) override {
      clips.emplace_back(points, points + count);
      return 1;
    }
    void PopClipPath() override {}
    std::vector<std::vector<POINT>> clips;
  } clipping;
  MakeFrame(10, 20, 210, 320, {u"ab"});
  frame->Draw(&clipping, 0, 0);
  ASSERT_FALSE(clipping.clips.empty());
  // Clear of the sides by as much as the lines start inside them (2 pixels),
  // no further: the first character of a line keeps its ink.
  const auto& c = clipping.clips.back();
  EXPECT_EQ(c[0].x, 12);
  EXPECT_EQ(c[0].y, 20);
  EXPECT_EQ(c[2].x, 208);
  EXPECT_EQ(c[2].y, 320);
  frame->Frame.FrameFlag |= FF_VERTICAL;
  clipping.clips.clear();
  frame->Draw(&clipping, 0, 0);
  ASSERT_FALSE(clipping.clips.empty());
  EXPECT_EQ(clipping.clips.back()[0].x, 10);
  EXPECT_EQ(clipping.clips.back()[0].y, 22);
  EXPECT_EQ(clipping.clips.back()[2].y, 318);
}

TEST_F(TypeOutFixture, TheLastLineOfAFullFrameEndsWhereTheFrameEnds) {
  MakeFrame(0, 0, 200, 300, {u"abcdef"});
  Layout();
  FrameTxtINFO* h = frame->TextInfo();
  OutLinesSTATE out(h, 0);
  const LayoutLINE* run = RunRecords(h->m_nLayout);
  out.EnterParagraph(run + 1, g_pTextDefaults);
  out.Record = run + 2;
  EXPECT_EQ(out.GetLineEnd(), 6);
  // The layout ended inside the paragraph: its last line stops there.
  h->m_End = LayoutPOS{1, 0, 4, 0};
  out = OutLinesSTATE(h, 0);
  out.EnterParagraph(run + 1, g_pTextDefaults);
  out.Record = run + 2;
  const_cast<LayoutLINE*>(out.Record)->Flags &= ~LL_END_MASK;
  EXPECT_EQ(out.GetLineEnd(), 4);
}

}  // namespace

namespace {

TEST(TypeOut, RunsAreMeasuredWithTheirSpacing) {
  SetGlyphMetrics(&qztest::FakeAdvance, nullptr);
  GlyphSPEC gs{};
  gs.width = gs.height = 16;
  ScaledSPACING spacing;
  const int nominals[5] = {0, 0, 4096, 0x2000, 4096};
  ScaleSpacing(&spacing, nominals, 16, 0);
  EXPECT_EQ(spacing.Kind[2], 4);
  EXPECT_EQ(spacing.Kind[3], 0x2000);
  // "a b": the space at half its advance; letters and spaces take no gap.
  const WCHAR latin[] = {'a', ' ', 'b', 0};
  int breaks = -1;
  EXPECT_EQ(MeasureRun(latin, 3, gs, spacing, 0, 0x40F, &breaks), 8 + 4 + 8);
  EXPECT_EQ(breaks, 1);
  // An ideograph before a letter: a quarter size between them; the run
  // stops at the next element whatever the count.
  const WCHAR mixed[] = {0x4E00, 'a', 29, 'b'};
  EXPECT_EQ(MeasureRun(mixed, 4, gs, spacing, 0, 0x40F, nullptr), 16 + 4 + 8);
  EXPECT_EQ(MeasureRun(mixed, 1, gs, spacing, 0, 0x40F, nullptr), 16);
  SetGlyphMetrics(nullptr, nullptr);
}

}  // namespace

namespace {

TEST_F(TypeOutFixture, AGroupThatDoesNotFitIsSplitAcrossLines) {
  // 20 small ideographs in two lines need 80; after "a" the line holds 68.
  MakeFrame(0, 0, 80, 300, {u"a" + SplitGroupUnits(258, 20) + u"b"});
  Draw();
  const auto lines = Lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_TRUE(lines[0].Flags & LL_SPLIT);
  EXPECT_TRUE(lines[1].Flags & LL_CONTINUES);
  EXPECT_FALSE(lines[0].Flags & LL_CONTINUES);
  // The first line breaks inside the group's text, after 16 characters.
  const int text = 1 + 4;
  EXPECT_EQ(lines[1].StartUnit, text + 16);
  // Every small character is drawn once: 16 on the first line, 4 on the next.
  const auto small = CharsOf(0x4E00);
  ASSERT_EQ(small.size(), 20u);
  int first = 0;
  for (const auto& c : small) first += c.y < lines[1].Box[1] ? 1 : 0;
  EXPECT_EQ(first, 16);
  // The second line starts with the rest of the group, then "b".
  const auto b = CharsOf('b');
  ASSERT_EQ(b.size(), 1u);
  EXPECT_GT(b[0].y, lines[0].Box[3]);
  EXPECT_EQ(small[16].x, lines[1].StartX);
  EXPECT_GE(b[0].x, small[16].x + 16);
}

}  // namespace

namespace {

TEST_F(TypeOutFixture, APointOnEitherEndOfASplitGroupNamesTheGroup) {
  // The group of the test above, once straight after "a" and once behind a
  // format switch that the position steps back over.
  const std::u16string lead = FormatCode(134, 5);
  for (const bool switched : {false, true}) {
    SCOPED_TRACE(switched);
    const std::u16string before = switched ? u"a" + lead : u"a";
    const int opener = static_cast<int>(before.size());
    const int place = switched ? 1 : opener;
    const int after = opener + 4 + 20 + 1;
    MakeFrame(0, 0, 80, 300, {before + SplitGroupUnits(258, 20) + u"b"});
    device.chars.clear();
    Draw();
    const auto lines = Lines();
    const auto small = CharsOf(0x4E00);
    ASSERT_EQ(small.size(), 20u);
    ASSERT_GE(lines.size(), 2u);
    ASSERT_TRUE(lines[0].Flags & LL_SPLIT);
    ASSERT_TRUE(lines[1].Flags & LL_CONTINUES);
    ASSERT_EQ(lines[1].StartUnit, opener + 4 + 16);
    struct Click {
      int line, x;  // x from the group part's start on that line
      int unit;
    };
    // The first line holds 64 of the group after "a", the second 16.
    const Click clicks[] = {
        {0, 60, place},   // right half, at the line's end inside the group
        {0, 4, opener},   // left half: the group's own start
        {1, 3, place},    // left half, at the line's start inside the group
        {1, 13, after},   // right half: after the group
    };
    for (const Click& c : clicks) {
      const LayoutLINE& line = lines[static_cast<std::size_t>(c.line)];
      const int x = small[c.line == 0 ? 0 : 16].x + c.x;
      const int y = (line.Box[1] + line.Box[3]) / 2;
      LayoutPOS pos{};
      EXPECT_EQ(TextPosFromPoint(&pos, frame.get(), nullptr, x, y, g_pTextDefaults, 0), 0) << c.line << " " << c.x;
      EXPECT_EQ(static_cast<int>(pos.Unit), c.unit) << c.line << " " << c.x;
      EXPECT_EQ(pos.Paragraph, 0u);
    }
    // Without laid-out lines the frame's start is its answer: a start inside
    // the split group names the group too.
    FrameTxtINFO* h = frame->TextInfo();
    frame->DropLayout();
    h->m_Start = LayoutPOS{1, 0, static_cast<DWORD>(opener + 4 + 16), 1};
    LayoutPOS pos{};
    EXPECT_EQ(TextPosFromPoint(&pos, frame.get(), nullptr, 5, 5, g_pTextDefaults, 0), 0);
    EXPECT_EQ(static_cast<int>(pos.Unit), place);
    EXPECT_EQ(pos.Continue, 0u);
    h->m_Start = LayoutPOS{1, 0, 3, 0};
    EXPECT_EQ(TextPosFromPoint(&pos, frame.get(), nullptr, 5, 5, g_pTextDefaults, 0), 0);
    EXPECT_EQ(pos.Unit, 3u);
  }
}

TEST(TypeOut, GroupsAreWalkedUnitByUnitOrKeptWhole) {
  const std::u16string s = Units({19, 7, 22, 'a', 'b', 21, 'z'}) + SplitGroupUnits(258, 3) + u"y";
  const auto* p = reinterpret_cast<const WCHAR*>(s.data());
  const WCHAR* end = p + s.size();
  const WCHAR* cursor = p;
  const WCHAR* group = nullptr;
  WCHAR unit = 0;
  EXPECT_EQ(NextGroupUnit(&cursor, &unit, &group, 0x40F, end), CC_LETTER);
  EXPECT_EQ(unit, 'a');
  EXPECT_EQ(group, p);
  EXPECT_EQ(NextGroupUnit(&cursor, &unit, &group, 0x40F, end), CC_LETTER);
  EXPECT_EQ(unit, 'b');
  EXPECT_EQ(NextGroupUnit(&cursor, &unit, &group, 0x40F, end), 0);
  EXPECT_EQ(group, nullptr);
  EXPECT_EQ(*cursor, 'z');
  ++cursor;
  EXPECT_EQ(NextGroupUnit(&cursor, &unit, &group, 0x40F, end), CC_GROUP);
  EXPECT_EQ(*cursor, 'y');
  EXPECT_EQ(group, nullptr);
}

}  // namespace

namespace {

TEST_F(TypeOutFixture, VerticalLinesAreTestedForVisibilityWhereTheyStand) {
  MakeFrame(10, 20, 210, 320, {u"\u4E00\u4E01"});
  frame->Frame.FrameFlag |= FF_VERTICAL;
  Layout();
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  TypesetCONTEXT c;
  InitTypesetContext(&c, &device, frame->Block);
  FrameTurnOrigin(frame.get(), &c.TurnTop, &c.TurnRight);
  // The first column stands at the frame's right edge.
  c.LogicalBox = RECT{180, 20, 210, 320};
  EXPECT_TRUE(LineVisible(&c, lines[0], 10, 210, 1));
  c.LogicalBox = RECT{10, 20, 150, 320};
  EXPECT_FALSE(LineVisible(&c, lines[0], 10, 210, 1));
}

}  // namespace

namespace {

TEST_F(TypeOutFixture, DamagedGroupsAndRubiesLayOutAndDrawSafely) {
  // Elements cut short by the paragraph's end: a ruby without its closing
  // unit, a phonetic group without its end, multi-line groups without a
  // separator or a close, and a ruby closed but followed by nothing.
  const std::u16string cases[] = {
      u"a" + Units({15, 256, 'r', 's'}),
      u"a" + Units({4, 0x4E00, 0x4E01}),
      u"a" + Units({19, 258, 0x4E00, 0x4E01, 0x4E02}),
      u"a" + Units({19, 300, 22, 0xF8F1}),
      Units({19, 258, 22, 0xF8F1, 21}),
      Units({15, 257, 'x', 21}),
      Units({19}),
  };
  for (const std::u16string& text : cases) {
    MakeFrame(0, 0, 40, 300, {text, text + u"\u4E00"});
    device.chars.clear();
    Draw();
    EXPECT_FALSE(Lines().empty());
  }
}

TEST_F(TypeOutFixture, TheMaskPassDrawsEveryColourAsZero) {
  TypesetSTATUS status;
  status.InitDefault(nullptr);
  TypesetCONTEXT c;
  InitTypesetContext(&c, &device, 0);
  SetMaskPass(1);
  SetupTextOutput(&c, status, 0, 0);
  SetMaskPass(0);
  for (std::uint32_t slot : device.colourSlots) EXPECT_EQ(slot, 0u);
  SetupTextOutput(&c, status, 0, 0);
  EXPECT_EQ(device.colourSlots[1], 0xFFFFFFu);
}

}  // namespace

namespace {

TEST(TypeOut, ZhuyinStandsAboveOrInItsColumn) {
  SetGlyphMetrics(&qztest::FakeAdvance, nullptr);
  RecordingDEVICE device;
  TypesetCONTEXT ctx;
  ctx.Device = &device;
  TypesetSTATUS status;
  status.InitDefault(nullptr);
  const ParaBLOCK& f = status.Cur.Fmt;
  // ba with tone index 2: the tone mark, b (U+3105) and a (U+311A).
  const WORD code = static_cast<WORD>((1 * 5 + 2) << 8 | 1);
  WCHAR symbols[5];
  int offsets[5];
  const int size = FixMul14(status.Size, f.ZhuyinFraction);
  ASSERT_EQ(ZhuyinSymbols(symbols, offsets, code, 0, size), 2);
  TypeOutCHAR c;
  c.Unit = 0x4E00;
  c.X = 100;
  c.Advance = 16;
  c.Baseline = 50;
  c.Status = &status;
  DrawZhuyinAbove(&ctx, c, code);
  ASSERT_EQ(device.chars.size(), 3u);
  EXPECT_EQ(device.chars[0].code, 0x3105u);
  EXPECT_EQ(device.chars[1].code, 0x311Au);
  EXPECT_EQ(device.chars[2].code, 0x3102u);
  const int top = 50 + status.BaselineFill - size - FixMul14(status.Size, f.AnnotGap);
  EXPECT_EQ(device.chars[0].y, top);
  EXPECT_EQ(device.chars[1].y, top);
  // Centred over the character; the second tone's mark two thirds higher.
  EXPECT_EQ(device.chars[0].x, 100 + (16 - offsets[4]) / 2 + offsets[1]);
  EXPECT_EQ(device.chars[2].y, top - 2 * size / 3);
  // At the right side the symbols stack down a column inside the advance.
  device.chars.clear();
  const int column = FixMul14(status.Width, f.ZhuyinFraction * 3 / 2 + f.AnnotGap);
  c.Advance = 16 + column;
  DrawZhuyinRight(&ctx, c, code);
  ASSERT_EQ(device.chars.size(), 3u);
  EXPECT_EQ(device.chars[0].x, device.chars[1].x);
  EXPECT_GT(device.chars[1].y, device.chars[0].y);
  EXPECT_GE(device.chars[0].x, 100 + 16);
  SetGlyphMetrics(nullptr, nullptr);
}

}  // namespace

namespace {

// Handlers see the walk's own state: it stands at the element reported, and
// what it keeps as the previous element is the element reported before.
TEST_F(TypeOutFixture, TheWalkStateStandsAtEveryReportedElement) {
  MakeFrame(0, 0, 300, 300, {u"ab \u4E00\u4E01" + FormatCode(133, 0) + u"cd"});
  Layout();
  const LayoutLINE* run = RunRecords(frame->TextInfo()->m_nLayout);
  ASSERT_NE(run, nullptr);
  ASSERT_EQ(run[1].Kind(), LL_PARA);
  auto* paragraph = static_cast<ParaGRAPH*>(run[1].Node);
  TypesetSTATUS status;
  status.SetParagraph(paragraph, &g_pTextDefaults->m_ParaFormats, &g_pTextDefaults->m_TextFormats, 0);
  struct SEEN {
    int x, offset, advance, prevAdvance;
    const WCHAR* textStart;
  };
  std::vector<SEEN> seen;
  TypeOutLine(Lines()[0], status, paragraph, static_cast<int>(paragraph->m_nLength),
              [](const TypeOutCHAR& c, void* user) {
                EXPECT_EQ(c.Walk->X, c.X);
                EXPECT_EQ(c.Walk->Cursor, c.Offset);
                EXPECT_EQ(&c.Walk->Cur, c.Metrics);
                EXPECT_EQ(&c.Walk->Phonetic, c.Phonetic);
                static_cast<std::vector<SEEN>*>(user)->push_back(
                    {c.X, c.Offset, c.Walk->Cur.Advance, c.Walk->Prev.Advance, c.Walk->TextStart});
                return 0;
              },
              &seen);
  ASSERT_EQ(seen.size(), 7u);  // a b space, two ideographs, c d
  for (std::size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].textStart, paragraph->m_pText);
    if (i > 0) {
      EXPECT_EQ(seen[i].prevAdvance, seen[i - 1].advance);
      EXPECT_GE(seen[i].x, seen[i - 1].x + seen[i - 1].advance);
    }
  }
  EXPECT_EQ(seen[5].offset, seen[4].offset + 1 + static_cast<int>(FormatCode(133, 0).size()));
}

}  // namespace

namespace {

// A text hook that never draws, so that every character reaches the device.
struct IdleHOOKER : DcTextHOOKER {
  int DrawChar(std::int32_t, std::int32_t, const void*, std::uint32_t, std::uint32_t) override { return 0; }
  void BeginBatch() override {}
  void Flush() override { ++flushes; }
  void EndBatch() override {}
  int flushes = 0;
};

// Notes for each character whether the edge smoothing switch was on and the
// text hook detached while it was drawn.
struct SmoothingDEVICE : RecordingDEVICE {
  void DrawChar(std::int32_t x, std::int32_t y, std::uint32_t code) override {
    smoothed.push_back(GlyphEdgeSmoothing != 0 && textHook == nullptr);
    hooked.push_back(textHook != nullptr);
    RecordingDEVICE::DrawChar(x, y, code);
  }
  std::vector<bool> smoothed, hooked;
};

class SmoothedRunFixture : public TypesetFixture {};

// Character byte 21 asks for smoothing: its run is rasterized with the
// switch on and the hook detached; the runs around it and everything after
// the line keep the hook and the switch off.
TEST_F(SmoothedRunFixture, SmoothedRunsDetachTheHookAndSetTheSwitch) {
  MakeFrame(0, 0, 400, 300,
            {u"a" + FormatCode(21, 1) + u"bc" + FormatCode(21, 0) + u"d", FormatCode(21, 1) + u"ef"});
  Layout();
  SmoothingDEVICE device;
  IdleHOOKER hook;
  device.textHook = &hook;
  TypesetCONTEXT context;
  InitTypesetContext(&context, &device, frame->Block);
  DrawFrameText(&context, frame.get());
  std::string codes;
  for (const auto& c : device.chars) codes += static_cast<char>(c.code);
  ASSERT_EQ(codes, "abcdef");
  EXPECT_EQ(device.smoothed, (std::vector<bool>{false, true, true, false, true, true}));
  EXPECT_EQ(device.hooked, (std::vector<bool>{true, false, false, true, false, false}));
  EXPECT_GE(hook.flushes, 2) << "what the hook held was drawn before it was detached";
  EXPECT_EQ(GlyphEdgeSmoothing, 0);
  EXPECT_EQ(device.textHook, &hook);
}

}  // namespace
