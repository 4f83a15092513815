#include "BitmapFontWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <vector>

#include "MarkPlacement.h"
#include "render/FontMBCS.h"
#include "render/GlyphRaster.h"

namespace {

constexpr int kHeights[4] = {13, 16, 20, 24};
constexpr int kUnifontGlyphs = 27497;

bool WriteAll(const std::string& path, const std::vector<std::uint8_t>& data) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  return std::fclose(f) == 0 && ok;
}

// The largest pixel size whose ascender and descender fit the height.
int FitPpem(const OutlineSource& face, int height, int* baseline) {
  for (int ppem = height; ppem > 4; --ppem) {
    int asc, desc, adv;
    face.PixelMetrics(ppem, &asc, &desc, &adv);
    if (asc + desc <= height) {
      *baseline = asc + (height - asc - desc) / 2;
      return ppem;
    }
  }
  *baseline = height - 2;
  return 4;
}

// Latin-1 character of a byte of the fixed faces (control bytes stay blank).
std::uint32_t FaceChar(int c) { return c < 0x20 || (c >= 0x7F && c < 0xA0) ? 0 : static_cast<std::uint32_t>(c); }

std::vector<std::uint8_t> FixedFace(const OutlineSource& face, int height, int* width) {
  int baseline;
  int ppem = FitPpem(face, height, &baseline);
  std::vector<std::uint8_t> probe(64 * 8, 0);
  int w = face.Render('M', ppem, 64, 8, 0, 0, probe);
  if (w <= 0) w = height / 2;
  *width = w;
  int stride = (w + 7) / 8;
  std::vector<std::uint8_t> out;
  for (int c = 0; c < 256; ++c) {
    std::vector<std::uint8_t> g(static_cast<std::size_t>(stride) * height, 0);
    if (std::uint32_t ch = FaceChar(c)) face.Render(ch, ppem, w, height, baseline, 0, g);
    out.insert(out.end(), g.begin(), g.end());
  }
  return out;
}

std::vector<std::uint8_t> ProportionalFace(const OutlineSource& face, int height, int* widest) {
  int baseline;
  int ppem = FitPpem(face, height, &baseline);
  int w = 1;
  std::vector<std::uint8_t> probe(64 * static_cast<std::size_t>(height), 0);
  for (int c = 32; c < 256; ++c) {
    if (std::uint32_t ch = FaceChar(c)) w = std::max(w, face.Render(ch, ppem, 512, height, baseline, 0, probe));
  }
  w = std::min(w, 255);
  *widest = w;
  int stride = (w + 7) / 8;
  std::vector<std::uint8_t> out;
  for (int c = 32; c < 256; ++c) {
    std::vector<std::uint8_t> g(static_cast<std::size_t>(stride) * height, 0);
    int adv = 0;
    if (std::uint32_t ch = FaceChar(c)) adv = face.Render(ch, ppem, w, height, baseline, 0, g);
    if (c == 32) adv = std::max(adv, height / 4);
    out.push_back(static_cast<std::uint8_t>(std::clamp(adv, 0, w)));
    out.push_back(0);
    out.insert(out.end(), g.begin(), g.end());
  }
  return out;
}

// GNU Unifont hex lines "XXXX:<32 or 64 hex digits>": 8x16 or 16x16 glyphs.
// Half-width forms and the super- and subscripts keep the left half of the
// square (the label text advances half a square for them).
bool IsHalfWidth(std::uint32_t c) { return (c >= 0xFF60 && c <= 0xFF9F) || (c >= 0x2070 && c <= 0x208F); }

