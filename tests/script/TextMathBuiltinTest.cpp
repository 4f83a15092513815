// Numbers, texts and the clock as scripts see them.
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "script/builtins/RunState.h"
#include "script/builtins/TextLines.h"
#include "script/builtins/WeekDay.h"
#include "tests/script/BuiltinTestHost.h"

namespace {

struct CASE {
  const char* expression;  // printed with PRINT
  const char* output;
};

// Runs each expression as a program of its own, so no state carries over between rows. PRINT adds
// the line end, which the tables therefore leave out.
void ExpectPrinted(const CASE* cases, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    BuiltinRUN r = RunBuiltins(std::string("PRINT ") + cases[i].expression + "\n");
    EXPECT_EQ(r.compile, 0x4000) << cases[i].expression;
    EXPECT_EQ(r.run, 0x4000) << cases[i].expression;
    EXPECT_EQ(r.output, std::string(cases[i].output) + "\n") << cases[i].expression;
  }
}

TEST(MathBuiltins, WorkedExamples) {
  // Fix cuts toward zero and Int rounds down, so -2.7 gives -2 and -3; both stop at the ends of
  // the 32-bit range instead of wrapping. RGB keeps red in the low byte: 1 + 2 * 256 + 3 * 65536 =
  // 197121.
  const CASE kCases[] = {
      {"Fix(-2.7)", "-2"},
      {"Int(-2.7)", "-3"},
      {"Int(-3)", "-3"},
      {"Int(2.7)", "2"},
      {"Fix(1e12)", "2147483647"},
      {"Fix(-1e12)", "-2147483648"},
      {"Int(-1e12)", "-2147483648"},
      {"Sgn(-0.5)", "-1"},
      {"Sgn(0)", "0"},
      {"Sgn(3)", "1"},
      {"Str(Abs(-0))", "0"},
      {"Str(Abs(-2.5))", "2.5"},
      {"Str(Sqr(16))", "4"},
      {"Str(Exp(0))", "1"},
      {"Str(Log(Exp(2)))", "2"},
      {"Str(Cos(0))", "1"},
      {"Str(Atn(0))", "0"},
      {"RGB(1, 2, 3)", "197121"},
      {"RGB(255, 0, 0) = COLOR_RED", "1"},
  };
  ExpectPrinted(kCases, std::size(kCases));
}

// Space and Repeat make texts no longer than a concatenation may: beyond
// that they fail as a too long concatenation does, at once.
TEST(TextBuiltins, SpaceAndRepeatAreBoundedLikeConcatenation) {
  // The limit is 67108864 bytes, 2 to the power 26, and a single byte more gives 0x4012. What
  // counts is the length of the result, not the repeat count: an empty text repeated 67108865
  // times is still empty and succeeds.
  const struct {
    const char* src;
    int status;
    const char* output;
  } kCases[] = {
      {"PRINT Len(Space(67108864))\n", 0x4000, "67108864\n"},
      {"PRINT Len(Space(67108865))\n", 0x4012, ""},
      {"PRINT Len(Repeat(67108865, \"a\"))\n", 0x4012, ""},
      {"PRINT Len(Space(2e9))\n", 0x4012, ""},
      {"PRINT Len(Repeat(2147483647, \"a\"))\n", 0x4012, ""},
      {"PRINT Len(Repeat(67108865, \"\"))\n", 0x4000, "0\n"},
  };
  for (const auto& c : kCases) {
    BuiltinRUN r = RunBuiltins(c.src);
    EXPECT_EQ(r.run, c.status) << c.src;
    EXPECT_EQ(r.output, c.output) << c.src;
  }
}

