// Element stepping, switch writers and readers of paragraph text.
#include "text/formats/ParaText.h"

#include <cstring>
#include <initializer_list>

// Steps over, writes and reads the switches embedded in 16-bit paragraph text. A switch begins and
// ends with its own code, 6 to 11, which lets the stepping functions walk both ways. The writers
// store units at d and return how many, so calls can be chained by adding the result;
// MakeFormatCode and MakeColorCode choose the form. ReadFormatSwitch checks that a switch fits
// before handing its kind unit to the reader for that code. Readers of colour and effect switches
// set the top bit of the shared g_ColorChangeWord, which nothing here clears.
DWORD g_ColorChangeWord = 0;

// The position of an id is what a byte switch stores, so reordering or inserting entries changes
// the meaning of text already written. 0x40500000 stands at 2 and 3; a search answers 2.
const DWORD BuiltinFontIds[kBuiltinFontIdCount] = {
    0x00000000, 0xFFFFFFFF, 0x40500000, 0x40500000, 0x40510000, 0x40520000, 0x40300000, 0x40310000,
    0x40700000, 0x40800000, 0x40900000, 0x40A00000, 0x40B00000, 0x40380000, 0x40680000, 0x40880000,
    0x40980000, 0x40A80000, 0x40B80000, 0x40584000, 0x38300000, 0x38500000, 0x38600000, 0x38700000,
    0x38800000, 0x38900000, 0x38A00000, 0x38B00000, 0x30300000, 0x30500000, 0x30600000, 0x30800000,
    0x30900000, 0x30A00000, 0x30B00000, 0x30B80000, 0x30B80000, 0x28900000, 0x48300000, 0x48400000,
    0x48600000, 0x48800000, 0x50500000, 0x50600000, 0x50800000, 0x51800000, 0x60700000, 0x68500000,
    0x68600000, 0x68800000, 0x70800000, 0x71900000, 0x71700000, 0x72500000, 0x72800000, 0x74500000,
    0x74800000, 0x78600000, 0x79000000, 0x80A00000};

// Positions are stored in text here too, by byte switches of kind 4.
const DWORD SecondFontIds[kSecondFontIdCount] = {
    0x00000000, 0xFFFFFFFF, 0x05FF0D2A, 0x048F97AA, 0x08EA5B2A, 0x077527AA, 0x9619E00A, 0x9619EA8A,
    0x9789600A, 0x97896A8A, 0x52B14F4A, 0x5420D9CA, 0x56FFCF4A, 0x56FFD9CA, 0xF93E3900, 0x92DF000A,
    0x92DF0A8A, 0x95BE000A, 0x95BE0A8A, 0x362DCF0A, 0x362DD98A, 0x390CCF0A, 0x390CD98A, 0x9506418A,
    0x95064C0A, 0x9675C18A, 0x9675CC0A, 0x26018325, 0x25FFE9A5, 0x29128D25, 0x291297A5, 0x2462716A,
    0x22F2FBCA, 0x274170AA, 0x25D1FB0A, 0xF0172520, 0xF8B468C5};

