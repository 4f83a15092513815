// qz_transgallery [folder] [duration-ms]: for every transition id 0-86 writes
// folder/transition-NN.png (default folder "transgallery"), a strip of six
// frames of the new picture (a labelled chequer of colours) coming over the
// old one (grey) at 0, 1/8, 3/8, 5/8, 7/8 and the whole of the duration,
// drawn by the painters' own frame routine.
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "platform/backend/PngFile.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/Surface.h"
#include "player/PagePaint.h"
#include "player/transitions/TransitionTable.h"

namespace {

constexpr int kFrameW = 200;
constexpr int kFrameH = 150;
constexpr int kGap = 10;
constexpr int kFrames = 6;

// The new picture: a chequer of four colours with a dark diagonal, so that
// slides, mirrors and stretches can be told apart.
void PaintPicture(HDC dc) {
  const COLORREF colours[4] = {RGB(220, 60, 60), RGB(60, 160, 60), RGB(60, 90, 220), RGB(230, 200, 40)};
  for (int y = 0; y < kFrameH; y += 25)
    for (int x = 0; x < kFrameW; x += 25) {
      HBRUSH brush = CreateSolidBrush(colours[(x / 25 + 2 * (y / 25)) % 4]);
      RECT cell{x, y, x + 25, y + 25};
      FillRect(dc, &cell, brush);
      DeleteObject(brush);
    }
  HPEN pen = CreatePen(PS_SOLID, 3, RGB(20, 20, 20));
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, 0, 0, nullptr);
  LineTo(dc, kFrameW / 2, kFrameH);
  SelectObject(dc, old);
  DeleteObject(pen);
}

}  // namespace

int main(int argc, char** argv) {
  std::string folder = argc > 1 ? argv[1] : "transgallery";
  int duration = argc > 2 ? std::atoi(argv[2]) : 1000;
  if (duration <= 0) duration = 1000;
  mkdir(folder.c_str(), 0755);
  InitTransitionOrders();

  GdiSurface picture;
  picture.Resize(kFrameW + 1, kFrameH + 1);
  HDC pictureDc = GdiCreateSurfaceDC(&picture);
  PaintPicture(pictureDc);

  const int width = kFrames * (kFrameW + kGap) + kGap, height = kFrameH + 2 * kGap;
  const int steps[kFrames] = {0, duration / 8, duration * 3 / 8, duration * 5 / 8, duration * 7 / 8, duration};
  int written = 0;
  for (int id = 0; id <= kLastTransitionId; ++id) {
    GdiSurface strip;
    strip.Resize(width, height);
    std::fill(strip.pixels.begin(), strip.pixels.end(), 0xFFFFFFu);
    HDC dc = GdiCreateSurfaceDC(&strip);
    HBRUSH grey = CreateSolidBrush(RGB(160, 160, 160));
    ResetTransitionCaches();
    for (int f = 0; f < kFrames; ++f) {
      RECT frame{kGap + f * (kFrameW + kGap), kGap, kGap + f * (kFrameW + kGap) + kFrameW, kGap + kFrameH};
      FillRect(dc, &frame, grey);
      HRGN clip = CreateRectRgnIndirect(&frame);
      SelectClipRgn(dc, clip);
      DeleteObject(clip);
      DrawTransitionFrame(dc, pictureDc, frame, id, steps[f], duration, 2, nullptr);
      SelectClipRgn(dc, nullptr);
    }
    DeleteObject(grey);
    GdiDeleteSurfaceDC(dc);
    char name[64];
    std::snprintf(name, sizeof name, "/transition-%02d.png", id);
    if (!WritePngFile(folder + name, strip)) {
      std::fprintf(stderr, "qz_transgallery: cannot write %s%s\n", folder.c_str(), name);
      return 1;
    }
    ++written;
  }
  GdiDeleteSurfaceDC(pictureDc);
  FreeTransitionOrders();
  std::printf("%s: %d transitions\n", folder.c_str(), written);
  return 0;
}
