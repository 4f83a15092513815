/*
 * Runs the Win32-style module calls (load, find a procedure, ask for the name, free) against four
 * kinds of target: a system shared object, a module from the build tree, functions registered
 * inside the process, and a resource image written on the spot. The module list and the drive map
 * are process-wide, so the fixture clears both around its tests and points drive Q at a fresh
 * scratch folder. Loads are counted, so the tests balance them with frees before they expect a
 * module to be gone. The version check at the end needs none of this state.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/kernel/Errors.h"
#include "platform/kernel/Module.h"
#include "platform/kernel/PathMap.h"
#include "platform/kernel/ResourceLibrary.h"
#include "platform/kernel/System.h"
#include "tests/platform/kernel/TempDir.h"

namespace {

int BuiltinTwice(int x) { return 2 * x; }

class ModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qz::ResetModules();
    qz::PathMapReset();
    qz::PathMapSetDrive('Q', tmp.path());
  }
  void TearDown() override {
    qz::ResetModules();
    qz::PathMapReset();
  }
  TempDir tmp;
};

// Asks the dynamic linker which file holds the cos this program uses, so no library path is fixed
// in the test. An empty result means the lookup failed, and the caller asserts against it.
std::string LibmPath() {
  Dl_info info{};
  // The typed pointer picks the double overload of std::cos, since the bare name is ambiguous
  // inside a cast.
  double (*cosine)(double) = std::cos;
  if (!dladdr(reinterpret_cast<void*>(cosine), &info) || !info.dli_fname) return {};
  return info.dli_fname;
}

TEST_F(ModuleTest, SharedObjectThroughDlopen) {
  std::string libm = LibmPath();
  ASSERT_FALSE(libm.empty());
  std::string win = qz::PathMapToWindows(libm);
  HMODULE h = LoadLibraryA(win.c_str());
  ASSERT_NE(h, nullptr);
  using CosFn = double (*)(double);
  auto fn = reinterpret_cast<CosFn>(GetProcAddress(h, "cos"));
  ASSERT_NE(fn, nullptr);
  EXPECT_DOUBLE_EQ(fn(0.0), 1.0);
  EXPECT_EQ(GetProcAddress(h, "no_such_function"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  // The same file name again is the same module, counted twice.
  EXPECT_EQ(LoadLibraryA(win.c_str()), h);
  char name[MAX_PATH];
  EXPECT_GT(GetModuleFileNameA(h, name, sizeof name), 0u);
  EXPECT_EQ(qz::PathMapToHost(name), libm);
  // Two loads took two counts, so two frees succeed. The third gets a handle that is no longer
  // loaded and must answer FALSE.
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_FALSE(FreeLibrary(h));
}

TEST_F(ModuleTest, TestModuleFromTheBuild) {
  std::string so = std::string(QZ_BINARY_DIR) + "/tests/modules/qztestmod.so";
  if (!std::ifstream(so).good()) GTEST_SKIP() << "the test module is not built in this tree";
  qz::PathMapSetDrive('M', std::string(QZ_BINARY_DIR) + "/tests/modules");
  // "name.dll" falls back to "name.so" in the same folder.
  HMODULE h = LoadLibraryA("M:\\QZTESTMOD.DLL");
  ASSERT_NE(h, nullptr);
  using AddFn = int (*)(int, int);
  auto add = reinterpret_cast<AddFn>(GetProcAddress(h, "qz_test_module_add"));
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add(2, 3), 5);
  EXPECT_EQ(GetModuleHandleA("qztestmod"), h);
  FreeLibrary(h);
  EXPECT_EQ(GetModuleHandleA("qztestmod"), nullptr);
}

TEST_F(ModuleTest, BuiltinModulesAnswerBeforeTheFileSystem) {
  // A file of the same name exists, but it is not what gets loaded.
  tmp.WriteFile("tunedeck.dll", "not a module");
  // Registered with mixed case and an extension, then asked for once with a folder and once as a
  // bare upper-case name. Both requests must give the same handle.
  qz::RegisterBuiltinModule("TuneDeck.DLL", {{"Twice", reinterpret_cast<FARPROC>(&BuiltinTwice)}});
  HMODULE h = LoadLibraryA("Q:\\tunedeck.dll");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->kind, HINSTANCE__::Kind::Builtin);
  EXPECT_EQ(LoadLibraryA("TUNEDECK"), h);
  auto twice = reinterpret_cast<int (*)(int)>(GetProcAddress(h, "Twice"));
  ASSERT_NE(twice, nullptr);
  EXPECT_EQ(twice(21), 42);
  FreeLibrary(h);
  FreeLibrary(h);

  qz::UnregisterBuiltinModule("tunedeck.dll");
  // With the registration gone, the same path reaches the text file, which exists but is no
  // module. A missing file gets a different error, so callers can tell the two apart.
  EXPECT_EQ(LoadLibraryA("Q:\\tunedeck.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
  EXPECT_EQ(LoadLibraryA("Q:\\absent.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST_F(ModuleTest, ProgramPathAndModuleFileName) {
  char buf[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(buf[1], ':');
  EXPECT_EQ(buf[2], '\\');

  // Nothing exists at this path yet, so the name must come back without the file being there.
  qz::SetProgramPathOverride(tmp.Join("bin/qzplayer"));
  n = GetModuleFileNameA(GetModuleHandleA(nullptr), buf, sizeof buf);
  EXPECT_STREQ(buf, "Q:\\bin\\qzplayer");
  // 3 characters for the drive and root, 4 for "bin\" and 8 for "qzplayer" make 15, the terminator
  // not counted.
  EXPECT_EQ(n, 15u);
  // Too small: cut and terminated, the size answered.
  char small[6];
  EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), 6u);
  EXPECT_STREQ(small, "Q:\\bi");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

  // Modules named without a folder are looked for in the program folder.
  tmp.MakeDir("bin");
  ResourceLibraryWriter w;
  w.Add(6, 1, "hi");
  auto image = w.Build(1252);
  tmp.WriteFile("bin/ui.dll", std::string(image.begin(), image.end()));
  HMODULE h = LoadLibraryA("UI.DLL");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->kind, HINSTANCE__::Kind::Resource);
  FreeLibrary(h);
}

TEST(SystemTest, VersionIsNt) {
  OSVERSIONINFOA v{};
  // The size field is still 0 here, and the call refuses that. 148 is five 4-byte fields plus 128
  // characters.
  EXPECT_FALSE(GetVersionExA(&v));
  v.dwOSVersionInfoSize = 148;
  ASSERT_TRUE(GetVersionExA(&v));
  EXPECT_EQ(v.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
  // 5.1 build 2600 packed; bit 31 clear marks the NT platform.
  EXPECT_EQ(GetVersion(), 0x0A280105u);
}

}  // namespace
