/*
 * Converts text between the process's ANSI code page, UTF-8 and UTF-16 on top of iconv, and holds
 * that code page as process-wide state. Conversions between named encodings go through
 * ConvertEncoding, which takes one lock and borrows a converter from a small cache that is kept
 * open. The ANSI routines try a whole string first and go back to single characters only when that
 * fails, so damage stays local. MultiByteToWideChar picks a route by code page: through UTF-8 for
 * the process's page, lookup tables for one-byte pages, direct conversion for double-byte ones.
 */
#include "platform/afx/CodePage.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

namespace {
// Holds only CP_GBK or CP_LATIN1, since SetAnsiCodePage folds every other value; IconvName and
// IsDBCSLeadByte rely on having just these two cases.
std::atomic<UINT> g_codePage{CP_GBK};

const char* IconvName(UINT cp) { return cp == CP_GBK ? "GBK" : "WINDOWS-1252"; }

// Converters stay open once made: opening one loads the encoding's module,
// which may not be possible later, when memory has run out (texts must
// still reach standard error and message boxes then). Guarded by the lock.
struct ConverterSLOT {
  // Room for 23 characters and the terminator; Converter checks both lengths before it copies a
  // name in.
  char from[24];
  char to[24];
  iconv_t cd;
};
// Once the slots are full, a new pair of encodings still converts, but its converter is opened and
// closed for each call.
constexpr int kConverterSlots = 8;
ConverterSLOT g_converters[kConverterSlots];
int g_converterCount = 0;

// A function-local static is built on first use, so conversions also work during the static
// initialization of other files. The mutex is not recursive: code that holds it must call
// Converter, not ConvertEncoding.
std::mutex& ConvertersLock() {
  static std::mutex lock;
  return lock;
}

// The converter between the two encodings, opened now when none is kept;
// (iconv_t)-1 when it cannot be opened. *kept is false for one opened for
// this conversion alone (the caller closes it).
iconv_t Converter(const char* from, const char* to, bool* kept) {
  *kept = true;
  // The caller holds the converters' lock. Direction counts in the match: GBK to UTF-8 and UTF-8
  // to GBK take separate slots.
  for (int i = 0; i < g_converterCount; ++i)
    if (std::strcmp(g_converters[i].from, from) == 0 && std::strcmp(g_converters[i].to, to) == 0)
      return g_converters[i].cd;
  // iconv_open takes the target encoding first, the reverse of this function's parameters.
  iconv_t cd = iconv_open(to, from);
  ConverterSLOT& slot = g_converters[g_converterCount];
  *kept = cd != reinterpret_cast<iconv_t>(-1) && g_converterCount < kConverterSlots &&
          std::strlen(from) < sizeof slot.from && std::strlen(to) < sizeof slot.to;
  if (*kept) {
    std::strcpy(slot.from, from);
    std::strcpy(slot.to, to);
    slot.cd = cd;
    ++g_converterCount;
  }
  return cd;
}

// Writes the byte as the code point of the same value, in UTF-8: 0xE9 gives 0xC0 | 3 = 0xC3, then
// 0x80 | 0x29 = 0xA9.
void AppendLatin1(std::string& out, unsigned char c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}
// The iconv name of a one-byte code page MultiByteToWideChar reads, or null.
const char* OneBytePageName(UINT cp) {
  switch (cp) {
    case CP_OEM_US: return "CP437";
    case CP_THAI: return "CP874";
    case CP_EASTEUROPE: return "CP1250";
    case CP_CYRILLIC: return "CP1251";
    case CP_LATIN1: return "CP1252";
    case CP_GREEK: return "CP1253";
    case CP_TURKISH: return "CP1254";
    case CP_HEBREW: return "CP1255";
    case CP_ARABIC: return "CP1256";
    case CP_BALTIC: return "CP1257";
    case CP_VIETNAMESE: return "CP1258";
    case CP_MAC_ROMAN: return "MACINTOSH";
    default: return nullptr;
  }
}

// The iconv name of a double-byte code page MultiByteToWideChar reads
// besides the process's, or null.
const char* DoubleBytePageName(UINT cp) {
  switch (cp) {
    case CP_SHIFTJIS: return "CP932";
    case CP_HANGEUL: return "CP949";
    case CP_BIG5: return "CP950";
    case CP_JOHAB: return "JOHAB";
    default: return nullptr;
  }
}

// The characters of bytes 0x20..0xFF of the Symbol face's encoding; 0 for a
// byte it leaves undefined.
constexpr std::array<char16_t, 224> kSymbolFace = {
    // 0x20
    0x0020, 0x0021, 0x2200, 0x0023, 0x2203, 0x0025, 0x0026, 0x220B, 0x0028, 0x0029, 0x2217, 0x002B, 0x002C,
    0x2212, 0x002E, 0x002F,
    // 0x30
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B, 0x003C,
    0x003D, 0x003E, 0x003F,
    // 0x40
    0x2245, 0x0391, 0x0392, 0x03A7, 0x0394, 0x0395, 0x03A6, 0x0393, 0x0397, 0x0399, 0x03D1, 0x039A, 0x039B,
    0x039C, 0x039D, 0x039F,
    // 0x50
    0x03A0, 0x0398, 0x03A1, 0x03A3, 0x03A4, 0x03A5, 0x03C2, 0x03A9, 0x039E, 0x03A8, 0x0396, 0x005B, 0x2234,
    0x005D, 0x22A5, 0x005F,
    // 0x60
    0x203E, 0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5, 0x03C6, 0x03B3, 0x03B7, 0x03B9, 0x03D5, 0x03BA, 0x03BB,
    0x03BC, 0x03BD, 0x03BF,
    // 0x70
    0x03C0, 0x03B8, 0x03C1, 0x03C3, 0x03C4, 0x03C5, 0x03D6, 0x03C9, 0x03BE, 0x03C8, 0x03B6, 0x007B, 0x007C,
    0x007D, 0x223C, 0,
    // 0x80, 0x90
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 0xA0
    0x20AC, 0x03D2, 0x2032, 0x2264, 0x2044, 0x221E, 0x0192, 0x2663, 0x2666, 0x2665, 0x2660, 0x2194, 0x2190,
    0x2191, 0x2192, 0x2193,
    // 0xB0
    0x00B0, 0x00B1, 0x2033, 0x2265, 0x00D7, 0x221D, 0x2202, 0x2022, 0x00F7, 0x2260, 0x2261, 0x2248, 0x2026,
    0x23D0, 0x23AF, 0x21B5,
    // 0xC0
    0x2135, 0x2111, 0x211C, 0x2118, 0x2297, 0x2295, 0x2205, 0x2229, 0x222A, 0x2283, 0x2287, 0x2284, 0x2282,
    0x2286, 0x2208, 0x2209,
    // 0xD0
    0x2220, 0x2207, 0x00AE, 0x00A9, 0x2122, 0x220F, 0x221A, 0x22C5, 0x00AC, 0x2227, 0x2228, 0x21D4, 0x21D0,
    0x21D1, 0x21D2, 0x21D3,
    // 0xE0
    0x25CA, 0x2329, 0x00AE, 0x00A9, 0x2122, 0x2211, 0x239B, 0x239C, 0x239D, 0x23A1, 0x23A2, 0x23A3, 0x23A7,
    0x23A8, 0x23A9, 0x23AA,
    // 0xF0
    0, 0x232A, 0x222B, 0x2320, 0x23AE, 0x2321, 0x239E, 0x239F, 0x23A0, 0x23A4, 0x23A5, 0x23A6, 0x23AB,
    0x23AC, 0x23AD, 0,
};

// Text in a double-byte code page through its iconv converter, a string at
// a time; where the string does not convert whole, a character at a time,
// a byte that starts none keeping its value.
void AppendDoubleByte(const char* name, std::string_view text, std::u16string& units) {
  // Joins little-endian byte pairs into units: 0x2D 0x4E becomes 0x4E2D. Naming UTF-16LE rather
  // than UTF-16 keeps iconv from putting a byte order mark in front.
  const auto append = [&units](const std::string& converted) {
    for (std::size_t i = 0; i + 1 < converted.size(); i += 2)
      units.push_back(static_cast<char16_t>(static_cast<std::uint8_t>(converted[i]) |
                                            static_cast<std::uint8_t>(converted[i + 1]) << 8));
  };
  std::string converted;
  if (qz::ConvertEncoding(text, name, "UTF-16LE", converted)) {
    append(converted);
    return;
  }
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<std::uint8_t>(text[i]);
    // ConvertEncoding clears its output at the start, so nothing left from the failed whole-string
    // try or an earlier pair gets in here.
    if (b >= 0x80 && i + 1 < text.size() && qz::ConvertEncoding(text.substr(i, 2), name, "UTF-16LE", converted)) {
      append(converted);
      i += 2;
    } else {
      units.push_back(b);
      ++i;
    }
  }
}

