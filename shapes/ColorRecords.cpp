/*
 * Converts colour records between RGB, CMYK, packed words and their byte form, and works out the
 * grey that each printing plate gets for a colour or a row of pixels. The curve-based conversions
 * share one state, built on first use by State() and rebuilt by SetBlackGeneration, so a new curve
 * changes later separations and RgbToCmyk16 but no result already returned. For such colours the
 * black plate is read from the state's table by the largest channel, and each colour plate is its
 * channel divided by that black level.
 */
#include "shapes/ColorRecords.h"

#include <algorithm>
#include <cmath>

namespace {

struct SeparationSTATE {
  double a = 1.0;
  BYTE table[256] = {};
  BYTE blackPixel = 0;
};

// The fraction of black ink for a darkness x (0..1) under the curve a.
double BlackGenerationFor(double a, double x) {
  // With a = 1 this is x cubed, so 0.5 gives 0.125. A larger a can turn the product negative for a
  // small x (a = 3, x = 0.5 gives -0.625), which the clamp makes 0, no black at all.
  return std::clamp(x * (x * x * a + 1 - a), 0.0, 1.0);
}

int RoundHalfUp(double v) { return static_cast<int>(std::trunc(v + 0.5)); }

// Refills the whole state for one curve. With n = 128, a is 1; the entry for m = 55 has x = 200 /
// 255, an ink of 123 and so a grey of 132. An n of 0 gets a huge a instead of a division by zero.
void BuildSeparation(SeparationSTATE& s, int n) {
  s.a = n != 0 ? (256.0 - n) / n : 1e10;
  for (int m = 0; m < 256; ++m) {
    double x = (255 - m) / 255.0;
    int ink = RoundHalfUp(BlackGenerationFor(s.a, x) * 255);
    s.table[m] = static_cast<BYTE>(std::clamp(255 - ink, 0, 255));
  }
  // With a = 1 the ink is 255 / 1.5 = 170, which leaves a grey of 85.
  s.blackPixel = static_cast<BYTE>(std::clamp(255 - RoundHalfUp(255 * s.a / (s.a + 0.5)), 0, 255));
}

// The state is built at the first call, so other static initialisers may use it too. The reference
// returned is the live state, which SetBlackGeneration overwrites in place.
SeparationSTATE& State() {
  static SeparationSTATE state = [] {
    SeparationSTATE s;
    BuildSeparation(s, 128);
    return s;
  }();
  return state;
}

// A channel divided by the black plate's grey. Curves steeper than the
// start-up one (n above 256) can make the grey smaller than the channel or 0;
// the level stays a byte.
int ColorPlateLevel(int channel, int m) {
  // The floor of 1 keeps the division defined when the table holds 0. At start-up a channel of 55
  // that is also the largest gives 55 * 255 / 132 = 106.
  int black = std::max<int>(State().table[m], 1);
  return std::min(channel * 255 / black, 255);
}

DWORD GreyWord(int g) { return static_cast<DWORD>(g) * 0x010101u; }

int LargestOf(int r, int g, int b) { return std::max(r, std::max(g, b)); }

}  // namespace

// ---- ColorSPEC ---------------------------------------------------------------

ColorSPEC ColorSpecFromBytes(const BYTE* bytes) {
  WORD w[8];
  for (int i = 0; i < 8; ++i) w[i] = static_cast<WORD>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  ColorSPEC s;
  s.Flags = w[0];
  s.R = w[1];
  s.G = w[2];
  s.B = w[3];
  s.C = w[4];
  s.M = w[5];
  s.Y = w[6];
  s.K = w[7];
  return s;
}

void ColorSpecToBytes(const ColorSPEC& spec, BYTE* bytes) {
  // The order of the fields must match the one ColorSpecFromBytes reads, or records would not
  // survive a round trip.
  const WORD w[8] = {spec.Flags, spec.R, spec.G, spec.B, spec.C, spec.M, spec.Y, spec.K};
  for (int i = 0; i < 8; ++i) {
    bytes[2 * i] = static_cast<BYTE>(w[i]);
    bytes[2 * i + 1] = static_cast<BYTE>(w[i] >> 8);
  }
}

