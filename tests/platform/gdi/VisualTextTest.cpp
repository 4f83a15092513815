// The order and forms right-to-left text is shown in: each shown character
// with the code units (and so the advances) it stands for.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/TextOut.h"
#include "platform/gdi/VisualText.h"

namespace {

using SHOWN = std::vector<std::tuple<char32_t, int, int>>;  // character, first unit, units

SHOWN Shown(const std::u16string& text, UINT options, bool* reordered) {
  const std::vector<GdiTextChar> logical =
      GdiDecodeWideText(reinterpret_cast<LPCWSTR>(text.data()), static_cast<UINT>(text.size()));
  std::vector<GdiTextChar> visual;
  *reordered = GdiVisualText(logical, options, &visual);
  SHOWN out;
  for (const GdiTextChar& c : *reordered ? visual : logical) out.emplace_back(c.ch, c.start, c.length);
  return out;
}

TEST(VisualText, RightToLeftRunsShowInReadingOrderWithTheirOwnUnits) {
  struct CASE {
    const char* name;
    std::u16string text;
    UINT options;
    bool reordered;
    SHOWN shown;
  };
  const std::vector<CASE> cases = {
      {"hebrew", u"\u05D0\u05D1\u05D2", 0, true, {{0x5D2, 2, 1}, {0x5D1, 1, 1}, {0x5D0, 0, 1}}},
      // Seen initial, lam-alef final (both letters' units), meem isolated.
      {"arabic joined", u"\u0633\u0644\u0627\u0645", 0, true, {{0xFEE1, 3, 1}, {0xFEFC, 1, 2}, {0xFEB3, 0, 1}}},
      {"brackets mirrored", u"\u05D0(\u05D1)", 0, true, {{'(', 3, 1}, {0x5D1, 2, 1}, {')', 1, 1}, {0x5D0, 0, 1}}},
      {"surrogate pair", u"\u05D0\U0001F600\u05D1", 0, true, {{0x5D1, 3, 1}, {0x1F600, 1, 2}, {0x5D0, 0, 1}}},
      {"point after its letter", u"\u05D1\u05BC\u05D0", 0, true, {{0x5D0, 2, 1}, {0x5D1, 0, 1}, {0x5BC, 1, 1}}},
      {"digits left to right", u"\u05D0 12", 0, true, {{'1', 2, 1}, {'2', 3, 1}, {' ', 1, 1}, {0x5D0, 0, 1}}},
      {"latin first", u"ab \u05D0\u05D1", 0, true,
       {{'a', 0, 1}, {'b', 1, 1}, {' ', 2, 1}, {0x5D1, 4, 1}, {0x5D0, 3, 1}}},
      {"latin first, right-to-left reading", u"ab \u05D0\u05D1", ETO_RTLREADING, true,
       {{0x5D1, 4, 1}, {0x5D0, 3, 1}, {' ', 2, 1}, {'a', 0, 1}, {'b', 1, 1}}},
      {"glyph indices", u"\u05D0\u05D1", ETO_GLYPH_INDEX, false, {{0x5D0, 0, 1}, {0x5D1, 1, 1}}},
      {"latin", u"a (b) 12", ETO_RTLREADING, false,
       {{'a', 0, 1}, {' ', 1, 1}, {'(', 2, 1}, {'b', 3, 1}, {')', 4, 1}, {' ', 5, 1}, {'1', 6, 1}, {'2', 7, 1}}},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    bool reordered = false;
    const SHOWN shown = Shown(c.text, c.options, &reordered);
    EXPECT_EQ(reordered, c.reordered);
    EXPECT_EQ(shown, c.shown);
  }
}

// Joined letters are measured as they are drawn: an Arabic word is as long
// as its joined forms, in visual order or not, and no longer as long as its
// letters standing alone.
TEST(VisualText, JoinedLettersAreMeasuredAsDrawn) {
  GdiSurface surface;
  surface.Resize(8, 8);
  HDC dc = GdiCreateSurfaceDC(&surface);
  HFONT font = CreateFontA(-40, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "DejaVu Sans");
  HGDIOBJ old = SelectObject(dc, font);
  const auto extent = [&](const std::u16string& text) {
    SIZE size{};
    EXPECT_TRUE(GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(text.data()), static_cast<int>(text.size()), &size));
    return size.cx;
  };
  const LONG word = extent(u"\u0633\u0644\u0627\u0645");
  EXPECT_EQ(word, extent(u"\uFEE1\uFEFC\uFEB3"));
  EXPECT_NE(word, extent(u"\uFEB1") + extent(u"\uFEDD") + extent(u"\uFE8D") + extent(u"\uFEE1"));
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteDC(dc);
  GdiResetForTests();
}

}  // namespace
