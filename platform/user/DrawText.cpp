/*
 * Splits text into lines, measures the tab-separated pieces of each with the DC's font, and then
 * draws them or just reports their extent. The two helpers work on plain strings and widths and
 * need no DC. Measuring and drawing share one loop, so DT_CALCRECT reports the extent that a draw
 * with otherwise equal arguments covers.
 */
#include "platform/user/DrawText.h"

#include <cstring>

#include "platform/gdi/Fonts.h"
#include "platform/gdi/TextOut.h"

namespace qz {

// The result has at least one line: empty text gives one empty line, and "a\n" gives "a" and an
// empty line, which adds to the height. With singleLine, breaks stay in the text as characters.
std::vector<std::string> DrawTextLines(const std::string& text, bool singleLine) {
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (!singleLine && (c == '\r' || c == '\n')) {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.emplace_back();
      continue;
    }
    lines.back() += c;
  }
  return lines;
}

std::vector<int> TabbedOffsets(const std::vector<int>& pieceWidths, int tabWidth) {
  std::vector<int> at;
  int x = 0;
  for (std::size_t k = 0; k < pieceWidths.size(); ++k) {
    // Moves to the next stop strictly after x. With stops every 64, widths 10, 64 and 5 start at
    // 0, 64 and 192: the second piece ends exactly on 128, so the third goes one stop further.
    if (k > 0) x = tabWidth > 0 ? (x / tabWidth + 1) * tabWidth : x;
    at.push_back(x);
    x += pieceWidths[k];
  }
  return at;
}

}  // namespace qz

int DrawTextA(HDC dc, LPCSTR text, int count, RECT* rect, UINT format) {
  if (!dc || !rect) return 0;
  std::string s = text ? (count < 0 ? std::string(text) : std::string(text, static_cast<std::size_t>(count)))
                       : std::string();
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  int lineHeight = tm.tmHeight > 0 ? tm.tmHeight : 16;
  int tabWidth = 8 * (tm.tmAveCharWidth > 0 ? tm.tmAveCharWidth : 8);
  std::vector<std::string> lines = qz::DrawTextLines(s, (format & DT_SINGLELINE) != 0);
  int widest = 0;
  int y = rect->top;
  for (const std::string& line : lines) {
    std::vector<std::string> pieces;
    if (format & DT_EXPANDTABS) {
      std::size_t from = 0;
      for (std::size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
        pieces.push_back(line.substr(from, tab - from));
      pieces.push_back(line.substr(from));
    } else {
      pieces.push_back(line);
    }
    std::vector<int> widths;
    for (const std::string& p : pieces) {
      SIZE sz{};
      GetTextExtentPoint32A(dc, p.c_str(), static_cast<int>(p.size()), &sz);
      widths.push_back(p.empty() ? 0 : static_cast<int>(sz.cx));
    }
    std::vector<int> at = qz::TabbedOffsets(widths, tabWidth);
    // There is at least one piece even for an empty line, so back() is valid; the offsets never
    // fall, so the last piece ends the line.
    int right = at.back() + widths.back();
    if (right > widest) widest = right;
    if (!(format & DT_CALCRECT))
      for (std::size_t k = 0; k < pieces.size(); ++k)
        if (!pieces[k].empty())
          TextOutA(dc, rect->left + at[k], y, pieces[k].c_str(), static_cast<int>(pieces[k].size()));
    y += lineHeight;
  }
  int height = lineHeight * static_cast<int>(lines.size());
  if (format & DT_CALCRECT) {
    rect->right = rect->left + widest;
    rect->bottom = rect->top + height;
  }
  return height;
}
