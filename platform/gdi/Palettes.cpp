/*
 * Keeps logical palettes as plain lists of colour entries and builds the fixed tables they start
 * from. Calls taking a palette or DC handle first turn it into its object and give a failure value
 * when that yields null. Reads and writes of a range stop at whichever ends first, the palette or
 * the count. Stock palettes can be read but not changed.
 */
#include "platform/gdi/Palettes.h"

#include <algorithm>

#include "platform/gdi/DeviceContext.h"

namespace {

// The order matters: the halftone table takes the first ten entries for its low end and the last
// ten for its high end.
const PALETTEENTRY kStatic[20] = {
    {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},
    {0, 0, 128, 0},     {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0},
    {192, 220, 192, 0}, {166, 202, 240, 0}, {255, 251, 240, 0}, {160, 160, 164, 0},
    {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},     {255, 255, 0, 0},
    {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0}};

}  // namespace

std::vector<PALETTEENTRY> GdiDefaultPaletteEntries() {
  return std::vector<PALETTEENTRY>(std::begin(kStatic), std::end(kStatic));
}

// The static colours without entries 8 to 11, so static entry 12, the mid grey, is index 8 here.
std::vector<PALETTEENTRY> GdiVgaPaletteEntries() {
  return {{0, 0, 0, 0},     {128, 0, 0, 0},   {0, 128, 0, 0},     {128, 128, 0, 0},
          {0, 0, 128, 0},   {128, 0, 128, 0}, {0, 128, 128, 0},   {192, 192, 192, 0},
          {128, 128, 128, 0}, {255, 0, 0, 0}, {0, 255, 0, 0},     {255, 255, 0, 0},
          {0, 0, 255, 0},   {255, 0, 255, 0}, {0, 255, 255, 0},   {255, 255, 255, 0}};
}

// Always 256 entries: 10 static, 216 from the cube, 20 greys and 10 static.
std::vector<PALETTEENTRY> GdiHalftoneEntries() {
  std::vector<PALETTEENTRY> out(kStatic, kStatic + 10);
  for (int r = 0; r < 6; ++r) {
    for (int g = 0; g < 6; ++g) {
      for (int b = 0; b < 6; ++b) {
        // Six levels in steps of 51 reach exactly 0 and 255. Blue runs fastest, so a cube colour
        // sits at 10 + 36r + 6g + b.
        out.push_back(PALETTEENTRY{static_cast<BYTE>(r * 51), static_cast<BYTE>(g * 51),
                                   static_cast<BYTE>(b * 51), 0});
      }
    }
  }
  // The cube ends at 226 entries, so i runs from 1 to 20 and gives greys 12 to 242, leaving out
  // black and white.
  for (int i = 1; out.size() < 246; ++i) {
    BYTE v = static_cast<BYTE>(i * 255 / 21);
    out.push_back(PALETTEENTRY{v, v, v, 0});
  }
  out.insert(out.end(), kStatic + 10, kStatic + 20);
  return out;
}

HPALETTE CreatePalette(const LOGPALETTE* lp) {
  return GdiUnlessOutOfMemory<HPALETTE>(nullptr, [&]() -> HPALETTE {
    // The count is checked before the entries are read; 1 to 1024 are accepted.
    if (!lp || lp->palNumEntries == 0 || lp->palNumEntries > 1024) return nullptr;
    auto p = std::make_unique<GdiPalette>();
    p->entries.assign(lp->palPalEntry, lp->palPalEntry + lp->palNumEntries);
    return GdiRegister(std::move(p));
  });
}

HPALETTE CreateHalftonePalette(HDC) {
  return GdiUnlessOutOfMemory<HPALETTE>(nullptr, [&]() -> HPALETTE {
    auto p = std::make_unique<GdiPalette>();
    p->entries = GdiHalftoneEntries();
    return GdiRegister(std::move(p));
  });
}

