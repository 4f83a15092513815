/*
 * Runs expressions and short scripts through RunScript and compares the printed text and the run
 * status. Most tables wrap an expression in a PRINT or an assignment, so a wrong value shows up as
 * text and a refused operation as a status. The error rows must still compile, which pins that
 * these mistakes are found only while the script runs.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/script/ScriptTestHost.h"

namespace {

// The expected text leaves out the line end that PRINT adds; the comparison appends it.
struct ExprCASE {
  const char* expr;
  const char* printed;
};

TEST(ScriptExpression, ValuesAndOperators) {
  const ExprCASE cases[] = {
      {"7 / 2", "3"},
      {"-7 / 2", "-3"},
      {"7.5 / 2", "3.75"},
      {"7 \\ 2.9", "3"},
      {"-7 MOD 2", "-1"},
      {"2147483647 + 1", "-2147483648"},
      {"2 ^ 31", "2.14748e+09"},
      {"2 ^ 30", "1073741824"},
      {"2 ^ 3 ^ 2", "64"},
      {"-2 ^ 2", "-4"},
      {"10 ^ 400", "inf"},
      // A power beyond the range of doubles is +infinity whatever its sign;
      // one below it is the smallest normal double, never 0.
      {"(0 - 10) ^ 401", "inf"},
      {"(0 - 2) ^ 1025", "inf"},
      {"10 ^ (0 - 400)", "0"},
      {"10 ^ (0 - 400) * 1E308", "2.2250738585072014"},
      {"0.5 ^ 1074 * 1E308", "2.2250738585072014"},
      {"(0 - 0.5) ^ 2001 * 1E308", "2.2250738585072014"},
      {"2 ^ (0 - 1022) * 1E308", "2.2250738585072014"},
      {"0 ^ 5", "0"},
      {"1 = 1.0", "1"},
      {"\"abc\" < \"abd\"", "1"},
      {"\"B\" < \"a\"", "1"},
      {"\"1\" = 1", "0"},
      {"6 AND 3", "2"},
      {"2.5 AND 1", "0"},
      {"NOT 0", "1"},
      {"NOT 5", "0"},
      {"1 OR 2 XOR 3", "0"},
      {"(0 - 2147483647 - 1) / (0 - 1)", "-2147483648"},
      {"(0 - 2147483647 - 1) MOD (0 - 1)", "0"},
      {"(0 - 2147483647 - 1) \\ (0 - 1)", "-2147483648"},
      {"2.5", "2.5"},
      {"3.0 + 0.5 - 0.5", "3"},
      {"1 / 3.5", "0.2857142857142857"},
      {"1e10", "1e+10"},
      {"0.1 + 0.2", "0.3"}, {"1 / (2.5 + 0.5)", "0.3333333333333333"},
      {"\"ab\" + \"cd\"", "abcd"},
      {"pi", "3.1415926535897931"},
      {"SMALLBYTE", "-1"},
      {"Twice(21)", "42"},
      {"Shout(HELLO)", "hello!"},
      {"Nothing() + \"|\"", "|"},
      {"3000000000.0 \\ 1", "-1294967296"},
  };
  for (const auto& c : cases) {
    RunRESULT r = RunScript(std::string("PRINT ") + c.expr);
    // An expression that does not compile ends the whole table, since its output would mean
    // nothing.
    ASSERT_EQ(Hex(r.compile), Hex(0x4000)) << c.expr;
    EXPECT_EQ(Hex(r.run), Hex(0x4000)) << c.expr;
    EXPECT_EQ(r.output, std::string(c.printed) + "\n") << c.expr;
  }
}

TEST(ScriptExpression, LikePatterns) {
  const struct {
    const char* text;
    const char* pattern;
    int match;
  } cases[] = {
      {"abc", "a*", 1},  {"a", "a*", 0},      {"a1", "a#", 1},   {"b", "[a-c]", 1},  {"b", "[!a-c]", 0},
      {"abc", "a?c", 1}, {"c", "*c", 0},      {"bc", "*c", 1},   {"b", "[c-a]", 1},  {"!", "[!]", 1},
      {"abc", "abc", 1}, {"abc", "ABC", 0},   {"ab", "abc", 0},  {"x*y", "x[*]y", 1}, {"abcabc", "*b*c", 1},
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*c", 0},
      // "[" without "]" takes the rest of the pattern: a lone "!" there is an
      // empty negated group, which any one character matches.
      {"a", "[!", 1},    {"!", "[!", 1},      {"ab", "a[!", 1},  {"a", "[", 0},      {"a", "[a", 1},
      {"a", "[!a", 0},   {"b", "[!a", 1},     {"!", "[!]", 1},   {"a", "[!]", 0},    {"", "[!", 0},
  };
  for (const auto& c : cases) {
    RunRESULT r = RunScript(std::string("PRINT \"") + c.text + "\" LIKE \"" + c.pattern + "\"");
    EXPECT_EQ(r.output, std::to_string(c.match) + "\n") << c.text << " LIKE " << c.pattern;
  }
}

// The unnamed namespace keeps this type apart from the one of the same name in the compiler tests.
struct StatusCASE {
  const char* src;
  int status;
};

TEST(ScriptExpression, RunTimeStatuses) {
  // Subscripts run from 1 to the declared size, so both 0 and 4 are refused for a(3). A minus sign
  // or a second NOT cannot follow another operator. The last row doubles a text in a loop without
  // an exit, so it ends only because a text that grows too long stops the script.
  const StatusCASE cases[] = {
      {"x = 1 / 0", 0x4044},
      {"x = 1 MOD 0", 0x4044},
      {"x = 1.5 / 0", 0x4044},
      {"x = 0 ^ (0 - 1)", 0x4053},
      {"x = (0 - 8) ^ 0.5", 0x4053},
      {"x = \"a\" * 2", 0x4012},
      {"x = - \"a\"", 0x4012},
      {"x = 2 * - 3", 0x4004},
      {"x = NOT NOT 1", 0x4004},
      {"x = NOT \"a\"", 0x4016},
      {"x = 1 AND \"a\"", 0x4016},
      {"IF \"a\" THEN x = 1", 0x4016},
      {"x =", 0x400C},
      {"x = (1 + 2", 0x400D},
      {"DIM a(3)\nx = a(0)", 0x400E},
      {"DIM a(3)\nx = a(4)", 0x400E},
      {"DIM a(3)\nx = a(1, 2)", 0x400D},
      {"DIM a(3)\nx = a", 0x4020},
      {"DIM a(3)\nx = a(\"1\")", 0x4012},
      {"y = 1\nx = y(1)", 0x4021},
      {"DIM a()\nx = a(1)", 0x4050},
      {"TYPE T\n q\nEND TYPE\nDIM a AS T, b AS T\nIF a = b THEN x = 1", 0x4032},
      {"x = 1 < 2 < 3", 0x4004},
      {"x$ = 1", 0x4012},
      {"x = \"a\"", 0x4012},
      {"x = Refuse()", 0x4002},
      {"x = Twice", 0x4004},
      {"x = Twice(1, 2)", 0x4004},
      {"x = PageChange()", 0x4001},
      {"s$ = \"0123456789abcdef\"\nDO\ns$ = s$ + s$\nLOOP", 0x4012},
  };
  for (const auto& c : cases) {
    RunRESULT r = RunScript(c.src);
    ASSERT_EQ(Hex(r.compile), Hex(0x4000)) << c.src;
    EXPECT_EQ(Hex(r.run), Hex(c.status)) << c.src;
  }
}

TEST(ScriptExpression, ArraysTypesAndFixedTexts) {
  RunRESULT r = RunScript(
      "TYPE Inner\n v AS INTEGER\n arr(3) AS INTEGER\nEND TYPE\n"
      "TYPE Outer\n s AS STRING\n f AS STRING * 4\n in AS Inner\n list(2) AS Inner\nEND TYPE\n"
      "DIM a AS Outer, b AS Outer\n"
      "a.s = \"text\"\na.f = \"abcdefg\"\na.in.arr(2) = 7\na.list(2).v = 9\n"
      "b = a\na.s = \"changed\"\n"
      "PRINT b.s; \"|\"; b.f; \"|\"; b.in.arr(2); \"|\"; b.list(2).v\n"
      "DIM m(2, 3) AS INTEGER\nm(2, 3) = 5\nm(1, 2) = 4\nPRINT m(2, 3); m(1, 2); m(2.9, 1)\n"
      "DIM s AS STRING * 3\ns = \"xy\"\nPRINT s; \"|\"; s + \"z\"\n");
  EXPECT_EQ(Hex(r.run), Hex(0x4000));
  EXPECT_EQ(r.output, "text|abcd|7|9\n540\nxy|xyz\n");
}

TEST(ScriptExpression, ConditionsCompiledAlone) {
  // A condition leaves its truth value as the output, with no line end.
  EXPECT_EQ(RunScript("1 + 1 = 2", PGT_CONDITION).output, "1");
  EXPECT_EQ(RunScript("2.5 < 1", PGT_CONDITION).output, "0");
  RunRESULT r = RunScript("\"x\"", PGT_CONDITION);
  EXPECT_EQ(Hex(r.run), Hex(0x4016));
  r = RunScript("PageChange() = 0", PGT_CONDITION);
  EXPECT_EQ(Hex(r.run), Hex(0x4001));
  // The call stops the run with 0x4001, and the output is still "0", not empty.
  EXPECT_EQ(r.output, "0");
}

}  // namespace
