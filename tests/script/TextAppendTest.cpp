// Texts that add to themselves, `s = s + ...`, grow in place: each form gives
// the text that a new copy would have given, through every kind of variable,
// on the first round (read from the records) and on later ones (translated),
// and the forms that read the variable again keep their meaning.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "script/ScriptValue.h"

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
      // An element named by constant indexes (each literal is a constant of
      // its own), whose terms read it again; an element of a TYPE array.
      {"DIM a(3) AS STRING\na(2) = \"ab\"\nFOR i = 1 TO 2\na(2) = a(2) + \"x\" + a(2)\nNEXT\nPRINT a(2); \"|\"; a(1)",
       "abxabxabxab|\n"},
      {"DIM b(2, 3) AS STRING\nFOR i = 1 TO 3\nb(2, 3) = b(2, 3) + Shout(b(2, 3))\nb(1, 3) = b(1, 3) + \"o\"\nNEXT\n"
       "PRINT b(2, 3); \"|\"; b(1, 3); \"|\"; b(2, 1)",
       "!!!!!!!|ooo|\n"},
      {"TYPE Rec\n s AS STRING\nEND TYPE\nDIM r(3) AS Rec\nr(3).s = \"<\"\nFOR i = 1 TO 3\nr(3).s = r(3).s + \"m\"\nNEXT\n"
       "PRINT r(3).s; r(2).s",
       "<mmm\n"},
      // Like records with other constants name other elements.
      {"DIM a(3) AS STRING\na(1) = \"1\"\na(2) = \"2\"\nFOR i = 1 TO 2\na(1) = a(2) + \"x\"\nNEXT\nPRINT a(1); a(2)",
       "2x2\n"},
      {"DIM a(3) AS STRING\na(2) = \"2\"\nFOR i = 1 TO 2\na(2) = a(2.5) + \"x\"\na(3) = a(3) + a(2.0)\nNEXT\nPRINT a(2); \"|\"; a(3)",
       "2xx|2x2xx\n"},
      // Parameters: a BYVAL one grows its own copy; a BYREF one grows the
      // caller's text, also when its terms read that text by its own name.
      {"FUNCTION Bang(BYVAL p AS STRING) AS STRING\nFOR i = 1 TO 3\np = p + \"!\"\nNEXT\nBang = p\nEND FUNCTION\n"
       "s$ = \"a\"\nPRINT Bang(s$); s$",
       "a!!!a\n"},
      {"g$ = \"ab\"\nFUNCTION Grow(BYREF p AS STRING) AS INTEGER\np = p + \"<\" + g$ + Shout(p)\nEND FUNCTION\n"
       "FOR i = 1 TO 2\nx = Grow(g$)\nNEXT\nPRINT g$",
       "ab<abab!<ab<abab!ab<abab!!\n"},
      {"FUNCTION Grow(BYREF p AS STRING, BYVAL n AS INTEGER) AS INTEGER\nFOR i = 1 TO n\np = p + \"p\"\nNEXT\nEND FUNCTION\n"
       "DIM a(2) AS STRING\nx = Grow(a(2), 3)\nx = Grow(a(2), 1)\nPRINT a(2); a(1)",
       "pppp\n"},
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
      // The terms after a failing one are not made.
      {"s$ = \"a\"\ns$ = s$ + 1 + Refuse()", 0x4012},
      {"FUNCTION G(BYREF p AS STRING) AS INTEGER\np = p + \"b\" + 2\nEND FUNCTION\ns$ = \"a\"\nx = G(s$)", 0x4012},
  };
  for (const auto& c : kCases) {
    RunRESULT r = RunScript(c.src);
    EXPECT_EQ(Hex(r.run), Hex(c.status)) << c.src;
  }
}

