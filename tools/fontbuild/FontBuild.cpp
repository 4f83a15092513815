// fontbuild: writes every font file the player reads, from fonts that the
// system ships (DejaVu, WenQuanYi Zen Hei, GNU Unifont), through FreeType.
//
//   fontbuild <program folder>
//
// writes into the program folder westfont.vct, spc.vct, westfont.dot,
// unifont.13, unifont.16, unifont.20, unifont.24, simchi.trs, tradchi.trs,
// japkanji.trs and korhanja.trs, and into its "font" sub-folder the
// registered vector fonts cjkss.vct, cjkh.vct, usyms.vct and usymh.vct.
//
// Choices the font format leaves to the files and their reader (both sides
// share render/GlyphRecordCodec):
// - Every stored glyph record is scrambled by XOR with a key stream seeded by
//   its index entry (see GlyphRecordCodec.h for the generator).
// - Packed records (codings 0-2) use the fixed Huffman tree described in
//   GlyphRecordCodec.h; this tool writes every outline as a plain outline
//   record (coding 3, see GlyphEncoder.h) at 1024 units to the em, or 512 or
//   256 for glyphs too large for a 4096-byte record, with the non-zero winding
//   mark set (the outlines come from TrueType faces).
// - Cells: design y runs down from the top of the em cell; western and symbol
//   glyphs stand on a baseline 0.8 em down, ideographs 0.88 em down. The four
//   default baseline settings of every western font are 160 (no shift).
// - Western fonts: DejaVu Serif is the default western font 0x05FF0D2A; the
//   other faces take the FontID of their PANOSE classification.
// - The unifont files leave out the hex file's pictures of codes that
//   Unicode's UnicodeData.txt (from the unicode-data package) leaves
//   unassigned, when that file is found.
// - Variant tables come from Unicode's Unihan_Variants.txt when it is found
//   ($QZ_UNIHAN_FILE, else /usr/share/unicode/Unihan_Variants.txt or its .bz2
//   from the unicode-data package): simplified and traditional variants (the
//   traditional table also reads Unihan_IRGSources and
//   Unihan_DictionaryLikeData beside it, to put a simplified character's
//   traditional form before itself); the Japanese and Korean tables read
//   Unihan_IRGSources (and Unihan_DictionaryIndices, for the forms the
//   variant data does not link) and map an ideograph that is not a form of
//   their region to its variants that are. Without the data every ideograph is its own
//   variant.
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BitmapFontWriter.h"
#include "GlyphEncoder.h"
#include "MarkPlacement.h"
#include "NumberGlyphs.h"
#include "OutlineSource.h"
#include "VariantTables.h"
#include "VectorFontWriter.h"
#include "render/FontID.h"

namespace {

constexpr double kWesternBaseline = 0.8;
constexpr double kIdeographBaseline = 0.88;

std::string g_dejavu = "/usr/share/fonts/truetype/dejavu/";
std::string g_wqy = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";
std::string g_unifontHex = "/usr/share/unifont/unifont.hex";
std::string g_unihan = "/usr/share/unicode/Unihan_Variants.txt";
std::string g_unicodeData = "/usr/share/unicode/UnicodeData.txt";
std::mutex g_log;
std::atomic<bool> g_failed{false};

bool Exists(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0;
}

void Report(const std::string& path, double seconds) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  std::lock_guard<std::mutex> lock(g_log);
  std::printf("fontbuild: %-28s %9lld bytes  %6.2f s\n", path.substr(path.rfind('/') + 1).c_str(),
              static_cast<long long>(st.st_size), seconds);
}

void Fail(const std::string& what) {
  std::lock_guard<std::mutex> lock(g_log);
  std::fprintf(stderr, "fontbuild: cannot write %s\n", what.c_str());
  g_failed = true;
}

bool OpenFace(OutlineSource& src, const std::string& path, int index = 0) {
  if (src.Open(path, index)) return true;
  std::lock_guard<std::mutex> lock(g_log);
  std::fprintf(stderr, "fontbuild: cannot open %s\n", path.c_str());
  return false;
}

bool EncodeGlyph(const Outline& o, std::uint32_t code, GlyphRECORD* g) {
  int em = 0;
  g->code = code;
  g->record = EncodeOutlineFitted(o, &em);
  g->em = em;
  return !g->record.empty();
}

// ---- westfont.vct ----

struct WestFACE {
  const char* file;
  const char* name;
  std::uint32_t fixedId;  // 0: from the PANOSE classification
  // The face of the same weight and slant that fills the codes this one
  // lacks (symbols, arrows, enclosed numbers, dingbats...), or none.
  const char* fill;
};

