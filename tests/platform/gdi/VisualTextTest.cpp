// The order and forms right-to-left text is shown in: each shown character
// with the code units (and so the advances) it stands for.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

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

}  // namespace
