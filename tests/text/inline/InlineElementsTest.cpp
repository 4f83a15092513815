#include <climits>
#include <cstring>

#include "shapes/OutlinePaint.h"
#include "tests/text/formula/FormulaFixture.h"
#include "tests/text/layout/TypesetFixture.h"
#include "text/formats/TextContainers.h"
#include "title/TitleArchive.h"

namespace {

using qztest::FormulaFixture;
using qztest::RecordingFormulaDEVICE;
using qztest::TypesetFixture;

using qztest::Packed;
using qztest::PictureField;
using qztest::TextField;

// {18, 6, kind, placement, ratio (2 units), handle (2 units), 6, 18}
std::u16string ObjectElement(WORD placement = 32, int ratio = 0) {
  return std::u16string{TE_OBJECT, 6, 0, placement, static_cast<char16_t>(ratio & 0xFFFF),
                        static_cast<char16_t>(ratio >> 16), 0, 0, 6, TE_OBJECT};
}

const WCHAR* W(const std::u16string& s) { return reinterpret_cast<const WCHAR*>(s.data()); }
WCHAR* W(std::u16string& s) { return reinterpret_cast<WCHAR*>(s.data()); }

TEST(PackedNumberTest, CodingAndRange) {
  WCHAR u[2];
  const int zero = 0;
  PackNumbers(u, &zero, 1);
  EXPECT_EQ(u[0], 0x7FE00000u % 65504 + 32);
  EXPECT_EQ(u[1], 0x7FE00000u / 65504 + 32);
  for (int v : {0, -1, 1, 2000000000, -2145386496, 2145387519, 65504, -65504}) {
    WCHAR p[2];
    PackNumbers(p, &v, 1);
    EXPECT_GE(p[0], 32);
    EXPECT_GE(p[1], 32);
    int back = 7;
    UnpackNumbers(&back, p, 1);
    EXPECT_EQ(back, v);
  }
}

TEST(BlockElementTest, PlacementWords) {
  struct CASE {
    std::u16string element;
    int block, floating, fraction;
  } cases[] = {
      {qztest::FormulaField(u"x", 32), 0, 0, 0},
      {qztest::FormulaField(u"x", 4095), 0, 0, 0},
      {qztest::FormulaField(u"x", 0x1000), 1, 1, 0},
      {qztest::FormulaField(u"x", 0x6000), 1, 0, 0},
      {qztest::FormulaField(u"x", 0x7000), 1, 0, 0x1000},
      {qztest::FormulaField(u"x", 0xA000), 1, 0, 0x4000},
      {PictureField(0, 0, 10, 10, 0, 0, 0, 0, u"a.bmp", 0x5000), 1, 1, 0x4000},
      {ObjectElement(0x1000), 1, 1, 0},
      {ObjectElement(32), 0, 0, 0},
  };
  TypesetSTATUS status;
  status.Para.BaseSize = 16;
  for (const CASE& c : cases) {
    std::u16string e = c.element;
    EXPECT_EQ(IsBlockElement(W(e), W(e) + e.size()), c.block);
    BlockMETRICS m;
    EXPECT_EQ(GetBlockMetrics(W(e), W(e) + e.size(), &m, status, 1), c.block);
    if (c.block) {
      EXPECT_EQ(m.Floating, c.floating);
      EXPECT_EQ(m.Fraction, c.fraction);
    }
  }
  // A field whose kind says it is never a block.
  std::u16string never = qztest::FormulaField(u"x", 0x6000);
  never[1] = 7200 | kFieldNeverBlock;
  EXPECT_EQ(IsBlockElement(W(never), W(never) + never.size()), 0);
}

TEST_F(FormulaFixture, InlineFieldMeasures) {
  status.Para.BaseSize = 256;
  InlineMEASURE m;
  // A picture of twice the base size aligned at its bottom reaches one base
  // size above the em box.
  std::u16string pic = PictureField(0, 0x4000, 100, 512, 5, 0, 7, 0, u"p.bmp");
  EXPECT_EQ(MeasureInlineElement(W(pic), W(pic) + pic.size(), status, 0, &m), static_cast<int>(pic.size()));
  EXPECT_EQ(m.Advance, 112);
  EXPECT_EQ(m.Above, 256);
  EXPECT_EQ(m.Below, 0);
  EXPECT_EQ(m.Class, CC_OBJECT);
  // Centred: the middles line up.
  pic = PictureField(0, 0x2000, 100, 512, 0, 0, 0, 0, u"p.bmp");
  MeasureInlineElement(W(pic), W(pic) + pic.size(), status, 0, &m);
  EXPECT_EQ(m.Above, 128);
  EXPECT_EQ(m.Below, 128);
  // A formula measured in a layout pass keeps its extents in its header and
  // reads them back outside one.
  std::u16string f = qztest::FormulaField(u"\\frac12");
  MeasureInlineElement(W(f), W(f) + f.size(), status, 1, &m);
  EXPECT_EQ(m.Advance, 261);
  EXPECT_EQ(m.Above, 140);
  EXPECT_EQ(m.Below, 140);
  EXPECT_EQ(m.Class, CC_SYMBOL);
  int n[3];
  UnpackNumbers(n, W(f) + 3, 3);
  EXPECT_EQ(n[0], 140);
  EXPECT_EQ(n[1], 261);
  EXPECT_EQ(n[2], 256 + 140);
  InlineMEASURE again;
  MeasureInlineElement(W(f), W(f) + f.size(), status, 0, &again);
  EXPECT_EQ(again.Advance, 261);
  EXPECT_EQ(again.Below, 140);
  // A number field takes no room.
  const std::u16string number{16, 5, 16};
  MeasureInlineElement(W(number), W(number) + 3, status, 1, &m);
  EXPECT_EQ(m.Advance, 0);
  EXPECT_EQ(m.Class, 0);
}

TEST_F(FormulaFixture, TextFieldAtItsOwnSize) {
  std::u16string f;
  f += static_cast<char16_t>(TE_FIELD);
  f += static_cast<char16_t>(kFieldText);
  f += Packed({0x2000, 0, 0});  // half size
  f += static_cast<char16_t>(TE_SEPARATOR);
  f += u"abc";
  f += static_cast<char16_t>(TE_CLOSE);
  InlineMEASURE m;
  MeasureInlineElement(W(f), W(f) + f.size(), status, 1, &m);
  EXPECT_EQ(m.Advance, 3 * 64);
  TypesetCONTEXT ctx;
  ctx.Device = &device;
  DrawField(&ctx, W(f), W(f) + f.size(), status, 100, 0, 256);
  ASSERT_EQ(device.chars.size(), 3u);
  EXPECT_EQ(device.chars[0].x, 100);
  EXPECT_EQ(device.chars[1].x, 164);
  // The half-size run stands on the em box's bottom.
  EXPECT_EQ(device.chars[0].y, 128);
}

TEST_F(FormulaFixture, CutFieldsMeasureAndDrawSafely) {
  // Every field kind cut short at every length: nothing is read beyond the
  // text, and whatever is there measures and draws without a crash.
  const std::u16string fields[] = {
      qztest::FormulaField(u"\\frac{a}{\\sqrt{b}}"),
      PictureField(0, 0x2000, 40, 30, 1, 2, 3, 4, u"p.bmp"),
      PictureField(50, 0x2000, 40, 30, 1, 2, 3, 4, u"p.wmf"),
      std::u16string{TE_FIELD, kFieldText} + Packed({0x2000, 0x3000, 100}) + u"\u0016abc\u0015",
      ObjectElement(),
  };
  TypesetCONTEXT ctx;
  ctx.Device = &device;
  for (const std::u16string& whole : fields) {
    for (std::size_t n = 1; n <= whole.size(); ++n) {
      std::vector<WCHAR> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
      const WCHAR* end = cut.data() + cut.size();
      InlineMEASURE m;
      const int length = MeasureInlineElement(cut.data(), end, status, 1, &m);
      EXPECT_LE(length, static_cast<int>(n));
      EXPECT_GE(m.Advance, 0);
      if (cut[0] == TE_FIELD) DrawField(&ctx, cut.data(), end, status, 0, 0, 300);
      else DrawInlineObject(&ctx, cut.data(), end, status, 0, 0, 300);
      BlockMETRICS box;
      GetBlockMetrics(cut.data(), end, &box, status, 1);
    }
  }
}

TEST(NumberTextTest, Styles) {
  struct CASE {
    int n, style;
    std::u16string text;
  } cases[] = {
      {7, 4, u"\u2166"},        {14, 4, u"XIV"},          {1994, 6, u"MCMXCIV"},  {4000, 6, u"4000"},
      {25, 2, u"\u4E8C\u4E94"}, {5, 10, u"\uEE05"},       {150, 10, u"150"},      {-3, 0, u"-3"},
      {12, 5, u"\u217B"},       {13, 5, u"xiii"},         {0, 6, u"0"},           {3999, 7, u"mmmcmxcix"},
      {10, 1, u"\uFF11\uFF10"}, {26, 9, u"\u8CB3\u9678"}, {26, 3, u"\u8D30\u9646"}, {120, 15, u"120."},
      {120, 16, u"120\u3001"},  {120, 17, u"\u4E00\u4E8C\u3007"}, {0, 21, u"\uF2D0"}, {7, 99, u"7"},
      {INT_MIN, 0, u"-2147483648"},
  };
  for (const CASE& c : cases) {
    WCHAR out[32];
    std::memset(out, 0xFF, sizeof out);
    const int n = NumberToText(out, c.n, c.style);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(out), n), c.text) << c.n << " " << c.style;
    EXPECT_EQ(out[n], 0);
  }
}

