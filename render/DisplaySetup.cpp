/*
 * Keeps one global display record and turns true colours into patterns for 2-, 16- and 256-colour
 * screens. InitGdiResources fills the record with screen metrics, fonts and the highlight colour;
 * the palette makers cache their handles in it, and ReleaseGdiResources deletes what was created.
 * It has to run before CreateDitherPalette, which copies the highlight. MonoPatternRow underlies
 * both the monochrome and the 16-colour rule, while DitherIndex serves 256 colours. The MapColors
 * tables and the row converters apply these same rules, one per palette colour, the other per
 * pixel.
 */
#include "render/DisplaySetup.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/kernel/System.h"
#include "platform/user/Paint.h"
#include "render/BitmapFont.h"
#include "render/ScratchArena.h"

namespace {

DisplayGLOBALS g_display;
int (*g_bitmapFontsLoader)() = nullptr;
std::int32_t (*g_measureUIFont)(HDC, HFONT) = nullptr;
// The Windows version start-up goes by: its major number and whether it is
// Win32s; a test may stand in for the platform's answer (major -1: none).
int g_testMajor = -1;
bool g_testWin32s = false;

struct WindowsVERSION {
  int major;
  bool win32s;
};

// A test major of 0 or more wins over the system. If GetVersionExA fails, version 4 without Win32s
// is assumed, which selects the newer font path in InitGdiResources.
WindowsVERSION CurrentWindowsVersion() {
  if (g_testMajor >= 0) return {g_testMajor, g_testWin32s};
  OSVERSIONINFOA v{};
  // GetVersionExA needs the structure size filled in beforehand, or it fails.
  v.dwOSVersionInfoSize = sizeof v;
  if (!GetVersionExA(&v)) return {4, false};
  return {static_cast<int>(v.dwMajorVersion), v.dwPlatformId == VER_PLATFORM_WIN32s};
}

// Threshold of row r, column c of the 8x8 monochrome patterns.
constexpr std::uint8_t kMonoOrder[8][8] = {
    {1, 49, 16, 61, 3, 51, 14, 63},  {41, 26, 35, 20, 43, 28, 33, 18},
    {11, 59, 7, 55, 9, 57, 5, 53},   {39, 22, 45, 32, 37, 24, 47, 30},
    {4, 52, 13, 64, 2, 50, 15, 62},  {44, 27, 34, 17, 42, 25, 36, 19},
    {10, 58, 6, 54, 12, 60, 8, 56},  {38, 23, 48, 29, 40, 21, 46, 31},
};

// Thresholds of the 4x4 ordered dither over the colour cube.
constexpr std::uint8_t kCubeOrder[4][4] = {
    {2, 28, 8, 34}, {40, 15, 47, 21}, {12, 37, 5, 31}, {50, 24, 44, 18}};

constexpr std::uint8_t kCubeLevels[6] = {0, 51, 102, 153, 204, 255};

// These take 0x00RRGGBB. A COLORREF has red in the low byte and must go through GetRValue and its
// companions instead.
inline int R(std::uint32_t c) { return (c >> 16) & 0xFF; }
inline int G(std::uint32_t c) { return (c >> 8) & 0xFF; }
inline int B(std::uint32_t c) { return c & 0xFF; }

inline int Clamp64(int k) { return k < 0 ? 0 : (k > 64 ? 64 : k); }

// Falls back to black when there is no palette or the index is past its end, such as 16 in a
// 16-colour image. The mask drops the unused top byte.
std::uint32_t PaletteColour(const ImageRECORD& img, int index) {
  if (img.palette == nullptr) return 0;
  int n = img.kind == kImage4 ? 16 : 256;
  return index < n ? img.palette[index] & 0xFFFFFF : 0;
}

// The colour of pixel x of an image row of kind 2 or 3.
std::uint32_t PixelColour(const ImageRECORD& img, const std::uint8_t* row, int x) {
  if (img.kind == kImage24) {
    // Bytes are stored blue, green, red: 10 20 30 in hex becomes 0x302010.
    const std::uint8_t* p = row + x * 3;
    return (static_cast<std::uint32_t>(p[2]) << 16) | (p[1] << 8) | p[0];
  }
  // Palette images use a whole byte per pixel here, even those with 16 colours.
  return PaletteColour(img, row[x]);
}

}  // namespace

