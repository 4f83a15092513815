#include "platform/gdi/VisualText.h"

#include <fribidi.h>

#include <algorithm>
#include <cstddef>

#include "platform/gdi/TextOut.h"

namespace {

// Hebrew, Arabic and the other right-to-left scripts, and the explicit
// right-to-left embeddings, overrides and isolates.
bool StartsRightToLeft(FriBidiCharType type) {
  return type == FRIBIDI_TYPE_RTL || type == FRIBIDI_TYPE_AL || type == FRIBIDI_TYPE_RLE ||
         type == FRIBIDI_TYPE_RLO || type == FRIBIDI_TYPE_RLI;
}

}  // namespace

bool GdiInvisibleControl(char32_t ch) {
  return ch == 0x061C || (ch >= 0x200C && ch <= 0x200F) || (ch >= 0x202A && ch <= 0x202E) ||
         (ch >= 0x2066 && ch <= 0x2069);
}

bool GdiVisualText(const std::vector<GdiTextChar>& logical, UINT options, std::vector<GdiTextChar>* visual) {
  if (options & ETO_GLYPH_INDEX) return false;
  if (std::none_of(logical.begin(), logical.end(),
                   [](const GdiTextChar& c) { return StartsRightToLeft(fribidi_get_bidi_type(c.ch)); }))
    return false;
  const std::size_t n = logical.size();
  if (n > 0x7FFFFFF) return false;  // beyond what the bidi algorithm indexes
  std::vector<FriBidiChar> str(n);
  std::vector<FriBidiCharType> types(n);
  for (std::size_t i = 0; i < n; ++i) {
    str[i] = logical[i].ch;
    types[i] = fribidi_get_bidi_type(str[i]);
  }

  const auto len = static_cast<FriBidiStrIndex>(n);
  std::vector<FriBidiBracketType> brackets(n);
  std::vector<FriBidiLevel> levels(n);
  std::vector<FriBidiArabicProp> joining(n);
  std::vector<FriBidiStrIndex> map(n);
  fribidi_get_bracket_types(str.data(), len, types.data(), brackets.data());
  FriBidiParType base = (options & ETO_RTLREADING) ? FRIBIDI_PAR_RTL : FRIBIDI_PAR_ON;
  if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), len, &base, levels.data()) == 0)
    return false;
  // Joining is decided in logical order; the letters then take their
  // presentation forms, a lam followed by an alef one ligature (at the
  // alef, the lam's place left holding a filler), and the characters of
  // right-to-left runs that have a mirror image (brackets) take it.
  // The combining marks of right-to-left runs stay after their letter and
  // are drawn from its pen, over it.
  const FriBidiFlags flags = FRIBIDI_FLAGS_DEFAULT | FRIBIDI_FLAGS_ARABIC;
  fribidi_get_joining_types(str.data(), len, joining.data());
  fribidi_join_arabic(types.data(), len, levels.data(), joining.data());
  fribidi_shape(flags, levels.data(), len, joining.data(), str.data());
  for (std::size_t i = 0; i < n; ++i) map[i] = static_cast<FriBidiStrIndex>(i);
  std::vector<bool> overLetter(n);
  for (std::size_t i = 0; i < n; ++i) overLetter[i] = types[i] == FRIBIDI_TYPE_NSM && FRIBIDI_LEVEL_IS_RTL(levels[i]);
  if (fribidi_reorder_line(flags, types.data(), len, 0, base, levels.data(), str.data(), map.data()) == 0)
    return false;

  const auto filler = [&](std::size_t i) { return str[i] == FRIBIDI_CHAR_FILL && logical[i].ch != FRIBIDI_CHAR_FILL; };
  // str is in visual order now; map gives each place's logical index.
  std::vector<char32_t> shaped(n);
  for (std::size_t v = 0; v < n; ++v) shaped[static_cast<std::size_t>(map[v])] = str[v];
  str.assign(shaped.begin(), shaped.end());
  visual->clear();
  visual->reserve(n);
  for (std::size_t v = 0; v < n; ++v) {
    const auto i = static_cast<std::size_t>(map[v]);
    if (filler(i)) continue;
    GdiTextChar c = logical[i];
    c.ch = str[i];
    c.overLetter = overLetter[i];
    if (i > 0 && filler(i - 1)) {
      // The ligature stands for both letters and takes both their units.
      c.start = logical[i - 1].start;
      c.length += logical[i - 1].length;
    }
    visual->push_back(c);
  }
  return true;
}
