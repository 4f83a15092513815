/*
 * Builds small resource images with the writer and checks that the parser takes an intact one,
 * refuses damaged ones and serves entries through the module calls. The tests share one sample
 * image, and the damage is done at offsets that depend on its number of entries. The last test
 * goes through a file on disk, so path lookup, loading and resource search work together there.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "platform/kernel/Errors.h"
#include "platform/kernel/Module.h"
#include "platform/kernel/PathMap.h"
#include "platform/kernel/ResourceLibrary.h"
#include "tests/platform/kernel/TempDir.h"

namespace {

// Holds an empty entry and a repeated key on purpose. Changing the number of Add calls breaks the
// damage cases, which count on four directory entries.
std::vector<BYTE> SampleImage() {
  ResourceLibraryWriter w;
  w.Add(6, 142, "Page");
  w.Add(6, 143, "");
  w.Add(5, 100, "dialog text");
  w.Add(6, 142, "second copy is ignored");
  return w.Build(936);
}

// Stores v low byte first, as the image format has it: 936 is 0x3A8 and becomes A8 03 00 00. The
// four bytes must lie inside b.
void PutU32(std::vector<BYTE>& b, size_t at, UINT v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<BYTE>(v >> (8 * i));
}

TEST(ResourceLibraryTest, ParsesWhatTheWriterBuilds) {
  std::string error;
  auto lib = ResourceLibrary::Parse(SampleImage(), &error);
  ASSERT_NE(lib, nullptr) << error;
  EXPECT_EQ(lib->CodePage(), 936u);
  // Two entries were added under this key, and the first one must win.
  const HRSRC__* e = lib->Find(6, 142);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(e->data), e->size), "Page");
  // An empty resource is found and has size 0, while a missing one gives null.
  ASSERT_NE(lib->Find(6, 143), nullptr);
  EXPECT_EQ(lib->Find(6, 143)->size, 0u);
  EXPECT_EQ(lib->Find(6, 144), nullptr);
  EXPECT_EQ(lib->Find(5, 142), nullptr);
}

TEST(ResourceLibraryTest, DamagedImagesAreRefused) {
  struct Case {
    const char* name;
    std::function<void(std::vector<BYTE>&)> damage;
  };
  const Case cases[] = {
      {"empty", [](std::vector<BYTE>& b) { b.clear(); }},
      {"short header", [](std::vector<BYTE>& b) { b.resize(20); }},
      {"signature", [](std::vector<BYTE>& b) { b[0] = 'X'; }},
      {"version", [](std::vector<BYTE>& b) { PutU32(b, 8, 2); }},
      {"huge count", [](std::vector<BYTE>& b) { PutU32(b, 16, 0xFFFFFFFFu); }},
      {"count past directory", [](std::vector<BYTE>& b) { PutU32(b, 16, 5); }},
      {"directory past end", [](std::vector<BYTE>& b) { PutU32(b, 20, static_cast<UINT>(b.size())); }},
      {"directory inside header", [](std::vector<BYTE>& b) { PutU32(b, 20, 4); }},
      {"data past end", [](std::vector<BYTE>& b) {
         // The directory is the last thing in the image, 4 entries of 16 bytes, so it starts 64
         // bytes before the end. In an entry, the data offset is at +8 and the size at +12.
         size_t dir = b.size() - 4 * 16;
         PutU32(b, dir + 8, static_cast<UINT>(b.size()) - 2);
       }},
      {"size wraps", [](std::vector<BYTE>& b) {
         size_t dir = b.size() - 4 * 16;
         // Offset plus this size wraps in 32 bits to the offset minus 16, which would pass a
         // simple check against the end.
         PutU32(b, dir + 12, 0xFFFFFFF0u);
       }},
      {"truncated directory", [](std::vector<BYTE>& b) { b.resize(b.size() - 1); }},
  };
  for (const Case& c : cases) {
    // Each case damages a fresh image, so a refusal comes from that one change.
    std::vector<BYTE> image = SampleImage();
    c.damage(image);
    std::string error;
    EXPECT_EQ(ResourceLibrary::Parse(image, &error), nullptr) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
}

TEST(ResourceLibraryTest, FindResourceThroughTheModule) {
  qz::ResetModules();
  TempDir tmp;
  auto image = SampleImage();
  tmp.WriteFile("ui_lib.dll", std::string(image.begin(), image.end()));
  HMODULE h = LoadLibraryA(qz::PathMapToWindows(tmp.Join("UI_LIB.DLL")).c_str());
  ASSERT_NE(h, nullptr);
  HRSRC r = FindResourceA(h, MAKEINTRESOURCEA(100), RT_DIALOG);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(SizeofResource(h, r), 11u);
  const void* p = LockResource(LoadResource(h, r));
  EXPECT_EQ(std::memcmp(p, "dialog text", 11), 0);
  // "#100" and "#5" are numbers written as text, and RT_DIALOG is 5, so this is the same entry.
  EXPECT_EQ(FindResourceA(h, "#100", "#5"), r);
  EXPECT_EQ(FindResourceA(h, MAKEINTRESOURCEA(101), RT_DIALOG), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  EXPECT_EQ(FindResourceA(h, "ABOUT", RT_DIALOG), nullptr);
  EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCEA(100), RT_DIALOG), nullptr);
  EXPECT_EQ(GetProcAddress(h, "anything"), nullptr);
  FreeLibrary(h);
  // A damaged library does not load.
  image[8] = 9;
  // Byte 8 is the low byte of the version, so the image now claims version 9.
  tmp.WriteFile("bad.dll", std::string(image.begin(), image.end()));
  EXPECT_EQ(LoadLibraryA(qz::PathMapToWindows(tmp.Join("bad.dll")).c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
  qz::ResetModules();
}

}  // namespace
