/*
 * Builds the 256-colour halftone set in two byte orders, palette entries (red first) and a DIB
 * colour table (blue first), and turns entry arrays into GDI palettes. BuildHalftonePalette fills
 * both the shared g_globalEntries table and the palette of CreateHalftonePalette. The shared table
 * holds zeros until BuildGlobalHalftonePalette runs, and again after ResetGlobalHalftonePalette.
 */
#include "title/Palette.h"

#include <cstring>
#include <vector>

#include "platform/gdi/Palettes.h"
#include "platform/user/SysColors.h"
#include "title/SettingsScripts.h"

namespace {

constexpr BYTE kLevels[6] = {0, 51, 102, 153, 204, 255};

constexpr BYTE kStaticColors[20][3] = {
    {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
    {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
    {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
    {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};

PALETTEENTRY g_globalEntries[256];

HPALETTE PaletteOfEntries(const PALETTEENTRY* entries) {
  // LOGPALETTE already declares one entry, so 255 more make room for 256.
  std::vector<BYTE> block(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY));
  auto* log = reinterpret_cast<LOGPALETTE*>(block.data());
  log->palVersion = 0x300;
  log->palNumEntries = 256;
  std::memcpy(log->palPalEntry, entries, 256 * sizeof(PALETTEENTRY));
  return CreatePalette(log);
}

}  // namespace

void BuildHalftonePalette(PALETTEENTRY* e) {
  // The index is a three-digit base-6 number with red as the highest digit: 100 is 2, 4, 4 and
  // gives 102, 204, 204.
  for (int i = 0; i < 216; ++i) e[i] = {kLevels[i / 36], kLevels[(i / 6) % 6], kLevels[i % 6], 0};
  // The ramp also writes 216 to 218, so the lines that set those entries must come after it.
  for (int i = 216; i < 236; ++i) e[i] = {0, kLevels[(i / 6) % 6], kLevels[i % 6], 0};
  e[216] = {192, 192, 192, 0};
  e[217] = {128, 128, 128, 0};
  // Entry 218 holds the highlight colour with its red and blue places
  // exchanged, flagged 2.
  COLORREF hl = GetSysColor(COLOR_HIGHLIGHT);
  e[218] = {GetBValue(hl), GetGValue(hl), GetRValue(hl), 2};
  for (int i = 0; i < 20; ++i)
    e[236 + i] = {kStaticColors[i][0], kStaticColors[i][1], kStaticColors[i][2], 0};
}

PALETTEENTRY* GetGlobalHalftoneEntries() { return g_globalEntries; }
void BuildGlobalHalftonePalette() { BuildHalftonePalette(g_globalEntries); }
void ResetGlobalHalftonePalette() { std::memset(g_globalEntries, 0, sizeof g_globalEntries); }

HPALETTE CreateHalftonePalette() {
  PALETTEENTRY entries[256];
  BuildHalftonePalette(entries);
  return PaletteOfEntries(entries);
}

void CopyHalftoneColorTable(RGBQUAD* t) {
  for (int i = 0; i < 216; ++i) t[i] = {kLevels[i % 6], kLevels[(i / 6) % 6], kLevels[i / 36], 0};
  t[216] = {192, 192, 192, 0};
  t[217] = {128, 128, 128, 0};
  // A fixed dark blue (blue is the first byte), where the palette takes the system highlight
  // colour.
  t[218] = {128, 0, 0, 0};
  for (int i = 219; i < 236; ++i) t[i] = {kLevels[i % 6], kLevels[(i / 6) % 6], 0, 0};
  for (int i = 0; i < 20; ++i) t[236 + i] = {kStaticColors[i][2], kStaticColors[i][1], kStaticColors[i][0], 0};
}

HPALETTE CreateTitlePalette(const PaletteUSE* use) {
  PALETTEENTRY entries[256] = {};
  if (use && use->Colors) {
    int n = static_cast<int>(use->Colors->GetSize());
    // A short array leaves the remaining entries zero. The lowest byte is red: 0x00112233 gives
    // red 0x33, green 0x22, blue 0x11 and flags 0.
    for (int i = 0; i < 256 && i < n; ++i) {
      DWORD w = use->Colors->GetAt(i);
      entries[i] = {static_cast<BYTE>(w), static_cast<BYTE>(w >> 8), static_cast<BYTE>(w >> 16),
                    static_cast<BYTE>(w >> 24)};
    }
  }
  return PaletteOfEntries(entries);
}

HPALETTE DuplicatePalette(HPALETTE palette) {
  PALETTEENTRY entries[256] = {};
  // A source with fewer entries leaves the rest zero; the copy still has 256.
  GetPaletteEntries(palette, 0, 256, entries);
  return PaletteOfEntries(entries);
}
