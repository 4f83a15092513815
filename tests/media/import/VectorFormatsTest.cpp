// The native vector filters' formats: HP-GL/2 labels, line and fill types,
// encoded polylines, scaling, rotation and the input window; DXF text,
// multi-line text, blocks, hatches, splines, ellipses and the binary form.
// Drawings are checked by their steps and boxes (in the filter's units, y
// up); a few are drawn to pixels.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "media/import/NativeFilter.h"
#include "media/import/VectorImport.h"
#include "render/BitmapDC.h"
#include "render/ScanConverter.h"
#include "tests/media/import/ImportTestSurface.h"
#include "tests/media/import/PictureFixtures.h"
#include "tests/media/metafile/MetaWriters.h"
#include "tests/support/RunProgram.h"

namespace {

int Parse(VectorPARSER parser, const std::string& text, VectorDRAWING& d) {
  return ParseVector(parser, reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), d);
}

int Count(const VectorDRAWING& d, VectorSTEP::Kind kind) {
  int n = 0;
  for (const VectorSTEP& s : d.steps) n += s.kind == kind;
  return n;
}

// The drawn lines as segments (x1, y1, x2, y2), following moves.
std::vector<std::array<int, 4>> Segments(const VectorDRAWING& d) {
  std::vector<std::array<int, 4>> out;
  int x = 0, y = 0;
  for (const VectorSTEP& s : d.steps) {
    if (s.kind == VectorSTEP::kMove) x = s.v[0], y = s.v[1];
    if (s.kind == VectorSTEP::kLine) {
      out.push_back({x, y, s.v[0], s.v[1]});
      x = s.v[0], y = s.v[1];
    }
  }
  return out;
}

struct BoxCASE {
  const char* name;
  std::string input;
  int left, bottom, right, top;  // y up: bottom is the box's least y
};

void ExpectBoxes(VectorPARSER parser, const std::vector<BoxCASE>& cases, int tolerance) {
  for (const BoxCASE& c : cases) {
    VectorDRAWING d;
    ASSERT_EQ(Parse(parser, c.input, d), 0) << c.name;
    EXPECT_NEAR(d.box.left, c.left, tolerance) << c.name;
    EXPECT_NEAR(d.box.top, c.bottom, tolerance) << c.name;
    EXPECT_NEAR(d.box.right, c.right, tolerance) << c.name;
    EXPECT_NEAR(d.box.bottom, c.top, tolerance) << c.name;
  }
}

// ---- HP-GL/2 --------------------------------------------------------------------

// "I" spans grid x 1 to 3 and y 0 to 6 of its cell of 6; SI1,1 makes a
// grid unit 100 plotter units across and 400/6 up.
TEST(HpglFormats, LabelsAreDrawnInTheStickFont) {
  const std::vector<BoxCASE> cases = {
      {"two letters", "IN;SP1;SI1,1;PA0,0;LBII\x03", 100, 0, 900, 400},
      {"label origin at the pen", "IN;SP1;SI1,1;PA1000,500;LBI\x03", 1100, 500, 1300, 900},
      {"own terminator", "IN;SP1;SI1,1;DT#;PA0,0;LBI#PU0,0;", 100, 0, 300, 400},
      {"terminator drawn in mode 0", "IN;SP1;SI1,1;DT.,0;PA0,0;LBI.", 100, 0, 800, 400},
      {"upward direction", "IN;SP1;SI1,1;DI0,1;PA0,0;LBII\x03", -400, 100, 0, 900},
      {"sizes relative to P1 P2", "IN;SP1;IP0,0,1000,1000;SR40,60;PA0,0;LBI\x03", 100, 0, 300, 600},
      {"carriage return and line feed", "IN;SP1;SI1,1;PA0,0;LBII\r\nI\x03", 100, -800, 900, 400},
      {"backspace overstrikes", "IN;SP1;SI1,1;PA0,0;LBI\bI\x03", 100, 0, 300, 400},
  };
  ExpectBoxes(ParseHpgl, cases, 1);
}

// Every label origin: "II" at (1000, 500) with SI1,1 is a line 1000 units
// long (two cells of 600 less the 200 after the last) and 400 high; its ink
// runs from 100 to 900 along it and from 0 to 400 up. Origins 1 to 9 put
// the point at the line's left, centre or right and its baseline, middle
// or cap height; 11 to 19 keep the line half a character (200 across and
// 200 up) away from the point; 21 is 1; anything else leaves the origin.
TEST(HpglFormats, LabelOriginsPlaceTheLineAroundThePoint) {
  std::vector<BoxCASE> cases;
  std::vector<std::string> names;
  for (const int origin : {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19, 21}) {
    const int position = origin == 21 ? 1 : origin % 10;
    const int across = (position - 1) / 3, up = (position - 1) % 3;
    int left = 1000 - across * 500, bottom = 500 - up * 200;
    if (origin > 10 && origin < 20) {
      left += across == 0 ? 200 : across == 2 ? -200 : 0;
      bottom += up == 0 ? 200 : up == 2 ? -200 : 0;
    }
    names.push_back("LO" + std::to_string(origin));
    cases.push_back({nullptr, "IN;SP1;SI1,1;LO" + std::to_string(origin) + ";PA1000,500;LBII\x03", left + 100,
                     bottom, left + 900, bottom + 400});
  }
  for (std::size_t i = 0; i < cases.size(); ++i) cases[i].name = names[i].c_str();
  const std::vector<BoxCASE> more = {
      {"LO0 is refused", "IN;SP1;SI1,1;LO9;LO0;PA1000,500;LBII\x03", 100, 100, 900, 500},
      {"LO10 is refused", "IN;SP1;SI1,1;LO3;LO10;PA1000,500;LBII\x03", 1100, 100, 1900, 500},
      {"LO alone is 1", "IN;SP1;SI1,1;LO5;LO;PA1000,500;LBII\x03", 1100, 500, 1900, 900},
      {"IN resets it", "IN;SP1;SI1,1;LO5;IN;SP1;SI1,1;PA1000,500;LBII\x03", 1100, 500, 1900, 900},
      // Written upward: the centre of the line's height and length lies on
      // the point, turned a quarter.
      {"centred, upward", "IN;SP1;SI1,1;DI0,1;LO5;PA1000,500;LBII\x03", 800, 100, 1200, 900},
      // Two lines, each set right of the point: "II" 1000 long, "I" 400;
      // the second a line (800) lower.
      {"two lines, right", "IN;SP1;SI1,1;LO7;PA1000,500;LBII\n\rI\x03", 100, -300, 900, 900},
  };
  cases.insert(cases.end(), more.begin(), more.end());
  ExpectBoxes(ParseHpgl, cases, 1);
}

