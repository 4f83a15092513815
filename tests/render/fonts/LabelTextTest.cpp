/*
 * Checks the drawing and measuring of labels against two references: the bitmap-text drawer for
 * the bitmap faces, and GDI's own text extent for the label font of selector 0. Each test draws
 * through a window device onto a small surface in memory, then reads the pixels back, either
 * comparing whole surfaces or only the bounds of the ink. Ink stays until the surface is filled
 * with paper again, so a test that draws twice must refill it in between. Tests that need the
 * label font skip themselves when GDI reports no width for it.
 */
#include "render/LabelText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "FontTestFolder.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/Surface.h"
#include "render/DisplaySetup.h"
#include "render/FontMBCS.h"
#include "render/WinDC.h"

namespace {

// Differs from the colours the tests look for (white, grey 0x808080 and 0xFFFF00), so any other
// value on the surface counts as ink.
constexpr std::uint32_t kLabelPaper = 0x203040;
constexpr DWORD kProp16 = 5;  // proportional face of height 16: 'A' 7, 'B' 6, '&' 5 wide

// The ink of a surface: bounds of the pixels that are not paper.
struct Ink {
  // The bounds start inverted, beyond the surface on the left and top and at -1 on the right and
  // bottom, so the first pixel sets all four through min and max. A right still at -1 means no
  // ink.
  int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
  bool Any() const { return right >= 0; }
};

class LabelTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetScratchArena();
    ResetLabelText();
    folder.Write("westfont.dot", fontfix::WestFontDot());
    folder.Write("westfont.vct", fontfix::WestFontVct());
    ASSERT_EQ(LoadSystemFonts(), 1);
    hdc = NewSurface(&surface);
    dc = std::make_unique<WinDC>(hdc, 1);
    dc->width = surface.width;
    dc->height = surface.height;
  }
  void TearDown() override {
    // The device goes first because it was made over hdc, which the next line deletes.
    dc.reset();
    GdiDeleteSurfaceDC(hdc);
    ResetWinDCShared();
    ResetLabelText();
  }
  // The caller keeps the surface alive while the returned DC is in use and deletes that DC itself.
  // The fixed size and paper let two surfaces be compared pixel by pixel.
  static HDC NewSurface(GdiSurface* s) {
    s->Resize(200, 80);
    std::fill(s->pixels.begin(), s->pixels.end(), kLabelPaper);
    return GdiCreateSurfaceDC(s);
  }
  // The default for only can never equal a pixel, since the top byte is masked off, so it stands
  // for ink of any colour.
  static Ink InkOf(const GdiSurface& s, std::uint32_t only = 0xFFFFFFFFu) {
    Ink ink;
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x) {
        std::uint32_t p = s.Row(y)[x] & 0xFFFFFF;
        if (p == kLabelPaper || (only != 0xFFFFFFFFu && p != only)) continue;
        ink.left = std::min(ink.left, x);
        ink.right = std::max(ink.right, x);
        ink.top = std::min(ink.top, y);
        ink.bottom = std::max(ink.bottom, y);
      }
    return ink;
  }
  // Gives 0 when the extent call leaves size untouched, which the tests take as no usable font.
  // The former font is selected back so that measuring does not alter the DC the device draws
  // with.
  int GdiWidth(const char* text) {
    HGDIOBJ old = SelectObject(hdc, GetStockObject(DEFAULT_GUI_FONT));
    SIZE size{0, 0};
    GetTextExtentPoint32A(hdc, text, static_cast<int>(std::string(text).size()), &size);
    SelectObject(hdc, old);
    return size.cx;
  }

  FontTestFolder folder;
  GdiSurface surface;
  HDC hdc = nullptr;
  std::unique_ptr<WinDC> dc;
};

// U+00E9 as a three-byte escape of the title encoding (233 = 1 * 222 + 11).
const char kEscape[] = "\x80\x22\x2C";

