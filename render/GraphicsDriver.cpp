#include "render/GraphicsDriver.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/gdi/DisplayAdapter.h"
#include "render/ModuleLoader.h"
#include "render/ScratchArena.h"

namespace {

using IP = std::intptr_t;

// Prefix offsets of the driver's device template and entry table, and body
// offsets of the check field and the mode words.
constexpr int kPrefixSize = 256;
constexpr std::size_t kCheckField = 6;
constexpr std::size_t kModeWords = 8;
constexpr std::size_t kMinBody = kModeWords + 16;

struct DriverSTATE {
  BYTE* module = nullptr;
  std::size_t bodySize = 0;
  NativeDRIVER* native = nullptr;
  std::vector<std::uint8_t> rowBuffer;
  BYTE prefix[kPrefixSize] = {};
  DriverTABLE table;
  DeviceCONTEXT* devices[4] = {};
  // The host's descriptor record and segment base word the body is given.
  BYTE descriptor[16] = {};
  DWORD segmentBase = 0;
};

DriverSTATE& State() {
  static DriverSTATE s;
  return s;
}

void PutWord(BYTE* p, DWORD v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}

void FreeModule() {
  DriverSTATE& s = State();
  FreeDriverModule(s.module);
  s.module = nullptr;
  s.bodySize = 0;
  s.native = nullptr;
}

}  // namespace

DriverTABLE& TheDriverTable() { return State().table; }

DeviceCONTEXT* DriverDevice(int i) {
  DriverSTATE& s = State();
  if (i < 0 || i > 3) return nullptr;
  if (!s.devices[i]) s.devices[i] = new DeviceCONTEXT;
  return s.devices[i];
}

void FreeDriverDevices() {
  for (DeviceCONTEXT*& d : State().devices) {
    delete d;
    d = nullptr;
  }
}

const BYTE* LoadedDriverBody() { return State().module; }

int LoadGraphicsDriver(const char* path, int mode) {
  DriverSTATE& s = State();
  // 1. A module still loaded goes first.
  if (s.module) FreeModule();
  // 2. The module, with a body long enough for its check field and mode words.
  s.module = static_cast<BYTE*>(
      LoadDriverModuleEx(path, kGraphicsDriverModuleKind, kPrefixSize, static_cast<int>(kMinBody), s.prefix));
  if (!s.module) return 0;
  s.bodySize = kMinBody;
  // 3. The body learns where the host's descriptor record is (the low word
  // of its address: the module's words are 32 bits) and the segment base.
  PutWord(s.module, static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(s.descriptor)));
  if (s.module[kCheckField] != 0 || s.module[kCheckField + 1] != 0) return 0;
  PutWord(s.module + 4, s.segmentBase);
  // The prefix words at 128 and 132 name the device template and the entry
  // table inside the module; here the native driver of the module's kind and
  // name stands for both.
  s.native = const_cast<NativeDRIVER*>(static_cast<const NativeDRIVER*>(FindNativeModule(kGraphicsDriverModuleKind, path)));
  if (!s.native) {
    FreeModule();
    return 0;
  }
  // 4. The entry points.
  std::copy(std::begin(s.native->entries), std::end(s.native->entries), std::begin(s.table.entry));
  // 5. The mode: the driver answers 0 for a mode it cannot set.
  static std::uint8_t buffers[3][256];
  const IP set = s.table.entry[0]
                     ? s.table.entry[0](mode, reinterpret_cast<IP>(buffers[0]), reinterpret_cast<IP>(buffers[1]),
                                        reinterpret_cast<IP>(buffers[2]), reinterpret_cast<IP>(&DriverBankRoutine),
                                        reinterpret_cast<IP>(&DriverSetPalette))
                     : 0;
  if (!set) {
    SetLoaderError(-2, "Illegal graphics mode!");
    FreeModule();
    return 0;
  }
  // 6. The row buffer, the template into the four devices, the buffer to the driver.
  const DeviceINFO& t = s.native->deviceTemplate;
  const std::size_t rowBytes =
      (static_cast<std::size_t>(t.bitsPerPixel) * static_cast<std::size_t>(std::max(t.width, 0)) + 7) / 8;
  s.rowBuffer.assign(std::max<std::size_t>(rowBytes, 1), 0);
  for (int i = 0; i < 4; ++i) static_cast<DeviceINFO&>(*DriverDevice(i)) = t;
  s.native->rowBuffer = s.rowBuffer.data();
  ResetDrawState(DriverDevice(0));
  return 1;
}

