// Bitmaps: DIB sections (1, 4, 8, 16, 24, 32 bits a pixel, bottom-up or
// top-down), device-dependent bitmaps, and the transfers between bitmaps,
// device contexts and caller-held DIB bits. A DIB's scan lines are counted
// from the bottom when its height is positive.
#pragma once

#include <memory>
#include <vector>

#include "platform/gdi/GdiObjects.h"

HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits,
                         HANDLE section, DWORD offset);
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bpp, const void* bits);
HBITMAP CreateBitmapIndirect(const BITMAP* bm);
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                       const BITMAPINFO* info, UINT usage);
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info,
              UINT usage);
int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits,
              const BITMAPINFO* info, UINT usage);
int SetDIBitsToDevice(HDC dc, int x, int y, DWORD w, DWORD h, int sx, int sy, UINT startScan,
                      UINT lines, const void* bits, const BITMAPINFO* info, UINT usage);
int StretchDIBits(HDC dc, int x, int y, int w, int h, int sx, int sy, int sw, int sh,
                  const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);
LONG GetBitmapBits(HBITMAP bitmap, LONG size, void* bits);
LONG SetBitmapBits(HBITMAP bitmap, DWORD size, const void* bits);
UINT GetDIBColorTable(HDC dc, UINT start, UINT count, RGBQUAD* colours);
UINT SetDIBColorTable(HDC dc, UINT start, UINT count, const RGBQUAD* colours);

// ---- Shared by the GDI's own code.
// A zeroed bitmap: a DIB (DWORD rows, bottom-up unless topDown) or a
// device-dependent bitmap (WORD rows, top-down). Null for sizes that cannot
// be held.
std::unique_ptr<GdiBitmap> GdiMakeBitmap(int width, int height, int bpp, bool isDib,
                                         bool topDown = false);
// A DIB bitmap copied from a packed DIB (header, colour table, bits). With
// DIB_PAL_COLORS the colour table's WORD indices go to indices.
std::unique_ptr<GdiBitmap> GdiBitmapFromPackedDib(const BITMAPINFO* info, UINT usage,
                                                  std::vector<WORD>* indices);
// Number of colour-table entries a header carries.
int GdiDibColourCount(const BITMAPINFOHEADER& h);
