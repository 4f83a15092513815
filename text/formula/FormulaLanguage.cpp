// The formula language: the tokenizer over a field's source, the number
// readers, the fonts that characters take and the font switches, and the
// record from which a formula field is written.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "render/FontDirectory.h"
#include "text/ExtMBCS.h"
#include "text/formats/ParaText.h"
#include "text/formula/Formula.h"
#include "text/inline/InlineElements.h"

namespace {

// Reads the formula language for the measuring code: one shared state holds the cursor, the end of
// the source and the last token, and the readers here move that cursor. StartFormulaField has to
// set the cursor and end first. NextFormulaToken then gives one token at a time, or puts it back
// if its class is not the one asked for, and the number and font readers take up the arguments
// from where it stopped. Being one global, the state serves one formula at a time. The rest finds
// font ids by short name, number or directory name and writes a finished field.
TechStateINFO g_State;
// Starts as the id that tmi has in kWesternNames. It lies outside the shared state, so starting a
// new field does not reset it.
FontID g_ItalicFont = 0x048F97AA;

struct SHORTNAME {
  const char* Name;
  FontID Id;
};

const SHORTNAME kCjkNames[] = {
    {"st", 0x40500000},  {"ss", 0x40500000},  {"s1", 0x40510000},  {"s2", 0x40520000},  {"bs", 0x40300000},
    {"zds", 0x40310000}, {"zs", 0x40700000},  {"xbs", 0x40800000}, {"zbs", 0x40900000}, {"dbs", 0x40A00000},
    {"cts", 0x40B00000}, {"xm", 0x40380000},  {"zm", 0x40680000},  {"cm", 0x40880000},  {"ztm", 0x40980000},
    {"tm", 0x40A80000},  {"ctm", 0x40B80000}, {"rm", 0x40584000},  {"zh", 0x38500000},  {"ht", 0x38600000},
    {"zch", 0x38700000}, {"ch", 0x38800000},  {"zth", 0x38900000}, {"th", 0x38A00000},  {"cth", 0x38B00000},
    {"xy", 0x30300000},  {"zy", 0x30500000},  {"zcy", 0x30600000}, {"cy", 0x30800000},  {"zty", 0x30900000},
    {"ty", 0x30A00000},  {"cty", 0x30B00000}, {"dy", 0x30B80000},  {"hp", 0x30B80000},  {"zyi", 0x28900000},
    {"xf", 0x48300000},  {"fs", 0x48400000},  {"zf", 0x48600000},  {"cf", 0x48800000},  {"ks", 0x50500000},
    {"zk", 0x50600000},  {"ck", 0x50800000},  {"yk", 0x51800000},  {"wb", 0x60700000},  {"ls", 0x68500000},
    {"xl", 0x68600000},  {"cl", 0x68800000},  {"xk", 0x70800000},  {"shu", 0x71900000}, {"hb", 0x71700000},
    {"xs", 0x72500000},  {"cx", 0x72800000},  {"cao", 0x74500000}, {"cc", 0x74800000},  {"gy", 0x78600000},
    {"zua", 0x79000000}, {"ktl", 0x80A00000},
};
// Indexed by the number after the cfont keyword; 1 gives 0x38600000, the id of ht.
const FontID kCjkByNumber[10] = {0x40380000, 0x38600000, 0x48400000, 0x50500000, 0x40680000,
                                 0x40880000, 0x38800000, 0x68500000, 0x30800000, 0x72500000};

const SHORTNAME kWesternNames[] = {
    {"tmr", 0x05FF0D2A},  {"tmi", 0x048F97AA},  {"tmb", 0x08EA5B2A},  {"tmbi", 0x077527AA}, {"hv", 0x9619E00A},
    {"hvi", 0x9619EA8A},  {"hvb", 0x9789600A},  {"hvbi", 0x97896A8A}, {"cr", 0x52B14F4A},   {"cri", 0x5420D9CA},
    {"crb", 0x56FFCF4A},  {"crbi", 0x56FFD9CA}, {"sym", 0xF93E3900},  {"av", 0x92DF000A},   {"avi", 0x92DF0A8A},
    {"avb", 0x95BE000A},  {"avbi", 0x95BE0A8A}, {"bm", 0x362DCF0A},   {"bmi", 0x362DD98A},  {"bmb", 0x390CCF0A},
    {"bmbi", 0x390CD98A}, {"hn", 0x9506418A},   {"hni", 0x95064C0A},  {"hnb", 0x9675C18A},  {"hnbi", 0x9675CC0A},
    {"cs", 0x26018325},   {"csi", 0x25FFE9A5},  {"csb", 0x29128D25},  {"csbi", 0x291297A5}, {"pa", 0x2462716A},
    {"pai", 0x22F2FBCA},  {"pab", 0x274170AA},  {"pabi", 0x25D1FB0A}, {"zcmi", 0xF0172520}, {"zd", 0xF8B468C5},
};
// Indexed by the number after efont; 7 gives 0x08EA5B2A, the id of tmb.
const FontID kWesternByNumber[26] = {
    0x0420900A, 0x05FF0D2A, 0x390CCF0A, 0x9619E00A, 0x26018325, 0x9789600A, 0x29128D25, 0x08EA5B2A, 0xF0172520,
    0x56FFCF4A, 0x52B14F4A, 0xF8B468C5, 0x048F97AA, 0x077527AA, 0x92DF000A, 0x95BE000A, 0x362DCF0A, 0x390CD98A,
    0x362DD98A, 0x25FFE9A5, 0x291297A5, 0x2462716A, 0x274170AA, 0x25D1FB0A, 0x22F2FBCA, 0xF93E3900,
};

// Compares the source with a keyword name: whole 16-bit units against the
// name's bytes, so that a unit above 255 never matches a byte.
int CompareKey(const WCHAR* src, int n, const char* name) {
  for (int i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    // The source goes on after the name ends, so it sorts later: int against in gives 1.
    if (c == 0) return 1;
    if (src[i] != c) return src[i] < c ? -1 : 1;
  }
  return name[n] == 0 ? 0 : -1;
}

// The longest keyword that the source at p begins with.
const TechKeyINFO* MatchKeyword(const WCHAR* p, const WCHAR* end) {
  const TechKeyINFO* keys = FormulaKeywords();
  // A name longer than 24 units could not be found; a longer keyword needs a higher limit.
  const int room = static_cast<int>(std::min<std::ptrdiff_t>(end - p, 24));
  // Tries long prefixes first, so that infty is not taken as in. A word needs no end mark: for pix
  // the prefix pix fails, pi matches and x is left in the source.
  for (int n = room; n >= 1; --n) {
    int lo = 0, hi = kFormulaKeywordCount - 1;
    while (lo <= hi) {
      const int mid = (lo + hi) / 2;
      const int c = CompareKey(p, n, keys[mid].Name);
      if (c == 0) return &keys[mid];
      if (c < 0) hi = mid - 1;
      else lo = mid + 1;
    }
  }
  return nullptr;
}

bool IsDigit(WCHAR u) { return u >= '0' && u <= '9'; }

// Everything up to code 32 counts as space here, line ends and tabs included, while the number
// readers skip the space character alone.
void SkipSpaces() {
  TechStateINFO& g = g_State;
  while (g.Cursor < g.End && *g.Cursor <= 32) ++g.Cursor;
}

double ParseNumber(const char* text) {
  // Text that is no number gives 0, and so does a NaN, which is the one value that differs from
  // itself.
  const double v = std::strtod(text, nullptr);
  return v == v ? v : 0.0;
}

bool SameLetters(const WCHAR* name, int length, const char* key) {
  for (int i = 0; i < length; ++i) {
    if (!key[i] || name[i] > 127) return false;
    if (std::tolower(static_cast<unsigned char>(name[i])) != std::tolower(static_cast<unsigned char>(key[i])))
      return false;
  }
  return key[length] == 0;
}

// Compares names of the font directory without regard to case.
bool SameName(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  return *a == *b;
}

FontID FindFontByName(const WCHAR* name, int length, bool cjk) {
  WCHAR units[100];
  const int n = std::min(length, 99);
  std::memcpy(units, name, n * sizeof(WCHAR));
  units[n] = 0;
  char mb[256];
  TextToMultiByte(mb, units, sizeof mb);
  const FontENTRY* found = nullptr;
  auto consider = [&](const FontENTRY* e) -> bool {
    if (!e->name) return false;
    if (SameName(e->name, mb)) {
      // An entry with flag 0x10 wins at once. Without the flag a match is kept while the scan goes
      // on, so a later match replaces it. An unflagged entry may also match behind a leading #.
      if (e->flags & 0x10) {
        found = e;
        return true;
      }
      found = e;
    } else if (e->name[0] == '#' && SameName(e->name + 1, mb) && !(e->flags & 0x10)) {
      found = e;
    }
    return false;
  };
  if (cjk) {
    for (const FontENTRY* e = NextCJKFont(nullptr); e; e = NextCJKFont(e))
      if (consider(e)) break;
  } else {
    for (const FontENTRY* e = NextWesternFont(nullptr); e; e = NextWesternFont(e))
      if (consider(e)) break;
  }
  return found ? found->fontId : 0;
}

}  // namespace