HPALETTE SelectPalette(HDC hdc, HPALETTE palette, BOOL) {
  HDC__* dc = GdiAsDC(hdc);
  GdiPalette* p = GdiAsPalette(palette);
  // Refuses a handle that is no palette, so SelectObject cannot put another kind of object in the
  // DC here.
  if (!dc || !p) return nullptr;
  return static_cast<HPALETTE>(SelectObject(hdc, p));
}

UINT RealizePalette(HDC hdc) {
  // A true-colour screen maps no entries.
  return GdiAsDC(hdc) ? 0 : GDI_ERROR;
}

UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries) {
  GdiPalette* p = GdiAsPalette(palette);
  if (!p) return 0;
  if (!entries) return static_cast<UINT>(p->entries.size());
  UINT n = 0;
  // A start past the end copies nothing. Start 250 and count 10 on 256 entries copies 6.
  for (UINT i = start; i < p->entries.size() && n < count; ++i, ++n) entries[n] = p->entries[i];
  return n;
}

UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries) {
  GdiPalette* p = GdiAsPalette(palette);
  if (!p || !entries || p->stock) return 0;
  UINT n = 0;
  for (UINT i = start; i < p->entries.size() && n < count; ++i, ++n) p->entries[i] = entries[n];
  return n;
}

BOOL AnimatePalette(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries) {
  GdiPalette* p = GdiAsPalette(palette);
  if (!p || !entries || p->stock) return FALSE;
  // n moves on for skipped entries too, which keeps the source in step with the range. A replaced
  // entry takes the new flags, so it can be animated again only if they include PC_RESERVED.
  for (UINT i = start, n = 0; i < p->entries.size() && n < count; ++i, ++n)
    if (p->entries[i].peFlags & PC_RESERVED) p->entries[i] = entries[n];
  return TRUE;
}

BOOL ResizePalette(HPALETTE palette, UINT count) {
  GdiPalette* p = GdiAsPalette(palette);
  if (!p || p->stock || count == 0 || count > 1024) return FALSE;
  // Growing adds black entries; shrinking drops those at the end.
  p->entries.resize(count, PALETTEENTRY{0, 0, 0, 0});
  return TRUE;
}

UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF colour) {
  GdiPalette* p = GdiAsPalette(palette);
  if (!p || p->entries.empty()) return CLR_INVALID;
  int r = GetRValue(colour), g = GetGValue(colour), b = GetBValue(colour);
  UINT best = 0;
  // Minus one means nothing has been compared yet, so entry 0 is always taken first.
  long bestD = -1;
  for (UINT i = 0; i < p->entries.size(); ++i) {
    const PALETTEENTRY& e = p->entries[i];
    long dr = e.peRed - r, dg = e.peGreen - g, db = e.peBlue - b;
    long d = dr * dr + dg * dg + db * db;
    // The strict comparison gives a tie to the lowest index. For red 200 against entries of red
    // 128 and 255, other parts equal, 5184 loses to 3025.
    if (bestD < 0 || d < bestD) {
      bestD = d;
      best = i;
    }
  }
  return best;
}

COLORREF GetNearestColor(HDC hdc, COLORREF colour) {
  HDC__* dc = GdiAsDC(hdc);
  if (!dc) return CLR_INVALID;
  PixelView t = GdiDcPixels(dc);
  std::uint32_t rgb = GdiResolveColour(dc, colour);
  // The trip to the pixel format and back loses what the surface cannot hold. Without pixels the
  // resolved colour is returned as it is.
  if (t.Valid()) rgb = t.ToRgb(t.FromRgb(rgb));
  return SwapRB(rgb);
}

UINT GetSystemPaletteEntries(HDC hdc, UINT start, UINT count, PALETTEENTRY* entries) {
  if (!GdiAsDC(hdc)) return 0;
  // The list comes from the halftone table, whatever palette the DC has selected.
  std::vector<PALETTEENTRY> all = GdiHalftoneEntries();
  if (!entries) return static_cast<UINT>(all.size());
  UINT n = 0;
  for (UINT i = start; i < all.size() && n < count; ++i, ++n) entries[n] = all[i];
  return n;
}
