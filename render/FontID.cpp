/*
 * Packs PANOSE classification bytes into a 32-bit font id, takes single fields out again and
 * compares ids. The top four bits hold the serif style, and the 28 bits below are one number in
 * which each further field has its own radix. FontIdFromPanose builds that number, while
 * FontIdField and FontIdSimilarity divide by its place values, so a changed radix has to be
 * changed in all of them.
 */
#include "render/FontID.h"

namespace {

// Each place value is the product of the radices below it: 32 * 12 = 0x180, times 14 is 0x1500,
// times 10 is 0xD200.
constexpr DWORD kFieldDivisors[10] = {0x10000000, 0x16F8000, 0x2DF000, 0x5BE00, 0xD200,
                                      0x1500,     0x180,     0x20,     5,       1};

DWORD Distance(DWORD a, DWORD b) { return a > b ? a - b : b - a; }

}  // namespace

int FontIdField(DWORD id, int field) {
  DWORD low = id & 0x0FFFFFFF;
  switch (field) {
    case 0:
      return static_cast<int>(id >> 28);
    case 1:
      return static_cast<int>(low / kFieldDivisors[1]);
    // Fields 8 and 9 share the low five bits: 17 gives 3 and 2. As 32 is no multiple of 5, the
    // general formula would get field 9 wrong.
    case 8:
      return static_cast<int>((low & 31) / 5);
    case 9:
      return static_cast<int>((low & 31) % 5);
    default:
      if (field < 0 || field > 9) return 0;
      // The remainder drops the higher fields, the division the lower ones. For 0x3000, field 5 is
      // 2 with 0x600 left over, so field 6 is 4.
      return static_cast<int>((low % kFieldDivisors[field - 1]) / kFieldDivisors[field]);
  }
}

DWORD WesternStyleOfFontId(DWORD id) {
  DWORD style = 0;
  // Letterforms 9 to 15 of the classification are the oblique ones, weight 7
  // (demi) and up reads as bold, proportion 9 is monospaced, and serif
  // styles 11 to 15 (the sans styles, flared and rounded) have no serifs;
  // the id's fields hold those values less 2.
  if (FontIdField(id, 6) >= 7) style |= kWesternStyleSlanted;
  if (FontIdField(id, 1) >= 5) style |= kWesternStyleBold;
  if (FontIdField(id, 2) == 7) style |= kWesternStyleFixedPitch;
  const int serif = FontIdField(id, 0);
  // Leaves out 14, which stands for a missing serif value, and 15, which script, decorative and
  // pictorial faces get.
  if (serif >= 9 && serif <= 13) style |= kWesternStyleSans;
  return style;
}

DWORD FontIdFromPanose(const BYTE* p) {
  int kind = p[0];
  int serif = p[1], weight = p[2], proportion = p[3], contrast = p[4], stroke = p[5];
  int arm = p[6], letterform = p[7], midline = p[8], xheight = p[9];
  if (kind >= 3 && kind <= 5) {
    // Script, decorative and pictorial faces get a text-like classification.
    int tool = p[1];
    int wbyte = p[2];
    serif = 17;
    // Kinds 3, 4 and 5 start at 2, 5 and 8, and the tool adds at most 1, so they stay apart. Kind
    // 4 with tool 10 gives weight 6 and proportion 3.
    weight = kind * 3 - 7;
    if (tool >= 2 && tool <= 15) {
      weight += (tool - 2) / 7;
      proportion = (tool - 2) % 7 + 2;
    } else {
      proportion = 9;
    }
    if (wbyte <= 1) contrast = 6;
    else if (wbyte == 2) contrast = 2;
    else if (wbyte > 10) contrast = 9;
    else contrast = wbyte - 1;
    stroke = proportion > 2 ? proportion - 1 : proportion;
    arm = p[3];
    letterform = p[4];
    midline = p[5];
    xheight = (letterform < 9 ? 2 : 5) + (midline + 1) % 3;
  }
  // Each field as value - 2 within its range, else a middle default. A weight
  // above 11 is no PANOSE weight and would spill into the serif nibble.
  DWORD w = (weight >= 2 && weight <= 11) ? weight - 2 : 9;
  DWORD pr = (proportion >= 2 && proportion <= 9) ? proportion - 2 : 4;
  DWORD co = (contrast >= 2 && contrast <= 9) ? contrast - 2 : 4;
  DWORD st = (stroke >= 2 && stroke <= 8) ? stroke - 2 : 3;
  DWORD ar = (arm >= 2 && arm <= 11) ? arm - 2 : 5;
  DWORD lf = (letterform >= 2 && letterform <= 15) ? letterform - 2 : 7;
  DWORD ml = (midline >= 2 && midline <= 13) ? midline - 2 : 6;
  DWORD xh = (xheight >= 2 && xheight <= 7) ? static_cast<DWORD>(xheight * 5 - 10) : 25;
  DWORD low = ((((((w * 8 + pr) * 8 + co) * 7 + st) * 10 + ar) * 14 + lf) * 12 + ml) * 32 + xh;
  DWORD top = serif > 1 ? (static_cast<DWORD>(serif - 2) & 15) << 28 : 0xE0000000u;
  return top | low;
}

// The first group of bits whose distances to the wanted id differ decides, the highest group
// first. On a full tie a wins.
bool IsCloserFontId(DWORD a, DWORD b, DWORD wanted) {
  DWORD fam = wanted & kFontFamilyMask;
  bool aSame = (a & kFontFamilyMask) == fam;
  bool bSame = (b & kFontFamilyMask) == fam;
  if (aSame != bSame) return aSame;
  static const int kShift[5] = {24, 20, 16, 12, 8};
  static const DWORD kMask[5] = {0xFF, 0xF, 0xF, 0xF, 0xF};
  for (int i = 0; i < 5; ++i) {
    DWORD fa = (a >> kShift[i]) & kMask[i];
    DWORD fb = (b >> kShift[i]) & kMask[i];
    DWORD fw = (wanted >> kShift[i]) & kMask[i];
    DWORD da = Distance(fa, fw), db = Distance(fb, fw);
    if (da != db) return da < db;
  }
  return !(Distance(b, wanted) < Distance(a, wanted));
}

int FontIdSimilarity(DWORD a, DWORD b) {
  if ((a >> 28) != (b >> 28)) return 0;
  DWORD la = a & 0x0FFFFFFF, lb = b & 0x0FFFFFFF;
  if (la / 0x180 == lb / 0x180) return 7;
  if (la / 0x1500 == lb / 0x1500) return 6;
  if (la / 0xD200 == lb / 0xD200) return 5;
  if (la / 0x5BE00 == lb / 0x5BE00) return 4;
  if (la / 0x2DF000 == lb / 0x2DF000) return 3;
  // 0xB7C000 is four proportion steps, so 2 means the same weight and the same half of the
  // proportion range.
  if (la / 0xB7C000 == lb / 0xB7C000) return 2;
  return 1;
}