TechStateINFO& TheFormulaState() { return g_State; }

void SetFormulaItalicFont(FontID id) { g_ItalicFont = id; }

// ---- tokens -----------------------------------------------------------------

void NextFormulaToken(int wanted) {
  TechStateINFO& g = g_State;
  g.Token = FT_END;
  g.KeyName = nullptr;
  // Taken before the spaces are skipped, so a token of the wrong class gives them back too.
  const WCHAR* start = g.Cursor;
  SkipSpaces();
  if (g.Cursor < g.End) {
    const WCHAR u = *g.Cursor;
    const TechKeyINFO* key = nullptr;
    // A backslash changes the sign after it: with one, { is a keyword giving 0x23F6, while a bare
    // { opens a group.
    if (u == '\\' && (key = MatchKeyword(g.Cursor + 1, g.End)) != nullptr) {
      g.Token = key->Token;
      g.KeyName = key->Name;
      g.Cursor += 1 + std::strlen(key->Name);
      g.KeyEnd = g.Cursor;
    } else {
      if (u == '\\') ++g.Cursor;  // an unknown word reads as its letters
      if (g.Cursor < g.End) {
        const WCHAR c = *g.Cursor++;
        if (u == '\\' || c >= 128) {
          g.Token = c;
        } else {
          switch (c) {
            case '_': g.Token = FT_SCRIPT | 1 << 16 | 3u << 24; break;
            case '^': g.Token = FT_SCRIPT | 2 << 16 | 3u << 24; break;
            case '{': g.Token = FT_GROUP; break;
            // A closing brace and the end of the source give the same token, so an unclosed group
            // ends with the source.
            case '}': g.Token = FT_END; break;
            case '&': g.Token = FT_SEPARATOR; break;
            case '-': g.Token = 0x2212; break;
            case '(': g.Token = 0x23F2; break;
            case ')': g.Token = 0x23F3; break;
            case '[': g.Token = 0x23F4; break;
            case ']': g.Token = 0x23F5; break;
            case '|': g.Token = 0x21F1; break;
            default: g.Token = c < 32 ? static_cast<DWORD>(FT_NONE) : static_cast<DWORD>(c); break;
          }
        }
      }
    }
  }
  // The class is the step of a term at which a token may stand. When MeasureFormula asks for class
  // 3 and a digit follows, the digit stays in the source and FT_NONE reports that there is no
  // script.
  if (TokenClass(g.Token) != wanted) {
    g.Cursor = start;
    g.Token = FT_NONE;
  }
}

