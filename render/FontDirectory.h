// The font directory and the vector font list: which font draws a character.
//
// Both tables belong to the text engine's font table, which registers them at
// start; this file keeps pointers to them and two one-entry caches.
#pragma once

#include <cstdint>

#include "platform/win32/Types.h"
#include "render/FontID.h"

// First-code word of an installed Windows font in the directory.
constexpr DWORD kWindowsFontKind = 0xFF0000;

// A font of the directory: a vector font file or an installed Windows font,
// with the codes it covers. A first code above 0xFFFF is a row-group code.
struct FontENTRY {
  DWORD fontId = 0;
  DWORD flags = 0;              // three bytes and a byte of the text engine's own
  const char* name = nullptr;
  const char* file = nullptr;   // path of the vector font file; the Windows record otherwise
  DWORD firstCode = 0;          // or kWindowsFontKind
  DWORD lastCode = 0;           // for the Windows kind: the mapper selector word
};

// A vector font: one of westfont.vct (index 0 .. n-1) or an installed Windows
// font (index 1024 and above). Bit 0 of the coverage word is the search's
// temporary candidate mark; the other bits are size-class bits.
struct VctFontENTRY {
  DWORD fontId = 0;
  DWORD word = 0;                  // copied from the font record, not used here
  // VctFontRECORD of westfont.vct, or the Windows record; the name text of
  // the list's end record (FontID -1), which has no record.
  const void* record = nullptr;
  DWORD index = 0;
  DWORD coverage = 0;
};

constexpr DWORD kNoFontId = 0xFFFFFFFFu;
// Index bit of an entry that only lends its id to the installed face of
// another entry (an id of a second copy of an installed style): the id is
// found, the walk over the list passes the entry over.
constexpr DWORD kVectorFontIdOnly = 0x80000000u;

// Hook of the text engine: non-zero when the installed font of a Windows-kind
// entry has the character.
using GdiHasCharFn = int (*)(const FontENTRY* entry, DWORD code, DWORD fontId);
void SetGdiHasCharHook(GdiHasCharFn hook);

// Optional refusal of a directory entry (FindFontForChar tries to read the glyph).
using FontAcceptFn = int (*)(const FontENTRY* entry, DWORD code);

// Takes the caller's array (n = 0: empty directory) and sorts it by FontID.
void RegisterFontDirectory(FontENTRY* entries, int n);
// Takes the caller's array; a last record with FontID -1 stays out of the
// sorted part; the rest is sorted by FontID.
void RegisterVectorFonts(VctFontENTRY* entries, int n);

// Iterators: null starts, null ends.
const FontENTRY* NextCJKFont(const FontENTRY* entry);
// The installed faces and the vector fonts that do not cover ideographs.
const FontENTRY* NextWesternFont(const FontENTRY* entry);
VctFontENTRY* NextVectorFont(VctFontENTRY* entry);

// The registered vector fonts: the sorted part (first, count) and the -1 record.
VctFontENTRY* RegisteredVectorFonts(int* count);

// True when the entry covers the code (Windows kind through the hook).
bool FontEntryCovers(const FontENTRY* entry, DWORD code, DWORD fontId);

// Row-group code of a UTF-16 code: 0x10000 | group << 8 | low byte.
DWORD RowGroupCode(DWORD code);

const FontENTRY* FindFontForChar(DWORD fontId, DWORD code, FontAcceptFn accept);
VctFontENTRY* SelectVectorFont(DWORD fontId, DWORD sizeClassBit, VctFontENTRY* first,
                               VctFontENTRY* last);

// Test entry: forgets both tables, the caches and the hook.
void ResetFontDirectory();
