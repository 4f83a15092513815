#include "tests/text/layout/TypesetFixture.h"

#include "platform/kernel/Module.h"
#include "platform/lexica/Resources.h"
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

TEST_F(TypesetFixture, DrawnMaskedTheDeviceKeepsItsColours) {
  ShapeTxtFRAME* f = MakeFrame(10, 10, 150, 100, {u"abc \u4E00"});
  ShapeSurfaceDC s(200, 120);
  s.dc->detailLevel = 3;
  s.dc->SetTextColors(0x111111, 0x222222, 0x333333, 0x444444);
  SetTextColor(s.hdc, RGB(9, 8, 7));
  SetBkColor(s.hdc, RGB(1, 2, 3));
  f->DrawMasked(s.dc.get(), 1);
  const std::uint32_t kept[4] = {0x111111, 0x222222, 0x333333, 0x444444};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(s.dc->colourSlots[i], kept[i]) << i;
  EXPECT_EQ(GetTextColor(s.hdc), RGB(9, 8, 7));
  EXPECT_EQ(GetBkColor(s.hdc), RGB(1, 2, 3));
  // The text was drawn all the same (as grey bars at this detail).
  int grey = 0;
  for (int y = 12; y < 60; ++y)
    for (int x = 12; x < 148; ++x) grey += s.Px(x, y) == 0xC0C0C0 ? 1 : 0;
  EXPECT_GT(grey, 0);
}

TEST_F(TypesetFixture, EditedFrameIsMarkedByAnInvertedHatchedBorder) {
  ShapeTxtFRAME* f = MakeFrame(40, 40, 160, 120, {u"abc"});
  // A hatch of one colour: inverting white with it gives its complement.
  HBITMAP cell = CreateBitmap(8, 8, 1, 32, nullptr);
  HDC memory = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(memory, cell);
  HBRUSH solid = CreateSolidBrush(RGB(0x0F, 0x0F, 0x0F));
  const RECT all{0, 0, 8, 8};
  FillRect(memory, &all, solid);
  DeleteObject(solid);
  SelectObject(memory, old);
  DeleteDC(memory);
  HBRUSH hatch = CreatePatternBrush(cell);
  DeleteObject(cell);
  SetTextFramePictures(nullptr, nullptr, hatch);
  ShapeSurfaceDC s(200, 160);
  f->DrawHandles(s.dc.get(), 0, 0);
  // The border runs from 6 pixels outside the box to 1 outside it, on all
  // four sides; probes stand between the handles.
  const POINT inBorder[] = {{70, 34}, {70, 38}, {34, 60}, {38, 60}, {165, 60}, {161, 60}, {70, 125}, {70, 121}};
  const POINT outside[] = {{70, 33}, {70, 41}, {33, 60}, {41, 60}, {166, 60}, {158, 60}, {70, 126}, {70, 118}};
  for (const POINT& p : inBorder) EXPECT_EQ(s.Px(p.x, p.y), 0xF0F0F0u) << p.x << "," << p.y;
  for (const POINT& p : outside) EXPECT_EQ(s.Px(p.x, p.y), 0xFFFFFFu) << p.x << "," << p.y;
  // Drawn again, the inversion takes itself back.
  f->DrawHandles(s.dc.get(), 0, 0);
  for (const POINT& p : inBorder) EXPECT_EQ(s.Px(p.x, p.y), 0xFFFFFFu) << p.x << "," << p.y;
  SetTextFramePictures(nullptr, nullptr, nullptr);
  DeleteObject(hatch);
}

TEST_F(TypesetFixture, AtLowDetailRubiesAreGreyBarsToo) {
  g_pTextDefaults->m_ParaFormats.Find(0)->m_Block.CharBytes[1] = 2;  // centred rubies
  const WCHAR units[] = {15, 256, 'r', 's', 21, 4, 0x4E00, 0x4E01, 5};
  ShapeTxtFRAME* f = MakeFrame(10, 10, 150, 100, {std::u16string(reinterpret_cast<const char16_t*>(units), 9)});
  f->PenColor = 0xFFFFFF;
  ShapeSurfaceDC s(200, 120);
  s.dc->detailLevel = 3;
  f->Draw(s.dc.get(), 0, 1);
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  // The ruby stands above the base's cell, which starts at the baseline.
  int grey = 0;
  for (int y = lines[0].Box[1]; y < lines[0].Box[2]; ++y)
    for (int x = 12; x < 148; ++x) grey += s.Px(x, y) == 0xC0C0C0 ? 1 : 0;
  EXPECT_GT(grey, 0);
}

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

