// The glyph and metrics request shared by the font engine and the text
// engine; every device carries one as the core of its text state.
#pragma once

#include <cstddef>
#include <cstdint>

// A font's identity in the font directory (the 32-bit ids of the font engine);
// 0xFFFFFFFF (-1) means none.
using FontID = std::uint32_t;

// Flag bits of GlyphSPEC::flags in a device's text state.
constexpr std::uint8_t kGlyphFlagMirroredMatrix = 0x01;
constexpr std::uint8_t kGlyphFlagBoxDirty = 0x02;
constexpr std::uint8_t kGlyphFlagFontDirty = 0x04;
constexpr std::uint8_t kGlyphFlagRotated = 0x08;
constexpr std::uint8_t kGlyphFlagSmallBitmap = 0x10;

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
