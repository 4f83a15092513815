// Character classes, the pair tables and pair spacing.
#include "text/layout/CharClass.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <initializer_list>

#include "render/TextState.h"
#include "text/formats/TextFormats.h"

namespace {

// Context classes of punctuation, resolved by the options word.
constexpr BYTE kCtxComma = 81, kCtxWideComma = 82, kCtxIdeoComma = 83, kCtxStop = 84, kCtxWideStop = 85,
               kCtxColon = 86, kCtxWideColon = 87, kCtxSemicolon = 88, kCtxWideSemicolon = 89;

struct CLASSTABLES {
  BYTE western[256];
  BYTE general[0x50];   // U+2000-204F
  BYTE cjk[0xA0];       // U+3000-309F
  BYTE kanaTail[12];    // U+30F4-30FF
  BYTE small[0x50];     // U+FE20-FE6F
  BYTE full[0x100];     // U+FF00-FFFF
  BYTE pairs[23][23];
  BYTE breaks[27][33];
  BYTE punct[9][25][25];  // modes 4..8 (index = mode)

  CLASSTABLES() {
    std::memset(this, 0, sizeof *this);
    auto set = [](BYTE* t, int base, int from, int to, BYTE v) {
      for (int c = from; c <= to; ++c) t[c - base] = v;
    };
    // Western codes.
    set(western, 0, 0x21, 0xFF, 21);
    for (int c : {0x28, 0x5B, 0x7B, 0x91, 0x93}) western[c] = 1;
    for (int c : {0x29, 0x5D, 0x7D, 0x92, 0x94}) western[c] = 2;
    western[','] = kCtxComma;
    western['.'] = kCtxStop;
    western[':'] = kCtxColon;
    western[';'] = kCtxSemicolon;
    western['!'] = western['?'] = 4;
    western[0x95] = 5;
    western[0x97] = 7;
    for (int c : {0x24, 0xA2, 0xA5}) western[c] = 8;
    for (int c : {0x25, 0x89, 0xA3, 0xB0}) western[c] = 9;
    set(western, 0, '0', '9', 15);
    western[' '] = 17;
    set(western, 0, 'A', 'Z', 18);
    set(western, 0, 'a', 'z', 18);
    western[0x9F] = 18;
    set(western, 0, 0xC0, 0xD6, 18);
    set(western, 0, 0xD8, 0xF6, 18);
    set(western, 0, 0xF8, 0xFF, 18);
    // U+2000-204F.
    set(general, 0x2000, 0x2000, 0x204F, 14);
    set(general, 0x2000, 0x2000, 0x2006, 10);
    set(general, 0x2000, 0x2009, 0x200F, 10);
    general[7] = general[8] = 17;
    set(general, 0x2000, 0x2014, 0x2015, 7);
    set(general, 0x2000, 0x2024, 0x2026, 7);
    for (int c : {0x2018, 0x201B, 0x201C, 0x201F}) general[c - 0x2000] = 1;
    for (int c : {0x2019, 0x201A, 0x201D, 0x201E}) general[c - 0x2000] = 2;
    set(general, 0x2000, 0x2030, 0x2033, 9);
    general[0x3C] = general[0x44] = 3;
    // U+3000-309F.
    set(cjk, 0x3000, 0x3003, 0x303F, 14);
    cjk[0] = 10;
    cjk[1] = kCtxIdeoComma;
    cjk[2] = 6;
    cjk[5] = 3;
    for (int c = 0x3008; c <= 0x301B; ++c)
      if (c != 0x3012 && c != 0x3013) cjk[c - 0x3000] = (c & 1) ? 2 : 1;
    cjk[0x1C] = 3;
    cjk[0x1D] = 1;
    cjk[0x1E] = cjk[0x1F] = 2;
    set(cjk, 0x3000, 0x3040, 0x309F, 13);
    for (int c : {0x3041, 0x3043, 0x3045, 0x3047, 0x3049, 0x3063, 0x3083, 0x3085, 0x3087, 0x308E, 0x309D, 0x309E})
      cjk[c - 0x3000] = 3;
    const BYTE tail[12] = {14, 3, 3, 14, 14, 14, 14, 5, 3, 3, 3, 14};
    std::memcpy(kanaTail, tail, 12);
    // U+FE20-FE6F.
    set(small, 0xFE20, 0xFE20, 0xFE6F, 14);
    for (int c = 0xFE35; c <= 0xFE44; ++c) small[c - 0xFE20] = (c & 1) ? 1 : 2;
    for (int c : {0xFE59, 0xFE5B, 0xFE5D}) small[c - 0xFE20] = 1;
    for (int c : {0xFE50, 0xFE51, 0xFE54, 0xFE55, 0xFE5A, 0xFE5C, 0xFE5E}) small[c - 0xFE20] = 2;
    small[0xFE52 - 0xFE20] = 6;
    small[0xFE56 - 0xFE20] = small[0xFE57 - 0xFE20] = 22;
    // U+FF00-FFFF.
    std::memset(full, 14, sizeof full);
    for (int c : {0x08, 0x3B, 0x5B, 0x62}) full[c] = 1;
    for (int c : {0x09, 0x3D, 0x5D, 0x63}) full[c] = 2;
    for (int c : {0x04, 0xE1, 0xE5, 0xE6}) full[c] = 8;
    for (int c : {0x05, 0xE0}) full[c] = 9;
    full[0x01] = full[0x1F] = 22;
    full[0x0C] = kCtxWideComma;
    full[0x0E] = kCtxWideStop;
    full[0x1A] = kCtxWideColon;
    full[0x1B] = kCtxWideSemicolon;
    // The half-width stop and comma are the ideographic ones; the half-width
    // katakana are kana as their full-width forms are: the middle dot, and
    // the small kana and the long vowel mark that may not start a line. The
    // half-width sound marks ﾞ ﾟ follow their kana as a character of their
    // own and may not start a line either.
    full[0x61] = cjk[2];
    full[0x64] = cjk[1];
    full[0x65] = CC_MIDDLE_DOT;
    set(full, 0xFF00, 0xFF66, 0xFF9D, CC_KANA);
    set(full, 0xFF00, 0xFF67, 0xFF70, CC_NOT_START);
    full[0x9E] = full[0x9F] = CC_NOT_START;

    static const char* const kPairs[22] = {
        "1111111110000011111111", "1101111110000011111111", "1000000000200042121100",
        "1101111110200042121101", "1101111110000011111111", "1101111110000011111111",
        "1101119110000011111111", "1101111110000011111111", "1101111110000011111111",
        "0000000000000011110110", "0000000000022200022000", "0000000000200042020000",
        "0000000000200042020000", "0000000000200042020000", "1111111111044414114111",
        "1111111111022241112111", "1111111111000011111111", "1111111111222211112111",
        "1111111111000011111111", "1111111110200042121101", "1111111111000011112111",
        "1101111110210042121101"};
    for (int r = 0; r < 22; ++r)
      for (int c = 0; c < 22; ++c) pairs[r + 1][c + 1] = static_cast<BYTE>(kPairs[r][c] - '0');

    static const char* const kBreaks[26] = {
        "00000000000000004000001000", "10000011111111115110001111", "10400055515555555550001555",
        "10000011111111115110001111", "10000011111111115110001111", "10000011111111115110001111",
        "10400005515555555550001555", "10400055515555055555001555", "10400055515555555550001555",
        "10000011111111115110001111", "10400055510555555550001555", "10400055515505555550001555",
        "10400055515555555550001555", "10400055515555555550001555", "10000055015555015010001555",
        "10000055415555105010001555", "54444455555555555450001555", "10000055515555005210001555",
        "14444400000000004044041000", "10400055515555445454001555", "10000055515555005110101555",
        "10000011111111115110001100", "11111111111111111111111111", "10400055515555555550001555",
        "10400055515555555550001555", "10400055515555555550001555"};
    for (int r = 0; r < 26; ++r)
      for (int c = 0; c < 26; ++c) breaks[r + 1][c + 1] = static_cast<BYTE>(kBreaks[r][c] - '0');

    auto mode4 = [](BYTE (*t)[25]) {
      for (int r = 1; r <= 22; ++r) {
        if (r == 5) {
          for (int c = 1; c <= 22; ++c) t[r][c] = 4;
          t[r][5] = 8;
        } else if (r == 6) {
          for (int c = 1; c <= 22; ++c) t[r][c] = 8;
          t[r][2] = t[r][6] = 0;
          t[r][5] = 12;
        } else {
          t[r][5] = 4;
        }
      }
    };
    mode4(punct[4]);
    mode4(punct[5]);
    for (int c = 1; c <= 22; ++c) punct[5][2][c] = 8;
    punct[5][2][2] = punct[5][2][6] = punct[5][2][10] = 0;
    punct[5][2][5] = 4;
    for (int r : {3, 4, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22}) punct[5][r][1] = 8;
    mode4(punct[6]);
    punct[6][6][5] = 8;
    BYTE (*m7)[25] = punct[7];
    m7[1][5] = 4;
    for (int c : {1, 3, 4, 5, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}) m7[2][c] = 8;
    for (int r : {3, 4, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}) {
      m7[r][1] = 8;
      m7[r][5] = 4;
    }
    for (int c = 2; c <= 20; ++c) m7[5][c] = 4;
    m7[5][1] = m7[5][5] = 8;
    for (int c = 1; c <= 20; ++c) m7[6][c] = 8;
    m7[6][2] = m7[6][6] = 0;
    m7[10][5] = 4;
    for (int r = 1; r <= 22; ++r) {
      if (r == 2) continue;
      if (r == 5) {
        for (int c = 1; c <= 22; ++c) punct[8][r][c] = 4;
        punct[8][r][5] = 8;
      } else if (r == 6) {
        for (int c = 1; c <= 22; ++c) punct[8][r][c] = 8;
      } else {
        punct[8][r][5] = 4;
      }
    }
  }
};

const CLASSTABLES& Tables() {
  static const CLASSTABLES t;
  return t;
}

int Resolve(int v, DWORD w) {
  if (v < 81) return v;
  if (v >= 86 && (w & 0x100000)) return 5;
  if (w & (1u << (v - 60))) return 6;
  return 2;
}

int PairIndex(int cls) {
  cls &= kClassMask;
  return cls > 22 ? 14 : cls;
}

int PunctIndex(int cls) {
  cls &= kClassMask;
  return cls > 24 ? 0 : cls;
}

}  // namespace

