/*
 * Tests command line splitting by itself, then starts a real script from a mapped drive and reads
 * back the arguments it recorded. The process test follows the full order: create, wait, read the
 * exit code, close both handles. It also covers how WinExec reports failure, and a separate test
 * checks scaling, locale and disk space calls.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/kernel/PathMap.h"
#include "platform/kernel/Process.h"
#include "platform/kernel/FileApi.h"
#include "platform/kernel/System.h"
#include "tests/platform/kernel/TempDir.h"

namespace {

TEST(CommandLineTest, SplitsByThePlatformRules) {
  using V = std::vector<std::string>;
  EXPECT_EQ(qz::SplitCommandLine("prog a  b"), (V{"prog", "a", "b"}));
  EXPECT_EQ(qz::SplitCommandLine("\"C:\\Program Files\\x.exe\" \"two words\""),
            (V{"C:\\Program Files\\x.exe", "two words"}));
  // Backslashes are special only before a quote. The pair in the first word stays a pair, \" gives
  // a plain quote, and the two before the closing quote become one and let it close.
  EXPECT_EQ(qz::SplitCommandLine("a\\\\b c\\\"d \"e\\\\\" f"), (V{"a\\\\b", "c\"d", "e\\", "f"}));
  EXPECT_EQ(qz::SplitCommandLine("  "), V{});
  EXPECT_EQ(qz::SplitCommandLine("x \"\""), (V{"x", ""}));
}

TEST(ProcessTest, StartsAndWaitsWithoutAShell) {
  TempDir tmp;
  qz::PathMapReset();
  qz::PathMapSetDrive('Q', tmp.path());
  // A script that records its arguments; the ';' and quotes of the second
  // argument reach it as text, never as shell syntax.
  tmp.WriteFile("rec.sh", "#!/bin/sh\nprintf '%s|' \"$@\" > \"$(dirname \"$0\")/out.txt\"\nexit 3\n");
  // The script is started as a program itself, so it needs the execute bit.
  ASSERT_EQ(chmod(tmp.Join("rec.sh").c_str(), 0755), 0);
  tmp.WriteFile("doc.txt", "");
  std::string cmd = "Q:\\REC.SH \"a; touch bad\" Q:\\DOC.TXT";
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  // The script writes its file before it exits, so the wait has to come before both the exit code
  // and out.txt are read.
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 3u);
  EXPECT_TRUE(CloseHandle(pi.hProcess));
  EXPECT_TRUE(CloseHandle(pi.hThread));
  // Existing Windows paths are handed over as host paths.
  EXPECT_EQ(tmp.ReadFile("out.txt"), "a; touch bad|" + tmp.Join("doc.txt") + "|");

  // Answers above 31 mean success; failures come back as an error code in the return value.
  EXPECT_GT(WinExec("C:\\bin\\true x", 1), 31u);
  EXPECT_EQ(WinExec("Q:\\missing.exe", 1), static_cast<UINT>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(WinExec("Q:\\nodir\\missing.exe", 1), static_cast<UINT>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(WinExec("Q:\\doc.txt", 1), static_cast<UINT>(ERROR_BAD_FORMAT));
  EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
  qz::PathMapReset();
}

TEST(SystemTest, MulDivAndLocale) {
  EXPECT_EQ(MulDiv(10, 3, 4), 8);   // 7.5 rounds away from zero
  EXPECT_EQ(MulDiv(-10, 3, 4), -8);
  EXPECT_EQ(MulDiv(1, 1, 0), -1);
  // The result does not fit in 32 bits, which answers -1 just as a zero divisor does.
  EXPECT_EQ(MulDiv(0x7FFFFFFF, 2, 1), -1);
  char lang[4];
  // Three letters and the terminator: this call counts it.
  EXPECT_EQ(GetLocaleInfoA(GetUserDefaultLCID(), LOCALE_SABBREVLANGNAME, lang, sizeof lang), 4);
  EXPECT_STREQ(lang, "CHS");
  DWORD spc = 0, bps = 0, freeClusters = 0, total = 0;
  EXPECT_TRUE(GetDiskFreeSpaceA("C:\\", &spc, &bps, &freeClusters, &total));
  EXPECT_GT(static_cast<double>(spc) * bps * total, 0.0);
}

}  // namespace
