/*
 * Checks the helpers below the document level: numbered resource texts and string lists, blank
 * trimming, folder creation, path handling, base-96 packing, rectangle overlap and the 256-entry
 * halftone palette. The resource cases write a small library to a temporary folder, load it and
 * install it as the framework's resource module. Some helpers keep state between calls, such as
 * the text buffers, the program folder and the global palette, so cases that change it reset it at
 * the end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/kernel/Module.h"
#include "platform/kernel/ResourceLibrary.h"
#include "platform/lexica/Resources.h"
#include "platform/user/SysColors.h"
#include "tests/support/TitleWriter.h"
#include "title/Palette.h"
#include "title/PathRoutines.h"
#include "title/ResText.h"
#include "title/SettingsScripts.h"

using namespace qztest;

namespace {

// A resource library with the texts the cases need, installed as the
// framework's resource module.
class ResourceTEST : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = MakeTempFolder("res");
    ResourceLibraryWriter w;
    for (UINT id = 1; id <= 9; ++id) w.Add(6, 100 + id, std::string("text ") + char('0' + id));
    // Text 200 holds the item count of a string list and the items follow from 201. Item 202 is
    // left out on purpose, so the list announces three items but breaks off after the first.
    w.Add(6, 200, std::string("3"));
    w.Add(6, 201, std::string("one"));
    w.Add(6, 203, std::string("three"));
    // The bytes A1 A1 are the full-width blank of code page 936, the same one the trimming case
    // uses.
    w.Add(6, 4095, std::string("\xA1\xA1"));
    ASSERT_TRUE(WriteHostFile(folder + "/test_res.dll", w.Build(936)));
    module = LoadLibraryA((folder + "/test_res.dll").c_str());
    ASSERT_NE(module, nullptr);
    AfxSetResourceHandle(module);
  }
  void TearDown() override {
    AfxSetResourceHandle(nullptr);
    FreeLibrary(module);
    std::filesystem::remove_all(folder);
    ResetResText();
  }
  std::string folder;
  HMODULE module = nullptr;
};

TEST_F(ResourceTEST, NineTextsReuseTheFirstBuffer) {
  const char* first = LoadResText(101);
  EXPECT_STREQ(first, "text 1");
  // LoadResText hands out eight buffers in turn. Texts 101 to 108 fill them, so "text 1" is still
  // intact after the eighth call; 109 takes the first buffer again and the old pointer now reads
  // "text 9". A text needed for longer has to be copied.
  const char* answers[8];
  answers[0] = first;
  for (UINT id = 102; id <= 108; ++id) answers[id - 101] = LoadResText(id);
  EXPECT_STREQ(answers[7], "text 8");
  EXPECT_STREQ(first, "text 1");
  LoadResText(109);
  EXPECT_STREQ(first, "text 9");
  // An unknown number answers an empty string, never null, so callers can use the result directly.
  EXPECT_STREQ(LoadResText(999), "");
}

TEST_F(ResourceTEST, StringListStopsAtAMissingItem) {
  char** list = LoadResStringList(200);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(CountStringList(list), 1);
  EXPECT_EQ(FindInStringList(list, "one"), 0);
  EXPECT_EQ(FindInStringList(list, "three"), -1);
  FreeStringList(list);
  // Without a count text there is no list at all, and CountStringList accepts that null as zero
  // items.
  EXPECT_EQ(LoadResStringList(300), nullptr);
  EXPECT_EQ(CountStringList(nullptr), 0);
}

TEST_F(ResourceTEST, TrimBlanksKnowsTheWideBlank) {
  // TrimBlanks works in place, so the texts are writable arrays. With 0 as the last argument the
  // blank between a and b stays; with 1 the inner blanks go too.
  char text[] = "\xA1\xA1 a b\xA1\xA1 ";
  TrimBlanks(text, 1, 1, 0);
  EXPECT_STREQ(text, "a b");
  char all[] = "  x  y \xA1\xA1z ";
  TrimBlanks(all, 1, 1, 1);
  EXPECT_STREQ(all, "xyz");
}

TEST_F(ResourceTEST, MakeDirsDropsBlanks) {
  std::string path = folder + "/my dir\\sub dir";
  // The answer is 1 when folders were made and 0 when the path already exists, as the second call
  // shows.
  EXPECT_EQ(MakeDirs(path.c_str()), 1);
  std::string made = folder;
  // MakeDirs drops blanks from the whole path, so any in the temporary folder's own name must go
  // from the expected path as well.
  made.erase(std::remove(made.begin(), made.end(), ' '), made.end());
  EXPECT_TRUE(std::filesystem::is_directory(made + "/mydir/subdir"));
  EXPECT_EQ(MakeDirs(path.c_str()), 0);
}

TEST(PathRoutines, JoinAndExtensions) {
  EXPECT_STREQ(JoinPath("C:\\", "a.txt"), "C:\\a.txt");
  EXPECT_STREQ(JoinPath("C:\\dir", "a.txt"), "C:\\dir\\a.txt");
  // GetFileExt goes by the last dot even when it belongs to a folder. ChangeFileExt does not: for
  // C:\t.x\demo it leaves the folder alone and appends the new extension.
  EXPECT_STREQ(GetFileExt("C:\\my.dir\\file"), ".dir\\file");
  EXPECT_STREQ(GetFileExt(".profile"), "");
  EXPECT_STREQ(GetFileExt("title.QZL"), ".QZL");
  EXPECT_EQ(ChangeFileExt("C:\\t\\demo.qzl", ".idx"), "C:\\t\\demo.idx");
  EXPECT_EQ(ChangeFileExt("C:\\t.x\\demo", ".idx"), "C:\\t.x\\demo.idx");
  SetProgramFolder("C:\\prog");
  EXPECT_STREQ(ProgramPath("qzinit.tbl"), "C:\\prog\\qzinit.tbl");
  EXPECT_STREQ(GetDriverFolder(), "C:\\prog\\driver");
  EXPECT_STREQ(FontPath("a.vct"), "C:\\prog\\font\\a.vct");
  // The program folder is global state; it is emptied again so that later cases do not inherit it.
  SetProgramFolder("");
}

// Paths far past 260 characters are built whole: a folder, joined names,
// a changed extension and the folder part of a path.
TEST(PathRoutines, LongPathsAreNeverCut) {
  std::string folder = "C:\\";
  for (int i = 0; i < 12; ++i) folder += std::string(40, static_cast<char>('a' + i)) + "\\";
  folder += "titles";
  // The folder has 3 + 12 * 41 + 6 = 501 characters, almost twice the classic limit.
  ASSERT_GT(folder.size(), 490u);
  EXPECT_EQ(std::string(JoinPath(folder.c_str(), "demo.qzl")), folder + "\\demo.qzl");
  EXPECT_EQ(ChangeFileExt((folder + "\\demo.qzl").c_str(), ".idx"), folder + "\\demo.idx");
  EXPECT_EQ(GetDriveAndFolder((folder + "\\demo.qzl").c_str()), folder + "\\");
  SetProgramFolder(folder.c_str());
  EXPECT_EQ(std::string(ProgramPath("qzinit.tbl")), folder + "\\qzinit.tbl");
  EXPECT_EQ(std::string(GetFontFolder()), folder + "\\font");
  std::string appended = folder;
  AppendPath(appended, "x.bmp");
  EXPECT_EQ(appended, folder + "\\x.bmp");
  SetProgramFolder("");
}

// A two-byte character whose second byte is 0x5C is one character of a
// name, not a folder separator.
TEST(PathRoutines, BackslashesAreFoundByCharacters) {
  const std::string name = "\xB1\x5C\xCC\xE2";  // two GBK characters, the first ending in 0x5C
  const std::string path = "C:\\t\\" + name + "\\p.qzl";
  EXPECT_EQ(GetDriveAndFolder(path.c_str()), "C:\\t\\" + name + "\\");
  EXPECT_EQ(GetDriveAndFolder(name.c_str()), "");
  EXPECT_EQ(FindBackslash(name.c_str()), nullptr);
  const std::string relative = name + "\\sub";
  // The match is at offset 4, after both characters; a search by single bytes would stop at offset
  // 1, inside the first one.
  EXPECT_EQ(FindBackslash(relative.c_str()), relative.c_str() + name.size());
}

TEST(PathRoutines, PackBase96Text) {
  struct Case {
    const char* text;
    std::vector<BYTE> packed;
  };
  // A character's digit is its code less 0x20. Four digits form one base-96 number, stored in
  // three bytes with the lowest first. A short group is a number as well: "!!" is 1*96 + 1 = 97,
  // stored as 61 00.
  const Case cases[] = {
      {"", {}},
      {"    ", {0, 0, 0}},
      // 1*96^3 + 1*96^2 + 1*96 + 1 = 0x0DA461
      {"!!!!", {0x61, 0xA4, 0x0D}},
      // DEL is digit 95: 95*96^3 + ... + 95 = 96^4 - 1 = 0x50FFFFF: the top bits are lost
      {"\x7f\x7f\x7f\x7f", {0xFF, 0xFF, 0x0F}},
      // a short last group keeps one byte a character
      {"!!!!\"", {0x61, 0xA4, 0x0D, 2}},
      {"!!!!!!", {0x61, 0xA4, 0x0D, 0x61, 0x00}},
      {"\x7f\x7f\x7f", {0xFF, 0x7F, 0x0D}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Exactly the text's own bytes, so that writing past them is caught.
    std::vector<char> buffer(c.text, c.text + std::strlen(c.text) + 1);
    // Packing overwrites the text and puts a zero behind the result. The returned count is the one
    // reliable length, because packed bytes can be zero themselves: four blanks give three zero
    // bytes.
    int n = PackBase96Text(buffer.data());
    ASSERT_EQ(n, static_cast<int>(c.packed.size()));
    EXPECT_EQ(std::vector<BYTE>(buffer.begin(), buffer.begin() + n), c.packed);
    EXPECT_EQ(buffer[n], 0);
  }
}

TEST(PathRoutines, RectsSharingAnEdgeDoNotOverlap) {
  // Rectangles a and b meet at x = 10, which belongs to b alone, since the right and bottom edges
  // are exclusive. Rectangle c shares the square from 9 to 10 with a.
  RECT a{0, 0, 10, 10}, b{10, 0, 20, 10}, c{9, 9, 12, 12};
  EXPECT_EQ(RectsOverlap(a, b), 0);
  EXPECT_EQ(RectsOverlap(a, c), 1);
}

TEST(Palette, HalftoneEntriesAndTitleDefaults) {
  PALETTEENTRY e[256];
  BuildHalftonePalette(e);
  // Entries 0 to 215 form a colour cube in steps of 51 with blue changing fastest: entry 1 has
  // blue 51, entry 36 red 51, and entry 215 is full in red and blue.
  EXPECT_EQ(e[215].peRed, 255);
  EXPECT_EQ(e[215].peBlue, 255);
  EXPECT_EQ(e[1].peBlue, 51);
  EXPECT_EQ(e[216].peGreen, 192);
  // The highlight colour with its red and blue places exchanged.
  COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
  EXPECT_EQ(e[218].peRed, GetBValue(highlight));
  EXPECT_EQ(e[218].peGreen, GetGValue(highlight));
  EXPECT_EQ(e[218].peBlue, GetRValue(highlight));
  EXPECT_EQ(e[218].peRed, 128);
  EXPECT_EQ(e[218].peFlags, 2);
  EXPECT_EQ(e[236].peRed, 0);
  EXPECT_EQ(e[255].peRed, 255);
  BuildGlobalHalftonePalette();
  PaletteUSE use;
  for (int i = 0; i < 256; ++i) {
    DWORD w = use.Colors->GetAt(i);
    const PALETTEENTRY& g = GetGlobalHalftoneEntries()[i];
    // A new PaletteUSE takes its colours from the global palette, which is therefore built first.
    // Each entry is packed with red in the lowest byte and the flags in the highest.
    ASSERT_EQ(w, DWORD(g.peRed | g.peGreen << 8 | g.peBlue << 16 | g.peFlags << 24)) << i;
  }
  ResetGlobalHalftonePalette();
  RGBQUAD table[256];
  CopyHalftoneColorTable(table);
  // The colour table holds the highlight with its places unchanged: its 128 is blue here, but red
  // in palette entry 218.
  EXPECT_EQ(table[218].rgbBlue, 128);
  EXPECT_EQ(table[1].rgbBlue, 51);
  EXPECT_EQ(table[36].rgbRed, 51);
}

}  // namespace
