// Numbers as text in the numbering styles: decimal digits of five digit
// sets, Roman numerals, and the program fonts' own number glyphs.
#include "text/inline/InlineElements.h"

namespace {

// The row is the set number given to Digits and the column is the digit's value, so a row must
// keep its ten entries in order from 0 to 9.
const WCHAR kDigitSets[5][10] = {
    {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'},
    {0xFF10, 0xFF11, 0xFF12, 0xFF13, 0xFF14, 0xFF15, 0xFF16, 0xFF17, 0xFF18, 0xFF19},
    {0x3007, 0x4E00, 0x4E8C, 0x4E09, 0x56DB, 0x4E94, 0x516D, 0x4E03, 0x516B, 0x4E5D},
    {0x96F6, 0x58F9, 0x8D30, 0x53C1, 0x8086, 0x4F0D, 0x9646, 0x67D2, 0x634C, 0x7396},
    {0x96F6, 0x58F9, 0x8CB3, 0x53C3, 0x8086, 0x4F0D, 0x9678, 0x67D2, 0x634C, 0x7396},
};

// Gathers digits lowest first in rev, then copies them out reversed. The do loop runs once even
// for 0, and negating as unsigned keeps INT_MIN from overflowing.
int Digits(WCHAR* out, int n, int set) {
  int k = 0;
  unsigned int u = static_cast<unsigned int>(n);
  if (n < 0) {
    out[k++] = '-';
    u = 0u - u;
  }
  WCHAR rev[12];
  int r = 0;
  do {
    rev[r++] = kDigitSets[set][u % 10];
    u /= 10;
  } while (u);
  while (r) out[k++] = rev[--r];
  out[k] = 0;
  return k;
}

// Letters run upward from one to a thousand. n must be 1 to 3999, since 4000 would need a letter
// above M. 1994 gives M, CM, XC, IV; the longest, 3888, fills all 16 units with its closing 0.
int Roman(WCHAR* out, int n, const char* letters) {
  int k = 0;
  const int powers[4] = {1000, 100, 10, 1};
  for (int i = 0; i < 4; ++i) {
    const int digit = n / powers[i] % 10;
    // one, five and ten letters of this power; thousands only have "M"
    const int at = 6 - 2 * i;
    const char one = letters[at];
    const char five = at + 1 < 7 ? letters[at + 1] : 0;
    const char ten = at + 2 < 7 ? letters[at + 2] : 0;
    if (digit <= 3) {
      for (int j = 0; j < digit; ++j) out[k++] = one;
    } else if (digit == 4) {
      out[k++] = one;
      out[k++] = five;
    } else if (digit <= 8) {
      out[k++] = five;
      for (int j = 5; j < digit; ++j) out[k++] = one;
    } else {
      out[k++] = one;
      out[k++] = ten;
    }
  }
  out[k] = 0;
  return k;
}

}  // namespace

int NumberToText(WCHAR* out, int n, int style) {
  switch (style) {
    case 1: return Digits(out, n, 1);
    case 2: return Digits(out, n, 2);
    case 3:
    case 8: return Digits(out, n, 3);
    case 9: return Digits(out, n, 4);
    case 4:
    case 5:
      if (n >= 1 && n <= 12) {
        out[0] = static_cast<WCHAR>((style == 4 ? 0x215F : 0x216F) + n);
        out[1] = 0;
        return 1;
      }
      // Outside 1 to 12 style 4 becomes 6 and style 5 becomes 7, so 14 in style 4 is spelled XIV.
      return NumberToText(out, n, style + 2);
    case 6:
    case 7:
      if (n >= 1 && n <= 3999) return Roman(out, n, style == 6 ? "IVXLCDM" : "ivxlcdm");
      return Digits(out, n, 0);
    default: break;
  }
  if (style >= 10 && style <= 21) {
    if (n >= 0 && n <= 99) {
      // Styles lie 112 codes apart, so the values 0 to 99 of two styles cannot overlap: style 10
      // starts at 0xEE00, style 11 at 0xEE70.
      out[0] = static_cast<WCHAR>(0xE9A0 + 112 * style + n);
      out[1] = 0;
      return 1;
    }
    int k = Digits(out, n, style <= 16 ? 0 : 2);
    if (style == 15) out[k++] = '.';
    else if (style == 16 || style == 20) out[k++] = 0x3001;
    out[k] = 0;
    return k;
  }
  return Digits(out, n, 0);
}
