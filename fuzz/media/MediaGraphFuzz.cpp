// Opens damaged files through the streaming-media library: as a video with
// the own renderer (length, frames captured, a short play) and as a sound
// (length, position). Seeds: MJPEG in a QuickTime movie, MPEG-4 and raw
// rows in AVI, an MPEG program stream (made by tools/videnc), and a movie
// whose first picture claims another size than the rest.
#include <cstdint>

#include "fuzz/media/AnimFuzzFile.h"
#include "platform/gdi/Gdi.h"
#include "platform/mediagraph/MediaGraph.h"
#include "runclip/RunClip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The demuxer goes by the bytes; the name's extension varies as titles'
  // names do.
  static const char* const kExtensions[] = {".avi", ".mpg", ".mov"};
  std::string path = WriteFuzzFile(kExtensions[size % 3], data, size);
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
