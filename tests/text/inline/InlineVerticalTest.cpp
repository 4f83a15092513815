// Fields, inline objects, formulas and block elements in vertical frames:
// the lines of a vertical frame are laid out turned, so what stands in them
// must be carried into the column by the line's one turn, and what stands
// upright (pictures, objects, runs set across the column) must be drawn at
// its turned box with the turn taken off again.
#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "tests/render/fonts/GlyphTestDevice.h"
#include "tests/text/formula/FormulaFixture.h"
#include "tests/text/layout/TypesetFixture.h"
#include "render/ScratchArena.h"
#include "text/CodePage936.h"
#include "text/ExtMBCS.h"
#include "text/SystemFontTable.h"
#include "text/formats/TextContainers.h"

namespace vertical_test {

using qztest::RecordingFormulaDEVICE;
using qztest::TypesetFixture;

// A picture (kind 2, a raster file that does not exist) with its gaps.
std::u16string Picture(int ratio, int w, int h, int gl, int gt, int gr, int gb, WORD placement) {
  return qztest::PictureField(2, ratio, w, h, gl, gt, gr, gb, u"no such picture.bmp", placement);
}
using qztest::TextField;

POINT Apply(const WorldXFORM& m, int x, int y) {
  return POINT{static_cast<LONG>(m.m11 * x + m.m21 * y + m.dx), static_cast<LONG>(m.m12 * x + m.m22 * y + m.dy)};
}

bool IsIdentity(const WorldXFORM& m) {
  return m.m11 == 1 && m.m12 == 0 && m.m21 == 0 && m.m22 == 1 && m.dx == 0 && m.dy == 0;
}

class VerticalFixture : public TypesetFixture {
 protected:
  // Lays the frame out and draws it into a fresh recording device.
  void Draw(bool vertical) {
    if (vertical) frame->Frame.FrameFlag |= FF_VERTICAL;
    Layout();
    device.chars.clear();
    device.strokes.clear();
    device.fills.clear();
    device.rects.clear();
    context.Device = &device;
    DrawFrameText(&context, frame.get());
    context.Device = nullptr;
    FrameTurnOrigin(frame.get(), &top, &right);
  }
  std::vector<LayoutLINE> Boxes() const {
    std::vector<LayoutLINE> out;
    const LayoutLINE* run = RunRecords(frame->TextInfo()->m_nLayout);
    for (const LayoutLINE* r = run; r && r < run + run->Slack; ++r)
      if (r->Kind() == LL_BOX) out.push_back(*r);
    return out;
  }
  void ExpectTurn(const WorldXFORM& m) const {
    EXPECT_EQ(m.m11, 0.0f);
    EXPECT_EQ(m.m12, 1.0f);
    EXPECT_EQ(m.m21, -1.0f);
    EXPECT_EQ(m.m22, 0.0f);
    EXPECT_EQ(m.dx, static_cast<float>(top + right));
    EXPECT_EQ(m.dy, static_cast<float>(top - right));
  }
  // The frame point of a layout point of a vertical line.
  POINT Turned(int x, int y) const { return POINT{top + right - y, top - right + x}; }
  void ExpectInFrame(POINT p) const {
    EXPECT_GE(p.x, 10);
    EXPECT_LE(p.x, 210);
    EXPECT_GE(p.y, 20);
    EXPECT_LE(p.y, 320);
  }