TEST_F(LabelTextTest, BitmapFacesDrawLikeTheBitmapTextDrawer) {
  // Another selector than the label font's goes to the bitmap fonts: the
  // result equals the bitmap-text drawer's with the converted text.
  std::string text = std::string("A&B\n") + kEscape + "A";
  std::string codes = "A&B\n";
  DWORD code = CharToFontCode(0xE9);
  // The code goes in high byte first, and leading zero bytes are left out because a zero would end
  // the C string early: 0x1234 adds 0x12 then 0x34, and 0x41 adds one byte.
  if (code >= 0x10000) codes.push_back(static_cast<char>(code >> 16));
  if (code >= 0x100) codes.push_back(static_cast<char>(code >> 8));
  codes.push_back(static_cast<char>(code));
  codes += "A";
  for (DWORD flags : {3u, 3u | kLabelHCentre | kLabelVMiddle, 3u | 0x20000u | 0x200000u}) {
    GdiSurface expected;
    HDC other = NewSurface(&expected);
    {
      // The inner block destroys ref before its DC is deleted.
      WinDC ref(other, 1);
      ref.width = expected.width;
      ref.height = expected.height;
      DrawBitmapText(&ref, 100, 40, reinterpret_cast<const BYTE*>(codes.c_str()), kProp16, flags, 0xFFFF00, nullptr);
    }
    GdiDeleteSurfaceDC(other);
    std::fill(surface.pixels.begin(), surface.pixels.end(), kLabelPaper);
    DrawLabelText(dc.get(), 100, 40, text.c_str(), kProp16, flags, 0xFFFF00, nullptr);
    // Two blank surfaces would also be equal, so ink is required first.
    EXPECT_TRUE(InkOf(surface).Any());
    EXPECT_EQ(surface.pixels, expected.pixels) << std::hex << flags;
  }
  // A single '&' marks the mnemonic and has no width, so 'A' and 'B' give 7 + 6 = 13; a doubled
  // one is a literal '&' and gives 7 + 5 + 6 = 18.
  EXPECT_EQ(MeasureLabelText(dc.get(), "A&B", kProp16, nullptr), 13);
  EXPECT_EQ(MeasureLabelText(dc.get(), "A&&B", kProp16, nullptr), 18);
  EXPECT_EQ(MeasureLabelText(dc.get(), "", kProp16, nullptr), 0);
}

TEST_F(LabelTextTest, BitmapFacesUnderlineTheMnemonicAndDrawTheDisabledLook) {
  DrawLabelText(dc.get(), 10, 10, "&AB", kProp16, 3, 0xFFFF00, nullptr);
  // The underline under 'A' at row 16 - 2 of the line, 7 pixels wide.
  const std::uint32_t* row = surface.Row(10 + 14);
  for (int x = 10; x < 17; ++x) EXPECT_EQ(row[x] & 0xFFFFFF, 0xFFFF00u) << x;
  std::fill(surface.pixels.begin(), surface.pixels.end(), kLabelPaper);
  DrawLabelText(dc.get(), 10, 10, "AB", kProp16, 3, kLabelDisabled, nullptr);
  Ink white = InkOf(surface, 0xFFFFFF), grey = InkOf(surface, 0x808080);
  ASSERT_TRUE(white.Any());
  ASSERT_TRUE(grey.Any());
  // The grey copy lies one pixel up and left of the white one. At x = 10 the 13 columns of white
  // end at 22, while grey, starting at 9, ends by 21.
  EXPECT_EQ(grey.left, 9);
  EXPECT_EQ(grey.top, 9);
  EXPECT_EQ(white.right, 10 + 13 - 1);
}

