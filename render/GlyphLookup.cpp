/*
 * Turns a character code and a text request into a list of outline points and a placed cell.
 * RenderGlyph drives the work: it picks a source, which is either a glyph-source hook or a packed
 * record from a vector font, then unscrambles and decodes the record, derives the axes and cell
 * corners, and hands the bytes to an outline builder. Hooks, stretch words, scale words and the
 * current call's arguments live in file-level variables, so one glyph must be finished before the
 * next begins. Hooks and stretch have to be set before the call that should see them.
 */
#include "render/GlyphLookup.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "render/FontFiles.h"
#include "render/GlyphRecordCodec.h"
#include "render/Mapping.h"

namespace {

GlyphSourceHOOKS g_hooks;
// Kept apart from g_hooks because a caller may install a table with null members. Each hook
// therefore still needs its own null test, even while this is true.
bool g_hooksInstalled = false;

POINT g_points[kGlyphPointCapacity];
BYTE g_kinds[kGlyphPointCapacity];
// A read record, and behind it the byte-pair form of a packed record.
BYTE g_record[kGlyphRecordSize];
// Receives the decoded form of codings 0 to 2, so decoding never writes over the bytes it is still
// reading in g_record.
BYTE g_decoded[kGlyphRecordSize];

std::int32_t g_stretch[2] = {0, 0};
std::int32_t g_ideoScale[2] = {0, 0};
bool g_windowsChosen = false;
// A vector-font entry standing for a Windows-kind directory entry.
VctFontENTRY g_windowsEntry;

// Design units per em of the size classes of an index entry.
constexpr int kSizeClassEm[8] = {128, 96, 97, 64, 256, 512, 1024, 128};

// Parameter classes of codes 32..255.
BYTE ParamClassOf(DWORD code) {
  if (code >= '0' && code <= '9') return 1;
  switch (code) {
    case '(': case ')': case '[': case ']': case '{': case '}':
      return 2;
    case '+': case '=': case 0xB1: case 0xD7: case 0xF7:
      return 3;
    default:
      return 0;
  }
}

// The range runs past the unified ideographs up to 0xDFFF. Codes in it take the ideograph scale
// when one is set; other codes ignore it.
bool IsIdeograph(DWORD code) { return code >= 0x4E00 && code <= 0xDFFF; }

// Argument block of the glyph-source call made from the directory search.
struct HookCALL {
  POINT* points;
  BYTE* kinds;
  DWORD code;
  const GlyphSPEC* spec;
  POINT* placement;
  BYTE* flags;
  std::int32_t hintW, hintH;
  int count;          // the hook's answer
  bool fromHook;
  bool haveRecord;    // a vector-font record was read
  DWORD fileFlags;
};
// Carries RenderGlyph's arguments into FetchEntryGlyph, whose signature has room for only an entry
// and a code, and carries the result back. Its flags pointer refers to a local of RenderGlyph, so
// the contents mean nothing once that call has returned.
HookCALL g_call;

// A missing outline hook answers 0, the same as a hook that drew nothing, so callers need only one
// test before turning to another font.
int AskOutlineHook(const void* source) {
  if (!g_hooks.outline) return 0;
  return g_hooks.outline(source, g_call.points, g_call.kinds, g_call.code, g_call.spec,
                         g_call.placement, g_call.flags, g_call.hintW, g_call.hintH);
}

// The return value says whether this entry supplied an answer, not whether there is ink. A hook
// that produced 0 points still returns 1, with the count left in g_call.count. A vector font file
// that does not open or lacks the code returns 0.
int FetchEntryGlyph(const FontENTRY* entry, DWORD code) {
  if (entry->firstCode == kWindowsFontKind) {
    g_call.count = AskOutlineHook(entry->file);
    g_call.fromHook = true;
    return 1;
  }
  VctFILE* file = OpenEntryFontFile(entry);
  if (file == nullptr || !LoadVctGlyph(file, code, g_call.spec->variant & 0x0F)) return 0;
  g_call.haveRecord = true;
  g_call.fileFlags = file->flags;
  return 1;
}

// The installed western face that a FontID names, or null (the registered
// list is sorted by FontID).
const VctFontENTRY* InstalledWesternFace(FontID id) {
  int count = 0;
  const VctFontENTRY* all = RegisteredVectorFonts(&count);
  if (all == nullptr || count <= 0) return nullptr;
  const VctFontENTRY* end = all + count;
  // Binary search finds the first entry with the id, then the loop walks its equals, since several
  // entries may share one id and an own font (index below 1024) may stand before the installed
  // one. An unsorted list would make this miss faces.
  for (const VctFontENTRY* v = std::lower_bound(all, end, id, [](const VctFontENTRY& e, FontID x) {
         return e.fontId < x;
       });
       v != end && v->fontId == id; ++v)
    if (v->index >= 1024) return v;
  return nullptr;
}

// The style of the face that draws the Western letters (codes below 128) of
// a FontID: the installed face the id names, else the registered face
// nearest the id (an installed one, or one of the program's own). False when
// the hooks cannot tell it.
bool LetterStyleOfFontId(FontID western, DWORD* style) {
  if (!g_hooksInstalled || g_hooks.faceStyle == nullptr) return false;
  const VctFontENTRY* face = InstalledWesternFace(western);
  if (face == nullptr) {
    int count = 0;
    VctFontENTRY* all = RegisteredVectorFonts(&count);
    if (all == nullptr || count <= 0) return false;
    // SelectVectorFont takes the address of the last entry, not one past it, hence count - 1 and
    // the check for an empty list before it.
    face = SelectVectorFont(western, GetCodeSizeClass('A'), all, all + count - 1);
    if (face == nullptr) return false;
    // An index below 1024 marks one of the program's own fonts, whose style follows from its id.
    // An installed face has to be asked through the hook, with its record as the handle.
    if (face->index < 1024) {
      *style = WesternStyleOfFontId(face->fontId);
      return true;
    }
  }
  if (face->record == nullptr) return false;
  *style = g_hooks.faceStyle(face->record);
  return true;
}

// A character that the face drawing a line's Western letters does not cover
// is drawn in the program's own font nearest that face's style: the slant
// first, then the weight, the pitch, and serifs or none; of fonts alike in
// all of these the first in FontID order. So an id that no installed face
// has keeps the slant, weight and pitch its letters are drawn with. Null
// when the hooks cannot tell the style.
VctFontENTRY* OwnFontInFaceStyle(FontID western, DWORD sizeClassBit) {
  DWORD wanted = 0;
  if (!LetterStyleOfFontId(western, &wanted)) return nullptr;
  const int n = WestFontCount();
  VctFontENTRY* west = WestFontEntries();
  VctFontENTRY* best = nullptr;
  int bestScore = -1;
  for (int i = 0; west != nullptr && i < n; ++i) {
    // A font without glyphs for this size class is passed over, however well its style fits.
    if ((west[i].coverage & sizeClassBit) == 0) continue;
    const DWORD differ = WesternStyleOfFontId(west[i].fontId) ^ wanted;
    // Each weight exceeds the sum of those after it (8 > 4 + 2 + 1), so a font that matches only
    // the slant scores 8 and beats one that matches weight, pitch and serifs but not slant, which
    // scores 7.
    const int score = ((differ & kWesternStyleSlanted) ? 0 : 8) + ((differ & kWesternStyleBold) ? 0 : 4) +
                      ((differ & kWesternStyleFixedPitch) ? 0 : 2) + ((differ & kWesternStyleSans) ? 0 : 1);
    // The strict comparison keeps the earlier font on a tie. Starting from -1 lets a font that
    // matches in nothing (score 0) still be chosen over none.
    if (score > bestScore) {
      best = &west[i];
      bestScore = score;
    }
  }
  return best;
}

// Clamps instead of wrapping, so an extreme size or matrix gives a far-off coordinate rather than
// one with the wrong sign.
std::int32_t Sat32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

void InstallGlyphSourceHooks(const GlyphSourceHOOKS* hooks) {
  g_hooks = hooks ? *hooks : GlyphSourceHOOKS{};
  g_hooksInstalled = hooks != nullptr;
  // The directory code holds its own copy of this hook, so it must be passed on at each change,
  // including the null that removes it.
  SetGdiHasCharHook(g_hooks.hasChar);
}

const GlyphSourceHOOKS& TheGlyphSourceHooks() { return g_hooks; }

std::int32_t GdiKerning(const void* source, DWORD left, DWORD right, const GlyphSPEC* spec) {
  return g_hooks.kerning != nullptr ? g_hooks.kerning(source, left, right, spec) : 0;
}
bool GlyphHooksInstalled() { return g_hooksInstalled; }

POINT* GlyphPointBuffer() { return g_points; }
BYTE* GlyphKindBuffer() { return g_kinds; }

void SetGlyphStretch(std::int32_t x, std::int32_t y) {
  g_stretch[0] = x;
  g_stretch[1] = y;
}

std::int32_t* GlyphIdeographScale() { return g_ideoScale; }

int& GlyphYenSwitch() {
  static int yen = 0;
  return yen;
}
bool WindowsFontChosen() { return g_windowsChosen; }

void ResetGlyphLookup() {
  InstallGlyphSourceHooks(nullptr);
  g_stretch[0] = g_stretch[1] = 0;
  GlyphYenSwitch() = 0;
  g_ideoScale[0] = g_ideoScale[1] = 0;
  g_windowsChosen = false;
}

// The first bound above the code decides, so the table must stay in ascending order. For example
// 'A' (65) gives 0x100, and 0x2030 (8240) passes 8192 and stops at 8448, giving 0x1000000. Codes
// from 10240 up share the last bit.
DWORD GetCodeSizeClass(DWORD code) {
  static constexpr struct {
    DWORD below;
    DWORD bit;
  } kClasses[] = {{128, 0x100},       {256, 0x200},       {384, 0x400},       {512, 0x800},
                  {592, 0x1000},      {688, 0x2000},      {768, 0x4000},      {880, 0x8000},
                  {976, 0x10000},     {1024, 0x20000},    {1120, 0x40000},    {1152, 0x80000},
                  {1280, 0x100000},   {7680, 0x200000},   {7936, 0x400000},   {8192, 0x800000},
                  {8448, 0x1000000},  {8592, 0x2000000},  {10240, 0x4000000}};
  for (const auto& c : kClasses)
    if (code < c.below) return c.bit;
  return 0x8000000;
}

int GlyphParamClass(DWORD code) { return code >= 32 && code <= 255 ? ParamClassOf(code) : 0; }

int ResolveGlyphParam(BYTE value, BYTE fontDefault) {
  // With a font default of 160, byte 150 gives -10 by the first rule, byte 0 gives 0, and byte 255
  // counts as -1 and gives -1. Byte 0 thus means the font's own value.
  if (value >= 100 && value <= 200) return value - 160;
  return fontDefault + static_cast<std::int8_t>(value) - 160;
}

void GetGlyphAxes(std::int8_t axes[4], int placementClass, int orientation, POINT* cornerOrder[4],
                  POINT corners[4]) {
  int ax, ay, bx, by;  // design x axis (ax, ay), design y axis (bx, by)
  // Classes 1 and 2 run the design x axis down the cell. They differ in the y axis, which points
  // left in class 1 and right in class 2, so class 2 is also a mirror image.
  switch (placementClass) {
    case 1: ax = 0; ay = 1; bx = -1; by = 0; break;
    case 2: ax = 0; ay = 1; bx = 1; by = 0; break;
    default: ax = 1; ay = 0; bx = 0; by = 1; break;
  }
  // Mirroring negates the horizontal parts before the quarter turns are applied. Doing it
  // afterwards would flip along the wrong cell axis for odd turns.
  if (orientation & 0x40) {
    ax = -ax;
    bx = -bx;
  }
  // Bits 4 and 5 of the orientation count quarter turns. One turn takes (1, 0) to (0, -1), which
  // points up because y runs down the cell.
  auto turn = [&](int& a, int& b) {
    const int x = a, y = b;
    switch ((orientation >> 4) & 3) {
      case 1: a = y; b = -x; break;
      case 2: a = -x; b = -y; break;
      case 3: a = -y; b = x; break;
      default: break;
    }
  };
  turn(ax, ay);
  turn(bx, by);
  axes[0] = static_cast<std::int8_t>(ax);
  axes[1] = static_cast<std::int8_t>(ay);
  axes[2] = static_cast<std::int8_t>(bx);
  axes[3] = static_cast<std::int8_t>(by);
  // Corners origin (0,0), advance (1,0), opposite (1,1), height (0,1) in
  // design steps; the slot follows where each lands in the cell: 0 top
  // left, 1 top right, 2 bottom right, 3 bottom left.
  static constexpr int kCorner[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  // With one quarter turn and class 0 the axes are (0, -1) and (1, 0). The origin corner then
  // lands at (0, 0), left but not top, so it goes to slot 3, and the advance corner at (0, -1)
  // goes to slot 0.
  for (int i = 0; i < 4; ++i) {
    const int u = kCorner[i][0] * ax + kCorner[i][1] * bx;
    const int v = kCorner[i][0] * ay + kCorner[i][1] * by;
    // Each of u and v takes two values over the corners; compare with the others.
    int minU = 1, minV = 1;
    for (int j = 0; j < 4; ++j) {
      minU = std::min(minU, kCorner[j][0] * ax + kCorner[j][1] * bx);
      minV = std::min(minV, kCorner[j][0] * ay + kCorner[j][1] * by);
    }
    const bool left = u == minU, top = v == minV;
    cornerOrder[i] = &corners[top ? (left ? 0 : 1) : (left ? 3 : 2)];
  }
}

VctFontENTRY* ChooseFontForChar(FontID western, FontID font, DWORD sizeClassBit, int useDirectory) {
  // Cleared first because callers read WindowsFontChosen after the call; a true left from an
  // earlier character would send an own font to the hook.
  g_windowsChosen = false;
  if (western == kNoFontId) {
    // With no western font named, codes below 128 follow the face that the main font uses for
    // U+4E00, if that is an installed one.
    if (g_hooksInstalled && sizeClassBit == 0x100) {
      const FontENTRY* e = FindFontForChar(font, 0x4E00, nullptr);
      if (e != nullptr && e->firstCode == kWindowsFontKind) {
        // Index 1024 makes the entry count as installed. There is a single static entry, so the
        // next choice of this kind overwrites what an earlier returned pointer shows.
        g_windowsEntry = VctFontENTRY{e->fontId, e->flags, e->file, 1024, sizeClassBit};
        g_windowsChosen = true;
        return &g_windowsEntry;
      }
    }
    western = kDefaultWesternFontId;
  }
  // RenderGlyph passes useDirectory as 0 on its second try, after the hook gave no points, so that
  // the search is limited to the program's own fonts.
  if (g_hooksInstalled && useDirectory) {
    int count = 0;
    VctFontENTRY* all = RegisteredVectorFonts(&count);
    if (all != nullptr && count > 0) {
      VctFontENTRY* v = SelectVectorFont(western, sizeClassBit, all, all + count - 1);
      if (v != nullptr && v->index >= 1024) {
        g_windowsChosen = true;
        return v;
      }
      // One of the program's own fonts asked for by its id draws itself.
      if (v != nullptr && v->fontId == western) return v;
      VctFontENTRY* own = OwnFontInFaceStyle(western, sizeClassBit);
      return own != nullptr ? own : v;
    }
  }
  const int n = WestFontCount();
  VctFontENTRY* west = WestFontEntries();
  VctFontENTRY* v = west != nullptr && n > 0 ? SelectVectorFont(western, sizeClassBit, west, west + n - 1) : nullptr;
  if (v != nullptr && v->fontId == western) return v;
  if (VctFontENTRY* own = OwnFontInFaceStyle(western, sizeClassBit)) return own;
  return v;
}

int RenderGlyph(POINT* points, BYTE* kinds, DWORD code, const GlyphSPEC* spec, POINT placement[6],
                BYTE* flags, std::int32_t hintWidth, std::int32_t hintHeight) {
  // Must come before the font search, since the search may set these words for this character.
  // Clearing them later would lose that, and not clearing them would carry the previous glyph's
  // scale over.
  g_ideoScale[0] = g_ideoScale[1] = 0;
  if (flags) *flags = 0;
  code &= 0xFFFF;
  // Installed faces make their own small forms.
  const DWORD hookCode = code;
  bool halfSize = false, subscript = false;
  if (code >= 0x2070 && code <= 0x208F) {
    halfSize = true;
    subscript = code >= 0x2080;
    // The low four bits index the string: 0x2085 becomes a subscript '5' and 0x207F a superscript
    // 'n'. The later lookup then uses the ordinary character, while hookCode keeps the original
    // for installed faces.
    code = static_cast<BYTE>("0123456789+-=()n"[code & 15]);
  }
  if (code <= 0x20 || code == 0x3000) return 0;

  BYTE resultFlags = 0;
  g_call = HookCALL{points, kinds, hookCode, spec, placement, &resultFlags, hintWidth, hintHeight, 0,
                    false, false, 0};
  auto hookAnswer = [&](int n) {
    if (flags) *flags = resultFlags;
    return n;
  };

  DWORD indexEntry = 0;
  int recordLength = 0;
  int baseline = 0;
  bool hint = false, reversed = false, verticalScale = false;
  const BYTE* stored = nullptr;
  const StrokeTABLE* strokes = nullptr;
  StrokeTABLE componentTable;

  const bool western = code < 0x2000 || (code >= 0x2100 && code <= 0x2FFF);
  if (western) {
    // Within this branch, codes 0x2100 to 0x218F and those from 0x2400 up try the directory face
    // first. Codes 0x2190 to 0x23FF do so only when the low byte of the font is non-zero.
    if (g_hooksInstalled &&
        (code >= 0x2400 || ((spec->font & 0xFF) != 0 && code >= 0x2000) ||
         (code >= 0x2010 && code <= 0x218F))) {
      const FontENTRY* e = FindFontForChar(spec->font, code, nullptr);
      if (e != nullptr && e->firstCode == kWindowsFontKind) {
        const int n = AskOutlineHook(e->file);
        if (n != 0) return hookAnswer(n);
      }
    }
    const DWORD sizeBit = GetCodeSizeClass(code);
    VctFontENTRY* v = ChooseFontForChar(spec->westernFont, spec->font, sizeBit, 1);
    if (v == nullptr) return 0;
    if (g_windowsChosen) {
      const int n = AskOutlineHook(v->record);
      // A zero answer is not final here: the face lacks the character, so the choice is repeated
      // among the own fonts.
      if (n != 0) return hookAnswer(n);
      v = ChooseFontForChar(spec->westernFont, spec->font, sizeBit, 0);
    }
    // Only an index below 1024 numbers a record of the western fonts, so anything else must stop
    // before WestFontRecord.
    if (WestFontCount() <= 0 || v == nullptr || v->index >= 1024) return 0;
    const int font = static_cast<int>(v->index);
    const VctFontRECORD* rec = WestFontRecord(font);
    if (rec == nullptr) return 0;
    const int index = WestGlyphIndex(rec->metric.firstCode, code);
    if (index < 0) return 0;
    indexEntry = WestIndexEntry(font, index);
    if (indexEntry == 0) return 0;
    recordLength = ReadWestGlyphRecord(font, indexEntry, g_record);
    if (recordLength <= 0) return 0;
    // A record read with the font's read size may run past the glyph's own
    // bytes; when the next glyph's record starts inside what was read, this
    // record ends there (the decoders never need more, and the unscrambling
    // then covers only the record).
    recordLength = std::min(recordLength, kGlyphRecordSize);
    // The low 24 bits of an index entry are the record's offset. With offsets 1000 and 1120 and
    // 200 bytes read, the length is cut to 120.
    const DWORD next = WestIndexEntry(font, index + 1) & 0xFFFFFF;
    const DWORD here = indexEntry & 0xFFFFFF;
    if (next > here && next - here < static_cast<DWORD>(recordLength))
      recordLength = static_cast<int>(next - here);
    stored = g_record;
    const int cls = GlyphParamClass(code);
    baseline = ResolveGlyphParam(spec->params[cls], rec->metric.params[cls]);
  } else {
    const int slot = spec->variant & 0x0F;
    bool loaded = false;
    DWORD fileFlags = 0;
    if (code >= 0xE000 && code <= 0xE9FF) {
      if (g_hooksInstalled) {
        const FontENTRY* e = FindFontForChar(spec->font, code, nullptr);
        if (e != nullptr && e->firstCode == kWindowsFontKind) {
          const int n = AskOutlineHook(e->file);
          if (n != 0) return hookAnswer(n);
        }
      }
      VctFILE* spc = SpcVctFile();
      loaded = spc != nullptr && LoadVctGlyph(spc, code, slot);
      if (loaded) fileFlags = spc->flags;
    } else if (code >= 0xEE00 && code <= 0xF7FF) {
      VctFILE* spc = SpcVctFile();
      // Maps 0xEE00..0xF7FF onto 0xE000..0xE9FF of the same file. Only the lookup is shifted; code
      // itself keeps its value for the advance and the placement class.
      loaded = spc != nullptr && LoadVctGlyph(spc, code - 0x0E00, slot);
      if (loaded) fileFlags = spc->flags;
    } else {
      const FontENTRY* e = FindFontForChar(spec->font, code, FetchEntryGlyph);
      if (e == nullptr) return 0;
      // Unlike the western branch, a hook's 0 is returned as the final answer, with no further
      // font tried.
      if (g_call.fromHook) return hookAnswer(g_call.count);
      loaded = g_call.haveRecord;
      fileFlags = g_call.fileFlags;
    }
    if (!loaded) return 0;
    indexEntry = VctIndexEntry(0);
    recordLength = std::min(VctGlyphRecordLength(), kGlyphRecordSize);
    if (recordLength <= 0) return 0;
    // Copied because unscrambling works in place and would otherwise alter the loader's own
    // record.
    std::memcpy(g_record, VctGlyphRecord(), static_cast<std::size_t>(recordLength));
    stored = g_record;
    hint = (fileFlags & 0x1) != 0;
    reversed = (fileFlags & 0x4) != 0;
    verticalScale = (fileFlags & 0x8) != 0;
    // A default of 160 makes parameter byte 0 a baseline shift of 0, as these files bring no
    // parameters of their own here.
    baseline = ResolveGlyphParam(spec->params[0], 160);
    DWORD size = 0, count = 0;
    const BYTE* table = VctComponentTable(&size, &count);
    if (table != nullptr) {
      componentTable.data = table;
      componentTable.length = size;
      componentTable.count = static_cast<int>(count);
      strokes = &componentTable;
    }
  }

  // Bits 24 to 26 are the coding, bit 27 the winding mark and bits 28 to 30 the size class. An
  // entry with top byte 0x4A has coding 2, winding set and an em of 256. With bit 31 set the em is
  // 128 whatever the class.
  int coding = static_cast<int>((indexEntry >> 24) & 7);
  bool winding = (indexEntry >> 27) & 1;
  int em = kSizeClassEm[(indexEntry >> 28) & 7];
  if ((indexEntry >> 28) > 7) em = 128;
  // Doubling the em halves the drawn glyph, since the same design coordinates now span half as
  // much of the cell.
  if (halfSize) em *= 2;

  // Has to run on the exact record length and before any decoding, which reads the plain bytes.
  UnscrambleGlyphRecord(g_record, static_cast<std::size_t>(recordLength), indexEntry);
  const BYTE* record = stored;
  std::size_t length = static_cast<std::size_t>(recordLength);
  // Codings 0 to 2 are expanded and go on as coding 0. Codings 1 and 2 also force winding fill and
  // a reversed contour direction, whatever the index entry and file flags said.
  if (coding <= 2) {
    length = DecodeGlyphData(g_decoded, sizeof g_decoded, g_record, length);
    record = g_decoded;
    if (coding != 0) {
      reversed = true;
      winding = true;
    }
    coding = 0;
  }

  // ---- cell size ----
  if (verticalScale) {
    g_ideoScale[0] = 0x10000;
    g_ideoScale[1] = 68780;
  }
  std::int64_t emX, emY;
  std::int64_t verticalAdjust = 0;  // 1/256 design unit
  const std::int64_t stretchX = static_cast<std::int64_t>(g_stretch[0]) * em / 256;
  const std::int64_t stretchY = static_cast<std::int64_t>(g_stretch[1]) * em / 256;
  if (g_ideoScale[0] != 0 && IsIdeograph(code)) {
    // For an em of 256 and a vertical word of 68780, emY becomes 268. The shift by 9 yields half
    // the added height in 1/256 units, 1622 or about 6.3 units, which keeps the growth even above
    // and below.
    emX = static_cast<std::int64_t>(em) * g_ideoScale[0] >> 16;
    emY = static_cast<std::int64_t>(em) * g_ideoScale[1] >> 16;
    verticalAdjust = static_cast<std::int64_t>(em) * (g_ideoScale[1] - 65536) >> 9;
  } else {
    // A stretch of either sign widens the em on both sides: 64 with an em of 256 adds 128 units.
    emX = em + 2 * std::llabs(stretchX);
    emY = em + 2 * std::llabs(stretchY);
  }
  // Keeps emX - 1 and emY - 1, used as divisors below, at 1 or more.
  emX = std::max<std::int64_t>(emX, 2);
  emY = std::max<std::int64_t>(emY, 2);

  GlyphSPEC measure = *spec;
  // Measuring at a character size of one em makes the advance come back in design units.
  measure.width = measure.height = em;
  measure.orientation &= 3;
  std::int64_t advance = GetCharAdvance(code, &measure) + 2 * std::llabs(stretchX);
  // The em was doubled, so the measured advance is too large by the same factor.
  if (halfSize) advance /= 2;
  std::int32_t adjust[2];
  const int placementClass = GetPunctuationAdjust(code, spec, adjust);
  std::int64_t centre = 0;
  if (spec->orientation & 0x10) {
    // The character is centred on its em: an advance of 64 in an em of 128 gives -32, so the cell
    // runs from -32 to 95.
    centre = (advance - emX) / 2;
    advance = emX;
  } else if ((spec->orientation & 0x01) && placementClass == kPlaceUpright) {
    // An upright character of vertical text stands in the em across the
    // column; its advance runs along the column.
    advance = emX;
  }

  // ---- axes and scale ----
  std::int8_t ax[4];
  POINT scratch[4];
  POINT* cornerOrder[4];
  // The corners are written straight into placement[2..5] through these pointers; scratch only
  // gives them somewhere to point when the caller wants no placement.
  GetGlyphAxes(ax, placementClass, spec->orientation, cornerOrder, placement != nullptr ? placement + 2 : scratch);
  // A mirror turns the contour direction round, which the winding step at the end has to know.
  if (spec->orientation & 0x40) reversed = !reversed;

  std::int64_t sx, sy, divX, divY;
  // Both hints must be non-zero to count. Their divisor is shifted by 16, so they are sizes with
  // 16 fraction bits, finer than the whole-pixel width and height.
  if (hintWidth != 0 && hintHeight != 0) {
    sx = hintWidth;
    sy = hintHeight;
    divX = emX << 16;
    divY = emY << 16;
  } else {
    // First and last design units map to first and last pixels, hence the - 1 on both sides: width
    // 32 with an em of 128 gives 31 * 65536 / 127 = 15996 per unit. A size of 1 or less gives a
    // zero axis.
    sx = std::max(spec->width - 1, 0);
    sy = std::max(spec->height - 1, 0);
    divX = emX - 1;
    divY = emY - 1;
  }
  const std::int64_t m0 = spec->matrix[0], m1 = spec->matrix[1];
  const std::int64_t m2 = spec->matrix[2], m3 = spec->matrix[3];
  // Design axis (a along the cell width, b along its height) to device.
  auto axisVector = [&](int a, int b, std::int64_t div, std::int32_t* vx, std::int32_t* vy) {
    *vx = Sat32((a * sx * m0 + b * sy * m2) / div);
    *vy = Sat32((a * sx * m1 + b * sy * m3) / div);
  };
  GlyphAXES axes;
  axisVector(ax[0], ax[1], divX, &axes.xx, &axes.xy);
  axisVector(ax[2], ax[3], divY, &axes.yx, &axes.yy);

  // ---- cell corners ----
  std::int64_t b = (static_cast<std::int64_t>(em) * baseline + 100) / 200;
  // A larger b raises the cell's top against the design origin, so the glyph sits lower in its
  // cell; em is the doubled one here, making this half the text height.
  if (subscript) b += em / 2;
  // Takes 1/256 design units; multiplied by the 16.16 axes and shifted by 16 they come out as 24.8
  // device units.
  auto toDevice = [&](std::int64_t dx256, std::int64_t dy256) {
    return POINT{Sat32((dx256 * axes.xx + dy256 * axes.yx) >> 16),
                 Sat32((dx256 * axes.xy + dy256 * axes.yy) >> 16)};
  };
  // The adjustment is a 16.16 fraction of the em: 0x4000 with an emX of 128 gives 8192, or 32
  // units. It is subtracted from the corners below because the points stay where they are, and
  // moving the cell back moves the glyph forward in it.
  const std::int64_t adjX = (static_cast<std::int64_t>(adjust[0]) * emX >> 8);
  const std::int64_t adjY = (static_cast<std::int64_t>(adjust[1]) * emY >> 8) + verticalAdjust;
  // The order origin, advance, opposite, height must match the one GetGlyphAxes uses for
  // cornerOrder.
  const std::int64_t cornerDesign[4][2] = {{centre, -b},
                                           {centre + advance - 1, -b},
                                           {centre + advance - 1, -b + emY - 1},
                                           {centre, -b + emY - 1}};
  if (placement != nullptr) {
    for (int i = 0; i < 4; ++i) {
      POINT p = toDevice(cornerDesign[i][0] * 256 - adjX, cornerDesign[i][1] * 256 - adjY);
      *cornerOrder[i] = p;
    }
  }

  // ---- outline ----
  RECT box{0, 0, 0, 0};
  int count;
  // Coding 7 builds the glyph from components, so it cannot be drawn without the file's component
  // table.
  if (coding == 7) {
    if (strokes == nullptr) return 0;
    count = BuildStrokeGlyph(points, kinds, kGlyphPointCapacity, record, length, &box, axes, *strokes);
  } else {
    count = BuildGlyphOutline(points, kinds, kGlyphPointCapacity, record, length, &box, em, axes, spec,
                              static_cast<int>(stretchX), static_cast<int>(stretchY), hint, coding);
  }
  if (count <= 0) return 0;
  if (winding) {
    resultFlags |= 0x08;
    // Reverses the contours when exactly one of the two causes holds, as a mirrored matrix and a
    // reversed record cancel out. The point kinds have to be repaired after the points are
    // reversed.
    if (((spec->flags & kGlyphFlagMirroredMatrix) != 0) != reversed) {
      ReversePoints(points, kinds, count);
      FixReversedTypes(kinds, count);
    }
  } else if (em == 1024) {
    resultFlags |= 0x01;
  }
  if (placement != nullptr) {
    placement[0] = POINT{box.left, box.top};
    placement[1] = POINT{box.right, box.bottom};
  }
  if (flags) *flags = resultFlags;
  return count;
}
