// Virtual operations of DeviceCONTEXT that live nowhere else: the character
// and glyph operations (until the glyph rasterizer is in place a call draws
// nothing) and the hooks that every device class leaves empty.
#include "render/DeviceContext.h"

void DeviceCONTEXT::DrawChar(std::int32_t, std::int32_t, std::uint32_t) {}

void DeviceCONTEXT::EndScaledImage() { EndMappedImage(); }

void DeviceCONTEXT::DeviceGradientFill(const RECT*, const void*) {}
void DeviceCONTEXT::DevicePatternFill(const RECT*, std::int32_t, std::int32_t, const POINT*,
                                      const std::uint8_t*, std::int32_t, std::uint32_t,
                                      std::uint32_t) {}
std::int32_t DeviceCONTEXT::ReservedOpA(std::intptr_t, std::intptr_t) { return 0; }
std::int32_t DeviceCONTEXT::ReservedOpB(const double*, std::intptr_t, std::intptr_t) { return 0; }
std::int32_t DeviceCONTEXT::ReservedOpC(std::intptr_t) { return 0; }
std::int32_t DeviceCONTEXT::ReservedOpD() { return 0; }
void DeviceCONTEXT::DeviceWideSegment(std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                      std::int32_t, int, std::uint32_t) {}

void DeviceCONTEXT::DrawGlyphEffects(const MonoBITMAP*, std::uint32_t, const POINT*,
                                     const std::uint8_t*, std::int32_t, std::int32_t, std::int32_t,
                                     std::int32_t, std::int32_t, std::int32_t, std::uint32_t) {}

void DeviceCONTEXT::DrawGlyphBitmap(const MonoBITMAP*, std::uint32_t, const std::uint8_t*,
                                    std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                    std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                    std::int32_t) {}
