/*
 * Checks calls into shared libraries whose signatures are described at run time. A library is
 * opened, a function is looked up by name, and ForeignCall gets the result type, the argument
 * types and pointers to the values. The functions come from the system's libm and libc, so the
 * results are known.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/ffi/ForeignCall.h"

namespace {

TEST(ForeignCall, CallsWithScalarArgumentsAndResults) {
  void* libm = ForeignOpenLibrary("libm.so.6", {});
  ASSERT_NE(libm, nullptr);
  void* pow = ForeignFindFunction(libm, "pow");
  ASSERT_NE(pow, nullptr);
  double a = 2, b = 10, r = 0;
  // Each entry points at an argument's value, and the result is written through the last
  // parameter, so every variable must have exactly the type described.
  void* args[] = {&a, &b};
  ASSERT_TRUE(ForeignCall(pow, ForeignTYPE::Of(ForeignTYPE::Double),
                          {ForeignTYPE::Of(ForeignTYPE::Double), ForeignTYPE::Of(ForeignTYPE::Double)}, args, &r));
  EXPECT_EQ(r, 1024.0);
  void* sqrtf = ForeignFindFunction(libm, "sqrtf");
  float f = 6.25f, fr = 0;
  void* fargs[] = {&f};
  ASSERT_TRUE(ForeignCall(sqrtf, ForeignTYPE::Of(ForeignTYPE::Float), {ForeignTYPE::Of(ForeignTYPE::Float)}, fargs, &fr));
  EXPECT_EQ(fr, 2.5f);
  ForeignCloseLibrary(libm);

  void* libc = ForeignOpenLibrary("libc.so.6", {});
  ASSERT_NE(libc, nullptr);
  const char* text = "seven!!";
  std::uint64_t len = 0;
  // The argument is itself a pointer, so the entry is the address of text, not text.
  void* sargs[] = {&text};
  ASSERT_TRUE(ForeignCall(ForeignFindFunction(libc, "strlen"), ForeignTYPE::Of(ForeignTYPE::Pointer),
                          {ForeignTYPE::Of(ForeignTYPE::Pointer)}, sargs, &len));
  EXPECT_EQ(len, 7u);
  ForeignCloseLibrary(libc);
}

TEST(ForeignCall, StructResultAndLayout) {
  void* libc = ForeignOpenLibrary("libc.so.6", {});
  ASSERT_NE(libc, nullptr);
  // Members are listed in declaration order, matching the two ints of div_t; 7 / 2 gives quot 3
  // and rem 1.
  ForeignTYPE divT = ForeignTYPE::Of(ForeignTYPE::Struct);
  divT.members = {ForeignTYPE::Of(ForeignTYPE::SInt32), ForeignTYPE::Of(ForeignTYPE::SInt32)};
  std::int32_t n = 7, d = 2;
  void* args[] = {&n, &d};
  std::div_t r{};
  ASSERT_TRUE(ForeignCall(ForeignFindFunction(libc, "div"), divT,
                          {ForeignTYPE::Of(ForeignTYPE::SInt32), ForeignTYPE::Of(ForeignTYPE::SInt32)}, args, &r));
  EXPECT_EQ(r.quot, 3);
  EXPECT_EQ(r.rem, 1);
  ForeignCloseLibrary(libc);

  // The mixed sizes force padding: on x86-64 b starts at 8, c sits at 16, and the size is rounded
  // up to 24, so adding up the members would give a wrong 13.
  struct Sample {
    std::int32_t a;
    double b;
    std::uint8_t c;
  };
  ForeignTYPE s = ForeignTYPE::Of(ForeignTYPE::Struct);
  s.members = {ForeignTYPE::Of(ForeignTYPE::SInt32), ForeignTYPE::Of(ForeignTYPE::Double),
               ForeignTYPE::Of(ForeignTYPE::UInt8)};
  EXPECT_EQ(ForeignSizeOf(s), sizeof(Sample));
  EXPECT_EQ(ForeignAlignOf(s), alignof(Sample));
}

TEST(ForeignCall, LibraryNamesAndFolders) {
  EXPECT_EQ(ForeignOpenLibrary("qz-no-such-library.dll", {}), nullptr);
  EXPECT_EQ(ForeignOpenLibrary("", {}), nullptr);
  namespace fs = std::filesystem;
  // The process id keeps test runs going on at the same time out of each other's folder.
  fs::path dir = fs::temp_directory_path() / ("qz-ffi-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::error_code ec;
  // Creating a link succeeds even if its target does not exist; on a system without this path, the
  // failure shows only when mathlib.dll is opened below.
  fs::create_symlink("/lib/x86_64-linux-gnu/libm.so.6", dir / "mathlib.so", ec);
  ASSERT_FALSE(ec);
  void* lib = ForeignOpenLibrary("MathLib.DLL", {dir.string()});
  EXPECT_EQ(lib, nullptr);  // names are taken as they are: the file is mathlib.so
  // The .dll ending finds the .so file in the given folder, while the rest of the name must match
  // in case.
  lib = ForeignOpenLibrary("mathlib.dll", {dir.string()});
  ASSERT_NE(lib, nullptr);
  EXPECT_NE(ForeignFindFunction(lib, "cos"), nullptr);
  EXPECT_EQ(ForeignFindFunction(lib, "no_such_function_here"), nullptr);
  ForeignCloseLibrary(lib);
  fs::remove_all(dir);
}

}  // namespace
