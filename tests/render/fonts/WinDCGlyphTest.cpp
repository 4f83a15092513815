// Characters drawn through a window device over a DIB: the character
// operation of every device reaches the glyph rasterizer, and the band lands
// on the surface pixel for pixel as on the glyph test device.
#include <gtest/gtest.h>

#include <vector>

#include "FontTestFolder.h"
#include "GlyphTestDevice.h"
#include "WestGlyphFixture.h"
#include "platform/gdi/Gdi.h"
#include "render/GlyphLookup.h"
#include "render/WinDC.h"
#include "render/WinDcTXT.h"

using namespace fontfix;

namespace {

constexpr std::uint32_t kInk = 0x1030C0;
// Equal to GlyphDC::kPaper, so pixels without ink match in the comparison.
constexpr std::uint32_t kPaper = 0xFFFFFF;

class WinDCGlyphTest : public WestGlyphTest {
 protected:
  // Runs from the base SetUp before the font loads, and again from its TearDown.
  void ResetMore() override { ResetWinDcTXT(); }
  void TearDown() override {
    WestGlyphTest::TearDown();
    ResetWinDCShared();
  }
};

TEST_F(WinDCGlyphTest, WindowDeviceDrawsTheRasterizersPixels) {
  // The last case starts above and to the left of the surface, so both devices must clip the glyph
  // alike.
  const struct {
    int size;
    std::uint32_t code;
    int x, y;
  } cases[] = {{64, 'A', 10, 10}, {40, 'O', 30, 20}, {13, 'A', 3, 70}, {64, 'O', -20, -10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    GdiSurface surface;
    surface.Resize(160, 100);
    std::fill(surface.pixels.begin(), surface.pixels.end(), kPaper);
    HDC hdc = GdiCreateSurfaceDC(&surface);
    {
      // The device lives in its own block so that it is gone before its DC is deleted.
      WinDC dc(hdc, 1);
      dc.width = surface.width;
      dc.height = surface.height;
      dc.SetClipRect(RECT{0, 0, surface.width - 1, surface.height - 1});
      ASSERT_EQ(dc.textHook, &dc.textHooker);
      dc.ResetTextState(c.size, c.size);
      dc.SetTextColors(kInk, kColourNone, kColourNone, kColourNone);
      dc.DrawChar(c.x, c.y, c.code);
      // Had the hook taken the character, an installed face would have been compared with the
      // rasterizer's glyph.
      EXPECT_EQ(dc.textHooker.currentFont, nullptr) << "no installed face: the hook declines";
    }
    GdiDeleteSurfaceDC(hdc);
    // Cleared between the two drawings so that the reference starts without glyph state left by
    // the window device.
    ResetGlyphRaster();

    GlyphDC reference(160, 100);
    reference.ResetTextState(c.size, c.size);
    reference.SetTextColors(kInk, kColourNone, kColourNone, kColourNone);
    reference.DrawChar(c.x, c.y, c.code);
    ResetGlyphRaster();

    int ink = 0;
    for (std::size_t i = 0; i < surface.pixels.size(); ++i) {
      // The reference holds plain 24-bit colours, so the surface's top byte is dropped.
      const std::uint32_t got = surface.pixels[i] & 0xFFFFFF;
      ink += got == kInk;
      ASSERT_EQ(got, reference.pixels[i]) << "pixel " << i % 160 << "," << i / 160;
    }
    // Keeps two empty pictures from passing as equal.
    EXPECT_GT(ink, 0);
  }
}

}  // namespace