TEST(HpglFormats, LabelLeavesThePenAfterItsText) {
  VectorDRAWING d;
  ASSERT_EQ(Parse(ParseHpgl, "IN;SP1;SI1,1;PA0,0;LBII\x03PD1200,1000;", d), 0);
  const auto segments = Segments(d);
  ASSERT_FALSE(segments.empty());
  // Two characters of 6 grid units: the pen stands at x 1200.
  EXPECT_EQ(segments.back()[0], 1200);
  EXPECT_EQ(segments.back()[1], 0);
  EXPECT_EQ(segments.back()[3], 1000);
}

TEST(HpglFormats, LineTypesDashTheLines) {
  struct CASE {
    const char* input;
    std::vector<std::array<int, 4>> segments;
  } cases[] = {
      // 50% dash, 50% gap of a 10 mm (400 unit) pattern.
      {"IN;SP1;LT2,10,1;PA0,0;PD1000,0;", {{0, 0, 200, 0}, {400, 0, 600, 0}, {800, 0, 1000, 0}}},
      // The pattern runs on around a corner.
      {"IN;SP1;LT2,10,1;PA0,0;PD300,0,300,300;", {{0, 0, 200, 0}, {300, 100, 300, 300}}},
      // An adaptive type starts each vector afresh.
      {"IN;SP1;LT-2,10,1;PA0,0;PD300,0,300,300;", {{0, 0, 200, 0}, {300, 0, 300, 200}}},
      // LT alone is solid again.
      {"IN;SP1;LT2,10,1;LT;PA0,0;PD1000,0;", {{0, 0, 1000, 0}}},
  };
  for (const CASE& c : cases) {
    VectorDRAWING d;
    ASSERT_EQ(Parse(ParseHpgl, c.input, d), 0) << c.input;
    EXPECT_EQ(Segments(d), c.segments) << c.input;
  }
  // LT0: a dot at the end of each vector only.
  VectorDRAWING dots;
  ASSERT_EQ(Parse(ParseHpgl, "IN;SP1;LT0;PA0,0;PD1000,0,1000,500;", dots), 0);
  const auto s = Segments(dots);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0][0], 1000);
  EXPECT_EQ(s[0][1], 0);
  EXPECT_LT(s[0][2] - s[0][0], 20);
  EXPECT_EQ(s[1][1], 500);
}

TEST(HpglFormats, FillTypesSolidShadedAndHatched) {
  // A 1000 x 500 rectangle in each fill type.
  VectorDRAWING solid, shaded, hatched, cross, rotated;
  ASSERT_EQ(Parse(ParseHpgl, "IN;SP1;FT1;PA0,0;RA1000,500;", solid), 0);
  EXPECT_EQ(Count(solid, VectorSTEP::kFill), 1);
  EXPECT_EQ(Count(solid, VectorSTEP::kLine), 0);
  ASSERT_EQ(Parse(ParseHpgl, "IN;PC1,0,0,255;SP1;FT10,25;PA0,0;RA1000,500;", shaded), 0);
  ASSERT_EQ(Count(shaded, VectorSTEP::kFill), 1);
  EXPECT_EQ(shaded.steps.back().colour, 0xBFBFFFu) << "a quarter of blue over white";
  ASSERT_EQ(Parse(ParseHpgl, "IN;SP1;FT3,100,0;PA0,0;RA1000,500;", hatched), 0);
  EXPECT_EQ(Count(hatched, VectorSTEP::kFill), 0);
  for (const auto& s : Segments(hatched)) {
    EXPECT_EQ(s[1], s[3]) << "horizontal";
    EXPECT_EQ(s[1] % 100, 0) << "100 apart";
    EXPECT_EQ(std::abs(s[2] - s[0]), 1000) << "across the rectangle";
  }
  EXPECT_EQ(Segments(hatched).size(), 5u);
  ASSERT_EQ(Parse(ParseHpgl, "IN;SP1;FT4,100,0;PA0,0;RA1000,500;", cross), 0);
  int vertical = 0;
  for (const auto& s : Segments(cross)) vertical += s[0] == s[2];
  EXPECT_EQ(vertical, 10);
  // At 45 degrees every piece stays inside the rectangle.
  ASSERT_EQ(Parse(ParseHpgl, "IN;SP1;FT3,50,45;PA0,0;RA1000,500;", rotated), 0);
  EXPECT_GT(Segments(rotated).size(), 10u);
  for (const auto& s : Segments(rotated)) {
    EXPECT_EQ(s[2] - s[0], s[3] - s[1]);
    for (int v : s) EXPECT_GE(v, -1);
    EXPECT_LE(std::max(s[0], s[2]), 1001);
    EXPECT_LE(std::max(s[1], s[3]), 501);
  }
  // A polygon with a hole: the even-odd rule leaves the hole empty.
  VectorDRAWING holed;
  ASSERT_EQ(Parse(ParseHpgl,
                  "IN;SP1;FT3,100,0;PA0,0;PM0;PD1000,0,1000,1000,0,1000,0,0;PM1;PU400,400;PD600,400,600,600,400,600,"
                  "400,400;PM2;FP;",
                  holed),
            0);
  int pieces = 0;
  for (const auto& s : Segments(holed))
    if (s[1] == 500) ++pieces;
  EXPECT_EQ(pieces, 2);
}

