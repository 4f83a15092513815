// The GDI resources start-up makes once for the whole run: a dotted pen,
// pattern brushes from the resource library's bitmaps, two kept bitmaps, the
// halftone palette, the play view's seven dither brushes and the picture
// extension lists.
#pragma once

#include "platform/gdi/Gdi.h"

struct SharedGDI {
  HPEN dottedPen = nullptr;
  HBRUSH brushA = nullptr;    // bitmap 10
  HBRUSH brushB = nullptr;    // bitmap 11, text frames
  HBITMAP bitmap12 = nullptr;  // text frames
  HBRUSH brushC = nullptr;    // bitmap 13, text frames
  HPALETTE halftone = nullptr;
  HBITMAP bitmap14 = nullptr;  // the check box and radio button cells
  HBRUSH ditherBrushes[7] = {};  // bitmaps 5000 to 5006
  char** pictureExts = nullptr;  // resource list 8352
  int pictureExtCount = 0;
  char** pictureExts2 = nullptr;  // resource list 8368: the format number of each entry
};

SharedGDI& TheSharedGDI();
void LoadPictureExtensionLists();
void CreateSharedGdiResources();
// Deletes the GDI objects (not the extension lists).
void DeleteSharedGdiResources();
void FreePictureExtensionLists();
