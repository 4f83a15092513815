/*
 * Lays out vector font files in memory and writes each finished image in one go. The writers
 * append scrambled glyph records through AppendRecord, collect their index entries, and patch
 * offsets and settings into space filled with zeros beforehand. An index entry has 24 bits for the
 * offset, so an image over 0xFFFFFF bytes is refused before it reaches the disk. WriteWestFontVct
 * packs several fonts behind one directory, while WriteVctFile holds a single code range whose
 * 256-byte head stands at the front or at the end.
 */
#include "VectorFontWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "render/FontFiles.h"
#include "render/GlyphRecordCodec.h"
#include "GlyphEncoder.h"

namespace {

// Overwrites four bytes, low byte first, that must already exist; it does not grow the buffer.
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void Append32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

bool WriteAll(const std::string& path, const std::vector<std::uint8_t>& data) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  // The close counts too, as buffered bytes may fail to reach the disk only then.
  return std::fclose(f) == 0 && ok;
}

// Appends a scrambled record and answers its index entry.
std::uint32_t AppendRecord(std::vector<std::uint8_t>& file, const GlyphRECORD& g) {
  // Scrambling takes the entry as input, so the entry is made first, from the file size before the
  // append, which is where the record will start.
  std::uint32_t entry = MakeIndexEntry(static_cast<std::uint32_t>(file.size()), g.em);
  std::vector<std::uint8_t> rec = g.record;
  ScrambleGlyphRecord(rec.data(), rec.size(), entry);
  file.insert(file.end(), rec.begin(), rec.end());
  return entry;
}

}  // namespace

std::uint32_t MakeIndexEntry(std::uint32_t offset, int em) {
  // Coding and winding mark make 0x0B000000, so offset 0x1234 gives 0x0B001234 before the size
  // class goes into the top four bits. Higher offset bits are cut off without notice; the writers'
  // size check covers that.
  return (offset & 0xFFFFFF) | 3u << 24 | 1u << 27 | static_cast<std::uint32_t>(SizeClassOfEm(em)) << 28;
}

std::uint32_t CodeSizeClass(std::uint32_t code) {
  static const std::uint32_t kEdges[] = {128,  256,  384,  512,  592,  688,  768,  880,  976, 1024,
                                         1120, 1152, 1280, 7680, 7936, 8192, 8448, 8592, 10240};
  // Class bits start at bit 8 and move up one per edge passed: 65 gives 0x100, 233 gives 0x200,
  // and 10240 or more passes 19 edges and gives 0x8000000.
  std::uint32_t bit = 0x100;
  for (std::uint32_t e : kEdges) {
    if (code < e) return bit;
    bit <<= 1;
  }
  return bit;
}

