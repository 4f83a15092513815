// Logical palettes. The screen is true colour, so palettes are accepted and
// kept (PALETTEINDEX colours and DIB_PAL_COLORS tables read them) but never
// change what the screen shows.
#pragma once

#include <vector>

#include "platform/gdi/GdiTypes.h"

HPALETTE CreatePalette(const LOGPALETTE* palette);
HPALETTE CreateHalftonePalette(HDC dc);
HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL background);
UINT RealizePalette(HDC dc);
UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries);
UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries);
// Replaces only the entries marked PC_RESERVED in the range.
BOOL AnimatePalette(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries);
BOOL ResizePalette(HPALETTE palette, UINT count);
UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF colour);
COLORREF GetNearestColor(HDC dc, COLORREF colour);
// The colours a 256-colour palette screen would hold (the halftone spread).
UINT GetSystemPaletteEntries(HDC dc, UINT start, UINT count, PALETTEENTRY* entries);

// ---- Shared by the GDI's own code.
// The 20 static colours of the default palette.
std::vector<PALETTEENTRY> GdiDefaultPaletteEntries();
// The 16 colours of 4-bit bitmaps.
std::vector<PALETTEENTRY> GdiVgaPaletteEntries();
// A 256-colour spread: the static colours at both ends, a 6x6x6 colour cube
// and a grey ramp between.
std::vector<PALETTEENTRY> GdiHalftoneEntries();
