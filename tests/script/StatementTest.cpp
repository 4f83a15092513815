/*
 * Runs short programs through the whole engine and compares the final status and the printed text,
 * one test for each family of statements. Most rows go through a shared table runner that insists
 * on a successful compile, so the error codes in the tables come from running the program. The
 * tests that build long texts, overflow a stack or answer INPUT call RunScript directly. Each row
 * starts with a new host and runner, so rows do not depend on one another.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/script/ScriptTestHost.h"

namespace {

struct OutCASE {
  const char* src;
  int status;
  const char* output;
};

void RunTable(const OutCASE* cases, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const OutCASE& c = cases[i];
    RunRESULT r = RunScript(c.src);
    // A compile failure returns from RunTable at once and the remaining rows are not run; a wrong
    // status or output only marks its own row.
    ASSERT_EQ(Hex(r.compile), Hex(0x4000)) << c.src << " line " << r.line;
    EXPECT_EQ(Hex(r.run), Hex(c.status)) << c.src;
    // Checked for failing programs as well, so text printed before the error has to be there.
    EXPECT_EQ(r.output, c.output) << c.src;
  }
}

TEST(ScriptStatement, ForLoops) {
  // A finished loop leaves its counter one step past the limit: 1 TO 3 ends at 4, and 10 TO 1 STEP
  // -1 ends at 0, so n and i print as "100". In the i% row, 1 + 0.5 goes back into an integer as
  // 1, so the counter never moves and only EXIT FOR ends the loop, at n = 6. Ending the program
  // with a loop still open gives 0x4023, even after its output was printed.
  const OutCASE cases[] = {
      {"FOR i = 1 TO 3\nPRINT i;\nNEXT\nPRINT \"/\"; i", 0x4000, "123/4\n"},
      {"n = 0\nFOR i = 10 TO 1 STEP -1\nn = n + 1\nNEXT\nPRINT n; i", 0x4000, "100\n"},
      {"n = 0\nFOR i = 5 TO 5 STEP -1\nn = n + 1\nNEXT\nPRINT n", 0x4000, "1\n"},
      {"n = 0\nFOR i = 1 TO 0\nn = n + 1\nNEXT\nPRINT n; i", 0x4000, "01\n"},
      {"FOR i = 1 TO 2 STEP 0\nNEXT", 0x4033, ""},
      {"FOR i = 1 TO 3\nGOTO 10\nNEXT\n10 PRINT \"out\"", 0x4023, "out\n"},
      {"FOR i = 1 TO 3\nEND\nNEXT", 0x4023, ""},
      {"FOR i = 1 TO \"a\"\nNEXT", 0x4004, ""},
      {"FOR i = 1 TO 5\nIF i = 3 THEN\nEXIT FOR\nEND IF\nNEXT\nPRINT i", 0x4000, "3\n"},
      {"FOR i% = 1 TO 2 STEP 0.5\nn = n + 1\nIF n > 5 THEN EXIT FOR\nNEXT\nPRINT n", 0x4000, "6\n"},
      {"x$ = \"a\"\nFOR x$ = 1 TO 2\nNEXT", 0x4012, ""},
  };
  RunTable(cases, std::size(cases));
}

TEST(ScriptStatement, ForStackOverflowAtRunTimeIsRefused) {
  // The loop header is entered again through GOTO, opening an entry each time.
  RunRESULT r = RunScript("10 FOR i = 1 TO 2\nGOTO 10\nNEXT");
  EXPECT_EQ(Hex(r.run), Hex(0x402A));
  r = RunScript("10 DO\nGOTO 10\nLOOP");
  // DO has its own code, apart from the 0x402A of FOR.
  EXPECT_EQ(Hex(r.run), Hex(0x402B));
}

TEST(ScriptStatement, DoLoops) {
  // A test after LOOP runs the body at least once, and one after DO may skip it altogether. A
  // condition at both ends gives 0x402E, and a LOOP reached by GOTO without its DO gives 0x402C.
  // The EXIT DO row leaves from inside a block IF and then runs another block IF, so the IF levels
  // must still match up afterwards.
  const OutCASE cases[] = {
      {"n = 0\nDO\nn = n + 1\nLOOP UNTIL 1\nPRINT n", 0x4000, "1\n"},
      {"n = 0\nDO WHILE 0\nn = n + 1\nLOOP\nPRINT n", 0x4000, "0\n"},
      {"n = 0\nDO UNTIL n = 3\nn = n + 1\nLOOP\nPRINT n", 0x4000, "3\n"},
      {"n = 0\nDO\nn = n + 1\nLOOP WHILE n < 4\nPRINT n", 0x4000, "4\n"},
      {"n = 0\nDO\nn = n + 1\nIF n = 5 THEN\nEXIT DO\nEND IF\nLOOP\nIF 1 THEN\nPRINT n\nEND IF", 0x4000, "5\n"},
      {"DO WHILE 1\nLOOP WHILE 1", 0x402E, ""},
      {"GOTO 10\nDO\n10 LOOP", 0x402C, ""},
      {"GOTO 10\nDO WHILE 1\n10 x = 1\nWHILE 1", 0x4004, ""},
      {"EXIT DO", 0x4060, ""},
      {"EXIT FOR", 0x4060, ""},
      {"EXIT FUNCTION", 0x4061, ""},
  };
  RunTable(cases, std::size(cases));
}

TEST(ScriptStatement, IfForms) {
  // In the nested row the single-line IF takes the ELSE on its own line, and the ELSE below
  // belongs to the outer block. The last row has two true conditions, and only the first branch
  // may run.
  const OutCASE cases[] = {
      {"a = 1\nIF a THEN b = 1 ELSE b = 2\nPRINT b", 0x4000, "1\n"},
      {"a = 0\nIF a THEN b = 1 ELSE b = 2\nPRINT b", 0x4000, "2\n"},
      {"IF 1 THEN PRINT \"t\" ELSE PRINT \"e\"\nPRINT \"after\"", 0x4000, "t\nafter\n"},
      {"IF 1 THEN\nIF 1 THEN PRINT \"a\" ELSE PRINT \"b\"\nELSE\nPRINT \"c\"\nEND IF", 0x4000, "a\n"},
      {"x = 3\nIF x = 1 THEN\nPRINT 1\nELSE IF x = 3 THEN\nPRINT 3\nELSE\nPRINT 0\nEND IF", 0x4000, "3\n"},
      {"x = 5\nIF x = 1 THEN\nPRINT 1\nELSEIF x = 3 THEN\nPRINT 3\nELSE\nPRINT 0\nENDIF", 0x4000, "0\n"},
      {"IF 1 THEN\nPRINT 1\nELSE IF 1 THEN\nPRINT 2\nEND IF", 0x4000, "1\n"},
  };
  RunTable(cases, std::size(cases));
}

TEST(ScriptStatement, IfLevelsAreLimitedAtRunTime) {
  // Each GOTO enters the block again without passing END IF, so the levels pile up until the limit
  // stops the program.
  RunRESULT r = RunScript("10 IF 1 THEN\nGOTO 10\nEND IF");
  EXPECT_EQ(Hex(r.run), Hex(0x4029));
}

TEST(ScriptStatement, GosubAndGoto) {
  // RETURN with no call pending gives 0x4014, and running off the end inside a subroutine gives
  // 0x4025. The last row would need 24 nested calls before n reaches 25; the empty output shows
  // that the limit struck before PRINT.
  const OutCASE cases[] = {
      {"GOSUB 100\nPRINT \"back\"\nEND\n100 PRINT \"sub\"\nRETURN", 0x4000, "sub\nback\n"},
      {"RETURN", 0x4014, ""},
      {"GOSUB 100\nEND\n100 x = 1", 0x4025, ""},
      {"n = 0\n100 n = n + 1\nIF n < 25 THEN GOSUB 100\nPRINT n", 0x4013, ""},
  };
  RunTable(cases, std::size(cases));
}

TEST(ScriptStatement, PrintFormatting) {
  // A comma prints a tab and a semicolon prints nothing, and either one at the end of the
  // statement holds back the line end. Fractional numbers show six significant digits, so
  // -2147483648.5 becomes -2.14748e+09.
  const OutCASE cases[] = {
      {"PRINT 1, 2", 0x4000, "1\t2\n"},
      {"PRINT \"a\";\nPRINT \"b\"", 0x4000, "ab\n"},
      {"PRINT 3.5", 0x4000, "3.5\n"},
      {"PRINT 1e10", 0x4000, "1e+10\n"},
      {"PRINT \"a\" \"b\" 1", 0x4000, "ab1\n"},
      {"PRINT", 0x4000, "\n"},
      {"PRINT ,", 0x4000, "\t"},
      {"PRINT 0 - 2147483648.5", 0x4000, "-2.14748e+09\n"},
  };
  RunTable(cases, std::size(cases));
}

TEST(ScriptStatement, PrintIsCutAt4095Bytes) {
  RunRESULT r = RunScript("s$ = \"0123456789\"\nFOR i = 1 TO 9\ns$ = s$ + s$\nNEXT\nPRINT s$");
  EXPECT_EQ(Hex(r.run), Hex(0x4000));
  // Ten characters doubled nine times make 5120; 4095 of them remain, plus the line end.
  EXPECT_EQ(r.output.size(), 4096u);
  // A double-byte character is never cut in half.
  r = RunScript("s$ = \"xy\"\nFOR i = 1 TO 2048\ns$ = s$ + \"\xC4\xE3\"\nNEXT\nPRINT s$");
  // The text is 2 + 2 * 2048 = 4098 bytes with pairs starting at even offsets, so a cut at 4095
  // would split one. It falls back to 4094, and the line end makes 4095.
  EXPECT_EQ(r.output.size(), 4096u - 1);
}

TEST(ScriptStatement, DataReadRestore) {
  // READ into a record fills its members in order, array elements included: 4, "abc" cut to "ab"
  // by STRING * 2, then 1.5 and 2. An integer target drops the fraction, so 3.9 reads as 3.
  const OutCASE cases[] = {
      {"DATA 1, 2.5, \"t\"\nREAD a%, b, c$\nPRINT a%; b; c$", 0x4000, "12.5t\n"},
      {"DATA \"t\"\nREAD a%", 0x4012, ""},
      {"DATA 1\nREAD a, b", 0x404B, ""},
      {"DATA 1, 2\nREAD a\nRESTORE\nREAD b\nPRINT b", 0x4000, "1\n"},
      {"DATA 1\n20 DATA 7\nRESTORE 20\nREAD a\nPRINT a", 0x4000, "7\n"},
      {"TYPE PT\n x AS INTEGER\n s AS STRING * 2\n v(2)\nEND TYPE\nDIM p AS PT\nDATA 4, \"abc\", 1.5, 2\n"
       "READ p\nPRINT p.x; p.s; p.v(1); p.v(2)",
       0x4000, "4ab1.52\n"},
      {"DATA 3.9\nREAD a%\nPRINT a%", 0x4000, "3\n"},
  };
  RunTable(cases, std::size(cases));
}

TEST(ScriptStatement, Redim) {
  // 0x4051 also covers an array with an element in use, as a running FOR counter or a BYREF
  // argument, since resizing would move the storage under it. The size limit concerns the total:
  // 10000 elements of 100000 bytes are refused, while 3 of them pass.
  const OutCASE cases[] = {
      {"DIM a() AS INTEGER\nREDIM a(10)\nFOR i = 1 TO 10\na(i) = i\nNEXT\nREDIM PRESERVE a(5)\nPRINT a(1); a(5)",
       0x4000, "15\n"},
      {"DIM a()\nREDIM a(0 - 3)\nx = a(1)", 0x400E, ""},
      {"DIM a(3)\nREDIM a(5)", 0x4051, ""},
      {"DIM a()\nREDIM a()", 0x4051, ""},
      {"DIM a()\nREDIM a(\"x\")", 0x4012, ""},
      {"DIM a() AS STRING\nREDIM a(2, 3)\na(2, 3) = \"z\"\nPRINT a(2, 3)", 0x4000, "z\n"},
      {"DIM a() AS INTEGER\nREDIM a(3)\nFOR a(1) = 1 TO 2\nREDIM a(4)\nNEXT", 0x4051, ""},
      {"DIM a()\nREDIM a(100000, 100000)", 0x400E, ""},
      {"DIM a() AS STRING * 100000\nREDIM a(10000)", 0x400E, ""},
      {"DIM a() AS STRING * 100000\nREDIM a(3)\na(3) = \"ab\"\nPRINT a(3)", 0x4000, "ab\n"},
      {"FUNCTION f(BYREF x AS INTEGER)\nREDIM a(1)\nEND FUNCTION\nDIM a() AS INTEGER\nREDIM a(2)\ny = f(a(2))",
       0x4051, ""},
  };
  RunTable(cases, std::size(cases));
}

TEST(ScriptStatement, Input) {
  TestHOST host;
  host.answers.push_back({"12.9", "word", "3.25"});
  RunRESULT r = RunScript("a% = 5\nb$ = \"def\"\nc = 1.5\nINPUT \"first\", a%, b$, \"third\", c\nPRINT a%; b$; c", 0,
                          &host);
  EXPECT_EQ(Hex(r.run), Hex(0x4000));
  EXPECT_EQ(r.output, "12word3.25\n");
  ASSERT_EQ(host.inputDefaults.size(), 1u);
  EXPECT_EQ(host.inputDefaults[0], (std::vector<std::string>{"5", "def", "1.5"}));
  // A prompt belongs to the variable right after it; b$ has none, so the host is handed a null
  // pointer.
  EXPECT_EQ(host.inputPrompts[0], (std::vector<std::string>{"first", "(null)", "third"}));

  TestHOST cancel;
  // An empty reply means cancel, and the variable must keep its 7.
  cancel.answers.push_back({});
  r = RunScript("a = 7\nINPUT a\nPRINT a", 0, &cancel);
  EXPECT_EQ(r.output, "7\n");

  // Eleven variables are more than one INPUT takes.
  r = RunScript("INPUT a, b, c, d, e, f, g, h, i, j, k");
  EXPECT_EQ(Hex(r.run), Hex(0x4054));
  r = RunScript("TYPE TT\n q\nEND TYPE\nDIM t AS TT\nINPUT t");
  EXPECT_EQ(Hex(r.run), Hex(0x4056));
}

TEST(ScriptStatement, EndAndUnknownStatements) {
  // Unknown statements pass the compiler and fail only when reached, which is why these rows can
  // use RunTable.
  const OutCASE cases[] = {
      {"PRINT 1\nEND\nPRINT 2", 0x4000, "1\n"},
      {"SUB", 0x4004, ""},
      {"BREAKPOINT\nPRINT 1", 0x4000, "1\n"},
      {"WHILE 1", 0x4004, ""},
      {"x = 1 2", 0x4004, ""},
  };
  RunTable(cases, std::size(cases));
}

}  // namespace
