// Fuzzes one picture decoder (chosen at build time): the header alone, then
// the whole picture, whose rows are handed out in every output kind.
#include <cstdint>
#include <vector>

#include "media/import/NativeReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  RasterPICTURE header, picture;
  if (DecodePicture(QZ_DECODER, data, size, header, true) != 0) return 0;
  if (DecodePicture(QZ_DECODER, data, size, picture, false) != 0) return 0;
  if (picture.pixels.size() != picture.Stride() * static_cast<std::size_t>(picture.height)) __builtin_trap();
  std::vector<std::uint8_t> rows(static_cast<std::size_t>(picture.width) * 4);
  for (int kind : {int{kOutputAsStored}, int{kOutputColour}, int{kOutputGrey}, kOutputGrey + 4})
    DeliverRows(picture, kind, 0, picture.width - 1, picture.height - 1, 1, rows.data(), picture.width * 4);
  return 0;
}
