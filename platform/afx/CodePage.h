// The process's 8-bit ("ANSI") code page: the encoding of title strings and of
// every text that crosses the Win32-shaped calls. Code page 936 (GBK, two-byte
// characters with lead bytes 0x81..0xFE) is the default; 1252 (one byte a
// character) is the alternative. Host-side texts (file names, captions) are
// UTF-8; the converters below sit at that boundary.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win32/Types.h"

#define CP_ACP 0
#define CP_GBK 936
#define CP_LATIN1 1252
#define CP_UTF8 65001
// One-byte code pages of 8-bit text besides the process's.
#define CP_OEM_US 437
#define CP_THAI 874
#define CP_EASTEUROPE 1250
#define CP_CYRILLIC 1251
#define CP_GREEK 1253
#define CP_TURKISH 1254
#define CP_HEBREW 1255
#define CP_ARABIC 1256
#define CP_BALTIC 1257
#define CP_VIETNAMESE 1258
// A symbol font's text: each byte is the character code it draws.
#define CP_SYMBOL 42
// The Symbol face's own encoding: bytes of Latin letters stand for Greek
// ones, the upper half for math signs, arrows and bracket pieces.
#define CP_SYMBOL_FACE 10042
// Mac Roman, one byte a character.
#define CP_MAC_ROMAN 10000
// Double-byte code pages besides the process's.
#define CP_SHIFTJIS 932
#define CP_HANGEUL 949
#define CP_BIG5 950
#define CP_JOHAB 1361

UINT GetACP();
// True when the byte starts a two-byte character in the current code page.
BOOL IsDBCSLeadByte(BYTE b);
// 8-bit text in a code page as 16-bit characters: CP_ACP (the process's code
// page, a character one or two bytes), CP_SYMBOL, CP_SYMBOL_FACE, a
// one-byte code page above (a character a byte; a byte the page leaves
// undefined keeps its value) or a double-byte one (a byte that starts no
// character of the page keeps its value). Writes at most `wideSize` units to `wide` and answers how many; with
// wideSize 0, answers how many there would be. A length of -1 takes the text
// to its 0 byte (counted). 0 for an unknown code page or too small a buffer.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int length, LPWSTR wide, int wideSize);

namespace qz {

// Selects the process code page (936 or 1252; anything else counts as 1252).
void SetAnsiCodePage(UINT codePage);
// Back to the default, for tests.
void ResetAnsiCodePage();

// Title-encoding bytes to UTF-8. Bytes that do not decode in the code page are
// taken as Latin-1, so the conversion never fails.
std::string AnsiToUtf8(std::string_view ansi);
// UTF-8 to the title encoding. Characters the code page cannot hold become
// '?'; answers false in `exact` then (when given). Invalid UTF-8 input is
// passed through byte for byte.
std::string Utf8ToAnsi(std::string_view utf8, bool* exact = nullptr);
// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(std::string_view s);
// Appends the code point c as UTF-8.
void AppendUtf8(std::string& out, std::uint32_t c);

// The offset of the last '\\' or '/' of a path in the code page, or npos: the
// second byte of a two-byte character may be that of '\\' and is none.
std::size_t LastPathSeparator(std::string_view path);

// Converts between two iconv encodings; false when a byte sequence does not
// convert. Converters stay open for the process once used.
bool ConvertEncoding(std::string_view in, const char* from, const char* to, std::string& out);
// Opens the converters between UTF-8 and the title encodings now, while
// memory is there: texts convert even after memory has run out.
void OpenEncodings();

}  // namespace qz