namespace {

bool IsGreekOrCyrillicLetter(WCHAR c) {
  if (c >= 0x400 && c <= 0x52F) return c != 0x482;
  if (c < 0x370 || c > 0x3FF) return false;
  switch (c) {
    case 0x374: case 0x375: case 0x37E: case 0x384: case 0x385: case 0x387: case 0x3F6:
      return false;
    default:
      return c != 0x378 && c != 0x379 && (c < 0x380 || c > 0x383) && c != 0x38B && c != 0x38D && c != 0x3A2;
  }
}

}  // namespace

int CharClass(WCHAR c, DWORD w) {
  const CLASSTABLES& t = Tables();
  // A character beyond the basic plane is two units: the first takes the
  // class (an ideograph's), the second goes with it.
  if (c >= 0xDC00 && c <= 0xDFFF) return CC_PAIR_TAIL;
  if (c >= 0x3400 && c <= 0xFB00) return 14;
  if (c < 0x100) return Resolve(t.western[c], w);
  // The pinyin a and g (ɑ ɡ), written in place of a and g among the other
  // pinyin letters, are letters as those are: mixed-text gaps beside
  // ideographs, no break inside a syllable.
  if (c == 0x251 || c == 0x261) return 18;
  // The letters of the Greek and Cyrillic alphabets are letters as the Latin
  // ones are: a word holds together and breaks after a hyphen in it, not
  // before ("αβγδ-εζηθ" as "abcd-efgh"). Their signs (the numeral signs, the
  // tonos, the Greek question mark and ano teleia, the Cyrillic thousands
  // sign) stay symbols.
  if (IsGreekOrCyrillicLetter(c)) return 18;
  if (c < 0x2000) return (c >= 0x200 && c <= 0x1DFF) ? 21 : 18;
  // Format characters (the marks of writing direction, the word joiner, the
  // zero-width no-break space) take no room, nor the gaps of mixed text
  // beside them.
  if (IsFormatCharacter(c) || IsLineBreakCharacter(c)) return CC_NO_SPACING;
  if (c < 0x2050) return Resolve(t.general[c - 0x2000], w) | kWideClass;
  if (c == 0x2116) return 8;
  if (c == 0x2103 || c == 0x2109 || c == 0x212A || c == 0x212B) return 9;
  if (c >= 0x20A0 && c <= 0x20FF) return 14 | kWideClass;
  if (c < 0x3000) return 21;
  if (c < 0x30A0) return Resolve(t.cjk[c - 0x3000], w) | kWideClass;
  if (c <= 0x30F3) return Resolve(t.cjk[c - 0x60 - 0x3000], w) | kWideClass;
  if (c <= 0x30FF) return t.kanaTail[c - 0x30F4] | kWideClass;
  if (c < 0xFE20) return 14 | kWideClass;
  if (c < 0xFE70) return Resolve(t.small[c - 0xFE20], w) | kWideClass;
  if (c < 0xFF00) return 14 | kWideClass;
  // The half-width forms (｡ ｢ ｣ ､ and the half-width katakana) take half an
  // em, as narrow as western characters: no wide flag.
  if (c >= 0xFF61 && c <= 0xFF9F) return Resolve(t.full[c - 0xFF00], w);
  return Resolve(t.full[c - 0xFF00], w) | kWideClass;
}

