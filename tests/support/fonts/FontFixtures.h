// Writers of small synthetic font files for the font reader tests, and a
// reference reader of plain outline records (coding 3).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fontfix {

using Bytes = std::vector<std::uint8_t>;

bool WriteFile(const std::string& path, const Bytes& data);
void Put16(Bytes& b, std::size_t at, std::uint32_t v);
void Put32(Bytes& b, std::size_t at, std::uint32_t v);

struct FixPoint {
  int x = 0, y = 0;
  bool flag = false;  // curve flag of coding 3
};
using FixContour = std::vector<FixPoint>;

// A plain outline record (coding 3) with absolute points.
Bytes PlainOutlineRecord(const std::vector<FixContour>& contours);
// Index entry of coding 3, winding mark, size class 6 (1024 units).
std::uint32_t PlainIndexEntry(std::uint32_t offset);

// A decoded point of a plain outline record: kind 6 first of contour, 2 line,
// 10 first control of a curve run, 8 further controls and run ends.
struct DecodedPoint {
  int x, y, kind;
};
// Reference reader of coding 3 records (relative and absolute points).
bool DecodePlainOutline(const std::uint8_t* record, std::size_t length, std::vector<DecodedPoint>* out);

// The outlines of the westfont fixture: 'A' a square, 'O' a ring.
std::vector<FixContour> SquareGlyph();
std::vector<FixContour> RingGlyph();

// westfont.vct with one font (FontID id): 'A' the square, 'O' the ring and
// U+1E00 the square again; advances 'A' 600, 'O' 700 (1/256 em); kerning
// A-O -40 and O-A -30.
struct WestFontFIXTURE {
  std::uint32_t fontId = 0x05FF0D2A;
  std::uint32_t coverage = 0x100 | 0x400000;
  std::uint32_t recordSize = 0;  // 0: the largest record
};
Bytes WestFontVct(const WestFontFIXTURE& fix = {});
// Offsets inside WestFontVct() for malformed-file tables.
constexpr std::size_t kWestDirOffset = 12;
constexpr std::size_t kWestMetric = kWestDirOffset + 144;

// A "VCT3" file with codes first..last; every code has a record of
// recordLength bytes (the byte value is the code's low byte) except codes in
// missing. Signature at the start or 256 bytes before the end.
struct Vct3FIXTURE {
  std::uint32_t first = 0xE000;
  std::uint32_t last = 0xE003;
  std::uint32_t headerLast = 0;   // 0: last
  bool signatureAtEnd = false;
  std::uint32_t recordLength = 16;
  std::vector<std::uint32_t> missing;
  std::uint32_t flags = 1u << 20;
  bool slot5Zero = true;          // slot 5 reads the slot-2 table
  bool slot2Differs = false;      // slot 2 table: records of length 8 with byte 0xAA
};
Bytes Vct3File(const Vct3FIXTURE& fix);

// westfont.dot: all faces 8 pixels wide; fixed glyph c has row r = c for
// r < 2 (else 0); proportional record advances: ' ' 4, '&' 5, 'A' 7, 'B' 6,
// others 3; glyph rows all set in the advance's columns.
Bytes WestFontDot();

// unifont.N with three glyphs: 0 all set, 1 the left column, 2 the top row.
Bytes Unifont(int n);

// A .trs file: U+4E00 has the direct variant U+4E01; U+4E02 a list of the
// alternatives U+4E03, U+4E04, U+4E05; others are their own variant.
Bytes VariantTable();

}  // namespace fontfix
