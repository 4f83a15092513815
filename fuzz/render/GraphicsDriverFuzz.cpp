// Fuzzes the graphics-driver loader: the bytes are a driver module file
// (the last byte picks the mode); a driver that loads is drawn on and
// released.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "render/GraphicsDriver.h"
#include "render/ModuleLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The native driver is found by the module's file name.
  static const std::string folder = "/tmp/qz-fuzz-driver-" + std::to_string(getpid());
  static const std::string path = folder + "/memfb.drv";
  static bool registered = false;
  if (!registered) {
    mkdir(folder.c_str(), 0700);
    RegisterMemoryFrameDriver();
    registered = true;
  }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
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
