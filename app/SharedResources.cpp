/*
 * Keeps one static record of GDI objects and extension lists, and lends its handles to the text
 * frame, check mark and picture import code. Create overwrites the handles without freeing them,
 * so DeleteSharedGdiResources runs before it is called again; on a record still empty that does
 * nothing.
 */
#include "app/SharedResources.h"

#include "platform/lexica/Resources.h"
#include "platform/user/Paint.h"
#include "shapes/MediaObjects.h"
#include "text/layout/TextFrame.h"
#include "title/Palette.h"
#include "title/ResText.h"

namespace {

SharedGDI g_shared;

HBRUSH BrushOfBitmap(UINT id) {
  HBITMAP bitmap = LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCEA(id));
  if (!bitmap) return nullptr;
  HBRUSH brush = CreatePatternBrush(bitmap);
  // The brush keeps its own copy of the pattern, so the bitmap can go at once.
  DeleteObject(bitmap);
  return brush;
}

template <class H>
void Delete(H& handle) {
  // Clearing the handle makes a second call harmless.
  if (handle) DeleteObject(handle);
  handle = nullptr;
}

}  // namespace

SharedGDI& TheSharedGDI() { return g_shared; }

void LoadPictureExtensionLists() {
  g_shared.pictureExts = LoadResStringList(8352);
  g_shared.pictureExtCount = CountStringList(g_shared.pictureExts);
  g_shared.pictureExts2 = LoadResStringList(8368);
  SetPictureExtensionLists(g_shared.pictureExts, g_shared.pictureExts2, g_shared.pictureExtCount);
}

void FreePictureExtensionLists() {
  // The borrowed pointers are withdrawn before the lists they point to are freed.
  SetPictureExtensionLists(nullptr, nullptr, 0);
  FreeStringList(g_shared.pictureExts);
  FreeStringList(g_shared.pictureExts2);
  g_shared.pictureExts = g_shared.pictureExts2 = nullptr;
  g_shared.pictureExtCount = 0;
}

void CreateSharedGdiResources() {
  HINSTANCE res = AfxGetResourceHandle();
  g_shared.dottedPen = CreatePen(PS_DOT, 1, RGB(0, 0, 0));
  g_shared.brushA = BrushOfBitmap(10);
  g_shared.brushB = BrushOfBitmap(11);
  g_shared.bitmap12 = LoadBitmapA(res, MAKEINTRESOURCEA(12));
  g_shared.brushC = BrushOfBitmap(13);
  SetTextFramePictures(g_shared.bitmap12, g_shared.brushC, g_shared.brushB);
  g_shared.halftone = CreateHalftonePalette();
  if (HDC screen = GetDC(nullptr)) {
    HPALETTE old = SelectPalette(screen, g_shared.halftone, FALSE);
    RealizePalette(screen);
    // The old palette returns before the screen context is released, so the halftone palette is
    // not left selected in it.
    SelectPalette(screen, old, FALSE);
    ReleaseDC(nullptr, screen);
  }
  g_shared.bitmap14 = LoadBitmapA(res, MAKEINTRESOURCEA(14));
  SetCheckMarkBitmap(g_shared.bitmap14);
  for (int i = 0; i < 7; ++i) g_shared.ditherBrushes[i] = BrushOfBitmap(5000 + static_cast<UINT>(i));
}

void DeleteSharedGdiResources() {
  // The borrowers let go of their handles before the objects are deleted.
  SetTextFramePictures(nullptr, nullptr, nullptr);
  SetCheckMarkBitmap(nullptr);
  Delete(g_shared.dottedPen);
  Delete(g_shared.brushA);
  Delete(g_shared.brushB);
  Delete(g_shared.bitmap12);
  Delete(g_shared.brushC);
  Delete(g_shared.halftone);
  Delete(g_shared.bitmap14);
  for (HBRUSH& b : g_shared.ditherBrushes) Delete(b);
}