namespace {

// flags, R, G, B, C, M, Y, K
const WORD kStandardColors[kStandardColorCount][8] = {
    {0x0200, 0, 0, 0, 0, 0, 0, 0xFFFF},
    {0x0200, 0, 0, 0, 0, 0, 0, 0xFFFF},
    {0x0200, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0, 0, 0},
    {0x0200, 0xFFFF, 0, 0, 0, 0xFFFF, 0xFFFF, 0},
    {0x0200, 0, 0xFFFF, 0, 0xFFFF, 0, 0xFFFF, 0},
    {0x0200, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0},
    {0x0200, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0, 0},
    {0x0200, 0xFFFF, 0, 0xFFFF, 0, 0xFFFF, 0, 0},
    {0x0200, 0xFFFF, 0xFFFF, 0, 0, 0, 0xFFFF, 0},
    {0x0200, 0x8000, 0x8000, 0x8000, 0, 0, 0, 0x7FFF},
    {0x0000, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0, 0, 0},
    {0x0100, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0, 0, 0},
    {0x0000, 0, 0, 0, 0, 0, 0, 0xFFFF},
    {0x0100, 0, 0, 0, 0, 0, 0, 0xFFFF},
    {0x0220, 0, 0, 0, 0, 0, 0, 0xFFFF},
    {0x0200, 0, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
    {0x0000, 0xFFFF, 0, 0, 0, 0xFFFF, 0xFFFF, 0},
    {0x0000, 0, 0xFFFF, 0, 0xFFFF, 0, 0xFFFF, 0},
    {0x0000, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0},
    {0x0100, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0, 0},
    {0x0100, 0xFFFF, 0, 0xFFFF, 0, 0xFFFF, 0, 0},
    {0x0100, 0xFFFF, 0xFFFF, 0, 0, 0, 0xFFFF, 0},
    {0x0100, 0xFFFF, 0, 0, 0, 0xFFFF, 0xFFFF, 0},
    {0x0100, 0, 0xFFFF, 0, 0xFFFF, 0, 0xFFFF, 0},
    {0x0100, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0},
    {0x0000, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0, 0},
    {0x0000, 0xFFFF, 0, 0xFFFF, 0, 0xFFFF, 0, 0},
    {0x0000, 0xFFFF, 0xFFFF, 0, 0, 0, 0xFFFF, 0},
    {0x0220, 0, 0, 0, 0, 0, 0, 0xFFFF},
};

// Kind word, the standard colours of the four slots (-1: an all-zero slot),
// and the four parameters.
struct EffectROW {
  DWORD kind;
  // Indexes into kStandardColors.
  int slots[4];
  int params[4];
};
// Searches by kind cover rows 0 to 11 and take the first match, so kind 1 gives row 1 and not row
// 11. Row 12 is the base for kinds that no searched row has.
const EffectROW kEffectRows[kPredefinedEffectCount] = {
    {0xFFFFFFFF, {-1, -1, -1, -1}, {0, 0, 0, 0}},
    {0x00000001, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {0x00000004, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {0x00002102, {0, 2, 0, 0}, {491, 0, 0, 0}},
    {0x00000146, {0, 9, 9, 0}, {0, 819, 819, 0}},
    {0x00000145, {0, 9, 9, 0}, {0, 819, 819, 0}},
    {0x00000147, {0, 9, 0, 2}, {0, 2621, 2621, 0}},
    {0x00210245, {0, 2, 0, 0}, {164, 819, 819, 0}},
    {0x0001254A, {0, 2, 0, 0}, {164, 819, 819, 0}},
    {0x00210247, {0, 2, 0, 2}, {164, 819, 819, 0}},
    {0x00012E4D, {0, 2, 0, 2}, {164, 0, 0, 819}},
    {0x00000001, {14, 14, 14, 14}, {0, 0, 0, 0}},
    {0x00000000, {0, 2, 0, 2}, {164, 819, 819, 819}},
};

struct TABLES {
  ColorSPEC colors[kStandardColorCount];
  TextEFFECT effects[kPredefinedEffectCount];
  // The colours must be filled first, because the effects copy from them.
  TABLES() {
    for (int i = 0; i < kStandardColorCount; ++i) {
      const WORD* w = kStandardColors[i];
      colors[i] = ColorSPEC{w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]};
    }
    for (int i = 0; i < kPredefinedEffectCount; ++i) {
      effects[i].Kind = kEffectRows[i].kind;
      for (int s = 0; s < 4; ++s)
        if (kEffectRows[i].slots[s] >= 0) effects[i].Colors[s] = colors[kEffectRows[i].slots[s]];
      for (int k = 0; k < 4; ++k) effects[i].Params[k] = kEffectRows[i].params[k];
    }
  }
};
// The static is built on the first call, so the tables are ready even for a caller that runs
// during static initialization.
const TABLES& Tables() {
  static const TABLES tables;
  return tables;
}

// Low word first: units 0x0000, 0x4050 give 0x40500000. PutLong writes the same order.
DWORD Long(const WCHAR* p) { return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 16; }

void PutLong(WCHAR* p, DWORD v) {
  p[0] = static_cast<WCHAR>(v & 0xFFFF);
  p[1] = static_cast<WCHAR>(v >> 16);
}

bool IsFormatCode(WCHAR u) { return u >= 6 && u <= 11; }

}  // namespace

// An index out of range gives entry 0. The reference stays valid, since the tables are built once
// and not changed.
const ColorSPEC& StandardColor(int index) {
  if (index < 0 || index >= kStandardColorCount) index = 0;
  return Tables().colors[index];
}

const TextEFFECT& PredefinedEffect(int index) {
  if (index < 0 || index >= kPredefinedEffectCount) index = 0;
  return Tables().effects[index];
}

int FindFontIdIndex(const DWORD* list, int count, DWORD value) {
  if (count <= 0) return -1;
  if (list[0] == value) return 0;
  // A zero past the first position ends the list early. Position 0 is tested on its own above
  // because there a zero is a real entry: looking up id 0 answers 0.
  for (int i = 1; i < count && list[i] != 0; ++i)
    if (list[i] == value) return i;
  return -1;
}

// Layout: the kind at 0, the four colours at 4, 20, 36 and 52, the four parameters at 68 to 83.
// TextEffectFromBytes must use the same offsets.
void TextEffectToBytes(const TextEFFECT& e, BYTE* out) {
  std::memcpy(out, &e.Kind, 4);
  for (int s = 0; s < 4; ++s) ColorSpecToBytes(e.Colors[s], out + 4 + 16 * s);
  for (int k = 0; k < 4; ++k) std::memcpy(out + 68 + 4 * k, &e.Params[k], 4);
}

TextEFFECT TextEffectFromBytes(const BYTE* in) {
  TextEFFECT e;
  std::memcpy(&e.Kind, in, 4);
  for (int s = 0; s < 4; ++s) e.Colors[s] = ColorSpecFromBytes(in + 4 + 16 * s);
  for (int k = 0; k < 4; ++k) std::memcpy(&e.Params[k], in + 68 + 4 * k, 4);
  return e;
}

// Comparing the byte form keeps any padding in the structure out of the result.
bool TextEffectsEqual(const TextEFFECT& a, const TextEFFECT& b) {
  BYTE x[kTextEffectBytes], y[kTextEffectBytes];
  TextEffectToBytes(a, x);
  TextEffectToBytes(b, y);
  return std::memcmp(x, y, sizeof x) == 0;
}

// ---- stepping -----------------------------------------------------------------

int ElementLength(const WCHAR* p, const WCHAR* end) {
  // The distance to end bounds each read below. The result is 0 only when nothing is left, so a
  // loop that adds it while p is before end always advances.
  const long avail = end - p;
  if (avail <= 0) return 0;
  const WCHAR u = *p;
  long n = 1;
  if (u == TE_GROUP || u == TE_PARA_GROUP || u == TE_TEXT_GROUP || u == TE_FIELD) {
    // The first closer ends the group, so groups of one kind do not nest here. Without a closer
    // the group runs to end.
    const WCHAR closer = u == TE_GROUP ? TE_GROUP_END : TE_CLOSE;
    n = 1;
    while (n < avail && p[n] != closer) ++n;
    if (n < avail) ++n;
  } else if (u >= 6 && u <= 10) {
    // Codes 6 to 10 take 3 to 7 units, both code units included.
    n = u - 3;
  } else if (u == 11 || u == 14 || u == 18) {
    // These carry their payload length n in the second unit and again before the closing code:
    // code, n, n payload units, n, code, hence n + 4.
    n = avail >= 2 ? static_cast<long>(p[1]) + 4 : avail;
  } else if (u == 12 || u == 13) {
    n = u - 8;
  } else if (u == 16 || u == 17) {
    n = u - 13;
  }
  // An element cut off by end is shortened to what is left; ReadFormatSwitch relies on this to
  // notice a truncated switch.
  return static_cast<int>(n < avail ? n : avail);
}

// This form has no end to stop at: an unclosed group makes it read on until a closer turns up, and
// a length unit is taken as it stands. Use it only on text known to be complete.
WCHAR* NextTextElement(WCHAR* p) {
  if (!p) return nullptr;
  const WCHAR u = *p;
  // The unit is overwritten with 0 as it is passed, so stepping changes the text. NextElementConst
  // is the way to step without writing.
  if (u <= 3 || u == TE_GROUP_END) {
    *p = 0;
    return p + 1;
  }
  if (u == TE_GROUP) {
    ++p;
    while (*p != TE_GROUP_END) ++p;
    return p + 1;
  }
  if (u >= 6 && u <= 10) return p + (u - 3);
  if (u == 11 || u == 14 || u == 18) return p + p[1] + 4;
  if (u == 12 || u == 13) return p + (u - 8);
  if (u == 16 || u == 17) return p + (u - 13);
  if (u == TE_PARA_GROUP || u == TE_TEXT_GROUP || u == TE_FIELD) {
    ++p;
    while (*p != TE_CLOSE) ++p;
    return p + 1;
  }
  return p + 1;
}

WCHAR* NextTextElement(WCHAR* p, const WCHAR* end) {
  if (!p) return nullptr;
  if (p >= end) return const_cast<WCHAR*>(end);
  // Writes a 0 just as the unbounded form does; the other elements are measured by ElementLength
  // and cannot pass end.
  if (*p <= 3 || *p == TE_GROUP_END) {
    *p = 0;
    return p + 1;
  }
  return p + ElementLength(p, end);
}

const WCHAR* NextElementConst(const WCHAR* p, const WCHAR* end) {
  if (p >= end) return end;
  return p + ElementLength(p, end);
}

// Works from the last unit of the element before p, which is possible because switches repeat
// their code, and their length where they have one, at the end.
WCHAR* PrevTextElement(WCHAR* p, const WCHAR* start) {
  if (!p || p <= start) return p;
  const WCHAR u = p[-1];
  const long back = p - start;
  long n = 1;
  // A closer that NextTextElement has zeroed also lands here, and its opener is still found.
  if (u <= 5) {
    WCHAR* q = p - 1;
    while (q > start && *q != TE_GROUP) --q;
    // No opener: the element is the unit itself.
    return *q == TE_GROUP ? q : p - 1;
  }
  if (u >= 6 && u <= 10) {
    n = u - 3;
  } else if (u == 11 || u == 14 || u == 18) {
    // p[-2] is the second copy of the length, next to the closing code.
    n = back >= 2 ? static_cast<long>(p[-2]) + 4 : 1;
  } else if (u == 12 || u == 13) {
    n = u - 8;
  } else if (u == 16 || u == 17) {
    n = u - 13;
  } else if (u == TE_CLOSE) {
    // Steps back over units above 20 and takes the first lower unit as the group's opener. If
    // start comes first, the closer counts as an element of its own.
    WCHAR* q = p - 1;
    while (q > start && q[-1] > 20) --q;
    return q > start ? q - 1 : p - 1;
  }
  // A length reaching before start cannot be a whole element, so only one unit is stepped.
  if (n > back) n = 1;
  return p - n;
}

WCHAR* SkipFormatCodes(WCHAR* p, const WCHAR* limit) {
  while (p < limit && IsFormatCode(*p)) p += ElementLength(p, limit);
  return p;
}

namespace {
// Length of the switch or control (codes lo..hi) that ends just before p, when
// it lies wholly at or after limit; 0 otherwise.
long BackLength(const WCHAR* p, const WCHAR* limit, WCHAR lo, WCHAR hi) {
  if (p <= limit) return 0;
  const WCHAR u = p[-1];
  if (u < lo || u > hi) return 0;
  const long back = p - limit;
  long n = 0;
  if (u >= 6 && u <= 10) n = u - 3;
  else if (u == 11 || u == 14 || u == 18) n = back >= 2 ? static_cast<long>(p[-2]) + 4 : 0;
  else if (u == 12 || u == 13) n = u - 8;
  else if (u == 16 || u == 17) n = u - 13;
  // The unit at the computed start must repeat the code. For 6, kind, 6 the length is 3 and p[-3]
  // is compared with 6; a mismatch answers 0 and ends the backward skip.
  return n > 0 && n <= back && p[-n] == u ? n : 0;
}
// Back over one 15-group ending just before p, when there is one.
WCHAR* BackOverParaGroup(WCHAR* p, const WCHAR* limit) {
  if (p <= limit || p[-1] != TE_CLOSE) return nullptr;
  WCHAR* q = PrevTextElement(p, limit);
  // PrevTextElement answers p - 1 when it finds no opener, so q < p - 1 rejects a lone closer.
  return (q && q >= limit && q < p - 1 && *q == TE_PARA_GROUP) ? q : nullptr;
}
}  // namespace

WCHAR* SkipFormatCodesBack(WCHAR* p, const WCHAR* limit) {
  while (long n = BackLength(p, limit, 6, 11)) p -= n;
  return p;
}

WCHAR* SkipFormatAndParaCodes(WCHAR* p, const WCHAR* limit) {
  while (p < limit && *p >= 6 && *p <= 15) p += ElementLength(p, limit);
  return p;
}

WCHAR* SkipFormatAndParaCodesBack(WCHAR* p, const WCHAR* limit) {
  // Two tests are needed because a 15-group ends in TE_CLOSE and not in its own code, so
  // BackLength cannot recognize it. Each round moves p back by at least one unit, and the loop
  // ends when neither test matches.
  for (;;) {
    if (long n = BackLength(p, limit, 6, 14)) p -= n;
    else if (WCHAR* q = BackOverParaGroup(p, limit)) p = q;
    else break;
  }
  return p;
}

WCHAR* SkipParaCodes(WCHAR* p, const WCHAR* limit) {
  while (p < limit && *p >= 12 && *p <= 15) p += ElementLength(p, limit);
  return p;
}

WCHAR* SkipParaCodesBack(WCHAR* p, const WCHAR* limit) {
  for (;;) {
    if (long n = BackLength(p, limit, 12, 14)) p -= n;
    else if (WCHAR* q = BackOverParaGroup(p, limit)) p = q;
    else break;
  }
  return p;
}

// Calls back at each element whose first unit is marked in table, until a callback returns
// non-zero; that value goes to found and its position is returned. When nothing stops the scan the
// result is null and found is left as it was. The table is indexed by the unit itself, so it must
// cover every value the text can hold.
WCHAR* ScanTextElements(WCHAR* p, WCHAR* end, int* found, const BYTE* table, ScanElementPROC callback,
                        int a, int b, void* user) {
  WCHAR* previous = p;
  while (p < end) {
    if (table[*p]) {
      const int r = callback(p, end, a, b, previous, user);
      if (r) {
        if (found) *found = r;
        return p;
      }
    } else {
      // The callback thus gets the start of the last unmarked element, or the starting position
      // when there was none yet.
      previous = p;
    }
    // Units from 32 up are single elements. Lower ones go through NextTextElement, which zeroes
    // some of them, so the text must be writable; the callback has seen the unit before that.
    p = *p >= 32 ? p + 1 : NextTextElement(p, end);
  }
  return nullptr;
}

// Two units must be readable at p when the first one matches.
bool IsHotTextMark(const WCHAR* p) { return p && p[0] == TE_FMT_LONG && p[1] == kHotTextMarkKind; }

bool IsHotTextEnd(const WCHAR* p) { return p && IsFormatCode(p[0]) && p[1] == kHotTextEndKind; }

// ---- writers ------------------------------------------------------------------

int PutFormatByte(WCHAR* d, int kind, int value) {
  d[0] = 6;
  d[1] = static_cast<WCHAR>((kind & 0xFF) | (value & 0xFF) << 8);
  d[2] = 6;
  return 3;
}

int PutFormatWord(WCHAR* d, int kind, int value) {
  d[0] = 7;
  d[1] = static_cast<WCHAR>(kind);
  d[2] = static_cast<WCHAR>(value);
  d[3] = 7;
  return 4;
}

int PutFormatLong(WCHAR* d, int kind, DWORD value) {
  d[0] = 8;
  d[1] = static_cast<WCHAR>(kind);
  PutLong(d + 2, value);
  d[4] = 8;
  return 5;
}

int PutFormatWordLong(WCHAR* d, int kind, int value16, DWORD value32) {
  d[0] = 9;
  d[1] = static_cast<WCHAR>(kind);
  d[2] = static_cast<WCHAR>(value16);
  PutLong(d + 3, value32);
  d[5] = 9;
  return 6;
}

int PutFormatPair(WCHAR* d, int kind, DWORD a, DWORD b) {
  d[0] = 10;
  d[1] = static_cast<WCHAR>(kind);
  PutLong(d + 2, a);
  PutLong(d + 4, b);
  d[6] = 10;
  return 7;
}

// Tries the shorter forms first and falls back to the full one; d needs room for 13 units in the
// worst case. The slot s goes into the kind unit from bit 11 up, and bit 10 (0x400) tells apart
// two meanings of the same form. Slot 2 gives kind unit 0x1008.
int MakeColorCode(WCHAR* d, int s, const ColorSPEC& c) {
  const int k = 8 + 2048 * s;
  // The byte becomes 248 + s, so slot 2 is written as 250; ReadFormatByte subtracts 248 again.
  if (c.Flags == 0xFFFF) return PutFormatByte(d, 8, (s - 8) & 0xFF);
  for (int i = 0; i < kStandardColorCount; ++i)
    if (ColorSpecEqual(c, StandardColor(i))) return PutFormatWord(d, k + 0x400, i);
  // Bits 8 and 9 of the flags decide which components count: 0 has only R, G, B, 1 only C, M, Y,
  // K, and 2 and 3 have both. Components outside the chosen set are not written.
  const int colourKind = (c.Flags >> 8) & 3;
  const bool grey = c.R == c.G && c.G == c.B;
  const bool noCmy = c.C == 0 && c.M == 0 && c.Y == 0;
  // One level stands for R, G and B. The reader rebuilds all three from it and sets the rest to 0.
  if (colourKind == 0 && grey) return PutFormatLong(d, k, c.Flags + 65536u * c.R);
  if (colourKind == 1 && noCmy) return PutFormatLong(d, k + 0x400, c.Flags + 65536u * c.K);
  if (colourKind == 2 && grey && noCmy) return PutFormatWordLong(d, k, c.Flags, c.R | static_cast<DWORD>(c.K) << 16);
  int n = 0;
  WCHAR payload[9];
  // Nine units are enough: kind, flags, three and four components.
  payload[n++] = static_cast<WCHAR>(k);
  payload[n++] = c.Flags;
  // These two conditions must select the same components as ReadFormatColor, which has only the
  // flags to tell what follows.
  if (colourKind == 3 || !(c.Flags & 0x100)) {
    payload[n++] = c.R;
    payload[n++] = c.G;
    payload[n++] = c.B;
  }
  if (colourKind == 3 || (c.Flags & 0x300)) {
    payload[n++] = c.C;
    payload[n++] = c.M;
    payload[n++] = c.Y;
    payload[n++] = c.K;
  }
  // For flags 0x0000 and unequal R, G, B, n is 5: kind, flags and three components, nine units in
  // all.
  d[0] = 11;
  d[1] = static_cast<WCHAR>(n);
  for (int i = 0; i < n; ++i) d[2 + i] = payload[i];
  d[2 + n] = static_cast<WCHAR>(n);
  d[3 + n] = 11;
  return n + 4;
}

// Chooses the switch form for a kind and returns the units written, 0 for kinds it does not write.
// The use of value and extra depends on the kind; for kind 8 extra is a pointer to a ColorSPEC.
int MakeFormatCode(WCHAR* d, DWORD kind, int value, std::intptr_t extra) {
  if (kind == kHotTextKind) return PutFormatLong(d, kHotTextMarkKind, static_cast<DWORD>(extra));
  switch (kind) {
    case 0:
      return 0;
    case 1:
    case 2: {
      // Ids in the table shrink to a byte switch of 3 units, others take 5. Kind 2 is written as
      // kind 1, just as kind 5 below becomes kind 4.
      const int i = FindFontIdIndex(BuiltinFontIds, kBuiltinFontIdCount, static_cast<DWORD>(value));
      return i >= 0 ? PutFormatByte(d, 1, i) : PutFormatLong(d, 1, static_cast<DWORD>(value));
    }
    case 4:
    case 5: {
      const int i = FindFontIdIndex(SecondFontIds, kSecondFontIdCount, static_cast<DWORD>(value));
      return i >= 0 ? PutFormatByte(d, 4, i) : PutFormatLong(d, 4, static_cast<DWORD>(value));
    }
    case 3: case 6: case 9: case 10: case 13: case 14: case 24: case 25:
      return PutFormatLong(d, static_cast<int>(kind), static_cast<DWORD>(value));
    case 7: {
      // The low word of extra is the record number r, the high word the flag f.
      const int r = static_cast<int>(extra & 0xFFFF);
      const int f = static_cast<int>((extra >> 16) & 0xFFFF);
      // Packs the row into bits 0 to 3, r into bits 4 to 6 and f into bit 7. Row 3 with r = 1 and
      // f set gives 147, which ReadFormatByte splits back into 3, 1 and 1. r must stay below 8
      // here.
      for (int i = 0; i < 12; ++i)
        if (PredefinedEffect(i).Kind == static_cast<DWORD>(value))
          return PutFormatByte(d, 7, i + 16 * r + (f ? 128 : 0));
      return PutFormatWordLong(d, 7 + 2048 * r, f, static_cast<DWORD>(value));
    }
    case 8: {
      const auto* c = reinterpret_cast<const ColorSPEC*>(extra);
      return c ? MakeColorCode(d, value, *c) : 0;
    }
    case 11:
    case 12:
      return PutFormatPair(d, static_cast<int>(kind), static_cast<DWORD>(value), static_cast<DWORD>(extra));
    case 15: case 16: case 17: case 18: case 19: case 20: case 21: case 22: case 23:
    case 133: case 134:
      return PutFormatByte(d, static_cast<int>(kind), value & 0xFF);
    case 129: {
      // Taken as unsigned, the value picks the width: 255 fits a byte switch, 256 needs a word,
      // and a negative value goes into the long form.
      const DWORD v = static_cast<DWORD>(value);
      if (v <= 255) return PutFormatByte(d, 129, static_cast<int>(v));
      if (v <= 0xFFFF) return PutFormatWord(d, 129, static_cast<int>(v));
      return PutFormatLong(d, 129, v);
    }
    case 130:
      return PutFormatByte(d, 130, 0);
    case 131:
      return PutFormatWordLong(d, 131, value & 0xFFFF, static_cast<DWORD>(extra));
    case 132: {
      // The magnitude picks the width, so that the readers' sign extension restores the value: -5
      // is stored as 0xFB and read back as -5, while -128 already takes the word form.
      const int m = value < 0 ? -value : value;
      if (m <= 127) return PutFormatByte(d, 132, value & 0xFF);
      if (m <= 0x7FFF) return PutFormatWord(d, 132, value & 0xFFFF);
      return PutFormatLong(d, 132, static_cast<DWORD>(value));
    }
    default:
      return 0;
  }
}

// Each byte of the kind word is a layer, with its kind in the low five bits and its colour slot in
// the top three. The result has used slots in bits 0 to 3 and layer kinds from bit 4 on. 0x147 has
// layers 0x47 (slot 2, kind 7) and 0x01 (slot 0, kind 1) and gives 0x82D.
DWORD GetEffectColorSlots(DWORD kindWord) {
  DWORD mask = 0;
  for (int layer = 0; layer < 4; ++layer) {
    const BYTE b = static_cast<BYTE>(kindWord >> (8 * layer));
    if (!b) continue;
    const int slot = b >> 5;
    const int kind = b & 31;
    if (slot < 4) mask |= 1u << slot;
    // A layer of kind 7 uses the next slot as well.
    if (kind == 7 && slot + 1 < 4) mask |= 1u << (slot + 1);
    // Kind 27 reaches bit 31; higher kinds have no bit in the mask.
    if (kind < 28) mask |= 1u << (4 + kind);
  }
  return mask;
}

// Writes the effect's kind, then only what differs from the predefined effect of that kind, at
// most 75 units. r must be 0 or 1: parameter kinds come in pairs (9 and 10, 11 and 12, 13 and 14),
// and 9 + 2 would already be another parameter's kind.
int MakeEffectRecordCodes(WCHAR* d, const TextEFFECT& e, int r, int flag) {
  int n = MakeFormatCode(d, 7, static_cast<int>(e.Kind), (flag ? 0x10000 : 0) | (r & 0xFFFF));
  const TextEFFECT* base = nullptr;
  // Must search the same twelve rows in the same order as MakeFormatCode, so that the differences
  // are taken against the row whose index was written.
  for (int i = 0; i < 12 && !base; ++i)
    if (PredefinedEffect(i).Kind == e.Kind) base = &PredefinedEffect(i);
  if (!base) base = &PredefinedEffect(12);
  const DWORD slots = GetEffectColorSlots(e.Kind);
  // Colours in slots that the kind does not use are left out even when they differ. Record 1 uses
  // colour slots 4 to 7.
  for (int s = 0; s < 4; ++s)
    if ((slots & (1u << s)) && !ColorSpecEqual(e.Colors[s], base->Colors[s]))
      n += MakeColorCode(d + n, s + 4 * r, e.Colors[s]);
  if (e.Params[0] != base->Params[0]) n += PutFormatLong(d + n, 9 + r, static_cast<DWORD>(e.Params[0]));
  // Parameters 1 and 2 share a switch, so a change in either writes both.
  if (e.Params[1] != base->Params[1] || e.Params[2] != base->Params[2])
    n += PutFormatPair(d + n, 11 + r, static_cast<DWORD>(e.Params[1]), static_cast<DWORD>(e.Params[2]));
  if (e.Params[3] != base->Params[3]) n += PutFormatLong(d + n, 13 + r, static_cast<DWORD>(e.Params[3]));
  return n;
}

// ---- readers ------------------------------------------------------------------

namespace {
// Clears the whole result first, so a reader sets only what its switch carries. Kind unit 0x1408
// splits into kind 8 and slot 2; bit 0x400 remains visible only in KindUnit.
void Begin(FormatVALUE* out, int code, WCHAR kindUnit) {
  *out = FormatVALUE{};
  out->Code = code;
  out->KindUnit = kindUnit;
  out->Kind = kindUnit & 0xFF;
  out->Slot = kindUnit >> 11;
}

ColorSPEC Grey(WORD flags, WORD level, WORD k) { return ColorSPEC{flags, level, level, level, 0, 0, 0, k}; }
}  // namespace

// p points at the kind unit, after the opening code, as for all the readers. Only the low byte
// goes to Begin, because the high byte is the value and would otherwise be taken for a slot.
bool ReadFormatByte(FormatVALUE* out, const WCHAR* p) {
  Begin(out, 6, static_cast<WCHAR>(p[0] & 0xFF));
  const int byte = p[0] >> 8;
  out->Slot = 0;
  switch (out->Kind) {
    case 1:
      // An index past the table reads as 0xFFFFFFFF, not as an error.
      out->Value = byte < kBuiltinFontIdCount ? BuiltinFontIds[byte] : 0xFFFFFFFF;
      break;
    case 2:
    case 5:
      // The title font table is empty in the player: nothing to index.
      out->Value = 0xFFFFFFFF;
      break;
    case 4:
      out->Value = byte < kSecondFontIdCount ? SecondFontIds[byte] : 0xFFFFFFFF;
      break;
    case 7:
      // The value here is a row index of the predefined effects, whereas ReadFormatWordLong gives
      // the kind word itself; Code tells the two apart.
      out->Value = static_cast<DWORD>(byte & 15);
      out->Slot = (byte >> 4) & 7;
      out->Value2 = byte & 0x80 ? 1 : 0;
      g_ColorChangeWord |= 0x80000000u;
      break;
    case 8:
      // Bytes 248 to 255 name slots 0 to 7. Lower values leave HasColor unset.
      if (byte >= 248) {
        out->Slot = byte - 248;
        out->Color.Flags = 0xFFFF;
        out->HasColor = true;
      }
      g_ColorChangeWord |= 0x80000000u;
      break;
    case 15:
      // Kind 15 keeps the low half of the byte and kind 16 the high half, unshifted: 0x37 gives 7
      // and 0x30.
      out->Value = static_cast<DWORD>(byte & 0x0F);
      break;
    case 16:
      out->Value = static_cast<DWORD>(byte & 0xF0);
      break;
    case 132:
      out->Value = static_cast<DWORD>(static_cast<int>(static_cast<signed char>(byte)));
      break;
    default:
      out->Value = static_cast<DWORD>(byte);
      break;
  }
  return true;
}

bool ReadFormatWord(FormatVALUE* out, const WCHAR* p) {
  Begin(out, 7, p[0]);
  const WORD v = p[1];
  if (out->Kind == 8) {
    // With bit 0x400 the word is an index into the standard colours, and one out of range gives
    // colour 0. Without the bit no colour is reported.
    if (p[0] & 0x400) {
      out->Color = StandardColor(v < kStandardColorCount ? v : 0);
      out->HasColor = true;
    }
    g_ColorChangeWord |= 0x80000000u;
  } else if (out->Kind == 132) {
    out->Value = static_cast<DWORD>(static_cast<int>(static_cast<short>(v)));
  } else {
    out->Value = v;
  }
  return true;
}

bool ReadFormatLong(FormatVALUE* out, const WCHAR* p) {
  Begin(out, 8, p[0]);
  const DWORD v = Long(p + 1);
  if (out->Kind == 8) {
    const WORD flags = static_cast<WORD>(v & 0xFFFF), high = static_cast<WORD>(v >> 16);
    // Bit 0x400 makes the high word the K component; without it the word is the common level of R,
    // G and B.
    out->Color = (p[0] & 0x400) ? ColorSPEC{flags, 0, 0, 0, 0, 0, 0, high} : Grey(flags, high, 0);
    out->HasColor = true;
    g_ColorChangeWord |= 0x80000000u;
  } else if (out->Kind == 133 || out->Kind == 134) {
    // The slot names the mark; the value rides along (the hot-text id of mark 31).
    out->Value = static_cast<DWORD>(out->Slot);
    out->Value2 = v;
  } else {
    out->Value = v;
  }
  return true;
}

bool ReadFormatWordLong(FormatVALUE* out, const WCHAR* p) {
  Begin(out, 9, p[0]);
  const WORD v16 = p[1];
  const DWORD v32 = Long(p + 2);
  if (out->Kind == 8) {
    // The low word is the grey level and the high word K, as MakeColorCode packs them.
    out->Color = Grey(v16, static_cast<WORD>(v32 & 0xFFFF), static_cast<WORD>(v32 >> 16));
    out->HasColor = true;
    g_ColorChangeWord |= 0x80000000u;
  } else if (out->Kind == 7) {
    out->Value = v32;
    out->Value2 = v16;
    g_ColorChangeWord |= 0x80000000u;
  } else {
    out->Value = v32;
    out->Value2 = v16;
  }
  return true;
}

bool ReadFormatPair(FormatVALUE* out, const WCHAR* p) {
  Begin(out, 10, p[0]);
  out->Value = Long(p + 1);
  out->Value2 = Long(p + 3);
  return true;
}

bool ReadFormatColor(FormatVALUE* out, const WCHAR* p) {
  Begin(out, 11, p[0]);
  // p[-1] is n, counting the kind unit and the payload.
  const int payload = static_cast<int>(p[-1]) - 1;
  const WCHAR* v = p + 1;
  int at = 0;
  // Answers 0 once the payload is used up, so a count too small for the flags does not lead to
  // reads past the payload.
  auto take = [&]() -> WORD { return at < payload ? v[at++] : 0; };
  ColorSPEC c;
  c.Flags = take();
  // R, G and B are absent only when bit 0x100 is set without 0x200.
  if (!((c.Flags & 0x100) && !(c.Flags & 0x200))) {
    c.R = take();
    c.G = take();
    c.B = take();
  }
  if (c.Flags & 0x300) {
    c.C = take();
    c.M = take();
    c.Y = take();
    c.K = take();
  }
  out->Color = c;
  out->HasColor = out->Kind == 8;
  g_ColorChangeWord |= 0x80000000u;
  return true;
}

// Indexed by code - 6, so the order must follow the codes.
const FormatReaderPROC FormatReaders[6] = {ReadFormatByte, ReadFormatWord,     ReadFormatLong,
                                           ReadFormatWordLong, ReadFormatPair, ReadFormatColor};

// Answers the position after the switch, or null when p is not at a switch or the switch is cut
// off by end; out is then untouched.
const WCHAR* ReadFormatSwitch(FormatVALUE* out, const WCHAR* p, const WCHAR* end) {
  if (p >= end || !IsFormatCode(*p)) return nullptr;
  const int len = ElementLength(p, end);
  // The full length the code calls for. When not even the length unit of code 11 is there, 99 is
  // more than ElementLength can answer, so the next test fails.
  const int want = *p == 11 ? (end - p >= 2 ? p[1] + 4 : 99) : *p - 3;
  // A count of 0 is refused for code 11 because its reader takes the kind unit for granted.
  if (len < want || (*p == 11 && p[1] < 1)) return nullptr;
  // Code 11 has its length before the kind, which is where ReadFormatColor finds it at p[-1].
  const WCHAR* kind = *p == 11 ? p + 2 : p + 1;
  FormatReaders[*p - 6](out, kind);
  return p + len;
}