// The characters of bytes 0x80..0xFF in a one-byte code page, read once
// (a byte the page leaves undefined keeps its value); null for no such page.
const std::array<WCHAR, 128>* OneBytePage(UINT cp) {
  const char* name = OneBytePageName(cp);
  if (!name) return nullptr;
  static std::mutex lock;
  static std::map<UINT, std::array<WCHAR, 128>> pages;
  // Held while the table is built too, so two threads asking for the same page cannot both fill
  // it. This lock is separate from the converters' lock, and the converter opened here never
  // enters the shared cache.
  std::lock_guard<std::mutex> hold(lock);
  auto found = pages.find(cp);
  if (found != pages.end()) return &found->second;
  std::array<WCHAR, 128> table{};
  iconv_t cd = iconv_open("UTF-16LE", name);
  for (int b = 0; b < 128; ++b) {
    // The byte's own value is the default, and it stays when the converter cannot be opened or the
    // byte has no single-unit result.
    table[b] = static_cast<WCHAR>(0x80 + b);
    if (cd == reinterpret_cast<iconv_t>(-1)) continue;
    char in = static_cast<char>(0x80 + b), out[8];
    char* inp = &in;
    char* outp = out;
    std::size_t inLeft = 1, outLeft = sizeof out;
    // Back to the initial state, so that nothing held from the previous byte leaks into this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // The Hebrew and Vietnamese converters hold a letter back for a mark
    // that may follow: the flush gives it.
    if (iconv(cd, &inp, &inLeft, &outp, &outLeft) != static_cast<std::size_t>(-1) && inLeft == 0 &&
        iconv(cd, nullptr, nullptr, &outp, &outLeft) != static_cast<std::size_t>(-1) && sizeof out - outLeft == 2)
      table[b] = static_cast<WCHAR>(static_cast<std::uint8_t>(out[0]) | static_cast<std::uint8_t>(out[1]) << 8);
  }
  if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  // Entries are never erased and map nodes do not move, so the pointer stays good after the lock
  // is released. In CP1252, byte 0x80 comes out as 0xAC 0x20 and is stored at index 0 as 0x20AC.
  return &pages.emplace(cp, table).first->second;
}
}  // namespace