namespace {

// The scroll bar drawn from its pictures: a strip whose ten cells are each
// one flat colour, and a ground whose pattern marks its own corner, show
// which cell lands where and how the ground is aligned.
class ScrollBarFixture : public TypesetFixture {
 protected:
  static constexpr std::uint32_t kGroundMark = 0x123456, kGround = 0xABCDEF;
  static std::uint32_t CellColour(int column, int row) {
    return 0x200000u * static_cast<std::uint32_t>(column + 1) + 0x40u * static_cast<std::uint32_t>(row + 1);
  }
  void SetUp() override {
    TypesetFixture::SetUp();
    HDC memory = CreateCompatibleDC(nullptr);
    cells = CreateBitmap(90, 36, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(memory, cells);
    for (int row = 0; row < 2; ++row)
      for (int column = 0; column < 5; ++column) {
        const std::uint32_t c = CellColour(column, row);
        HBRUSH b = CreateSolidBrush(RGB(c >> 16, (c >> 8) & 0xFF, c & 0xFF));
        const RECT r{column * 18, row * 18, column * 18 + 18, row * 18 + 18};
        FillRect(memory, &r, b);
        DeleteObject(b);
      }
    HBITMAP pattern = CreateBitmap(8, 8, 1, 32, nullptr);
    SelectObject(memory, pattern);
    HBRUSH plain = CreateSolidBrush(RGB(0xAB, 0xCD, 0xEF));
    const RECT all{0, 0, 8, 8};
    FillRect(memory, &all, plain);
    DeleteObject(plain);
    SetPixel(memory, 0, 0, RGB(0x12, 0x34, 0x56));
    SelectObject(memory, old);
    DeleteDC(memory);
    ground = CreatePatternBrush(pattern);
    DeleteObject(pattern);
    SetTextFramePictures(cells, ground, nullptr);
  }
  void TearDown() override {
    SetTextFramePictures(nullptr, nullptr, nullptr);
    DeleteObject(cells);
    DeleteObject(ground);
    TypesetFixture::TearDown();
  }
  // A frame without text at (20, 10)-(220, 170) whose bar shows 20 lines.
  ShapeTxtFRAME* BarFrame(bool vertical, int attr, int startLine) {
    frame = std::make_unique<ShapeTxtFRAME>();
    frame->_Left = 20 * 8;
    frame->_Top = 10 * 8;
    frame->_Right = 220 * 8;
    frame->_Bottom = 170 * 8;
    frame->ScrollBar = 1;
    frame->TotalLines = 20;
    frame->StartLine = startLine;
    frame->Attr = attr;
    if (vertical) frame->Frame.FrameFlag |= FF_VERTICAL;
    return frame.get();
  }
  HBITMAP cells = nullptr;
  HBRUSH ground = nullptr;
};

TEST_F(ScrollBarFixture, BarIsDrawnFromItsCellsInEveryState) {
  struct Case {
    bool vertical;
    int attr, startLine;
    int thumb;  // centre of the thumb along the track
  };
  // Horizontal text: the bar spans x 203..220, arrows at y 10..27 and
  // 152..169, the track from 37 to 143. Vertical text: the bar spans y
  // 152..169, the first arrow at the right end (x 202..219), the second at
  // the left (20..37), the track from 193 down to 47.
  const Case cases[] = {
      {false, 0, 0, 37},  {false, 2, 10, 92}, {false, 4, 19, 143}, {false, 6, 10, 92},
      {true, 0, 0, 193},  {true, 2, 19, 47},  {true, 4, 10, 117},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.vertical << " " << c.attr << " " << c.startLine);
    ShapeTxtFRAME* f = BarFrame(c.vertical, c.attr, c.startLine);
    ShapeSurfaceDC s(240, 190);
    f->Draw(s.dc.get(), 0, 1);
    const int arrows = c.vertical ? 2 : 0;
    const int firstRow = (c.attr & 2) ? 1 : 0, secondRow = (c.attr & 4) ? 1 : 0;
    if (!c.vertical) {
      EXPECT_EQ(s.Px(212, 19), CellColour(arrows, firstRow));
      EXPECT_EQ(s.Px(212, 161), CellColour(arrows + 1, secondRow));
      EXPECT_EQ(s.Px(212, c.thumb), CellColour(4, 0));
      EXPECT_EQ(s.Px(203, c.thumb - 9), CellColour(4, 0));
      EXPECT_EQ(s.Px(220, c.thumb + 8), CellColour(4, 0));
      // The thumb's 18 rows and no more.
      EXPECT_NE(s.Px(212, c.thumb - 10), CellColour(4, 0));
      EXPECT_NE(s.Px(212, c.thumb + 9), CellColour(4, 0));
      // The ground's pattern starts at the bar's corner (203, 10).
      const int y = c.thumb < 90 ? 130 : 50;
      EXPECT_EQ(s.Px(211, y), kGroundMark);
      EXPECT_EQ(s.Px(212, y), kGround);
      EXPECT_EQ(s.Px(211, y + 1), kGround);
    } else {
      EXPECT_EQ(s.Px(211, 161), CellColour(arrows, firstRow));
      EXPECT_EQ(s.Px(29, 161), CellColour(arrows + 1, secondRow));
      EXPECT_EQ(s.Px(c.thumb, 161), CellColour(4, 0));
      EXPECT_EQ(s.Px(c.thumb - 9, 152), CellColour(4, 0));
      EXPECT_EQ(s.Px(c.thumb + 8, 169), CellColour(4, 0));
      // The ground's pattern starts at the bar's corner (20, 152).
      const int x = c.thumb > 120 ? 100 : 140;
      EXPECT_EQ(s.Px(x, 152), kGroundMark);
      EXPECT_EQ(s.Px(x + 1, 152), kGround);
      EXPECT_EQ(s.Px(x, 153), kGround);
    }
  }
}

TEST_F(ScrollBarFixture, NoBarWithoutLinesAndABlackBarInTheMaskPass) {
  ShapeTxtFRAME* f = BarFrame(false, 0, 0);
  f->TotalLines = 0;
  {
    ShapeSurfaceDC s(240, 190);
    f->Draw(s.dc.get(), 0, 1);
    EXPECT_NE(s.Px(212, 19), CellColour(0, 0));
    EXPECT_NE(s.Px(212, 100), kGround);
    EXPECT_NE(s.Px(211, 106), kGroundMark);
  }
  f->TotalLines = 20;
  ShapeSurfaceDC s(240, 190);
  f->Draw(s.dc.get(), 1, 1);
  for (int y : {19, 100, 161}) EXPECT_EQ(s.Px(212, y), 0u) << y;
}

TEST_F(ScrollBarFixture, ResourceLibraryHoldsTheScrollBarPictures) {
  qz::SetProgramPathOverride(std::string(QZ_BINARY_DIR) + "/bin/qzplayer");
  HMODULE library = LoadLibraryA("lexica_en.dll");
  ASSERT_NE(library, nullptr);
  HBITMAP strip = LoadBitmapA(library, MAKEINTRESOURCEA(12));
  HBITMAP tile = LoadBitmapA(library, MAKEINTRESOURCEA(13));
  ASSERT_NE(strip, nullptr);
  ASSERT_NE(tile, nullptr);
  BITMAP info{};
  GetObjectA(strip, sizeof info, &info);
  EXPECT_EQ(info.bmWidth, 90);
  EXPECT_EQ(info.bmHeight, 36);
  GetObjectA(tile, sizeof info, &info);
  EXPECT_EQ(info.bmWidth, 8);
  EXPECT_EQ(info.bmHeight, 8);
  HBRUSH brush = CreatePatternBrush(tile);
  SetTextFramePictures(strip, brush, nullptr);
  struct Case {
    int attr;
    std::uint32_t corner;  // the up arrow's top-left pixel
    POINT tip;             // the arrow's tip, one pixel lower and right when pressed
  };
  for (const Case& c : {Case{0, 0xFFFFFF, {211, 16}}, Case{2, 0x808080, {212, 17}}}) {
    ShapeTxtFRAME* f = BarFrame(false, c.attr, 0);
    f->TotalLines = 5;
    ShapeSurfaceDC s(240, 190);
    f->Draw(s.dc.get(), 0, 1);
    EXPECT_EQ(s.Px(203, 10), c.corner) << c.attr;
    EXPECT_EQ(s.Px(c.tip.x, c.tip.y), 0u) << c.attr;
    EXPECT_EQ(s.Px(c.tip.x - 1, c.tip.y), 0xC0C0C0u) << c.attr;
    // The down arrow points the other way: its widest row is at the top.
    EXPECT_EQ(s.Px(208, 159), 0u);
    EXPECT_EQ(s.Px(208, 162), 0xC0C0C0u);
    // The ground between the thumb and the down arrow is the checker.
    EXPECT_EQ(s.Px(211, 100) ^ s.Px(212, 100), 0xFFFFFFu ^ 0xC0C0C0u);
  }
  SetTextFramePictures(nullptr, nullptr, nullptr);
  DeleteObject(brush);
  DeleteObject(tile);
  DeleteObject(strip);
  FreeLibrary(library);
  qz::SetProgramPathOverride("");
}

}  // namespace