const WestFACE kWestFaces[] = {
    {"DejaVuSerif.ttf", "DejaVu Serif", kDefaultWesternFontId, "DejaVuSans.ttf"},
    {"DejaVuSerif-Bold.ttf", "DejaVu Serif Bold", 0, "DejaVuSans-Bold.ttf"},
    {"DejaVuSerif-Italic.ttf", "DejaVu Serif Italic", 0, "DejaVuSans-Oblique.ttf"},
    {"DejaVuSerif-BoldItalic.ttf", "DejaVu Serif Bold Italic", 0, "DejaVuSans-BoldOblique.ttf"},
    {"DejaVuSans.ttf", "DejaVu Sans", 0, nullptr},
    {"DejaVuSans-Bold.ttf", "DejaVu Sans Bold", 0, nullptr},
    {"DejaVuSans-Oblique.ttf", "DejaVu Sans Oblique", 0, nullptr},
    {"DejaVuSans-BoldOblique.ttf", "DejaVu Sans Bold Oblique", 0, nullptr},
    {"DejaVuSansMono.ttf", "DejaVu Sans Mono", 0, "DejaVuSans.ttf"},
    {"DejaVuSansMono-Bold.ttf", "DejaVu Sans Mono Bold", 0, "DejaVuSans-Bold.ttf"},
    // Slanted fixed-pitch faces keep their pitch and slant in the letters
    // they leave to the program's fonts.
    {"DejaVuSansMono-Oblique.ttf", "DejaVu Sans Mono Oblique", 0, "DejaVuSans-Oblique.ttf"},
    {"DejaVuSansMono-BoldOblique.ttf", "DejaVu Sans Mono Bold Oblique", 0, "DejaVuSans-BoldOblique.ttf"},
};

// Codes of the western layout: below U+0500, U+1E00..U+1FFF and
// U+2100..U+2BFF (the reader sends U+2000..U+20FF to the symbol fonts).
bool IsWesternCode(std::uint32_t c) {
  return (c >= 0x21 && c < 0x500) || (c >= 0x1E00 && c < 0x2000) || (c >= 0x2100 && c < 0x2C00);
}

bool BuildWestFont(const WestFACE& face, WestFONT* out) {
  OutlineSource src, fill;
  if (!OpenFace(src, g_dejavu + face.file)) return false;
  const bool haveFill = face.fill != nullptr && OpenFace(fill, g_dejavu + face.fill);
  out->name = face.name;
  out->firstCode = 0x20;
  if (face.fixedId) {
    out->fontId = face.fixedId;
  } else {
    std::uint8_t panose[10];
    src.Panose(panose);
    out->fontId = FontIdFromPanose(panose);
  }
  Outline o;
  if (src.Get(' ', kWesternBaseline, &o)) {
    out->advances.push_back({0x20, static_cast<std::uint16_t>(std::lround(o.advance * 256))});
  }
  for (std::uint32_t c = 0x21; c < 0x2C00; ++c) {
    if (!IsWesternCode(c)) continue;
    bool ok = IsFormulaGlyph(c) ? FormulaGlyph(c, src, kWesternBaseline, &o) : src.Get(c, kWesternBaseline, &o);
    // A code the face lacks takes the filling face's glyph with that glyph's
    // own advance, so that it neither overlaps its neighbour nor falls back
    // to a full-width bitmap.
    if (!ok && haveFill) ok = fill.Get(c, kWesternBaseline, &o);
    if (!ok) continue;
    GlyphRECORD g;
    if (!EncodeGlyph(o, c, &g)) continue;
    out->glyphs.push_back(std::move(g));
    long adv = std::lround(o.advance * 256);
    out->advances.push_back({c, static_cast<std::uint16_t>(std::clamp(adv, 1L, 65535L))});
  }
  for (std::uint32_t a = 0x20; a < 0x100; ++a) {
    for (std::uint32_t b = 0x20; b < 0x100; ++b) {
      double k = src.Kerning(a, b);
      long v = std::lround(k * 256);
      if (v != 0) {
        out->kerning.push_back({static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b),
                                static_cast<std::int16_t>(std::clamp(v, -32768L, 32767L))});
      }
    }
  }
  return true;
}

void JobWestFont(const std::string& bin) {
  auto t0 = std::chrono::steady_clock::now();
  std::vector<WestFONT> fonts(std::size(kWestFaces));
  std::vector<std::thread> threads;
  std::vector<char> ok(fonts.size(), 0);
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    threads.emplace_back([&, i] { ok[i] = BuildWestFont(kWestFaces[i], &fonts[i]); });
  }
  for (auto& t : threads) t.join();
  std::vector<WestFONT> built;
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    if (!ok[i]) continue;
    // Ids stay unique so that each face can be asked for.
    for (bool clash = true; clash;) {
      clash = false;
      for (const auto& f : built) {
        if (f.fontId == fonts[i].fontId) {
          ++fonts[i].fontId;
          clash = true;
        }
      }
    }
    built.push_back(std::move(fonts[i]));
  }
  std::string path = bin + "/westfont.vct";
  if (built.empty() || !WriteWestFontVct(path, built)) return Fail(path);
  Report(path, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
}

