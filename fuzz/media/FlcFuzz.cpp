// Fuzzes the FLI/FLC decoder: open, play every frame, seek about, with and
// without a transparency mask, under a small pixel budget.
#include <cstdint>

#include "fuzz/media/AnimFuzzFile.h"
#include "media/anim/FlcDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string path = WriteFuzzFile(".flc", data, size);
  SetFlcPixelBudget(1 << 20);
  SetFlcFrameErrorReporter([](const char*) {});
  flcFILE* f = flcOpen(path.c_str(), 300000, size & 1, 0x102030);
  if (!f) return 0;
  RECT r;
  int result = flcFirstFrame(f, &r);
  for (int i = 0; i < 64 && result == 0; ++i) result = flcNextFrame(f, 0, &r);
  flcSeekFirstFrame(f);
  for (int i = 0; i < 8; ++i) flcSeekNextFrame(f);
  flcSeekToFrame(f, 3);
  flcSeekPrevFrame(f);
  flcMostPopulorColor(f);
  flcClose(f);
  return 0;
}