UINT GetACP() { return g_codePage.load(); }

BOOL IsDBCSLeadByte(BYTE b) { return g_codePage.load() == CP_GBK && b >= 0x81 && b <= 0xFE; }

int MultiByteToWideChar(UINT codePage, DWORD, LPCSTR text, int length, LPWSTR wide, int wideSize) {
  // Null text passes only with length 0, so the strlen below never sees a null pointer.
  if ((!text && length != 0) || length < -1 || wideSize < 0 || (wideSize > 0 && !wide)) return 0;
  // Length -1 means terminated text, and the terminator is converted and counted as well: "ab"
  // gives 3.
  const std::size_t n = length == -1 ? std::strlen(text) + 1 : static_cast<std::size_t>(length);
  std::u16string units;
  units.reserve(n);
  // Tested first, so the process's page always takes this route, even CP_LATIN1, which also has a
  // one-byte table. CP_GBK has no other route: while the process's page is CP_LATIN1, asking for
  // it returns 0.
  if (codePage == CP_ACP || codePage == GetACP()) {
    // The process's page, through UTF-8.
    const std::string utf8 = qz::AnsiToUtf8(std::string_view(text, n));
    std::string converted;
    if (!qz::ConvertEncoding(utf8, "UTF-8", "UTF-16LE", converted)) return 0;
    for (std::size_t i = 0; i + 1 < converted.size(); i += 2)
      units.push_back(static_cast<WCHAR>(static_cast<std::uint8_t>(converted[i]) |
                                         static_cast<std::uint8_t>(converted[i + 1]) << 8));
  } else if (codePage == CP_SYMBOL) {
    // No table here: each byte widens to the unit of the same value.
    for (std::size_t i = 0; i < n; ++i) units.push_back(static_cast<std::uint8_t>(text[i]));
  } else if (codePage == CP_SYMBOL_FACE) {
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint8_t b = static_cast<std::uint8_t>(text[i]);
      // The table starts at 0x20, so byte 0x61 reads index 0x41 and gives 0x03B1. Control bytes
      // and undefined entries such as 0x7F keep their own value.
      const char16_t c = b < 0x20 ? 0 : kSymbolFace[b - 0x20];
      units.push_back(c != 0 ? c : b);
    }
  } else if (const char* name = DoubleBytePageName(codePage)) {
    AppendDoubleByte(name, std::string_view(text, n), units);
  } else if (const std::array<WCHAR, 128>* page = OneBytePage(codePage)) {
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint8_t b = static_cast<std::uint8_t>(text[i]);
      units.push_back(b < 0x80 ? b : (*page)[b - 0x80]);
    }
  } else {
    return 0;
  }
  if (units.size() > 0x7FFFFFFF) return 0;
  // Size 0 asks for the length needed, and wide is not touched.
  if (wideSize == 0) return static_cast<int>(units.size());
  // A buffer that is too small gets nothing at all, not a truncated text.
  if (units.size() > static_cast<std::size_t>(wideSize)) return 0;
  std::copy(units.begin(), units.end(), wide);
  return static_cast<int>(units.size());
}

