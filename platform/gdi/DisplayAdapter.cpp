/*
 * Appends each port write and palette block to one process-wide log in call order, without
 * touching hardware; the log grows until it is reset.
 */
#include "platform/gdi/DisplayAdapter.h"

namespace {

std::vector<AdapterCALL>& Log() {
  static std::vector<AdapterCALL> log;
  return log;
}

}  // namespace

void WriteIndexedPort(WORD port, BYTE index, BYTE value) {
  AdapterCALL c;
  c.kind = AdapterCALL::PortWrite;
  c.port = port;
  c.index = index;
  c.value = value;
  Log().push_back(c);
}

void SetColourRegisterBlock(int first, int count, const BYTE* rgb) {
  AdapterCALL c;
  c.kind = AdapterCALL::PaletteBlock;
  c.first = first;
  // A count of 300 is recorded as 256 and -5 as 0; rgb, unless null, must hold three bytes for
  // each register of the clamped count.
  c.count = count < 0 ? 0 : (count > 256 ? 256 : count);
  if (rgb) c.rgb.assign(rgb, rgb + 3 * c.count);
  Log().push_back(c);
}

const std::vector<AdapterCALL>& DisplayAdapterLog() { return Log(); }
void ResetDisplayAdapterLog() { Log().clear(); }