TEST_F(LabelTextTest, LabelFontMeasuresByTheInstalledFontAndAligns) {
  int ab = GdiWidth("AB");
  if (ab <= 0) GTEST_SKIP() << "no installed user-interface font";
  EXPECT_EQ(MeasureLabelText(dc.get(), "AB", 0, nullptr), ab);
  EXPECT_EQ(MeasureLabelText(dc.get(), "A\nB", 0, nullptr), ab);  // line feeds are skipped
  // A run of escapes is measured by the bitmap fonts of the selector.
  std::string mixed = std::string("A") + kEscape + "B";
  int escapeWidth = MeasureLabelText(dc.get(), kEscape, 5, nullptr);
  EXPECT_EQ(escapeWidth, 16);
  // The text is cut where the escapes begin and end, and each run is measured alone, so the
  // expected width is a sum of three parts and not one extent.
  EXPECT_EQ(MeasureLabelText(dc.get(), mixed.c_str(), 0, nullptr), GdiWidth("A") + MeasureLabelText(dc.get(), kEscape, 0, nullptr) + GdiWidth("B"));
  // Tabs go to the stops of the user-interface font height.
  const int tabs[] = {150, 0};
  EXPECT_EQ(MeasureLabelText(dc.get(), "A\t", 0, tabs), 150);

  // The bounds allow one pixel of slack around the text box. For ab = 17 the default gives 100 to
  // 118, right alignment 82 to 100, and centring 91 to 110, the odd pixel falling on the right
  // because ab / 2 is 8.
  struct Case {
    DWORD flags;
    int left, right;   // ink must lie within [left, right]
    bool above;        // ink above y = 40
  } cases[] = {
      {3, 100, 100 + ab + 1, false},
      {3 | 0x20000, 100 - ab - 1, 100, false},
      {3 | kLabelHCentre | 0x200000, 100 - ab / 2 - 1, 100 + ab - ab / 2 + 1, true},
  };
  for (const auto& c : cases) {
    std::fill(surface.pixels.begin(), surface.pixels.end(), kLabelPaper);
    DrawLabelText(dc.get(), 100, 40, "AB", 0, c.flags, 0xFFFFFF, nullptr);
    Ink ink = InkOf(surface);
    ASSERT_TRUE(ink.Any()) << std::hex << c.flags;
    EXPECT_GE(ink.left, c.left) << std::hex << c.flags;
    EXPECT_LE(ink.right, c.right) << std::hex << c.flags;
    if (c.above) {
      EXPECT_LT(ink.top, 40);
      EXPECT_LE(ink.bottom, 40);
    } else {
      EXPECT_GE(ink.top, 40);
    }
  }
}

TEST_F(LabelTextTest, LabelFontDisabledLookAndOtherOpsUseTheBitmapFonts) {
  if (GdiWidth("AB") <= 0) GTEST_SKIP() << "no installed user-interface font";
  DrawLabelText(dc.get(), 50, 40, "AB", 0, 3, kLabelDisabled, nullptr);
  Ink white = InkOf(surface, 0xFFFFFF), grey = InkOf(surface, 0x808080);
  ASSERT_TRUE(white.Any());
  ASSERT_TRUE(grey.Any());
  // Where the ink starts depends on the installed font, so only the offset between the two copies
  // is checked.
  EXPECT_EQ(grey.left, white.left - 1);
  EXPECT_EQ(grey.top, white.top - 1);
  // Another raster op draws through the bitmap fonts of face 0 (fixed, 13 high).
  std::fill(surface.pixels.begin(), surface.pixels.end(), kLabelPaper);
  DrawLabelText(dc.get(), 50, 40, "AB", 0, 2, 0xFFFFFF, nullptr);
  GdiSurface expected;
  HDC other = NewSurface(&expected);
  {
    WinDC ref(other, 1);
    ref.width = expected.width;
    ref.height = expected.height;
    DrawBitmapText(&ref, 50, 40, reinterpret_cast<const BYTE*>("AB"), 0, 2, 0xFFFFFF, nullptr);
  }
  GdiDeleteSurfaceDC(other);
  EXPECT_EQ(surface.pixels, expected.pixels);
}

TEST_F(LabelTextTest, BoundServicesCutAndDrawTheRuns) {
  // A lambda without captures can count only in a static, and a static keeps its value between
  // runs of the test, hence the reset below.
  static int draws = 0;
  draws = 0;
  LabelTextSERVICES s;
  // Ten per byte comes from no font, so a width of 40 for four letters shows that the bound
  // service answered.
  s.MultiByteStringWidth = [](const char* text, DWORD, const int*) { return 10 * static_cast<int>(std::string(text).size()); };
  s.DrawMultiByteString = [](DeviceCONTEXT*, int, int, const int*, DWORD, DWORD, DWORD, const char*) { ++draws; };
  SetLabelTextServices(&s);
  EXPECT_EQ(MeasureLabelText(dc.get(), "ABCD", 5, nullptr), 40);
  DrawLabelText(dc.get(), 0, 0, "AB", 5, 3, 0, nullptr);
  EXPECT_EQ(draws, 1);
  SetLabelTextServices(nullptr);
  // Back to the font's 7 + 6; the service bound above would have answered 30 for these three
  // bytes.
  EXPECT_EQ(MeasureLabelText(dc.get(), "A&B", kProp16, nullptr), 13);
}

}  // namespace