namespace qz {

// Any value but CP_GBK selects CP_LATIN1, so GetACP may return a different page from the one
// passed in.
void SetAnsiCodePage(UINT codePage) { g_codePage = codePage == CP_GBK ? CP_GBK : CP_LATIN1; }
void ResetAnsiCodePage() { g_codePage = CP_GBK; }

// Returns false when the converter cannot be opened or the input is malformed, cut off or not
// representable in the target. In the latter cases out keeps what was converted before the stop,
// so callers that fall back must clear or ignore it.
bool ConvertEncoding(std::string_view in, const char* from, const char* to, std::string& out) {
  out.clear();
  // Empty input succeeds without a converter, even for an encoding iconv does not know.
  if (in.empty()) return true;
  std::lock_guard<std::mutex> lock(ConvertersLock());
  bool kept = true;
  iconv_t cd = Converter(from, to, &kept);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  // Closes a one-off converter on every return path; a kept one must stay open, because its slot
  // still refers to it.
  struct CLOSER {
    iconv_t cd;
    bool kept;
    ~CLOSER() {
      if (!kept) iconv_close(cd);
    }
  } closer{cd, kept};
  // A converter is used again from its initial state.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  // iconv's signature wants a non-const pointer, though it only reads the input.
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  bool ok = true;
  char chunk[1024];
  while (srcLeft > 0) {
    char* dst = chunk;
    size_t dstLeft = sizeof chunk;
    size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    out.append(chunk, static_cast<size_t>(dst - chunk));
    // E2BIG only means that the chunk is full: src and srcLeft have already advanced, so the loop
    // goes on with an empty chunk. Other errors end the conversion.
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      ok = false;
      break;
    }
  }
  if (ok) {
    char* dst = chunk;
    size_t dstLeft = sizeof chunk;
    // A null input flushes what a stateful converter still holds, such as a letter waiting for a
    // combining mark; without it the end of the text could be lost.
    iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    out.append(chunk, static_cast<size_t>(dst - chunk));
  }
  return ok;
}

