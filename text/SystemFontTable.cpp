#include "text/SystemFontTable.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "platform/gdi/Gdi.h"
#include "render/FontID.h"

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

void AppendName(char* name, const char* suffix) {
  if (!*suffix || std::strstr(name, suffix)) return;
  const std::size_t have = std::strlen(name);
  const std::size_t room = 63 - have;
  std::strncat(name, suffix, room);
}

const char* const kWeightNames[11] = {"",        " Thin",      " ExtraLight", " Light",
                                      "",        " Medium",    " DemiBold",   " Bold",
                                      " ExtraBold", "Heavy",   " Black"};

}  // namespace

std::int32_t FontNameSum(const char* name) {
  std::int32_t s = 0;
  for (const char* p = name; *p; ++p) s += static_cast<std::int8_t>(*p) + 1;
  return s;
}

int LookupFontKeyword(const std::vector<std::string>& list, const char* name) {
  for (const std::string& entry : list) {
    if (entry.size() < 3) continue;
    const std::string keyword = entry.substr(3);
    if (keyword.empty() || !std::strstr(name, keyword.c_str())) continue;
    int v = 0;
    for (int i = 0; i < 3; ++i) {
      const int d = HexDigit(entry[i]);
      if (d < 0) return -1;
      v = v * 16 + d;
    }
    return v;
  }
  return -1;
}

DWORD ComputeFontId(const WinFontRECORD& record, const FontKEYWORDS& lists) {
  const std::int32_t s = FontNameSum(record.displayName);
  const std::int32_t w = record.logFont.lfWeight;
  DWORD id;
  const int a = LookupFontKeyword(lists.a, record.displayName);
  if (a == -1) {
    id = static_cast<DWORD>((w + 150) / 100) << 20 | static_cast<DWORD>((w % 100) >> 3) << 8;
  } else {
    id = static_cast<DWORD>(a) << 20 | (w < 100 ? 0x100u : static_cast<DWORD>(w >> 6) << 8);
  }
  const int b = LookupFontKeyword(lists.b, record.displayName);
  if (b == -1) {
    static constexpr DWORD kFamily[8] = {65, 65, 57, 65, 113, 65, 65, 65};
    id |= kFamily[(record.logFont.lfPitchAndFamily >> 4) & 7] << 24 |
          static_cast<DWORD>(s & 0xFF) << 12;
  } else {
    id |= static_cast<DWORD>(b & 0xFF0) << 20 | static_cast<DWORD>(b & 0xF) << 16 |
          static_cast<DWORD>(s & 3) << 12;
    const int c = LookupFontKeyword(lists.c, record.displayName);
    if (c != -1) id |= static_cast<DWORD>(c) << 14;
  }
  id |= static_cast<DWORD>(s) % 255 + 1;
  return id;
}

void PanoseFromLogFont(const LOGFONTA& font, BYTE panose[10]) {
  std::memset(panose, 0, 10);
  switch (font.lfPitchAndFamily & 0xF0) {
    case FF_ROMAN: panose[0] = 2; panose[1] = 2; break;
    case FF_SWISS: panose[0] = 2; panose[1] = 11; break;
    case FF_SCRIPT: panose[0] = 3; panose[1] = 2; break;
    case FF_DECORATIVE: panose[0] = 4; panose[1] = 2; break;
    default: panose[0] = 2; panose[1] = 0; break;
  }
  panose[2] = static_cast<BYTE>((font.lfWeight + 50) / 100 + 2);
  panose[3] = (font.lfPitchAndFamily & 3) == FIXED_PITCH ? 9 : 4;
  panose[7] = font.lfItalic ? 9 : 2;
}

DWORD WesternFontId(const WinFontRECORD& record, const BYTE* panose) {
  const std::int32_t s = FontNameSum(record.displayName);
  if (!panose) return static_cast<DWORD>((s & 3) - 0xFFFFFF);
  return static_cast<DWORD>(s & 3) + FontIdFromPanose(panose) + 1;
}

