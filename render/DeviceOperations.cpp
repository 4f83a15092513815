// Virtual operations of DeviceCONTEXT whose rasterizers live with the lines,
// curves, characters and images. Until those are in place a call draws
// nothing; the hooks that every device class leaves empty are final here.
#include "render/DeviceContext.h"

void DeviceCONTEXT::DrawRect(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                             std::int32_t, std::uint32_t, int, std::uint32_t, int, int,
                             std::uint32_t) {}

void DeviceCONTEXT::DrawPath(const POINT*, const std::uint8_t*, std::int32_t, std::int32_t,
                             std::int32_t, int, std::uint32_t, std::uint32_t, int,
                             const FixedXFORM*) {}

void DeviceCONTEXT::DrawEllipse(std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                std::int32_t, std::int32_t, std::int32_t, const FixedXFORM*,
                                std::uint32_t, int, std::uint32_t, int) {}

void DeviceCONTEXT::DrawArc(std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                            const FixedXFORM*, std::int32_t, std::int32_t, std::int32_t,
                            const std::int32_t*, std::uint32_t, int, std::uint32_t, int, int,
                            std::uint32_t) {}

void DeviceCONTEXT::FillEllipse(std::int32_t, std::int32_t, std::int32_t, std::int32_t, int,
                                std::uint32_t) {}

void DeviceCONTEXT::DrawChar(std::int32_t, std::int32_t, std::uint32_t) {}

int DeviceCONTEXT::BeginMappedImage(const RECT*, RECT*, const FixedXFORM*, std::int32_t,
                                    const std::uint32_t*, void*) {
  return 0;
}
void DeviceCONTEXT::MappedImageRows(std::int32_t, std::int32_t) {}
void DeviceCONTEXT::EndMappedImage() {}

int DeviceCONTEXT::BeginScaledImage(const void*, RECT*, std::int32_t, const std::uint32_t*, void*) {
  return 0;
}
void DeviceCONTEXT::ScaledImageRows(std::int32_t, std::int32_t) {}
void DeviceCONTEXT::EndScaledImage() { EndMappedImage(); }

void DeviceCONTEXT::TilePicture(const RECT*, const RECT*, TileCallbackFn, void*) {}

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
