// Colour records of the text formats (ColorSPEC) with their conversions, and
// colour separation: a colour word, a ColorSPEC or a row of 24-bit pixels
// turned into the grey level of one printing plate.
//
// Colour words handed to the device are 0x00RRGGBB; COLORREF below is the
// Windows order 0x00BBGGRR. A plate grey is g * 0x010101, g from 0 (full ink)
// to 255 (no ink).
#pragma once

#include <cstddef>

#include "platform/win32/Types.h"

// ColorSPEC::Flags.
enum : WORD {
  CSPEC_KIND_MASK = 0x0300,
  CSPEC_RGB = 0x0000,
  CSPEC_CMYK = 0x0100,
  CSPEC_RGB_CMYK = 0x0200,  // RGB on screen, CMYK on the plates
  CSPEC_NAMED = 0x0300,
  CSPEC_KNOCKOUT_MASK = 0x00E0,
  CSPEC_KNOCKOUT = 0x0020,  // the plates without ink may stay unpainted
  CSPEC_NONE = 0xFFFF,
};

// The "leave unpainted" colour word.
constexpr DWORD kNoneColor = 0x20FFFFFF;

// Plate numbers.
enum : int { PLATE_NONE = 0, PLATE_CYAN = 1, PLATE_MAGENTA = 2, PLATE_YELLOW = 3, PLATE_BLACK = 4 };

// 16 bytes in the files, little-endian, every field 16-bit. A named colour
// keeps its 32-bit id where R and G stand (R the low half) and its ink in
// C, M, Y, K.
struct ColorSPEC {
  WORD Flags = 0;
  WORD R = 0, G = 0, B = 0;
  WORD C = 0, M = 0, Y = 0, K = 0;

  DWORD NamedId() const { return static_cast<DWORD>(R) | static_cast<DWORD>(G) << 16; }
};

constexpr std::size_t kColorSpecSize = 16;
ColorSPEC ColorSpecFromBytes(const BYTE* bytes);
void ColorSpecToBytes(const ColorSPEC& spec, BYTE* bytes);

COLORREF ColorSpecToRGB(const ColorSPEC& spec);
COLORREF CmykSpecToRGB(const ColorSPEC& spec);
void CmykToRgb16(WORD c, WORD m, WORD y, WORD k, WORD& r, WORD& g, WORD& b);
void RgbToCmyk16(WORD r, WORD g, WORD b, WORD& c, WORD& m, WORD& y, WORD& k);
void ColorSpecFromRGB(COLORREF color, ColorSPEC& spec);
// Bit 31 set: CMYK, 7 bits a channel (C 21-27, M 14-20, Y 7-13, K 0-6);
// clear: the RGB high bytes as a COLORREF. Bit 30: the knockout bits.
DWORD PackColorSpec(const ColorSPEC& spec);
bool ColorSpecHasInk(const ColorSPEC& spec);
bool ColorSpecEqual(const ColorSPEC& a, const ColorSPEC& b);
// Copies source over target when target is the named colour id.
void ReplaceNamedColor(DWORD id, ColorSPEC& target, const ColorSPEC& source);

// Black generation: BG(x) = x * (x^2 * a + 1 - a), a = (256 - n) / n
// (1e10 for n = 0). Start-up uses n = 128, a = 1.
void SetBlackGeneration(int n);
// Back to the start-up curve.
void ResetBlackGeneration();
double BlackGeneration(double darkness);
// The black plate's grey for a pixel whose largest channel is m.
BYTE BlackTable(int m);
// The colour plates' grey for a black pixel.
BYTE BlackPixelLevel();

DWORD SeparateCyan(const ColorSPEC& spec);
DWORD SeparateMagenta(const ColorSPEC& spec);
DWORD SeparateYellow(const ColorSPEC& spec);
DWORD SeparateBlack(const ColorSPEC& spec);

// Colour words (0x00RRGGBB) by plate number 0..4.
using ColorSeparatePROC = DWORD (*)(DWORD color);
extern const ColorSeparatePROC SeparateColorWord[5];

// Rows of 24-bit pixels (blue, green, red) to one plate byte a pixel, by
// plate number 1..4 (entry 0 is null). Strides are in bytes.
using RowSeparatePROC = void (*)(BYTE* dest, const BYTE* src, int pixels, int srcStride,
                                 int destStride, int rows);
extern const RowSeparatePROC SeparateRow[5];