void MeasureTextExtent(HDC dc, const char* text, int length, SIZE* size, bool win32s) {
  if (win32s) GetTextExtentPointA(dc, text, length, size);
  else GetTextExtentPoint32A(dc, text, length, size);
}

namespace {

// The height of the two-byte text 0xE0 0xE0 in the font.
std::int32_t MeasureTwoByteHeight(HDC dc, HFONT font, bool win32s) {
  // The previous font goes back into the DC afterwards, since the caller still owns the DC and
  // goes on using it.
  HGDIOBJ old = SelectObject(dc, font);
  // Starting from zero means a call that writes nothing yields height 0, which InitGdiResources
  // replaces with its 9-point height.
  SIZE size{0, 0};
  MeasureTextExtent(dc, "\xE0\xE0", 2, &size, win32s);
  SelectObject(dc, old);
  return size.cy;
}

}  // namespace

DisplayGLOBALS& TheDisplay() { return g_display; }

void SetBitmapFontsLoader(int (*loader)()) { g_bitmapFontsLoader = loader; }
void SetUIFontMeasurer(std::int32_t (*measure)(HDC, HFONT)) { g_measureUIFont = measure; }
bool RunningOnWin32s() { return CurrentWindowsVersion().win32s; }

// With a negative major the win32s argument has no effect, because CurrentWindowsVersion then asks
// the system.
void SetWindowsVersionForTest(int major, bool win32s) {
  g_testMajor = major;
  g_testWin32s = win32s;
}

// The thresholds are 1 to 64, each used once, so pattern k has exactly k pixels set in its 8x8
// cell. Example: k 32, row 0 passes 1, 16, 3 and 14 in columns 0, 2, 4 and 6, giving 0xAA.
std::uint8_t MonoPatternRow(int k, int r) {
  k = Clamp64(k);
  std::uint8_t bits = 0;
  for (int c = 0; c < 8; ++c)
    if (kMonoOrder[r & 7][c] <= k) bits = static_cast<std::uint8_t>(bits | (0x80 >> c));
  return bits;
}

// The weights add up to 256, so the shift by 10 maps brightness to 0..64. White gives (65407 +
// 512) >> 10 = 64, pure red 20274 >> 10 = 19, black 0.
int MonoPatternOf(std::uint32_t rgb) {
  int lum = (77 * R(rgb) + 38) + (151 * G(rgb) + 75) + (28 * B(rgb) + 14);
  return (lum + 512) >> 10;
}

std::uint8_t DitherIndex(std::uint32_t rgb, int x, int y) {
  int t = kCubeOrder[y & 3][x & 3];
  // A channel lies between two cube levels 51 apart, and the remainder decides how many pixels
  // take the upper one. For 128 the level is 2 with remainder 26, so 8 of the 16 thresholds raise
  // it to 3. 255 leaves no remainder and stays at 5, which keeps the index within 215.
  auto level = [t](int v) { return v / 51 + (v % 51 >= t ? 1 : 0); };
  return static_cast<std::uint8_t>(36 * level(R(rgb)) + 6 * level(G(rgb)) + level(B(rgb)));
}

