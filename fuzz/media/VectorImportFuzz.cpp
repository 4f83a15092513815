// Fuzzes the native vector import filters: the input is parsed as HP-GL/2,
// DXF and EPS, and each drawing replayed through the host's services with
// no device behind them.
#include <cstdint>

#include "media/import/NativeFilter.h"
#include "media/import/VectorImport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (VectorPARSER parser : {ParseHpgl, ParseDxf, ParseEps}) {
    VectorDRAWING drawing;
    if (ParseVector(parser, data, size, drawing) == 0) ReplayDrawing(drawing, *FilterServices(), nullptr);
  }
  return 0;
}