TEST(MathBuiltins, RandomNumbersRepeatBySeedAndSign) {
  // The generator: state = state * 22695477 + 1, bits 32-62, modulo 32767.
  // Randomize(5) seeds with 5 * 4294967295 * 1e-7 = 2147 and takes a draw.
  std::uint64_t state = 2147;
  // Captures the state by reference, so each call moves the generator on by one step.
  auto draw = [&state] {
    state = state * 22695477u + 1u;
    return static_cast<double>((static_cast<std::uint32_t>(state >> 32) & 0x7FFFFFFFu) % 32767u) / 32767.0;
  };
  // Stands for the draw Randomize takes itself; without it, first and second would be one step
  // behind the script's a and b.
  draw();
  double first = draw(), second = draw();
  // The first line prints two draws, the value Randomize returned and the gap between Rnd(0) and
  // b, enlarged a million times so that it survives printing. The second line prints differences:
  // the same negative argument twice must give 0, and two different ones must not.
  BuiltinRUN r = RunBuiltins(
      "x = Randomize(5)\na = Rnd(1)\nb = Rnd(1)\nc = Rnd(0)\n"
      "PRINT Str(a); \" \"; Str(b); \" \"; Str(x); \" \"; Str((c - b) * 1e6)\n"
      "PRINT Str(Rnd(-1) - Rnd(-1)); \" \"; Str(Rnd(-2) - Rnd(-1))\n");
  ASSERT_EQ(r.run, 0x4000);
  double a = 0, b = 0, x = 0, c = 0;
  ASSERT_EQ(std::sscanf(r.output.c_str(), "%lf %lf %lf %lf", &a, &b, &x, &c), 4) << r.output;
  EXPECT_NEAR(a, first, 1e-15);
  EXPECT_NEAR(b, second, 1e-15);
  EXPECT_EQ(x, 5);
  // Rounding a number below 1 to single precision moves it by at most about 3e-8, which shows here
  // as 0.03 and stays under the bound.
  EXPECT_LT(std::abs(c), 0.1);  // Rnd(0): the last value at single precision
  // The same negative argument gives the same number, another one another.
  EXPECT_NE(r.output.find("\n0 "), std::string::npos) << r.output;
  // Together with the check above, this says that the first difference is 0 and the second is not.
  EXPECT_EQ(r.output.find("\n0 0\n"), std::string::npos) << r.output;
  // A second run seeded the same way draws the same numbers.
  EXPECT_EQ(RunBuiltins("x = Randomize(5)\nPRINT Str(Rnd(1))\n").output.substr(0, 8), r.output.substr(0, 8));
}