// ---- VCT3 files ----

void JobSpc(const std::string& bin) {
  auto t0 = std::chrono::steady_clock::now();
  OutlineSource digits, ideo;
  if (!OpenFace(digits, g_dejavu + "DejaVuSans-Bold.ttf")) return Fail("spc.vct");
  bool haveIdeo = Exists(g_wqy) && OpenFace(ideo, g_wqy);
  VctFONT f;
  f.firstCode = kNumberGlyphBase;
  f.lastCode = kNumberGlyphBase + 112 * (kLastNumberStyle - kFirstNumberStyle + 1) - 1;
  for (int s = kFirstNumberStyle; s <= kLastNumberStyle; ++s) {
    if (s >= 17 && !haveIdeo) continue;
    for (int n = 0; n < 100; ++n) {
      Outline o;
      if (!NumberGlyph(s, n, digits, ideo, kWesternBaseline, &o)) continue;
      GlyphRECORD g;
      if (EncodeGlyph(o, kNumberGlyphBase + 112 * static_cast<std::uint32_t>(s - kFirstNumberStyle) +
                             static_cast<std::uint32_t>(n), &g)) {
        f.glyphs.push_back(std::move(g));
      }
    }
  }
  std::string path = bin + "/spc.vct";
  if (!WriteVctFile(path, f, false)) return Fail(path);
  Report(path, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
}

void JobIdeographs(const std::string& path, int faceIndex) {
  auto t0 = std::chrono::steady_clock::now();
  OutlineSource src;
  if (!OpenFace(src, g_wqy, faceIndex)) return Fail(path);
  VctFONT f;
  f.firstCode = 0x4E00;
  f.lastCode = 0x9FA5;
  f.flags = 1;  // stem hinting
  for (std::uint32_t c = f.firstCode; c <= f.lastCode; ++c) {
    Outline o;
    GlyphRECORD g;
    if (src.Get(c, kIdeographBaseline, &o) && EncodeGlyph(o, c, &g)) f.glyphs.push_back(std::move(g));
  }
  if (!WriteVctFile(path, f, false)) return Fail(path);
  Report(path, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
}

// The high bytes of the row groups 7 to 13 that the symbol fonts cover.
std::uint32_t GroupHighByte(std::uint32_t group) {
  if (group == 7) return 0x20;
  if (group <= 11) return 0x30 + (group - 8);
  return group == 12 ? 0xFE : 0xFF;
}

void JobSymbols(const std::string& path, int faceIndex, const char* western) {
  auto t0 = std::chrono::steady_clock::now();
  OutlineSource cjk, west;
  if (!OpenFace(cjk, g_wqy, faceIndex) || !OpenFace(west, g_dejavu + western)) return Fail(path);
  VctFONT f;
  f.firstCode = 0x10700;
  f.lastCode = 0x10DFF;
  for (std::uint32_t rg = f.firstCode; rg <= f.lastCode; ++rg) {
    std::uint32_t code = GroupHighByte((rg >> 8) & 0xFF) << 8 | (rg & 0xFF);
    // Punctuation and currency signs come from the western face, the rest
    // (CJK punctuation, kana, full-width forms) from the ideograph face.
    bool westFirst = code < 0x2100;
    const OutlineSource& a = westFirst ? west : cjk;
    const OutlineSource& b = westFirst ? cjk : west;
    Outline o;
    bool ok = a.Get(code, westFirst ? kWesternBaseline : kIdeographBaseline, &o) ||
              b.Get(code, westFirst ? kIdeographBaseline : kWesternBaseline, &o);
    if (double shift = 0; ok && MarkColumnShift(code, &shift)) PlaceMarkOutline(&o, shift);
    if (ok) SeatBracketOutline(&o, code);
    if (ok) JoinDashOutline(&o, code);
    GlyphRECORD g;
    if (ok && !o.contours.empty() && EncodeGlyph(o, rg, &g)) f.glyphs.push_back(std::move(g));
  }
  if (!WriteVctFile(path, f, false)) return Fail(path);
  Report(path, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
}

// ---- bitmap fonts ----

void JobDot(const std::string& bin) {
  auto t0 = std::chrono::steady_clock::now();
  OutlineSource mono, regular, bold;
  if (!OpenFace(mono, g_dejavu + "DejaVuSansMono.ttf") || !OpenFace(regular, g_dejavu + "DejaVuSans.ttf") ||
      !OpenFace(bold, g_dejavu + "DejaVuSans-Bold.ttf")) {
    return Fail("westfont.dot");
  }
  std::string path = bin + "/westfont.dot";
  if (!WriteWestFontDot(path, mono, regular, bold)) return Fail(path);
  Report(path, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
}

void JobUnifont(const std::string& bin, int size) {
  auto t0 = std::chrono::steady_clock::now();
  OutlineSource ideo, fallback;
  UnifontSOURCES src;
  if (Exists(g_wqy) && OpenFace(ideo, g_wqy)) src.ideographs = &ideo;
  // Grid-fitting the ideograph face in one bit drops its thin strokes (the
  // bar of a corner bracket vanishes); its plain outlines keep them.
  ideo.SetHinting(false);
  if (OpenFace(fallback, g_dejavu + "DejaVuSans.ttf")) src.fallback = &fallback;
  if (Exists(g_unifontHex)) src.unifontHex = g_unifontHex;
  if (Exists(g_unicodeData)) src.unicodeData = g_unicodeData;
  std::string path = bin + "/unifont." + std::to_string(size);
  if (!WriteUnifont(path, size, src)) return Fail(path);
  Report(path, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
}

void JobVariants(const std::string& bin) {
  auto t0 = std::chrono::steady_clock::now();
  // The Chinese tables take one variant field; the Japanese and Korean ones
  // map what has no source of their region to a variant that has one.
  struct Table {
    const char* file;
    const char* field;
    const char* regionField;
  } tables[] = {{"simchi.trs", "kSimplifiedVariant", nullptr},
                {"tradchi.trs", "kTraditionalVariant", nullptr},
                {"japkanji.trs", nullptr, "kIRG_JSource"},
                {"korhanja.trs", nullptr, "kIRG_KSource"}};
  std::string source = g_unihan;
  if (const char* f = std::getenv("QZ_UNIHAN_FILE")) {
    source = f;
  } else if (!Exists(source)) {
    source += ".bz2";
  }
  // The sources file lies beside the variants file, compressed alike.
  const std::string sources = UnihanFileBeside(source, "Unihan_IRGSources");
  const std::string frequencies = UnihanFileBeside(source, "Unihan_DictionaryLikeData");
  for (const auto& t : tables) {
    VariantMAP m;
    if (t.field && Exists(source)) m = ReadUnihanVariants(source, t.field);
    if (t.field && std::strcmp(t.field, "kTraditionalVariant") == 0 && Exists(source) && Exists(sources))
      m = ReadTraditionalForms(source, sources, frequencies);
    if (t.regionField && Exists(source) && Exists(sources)) m = ReadRegionalVariants(source, sources, t.regionField);
    std::string path = bin + "/" + t.file;
    if (!WriteVariantTable(path, m)) return Fail(path);
    Report(path, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fontbuild <program folder>\n");
    return 2;
  }
  if (const char* d = std::getenv("QZ_DEJAVU_DIR")) g_dejavu = std::string(d) + "/";
  if (!Exists(g_dejavu + "DejaVuSerif.ttf")) {
    std::fprintf(stderr, "fontbuild: DejaVu fonts not found in %s\n", g_dejavu.c_str());
    return 1;
  }
  bool haveCjk = Exists(g_wqy);
  if (!haveCjk) std::fprintf(stderr, "fontbuild: %s not found; no ideograph fonts\n", g_wqy.c_str());
  std::string bin = argv[1];
  std::string fontDir = bin + "/font";
  ::mkdir(bin.c_str(), 0755);
  ::mkdir(fontDir.c_str(), 0755);
  auto t0 = std::chrono::steady_clock::now();
  std::vector<std::function<void()>> jobs = {
      [&] { JobWestFont(bin); }, [&] { JobSpc(bin); },         [&] { JobDot(bin); },
      [&] { JobVariants(bin); }, [&] { JobUnifont(bin, 13); }, [&] { JobUnifont(bin, 16); },
      [&] { JobUnifont(bin, 20); }, [&] { JobUnifont(bin, 24); },
  };
  if (haveCjk) {
    jobs.push_back([&] { JobIdeographs(fontDir + "/cjkss.vct", 2); });
    jobs.push_back([&] { JobIdeographs(fontDir + "/cjkh.vct", 0); });
    jobs.push_back([&] { JobSymbols(fontDir + "/usyms.vct", 2, "DejaVuSerif.ttf"); });
    jobs.push_back([&] { JobSymbols(fontDir + "/usymh.vct", 0, "DejaVuSans.ttf"); });
  }
  unsigned workers = std::max(1u, std::min<unsigned>(std::thread::hardware_concurrency(), 8));
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> pool;
  for (unsigned w = 0; w < workers; ++w) {
    pool.emplace_back([&] {
      for (std::size_t i; (i = next++) < jobs.size();) jobs[i]();
    });
  }
  for (auto& t : pool) t.join();
  std::printf("fontbuild: done in %.2f s\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  return g_failed ? 1 : 0;
}
