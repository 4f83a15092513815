// Fuzzes the start-up table reader: the bytes are "qzinit.tbl", read with
// the program's own section and key handlers into a start-up record.
#include <cstdint>
#include <string>

#include "app/SetupTable.h"
#include "fuzz/FuzzScratch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = qzfuzz::WriteScratchFile("qzinit.tbl", data, size);
  SetupSTRUCT setup;
  g_pSetup = &setup;
  ReadSetupTable(path.c_str(), &OnSetupSection, nullptr);
  g_pSetup = nullptr;
  return 0;
}