namespace {

// A mark of the western codes (brackets, quotes, . , : ; ! ?): its glyph is as
// narrow as its ink, with no empty half for the compression tables to take or
// give back.
bool NarrowMark(int cls) {
  const int c = cls & kClassMask;
  return !(cls & kWideClass) && c >= CC_OPEN && c <= CC_INSEPARABLE;
}

// A character of western text: letters, digits, the western space, western
// symbols and marks. Ideographs are also given without the wide flag, so the
// flag alone does not tell.
bool WesternCharacter(int cls) {
  if (cls & kWideClass) return false;
  const int c = cls & kClassMask;
  return (c >= CC_OPEN && c <= CC_POSTFIX) || c == CC_DIGIT || c == CC_SPACE || c == CC_LETTER || c == CC_SYMBOL;
}

}  // namespace

int PairKind(int left, int right) {
  if ((right & kClassMask) == CC_PAIR_TAIL) return 9;
  const int l = PairIndex(left), r = PairIndex(right);
  if (l == 0 || r == 0) return 9;
  int k = Tables().pairs[l][r];
  if (k == 1 && (left & kWideClass) && (right & kWideClass)) k = 0;
  // The table opens the gap of mixed text (a quarter em) after ! and ?
  // before a letter or digit; a narrow one ends western text and goes on as
  // ")" does: "x.php?id=3", "Hey!You".
  if ((k == 2 || k == 4) && NarrowMark(left) && WesternCharacter(right)) k = 1;
  return k;
}