bool NumberFollows() {
  TechStateINFO& g = g_State;
  const WCHAR* p = g.Cursor;
  while (p < g.End && *p == ' ') ++p;
  if (p >= g.End) return false;
  if (IsDigit(*p)) return true;
  return *p == '.' && p + 1 < g.End && IsDigit(p[1]);
}

double ReadNumber() {
  TechStateINFO& g = g_State;
  while (g.Cursor < g.End && *g.Cursor == ' ') ++g.Cursor;
  char text[100];
  int n = 0;
  while (g.Cursor < g.End && (IsDigit(*g.Cursor) || *g.Cursor == '.')) {
    // Characters beyond 99 are dropped but still consumed, so the cursor ends behind the whole
    // number.
    if (n < 99) text[n++] = static_cast<char>(*g.Cursor);
    ++g.Cursor;
  }
  text[n] = 0;
  return ParseNumber(text);
}

double ReadNumberToBrace() {
  TechStateINFO& g = g_State;
  while (g.Cursor < g.End && *g.Cursor == ' ') ++g.Cursor;
  char text[100];
  int n = 0;
  while (g.Cursor < g.End) {
    // The closing brace is consumed; the opening one must have been read already.
    const WCHAR u = *g.Cursor++;
    if (u == '}') break;
    if (n < 99) text[n++] = u < 128 ? static_cast<char>(u) : '?';
  }
  text[n] = 0;
  return ParseNumber(text);
}

