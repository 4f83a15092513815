/*
 * Draws a source rectangle into a parallelogram by walking destination pixels and mapping each one
 * back to a source pixel. The corners are converted to device coordinates while the destination's
 * own mapping is still in force; that mapping is then saved, reset for the pixel loop and
 * restored. An optional mask, read through a temporary DC, decides which pixels are copied.
 */
#include "platform/gdi/PlgBlt.h"

#include <algorithm>
#include <cmath>

#include "platform/gdi/Blit.h"
#include "platform/gdi/Clip.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Dib.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/Transforms.h"

BOOL PlgBlt(HDC hdst, const POINT* points, HDC hsrc, int xSrc, int ySrc, int width, int height, HBITMAP mask,
            int xMask, int yMask) {
  HDC__* dst = GdiAsDC(hdst);
  HDC__* src = GdiAsDC(hsrc);
  if (!dst || !src || !points || width == 0 || height == 0) return FALSE;
  POINT p[3];
  for (int i = 0; i < 3; ++i) p[i] = GdiToDevice(dst, points[i].x, points[i].y);
  // Device pixel (x, y) = p0 + u * (p1 - p0) + v * (p2 - p0) for u, v in [0, 1).
  const double ax = double(p[1].x) - p[0].x, ay = double(p[1].y) - p[0].y;
  const double bx = double(p[2].x) - p[0].x, by = double(p[2].y) - p[0].y;
  // Zero when the three corners lie on one line, which leaves no inverse mapping; nothing has been
  // saved or created yet.
  const double det = ax * by - ay * bx;
  if (det == 0) return FALSE;
  const double xs[4] = {double(p[0].x), double(p[1].x), double(p[2].x), p[1].x + bx};
  const double ys[4] = {double(p[0].y), double(p[1].y), double(p[2].y), p[1].y + by};
  // Only the pixels the destination may touch (device coordinates) are walked.
  const RECT clip = GdiDcClipBox(dst);
  const int left = std::max<int>(static_cast<int>(std::floor(*std::min_element(xs, xs + 4))), clip.left);
  const int right = std::min<int>(static_cast<int>(std::ceil(*std::max_element(xs, xs + 4))), clip.right);
  const int top = std::max<int>(static_cast<int>(std::floor(*std::min_element(ys, ys + 4))), clip.top);
  const int bottom = std::min<int>(static_cast<int>(std::ceil(*std::max_element(ys, ys + 4))), clip.bottom);
  HDC maskDc = nullptr;
  HGDIOBJ oldMask = nullptr;
  if (mask) {
    maskDc = CreateCompatibleDC(hdst);
    oldMask = SelectObject(maskDc, mask);
  }
  // Pixels are written in device coordinates: the logical mapping of the
  // destination is set aside meanwhile.
  const int saved = SaveDC(hdst);
  SetMapMode(hdst, MM_TEXT);
  // The world transform goes back to identity first because GM_COMPATIBLE cannot be set while
  // another one is active.
  ModifyWorldTransform(hdst, nullptr, MWT_IDENTITY);
  SetGraphicsMode(hdst, GM_COMPATIBLE);
  SetWindowOrgEx(hdst, 0, 0, nullptr);
  SetViewportOrgEx(hdst, 0, 0, nullptr);
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      const double dx = x + 0.5 - p[0].x, dy = y + 0.5 - p[0].y;
      // Solved at the pixel's centre: with corners (0,0), (4,0), (0,2), det is 8 and pixel (1,0)
      // gives u = 0.375, v = 0.25, so a width of 8 reads column xSrc + 3.
      const double u = (dx * by - dy * bx) / det, v = (ax * dy - ay * dx) / det;
      if (u < 0 || u >= 1 || v < 0 || v >= 1) continue;
      const int sx = xSrc + static_cast<int>(std::floor(u * width));
      const int sy = ySrc + static_cast<int>(std::floor(v * height));
      if (maskDc) {
        // A negative width mirrors the source only; the mask is still read rightwards from xMask.
        const int mx = xMask + static_cast<int>(std::floor(u * std::abs(width)));
        const int my = yMask + static_cast<int>(std::floor(v * std::abs(height)));
        if ((GetPixel(maskDc, mx, my) & 0xFFFFFF) == 0) continue;
      }
      const COLORREF c = GetPixel(hsrc, sx, sy);
      if (c != CLR_INVALID) SetPixelV(hdst, x, y, c);
    }
  }
  RestoreDC(hdst, saved);
  if (maskDc) {
    SelectObject(maskDc, oldMask);
    DeleteDC(maskDc);
  }
  return TRUE;
}
