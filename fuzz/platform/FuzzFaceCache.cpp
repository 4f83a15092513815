// Fuzzes the reader of the per-user face-facts file: any bytes. A file it
// accepts holds exactly what writing its entries again gives.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/gdi/FaceFacts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<GdiFaceCacheENTRY> entries;
  if (GdiDecodeFaceCache(data, size, "FreeType 2.13.2", entries)) {
    const std::vector<std::uint8_t> again = GdiEncodeFaceCache("FreeType 2.13.2", entries);
    if (again.size() != size || !std::equal(again.begin(), again.end(), data)) __builtin_trap();
  }
  return 0;
}
