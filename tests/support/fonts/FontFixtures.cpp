/*
 * Builds small font files in memory as byte vectors, so tests know each outline, offset and pixel
 * in advance. A builder reserves its tables as zeros, appends glyph data behind them, and patches
 * in each offset once the vector's size gives it. Positions are kept as offsets because growing
 * the vector can move its storage. One decoder reads plain outline records back into classified
 * points. It expects unscrambled bytes, whereas the westfont builder scrambles its records before
 * storing them.
 */
#include "tests/support/fonts/FontFixtures.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "render/GlyphRecordCodec.h"

namespace fontfix {

// fclose runs first in the return, so the file is closed even after a short write, and an error
// that shows only when buffered data is flushed still yields false.
bool WriteFile(const std::string& path, const Bytes& data) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  return std::fclose(f) == 0 && ok;
}

// Stores the low 16 bits little-endian. The two bytes at `at` must already exist, since the write
// never grows the vector.
void Put16(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

Bytes PlainOutlineRecord(const std::vector<FixContour>& contours) {
  Bytes r{static_cast<std::uint8_t>(contours.size())};
  for (const auto& c : contours) {
    r.push_back(static_cast<std::uint8_t>(c.size()));
    r.push_back(static_cast<std::uint8_t>(c.size() >> 8));
    for (const auto& p : c) {
      // Bit 0 is the flag, bit 1 stays 0 to mark an absolute point, bits 2-12 hold x + 512 and
      // bits 13-23 y + 512. Coordinates must therefore lie in -512..1535. Unflagged (100, 100)
      // gives 612 in both fields, so 0x4C8990, stored as 90 89 4C.
      std::uint32_t v = (p.flag ? 1u : 0u) | static_cast<std::uint32_t>(p.x + 512) << 2 |
                        static_cast<std::uint32_t>(p.y + 512) << 13;
      r.push_back(static_cast<std::uint8_t>(v));
      r.push_back(static_cast<std::uint8_t>(v >> 8));
      r.push_back(static_cast<std::uint8_t>(v >> 16));
    }
  }
  return r;
}

std::uint32_t PlainIndexEntry(std::uint32_t offset) { return (offset & 0xFFFFFF) | 0x6B000000u; }

// Returns false when the record ends early, leaving the points read so far in out. Bytes after the
// last contour are ignored.
bool DecodePlainOutline(const std::uint8_t* rec, std::size_t len, std::vector<DecodedPoint>* out) {
  out->clear();
  if (len < 1) return false;
  std::size_t pos = 0;
  int contours = rec[pos++];
  for (int k = 0; k < contours; ++k) {
    if (pos + 2 > len) return false;
    int count = rec[pos] | rec[pos + 1] << 8;
    pos += 2;
    int x = 0, y = 0;
    bool inRun = false;
    for (int i = 0; i < count; ++i) {
      if (pos + 2 > len) return false;
      std::uint32_t w = rec[pos] | rec[pos + 1] << 8;
      bool flag = w & 1;
      // Bit 1 selects a two-byte step relative to the previous point, with signed 7-bit deltas
      // (-64..63): a field of 0x7F becomes -1. The first step of a contour counts from (0, 0).
      if (w & 2) {
        int dx = static_cast<int>((w >> 2) & 0x7F);
        int dy = static_cast<int>((w >> 9) & 0x7F);
        if (dx & 0x40) dx -= 128;
        if (dy & 0x40) dy -= 128;
        x += dx;
        y += dy;
        pos += 2;
      } else {
        if (pos + 3 > len) return false;
        x = static_cast<int>((w >> 2) & 0x7FF) - 512;
        y = static_cast<int>((rec[pos + 1] | rec[pos + 2] << 8) >> 5) - 512;
        pos += 3;
      }
      int kind;
      if (i == 0) {
        kind = 6;
      } else if (!inRun) {
        // A flag opens a curve run and the next flag closes it, so the flag's meaning depends on
        // inRun. In the ring, flagged (900, 100) gets kind 10 and flagged (900, 500) gets 8 and
        // ends the run.
        kind = flag ? 10 : 2;
        inRun = flag;
      } else {
        kind = 8;
        if (flag) inRun = false;
      }
      out->push_back({x, y, kind});
    }
  }
  return true;
}

std::vector<FixContour> SquareGlyph() {
  return {{{100, 100}, {900, 100}, {900, 900}, {100, 900}}};
}

std::vector<FixContour> RingGlyph() {
  // Outer and inner diamonds of quadratic arcs, opposite directions.
  FixContour outer{{500, 100}, {900, 100, true}, {900, 500, true}, {900, 900, true}, {500, 900, true},
                   {100, 900, true}, {100, 500, true}, {100, 100, true}, {500, 100, true}};
  FixContour inner{{500, 300}, {300, 300, true}, {300, 500, true}, {300, 700, true}, {500, 700, true},
                   {700, 700, true}, {700, 500, true}, {700, 300, true}, {500, 300, true}};
  return {outer, inner};
}

Bytes WestFontVct(const WestFontFIXTURE& fix) {
  Bytes f(kWestDirOffset + 192, 0);
  Put32(f, 0, 0x34A34A3F);
  Put32(f, 4, kWestDirOffset);
  Put32(f, 8, 1);
  // Index and advance tables share this numbering: ASCII codes sit at code - 32, and U+1E00 at
  // 7680 - 6432 = 1248.
  constexpr int kCount = 0x3000 - 6432;
  std::size_t index = f.size();
  f.resize(f.size() + kCount * 4, 0);
  std::size_t advance = f.size();
  f.resize(f.size() + kCount * 2, 0);
  std::size_t kern = f.size();
  // Pairs sorted by left | right << 8: (O, A) = 0x414F before (A, O) = 0x4F41.
  f.insert(f.end(), {'O', 'A', static_cast<std::uint8_t>(-30), 0xFF, 'A', 'O', static_cast<std::uint8_t>(-40), 0xFF});
  std::uint32_t largest = 0;
  auto add = [&](int glyphIndex, const std::vector<FixContour>& g) {
    Bytes r = PlainOutlineRecord(g);
    // The entry must be taken before the record is appended, while f.size() is still the record's
    // offset; the scrambling also takes this entry as input.
    std::uint32_t entry = PlainIndexEntry(static_cast<std::uint32_t>(f.size()));
    ScrambleGlyphRecord(r.data(), r.size(), entry);
    Put32(f, index + 4 * static_cast<std::size_t>(glyphIndex), entry);
    f.insert(f.end(), r.begin(), r.end());
    largest = std::max<std::uint32_t>(largest, static_cast<std::uint32_t>(r.size()));
  };
  add('A' - 32, SquareGlyph());
  add('O' - 32, RingGlyph());
  add(0x1E00 - 6432, SquareGlyph());
  Put16(f, advance + 2 * ('A' - 32), 600);
  Put16(f, advance + 2 * ('O' - 32), 700);
  std::size_t rec = kWestDirOffset;
  std::memcpy(&f[rec + 64], "Fixture Square", 14);
  Put32(f, rec + 140, fix.fontId);
  std::size_t m = kWestMetric;
  Put32(f, m + 4, fix.coverage);
  Put32(f, m + 8, 0x20);
  Put32(f, m + 16, static_cast<std::uint32_t>(index));
  Put32(f, m + 20, static_cast<std::uint32_t>(advance));
  Put32(f, m + 24, 2);
  Put32(f, m + 28, static_cast<std::uint32_t>(kern));
  for (int i = 0; i < 4; ++i) f[m + 32 + i] = 160;
  // A nonzero recordSize overrides the true maximum, here the ring's 1 + 2 * (2 + 9 * 3) = 59
  // bytes, so a test can declare a size that does not match the records.
  Put32(f, m + 36, fix.recordSize ? fix.recordSize : largest);
  return f;
}

Bytes Vct3File(const Vct3FIXTURE& fix) {
  Bytes f;
  std::size_t head = 0;
  if (!fix.signatureAtEnd) {
    f.assign(256, 0);
    std::memcpy(f.data(), "VCT3", 4);
  }
  // last must not be below first, or the unsigned count wraps.
  std::uint32_t count = fix.last - fix.first + 1;
  std::size_t table1 = f.size();
  f.resize(f.size() + count * 4, 0);
  std::size_t table2 = table1;
  if (fix.slot2Differs) {
    table2 = f.size();
    f.resize(f.size() + count * 4, 0);
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t code = fix.first + i;
    // A missing code keeps its zero index entry and adds no record.
    if (std::find(fix.missing.begin(), fix.missing.end(), code) != fix.missing.end()) continue;
    // With the defaults the table starts at 256 and takes 16 bytes, so the first record lies at
    // 272 and its entry is 0x6B000110.
    Put32(f, table1 + 4 * i, static_cast<std::uint32_t>(f.size()) | 0x6B000000u);
    f.insert(f.end(), fix.recordLength, static_cast<std::uint8_t>(code));
    if (fix.slot2Differs) {
      Put32(f, table2 + 4 * i, static_cast<std::uint32_t>(f.size()) | 0x6B000000u);
      f.insert(f.end(), 8, 0xAA);
    }
  }
  if (fix.signatureAtEnd) {
    head = f.size();
    f.resize(f.size() + 256, 0);
    std::memcpy(&f[head], "VCT3", 4);
  }
  std::size_t h = head + 128;
  Put32(f, h, fix.first);
  // headerLast changes only the declared range; the tables still cover first..last.
  Put32(f, h + 4, fix.headerLast ? fix.headerLast : fix.last);
  Put32(f, h + 16, static_cast<std::uint32_t>(table1));
  Put32(f, h + 20, static_cast<std::uint32_t>(table2));
  Put32(f, h + 40, fix.flags);
  Put32(f, h + 44, fix.slot5Zero ? 0 : static_cast<std::uint32_t>(table1));
  return f;
}

Bytes WestFontDot() {
  static const int kHeights[4] = {13, 16, 20, 24};
  Bytes f(64, 0);
  for (int face = 0; face < 12; ++face) {
    // Heights repeat every four faces, so faces 4 and 8 are 13 rows high like face 0.
    int h = kHeights[face & 3];
    Put32(f, 4 * static_cast<std::size_t>(face), static_cast<std::uint32_t>(f.size()));
    f[48 + static_cast<std::size_t>(face)] = 8;
    if (face < 4) {
      for (int c = 0; c < 256; ++c) {
        for (int r = 0; r < h; ++r) f.push_back(r < 2 ? static_cast<std::uint8_t>(c) : 0);
      }
    } else {
      for (int c = 32; c < 256; ++c) {
        int adv = c == ' ' ? 4 : c == '&' ? 5 : c == 'A' ? 7 : c == 'B' ? 6 : 3;
        f.push_back(static_cast<std::uint8_t>(adv));
        f.push_back(0);
        // The cast drops the bits shifted past the byte, leaving the leftmost adv columns: an
        // advance of 5 gives 0xF8.
        std::uint8_t row = static_cast<std::uint8_t>(0xFF << (8 - adv));
        if (c == ' ') row = 0;
        for (int r = 0; r < h; ++r) f.push_back(row);
      }
    }
  }
  return f;
}

Bytes Unifont(int n) {
  // Rows are padded to whole bytes, so for n = 16 a row takes 2 bytes and a glyph 32.
  int stride = (n + 7) / 8;
  std::size_t g = static_cast<std::size_t>(n) * stride;
  Bytes f(3 * g, 0);
  std::fill(f.begin(), f.begin() + static_cast<std::ptrdiff_t>(g), 0xFF);
  for (int r = 0; r < n; ++r) f[g + static_cast<std::size_t>(r) * stride] = 0x80;
  std::fill(f.begin() + static_cast<std::ptrdiff_t>(2 * g), f.begin() + static_cast<std::ptrdiff_t>(2 * g + stride), 0xFF);
  return f;
}

Bytes VariantTable() {
  constexpr int kEntries = 0x9FA5 - 0x4E00 + 1;
  Bytes f(2 * kEntries, 0);
  for (int i = 0; i < kEntries; ++i) Put16(f, 2 * static_cast<std::size_t>(i), 0x4E00u + static_cast<std::uint32_t>(i));
  Put16(f, 0, 0x4E01);
  Put16(f, 4, 0);  // U+4E02: the list at position 0
  // Little-endian words 3, 4 and 0x8005: alternatives are stored relative to U+4E00, and the last
  // one carries the top bit.
  f.insert(f.end(), {0x03, 0x00, 0x04, 0x00, 0x05, 0x80});
  return f;
}

}  // namespace fontfix