void DecorateFaceStyles(WinFontRECORD* records, int count) {
  if (count < 2) return;
  std::vector<int> order(count);
  for (int i = 0; i < count; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
    return records[x].logFont.lfWeight < records[y].logFont.lfWeight;
  });
  bool weightsDiffer = false, italicsDiffer = false;
  for (int i = 1; i < count; ++i) {
    weightsDiffer |= records[i].logFont.lfWeight != records[0].logFont.lfWeight;
    italicsDiffer |= (records[i].logFont.lfItalic != 0) != (records[0].logFont.lfItalic != 0);
  }
  for (int i : order) {
    WinFontRECORD& r = records[i];
    if (weightsDiffer) {
      const int index = std::clamp((r.logFont.lfWeight + 50) / 100, 0, 10);
      AppendName(r.displayName, kWeightNames[index]);
    }
    if (italicsDiffer && r.logFont.lfItalic) AppendName(r.displayName, " Italic");
  }
}

int SortFontTable(std::vector<WinFontRECORD>& table) {
  std::stable_sort(table.begin(), table.end(), [](const WinFontRECORD& x, const WinFontRECORD& y) {
    if ((x.flags & 3) != (y.flags & 3)) return (x.flags & 3) < (y.flags & 3);
    if (x.fontId != y.fontId) return x.fontId < y.fontId;
    return std::strncmp(x.displayName, y.displayName, sizeof x.displayName) < 0;
  });
  while (!table.empty() && table.back().fontId == kFontIdNone) table.pop_back();
  int cjk = 0;
  for (int i = 0; i < static_cast<int>(table.size()); ++i)
    if (!(table[i].flags & kFontWestern)) cjk = i + 1;
  return cjk;
}

int ConvertNativeOutline(const BYTE* buffer, std::size_t size, POINT* points, BYTE* kinds,
                         int capacity) {
  int n = 0;
  auto fixed = [](const BYTE* p) {
    return static_cast<std::int32_t>(p[0] | p[1] << 8 | p[2] << 16 |
                                     static_cast<std::uint32_t>(p[3]) << 24);
  };
  auto put = [&](const BYTE* fx, BYTE kind) {
    const POINT pt{(fixed(fx) >> 8) - 128, -(fixed(fx + 4) >> 8) - 128};
    if (n > 0 && kind != 6 && points[n - 1].x == pt.x && points[n - 1].y == pt.y) return false;
    if (n >= capacity) return false;
    points[n] = pt;
    kinds[n] = kind;
    ++n;
    return true;
  };
  std::size_t pos = 0;
  while (size - pos >= sizeof(TTPOLYGONHEADER)) {
    const BYTE* h = buffer + pos;
    const DWORD cb = static_cast<DWORD>(fixed(h));
    if (cb < sizeof(TTPOLYGONHEADER) || cb > size - pos) break;
    put(h + 8, 6);
    std::size_t at = sizeof(TTPOLYGONHEADER);
    while (cb - at >= 4) {
      const BYTE* c = h + at;
      const int type = c[0] | c[1] << 8;
      const std::size_t count = c[2] | c[3] << 8;
      at += 4;
      if (count > (cb - at) / 8) return n;
      if (type == TT_PRIM_QSPLINE) {
        // The first control opens the run; a dropped duplicate passes its
        // role on, and a run left with its end point alone is a line.
        std::size_t kept = 0;
        for (std::size_t i = 0; i < count; ++i) {
          const bool last = i + 1 == count;
          BYTE kind = kept == 0 ? (last ? 2 : 10) : 8;
          if (put(c + 4 + i * 8, kind)) ++kept;
        }
      } else {
        for (std::size_t i = 0; i < count; ++i) put(c + 4 + i * 8, 2);
      }
      at += count * 8;
    }
    pos += cb;
  }
  return n;
}

void FillKernSlot(KernSLOT& slot, const KERNINGPAIR* pairs, int count) {
  slot.count = 0;
  count = std::min(count, 320);
  for (int i = 0; i < count && slot.count < 160; ++i) {
    if (pairs[i].wFirst >= 128 || pairs[i].wSecond >= 128) continue;
    slot.pairs[slot.count++] = {static_cast<BYTE>(pairs[i].wFirst),
                                static_cast<BYTE>(pairs[i].wSecond),
                                static_cast<std::int16_t>(pairs[i].iKernAmount)};
  }
  std::sort(slot.pairs, slot.pairs + slot.count, [](const KernSLOT::PAIR& x, const KernSLOT::PAIR& y) {
    return x.first + 256 * x.second < y.first + 256 * y.second;
  });
}

