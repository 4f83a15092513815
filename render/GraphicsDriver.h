// The graphics-driver loader: a relocatable module of kind "Gdrv" drives a
// display through twelve entry points. Loading fills the process-wide
// DriverTABLE and gives four global device records the driver's pixel
// format. Driver code cannot run on this machine: the native driver
// registered for the module's kind and file name stands behind the module
// (see RegisterNativeModule).
#pragma once

#include <cstdint>

#include "platform/win32/Types.h"
#include "render/DeviceContext.h"

constexpr int kDriverEntries = 12;
constexpr int kDriverEndEntry = 3;
constexpr int kDriverBeginEntry = 10;
constexpr int kDriverColourStepEntry = 11;

// A driver entry point; the arguments and the answer are the driver's.
using DriverENTRY = std::intptr_t (*)(std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t,
                                      std::intptr_t);

// Entry 0 sets the graphics mode (answers 0 to refuse it), entry 1 ends it;
// the primitives call entry 10 to begin drawing on a driver device, 3 to end
// and 11 for colour steps.
struct DriverTABLE {
  DriverENTRY entry[kDriverEntries] = {};
};
DriverTABLE& TheDriverTable();

// What a driver module stands for here: the device template that describes
// the display (bits per pixel, width, height and the pixel layer), the
// entry points, and the place the loader hands the row buffer to.
struct NativeDRIVER {
  DeviceINFO deviceTemplate;
  DriverENTRY entries[kDriverEntries] = {};
  std::uint8_t* rowBuffer = nullptr;
};

// 1 when the driver loaded and took the mode; 0 otherwise (a refused mode
// sets the loader error "Illegal graphics mode!").
int LoadGraphicsDriver(const char* path, int mode);
// The start of a driver-driven display: the segment base word prepared (the
// data segment's base, stored negated: 0 in this flat address space), the
// driver loaded and, when it loaded, the scratch arena made. 1 on success.
int StartGraphicsDriver(const char* path, int mode);
// With a driver loaded: its entry 1 with (a, b, c), the module freed, 0.
// Without one: a.
int ReleaseGraphicsDriver(int a, int b, int c);
// The four mode words of the loaded driver: a single-bit mask and a left mask
// of the level (0 to 8), and the two caller values.
void SetDriverMode(int level, int a, int b);
// The loaded driver's body (null when none is loaded) and its mode words.
const BYTE* LoadedDriverBody();

// The four global devices; they take the driver's format once one loads.
DeviceCONTEXT* DriverDevice(int i);
void FreeDriverDevices();

// The small routines handed to a driver's entry 0.
std::intptr_t DriverAnswerOne(std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t,
                              std::intptr_t);
std::intptr_t DriverAnswerZero(std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t,
                               std::intptr_t);
// Answers the address of the bank-select routine.
std::intptr_t DriverBankRoutine(std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t,
                                std::intptr_t);
// Selects a display memory bank: (value >> 4) & 0xF0 to index 9 of the
// adapter's graphics-controller port 0x3CE.
std::intptr_t DriverSelectBank(std::intptr_t value, std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t,
                               std::intptr_t);
// Sets a block of colour registers through the display services (function
// 0x1012 of interrupt 0x10): first register, count, red-green-blue bytes.
std::intptr_t DriverSetPalette(std::intptr_t first, std::intptr_t count, std::intptr_t rgb, std::intptr_t,
                               std::intptr_t, std::intptr_t);

// The native memory frame-buffer driver: 8 bits per pixel in memory, modes
// 0x13 (320 x 200) and 0x101 (640 x 480). Registered under the file name
// "memfb.drv".
void RegisterMemoryFrameDriver();
// Its frame buffer (null before a mode is set), width and height.
std::uint8_t* MemoryFrameBuffer(std::int32_t* width, std::int32_t* height);
// Counts of the begin, end and colour-step entries called on it.
struct MemoryFrameCALLS {
  int begin = 0;
  int end = 0;
  int colourSteps = 0;
  int released = 0;
};
MemoryFrameCALLS& MemoryFrameCalls();

// Tests: drops the driver, the table, the devices and the memory driver's state.
void ResetGraphicsDriver();
