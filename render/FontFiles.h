// Readers of the program's font files: westfont.vct (several western vector
// fonts in one file) and the "VCT3" vector font files (spc.vct and the
// registered ideograph and symbol fonts), plus the small file layer that every
// font reader goes through.
//
// All integers in the files are little-endian; every offset, count and length
// read from a file is checked against the file's size before it is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/win32/Types.h"
#include "render/FontDirectory.h"

// ---- file layer ----
// Font files are opened read-only by name (a bare name is looked up in the
// current folder). Answers a handle, or -1.
int FontFileOpen(const char* name);
std::int64_t FontFileSize(int handle);
// Reads up to n bytes at offset; answers the bytes read (short at the end).
std::size_t FontFileRead(int handle, std::uint64_t offset, void* buffer, std::size_t n);
void FontFileClose(int handle);
// Test entry: reads done through the file layer so far.
std::uint64_t FontFileReadCount();

// Glyph records read once are kept per font (per open file for VCT3 files),
// up to this many bytes each.
constexpr std::size_t kGlyphCacheBytes = 512 * 1024;
// Test entries: changes the bound (and empties every cache); the bytes a
// westfont.vct font's cache holds.
void SetGlyphCacheLimit(std::size_t bytes);
std::size_t GlyphCacheBytes(int font);

// ---- formats ----
constexpr DWORD kWestFontSignature = 0x34A34A3Fu;
constexpr int kGlyphRecordSize = 4096;        // size of the glyph record buffer
constexpr int kComponentTableSize = 20480;    // buffer of an ideograph font's component table
constexpr int kWestDirectoryRecord = 192;
constexpr DWORD kVctLastCodeQuirk = 90022;    // read as 90021

// Metric part of a westfont.vct directory record (40 bytes).
struct VctFontMETRIC {
  DWORD word = 0;           // copied into the VctFontENTRY
  DWORD coverage = 0;       // size-class bits of the codes the font has
  DWORD firstCode = 0;
  DWORD unused = 0;
  DWORD indexOffset = 0;    // u32 index entries by glyph index
  DWORD advanceOffset = 0;  // u16 advances in 1/256 em by glyph index
  DWORD kernCount = 0;
  DWORD kernOffset = 0;     // pairs {u8 left, u8 right, i16 amount}, sorted by left | right << 8
  BYTE params[4] = {};      // default baseline settings of the parameter classes 0-3
  DWORD recordSize = 0;     // bytes read for each glyph record (at most 4096)
};

// A font of westfont.vct in memory: the descriptive part, then the metric part.
struct VctFontRECORD {
  BYTE descriptive[64] = {};
  VctFontMETRIC metric;
};

// An open "VCT3" file.
struct VctFILE {
  std::int32_t handle = -1;
  DWORD firstCode = 0;        // a UTF-16 code, or above 0xFFFF a row-group code
  DWORD lastCode = 0;         // inclusive
  DWORD componentOffset = 0;
  DWORD componentSize = 0;
  DWORD slotOffset[4] = {};   // index tables of size slots 1 to 4
  DWORD slot5Offset = 0;      // index table of slot 5 (that of slot 2 when the file has 0)
  DWORD unused[2] = {};
  DWORD flags = 0;            // bit 0 stem hinting, bit 2 reversed, bit 3 vertical scale, bits 20-24 slots
  std::int64_t fileSize = 0;
};

// Glyph index of a code in a westfont.vct font: code - first code for fonts
// whose first code is U+2000 or above, else code - 32 below U+1E00 and
// code - 6432 from U+1E00. -1 when the code has no index.
inline int WestGlyphIndex(DWORD firstCode, DWORD code) {
  if (firstCode >= 0x2000) return code >= firstCode && code - firstCode <= 0xFFFF ? static_cast<int>(code - firstCode) : -1;
  if (code >= 0x1E00) return code <= 0xFFFF ? static_cast<int>(code - 6432) : -1;
  return code >= 32 ? static_cast<int>(code - 32) : -1;
}

// ---- westfont.vct ----
// Reads westfont.vct at start (and opens spc.vct unless it is open). Answers
// 1, or 0 with the loader message set.
int LoadWestFontVct();
void FreeWestFontVct();
int WestFontCount();
// The n VctFontENTRY records of westfont.vct, sorted by FontID.
VctFontENTRY* WestFontEntries();
const VctFontRECORD* WestFontRecord(int font);
// Index entry of a glyph (0: none or outside the file).
DWORD WestIndexEntry(int font, int glyphIndex);
// Advance in 1/256 em as stored (0 stands for the font's default).
int WestAdvance(int font, int glyphIndex);
// Kerning of a pair in 1/256 em (0 when none; only characters below U+2000 kern).
int WestKerning(int font, DWORD left, DWORD right);
// Reads the record of an index entry with the font's read size into buffer
// (kGlyphRecordSize bytes); bytes past the end of the file read as 0. Answers
// the bytes read from the file, 0 when the offset lies outside it. The record
// stays scrambled.
int ReadWestGlyphRecord(int font, DWORD indexEntry, BYTE* buffer);
// The four kerning look-up arrays of (largest kerning-pair count) words.
DWORD* WestKernLookup(int which);
int WestKernLookupSize();

// ---- "VCT3" files ----
int OpenVctFile(const char* name, VctFILE* file);
void CloseVctFile(VctFILE* file);
// Reads one glyph record (scrambled) of size slot `slot` (1 to 5, the low
// nibble of a GlyphSPEC's variant byte; 0 or a slot the file lacks takes the
// file's first present slot of the order 1, 2, 5, 3, 4) into VctGlyphRecord()
// and its index entries into VctIndexEntry(0) and (1). Answers 1, or 0.
int LoadVctGlyph(VctFILE* file, DWORD code, int slot = 0);
// The size slot LoadVctGlyph reads for a wanted one.
int VctSlotFor(const VctFILE* file, int wanted);
BYTE* VctGlyphRecord();
int VctGlyphRecordLength();   // bytes of the last record that came from the file
DWORD VctIndexEntry(int which);
DWORD VctLastFlags();
// Component table of the last ideograph font opened (null when none).
const BYTE* VctComponentTable(DWORD* size, DWORD* count);

VctFILE* SpcVctFile();
VctFILE* OpenEntryFontFile(const FontENTRY* entry);
void CloseEntryFontFiles();

// Test entry: closes every font file and forgets all state of this file.
void ResetFontFiles();
