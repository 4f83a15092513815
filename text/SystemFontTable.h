// The system font table: one record per installed face style, each with a
// 32-bit font id computed from its display name and classification, and the
// parts of the glyph source that the glyph engine calls for installed faces
// (outline conversion, kerning cache, advance rules).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/Fonts.h"
#include "render/FontID.h"

constexpr DWORD kFontNotTrueType = 0x1;
constexpr DWORD kFontWestern = 0x2;
constexpr DWORD kFontHasVertical = 0x4;
constexpr DWORD kFontDevice = 0x8;
constexpr DWORD kFontIdNone = 0xFFFFFFFFu;

struct WinFontRECORD {
  LOGFONTA logFont{};
  char displayName[64] = {};
  DWORD flags = 0;
  DWORD fontId = 0;
  std::int32_t emHeight = 256;
  std::int32_t baselineCorrection = 0;  // 1/65536 em
  std::int32_t baselineOffset = 0;      // font units
  std::int32_t wideAdvance = -1;        // at height 256, -1 until measured
  std::int32_t fixedWidth = -1;
  BYTE widthSlot = 0xFF;
  BYTE kernSlot = 0xFF;
  BYTE classBaselines[4] = {160, 160, 160, 160};
};

// Sum over the name's bytes of (the byte as a signed 8-bit value + 1).
std::int32_t FontNameSum(const char* name);

// A keyword list: entries of three hexadecimal digits followed by a keyword.
// Answers the 12-bit value of the first entry whose keyword occurs in name,
// -1 when none does.
int LookupFontKeyword(const std::vector<std::string>& list, const char* name);

struct FontKEYWORDS {
  std::vector<std::string> a, b, c;
};
// The id of a CJK record.
DWORD ComputeFontId(const WinFontRECORD& record, const FontKEYWORDS& lists);

// The classification of a face that has no outline metrics, from its LOGFONTA.
void PanoseFromLogFont(const LOGFONTA& font, BYTE panose[10]);
// The id of a western record from its classification (null: the outline
// metrics could not be read).
DWORD WesternFontId(const WinFontRECORD& record, const BYTE* panose);

// Adds weight and italic names to the display names of one face's records
// when they share a display name.
void DecorateFaceStyles(WinFontRECORD* records, int count);

// Sorts by character-set kind, font id and display name, drops trailing
// records without an id and answers the number of CJK records.
int SortFontTable(std::vector<WinFontRECORD>& table);

// Converts a native glyph outline (polygon headers and curve records) into
// points in 24.8 with point kinds (6 start, 2 line, 10 first and 8 further
// quadratic points). Bounded by the buffer's size and the point capacity;
// answers the point count.
int ConvertNativeOutline(const BYTE* buffer, std::size_t size, POINT* points, BYTE* kinds,
                         int capacity);

// Kerning cache of one face: at most 160 pairs of characters below 128,
// sorted by first + 256 × second, amounts at height 256.
struct KernSLOT {
  struct PAIR {
    BYTE first, second;
    std::int16_t amount;
  };
  PAIR pairs[160];
  int count = 0;
};
void FillKernSlot(KernSLOT& slot, const KERNINGPAIR* pairs, int count);
// The pair's amount at the given size (0 when the pair is not kerned).
int KernAmount(const KernSLOT& slot, int first, int second, int size);

// Advance of a full-width character at the given size from the measured
// width of the reference ideograph at height 256.
int FullWidthAdvance(int measured256, int code, int size);

// The font table of the installed faces.
struct FontTABLE {
  std::vector<WinFontRECORD> records;
  int cjkCount = 0;
  DWORD defaultCjkId = 0;
  DWORD defaultWesternId = kDefaultWesternFontId;
  DWORD defaultWesternItalicId = 0;
};

// Enumerates the installed faces of dc into table (records from index first
// on), one record per style, with display names, flags, metrics and ids.
// defaultCjkFace names the CJK face whose upright normal style gives the
// default CJK font id. Answers the number of records added.
int EnumerateWindowsFonts(HDC dc, FontTABLE& table, const FontKEYWORDS& lists,
                          const char* defaultCjkFace);

// Measuring of installed faces at the design height 256, with the caches of
// ASCII widths and kerning pairs (four slots each, reused round-robin). The
// records it measures must outlive it or see Reset first.
class WindowFontINFO {
 public:
  explicit WindowFontINFO(HDC dc) : dc_(dc) {}
  ~WindowFontINFO();
  WindowFontINFO(const WindowFontINFO&) = delete;
  WindowFontINFO& operator=(const WindowFontINFO&) = delete;

  // Advance in pixels at the given size of a character (code: its UTF-16
  // value; native: its code in the process code page, 0 when it has none).
  int Advance(WinFontRECORD& record, std::uint32_t code, UINT native, int size);
  // Kerning in pixels at the given size of a pair of one-byte codes.
  int Kerning(WinFontRECORD& record, int first, int second, int size);
  // Drops the caches and the measuring font.
  void Reset();

 private:
  void SelectMeasureFont(const WinFontRECORD& record);

  HDC dc_;
  HFONT font_ = nullptr;
  HGDIOBJ previous_ = nullptr;
  const WinFontRECORD* selected_ = nullptr;
  std::int32_t widths_[4][224] = {};
  WinFontRECORD* widthOwner_[4] = {};
  int nextWidthSlot_ = 0;
  KernSLOT kern_[4];
  WinFontRECORD* kernOwner_[4] = {};
  int nextKernSlot_ = 0;
};