void CmykToRgb16(WORD c, WORD m, WORD y, WORD k, WORD& r, WORD& g, WORD& b) {
  auto channel = [k](WORD ink) -> WORD {
    // The product of two 16-bit values still fits a DWORD. An ink and a k of 0x8000 give 16383 +
    // 32768 = 49151, so the channel becomes 16384.
    DWORD v = static_cast<DWORD>(ink) * (0xFFFFu - k) / 0xFFFFu + k;
    return v >= 0xFFFF ? 0 : static_cast<WORD>(0xFFFF - v);
  };
  r = channel(c);
  g = channel(m);
  b = channel(y);
}

void RgbToCmyk16(WORD r, WORD g, WORD b, WORD& c, WORD& m, WORD& y, WORD& k) {
  // A grey goes to the black ink alone and skips the curve, so black, white and the greys between
  // carry no coloured ink.
  if (r == g && g == b) {
    c = m = y = 0;
    k = static_cast<WORD>(0xFFFF - r);
    return;
  }
  int largest = LargestOf(r, g, b);
  double bg = BlackGenerationFor(State().a, (0xFFFF - largest) / 65535.0);
  // Pure red has a largest channel of 0xFFFF, so its darkness and k are 0; f is then 0xFFFF, c
  // becomes 0, and m and y become 0xFFFF.
  k = static_cast<WORD>(std::clamp(static_cast<int>(std::trunc(bg * 65535 + 0.5)), 0, 0xFFFF));
  DWORD f = 0xFFFFu - k;
  auto ink = [f](WORD v) -> WORD {
    // Black at full strength leaves nothing to divide by, so the ink is full as well.
    if (f == 0) return 0xFFFF;
    // A steep curve can make f smaller than the channel; the cap keeps the subtraction below from
    // wrapping.
    DWORD scaled = std::min<DWORD>(static_cast<DWORD>(v) * 0xFFFFu / f, 0xFFFF);
    return static_cast<WORD>(0xFFFF - scaled);
  };
  c = ink(r);
  m = ink(g);
  y = ink(b);
}

COLORREF CmykSpecToRGB(const ColorSPEC& spec) {
  WORD r, g, b;
  CmykToRgb16(spec.C, spec.M, spec.Y, spec.K, r, g, b);
  return static_cast<COLORREF>(r >> 8) | static_cast<COLORREF>(g >> 8) << 8 |
         static_cast<COLORREF>(b >> 8) << 16;
}

COLORREF ColorSpecToRGB(const ColorSPEC& spec) {
  // This tests one bit, not the whole kind: CSPEC_CMYK and CSPEC_NAMED both have it and show their
  // inks, while CSPEC_RGB_CMYK lacks it and shows its RGB.
  if (spec.Flags & CSPEC_CMYK) return CmykSpecToRGB(spec);
  return static_cast<COLORREF>(spec.R >> 8) | static_cast<COLORREF>(spec.G >> 8) << 8 |
         static_cast<COLORREF>(spec.B >> 8) << 16;
}

void ColorSpecFromRGB(COLORREF color, ColorSPEC& spec) {
  spec = ColorSPEC{};
  // The byte becomes the high half and the low half stays 0, so 0xFF is stored as 0xFF00.
  // ColorSpecToRGB gives the same byte back.
  spec.R = static_cast<WORD>((color & 0xFF) << 8);
  spec.G = static_cast<WORD>(((color >> 8) & 0xFF) << 8);
  spec.B = static_cast<WORD>(((color >> 16) & 0xFF) << 8);
}

static bool HasKnockout(const ColorSPEC& spec) {
  // The whole three-bit field has to match, so CSPEC_NONE, with all its bits set, does not count
  // as knockout.
  return (spec.Flags & CSPEC_KNOCKOUT_MASK) == CSPEC_KNOCKOUT;
}