// ---- inline objects ------------------------------------------------------------

TEST(InlineObjectTest, HandlesNeverComeFromStoredUnits) {
  const int before = LiveInlineObjectCount();
  std::u16string e = ObjectElement();
  // A handle that nothing registered finds nothing.
  e[6] = 0x1234;
  e[7] = 0x5678;
  EXPECT_EQ(InlineObjectOf(W(e), W(e) + e.size()), nullptr);
  auto* gmf = new TxtInlineGMF;
  ASSERT_TRUE(AttachInlineObject(W(e), W(e) + e.size(), gmf));
  EXPECT_EQ(InlineObjectOf(W(e), W(e) + e.size()), gmf);
  EXPECT_EQ(LiveInlineObjectCount(), before + 1);
  // An element too short for a handle gets no object.
  std::u16string shortOne{TE_OBJECT, 2, 0, 32, 2, TE_OBJECT};
  EXPECT_FALSE(AttachInlineObject(W(shortOne), W(shortOne) + shortOne.size(), new TxtInlineGMF));
  EXPECT_EQ(InlineObjectOf(W(shortOne), W(shortOne) + shortOne.size()), nullptr);
  FreeInlineObjects(W(e), W(e) + e.size());
  EXPECT_EQ(LiveInlineObjectCount(), before);
  EXPECT_EQ(InlineObjectOf(W(e), W(e) + e.size()), nullptr);
}

