#include "render/GraphicsDriver.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gdi/DisplayAdapter.h"
#include "render/ModuleLoader.h"
#include "render/ScratchArena.h"

namespace {

namespace fs = std::filesystem;

// A driver module file: header, fix-up table, then a 256-byte prefix and a
// body of `body` zero bytes (32 unless said), its check field set when the
// body reaches it.
std::vector<BYTE> DriverFile(DWORD kind, DWORD fixups = 0, BYTE check = 0, DWORD body = 32) {
  std::vector<BYTE> f;
  auto put = [&](DWORD v) {
    for (int i = 0; i < 4; ++i) f.push_back(static_cast<BYTE>(v >> (8 * i)));
  };
  put(kDriverModuleSignature);
  put(kind);
  put(256 + body);  // image size
  put(0);         // zero fill
  put(fixups);
  put(0);  // no chain
  for (DWORD i = 0; i < fixups; ++i) put(256 + 12);
  f.resize(f.size() + 256 + body, 0);
  if (body > 6) f[f.size() - body + 6] = check;
  return f;
}

class GraphicsDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGraphicsDriver();
    ResetDisplayAdapterLog();
    ClearLoaderError();
    RegisterMemoryFrameDriver();
    folder = fs::temp_directory_path() / ("qz-driver-" + std::to_string(::getpid()));
    fs::create_directories(folder);
  }
  void TearDown() override {
    ResetGraphicsDriver();
    ResetNativeModules();
    ClearLoaderError();
    fs::remove_all(folder);
  }
  std::string Write(const std::vector<BYTE>& bytes, const char* name = "memfb.drv") {
    const std::string path = (folder / name).string();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
  }
  fs::path folder;
};

TEST_F(GraphicsDriverTest, ModulesOfAnotherKindOrTooManyFixupsAreRefusedQuietly) {
  const struct {
    const char* what;
    std::vector<BYTE> file;
    bool loads;
  } cases[] = {
      {"another kind", DriverFile(kRasterReaderModuleKind), false},
      {"101 fix-ups", DriverFile(kGraphicsDriverModuleKind, 101), false},
      {"100 fix-ups", DriverFile(kGraphicsDriverModuleKind, 100), true},
      {"a short file", std::vector<BYTE>(20, 0), false},
  };
  for (const auto& c : cases) {
    const std::string path = Write(c.file);
    void* block = LoadDriverModuleEx(path.c_str(), kGraphicsDriverModuleKind, 256, 0, nullptr);
    EXPECT_EQ(block != nullptr, c.loads) << c.what;
    FreeDriverModule(block);
    EXPECT_EQ(GetLoaderErrorCode(), 0) << c.what;
    EXPECT_EQ(GetLoaderErrorText(), nullptr) << c.what;
  }
  EXPECT_EQ(LoadDriverModuleEx((folder / "missing.drv").string().c_str(), kGraphicsDriverModuleKind, 256, 0, nullptr),
            nullptr);
  EXPECT_EQ(GetLoaderErrorCode(), 0);
  Write(DriverFile(kRasterReaderModuleKind));
  EXPECT_EQ(LoadGraphicsDriver((folder / "memfb.drv").string().c_str(), 0x13), 0);
  EXPECT_EQ(GetLoaderErrorCode(), 0);
}

