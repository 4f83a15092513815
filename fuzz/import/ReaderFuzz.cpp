// Fuzzes one picture decoder (chosen at build time): the header alone, then
// the whole picture, whose rows are handed out in every output kind, then
// a part of it.
#include <cstdint>
#include <vector>

#include "media/import/NativeReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  RasterPICTURE header, picture;
  if (DecodePicture(QZ_DECODER, data, size, header, true) != 0) return 0;
  if (DecodePicture(QZ_DECODER, data, size, picture, false) != 0) return 0;
  if (picture.pixels.size() != picture.Stride() * static_cast<std::size_t>(picture.StoredHeight())) __builtin_trap();
  std::vector<std::uint8_t> rows(static_cast<std::size_t>(picture.width) * 4);
  for (int kind : {int{kOutputAsStored}, int{kOutputColour}, int{kOutputGrey}, kOutputGrey + 4})
    DeliverRows(picture, kind, 0, picture.width - 1, picture.height - 1, 1, rows.data(), picture.width * 4);
  // Only a part wanted (kept so when the picture is over the bound).
  RasterPICTURE part;
  part.wantLeft = picture.width / 3, part.wantTop = picture.height / 3;
  part.wantRight = picture.width / 2, part.wantBottom = picture.height / 2;
  if (DecodePicture(QZ_DECODER, data, size, part, false) != 0) return 0;
  if (part.pixels.size() != part.Stride() * static_cast<std::size_t>(part.StoredHeight())) __builtin_trap();
  if (part.inPart)
    DeliverRows(part, kOutputColour, part.partLeft, part.partLeft + part.partWidth - 1,
                part.partTop + part.partHeight - 1, 1, rows.data(), picture.width * 4);
  return 0;
}
