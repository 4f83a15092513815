#include "platform/gdi/WideText.h"

#include <string>
#include <vector>

#include "platform/afx/CodePage.h"
#include "platform/gdi/FontEngine.h"
#include "platform/gdi/TextOut.h"

namespace {

// The character at text[*i] (a surrogate pair takes two units, *i then
// points at the second) in the code page; '?' when the code page lacks it.
std::string CodePageCharacter(LPCWSTR text, std::size_t length, std::size_t* i) {
  std::uint32_t c = text[*i];
  if (c >= 0xD800 && c < 0xDC00 && *i + 1 < length && text[*i + 1] >= 0xDC00 && text[*i + 1] < 0xE000) {
    c = 0x10000 + ((c - 0xD800) << 10) + (text[*i + 1] - 0xDC00u);
    ++*i;
  } else if (c >= 0xD800 && c < 0xE000) {
    return "?";  // an unpaired half
  }
  std::string utf8;
  qz::AppendUtf8(utf8, c);
  bool exact = false;
  std::string ansi = qz::Utf8ToAnsi(utf8, &exact);
  return !exact || ansi.empty() ? std::string("?") : ansi;
}

}  // namespace

std::string WideToCodePage(LPCWSTR text, std::size_t length) {
  std::string out;
  for (std::size_t i = 0; text && i < length; ++i) out += CodePageCharacter(text, length, &i);
  return out;
}

std::vector<GdiTextChar> GdiDecodeWideText(LPCWSTR text, UINT length) {
  // The characters as they are, whatever the code page holds; a surrogate
  // pair is one character of two units.
  std::vector<GdiTextChar> chars;
  chars.reserve(length);
  for (UINT i = 0; i < length; ++i) {
    GdiTextChar c;
    c.start = static_cast<int>(i);
    c.ch = text[i];
    if (c.ch >= 0xD800 && c.ch < 0xDC00 && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      c.ch = 0x10000 + ((c.ch - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
      c.length = 2;
      ++i;
    } else if (c.ch >= 0xD800 && c.ch < 0xE000) {
      c.ch = U'?';  // an unpaired half
    }
    chars.push_back(c);
  }
  return chars;
}

BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT length,
                 const INT* advances) {
  if ((!text && length > 0) || length > 0x7FFFFFFF) return FALSE;
  return GdiDrawText(dc, x, y, options, rect, GdiDecodeWideText(text, length), static_cast<int>(length), advances);
}

BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int length) {
  return length < 0 ? FALSE : ExtTextOutW(dc, x, y, 0, nullptr, text, static_cast<UINT>(length), nullptr);
}

BOOL PolyTextOutW(HDC dc, const POLYTEXTW* texts, int count) {
  if (count < 0 || (!texts && count > 0)) return FALSE;
  for (int i = 0; i < count; ++i) {
    const POLYTEXTW& t = texts[i];
    if (!ExtTextOutW(dc, t.x, t.y, t.uiFlags, &t.rcl, t.lpstr, t.n, t.pdx)) return FALSE;
  }
  return TRUE;
}
