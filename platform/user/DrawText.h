// DrawTextA: text in a rectangle with the DC's font, colours and background
// mode. Lines end at CR LF, a lone CR or a lone LF (unless DT_SINGLELINE);
// text is laid out from the rectangle's top left.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/Types.h"

#define DT_TOP 0x0000
#define DT_LEFT 0x0000
#define DT_SINGLELINE 0x0020
#define DT_EXPANDTABS 0x0040
#define DT_NOCLIP 0x0100
#define DT_CALCRECT 0x0400
#define DT_NOPREFIX 0x0800

// The height of the text drawn (or measured); with DT_CALCRECT nothing is
// drawn and the rectangle's right and bottom grow or shrink to the text's
// extent. count -1: the text ends at its NUL.
int DrawTextA(HDC dc, LPCSTR text, int count, RECT* rect, UINT format);

namespace qz {
// The lines of a DrawTextA text (breaks removed).
std::vector<std::string> DrawTextLines(const std::string& text, bool singleLine);
// The x offsets at which the tab-separated pieces of a line start, tab stops
// every tabWidth pixels; widths are the measured pieces.
std::vector<int> TabbedOffsets(const std::vector<int>& pieceWidths, int tabWidth);
}  // namespace qz
