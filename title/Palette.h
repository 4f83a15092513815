// The 256-colour halftone palette shared by start-up, the picture cache and
// the title palettes.
#pragma once

#include "platform/gdi/GdiTypes.h"

class PaletteUSE;

// Fills 256 entries: the 6x6x6 colour cube, two greys, the highlight colour,
// a green-blue ramp and the 20 static colours.
void BuildHalftonePalette(PALETTEENTRY* entries);
// The process-wide table start-up fills; PaletteUSE copies its defaults
// from it.
PALETTEENTRY* GetGlobalHalftoneEntries();
void BuildGlobalHalftonePalette();
void ResetGlobalHalftonePalette();
// A logical palette (version 0x300, 256 entries) of BuildHalftonePalette.
HPALETTE CreateHalftonePalette();
// The static 256-entry DIB colour table (1024 bytes).
void CopyHalftoneColorTable(RGBQUAD* table);
// A logical palette of the 256 words of a PaletteUSE's Colors.
HPALETTE CreateTitlePalette(const PaletteUSE* use);
HPALETTE DuplicatePalette(HPALETTE palette);