TEST(InlineObjectTest, ParagraphsOwnTheirObjects) {
  const int before = LiveInlineObjectCount();
  std::u16string text = u"a" + ObjectElement() + u"b";
  {
    ParaGRAPH p;
    ASSERT_TRUE(p.SetContent(nullptr, 0, W(text), static_cast<int>(text.size())));
    auto* gmf = new TxtInlineGMF;
    gmf->Width = 77;
    ASSERT_TRUE(AttachInlineObject(p.m_pText + 1, p.TextEnd(), gmf));
    ParaGRAPH* copy = p.Duplicate();
    ASSERT_NE(copy, nullptr);
    auto* cloned = dynamic_cast<TxtInlineGMF*>(InlineObjectOf(copy->m_pText + 1, copy->TextEnd()));
    ASSERT_NE(cloned, nullptr);
    EXPECT_NE(cloned, gmf);
    EXPECT_EQ(cloned->Width, 77);
    EXPECT_EQ(LiveInlineObjectCount(), before + 2);
    delete copy;
    EXPECT_EQ(LiveInlineObjectCount(), before + 1);
    // Removing the element's units releases its object.
    ASSERT_EQ(p.ReplaceText(1, static_cast<int>(ObjectElement().size()), nullptr, 0), 1);
    EXPECT_EQ(LiveInlineObjectCount(), before);
    ASSERT_EQ(p.ReplaceText(1, 0, W(text) + 1, static_cast<int>(ObjectElement().size())), 1);
    ASSERT_TRUE(AttachInlineObject(p.m_pText + 1, p.TextEnd(), new TxtInlineGMF));
    EXPECT_EQ(LiveInlineObjectCount(), before + 1);
  }
  EXPECT_EQ(LiveInlineObjectCount(), before);
}