// Numbers of encoded polylines: base 64 digits, least significant first,
// 63-126 going on, 191-254 ending; the lowest bit is the sign.
TEST(HpglFormats, EncodedPolylines) {
  VectorDRAWING d;
  // From (100, 100): relative (10, -5); absolute (100, 0); lifted
  // relative (1, 1); then in 7-bit digits relative (10, -5).
  ASSERT_EQ(Parse(ParseHpgl, "IN;SP1;PA100,100;PE\xD3\xCA=G\xC2\xBF<\xC1\xC1" "7sj;", d), 0);
  const std::vector<std::array<int, 4>> expected = {
      {100, 100, 110, 95}, {110, 95, 100, 0}, {101, 1, 111, -4}};
  EXPECT_EQ(Segments(d), expected);
  // Fraction bits halve the values; ":" selects a pen.
  VectorDRAWING f;
  ASSERT_EQ(Parse(ParseHpgl, "IN;PC2,0,255,0;PA0,0;PE:\xC3>\xC1\xD3\xD3;", f), 0);
  ASSERT_FALSE(Segments(f).empty());
  EXPECT_EQ(Segments(f)[0], (std::array<int, 4>{0, 0, 5, 5}));
  EXPECT_EQ(f.steps[0].v[1], 0x00FF00);
  // Cut short, or with bytes that are no digits: no crash, what was whole is kept.
  VectorDRAWING cut;
  EXPECT_EQ(Parse(ParseHpgl, "IN;SP1;PA0,0;PE\xD3\xCA\xD3", cut), 0);
  EXPECT_EQ(Segments(cut).size(), 1u);
  EXPECT_EQ(Parse(ParseHpgl, "IN;SP1;PE\x01\x02\x80\xFF\xBF", cut), kReadNotFormat);
}

TEST(HpglFormats, ScalingAndRotation) {
  struct CASE {
    const char* input;
    std::array<int, 4> segment;
  } cases[] = {
      {"IN;SP1;IP0,0,1000,1000;SC0,10,0,10;PA0,0;PD10,10;", {0, 0, 1000, 1000}},
      {"IN;SP1;IP100,100,1100,600;SC0,10,0,10;PA5,5;PD10,0;", {600, 350, 1100, 100}},
      // Isotropic: the smaller factor, the spare room shared half and half.
      {"IN;SP1;IP0,0,1000,1000;SC0,10,0,20,1;PA0,0;PD10,20;", {250, 0, 750, 1000}},
      // Point factor: P1 at (0, 0), 2 and 3 plotter units per user unit.
      {"IN;SP1;IP50,60,1000,1000;SC0,2,0,3,2;PA0,0;PD10,10;", {50, 60, 70, 90}},
      {"IN;SP1;SC0,10,0,10;SC;PA0,0;PD10,10;", {0, 0, 10, 10}},
      {"IN;SP1;RO90;PA0,0;PD100,0;", {0, 0, 0, 100}},
      {"IN;SP1;RO180;PA0,0;PD100,50;", {0, 0, -100, -50}},
      {"IN;SP1;RO270;PA0,0;PD100,0;", {0, 0, 0, -100}},
  };
  for (const CASE& c : cases) {
    VectorDRAWING d;
    ASSERT_EQ(Parse(ParseHpgl, c.input, d), 0) << c.input;
    ASSERT_EQ(Segments(d).size(), 1u) << c.input;
    EXPECT_EQ(Segments(d)[0], c.segment) << c.input;
  }
}

TEST(HpglFormats, InputWindowClipsAndBoundsTheBox) {
  VectorDRAWING d;
  ASSERT_EQ(Parse(ParseHpgl, "IN;SP1;IW0,0,500,400;PA0,0;PD1000,1000;IW;PU2000,0;PD2000,100;", d), 0);
  ASSERT_EQ(d.steps.front().kind, VectorSTEP::kClip);
  EXPECT_EQ(d.steps.front().v[2], 500);
  EXPECT_EQ(d.steps.front().v[3], 400);
  EXPECT_EQ(Count(d, VectorSTEP::kUnclip), 1);
  EXPECT_EQ(d.box.right, 2000);
  EXPECT_EQ(d.box.bottom, 400) << "the clipped line counts only inside the window";
}

// ---- DXF --------------------------------------------------------------------------

std::string Dxf(const std::string& entities, const std::string& blocks = "") {
  std::string s;
  if (!blocks.empty()) s += "0\nSECTION\n2\nBLOCKS\n" + blocks + "0\nENDSEC\n";
  return s + "0\nSECTION\n2\nENTITIES\n" + entities + "0\nENDSEC\n0\nEOF\n";
}

// Text of height 6 has a grid unit of 1 drawing unit (1000 filter units).
TEST(DxfFormats, TextAndMultiLineText) {
  const std::vector<BoxCASE> cases = {
      {"text", Dxf("0\nTEXT\n8\n0\n10\n0\n20\n0\n40\n6\n1\nII\n"), 1000, 0, 9000, 6000},
      {"width factor", Dxf("0\nTEXT\n10\n0\n20\n0\n40\n6\n41\n2\n1\nI\n"), 2000, 0, 6000, 6000},
      {"centred on the second point", Dxf("0\nTEXT\n10\n0\n20\n0\n40\n6\n72\n1\n11\n100\n21\n0\n1\nII\n"),
       96000, 0, 104000, 6000},
      {"right and top", Dxf("0\nTEXT\n10\n0\n20\n0\n40\n6\n72\n2\n73\n3\n11\n100\n21\n50\n1\nI\n"), 97000,
       44000, 99000, 50000},
      {"turned a quarter", Dxf("0\nTEXT\n10\n0\n20\n0\n40\n6\n50\n90\n1\nII\n"), -6000, 1000, 0, 9000},
      {"aligned between two points",
       Dxf("0\nTEXT\n10\n0\n20\n0\n40\n6\n72\n3\n11\n20\n21\n0\n1\nII\n"), 2000, 0, 18000, 12000},
      {"control codes", Dxf("0\nTEXT\n10\n0\n20\n0\n40\n6\n1\n%%uI%%u\n"), 1000, 0, 3000, 6000},
      {"multi-line text, top left", Dxf("0\nMTEXT\n10\n0\n20\n0\n40\n6\n71\n1\n1\nI\\PI\n"), 1000, -16000,
       3000, 0},
      {"formatting dropped", Dxf("0\nMTEXT\n10\n0\n20\n0\n40\n6\n71\n7\n1\n{\\fArial|b1;\\H2;I}\n"), 1000, 0,
       3000, 6000},
      {"bottom right, two lines", Dxf("0\nMTEXT\n10\n0\n20\n0\n40\n6\n71\n9\n1\nII\\PI\n"), -9000, 0, -1000,
       16000},
      {"wrapped at the reference width",
       Dxf("0\nMTEXT\n10\n0\n20\n0\n40\n6\n41\n12\n71\n1\n1\nII II\n"), 1000, -16000, 9000, 0},
  };
  ExpectBoxes(qztest::ParseDxfThousandths, cases, 2);
}

