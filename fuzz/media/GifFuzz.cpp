// Fuzzes the GIF decoder: open, rewind and read every image, with and
// without a caller's colour, under a small pixel budget.
#include <cstdint>

#include "fuzz/media/AnimFuzzFile.h"
#include "media/anim/GifDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string path = WriteFuzzFile(".gif", data, size);
  SetGifPixelBudget(1 << 20);
  GifFILE gif;
  if (gif.Open(path.c_str(), size & 1, 0x000000) != 0) return 0;
  RECT r;
  int result = gif.Rewind(&r);
  for (int i = 0; i < 64 && result == 0; ++i) result = gif.NextImage(0, &r);
  gif.Rewind(nullptr);
  DWORD colour;
  gif.MostPopularColor(&colour);
  return 0;
}
