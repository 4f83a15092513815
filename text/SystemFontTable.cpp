/*
 * Builds the table of installed Windows faces, gives the records ids, and answers the glyph
 * engine's questions about them through GDI. InitFontTableWith enumerates the faces, installs the
 * hooks, sorts the records and registers the directories; the hooks then receive record pointers
 * as their source. Widths and kerning are measured at a height of 256 and scaled, while outlines
 * are read at their real size in a second context. Caches and directories point into the records,
 * so they must be emptied or rebuilt whenever records move or go, as RefreshFontTable and
 * FreeFontTable do.
 */
#include "text/SystemFontTable.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "platform/gdi/Gdi.h"
#include "platform/kernel/Module.h"
#include "platform/lexica/Resources.h"
#include "render/FontDirectory.h"
#include "render/FontFiles.h"
#include "render/FontID.h"
#include "render/FontMBCS.h"
#include "render/GlyphLookup.h"
#include "render/Mapping.h"
#include "render/TextState.h"
#include "render/DisplaySetup.h"
#include "render/WinDC.h"
#include "render/WinDcTXT.h"
#include "text/ExtMBCS.h"
#include "text/MbString.h"
#include "title/ResText.h"

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

void AppendName(char* name, const char* suffix) {
  // A suffix that already occurs anywhere in the name is not added again, so a full name with "
  // Bold" in it does not get a second one.
  if (!*suffix || std::strstr(name, suffix)) return;
  const std::size_t have = std::strlen(name);
  // Name and suffix together stop at 63 bytes, which leaves the terminator its place in a 64-byte
  // field. The name must not be longer than 63 on entry, or the subtraction wraps.
  const std::size_t room = 63 - have;
  std::strncat(name, suffix, room);
}

const char* const kWeightNames[11] = {"",        " Thin",      " ExtraLight", " Light",
                                      "",        " Medium",    " DemiBold",   " Bold",
                                      " ExtraBold", "Heavy",   " Black"};

}  // namespace

std::int32_t FontNameSum(const char* name) {
  // Bytes count as signed, so those from 0x80 up lower the sum, and one is added per byte: "AB"
  // gives 66 + 67 = 133. Order plays no part, so "BA" has the same sum.
  std::int32_t s = 0;
  for (const char* p = name; *p; ++p) s += static_cast<std::int8_t>(*p) + 1;
  return s;
}

int LookupFontKeyword(const std::vector<std::string>& list, const char* name) {
  // An entry is three hex digits followed by a keyword: "1A3Gothic" gives 0x1A3 for a name that
  // contains "Gothic". The first entry whose keyword occurs decides, so the order of the list
  // matters, and bad digits in that entry end the search with -1.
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
  // The id is put together from bit fields: family in the top byte, weight or list A from bit 20,
  // name sum or lists B and C below that, a small weight field from bit 8 and the name sum again
  // in the low byte. Changing a shift changes the ids of installed faces.
  const std::int32_t s = FontNameSum(record.displayName);
  const std::int32_t w = record.logFont.lfWeight;
  DWORD id;
  const int a = LookupFontKeyword(lists.a, record.displayName);
  if (a == -1) {
    // Without a match in list A, weight 400 gives (400 + 150) / 100 = 5 from bit 20 and 0 from bit
    // 8; weight 450 gives 6 and 50 >> 3 = 6.
    id = static_cast<DWORD>((w + 150) / 100) << 20 | static_cast<DWORD>((w % 100) >> 3) << 8;
  } else {
    // With a match the weight is told from bit 8 alone: 400 >> 6 = 6 and 700 >> 6 = 10, while a
    // weight below 100 counts as 1.
    id = static_cast<DWORD>(a) << 20 | (w < 100 ? 0x100u : static_cast<DWORD>(w >> 6) << 8);
  }
  const int b = LookupFontKeyword(lists.b, record.displayName);
  if (b == -1) {
    static constexpr DWORD kFamily[8] = {65, 65, 57, 65, 113, 65, 65, 65};
    // A swiss face of weight 400 with name sum 133 and no keyword match collects 0x39000000,
    // 0x00500000, 0x00085000 and, at the end, 0x86, which makes 0x39585086.
    id |= kFamily[(record.logFont.lfPitchAndFamily >> 4) & 7] << 24 |
          static_cast<DWORD>(s & 0xFF) << 12;
  } else {
    // The upper two digits from list B go to bits 24 to 31 and the last one to bits 16 to 19, so
    // 0x412 gives 0x41020000. The name sum keeps just bits 12 and 13, and the value from list C
    // starts above it at bit 14.
    id |= static_cast<DWORD>(b & 0xFF0) << 20 | static_cast<DWORD>(b & 0xF) << 16 |
          static_cast<DWORD>(s & 3) << 12;
    const int c = LookupFontKeyword(lists.c, record.displayName);
    if (c != -1) id |= static_cast<DWORD>(c) << 14;
  }
  // The remainder is at most 254, so the low byte runs from 1 to 255 and the id cannot be 0. Sum
  // 133 gives 134.
  id |= static_cast<DWORD>(s) % 255 + 1;
  return id;
}

// Fills the PANOSE digits that a logical font can tell: family kind and serif style from the
// family bits, then weight, proportion and slant. The other digits stay 0, and families without a
// case of their own, such as FF_MODERN, get serif digit 0.
void PanoseFromLogFont(const LOGFONTA& font, BYTE panose[10]) {
  std::memset(panose, 0, 10);
  switch (font.lfPitchAndFamily & 0xF0) {
    case FF_ROMAN: panose[0] = 2; panose[1] = 2; break;
    case FF_SWISS: panose[0] = 2; panose[1] = 11; break;
    case FF_SCRIPT: panose[0] = 3; panose[1] = 2; break;
    case FF_DECORATIVE: panose[0] = 4; panose[1] = 2; break;
    default: panose[0] = 2; panose[1] = 0; break;
  }
  // Weight 400 gives 4 + 2 = 6 and weight 700 gives 7 + 2 = 9.
  panose[2] = static_cast<BYTE>((font.lfWeight + 50) / 100 + 2);
  panose[3] = (font.lfPitchAndFamily & 3) == FIXED_PITCH ? 9 : 4;
  panose[7] = font.lfItalic ? 9 : 2;
}

DWORD WesternFontId(const WinFontRECORD& record, const BYTE* panose) {
  const std::int32_t s = FontNameSum(record.displayName);
  // Without a classification the id is one of the four values 0xFF000001 to 0xFF000004, picked by
  // the two low bits of the name sum. Faces that meet there are told apart later by
  // MakeFontIdsDistinct.
  if (!panose) return static_cast<DWORD>((s & 3) - 0xFFFFFF);
  return static_cast<DWORD>(s & 3) + FontIdFromPanose(panose) + 1;
}

void MakeFontIdsDistinct(std::vector<WinFontRECORD>& records, std::size_t first, const std::vector<char>& ownClass) {
  // Western and CJK faces are looked up in lists of their own, so each group
  // only needs ids of its own. Every id a record was given is kept from the
  // others: a face that moves takes an id no face had.
  std::set<DWORD> given[2], taken[2];
  // The ids of the whole group are gathered before one is moved. With ids 0x10, 0x10 and 0x11 the
  // second face goes to 0x12, because 0x11 belongs to the third.
  for (std::size_t i = first; i < records.size(); ++i)
    given[(records[i].flags & kFontWestern) ? 1 : 0].insert(records[i].fontId);
  const auto keep = [&](WinFontRECORD& r) {
    const int group = (r.flags & kFontWestern) ? 1 : 0;
    if (taken[group].insert(r.fontId).second) return;
    DWORD id = r.fontId;
    do {
      // Counting up can wrap round to 0, so 0 and the id that stands for no font are stepped over
      // like ids already in use.
      ++id;
    } while (id == 0 || id == kFontIdNone || given[group].count(id) != 0 || taken[group].count(id) != 0);
    r.fontId = id;
    taken[group].insert(id);
  };
  // Ids from the faces' own classification first, then the others, each in
  // the order the faces were listed (the faces titles name come first).
  for (const bool own : {true, false})
    for (std::size_t i = first; i < records.size(); ++i) {
      // ownClass is indexed from first, not from the start of the table; a record beyond its end
      // counts as classified by its own data.
      const bool isOwn = i - first >= ownClass.size() || ownClass[i - first] != 0;
      if (isOwn == own) keep(records[i]);
    }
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
    // Styles are compared with the first one, and a suffix is added just for a property that
    // differs. A face whose styles are all bold thus gets no weight name.
    weightsDiffer |= records[i].logFont.lfWeight != records[0].logFont.lfWeight;
    italicsDiffer |= (records[i].logFont.lfItalic != 0) != (records[0].logFont.lfItalic != 0);
  }
  for (int i : order) {
    WinFontRECORD& r = records[i];
    if (weightsDiffer) {
      // Weight 400 gives index 4, whose name is empty, and 700 gives 7, " Bold". The clamp keeps
      // odd weights inside the eleven names.
      const int index = std::clamp((r.logFont.lfWeight + 50) / 100, 0, 10);
      AppendName(r.displayName, kWeightNames[index]);
    }
    if (italicsDiffer && r.logFont.lfItalic) AppendName(r.displayName, " Italic");
  }
}