TEST(InlineObjectTest, GmfExtentsAndClone) {
  TxtInlineGMF g;
  g.Width = 30;
  g.Height = 20;
  g.GapLeft = 1;
  g.GapTop = 2;
  g.GapRight = 3;
  g.GapBottom = 4;
  InlineSIZE size, gaps;
  g.GetExtent(&size, &gaps, 0);
  EXPECT_EQ(size.cx, 34);
  EXPECT_EQ(size.cy, 20);
  EXPECT_EQ(gaps.cx, 2);
  EXPECT_EQ(gaps.cy, 4);
  g.GetExtent(&size, &gaps, 1);
  EXPECT_EQ(size.cx, 26);
  EXPECT_EQ(size.cy, 30);
  EXPECT_EQ(gaps.cx, 3);
  EXPECT_EQ(gaps.cy, 1);
}

// ---- pictures ----------------------------------------------------------------------

TEST(InlinePictureTest, PlaceholderAndMask) {
  RecordingFormulaDEVICE device;
  const std::u16string missing = u"no such picture.bmp";
  const RECT r{10, 20, 110, 70};
  EXPECT_EQ(DrawInlinePicture(&device, r, 2, 16384, W(missing), W(missing) + missing.size()), 0);
  ASSERT_EQ(device.rects.size(), 1u);
  EXPECT_EQ(device.rects[0].colour, 0xC0C0C0u);
  EXPECT_EQ(device.rects[0].points[0].x, 10);
  EXPECT_EQ(device.rects[0].points[1].y, 70);
  // The mask pass fills a raster picture's rectangle in colour 0.
  device.rects.clear();
  SetMaskPass(1);
  DrawInlinePicture(&device, r, 2, 16384, W(missing), W(missing) + missing.size());
  SetMaskPass(0);
  ASSERT_EQ(device.rects.size(), 1u);
  EXPECT_EQ(device.rects[0].colour, 0u);
  // A mask device shows no placeholder.
  device.rects.clear();
  device.flags |= kDevFlagMask;
  DrawInlinePicture(&device, r, 50, 16384, W(missing), W(missing) + missing.size());
  EXPECT_TRUE(device.rects.empty());
  device.flags &= ~kDevFlagMask;
  // A name longer than 300 bytes fails rather than open a cut one.
  const std::u16string longName(400, u'a');
  EXPECT_EQ(DrawInlinePicture(&device, r, 2, 16384, W(longName), W(longName) + longName.size()), 0);
  EXPECT_EQ(device.rects.size(), 1u);
}

// ---- in a text frame ---------------------------------------------------------------

struct ELEMENT {
  int x, advance;
  WCHAR element;
};
int Collect(const TypeOutCHAR& c, void* user) {
  static_cast<std::vector<ELEMENT>*>(user)->push_back({c.X, c.Advance, c.Unit});
  return 0;
}

TEST_F(TypesetFixture, FrameLaysOutFieldsAndObjectsWithTheirWidths) {
  // Base size 16: the formula \frac12 is 16 wide (sqrt(32 x 8)), 8 above and
  // 8 below the em box; the picture 2 + 40 + 3; the object 1 + 30 + 2.
  const std::u16string text = u"a" + qztest::FormulaField(u"\\frac12") + u"b" +
                              PictureField(0, 0, 40, 16, 2, 0, 3, 0, u"p.bmp") + ObjectElement() + u"c";
  MakeFrame(0, 0, 400, 300, {text});
  auto* paragraph = static_cast<ParaGRAPH*>(
      static_cast<ParaSECTION*>(frame->TextInfo()->m_pText->m_Sections.GetHead())->m_Paragraphs.GetHead());
  const int objectAt = static_cast<int>(text.size()) - 11;
  auto* gmf = new TxtInlineGMF;
  gmf->Width = 30;
  gmf->Height = 16;
  gmf->GapLeft = 1;
  gmf->GapRight = 2;
  ASSERT_TRUE(AttachInlineObject(paragraph->m_pText + objectAt, paragraph->TextEnd(), gmf));
  Layout();
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  // The formula's cached extents were written by the layout.
  int n[3];
  UnpackNumbers(n, paragraph->m_pText + 1 + 3, 3);
  EXPECT_EQ(n[0], 8);
  EXPECT_EQ(n[1], 16);
  EXPECT_EQ(n[2], 24);
  // The line grew by the formula's reach above and below.
  EXPECT_EQ(lines[0].Box[2] - lines[0].Box[1], 8);
  EXPECT_EQ(lines[0].Box[3] - lines[0].Box[2], 16 + 8);
  TypesetSTATUS status;
  status.SetParagraph(paragraph, &g_pTextDefaults->m_ParaFormats, &g_pTextDefaults->m_TextFormats, 0);
  std::vector<ELEMENT> walked;
  TypeOutLine(lines[0], status, paragraph, static_cast<int>(paragraph->m_nLength), Collect, &walked);
  ASSERT_EQ(walked.size(), 6u);
  EXPECT_EQ(walked[1].advance, 16);
  EXPECT_EQ(walked[3].advance, 45);
  EXPECT_EQ(walked[4].advance, 33);
  for (std::size_t i = 1; i < walked.size(); ++i)
    EXPECT_GE(walked[i].x, walked[i - 1].x + walked[i - 1].advance) << i;
  // The line's used width is the sum of the advances and the gaps.
  const int used = (lines[0].Box[0] - lines[0].StartX) - lines[0].Slack;
  EXPECT_EQ(used, walked.back().x + walked.back().advance - walked.front().x);
}

}  // namespace