int StartGraphicsDriver(const char* path, int mode) {
  constexpr std::int64_t kDataSegmentBase = 0;
  State().segmentBase = static_cast<DWORD>(-kDataSegmentBase);
  if (!LoadGraphicsDriver(path, mode)) return 0;
  InitScratchArena(kScratchArenaSize);
  return 1;
}

int ReleaseGraphicsDriver(int a, int b, int c) {
  DriverSTATE& s = State();
  if (!s.module) return a;
  if (s.table.entry[1]) s.table.entry[1](a, b, c, 0, 0, 0);
  FreeModule();
  return 0;
}

void SetDriverMode(int level, int a, int b) {
  DriverSTATE& s = State();
  if (!s.module) return;
  level = std::clamp(level, 0, 8);
  static const DWORD kLeftMasks[9] = {0, 0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE, 0xFF};
  PutWord(s.module + kModeWords, level < 8 ? 0x80u >> level : 0);
  PutWord(s.module + kModeWords + 4, kLeftMasks[level] | 0x100);
  PutWord(s.module + kModeWords + 8, static_cast<DWORD>(a));
  PutWord(s.module + kModeWords + 12, static_cast<DWORD>(b));
}

IP DriverAnswerOne(IP, IP, IP, IP, IP, IP) { return 1; }
IP DriverAnswerZero(IP, IP, IP, IP, IP, IP) { return 0; }
IP DriverBankRoutine(IP, IP, IP, IP, IP, IP) { return reinterpret_cast<IP>(&DriverSelectBank); }

IP DriverSelectBank(IP value, IP, IP, IP, IP, IP) {
  WriteIndexedPort(0x3CE, 9, static_cast<BYTE>((value >> 4) & 0xF0));
  return 0;
}

IP DriverSetPalette(IP first, IP count, IP rgb, IP, IP, IP) {
  SetColourRegisterBlock(static_cast<int>(first), static_cast<int>(count), reinterpret_cast<const BYTE*>(rgb));
  return 0;
}

// ---- the native memory frame-buffer driver ----

