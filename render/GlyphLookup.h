// Glyph lookup and placement: which font draws a character, its outline in
// 24.8 device units and the cell it occupies, and the glyph-source hooks
// through which installed Windows faces answer for themselves.
#pragma once

#include <cstdint>

#include "platform/win32/Types.h"
#include "render/FontDirectory.h"
#include "render/GlyphDecode.h"
#include "render/TextState.h"

// ---- glyph-source hooks of installed faces ----
// `source` is the font table's record of the face (the file word of a
// Windows-kind directory entry, the record word of a vector-font entry).
using GdiCharAdvanceFn = std::int32_t (*)(const void* source, DWORD code, const GlyphSPEC* spec);
using GdiGlyphOutlineFn = int (*)(const void* source, POINT* points, BYTE* kinds, DWORD code,
                                  const GlyphSPEC* spec, POINT* placement, BYTE* flags,
                                  std::int32_t hintWidth, std::int32_t hintHeight);
using GdiKerningFn = std::int32_t (*)(const void* source, DWORD left, DWORD right,
                                      const GlyphSPEC* spec);
// How a character stands in vertical text: the form byte, and two offsets
// (16.16 of the character size) that move it in its box.
using GdiVerticalGlyphFormFn = int (*)(DWORD code, DWORD encoded, DWORD styleBits,
                                       const GlyphSPEC* spec, std::int32_t offsets[2],
                                       const void* source);

// The style of an installed face as kWesternStyle* bits.
using GdiFaceStyleFn = DWORD (*)(const void* source);

struct GlyphSourceHOOKS {
  GdiHasCharFn hasChar = nullptr;
  GdiCharAdvanceFn advance = nullptr;
  GdiGlyphOutlineFn outline = nullptr;
  GdiKerningFn kerning = nullptr;
  GdiVerticalGlyphFormFn verticalForm = nullptr;
  GdiFaceStyleFn faceStyle = nullptr;
};
// Installs the hooks (null: removes them all); until then the engine draws
// and measures with its own vector and bitmap fonts only.
void InstallGlyphSourceHooks(const GlyphSourceHOOKS* hooks);
// The kerning of a pair in an installed face, through the kerning hook (0
// without one).
std::int32_t GdiKerning(const void* source, DWORD left, DWORD right, const GlyphSPEC* spec);
const GlyphSourceHOOKS& TheGlyphSourceHooks();
bool GlyphHooksInstalled();

// ---- shared state ----
// The process-wide point and point-kind buffers that RenderGlyph fills.
POINT* GlyphPointBuffer();
BYTE* GlyphKindBuffer();
// Stretch words (1/256 em), set around one DrawChar of an extensible symbol.
void SetGlyphStretch(std::int32_t x, std::int32_t y);
// Ideograph scale words (16.16): cleared by every RenderGlyph; the font
// flag for vertical scale and GdiHasChar set them.
std::int32_t* GlyphIdeographScale();
// The yen switch: while it is on, installed western faces show a backslash
// as the yen sign U+00A5 (the Japanese code pages put the yen there).
int& GlyphYenSwitch();
// Set by ChooseFontForChar when the answer stands for an installed face.
bool WindowsFontChosen();

// ---- lookups ----
// Size-class bit of a code in the coverage words of vector fonts.
DWORD GetCodeSizeClass(DWORD code);
// Parameter class of a code (1 digits, 2 brackets, 3 plus/equals/times/divide, 0 others).
int GlyphParamClass(DWORD code);
// A parameter byte in 100..200 gives value - 160; any other byte the font
// default + (value as a signed byte) - 160.
int ResolveGlyphParam(BYTE value, BYTE fontDefault);

// Turned axes: axes receives the design x axis and the design y axis in cell
// units (x axis x, x axis y, y axis x, y axis y; x runs along the width, y
// down the height). For the four cell corners origin, advance, opposite and
// height, cornerOrder receives the one of the caller's four corner slots
// (corners[0..3]: top left, top right, bottom right, bottom left) that holds
// each. corners is only pointed into, never read or written.
void GetGlyphAxes(std::int8_t axes[4], int placementClass, int orientation, POINT* cornerOrder[4],
                  POINT corners[4]);

// The vector font for a character of the size class. A letter that an
// installed western face leaves to the program's own fonts is drawn in the
// own font of the installed face's style (slant, weight, pitch, serif), so
// that it keeps the look of the letters around it.
VctFontENTRY* ChooseFontForChar(FontID western, FontID font, DWORD sizeClassBit, int useDirectory);

// Outline of one character for the request in 24.8 device units relative to the
// glyph's design origin. placement receives the bounding box (entries 0, 1)
// and the four cell corners (2 .. 5). Answers the point count (0: nothing to
// draw) and the result flags (bit 3 non-zero winding, bit 0 an em of 1024
// without winding mark).
int RenderGlyph(POINT* points, BYTE* kinds, DWORD code, const GlyphSPEC* spec, POINT placement[6],
                BYTE* flags, std::int32_t hintWidth, std::int32_t hintHeight);

// Test entry: removes the hooks and clears the stretch and scale words.
void ResetGlyphLookup();