namespace {

struct FrameDrawFixture : TypesetFixture {
  std::vector<RecordingFormulaDEVICE::CHAR> Draw() {
    RecordingFormulaDEVICE device;
    context.Device = &device;
    DrawFrameText(&context, frame.get());
    context.Device = nullptr;
    return device.chars;
  }
  std::vector<LayoutLINE> Records() const {
    std::vector<LayoutLINE> out;
    const LayoutLINE* run = RunRecords(frame->TextInfo()->m_nLayout);
    for (const LayoutLINE* r = run; r && r < run + run->Slack; ++r)
      if (r->Kind() == LL_TEXT || r->Kind() == LL_BOX) out.push_back(*r);
    return out;
  }
};

TEST_F(FrameDrawFixture, FormulaInALineIsDrawnWhereItWasMeasured) {
  MakeFrame(0, 0, 400, 300, {u"a" + qztest::FormulaField(u"\\frac12") + u"b"});
  Layout();
  const auto chars = Draw();
  // a, 1, the rule, 2, b
  ASSERT_EQ(chars.size(), 5u);
  EXPECT_EQ(chars[0].code, static_cast<DWORD>('a'));
  EXPECT_EQ(chars[1].code, static_cast<DWORD>('1'));
  EXPECT_EQ(chars[2].code, 0x23F1u);
  EXPECT_EQ(chars[3].code, static_cast<DWORD>('2'));
  EXPECT_EQ(chars[4].code, static_cast<DWORD>('b'));
  // The rule spans the formula's 16 units and b follows it.
  EXPECT_EQ(chars[2].w, 16);
  EXPECT_GE(chars[4].x, chars[2].x + 16);
  EXPECT_GE(chars[2].x, chars[0].x + 8);
  // The numerator stands above the line's em box, the denominator below.
  EXPECT_LT(chars[1].y, chars[0].y);
  EXPECT_GT(chars[3].y, chars[0].y);
}

TEST_F(FrameDrawFixture, BlockFormulaStandsOnALineOfItsOwn) {
  for (WORD placement : {WORD(0x6000), WORD(0xA000), WORD(0x1000)}) {
    MakeFrame(0, 0, 400, 300, {u"ab" + qztest::FormulaField(u"xxx", placement) + u"cd"});
    Layout();
    const auto records = Records();
    ASSERT_EQ(records.size(), 3u) << placement;
    EXPECT_EQ(records[0].Kind(), LL_TEXT);
    EXPECT_EQ(records[0].Flags & LL_END_MASK, LL_END_OBJECT);
    const LayoutLINE& box = records[1];
    ASSERT_EQ(box.Kind(), LL_BOX);
    EXPECT_EQ(box.StartX, 2);
    EXPECT_EQ(box.Box[2] - box.Box[0], 24);
    EXPECT_EQ(box.Box[3] - box.Box[1], 16);
    EXPECT_EQ(records[2].Kind(), LL_TEXT);
    if (placement == 0x6000) {
      EXPECT_EQ(box.Align, 1);
      EXPECT_EQ(box.Box[0], records[0].StartX);
      // The text goes on beside the block.
      EXPECT_LT(records[2].Box[1], box.Box[3]);
      EXPECT_GT(records[2].Box[3], box.Box[1]);
      EXPECT_GE(records[2].StartX, box.Box[2]);
    } else if (placement == 0xA000) {
      EXPECT_EQ(box.Align, 2);
      EXPECT_EQ(box.Box[2], records[0].Box[0]);
    } else {
      // A floating block takes the whole width: the text goes on below it.
      EXPECT_EQ(box.Align, 3);
      EXPECT_GE(records[2].Box[1], box.Box[3]);
    }
    const auto chars = Draw();
    ASSERT_EQ(chars.size(), 7u);
    EXPECT_EQ(chars[2].code, static_cast<DWORD>('x'));
    EXPECT_EQ(chars[2].x, box.Box[0]);
    EXPECT_EQ(chars[2].y, box.Box[1]);
  }
}

}  // namespace