int BreakRule(int previous, int next) {
  int p = previous & kClassMask;
  const int n = next & kClassMask;
  // After a whole pair the line breaks as after an ideograph; inside one it
  // does not (column 27 of the table is 0).
  if (p == CC_PAIR_TAIL) p = CC_IDEOGRAPH;
  if (p > 26) return 0;
  return Tables().breaks[p][n];
}

int OpenBreakRule(int rule, int next, DWORD options) {
  if (rule == 0 && (options & 15) == 0 && (next & kClassMask) != CC_PAIR_TAIL) return 1;
  return rule;
}


int PunctuationAmount(int mode, int left, int right) {
  if (mode < 4 || mode > 8) return 0;
  // The amounts give a full-width mark set in half a cell its other half. A
  // narrow mark has no empty half to give back, whatever stands beside it
  // ("a, b", "12:30", "Windows 10,中文", "计算机(computer)"): it is looked up
  // as a western letter, which keeps the half that a full-width mark beside
  // it is owed and opens nothing of its own.
  auto index = [](int cls) { return NarrowMark(cls) ? static_cast<int>(CC_LETTER) : PunctIndex(cls); };
  return Tables().punct[mode][index(left)][index(right)];
}

bool ClassLends(int cls) {
  switch (cls & kClassMask) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 10: case 13:
      return true;
    default:
      return false;
  }
}

