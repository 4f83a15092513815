// Fuzzes the metafile players: the input is loaded as a Windows metafile
// (plain or placeable) and as an enhanced metafile, each played into a small
// bitmap in colour and in black, and measured.
#include <cstdint>

#include "fuzz/media/AnimFuzzFile.h"
#include "media/metafile/EmfFile.h"
#include "media/metafile/WmfFile.h"
#include "platform/gdi/Gdi.h"

namespace {

void PlayInto(CMetaFile& player, const char* path) {
  if (!player.Load(path)) return;
  RECT bounds;
  player.GetBounds(&bounds);
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateBitmap(64, 48, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  const RECT target{3, 2, 61, 45};
  player.Play(dc, &target, FALSE);
  player.Play(dc, &target, TRUE);
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = WriteFuzzFile(".wmf", data, size);
  {
    CWmfFile wmf;
    PlayInto(wmf, path.c_str());
  }
  {
    CEmfFile emf;
    PlayInto(emf, path.c_str());
  }
  return 0;
}
