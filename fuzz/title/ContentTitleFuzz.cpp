// Fuzzes the reader of the editing side's title files: a content file
// (".qzl") and its index (".idx"). The first two bytes of the input say how
// many of the rest belong to the index; the pair is opened (old layouts
// converted) and every page loaded.
#include <cstdint>
#include <string>

#include "fuzz/FuzzScratch.h"
#include "fuzz/title/TitleFuzzSupport.h"
#include "platform/user/MessageCodes.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Questions are answered no: an old title is converted in memory, and no
  // copy of it is offered.
  PrepareTitleReading(IDNO);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::size_t index = data[0] | data[1] << 8;
  data += 2;
  size -= 2;
  if (index > size) index = size;
  const std::string path = qzfuzz::WriteScratchFile("title.qzl", data + index, size - index);
  qzfuzz::WriteScratchFile("title.idx", data, index);
  VelmoraDoc doc;
  if (doc.OpenTitle(path.c_str(), 1, nullptr)) LoadEveryPage(doc);
  return 0;
}