TEST(DxfFormats, BlocksAreInsertedScaledAndTurned) {
  const std::string blocks =
      "0\nBLOCK\n2\nBar\n10\n1\n20\n0\n0\nLINE\n8\n0\n62\n0\n10\n1\n20\n0\n11\n2\n21\n0\n0\nENDBLK\n"
      "0\nBLOCK\n2\nTWO\n10\n0\n20\n0\n0\nINSERT\n2\nBAR\n10\n0\n20\n0\n41\n1\n0\nINSERT\n2\nBAR\n10\n0\n20\n5\n0\nENDBLK\n";
  struct CASE {
    const char* name;
    std::string entities;
    std::vector<std::array<int, 4>> segments;
  } cases[] = {
      {"placed", "0\nINSERT\n2\nbar\n10\n10\n20\n10\n", {{10000, 10000, 11000, 10000}}},
      {"scaled and turned", "0\nINSERT\n2\nBAR\n10\n10\n20\n10\n41\n2\n42\n3\n50\n90\n",
       {{10000, 10000, 10000, 12000}}},
      {"nested", "0\nINSERT\n2\nTWO\n10\n0\n20\n0\n41\n2\n42\n2\n",
       {{0, 0, 2000, 0}, {0, 10000, 2000, 10000}}},
      {"as an array", "0\nINSERT\n2\nBAR\n10\n0\n20\n0\n70\n2\n44\n5\n",
       {{0, 0, 1000, 0}, {5000, 0, 6000, 0}}},
      {"unknown block", "0\nINSERT\n2\nNONE\n10\n0\n20\n0\n0\nLINE\n10\n0\n20\n0\n11\n1\n21\n1\n",
       {{0, 0, 1000, 1000}}},
  };
  for (const CASE& c : cases) {
    VectorDRAWING d;
    ASSERT_EQ(Parse(qztest::ParseDxfThousandths, Dxf(c.entities, blocks), d), 0) << c.name;
    EXPECT_EQ(Segments(d), c.segments) << c.name;
  }
  // A block's colour "by block" takes the inserting entity's colour.
  VectorDRAWING coloured;
  ASSERT_EQ(Parse(qztest::ParseDxfThousandths, Dxf("0\nINSERT\n2\nBAR\n62\n1\n10\n0\n20\n0\n", blocks), coloured), 0);
  ASSERT_EQ(coloured.steps[0].kind, VectorSTEP::kPen);
  EXPECT_EQ(coloured.steps[0].v[1], 0xFF0000);
  // A block that inserts itself stops at the nesting limit.
  VectorDRAWING self;
  EXPECT_EQ(Parse(qztest::ParseDxfThousandths,
                  Dxf("0\nINSERT\n2\nLOOP\n10\n0\n20\n0\n",
                      "0\nBLOCK\n2\nLOOP\n0\nLINE\n10\n0\n20\n0\n11\n1\n21\n0\n0\nINSERT\n2\nLOOP\n10\n0\n20\n1\n"
                      "0\nENDBLK\n"),
                  self),
            0);
  EXPECT_EQ(Segments(self).size(), 16u);
}

TEST(DxfFormats, HatchesFillTheirBoundaries) {
  // A polyline square with a triangle of line edges inside it.
  const std::string paths =
      "91\n2\n"
      "92\n2\n72\n0\n73\n1\n93\n4\n10\n0\n20\n0\n10\n10\n20\n0\n10\n10\n20\n10\n10\n0\n20\n10\n97\n0\n"
      "92\n1\n93\n3\n72\n1\n10\n2\n20\n2\n11\n8\n21\n2\n72\n1\n10\n8\n20\n2\n11\n5\n21\n8\n72\n1\n10\n5\n20\n8\n"
      "11\n2\n21\n2\n97\n0\n";
  VectorDRAWING solid;
  ASSERT_EQ(Parse(qztest::ParseDxfThousandths, Dxf("0\nHATCH\n8\n0\n62\n3\n10\n0\n20\n0\n2\nSOLID\n70\n1\n71\n0\n" + paths +
                                "75\n0\n76\n1\n98\n0\n"),
                  solid),
            0);
  ASSERT_EQ(Count(solid, VectorSTEP::kFill), 1);
  const VectorSTEP& fill = solid.steps.back();
  EXPECT_EQ(fill.colour, 0x00FF00u);
  EXPECT_EQ(fill.v[0], 0) << "even-odd: the triangle is a hole";
  ASSERT_EQ(fill.count, 7u) << "a square and a triangle, each corner once";
  EXPECT_EQ(solid.kinds[fill.first + 4], kPtStart);
  EXPECT_EQ(solid.outline[fill.first + 4].x, 2000);
  EXPECT_EQ(solid.outline[fill.first + 5].x, 8000);
  EXPECT_EQ(solid.outline[fill.first + 6].x, 5000);
  EXPECT_EQ(solid.outline[fill.first + 6].y, 8000);
  // A pattern: its line family drawn solid, one every 2 units, none in the hole.
  VectorDRAWING pattern;
  ASSERT_EQ(Parse(qztest::ParseDxfThousandths, Dxf("0\nHATCH\n10\n0\n20\n0\n2\nANSI31\n70\n0\n71\n0\n" + paths +
                                "75\n0\n76\n1\n52\n0\n41\n1\n77\n0\n78\n1\n53\n0\n43\n0\n44\n0\n45\n0\n46\n2\n79\n0\n"
                                "98\n0\n"),
                  pattern),
            0);
  EXPECT_EQ(Count(pattern, VectorSTEP::kFill), 0);
  int atFour = 0;
  for (const auto& s : Segments(pattern)) {
    EXPECT_EQ(s[1], s[3]);
    EXPECT_EQ(s[1] % 2000, 0);
    atFour += s[1] == 4000;
  }
  EXPECT_EQ(atFour, 2) << "the line at y 4 is cut by the triangle";
  // Arc edges: a full circle of radius 5.
  VectorDRAWING round;
  ASSERT_EQ(Parse(qztest::ParseDxfThousandths, Dxf("0\nHATCH\n70\n1\n91\n1\n92\n1\n93\n1\n72\n2\n10\n0\n20\n0\n40\n5\n50\n0\n51\n360\n"
                                "73\n1\n97\n0\n"),
                  round),
            0);
  EXPECT_NEAR(round.box.left, -5000, 5);
  EXPECT_NEAR(round.box.bottom, 5000, 5);
}

