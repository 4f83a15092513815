/*
 * Checks the translation between Windows paths and host paths in both directions, on real folders
 * because the right letter case can only be learnt from the disk. The fixture builds a small tree
 * with mixed-case and CJK names and maps it to drive Q. The tests then reach it through the map
 * itself, the current folder, a listing, and the attribute and directory calls. Strings on the
 * Windows side are GBK bytes, those on the host side UTF-8. The map and the working folder belong
 * to the whole process, so both are put back after each test.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <string>

#include "platform/afx/CodePage.h"
#include "platform/kernel/FileApi.h"
#include "platform/kernel/Find.h"
#include "platform/kernel/PathMap.h"
#include "tests/platform/kernel/TempDir.h"

namespace {

class PathMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qz::PathMapReset();
    tmp.MakeDir("Titles/Demo/image");
    tmp.WriteFile("Titles/Demo/Page.QZL", "x");
    tmp.WriteFile("Titles/Demo/image/Pic.bmp", "x");
    tmp.WriteFile("Titles/readme.txt", "x");
    tmp.MakeDir("\xe4\xb8\xad\xe6\x96\x87");  // a folder with a CJK name
    tmp.MakeDir(qz::AnsiToUtf8("\x95\x5c") + "/In");  // a CJK name whose GBK trail byte is '\\'
    qz::PathMapSetDrive('Q', tmp.path());
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    savedCwd = cwd;
  }
  void TearDown() override {
    // Runs before tmp is destroyed, so the process has left the scratch folder by the time it is
    // removed.
    ASSERT_EQ(chdir(savedCwd.c_str()), 0);
    qz::PathMapReset();
  }
  TempDir tmp;
  std::string savedCwd;
};

TEST_F(PathMapTest, ResolvesComponentsIgnoringCase) {
  struct Case {
    const char* win;
    const char* host;  // relative to the drive root
    bool exists;
    bool isDir;
    // True when the part before the last one is an existing folder. It tells new.txt, which could
    // be created, from Missing\x.txt, which could not. It is false for readme.txt\x too, because
    // readme.txt is a file.
    bool parentExists;
  };
  // Parts found on disk come back in the disk's spelling, and parts not found keep the caller's.
  // Going up from the root stays at the root, and repeated or trailing separators count for
  // nothing. In the last case the second byte of a GBK character equals '\\', so a path must be
  // split by characters: splitting by bytes would cut the name in two.
  const Case cases[] = {
      {"Q:\\titles\\demo\\page.qzl", "Titles/Demo/Page.QZL", true, false, true},
      {"q:/TITLES/Demo/IMAGE/pic.BMP", "Titles/Demo/image/Pic.bmp", true, false, true},
      {"Q:\\Titles\\Demo\\..\\readme.txt", "Titles/readme.txt", true, false, true},
      {"Q:\\..\\..\\titles\\.\\README.TXT", "Titles/readme.txt", true, false, true},
      {"Q:\\titles\\demo\\", "Titles/Demo", true, true, true},
      {"Q:\\Titles\\new.txt", "Titles/new.txt", false, false, true},
      {"Q:\\Titles\\Missing\\x.txt", "Titles/Missing/x.txt", false, false, false},
      {"Q:\\Titles\\readme.txt\\x", "Titles/readme.txt/x", false, false, false},
      {"Q:\\\\Titles\\\\\\Demo", "Titles/Demo", true, true, true},
      {"Q:\\\xd6\xd0\xce\xc4", "\xe4\xb8\xad\xe6\x96\x87", true, true, true},  // GBK name of the CJK folder
      {"Q:\\\x95\x5c\\in", "\xe6\x98\x9e/In", true, true, true},
  };
  for (const Case& c : cases) {
    qz::ResolvedPath r = qz::ResolveWindowsPath(c.win);
    EXPECT_EQ(r.host, tmp.Join(c.host)) << c.win;
    EXPECT_EQ(r.exists, c.exists) << c.win;
    EXPECT_EQ(r.isDirectory, c.isDir) << c.win;
    EXPECT_EQ(r.parentExists, c.parentExists) << c.win;
  }
  EXPECT_FALSE(qz::ResolveWindowsPath("R:\\anything").exists);
  // The fixture sets only Q, so C standing for the host root comes from the map's state after a
  // reset.
  EXPECT_EQ(qz::PathMapToHost("C:\\"), "/");
}

TEST_F(PathMapTest, HostPathsGoBackAsWindowsPaths) {
  // The scratch folder also lies under the host root, which is C. The closer mapping has to win,
  // or this would come back as a long C path.
  EXPECT_EQ(qz::PathMapToWindows(tmp.Join("Titles/Demo/Page.QZL")), "Q:\\Titles\\Demo\\Page.QZL");
  EXPECT_EQ(qz::PathMapToWindows(tmp.path()), "Q:\\");
  EXPECT_EQ(qz::PathMapToWindows("/usr/lib"), "C:\\usr\\lib");
  EXPECT_EQ(qz::PathMapToWindows("/"), "C:\\");
  // CJK names come back in the title encoding.
  EXPECT_EQ(qz::PathMapToWindows(tmp.Join("\xe4\xb8\xad\xe6\x96\x87")), "Q:\\\xd6\xd0\xce\xc4");
}

// Host names the title encoding cannot hold come up as aliases (the
// characters it holds, '_' for the others, '~' and a checksum before the
// extension) and lead back to the same entries: from the current folder,
// from a folder listing, with title names below them and in any letter case;
// names that differ only in such characters keep apart.
TEST_F(PathMapTest, NamesTheCodePageCannotHoldComeBackAsAliases) {
  // The literals are split because a hex escape takes in every hex digit that follows, and the b
  // of "bungen" is one.
  tmp.MakeDir("\xc3\x9c" "bungen/image");                     // Übungen
  tmp.WriteFile("\xc3\x9c" "bungen/image/\xe6\xb7\xba.bmp", "p");  // 淺.bmp
  tmp.MakeDir("\xc3\xb1");                                     // ñ
  tmp.MakeDir("\xc3\x96");                                     // Ö
  tmp.WriteFile("\xc3\x96" "lfeld.qzr", "t");                  // Ölfeld.qzr
  const std::string uebungen = qz::WindowsNameOf("\xc3\x9c" "bungen");
  // One '_' for the character that does not fit (two bytes in UTF-8, still one mark), 6 letters,
  // '~' and 6 checksum characters make 14.
  ASSERT_EQ(uebungen.size(), 14u) << uebungen;
  EXPECT_EQ(uebungen.substr(0, 7), "_bungen");
  EXPECT_EQ(uebungen[7], '~');
  const std::string file = qz::WindowsNameOf("\xc3\x96" "lfeld.qzr");
  EXPECT_EQ(file.substr(0, 7), "_lfeld~");
  // "_lfeld~" is 7 characters and the checksum 6, so the extension starts at 13.
  EXPECT_EQ(file.substr(13), ".qzr") << file;
  // Both names shrink to a single '_', so the checksum alone keeps them apart.
  EXPECT_NE(qz::WindowsNameOf("\xc3\xb1"), qz::WindowsNameOf("\xc3\x96"));
  EXPECT_EQ(qz::WindowsNameOf("caf\xc3\xa9"), "caf\xa8\xa6");  // held: the name itself
  // Characters held keep their title encoding beside the others.
  EXPECT_EQ(qz::WindowsNameOf("\xe4\xb8\xad\xef\xbe\x83").substr(0, 3), "\xd6\xd0_");  // 中ﾃ

  ASSERT_TRUE(SetCurrentDirectoryA(("Q:\\" + uebungen).c_str()));
  char buf[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryA(sizeof buf, buf), 0u);
  EXPECT_EQ(std::string(buf), "Q:\\" + uebungen);
  // An alias for the folder is followed by a plain GBK name for the file, and that name again has
  // '\\' as its second byte.
  EXPECT_EQ(qz::PathMapToHost((std::string(buf) + "\\image\\\x9c\x5c.bmp").c_str()),
            tmp.Join("\xc3\x9c" "bungen/image/\xe6\xb7\xba.bmp"));
  // The checksum part is lowered with the rest, so matching has to ignore case there too.
  std::string lower = uebungen;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_TRUE(qz::ResolveWindowsPath(("Q:\\" + lower + "\\IMAGE").c_str()).exists);
  EXPECT_EQ(qz::PathMapToHost(("Q:\\" + qz::WindowsNameOf("\xc3\xb1")).c_str()), tmp.Join("\xc3\xb1"));
  EXPECT_EQ(qz::PathMapToHost(("Q:\\" + qz::WindowsNameOf("\xc3\x96")).c_str()), tmp.Join("\xc3\x96"));
  // The readable part fits the folder but the checksum does not, and that must be enough to find
  // nothing.
  EXPECT_FALSE(qz::ResolveWindowsPath("Q:\\_bungen~000000").exists);

  WIN32_FIND_DATAA found{};
  HANDLE h = FindFirstFileA(("Q:\\" + file).c_str(), &found);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(std::string(found.cFileName), file);
  FindClose(h);
  // The alias keeps the real extension at its end, so a wildcard on it still matches. This is the
  // one .qzr entry in the root, so the first hit has to be it.
  h = FindFirstFileA("Q:\\*.qzr", &found);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(std::string(found.cFileName), file);
  FindClose(h);
}

TEST_F(PathMapTest, RelativePathsFollowTheCurrentDirectory) {
  ASSERT_TRUE(SetCurrentDirectoryA("q:\\TITLES"));
  char buf[MAX_PATH];
  // "Q:\Titles" has 9 characters. On success the terminator is left out of the answer; with too
  // small a buffer it is included, which gives the 10 below.
  EXPECT_EQ(GetCurrentDirectoryA(sizeof buf, buf), 9u);
  EXPECT_STREQ(buf, "Q:\\Titles");
  EXPECT_EQ(GetCurrentDirectoryA(3, buf), 10u);  // too small: the size needed
  EXPECT_EQ(qz::PathMapToHost("demo\\PAGE.qzl"), tmp.Join("Titles/Demo/Page.QZL"));
  EXPECT_EQ(qz::PathMapToHost("..\\Titles\\readme.txt"), tmp.Join("Titles/readme.txt"));
  EXPECT_EQ(qz::PathMapToHost("\\Titles"), tmp.Join("Titles"));  // root of the current drive
  EXPECT_EQ(qz::PathMapToHost("Q:demo"), tmp.Join("Titles/Demo"));  // drive-relative
  // The path exists but is a file, which has its own error, distinct from a path that is not
  // found.
  EXPECT_FALSE(SetCurrentDirectoryA("Q:\\Titles\\readme.txt"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
  EXPECT_FALSE(SetCurrentDirectoryA("Q:\\nowhere"));
}

TEST_F(PathMapTest, FileAttributesAndDirectories) {
  EXPECT_EQ(GetFileAttributesA("Q:\\TITLES") & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesA("Q:\\titles\\README.txt") & FILE_ATTRIBUTE_DIRECTORY, 0u);
  // A missing last part and a missing folder before it give different errors, the same split that
  // parentExists makes.
  EXPECT_EQ(GetFileAttributesA("Q:\\titles\\none.txt"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(GetFileAttributesA("Q:\\none\\none.txt"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

  EXPECT_TRUE(CreateDirectoryA("Q:\\Titles\\Media", nullptr));
  // A host file system may hold Media and MEDIA side by side, so the call has to look for the name
  // in any case before it creates one.
  EXPECT_FALSE(CreateDirectoryA("q:\\titles\\MEDIA", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // Just the last folder of a path is created; a missing parent is an error.
  EXPECT_FALSE(CreateDirectoryA("Q:\\a\\b", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_TRUE(RemoveDirectoryA("Q:\\TITLES\\media"));
  EXPECT_EQ(_access("Q:\\titles\\readme.TXT", 0), 0);
  EXPECT_EQ(_access("Q:\\titles\\gone.txt", 0), -1);
}

}  // namespace
