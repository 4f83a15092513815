// Writers of the vector font files: westfont.vct and the "VCT3" files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One glyph ready for a file: an encoded outline record (coding 3) and its em.
struct GlyphRECORD {
  std::uint32_t code = 0;  // the code the file indexes it by
  std::vector<std::uint8_t> record;
  int em = 1024;
};

// Index entry of a record at an offset: offset in bits 0-23, coding 3,
// the non-zero winding mark (bit 27) and the size class of the em.
std::uint32_t MakeIndexEntry(std::uint32_t offset, int em);

struct WestFONT {
  std::string name;
  std::uint32_t fontId = 0;
  std::uint32_t firstCode = 0x20;
  std::vector<GlyphRECORD> glyphs;         // by code
  std::vector<std::pair<std::uint32_t, std::uint16_t>> advances;  // code, 1/256 em
  struct Kern {
    std::uint8_t left, right;
    std::int16_t amount;
  };
  std::vector<Kern> kerning;
};

// Size-class bit of a code (the coverage mask lists these).
std::uint32_t CodeSizeClass(std::uint32_t code);

bool WriteWestFontVct(const std::string& path, const std::vector<WestFONT>& fonts);

struct VctFONT {
  std::uint32_t firstCode = 0;
  std::uint32_t lastCode = 0;
  std::uint32_t flags = 0;
  std::vector<GlyphRECORD> glyphs;  // codes within first..last (row-group codes when first > 0xFFFF)
};

// signatureAtEnd places "VCT3" 256 bytes before the end of the file.
bool WriteVctFile(const std::string& path, const VctFONT& font, bool signatureAtEnd);