TEST(DxfFormats, SplinesAndEllipses) {
  const std::vector<BoxCASE> cases = {
      // A quadratic spline over a clamped knot vector peaks at half its
      // middle control point.
      {"spline", Dxf("0\nSPLINE\n70\n8\n71\n2\n72\n6\n73\n3\n74\n0\n40\n0\n40\n0\n40\n0\n40\n1\n40\n1\n40\n1\n"
                     "10\n0\n20\n0\n10\n5\n20\n10\n10\n10\n20\n0\n"),
       0, 0, 10000, 5000},
      // Weight 2 on the middle point pulls the peak to 20/3.
      {"rational spline",
       Dxf("0\nSPLINE\n70\n12\n71\n2\n72\n6\n73\n3\n40\n0\n40\n0\n40\n0\n40\n1\n40\n1\n40\n1\n41\n1\n41\n2\n41\n1\n"
           "10\n0\n20\n0\n10\n5\n20\n10\n10\n10\n20\n0\n"),
       0, 0, 10000, 6667},
      // Knots that do not fit: a clamped uniform sequence.
      {"spline with bad knots", Dxf("0\nSPLINE\n71\n2\n40\n5\n40\n1\n10\n0\n20\n0\n10\n5\n20\n10\n10\n10\n20\n0\n"),
       0, 0, 10000, 5000},
      {"fit points only", Dxf("0\nSPLINE\n71\n3\n74\n3\n11\n0\n21\n0\n11\n4\n21\n7\n11\n9\n21\n1\n"), 0, 0, 9000,
       7000},
      {"ellipse", Dxf("0\nELLIPSE\n10\n0\n20\n0\n11\n10\n21\n0\n40\n0.5\n41\n0\n42\n6.283185307179586\n"), -10000,
       -5000, 10000, 5000},
      {"half ellipse, turned", Dxf("0\nELLIPSE\n10\n0\n20\n0\n11\n0\n21\n10\n40\n0.5\n41\n0\n42\n3.14159265\n"),
       -5000, -10000, 0, 10000},
      {"bulged polyline", Dxf("0\nLWPOLYLINE\n90\n2\n70\n0\n10\n0\n20\n0\n42\n1\n10\n10\n20\n0\n"), 0, -5000, 10000,
       0},
  };
  ExpectBoxes(qztest::ParseDxfThousandths, cases, 40);
}

// Start and end angles far apart: one turn at most, drawn in one step.
TEST(DxfFormats, AnglesFarApartMakeOneTurnAtMost) {
  const struct {
    const char* name;
    std::string input;
  } cases[] = {
      {"arc", Dxf("0\nARC\n10\n0\n20\n0\n40\n1\n50\n1e12\n51\n-1e12\n")},
      {"ellipse", Dxf("0\nELLIPSE\n10\n0\n20\n0\n11\n1\n21\n0\n40\n1\n41\n1e12\n42\n-1e12\n")},
  };
  for (const auto& c : cases) {
    VectorDRAWING d;
    ASSERT_EQ(Parse(qztest::ParseDxfThousandths, c.input, d), 0) << c.name;
    EXPECT_GE(d.box.left, -1000) << c.name;
    EXPECT_GE(d.box.top, -1000) << c.name;
    EXPECT_LE(d.box.right, 1000) << c.name;
    EXPECT_LE(d.box.bottom, 1000) << c.name;
  }
}

void PutCode(std::string& s, int code, bool wide) {
  s += static_cast<char>(code & 0xFF);
  if (wide) s += static_cast<char>(code >> 8);
}
void PutText(std::string& s, int code, const char* text, bool wide) {
  PutCode(s, code, wide);
  s += text;
  s += '\0';
}
void PutDouble(std::string& s, int code, double v, bool wide) {
  PutCode(s, code, wide);
  char b[8];
  std::memcpy(b, &v, 8);
  s.append(b, 8);
}
void PutShort(std::string& s, int code, int v, bool wide) {
  PutCode(s, code, wide);
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}

std::string BinaryDxf(bool wide) {
  std::string s("AutoCAD Binary DXF\r\n\x1a", 22);
  PutText(s, 0, "SECTION", wide);
  PutText(s, 2, "ENTITIES", wide);
  PutText(s, 0, "LINE", wide);
  PutText(s, 8, "0", wide);
  PutShort(s, 62, 1, wide);
  PutDouble(s, 10, 1.5, wide);
  PutDouble(s, 20, 2, wide);
  PutDouble(s, 30, 0, wide);
  PutDouble(s, 11, 3, wide);
  PutDouble(s, 21, 4, wide);
  PutText(s, 0, "ENDSEC", wide);
  PutText(s, 0, "EOF", wide);
  return s;
}

