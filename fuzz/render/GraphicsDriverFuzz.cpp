// Fuzzes the graphics-driver loader: the bytes are a driver module file
// (the last byte picks the mode); a driver that loads is drawn on and
// released.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/FuzzScratch.h"
#include "render/GraphicsDriver.h"
#include "render/ModuleLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The native driver is found by the module's file name.
  static bool registered = false;
  if (!registered) {
    RegisterMemoryFrameDriver();
    registered = true;
  }
  const std::string path = qzfuzz::WriteScratchFile("memfb.drv", data, size);
  const int mode = size ? (data[size - 1] & 1 ? 0x13 : 0x101) : 0x13;
  if (LoadGraphicsDriver(path.c_str(), mode)) {
    SetDriverMode(size ? data[0] : 0, 1, 2);
    DeviceCONTEXT* dc = DriverDevice(0);
    dc->FillRect(10, 10, 40, 30, kRopCopy, 7, 0);
    ReleaseGraphicsDriver(0, 0, 0);
  }
  std::remove(path.c_str());
  ResetGraphicsDriver();
  RegisterMemoryFrameDriver();
  return 0;
}
