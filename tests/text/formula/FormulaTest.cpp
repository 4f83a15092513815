#include <cmath>

#include "shapes/OutlinePaint.h"
#include "tests/text/formula/FormulaFixture.h"

namespace {

using qztest::FormulaFixture;

// The token words read at position class 0 until the end.
std::vector<DWORD> Tokens(const std::u16string& source) {
  TechStateINFO& g = TheFormulaState();
  g.Cursor = reinterpret_cast<const WCHAR*>(source.data());
  g.End = g.Cursor + source.size();
  std::vector<DWORD> out;
  for (int guard = 0; guard < 100; ++guard) {
    NextFormulaToken(TokenClass(g.Token) == 0 ? 0 : 0);
    if (g.Token == FT_NONE) {
      // A token of another class: take it at its own class.
      for (int k = 1; k <= 4 && g.Token == FT_NONE; ++k) NextFormulaToken(k);
    }
    if (g.Token == FT_END && g.Cursor >= g.End) break;
    out.push_back(g.Token);
  }
  return out;
}

TEST(FormulaKeywordTest, TableHasEveryRowSortedByName) {
  const TechKeyINFO* keys = FormulaKeywords();
  int n = 0;
  while (keys[n].Name) ++n;
  EXPECT_EQ(n, kFormulaKeywordCount);
  for (int i = 1; i < n; ++i) EXPECT_LT(std::string(keys[i - 1].Name), std::string(keys[i].Name)) << i;
}

TEST(FormulaTokenTest, TokensOfSources) {
  const DWORD below = FT_SCRIPT | 1 << 16 | 3u << 24, above = FT_SCRIPT | 2 << 16 | 3u << 24;
  struct CASE {
    std::u16string source;
    std::vector<DWORD> tokens;
  } cases[] = {
      // The longest keyword wins and nothing need follow it.
      {u"\\alphabeta", {0x3B1, 'b', 'e', 't', 'a'}},
      // An unknown word reads as its letters.
      {u"\\foo", {'f', 'o', 'o'}},
      {u"x_1^2", {'x', below, '1', above, '2'}},
      {u"{a}&", {FT_GROUP, 'a', FT_END, FT_SEPARATOR}},
      {u"-()[]|", {0x2212, 0x23F2, 0x23F3, 0x23F4, 0x23F5, 0x21F1}},
      // Escapes: the stretchable brace and the plain one.
      {u"\\{\\f{\\(", {0x23F6, '{', '('}},
      {u"\\not\\leq\\not=", {0x2270, 0x2260}},
      {u"\\int\\tint\\sqrt\\root", {FT_INTEGRAL, FT_INTEGRAL | 128 << 16, FT_ROOT, FT_ROOT | 2 << 16}},
      {u"\\over\\right\\note", {FT_OVER | 4u << 24, FT_RIGHT | 2u << 24, FT_NOTE | 1 << 16 | 1u << 24}},
      {u"\\, \\cr\\scr", {FT_SPACE | 1 << 16, FT_ROWBREAK, FT_ROWBREAK | 1 << 16}},
      // Spaces and controls between tokens are skipped.
      {u"  a \t b", {'a', 'b'}},
      // A unit whose low byte is a keyword letter is no keyword letter.
      {u"\\\u0161lpha", {0x161, 'l', 'p', 'h', 'a'}},
      {u"\u4E00x", {0x4E00, 'x'}},
  };
  for (const CASE& c : cases) EXPECT_EQ(Tokens(c.source), c.tokens) << std::string(c.source.begin(), c.source.end());
}

TEST(FormulaTokenTest, TokenOfAnotherClassLeavesTheCursor) {
  const std::u16string s = u"\\over x";
  TechStateINFO& g = TheFormulaState();
  g.Cursor = reinterpret_cast<const WCHAR*>(s.data());
  g.End = g.Cursor + s.size();
  NextFormulaToken(0);
  EXPECT_EQ(g.Token, static_cast<DWORD>(FT_NONE));
  EXPECT_EQ(g.Cursor, reinterpret_cast<const WCHAR*>(s.data()));
  NextFormulaToken(4);
  EXPECT_EQ(TokenCode(g.Token), FT_OVER);
  // At the end of the source any class but 0 reads none.
  g.Cursor = g.End;
  NextFormulaToken(3);
  EXPECT_EQ(g.Token, static_cast<DWORD>(FT_NONE));
  NextFormulaToken(0);
  EXPECT_EQ(g.Token, static_cast<DWORD>(FT_END));
}

TEST(FormulaTokenTest, NumberReaders) {
  const std::u16string s = u" 2.5 x}7} {";
  TechStateINFO& g = TheFormulaState();
  g.Cursor = reinterpret_cast<const WCHAR*>(s.data());
  g.End = g.Cursor + s.size();
  EXPECT_TRUE(NumberFollows());
  EXPECT_DOUBLE_EQ(ReadNumber(), 2.5);
  EXPECT_FALSE(NumberFollows());
  EXPECT_DOUBLE_EQ(ReadNumberToBrace(), 0.0);  // " x}" is no number
  EXPECT_DOUBLE_EQ(ReadNumberToBrace(), 7.0);
  SkipToNumber();  // up to and including nothing: the end stops it
  EXPECT_EQ(g.Cursor, g.End);
}

TEST(FormulaFontTest, FontSwitches) {
  struct CASE {
    std::u16string after;  // the source after "\cfont" or "\efont"
    int subkind;
    FontID cjk, western;
  } cases[] = {
      {u"{ST}x", 4, 0x40500000, 1},
      {u"{zyi}x", 4, 0x28900000, 1},
      {u"3x", 5, 2, 0x9619E00A},
      {u"12x", 4, 2, 1},        // no entry 12: nothing changes
      {u"25x", 5, 2, 0xF93E3900},
      {u"{HVBI}x", 5, 2, 0x97896A8A},
      {u"{Courier New}x", 5, 2, 0},  // found nowhere
      {u"x", 5, 2, 1},          // no brace: the token is consumed, nothing changes
  };
  for (const CASE& c : cases) {
    TechStateINFO& g = TheFormulaState();
    g.Cursor = reinterpret_cast<const WCHAR*>(c.after.data());
    g.End = g.Cursor + c.after.size();
    g.Token = FT_FONT | static_cast<DWORD>(c.subkind) << 16;
    FontID cjk = 2, western = 1;
    ApplyFormulaFont(&cjk, &western);
    EXPECT_EQ(cjk, c.cjk) << std::string(c.after.begin(), c.after.end());
    EXPECT_EQ(western, c.western) << std::string(c.after.begin(), c.after.end());
  }
}

TEST(FormulaFontTest, CharactersChooseTheirFonts) {
  TheFormulaState().Record.f2 = 0x1234;
  SetFormulaItalicFont(0x048F97AA);
  EXPECT_EQ(FormulaFontForChar('x'), 0x048F97AAu);
  EXPECT_EQ(FormulaFontForChar(0xE9), 0x048F97AAu);
  EXPECT_EQ(FormulaFontForChar(0xD7), 0x1234u);
  EXPECT_EQ(FormulaFontForChar('1'), 0x1234u);
  EXPECT_EQ(FormulaFontForChar(0x3B1), 0x048F97AAu);
  EXPECT_EQ(FormulaFontForChar(0x2192), 0x05FF0D2Au);
}

// ---- measuring ------------------------------------------------------------------

TEST_F(FormulaFixture, MeasuresFixedCases) {
  struct CASE {
    std::u16string source;
    int v, a, d;
  } cases[] = {
      {u"", 1, 0, 0},
      {u"x", 128, 0, 0},
      // g = 140, total height 536 above the digits' 128: sqrt(536 x 128).
      {u"\\frac12", 261, 140, 140},
      {u"1\\over2", 261, 140, 140},
      // t = 281 becomes sqrt(281 x 256) = 268; 3 x 268 / 4 = 201.
      {u"\\sqrt{x}", 201 + 128, 25, 0},
      {u"\\,", 42, 0, 0},
      {u"x\\!", 128 - 42, 0, 0},
      {u"\\scale{2 3}x", 256, 256, 256},
      // Both scripts on x: the advance grows by the wider one only.
      {u"x_1^2", 192, 0, 0},
      {u"a_1^2", 192, 0, 0},
      // f overhangs: its scripts stand 2/5 of their em width further out.
      {u"f_1^2", 192 + 51, 0, 0},
      // The integral: e = a quarter size, W = 384 (glyph 192 wide); the
      // lower script is pulled in by 36/256 of W.
      {u"\\int_0", 192 + 64 - 54, 64, 64},
      // The t form stacks its limits.
      {u"\\tint_0^1", 192, 64 + 128, 64 + 128},
      {u"\\matrix &l&r{a & b \\cr c & d}", 384, 192, 192},
      {u"\\matrix{a \\scr{2} b}", 128, 384, 384},
      // An unmatched brace ends the formula.
      {u"a}b", 128, 0, 0},
      {u"\\talign{x}", 128, 0, 0},
      {u"\\phantom{xy}", 256, 0, 0},
  };
  for (const CASE& c : cases) {
    const MEASURE m = Measure(c.source);
    EXPECT_EQ(m.v, c.v) << std::string(c.source.begin(), c.source.end());
    EXPECT_EQ(m.a, c.a) << std::string(c.source.begin(), c.source.end());
    EXPECT_EQ(m.d, c.d) << std::string(c.source.begin(), c.source.end());
  }
}

TEST_F(FormulaFixture, VerticalAlignmentSplitsTheExtents) {
  // x scaled to three times the size reaches one size above and below.
  EXPECT_EQ(Measure(u"\\talign{\\scale{1 3}x}").a, 0);
  EXPECT_EQ(Measure(u"\\talign{\\scale{1 3}x}").d, 512);
  EXPECT_EQ(Measure(u"\\malign{\\scale{1 3}x}").a, 256);
  EXPECT_EQ(Measure(u"\\balign{\\scale{1 3}x}").a, 512);
  EXPECT_EQ(Measure(u"\\balign{\\scale{1 3}x}").d, 0);
  EXPECT_EQ(Measure(u"\\align{0.25}{\\scale{1 3}x}").a, 128);
}

TEST_F(FormulaFixture, MatrixColumnsAndRows) {
  const std::u16string s = u" &l&r{a & b \\cr c & d}";
  TechStateINFO& g = TheFormulaState();
  g.Cursor = reinterpret_cast<const WCHAR*>(s.data());
  g.End = g.Cursor + s.size();
  TechBoxINFO f;
  f.w = f.s = 256;
  TechMatrixINFO m;
  ScanMatrix(m, f, 0);
  ASSERT_EQ(m.RowCount, 2);
  ASSERT_EQ(m.ColumnCount, 2);
  EXPECT_EQ(m.Columns[0].Align, 255);
  EXPECT_EQ(m.Columns[1].Align, 1);
  EXPECT_EQ(m.Columns[0].Gap, 128);
  EXPECT_EQ(m.Columns[1].Gap, 0);
  EXPECT_EQ(m.Rows[0].Gap, 128);
  EXPECT_EQ(m.Rows[1].Gap, 0);
  EXPECT_EQ(m.Rows[1].Cells, 2);
  EXPECT_EQ(m.Rows[1].Sum, 256);
  EXPECT_EQ(g.Token, static_cast<DWORD>(FT_END));
}

TEST_F(FormulaFixture, HostileSourcesStayBounded) {
  // Scales of 0 divide nothing by zero; deep nesting is cut off; a script mark
  // before a matrix's cells is stepped over.
  for (const char16_t* s : {u"\\scale{0 0}{\\sqrt{x}\\int_0^1\\leftp(x\\rightp)\\frac1{\\scale{0}2}}",
                            u"\\scale{1e300 1e300}{x^{y^{z}}}", u"\\scale{-5 nan}x", u"\\root\\of", u"\\left",
                            u"\\matrix{\\cr\\cr&&&}", u"\\cases^", u"\\matrix_&l{a}", u"\\align{", u"\\cfont{", u"\\efont99999999999x"}) {
    const MEASURE m = Measure(s);
    EXPECT_GE(m.v, 1);
    EXPECT_GE(Draw(s), 1);
  }
  std::u16string deep;
  for (int i = 0; i < 5000; ++i) deep += u"{x^";
  const MEASURE m = Measure(deep);
  EXPECT_GT(m.v, 1);
  EXPECT_GT(Draw(deep), 1);
  EXPECT_EQ(TheFormulaState().Depth, 0);
}

// ---- drawing ---------------------------------------------------------------------

TEST_F(FormulaFixture, EmptyFormulaDrawsNothingAndKeepsItsMeasure) {
  EXPECT_EQ(Draw(u"", 10, 0), 11);
  EXPECT_TRUE(device.chars.empty());
  EXPECT_EQ(Draw(u"x", 10, 0), 10 + Measure(u"x").v);
}

TEST_F(FormulaFixture, RadicalPoints) {
  EXPECT_EQ(Draw(u"\\sqrt{x}", 0, 0), 329);
  ASSERT_EQ(device.strokes.size(), 2u);
  const auto& a = device.strokes[0];
  ASSERT_EQ(a.points.size(), 5u);
  // The upper rule runs over the radicand: 201 + the radicand's 128.
  EXPECT_EQ(a.points[0].x, 329);
  EXPECT_EQ(a.points[0].y, -25 + 4);
  // The foot of the long stroke, moved down by V - t = 281 - 268.
  EXPECT_EQ(a.points[2].x, 94);
  EXPECT_EQ(a.points[2].y, -25 + 263 + 13);
  EXPECT_EQ(a.width, 8);
  EXPECT_EQ(device.strokes[1].points.size(), 4u);
  EXPECT_EQ(device.strokes[1].width, 6);
  ASSERT_EQ(device.chars.size(), 1u);
  EXPECT_EQ(device.chars[0].code, static_cast<DWORD>('x'));
  EXPECT_EQ(device.chars[0].x, 201);
  EXPECT_EQ(device.chars[0].y, 0);
}

TEST_F(FormulaFixture, RootIndexStandsBesideOrWidensTheSign) {
  // A narrow index sits in the sign's first half: 268 / 2 - 64.
  EXPECT_EQ(Measure(u"\\root 3\\of x").v, 329);
  EXPECT_EQ(Draw(u"\\root 3\\of x", 0, 0), 329);
  ASSERT_EQ(device.chars.size(), 2u);
  EXPECT_EQ(device.chars[0].code, static_cast<DWORD>('3'));
  EXPECT_EQ(device.chars[0].x, 134 - 64);
  EXPECT_EQ(device.chars[1].x, 201);
  // A wide index widens the term by what passes the sign's middle.
  device.chars.clear();
  const int p = 6 * 64;
  EXPECT_EQ(Measure(u"\\root{333333}\\of x").v, p - 134 + 329);
  Draw(u"\\root{333333}\\of x", 0, 0);
  ASSERT_EQ(device.chars.size(), 7u);
  EXPECT_EQ(device.chars[0].x, 0);
  EXPECT_EQ(device.chars[6].x, p - 134 + 201);
}

TEST_F(FormulaFixture, OverlineStandsAboveTheInk) {
  Draw(u"\\overline{x}", 0, 0);
  ASSERT_EQ(device.strokes.size(), 1u);
  // The ink of x starts 92 below the em box's top; the 25-unit band's middle
  // is 12 above it.
  EXPECT_EQ(device.strokes[0].points[0].y, 92 - 12);
  EXPECT_EQ(device.strokes[0].points[0].x, 0);
  EXPECT_EQ(device.strokes[0].points[1].x, 127);
  EXPECT_EQ(device.strokes[0].width, 7);
}

TEST_F(FormulaFixture, FractionCentresBothParts) {
  Draw(u"\\frac{a}{bbb}", 0, 0);
  // Rule, a, b, b, b in source order: a first, then the rule, then bbb.
  ASSERT_EQ(device.chars.size(), 5u);
  const int width = static_cast<int>(std::sqrt(536.0 * 384));
  EXPECT_EQ(device.chars[0].code, static_cast<DWORD>('a'));
  EXPECT_EQ(device.chars[0].x, (width - 128) >> 1);
  EXPECT_EQ(device.chars[0].y, -140);
  EXPECT_EQ(device.chars[1].code, 0x23F1u);
  EXPECT_EQ(device.chars[1].w, width);
  EXPECT_EQ(device.chars[1].y, 124);
  EXPECT_EQ(device.chars[2].x, (width - 384) >> 1);
  EXPECT_EQ(device.chars[2].y, 140);
}

TEST_F(FormulaFixture, IntegralScriptIsPulledInAsMeasured) {
  Draw(u"\\int_0", 0, 0);
  ASSERT_EQ(device.chars.size(), 2u);
  EXPECT_EQ(device.chars[0].code, 0x222Bu);
  EXPECT_EQ(device.chars[0].w, 384);
  EXPECT_EQ(device.chars[0].h, 384);
  // The measure pulls the script in by 36/256 of the sign's width.
  EXPECT_EQ(device.chars[1].x, 192 - 54);
}

TEST_F(FormulaFixture, LimitsAreCentredOnTheTerm) {
  // A wide upper limit: the sign is centred in the term's advance.
  const int end = Draw(u"\\sum^{nnnnn}", 0, 0);
  ASSERT_EQ(device.chars.size(), 6u);
  const int A = end;
  EXPECT_EQ(A, 5 * 64);
  EXPECT_EQ(device.chars[0].code, 0x2211u);
  EXPECT_EQ(device.chars[0].x, (A - 128) >> 1);
  EXPECT_EQ(device.chars[1].x, (A >> 1) - (320 >> 1));
  EXPECT_LT(device.chars[1].y, 0);
}

TEST_F(FormulaFixture, StretchedDelimiters) {
  // The content twice as tall as the parenthesis: size doubled.
  Draw(u"\\left( {\\scale{1 2}x} \\right)", 0, 0);
  ASSERT_GE(device.chars.size(), 3u);
  EXPECT_EQ(device.chars[0].code, 0x23F2u);
  EXPECT_EQ(device.chars[0].w, 256);
  EXPECT_EQ(device.chars[0].h, 512);
  device.chars.clear();
  Draw(u"\\leftp( {\\scale{1 2}x} \\right)", 0, 0);
  EXPECT_EQ(device.chars[0].w, 512);
}

TEST(FormulaStretchTest, StretchWords) {
  struct CASE {
    DWORD code;
    int gw, gh, h, v;
  } cases[] = {
      {0x23F2, 100, 300, 0, 256},  {0x23F7, 100, 300, 0, -256}, {0x2192, 300, 100, 256, 0},
      {0x2192, 100, 300, 0, 0},    {0x2191, 100, 300, 0, 256},  {0x23F2, 300, 100, 0, 0},
      {0x2223, 50, 100, 0, 128},   {'x', 100, 300, 0, 0},       {0x23F4, 0, 300, 0, 0},
  };
  for (const CASE& c : cases) {
    int h = 1, v = 1;
    FormulaStretchWords(c.code, c.gw, c.gh, &h, &v);
    EXPECT_EQ(h, c.h) << std::hex << c.code;
    EXPECT_EQ(v, c.v) << std::hex << c.code;
  }
}

TEST_F(FormulaFixture, MaskPassDrawsInColourZero) {
  status.Cur.Fmt.Effects[0].Colors[0].Flags = 0x200;
  status.Cur.Fmt.Effects[0].Colors[0].R = 0xFFFF;
  Draw(u"\\sqrt x", 0, 0);
  ASSERT_FALSE(device.chars.empty());
  EXPECT_NE(device.chars[0].colour, 0u);
  device.chars.clear();
  device.strokes.clear();
  SetMaskPass(1);
  Draw(u"\\sqrt x", 0, 0);
  SetMaskPass(0);
  ASSERT_FALSE(device.chars.empty());
  EXPECT_EQ(device.chars[0].colour, 0u);
  for (const auto& s : device.strokes) EXPECT_EQ(s.colour, 0u);
}

TEST_F(FormulaFixture, VerticalTextMapsPoints) {
  status.Orientation = 1;
  field = qztest::FormulaField(u"x");
  TypesetCONTEXT ctx;
  ctx.Device = &device;
  const WCHAR* f = reinterpret_cast<const WCHAR*>(field.data());
  DrawFormulaField(&ctx, status, 10, 20, 300, f, f + field.size());
  ASSERT_EQ(device.chars.size(), 1u);
  // (x, y) = (10, 20) with height 256 stands at (2y - y - 256, R + x).
  EXPECT_EQ(device.chars[0].x, 40 - 20 - 256);
  EXPECT_EQ(device.chars[0].y, 310);
}

TEST(FormulaFieldTest, MakeFormulaFieldWritesTheField) {
  TechObjINFO info;
  info.SetText(reinterpret_cast<const WCHAR*>(u"x^2"), -1);
  info.Extent1 = -5;
  info.Extent2 = 70000;
  WCHAR out[32];
  ASSERT_EQ(MakeFormulaField(out, info), 3 + 11);
  EXPECT_EQ(out[0], TE_FIELD);
  EXPECT_EQ(out[1], 7200);
  EXPECT_EQ(out[2], 32);
  int n[3];
  UnpackNumbers(n, out + 3, 3);
  EXPECT_EQ(n[0], -5);
  EXPECT_EQ(n[1], 70000);
  EXPECT_EQ(n[2], 0);
  EXPECT_EQ(out[9], TE_SEPARATOR);
  EXPECT_EQ(out[10], 'x');
  EXPECT_EQ(out[13], TE_CLOSE);
  for (int i = 3; i < 9; ++i) EXPECT_GE(out[i], 32);
}

}  // namespace
