/*
 * Turns title text into font-engine codes in one static buffer, then draws or measures from it.
 * Drawing and measuring overwrite that buffer too, so a converted string must be used or copied
 * before the next call.
 */
#include "text/MultiByteFont.h"

#include "render/BitmapFont.h"
#include "render/FontMBCS.h"
#include "text/ExtMBCS.h"

namespace {
BYTE g_convert[kFontConvertBufferSize];
}

BYTE* SharedConvertBuffer() { return g_convert; }

BYTE* MultiByteToFontCode(const char* src) {
  int out = 0;
  while (src && *src) {
    auto b = static_cast<BYTE>(*src);
    DWORD code;
    int n;
    if (b < 0x80) {
      code = b;
      n = 1;
    } else {
      WCHAR unit = 0;
      n = DecodeMultiByteChar(src, &unit);
      code = CharToFontCode(unit);
    }
    // Codes are stored high byte first: 0x1234 becomes 0x12, 0x34.
    int len = code >= 0x10000 ? 3 : code >= 0x100 ? 2 : 1;
    // Room is checked for the whole code plus the terminator, so long text is cut between
    // characters.
    if (out + len + 1 > kFontConvertBufferSize) break;
    if (len == 3) g_convert[out++] = static_cast<BYTE>(code >> 16);
    if (len >= 2) g_convert[out++] = static_cast<BYTE>(code >> 8);
    g_convert[out++] = static_cast<BYTE>(code);
    src += n;
  }
  g_convert[out] = 0;
  return g_convert;
}

void DrawMultiByteString(DeviceCONTEXT* dc, int x, int y, const int* tabStops, DWORD colour, DWORD flags,
                         DWORD selector, const char* text) {
  DrawBitmapText(dc, x, y, MultiByteToFontCode(text), selector, flags, colour, tabStops);
}

int MultiByteStringWidth(const char* text, DWORD selector, const int* tabStops) {
  return MeasureBitmapText(MultiByteToFontCode(text), selector, tabStops);
}
