// Opens damaged files through the streaming-media library: as a video with
// the own renderer (length, frames captured, a short play) and as a sound
// (length, position).
#include <cstdint>

#include "fuzz/media/AnimFuzzFile.h"
#include "platform/gdi/Gdi.h"
#include "platform/mediagraph/MediaGraph.h"
#include "runclip/RunClip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string path = WriteFuzzFile(size & 1 ? ".avi" : ".mpg", data, size);
  static const bool registered = AMRegMyFilter(nullptr) == 0;
  (void)registered;
  UINT id = 0;
  if (AMOpenAnim(path.c_str(), 1, 0, nullptr, nullptr, 0, 1, &id) == 0) {
    int frames = 0;
    AMGetAnimLength(id, &frames);
    HDC dc = CreateCompatibleDC(nullptr);
    AMCaptureAnimFrame(id, 0, dc);
    AMCaptureAnimFrame(id, frames > 1 ? frames - 1 : 0, dc);
    DeleteDC(dc);
    RunClipAnim(id, 0, 0, 0, 0, nullptr, 0);
    GetBackend().Pause(200);
    AMGetAnimCurPos(id, &frames);
    AMCloseAnim(id);
  }
  int tenths = 0;
  if (AMOpenSound(path.c_str(), &id) == 0) {
    AMGetSoundIdLength(id, &tenths);
    AMSeekSound(id, 5, 0);
    AMGetSoundCurPos(id, &tenths);
    AMCloseSound(id);
  }
  return 0;
}
