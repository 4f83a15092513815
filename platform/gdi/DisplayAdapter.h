// The display adapter's ports and the display services that a graphics
// driver of the old display hardware asks for. This machine has neither:
// the calls are recorded, in order, for whoever wants to know.
#pragma once

#include <vector>

#include "platform/win32/Types.h"

struct AdapterCALL {
  enum Kind { PortWrite, PaletteBlock } kind = PortWrite;
  WORD port = 0;   // PortWrite: the indexed port, its index and value
  BYTE index = 0;
  BYTE value = 0;
  int first = 0;   // PaletteBlock: first colour register, count, red-green-blue bytes
  int count = 0;
  std::vector<BYTE> rgb;
};

// An indexed register write (index to port, value to port + 1).
void WriteIndexedPort(WORD port, BYTE index, BYTE value);
// The display services' "set block of colour registers" (interrupt 0x10,
// function 0x1012): count registers from first, three bytes each.
void SetColourRegisterBlock(int first, int count, const BYTE* rgb);
const std::vector<AdapterCALL>& DisplayAdapterLog();
void ResetDisplayAdapterLog();