// Results that are empty or have blanks at the ends are printed between brackets, so that the
// expected text shows exactly where they begin and end.
TEST(StringBuiltins, WorkedExamples) {
  // InStr takes the number of bytes to skip but answers a position counted from 1: skipping 3 in
  // "abcabc" passes the first "c" and finds the one at 6. Its last argument set to 1 ignores case,
  // as it does for StrComp. Mid counts from 1, and a start of 0 or past the end gives an empty
  // text. Asc answers a signed byte, so 200 comes back as 200 - 256 = -56. In the line functions
  // CR LF is one break, and a break at the very end starts no new line.
  const CASE kCases[] = {
      {"InStr(0, \"abcabc\", \"c\", 0)", "3"},
      {"InStr(3, \"abcabc\", \"c\", 0)", "6"},
      {"InStr(0, \"ABC\", \"b\", 1)", "2"},
      {"InStr(0, \"ABC\", \"b\", 0)", "0"},
      {"InStr(7, \"abc\", \"a\", 0)", "0"},
      {"InStr(-1, \"abc\", \"a\", 0)", "0"},
      {"InStr(2, \"abc\", \"\", 0)", "3"},
      {"InStr(3, \"abc\", \"\", 0)", "4"},
      {"InStr(3, \"abc\", \"\", 1)", "0"},
      {"Mid(\"abcdef\", 3, 2)", "cd"},
      {"Mid(\"abcdef\", 5, 9)", "ef"},
      {"\"[\" + Mid(\"abc\", 0, 2) + \"]\"", "[]"},
      {"\"[\" + Mid(\"abc\", 4, 1) + \"]\"", "[]"},
      {"Right(\"abc\", 5)", "abc"},
      {"Right(\"abcdef\", 2)", "ef"},
      {"Left(\"abcdef\", 2)", "ab"},
      {"\"[\" + Left(\"abc\", 0) + \"]\"", "[]"},
      {"StrConv(\"hello  big world\", 3)", "Hello  Big World"},
      {"StrConv(\"MiXed\", 1)", "mixed"},
      {"StrConv(\"MiXed\", 2)", "MIXED"},
      {"StrConv(\"MiXed\", 9)", "MiXed"},
      {"Chr(65)", "A"},
      {"Len(Chr(300))", "0"},
      {"Len(Chr(0))", "0"},
      {"Asc(\"\")", "0"},
      {"Asc(\"A\")", "65"},
      {"Asc(Chr(200))", "-56"},
      {"Repeat(3, \"xyz\")", "xxx"},
      {"Len(Repeat(0, \"x\"))", "0"},
      {"Len(Space(4))", "4"},
      {"\"[\" + LTrim(\"  a b  \") + \"]\"", "[a b  ]"},
      {"\"[\" + RTrim(\"  a b  \") + \"]\"", "[  a b]"},
      {"\"[\" + Trim(\"  a b  \") + \"]\"", "[a b]"},
      {"UCase(\"ab1z\")", "AB1Z"},
      {"LCase(\"AB1Z\")", "ab1z"},
      {"StrComp(\"abc\", \"abd\", 0)", "-1"},
      {"StrComp(\"abd\", \"abc\", 0)", "1"},
      {"StrComp(\"ABC\", \"abc\", 0)", "-1"},
      {"StrComp(\"ABC\", \"abc\", 1)", "0"},
      {"StrComp(\"ab\", \"abc\", 1)", "-1"},
      {"Str(Atn(1) * 4 / 3 / PI)", "0.3333333333333333"},
      {"Str(-0.5)", "-0.5"},
      {"Str(2.5)", "2.5"},
      {"Str(3)", "3"},
      {"Str(0.1)", "0.1"},
      {"Str(2147483647)", "2.14748e+09"},
      {"Str(Val(\"  -12.5e1xyz\"))", "-125"},
      {"Str(Val(\"abc\"))", "0"},
      // Line ends, tabs and form feeds before the number are white space too.
      {"Str(Val(Chr(13) + Chr(10) + \"42\"))", "42"},
      {"Str(Val(Chr(9) + Chr(11) + Chr(12) + \" -7.5\"))", "-7.5"},
      {"Str(Val(Chr(10) + \"-\" + Chr(10) + \"3\"))", "0"},
      {"LineCount(\"\")", "1"},
      {"LineCount(\"a\")", "1"},
      {"LineCount(\"a\" + Chr(10) + \"b\")", "2"},
      {"LineCount(\"a\" + Chr(13) + Chr(10))", "1"},
      {"LineCount(\"a\" + Chr(13) + \"b\" + Chr(10) + Chr(10) + \"c\")", "4"},
      {"GetLine(\"a\" + Chr(13) + Chr(10) + \"b\", 2)", "b"},
      {"\"[\" + GetLine(\"a\", 5) + \"]\"", "[]"},
      {"GetLine(\"one\" + Chr(10) + \"two\" + Chr(13) + \"three\", 2)", "two"},
      {"GetLine(\"one\" + Chr(10) + \"two\" + Chr(13) + \"three\", 1)", "one"},
  };
  ExpectPrinted(kCases, std::size(kCases));
}

// Characters of two bytes whose second byte is that of an ASCII letter (語
// D5 5A "Z", 說 D5 66 "f", 學 8C 57 "W", 誾 D5 7A "z"): changing case leaves
// them whole, a search finds no match on their second byte, and comparing
// without regard to case tells them apart from the characters whose second
// byte is the letter in the other case.
TEST(StringBuiltins, TwoByteCharactersStayWhole) {
  // Positions count bytes, so a "Z" after one two-byte character is found at 3, even when the
  // search starts at byte 1, inside that character. A match may not straddle two characters
  // either: "Z\xD5" is not found in "x\xD5Z\xD5Z". Some literals are split after \x66 because a
  // hex escape takes in all the hex digits that follow, and the "a" or "A" would become part of
  // it.
  const CASE kCases[] = {
      {"UCase(\"\xD5\x66" "a\xD5Z\")", "\xD5\x66" "A\xD5Z"},
      {"LCase(\"\xD5ZA\x8CW\")", "\xD5Z" "a\x8CW"},
      {"StrConv(\"\xD5ZA\", 1)", "\xD5Z" "a"},
      {"StrConv(\"\xD5\x66" "a\", 2)", "\xD5\x66" "A"},
      {"StrConv(\"f\xD5\x66 \xD5\x66" "a b\", 3)", "F\xD5\x66 \xD5\x66" "a B"},
      {"InStr(0, \"\xD5Z\", \"Z\", 0)", "0"},
      {"InStr(0, \"\xD5ZZ\", \"Z\", 0)", "3"},
      {"InStr(1, \"\xD5ZZ\", \"Z\", 0)", "3"},
      {"InStr(0, \"\xD5\x66" "F\", \"f\", 1)", "3"},
      {"InStr(0, \"ab\xD5Z\", \"z\", 1)", "0"},
      {"InStr(0, \"\xD5Z\", \"\xD5z\", 1)", "0"},
      {"InStr(0, \"\xD5Z\xD5z\", \"\xD5z\", 0)", "3"},
      {"InStr(0, \"x\xD5Z\xD5Z\", \"Z\xD5\", 0)", "0"},
      {"InStr(0, \"\xD5Z\xD5Z\", \"\xD5Z\", 0)", "1"},
      {"InStr(1, \"\xD5Z\xD5Z\", \"\xD5Z\", 0)", "3"},
      {"InStr(0, \"\xD5Z" "AB\", \"ab\", 1)", "3"},
      {"StrComp(\"\xD5Z\", \"\xD5z\", 1)", "-1"},
      {"StrComp(\"a\xD5z\", \"A\xD5Z\", 1)", "1"},
      {"StrComp(\"\xD5Z" "a\", \"\xD5Z" "A\", 1)", "0"},
  };
  ExpectPrinted(kCases, std::size(kCases));
}