// Channels are halved to 0..128, and the largest, g, picks the case: dark colours only, bright
// colours only, or a mixture of both.
std::uint8_t Mix16Pixel(std::uint32_t rgb, int x, int j) {
  int h[3] = {(R(rgb) + 1) >> 1, (G(rgb) + 1) >> 1, (B(rgb) + 1) >> 1};
  auto bit = [x, j](int density) { return (MonoPatternRow(density, j) >> (7 - (x & 7))) & 1; };
  int g = h[0] > h[1] ? h[0] : h[1];
  if (h[2] > g) g = h[2];
  int out = 0;
  // Without the bright bit a channel shows 0x80, so 64 already means every pixel: 0x800000 gives a
  // solid 4.
  if (g <= 64) {
    for (int c = 0; c < 3; ++c) out |= bit(h[c]) << (2 - c);
    return static_cast<std::uint8_t>(out);
  }
  // Only a channel of 255 reaches 128. All pixels are then bright, and the densities are halved to
  // fit 0..64.
  if (g == 128) {
    out = 8;
    for (int c = 0; c < 3; ++c) out |= bit(h[c] >> 1) << (2 - c);
    return static_cast<std::uint8_t>(out);
  }
  // Bright pixels get density g - 64. A channel counts double on them, so l of them carry 2 * l
  // and h - 2 * l dark pixels supply the rest. Grey 192 has h = 96, bright density 32 and l = 32:
  // half the pixels become 15, the other half 7, averaging about 192.
  out = bit(g - 64) << 3;
  int k = 128 - g;
  for (int c = 0; c < 3; ++c) {
    int l = h[c] > k ? (h[c] - k + 1) >> 1 : 0;
    int v = bit(l) | (bit(Clamp64(2 * l - h[c] + 64)) ^ 1);
    out |= v << (2 - c);
  }
  return static_cast<std::uint8_t>(out);
}

// The index bits match those of Mix16Pixel. Index 8 has no colour bit and is therefore black like
// 0, while 7 is 0x808080.
std::uint32_t VgaColour(int i) {
  int v = i >= 8 ? 0xFF : 0x80;
  return ((i & 4) ? static_cast<std::uint32_t>(v) << 16 : 0) | ((i & 2) ? v << 8 : 0) | ((i & 1) ? v : 0);
}

// Reverses the packing of DitherIndex and needs i in 0..215. Example: 129 splits into levels 3, 3,
// 3, which is 0x999999.
std::uint32_t CubeColour(int i) {
  return (static_cast<std::uint32_t>(kCubeLevels[i / 36]) << 16) | (kCubeLevels[(i / 6) % 6] << 8) |
         kCubeLevels[i % 6];
}

int UIFontSizeClassOf(std::int32_t h) {
  if (h < 15) return 0;
  if (h <= 18) return 1;
  if (h <= 22) return 2;
  return 3;
}

int GetUIFontSizeClass() { return UIFontSizeClassOf(g_display.uiFontHeight); }

int InitGdiResources() {
  DisplayGLOBALS& d = g_display;
  d.whiteBrush = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  d.blackBrush = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  d.lightGreyBrush = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
  // Both failure returns come before GetDC, so neither has a screen DC to release.
  if (!InitScratchArena(kScratchArenaSize)) {
    SetLoaderError(kLoaderErrorMemory, "Not Enough Memory!");
    return 0;
  }
  if (!(g_bitmapFontsLoader != nullptr ? g_bitmapFontsLoader() : LoadSystemFonts())) return 0;
  HDC screen = GetDC(nullptr);
  const WindowsVERSION version = CurrentWindowsVersion();
  HFONT font = static_cast<HFONT>(GetStockObject(version.major >= 4 ? DEFAULT_GUI_FONT : SYSTEM_FONT));
  d.dpiX = GetDeviceCaps(screen, LOGPIXELSX);
  d.dpiY = GetDeviceCaps(screen, LOGPIXELSY);
  d.screenW = GetDeviceCaps(screen, HORZRES);
  d.screenH = GetDeviceCaps(screen, VERTRES);
  int bits = GetDeviceCaps(screen, BITSPIXEL);
  int planes = GetDeviceCaps(screen, PLANES);
  // The pixel height of 9 points.
  std::int32_t a = static_cast<std::int32_t>((d.dpiY * 9 + 0.5) / 72);
  // At 96 dpi the 9-point height a is 12 pixels, at 120 dpi it is 15.
  std::int32_t measured =
      g_measureUIFont ? g_measureUIFont(screen, font) : MeasureTwoByteHeight(screen, font, version.win32s);
  if (measured <= 0) measured = a;
  d.uiFontHeight = d.labelFontHeight = measured;
  if (version.major >= 4) {
    // A difference of up to 2 pixels is tolerated: with a = 12, stock fonts measuring 10 to 14
    // stay and one of 15 is replaced.
    if (measured - a > 2 || a - measured > 2) {
      // A negative height asks for the character height rather than the cell height, which would
      // include internal leading.
      d.createdFont = CreateFontA(-a, 0, 0, 0, 400, 0, 0, 0, 134 /* GB2312 */, 0, 0, 1 /* draft */,
                                  0x10 /* roman */ | 1 /* fixed pitch */, "");
      // If creation fails the stock font stays in use, yet both heights still become a.
      if (d.createdFont) font = d.createdFont;
      d.uiFontHeight = d.labelFontHeight = a;
    }
  } else if (version.win32s && GetUIFontSizeClass() > 0) {
    // Labels keep the bitmap-font heights of the size class.
    static constexpr std::int32_t kLabelHeights[3] = {13, 16, 20};
    // The test for a class above 0 keeps this index from going negative. A measured height of 16
    // is class 1, so labels get 13 while uiFontHeight remains 16.
    d.labelFontHeight = kLabelHeights[GetUIFontSizeClass() - 1];
  }
  // Read only after the heights are final, because the class selects the slots: a height of 12
  // fills 4 and 8.
  int cls = GetUIFontSizeClass();
  d.uiFonts[4 + cls] = font;
  d.uiFonts[8 + cls] = font;
  COLORREF hl = GdiSystemColor(COLOR_HIGHLIGHT);
  d.highlight = 0x02000000 | (hl & 0xFFFFFF);
  ReleaseDC(nullptr, screen);
  // Planes count too, since a 16-colour screen may report 1 bit per pixel on several planes.
  return (bits > 1 || planes > 1) ? 3 : 2;
}