DWORD PackColorSpec(const ColorSPEC& spec) {
  DWORD word;
  if (spec.Flags & CSPEC_KIND_MASK) {
    // The shift by 9 keeps the top 7 bits of each ink, so 0xFFFF becomes 127. Each kind other than
    // CSPEC_RGB is packed by its inks, CSPEC_RGB_CMYK included.
    word = 0x80000000u | static_cast<DWORD>(spec.C >> 9) << 21 |
           static_cast<DWORD>(spec.M >> 9) << 14 | static_cast<DWORD>(spec.Y >> 9) << 7 |
           static_cast<DWORD>(spec.K >> 9);
  } else {
    word = static_cast<DWORD>(spec.R >> 8) | static_cast<DWORD>(spec.G >> 8) << 8 |
           static_cast<DWORD>(spec.B >> 8) << 16;
  }
  if (HasKnockout(spec)) word |= 0x40000000u;
  return word;
}

bool ColorSpecHasInk(const ColorSPEC& spec) {
  if (spec.Flags & CSPEC_KIND_MASK) return spec.C || spec.M || spec.Y || spec.K;
  return !(spec.R == 0xFFFF && spec.G == 0xFFFF && spec.B == 0xFFFF);
}

bool ColorSpecEqual(const ColorSPEC& a, const ColorSPEC& b) {
  if (a.Flags != b.Flags) return false;
  // Two unset colours are equal whatever their channels hold.
  if (a.Flags == CSPEC_NONE) return true;
  WORD kind = a.Flags & CSPEC_KIND_MASK;
  // For named colours the id decides alone; differing inks under one id still compare equal.
  if (kind == CSPEC_NAMED) return a.NamedId() == b.NamedId();
  // The two tests overlap on purpose: CSPEC_RGB_CMYK passes through both and must agree in RGB and
  // in ink.
  if (kind != CSPEC_CMYK && (a.R != b.R || a.G != b.G || a.B != b.B)) return false;
  if (kind != CSPEC_RGB && (a.C != b.C || a.M != b.M || a.Y != b.Y || a.K != b.K)) return false;
  return true;
}

void ReplaceNamedColor(DWORD id, ColorSPEC& target, const ColorSPEC& source) {
  // The flags are copied too, so once the source is of another kind the target no longer answers
  // to this id.
  if ((target.Flags & CSPEC_KIND_MASK) == CSPEC_NAMED && target.NamedId() == id) target = source;
}

// ---- black generation ------------------------------------------------------

void SetBlackGeneration(int n) { BuildSeparation(State(), n); }

// The 128 has to stay the same as in State(), which builds the start-up curve.
void ResetBlackGeneration() { SetBlackGeneration(128); }

double BlackGeneration(double darkness) { return BlackGenerationFor(State().a, darkness); }

BYTE BlackTable(int m) { return State().table[std::clamp(m, 0, 255)]; }

BYTE BlackPixelLevel() { return State().blackPixel; }

// ---- plates of a ColorSPEC -------------------------------------------------