TEST(DxfFormats, BinaryFormWithNarrowAndWideCodes) {
  for (const bool wide : {false, true}) {
    VectorDRAWING d;
    const std::string file = BinaryDxf(wide);
    ASSERT_EQ(Parse(qztest::ParseDxfThousandths, file, d), 0) << wide;
    EXPECT_EQ(Segments(d), (std::vector<std::array<int, 4>>{{1500, 2000, 3000, 4000}})) << wide;
    EXPECT_EQ(d.steps[0].v[1], 0xFF0000) << wide;
    // Cut anywhere inside, it is damaged rather than misread.
    for (std::size_t cut = 23; cut < file.size() - 12; cut += 3) {
      VectorDRAWING c;
      const int r = Parse(qztest::ParseDxfThousandths, file.substr(0, cut), c);
      EXPECT_TRUE(r == kReadDamaged || r == 0) << wide << " " << cut;
    }
  }
}

// Layers that are off or frozen are not drawn; true colours win over the
// colour index.
TEST(DxfFormats, LayerStatesAndTrueColours) {
  const std::string tables =
      "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n0\nLAYER\n2\nOFF\n62\n-3\n0\nLAYER\n2\nFROZEN\n70\n1\n62\n2\n"
      "0\nLAYER\n2\nRGB\n62\n1\n420\n1193046\n0\nENDTAB\n0\nENDSEC\n";
  VectorDRAWING d;
  ASSERT_EQ(Parse(qztest::ParseDxfThousandths,
                  tables + Dxf("0\nLINE\n8\nOFF\n10\n0\n20\n0\n11\n1\n21\n0\n0\nLINE\n8\nFROZEN\n10\n0\n20\n0\n11\n1\n21\n0\n"
                               "0\nLINE\n8\nRGB\n10\n0\n20\n0\n11\n2\n21\n0\n0\nLINE\n8\n0\n420\n255\n10\n0\n20\n0\n11\n3\n"
                               "21\n0\n"),
                  d),
            0);
  ASSERT_EQ(Segments(d).size(), 2u);
  EXPECT_EQ(Segments(d)[0][2], 2000);
  EXPECT_EQ(d.steps[0].v[1], 0x123456);
  EXPECT_EQ(Count(d, VectorSTEP::kPen), 2);
  EXPECT_EQ(d.steps[3].v[1], 0x0000FF);
}

// Inputs the fuzzer found: numbers far outside any int where the filters
// take an int (a scaling type, fraction bits, colour numbers, flags, array
// counts) and text of no height that wraps. Each parses without undefined
// behaviour.
TEST(VectorFormats, OutOfRangeNumbersFoundByFuzzing) {
  const std::string huge = "1e11";
  struct CASE {
    VectorPARSER parser;
    std::string input;
  } cases[] = {
      {ParseHpgl, "IN;SP1;IP0,0,100,100;SC0,2,0,3,1e40;PA1,1;PD5,5;"},
      {ParseHpgl, "IN;SP1;PA0,0;PE>\x7F\x7F\x7F\x7F\x7F\x7F\x7F\x7F\x7F\x7F\xFE\xD3\xD3;"},
      {qztest::ParseDxfThousandths, Dxf("0\nLINE\n62\n" + huge + "\n60\n-" + huge + "\n10\n0\n20\n0\n11\n1\n21\n1\n")},
      {qztest::ParseDxfThousandths, Dxf("0\nMTEXT\n10\n0\n20\n0\n40\n0\n41\n5\n71\n" + huge + "\n1\nAB CD\n")},
      {qztest::ParseDxfThousandths, Dxf("0\nINSERT\n2\nB\n70\n" + huge + "\n71\n-" + huge + "\n0\nTEXT\n72\n" + huge +
                     "\n73\n" + huge + "\n71\n" + huge + "\n11\n1\n21\n1\n40\n1\n1\nX\n",
                     "0\nBLOCK\n2\nB\n0\nLINE\n10\n0\n20\n0\n11\n1\n21\n0\n0\nENDBLK\n")},
  };
  for (const CASE& c : cases) {
    VectorDRAWING d;
    EXPECT_EQ(Parse(c.parser, c.input, d), 0) << c.input;
  }
}

// A block that inserts itself as a 4096 x 4096 array (as the fuzzer found):
// once the drawing has placed as many instances as it may, the arrays of
// every level stop at once instead of walking their remaining cells.
TEST(VectorFormats, ASelfInsertingArrayBlockEndsAtTheInstanceBound) {
  VectorDRAWING d;
  const std::string block = "0\nBLOCK\n2\nB\n10\n0\n20\n0\n0\nINSERT\n2\nB\n70\n4096\n71\n4096\n"
                            "0\nLINE\n10\n0\n20\n0\n11\n1\n21\n0\n0\nENDBLK\n";
  EXPECT_EQ(Parse(qztest::ParseDxfThousandths, Dxf("0\nINSERT\n2\nB\n70\n4096\n71\n4096\n", block), d), 0);
  EXPECT_GT(Count(d, VectorSTEP::kPen), 0);
}