void OpenEncodings() {
  std::lock_guard<std::mutex> lock(ConvertersLock());
  // These names must match IconvName's spelling, because the cache compares strings. Converter is
  // called directly since the lock is already held.
  for (const char* page : {"GBK", "WINDOWS-1252"}) {
    bool kept = true;
    iconv_t cd = Converter(page, "UTF-8", &kept);
    if (!kept && cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    cd = Converter("UTF-8", page, &kept);
    if (!kept && cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  }
}

// Strict check: besides the bit patterns it refuses overlong forms, surrogates and values above
// 0x10FFFF. Utf8ToAnsi relies on it to step by lead byte alone. An empty string is valid.
bool IsValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n;
    unsigned min;
    unsigned cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      n = 1, min = 0x80, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2, min = 0x800, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3, min = 0x10000, cp = c & 0x07;
    } else {
      return false;
    }
    // The last trail byte is at i + n and must lie inside the string: a three-byte lead at 0 in a
    // two-byte string gives 2 >= 2 and fails.
    if (i + n >= s.size()) return false;
    for (size_t k = 1; k <= n; ++k) {
      unsigned char t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (t & 0x3F);
    }
    // 0xC0 0x80 decodes to 0, below the two-byte minimum 0x80, and 0xED 0xA0 0x80 decodes to the
    // surrogate 0xD800; both are refused.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

// Never fails: a byte that cannot be decoded becomes the character of the same value. Pure ASCII
// is returned as it is, without iconv or the lock.
std::string AnsiToUtf8(std::string_view ansi) {
  bool ascii = true;
  for (char c : ansi) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii) return std::string(ansi);
  std::string out;
  if (ConvertEncoding(ansi, IconvName(GetACP()), "UTF-8", out)) return out;
  // Decode character by character so that one bad byte costs only itself.
  out.clear();
  size_t i = 0;
  while (i < ansi.size()) {
    unsigned char c = static_cast<unsigned char>(ansi[i]);
    size_t len = (IsDBCSLeadByte(c) && i + 1 < ansi.size()) ? 2 : 1;
    std::string piece;
    // When a pair fails, only its first byte is consumed. In GBK, 0x81 0x20 gives U+0081, and the
    // space is then read on its own.
    if (c >= 0x80 && ConvertEncoding(ansi.substr(i, len), IconvName(GetACP()), "UTF-8", piece)) {
      out += piece;
      i += len;
    } else {
      AppendLatin1(out, c);
      ++i;
    }
  }
  return out;
}

// *exact, when given, turns false if the text was not valid UTF-8 and came back unchanged, or if
// it did not convert whole and was redone character by character.
std::string Utf8ToAnsi(std::string_view utf8, bool* exact) {
  if (exact) *exact = true;
  bool ascii = true;
  for (char c : utf8) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii) return std::string(utf8);
  if (!IsValidUtf8(utf8)) {
    if (exact) *exact = false;
    return std::string(utf8);
  }
  std::string out;
  if (ConvertEncoding(utf8, "UTF-8", IconvName(GetACP()), out)) return out;
  if (exact) *exact = false;
  out.clear();
  size_t i = 0;
  while (i < utf8.size()) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    // The text has passed IsValidUtf8, so c is a true lead byte and substr gets the complete
    // character.
    size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
    std::string piece;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (ConvertEncoding(utf8.substr(i, len), "UTF-8", IconvName(GetACP()), piece)) {
      out += piece;
    } else {
      out.push_back('?');
    }
    i += len;
  }
  return out;
}

// Index of the last slash of either kind, or npos. In GBK a trail byte may be 0x5C, the backslash,
// so pairs are skipped whole: for 'a', '\\', 0x81, 0x5C the result is 1, not 3.
std::size_t LastPathSeparator(std::string_view path) {
  std::size_t last = std::string_view::npos;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const auto c = static_cast<BYTE>(path[i]);
    if (IsDBCSLeadByte(c) && i + 1 < path.size())
      ++i;
    else if (c == '\\' || c == '/')
      last = i;
  }
  return last;
}

// Appends one code point in the shortest form: 0x20AC gives 0xE2 0x82 0xAC. The value is not
// checked, so keeping to 0x10FFFF and out of the surrogates is up to the caller.
void AppendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace qz
