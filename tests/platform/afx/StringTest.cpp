/*
 * Checks the string class and the code page functions under it. Most string operations run from
 * one table, where a small function applies the operation and turns its outcome into text. The
 * code page is state of the whole process: the two-byte tests rely on the default, under which
 * bytes are read as GBK, and switch to Latin-1 to show how the same bytes then split. A test that
 * switches must reset the code page before it ends, or later tests would read their bytes wrongly.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/afx/CodePage.h"
#include "platform/afx/String.h"

namespace {

// One row of the table. The operation gets a string it may change and answers with text, so that
// positions, counts and changed strings are compared in the same way.
struct Case {
  const char* name;
  const char* input;
  std::function<std::string(CString&)> op;
  std::string expected;
};

// Copies the characters out, so the answer outlives a temporary such as the result of Mid.
std::string S(const CString& s) { return std::string(s.str()); }

TEST(CStringTest, OperationsTable) {
  const Case cases[] = {
      {"Mid from", "abcdef", [](CString& s) { return S(s.Mid(2)); }, "cdef"},
      {"Mid count", "abcdef", [](CString& s) { return S(s.Mid(1, 3)); }, "bcd"},
      {"Mid past end", "abc", [](CString& s) { return S(s.Mid(5, 2)); }, ""},
      {"Mid count clipped", "abc", [](CString& s) { return S(s.Mid(1, 10)); }, "bc"},
      {"Mid negative first", "abc", [](CString& s) { return S(s.Mid(-2, 2)); }, "ab"},
      {"Left", "abcdef", [](CString& s) { return S(s.Left(2)); }, "ab"},
      {"Left too long", "ab", [](CString& s) { return S(s.Left(9)); }, "ab"},
      {"Right", "abcdef", [](CString& s) { return S(s.Right(2)); }, "ef"},
      {"Right negative", "abcdef", [](CString& s) { return S(s.Right(-1)); }, ""},
      {"Find char", "a\\b\\c", [](CString& s) { return std::to_string(s.Find('\\')); }, "1"},
      {"Find char from", "a\\b\\c", [](CString& s) { return std::to_string(s.Find('\\', 2)); }, "3"},
      {"Find sub", "hello world", [](CString& s) { return std::to_string(s.Find("wor")); }, "6"},
      {"Find missing", "hello", [](CString& s) { return std::to_string(s.Find("xyz")); }, "-1"},
      {"Find start past end", "hello", [](CString& s) { return std::to_string(s.Find('h', 9)); }, "-1"},
      {"ReverseFind", "c:\\a\\b.qzl", [](CString& s) { return std::to_string(s.ReverseFind('\\')); }, "4"},
      {"FindOneOf", "name.ext", [](CString& s) { return std::to_string(s.FindOneOf(".:")); }, "4"},
      {"MakeUpper", "Ab1z", [](CString& s) { s.MakeUpper(); return S(s); }, "AB1Z"},
      {"MakeLower", "C:\\Title.QZL", [](CString& s) { s.MakeLower(); return S(s); }, "c:\\title.qzl"},
      {"MakeReverse", "abc", [](CString& s) { s.MakeReverse(); return S(s); }, "cba"},
      {"TrimLeft", " \t x ", [](CString& s) { s.TrimLeft(); return S(s); }, "x "},
      {"TrimRight", " x \r\n", [](CString& s) { s.TrimRight(); return S(s); }, " x"},
      {"TrimRight char", "path\\\\", [](CString& s) { s.TrimRight('\\'); return S(s); }, "path"},
      {"TrimLeft set", "xyxabc", [](CString& s) { s.TrimLeft("xy"); return S(s); }, "abc"},
      {"Replace char", "a/b/c", [](CString& s) { s.Replace('/', '\\'); return S(s); }, "a\\b\\c"},
      {"Replace text", "aXXbXX", [](CString& s) {
         // The number of replacements is put before the changed text so that one row checks both:
         // two of them and "a-b-" give "2a-b-".
         int n = s.Replace("XX", "-");
         return std::to_string(n) + S(s);
       }, "2a-b-"},
      {"Remove", "a b c", [](CString& s) {
         int n = s.Remove(' ');
         return std::to_string(n) + S(s);
       }, "2abc"},
      {"Insert", "ac", [](CString& s) { s.Insert(1, 'b'); return S(s); }, "abc"},
      {"Insert past end", "ab", [](CString& s) { s.Insert(9, "cd"); return S(s); }, "abcd"},
      {"Delete", "abcdef", [](CString& s) { s.Delete(1, 2); return S(s); }, "adef"},
      {"SpanIncluding", "123abc", [](CString& s) { return S(s.SpanIncluding("0123456789")); }, "123"},
      {"SpanExcluding", "key=value", [](CString& s) { return S(s.SpanExcluding("=")); }, "key"},
      {"Format", "", [](CString& s) { s.Format("%s-%d-%04X", "a", 42, 0xBEEF); return S(s); }, "a-42-BEEF"},
      {"Concat", "ab", [](CString& s) { return S(s + "cd" + 'e' + CString("f")); }, "abcdef"},
      {"CompareNoCase", "Title.QZL", [](CString& s) { return std::to_string(s.CompareNoCase("title.qzl")); }, "0"},
      {"Compare order", "abc", [](CString& s) { return std::to_string(s.Compare("abd")); }, "-1"},
      {"GetAt out of range", "ab", [](CString& s) { return std::to_string(static_cast<int>(s.GetAt(5))); }, "0"},
  };
  // A new string for each row keeps the changes of one operation from reaching the next.
  for (const Case& c : cases) {
    CString s(c.input);
    EXPECT_EQ(c.op(s), c.expected) << c.name;
  }
}

// The result is 1000 letters and two brackets, 1002 characters; its last two show that the end was
// not cut off.
TEST(CStringTest, LongFormatGrowsPastTheStackBuffer) {
  std::string big(1000, 'x');
  CString s;
  s.Format("[%s]", big.c_str());
  EXPECT_EQ(s.GetLength(), 1002);
  EXPECT_EQ(s.Right(2), "x]");
}

TEST(CStringTest, GetBufferAndReleaseBuffer) {
  CString s("ab");
  // Room for ten characters, with the old text kept. The terminating zero comes on top, hence the
  // bound of 11 in the write below.
  char* p = s.GetBuffer(10);
  EXPECT_EQ(std::string(p), "ab");
  std::snprintf(p, 11, "%s", "0123456789");
  // Without an argument the length is measured up to the first zero, so the string must be
  // terminated before this call.
  s.ReleaseBuffer();
  EXPECT_EQ(s, "0123456789");
  // Asking for no room leaves the ten characters in place; the zero written at index 3 then cuts
  // them to "012".
  p = s.GetBuffer(0);
  p[3] = '\0';
  s.ReleaseBuffer();
  EXPECT_EQ(s.GetLength(), 3);
  s.GetBuffer(5);
  // A given length is taken instead of measuring: "012" is cut to "0".
  s.ReleaseBuffer(1);
  EXPECT_EQ(s, "0");
}

TEST(CStringTest, ComparisonOperatorsAndConversion) {
  CString a("abc");
  CString b("abd");
  EXPECT_TRUE(a < b);
  EXPECT_TRUE(a == "abc");
  EXPECT_TRUE("abc" == a);
  EXPECT_TRUE(a != b);
  EXPECT_TRUE(b >= a);
  EXPECT_STREQ(static_cast<LPCSTR>(a), "abc");
  EXPECT_EQ(a[1], 'b');
  // An index of type size_t must compile and find the same characters as an int does.
  EXPECT_EQ(a[static_cast<size_t>(2)], 'c');
}

// GBK characters whose trail byte is '\\' (0x5C) or a letter must be stepped
// over whole by searching, trimming and case changes.
TEST(CStringTest, TwoByteCharactersAreNotSplit) {
  // Starts from the default code page, whatever ran before.
  qz::ResetAnsiCodePage();
  const char withBackslashTrail[] = "\x95\x5c" "a\\b";  // one GBK character, 'a', '\\', 'b'
  CString s(withBackslashTrail);
  // The bytes are 95 5C 61 5C 62. The 5C at index 1 ends the first character, so the first real
  // backslash is at 3.
  EXPECT_EQ(s.Find('\\'), 3);
  EXPECT_EQ(s.ReverseFind('\\'), 3);
  CString upper("\x81\x61x");  // trail byte 0x61 is 'a'
  upper.MakeUpper();
  EXPECT_EQ(upper, "\x81\x61X");
  CString trail("x\x95\x5c");
  // The last byte equals the one to trim but is half of a character, so nothing is removed and
  // three bytes stay.
  trail.TrimRight('\\');
  EXPECT_EQ(trail.GetLength(), 3);
  CString rev("\x95\x5c" "a");
  // The order of characters is reversed, not that of bytes: the pair moves to the end with its
  // lead byte still first.
  rev.MakeReverse();
  EXPECT_EQ(rev, "a\x95\x5c");

  // Under a one-byte code page the same bytes are separate characters.
  qz::SetAnsiCodePage(CP_LATIN1);
  EXPECT_EQ(CString(withBackslashTrail).Find('\\'), 1);
  qz::ResetAnsiCodePage();
}

// The second byte of a two-byte character may be that of '\' (淺 9C 5C,
// 禱 B6 5C): it separates no folder; with one byte a character it does.
TEST(CodePageTest, TheLastPathSeparatorIsNoSecondByte) {
  // The expected index under each code page, npos where there is no separator. In the fourth path
  // the backslashes are at 2, 4, 5 and 7; those at 4 and 7 follow a lead byte, so GBK answers 5
  // and Latin-1 answers 7.
  const struct {
    const char* path;
    std::size_t gbk, latin1;
  } kCases[] = {
      {"a\\b", 1, 1},
      {"dir/sub\\name", 7, 7},
      {"\x9C\\\xCB\xAE.txt", std::string::npos, 1},
      {"C:\\\xB6\\\\\x9C\\.txt", 5, 7},
      {"\xB6\\\\", 2, 2},
      {"name", std::string::npos, std::string::npos},
      {"x\x9C", std::string::npos, std::string::npos},
      {"", std::string::npos, std::string::npos},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(qz::LastPathSeparator(c.path), c.gbk) << c.path;
    qz::SetAnsiCodePage(CP_LATIN1);
    EXPECT_EQ(qz::LastPathSeparator(c.path), c.latin1) << c.path;
    // The first check of the next row needs the default code page again.
    qz::ResetAnsiCodePage();
  }
}

TEST(CodePageTest, ConvertsBetweenGbkAndUtf8) {
  qz::ResetAnsiCodePage();
  const std::string gbk = "\xd6\xd0\xce\xc4";  // two CJK characters
  const std::string utf8 = "\xe4\xb8\xad\xe6\x96\x87";
  EXPECT_EQ(qz::AnsiToUtf8(gbk), utf8);
  // Starts as false, so the true expected below must have been written by the call.
  bool exact = false;
  EXPECT_EQ(qz::Utf8ToAnsi(utf8, &exact), gbk);
  EXPECT_TRUE(exact);
  // A lone lead byte at the end does not decode: it is kept as Latin-1.
  EXPECT_EQ(qz::AnsiToUtf8("a\xd6"), "a\xc3\x96");
  // Characters outside the code page become '?'.
  EXPECT_EQ(qz::Utf8ToAnsi("\xf0\x9f\x98\x80", &exact), "?");
  // The flag was still true from the conversion above, so a lossy conversion has to clear it
  // itself.
  EXPECT_FALSE(exact);
}

}  // namespace