void SkipToNumber() {
  TechStateINFO& g = g_State;
  while (g.Cursor < g.End) {
    const WCHAR u = *g.Cursor;
    if (IsDigit(u) || u == '.') return;
    ++g.Cursor;
    if (u == '}') return;
  }
}

void ReadFormulaScales(double* sx, double* sy) {
  TechStateINFO& g = g_State;
  char text[100];
  int n = 0;
  while (g.Cursor < g.End) {
    const WCHAR u = *g.Cursor++;
    if (u == '}') break;
    if (n < 99) text[n++] = u < 128 ? static_cast<char>(u) : ' ';
  }
  text[n] = 0;
  // A missing value stays 1: {2} gives 2 and 1, and {1.5,-2} gives 1.5 and 0, since negatives are
  // raised to 0 below.
  double values[2] = {1.0, 1.0};
  const char* p = text;
  for (int i = 0; i < 2; ++i) {
    while (*p && !(IsDigit(static_cast<WCHAR>(*p)) || *p == '.' || *p == '-')) ++p;
    if (!*p) break;
    char* after = nullptr;
    const double v = std::strtod(p, &after);
    if (after == p) break;
    values[i] = v == v ? v : 0.0;
    p = after;
  }
  *sx = values[0] >= 0 ? values[0] : 0.0;
  *sy = values[1] >= 0 ? values[1] : 0.0;
}

// ---- fonts ----------------------------------------------------------------------

FontID FormulaFontForChar(DWORD code) {
  // Picks by range, highest first. The letter x takes the italic font, the digit 5 the western
  // font of the field, 0x3B1 the id 0x048F97AA and 0x2264 the id 0x05FF0D2A.
  if (code >= 0x2000) return 0x05FF0D2A;
  if (code >= 0x100) return 0x048F97AA;
  const bool letter = (code >= 0x40 && code <= 0x5A) || (code >= 0x60 && code <= 0x7A) || code == 0xB5 ||
                      (code >= 0xC0 && code <= 0xFF && code != 0xD7 && code != 0xF7);
  if (letter) return g_ItalicFont;
  return g_State.Record.f2;
}

