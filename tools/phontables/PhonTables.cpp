// Builds the phonetic tables of the program folder from Unicode's reading
// data (Unihan_Readings.txt, compressed as Debian ships it):
//   autophon.tbl  one 32-bit entry per ideograph U+4E00..U+9FA5: the usual
//                 Mandarin reading as a syllable code in the low half and a
//                 second reading, when the character has one, in the high half;
//   AutoHg.tbl    one UTF-16 unit per ideograph: its first Hangul reading.
// Usage: qz_phontables <Unihan_Readings.txt.bz2> <output folder>
#include <bzlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "text/layout/Phonetics.h"

namespace {

constexpr int kFirst = 0x4E00, kCount = 0x9FA5 - 0x4E00 + 1;

bool ReadAll(const char* path, std::string& out) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  int error = 0;
  BZFILE* bz = BZ2_bzReadOpen(&error, f, 0, 0, nullptr, 0);
  if (error != BZ_OK) {
    std::fclose(f);
    return false;
  }
  char buffer[65536];
  for (;;) {
    const int n = BZ2_bzRead(&error, bz, buffer, sizeof buffer);
    if (n > 0) out.append(buffer, n);
    if (error != BZ_OK) break;
  }
  BZ2_bzReadClose(&error, bz);
  std::fclose(f);
  return true;
}

// Next code point of UTF-8 text at s[i].
unsigned NextCodePoint(const std::string& s, std::size_t& i) {
  const unsigned char c = static_cast<unsigned char>(s[i++]);
  if (c < 0x80) return c;
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
  unsigned cp = c & (0x3F >> extra);
  while (extra-- && i < s.size()) cp = cp << 6 | (static_cast<unsigned char>(s[i++]) & 0x3F);
  return cp;
}

// A toned pinyin syllable to a syllable code; 0 when it does not spell one.
WORD SyllableCode(const std::string& syllable) {
  static const struct {
    unsigned cp;
    char letter;
    int tone;  // tone index: 0 first, 2 second, 3 third, 4 fourth
  } kToned[] = {
      {0x101, 'a', 0}, {0xE1, 'a', 2}, {0x1CE, 'a', 3}, {0xE0, 'a', 4}, {0x113, 'e', 0}, {0xE9, 'e', 2},
      {0x11B, 'e', 3}, {0xE8, 'e', 4}, {0x12B, 'i', 0}, {0xED, 'i', 2}, {0x1D0, 'i', 3}, {0xEC, 'i', 4},
      {0x14D, 'o', 0}, {0xF3, 'o', 2}, {0x1D2, 'o', 3}, {0xF2, 'o', 4}, {0x16B, 'u', 0}, {0xFA, 'u', 2},
      {0x1D4, 'u', 3}, {0xF9, 'u', 4}, {0x1D6, 'v', 0}, {0x1D8, 'v', 2}, {0x1DA, 'v', 3}, {0x1DC, 'v', 4},
      {0xFC, 'v', -1}, {0xEA, '{', -1}, {0x1EBF, '{', 2}, {0x1EC1, '{', 4},
  };
  std::string letters;
  int tone = 1;
  for (std::size_t i = 0; i < syllable.size();) {
    const unsigned cp = NextCodePoint(syllable, i);
    if (cp >= 'a' && cp <= 'z') {
      letters += static_cast<char>(cp);
      continue;
    }
    if (cp == 0x304) {  // a combining macron after a base letter
      tone = 0;
      continue;
    }
    bool known = false;
    for (const auto& t : kToned)
      if (t.cp == cp) {
        letters += t.letter;
        if (t.tone >= 0) tone = t.tone;
        known = true;
      }
    if (!known) return 0;
  }
  const WORD code = ParsePinyin(letters.c_str());
  if (!code && letters != "a") return 0;
  return static_cast<WORD>(code + tone * 256);
}

std::vector<std::string> Words(const std::string& value) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < value.size()) {
    while (i < value.size() && (value[i] == ' ' || value[i] == ',')) ++i;
    std::size_t j = i;
    while (j < value.size() && value[j] != ' ' && value[j] != ',') ++j;
    if (j > i) out.push_back(value.substr(i, j - i));
    i = j;
  }
  return out;
}

bool WriteFile(const std::string& path, const void* data, std::size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: qz_phontables <Unihan_Readings.txt.bz2> <output folder>\n");
    return 2;
  }
  std::string text;
  if (!ReadAll(argv[1], text)) {
    std::fprintf(stderr, "qz_phontables: cannot read %s\n", argv[1]);
    return 1;
  }
  std::vector<std::vector<WORD>> readings(kCount), dictionary(kCount);
  std::vector<WORD> hangul(kCount, 0);
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line.size() < 8 || line[0] != 'U') continue;
    const std::size_t tab1 = line.find('\t'), tab2 = line.find('\t', tab1 + 1);
    if (tab1 == std::string::npos || tab2 == std::string::npos) continue;
    const unsigned cp = static_cast<unsigned>(std::strtoul(line.c_str() + 2, nullptr, 16));
    if (cp < kFirst || cp >= kFirst + kCount) continue;
    const std::string field = line.substr(tab1 + 1, tab2 - tab1 - 1), value = line.substr(tab2 + 1);
    std::vector<WORD>& r = field == "kMandarin" ? readings[cp - kFirst] : dictionary[cp - kFirst];
    if (field == "kMandarin" || field == "kHanyuPinyin") {
      for (const std::string& w : Words(value)) {
        const std::size_t colon = w.find(':');
        const WORD code = SyllableCode(colon == std::string::npos ? w : w.substr(colon + 1));
        if (!code) continue;
        bool seen = false;
        for (WORD x : r) seen = seen || x == code;
        if (!seen) r.push_back(code);
      }
    } else if (field == "kHangul" && !hangul[cp - kFirst]) {
      std::size_t i = 0;
      hangul[cp - kFirst] = static_cast<WORD>(NextCodePoint(value, i));
    }
  }
  // The usual reading first, then the dictionary's others.
  for (int i = 0; i < kCount; ++i)
    for (WORD code : dictionary[i]) {
      bool seen = false;
      for (WORD x : readings[i]) seen = seen || x == code;
      if (!seen && !readings[i].empty()) readings[i].push_back(code);
    }
  std::vector<DWORD> table(kCount, 0);
  for (int i = 0; i < kCount; ++i) {
    const std::vector<WORD>& r = readings[i];
    if (r.empty()) continue;
    table[i] = r[0];
    if (r.size() > 1) table[i] |= static_cast<DWORD>(r[1]) << 16;
  }
  const std::string folder = argv[2];
  if (!WriteFile(folder + "/autophon.tbl", table.data(), table.size() * 4) ||
      !WriteFile(folder + "/AutoHg.tbl", hangul.data(), hangul.size() * 2)) {
    std::fprintf(stderr, "qz_phontables: cannot write the tables into %s\n", argv[2]);
    return 1;
  }
  return 0;
}