TEST(StringBuiltins, LineHelpersAgreeOnBreaks) {
  // LF CR is two breaks, unlike CR LF, so "x\n\ry" has an empty line in the middle and counts 3.
  // An empty text still counts as one line, and "\n\n" as two, since the last break only closes
  // the second line.
  const struct {
    const char* text;
    int lines;
  } kCases[] = {{"", 1}, {"x", 1}, {"x\r", 1}, {"x\r\ny", 2}, {"x\n\ry", 3}, {"\n", 1}, {"\n\n", 2}};
  for (const auto& c : kCases) {
    EXPECT_EQ(ScriptLineCount(c.text), c.lines) << c.text;
    // One past the last line must give an empty text, which ties the two helpers to the same idea
    // of a break.
    EXPECT_EQ(ScriptGetLine(c.text, c.lines + 1), "") << c.text;
  }
  EXPECT_EQ(ScriptGetLine(nullptr, 1), "");
}

// Gives the same moment at each call. The fields all differ, so a built-in that reads the wrong
// one shows up in the output, and the date is a leap day.
ScriptLocalTIME FixedClock() {
  ScriptLocalTIME t;
  t.year = 2024;
  t.month = 2;
  t.day = 29;
  t.hour = 23;
  t.minute = 58;
  t.second = 7;
  t.millisecond = 999;
  return t;
}

TEST(TimeBuiltins, ReadTheInjectedClock) {
  BuiltinRUN r = RunBuiltins(
      "PRINT GetYear(); \"-\"; GetMonth(); \"-\"; GetDay(); \" \"; GetHour(); \":\"; GetMinute(); \":\"; "
      "GetSecond(); \".\"; GetMilliSecond()\nPRINT Str(GetPlaySecond())\n",
      &FixedClock);
  // Numbers print without leading zeros, so the second is "7" and the month "2".
  EXPECT_EQ(r.output, "2024-2-29 23:58:7.999\n0\n");
}

TEST(TimeBuiltins, WeekDays) {
  // Sunday is 0 and Saturday 6, as 2000-01-01 shows, and a date that does not exist gives -1. The
  // leap years follow the Gregorian rule: 1900 divides by 100 but not by 400 and has no 29
  // February, while 2000 has one. Months and days of 0 and a negative year are refused as well,
  // but year 1 is accepted.
  const struct {
    int y, m, d, day;
  } kCases[] = {{2000, 1, 1, 6},  {1900, 2, 29, -1}, {2000, 2, 29, 2}, {2001, 13, 1, -1}, {2024, 2, 29, 4},
                {2023, 2, 29, -1}, {1970, 1, 1, 4},  {2026, 12, 15, 2}, {1, 1, 1, 1},     {-1, 1, 1, -1},
                {2024, 4, 31, -1}, {2024, 12, 31, 2}, {2000, 0, 1, -1}, {2000, 1, 0, -1}};
  for (const auto& c : kCases) EXPECT_EQ(ScriptWeekDay(c.y, c.m, c.d), c.day) << c.y << "-" << c.m << "-" << c.d;
  // The built-in must agree with the function called directly above, with the arguments in the
  // same order of year, month and day.
  EXPECT_EQ(RunBuiltins("PRINT WeekDay(2000, 2, 29)\n").output, "2\n");
}

}  // namespace