int KernAmount(const KernSLOT& slot, int first, int second, int size) {
  const int key = first + 256 * second;
  int lo = 0, hi = slot.count - 1;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    const int k = slot.pairs[mid].first + 256 * slot.pairs[mid].second;
    if (k == key) return slot.pairs[mid].amount * size / 256;
    if (k < key)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return 0;
}

int FullWidthAdvance(int measured256, int code, int size) {
  if (measured256 == 255 || measured256 == 257) measured256 = 256;
  int advance = measured256 * size / 256;
  if (code >= 0xFF60 && code <= 0xFF9F) advance /= 2;
  return advance;
}

namespace {

constexpr std::size_t kMaxFaceNames = 32768 / 32;
constexpr std::size_t kMaxVerticalNames = 1024;

struct FaceLISTS {
  std::vector<std::string> faces;
  std::vector<std::string> vertical;
};

int CollectFace(const LOGFONTA* font, const TEXTMETRICA*, DWORD type, LPARAM data) {
  auto& lists = *reinterpret_cast<FaceLISTS*>(data);
  const std::string name(font->lfFaceName, strnlen(font->lfFaceName, LF_FACESIZE));
  if (name == "System" || name == "Small Fonts") return 1;
  if ((type & DEVICE_FONTTYPE) && !(type & TRUETYPE_FONTTYPE)) return 1;
  if (!(type & (DEVICE_FONTTYPE | TRUETYPE_FONTTYPE))) return 1;
  std::vector<std::string>& list = name[0] == '@' ? lists.vertical : lists.faces;
  const std::string bare = name[0] == '@' ? name.substr(1) : name;
  if (!list.empty() && list.back() == bare) return 1;
  list.push_back(bare);
  return list.size() < (name[0] == '@' ? kMaxVerticalNames : kMaxFaceNames) ? 1 : 0;
}

struct STYLES {
  FontTABLE* table;
  std::size_t faceStart;
  bool duplicate = false;
};

bool IsWesternCharset(BYTE cs) { return cs < 0x80 || cs > 0x9F; }

int AddStyle(const LOGFONTA* font, const TEXTMETRICA* metrics, DWORD type, LPARAM data) {
  auto& st = *reinterpret_cast<STYLES*>(data);
  if (!(type & (DEVICE_FONTTYPE | TRUETYPE_FONTTYPE))) return 1;
  const auto* elf = reinterpret_cast<const ENUMLOGFONTA*>(font);
  auto& records = st.table->records;
  for (std::size_t i = st.faceStart; i < records.size(); ++i) {
    const LOGFONTA& o = records[i].logFont;
    if (std::memcmp(&o.lfWeight, &font->lfWeight, 12) == 0 &&
        std::strncmp(o.lfFaceName, font->lfFaceName, LF_FACESIZE) == 0)
      return 1;
  }
  WinFontRECORD r;
  r.logFont = *font;
  const bool trueType = type & TRUETYPE_FONTTYPE;
  const char* display = trueType ? reinterpret_cast<const char*>(elf->elfFullName) : font->lfFaceName;
  std::strncpy(r.displayName, display, std::min<std::size_t>(63, trueType ? LF_FULLFACESIZE : LF_FACESIZE));
  r.displayName[63] = 0;
  r.flags = (trueType ? 0 : kFontNotTrueType) | (IsWesternCharset(font->lfCharSet) ? kFontWestern : 0) |
            ((type & DEVICE_FONTTYPE) ? kFontDevice : 0);
  const TEXTMETRICA& tm = *metrics;
  const bool heightZero = font->lfHeight == 0;
  r.emHeight = heightZero ? 256 : tm.tmHeight - tm.tmInternalLeading;
  if (r.emHeight <= 0) r.emHeight = 256;
  std::int32_t baseline;
  if (r.flags & kFontWestern) {
    baseline = tm.tmAscent;
  } else {
    const std::int32_t body = tm.tmAscent + tm.tmDescent - tm.tmInternalLeading;
    baseline = body ? 4 * body / 5 : 4 * tm.tmHeight / 5;
    r.baselineOffset = body ? baseline - tm.tmAscent : -tm.tmHeight / 18;
  }
  r.baselineCorrection = heightZero
                             ? -4480
                             : 52428 - static_cast<std::int32_t>(static_cast<std::int64_t>(baseline) *
                                                                 65536 / r.emHeight);
  if (!trueType || std::strcmp(r.displayName, font->lfFaceName) == 0) {
    for (std::size_t i = st.faceStart; i < records.size(); ++i)
      if (std::strcmp(records[i].displayName, r.displayName) == 0) st.duplicate = true;
  }
  records.push_back(r);
  return 1;
}

void PrependName(char* name, const char* prefix) {
  char out[64] = {};
  const std::size_t p = std::min<std::size_t>(std::strlen(prefix), 63);
  std::memcpy(out, prefix, p);
  std::memcpy(out + p, name, std::min<std::size_t>(std::strlen(name), 63 - p));
  std::memcpy(name, out, sizeof out);
}

}  // namespace

