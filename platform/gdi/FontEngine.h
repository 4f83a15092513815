// The GDI's own view of installed faces and of logical fonts realised at a
// size: FreeType faces found through fontconfig, metrics in pixels and a
// cache of rendered glyphs. Only the GDI's font and text code includes this.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/FaceFacts.h"
#include "platform/gdi/Fonts.h"

struct GdiFontFace {
  std::vector<std::string> families;  // UTF-8, the first is the main name
  std::string style;
  std::string file;
  int index = 0;
  int weight = 400;  // OpenType scale
  bool italic = false;
  bool fixedPitch = false;
  bool cjk = false;
  // The style the system's font configuration files the family under:
  // FF_ROMAN when it is among the faces preferred for "serif" and not for
  // "sans-serif", FF_SWISS the other way round, else 0.
  unsigned char configuredFamily = 0;
  FT_Face ft = nullptr;  // opened on first use
  // Its metrics and classification, from the face cache or read once
  // through ft; they serve realisation and enumeration without an open.
  GdiFaceFacts facts;
  bool hasFacts = false;
};

// One character rendered with a realised font. The coverage rows (0..255)
// start at (left, -top) from the pen position in device orientation.
struct GdiGlyph {
  bool present = false;  // the face (or its fallback) has the character
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> coverage;
  // Too large to keep as a bitmap: the box above is the glyph's, its
  // coverage comes from GdiGlyphCoverage over the part that is drawn.
  bool fromOutline = false;
  int advance = 0;  // pixels along the baseline
  // Unrotated black box, for the ABC widths.
  int boxLeft = 0;
  int boxWidth = 0;
};

struct GdiRealFont {
  LOGFONTA desc{};
  GdiFontFace* face = nullptr;
  GdiFontFace* fallback = nullptr;  // for characters the face lacks
  // Installed faces that characters neither has are drawn from, by
  // character (null: none has it).
  std::unordered_map<char32_t, GdiFontFace*> borrowed;
  FT_F26Dot6 sizeX = 0;             // 26.6 pixels a em
  FT_F26Dot6 sizeY = 0;
  // Larger sizes are loaded smaller and their outlines scaled by this.
  double outlineScale = 1;
  bool vertical = false;  // an "@" face: full-width characters turned
  bool synthItalic = false;
  bool synthBold = false;
  bool grey = false;
  int escapement = 0;  // tenths of a degree, 0..3599
  double cosA = 1.0, sinA = 0.0;
  int ascent = 0, descent = 0, internalLeading = 0, externalLeading = 0;
  int aveWidth = 0, maxWidth = 0;
  int underlinePos = 0, underlineSize = 1;  // above the baseline
  int strikePos = 0, strikeSize = 1;
  BYTE charSet = ANSI_CHARSET;
  std::unordered_map<char32_t, GdiGlyph> glyphs;
  std::unordered_map<char32_t, GdiGlyph> upright;  // unrotated, for measuring
  std::size_t glyphBytes = 0;
};

// The realised font of a description, cached; nullptr when no face exists.
// A pointer stays valid until the next call that realises a font.
GdiRealFont* GdiRealize(const LOGFONTA& desc);
GdiRealFont* GdiDcFont(HDC__* dc);
// The DC's font as text is drawn on the device: its height and width
// through the DC's mapping, its escapement and orientation turned with the
// world transform. The same as GdiDcFont when the DC does not map.
GdiRealFont* GdiDcDeviceFont(HDC__* dc);
// The glyph of a character, rotated by the font's escapement (or upright).
const GdiGlyph& GdiGetGlyph(GdiRealFont& font, char32_t ch, bool rotated = true);
// The coverage (0..255) of a glyph kept as its outline, its bitmap's top
// left corner at device (x, y), over an area of the device: `coverage` holds
// the area's rows, each as wide as the area; the glyph's values are merged
// in by their maximum.
void GdiGlyphCoverage(GdiRealFont& font, char32_t ch, bool rotated, const GdiGlyph& glyph, int x, int y,
                      const RECT& area, std::uint8_t* coverage);
// Loads the outline of a character at the font's size into the face's glyph
// slot (synthetic styles applied); the face that holds it, or nullptr.
FT_Face GdiLoadOutline(GdiRealFont& font, char32_t ch, bool glyphIndex);

// One character of a text in the title encoding: its code point and bytes.
struct GdiTextChar {
  char32_t ch = 0;
  int start = 0;
  int length = 1;
  // A combining mark of right-to-left text: drawn from the pen of the glyph
  // before it (its letter), over that letter, as the faces draw such marks.
  bool overLetter = false;
};
std::vector<GdiTextChar> GdiDecodeText(const char* text, int length);
// 16-bit text as characters (a surrogate pair is one of two units).
std::vector<GdiTextChar> GdiDecodeWideText(LPCWSTR text, UINT length);
// Text output of decoded characters: `length` code units (bytes of the "A"
// calls, 16-bit units of the "W" calls), each character naming its units,
// whose advances (when given) it takes.
BOOL GdiDrawText(HDC dc, int x, int y, UINT options, const RECT* rect, const std::vector<GdiTextChar>& text,
                 int length, const INT* advances);
// A character code of the "A" calls (lead << 8 | trail for two bytes).
char32_t GdiDecodeCharCode(UINT code);