  RecordingFormulaDEVICE device;
  int top = 0, right = 0;
};

TEST_F(VerticalFixture, FormulaInAVerticalLineIsTurnedOnceWithItsLine) {
  // The same paragraph in a horizontal and in a vertical frame: in the
  // vertical line every glyph and stroke of the formula stands where it
  // stands in the horizontal one, and the line's turn alone carries it into
  // the column.
  const std::u16string text = u"\u4E00" + qztest::FormulaField(u"\\frac1{\\sqrt2}") + u"\u4E01";
  MakeFrame(10, 20, 210, 320, {text});
  Draw(false);
  struct {
    std::vector<RecordingFormulaDEVICE::CHAR> chars;
    std::vector<RecordingFormulaDEVICE::STROKE> strokes;
  } flat{device.chars, device.strokes};
  MakeFrame(10, 20, 210, 320, {text});
  Draw(true);
  ASSERT_EQ(flat.chars.size(), 5u);  // the two ideographs, 1, the rule, 2
  ASSERT_EQ(device.chars.size(), flat.chars.size());
  ASSERT_EQ(device.strokes.size(), 2u);  // the radical sign
  ASSERT_EQ(device.strokes.size(), flat.strokes.size());
  const auto& c0 = device.chars[0];
  for (std::size_t i = 0; i < device.chars.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& c = device.chars[i];
    EXPECT_EQ(c.code, flat.chars[i].code);
    ExpectTurn(c.world);
    EXPECT_EQ(c.x - c0.x, flat.chars[i].x - flat.chars[0].x);
    EXPECT_EQ(c.y - c0.y, flat.chars[i].y - flat.chars[0].y);
    // The glyph's cell is given across the column by along it.
    EXPECT_EQ(c.w, flat.chars[i].h);
    EXPECT_EQ(c.h, flat.chars[i].w);
    ExpectInFrame(Apply(c.world, c.x, c.y));
  }
  for (std::size_t i = 0; i < device.strokes.size(); ++i) {
    ExpectTurn(device.strokes[i].world);
    for (std::size_t j = 0; j < device.strokes[i].points.size(); ++j) {
      const POINT p = device.strokes[i].points[j], q = flat.strokes[i].points[j];
      EXPECT_EQ(p.x - c0.x, q.x - flat.chars[0].x);
      EXPECT_EQ(p.y - c0.y, q.y - flat.chars[0].y);
      ExpectInFrame(Apply(device.strokes[i].world, p.x, p.y));
    }
  }
  // The formula stands in the first column, down the column after the first
  // ideograph and before the second.
  const POINT first = Apply(c0.world, c0.x, c0.y), one = Apply(device.chars[1].world, device.chars[1].x, device.chars[1].y);
  const POINT last = Apply(device.chars[4].world, device.chars[4].x, device.chars[4].y);
  EXPECT_GT(one.y, first.y);
  EXPECT_LT(one.y, last.y);
  EXPECT_GT(first.x, 210 - 40);
  EXPECT_EQ(device.transformState, 0);
}

TEST_F(VerticalFixture, UprightThingsInAVerticalLineStandAtTheirTurnedBox) {
  // A picture (12 wide, 20 high, gaps 1 2 3 4) and a run set across the
  // column, each between two ideographs.
  MakeFrame(10, 20, 210, 320,
            {u"\u4E00" + Picture(0x2000, 12, 20, 1, 2, 3, 4, 32) + u"\u4E01",
             u"\u4E00" + TextField(u"12") + u"\u4E01" + TextField(u"123") + u"\u4E02"});
  Draw(true);
  // The placeholder of the missing picture: upright, as wide and high as the
  // picture, in the column below the first ideograph.
  ASSERT_EQ(device.rects.size(), 1u);
  const auto& r = device.rects[0];
  EXPECT_TRUE(IsIdentity(r.world));
  EXPECT_EQ(r.points[1].x - r.points[0].x, 12);
  EXPECT_EQ(r.points[1].y - r.points[0].y, 20);
  ExpectInFrame(r.points[0]);
  ExpectInFrame(r.points[1]);
  std::vector<RecordingFormulaDEVICE::CHAR> ideographs, digits;
  for (const auto& c : device.chars) (c.code >= 0x4E00 ? ideographs : digits).push_back(c);
  ASSERT_EQ(ideographs.size(), 5u);
  ASSERT_EQ(digits.size(), 5u);
  const POINT a = Apply(ideographs[0].world, ideographs[0].x, ideographs[0].y);
  const POINT b = Apply(ideographs[1].world, ideographs[1].x, ideographs[1].y);
  // The ideograph's em box reaches 16 down the column from its turned
  // corner; the picture's top gap follows, and the bottom gap stays clear of
  // the next ideograph.
  EXPECT_GE(r.points[0].y, a.y + 16 + 2);
  EXPECT_LE(r.points[1].y + 4, b.y);
  // Across the column the picture's middle stands at the em box's middle
  // (ratio one half): the column's em box spans [a.x - 16, a.x].
  EXPECT_EQ((r.points[0].x + r.points[1].x) / 2, a.x - 8);
  // The runs: upright (the turn taken off, the horizontal style), side by
  // side across the column; the first fills the em, the second is squeezed
  // into it.
  for (const auto& c : digits) {
    EXPECT_TRUE(IsIdentity(c.world));
    EXPECT_EQ(c.orientation & 1, 0);
  }
  const POINT c2 = Apply(ideographs[2].world, ideographs[2].x, ideographs[2].y);
  EXPECT_EQ(digits[0].x, c2.x - 16);
  EXPECT_EQ(digits[1].x, digits[0].x + 8);
  EXPECT_EQ(digits[0].y, digits[1].y);
  EXPECT_GE(digits[0].y, c2.y + 16);
  EXPECT_EQ(digits[0].h, 16);
  EXPECT_LT(digits[2].h, 16);
  EXPECT_EQ(digits[2].y, digits[4].y);
  EXPECT_GE(digits[2].x, c2.x - 16);
  EXPECT_LE(digits[4].x + digits[4].w / 2, c2.x);
}

// An inline object that notes where it is asked to draw and the transform
// then in force; its extents are those of a picture made of objects.
struct ProbeOBJECT final : TxtInlineOBJ {
  struct CALL {
    int x, y;
    WorldXFORM world;
  };
  explicit ProbeOBJECT(std::vector<CALL>* calls) : Calls(calls) {}
  void Load(TitleARCHIVE&) override {}
  void Store(TitleARCHIVE&) override {}
  void GetExtent(InlineSIZE* size, InlineSIZE* gaps, int vertical) override {
    if (!vertical) {
      *size = {GapLeft + Width + GapRight, Height};
      *gaps = {GapTop, GapBottom};
    } else {
      *size = {GapTop + Height + GapBottom, Width};
      *gaps = {GapRight, GapLeft};
    }
  }
  void Draw(DeviceCONTEXT* device, int x, int y, int) override {
    WorldXFORM w;
    device->GetWorldTransform(&w);
    Calls->push_back({x, y, w});
  }
  void Prepare() override {}
  TxtInlineOBJ* Clone() override { return new ProbeOBJECT(Calls); }
  int Width = 12, Height = 10, GapLeft = 1, GapTop = 2, GapRight = 3, GapBottom = 4;
  std::vector<CALL>* Calls;
};

// {18, 6, kind, placement, ratio (2 units), handle (2 units), 6, 18}
std::u16string ObjectUnits(WORD placement, int ratio) {
  return std::u16string{TE_OBJECT, 6, 0, placement, static_cast<char16_t>(ratio & 0xFFFF),
                        static_cast<char16_t>(ratio >> 16), 0, 0, 6, TE_OBJECT};
}

TEST_F(VerticalFixture, InlineObjectsOfAVerticalFrameStandUprightAtTheirTurnedBox) {
  // In a line (its middle at the em box's middle) and as a block.
  MakeFrame(10, 20, 210, 320,
            {u"\u4E00" + ObjectUnits(32, 0x2000) + u"\u4E01", u"ab" + ObjectUnits(0x6000, 0) + u"cd"});
  std::vector<ProbeOBJECT::CALL> calls;
  auto* section = static_cast<ParaSECTION*>(frame->TextInfo()->m_pText->m_Sections.GetHead());
  for (int i : {0, 1}) {
    auto* p = static_cast<ParaGRAPH*>(section->m_Paragraphs.GetAt(i));
    const int at = i == 0 ? 1 : 2;
    ASSERT_TRUE(AttachInlineObject(p->m_pText + at, p->TextEnd(), new ProbeOBJECT(&calls)));
  }
  Draw(true);
  ASSERT_EQ(calls.size(), 2u);
  for (const auto& c : calls) EXPECT_TRUE(IsIdentity(c.world));
  // In the line: the picture's own box (past its left and top gaps) lies
  // across the column's em box, centred on it, and down the column after the
  // first ideograph and before the second.
  std::vector<RecordingFormulaDEVICE::CHAR> ideographs;
  for (const auto& c : device.chars)
    if (c.code >= 0x4E00) ideographs.push_back(c);
  ASSERT_EQ(ideographs.size(), 2u);
  const POINT a = Apply(ideographs[0].world, ideographs[0].x, ideographs[0].y);
  const POINT b = Apply(ideographs[1].world, ideographs[1].x, ideographs[1].y);
  const RECT own{calls[0].x + 1, calls[0].y + 2, calls[0].x + 1 + 12, calls[0].y + 2 + 10};
  EXPECT_EQ((own.left + own.right) / 2, a.x - 8);
  EXPECT_GE(own.top, a.y + 16);
  EXPECT_LE(own.bottom + 4, b.y);
  // The block: drawn at the corner of its turned box.
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  const POINT corner = Turned(boxes[0].Box[0], boxes[0].Box[3]);
  EXPECT_EQ(calls[1].x, corner.x);
  EXPECT_EQ(calls[1].y, corner.y);
  EXPECT_EQ(boxes[0].Box[2] - boxes[0].Box[0], 2 + 10 + 4);
  EXPECT_EQ(boxes[0].Box[3] - boxes[0].Box[1], 3 + 12 + 1);
}

// Advances that follow the orientation: in vertical text every character
// advances by the full size down the column.
int OrientedAdvance(DWORD code, const GlyphSPEC* spec) {
  if (spec->orientation & 1) return spec->height;
  return code >= 0x3000 ? spec->height : spec->width / 2;
}

TEST_F(VerticalFixture, ARunAcrossTheColumnIsMeasuredAsHorizontalText) {
  // Two digits side by side fill the em exactly when measured across the
  // column; measured down it they would be twice as wide and squeezed.
  SetGlyphMetrics(&OrientedAdvance, nullptr);
  MakeFrame(10, 20, 210, 320, {u"\u4E00" + TextField(u"12") + u"\u4E01"});
  Draw(true);
  std::vector<RecordingFormulaDEVICE::CHAR> digits;
  for (const auto& c : device.chars)
    if (c.code < 0x3000) digits.push_back(c);
  ASSERT_EQ(digits.size(), 2u);
  EXPECT_EQ(digits[0].h, 16);
  EXPECT_EQ(digits[1].x - digits[0].x, 8);
}

TEST_F(VerticalFixture, BlockElementsOfAVerticalFrameStandInTheirTurnedBox) {
  MakeFrame(10, 20, 210, 320,
            {u"ab" + qztest::FormulaField(u"xxx", 0x6000) + u"cd",
             u"ef" + Picture(0, 40, 16, 2, 3, 4, 5, 0x6000) + u"gh"});
  Draw(true);
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  // The formula is carried by the same turn as the lines, at its box.
  std::vector<RecordingFormulaDEVICE::CHAR> xs;
  for (const auto& c : device.chars)
    if (c.code == 'x') xs.push_back(c);
  ASSERT_EQ(xs.size(), 3u);
  for (const auto& c : xs) {
    ExpectTurn(c.world);
    ExpectInFrame(Apply(c.world, c.x, c.y));
  }
  EXPECT_EQ(xs[0].x, boxes[0].Box[0]);
  EXPECT_EQ(xs[0].y, boxes[0].Box[1]);
  // The picture stands upright in the turned box, its left and top gaps
  // inside it: across the column the box runs from its bottom edge.
  ASSERT_EQ(device.rects.size(), 1u);
  const auto& r = device.rects[0];
  EXPECT_TRUE(IsIdentity(r.world));
  const LayoutLINE& box = boxes[1];
  EXPECT_EQ(box.Box[2] - box.Box[0], 3 + 16 + 5);
  EXPECT_EQ(box.Box[3] - box.Box[1], 2 + 40 + 4);
  const POINT corner = Turned(box.Box[0], box.Box[3]);
  EXPECT_EQ(r.points[0].x, corner.x + 2);
  EXPECT_EQ(r.points[0].y, corner.y + 3);
  EXPECT_EQ(r.points[1].x, corner.x + 2 + 40);
  EXPECT_EQ(r.points[1].y, corner.y + 3 + 16);
  ExpectInFrame(r.points[0]);
  ExpectInFrame(r.points[1]);
  EXPECT_EQ(device.transformState, 0);
}

// Pixels of real glyphs: a formula in a vertical line, and a formula set as
// a block of a vertical frame, leave their ink in the turned place of their
// line or box, inside the frame.
class VerticalInkFixture : public TypesetFixture {
 protected:
  void SetUp() override {
    TypesetFixture::SetUp();
    BindCodePageModule(GetCodePage936Module());
    InitFontTableWith("/nonexistent-font-folder/", FontKEYWORDS{});
    ResetScratchArena();
    SetGlyphMetrics(nullptr, nullptr);
  }
  void TearDown() override {
    FreeFontTable();
    ResetCodePageModule();
    TypesetFixture::TearDown();
  }
  // The box of every pixel that is not paper (right and bottom inclusive).
  static RECT Ink(const GlyphDC& dc) {
    RECT r{INT_MAX, INT_MAX, -1, -1};
    for (int y = 0; y < dc.height; ++y)
      for (int x = 0; x < dc.width; ++x)
        if (dc.At(x, y) != GlyphDC::kPaper) {
          r.left = std::min<LONG>(r.left, x);
          r.top = std::min<LONG>(r.top, y);
          r.right = std::max<LONG>(r.right, x);
          r.bottom = std::max<LONG>(r.bottom, y);
        }
    return r;
  }
  // The frame rectangle of a layout box of the vertical frame.
  RECT Turned(int x0, int y0, int x1, int y1) const {
    int top = 0, right = 0;
    FrameTurnOrigin(frame.get(), &top, &right);
    return RECT{top + right - y1, top - right + x0, top + right - y0, top - right + x1};
  }
};

TEST_F(VerticalInkFixture, FormulaInkStandsInTheTurnedLineAndBox) {
  const WinFontRECORD* sans = nullptr;
  for (const WinFontRECORD& r : TheFontTable().records)
    if (std::string(r.displayName) == "Liberation Sans") sans = &r;
  if (!sans) GTEST_SKIP() << "Liberation Sans is not installed";
  ParaBLOCK& format = g_pTextDefaults->m_ParaFormats.Find(0)->m_Block;
  format.WesternFontId = sans->fontId;
  format.BaseSize = 24;
  for (const bool block : {false, true}) {
    SCOPED_TRACE(block);
    MakeFrame(10, 20, 210, 320, {qztest::FormulaField(u"1+2", block ? 0x6000 : 32)});
    frame->Frame.FrameFlag |= FF_VERTICAL;
    Layout();
    const LayoutLINE* run = RunRecords(frame->TextInfo()->m_nLayout);
    ASSERT_NE(run, nullptr);
    const LayoutLINE* line = nullptr;
    for (const LayoutLINE* r = run; r < run + run->Slack; ++r)
      if (r->Kind() == (block ? LL_BOX : LL_TEXT)) line = r;
    ASSERT_NE(line, nullptr);
    GlyphDC dc(400, 400);
    dc.mappingActive = 1;
    context.Device = &dc;
    DrawFrameText(&context, frame.get());
    context.Device = nullptr;
    const RECT ink = Ink(dc);
    ASSERT_GE(ink.right, 0) << "something was drawn";
    // Where the line or box stands once turned: its span along the column,
    // its extent across it (a text line reaches from its top to its bottom).
    const RECT place = block ? Turned(line->Box[0], line->Box[1], line->Box[2], line->Box[3])
                             : Turned(line->StartX, line->Box[1], line->Box[0], line->Box[3]);
    EXPECT_GE(ink.left, place.left - 2);
    EXPECT_LE(ink.right, place.right + 2);
    EXPECT_GE(ink.top, place.top - 2);
    // Down the column a glyph may reach past its advance by part of the em.
    EXPECT_LE(ink.bottom, place.bottom + format.BaseSize / 2);
    // Inside the frame, at its right edge: the first column.
    EXPECT_GE(ink.left, 10);
    EXPECT_LE(ink.right, 210);
    EXPECT_GE(ink.top, 20);
    EXPECT_GT(ink.left, 210 - 60);
    // Three glyphs down the column: the ink runs along it.
    EXPECT_GT(ink.bottom - ink.top, ink.right - ink.left);
  }
}

}  // namespace vertical_test
