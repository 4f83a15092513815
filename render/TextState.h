// The glyph and metrics request shared by the font engine and the text
// engine; every device carries one as the core of its text state.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win32/Types.h"

// A font's identity in the font directory (the 32-bit ids of the font engine);
// 0xFFFFFFFF (-1) means none.
using FontID = std::uint32_t;

// Flag bits of GlyphSPEC::flags in a device's text state.
constexpr std::uint8_t kGlyphFlagMirroredMatrix = 0x01;
constexpr std::uint8_t kGlyphFlagBoxDirty = 0x02;
constexpr std::uint8_t kGlyphFlagFontDirty = 0x04;
constexpr std::uint8_t kGlyphFlagRotated = 0x08;
constexpr std::uint8_t kGlyphFlagSmallBitmap = 0x10;
// Asks installed italic faces for the italic fix-up: the advance box ends
// where the slanted ink ends rather than at the face's cell increment.
constexpr std::uint8_t kGlyphFlagItalicFixup = 0x20;
// Bits 6-7: the quadrant the text's x axis points into (0 right, 1 up, 2 left, 3 down).
constexpr std::uint8_t kGlyphFlagQuadrantMask = 0xC0;
constexpr int kGlyphQuadrantShift = 6;

struct GlyphSPEC {
  // The metric functions read only these first 20 bytes.
  std::int32_t width = 16;   // device pixels
  std::int32_t height = 16;
  FontID font = 0;
  FontID westernFont = 0;
  std::uint8_t variant = 0;      // high nibble variant selector, low nibble size slot
  std::uint8_t layoutMode = 0;
  std::uint8_t orientation = 0;  // bit 0 vertical, bits 4-5 quarter turns, 0x40 mirror
  std::uint8_t flags = kGlyphFlagBoxDirty | kGlyphFlagFontDirty;
  // 16.16: x axis (xx, xy) and y axis (yx, yy) in device units per unit of size.
  std::int32_t matrix[4] = {0x10000, 0, 0, 0x10000};
  // Baseline settings of the parameter classes 0-3; 0 selects the face defaults.
  std::uint8_t params[4] = {0, 0, 0, 0};
};
static_assert(offsetof(GlyphSPEC, matrix) == 20, "metric part is the first 20 bytes");

// Punctuation class flags of GetCharClassFlags.
constexpr std::uint32_t kPunctClosing = 0x01;
constexpr std::uint32_t kPunctOpening = 0x02;
constexpr std::uint32_t kPunctStop = 0x04;      // stops and commas
constexpr std::uint32_t kPunctNarrow = 0x08;    // quotes, small kana, stops
constexpr std::uint32_t kPunctBracket = 0x10;   // brackets and dashes
constexpr std::uint32_t kPunctColon = 0x20;     // colons and semicolons
constexpr std::uint32_t kPunctMiddleDot = 0x40;

// Placement classes answered by GetPunctuationAdjust.
constexpr int kPlaceUpright = 0;
constexpr int kPlaceQuarterTurn = 1;
constexpr int kPlaceProlongedMark = 2;  // U+30FC in vertical writing

// Sets flags bit 0 (negative determinant), bit 3 (rotated or sheared) and the
// quadrant bits from the request's matrix.
void ClassifyTextMatrix(GlyphSPEC* request);

std::uint32_t GetCharClassFlags(std::uint32_t code);
// Answers the placement class; adjust[0] (along the text) and adjust[1]
// (across it) in 1/65536 of the character size.
int GetPunctuationAdjust(std::uint32_t code, const GlyphSPEC* request, std::int32_t adjust[2]);
// Advance width in device pixels of the request's width.
// Format characters: the marks of writing direction (U+202A-202E and the
// isolates U+2066-2069), the word joiner and the invisible operators
// (U+2060-2064) and the zero-width no-break space (U+FEFF). They draw
// nothing and take no room.
constexpr bool IsFormatCharacter(std::uint32_t code) {
  return (code >= 0x202A && code <= 0x202E) || (code >= 0x2060 && code <= 0x2064) ||
         (code >= 0x2066 && code <= 0x2069) || code == 0xFEFF;
}

// The soft hyphen (U+00AD), shown only where a line breaks at it (the
// typesetter then sets a hyphen), and the line and paragraph separators
// (U+2028, U+2029), where the typesetter ends a line: as characters they
// draw nothing and take no room.
constexpr bool IsLineBreakCharacter(std::uint32_t code) { return code == 0xAD || code == 0x2028 || code == 0x2029; }

std::int32_t GetCharAdvance(std::uint32_t code, const GlyphSPEC* request);
// The advance that the request's Western face gives a character that the
// code page writes in two bytes (a curly quote, a dash) where that face is an
// installed one that has it; otherwise GetCharAdvance's.
std::int32_t GetWesternFaceAdvance(std::uint32_t code, const GlyphSPEC* request);

// Halves of a surrogate pair. A second half just after a first half goes with
// it (the first half's box stands for the pair; the second takes no room and
// draws nothing); a second half after anything else is a character of its
// own that no font draws, measured and drawn as a lone first half is: one box
// in a cell of its own.
constexpr std::uint32_t kLonePairHalf = 0xD800;
inline bool IsPairLead(std::uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool IsPairTail(std::uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
// The unit that measuring and drawing take for `unit`, given the unit before it.
inline std::uint32_t PairUnitShown(std::uint32_t unit, std::uint32_t before) {
  return IsPairTail(unit) && !IsPairLead(before) ? kLonePairHalf : unit;
}
// Kerning of a pair in device pixels, 0 for none.
std::int32_t GetKerning(std::uint32_t left, std::uint32_t right, const GlyphSPEC* request);

// A glyph outline for a caller: renders the code at the request's size (sizes
// of 4096 and more are halved first) upright with neutral parameters, writes
// the cell box (pixels) and the result flags, and keeps the outline for
// CopyGlyphOutline. Answers the point count as cubic pieces in the low word
// and the raw count in the high word; 0 when there is no outline.
std::uint32_t GetGlyphOutline(std::uint32_t code, const GlyphSPEC* request, RECT* box, std::uint8_t* flags);
// Writes the kept outline as moves (6), lines (2) and cubic pieces (4; 20 for
// the first piece of a longer quadratic run), in pixels moved by (x, y).
// Answers the points written (the low word of GetGlyphOutline).
int CopyGlyphOutline(POINT* points, std::uint8_t* kinds, std::int32_t x, std::int32_t y);

// Advance of a code in a westfont.vct font (its index in the file) at the
// request's width: a stored 0 gives half the width (the full width in a font whose
// first code is U+2000 or above); `halfSize` halves the result (the half-size digits).
std::int32_t WesternFontAdvance(int font, std::uint32_t code, const GlyphSPEC* request, bool halfSize);
// Kerning of a pair below U+0100 in a westfont.vct font.
std::int32_t WesternFontKerning(int font, std::uint32_t left, std::uint32_t right,
                                const GlyphSPEC* request);
