/*
 * Checks how command lines are quoted and split, how an extension finds its MIME type in the
 * globs2 files of a list of folders, and how registry calls present file associations. The
 * registry test reads no real registry: its fixture fills a fake with types and commands, and the
 * keys opened under HKEY_CLASSES_ROOT are answered from it.
 */
#include <gtest/gtest.h>

#include "platform/kernel/Errors.h"
#include "platform/kernel/Process.h"
#include "platform/shell/Shell.h"
#include "tests/platform/kernel/TempDir.h"
#include "tests/support/FakeShell.h"

namespace {

TEST(ShellCommandLine, QuotedArgumentsSplitBackUnchanged) {
  // Picks arguments that quoting can spoil: backslashes before the closing quote, quotes inside,
  // an empty argument, a tab and characters special to a shell.
  const std::vector<std::vector<std::string>> cases = {
      {"prog", "plain"},
      {"C:\\Program Files\\app.exe", "C:\\My Documents\\a b.txt"},
      {"x", "ends with a backslash\\", "\\\\server\\share\\"},
      {"x", "a \"quoted\" word", "\\\"", ""},
      {"x", "tab\there", "semi;colon & pipe | $HOME `cmd`"},
  };
  for (const auto& args : cases) {
    std::string line = qz::JoinCommandLine(args);
    EXPECT_EQ(qz::SplitCommandLine(line.c_str()), args) << line;
  }
  EXPECT_EQ(qz::QuoteCommandArgument("a b"), "\"a b\"");
  // The last backslash is doubled, as it would otherwise escape the closing quote; the one inside
  // stays single.
  EXPECT_EQ(qz::QuoteCommandArgument("c:\\d\\"), "\"c:\\d\\\\\"");
}

TEST(ShellMimeTypes, TheHeaviestGlobOfTheFirstKnowingFolderWins) {
  TempDir home, system;
  home.MakeDir("mime");
  system.MakeDir("mime");
  home.WriteFile("mime/globs2", "# comment\n50:text/x-mine:*.mine\n");
  system.WriteFile("mime/globs2",
                   "80:text/html:*.html\n80:text/html:*.htm\n40:text/plain:*.HTM\n50:text/x-other:*.mine\n"
                   "50:image/png:*.png:cs\nbroken line\n");
  std::vector<std::string> dirs{home.path(), system.path()};
  // Case is ignored, so both *.htm at weight 80 and *.HTM at 40 fit, and the heavier wins.
  EXPECT_EQ(qz::MimeTypeOfExtension(".htm", dirs), "text/html");
  EXPECT_EQ(qz::MimeTypeOfExtension(".HTML", dirs), "text/html");
  // Both folders know this extension at weight 50; the one listed first decides.
  EXPECT_EQ(qz::MimeTypeOfExtension(".mine", dirs), "text/x-mine");
  // The trailing "cs" field must not be read as part of the glob.
  EXPECT_EQ(qz::MimeTypeOfExtension(".png", dirs), "image/png");
  EXPECT_EQ(qz::MimeTypeOfExtension(".nothing", dirs), "");
  EXPECT_EQ(qz::MimeTypeOfExtension("htm", dirs), "") << "an extension has its dot";
  EXPECT_EQ(qz::MimeTypeOfExtension(".", dirs), "");
}

class ShellRegistryTEST : public ::testing::Test {
 protected:
  void SetUp() override {
    fake.types[".txt"] = "txtfile";
    // Commands are keyed by type and verb; the registry path for this one is
    // txtfile\shell\open\command.
    fake.commands["txtfile/open"] = "\"C:\\edit.exe\" \"%1\"";
    fake.types[".wav"] = "soundrec";
    fake.commands["soundrec/play"] = "player.exe %1";
  }
  qztest::FakeASSOCIATIONS fake;
};

TEST_F(ShellRegistryTEST, KeysExistForKnownExtensionsAndCommands) {
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyA(HKEY_CLASSES_ROOT, ".TXT", &key), ERROR_SUCCESS);
  LONG size = 0;
  ASSERT_EQ(RegQueryValueA(key, nullptr, nullptr, &size), ERROR_SUCCESS);
  // Without a buffer the call reports the size needed: seven letters of "txtfile" and the
  // terminating zero.
  EXPECT_EQ(size, 8);
  char small[4];
  LONG smallSize = sizeof small;
  // Four bytes are too few, so the call fails and sets the size to the 8 it needs.
  EXPECT_EQ(RegQueryValueA(key, nullptr, small, &smallSize), ERROR_MORE_DATA);
  EXPECT_EQ(smallSize, 8);
  char value[16] = {};
  // The size is read as the buffer's capacity and overwritten with the length, so it is set anew
  // before each call with a buffer.
  size = sizeof value;
  ASSERT_EQ(RegQueryValueA(key, nullptr, value, &size), ERROR_SUCCESS);
  EXPECT_STREQ(value, "txtfile");
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

  ASSERT_EQ(RegOpenKeyA(HKEY_CLASSES_ROOT, "txtfile\\shell\\open\\command", &key), ERROR_SUCCESS);
  char command[64] = {};
  size = sizeof command;
  ASSERT_EQ(RegQueryValueA(key, nullptr, command, &size), ERROR_SUCCESS);
  EXPECT_STREQ(command, "\"C:\\edit.exe\" \"%1\"");
  RegCloseKey(key);

  // A key exists only as a known extension or as the full path to a known command; a part of such
  // a path, or an empty name, is not found.
  struct {
    const char* key;
    LONG result;
  } cases[] = {{".doc", ERROR_FILE_NOT_FOUND},
               {"txtfile\\shell\\play\\command", ERROR_FILE_NOT_FOUND},
               {"soundrec\\shell\\play\\command", ERROR_SUCCESS},
               {"soundrec\\shell\\open\\command", ERROR_FILE_NOT_FOUND},
               {".txt\\shell", ERROR_FILE_NOT_FOUND},
               {"", ERROR_FILE_NOT_FOUND}};
  for (const auto& c : cases) {
    HKEY k = nullptr;
    EXPECT_EQ(RegOpenKeyA(HKEY_CLASSES_ROOT, c.key, &k), c.result) << c.key;
    if (k) RegCloseKey(k);
  }
  EXPECT_EQ(RegCloseKey(reinterpret_cast<HKEY>(0x1234)), ERROR_INVALID_HANDLE);
}

}  // namespace