int EnumerateWindowsFonts(HDC dc, FontTABLE& table, const FontKEYWORDS& lists,
                          const char* defaultCjkFace) {
  FaceLISTS names;
  EnumFontFamiliesA(dc, nullptr, CollectFace, reinterpret_cast<LPARAM>(&names));
  const std::size_t first = table.records.size();
  for (const std::string& face : names.faces) {
    STYLES st{&table, table.records.size()};
    EnumFontFamiliesA(dc, face.c_str(), AddStyle, reinterpret_cast<LPARAM>(&st));
    const int count = static_cast<int>(table.records.size() - st.faceStart);
    if (st.duplicate) DecorateFaceStyles(table.records.data() + st.faceStart, count);
    for (std::size_t i = st.faceStart; i < table.records.size(); ++i) {
      WinFontRECORD& r = table.records[i];
      if (r.flags & kFontNotTrueType) PrependName(r.displayName, "P: ");
      if (!(r.flags & kFontWestern)) {
        if (std::find(names.vertical.begin(), names.vertical.end(), face) != names.vertical.end())
          r.flags |= kFontHasVertical;
        r.fontId = ComputeFontId(r, lists);
        if (defaultCjkFace && strncasecmp(r.logFont.lfFaceName, defaultCjkFace, LF_FACESIZE) == 0 &&
            (std::strcmp(r.displayName, defaultCjkFace) == 0 ||
             (!r.logFont.lfItalic && r.logFont.lfWeight == FW_NORMAL)))
          table.defaultCjkId = r.fontId;
        continue;
      }
      BYTE panose[10];
      const BYTE* classification = panose;
      if (r.flags & kFontNotTrueType) {
        PanoseFromLogFont(r.logFont, panose);
      } else {
        HFONT f = CreateFontIndirectA(&r.logFont);
        HGDIOBJ old = SelectObject(dc, f);
        const UINT need = f ? GetOutlineTextMetricsA(dc, 0, nullptr) : 0;
        std::vector<BYTE> buf(std::max<UINT>(need, sizeof(OUTLINETEXTMETRICA)));
        auto* otm = reinterpret_cast<OUTLINETEXTMETRICA*>(buf.data());
        if (need && GetOutlineTextMetricsA(dc, need, otm))
          std::memcpy(panose, &otm->otmPanoseNumber, 10);
        else
          classification = nullptr;
        SelectObject(dc, old);
        if (f) DeleteObject(f);
      }
      r.fontId = WesternFontId(r, classification);
      if (std::strcmp(r.displayName, "Times New Roman") == 0) table.defaultWesternId = r.fontId;
      if (std::strcmp(r.displayName, "Times New Roman Italic") == 0)
        table.defaultWesternItalicId = r.fontId;
    }
  }
  return static_cast<int>(table.records.size() - first);
}

namespace {

bool IsFixedPitch(const WinFontRECORD& r) { return (r.logFont.lfPitchAndFamily & 3) == FIXED_PITCH; }

// Native code of the reference ideograph U+963F in the process code page.
constexpr UINT kReferenceIdeograph = 0xB0A2;

int NativeExtent(HDC dc, UINT native) {
  char text[2];
  int length = 0;
  if (native > 0xFF) text[length++] = static_cast<char>(native >> 8);
  text[length++] = static_cast<char>(native & 0xFF);
  SIZE size{};
  if (!GetTextExtentPoint32A(dc, text, length, &size)) return 0;
  return size.cx;
}

}  // namespace

WindowFontINFO::~WindowFontINFO() { Reset(); }

