// The system font table: one record per installed face style, each with a
// 32-bit font id computed from its display name and classification, and the
// parts of the glyph source that the glyph engine calls for installed faces
// (outline conversion, kerning cache, advance rules).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/gdi/Fonts.h"
#include "render/FontDirectory.h"
#include "render/FontID.h"

constexpr DWORD kFontNotTrueType = 0x1;
constexpr DWORD kFontWestern = 0x2;
constexpr DWORD kFontHasVertical = 0x4;
constexpr DWORD kFontDevice = 0x8;
constexpr DWORD kFontIdNone = 0xFFFFFFFFu;
// Kind words of the registered entries of installed faces (top byte).
constexpr DWORD kGdiFaceKind = 0x10000000u;
constexpr DWORD kRasterFaceKind = 0x30000000u;
// Text of the resource library naming the western list's end record, the
// choice of no western font.
constexpr UINT kNoWesternFontText = 2061;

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

// Gives records[first..] distinct ids within the western and within the CJK
// faces: of records that share an id, the first keeps it (records whose id
// comes from the face's own classification, ownClass[i - first] non-zero or
// past its end, before the others, each in their order) and the others move
// up to the next id that no record had.
void MakeFontIdsDistinct(std::vector<WinFontRECORD>& records, std::size_t first, const std::vector<char>& ownClass);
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
  // Ids of the western records of second copies of a style (one design
  // installed in two files), which the table lists once: each with the id of
  // the listed copy, whose face it keeps drawing.
  std::vector<std::pair<DWORD, DWORD>> copyIds;
  // The user-interface font: the default CJK face at the user-interface font
  // height, or a plain one when no such face is installed. Owned by the table.
  std::int32_t uiFontHeight = 12;
  HFONT uiFont = nullptr;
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
  // vertical: measure in the face's vertical variant (codes above 255).
  int Advance(WinFontRECORD& record, std::uint32_t code, UINT native, int size,
              bool vertical = false);
  // Kerning in pixels at the given size of a pair of one-byte codes.
  int Kerning(WinFontRECORD& record, int first, int second, int size);
  // Drops the caches and the measuring font.
  void Reset();
  // Gives the measuring font back to the context and forgets the context,
  // keeping the caches; Attach hands over a new context.
  void Detach();
  void Attach(HDC dc) { dc_ = dc; }
  HDC Context() const { return dc_; }
  // The face's average character width at a height, in pixels.
  int AverageWidth(const WinFontRECORD& record, int height);

  // Widths of the fonts SelectFontSize makes, in 1/1024 of their natural width.
  int widthScale = 1024;

 private:
  void CreateMeasureFont(const WinFontRECORD& record, bool vertical = false);

  HDC dc_;
  bool selectedVertical_ = false;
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

// ---- the glyph source of installed faces ----
// The callbacks the font table installs into the glyph engine. `source` is
// a WinFontRECORD of the table.
struct GlyphSPEC;
int GdiHasGlyph(const FontENTRY* entry, DWORD code, DWORD flags);
std::int32_t GdiCharAdvance(const void* source, DWORD code, const GlyphSPEC* spec);
// Outline of a character at the request's size and text matrix, 24.8 device
// units relative to the reference point, with the contract of RenderGlyph.
int GdiGlyphOutline(const void* source, POINT* points, BYTE* kinds, DWORD code, const GlyphSPEC* spec,
                    POINT* placement, BYTE* flags, std::int32_t hintWidth, std::int32_t hintHeight);
// The style of a face's record as kWesternStyle* bits.
DWORD GdiFaceStyle(const void* source);
std::int32_t GdiKernPair(const void* source, DWORD first, DWORD second, const GlyphSPEC* spec);
int GdiVerticalGlyphForm(DWORD code, DWORD native, DWORD styleBits, const GlyphSPEC* spec,
                         std::int32_t offsets[2], const void* source);
// Releases the measuring and outline contexts and their fonts (the width and
// kerning caches stay). Installed as the window devices' release hook.
void GdiReleaseDC();
// At exit: the cached contexts (GdiReleaseDC) and the user-interface font the
// table made (the display's slots that still hold it get their earlier font
// back).
void ReleaseFontTableGdi();

// The native code of a character (the default mapper, or alternative mapper
// k of the code-page module); 0x10000 and above: the code page lacks it.
DWORD NativeCodeOf(DWORD code, int mapper);

