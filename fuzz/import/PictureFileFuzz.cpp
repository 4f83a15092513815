// Fuzzes picture files as the pages draw them: through the import host,
// which opens the file by its kind (the first byte picks one: each raster
// reader, both metafile kinds, each vector filter), describes it, and draws
// it mapped onto a rectangle, turned, tiled over a fill and fitted, into a
// small window device. Every other input is read as a large file is: its
// header first, then (rows stored as they are) only the rows drawn.
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/FuzzScratch.h"
#include "media/import/NativeReader.h"
#include "media/import/RasterImport.h"
#include "platform/backend/Backend.h"
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/gdi/Gdi.h"
#include "render/BitmapDC.h"
#include "render/FixedPoint.h"
#include "render/WinDC.h"

namespace {

struct KIND {
  int kind;
  const char* name;
};

const KIND kKinds[] = {
    {kTiffKind, "pic.tif"}, {kJpegKind, "pic.jpg"},  {kBmpKind, "pic.bmp"},
    {kPcxKind, "pic.pcx"},  {kGifKind, "pic.gif"},   {kTgaKind, "pic.tga"},
    {kGemImgKind, "pic.img"}, {kWmfKind, "pic.wmf"}, {kEmfKind, "pic.emf"},
    {kFirstFilterKind + 1, "pic.eps"}, {kFirstFilterKind + 2, "pic.dxf"}, {kFirstFilterKind + 3, "pic.plt"},
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetBackend(std::make_unique<HeadlessBackend>());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const KIND& k = kKinds[(data[0] & 0x7F) % (sizeof kKinds / sizeof kKinds[0])];
  SetNativeHeaderBytes(data[0] & 0x80 ? 64 : 0);
  const std::string path = qzfuzz::WriteScratchFile(k.name, data + 1, size - 1);

  constexpr int kWidth = 48, kHeight = 32;
  HBITMAP bitmap = CreateScreenDIB(nullptr, kWidth, kHeight, nullptr, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  {
    WinDC device(dc, 1);
    device.SetClipRect(RECT{0, 0, kWidth, kHeight});
    PictureINFO info;
    GetPictureFileInfo(&info, path.c_str(), k.kind, nullptr);
    const RECT box{3, 2, 41, 29};
    DrawPictureFile(&device, &box, k.kind, path.c_str(), nullptr);
    // A quarter turn and a lean about the box's corner.
    FixedXFORM turn;
    turn.m[0] = 0x600000, turn.m[1] = 0xE00000, turn.m[2] = -0xE00000, turn.m[3] = 0x600000;
    turn.srcX = 3, turn.srcY = 2, turn.dstX = 20, turn.dstY = 4;
    DrawPictureFile(&device, &box, k.kind, path.c_str(), &turn);
    // Tiled in cells of 7 by 5, rows shifted.
    DrawPictureFill(&device, &box, -2, 1, 7, 5, 3, 0, k.kind, path.c_str());
    DrawPictureFitted(&device, &box, k.kind, path.c_str());
    if (k.kind == kWmfKind || k.kind == kEmfKind) DrawMetafileMask(dc, &box, k.kind, path.c_str());
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bitmap);
  return 0;
}
