#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/SetupTable.h"
#include "tests/support/TitleWriter.h"

using namespace qztest;

namespace {

struct Read {
  SetupSTRUCT setup;
};

void ReadText(SetupSTRUCT& setup, const std::string& text) {
  std::string folder = MakeTempFolder("tbl");
  std::string path = folder + "/qzinit.tbl";
  ASSERT_TRUE(WriteHostFile(path, std::vector<BYTE>(text.begin(), text.end())));
  g_pSetup = &setup;
  ReadSetupTable(path.c_str(), &OnSetupSection, nullptr);
  g_pSetup = nullptr;
  std::filesystem::remove_all(folder);
}

TEST(SetupTable, SectionsKeysAndValues) {
  struct Case {
    const char* text;
    const char* title;  // expected SetupTitleFile, null when unset
    int pause;
    int needImage;
  };
  const Case cases[] = {
      {"  [ common ]\nSetupTitleFile=demo\n", "demo", 0, 0},
      {"[COMMON]\nSetupPauseTime = 25\n", nullptr, 25, 0},
      {"[COMMON]\nSetupPauseTime=2.5s\n", nullptr, 2, 0},
      {"[COMMON]\nNeedSetupImage=yes\n", nullptr, 0, 0},
      {"[COMMON]\nNeedSetupImage=true\r\n", nullptr, 0, 1},
      {"[COMMON]\nNeedSetupImage=1\n", nullptr, 0, 1},
      {"SetupTitleFile=early\n[COMMON]\n", nullptr, 0, 0},
      {"[COMMON]\n; SetupTitleFile=commented\n", nullptr, 0, 0},
      {"[COMMON]\nSetupTitleFile\n", nullptr, 0, 0},
      {"[OTHER]\nSetupTitleFile=x\n", nullptr, 0, 0},
      {"[COMMON\nSetupTitleFile=x\n", nullptr, 0, 0},
      {"[COMMON]\nSetupTitleFile=first\nSetupTitleFile=second\n", "second", 0, 0},
      {"\x90\x21[COMMON]\n\tSetupTitleFile =\t spaced \t\n", "spaced", 0, 0},
  };
  for (const Case& c : cases) {
    SetupSTRUCT setup;
    ReadText(setup, c.text);
    if (c.title) {
      ASSERT_NE(setup.SetupTitleFile, nullptr) << c.text;
      EXPECT_STREQ(setup.SetupTitleFile, c.title) << c.text;
    } else {
      EXPECT_EQ(setup.SetupTitleFile, nullptr) << c.text;
    }
    EXPECT_EQ(setup.SetupPauseTime, c.pause) << c.text;
    EXPECT_EQ(setup.NeedSetupImage, c.needImage) << c.text;
  }
}

TEST(SetupTable, LongLinesAreWholeLines) {
  std::string longValue(3000, 'a');
  SetupSTRUCT setup;
  ReadText(setup, "[COMMON]\nSourceInstallPath=" + longValue + "\nSetupPauseTime=7\n");
  ASSERT_NE(setup.SourceInstallPath, nullptr);
  EXPECT_EQ(std::string(setup.SourceInstallPath), longValue);
  EXPECT_EQ(setup.SetupPauseTime, 7);
}

TEST(SetupTable, MissingFileAndStoppingCallback) {
  SetupSTRUCT setup;
  g_pSetup = &setup;
  ReadSetupTable("/no/such/folder/qzinit.tbl", &OnSetupSection, nullptr);
  g_pSetup = nullptr;
  EXPECT_EQ(setup.SetupTitleFile, nullptr);

  static int calls = 0;
  calls = 0;
  std::string folder = MakeTempFolder("tbl");
  std::string path = folder + "/t.tbl";
  std::string text = "a=1\nb=2\nc=3\n";
  ASSERT_TRUE(WriteHostFile(path, std::vector<BYTE>(text.begin(), text.end())));
  ReadSetupTable(path.c_str(), nullptr, [](const char*, const char*) { return ++calls < 2 ? 1 : 0; });
  EXPECT_EQ(calls, 2);
  std::filesystem::remove_all(folder);
}

TEST(SetupTable, Blanks) {
  char text[] = "\x90\x21 \tx \t\r\n";
  char* p = SkipBlanks(text);
  TrimTrailingBlanks(p);
  EXPECT_STREQ(p, "x");
}

}  // namespace
