// Phonetic annotation and hyphenation.
#include "text/layout/Phonetics.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/kernel/FileApi.h"
#if QZ_HAVE_HYPHEN
#include "platform/hyphen/Hyphenators.h"
#endif
#include "render/ModuleLoader.h"
#include "render/TextState.h"
#include "text/layout/Typesetter.h"
#include "title/PathRoutines.h"

namespace {

// Indexed by the initial's number in a reading code. SpellPinyin and ParsePinyin rely on this
// order: 12 to 14 are j, q, x, and 15 to 21 are the initials that can stand without a final.
const char* const kInitials[25] = {"",  "b",  "p",  "m", "f", "d", "t", "n", "l", "g", "k",  "h",  "j",
                                   "q", "x",  "zh", "ch", "sh", "r", "z", "c", "s", "ng", "ng", "ng"};
// Rows are the 14 finals, columns the medial (none, i, u, v). Here v stands for u-umlaut and { for
// e-circumflex, which Plain and kToned turn into real characters.
const char* const kFinals[14][4] = {
    {"", "i", "u", "v"},         {"a", "ia", "ua", "va"},     {"o", "io", "uo", "vo"},
    {"e", "ie", "ue", "ve"},     {"{", "ie", "ue", "ve"},     {"ai", "iai", "uai", "vai"},
    {"ei", "iei", "ui", "vei"},  {"ao", "iao", "uao", "vao"}, {"ou", "iu", "uou", "vou"},
    {"an", "ian", "uan", "van"}, {"en", "in", "un", "vn"},    {"ang", "iang", "uang", "vang"},
    {"eng", "ing", "ong", "iong"}, {"er", "ier", "uer", "ver"}};
const char kMedialLetters[4] = {0, 'y', 'w', 'y'};

// Toned vowels a, e, i, o, u, v, { by tone index (row 1 is the neutral tone).
const WCHAR kToned[5][7] = {
    {0x0101, 0x0113, 0x012B, 0x014D, 0x016B, 0x01D6, 0x0113},
    {'a', 'e', 'i', 'o', 'u', 0x00FC, 0x00EA},
    {0x00E1, 0x00E9, 0x00ED, 0x00F3, 0x00FA, 0x01D8, 0x00E9},
    {0x01CE, 0x011B, 0x01D0, 0x01D2, 0x01D4, 0x01DA, 0x011B},
    {0x00E0, 0x00E8, 0x00EC, 0x00F2, 0x00F9, 0x01DC, 0x00E8},
};

// Gives the column of a letter in kToned, or -1. The test of c is needed because strchr also finds
// the terminating zero, which would otherwise give column 7, past the end of a row.
int VowelIndex(char c) {
  const char* v = std::strchr("aeiouv{", c);
  return c && v ? static_cast<int>(v - "aeiouv{") : -1;
}

WCHAR Plain(char c) {
  const int v = VowelIndex(c);
  return v >= 0 ? kToned[1][v] : static_cast<WCHAR>(c);
}

// Table files: -2 not tried yet, -1 missing.
struct TABLEFILE {
  const char* name;
  HANDLE handle = nullptr;
  int state = -2;
};
TABLEFILE g_tables[3] = {{"autophon.tbl"}, {"AutoPh.tbl"}, {"AutoHg.tbl"}};
// Shared by LookupReading and GetAllReadings. Each block read overwrites the last, so results are
// copied out as values and no pointer into it is kept.
std::vector<BYTE> g_block(kMaxPhoneticBlock);

// Opens a table on first use and keeps the handle for later lookups. A failed open is remembered
// as well, so a missing file is not tried again for every character until ResetPhoneticTables
// runs.
HANDLE OpenTable(int i) {
  TABLEFILE& t = g_tables[i];
  if (t.state == -2) {
    t.handle = CreateFileA(ProgramPath(t.name), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    t.state = t.handle == INVALID_HANDLE_VALUE ? -1 : 0;
  }
  return t.state == 0 ? t.handle : INVALID_HANDLE_VALUE;
}

// Seeks before every read, since the lookups share one handle and its file position. A read cut
// short by the end of the file counts as failure, though ReadFile itself succeeds there.
bool ReadAt(HANDLE h, DWORD offset, void* buffer, DWORD count) {
  if (SetFilePointer(h, static_cast<LONG>(offset), nullptr, FILE_BEGIN) == 0xFFFFFFFF) return false;
  DWORD got = 0;
  return ReadFile(h, buffer, count, &got, nullptr) && got == count;
}

// These bounds also keep the table offsets valid: 0x4E00 is entry 0 and 0x9FA5 is entry 20901.
bool IsIdeograph(WCHAR c) { return c >= 0x4E00 && c <= 0x9FA5; }

// The one hyphenation module kept loaded, with its language and function. GetHyphenator replaces
// the three together, and ResetHyphenator clears them together.
int g_residentLanguage = -1;
HyphenatePROC g_residentHyphenate = nullptr;
void* g_residentModule = nullptr;

}  // namespace

// Writes the toneless spelling and returns how many letters come before the final, counting an
// added y or w. Numbers out of range leave an empty string and return 0. The longest spellings,
// such as "zhuang", need 7 bytes.
int SpellPinyin(char* out, int initial, int medial, int final) {
  out[0] = 0;
  if (initial < 0 || initial > 24 || medial < 0 || medial > 3 || final < 0 || final > 13) return 0;
  std::strcpy(out, kInitials[initial]);
  int initialLength = static_cast<int>(std::strlen(out));
  // Only initials 15 to 21 (zh, ch, sh, r, z, c, s) with neither medial nor final take the other
  // branch, which adds the written i: "zh" becomes "zhi".
  if (final || medial || initial < 15 || initial > 21) {
    int column = medial;
    // Without an initial the medial is written as y or w, and the column is changed so that it is
    // not spelled twice. Medial 1 with final 11 gives "y" + "ang", but finals 10 and 12 keep their
    // i: "yin", "ying". Medial 3 takes the u column: "yu", "yuan". With no final, medials 1 and 2
    // keep their own vowel: "yi", "wu".
    if (!initial && medial) {
      const char m[2] = {kMedialLetters[medial], 0};
      std::strcat(out, m);
      initialLength = 1;
      if (medial == 3) column = 2;
      else if (final && !(medial == 1 && (final == 10 || final == 12))) column = 0;
    }
    char* finalPart = out + std::strlen(out);
    std::strcat(out, kFinals[final][column]);
    if (out[0] == 'y' && out[1] == '{') out[1] = 'e';
    // After j, q and x the u-umlaut is written as a plain u, so initial 12, medial 3, final 9
    // gives "juan". After n and l the v stays and PinyinText shows the umlaut.
    if (initial >= 12 && initial <= 14)
      for (char* c = finalPart; *c; ++c)
        if (*c == 'v') *c = 'u';
  } else {
    std::strcat(out, "i");
  }
  return initialLength;
}

// Unpacks a reading code: bits 8 to 14 hold initial * 5 + tone index, bits 4 and 5 the medial,
// bits 0 to 3 the final, and 0x40 asks for a capital. For 0x4B2C the high part is 75, so initial
// 15 and tone index 0, then medial 2 and final 12: "zhōng". A code outside the tables gives an
// empty string and 0.
int PinyinText(WCHAR* out, WORD code) {
  const int it = (code >> 8) & 0x7F;
  const int initial = it / 5, tone = it % 5;
  char letters[16];
  SpellPinyin(letters, initial, (code >> 4) & 3, code & 15);
  const int n = static_cast<int>(std::strlen(letters));
  // The neutral tone starts as already placed, so that every letter is written plain.
  bool placed = tone == 1;
  int i = 0;
  for (; i < n; ++i) {
    const char c = letters[i];
    const int v = VowelIndex(c);
    if (placed || v < 0) {
      out[i] = Plain(c);
      continue;
    }
    // The mark goes on the first a, e, o or {, while i, u and v pass it on if another vowel
    // follows. So "liu" is marked on the u, "hui" on the i and "xiao" on the a.
    const bool weak = c == 'i' || c == 'u' || c == 'v';
    const bool laterVowel = i + 1 < n && VowelIndex(letters[i + 1]) >= 0;
    if (weak && laterVowel) {
      out[i] = Plain(c);
      continue;
    }
    out[i] = kToned[tone][v];
    placed = true;
  }
  out[i] = 0;
  // In Latin-1 a capital lies 32 below its small letter. The toned vowels above 255 come in pairs
  // with the capital just before the small letter, as 0x0100 and 0x0101.
  if (n && (code & 0x40)) {
    out[0] = static_cast<WCHAR>(out[0] < 256 ? out[0] - 32 : out[0] - 1);
  }
  return n;
}

// Fills s[0] with the tone mark and s[1] to s[n] with the symbols, without a terminator, and
// returns n, at most 3. The array o needs five places: o[0] is the offset of the tone mark, o[1]
// to o[n] those of the symbols and o[4] the whole extent, all in the units of the symbol size c.
int ZhuyinSymbols(WCHAR* s, int* o, WORD code, int vertical, int c) {
  const int it = (code >> 8) & 0x7F;
  const int initial = it / 5, tone = it % 5, medial = (code >> 4) & 3, final = code & 15;
  s[0] = tone == 0 ? 0x3101 : tone == 1 ? 0x3100 : static_cast<WCHAR>(0x3100 + tone);
  int n = 0;
  int iMedial = -1;
  if (initial) s[++n] = static_cast<WCHAR>(0x3104 + initial);
  if (medial) {
    ++n;
    if (medial == 1) {
      s[n] = vertical ? 0x312D : 0x3127;
      if (vertical) iMedial = n;
    } else {
      s[n] = medial == 2 ? 0x3128 : 0x3129;
    }
  }
  if (final) s[++n] = static_cast<WCHAR>(0x3119 + final);
  for (int k = 0; k < 5; ++k) o[k] = 0;
  if (n == 0) return 0;
  o[1] = 0;
  // Three symbols are set closer, at 4/5 of their size. With c = 100 they start at 0, 80 and 160,
  // the mark is at 120 and the extent is 260. Two symbols start at 0 and 100, with the mark at 50
  // and an extent of 200.
  if (n == 3) {
    o[2] = 4 * c / 5;
    o[3] = 8 * c / 5;
    o[0] = 8 * c / 5 - 2 * c / 5;
  } else if (n == 2) {
    o[2] = c;
    o[0] = c / 2;
  } else {
    o[0] = -c / 2;
  }
  o[4] = c + o[n];
  // The vertical form of medial 1 is given less room: it moves back by c / 6 and what follows it
  // by twice that. The tone mark moves along only when a symbol follows the medial, because
  // otherwise it is not placed past it.
  if (iMedial > 0) {
    o[iMedial] -= c / 6;
    for (int k = iMedial + 1; k <= n; ++k) o[k] -= 2 * (c / 6);
    o[4] -= 2 * (c / 6);
    if (iMedial < n) o[0] -= 2 * (c / 6);
  }
  // The neutral mark goes before the first symbol, hence the negative offset, which replaces the
  // one worked out above.
  if (tone == 1) {
    o[0] = -2 * c / 3;
    o[4] -= n == 3 ? 2 * c / 5 : c / 2;
  } else if (tone >= 2) {
    static const int kHorizontal[3] = {30, 40, -30}, kVertical[3] = {-30, 0, 30};
    o[0] += c * (vertical ? kVertical[tone - 2] : kHorizontal[tone - 2]) / 256;
  }
  return n;
}

// Finds the code by spelling every combination with SpellPinyin and comparing, so both directions
// agree by construction. "ju" gives initial 12 and medial 3, that is 0x3C30. The tone index in the
// result is 0, which PinyinText shows as a macron; another tone is added to the high byte.
// Initials 22 and up are not tried, and text that matches nothing gives 0.
WORD ParsePinyin(const char* letters) {
  if (!letters || !*letters) return 0;
  // After j, q and x a written u is the medial u-umlaut: that medial is tried
  // before u.
  static const int kMedials[4] = {0, 1, 3, 2};
  for (int initial = 0; initial < 22; ++initial)
    for (int medial : kMedials)
      for (int final = 0; final < 14; ++final) {
        char spelled[16];
        SpellPinyin(spelled, initial, medial, final);
        if (std::strcmp(spelled, letters) == 0)
          return static_cast<WORD>((initial * 5) << 8 | medial << 4 | final);
      }
  return 0;
}

// Closes only handles that were really opened, then marks each table as untried, so that the next
// lookup opens the files again.
void ResetPhoneticTables() {
  for (TABLEFILE& t : g_tables) {
    if (t.state == 0) CloseHandle(t.handle);
    t.state = -2;
    t.handle = nullptr;
  }
}

namespace {
// The 4-byte entry of an ideograph in the reading table; false when there is
// none (not an ideograph, no table, a short file).
bool ReadingEntry(WCHAR c, HANDLE* table, DWORD* w) {
  if (!IsIdeograph(c)) return false;
  *table = OpenTable(0);
  return *table != INVALID_HANDLE_VALUE && ReadAt(*table, (c - 0x4E00) * 4u, w, 4);
}
}  // namespace

// Picks the reading of the character at x, using its neighbours between start and end where the
// table lists contexts. In the result 0x8000 says that the character has other readings and 0x80
// that a context decided; 0 means no reading was found.
WORD LookupReading(const WCHAR* x, const WCHAR* start, const WCHAR* end) {
  HANDLE h;
  DWORD w = 0;
  if (!ReadingEntry(*x, &h, &w)) return 0;
  // With the top bit clear the entry holds the readings itself: the first in the low half and, if
  // the high half is not zero, a second one. With it set, the low 24 bits are the offset of a
  // block and the next 7 its length in units of 512 bytes.
  if (!(w & 0x80000000u)) {
    WORD reading = static_cast<WORD>(w & 0x7F3F);
    if (w >= 0x10000) reading |= 0x8000;
    return reading;
  }
  const DWORD offset = w & 0xFFFFFF;
  const DWORD length = ((w >> 24) & 0x7F) * 512u;
  // The block is read whole into a buffer that holds the largest length the
  // field can give (127 * 512 bytes).
  if (!length || !ReadAt(h, offset, g_block.data(), length)) {
    // A block cut short by the file's end: what was read still counts.
    DWORD got = 0;
    // The failed read has moved the file position, so it must be set again before the shorter
    // read.
    if (!length || SetFilePointer(h, static_cast<LONG>(offset), nullptr, FILE_BEGIN) == 0xFFFFFFFF) return 0;
    ReadFile(h, g_block.data(), length, &got, nullptr);
    if (got < 2) return 0;
    // Clears the rest of the block, which would otherwise still hold words from an earlier lookup
    // and be parsed as readings.
    std::memset(g_block.data() + got, 0, length - got);
  }
  const WORD* u = reinterpret_cast<const WORD*>(g_block.data());
  const std::size_t units = length / 2;
  std::size_t i = 0;
  // The block's first reading is the default when no context matches.
  WORD result = static_cast<WORD>((u[0] & 0x7F3F) | 0x8000);
  while (i < units) {
    const WORD reading = u[i++];
    // A reading with 0x80 is followed by a context word, then by the neighbours themselves. For
    // 0x0021 that is one unit before the character and two after it. A reading without the flag is
    // passed over here, and 0x8000 marks the last one.
    if (reading & 0x80) {
      if (i >= units) break;
      const WORD context = u[i++];
      const int before = context & 15, after = context >> 4;
      if (i + before + after > units) break;
      bool match = true;
      // Units before the character are stored nearest first, so u[i] is compared with x[-1] and
      // u[i + 1] with x[-2]. A context reaching outside start or end does not match.
      for (int k = 0; k < before && match; ++k)
        match = x - 1 - k >= start && x[-1 - k] == u[i + k];
      for (int k = 0; k < after && match; ++k) match = x + 1 + k < end && x[1 + k] == u[i + before + k];
      i += before + after;
      if (match) return static_cast<WORD>((reading & 0x7F3F) | 0x80);
    }
    if (reading & 0x8000) break;
  }
  return result;
}

// Styles up to 3 use the second table and higher ones the third. Both hold one 16-bit unit per
// ideograph, and 0 stands for no entry as well as for a failed read.
WCHAR LookupSecondReading(WCHAR c, int style) {
  if (!IsIdeograph(c)) return 0;
  HANDLE h = OpenTable(style <= 3 ? 1 : 2);
  if (h == INVALID_HANDLE_VALUE) return 0;
  WCHAR unit = 0;
  return ReadAt(h, (c - 0x4E00) * 2u, &unit, 2) ? unit : 0;
}

// Collects the readings without their flags. The caller's array needs room for 9. Unlike
// LookupReading, this gives 0 when a block can't be read whole.
int GetAllReadings(WORD* out, WCHAR c) {
  HANDLE h;
  DWORD w = 0;
  if (!ReadingEntry(c, &h, &w)) return 0;
  if (!(w & 0x80000000u)) {
    out[0] = static_cast<WORD>(w & 0x7F3F);
    if (w >= 0x10000) {
      out[1] = static_cast<WORD>((w >> 16) & 0x7F3F);
      return 2;
    }
    return 1;
  }
  const DWORD length = ((w >> 24) & 0x7F) * 512u;
  if (!length || !ReadAt(h, w & 0xFFFFFF, g_block.data(), length)) return 0;
  const WORD* u = reinterpret_cast<const WORD*>(g_block.data());
  int n = 0;
  for (std::size_t i = 0; i < length / 2 && n < 9;) {
    const WORD reading = u[i++];
    const WORD plain = static_cast<WORD>(reading & 0x7F3F);
    // One reading may be listed several times with different contexts, so repeats are dropped.
    if (std::find(out, out + n, plain) == out + n) out[n++] = plain;
    if (reading & 0x80) {
      if (i >= length / 2) break;
      const WORD context = u[i++];
      i += (context & 15) + (context >> 4);
    }
    if (reading & 0x8000) break;
  }
  return n;
}

// The buffer must have 65536 bytes, as it is indexed directly by code unit. Every ideograph costs
// at least one file read, so this is slow work to be done once and kept.
int MarkMultiReadings(BYTE* buffer) {
  std::memset(buffer, 0, 65536);
  for (WCHAR c = 0x4E00; c <= 0x9FA5; ++c) {
    WORD readings[9];
    if (GetAllReadings(readings, c) > 1 || LookupSecondReading(c, 4)) buffer[c] = 1;
  }
  return 1;
}

// ---- line classification ---------------------------------------------------------

const WCHAR* ScanFormatRun(const WCHAR* p, const WCHAR* to, TypesetSTATUS& status, PhoneticSTATE& phon) {
  // The length is at least 1, so that the loop moves on whatever ElementLength answers.
  while (p < to && *p >= 6 && *p <= 15) {
    const int len = std::max(1, ElementLength(p, to));
    if (*p <= 11) {
      status.ApplyFormatCode(p, to);
    } else if (*p == 12 && len >= 4) {
      if (p[1] >= 1 && p[1] <= 5) {
        // A mode set by a code in the text clears Auto, which keeps ClassifyForLine from replacing
        // it with the paragraph's mode. Mode 0 leaves the choice to the paragraph.
        phon.Mode = static_cast<BYTE>(p[1]);
        phon.Auto = 0;
        phon.Reading = p[2];
      } else {
        phon.Mode = 0;
      }
    } else if (*p == 15 && len >= 2) {
      const WCHAR kind = p[1];
      // A ruby text is taken only when its element closes within the run,
      // so that reading it stops at the closing unit.
      const bool closed = len >= 3 && p[len - 1] == TE_CLOSE;
      if (kind == 256 && closed) phon.RubyAbove = p + 2;
      else if (kind == 257 && closed) phon.RubyBelow = p + 2;
      else if (kind == 32) phon.Flags |= 1;
      else if (kind >= 33 && kind <= 40) phon.Flags |= 2;
    }
    p += len;
  }
  return p;
}

// Settles the annotation of one character in phon, then returns its class for line breaking.
// Format codes before the character must already have gone through ScanFormatRun, since the ruby
// pointers and an explicit mode are taken from there.
int ClassifyForLine(PhoneticSTATE& phon, const TypesetSTATUS& status, const WCHAR* at, const WCHAR* start,
                    const WCHAR* end, bool readings, int vertical) {
  const WCHAR c = static_cast<WCHAR>(PairUnitShown(*at, at > start ? at[-1] : 0));
  const int m = status.Cur.Fmt.AnnotMode();
  if ((phon.Mode == 0 || phon.Auto) && m >= 1 && m <= 5) {
    if (IsIdeograph(c)) {
      phon.Mode = static_cast<BYTE>(m);
      phon.Auto = 1;
      phon.Reading = 0;
      // Mode 1 is looked up even when readings are not asked for, because the class returned below
      // depends on whether a reading exists.
      if (m == 1 || (readings && (m == 2 || m == 3))) phon.Reading = LookupReading(at, start, end);
      else if (readings && m >= 4) phon.Reading = LookupSecondReading(c, m);
    } else if ((c >= 0x2010 && c <= 0x20FF) || c >= 0x3000) {
      // Wide punctuation and symbols take the mode without a reading, so AnnotationMetrics still
      // reserves room for them in modes 2 to 5.
      phon.Mode = static_cast<BYTE>(m);
      phon.Auto = 1;
      phon.Reading = 0;
    } else {
      // Clears the automatic mode left by the character before, so that Western text gets no
      // annotation room.
      phon.Mode = 0;
      phon.Auto = 0;
    }
  }
  if ((IsIdeograph(c) && phon.Mode == 1 && phon.Reading) || phon.RubyAbove || phon.RubyBelow) return CC_ANNOTATED;
  if ((c == '(' || c == '[' || c == 0x3014) && at + 1 < end &&
      ((at[1] == TE_TEXT_GROUP && at + 2 < end && at[2] >= 256 && at[2] <= 511) ||
       (at[1] == TE_FIELD && at + 3 < end && at[2] == 7200 && at[3] == 32)))
    return CC_GROUP_OPEN;
  if ((c == ')' || c == ']' || c == 0x3015) && at > start && at[-1] == TE_CLOSE) return CC_GROUP_CLOSE;
  // A comma, point or apostrophe between digits, as in "1,000", counts as a digit itself, and so
  // does the apostrophe in "don't".
  if ((c == ',' || c == '.' || c == '\'') && at > start && at + 1 < end) {
    const WCHAR a = at[-1], b = at[1];
    const bool digits = a >= '0' && a <= '9' && b >= '0' && b <= '9';
    const bool letters = c == '\'' && (CharClass(a, 0) & kClassMask) == CC_LETTER &&
                         (CharClass(b, 0) & kClassMask) == CC_LETTER;
    if (digits || letters) return CC_DIGIT;
  }
  (void)vertical;
  return CharClass(c, status.Cur.Fmt.Options);
}

void AnnotationRequest(const TypesetSTATUS& status, int fraction, GlyphSPEC* spec, ScaledSPACING* spacing) {
  status.GlyphRequest(spec);
  // Both 0 and -1 mean that no annotation font is set, and the font of the text stays.
  const int ruby = status.Cur.Fmt.RubyFontId, rubyWestern = status.Cur.Fmt.RubyWesternFontId;
  if (ruby != 0 && ruby != -1) spec->font = static_cast<DWORD>(ruby);
  if (rubyWestern != -1 && rubyWestern != 0) spec->westernFont = static_cast<DWORD>(rubyWestern);
  spec->height = FixMul14(status.Size, fraction);
  spec->width = FixMul14(status.Width, fraction);
  // Annotations are spaced by a quarter of their width between scripts.
  *spacing = ScaledSPACING{};
  spacing->Kind[2] = spec->width / 4;
  spacing->Kind[3] = status.Cur.Fmt.SpaceNominal[3];
  spacing->Size = spec->height;
}

int AnnotationTextLength(const WCHAR* text) {
  int n = 0;
  while (text && text[n] >= 32 && n < 4096) ++n;
  return n;
}

int AnnotationWidth(const WCHAR* text, int count, const TypesetSTATUS& status, int fraction) {
  GlyphSPEC spec;
  ScaledSPACING spacing;
  AnnotationRequest(status, fraction, &spec, &spacing);
  return MeasureRun(text, count, spec, spacing, 0, status.Cur.Fmt.Options, nullptr);
}

namespace {

// The room a reading takes beside its neighbours: its width and a third of
// its size, about a word space of its letters, so that the readings of
// neighbouring characters, spaced as far as their readings ask, stand apart
// as syllables ("cháng chéng") instead of running into one another
// ("chángchéng").
int ReadingRoom(const WCHAR* text, int count, const TypesetSTATUS& status, int fraction) {
  return AnnotationWidth(text, count, status, fraction) + FixMul14(status.Size, fraction) / 3;
}

}  // namespace

// Adds to e the room an annotation needs, given the width of its base in advance, and returns how
// much the advance itself grew. The left and right excess are kept apart from the advance.
// AnnotCount must be set beforehand, as it is the number of gaps a wide ruby can open.
int AnnotationMetrics(const TypesetSTATUS& status, const PhoneticSTATE& phon, ElemMETRICS* e, int advance) {
  const ParaBLOCK& f = status.Cur.Fmt;
  int spread = 0, column = 0;
  switch (phon.Mode) {
    case 1: {
      if (!phon.Reading) break;
      WCHAR pinyin[16];
      const int n = PinyinText(pinyin, phon.Reading);
      const int w = ReadingRoom(pinyin, n, status, f.PinyinFraction);
      // An odd remainder goes to the right: a reading of 130 over a base of 101 gives 14 on the
      // left and 15 on the right.
      if (w > advance) {
        e->LeftExcess = (w - advance) / 2;
        e->RightExcess = w - advance - e->LeftExcess;
      }
      e->AboveExcess = FixMul14(status.Size, f.PinyinFraction + f.AnnotGap);
      break;
    }
    case 2:
      // In horizontal text mode 2 sets its symbols in a column beside the character, which widens
      // the advance. In the other orientation they take room above, as in mode 3.
      if (!(status.Orientation & 1)) {
        column = spread = FixMul14(status.Width, f.ZhuyinFraction * 3 / 2 + f.AnnotGap);
        e->Advance += spread;
        break;
      }
      [[fallthrough]];
    case 3:
      e->AboveExcess = FixMul14(status.Size, f.ZhuyinFraction * 3 / 2 + f.AnnotGap);
      break;
    case 4:
      e->AboveExcess = FixMul14(status.Size, f.RubyFraction + f.AnnotGap);
      break;
    case 5:
      e->BelowExcess = FixMul14(status.Size, f.RubyFraction + f.AnnotGap);
      break;
    default:
      break;
  }
  const bool ruby = phon.RubyAbove || phon.RubyBelow;
  if (ruby) {
    const int extent = FixMul14(status.Size, f.RubyFraction + f.AnnotGap);
    if (phon.RubyAbove) e->AboveExcess = std::max(e->AboveExcess, extent);
    if (phon.RubyBelow) e->BelowExcess = std::max(e->BelowExcess, extent);
    const int wa = ReadingRoom(phon.RubyAbove, AnnotationTextLength(phon.RubyAbove), status, f.RubyFraction);
    const int wb = ReadingRoom(phon.RubyBelow, AnnotationTextLength(phon.RubyBelow), status, f.RubyFraction);
    const int excess = std::max(wa, wb) - advance;
    if (excess > 0) {
      int left = 0, right = 0, inside = 0;
      const int gaps = std::max(0, e->AnnotCount);
      switch (f.RubyPlace()) {
        case 1:
          right = excess;
          break;
        case 3:
          left = excess;
          break;
        case 0:
        // The excess is shared between the gaps and the two ends, which together count as one more
        // gap. With 3 gaps and an excess of 100, 75 goes inside, 12 to the left and 13 to the
        // right; with no gaps it all goes to the ends.
        case 5:
          inside = static_cast<int>(static_cast<long long>(gaps) * excess / (gaps + 1));
          left = (excess - inside) / 2;
          right = excess - inside - left;
          break;
        case 4:
          inside = excess;
          break;
        default:
          left = excess / 2;
          right = excess - left;
          break;
      }
      e->Advance += inside;
      spread += inside;
      e->LeftExcess = std::max(e->LeftExcess, left);
      // A column from mode 2 already gives room on the right, so only what exceeds it is added.
      e->RightExcess = std::max(e->RightExcess, std::max(0, right - column));
    }
  }
  e->ExtraWidth = spread;
  e->Overhang = FixMul14(status.Size, ruby ? f.RubyFraction : f.PinyinFraction);
  return spread;
}

TextRANGE PhoneticBaseText(const WCHAR* group, const WCHAR* end) {
  TextRANGE base{group + 1, group + 1};
  while (base.End < end && *base.End >= 32) ++base.End;
  return base;
}

// Measures the base text of a group as one unit and returns the position after the whole element.
// The width is the sum of the advances and of the spacing between neighbours, and ruby room is
// added by AnnotationMetrics.
const WCHAR* MeasurePhoneticGroup(ElemMETRICS* e, PhoneticSTATE& phon, const TypesetSTATUS& status, const WCHAR* p,
                                  const WCHAR* end) {
  const WCHAR* after = p + std::max(1, ElementLength(p, end));
  GlyphSPEC gs;
  status.GlyphRequest(&gs);
  // Starting at -1 makes the count one less than the number of characters; an empty base is raised
  // to 0 below.
  int width = 0, gaps = -1;
  ElemMETRICS prev;
  const TextRANGE base = PhoneticBaseText(p, after);
  for (const WCHAR* q = base.Start; q < base.End; ++q) {
    ElemMETRICS cur;
    cur.Class = CharClass(*q, status.Cur.Fmt.Options);
    cur.Advance = TypesetAdvance(*q, &gs, InWesternRun(q, base));
    if (++gaps > 0) {
      PairSPACING ps;
      PairSpacing(&ps, status.Cur, status.Size, prev, cur);
      width += ps.Nominal;
    }
    width += cur.Advance;
    if (gaps == 0) e->Class = cur.Class;
    prev = cur;
  }
  e->Advance = width;
  e->AnnotCount = std::max(0, gaps);
  if (phon.RubyAbove || phon.RubyBelow) {
    e->Class = CC_ANNOTATED;
    AnnotationMetrics(status, phon, e, width);
  }
  return after;
}

// ---- hyphenation --------------------------------------------------------------

int EvenWordBreaks(int* positions, const WCHAR*, int n, int room) {
  if (n < 25) return 0;
  const int m = std::min(n, 60);
  int count = 0;
  for (int k = 1; k <= 7 && count < room; ++k) positions[count++] = m * k / 8;
  return count;
}

const char* HyphenModuleName(int i) {
  static const char* const kNames[9] = {nullptr,       "english.hyp", "english.hyp", "germany.hyp", "french.hyp",
                                        "spanish.hyp", "portugue.hyp", "italian.hyp", "dutch.hyp"};
  return i >= 1 && i <= 8 ? kNames[i] : nullptr;
}

void ResetHyphenator() {
  if (g_residentModule) FreeDriverModule(g_residentModule);
  g_residentModule = nullptr;
  g_residentLanguage = -1;
  g_residentHyphenate = nullptr;
}

namespace {
// Positions a module answers are kept inside the caller's buffer and the word.
HyphenatePROC g_moduleHyphenate = nullptr;
// Calls the module with a scratch buffer of its own and copies only positions from 1 to length -
// 1, since a break at either end would leave an empty part. The module is reached through
// g_moduleHyphenate, so an earlier pointer to this function answers for the module set last.
int BoundedModuleBreaks(int* positions, const WCHAR* word, int length, int room) {
  if (!g_moduleHyphenate || room <= 0) return 0;
  std::vector<int> scratch(static_cast<std::size_t>(std::max(length, 1)) + 8, 0);
  const int n = g_moduleHyphenate(scratch.data(), word, length, static_cast<int>(scratch.size()));
  int kept = 0;
  for (int i = 0; i < n && i < static_cast<int>(scratch.size()) && kept < room; ++i)
    if (scratch[i] > 0 && scratch[i] < length) positions[kept++] = scratch[i];
  return kept;
}
}  // namespace

// Returns a usable function in every case; an unknown language gives EvenWordBreaks and leaves the
// loaded module alone.
HyphenatePROC GetHyphenator(int i) {
  const char* name = HyphenModuleName(i);
  if (!name) return EvenWordBreaks;
  if (i == g_residentLanguage && g_residentHyphenate) return g_residentHyphenate;
  ResetHyphenator();
  g_residentLanguage = i;
  // Set before loading, so that a failure is remembered too: the same language then gets even
  // breaks without another attempt until ResetHyphenator or a change of language.
  g_residentHyphenate = EvenWordBreaks;
  BYTE prefix[256];
  const char* path = ProgramPath(name);
  void* block = LoadDriverModule(path, kHyphenModuleKind, 256, 0, prefix);
  if (!block) return g_residentHyphenate;
  g_residentModule = block;
  const auto* module = static_cast<const HyphenMODULE*>(FindNativeModule(kHyphenModuleKind, path));
  if (module && module->Hyphenate) {
    g_moduleHyphenate = module->Hyphenate;
    g_residentHyphenate = BoundedModuleBreaks;
  }
  return g_residentHyphenate;
}

namespace {
#if QZ_HAVE_HYPHEN
// A hyphenation function has no parameter for the language, so each language gets its own instance
// with the number built in.
template <int Language>
int NativeBreaks(int* positions, const WCHAR* word, int length, int room) {
  return NativeHyphenate(Language, positions, word, length, room);
}
const HyphenMODULE kNativeHyphenators[9] = {
    {nullptr, nullptr},          {nullptr, NativeBreaks<1>}, {nullptr, NativeBreaks<2>},
    {nullptr, NativeBreaks<3>},  {nullptr, NativeBreaks<4>}, {nullptr, NativeBreaks<5>},
    {nullptr, NativeBreaks<6>},  {nullptr, NativeBreaks<7>}, {nullptr, NativeBreaks<8>}};
#endif
}  // namespace

// Must run before GetHyphenator is first asked for a language, as that answer is kept. Language 2
// is left out because it shares its file name with language 1, and the name is the key.
void RegisterHyphenModules() {
#if QZ_HAVE_HYPHEN
  for (int i = 1; i <= 8; ++i)
    if (i != 2) RegisterNativeModule(kHyphenModuleKind, HyphenModuleName(i), &kNativeHyphenators[i]);
#endif
}