HPALETTE CreateVgaPalette() {
  // The record owns the handle, so callers must not delete it. A failed creation stores null, and
  // the next call tries again.
  if (g_display.vgaPalette) return g_display.vgaPalette;
  // The LOGPALETTE is built in the shared work block.
  auto* lp = reinterpret_cast<LOGPALETTE*>(SharedScratchBlock());
  // The work block is shared, so its contents need to last only until CreatePalette returns.
  lp->palVersion = 0x300;
  lp->palNumEntries = 16;
  for (int i = 0; i < 16; ++i) {
    std::uint32_t c = VgaColour(i);
    lp->palPalEntry[i] = PALETTEENTRY{static_cast<BYTE>(R(c)), static_cast<BYTE>(G(c)),
                                      static_cast<BYTE>(B(c)), 0};
  }
  g_display.vgaPalette = CreatePalette(lp);
  return g_display.vgaPalette;
}

HPALETTE CreateDitherPalette() {
  if (g_display.ditherPalette) return g_display.ditherPalette;
  auto* lp = reinterpret_cast<LOGPALETTE*>(SharedScratchBlock());
  lp->palVersion = 0x300;
  lp->palNumEntries = 219;
  // Cube colours must occupy entries 0 to 215 in this order, because DitherIndex results and the
  // MakeDitherBrush colour table are used as indices into this palette.
  for (int i = 0; i < 216; ++i) {
    std::uint32_t c = CubeColour(i);
    lp->palPalEntry[i] = PALETTEENTRY{static_cast<BYTE>(R(c)), static_cast<BYTE>(G(c)),
                                      static_cast<BYTE>(B(c)), 0};
  }
  // The cube's own greys are multiples of 51, so these two and the highlight need entries of their
  // own.
  lp->palPalEntry[216] = PALETTEENTRY{192, 192, 192, 0};
  lp->palPalEntry[217] = PALETTEENTRY{128, 128, 128, 0};
  COLORREF hl = g_display.highlight;
  lp->palPalEntry[218] = PALETTEENTRY{GetRValue(hl), GetGValue(hl), GetBValue(hl), 0};
  g_display.ditherPalette = CreatePalette(lp);
  return g_display.ditherPalette;
}

// Deletes only what was created here; the stock brushes are left alone. Clearing the handles makes
// a second call harmless and lets the palettes be made again.
void ReleaseGdiResources() {
  DisplayGLOBALS& d = g_display;
  if (d.createdFont) DeleteObject(d.createdFont);
  if (d.vgaPalette) DeleteObject(d.vgaPalette);
  if (d.ditherPalette) DeleteObject(d.ditherPalette);
  d.createdFont = nullptr;
  d.vgaPalette = nullptr;
  d.ditherPalette = nullptr;
}