// The font of a record at a size: height -y for western faces and CJK
// character sets, else the record's height scaled; escapement from the low
// flag word; flag 0x10000000 selects the vertical face. The width: 0 (the
// face's own) for x = y at the natural width scale; x * scale / 2048 when the
// record has no width; the face's average width at height x at the natural
// scale; else the record's width * x / em * scale / 1024.
LOGFONTA SelectFontSize(WindowFontINFO& info, const WinFontRECORD& record, int x, int y, DWORD flags);

// ---- start-up ----
// Vector-font entries of the four registered files (font id, flags word,
// display name, file path, first and last code).
struct VectorFontFILE {
  DWORD fontId;
  DWORD flags;
  std::string name;  // display name
  std::string path;
  DWORD firstCode;
  DWORD lastCode;
};
// The display name of vector entry 0 to 3: entry 0 takes user-interface text
// 62027 when that text is not empty; otherwise, and for the others, "#"
// followed by the entry's stored FontMBCS name in the title encoding
// (entries 1 and 3 have an empty name).
std::string VectorFontDisplayName(int entry);
// Finds the four files in the font folder; answers those present.
std::vector<VectorFontFILE> RegisterVectorFontFiles(const std::string& fontFolder);

// Enumerates the installed faces, installs the glyph-source callbacks and the
// text hook's services, and registers the font directory (vector files of
// the font folder, then the CJK faces) and the western list (the westfont.vct
// fonts, then the western faces).
void InitFontTable();
// The same with the folder of the vector-font files and the keyword lists given.
void InitFontTableWith(const std::string& fontFolder, const FontKEYWORDS& lists);
// Frees the table, the caches, the contexts and the user-interface font, and
// gives the display set-up its own user-interface fonts back.
void FreeFontTable();
FontTABLE& TheFontTable();

// The default font ids that new paragraph formats take: the table's default
// ideograph face and "Times New Roman" while the table stands (each only when
// the face was found), 0x40500000 and 0x05FF0D2A otherwise.
extern DWORD g_DefaultFontId;
extern DWORD g_DefaultWesternFontId;

// The text engine's copies of the user-interface font settings of the
// display set-up: the two heights, and the size-class words c + 8, c,
// c' + 4, c' + 4 of size class c (c' = c - 1 when c is not 0 and the system
// is not Windows 95, else c).
struct TextUiSETTINGS {
  std::int32_t heights[2] = {12, 12};
  std::int32_t classWords[4] = {8, 0, 4, 4};
};
TextUiSETTINGS& TheTextUiSettings();
void SetTextUiSettings(std::int32_t uiHeight, std::int32_t labelHeight, int sizeClass, bool windows95);

// ---- upkeep of the table (no caller in the player) ----
// Drops the records of faces that are not TrueType, empties the caches and
// the cached contexts, sorts and registers the table again.
void RefreshFontTable();

// A font-id map entry: the id of a face name, unique within its flag
// (1 western, 0 CJK).
struct FontIdMAPENTRY {
  DWORD id = 0;
  BYTE flag = 0;
  BYTE charset = 0;
  char name[64] = {};
};
// The map of the table's records, sorted by name; where two names of one
// flag share an id, the later name takes the next free id.
std::vector<FontIdMAPENTRY> BuildFontIdMap(const FontTABLE& table);
// Binary search by name; null when the name is not in the map.
const FontIdMAPENTRY* FindFontIdEntry(const std::vector<FontIdMAPENTRY>& map, const char* name);
// Writes the map's ids into the registered entries of installed faces (kind
// byte with 0x10), matched by display name; answers the entries changed.
int ApplyFontIdMap(const std::vector<FontIdMAPENTRY>& map, FontENTRY* directory, int directoryCount,
                   VctFontENTRY* western, int westernCount);
// The registered entries of the current table (for ApplyFontIdMap).
FontENTRY* RegisteredFontDirectory(int* count);
VctFontENTRY* RegisteredWesternList(int* count);

// Reads the section "WestFont BaseLine" of an INI file: each line
// "display name=n1 n2 n3 n4" sets the four class baselines of the record with
// that display name, each clamped to 100..200. Answers the records set.
int ReadWestFontBaselines(const std::string& iniPath, FontTABLE& table);
