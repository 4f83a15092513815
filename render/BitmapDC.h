// Screen-format device-independent bitmaps, and BitmapDC: a WinDC over such a
// bitmap with a blit engine of its own between bitmaps of the same format.
#pragma once

#include <cstdint>

#include "platform/gdi/Gdi.h"
#include "render/WinDC.h"

// The 256-entry halftone colour table of the title palette. The palette code
// registers its copier; without one the platform's halftone table is used.
void SetHalftoneTableSource(void (*copy)(RGBQUAD* out256));
using HalftoneTableSOURCE = void (*)(RGBQUAD* out256);
HalftoneTableSOURCE HalftoneTableSource();

// A DIB section of the screen's depth (bottom-up for a positive height). The
// header copy written to info is 1064 bytes at 8 bits per pixel, 44 otherwise.
HBITMAP CreateScreenDIB(HDC dc, std::int32_t width, std::int32_t height, void** bits, void* info);

// Mask of BitmapDC::Blit: kind 1 a one-bit bitmap (rows of whole 32-bit words)
// whose set bits let pixels through; kind 4 a colour key with a tolerance.
struct BlitMASK {
  std::int32_t kind = 0;
  const std::uint8_t* bits = nullptr;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint32_t key = 0;        // a pixel value of the source format
  std::int32_t tolerance = 0;
};

class BitmapDC : public WinDC {
 public:
  explicit BitmapDC(HDC dc);
  ~BitmapDC() override;

  void SelectBitmap(const BITMAPINFOHEADER* record, HBITMAP bitmap, void* bits);
  // Ops: 0 copy, 1 and, 2 exclusive-or, 3 or, 4 inverted source. blend 1..255
  // mixes the result with the destination. Rotation and shear are not drawn.
  // Answers 0 when nothing was copied.
  int Blit(const RECT& dst, const RECT& src, const BITMAPINFOHEADER* srcHeader, const void* srcBits,
           int op, const BlitMASK* mask, int blend, std::int32_t rotation, std::int32_t shear);

  const BITMAPINFOHEADER* record = nullptr;
  HBITMAP previousBitmap = nullptr;
  void* bits = nullptr;
};
