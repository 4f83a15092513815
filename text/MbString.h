// String routines over ExtMBCS (8-bit title text) and over 0-terminated
// UTF-16 text.
#pragma once

#include "platform/win32/Types.h"

// Upper- or lower-cases ASCII letters in place; multibyte characters stay.
char* MbStrUpr(char* text);
char* MbStrLwr(char* text);
// First and last single-byte character equal to c; bytes inside multibyte
// characters never match.
const char* MbStrChr(const char* text, int c);
const char* MbStrRChr(const char* text, int c);
// Case-insensitive comparison: ASCII letters folded, bytes 0x80..0xFF order
// before ASCII, multibyte pairs compared exactly.
int MbStrICmp(const char* a, const char* b);
int MbStrNICmp(const char* a, const char* b, int n);
// Copies src without leading blanks, ideographic spaces and full-width ASCII
// folded to ASCII. dest holds three bytes a character plus one.
void FoldToHalfWidth(char* dest, const char* src);

int TextLength(const WCHAR* text);
WCHAR* TextCopy(WCHAR* dest, const WCHAR* src);
WCHAR* TextAppend(WCHAR* dest, const WCHAR* src);
int TextCompare(const WCHAR* a, const WCHAR* b);
int TextICompare(const WCHAR* a, const WCHAR* b);
