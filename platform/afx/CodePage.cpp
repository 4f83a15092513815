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
std::atomic<UINT> g_codePage{CP_GBK};

const char* IconvName(UINT cp) { return cp == CP_GBK ? "GBK" : "WINDOWS-1252"; }

// Converters stay open once made: opening one loads the encoding's module,
// which may not be possible later, when memory has run out (texts must
// still reach standard error and message boxes then). Guarded by the lock.
struct ConverterSLOT {
  char from[24];
  char to[24];
  iconv_t cd;
};
constexpr int kConverterSlots = 8;
ConverterSLOT g_converters[kConverterSlots];
int g_converterCount = 0;

std::mutex& ConvertersLock() {
  static std::mutex lock;
  return lock;
}

// The converter between the two encodings, opened now when none is kept;
// (iconv_t)-1 when it cannot be opened. *kept is false for one opened for
// this conversion alone (the caller closes it).
iconv_t Converter(const char* from, const char* to, bool* kept) {
  *kept = true;
  for (int i = 0; i < g_converterCount; ++i)
    if (std::strcmp(g_converters[i].from, from) == 0 && std::strcmp(g_converters[i].to, to) == 0)
      return g_converters[i].cd;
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
    default: return nullptr;
  }
}

// The characters of bytes 0x80..0xFF in a one-byte code page, read once
// (a byte the page leaves undefined keeps its value); null for no such page.
const std::array<WCHAR, 128>* OneBytePage(UINT cp) {
  const char* name = OneBytePageName(cp);
  if (!name) return nullptr;
  static std::mutex lock;
  static std::map<UINT, std::array<WCHAR, 128>> pages;
  std::lock_guard<std::mutex> hold(lock);
  auto found = pages.find(cp);
  if (found != pages.end()) return &found->second;
  std::array<WCHAR, 128> table{};
  iconv_t cd = iconv_open("UTF-16LE", name);
  for (int b = 0; b < 128; ++b) {
    table[b] = static_cast<WCHAR>(0x80 + b);
    if (cd == reinterpret_cast<iconv_t>(-1)) continue;
    char in = static_cast<char>(0x80 + b), out[8];
    char* inp = &in;
    char* outp = out;
    std::size_t inLeft = 1, outLeft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // The Hebrew and Vietnamese converters hold a letter back for a mark
    // that may follow: the flush gives it.
    if (iconv(cd, &inp, &inLeft, &outp, &outLeft) != static_cast<std::size_t>(-1) && inLeft == 0 &&
        iconv(cd, nullptr, nullptr, &outp, &outLeft) != static_cast<std::size_t>(-1) && sizeof out - outLeft == 2)
      table[b] = static_cast<WCHAR>(static_cast<std::uint8_t>(out[0]) | static_cast<std::uint8_t>(out[1]) << 8);
  }
  if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  return &pages.emplace(cp, table).first->second;
}
}  // namespace

UINT GetACP() { return g_codePage.load(); }

BOOL IsDBCSLeadByte(BYTE b) { return g_codePage.load() == CP_GBK && b >= 0x81 && b <= 0xFE; }

int MultiByteToWideChar(UINT codePage, DWORD, LPCSTR text, int length, LPWSTR wide, int wideSize) {
  if ((!text && length != 0) || length < -1 || wideSize < 0 || (wideSize > 0 && !wide)) return 0;
  const std::size_t n = length == -1 ? std::strlen(text) + 1 : static_cast<std::size_t>(length);
  std::u16string units;
  units.reserve(n);
  if (codePage == CP_ACP || codePage == GetACP()) {
    // The process's page, through UTF-8.
    const std::string utf8 = qz::AnsiToUtf8(std::string_view(text, n));
    std::string converted;
    if (!qz::ConvertEncoding(utf8, "UTF-8", "UTF-16LE", converted)) return 0;
    for (std::size_t i = 0; i + 1 < converted.size(); i += 2)
      units.push_back(static_cast<WCHAR>(static_cast<std::uint8_t>(converted[i]) |
                                         static_cast<std::uint8_t>(converted[i + 1]) << 8));
  } else if (codePage == CP_SYMBOL) {
    for (std::size_t i = 0; i < n; ++i) units.push_back(static_cast<std::uint8_t>(text[i]));
  } else if (const std::array<WCHAR, 128>* page = OneBytePage(codePage)) {
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint8_t b = static_cast<std::uint8_t>(text[i]);
      units.push_back(b < 0x80 ? b : (*page)[b - 0x80]);
    }
  } else {
    return 0;
  }
  if (units.size() > 0x7FFFFFFF) return 0;
  if (wideSize == 0) return static_cast<int>(units.size());
  if (units.size() > static_cast<std::size_t>(wideSize)) return 0;
  std::copy(units.begin(), units.end(), wide);
  return static_cast<int>(units.size());
}

namespace qz {

void SetAnsiCodePage(UINT codePage) { g_codePage = codePage == CP_GBK ? CP_GBK : CP_LATIN1; }
void ResetAnsiCodePage() { g_codePage = CP_GBK; }

bool ConvertEncoding(std::string_view in, const char* from, const char* to, std::string& out) {
  out.clear();
  if (in.empty()) return true;
  std::lock_guard<std::mutex> lock(ConvertersLock());
  bool kept = true;
  iconv_t cd = Converter(from, to, &kept);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  struct CLOSER {
    iconv_t cd;
    bool kept;
    ~CLOSER() {
      if (!kept) iconv_close(cd);
    }
  } closer{cd, kept};
  // A converter is used again from its initial state.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  bool ok = true;
  char chunk[1024];
  while (srcLeft > 0) {
    char* dst = chunk;
    size_t dstLeft = sizeof chunk;
    size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    out.append(chunk, static_cast<size_t>(dst - chunk));
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      ok = false;
      break;
    }
  }
  if (ok) {
    char* dst = chunk;
    size_t dstLeft = sizeof chunk;
    iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    out.append(chunk, static_cast<size_t>(dst - chunk));
  }
  return ok;
}

void OpenEncodings() {
  std::lock_guard<std::mutex> lock(ConvertersLock());
  for (const char* page : {"GBK", "WINDOWS-1252"}) {
    bool kept = true;
    iconv_t cd = Converter(page, "UTF-8", &kept);
    if (!kept && cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    cd = Converter("UTF-8", page, &kept);
    if (!kept && cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  }
}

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
    if (i + n >= s.size()) return false;
    for (size_t k = 1; k <= n; ++k) {
      unsigned char t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (t & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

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
