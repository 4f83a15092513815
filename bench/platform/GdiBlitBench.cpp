// Page-sized GDI transfers as the player's painting does them: solid fills,
// straight copies, the three-pass masked copy and 24-bit bands to the screen.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/gdi/Gdi.h"

namespace {

// Each benchmark sets up its own drawing contexts and bitmaps, times only the transfers in its
// loop, and then releases what it made. The source is a page-sized 32-bit image in a memory DC;
// the target is an in-memory surface behind a window DC or a second bitmap. Items processed are
// pixels: the page-sized masked runs count all three passes, the run with small objects counts
// each object's area once, so those rates do not compare directly.
constexpr int kW = 800;
constexpr int kH = 600;

struct Page {
  GdiSurface surface;
  HDC window;
  HDC memory = CreateCompatibleDC(nullptr);
  HBITMAP image;
  HGDIOBJ old;
  Page() {
    surface.Resize(kW, kH);
    // The DC draws into the surface member, which outlives it: the destructor's body deletes the
    // DC before the members go.
    window = GdiCreateSurfaceDC(&surface);
    BITMAPINFO info{};
    info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), kW, kH, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    image = CreateDIBSection(window, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // At 32 bits a pixel rows need no padding, so the image can be filled as one flat array.
    auto* px = static_cast<std::uint32_t*>(bits);
    // The unsigned product wraps and scatters neighbouring values, so the image has no flat areas:
    // pixel 1 becomes 0x3779B1. The mask clears the unused top byte.
    for (int i = 0; i < kW * kH; ++i) px[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0xFFFFFF;
    old = SelectObject(memory, image);
  }
  ~Page() {
    // A bitmap cannot be deleted properly while it is selected, so the earlier one goes back
    // first.
    SelectObject(memory, old);
    DeleteObject(image);
    DeleteDC(memory);
    GdiDeleteSurfaceDC(window);
  }
};

void BM_FillRectSolid(benchmark::State& state) {
  Page page;
  HBRUSH brush = CreateSolidBrush(RGB(10, 20, 30));
  RECT r{0, 0, kW, kH};
  for (auto _ : state) FillRect(page.window, &r, brush);
  DeleteObject(brush);
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_FillRectSolid);

void BM_BitBltCopy(benchmark::State& state) {
  Page page;
  for (auto _ : state) BitBlt(page.window, 0, 0, kW, kH, page.memory, 0, 0, SRCCOPY);
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_BitBltCopy);

void BM_MaskedThreePass(benchmark::State& state) {
  Page page;
  HBITMAP mask = CreateBitmap(kW, kH, 1, 1, nullptr);
  HDC maskDC = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(maskDC, mask);
  // Sets the left half of the mask to 1, which the AND pass turns into white under the default
  // colours, leaving the target there as it was.
  PatBlt(maskDC, 0, 0, kW / 2, kH, WHITENESS);
  for (auto _ : state) {
    // Where the mask is white the two XOR passes cancel and the page stays; where it is black the
    // AND clears the pixel and the last XOR writes the image. With page 0x0F and image 0x35 the
    // first pass gives 0x3A, which ends as 0x0F under white and 0x35 under black.
    BitBlt(page.window, 0, 0, kW, kH, page.memory, 0, 0, SRCINVERT);
    BitBlt(page.window, 0, 0, kW, kH, maskDC, 0, 0, SRCAND);
    BitBlt(page.window, 0, 0, kW, kH, page.memory, 0, 0, SRCINVERT);
  }
  SelectObject(maskDC, old);
  DeleteObject(mask);
  DeleteDC(maskDC);
  state.SetItemsProcessed(state.iterations() * kW * kH * 3);
}
BENCHMARK(BM_MaskedThreePass);

// A page-sized 32-bit bitmap in a memory DC, in which the player composes
// its page off screen.
struct OffScreen {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap;
  HGDIOBJ old;
  explicit OffScreen(HDC like) {
    BITMAPINFO info{};
    info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), kW, kH, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    bitmap = CreateDIBSection(like, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    old = SelectObject(dc, bitmap);
  }
  ~OffScreen() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
};

// The same three passes into a page-sized bitmap, as the player composes
// its page off screen.
void BM_MaskedThreePassOffScreen(benchmark::State& state) {
  Page page;
  // Declared after the page, so it is destroyed before it.
  OffScreen screen(page.window);
  HDC screenDC = screen.dc;
  HBITMAP mask = CreateBitmap(kW, kH, 1, 1, nullptr);
  HDC maskDC = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(maskDC, mask);
  PatBlt(maskDC, 0, 0, kW / 2, kH, WHITENESS);
  for (auto _ : state) {
    // Only the target differs from the window benchmark, so the gap between the two results is the
    // cost of the target.
    BitBlt(screenDC, 0, 0, kW, kH, page.memory, 0, 0, SRCINVERT);
    BitBlt(screenDC, 0, 0, kW, kH, maskDC, 0, 0, SRCAND);
    BitBlt(screenDC, 0, 0, kW, kH, page.memory, 0, 0, SRCINVERT);
  }
  SelectObject(maskDC, old);
  DeleteObject(mask);
  DeleteDC(maskDC);
  state.SetItemsProcessed(state.iterations() * kW * kH * 3);
}
BENCHMARK(BM_MaskedThreePassOffScreen);

// Thirty objects of a page, each a 103 x 92 image held off screen with a
// mask that keeps the page outside an ellipse, drawn with the three passes
// into a page-sized bitmap as the player draws its cached objects.
void BM_MaskedObjectsOffScreen(benchmark::State& state) {
  constexpr int kObjW = 103, kObjH = 92, kObjects = 30;
  Page page;
  OffScreen screen(page.window);
  HDC screenDC = screen.dc;
  BitBlt(screenDC, 0, 0, kW, kH, page.memory, 0, 0, SRCCOPY);
  HDC imageDC = CreateCompatibleDC(nullptr);
  // The bitmap must be made compatible with screenDC, which holds a 32-bit bitmap; a fresh memory
  // DC such as imageDC would give a monochrome one.
  HGDIOBJ oldImage = SelectObject(imageDC, CreateCompatibleBitmap(screenDC, kObjW, kObjH));
  BitBlt(imageDC, 0, 0, kObjW, kObjH, page.memory, 200, 100, SRCCOPY);
  // Mask rows of whole 16-bit words, 1 outside the ellipse.
  constexpr int kRowBytes = (kObjW + 15) / 16 * 2;
  // A row of 103 pixels takes 7 words, that is 14 bytes.
  std::vector<std::uint8_t> maskBits(kRowBytes * kObjH, 0);
  for (int y = 0; y < kObjH; ++y) {
    for (int x = 0; x < kObjW; ++x) {
      // Pixel centres are scaled to run from about -1 to 1 on both axes. The corner (0, 0) gives
      // roughly -0.99 twice, a sum of squares near 1.96, so it lies outside the ellipse.
      const double dx = (x + 0.5 - kObjW / 2.0) / (kObjW / 2.0), dy = (y + 0.5 - kObjH / 2.0) / (kObjH / 2.0);
      // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1 of its row.
      if (dx * dx + dy * dy > 1) maskBits[y * kRowBytes + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
  }
  HBITMAP mask = CreateBitmap(kObjW, kObjH, 1, 1, maskBits.data());
  HDC maskDC = CreateCompatibleDC(nullptr);
  HGDIOBJ oldMask = SelectObject(maskDC, mask);
  for (auto _ : state) {
    for (int i = 0; i < kObjects; ++i) {
      // Six columns and five rows, spaced wider than an object so none overlap. The last one
      // starts at (655, 470) and ends inside the 800 x 600 page.
      const int x = 30 + (i % 6) * 125, y = 30 + (i / 6) * 110;
      StretchBlt(screenDC, x, y, kObjW, kObjH, imageDC, 0, 0, kObjW, kObjH, SRCINVERT);
      StretchBlt(screenDC, x, y, kObjW, kObjH, maskDC, 0, 0, kObjW, kObjH, SRCAND);
      StretchBlt(screenDC, x, y, kObjW, kObjH, imageDC, 0, 0, kObjW, kObjH, SRCINVERT);
    }
    // GDI may batch calls, so the flush makes sure the drawing is finished within the measured
    // iteration.
    GdiFlush();
  }
  SelectObject(maskDC, oldMask);
  DeleteObject(mask);
  DeleteDC(maskDC);
  // The image bitmap's handle was not kept; selecting the old bitmap back returns it for deletion.
  DeleteObject(SelectObject(imageDC, oldImage));
  DeleteDC(imageDC);
  state.SetItemsProcessed(state.iterations() * kObjects * kObjW * kObjH);
}
BENCHMARK(BM_MaskedObjectsOffScreen);

void BM_StretchDIBits24(benchmark::State& state) {
  Page page;
  BITMAPINFO info{};
  info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), kW, 40, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  // Rows are rounded up to 4 bytes; 800 pixels take 2400, which already fits.
  std::vector<std::uint8_t> band(((kW * 3 + 3) & ~3) * 40, 0x5A);
  for (auto _ : state) {
    // 15 bands of 40 rows fill the page exactly. The pixel count below relies on the height being
    // a multiple of 40.
    for (int y = 0; y < kH; y += 40) {
      StretchDIBits(page.window, 0, y, kW, 40, 0, 0, kW, 40, band.data(), &info, DIB_RGB_COLORS,
                    SRCCOPY);
    }
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_StretchDIBits24);

}  // namespace