namespace {

struct FrameSTATE {
  std::vector<std::uint8_t> pixels;
  std::int32_t width = 0, height = 0;
  MemoryFrameCALLS calls;
  NativeDRIVER driver;
};

FrameSTATE& Frame() {
  static FrameSTATE f;
  return f;
}

std::uint8_t Apply(int op, std::uint8_t d, std::uint8_t c) {
  switch (op & 7) {
    case kRopXnor: return static_cast<std::uint8_t>(~(c ^ d));
    case kRopAnd: return c & d;
    case kRopOr: return c | d;
    case kRopNotColour: return static_cast<std::uint8_t>(~c);
    case kRopXor: return c ^ d;
    case kRopAndNot: return static_cast<std::uint8_t>(~c & d);
    case kRopOrNot: return static_cast<std::uint8_t>(~c | d);
    default: return c;
  }
}

void FramePutPixel(DeviceINFO*, std::int32_t x, std::int32_t y, int op, std::uint32_t colour) {
  FrameSTATE& f = Frame();
  if (x < 0 || y < 0 || x >= f.width || y >= f.height) return;
  std::uint8_t& p = f.pixels[static_cast<std::size_t>(y) * f.width + x];
  p = Apply(op, p, static_cast<std::uint8_t>(colour));
}

void FrameFillRect(DeviceINFO* d, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, int op,
                   std::uint32_t colour) {
  FrameSTATE& f = Frame();
  for (std::int32_t y = std::max(std::min(y1, y2), 0); y <= std::min(std::max(y1, y2), f.height - 1); ++y)
    for (std::int32_t x = std::max(std::min(x1, x2), 0); x <= std::min(std::max(x1, x2), f.width - 1); ++x)
      FramePutPixel(d, x, y, op, colour);
}

void FrameHLine(DeviceINFO* d, std::int32_t x1, std::int32_t x2, std::int32_t y, int op, std::uint32_t colour) {
  FrameFillRect(d, x1, y, x2, y, op, colour);
}

// Entry 0: modes 0x13 (320 x 200) and 0x101 (640 x 480); the palette
// routine is asked for the first sixteen grey colour registers.
IP FrameSetMode(IP mode, IP, IP, IP, IP bankGetter, IP palette) {
  FrameSTATE& f = Frame();
  if (mode == 0x13) {
    f.width = 320;
    f.height = 200;
  } else if (mode == 0x101) {
    f.width = 640;
    f.height = 480;
  } else {
    return 0;
  }
  f.pixels.assign(static_cast<std::size_t>(f.width) * f.height, 0);
  DeviceINFO& t = f.driver.deviceTemplate;
  t.bitsPerPixel = 8;
  t.width = f.width;
  t.height = f.height;
  t.flags = 0;  // a driver device: none of the system's device bits
  t.handle = f.pixels.data();
  if (palette) {
    BYTE grey[16 * 3];
    for (int i = 0; i < 16; ++i) grey[3 * i] = grey[3 * i + 1] = grey[3 * i + 2] = static_cast<BYTE>(i * 4);
    reinterpret_cast<DriverENTRY>(palette)(0, 16, reinterpret_cast<IP>(grey), 0, 0, 0);
  }
  // Display memory past the first 64 KB is reached through banks.
  if (bankGetter && f.pixels.size() > 0x10000) {
    auto select = reinterpret_cast<DriverENTRY>(reinterpret_cast<DriverENTRY>(bankGetter)(0, 0, 0, 0, 0, 0));
    if (select) select(0x100, 0, 0, 0, 0, 0);
  }
  return 1;
}

// Entries 1, 3, 10 and 11 only count their calls; begin answers 1.
template <int MemoryFrameCALLS::*Count, IP Answer>
IP Counted(IP, IP, IP, IP, IP, IP) {
  ++(Frame().calls.*Count);
  return Answer;
}

}  // namespace

void RegisterMemoryFrameDriver() {
  NativeDRIVER& d = Frame().driver;
  d.deviceTemplate = DeviceINFO{};
  d.deviceTemplate.PutPixel = &FramePutPixel;
  d.deviceTemplate.HLine = &FrameHLine;
  d.deviceTemplate.FillRect = &FrameFillRect;
  for (DriverENTRY& e : d.entries) e = &DriverAnswerZero;
  d.entries[0] = &FrameSetMode;
  d.entries[1] = &Counted<&MemoryFrameCALLS::released, 0>;
  d.entries[kDriverEndEntry] = &Counted<&MemoryFrameCALLS::end, 0>;
  d.entries[kDriverBeginEntry] = &Counted<&MemoryFrameCALLS::begin, 1>;
  d.entries[kDriverColourStepEntry] = &Counted<&MemoryFrameCALLS::colourSteps, 0>;
  RegisterNativeModule(kGraphicsDriverModuleKind, "memfb.drv", &d);
}

std::uint8_t* MemoryFrameBuffer(std::int32_t* width, std::int32_t* height) {
  FrameSTATE& f = Frame();
  if (width) *width = f.width;
  if (height) *height = f.height;
  return f.pixels.empty() ? nullptr : f.pixels.data();
}

MemoryFrameCALLS& MemoryFrameCalls() { return Frame().calls; }

void ResetGraphicsDriver() {
  DriverSTATE& s = State();
  FreeModule();
  s.table = DriverTABLE{};
  s.rowBuffer.clear();
  FreeDriverDevices();
  FrameSTATE& f = Frame();
  f.pixels.clear();
  f.width = f.height = 0;
  f.calls = MemoryFrameCALLS{};
}
