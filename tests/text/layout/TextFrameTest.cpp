#include "tests/text/layout/TypesetFixture.h"

#include "tests/shapes/ShapeTestDevices.h"
#include "text/layout/TypeOut.h"
#include "text/layout/Phonetics.h"
#include "title/PathRoutines.h"
#include "title/TitleArchive.h"

namespace {

using qztest::TypesetFixture;

TEST_F(TypesetFixture, FrameArchiveRoundTrip) {
  ShapeTxtFRAME* f = MakeFrame(10, 20, 210, 220, {u"hello", u"\u4E2D\u6587"});
  f->ScrollBar = 1;
  f->Frame.MarginLeft = 4;
  auto* hot = new HotTXT;
  hot->ID = 5;
  f->HotTxtArray->Add(hot);
  auto* stale = new HotTXT;
  stale->ID = 6;
  f->HotTxtArray->Add(stale);
  // Only id 5 has a mark in the text: id 6 is dropped when stored.
  const WCHAR mark[] = {8, kHotTextMarkKind, 5, 0, 8, 'x'};
  static_cast<ParaSECTION*>(f->TextInfo()->m_pText->m_Sections.GetHead())
      ->m_Paragraphs.GetHeadNode()
      ->ReplaceText(0, 0, mark, 6);
  Layout();
  MemoryTitleSTREAM out;
  TitleARCHIVE store(&out, 1, kTitleVersion);
  f->Serialize(store);
  EXPECT_EQ(f->HotTxtArray->GetSize(), 1);

  MemoryTitleSTREAM in(out.Data());
  TitleARCHIVE load(&in, 0, kTitleVersion);
  ShapeTxtFRAME g;
  g.Serialize(load);
  EXPECT_EQ(in.GetPosition(), out.Data().size());
  EXPECT_EQ(g.ScrollBar, 1);
  EXPECT_EQ(g.Frame.MarginLeft, 4);
  EXPECT_EQ(g.Attr & 1, 0);
  ASSERT_NE(g.TextInfo(), nullptr);
  EXPECT_EQ(g.TextInfo()->m_nLayout, 0);
  ASSERT_NE(g.TextInfo()->m_pText, nullptr);
  EXPECT_EQ(g.TextInfo()->m_pText->m_pOwner, &g);
  EXPECT_EQ(g.TextInfo()->m_pText->m_Sections.GetHeadNode()->m_Paragraphs.GetCount(), 2);
  ASSERT_EQ(g.HotTxtArray->GetSize(), 1);
  EXPECT_EQ(static_cast<HotTXT*>(g.HotTxtArray->GetObjectAt(0))->ID, 5);
  EXPECT_EQ(FrameHasHotText(&g), 1);
  // A copy has its own text and lays out again.
  ShapeTxtFRAME h;
  h.Assign(&g);
  ASSERT_NE(h.TextInfo(), nullptr);
  EXPECT_NE(h.TextInfo()->m_pText, g.TextInfo()->m_pText);
  EXPECT_EQ(h.TextInfo()->m_pText->m_pOwner, &h);
}

TEST_F(TypesetFixture, DropLayoutFreesTheRun) {
  ShapeTxtFRAME* f = MakeFrame(0, 0, 200, 200, {u"abc"});
  EXPECT_EQ(f->DropLayout(), 0);
  EXPECT_EQ(f->Attr & 1, 1);
  Layout();
  const int handle = f->TextInfo()->m_nLayout;
  ASSERT_NE(handle, 0);
  f->UpdateLayout();
  EXPECT_EQ(f->TextInfo()->m_nLayout, 0);
  EXPECT_EQ(RunRecords(handle), nullptr);
  EXPECT_EQ(f->GetHandlePoint(0).x, -100);
  EXPECT_EQ(f->GetHandlePoint(9).y, -100);
  EXPECT_EQ(f->GetHandlePoint(6).x, 200 * 8);
}

TEST_F(TypesetFixture, FrameDrawsGreyBarsIntoASurface) {
  ShapeTxtFRAME* f = MakeFrame(10, 10, 150, 100, {u"\u4E00\u4E00\u4E00 abc"});
  ShapeSurfaceDC s(200, 120);
  s.dc->detailLevel = 3;
  f->Draw(s.dc.get(), 0, 1);
  int grey = 0, other = 0;
  for (int y = 12; y < 60; ++y)
    for (int x = 12; x < 148; ++x) {
      const std::uint32_t p = s.Px(x, y);
      if (p == 0xC0C0C0) ++grey;
      else if (p != 0xFFFFFF) ++other;
    }
  EXPECT_GT(grey, 100);
  // Outside the frame nothing is drawn.
  EXPECT_EQ(s.Px(170, 110), 0xFFFFFFu);
}

}  // namespace

namespace {

TEST_F(TypesetFixture, UnderlineStyleZeroLiesBelowTheCharacters) {
  std::u16string text;
  const WCHAR on[] = {6, 133, 6}, off[] = {6, 134, 6};
  text.append(reinterpret_cast<const char16_t*>(on), 3);
  text += u"    ";
  text.append(reinterpret_cast<const char16_t*>(off), 3);
  ShapeTxtFRAME* f = MakeFrame(10, 10, 150, 100, {text});
  f->PenColor = 0xFFFFFF;  // no outline to confuse the probe
  ShapeSurfaceDC s(200, 120);
  f->Draw(s.dc.get(), 0, 1);
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  const int y = lines[0].Box[2] + 16 * (50 + 64) / 128;
  EXPECT_EQ(s.Px(lines[0].StartX + 4, y), 0x000000u);
  EXPECT_EQ(s.Px(lines[0].StartX + 4, y - 3), 0xFFFFFFu);
  EXPECT_EQ(s.Px(lines[0].StartX + 40, y), 0xFFFFFFu);  // the run ends with the fourth space
}

TEST_F(TypesetFixture, EnglishModuleHyphenatesALongWord) {
#if QZ_HAVE_HYPHEN
  SetProgramFolder(QZ_BINARY_DIR "/bin/");
  ResetHyphenator();
  // Language 1 (English) for the paragraph; 11 letters of 8 in a span of 56.
  MakeFrame(0, 0, 60, 300, {u"hyphenation"}, u"\u0406\u0001");
  Layout();
  const auto lines = Lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0].Flags & LL_END_MASK, LL_END_HYPHEN);
  EXPECT_GT(lines[1].StartUnit, 1);
  EXPECT_LT(lines[1].StartUnit, 7);  // the prefix and its hyphen fit in 56
  ResetHyphenator();
  SetProgramFolder("");
#endif
}

}  // namespace