int SortFontTable(std::vector<WinFontRECORD>& table) {
  std::stable_sort(table.begin(), table.end(), [](const WinFontRECORD& x, const WinFontRECORD& y) {
    if ((x.flags & 3) != (y.flags & 3)) return (x.flags & 3) < (y.flags & 3);
    // Within equal flag bits the id decides and then the display name, so equal ids still come out
    // in a fixed order.
    if (x.fontId != y.fontId) return x.fontId < y.fontId;
    return std::strncmp(x.displayName, y.displayName, sizeof x.displayName) < 0;
  });
  while (!table.empty() && table.back().fontId == kFontIdNone) table.pop_back();
  int cjk = 0;
  // The answer is the position after the last record without the western flag.
  // RegisterFontDirectories puts the records before it in the CJK directory and those from it on
  // in the western list.
  for (int i = 0; i < static_cast<int>(table.size()); ++i)
    if (!(table[i].flags & kFontWestern)) cjk = i + 1;
  return cjk;
}

// Reads what GetGlyphOutline writes for GGO_NATIVE: per contour a 16-byte header with the start
// point, then runs of a 4-byte head and 8-byte points. In kinds, 6 starts a contour, 2 ends a
// line, 10 opens a curve run and 8 continues it. The answer is the number of points stored, and
// points beyond capacity are dropped.
int ConvertNativeOutline(const BYTE* buffer, std::size_t size, POINT* points, BYTE* kinds,
                         int capacity) {
  int n = 0;
  auto fixed = [](const BYTE* p) {
    return static_cast<std::int32_t>(p[0] | p[1] << 8 | p[2] << 16 |
                                     static_cast<std::uint32_t>(p[3]) << 24);
  };
  auto put = [&](const BYTE* fx, BYTE kind) {
    // 16.16 pixels become 1/256 pixels with y turned downwards, and both are moved by half a
    // pixel. An x of 2.5 is 0x28000, becomes 640 and then 512; a y of 2.5 becomes -640 - 128 =
    // -768. GdiGlyphOutline adds the 128 back.
    const POINT pt{(fixed(fx) >> 8) - 128, -(fixed(fx + 4) >> 8) - 128};
    // A point equal to the one before it is dropped. A contour start is exempt, since losing it
    // would join two contours that touch there.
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
    // A length below the header size could leave pos in place for ever, and one beyond the
    // remaining bytes would lead past the buffer. Both end the walk with the points read so far.
    if (cb < sizeof(TTPOLYGONHEADER) || cb > size - pos) break;
    put(h + 8, 6);
    std::size_t at = sizeof(TTPOLYGONHEADER);
    while (cb - at >= 4) {
      const BYTE* c = h + at;
      const int type = c[0] | c[1] << 8;
      const std::size_t count = c[2] | c[3] << 8;
      at += 4;
      // The run must fit in what is left of its contour before a point of it is read. This also
      // keeps at from passing cb, on which the unsigned subtraction in the loop condition relies.
      if (count > (cb - at) / 8) return n;
      if (type == TT_PRIM_QSPLINE) {
        // The first control opens the run; a dropped duplicate passes its
        // role on, and a run left with its end point alone is a line.
        std::size_t kept = 0;
        for (std::size_t i = 0; i < count; ++i) {
          const bool last = i + 1 == count;
          // Three points normally get 10, 8, 8. If the first repeats the point before the run, it
          // is dropped and the other two get 10 and 8.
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
  // At most 320 input pairs are looked at and at most 160 kept, and pairs with a character outside
  // ASCII are passed over.
  count = std::min(count, 320);
  for (int i = 0; i < count && slot.count < 160; ++i) {
    if (pairs[i].wFirst >= 128 || pairs[i].wSecond >= 128) continue;
    slot.pairs[slot.count++] = {static_cast<BYTE>(pairs[i].wFirst),
                                static_cast<BYTE>(pairs[i].wSecond),
                                static_cast<std::int16_t>(pairs[i].iKernAmount)};
  }
  std::sort(slot.pairs, slot.pairs + slot.count, [](const KernSLOT::PAIR& x, const KernSLOT::PAIR& y) {
    // KernAmount searches by the same key, so the two must change together. 'A' before 'V' gives
    // 65 + 256 * 86 = 22081.
    return x.first + 256 * x.second < y.first + 256 * y.second;
  });
}

int KernAmount(const KernSLOT& slot, int first, int second, int size) {
  const int key = first + 256 * second;
  int lo = 0, hi = slot.count - 1;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    const int k = slot.pairs[mid].first + 256 * slot.pairs[mid].second;
    // Amounts belong to a height of 256 and the division drops the fraction towards zero: -20 at
    // size 32 is -640 / 256 = -2.
    if (k == key) return slot.pairs[mid].amount * size / 256;
    if (k < key)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return 0;
}

int FullWidthAdvance(int measured256, int code, int size) {
  // A width one unit off is taken as the full em. Otherwise 255 at size 16 would give 255 * 16 /
  // 256 = 15, and full-width text would run a pixel short per character.
  if (measured256 == 255 || measured256 == 257) measured256 = 256;
  int advance = measured256 * size / 256;
  // Half-width forms take half the full-width advance, 8 at size 16.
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

// Called by GDI once per family. Answering 1 continues the enumeration and 0 ends it, so a skipped
// face also answers 1.
int CollectFace(const LOGFONTA* font, const TEXTMETRICA*, DWORD type, LPARAM data) {
  auto& lists = *reinterpret_cast<FaceLISTS*>(data);
  // The length is bounded because the name field has 32 bytes and the string is built without
  // relying on a terminator.
  const std::string name(font->lfFaceName, strnlen(font->lfFaceName, LF_FACESIZE));
  if (name == "System" || name == "Small Fonts") return 1;
  if ((type & DEVICE_FONTTYPE) && !(type & TRUETYPE_FONTTYPE)) return 1;
  // Together with the test above this leaves TrueType families: device faces without the TrueType
  // bit went there, and raster and vector faces go here.
  if (!(type & (DEVICE_FONTTYPE | TRUETYPE_FONTTYPE))) return 1;
  std::vector<std::string>& list = name[0] == '@' ? lists.vertical : lists.faces;
  const std::string bare = name[0] == '@' ? name.substr(1) : name;
  // The comparison is with the last name alone, so repeats are caught when the enumeration hands
  // them over one after another.
  if (!list.empty() && list.back() == bare) return 1;
  list.push_back(bare);
  return list.size() < (name[0] == '@' ? kMaxVerticalNames : kMaxFaceNames) ? 1 : 0;
}

struct STYLES {
  FontTABLE* table;
  // Index of the first record of the face being enumerated. AddStyle looks for repeated styles and
  // names from here on, not among other faces.
  std::size_t faceStart;
  bool duplicate = false;
};

// Character sets 0x80 to 0x9F, with Shift-JIS (128), GB2312 (134) and Big5 (136) among them, count
// as CJK. The others, such as Greek (161), count as western.
bool IsWesternCharset(BYTE cs) { return cs < 0x80 || cs > 0x9F; }

int AddStyle(const LOGFONTA* font, const TEXTMETRICA* metrics, DWORD type, LPARAM data) {
  auto& st = *reinterpret_cast<STYLES*>(data);
  if (!(type & (DEVICE_FONTTYPE | TRUETYPE_FONTTYPE))) return 1;
  const auto* elf = reinterpret_cast<const ENUMLOGFONTA*>(font);
  auto& records = st.table->records;
  for (std::size_t i = st.faceStart; i < records.size(); ++i) {
    const LOGFONTA& o = records[i].logFont;
    // The twelve bytes from lfWeight on hold weight, italic, underline, strikeout, character set,
    // the precisions, quality and pitch. Height, width and angles lie before them and are left
    // out, so one style reported at several sizes is added once.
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
  // The em height divides the baseline below, so a zero or negative one is replaced by 256.
  if (r.emHeight <= 0) r.emHeight = 256;
  std::int32_t baseline;
  if (r.flags & kFontWestern) {
    baseline = tm.tmAscent;
  } else {
    const std::int32_t body = tm.tmAscent + tm.tmDescent - tm.tmInternalLeading;
    // A CJK baseline is set four fifths down the body. Ascent 220, descent 36 and no internal
    // leading give a body of 256, baseline 4 * 256 / 5 = 204 and offset 204 - 220 = -16.
    baseline = body ? 4 * body / 5 : 4 * tm.tmHeight / 5;
    r.baselineOffset = body ? baseline - tm.tmAscent : -tm.tmHeight / 18;
  }
  // 52428 is 0.8 in 16.16, and the correction is how far the baseline's share of the em falls
  // short of it. Baseline 204 in an em of 256 gives 52428 - 52224 = 204.
  r.baselineCorrection = heightZero
                             ? -4480
                             : 52428 - static_cast<std::int32_t>(static_cast<std::int64_t>(baseline) *
                                                                 65536 / r.emHeight);
  // A display name equal to the family name does not tell styles apart. If an earlier style of
  // this face already shows it, the flag makes the caller add weight and slant to the names.
  if (!trueType || std::strcmp(r.displayName, font->lfFaceName) == 0) {
    for (std::size_t i = st.faceStart; i < records.size(); ++i)
      if (std::strcmp(records[i].displayName, r.displayName) == 0) st.duplicate = true;
  }
  records.push_back(r);
  return 1;
}

// The records of a style installed in several files are named and given
// ids as every record is, so that each keeps the name and id it has always
// had; then the western records of the copies that the enumeration does not
// list leave the table, their ids kept in copyIds for the listed copy.
void FoldStyleCopies(FontTABLE& table, std::size_t first) {
  auto& records = table.records;
  // Records are marked first and taken out after the search, because the listed copy can stand
  // before or after its twin and must still be found at its index.
  std::vector<char> fold(records.size(), 0);
  for (std::size_t i = first; i < records.size(); ++i) {
    const WinFontRECORD& r = records[i];
    LONG weight = 0;
    if (!(r.flags & kFontWestern) || (r.flags & kFontNotTrueType) || !GdiListedCopyOf(r.logFont, &weight)) continue;
    for (std::size_t k = first; k < records.size(); ++k) {
      const LOGFONTA& o = records[k].logFont;
      // The partner must agree in weight, slant, character set and family name and must not be a
      // copy itself. If there is none, record i stays in the table.
      if (k != i && (records[k].flags & kFontWestern) && o.lfWeight == weight && o.lfItalic == r.logFont.lfItalic &&
          o.lfCharSet == r.logFont.lfCharSet && std::strncmp(o.lfFaceName, r.logFont.lfFaceName, LF_FACESIZE) == 0 &&
          !GdiListedCopyOf(o, nullptr)) {
        table.copyIds.emplace_back(r.fontId, records[k].fontId);
        fold[i] = 1;
        break;
      }
    }
  }
  std::size_t out = first;
  for (std::size_t i = first; i < records.size(); ++i)
    if (!fold[i]) records[out++] = records[i];
  records.resize(out);
}

void PrependName(char* name, const char* prefix) {
  char out[64] = {};
  // The name must be a 64-byte field, as all 64 bytes are written back. A long name loses its end
  // and not the prefix: after "P: " there is room for 60 bytes.
  const std::size_t p = std::min<std::size_t>(std::strlen(prefix), 63);
  std::memcpy(out, prefix, p);
  std::memcpy(out + p, name, std::min<std::size_t>(std::strlen(name), 63 - p));
  std::memcpy(name, out, sizeof out);
}

}  // namespace

int EnumerateWindowsFonts(HDC dc, FontTABLE& table, const FontKEYWORDS& lists,
                          const char* defaultCjkFace) {
  // The platform layer reports a Windows NT system, so the faces are taken
  // as the NT family enumeration hands them; the Windows 95 variants (faces
  // by character set, sorted; script names in display names; the
  // user-interface font from a proportional default face) never apply.
  FaceLISTS names;
  // The family names, with the vertical ones apart, are complete before the first style is read,
  // because the loop below looks up whether a face has a vertical twin.
  EnumFontFamiliesA(dc, nullptr, CollectFace, reinterpret_cast<LPARAM>(&names));
  const std::size_t first = table.records.size();
  // The records that give the default ids (their ids are final only once
  // every face has one), and which ids come from the face's own
  // classification.
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t defaultCjk = kNone, defaultWestern = kNone, defaultItalic = kNone;
  std::vector<char> ownClass;
  for (const std::string& face : names.faces) {
    STYLES st{&table, table.records.size()};
    GdiEnumStyleCopies(dc, face.c_str(), AddStyle, reinterpret_cast<LPARAM>(&st));
    const int count = static_cast<int>(table.records.size() - st.faceStart);
    // New records start as classified by their own data. The PANOSE test below clears the mark for
    // western faces whose digits say nothing.
    ownClass.resize(table.records.size() - first, 1);
    // Names are finished before ids are computed, here and with the prefix below, because both id
    // routines take the sum of the display name.
    if (st.duplicate) DecorateFaceStyles(table.records.data() + st.faceStart, count);
    for (std::size_t i = st.faceStart; i < table.records.size(); ++i) {
      WinFontRECORD& r = table.records[i];
      if (r.flags & kFontNotTrueType) PrependName(r.displayName, "P: ");
      if (!(r.flags & kFontWestern)) {
        if (std::find(names.vertical.begin(), names.vertical.end(), face) != names.vertical.end())
          r.flags |= kFontHasVertical;
        r.fontId = ComputeFontId(r, lists);
        // The face must be the wanted family, and the style either shows exactly that name or is
        // upright and of normal weight. If several styles pass, the last gives the default id and
        // the first the user-interface font.
        if (defaultCjkFace && MbStrICmp(r.logFont.lfFaceName, defaultCjkFace) == 0 &&
            (std::strcmp(r.displayName, defaultCjkFace) == 0 ||
             (!r.logFont.lfItalic && r.logFont.lfWeight == FW_NORMAL))) {
          defaultCjk = i;
          if (table.uiFont == nullptr) {
            LOGFONTA lf = r.logFont;
            // A negative height asks GDI for the character height without internal leading; a
            // positive one would mean the whole cell.
            lf.lfHeight = -table.uiFontHeight;
            lf.lfWidth = 0;
            table.uiFont = CreateFontIndirectA(&lf);
          }
        }
        continue;
      }
      BYTE panose[10];
      const BYTE* classification = panose;
      if (r.flags & kFontNotTrueType) {
        PanoseFromLogFont(r.logFont, panose);
      } else {
        HFONT f = CreateFontIndirectA(&r.logFont);
        HGDIOBJ old = SelectObject(dc, f);
        // The first call asks for the size alone, as the structure is followed by strings of
        // varying length. A size of 0 means that the font has no outline metrics.
        const UINT need = f ? GetOutlineTextMetricsA(dc, 0, nullptr) : 0;
        std::vector<BYTE> buf(std::max<UINT>(need, sizeof(OUTLINETEXTMETRICA)));
        auto* otm = reinterpret_cast<OUTLINETEXTMETRICA*>(buf.data());
        if (need && GetOutlineTextMetricsA(dc, need, otm)) {
          std::memcpy(panose, &otm->otmPanoseNumber, 10);
          // Family kinds 0 (any) and 1 (no fit) classify nothing: such a
          // face (Type 1 and many converted faces) is classified by its
          // logical font, as a face without outline metrics is, so that its
          // id says its serifs, weight, pitch and slant and does not fall on
          // the one id of every unclassified face.
          if (panose[0] < 2) {
            PanoseFromLogFont(r.logFont, panose);
            ownClass[i - first] = 0;
          }
        } else {
          // With no metrics there are no digits to classify by, and WesternFontId falls back to
          // its four fixed values.
          classification = nullptr;
        }
        // The font has to leave the context before it is deleted, as GDI does not delete a
        // selected font.
        SelectObject(dc, old);
        if (f) DeleteObject(f);
      }
      r.fontId = WesternFontId(r, classification);
      if (std::strcmp(r.displayName, "Times New Roman") == 0) defaultWestern = i;
      if (std::strcmp(r.displayName, "Times New Roman Italic") == 0) defaultItalic = i;
    }
  }
  // The order of these steps matters. Default ids are read once ids are final and before
  // FoldStyleCopies, which takes records out and would make the saved indexes point elsewhere.
  MakeFontIdsDistinct(table.records, first, ownClass);
  if (defaultCjk != kNone) table.defaultCjkId = table.records[defaultCjk].fontId;
  if (defaultWestern != kNone) table.defaultWesternId = table.records[defaultWestern].fontId;
  if (defaultItalic != kNone) table.defaultWesternItalicId = table.records[defaultItalic].fontId;
  FoldStyleCopies(table, first);
  if (table.uiFont == nullptr)
    table.uiFont = CreateFontA(-table.uiFontHeight, 0, 0, 0, FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0,
                               FF_SWISS | VARIABLE_PITCH, "");
  return static_cast<int>(table.records.size() - first);
}

namespace {

bool IsFixedPitch(const WinFontRECORD& r) { return (r.logFont.lfPitchAndFamily & 3) == FIXED_PITCH; }

// The reference ideograph whose width every full-width character takes.
constexpr DWORD kReferenceIdeograph = 0x963F;
constexpr UINT kDefaultReferenceCode = 0xB0A2;

int NativeExtent(HDC dc, UINT native) {
  char text[2];
  int length = 0;
  // Two-byte codes go lead byte first, so 0xB0A2 is measured as the bytes B0 A2.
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
    // The context gets its first font back, so that the measuring font is free to be deleted.
    SelectObject(dc_, previous_);
    DeleteObject(font_);
  }
  font_ = nullptr;
  previous_ = nullptr;
  selected_ = nullptr;
  for (int i = 0; i < 4; ++i) {
    // This writes into the records that own the slots, so Reset must run while those records still
    // exist at the same addresses.
    if (widthOwner_[i]) widthOwner_[i]->widthSlot = 0xFF;
    if (kernOwner_[i]) kernOwner_[i]->kernSlot = 0xFF;
    widthOwner_[i] = kernOwner_[i] = nullptr;
    kern_[i].count = 0;
  }
  nextWidthSlot_ = nextKernSlot_ = 0;
}

void WindowFontINFO::Detach() {
  // Unlike Reset, this keeps the slots: measured widths and kerning stay valid without a context,
  // and Info attaches a new one when something must be measured.
  if (font_) {
    SelectObject(dc_, previous_);
    DeleteObject(font_);
  }
  font_ = nullptr;
  previous_ = nullptr;
  selected_ = nullptr;
  dc_ = nullptr;
}

void WindowFontINFO::CreateMeasureFont(const WinFontRECORD& record, bool vertical) {
  // The record's address serves as the key. Another record moved to the same address would pass
  // for the old one, which is why the caches are reset before records move.
  if (selected_ == &record && font_ && selectedVertical_ == vertical) return;
  LOGFONTA lf = record.logFont;
  if (vertical) {
    char name[LF_FACESIZE];
    // GDI names the vertical variant of a face with a leading '@'. After it 30 bytes of the name
    // fit, with the terminator in the last of the 32.
    name[0] = '@';
    std::strncpy(name + 1, record.logFont.lfFaceName, LF_FACESIZE - 2);
    name[LF_FACESIZE - 1] = 0;
    std::memcpy(lf.lfFaceName, name, LF_FACESIZE);
  }
  // Western faces and CJK character sets at an em of 256, others at a cell of 256.
  const bool emSized = (record.flags & kFontWestern) || !IsWesternCharset(lf.lfCharSet);
  // A negative height sets the em and a positive one the cell. Either way measurements are in
  // 1/256 of the size, so callers multiply by the size and divide by 256.
  lf.lfHeight = emSized ? -256 : 256;
  lf.lfWidth = 0;
  HFONT f = CreateFontIndirectA(&lf);
  HGDIOBJ old = SelectObject(dc_, f);
  // By now the new font is selected, so the old measuring font can be deleted. previous_ is taken
  // just the first time, when what comes out is the context's own font.
  if (font_) {
    DeleteObject(font_);
  } else {
    previous_ = old;
  }
  font_ = f;
  selected_ = &record;
  selectedVertical_ = vertical;
}

int WindowFontINFO::AverageWidth(const WinFontRECORD& record, int height) {
  CreateMeasureFont(record);
  TEXTMETRICA tm{};
  if (!GetTextMetricsA(dc_, &tm)) return 0;
  return static_cast<int>(static_cast<std::int64_t>(tm.tmAveCharWidth) * height / 256);
}

int WindowFontINFO::Advance(WinFontRECORD& r, std::uint32_t code, UINT native, int size, bool vertical) {
  // A character from 0x100 up without a native code has no width, except in the range 0x4E00 to
  // 0xDFFF, where the full-width advance needs no code of its own.
  if (code >= 0x100 && native == 0 && !(code >= 0x4E00 && code <= 0xDFFF)) return 0;
  const bool fixed = IsFixedPitch(r);
  // These characters share one measured width per record, that of the reference ideograph.
  // Negative means not yet measured, and a measured 0 is kept.
  if ((code >= 0x4E00 && code <= 0xE000) || (code > 0xFF && fixed)) {
    if (r.wideAdvance < 0) {
      CreateMeasureFont(r);
      // Its native code comes from the code page in use (the default code
      // page's while none is loaded).
      const DWORD reference = NativeCodeOf(kReferenceIdeograph, -1);
      r.wideAdvance = NativeExtent(dc_, reference < 0x10000 ? static_cast<UINT>(reference) : kDefaultReferenceCode);
    }
    return FullWidthAdvance(r.wideAdvance, static_cast<int>(code), size);
  }
  if (code > 0xFF) {
    // Other wide characters in proportional faces are measured at each call, in the vertical
    // variant if asked, since the slots hold codes 32 to 255 alone.
    CreateMeasureFont(r, vertical);
    return NativeExtent(dc_, native) * size / 256;
  }
  if (fixed) {
    if (r.fixedWidth < 0) {
      CreateMeasureFont(r);
      INT w = 0;
      // In a fixed-pitch face the width of 'X' serves for the codes below 0x100.
      GetCharWidthA(dc_, 'X', 'X', &w);
      r.fixedWidth = w;
    }
    return r.fixedWidth * size / 256;
  }
  // Control codes have no entry in the width slots, which start at 32; they take half the size.
  if (code < 32) return size / 2;
  // Four slots are reused in turn. Record and slot must name each other, because a slot number
  // alone may be stale after another record has taken the slot.
  if (r.widthSlot == 0xFF || widthOwner_[r.widthSlot] != &r) {
    const int slot = nextWidthSlot_;
    nextWidthSlot_ = (nextWidthSlot_ + 1) & 3;
    // The record that loses the slot is told so, and it measures again when it is next used.
    if (widthOwner_[slot]) widthOwner_[slot]->widthSlot = 0xFF;
    widthOwner_[slot] = &r;
    r.widthSlot = static_cast<BYTE>(slot);
    std::fill(widths_[slot], widths_[slot] + 224, 0);
    CreateMeasureFont(r);
    INT w[96] = {};
    if (GetCharWidthA(dc_, 32, 127, w))
      for (int i = 0; i < 96; ++i) widths_[slot][i] = w[i];
  }
  std::int32_t& w = widths_[r.widthSlot][code - 32];
  // Codes 32 to 127 were measured together; those from 128 on are measured when first needed, with
  // 0 meaning not yet measured.
  if (w == 0 && code >= 128) {
    CreateMeasureFont(r);
    INT one = 0;
    GetCharWidthA(dc_, code, code, &one);
    w = one;
  }
  // A width of 140 at size 24 gives 140 * 24 / 256 = 13.
  return w * size / 256;
}

int WindowFontINFO::Kerning(WinFontRECORD& r, int first, int second, int size) {
  if (IsFixedPitch(r)) return 0;
  // Kerning has its own four slots, handled like the width slots. A face without pairs still takes
  // one with count 0, so GDI is not asked again while it holds the slot.
  if (r.kernSlot == 0xFF || kernOwner_[r.kernSlot] != &r) {
    const int slot = nextKernSlot_;
    nextKernSlot_ = (nextKernSlot_ + 1) & 3;
    if (kernOwner_[slot]) kernOwner_[slot]->kernSlot = 0xFF;
    kernOwner_[slot] = &r;
    r.kernSlot = static_cast<BYTE>(slot);
    CreateMeasureFont(r);
    std::vector<KERNINGPAIR> pairs(320);
    const DWORD got = GetKerningPairsA(dc_, 320, pairs.data());
    FillKernSlot(kern_[slot], pairs.data(), static_cast<int>(std::min<DWORD>(got, 320)));
  }
  return KernAmount(kern_[r.kernSlot], first, second, size);
}

// ---- the glyph source ----

namespace {

struct SourceSTATE {
  FontTABLE table;
  HDC dc = nullptr;
  WindowFontINFO* info = nullptr;
  std::vector<VectorFontFILE> vectorFiles;
  // The entries hold bare pointers to the strings of vectorFiles, to records of the table and, in
  // the western list, to noFontName. None of these may change while the lists are in use without
  // RegisterFontDirectories running again.
  std::vector<FontENTRY> directory;
  std::vector<VctFontENTRY> western;
  // Name of the western list's end record (the entry that stands for no
  // western font): a text of the resource library.
  std::string noFontName;
  // The context, font and parameters of outlines (apart from the measuring
  // context, whose font changes with every measured face).
  HDC outlineDc = nullptr;
  HFONT outlineFont = nullptr;
  HGDIOBJ outlinePrevious = nullptr;
  const WinFontRECORD* outlineRecord = nullptr;
  int outlineX = 0, outlineY = 0;
  DWORD outlineFlags = 0;
  std::vector<BYTE> outlineBuffer;
  // The display set-up's fonts in the two slots the table's font took.
  int uiSlot = -1;
  HFONT uiSaved[2] = {};
  // Keyword lists A, B and C of the resource library, kept until the table
  // is freed.
  char** keywordLists[3] = {};
};
SourceSTATE g_source;
TextUiSETTINGS g_uiSettings;

// Answered by GdiVerticalGlyphForm while it measures a character in one form.
DWORD g_verticalOverride = 0x0FFFFFFF;

// A glyph whose native outline takes more bytes than this yields no points.
constexpr std::size_t kOutlineBytes = 16384;

HDC MeasureDC() {
  if (g_source.dc == nullptr) g_source.dc = CreateCompatibleDC(nullptr);
  return g_source.dc;
}

WindowFontINFO& Info() {
  // The object outlives its context. After GdiReleaseDC it still holds the caches and just gets a
  // new context here.
  if (g_source.info == nullptr) g_source.info = new WindowFontINFO(MeasureDC());
  else if (g_source.info->Context() == nullptr) g_source.info->Attach(MeasureDC());
  return *g_source.info;
}

// Style bits of a record for the vertical-form query: 1 fixed pitch, 2 the
// face has a vertical variant.
DWORD VerticalStyleBits(const WinFontRECORD& r) {
  DWORD bits = 0;
  if ((r.logFont.lfPitchAndFamily & 0x0F) == 1) bits |= 1;
  if (r.flags & kFontHasVertical) bits |= 2;
  return bits;
}

// Backslash shows as the yen sign in western faces while the yen switch is on.
DWORD YenMapped(const WinFontRECORD& r, DWORD code) {
  return code == '\\' && GlyphYenSwitch() != 0 && (r.flags & kFontWestern) ? 0xA5 : code;
}

HDC OutlineDC() {
  if (g_source.outlineDc == nullptr) g_source.outlineDc = CreateCompatibleDC(nullptr);
  return g_source.outlineDc;
}

void DropOutlineFont() {
  // The font can be taken out only while its context exists, so this must run before the context
  // is deleted.
  if (g_source.outlineFont != nullptr && g_source.outlineDc != nullptr) {
    SelectObject(g_source.outlineDc, g_source.outlinePrevious);
    DeleteObject(g_source.outlineFont);
  }
  g_source.outlineFont = nullptr;
  g_source.outlinePrevious = nullptr;
  // Without a record the next call of GdiGlyphOutline finds no match and creates the font again.
  g_source.outlineRecord = nullptr;
}

bool IsIdeographCode(DWORD code) { return code >= 0x4E00 && code <= 0xDFFF; }

const WinFontRECORD* RecordOf(const void* source) { return static_cast<const WinFontRECORD*>(source); }

DWORD EncodeForHook(DWORD code, int mapper) { return NativeCodeOf(code, mapper); }

bool DescribeForHook(const void* source, WinDcFACE* out) {
  const WinFontRECORD* r = RecordOf(source);
  if (r == nullptr) return false;
  *out = WinDcFACE{};
  out->logFont = r->logFont;
  out->flags = r->flags;
  out->baselineFactor = r->baselineCorrection;
  std::memcpy(out->params, r->classBaselines, 4);
  return true;
}

}  // namespace

DWORD NativeCodeOf(DWORD code, int mapper) {
  // 0x10000 is the answer for no native code. Codes below 0x80 are the same in both encodings and
  // need no module, and callers test for less than 0x10000, which also shuts out three-byte codes.
  if (code < 0x80) return code;
  const CodePageMODULE* m = GetCodePageModule();
  // With a table present, a mapper number beyond its end or without a function means no code, and
  // the module's own mapper is not tried instead. Without a table the number is ignored.
  if (mapper >= 0 && m != nullptr && m->AltMappers != nullptr) {
    // Mapper k of selector 0xFF0000 + k is entry k of the table (index k - 1).
    if (mapper < m->AltMapperCount && m->AltMappers[mapper].TextToCode)
      return m->AltMappers[mapper].TextToCode(static_cast<WCHAR>(code));
    return 0x10000;
  }
  if (m == nullptr || m->TextToCode == nullptr) return 0x10000;
  const DWORD d = m->TextToCode(static_cast<WCHAR>(code));
  return d == 0 ? 0x10000 : d;
}

int GdiHasGlyph(const FontENTRY* entry, DWORD code, DWORD flags) {
  if (entry == nullptr) return 0;
  // Arrows and technical signs are declined when the low byte of flags is 0, whatever the code
  // page holds.
  if (code >= 0x2190 && code <= 0x23FF && (flags & 0xFF) == 0) return 0;
  // In the entry of a Windows face lastCode is no character code but the mapper selector that
  // RegisterFontDirectories put there.
  const DWORD selectorWord = entry->lastCode;
  if (selectorWord <= kWindowsFontKind) {
    const DWORD d = NativeCodeOf(code, -1);
    if (d >= 0x10000 && IsIdeographCode(code)) {
      std::int32_t* scale = GlyphIdeographScale();
      const WinFontRECORD* r = RecordOf(entry->file);
      if (scale[0] == 0 && r != nullptr && r->wideAdvance > 0) {
        // The ratio of the full em to the measured ideograph width, in 16.16, is set once while
        // still 0. A width of 256 gives 0x10000 and 128 gives 0x20000.
        scale[0] = scale[1] = static_cast<std::int32_t>((256LL << 16) / r->wideAdvance);
      }
    }
    return d < 0x10000 ? 1 : 0;
  }
  // A face asked for by its own id may answer through the module's own mapper before its
  // alternative one is tried.
  if (flags == entry->fontId && NativeCodeOf(code, -1) < 0x10000) return 1;
  // Selector kWindowsFontKind + 1 belongs to index 0 of the mapper table.
  return NativeCodeOf(code, static_cast<int>(selectorWord - (kWindowsFontKind + 1))) < 0x10000 ? 1 : 0;
}

std::int32_t GdiCharAdvance(const void* source, DWORD code, const GlyphSPEC* spec) {
  // The constness is dropped because Advance stores measured widths and slot numbers in the
  // record.
  auto* r = const_cast<WinFontRECORD*>(RecordOf(source));
  if (r == nullptr || spec == nullptr) return 0;
  code = YenMapped(*r, code);
  UINT native = 0;
  bool vertical = false;
  if (code >= 0x100) {
    const DWORD d = NativeCodeOf(code, -1);
    if (d >= 0x10000 && !IsIdeographCode(code)) return 0;
    native = d < 0x10000 ? static_cast<UINT>(d) : 0;
    // Full-width characters advance the same in both variants, so the vertical query is spared for
    // them.
    const bool fullWidth = (code >= 0x4E00 && code <= 0xE000) || (r->logFont.lfPitchAndFamily & 3) == FIXED_PITCH;
    if (!fullWidth && native != 0) {
      std::int32_t offsets[2];
      // Bit 0x10 of the form says that the vertical variant of the face draws the character, and
      // its width may differ. The offsets are not needed here.
      vertical = (GdiVerticalGlyphForm(code, native, VerticalStyleBits(*r), spec, offsets, source) & 0x10) != 0;
    }
  } else {
    native = static_cast<UINT>(code);
  }
  return Info().Advance(*r, code, native, spec->width, vertical);
}

// What a reader sees of an installed face: its slant, weight, pitch and
// whether it has serifs, as the face reports them (fixed-pitch faces report
// no serif family of their own).
DWORD GdiFaceStyle(const void* source) {
  const WinFontRECORD* r = RecordOf(source);
  if (r == nullptr) return 0;
  DWORD style = 0;
  if (r->logFont.lfItalic) style |= kWesternStyleSlanted;
  if (r->logFont.lfWeight >= FW_SEMIBOLD) style |= kWesternStyleBold;
  if ((r->logFont.lfPitchAndFamily & 3) == FIXED_PITCH) style |= kWesternStyleFixedPitch;
  if ((r->logFont.lfPitchAndFamily & 0xF0) == FF_SWISS) style |= kWesternStyleSans;
  return style;
}

std::int32_t GdiKernPair(const void* source, DWORD first, DWORD second, const GlyphSPEC* spec) {
  auto* r = const_cast<WinFontRECORD*>(RecordOf(source));
  // FillKernSlot keeps ASCII pairs alone, so other characters are answered without a search.
  if (r == nullptr || spec == nullptr || first >= 128 || second >= 128) return 0;
  return Info().Kerning(*r, static_cast<int>(first), static_cast<int>(second), spec->width);
}

int GdiVerticalGlyphForm(DWORD code, DWORD native, DWORD styleBits, const GlyphSPEC* spec,
                         std::int32_t offsets[2], const void* source) {
  (void)native;
  // While a character is measured in a given form, that form is answered at once and the offsets
  // are left as they were.
  if (g_verticalOverride != 0x0FFFFFFF) return static_cast<int>(g_verticalOverride);
  offsets[0] = offsets[1] = 0;
  // Bit 0 of the orientation marks vertical text; without it the form is 0 and nothing is moved.
  if (spec == nullptr || (spec->orientation & 0x01) == 0) return 0;
  const CodePageMODULE* m = GetCodePageModule();
  if (m != nullptr && m->VerticalForm != nullptr) {
    const WinFontRECORD* r = RecordOf(source);
    int moduleOffsets[2] = {0, 0};
    const DWORD v = m->VerticalForm(static_cast<WCHAR>(code), r ? r->logFont.lfCharSet : 0,
                                    static_cast<BYTE>(styleBits), spec->orientation, moduleOffsets);
    // Bit 0x10000 means that the module has decided. The low byte is the form, whose low four bits
    // are the placement class and whose bit 0x10 asks for the vertical face. Otherwise the general
    // punctuation rule below applies.
    if (v & 0x10000) {
      const int form = static_cast<int>(v & 0xFF);
      offsets[0] = moduleOffsets[0];
      offsets[1] = moduleOffsets[1];
      if ((v & 0x300000) != 0 && source != nullptr) {
        // The advance of the character in that form at a size of one em (16.16).
        GlyphSPEC unit = *spec;
        unit.width = unit.height = 0x10000;
        // GdiCharAdvance calls back into this function for the form. The override answers that
        // inner call and so ends the recursion; it must be taken back right after.
        g_verticalOverride = static_cast<DWORD>(form);
        const std::int32_t advance = GdiCharAdvance(source, code, &unit);
        g_verticalOverride = 0x0FFFFFFF;
        const std::int32_t d = 0x8000 - advance;
        // The difference is half an em less the advance. An advance of 0x6000 leaves 0x2000 and
        // moves by 0x1000. An advance of 0xA000 leaves -0x2000, which is applied whole under bit
        // 0x100000 and halved to -0x1000 under the other bit alone.
        offsets[0] = (v & 0x100000) ? (d > 0 ? d / 2 : d) : d >> 1;
      }
      return form;
    }
  }
  std::int32_t adjust[2];
  const int cls = GetPunctuationAdjust(code, spec, adjust);
  offsets[0] = adjust[0];
  offsets[1] = adjust[1];
  return cls == kPlaceProlongedMark ? 2 : cls;
}

LOGFONTA SelectFontSize(WindowFontINFO& info, const WinFontRECORD& record, int x, int y, DWORD flags) {
  LOGFONTA lf = record.logFont;
  const bool emSized = (record.flags & kFontWestern) || !(lf.lfCharSet < 0x80 || lf.lfCharSet > 0x9F);
  // Cell-sized faces keep their own ratio of cell to em: a font height of 20 with an em of 16
  // turns y 32 into 32 * 20 / 16 = 40. If the division gives 0, y itself is used, since GDI reads
  // 0 as a default height.
  lf.lfHeight = emSized ? -y : (record.emHeight > 0 ? y * record.logFont.lfHeight / record.emHeight : y);
  if (lf.lfHeight == 0) lf.lfHeight = emSized ? -y : y;
  // The low 16 bits of flags are the angle, in GDI's tenths of a degree, for both line and
  // characters.
  lf.lfEscapement = static_cast<LONG>(flags & 0xFFFF);
  lf.lfOrientation = lf.lfEscapement;
  if (flags & 0x10000000) {
    char name[LF_FACESIZE];
    name[0] = '@';
    std::strncpy(name + 1, record.logFont.lfFaceName, LF_FACESIZE - 2);
    name[LF_FACESIZE - 1] = 0;
    std::memcpy(lf.lfFaceName, name, LF_FACESIZE);
  }
  const int scale = info.widthScale;
  // A width of 0 lets GDI keep the natural proportions, which is right when both sizes agree and
  // the scale is 1024, its neutral value.
  if (x == y && scale == 1024) {
    lf.lfWidth = 0;
  } else if (record.logFont.lfWidth == 0) {
    // Without a width of its own the face is taken as half an em wide on average: x 32 at scale
    // 1024 gives 16.
    lf.lfWidth = static_cast<LONG>(static_cast<std::int64_t>(x) * scale / 2048);
  } else if (scale == 1024) {
    lf.lfWidth = info.AverageWidth(record, x);
  } else {
    const std::int64_t em = record.emHeight > 0 ? record.emHeight : 256;
    // The font's own width is scaled by the size over the em and then by the scale over 1024:
    // width 8, x 32 and em 16 at scale 2048 give 32.
    lf.lfWidth = static_cast<LONG>(static_cast<std::int64_t>(record.logFont.lfWidth) * x / em * scale / 1024);
  }
  return lf;
}

int GdiGlyphOutline(const void* source, POINT* points, BYTE* kinds, DWORD code, const GlyphSPEC* spec,
                    POINT* placement, BYTE* flags, std::int32_t hintWidth, std::int32_t hintHeight) {
  const WinFontRECORD* r = RecordOf(source);
  // points and kinds must have room for kGlyphPointCapacity entries, the limit handed to the
  // conversion below. An answer of 0 means that no outline was read.
  if (r == nullptr || spec == nullptr || points == nullptr || kinds == nullptr) return 0;
  bool subscript = false, small = false;
  code = YenMapped(*r, code);
  if (code >= 0x2070 && code <= 0x208F) {
    small = true;
    subscript = code >= 0x2080;
    // The low four bits pick the plain character: 0x2082 becomes '2' as a subscript and 0x207F
    // becomes 'n' as a superscript. Both are read at half size.
    code = static_cast<BYTE>("0123456789+-=()n"[code & 15]);
  }
  const DWORD native = code < 0x100 ? code : NativeCodeOf(code, -1);
  if (native >= 0x10000) return 0;

  // How the character stands in vertical text: the placement class turns
  // its axes, the vertical face may draw it, and the offsets move it.
  std::int32_t formOffsets[2] = {0, 0};
  const int form = GdiVerticalGlyphForm(code, native, VerticalStyleBits(*r), spec, formOffsets, r);
  const int placementClass = std::clamp(form & 0x0F, 0, 2);
  const DWORD fontFlags = (form & 0x10) ? 0x10000000u : 0;

  // The text matrix is halved until no entry is above 0x1FFFF and the glyph
  // read at sizes doubled as often, so a large matrix turns a large outline.
  std::int64_t matrix[4] = {spec->matrix[0], spec->matrix[1], spec->matrix[2], spec->matrix[3]};
  int halvings = 0;
  auto largest = [&] {
    std::int64_t m = 0;
    for (std::int64_t v : matrix) m = std::max(m, v < 0 ? -v : v);
    return m;
  };
  // An entry of 0x60000 (6.0) is halved twice to 0x18000, and the glyph is read at four times the
  // size. The limit of 16 rounds bounds the growth.
  while (halvings < 16 && largest() > 0x1FFFF) {
    for (std::int64_t& v : matrix) v >>= 1;
    ++halvings;
  }
  const std::int64_t grow = std::int64_t{1} << halvings;

  // Upright outline at the character size; the axes and the text matrix turn it after.
  const int sizeX = static_cast<int>(std::min<std::int64_t>(std::max(spec->width >> (small ? 1 : 0), 1) * grow, 1 << 16));
  const int sizeY = static_cast<int>(std::min<std::int64_t>(std::max(spec->height >> (small ? 1 : 0), 1) * grow, 1 << 16));
  HDC dc = OutlineDC();
  // The outline font is kept between calls and replaced when record, size or variant changes, so a
  // run of characters in one style creates it once.
  if (g_source.outlineRecord != r || g_source.outlineX != sizeX || g_source.outlineY != sizeY ||
      g_source.outlineFlags != fontFlags || g_source.outlineFont == nullptr) {
    DropOutlineFont();
    const LOGFONTA lf = SelectFontSize(Info(), *r, sizeX, sizeY, fontFlags);
    g_source.outlineFont = CreateFontIndirectA(&lf);
    g_source.outlinePrevious = SelectObject(dc, g_source.outlineFont);
    g_source.outlineRecord = r;
    g_source.outlineX = sizeX;
    g_source.outlineY = sizeY;
    g_source.outlineFlags = fontFlags;
  }
  static const MAT2 kIdentity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  GLYPHMETRICS gm{};
  g_source.outlineBuffer.resize(kOutlineBytes);
  const DWORD got = GetGlyphOutlineA(dc, static_cast<UINT>(native), GGO_NATIVE, &gm, kOutlineBytes,
                                     g_source.outlineBuffer.data(), &kIdentity);
  // An empty glyph such as a space also ends here, and so does an outline larger than the buffer.
  if (got == GDI_ERROR || got == 0 || got > kOutlineBytes) return 0;
  int n = ConvertNativeOutline(g_source.outlineBuffer.data(), got, points, kinds, kGlyphPointCapacity);
  if (n <= 0) return 0;

  // The cell: the advance along, the em down from a top 0.8 em above the
  // baseline, as the text hook places characters of the same face (a CJK
  // face's baseline offset moves its glyphs to where GDI draws them), moved
  // by the class baseline setting (1/200 em a step, positive lowers the glyph).
  const int cls = GlyphParamClass(code);
  const std::int64_t em = sizeY;
  // From here on distances are in 1/256 pixel, with y downwards from the baseline. An em of 100
  // puts the top at -20479, about 80 pixels up.
  std::int64_t top = -(52428LL * em * 256 >> 16);
  if (r->emHeight > 0) top += static_cast<std::int64_t>(r->baselineOffset) * em * 256 / r->emHeight;
  // A setting of 10 at an em of 100 raises the cell top by 10 * 100 * 256 / 200 = 1280, which is 5
  // pixels.
  top -= static_cast<std::int64_t>(ResolveGlyphParam(spec->params[cls], r->classBaselines[cls])) * em * 256 / 200;
  // A small form's cell is placed for its own size, which raises it by the
  // difference; subscripts go one small size further down.
  if (subscript) top -= em * 256;
  std::int64_t advance = static_cast<std::int64_t>(gm.gmCellIncX) * 256;
  // Italic fix-up: the slanted ink of an italic face runs past its cell
  // increment (the glyph's right side bearing, increment less the ink's x
  // extent from the origin, is negative); asked for, the advance box is the
  // increment less that bearing, so that it ends where the ink ends.
  if ((spec->flags & kGlyphFlagItalicFixup) && r->logFont.lfItalic) {
    const std::int64_t rightBearing =
        static_cast<std::int64_t>(gm.gmCellIncX) - gm.gmptGlyphOrigin.x - static_cast<std::int64_t>(gm.gmBlackBoxX);
    // With increment 10, ink origin 1 and ink width 12 the bearing is 10 - 1 - 12 = -3, and the
    // advance becomes 13 pixels.
    if (rightBearing < 0) advance -= rightBearing * 256;
  }
  std::int64_t height = static_cast<std::int64_t>(spec->height) * 256 * grow;
  // Points are relative to the glyph origin on the baseline; the pixel-centre
  // offset of the conversion is taken back.
  for (int i = 0; i < n; ++i) {
    points[i].x += 128;
    points[i].y += 128;
  }
  // Exact-size hints (16.16 pixels): the face is read at the whole size and
  // the outline and its cell brought to the exact one.
  if (hintWidth > 0 && hintHeight > 0 && spec->width > 0 && spec->height > 0) {
    const std::int64_t divX = (static_cast<std::int64_t>(spec->width) << 16) / grow;
    const std::int64_t divY = (static_cast<std::int64_t>(spec->height) << 16) / grow;
    for (int i = 0; i < n; ++i) {
      points[i].x = static_cast<LONG>(points[i].x * static_cast<std::int64_t>(hintWidth) / divX);
      points[i].y = static_cast<LONG>(points[i].y * static_cast<std::int64_t>(hintHeight) / divY);
    }
    advance = advance * hintWidth / divX;
    top = top * hintHeight / divY;
    height = height * hintHeight / divY;
  }
  // Quarter-turned characters stand in a square cell, centred along it.
  std::int64_t centre = 0;
  if (spec->orientation & 0x10) {
    const std::int64_t square = static_cast<std::int64_t>(spec->width) * 256 * grow;
    // An advance of 8 pixels in a square of 12 gives -2: the cell starts 2 pixels before the glyph
    // origin and ends 2 after the advance.
    centre = (advance - square) / 2;
    advance = square;
  }
  // Offsets are 16.16 shares of the em: 0x8000 at size 16 gives 2048, or 8 pixels. They are
  // subtracted from the cell and not added to the points, so the glyph moves by them relative to
  // its cell.
  const std::int64_t offsetX = static_cast<std::int64_t>(formOffsets[0]) * sizeX * 256 >> 16;
  const std::int64_t offsetY = static_cast<std::int64_t>(formOffsets[1]) * sizeY * 256 >> 16;

  std::int8_t ax[4];
  POINT scratch[4];
  POINT* cornerOrder[4];
  // cornerOrder tells where each cell corner is stored, so placement needs six points: two for the
  // ink box and four for the corners. Without a placement the corners go to scratch.
  GetGlyphAxes(ax, placementClass, spec->orientation, cornerOrder, placement != nullptr ? placement + 2 : scratch);
  const std::int64_t m0 = matrix[0], m1 = matrix[1], m2 = matrix[2], m3 = matrix[3];
  auto map = [&](std::int64_t x, std::int64_t y) {
    // The axes turn the point first and the text matrix follows; the other order would give
    // another result for a slanting or uneven matrix.
    const std::int64_t dx = x * ax[0] + y * ax[2], dy = x * ax[1] + y * ax[3];
    return POINT{static_cast<LONG>((dx * m0 + dy * m2) >> 16), static_cast<LONG>((dx * m1 + dy * m3) >> 16)};
  };
  for (int i = 0; i < n; ++i) points[i] = map(points[i].x, points[i].y);
  const bool axesFlip = (ax[0] * ax[3] - ax[1] * ax[2]) < 0;
  const bool negative = (m0 * m3 - m1 * m2) < 0;
  // A mirroring by the axes or by the matrix reverses the direction of the contours, and two
  // cancel out. When just one mirrors, the points are put in reverse order and their kinds
  // repaired to match.
  if (axesFlip != negative) {
    ReversePoints(points, kinds, n);
    FixReversedTypes(kinds, n);
  }
  if (placement != nullptr) {
    const std::int64_t left = centre - offsetX, right = centre + advance - offsetX;
    const std::int64_t upper = top - offsetY, lower = top + height - offsetY;
    const std::int64_t corner[4][2] = {{left, upper}, {right, upper}, {right, lower}, {left, lower}};
    for (int i = 0; i < 4; ++i) *cornerOrder[i] = map(corner[i][0], corner[i][1]);
    RECT box;
    // The bounds are taken from the mapped points, so the ink box and the corners share the same
    // coordinates.
    GetPointsBounds(&box, points, n);
    placement[0] = POINT{box.left, box.top};
    placement[1] = POINT{box.right, box.bottom};
  }
  if (flags != nullptr) *flags = 0x08;
  return n;
}

void GdiReleaseDC() {
  // The outline font leaves its context before that is deleted below, and Detach does the same for
  // the measuring font. Contexts come back on demand, so this may be called between drawings.
  DropOutlineFont();
  if (g_source.info != nullptr) g_source.info->Detach();
  if (g_source.dc != nullptr) {
    DeleteDC(g_source.dc);
    g_source.dc = nullptr;
  }
  if (g_source.outlineDc != nullptr) {
    DeleteDC(g_source.outlineDc);
    g_source.outlineDc = nullptr;
  }
}

// ---- start-up ----

std::string VectorFontDisplayName(int entry) {
  if (entry == 0) {
    // The name of entry 0 comes from the resource library if it has one. Otherwise it is put
    // together like the others: "#" and the stored characters in ExtMBCS. An entry without
    // characters is named "#" alone.
    char text[256];
    if (LoadStringA(AfxGetResourceHandle(), 62027, text, sizeof text) > 0 && text[0]) return text;
  }
  // The stored names: two FontMBCS characters each for the song and the
  // heavy ideograph faces.
  static const WCHAR kStored[4][2] = {{0x5B8B, 0x4F53}, {0, 0}, {0x9ED1, 0x4F53}, {0, 0}};
  std::string name = "#";
  if (entry < 0 || entry > 3) return name;
  for (WCHAR stored : kStored[entry]) {
    if (!stored) continue;
    char bytes[4];
    const int n = EncodeMultiByteChar(static_cast<WCHAR>(FontCodeToChar(CharToFontCode(stored))), bytes);
    name.append(bytes, static_cast<std::size_t>(std::max(n, 0)));
  }
  return name;
}

std::vector<VectorFontFILE> RegisterVectorFontFiles(const std::string& fontFolder) {
  // Entry 0's flags come from the file itself (offset 168), with the size
  // slots of an unreadable file.
  std::vector<VectorFontFILE> files = {
      {0x40500000u, 0x005F0000u, VectorFontDisplayName(0), "cjkss.vct", 0x4E00, 0x9FA5},
      {0x40500000u, 0, VectorFontDisplayName(1), "usyms.vct", 0x10700, 0x10DFF},
      {0x38700000u, 0x000F0000u, VectorFontDisplayName(2), "cjkh.vct", 0x4E00, 0x9FA5},
      {0x38700000u, 0, VectorFontDisplayName(3), "usymh.vct", 0x10700, 0x10DFF},
  };
  std::vector<VectorFontFILE> present;
  for (std::size_t i = 0; i < files.size(); ++i) {
    VectorFontFILE f = files[i];
    // The folder must end in a separator, as the file name is simply put behind it.
    f.path = fontFolder + f.path;
    const int h = FontFileOpen(f.path.c_str());
    // A file that does not open is left out, so positions in the result need not match the entry
    // numbers.
    if (h < 0) continue;
    if (i == 0) {
      BYTE word[4];
      // Four bytes, low byte first, replace the preset flags; after a short read the preset ones
      // stay.
      if (FontFileRead(h, 168, word, 4) == 4)
        f.flags = (static_cast<DWORD>(word[0]) | word[1] << 8 | word[2] << 16 | static_cast<DWORD>(word[3]) << 24) |
                  0x000F0000u;
    }
    FontFileClose(h);
    present.push_back(std::move(f));
  }
  return present;
}

namespace {

std::vector<std::string> KeywordsOf(char** list) {
  std::vector<std::string> keywords;
  // The list ends at a null pointer, and a null list gives no keywords.
  for (char** p = list; p && *p; ++p) keywords.emplace_back(*p);
  return keywords;
}

std::string ProgramFontFolder() {
  std::string p = qz::ModuleFileName(nullptr);
  const std::size_t cut = p.find_last_of("\\/");
  // The separator is kept with the folder. A module name without one gives the relative folder
  // "font/".
  p = cut == std::string::npos ? std::string() : p.substr(0, cut + 1);
  return p + "font/";
}

void RegisterFontDirectories() {
  // Rebuilds both lists from the vector files, the western fonts loaded apart and the table. The
  // records must be sorted and cjkCount set first, because the position in the table decides which
  // list a record goes to.
  SourceSTATE& st = g_source;
  st.directory.clear();
  for (const VectorFontFILE& f : st.vectorFiles)
    st.directory.push_back(FontENTRY{f.fontId, f.flags, f.name.c_str(), f.path.c_str(), f.firstCode, f.lastCode});
  const FontTABLE& t = st.table;
  for (int i = 0; i < t.cjkCount; ++i) {
    const WinFontRECORD& r = t.records[static_cast<std::size_t>(i)];
    // Bits 16 to 23 of the flags are the mapper selector. It is carried in lastCode, where
    // GdiHasGlyph reads it back; 0 means the module's own mapper.
    const DWORD selector = (r.flags >> 16) & 0xFF;
    const DWORD kind = (r.flags & kFontNotTrueType) ? kRasterFaceKind : kGdiFaceKind;
    st.directory.push_back(FontENTRY{r.fontId, kind, r.displayName, reinterpret_cast<const char*>(&r),
                                     kWindowsFontKind, kWindowsFontKind | selector});
  }
  st.western.clear();
  const int westCount = WestFontCount();
  VctFontENTRY* west = WestFontEntries();
  for (int i = 0; west != nullptr && i < westCount; ++i) st.western.push_back(west[i]);
  for (std::size_t i = static_cast<std::size_t>(t.cjkCount); i < t.records.size(); ++i) {
    const WinFontRECORD& r = t.records[i];
    const DWORD kind = (r.flags & kFontNotTrueType) ? kRasterFaceKind : kGdiFaceKind;
    // The number 1024 + i tells the position in the table, so it changes when the records are
    // sorted again.
    st.western.push_back(VctFontENTRY{r.fontId, kind, &r, static_cast<DWORD>(1024 + i), 0x300});
  }
  // The ids of the copies of a style that the table lists once draw the
  // listed copy.
  for (const auto& [copy, listed] : t.copyIds)
    for (std::size_t i = static_cast<std::size_t>(t.cjkCount); i < t.records.size(); ++i) {
      const WinFontRECORD& r = t.records[i];
      if (r.fontId != listed) continue;
      const DWORD kind = (r.flags & kFontNotTrueType) ? kRasterFaceKind : kGdiFaceKind;
      // The entry carries the copy's id but the listed record, so text stored with the old id
      // still finds a face.
      st.western.push_back(VctFontENTRY{copy, kind, &r, static_cast<DWORD>(1024 + i) | kVectorFontIdOnly, 0x300});
      break;
    }
  // The end record has no font record: its pointer field carries its name,
  // and its index is 0.
  char noFont[256] = {};
  LoadStringA(AfxGetResourceHandle(), kNoWesternFontText, noFont, sizeof noFont);
  // The end record points to this string, so it is a member that lives on and not the local
  // buffer.
  st.noFontName = noFont;
  st.western.push_back(VctFontENTRY{kFontIdNone, kGdiFaceKind, st.noFontName.c_str(), 0, 0});
  // The lists are handed over last, when they no longer grow, because a push_back could move their
  // storage.
  RegisterFontDirectory(st.directory.data(), static_cast<int>(st.directory.size()));
  RegisterVectorFonts(st.western.data(), static_cast<int>(st.western.size()));
}

}  // namespace

DWORD g_DefaultFontId = kDefaultDirectoryFontId;
DWORD g_DefaultWesternFontId = kDefaultWesternFontId;

FontTABLE& TheFontTable() { return g_source.table; }

void InitFontTableWith(const std::string& fontFolder, const FontKEYWORDS& lists) {
  // Starting from a freed table makes a second call possible without leaving old hooks, fonts or
  // lists behind.
  FreeFontTable();
  SourceSTATE& st = g_source;
  char defaultFace[64] = {};
  LoadStringA(AfxGetResourceHandle(), 8288, defaultFace, sizeof defaultFace);
  st.table.uiFontHeight = TheDisplay().uiFontHeight > 0 ? TheDisplay().uiFontHeight : 12;
  EnumerateWindowsFonts(MeasureDC(), st.table, lists, defaultFace[0] ? defaultFace : nullptr);
  // Both slots of the current size class show the table's user-interface font.
  if (st.table.uiFont != nullptr) {
    // The former fonts are saved with the size class of this moment, so that ReleaseFontTableGdi
    // restores the same two slots even if the class changes later.
    st.uiSlot = GetUIFontSizeClass();
    st.uiSaved[0] = TheDisplay().uiFonts[4 + st.uiSlot];
    st.uiSaved[1] = TheDisplay().uiFonts[8 + st.uiSlot];
    TheDisplay().uiFonts[4 + st.uiSlot] = st.table.uiFont;
    TheDisplay().uiFonts[8 + st.uiSlot] = st.table.uiFont;
  }

  GlyphSourceHOOKS hooks;
  hooks.hasChar = GdiHasGlyph;
  hooks.advance = GdiCharAdvance;
  hooks.outline = GdiGlyphOutline;
  hooks.kerning = GdiKernPair;
  hooks.verticalForm = GdiVerticalGlyphForm;
  hooks.faceStyle = GdiFaceStyle;
  InstallGlyphSourceHooks(&hooks);
  WinDcTxtSERVICES services;
  services.encode = EncodeForHook;
  services.describe = DescribeForHook;
  SetWinDcTxtServices(&services);

  st.vectorFiles = RegisterVectorFontFiles(fontFolder);
  // Sorting moves records, so it comes before the directories take pointers to them.
  st.table.cjkCount = SortFontTable(st.table.records);
  RegisterFontDirectories();
  // New paragraph formats take the faces the table chose.
  if (st.table.defaultCjkId != 0) g_DefaultFontId = st.table.defaultCjkId;
  g_DefaultWesternFontId = st.table.defaultWesternId;
  // The hook does not look at the context it is called for; it lets go of the table's own GDI
  // contexts and fonts.
  WinDcReleaseHook = [](WinDC*) { GdiReleaseDC(); };
}

void InitFontTable() {
  static constexpr UINT kKeywordListIds[3] = {8192, 8224, 8272};
  char** loaded[3];
  for (int i = 0; i < 3; ++i) loaded[i] = LoadResStringList(kKeywordListIds[i]);
  FontKEYWORDS lists;
  lists.a = KeywordsOf(loaded[0]);
  lists.b = KeywordsOf(loaded[1]);
  lists.c = KeywordsOf(loaded[2]);
  InitFontTableWith(ProgramFontFolder(), lists);
  // The lists are stored after the call because InitFontTableWith begins with FreeFontTable, which
  // frees the lists that g_source holds.
  for (int i = 0; i < 3; ++i) g_source.keywordLists[i] = loaded[i];
}

void ReleaseFontTableGdi() {
  // The table's contexts and measuring fonts go first, then the display slots are put back, and
  // the user-interface font is deleted once those slots no longer show it.
  GdiReleaseDC();
  if (g_source.uiSlot >= 0) {
    DisplayGLOBALS& d = TheDisplay();
    // Only slots that still hold the table's font go back.
    if (d.uiFonts[4 + g_source.uiSlot] == g_source.table.uiFont) d.uiFonts[4 + g_source.uiSlot] = g_source.uiSaved[0];
    if (d.uiFonts[8 + g_source.uiSlot] == g_source.table.uiFont) d.uiFonts[8 + g_source.uiSlot] = g_source.uiSaved[1];
    g_source.uiSlot = -1;
  }
  if (g_source.table.uiFont != nullptr) DeleteObject(g_source.table.uiFont);
  g_source.table.uiFont = nullptr;
}

void FreeFontTable() {
  for (char**& list : g_source.keywordLists) {
    FreeStringList(list);
    list = nullptr;
  }
  // Hooks, services and directory are withdrawn before the memory behind them goes, so that no
  // call reaches a freed record.
  InstallGlyphSourceHooks(nullptr);
  SetWinDcTxtServices(nullptr);
  WinDcReleaseHook = nullptr;
  RegisterFontDirectory(nullptr, 0);
  // The western list goes back to the fonts of westfont.vct alone.
  const int westCount = WestFontCount();
  RegisterVectorFonts(westCount > 0 ? WestFontEntries() : nullptr, westCount);
  ReleaseFontTableGdi();
  // Its destructor runs Reset, which writes to records that own slots, so it must go before the
  // table is emptied below.
  delete g_source.info;
  g_source.info = nullptr;
  g_source.directory.clear();
  g_source.western.clear();
  g_source.noFontName.clear();
  g_source.vectorFiles.clear();
  g_source.table = FontTABLE{};
  g_DefaultFontId = kDefaultDirectoryFontId;
  g_DefaultWesternFontId = kDefaultWesternFontId;
}

TextUiSETTINGS& TheTextUiSettings() { return g_uiSettings; }

void SetTextUiSettings(std::int32_t uiHeight, std::int32_t labelHeight, int sizeClass, bool windows95) {
  const int c = std::clamp(sizeClass, 0, 3);
  // The class is lowered by one except for class 0 and on Windows 95. Class 2 gives the words 10,
  // 2, 5, 5, and on Windows 95 10, 2, 6, 6.
  const int cp = (c != 0 && !windows95) ? c - 1 : c;
  g_uiSettings.heights[0] = uiHeight;
  g_uiSettings.heights[1] = labelHeight;
  g_uiSettings.classWords[0] = c + 8;
  g_uiSettings.classWords[1] = c;
  g_uiSettings.classWords[2] = cp + 4;
  g_uiSettings.classWords[3] = cp + 4;
}

FontENTRY* RegisteredFontDirectory(int* count) {
  // The count is optional. The pointer answered holds until the list is built again or freed.
  if (count) *count = static_cast<int>(g_source.directory.size());
  return g_source.directory.data();
}

VctFontENTRY* RegisteredWesternList(int* count) {
  // The count includes the entries for copies and the end record.
  if (count) *count = static_cast<int>(g_source.western.size());
  return g_source.western.data();
}

void RefreshFontTable() {
  SourceSTATE& st = g_source;
  auto& records = st.table.records;
  // The caches point at records: empty them before records move.
  if (st.info != nullptr) st.info->Reset();
  records.erase(std::remove_if(records.begin(), records.end(),
                               [](const WinFontRECORD& r) { return (r.flags & kFontNotTrueType) != 0; }),
                records.end());
  // This also drops the outline font, whose record pointer may no longer name the same face after
  // the removal.
  GdiReleaseDC();
  for (WinFontRECORD& r : records) {
    // Slots and measured widths are cleared so that the faces are measured afresh. Ids and names
    // stay, as the faces are not enumerated again.
    r.widthSlot = r.kernSlot = 0xFF;
    r.wideAdvance = r.fixedWidth = -1;
  }
  // Removal and sorting change the positions, so the split between CJK and western is counted
  // again and both directories are rebuilt from the new addresses.
  st.table.cjkCount = SortFontTable(records);
  RegisterFontDirectories();
}