// The codes of the basic plane that UnicodeData.txt assigns: the ones it
// lists, and the ranges it gives by their first and last codes.
std::vector<bool> ReadAssigned(const std::string& path) {
  std::vector<bool> assigned(0x10000, false);
  std::ifstream in(path);
  std::string line;
  std::uint32_t first = 0;
  while (std::getline(in, line)) {
    const auto semi = line.find(';');
    if (semi == std::string::npos || semi == 0) continue;
    const std::uint32_t code = static_cast<std::uint32_t>(std::stoul(line.substr(0, semi), nullptr, 16));
    if (code > 0xFFFF) continue;
    const std::string name = line.substr(semi + 1, line.find(';', semi + 1) - semi - 1);
    if (name.ends_with(", First>")) {
      first = code;
      continue;
    }
    const std::uint32_t from = name.ends_with(", Last>") ? first : code;
    for (std::uint32_t c = from; c <= code; ++c) assigned[c] = true;
  }
  return assigned;
}

std::map<std::uint32_t, std::vector<std::uint8_t>> ReadHex(const std::string& path) {
  std::map<std::uint32_t, std::vector<std::uint8_t>> m;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::uint32_t code = static_cast<std::uint32_t>(std::stoul(line.substr(0, colon), nullptr, 16));
    if (code > 0xFFFF) continue;
    std::string hex = line.substr(colon + 1);
    if (hex.size() != 32 && hex.size() != 64) continue;
    int wide = hex.size() == 64 ? 2 : 1;
    std::vector<std::uint8_t> g(32, 0);
    for (int r = 0; r < 16; ++r) {
      for (int b = 0; b < wide; ++b) {
        g[static_cast<std::size_t>(r * 2 + b)] =
            static_cast<std::uint8_t>(std::stoul(hex.substr(static_cast<std::size_t>((r * wide + b) * 2), 2), nullptr, 16));
      }
      if (wide == 1 && !IsHalfWidth(code)) {
        // Other narrow glyphs sit in the middle of the square.
        std::uint16_t v = static_cast<std::uint16_t>(g[static_cast<std::size_t>(r * 2)] << 4);
        g[static_cast<std::size_t>(r * 2)] = static_cast<std::uint8_t>(v >> 8);
        g[static_cast<std::size_t>(r * 2 + 1)] = static_cast<std::uint8_t>(v);
      }
    }
    m[code] = g;
  }
  return m;
}

// A 16x16 hex glyph scaled to an n x n square. Made larger, each pixel takes
// the source pixel it stands on; made smaller, each source pixel is set where
// it lands, so that a stroke one pixel thin is kept (taking only the pixels
// that the smaller grid stands on drops three rows and columns of 16 at 13
// pixels: the bar of ｣ and dots of ﾞ with them).
std::vector<std::uint8_t> ScaleHexGlyph(const std::vector<std::uint8_t>& hex, int n) {
  const int stride = (n + 7) / 8;
  std::vector<std::uint8_t> g(static_cast<std::size_t>(stride) * n, 0);
  auto source = [&](int x, int y) { return (hex[static_cast<std::size_t>(y * 2 + (x >> 3))] & (0x80 >> (x & 7))) != 0; };
  auto set = [&](int x, int y) {
    g[static_cast<std::size_t>(y * stride + (x >> 3))] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
  };
  if (n < 16) {
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x)
        if (source(x, y)) set(x * n / 16, y * n / 16);
  } else {
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x)
        if (source(x * 16 / n, y * 16 / n)) set(x, y);
  }
  return g;
}

bool IsBlank(const std::vector<std::uint8_t>& g) {
  return std::all_of(g.begin(), g.end(), [](std::uint8_t b) { return b == 0; });
}

}  // namespace

bool WriteWestFontDot(const std::string& path, const OutlineSource& mono, const OutlineSource& regular,
                      const OutlineSource& bold) {
  std::vector<std::uint8_t> file(64, 0);
  for (int f = 0; f < 12; ++f) {
    int height = kHeights[f & 3];
    int width = 0;
    std::vector<std::uint8_t> face;
    if (f < 4) face = FixedFace(mono, height, &width);
    else face = ProportionalFace(f < 8 ? regular : bold, height, &width);
    std::uint32_t off = static_cast<std::uint32_t>(file.size());
    for (int i = 0; i < 4; ++i) file[static_cast<std::size_t>(4 * f + i)] = static_cast<std::uint8_t>(off >> (8 * i));
    file[static_cast<std::size_t>(48 + f)] = static_cast<std::uint8_t>(width);
    file.insert(file.end(), face.begin(), face.end());
  }
  return WriteAll(path, file);
}