bool WriteWestFontVct(const std::string& path, const std::vector<WestFONT>& fonts) {
  std::vector<std::uint8_t> file(12 + fonts.size() * kWestDirectoryRecord, 0);
  Put32(file, 0, kWestFontSignature);
  Put32(file, 4, 12);
  Put32(file, 8, static_cast<std::uint32_t>(fonts.size()));
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    const WestFONT& f = fonts[i];
    // The tables run over every index the reader may look up, so that no
    // look-up reads past them into other data.
    int count = f.firstCode >= 0x2000 ? static_cast<int>(0x10000 - f.firstCode) : 0x3000 - 6432;
    // 5856 entries for a font starting below 0x2000, 57344 for one starting at 0x2000; codes
    // without a glyph or advance keep 0.
    std::vector<std::uint32_t> index(static_cast<std::size_t>(count), 0);
    std::vector<std::uint16_t> adv(static_cast<std::size_t>(count), 0);
    std::uint32_t coverage = 0;
    std::uint32_t readSize = 0;
    for (const auto& g : f.glyphs) {
      int k = WestGlyphIndex(f.firstCode, g.code);
      if (k < 0) continue;
      index[static_cast<std::size_t>(k)] = AppendRecord(file, g);
      coverage |= CodeSizeClass(g.code);
      readSize = std::max<std::uint32_t>(readSize, static_cast<std::uint32_t>(g.record.size()));
    }
    for (const auto& a : f.advances) {
      int k = WestGlyphIndex(f.firstCode, a.first);
      if (k >= 0 && k < count) adv[static_cast<std::size_t>(k)] = a.second;
    }
    std::uint32_t indexOffset = static_cast<std::uint32_t>(file.size());
    for (std::uint32_t e : index) Append32(file, e);
    std::uint32_t advanceOffset = static_cast<std::uint32_t>(file.size());
    for (std::uint16_t a : adv) {
      file.push_back(static_cast<std::uint8_t>(a));
      file.push_back(static_cast<std::uint8_t>(a >> 8));
    }
    // Sorted as a copy, since the fonts are const. The key has the right character in its high
    // byte, so the pair A (0x41), V (0x56) counts as 0x5641: order is by right character, then by
    // left.
    auto kern = f.kerning;
    std::sort(kern.begin(), kern.end(), [](const WestFONT::Kern& a, const WestFONT::Kern& b) {
      return (a.left | a.right << 8) < (b.left | b.right << 8);
    });
    std::uint32_t kernOffset = static_cast<std::uint32_t>(file.size());
    for (const auto& k : kern) {
      file.push_back(k.left);
      file.push_back(k.right);
      file.push_back(static_cast<std::uint8_t>(k.amount));
      file.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(k.amount) >> 8));
    }
    std::size_t rec = 12 + i * kWestDirectoryRecord;
    // At most 63 bytes, so that each 64-byte name field keeps a closing zero from the initial
    // fill.
    std::size_t n = std::min<std::size_t>(f.name.size(), 63);
    std::memcpy(&file[rec], f.name.data(), n);
    std::memcpy(&file[rec + 64], f.name.data(), n);
    Put32(file, rec + 140, f.fontId);
    std::size_t m = rec + 144;
    Put32(file, m + 0, 0);
    Put32(file, m + 4, coverage);
    Put32(file, m + 8, f.firstCode);
    Put32(file, m + 12, static_cast<std::uint32_t>(count));
    Put32(file, m + 16, indexOffset);
    Put32(file, m + 20, advanceOffset);
    Put32(file, m + 24, static_cast<std::uint32_t>(kern.size()));
    Put32(file, m + 28, kernOffset);
    // Default baseline settings: 160 leaves the glyph where it is designed.
    for (int k = 0; k < 4; ++k) file[m + 32 + k] = 160;
    Put32(file, m + 36, readSize);
  }
  if (file.size() > 0xFFFFFF) {
    std::fprintf(stderr, "fontbuild: %s is over 16 MB\n", path.c_str());
    return false;
  }
  return WriteAll(path, file);
}

bool WriteVctFile(const std::string& path, const VctFONT& font, bool atEnd) {
  // lastCode must not be below firstCode, or this unsigned count wraps.
  std::uint32_t count = font.lastCode - font.firstCode + 1;
  std::vector<std::uint8_t> file;
  std::size_t headAt = 0;
  if (!atEnd) {
    file.assign(256, 0);
    std::memcpy(file.data(), "VCT3", 4);
  }
  std::uint32_t tableOffset = static_cast<std::uint32_t>(file.size());
  file.resize(file.size() + static_cast<std::size_t>(count) * 4, 0);
  // Codes outside the range are dropped, and of two glyphs with one code the later wins. The map
  // holds pointers into font.glyphs.
  std::map<std::uint32_t, const GlyphRECORD*> byCode;
  for (const auto& g : font.glyphs) {
    if (g.code >= font.firstCode && g.code <= font.lastCode) byCode[g.code] = &g;
  }
  // Records in code order, so that a record ends where the next begins.
  for (const auto& [code, g] : byCode) {
    std::uint32_t entry = AppendRecord(file, *g);
    Put32(file, tableOffset + (code - font.firstCode) * 4, entry);
  }
  if (atEnd) {
    headAt = file.size();
    file.resize(file.size() + 256, 0);
    std::memcpy(&file[headAt], "VCT3", 4);
  }
  // The fields start 128 bytes into the head, wherever it stands.
  std::size_t h = headAt + 128;
  Put32(file, h + 0, font.firstCode);
  Put32(file, h + 4, font.lastCode);
  Put32(file, h + 8, 0);
  Put32(file, h + 12, 0);
  Put32(file, h + 16, tableOffset);
  Put32(file, h + 40, font.flags | 1u << 20);
  if (file.size() > 0xFFFFFF) {
    std::fprintf(stderr, "fontbuild: %s is over 16 MB\n", path.c_str());
    return false;
  }
  return WriteAll(path, file);
}