namespace {

int KernAV(DWORD left, DWORD right, const GlyphSPEC* spec) {
  return (left == 'A' && right == 'V') || (left == 'V' && right == 'A') ? -spec->width / 16 : 0;
}

ParaGRAPH* ParagraphOf(ShapeTxtFRAME* frame, int index) {
  auto* section = static_cast<ParaSECTION*>(frame->TextInfo()->m_pText->m_Sections.GetHead());
  return static_cast<ParaGRAPH*>(section->m_Paragraphs.GetAt(index));
}

TEST_F(FrameDrawFixture, TextFieldIsSpacedLikeOrdinaryText) {
  // Letters an eighth of the size apart, and kerned pairs A V: the field
  // measures and draws its run as the line filler spaces ordinary text, with
  // its own tracking on every pair.
  SetGlyphMetrics(&qztest::FakeAdvance, &KernAV);
  ParaBLOCK& format = g_pTextDefaults->m_ParaFormats.Find(0)->m_Block;
  for (int k : {0, 1, 2, 4}) format.SpaceNominal[k] = 0x800;
  format.CharFlags |= 1;
  for (int tracking : {0, 0x1000, -0x800}) {
    SCOPED_TRACE(tracking);
    MakeFrame(0, 0, 400, 300, {u"x" + TextField(u"AVAVA", 0, 0, tracking) + u"x", u"AVAVA"});
    Layout();
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    std::vector<ELEMENT> field, plain;
    TypesetSTATUS status;
    status.SetParagraph(ParagraphOf(frame.get(), 0), &g_pTextDefaults->m_ParaFormats,
                        &g_pTextDefaults->m_TextFormats, 0);
    TypeOutLine(lines[0], status, ParagraphOf(frame.get(), 0), static_cast<int>(ParagraphOf(frame.get(), 0)->m_nLength),
                Collect, &field);
    status.SetParagraph(ParagraphOf(frame.get(), 1), &g_pTextDefaults->m_ParaFormats,
                        &g_pTextDefaults->m_TextFormats, 0);
    TypeOutLine(lines[1], status, ParagraphOf(frame.get(), 1), 5, Collect, &plain);
    ASSERT_EQ(field.size(), 3u);
    ASSERT_EQ(plain.size(), 5u);
    const int width = plain.back().x + plain.back().advance - plain.front().x;
    const int track = FixMul14(status.Width, tracking);
    // Four pairs: each with its gap, and the two kerned ones pulled in.
    EXPECT_EQ(width, 5 * (status.Width / 2) + 4 * FixMul14(status.Size, 0x800) - 4 * (status.Width / 16));
    EXPECT_EQ(field[1].advance, width + 4 * track);
    const auto chars = Draw();
    // x, A V A V A, x, then the ordinary A V A V A.
    ASSERT_EQ(chars.size(), 12u);
    for (int i = 1; i < 5; ++i) {
      EXPECT_EQ(chars[1 + i].x - chars[1].x, chars[7 + i].x - chars[7].x + i * track) << i;
      EXPECT_EQ(chars[1 + i].code, chars[7 + i].code);
    }
    EXPECT_EQ(chars[1].x, field[1].x);
  }
}

TEST_F(FrameDrawFixture, LinesHoldingLiveInlineObjectsAreNoted) {
  // An object in a line, an object standing as a block, and an element
  // whose object was never made (nothing stands behind it).
  MakeFrame(0, 0, 400, 300,
            {u"a" + ObjectElement() + u"b", u"c" + ObjectElement(0x6000) + u"d", u"e" + ObjectElement() + u"f"});
  for (int i : {0, 1}) {
    ParaGRAPH* p = ParagraphOf(frame.get(), i);
    auto* gmf = new TxtInlineGMF;
    gmf->Width = 20;
    gmf->Height = 10;
    ASSERT_TRUE(AttachInlineObject(p->m_pText + 1, p->TextEnd(), gmf));
  }
  Layout();
  auto records = Records();
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records[0].Kind(), LL_TEXT);
  EXPECT_TRUE(records[0].Flags & LL_NOTE);
  EXPECT_EQ(records[1].Kind(), LL_TEXT);
  EXPECT_FALSE(records[1].Flags & LL_NOTE) << "the text before the block";
  EXPECT_EQ(records[2].Kind(), LL_BOX);
  EXPECT_TRUE(records[2].Flags & LL_NOTE);
  EXPECT_FALSE(records[3].Flags & LL_NOTE) << "the text after the block";
  EXPECT_FALSE(records[4].Flags & LL_NOTE) << "no object behind the element";
  EXPECT_TRUE(RunRecords(frame->TextInfo()->m_nLayout)[0].Flags & LL_NOTE);
  // Without their objects nothing is noted, in the lines or the run header.
  for (int i : {0, 1}) {
    ParaGRAPH* p = ParagraphOf(frame.get(), i);
    FreeInlineObjects(p->m_pText, p->TextEnd());
  }
  Layout();
  for (const LayoutLINE& r : Records()) EXPECT_FALSE(r.Flags & LL_NOTE);
  EXPECT_FALSE(RunRecords(frame->TextInfo()->m_nLayout)[0].Flags & LL_NOTE);
}

}  // namespace