TEST_F(GraphicsDriverTest, DrawingThroughADriverDeviceLandsInTheFrameBuffer) {
  const std::string path = Write(DriverFile(kGraphicsDriverModuleKind));
  ASSERT_EQ(LoadGraphicsDriver(path.c_str(), 0x13), 1);
  ASSERT_NE(TheDriverTable().entry[0], nullptr);
  // The devices take the driver's format and are driver devices.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(DriverDevice(i)->bitsPerPixel, 8) << i;
    EXPECT_EQ(DriverDevice(i)->width, 320) << i;
    EXPECT_EQ(DriverDevice(i)->flags & kDevFlagKnownDevice, 0) << i;
  }
  // Entry 0 set the palette through the display services.
  ASSERT_FALSE(DisplayAdapterLog().empty());
  EXPECT_EQ(DisplayAdapterLog()[0].kind, AdapterCALL::PaletteBlock);
  EXPECT_EQ(DisplayAdapterLog()[0].count, 16);
  EXPECT_EQ(DisplayAdapterLog()[0].rgb[3 * 5], 20);

  DeviceCONTEXT* dc = DriverDevice(0);
  dc->FillRect(10, 20, 29, 24, kRopCopy, 7, 0);
  const POINT triangle[3] = {{100, 100}, {140, 100}, {100, 140}};
  dc->FillPolygon(triangle, nullptr, 3, kRopCopy, 9, 0);
  std::int32_t w = 0, h = 0;
  const std::uint8_t* fb = MemoryFrameBuffer(&w, &h);
  ASSERT_NE(fb, nullptr);
  ASSERT_EQ(w, 320);
  ASSERT_EQ(h, 200);
  EXPECT_EQ(fb[22 * w + 15], 7);
  EXPECT_EQ(fb[22 * w + 35], 0);
  EXPECT_EQ(fb[105 * w + 105], 9);
  EXPECT_EQ(fb[135 * w + 135], 0);
  // The primitives opened and closed their drawing through the driver, and a
  // path extruded in stepped colours told it around the steps.
  EXPECT_GE(MemoryFrameCalls().begin, 1);
  EXPECT_EQ(MemoryFrameCalls().begin, MemoryFrameCalls().end);
  const POINT seg[2] = {{200, 50}, {260, 50}};
  dc->DrawPath(seg, nullptr, 2, 0, 20, kRopCopy, 1, 200, 0, nullptr);
  EXPECT_EQ(MemoryFrameCalls().colourSteps, 2);
  EXPECT_NE(fb[60 * w + 230], 0);

  // A second load frees the first module (the leak check sees it) and takes
  // the larger mode, whose memory is reached through banks.
  ResetDisplayAdapterLog();
  ASSERT_EQ(LoadGraphicsDriver(path.c_str(), 0x101), 1);
  EXPECT_EQ(DriverDevice(0)->width, 640);
  bool bank = false;
  for (const AdapterCALL& c : DisplayAdapterLog())
    bank = bank || (c.kind == AdapterCALL::PortWrite && c.port == 0x3CE && c.index == 9 && c.value == 0x10);
  EXPECT_TRUE(bank);

  EXPECT_EQ(ReleaseGraphicsDriver(5, 6, 7), 0);
  EXPECT_EQ(MemoryFrameCalls().released, 1);
  EXPECT_EQ(LoadedDriverBody(), nullptr);
  EXPECT_EQ(ReleaseGraphicsDriver(5, 6, 7), 5) << "nothing loaded answers its first argument";
}

TEST_F(GraphicsDriverTest, RefusedModesAndBodies) {
  const std::string path = Write(DriverFile(kGraphicsDriverModuleKind));
  EXPECT_EQ(LoadGraphicsDriver(path.c_str(), 0x55), 0);
  EXPECT_EQ(GetLoaderErrorCode(), -2);
  ASSERT_NE(GetLoaderErrorText(), nullptr);
  EXPECT_STREQ(GetLoaderErrorText(), "Illegal graphics mode!");
  EXPECT_EQ(LoadedDriverBody(), nullptr);
  // The refusal leaves the table as the driver filled it.
  EXPECT_NE(TheDriverTable().entry[0], nullptr);
  // A body whose check field is set is refused before the table is filled,
  // and stays loaded.
  ResetGraphicsDriver();
  RegisterMemoryFrameDriver();
  ClearLoaderError();
  Write(DriverFile(kGraphicsDriverModuleKind, 0, 1));
  EXPECT_EQ(LoadGraphicsDriver(path.c_str(), 0x13), 0);
  EXPECT_NE(LoadedDriverBody(), nullptr);
  EXPECT_EQ(TheDriverTable().entry[0], nullptr);
  // A module without a native driver of its name is refused.
  const std::string other = Write(DriverFile(kGraphicsDriverModuleKind), "other.drv");
  EXPECT_EQ(LoadGraphicsDriver(other.c_str(), 0x13), 0);
}

