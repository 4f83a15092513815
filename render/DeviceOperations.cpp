// Virtual operations of DeviceCONTEXT that live nowhere else: the character
// and glyph operations (the glyph rasterizer) and the hooks that every device
// class leaves empty.
#include "render/DeviceContext.h"
#include "render/GlyphRaster.h"

// Hands itself to the glyph rasterizer as the target device, with the position and character code
// passed through unchanged.
void DeviceCONTEXT::DrawChar(std::int32_t x, std::int32_t y, std::uint32_t code) {
  GlyphDrawChar(this, x, y, code);
}

// Scaled and mapped images share one ending: whatever EndMappedImage does happens here, and
// nothing more.
void DeviceCONTEXT::EndScaledImage() { EndMappedImage(); }

// Empty defaults return no status, so a caller cannot tell that a class without its own version
// drew nothing.
void DeviceCONTEXT::DeviceGradientFill(const RECT*, const void*) {}
void DeviceCONTEXT::DevicePatternFill(const RECT*, std::int32_t, std::int32_t, const POINT*,
                                      const std::uint8_t*, std::int32_t, std::uint32_t,
                                      std::uint32_t) {}
// The four reserved operations answer 0 without reading their arguments, so the pointer given to
// ReservedOpB is never followed.
std::int32_t DeviceCONTEXT::ReservedOpA(std::intptr_t, std::intptr_t) { return 0; }
std::int32_t DeviceCONTEXT::ReservedOpB(const double*, std::intptr_t, std::intptr_t) { return 0; }
std::int32_t DeviceCONTEXT::ReservedOpC(std::intptr_t) { return 0; }
std::int32_t DeviceCONTEXT::ReservedOpD() { return 0; }
void DeviceCONTEXT::DeviceWideSegment(std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                      std::int32_t, int, std::uint32_t) {}

// The arguments keep their order on the way to GlyphDrawEffects. Five neighbouring ones share one
// integer type, so a swapped pair would still compile.
void DeviceCONTEXT::DrawGlyphEffects(const MonoBITMAP* band, std::uint32_t effectWord,
                                     const POINT* glyphPoints, const std::uint8_t* kinds,
                                     std::int32_t count, std::int32_t width, std::int32_t height,
                                     std::int32_t firstRow, std::int32_t x, std::int32_t y,
                                     std::uint32_t fillFlags) {
  GlyphDrawEffects(this, band, effectWord, glyphPoints, kinds, count, width, height, firstRow, x, y,
                   fillFlags);
}

// Nine integers in a row, from width to turn, must match the order GlyphDrawBitmap expects; the
// compiler would not notice an exchange.
void DeviceCONTEXT::DrawGlyphBitmap(const MonoBITMAP* band, std::uint32_t effectWord,
                                    const std::uint8_t* glyphBits, std::int32_t width,
                                    std::int32_t height, std::int32_t firstRow, std::int32_t x,
                                    std::int32_t y, std::int32_t sourceSize,
                                    std::int32_t targetWidth, std::int32_t targetHeight,
                                    std::int32_t turn) {
  GlyphDrawBitmap(this, band, effectWord, glyphBits, width, height, firstRow, x, y, sourceSize,
                  targetWidth, targetHeight, turn);
}
