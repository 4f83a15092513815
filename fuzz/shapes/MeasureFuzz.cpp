// Fuzzes the measure-field parser with typed text and the formatter with the
// value it yields.
#include <cstdint>
#include <cstring>
#include <string>

#include "shapes/MeasureValues.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  int scale = static_cast<std::int8_t>(data[0]) * 8;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  int value = ParseLength(text.c_str(), scale);
  FormatLength(value, scale);
  return 0;
}