void WindowFontINFO::Reset() {
  if (font_) {
    SelectObject(dc_, previous_);
    DeleteObject(font_);
  }
  font_ = nullptr;
  previous_ = nullptr;
  selected_ = nullptr;
  for (int i = 0; i < 4; ++i) {
    if (widthOwner_[i]) widthOwner_[i]->widthSlot = 0xFF;
    if (kernOwner_[i]) kernOwner_[i]->kernSlot = 0xFF;
    widthOwner_[i] = kernOwner_[i] = nullptr;
    kern_[i].count = 0;
  }
  nextWidthSlot_ = nextKernSlot_ = 0;
}

void WindowFontINFO::SelectMeasureFont(const WinFontRECORD& record) {
  if (selected_ == &record && font_) return;
  LOGFONTA lf = record.logFont;
  // Western faces and CJK character sets at an em of 256, others at a cell of 256.
  const bool emSized = (record.flags & kFontWestern) || !IsWesternCharset(lf.lfCharSet);
  lf.lfHeight = emSized ? -256 : 256;
  lf.lfWidth = 0;
  HFONT f = CreateFontIndirectA(&lf);
  HGDIOBJ old = SelectObject(dc_, f);
  if (font_) {
    DeleteObject(font_);
  } else {
    previous_ = old;
  }
  font_ = f;
  selected_ = &record;
}

int WindowFontINFO::Advance(WinFontRECORD& r, std::uint32_t code, UINT native, int size) {
  if (code >= 0x100 && native == 0 && !(code >= 0x4E00 && code <= 0xDFFF)) return 0;
  const bool fixed = IsFixedPitch(r);
  if ((code >= 0x4E00 && code <= 0xE000) || (code > 0xFF && fixed)) {
    if (r.wideAdvance < 0) {
      SelectMeasureFont(r);
      r.wideAdvance = NativeExtent(dc_, kReferenceIdeograph);
    }
    return FullWidthAdvance(r.wideAdvance, static_cast<int>(code), size);
  }
  if (code > 0xFF) {
    SelectMeasureFont(r);
    return NativeExtent(dc_, native) * size / 256;
  }
  if (fixed) {
    if (r.fixedWidth < 0) {
      SelectMeasureFont(r);
      INT w = 0;
      GetCharWidthA(dc_, 'X', 'X', &w);
      r.fixedWidth = w;
    }
    return r.fixedWidth * size / 256;
  }
  if (code < 32) return size / 2;
  if (r.widthSlot == 0xFF || widthOwner_[r.widthSlot] != &r) {
    const int slot = nextWidthSlot_;
    nextWidthSlot_ = (nextWidthSlot_ + 1) & 3;
    if (widthOwner_[slot]) widthOwner_[slot]->widthSlot = 0xFF;
    widthOwner_[slot] = &r;
    r.widthSlot = static_cast<BYTE>(slot);
    std::fill(widths_[slot], widths_[slot] + 224, 0);
    SelectMeasureFont(r);
    INT w[96] = {};
    if (GetCharWidthA(dc_, 32, 127, w))
      for (int i = 0; i < 96; ++i) widths_[slot][i] = w[i];
  }
  std::int32_t& w = widths_[r.widthSlot][code - 32];
  if (w == 0 && code >= 128) {
    SelectMeasureFont(r);
    INT one = 0;
    GetCharWidthA(dc_, code, code, &one);
    w = one;
  }
  return w * size / 256;
}

int WindowFontINFO::Kerning(WinFontRECORD& r, int first, int second, int size) {
  if (IsFixedPitch(r)) return 0;
  if (r.kernSlot == 0xFF || kernOwner_[r.kernSlot] != &r) {
    const int slot = nextKernSlot_;
    nextKernSlot_ = (nextKernSlot_ + 1) & 3;
    if (kernOwner_[slot]) kernOwner_[slot]->kernSlot = 0xFF;
    kernOwner_[slot] = &r;
    r.kernSlot = static_cast<BYTE>(slot);
    SelectMeasureFont(r);
    std::vector<KERNINGPAIR> pairs(320);
    const DWORD got = GetKerningPairsA(dc_, 320, pairs.data());
    FillKernSlot(kern_[slot], pairs.data(), static_cast<int>(std::min<DWORD>(got, 320)));
  }
  return KernAmount(kern_[r.kernSlot], first, second, size);
}