namespace {

// plate: 0 cyan, 1 magenta, 2 yellow, 3 black.
DWORD SeparateSpec(const ColorSPEC& spec, int plate) {
  int grey;
  if (spec.Flags & CSPEC_KIND_MASK) {
    const WORD inks[4] = {spec.C, spec.M, spec.Y, spec.K};
    // Scales 16 bits to 8 with rounding: no ink gives 65663 / 257 = 255, and full ink gives 128 /
    // 257 = 0.
    grey = (0xFFFF - inks[plate] + 128) / 257;
  } else {
    int r = spec.R >> 8, g = spec.G >> 8, b = spec.B >> 8;
    int m = LargestOf(r, g, b);
    if (r == g && g == b) {
      grey = plate == 3 ? r : 255;
    } else {
      const int channels[3] = {r, g, b};
      grey = plate == 3 ? State().table[m] : ColorPlateLevel(channels[plate], m);
    }
  }
  // A plate without ink is left unpainted only if the colour has ink on some plate. Paper white
  // has none, so it is still painted as 255.
  if (grey == 255 && HasKnockout(spec) && ColorSpecHasInk(spec)) return kNoneColor;
  return GreyWord(grey);
}

// plate: 0 cyan, 1 magenta, 2 yellow.
DWORD SeparateWordColorPlate(DWORD color, int plate) {
  int r = (color >> 16) & 0xFF, g = (color >> 8) & 0xFF, b = color & 0xFF;
  // Greys belong to the black plate, so the colour plates get no ink. This also keeps a largest
  // channel of 0 away from the division.
  if (r == g && g == b) return 0xFFFFFF;
  const int channels[3] = {r, g, b};
  return GreyWord(ColorPlateLevel(channels[plate], LargestOf(r, g, b)));
}

DWORD SeparateWordNone(DWORD color) { return color; }
DWORD SeparateWordCyan(DWORD color) { return SeparateWordColorPlate(color, 0); }
DWORD SeparateWordMagenta(DWORD color) { return SeparateWordColorPlate(color, 1); }
DWORD SeparateWordYellow(DWORD color) { return SeparateWordColorPlate(color, 2); }
DWORD SeparateWordBlack(DWORD color) {
  int r = (color >> 16) & 0xFF, g = (color >> 8) & 0xFF, b = color & 0xFF;
  // A grey word is already its own plate level and bypasses the curve.
  if (r == g && g == b) return color;
  return GreyWord(State().table[LargestOf(r, g, b)]);
}

// channel: the byte of a source pixel (0 blue, 1 green, 2 red), or -1 for the
// black plate.
void SeparateRowTo(int channel, BYTE* dest, const BYTE* src, int pixels, int srcStride,
                   int destStride, int rows) {
  const SeparationSTATE& s = State();
  for (int row = 0; row < rows; ++row) {
    for (int i = 0; i < pixels; ++i) {
      const BYTE* p = src + 3 * i;
      int m = LargestOf(p[0], p[1], p[2]);
      // Pixels get no shortcut for greys, unlike colour words: at start-up a pixel of 55, 55, 55
      // gives 132 on the black plate and 106 on each colour plate.
      if (channel < 0)
        dest[i] = s.table[m];
      else
        dest[i] = m == 0 ? s.blackPixel : static_cast<BYTE>(ColorPlateLevel(p[channel], m));
    }
    src += srcStride;
    dest += destStride;
  }
}

// Each ink is governed by its complement: cyan by red (byte 2), magenta by green and yellow by
// blue.
void SeparateRowCyan(BYTE* d, const BYTE* s, int n, int ss, int ds, int rows) {
  SeparateRowTo(2, d, s, n, ss, ds, rows);
}
void SeparateRowMagenta(BYTE* d, const BYTE* s, int n, int ss, int ds, int rows) {
  SeparateRowTo(1, d, s, n, ss, ds, rows);
}
void SeparateRowYellow(BYTE* d, const BYTE* s, int n, int ss, int ds, int rows) {
  SeparateRowTo(0, d, s, n, ss, ds, rows);
}
void SeparateRowBlack(BYTE* d, const BYTE* s, int n, int ss, int ds, int rows) {
  SeparateRowTo(-1, d, s, n, ss, ds, rows);
}

}  // namespace

// SeparateSpec counts plates from 0, one less than the PLATE_ numbers that index the two tables
// below.
DWORD SeparateCyan(const ColorSPEC& spec) { return SeparateSpec(spec, 0); }
DWORD SeparateMagenta(const ColorSPEC& spec) { return SeparateSpec(spec, 1); }
DWORD SeparateYellow(const ColorSPEC& spec) { return SeparateSpec(spec, 2); }
DWORD SeparateBlack(const ColorSPEC& spec) { return SeparateSpec(spec, 3); }

const ColorSeparatePROC SeparateColorWord[5] = {&SeparateWordNone, &SeparateWordCyan,
                                                &SeparateWordMagenta, &SeparateWordYellow,
                                                &SeparateWordBlack};

const RowSeparatePROC SeparateRow[5] = {nullptr, &SeparateRowCyan, &SeparateRowMagenta,
                                        &SeparateRowYellow, &SeparateRowBlack};
