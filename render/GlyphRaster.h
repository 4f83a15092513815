// The glyph rasterizer: the character operation of every device. It hands
// characters of installed faces to the device's text hook, keeps a one-glyph
// cache of the last plain glyph, renders outlines of the vector fonts layer
// by layer (outline, shadow, extrusion, hollow and double outlines) through
// the glyph scan converter, falls back to the unifont bitmaps, and draws
// one-bit bands through the pixel layer.
//
// The DeviceCONTEXT operations DrawChar, DrawGlyphEffects and DrawGlyphBitmap
// are these functions with the device first.
#pragma once

#include <cstdint>

#include "platform/win32/Types.h"
#include "render/DeviceContext.h"
#include "render/GlyphScan.h"

void GlyphDrawChar(DeviceCONTEXT* dc, std::int32_t x, std::int32_t y, std::uint32_t code);
// Whether the device draws a character from the bitmap fonts at its present
// text state (small plain text of a character the bitmap files hold), not
// from an outline: such a glyph fills the character's cell as it is.
bool GlyphDrawnFromBitmap(DeviceCONTEXT* dc, DWORD code);
// The ink of such a glyph on a line across the page: its first and last
// columns in the cell, in device pixels; false when it has none.
bool BitmapGlyphInkAcross(DeviceCONTEXT* dc, DWORD code, std::int32_t* left, std::int32_t* right);

// band: the buffer bands are rendered in (bits, and height = the rows of
// width it holds); null or without bits: a block of the scratch arena.
void GlyphDrawEffects(DeviceCONTEXT* dc, const MonoBITMAP* band, std::uint32_t effectWord,
                      const POINT* points, const BYTE* kinds, std::int32_t count, std::int32_t width,
                      std::int32_t height, std::int32_t firstRow, std::int32_t x, std::int32_t y,
                      std::uint32_t fillFlags);
void GlyphDrawBitmap(DeviceCONTEXT* dc, const MonoBITMAP* band, std::uint32_t effectWord,
                     const BYTE* glyphBits, std::int32_t width, std::int32_t height,
                     std::int32_t firstRow, std::int32_t x, std::int32_t y, std::int32_t sourceSize,
                     std::int32_t targetWidth, std::int32_t targetHeight, std::int32_t turn);

// Stroke bytes of the layer kinds 0-17 (four each, zero bytes end a list).
extern const BYTE kGlyphLayerTable[18][4];

// Fills up to four layers (ended by flags -1) for one layer kind; answers
// the number of layers.
int SetupEffectLayers(const DeviceCONTEXT* dc, GlyphLAYER* layers, int kind, int colourSlot,
                      int layerIndex);
// 1: a stroke byte has the first pen size, 2: one sweeps (or kind 6),
// 4: one has the second pen size.
int GetTextEffectFlags(int kind);

// Renders one character of the vector fonts into bitmap (bits within
// bufferSize bytes, the first 8 of which the record's header would take):
// answers the rendered rows, 0 when the character has no outline.
int RenderGlyphBitmap(MonoBITMAP* bitmap, POINT* origin, int bufferSize, DWORD code,
                      const GlyphSPEC* spec);
// The same at a square size, upright: the bitmap fonts' hook for characters
// they lack.
int RenderGlyphBitmapAtHeight(MonoBITMAP* bitmap, POINT* origin, int bufferSize, DWORD code,
                              int height);
// The missing-glyph box that stands in the cell of a character no font has
// (no outline and no code of the bitmap files): square bits of *size rows,
// (*size + 7) / 8 bytes a row, to be scaled to the cell. nullptr for codes
// that show nothing: spaces, the second half of a surrogate pair, a
// byte-order mark, the specials, and the private-use codes (a title's own
// characters, which stay blank without a font of their own).
const BYTE* MissingGlyphFor(DWORD code, int* size);
// Characters meant to show nothing: the control codes of the upper half of
// Latin-1 and the no-break space, the spaces and fillers, the joiners, marks
// of direction and other format characters, the variation selectors, the
// byte-order mark and the interlinear annotation marks.
bool MeantBlank(DWORD code);

// ---- the one-glyph cache ----
struct GlyphCACHE {
  std::uint32_t code = 0xFFFFFFFFu;  // -1 none
  std::int32_t offsetX = 0, offsetY = 0;
  std::int32_t firstRow = 0, endRow = 0;
  std::int32_t width = 0, height = 0;
};
const GlyphCACHE& TheGlyphCache();
// Glyph bitmaps are converted only over the columns that can reach the clip
// box and this many more on each side (a thin stroke's run reaching further
// is judged on the columns converted). Test entry: another margin.
constexpr std::int32_t kGlyphColumnMargin = 64;
void SetGlyphColumnMargin(std::int32_t pixels);
void InvalidateGlyphCache();
// The cached glyph is dropped when the scratch arena handed out a block since
// it was kept (ScratchGeneration) or after this call: a user of the free
// scratch space that does not go through TakeScratch says so here.
void NoteScratchRequest();

// Test entry: empties the cache.
void ResetGlyphRaster();