namespace {

// The gap that the compression of punctuation opens between a pair: g
// sixteenths of the size a. Half the size is the other half of the em of a
// mark set in half a cell; the mark's own half is the size halved and
// rounded down, so its gap takes the pixel that an odd size leaves over and
// the mark and its gap make a whole em (at 13 pixels 6 and 7, not 6 and 6,
// so that the ideograph after "中」" or "中（" stands where it would after an
// ideograph).
// A middle dot, also set in half a cell, has a quarter of the em opened on
// each side: the quarter before it is the size quartered and rounded down,
// the one after it takes what the dot and that quarter leave of the em (at
// 13 pixels 3, 6 and 4), so that the ideograph after "中・" stands a whole em
// after the one before the dot; three quarters are a half and the quarter
// before or after the dot ("。・").
int CompressionGap(int a, int g, int left, int right) {
  const long long size = a, half = size - (size >> 1), before = size >> 2, after = half - before;
  const bool dotLeft = (left & kClassMask) == CC_MIDDLE_DOT, dotRight = (right & kClassMask) == CC_MIDDLE_DOT;
  if (g == 8) return static_cast<int>(half);
  if (g == 4 && dotLeft != dotRight) return static_cast<int>(dotLeft ? after : before);
  if (g == 12 && dotLeft != dotRight) return static_cast<int>(half + (dotLeft ? after : before));
  return static_cast<int>((size * g) >> 4);
}

}  // namespace

void PairSpacing(PairSPACING* out, const TxtSTATUS& s, int a, const ElemMETRICS& L, const ElemMETRICS& R) {
  *out = PairSPACING{};
  const int lc = L.Class & kClassMask, rc = R.Class & kClassMask;
  if (lc == CC_NO_SPACING || rc == CC_NO_SPACING) return;
  const int k = PairKind(L.Class, R.Class);
  if (k == 9) return;
  const ParaBLOCK& f = s.Fmt;
  out->Nominal = FixMul14(a, f.SpaceNominal[k]);
  const int level = k == 2 ? 3 : 4;
  out->Shrink[level] = FixMul14(a, f.SpaceMin[k]);
  out->Stretch[level] = FixMul14(a, f.SpaceMax[k]);
  if (lc == CC_SPACE) {
    out->Nominal += FixMul14(L.Advance, f.SpaceNominal[3] - 0x4000);
    out->Shrink[0] = FixMul14(L.Advance, f.SpaceMin[3]);
    out->Stretch[0] = FixMul14(L.Advance, f.SpaceMax[3]);
  }
  const int m = f.PunctMode;
  if (m >= 3) {
    int g = 0;
    if (m >= 4) {
      g = PunctuationAmount(m, L.Class, R.Class);
      // The amounts give a bracket set in half a cell its other half; one
      // that its face sets in a whole em (the vertical forms) has it.
      auto whole = [a](const ElemMETRICS& e) {
        const int c = e.Class & kClassMask;
        return (c == CC_OPEN || c == CC_CLOSE) && (e.Class & kWideClass) && e.Advance >= a;
      };
      if (whole(L) || whole(R)) g = 0;
      const int gap = CompressionGap(a, g, L.Class, R.Class);
      out->Shrink[2] = -gap;
      out->Nominal += gap;
    }
    const int h = PunctuationAmount(7, L.Class, R.Class);
    if (h > g) out->Stretch[2] = static_cast<int>((static_cast<long long>(a) * (h - g)) >> 4);
    if (lc == CC_MIDDLE_DOT || rc == CC_MIDDLE_DOT) {
      const int q = a >> 2;
      if (out->Shrink[2]) {
        out->Shrink[2] += q;
        out->Shrink[1] = -q;
      }
      if (out->Stretch[2]) {
        out->Stretch[2] -= q;
        out->Stretch[1] = q;
      }
    }
  }
  if (2 * out->Nominal < -L.Advance) out->Nominal = -(L.Advance >> 1);
  // A gap that an annotation demands.
  int need = L.RightExcess > 0 ? L.RightExcess : 0;
  if (ClassLends(R.Class)) {
    need -= L.Overhang;
    if (need < 0) need = 0;
  }
  if (R.LeftExcess > 0) {
    if (!ClassLends(L.Class)) need += R.LeftExcess;
    else if (R.LeftExcess - R.Overhang > 0) need += R.LeftExcess - R.Overhang;
  }
  int shrink = 0, stretch = 0;
  for (int i = 0; i < 5; ++i) {
    shrink += out->Shrink[i];
    stretch += out->Stretch[i];
  }
  if (need > 0 && out->Nominal + shrink < need) {
    if (out->Nominal > need) {
      int cut = out->Nominal + shrink - need;  // negative: the shrink to give back
      for (int i = 4; i >= 0 && cut < 0; --i) {
        const int take = out->Shrink[i] < cut ? cut : out->Shrink[i];
        out->Shrink[i] -= take;
        cut -= take;
      }
    } else {
      if (out->Nominal + stretch <= need) {
        for (int& v : out->Stretch) v = 0;
      } else {
        int cut = need - out->Nominal;
        for (int i = 4; i >= 0 && cut > 0; --i) {
          const int take = out->Stretch[i] < cut ? out->Stretch[i] : cut;
          out->Stretch[i] -= take;
          cut -= take;
        }
      }
      out->Nominal = need;
      for (int& v : out->Shrink) v = 0;
    }
  }
  const int weight = k == 1 ? 192 : 768;
  if (BreakRule(lc, rc) & 4) out->LetterSpace[0] = weight;
  else out->LetterSpace[1] = weight;
}