bool WriteUnifont(const std::string& path, int n, const UnifontSOURCES& src) {
  int stride = (n + 7) / 8;
  std::size_t glyphBytes = static_cast<std::size_t>(stride) * n;
  std::vector<std::uint8_t> file(glyphBytes * kUnifontGlyphs, 0);
  std::vector<bool> filled(kUnifontGlyphs, false);
  std::map<std::uint32_t, std::vector<std::uint8_t>> hex;
  if (!src.unifontHex.empty()) hex = ReadHex(src.unifontHex);
  if (!src.unicodeData.empty()) {
    const std::vector<bool> assigned = ReadAssigned(src.unicodeData);
    std::erase_if(hex, [&](const auto& entry) { return !assigned[entry.first]; });
  }
  int ideoBase = 0, fallBase = 0;
  int ideoPpem = 0, fallPpem = 0;
  if (src.ideographs) {
    ideoPpem = n;
    ideoBase = n - (n + 4) / 8;
  }
  if (src.fallback) fallPpem = FitPpem(*src.fallback, n, &fallBase);
  for (std::uint32_t c = 0x80; c <= 0xFFFF; ++c) {
    DWORD code = CharToFontCode(c);
    if (code < 0x8000 || code > 0xFFFF) continue;
    // Neighbouring blocks share their edge codes (U+3D36..U+3D3F and
    // U+FF01..U+FF0A, U+034F and U+0370, ...): the shared slot holds the
    // character that the code stands for when it is read back.
    if (FontCodeToChar(code) != c) continue;
    int lead = static_cast<int>(code >> 8), trail = static_cast<int>(code & 0xFF);
    int index = (lead - 128) * 223 + trail - 128 - (lead >= 0x88 ? 669 : 0);
    if (index < 0 || index >= kUnifontGlyphs || filled[static_cast<std::size_t>(index)]) continue;
    std::vector<std::uint8_t> g(glyphBytes, 0);
    bool half = IsHalfWidth(c);
    auto it = hex.find(c);
    if (n == 16 && it != hex.end()) {
      g = it->second;
    } else {
      int adv = -1;
      const OutlineSource* face = nullptr;
      int ppem = 0, base = 0;
      if (src.ideographs && src.ideographs->Has(c)) {
        face = src.ideographs;
        ppem = ideoPpem;
        base = ideoBase;
      } else if (src.fallback && src.fallback->Has(c)) {
        face = src.fallback;
        ppem = fallPpem;
        base = fallBase;
      }
      if (face) {
        adv = face->Render(c, ppem, n, n, base, 0, g);
        if (adv > 0 && adv < n && !half) {
          // Centre narrow glyphs in the square.
          std::fill(g.begin(), g.end(), 0);
          face->Render(c, ppem, n, n, base, (n - adv) / 2, g);
        }
      }
      // Neither face has it (the half-width katakana and marks, among
      // others), or the face's glyph is blank (the kana iteration marks ゝ ゞ
      // and the small ゕ ゖ of the ideograph face): the 16-pixel hex glyph,
      // scaled to the square.
      if ((!face || IsBlank(g)) && it != hex.end() && !MeantBlank(c)) g = ScaleHexGlyph(it->second, n);
    }
    if (double shift = 0; MarkColumnShift(c, &shift)) PlaceMarkBitmap(g, n, shift);
    SeatStopBitmap(g, n, n - (n + 4) / 8, c);
    SeatBracketBitmap(g, n, c);
    JoinDashBitmap(g, n, c);
    if (IsBlank(g) && c != 0x3000) continue;
    std::memcpy(&file[static_cast<std::size_t>(index) * glyphBytes], g.data(), glyphBytes);
    filled[static_cast<std::size_t>(index)] = true;
  }
  return WriteAll(path, file);
}