void ResetDisplay() {
  // Must come before the record is overwritten, or the handles would be lost undeleted.
  ReleaseGdiResources();
  g_display = DisplayGLOBALS{};
  g_bitmapFontsLoader = nullptr;
  g_measureUIFont = nullptr;
  g_testMajor = -1;
  g_testWin32s = false;
}

// Reads 256 entries regardless of how many are filled, so the caller must supply a full array.
int NearestPaletteIndex(const PALETTEENTRY* e, COLORREF colour) {
  int best = 0;
  long bestD = -1;
  for (int i = 0; i < 256; ++i) {
    long dr = e[i].peRed - static_cast<long>(GetRValue(colour));
    long dg = e[i].peGreen - static_cast<long>(GetGValue(colour));
    long db = e[i].peBlue - static_cast<long>(GetBValue(colour));
    long dist = dr * dr + dg * dg + db * db;
    if (bestD < 0 || dist < bestD) {
      bestD = dist;
      best = i;
    }
  }
  return best;
}

// Returns a new brush on each call, owned by the caller. The image is built in a static buffer, so
// two threads must not run this at once.
HBRUSH MakeDitherBrush(std::uint32_t colour) {
  // A packed 8x8 DIB of cube indices: header, the 216 palette indices of the
  // dither palette (so the brush draws whatever palette the DC has realized),
  // then 8 rows of 8 bytes.
  alignas(4) static std::uint8_t packed[40 + 216 * 2 + 64];
  std::memset(packed, 0, sizeof packed);
  auto* h = reinterpret_cast<BITMAPINFOHEADER*>(packed);
  h->biSize = 40;
  h->biWidth = 8;
  h->biHeight = 8;
  h->biPlanes = 1;
  h->biBitCount = 8;
  h->biClrUsed = 216;
  h->biXPelsPerMeter = h->biYPelsPerMeter = 4000;
  // Entry i holds palette index i, so pixel values pass straight through to the DC's palette.
  for (WORD i = 0; i < 216; ++i) std::memcpy(packed + 40 + 2 * i, &i, 2);
  std::uint8_t* bits = packed + 40 + 216 * 2;
  // A positive biHeight means rows are stored bottom up, hence 7 - y. Rows of 8 bytes need no
  // padding.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) bits[(7 - y) * 8 + x] = DitherIndex(colour, x, y);
  return CreateDIBPatternBrushPt(packed, DIB_PAL_COLORS);
}

// g is an exponent in units of 1/16384. At exactly 1.0 the table is left as it was and only the
// flag is cleared.
void SetGamma(std::int32_t g) {
  if (g == 0x4000) {
    g_display.gammaOn = false;
    return;
  }
  float e = static_cast<float>(g) / 16384.0f;
  float lnJ[255];
  for (int j = 0; j < 255; ++j) lnJ[j] = static_cast<float>(std::log((j + 0.5) / 255.0));
  // The ends are fixed by hand, as the logarithm of 0 is not finite.
  g_display.gamma[0] = 0;
  g_display.gamma[255] = 255;
  for (int i = 1; i < 255; ++i) {
    // Counting the midpoints passed amounts to rounding 255 * (i / 255)^e. For g = 0x8000 and i =
    // 128 that is 64.25, so n stops at 64.
    float lnI = static_cast<float>(std::log(i / 255.0)) * e;
    int n = 0;
    while (n < 255 && lnI >= lnJ[n]) ++n;
    g_display.gamma[i] = static_cast<std::uint8_t>(n);
  }
  g_display.gammaOn = true;
}

// Does not look at gammaOn; that is up to the caller. Both buffers share one stride, bytes past
// bytesPerRow stay untouched, and in may be the same buffer as out.
void ApplyGammaTable(std::uint8_t* out, const std::uint8_t* in, std::int32_t bytesPerRow,
                     std::int32_t stride, std::int32_t rows) {
  for (std::int32_t r = 0; r < rows; ++r)
    for (std::int32_t i = 0; i < bytesPerRow; ++i)
      out[static_cast<std::size_t>(r) * stride + i] = g_display.gamma[in[static_cast<std::size_t>(r) * stride + i]];
}

