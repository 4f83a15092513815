// Fuzzes the built-in preview reader through the host: the bytes become a
// preview file, which is opened, its outline read and its rows drawn.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzScratch.h"
#include "media/import/RasterImport.h"
#include "render/ImageDraw.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = qzfuzz::WriteScratchFile("preview", data, size);
  ReaderFILE file = OpenPictureFile(path.c_str(), nullptr, 1);
  if (file == kNoFile) return 0;
  if (OpenImageReader(kPreviewKind, file, 0) == 0) {
    ImageREADER* r = CurrentImageReader();
    std::vector<POINT> points(1024);
    std::vector<std::uint8_t> kinds(1024);
    r->ReadOutline(r, points.data(), kinds.data(), 0x1000000, 0x1000000);
    std::vector<std::uint8_t> band(1 << 16);
    r->BandBuffer = band.data();
    r->BandSize = static_cast<std::uint32_t>(band.size());
    const RECT whole{0, 0, r->Width - 1, r->Height - 1};
    r->Start(r, &whole, 0, 1, 0, file);
    RECT got;
    while (r->ReadBand(r, file, &got) > 0) {
    }
    r->Close(r);
  }
  ClosePictureFile(file);
  return 0;
}