// Files of a few KB asking, through their blocks, for millions of entities,
// hatch lines or spline points: the work spent (and what is drawn) stays
// within 2^14 units and 4 a byte of the file; what goes beyond is left
// out, what lies within is drawn.
TEST(DxfFormats, SmallFilesAskingForMuchWorkAreCutShort) {
  const std::string line = "0\nLINE\n10\n0\n20\n0\n11\n1\n21\n1\n";
  const std::string circle = "0\nCIRCLE\n10\n0\n20\n0\n40\n1\n";
  const std::string hatch =
      "0\nHATCH\n70\n0\n91\n1\n92\n2\n72\n0\n73\n1\n93\n4\n10\n0\n20\n0\n10\n1\n20\n0\n"
      "10\n1\n20\n1\n10\n0\n20\n1\n78\n1\n53\n45\n43\n0\n44\n0\n45\n0\n46\n0.00001\n79\n0\n";
  std::string spline = "0\nSPLINE\n71\n11\n";
  for (int i = 0; i < 40; ++i) spline += "10\n" + std::to_string(i) + "\n20\n" + std::to_string(i % 3) + "\n";
  const std::string grid = "0\nINSERT\n2\nC\n70\n4096\n71\n4096\n44\n3\n45\n3\n";
  struct CASE {
    const char* name;
    std::string file;
  };
  const CASE cases[] = {
      {"lines nested 12 deep", qztest::NestedDxfBlocks(12, line, 2)},
      {"lines nested 15 deep", qztest::NestedDxfBlocks(15, line, 2)},
      {"an array of 4096 x 4096 circles", Dxf(grid, "0\nBLOCK\n2\nC\n10\n0\n20\n0\n" + circle + "0\nENDBLK\n")},
      {"an array of nested arrays", Dxf(grid, "0\nBLOCK\n2\nC\n10\n0\n20\n0\n" + grid + circle + "0\nENDBLK\n")},
      {"finely hatched squares nested 6 deep", qztest::NestedDxfBlocks(6, hatch, 2)},
      {"splines of degree 11 nested 8 deep", qztest::NestedDxfBlocks(8, spline, 2)},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_LT(c.file.size(), 4096u);
    const std::size_t bound = (1u << 14) + 4 * c.file.size();
    VectorDRAWING d;
    ASSERT_EQ(Parse(qztest::ParseDxfThousandths, c.file, d), 0);
    EXPECT_GT(d.steps.size(), 100u) << "as much as fits is drawn";
    EXPECT_LE(d.work, bound);
    EXPECT_LE(d.steps.size() + d.outline.size(), 2 * bound);
  }
  // 4096 lines in blocks nested 6 deep are well within: each is drawn, at
  // its own place.
  VectorDRAWING d;
  ASSERT_EQ(Parse(qztest::ParseDxfThousandths, qztest::NestedDxfBlocks(6, line, 2), d), 0);
  const auto segments = Segments(d);
  EXPECT_EQ(segments.size(), 4096u);
  // Each level moves its copies by up to 2 units: 6 levels and the unit
  // line make 13 units (13000 filter units) each way.
  EXPECT_EQ(d.box.left, 0);
  EXPECT_EQ(d.box.top, 0);
  EXPECT_EQ(d.box.right, 13000);
  EXPECT_EQ(d.box.bottom, 13000);
}

// ---- files of another producer ---------------------------------------------------