// A null out asks for the table size in bytes; a filled table returns 0. The size is 8 pattern
// rows of 256 colours, one byte each, with all colours of a row together.
std::int32_t MapColorsMono(DeviceINFO* d, std::int32_t count, const std::uint32_t* colours, void* out) {
  if (count != 256) return CopyMapColors(d, count, colours, out);
  if (out == nullptr) return 2048;
  auto* t = static_cast<std::uint8_t*>(out);
  for (int i = 0; i < 256; ++i) {
    int k = MonoPatternOf(colours[i]);
    for (int j = 0; j < 8; ++j) t[j * 256 + i] = MonoPatternRow(k, j);
  }
  return 0;
}

std::int32_t MapColors16(DeviceINFO* d, std::int32_t count, const std::uint32_t* colours, void* out) {
  if (count != 256) return CopyMapColors(d, count, colours, out);
  // 8 rows times 256 colours times 4 bytes, each byte holding two pixels.
  if (out == nullptr) return 8192;
  auto* t = static_cast<std::uint8_t*>(out);
  for (int i = 0; i < 256; ++i)
    for (int j = 0; j < 8; ++j) {
      // Eight 4-bit pixels in DIB order: the first pixel in the high nibble of the first byte.
      std::uint8_t* w = t + (static_cast<std::size_t>(j) * 256 + i) * 4;
      for (int b = 0; b < 4; ++b)
        w[b] = static_cast<std::uint8_t>((Mix16Pixel(colours[i], 2 * b, j) << 4) | Mix16Pixel(colours[i], 2 * b + 1, j));
    }
  return 0;
}

std::int32_t MapColors8(DeviceINFO* d, std::int32_t count, const std::uint32_t* colours, void* out) {
  if (count != 256) return CopyMapColors(d, count, colours, out);
  // The cube dither repeats every 4 pixels, so 4 rows of 4 bytes per colour are enough.
  if (out == nullptr) return 4096;
  auto* t = static_cast<std::uint8_t*>(out);
  for (int i = 0; i < 256; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) t[(static_cast<std::size_t>(j) * 256 + i) * 4 + k] = DitherIndex(colours[i], k, j);
  return 0;
}

void ConvertRowMono(std::uint8_t* out, const ImageRECORD& img, const std::uint8_t* row, int y) {
  // Pixels are only ORed in below, so old bits must go first. A width of 10 clears 2 bytes;
  // padding beyond them is not written.
  std::memset(out, 0, static_cast<std::size_t>((img.width + 7) / 8));
  for (int x = 0; x < img.width; ++x) {
    int k = MonoPatternOf(PixelColour(img, row, x));
    // The shift brings the pattern's column for x up to bit 7, where the mask tests it.
    if ((MonoPatternRow(k, y & 7) << (x & 7)) & 0x80) out[x >> 3] = static_cast<std::uint8_t>(out[x >> 3] | (0x80 >> (x & 7)));
  }
}

void ConvertRow16(std::uint8_t* out, const ImageRECORD& img, const std::uint8_t* row, int y) {
  std::memset(out, 0, static_cast<std::size_t>((img.width + 1) / 2));
  for (int x = 0; x < img.width; ++x) {
    std::uint8_t p = Mix16Pixel(PixelColour(img, row, x), x, y & 7);
    // Even columns go to the high nibble, so a width of 5 uses 3 bytes and leaves the last low
    // nibble 0.
    out[x >> 1] = static_cast<std::uint8_t>(out[x >> 1] | ((x & 1) ? p : p << 4));
  }
}

void ConvertRow8(std::uint8_t* out, const ImageRECORD& img, const std::uint8_t* row, int y) {
  // No clearing is needed, since each pixel writes its whole byte. DitherIndex wraps y itself.
  for (int x = 0; x < img.width; ++x) out[x] = DitherIndex(PixelColour(img, row, x), x, y);
}
