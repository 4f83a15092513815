// FontMBCS, the font engine's own multibyte character code, and its
// conversions to and from UTF-16. It numbers the built-in bitmap glyphs and is
// distinct from the title encoding.
//
// Bytes below 0x80 are ASCII. A lead byte 0x80-0xFE with a trail byte
// 0x21-0xFF is a two-byte code of ordinal (lead - 128) * 223 + (trail - 33).
// The lead byte 0xFF with two more bytes carries any UTF-16 unit that the
// two-byte blocks do not map. As a number, a code is its bytes big-endian:
// 0x41, 0xA121, 0xFF2345.
#pragma once

#include <cstdint>

#include "platform/win32/Types.h"

// UTF-16 unit to FontMBCS (one, two or three bytes as a number).
DWORD CharToFontCode(DWORD code);
// FontMBCS code (as a number) to UTF-16; malformed codes give U+3000.
DWORD FontCodeToChar(DWORD code);

// Zero-ended UTF-16 to FontMBCS bytes in out[0..size-1]; stops before a
// character that would leave no room for the NUL and always ends with a NUL
// (nothing is written when size is 0). Answers the bytes written before it.
int TextToFontCode(BYTE* out, const WCHAR* text, int size);
// count slots of UTF-16 from FontMBCS text: at most count - 1 characters, a
// NUL (or a code cut short by one) ends early with a 0, and the last slot is
// always 0. Answers the characters written.
int FontCodeToText(WCHAR* out, const BYTE* codes, int count);

// Length in bytes (1, 2 or 3) of the FontMBCS character starting with lead.
inline int FontCodeLength(BYTE lead) { return lead < 0x80 ? 1 : (lead == 0xFF ? 3 : 2); }

// Two-byte ordinal of a two-byte code, or -1 when the code is not one.
int FontCodeOrdinal(DWORD code);