// A page converted by pstoedit (when installed): a polyline, a filled blue
// circle and the text "Hi" at (20, 60) points.
class ProducedFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists("/usr/bin/pstoedit")) GTEST_SKIP() << "pstoedit is not installed";
    folder = qztest::MakeTempFolder("produced");
    std::ofstream(folder + "/in.ps") << "%!PS\n%%BoundingBox: 0 0 200 100\n"
                                        "newpath 10 10 moveto 190 10 lineto 190 90 lineto stroke\n"
                                        "100 50 30 0 360 arc closepath 0 0 1 setrgbcolor fill\n"
                                        "/Helvetica findfont 12 scalefont setfont 0 setgray 20 60 moveto (Hi) show\n"
                                        "showpage\n";
  }
  void TearDown() override {
    if (!folder.empty()) std::filesystem::remove_all(folder);
  }
  std::string Produce(const char* format, const char* name) {
    if (qztest::RunProgramIn(folder, {"/usr/bin/pstoedit", "-q", "-f", format, "in.ps", name}) != 0) return {};
    std::ifstream in(folder + "/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // Whether some drawn line has an end within r of (x, y).
  static bool Near(const VectorDRAWING& d, int x, int y, int r) {
    for (const auto& s : Segments(d))
      if ((std::abs(s[0] - x) <= r && std::abs(s[1] - y) <= r) || (std::abs(s[2] - x) <= r && std::abs(s[3] - y) <= r))
        return true;
    return false;
  }
  std::string folder;
};

TEST_F(ProducedFiles, PlotterFile) {
  const std::string file = Produce("hpgl", "out.hpgl");
  ASSERT_FALSE(file.empty());
  VectorDRAWING d;
  ASSERT_EQ(Parse(ParseHpgl, file, d), 0);
  // 1016 / 72 plotter units a point.
  EXPECT_NEAR(d.box.left, 141, 3);
  EXPECT_NEAR(d.box.right, 2681, 3);
  EXPECT_EQ(Count(d, VectorSTEP::kFill), 1) << "the circle";
  EXPECT_TRUE(Near(d, 1411, 1128, 30)) << "the circle's top";
  // The label's strokes lie right of and above (20, 60) points.
  int label = 0;
  for (const auto& s : Segments(d)) label += s[0] >= 282 && s[0] < 600 && s[1] >= 840 && s[1] < 1000;
  EXPECT_GT(label, 3);
}

TEST_F(ProducedFiles, DrawingWithSplinesAndText) {
  const std::string file = Produce("dxf_s", "out.dxf");
  ASSERT_FALSE(file.empty());
  VectorDRAWING d;
  ASSERT_EQ(Parse(qztest::ParseDxfThousandths, file, d), 0);
  // Inches, kept in thousandths.
  EXPECT_NEAR(d.box.left, 139, 3);
  EXPECT_NEAR(d.box.right, 2639, 3);
  EXPECT_TRUE(Near(d, 1389, 1111, 30)) << "the circle's top, from its splines";
  EXPECT_TRUE(Near(d, 1806, 694, 30)) << "its right";
  int label = 0;
  for (const auto& s : Segments(d)) label += s[0] >= 270 && s[0] < 600 && s[1] >= 820 && s[1] < 1050;
  EXPECT_GT(label, 3) << "the text";
}

// ---- drawn to pixels ----------------------------------------------------------------

class VectorFormatsPixels : public ImportSurfaceTest {
 protected:
  std::string Write(const std::string& name, const std::string& bytes) {
    std::ofstream(Host(name), std::ios::binary) << bytes;
    return Path(name);
  }
  // The file drawn onto (10, 10)-(109, 109) of a white 120 x 120 surface.
  void DrawFile(int kind, const std::string& path) {
    WinDC* dev = Surface(120, 120);
    SetImportOptions(0, 96, nullptr, 1, 0);
    const RECT rect{10, 10, 109, 109};
    ASSERT_EQ(DrawImportedPicture(dev, &rect, kind, path.c_str(), nullptr), 0);
  }
  int Dark(const RECT& r) const {
    int n = 0;
    for (int y = r.top; y <= r.bottom; ++y)
      for (int x = r.left; x <= r.right; ++x) n += At(x, y) != RGB(255, 255, 255);
    return n;
  }
};

TEST_F(VectorFormatsPixels, WindowClipsAndLabelsShow) {
  // A diagonal clipped to the window's lower left quarter; a label above it.
  const std::string path =
      Write("w.plt", "IN;SP1;PA0,0;PD1000,0,1000,1000,0,1000,0,0;IW0,0,500,500;PA0,0;PD1000,1000;IW;"
                     "SI0.5,0.5;PA100,800;LBHI\x03");
  DrawFile(kHpglFilterKind, path);
  EXPECT_GT(Dark(RECT{30, 70, 45, 85}), 0) << "the diagonal inside the window";
  EXPECT_EQ(Dark(RECT{70, 25, 85, 40}), 0) << "and not outside it";
  EXPECT_GT(Dark(RECT{18, 20, 40, 32}), 10) << "the label";
}

// A binary EPS whose preview is a Windows metafile: a red band over the
// lower half of a blue picture, 2 by 1 inches.
std::string EpsWithMetafile() {
  qztest::WmfWriter w(4);
  w.WindowOrg(0, 0).WindowExt(200, 100);
  w.SolidBrush(0xFF0000).Select(0).Rect(0, 0, 200, 100);  // COLORREF blue
  w.SolidBrush(0x0000FF).Select(1).Rect(0, 50, 200, 100);
  const qztest::MetaBytes wmf = w.Placeable(0, 0, 200, 100, 100);
  const std::string ps = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 144 72\nshowpage\n";
  return qztest::BinaryEps(ps, std::string(wmf.begin(), wmf.end()), "");
}

TEST_F(VectorFormatsPixels, EpsMetafilePreviewIsPlayed) {
  const std::string path = Write("m.eps", EpsWithMetafile());
  PictureINFO info;
  ASSERT_EQ(GetPictureFileInfo(&info, path.c_str(), kEpsFilterKind, nullptr), 0);
  // Two inches by one at the screen's 96 dots per inch.
  EXPECT_EQ(info.width, 193);
  EXPECT_EQ(info.height, 97);
  DrawFile(kEpsFilterKind, path);
  EXPECT_EQ(At(60, 30), RGB(0, 0, 255)) << "the upper half";
  EXPECT_EQ(At(60, 90), RGB(255, 0, 0)) << "the lower half";
  EXPECT_EQ(At(5, 5), RGB(255, 255, 255)) << "outside the rectangle";
  EXPECT_EQ(At(115, 115), RGB(255, 255, 255));
  // A preview that points past the file's end is ignored: the box stays.
  std::string bad = EpsWithMetafile();
  bad[19] = '\x7F';
  const std::string badPath = Write("bad.eps", bad);
  ASSERT_EQ(GetPictureFileInfo(&info, badPath.c_str(), kEpsFilterKind, nullptr), 0);
  DrawFile(kEpsFilterKind, badPath);
  EXPECT_EQ(At(60, 60), RGB(255, 255, 255));
}

// At the start-up resolution setting (254000 units an inch) a 0.5 mm pen
// is still a line of a pixel or two on a window device, in a picture drawn
// straight and in one tiled over a fill.
TEST_F(VectorFormatsPixels, PenWidthsFollowTheWindowDevice) {
  const std::string path = Write("p.plt", "IN;SP1;PW0.5;PA0,0;PD1000,0,1000,1000;");
  WinDC* dev = Surface(120, 120);
  ResetImportOptions();
  const RECT rect{10, 10, 109, 109};
  ASSERT_EQ(DrawImportedPicture(dev, &rect, kHpglFilterKind, path.c_str(), nullptr), 0);
  EXPECT_GT(Dark(RECT{100, 60, 112, 60}), 0) << "the right side";
  EXPECT_LT(Dark(RECT{0, 60, 119, 60}), 4) << "is thin";
  dev = Surface(120, 120);
  ResetImportOptions();
  const RECT box{0, 0, 119, 119};
  ASSERT_EQ(DrawImportedPictureFill(dev, &box, 0, 0, 60, 60, 0, 0, kHpglFilterKind, path.c_str()), 0);
  EXPECT_GT(Dark(RECT{0, 30, 119, 30}), 0);
  EXPECT_LT(Dark(RECT{0, 30, 119, 30}), 8);
}

TEST_F(VectorFormatsPixels, SolidHatchShows) {
  const std::string path = Write(
      "h.dxf", Dxf("0\nLINE\n10\n0\n20\n0\n11\n10\n21\n10\n0\nHATCH\n62\n5\n70\n1\n91\n1\n92\n2\n72\n0\n73\n1\n93\n3\n"
                   "10\n0\n20\n0\n10\n10\n20\n0\n10\n10\n20\n10\n97\n0\n"));
  DrawFile(kDxfFilterKind, path);
  EXPECT_EQ(At(90, 80), RGB(0, 0, 255)) << "inside the triangle, lower right";
  EXPECT_EQ(At(30, 40), RGB(255, 255, 255)) << "above the diagonal";
}

}  // namespace