// A body shorter than its check field and mode words: the loader's extra
// bytes stand behind it cleared, so the check field reads 0 and the mode
// words start at 0, whatever the allocator left there.
TEST_F(GraphicsDriverTest, AShortBodyIsCompletedWithClearedBytes) {
  for (DWORD body : {0u, 4u, 7u}) {
    ResetGraphicsDriver();
    RegisterMemoryFrameDriver();
    const std::string path = Write(DriverFile(kGraphicsDriverModuleKind, 0, 0, body));
    ASSERT_EQ(LoadGraphicsDriver(path.c_str(), 0x13), 1) << body;
    const BYTE* b = LoadedDriverBody();
    ASSERT_NE(b, nullptr);
    for (int i = 8; i < 24; ++i) EXPECT_EQ(b[i], 0) << body << " byte " << i;
  }
  // The same for any module loaded with extra bytes.
  const std::string path = Write(DriverFile(kGraphicsDriverModuleKind, 0, 0, 2), "plain.drv");
  auto* block = static_cast<BYTE*>(LoadDriverModuleEx(path.c_str(), kGraphicsDriverModuleKind, 256, 64, nullptr));
  ASSERT_NE(block, nullptr);
  for (int i = 2; i < 66; ++i) EXPECT_EQ(block[i], 0) << i;
  FreeDriverModule(block);
}

// The end entry is called only after a begin that answered non-zero.
TEST_F(GraphicsDriverTest, EndEntryFollowsOnlyABeginThatAnsweredYes) {
  const std::string path = Write(DriverFile(kGraphicsDriverModuleKind));
  ASSERT_EQ(LoadGraphicsDriver(path.c_str(), 0x13), 1);
  DeviceCONTEXT* dc = DriverDevice(0);
  static int refusals = 0;
  refusals = 0;
  const DriverENTRY accepting = TheDriverTable().entry[kDriverBeginEntry];
  TheDriverTable().entry[kDriverBeginEntry] = [](std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t,
                                                 std::intptr_t, std::intptr_t) -> std::intptr_t {
    ++refusals;
    return 0;
  };
  const POINT triangle[3] = {{100, 100}, {140, 100}, {100, 140}};
  dc->FillPolygon(triangle, nullptr, 3, kRopCopy, 9, 0);
  const POINT line[2] = {{10, 10}, {60, 30}};
  dc->StrokePolyline(line, nullptr, 2, 5, 0, kRopCopy, 9, 0);
  EXPECT_EQ(refusals, 2);
  EXPECT_EQ(MemoryFrameCalls().end, 0);
  TheDriverTable().entry[kDriverBeginEntry] = accepting;
  dc->FillPolygon(triangle, nullptr, 3, kRopCopy, 9, 0);
  EXPECT_EQ(MemoryFrameCalls().begin, 1);
  EXPECT_EQ(MemoryFrameCalls().end, 1);
}

// The start of a driver display loads the driver and then has the scratch
// arena; a refused mode stops it.
TEST_F(GraphicsDriverTest, StartingADriverDisplay) {
  const std::string path = Write(DriverFile(kGraphicsDriverModuleKind));
  EXPECT_EQ(StartGraphicsDriver(path.c_str(), 0x55), 0);
  ASSERT_EQ(StartGraphicsDriver(path.c_str(), 0x13), 1);
  EXPECT_GT(TheScratchArena().bytesLeft, 0u);
  // The body's second word holds the segment base word: 0 here.
  const BYTE* body = LoadedDriverBody();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body[4] | body[5] | body[6] | body[7], 0);
}

TEST_F(GraphicsDriverTest, ModeWords) {
  SetDriverMode(3, 7, 9);  // nothing loaded: nothing happens
  const std::string path = Write(DriverFile(kGraphicsDriverModuleKind));
  ASSERT_EQ(LoadGraphicsDriver(path.c_str(), 0x13), 1);
  auto word = [](int at) {
    const BYTE* b = LoadedDriverBody() + at;
    return static_cast<DWORD>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<DWORD>(b[3]) << 24);
  };
  const struct {
    int level;
    DWORD bit, left;
  } cases[] = {{0, 0x80, 0x100}, {3, 0x10, 0x1E0}, {7, 0x01, 0x1FE}, {8, 0, 0x1FF}, {12, 0, 0x1FF}, {-2, 0x80, 0x100}};
  for (const auto& c : cases) {
    SetDriverMode(c.level, 7, -9);
    EXPECT_EQ(word(8), c.bit) << c.level;
    EXPECT_EQ(word(12), c.left) << c.level;
    EXPECT_EQ(word(16), 7u);
    EXPECT_EQ(word(20), static_cast<DWORD>(-9));
  }
  // The body's first word names the host's descriptor record.
  EXPECT_NE(word(0), 0u);
}

}  // namespace
