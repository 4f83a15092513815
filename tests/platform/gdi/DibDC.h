// A DIB section of a given depth selected into a fresh memory DC, for tests
// that read what drawing left in its bits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/gdi/Gdi.h"

namespace qztest {

// One bit a pixel holds black and white; eight bits a 6 x 6 x 6 colour cube
// then 40 greys, so that drawn colours keep apart.
struct DibDC {
  HDC dc = nullptr;
  HBITMAP bm = nullptr;
  HGDIOBJ old = nullptr;
  void* bits = nullptr;
  std::size_t bytes = 0;  // every row, padded to whole words

  DibDC(int w, int h, int bpp, bool topDown = true) {
    struct {
      BITMAPINFOHEADER h;
      RGBQUAD colours[256];
    } info{};
    info.h.biSize = sizeof(BITMAPINFOHEADER);
    info.h.biWidth = w;
    info.h.biHeight = topDown ? -h : h;
    info.h.biPlanes = 1;
    info.h.biBitCount = static_cast<WORD>(bpp);
    if (bpp == 1) {
      info.colours[0] = RGBQUAD{0, 0, 0, 0};
      info.colours[1] = RGBQUAD{255, 255, 255, 0};
    } else if (bpp == 8) {
      for (int i = 0; i < 256; ++i) {
        const int grey = (i - 216) * 255 / 39;
        info.colours[i] = i < 216 ? RGBQUAD{static_cast<BYTE>(i % 6 * 51), static_cast<BYTE>(i / 6 % 6 * 51),
                                            static_cast<BYTE>(i / 36 * 51), 0}
                                  : RGBQUAD{static_cast<BYTE>(grey), static_cast<BYTE>(grey), static_cast<BYTE>(grey), 0};
      }
    }
    dc = CreateCompatibleDC(nullptr);
    bm = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    bytes = static_cast<std::size_t>((w * bpp + 31) / 32 * 4) * static_cast<std::size_t>(h);
    old = SelectObject(dc, bm);
  }
  ~DibDC() {
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
  }
  DibDC(const DibDC&) = delete;
  DibDC& operator=(const DibDC&) = delete;
  std::uint32_t* Px32() { return static_cast<std::uint32_t*>(bits); }
};

}  // namespace qztest
