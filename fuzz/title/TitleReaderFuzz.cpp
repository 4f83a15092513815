// Fuzzes the title readers: the bytes are a runtime title (".qzr"), opened
// and then loaded page by page, in both page-tree layouts as the header's
// version selects, with the objects of the pages.
#include <cstdint>
#include <string>

#include "fuzz/FuzzScratch.h"
#include "fuzz/title/TitleFuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  PrepareTitleReading(1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = qzfuzz::WriteScratchFile("title.qzr", data, size);
  VelmoraDoc doc;
  if (doc.OpenRuntimeTitle(path.c_str())) LoadEveryPage(doc);
  return 0;
}
