/*
 * Checks directory listing and wildcard matching. Most tests list a small temporary folder, mapped
 * as drive Q, through the Win32 find calls and compare names, order, attributes and error codes.
 * Another installs a callback that can abandon a long listing, and the last runs the matcher
 * directly on a table of patterns and names, with no files involved.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kernel/Find.h"
#include "platform/kernel/PathMap.h"
#include "tests/platform/kernel/TempDir.h"

namespace {

// Collects the names in the order the listing yields them, so callers compare order as well as
// content. When nothing is found it returns an empty list with no handle to close.
std::vector<std::string> FindAll(const char* pattern) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA(pattern, &fd);
  if (h == INVALID_HANDLE_VALUE) return names;
  // The first call has already filled in an entry, so it must be stored before asking for the
  // next.
  do {
    names.push_back(fd.cFileName);
  } while (FindNextFileA(h, &fd));
  // The error is read before FindClose, which could replace it.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  EXPECT_TRUE(FindClose(h));
  return names;
}

class FindTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qz::PathMapReset();
    qz::PathMapSetDrive('Q', tmp.path());
    // Creates Titles as well as the folder inside it; the files below need it to exist.
    tmp.MakeDir("Titles/sub");
    tmp.WriteFile("Titles/b.QZL", "12345");
    tmp.WriteFile("Titles/a.qzl", "1");
    tmp.WriteFile("Titles/a.idx", "");
    tmp.WriteFile("Titles/README", "");
  }
  void TearDown() override { qz::PathMapReset(); }
  TempDir tmp;
};

TEST_F(FindTest, PatternsMatchIgnoringCase) {
  using V = std::vector<std::string>;
  EXPECT_EQ(FindAll("Q:\\titles\\*.qzl"), (V{"a.qzl", "b.QZL"}));
  // The order ignores case: README falls between b.QZL and sub, where plain byte order would put
  // it ahead of the lowercase names. It also shows that *.* takes names without a dot.
  EXPECT_EQ(FindAll("Q:\\TITLES\\*.*"), (V{".", "..", "a.idx", "a.qzl", "b.QZL", "README", "sub"}));
  EXPECT_EQ(FindAll("Q:\\Titles\\?.IDX"), (V{"a.idx"}));
  EXPECT_EQ(FindAll("Q:\\Titles\\readme"), (V{"README"}));
  EXPECT_EQ(FindAll("Q:\\Titles\\A*"), (V{"a.idx", "a.qzl"}));
  // A drive root lists no "." and "..".
  EXPECT_EQ(FindAll("Q:\\*.*"), (V{"Titles"}));
}

TEST_F(FindTest, EntriesCarrySizeAndAttributes) {
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA("Q:\\Titles\\B.qzl", &fd);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(fd.nFileSizeLow, 5u);
  EXPECT_EQ(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  // A pattern without wildcards names one entry, so there is no second.
  EXPECT_FALSE(FindNextFileA(h, &fd));
  FindClose(h);
  h = FindFirstFileA("Q:\\Titles\\SUB", &fd);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_NE(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  FindClose(h);
}

TEST_F(FindTest, NothingFound) {
  WIN32_FIND_DATAA fd;
  // The two errors differ by what is missing: the folder exists but nothing in it matches, whereas
  // the next pattern names a folder that isn't there.
  EXPECT_EQ(FindFirstFileA("Q:\\Titles\\*.qzr", &fd), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(FindFirstFileA("Q:\\Nowhere\\*.*", &fd), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_FALSE(FindNextFileA(nullptr, &fd));
}

// A listing asks its caller's check between pieces of its work: a folder
// of many entries is abandoned at the first piece when the check says so
// (and listed whole when it does not); a folder of a few entries is listed
// without asking.
int g_asked = 0;
// The check is a plain function without arguments, so the test passes its answer in and counts the
// calls through these globals.
bool g_abandon = false;
bool AbandonCheck() {
  ++g_asked;
  return g_abandon;
}

TEST_F(FindTest, ALongListingIsAbandonedWhenItsCallerAsks) {
  tmp.MakeDir("Many");
  for (int i = 0; i < 2000; ++i) tmp.WriteFile("Many/f" + std::to_string(i) + ".txt", "");
  struct CASE {
    const char* pattern;
    bool abandon;
    bool asked;
    std::size_t listed;  // 0: abandoned
  };
  // The seven entries of Titles are ".", "..", four files and one folder. That row sets abandon to
  // true, so a single call of the check would have cut the listing short.
  const CASE cases[] = {
      {"Q:\\Many\\*.txt", true, true, 0},
      {"Q:\\Many\\*.txt", false, true, 2000},
      {"Q:\\Titles\\*.*", true, false, 7},
  };
  qz::SetHostAbandonCheck(&AbandonCheck);
  for (const CASE& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + (c.abandon ? ", abandoned" : ", not abandoned"));
    // Reset for each row, as the counts would otherwise add up across listings.
    g_asked = 0;
    g_abandon = c.abandon;
    WIN32_FIND_DATAA fd;
    if (c.listed == 0) {
      // Abandonment shows up in the first call, before any handle exists, so there is nothing to
      // close.
      EXPECT_EQ(FindFirstFileA(c.pattern, &fd), INVALID_HANDLE_VALUE);
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OPERATION_ABORTED));
      // Exactly one call: the first yes ends the work without asking again.
      EXPECT_EQ(g_asked, 1);
    } else {
      EXPECT_EQ(FindAll(c.pattern).size(), c.listed);
      EXPECT_EQ(g_asked > 0, c.asked);
    }
  }
  // The check stays installed until it is replaced, so it is removed here to keep later listings
  // from calling it.
  qz::SetHostAbandonCheck(nullptr);
}

TEST(WildcardTest, Table) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  const Case cases[] = {
      {"*.*", "noext", true},     {"*.*", "a.b.c", true},      {"*.qzl", "T.QZL", true},
      {"*.qzl", "t.qzl.bak", false}, {"a?c", "abc", true},    {"a?c", "ac", false},
      {"*", "", true},            {"name.*", "name", true},    {"*b*", "abc", true},
      {"*.idx", "idx", false},
      // "*." finds only names without a dot; a final dot also matches the end.
      {"*.", "noext", true},      {"*.", "a.txt", false},      {"*.", "a.b", false},
      {"abc.", "abc", true},      {"abc.", "abcd", false},     {"*.*", "..", true},
      {"*.*", ".", true},         {"*.txt", "a.b.txt", true},  {"*.txt", "a.txt.bak", false},
      {"a.*", "a", true},         {"a.*", "ab", false},        {"a.*", "a.b.c", true},
      // '?' matches one character, never a dot, and nothing before a dot or
      // at the end of the name.
      {"a??", "a", true},         {"a??", "abc", true},        {"a??", "abcd", false},
      {"???.txt", "ab.txt", true}, {"???.txt", "abcd.txt", false}, {"a?b", "a.b", false},
      {"?x", "x", false},
      // Characters of several bytes are one character each.
      {"?", "\xE4\xB8\xAD", true},                  // 中
      {"??.txt", "\xE4\xB8\xAD\xE6\x96\x87.txt", true},  // 中文.txt
      {"?.txt", "\xE4\xB8\xAD\xE6\x96\x87.txt", false},
      {"\xE4\xB8\xAD*", "\xE4\xB8\xAD\xE6\x96\x87.txt", true},
      {"\xE6\x96\x87*", "\xE4\xB8\xAD\xE6\x96\x87.txt", false},
      {"*\xE6\x96\x87.TXT", "\xE4\xB8\xAD\xE6\x96\x87.txt", true},
      {"?\xB8\xAD", "\xE4\xB8\xAD", false},  // no match inside a character
  };
  for (const Case& c : cases) EXPECT_EQ(qz::WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

}  // namespace
