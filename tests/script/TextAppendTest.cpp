// Texts that add to themselves, `s = s + ...`, grow in place: each form gives
// the text that a new copy would have given, through every kind of variable,
// on the first round (read from the records) and on later ones (translated),
// and the forms that read the variable again keep their meaning.
#include <gtest/gtest.h>

#include <string>

#include "tests/script/ScriptTestHost.h"

namespace {

TEST(ScriptTextAppend, EveryFormGivesTheTextOfACopy) {
  const struct {
    const char* src;
    const char* out;
  } kCases[] = {
      // A script variable, terms joined by "+", rounds of a loop.
      {"s$ = \"<\"\nFOR i = 1 TO 3\ns$ = s$ + \"ab\" + \"c\"\nNEXT\nPRINT s$", "<abcabcabc\n"},
      // Terms in parentheses, built-ins, an empty text.
      {"s$ = \"a\"\nFOR i = 1 TO 2\ns$ = s$ + (\"b\" + Shout(\"c\")) + Nothing()\nNEXT\nPRINT s$", "abc!bc!\n"},
      // The value reads the variable again: as a copy, not the text growing.
      {"s$ = \"ab\"\nFOR i = 1 TO 3\ns$ = s$ + s$\nNEXT\nPRINT s$", "abababababababab\n"},
      {"s$ = \"xy\"\nFOR i = 1 TO 2\ns$ = s$ + \"-\" + s$\nNEXT\nPRINT s$", "xy-xy-xy-xy\n"},
      {"s$ = \"q\"\nFOR i = 1 TO 2\ns$ = s$ + Shout(s$)\nNEXT\nPRINT s$", "qq!qq!!\n"},
      // Prepending, and a text added to another variable.
      {"s$ = \"\"\nt$ = \"t\"\nFOR i = 1 TO 3\ns$ = \"<\" + s$\nt$ = s$ + t$\nNEXT\nPRINT s$; \" \"; t$",
       "<<< <<<<<<t\n"},
      // Array elements (indexes read again), a TYPE member.
      {"DIM a(3) AS STRING\nFOR i = 1 TO 5\nk = i MOD 2 + 1\na(k) = a(k) + \"x\"\nNEXT\n"
       "a(1) = a(1) + \"1\"\nPRINT a(1); \"|\"; a(2); \"|\"; a(3)",
       "xx1|xxx|\n"},
      {"TYPE Rec\n s AS STRING\n n AS INTEGER\nEND TYPE\nDIM t AS Rec\nt.n = 7\nFOR i = 1 TO 3\nt.s = t.s + \"m\"\nNEXT\n"
       "PRINT t.s; t.n",
       "mmm7\n"},
      // A local and the function's result; a BYREF parameter whose variable
      // the value reads through another.
      {"FUNCTION F(BYVAL n AS INTEGER) AS STRING\nDIM l AS STRING\nFOR i = 1 TO n\nl = l + \"l\"\nF = F + \"r\"\nNEXT\n"
       "F = F + l\nEND FUNCTION\nPRINT F(3); F(2)",
       "rrrlllrrll\n"},
      {"FUNCTION Grow(BYREF p AS STRING, BYREF q AS STRING) AS INTEGER\np = p + \"<\" + q\nEND FUNCTION\n"
       "g$ = \"ab\"\nFOR i = 1 TO 2\nx = Grow(g$, g$)\nNEXT\nPRINT g$",
       "ab<ab<ab<ab\n"},
      // Forty texts grown in turn; a shorter text stored into one that grew,
      // then grown again.
      {"DIM a(40) AS STRING\nFOR i = 1 TO 200\nk = i MOD 40 + 1\na(k) = a(k) + \"x\"\nNEXT\na(7) = \"reset\"\n"
       "FOR i = 1 TO 40\na(i) = a(i) + \".\"\nNEXT\nPRINT a(1); a(7); a(40)",
       "xxxxx.reset.xxxxx.\n"},
      {"s$ = \"\"\nFOR i = 1 TO 3\ns$ = s$ + \"long text \"\ns$ = \"ab\"\ns$ = s$ + \"c\"\nNEXT\nPRINT s$", "abc\n"},
      // Both branches of a single-line IF.
      {"s$ = \"\"\nFOR i = 1 TO 4\nIF i MOD 2 = 0 THEN s$ = s$ + \"e\" ELSE s$ = s$ + \"o\" + \"\"\nNEXT\nPRINT s$",
       "oeoe\n"},
  };
  for (const auto& c : kCases) {
    RunRESULT r = RunScript(c.src);
    EXPECT_EQ(Hex(r.run), Hex(0x4000)) << c.src;
    EXPECT_EQ(r.output, c.out) << c.src;
  }
}

// A term that is no text, and a text past the longest a value may be, fail
// as the sum of a copy fails.
TEST(ScriptTextAppend, AFailingTermFailsAsACopyWould) {
  const struct {
    const char* src;
    int status;
  } kCases[] = {
      {"s$ = \"a\"\nFOR i = 1 TO 2\ns$ = s$ + \"b\" + 1\nNEXT", 0x4012},
      {"s$ = \"a\"\ns$ = s$ + 1 + \"b\"", 0x4012},
      {"s$ = \"a\"\nFOR i = 1 TO 2\ns$ = s$ + \"b\" + Refuse()\nNEXT", 0x4002},
      {"s$ = \"a\"\ns$ = s$ + \"b\" \"c\"", 0x4004},
  };
  for (const auto& c : kCases) {
    RunRESULT r = RunScript(c.src);
    EXPECT_EQ(Hex(r.run), Hex(c.status)) << c.src;
  }
}

}  // namespace