int PairNominalScaled(const ScaledSPACING& v, int left, int right, int mode) {
  const int k = PairKind(left, right);
  long long nominal = k == 9 ? 0 : v.Kind[k];
  if (mode >= 4) {
    const int g = PunctuationAmount(mode, left, right);
    // Scaled to the em, the gap of half of it gives back the other half of
    // the em of a mark set in half a cell, odd sizes too.
    nominal += v.Kind[4] == v.Size ? CompressionGap(v.Kind[4], g, left, right)
                                   : (static_cast<long long>(v.Kind[4]) * g) >> 4;
  }
  return static_cast<int>(std::clamp<long long>(nominal, INT_MIN, INT_MAX));
}

int PairNominalFraction(int size, const int* nominals, int left, int right, int mode) {
  const int k = PairKind(left, right);
  const int nominal = k == 9 ? 0 : nominals[k];
  const int t = mode >= 4 ? PunctuationAmount(mode, left, right) : 0;
  // The sum rounded down, and the unit that the gap of half the size takes
  // over its half rounded down.
  const long long rest = static_cast<long long>(CompressionGap(size, t, left, right)) - ((static_cast<long long>(size) * t) >> 4);
  return static_cast<int>(((static_cast<long long>(size) * (nominal + t * 1024)) >> 14) + rest);
}

int PairNominalAndMinimum(int* minimum, const TxtSTATUS& s, int a, int leftAdvance, int left, int right) {
  const int k = PairKind(left, right);
  int nominal = 0, shrink = 0;
  if (k != 9) {
    nominal = FixMul14(a, s.Fmt.SpaceNominal[k]);
    shrink = FixMul14(a, s.Fmt.SpaceMin[k]);
  }
  if ((left & kClassMask) == CC_SPACE) {
    nominal += FixMul14(leftAdvance, s.Fmt.SpaceNominal[3] - 0x4000);
    shrink += FixMul14(leftAdvance, s.Fmt.SpaceMin[3]);
  }
  if (s.Fmt.PunctMode > 3) {
    const int t = CompressionGap(a, PunctuationAmount(s.Fmt.PunctMode, left, right), left, right);
    nominal += t;
    shrink -= t;
  }
  if (2 * nominal < -leftAdvance) nominal = -(leftAdvance >> 1);
  if (minimum) *minimum = nominal + shrink;
  return nominal;
}

int LineEndHang(int w, int cls, WCHAR n, int m) {
  if (m < 3 || (cls & kClassMask) != CC_FULL_STOP) return 0;
  if (n != 0 && (n < 0x2000 || m == 3)) return 0;
  return m >= 4 ? (w >> 1) : -(w >> 1);
}
