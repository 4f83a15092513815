// Display set-up at start-up, the two palettes of palette screens, the fixed
// dither rules (8x8 monochrome patterns, a 4x4 ordered dither over a 6x6x6
// colour cube, 16-colour mixing), the colour tables and row converters of the
// window device, the gamma table of the image readers.
#pragma once

#include <cstdint>

#include "platform/gdi/Gdi.h"
#include "render/DeviceContext.h"

struct DisplayGLOBALS {
  HFONT uiFonts[16] = {};
  std::int32_t uiFontHeight = 12;
  std::int32_t labelFontHeight = 12;
  std::int32_t dpiX = 96, dpiY = 96;
  std::int32_t screenW = 0, screenH = 0;
  HFONT createdFont = nullptr;
  COLORREF highlight = 0x02000000;  // system highlight, palette-relative
  HPALETTE vgaPalette = nullptr;
  HPALETTE ditherPalette = nullptr;
  HBRUSH whiteBrush = nullptr, blackBrush = nullptr, lightGreyBrush = nullptr;
  std::uint8_t gamma[256] = {};
  bool gammaOn = false;
};

DisplayGLOBALS& TheDisplay();

// Replaces the loading of the bitmap fonts (LoadSystemFonts, answering 1 on
// success) for tests; null restores it. ResetDisplay restores it too.
void SetBitmapFontsLoader(int (*loader)());

// Replaces the measurement of the user-interface font (the pixel height of
// the two-byte text 0xE0 0xE0, taken with GetTextExtentPoint32A); a height of
// 0 counts as that of 9 points, which keeps the stock font.
void SetUIFontMeasurer(std::int32_t (*measure)(HDC dc, HFONT font));
// Stands in for the platform's Windows version (major number, Win32s or not)
// for tests; a major of -1 restores the platform's answer, as ResetDisplay does.
void SetWindowsVersionForTest(int major, bool win32s);
// True when the system is Win32s, whose text extents are measured the old way.
bool RunningOnWin32s();
// The extent of a text: GetTextExtentPointA under Win32s, else GetTextExtentPoint32A.
void MeasureTextExtent(HDC dc, const char* text, int length, SIZE* size, bool win32s);

// 3 colour screen, 2 monochrome, 0 when the arena or the bitmap fonts fail.
int InitGdiResources();
int GetUIFontSizeClass();
int UIFontSizeClassOf(std::int32_t height);
void ReleaseGdiResources();
// Test entry: forgets everything made (deleting the GDI objects).
void ResetDisplay();

HPALETTE CreateVgaPalette();
HPALETTE CreateDitherPalette();

// entries: 256 palette entries; colour 0x00BBGGRR. First of equal distances wins.
int NearestPaletteIndex(const PALETTEENTRY* entries, COLORREF colour);
HBRUSH MakeDitherBrush(std::uint32_t colour);

void SetGamma(std::int32_t g);
void ApplyGammaTable(std::uint8_t* out, const std::uint8_t* in, std::int32_t bytesPerRow,
                     std::int32_t stride, std::int32_t rows);

// ---- dither rules (colours 0x00RRGGBB) ----
// Row r of monochrome pattern k (0..64), column 0 in the top bit.
std::uint8_t MonoPatternRow(int k, int r);
int MonoPatternOf(std::uint32_t rgb);
// Palette index (0..215) of the 6x6x6 cube for a colour at a pixel phase.
std::uint8_t DitherIndex(std::uint32_t rgb, int x, int y);
// Four-bit pixel (bit 3 bright, bit 2 red, bit 1 green, bit 0 blue) of the
// 16-colour mixture of a colour at column x of pattern row j.
std::uint8_t Mix16Pixel(std::uint32_t rgb, int x, int j);
// The 16 VGA colours and the 216 cube colours as 0x00RRGGBB.
std::uint32_t VgaColour(int i);
std::uint32_t CubeColour(int i);

// MapColors tables of the window device by screen format.
std::int32_t MapColorsMono(DeviceINFO*, std::int32_t count, const std::uint32_t* colours, void* out);
std::int32_t MapColors16(DeviceINFO*, std::int32_t count, const std::uint32_t* colours, void* out);
std::int32_t MapColors8(DeviceINFO*, std::int32_t count, const std::uint32_t* colours, void* out);

// Row converters of palette (kind 2) and 24-bit (kind 3) image rows into the
// screen's DIB format; y is the row's phase (device y minus viewport origin y).
void ConvertRowMono(std::uint8_t* out, const ImageRECORD& img, const std::uint8_t* row, int y);
void ConvertRow16(std::uint8_t* out, const ImageRECORD& img, const std::uint8_t* row, int y);
void ConvertRow8(std::uint8_t* out, const ImageRECORD& img, const std::uint8_t* row, int y);