namespace {

TEST_F(FrameDrawFixture, TextFlowsOnBothSidesOfAMiddleBlockInReadingOrder) {
  // A picture 80 wide and 60 high standing as a block in the middle of the
  // span (placement 0x8000: half-way), in the middle of a paragraph: the
  // lines beside it read across the row, left piece then right piece, and
  // no line rises above the one before it or touches the box.
  std::u16string words;
  for (int i = 0; i < 60; ++i) words += u"ab ";
  const std::u16string text = words + PictureField(2, 0, 80, 60, 0, 0, 0, 0, u"p.bmp", 0x8000) + words;
  MakeFrame(0, 0, 300, 600, {text});
  Layout();
  const auto records = Records();
  const LayoutLINE* box = nullptr;
  for (const LayoutLINE& r : records)
    if (r.Kind() == LL_BOX) box = &r;
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->Align, 0);
  EXPECT_EQ(box->Box[2] - box->Box[0], 80);
  EXPECT_EQ(box->Box[3] - box->Box[1], 60);
  int left = 0, right = 0, below = 0;
  const LayoutLINE* previous = nullptr;
  for (const LayoutLINE& r : records) {
    if (r.Kind() != LL_TEXT) continue;
    if (previous) {
      EXPECT_GE(r.Box[1], previous->Box[1]) << "line at unit " << r.StartUnit;
    }
    previous = &r;
    const bool besideBox = r.Box[3] > box->Box[1] && r.Box[1] < box->Box[3];
    if (besideBox) {
      // The line's span stays clear of the box.
      EXPECT_TRUE(r.Box[0] <= box->Box[0] || r.StartX >= box->Box[2]) << r.StartX << " " << r.Box[0];
      if (r.Box[0] <= box->Box[0]) ++left;
      else ++right;
    } else if (r.Box[1] >= box->Box[3]) {
      ++below;
    }
  }
  EXPECT_GE(left, 2);
  EXPECT_EQ(right, left);
  EXPECT_GT(below, 0);
  // Beside the box the right piece of a row shares its left piece's top.
  for (std::size_t i = 0; i + 1 < records.size(); ++i) {
    const LayoutLINE& a = records[i];
    const LayoutLINE& b = records[i + 1];
    if (a.Kind() == LL_TEXT && b.Kind() == LL_TEXT && a.Box[0] <= box->Box[0] && b.StartX >= box->Box[2] &&
        a.Box[3] > box->Box[1] && a.Box[1] < box->Box[3]) {
      EXPECT_EQ(a.Box[1], b.Box[1]);
    }
  }
  // Below the box the lines take the whole width again.
  for (const LayoutLINE& r : records)
    if (r.Kind() == LL_TEXT && r.Box[1] >= box->Box[3] + 40) {
      EXPECT_LT(r.StartX, box->Box[0]);
      EXPECT_GT(r.Box[0], box->Box[2]);
    }
}

}  // namespace
