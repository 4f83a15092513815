// Fuzzes the relocatable-module parser: the bytes are a module file of
// whatever kind its header names, loaded with a 256-byte prefix.
#include <cstdint>
#include <cstring>

#include "render/ModuleLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  DWORD kind = 0;
  if (size >= 8) std::memcpy(&kind, data + 4, 4);
  BYTE prefix[256];
  int prefixSize = size > 24 ? data[size - 1] : 0;
  void* block = ParseDriverModule(data, size, "fuzz", kind, prefixSize, 16, prefix);
  FreeDriverModule(block);
  return 0;
}