// A built-in may answer a text of its own making, or write into a text it
// was given BYREF, in a block where a text grew before: what was known of the
// grown text's length no longer holds (the text grew to 1,001 bytes; a length
// kept from it would put what is added after the new text's end).
TEST(ScriptTextAppend, TextsABuiltInMadeOrWroteAreMeasuredAgain) {
  const std::string grown = "s$ = \"0\"\nFOR i = 1 TO 100\ns$ = s$ + \"0123456789\"\nNEXT\n";
  const struct {
    const char* src;
    const char* out;
  } kCases[] = {
      {"x$ = Reuse(s$) + \"c\" + \"d\"\nPRINT x$; \"|\"; s$", "abcd|\n"},
      {"x$ = Reuse(s$)\nx$ = x$ + \"c\"\nPRINT x$", "abc\n"},
      {"q = Shorten(s$)\ns$ = s$ + \"c\"\nPRINT s$", "abc\n"},
      {"q = Shorten(s$) + Shorten(s$)\ns$ = s$ + \"c\" + \"d\"\nPRINT s$", "abcd\n"},
  };
  for (int visits : {-1, 1}) {
    ScriptSetTranslation(visits);
    for (const auto& c : kCases) {
      RunRESULT r = RunScript(grown + c.src);
      EXPECT_EQ(Hex(r.run), Hex(0x4000)) << c.src;
      EXPECT_EQ(r.output, c.out) << visits << "\n" << c.src;
    }
  }
  ScriptSetTranslation(1);
}

std::uint64_t g_work = 0;
int SumWork(std::uint64_t work) {
  g_work += work;
  return 0;
}

// The work a program does (statements, and bytes made, copied and measured),
// through the break check.
std::uint64_t WorkOf(const std::string& src) {
  g_work = 0;
  g_scriptWork = 0;
  ScriptSetBreakCheck(&SumWork);
  RunRESULT r = RunScript(src);
  ScriptSetBreakCheck(nullptr);
  EXPECT_EQ(Hex(r.run), Hex(0x4000)) << src;
  return g_work + g_scriptWork;
}

// Each form of a text adding to itself costs the bytes it adds: four times
// the appends are about four times the work (a copy at each append would be
// sixteen times), read from the records and translated.
TEST(ScriptTextAppend, EveryFormGrowsInPlace) {
  const char* kForms[] = {
      "DIM s AS STRING\nFOR i = 1 TO N\ns = s + t$\nNEXT\n",
      "DIM a(3) AS STRING\nFOR i = 1 TO N\na(2) = a(2) + t$\nNEXT\n",
      "DIM b(2, 3) AS STRING\nFOR i = 1 TO N\nb(2, 3) = b(2, 3) + t$ + \";\"\nNEXT\n",
      "TYPE Rec\n s AS STRING\nEND TYPE\nDIM r(3) AS Rec\nFOR i = 1 TO N\nr(3).s = r(3).s + t$\nNEXT\n",
      "FUNCTION Add(BYREF p AS STRING, BYVAL t AS STRING) AS INTEGER\np = p + t\nEND FUNCTION\n"
      "DIM s AS STRING\nFOR i = 1 TO N\nx = Add(s, t$)\nNEXT\n",
      "FUNCTION Add(BYREF p AS STRING, BYREF t AS STRING) AS INTEGER\np = p + t\nEND FUNCTION\n"
      "DIM a(2) AS STRING\nFOR i = 1 TO N\nx = Add(a(1), t$)\nNEXT\n",
      "FUNCTION Own(BYVAL p AS STRING, BYVAL n AS INTEGER) AS INTEGER\nFOR i = 1 TO n\np = p + \"0123456789\"\nNEXT\n"
      "Own = 1\nEND FUNCTION\nx = Own(t$, N)\n",
      "FUNCTION Made(BYVAL n AS INTEGER) AS STRING\nFOR i = 1 TO n\nMade = Made + \"0123456789\"\nNEXT\nEND FUNCTION\n"
      "x$ = Made(N)\n",
  };
  for (int visits : {-1, 1}) {
    ScriptSetTranslation(visits);
    for (const char* form : kForms) {
      auto program = [&](int n) {
        std::string src = std::string("t$ = \"0123456789\"\n") + form;
        for (std::size_t at; (at = src.find(" N\n")) != std::string::npos;) src.replace(at, 2, " " + std::to_string(n));
        for (std::size_t at; (at = src.find(", N)")) != std::string::npos;) src.replace(at, 3, ", " + std::to_string(n));
        return src;
      };
      const std::uint64_t small = WorkOf(program(2000)), large = WorkOf(program(8000));
      EXPECT_LT(large, 6 * small) << visits << "\n" << form << small << " then " << large;
    }
  }
  ScriptSetTranslation(1);
}

}  // namespace
