/*
 * Sends ellipses and wide segments past WinDC to the DeviceCONTEXT versions, and keeps a stack of
 * clip push results so that each pop can be matched with its push.
 */
#include "render/WinExDC.h"

WinExDC::~WinExDC() = default;

int WinExDC::PushClipPath(const POINT* points, const std::uint8_t* kinds, std::int32_t count,
                          std::int32_t winding, const FixedXFORM* xf) {
  // Callers of this device pair every push with a pop, so the push counts as
  // made whatever the window device answered.
  pushed_.push_back(WinDC::PushClipPath(points, kinds, count, winding, xf) != 0);
  return 1;
}

void WinExDC::PopClipPath() {
  if (!pushed_.empty()) {
    const bool real = pushed_.back();
    pushed_.pop_back();
    // After one real and one refused push, the first pop ends here and the second reaches WinDC.
    if (!real) return;
  }
  WinDC::PopClipPath();
}

void WinExDC::DrawEllipse(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                          std::int32_t startAngle, std::int32_t endAngle, std::int32_t width,
                          const FixedXFORM* xf, std::uint32_t style, int op, std::uint32_t colour,
                          int transformPending) {
  // The explicit class name skips WinDC's override; an unqualified call would recurse.
  DeviceCONTEXT::DrawEllipse(x1, y1, x2, y2, startAngle, endAngle, width, xf, style, op, colour,
                             transformPending);
}

void WinExDC::DeviceWideSegment(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                                std::int32_t width, int op, std::uint32_t colour) {
  DeviceCONTEXT::DeviceWideSegment(x1, y1, x2, y2, width, op, colour);
}
