// Writers of the bitmap font files: westfont.dot and unifont.13/16/20/24.
#pragma once

#include <string>

#include "OutlineSource.h"

// westfont.dot: faces 0-3 fixed (from a monospaced face), 4-7 and 8-11
// proportional (regular and bold), at the heights 13, 16, 20 and 24.
bool WriteWestFontDot(const std::string& path, const OutlineSource& mono, const OutlineSource& regular,
                      const OutlineSource& bold);

// unifont.N: the square glyphs of every two-byte FontMBCS code, by glyph
// index. Size 16 prefers the GNU Unifont bitmaps (hex file) when given.
struct UnifontSOURCES {
  const OutlineSource* ideographs = nullptr;  // first choice at sizes other than 16
  const OutlineSource* fallback = nullptr;    // symbols the first lacks
  std::string unifontHex;                     // path, or empty
  // Unicode's character list (UnicodeData.txt), or empty: the hex file's
  // pictures of codes the list leaves unassigned (their numbers in a box)
  // are not taken, so that the reader draws the missing-glyph box there.
  std::string unicodeData;
};
bool WriteUnifont(const std::string& path, int size, const UnifontSOURCES& src);