FontID FormulaShortFontName(const WCHAR* name, int length, bool cjk) {
  // The short names have one to four characters; a result of 0 sends the caller on to the font
  // directory.
  if (length < 1 || length > 4) return 0;
  if (cjk) {
    for (const SHORTNAME& e : kCjkNames)
      if (SameLetters(name, length, e.Name)) return e.Id;
  } else {
    for (const SHORTNAME& e : kWesternNames)
      if (SameLetters(name, length, e.Name)) return e.Id;
  }
  return 0;
}

FontID FindCJKFontByName(const WCHAR* name, int length) { return FindFontByName(name, length, true); }
FontID FindWesternFontByName(const WCHAR* name, int length) { return FindFontByName(name, length, false); }

void ApplyFormulaFont(FontID* cjk, FontID* western) {
  TechStateINFO& g = g_State;
  const int sub = TokenSubkind(g.Token);
  switch (sub) {
    case 0: *western = g.Record.f2; return;
    case 1: *western = 0xF0172520; return;
    case 2: *western = 0x05FF0D2A; return;
    // Not a font but a mark: FormulaCharWidth then asks FormulaFontForChar for a font per
    // character.
    case 3: *western = 0xFFFFFFFFu; return;
    case 4:
    case 5: break;
    default: return;
  }
  const bool isCjk = sub == 4;
  if (g.Cursor < g.End && IsDigit(*g.Cursor)) {
    long n = 0;
    while (g.Cursor < g.End && IsDigit(*g.Cursor)) {
      // Stops growing once it has reached a million, so a long run of digits cannot overflow.
      if (n < 1000000) n = n * 10 + (*g.Cursor - '0');
      ++g.Cursor;
    }
    // A number outside the table leaves the font as it was.
    if (isCjk && n < 10) *cjk = kCjkByNumber[n];
    if (!isCjk && n < 26) *western = kWesternByNumber[n];
    return;
  }
  NextFormulaToken(0);
  if (TokenCode(g.Token) != FT_GROUP || g.Token != FT_GROUP) return;
  WCHAR name[100];
  int n = 0;
  while (g.Cursor < g.End) {
    const WCHAR u = *g.Cursor++;
    if (u == '}') break;
    if (n < 99) name[n++] = u;
  }
  FontID id = FormulaShortFontName(name, n, isCjk);
  if (!id) id = isCjk ? FindCJKFontByName(name, n) : FindWesternFontByName(name, n);
  if (isCjk) *cjk = id;
  else *western = id;
}

// ---- formula fields -----------------------------------------------------------

TechObjINFO::~TechObjINFO() { delete[] Text; }

bool TechObjINFO::SetText(const WCHAR* text, int n) {
  if (n < 0) {
    n = 0;
    if (text)
      while (text[n]) ++n;
  }
  // Copied before the old text is freed, so the source may lie within it.
  auto* copy = new WCHAR[static_cast<std::size_t>(n) + 1];
  if (n) std::memcpy(copy, text, static_cast<std::size_t>(n) * sizeof(WCHAR));
  copy[n] = 0;
  delete[] Text;
  Text = copy;
  return true;
}

// Writes n + 11 units and no terminator, so dest needs that much room. Units 0 to 2 are the
// header, 3 to 8 the three numbers at two units each, 9 the separator, then come the text and the
// close mark. For the text ab the close mark is unit 12 and the result 13.
int MakeFormulaField(WCHAR* dest, const TechObjINFO& info) {
  int n = 0;
  if (info.Text)
    while (info.Text[n]) ++n;
  dest[0] = TE_FIELD;
  dest[1] = kFieldFormula;
  dest[2] = info.Kind;
  const int numbers[3] = {info.Extent1, info.Extent2, info.Extent3};
  PackNumbers(dest + 3, numbers, 3);
  dest[9] = TE_SEPARATOR;
  if (n) std::memcpy(dest + 10, info.Text, static_cast<std::size_t>(n) * sizeof(WCHAR));
  dest[10 + n] = TE_CLOSE;
  return n + 11;
}
