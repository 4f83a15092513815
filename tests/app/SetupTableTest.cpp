#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/SetupTable.h"
#include "platform/kernel/PathMap.h"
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

// A table as a text editor saves it in Unicode: a byte-order mark, then
// UTF-8 or UTF-16 units in either order.
std::string Utf16Table(const std::u16string& text, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t unit : text) {
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    out += bigEndian ? high : low;
    out += bigEndian ? low : high;
  }
  return out;
}

// A table saved with a byte-order mark reads as the same table in the title
// encoding (GBK here): its first line counts, with CR LF line ends and with
// a last line that has no line end; a GBK table stays byte for byte.
TEST(SetupTable, UnicodeTablesWithAByteOrderMark) {
  // "演示" in GBK, UTF-8 and UTF-16.
  const std::string gbk = "\xD1\xDD\xCA\xBE", utf8 = "\xE6\xBC\x94\xE7\xA4\xBA";
  const std::u16string wide = u"[COMMON]\r\nSetupTitleFile=\u6F14\u793A\r\nSetupPauseTime=7";
  // The aliases of "😀x" and of "\uFFFDx" (a lone surrogate read as the
  // replacement character).
  const std::string emojiRoot = "D:\\" + qz::WindowsNameOf("\xF0\x9F\x98\x80x");
  const std::string replacedRoot = qz::WindowsNameOf("\xEF\xBF\xBDx");
  struct Case {
    const char* what;
    std::string text;
    const char* title;
    int pause;
    const char* root;  // expected SourceInstallPath, null when unset
  };
  const Case cases[] = {
      {"UTF-8 with a mark", "\xEF\xBB\xBF[COMMON]\nSetupTitleFile=demo\n", "demo", 0, nullptr},
      {"UTF-8 with a mark, CR LF, no last line end", "\xEF\xBB\xBF[COMMON]\r\nSetupPauseTime=25\r\nSetupTitleFile=demo",
       "demo", 25, nullptr},
      {"UTF-8 with a mark, a Chinese title name", "\xEF\xBB\xBF[COMMON]\r\nSetupTitleFile=" + utf8 + "\r\n",
       gbk.c_str(), 0, nullptr},
      {"GBK, a Chinese title name", "[COMMON]\r\nSetupTitleFile=" + gbk + "\r\n", gbk.c_str(), 0, nullptr},
      {"only a mark", "\xEF\xBB\xBF", nullptr, 0, nullptr},
      // Text that is no UTF-8 behind the mark stays as it is.
      {"UTF-8 mark before GBK text", "\xEF\xBB\xBF[COMMON]\nSetupTitleFile=" + gbk + "\n", gbk.c_str(), 0, nullptr},
      {"UTF-16 little-endian", Utf16Table(wide, false), gbk.c_str(), 7, nullptr},
      {"UTF-16 big-endian", Utf16Table(wide, true), gbk.c_str(), 7, nullptr},
      // A folder named in characters GBK cannot hold is the host's: it
      // reaches the title as the alias of its host name.
      {"UTF-16, a character GBK cannot hold",
       Utf16Table(u"[COMMON]\nSourceInstallPath=D:\\\U0001F600x\nSetupTitleFile=demo\n", false), "demo", 0,
       emojiRoot.c_str()},
      {"UTF-16, a lone surrogate and an odd last byte",
       Utf16Table(u"[COMMON]\nSourceInstallPath=\xD800x\nSetupTitleFile=demo\n", false) + "\x41", "demo", 0,
       replacedRoot.c_str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetupSTRUCT setup;
    ReadText(setup, c.text);
    if (c.title) {
      ASSERT_NE(setup.SetupTitleFile, nullptr);
      EXPECT_EQ(std::string(setup.SetupTitleFile), c.title);
    } else {
      EXPECT_EQ(setup.SetupTitleFile, nullptr);
    }
    EXPECT_EQ(setup.SetupPauseTime, c.pause);
    if (c.root) {
      ASSERT_NE(setup.SourceInstallPath, nullptr);
      EXPECT_EQ(std::string(setup.SourceInstallPath), c.root);
    } else {
      EXPECT_EQ(setup.SourceInstallPath, nullptr);
    }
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
