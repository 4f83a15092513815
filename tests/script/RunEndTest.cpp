// How a run ends before its script does: the host's break check (the player
// closing while a script loops) and memory running out in the middle of it.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "script/GlobalContext.h"
#include "script/ScriptRunner.h"
#include "script/ScriptScanner.h"
#include "tests/script/BuiltinTestHost.h"
#include "tests/script/ScriptTestHost.h"

namespace {

int g_checks = 0;
int g_stopAfter = 0;

int CountingBreak(std::uint64_t) { return ++g_checks > g_stopAfter; }

struct BreakSCOPE {
  explicit BreakSCOPE(int stopAfter) {
    g_checks = 0;
    g_stopAfter = stopAfter;
    ScriptSetBreakCheck(&CountingBreak);
  }
  ~BreakSCOPE() {
    ScriptSetBreakCheck(nullptr);
    ScriptSetTranslation(1);
  }
};

// Loops that never end by themselves, in every place a loop can run: the
// statement loop, a translated FOR loop, a loop inside a function body.
TEST(ScriptRunEnd, TheBreakCheckEndsEveryEndlessLoopSilently) {
  const char* kLoops[] = {
      "DO\nLOOP\n",
      "n = 1\n10 n = n + 1\nGOTO 10\n",
      "FOR i% = 1 TO 2 STEP 0.5\n x = x + 1\nNEXT\n",
      "FOR i% = 1 TO 2 STEP 0.5\n x = x + 1\n y = x * 2\nNEXT\n",
      "FUNCTION Spin(n)\n DO WHILE n > 0\n  n = n + 1\n LOOP\nEND FUNCTION\nPRINT Spin(1)\n",
      "FUNCTION Spin(n)\n FOR i% = 1 TO 2 STEP 0.5\n  n = n + 1\n NEXT\nEND FUNCTION\nPRINT Spin(1)\n",
  };
  for (int visits : {-1, 0, 1}) {
    for (const char* src : kLoops) {
      BreakSCOPE scope(3);
      ScriptSetTranslation(visits);
      RunRESULT r = RunScript(src);
      EXPECT_EQ(Hex(r.run), Hex(SCRIPT_ABORT)) << visits << "\n" << src;
      EXPECT_EQ(g_checks, 4) << src;
      EXPECT_EQ(r.output, "") << src;
    }
  }
}

TEST(ScriptRunEnd, AScriptThatEndsIsNotStopped) {
  BreakSCOPE scope(1000000);
  RunRESULT r = RunScript("FOR i = 1 TO 10000\n s = s + i\nNEXT\nPRINT s\n");
  EXPECT_EQ(Hex(r.run), "0x4000");
  EXPECT_EQ(r.output, "50005000\n");
  EXPECT_GT(g_checks, 0);
}

// A built-in that runs out of memory, called from a function body inside a
// loop: the run fails with the out-of-memory status, the call frames are
// undone, and the runner serves the next script.
TEST(ScriptRunEnd, RunningOutOfMemoryIsAScriptError) {
  TestHOST host;
  GlobalCONTEXT context;
  ScriptSCANNER scanner;
  auto compile = [&](const char* src) {
    CodeBUFFER* code = nullptr;
    EXPECT_EQ(Hex(scanner.DoScan(src, &host, PGT_PROGRAM, &context, code)), "0x4000") << src;
    return std::unique_ptr<CodeBUFFER>(code);
  };
  auto failing = compile(
      "DIM keep(100) AS STRING\nFUNCTION F(n)\n DIM local(50) AS STRING\n F = Exhaust() + n\nEND FUNCTION\n"
      "FOR i = 1 TO 3\n x = F(i)\nNEXT\n");
  auto fine = compile("FUNCTION G(n)\n G = n * 2\nEND FUNCTION\nPRINT G(21)\n");
  ScriptRUNNER runner(1);
  runner.InitRunner(failing.get(), &host, &context);
  EXPECT_EQ(Hex(runner.DoRun(0)), Hex(SCRIPT_NO_MEMORY));
  EXPECT_EQ(runner.CurrentLine(), 4);
  EXPECT_EQ(runner.CallDepth(), 0);
  runner.InitRunner(fine.get(), &host, &context);
  EXPECT_EQ(Hex(runner.DoRun(0)), "0x4000");
  EXPECT_EQ(host.output, "42\n");

  // The same in a condition.
  CodeBUFFER* code = nullptr;
  ASSERT_EQ(Hex(scanner.DoScan("Exhaust() > 0", &host, PGT_CONDITION, &context, code)), "0x4000");
  std::unique_ptr<CodeBUFFER> condition(code);
  runner.InitRunner(condition.get(), &host, &context);
  int result = 1;
  EXPECT_EQ(Hex(runner.GetConditionResult(&result)), Hex(SCRIPT_NO_MEMORY));
  EXPECT_EQ(result, 0);
  runner.EndBinding();
}

// A title-wide script run on its global runner, and a response runner for
// the programs compiled after it.
struct TitleRUNNERS {
  TestHOST host;
  GlobalCONTEXT context;
  ScriptSCANNER scanner;
  std::unique_ptr<CodeBUFFER> title;
  ScriptRUNNER global{1}, response{1};
  ~TitleRUNNERS() { context.FreeAllVar(); }
  // The status of the title-wide script's compile, else of its run.
  int Start(const char* src) {
    CodeBUFFER* code = nullptr;
    int st = scanner.DoScan(src, &host, PGT_GLOBAL_DEF, &context, code);
    if (st != SCRIPT_OK) return st;
    title.reset(code);
    global.InitRunner(code, &host, &context);
    context.PrepareRunning(&global);
    return global.DoRun(1);
  }
  std::unique_ptr<CodeBUFFER> Compile(const std::string& src) {
    CodeBUFFER* code = nullptr;
    EXPECT_EQ(Hex(scanner.DoScan(src.c_str(), &host, PGT_PROGRAM, &context, code)), "0x4000") << src;
    return std::unique_ptr<CodeBUFFER>(code);
  }
};

// A PUBLIC function that runs out of memory on the title runner: its frames
// there are undone and the calling script fails.
TEST(ScriptRunEnd, APublicFunctionThatRunsOutOfMemoryFailsItsCaller) {
  TitleRUNNERS t;
  ASSERT_EQ(Hex(t.Start("PUBLIC FUNCTION P(n)\n P = Exhaust()\nEND FUNCTION\n")), "0x4000");
  std::unique_ptr<CodeBUFFER> program = t.Compile("x = P(1)\n");
  t.response.InitRunner(program.get(), &t.host, &t.context);
  EXPECT_EQ(Hex(t.response.DoRun(0)), Hex(SCRIPT_NO_MEMORY));
  EXPECT_EQ(t.global.CallDepth(), 0);
}

// Any other exception a built-in lets out goes on to the host, through
// script functions, a PUBLIC function on the title runner and FOR loops
// over array elements: the calls on both runners end, the elements the loops
// held can be dimensioned again, and the runner runs the next program
// (read from the records and translated).
TEST(ScriptRunEnd, AnExceptionOfABuiltInGoesOnAndLeavesTheRunnersSound) {
  for (int visits : {-1, 1}) {
    ScriptSetTranslation(visits);
    TitleRUNNERS t;
    ASSERT_EQ(Hex(t.Start("PUBLIC held() AS INTEGER\nPUBLIC FUNCTION P(n)\n FOR k = 1 TO 2\n  P = Explode() + n\n"
                          " NEXT\nEND FUNCTION\n")),
              "0x4000");
    auto failing = t.Compile(
        "DIM keep(20) AS STRING\nREDIM held(3)\nFUNCTION F(n)\n DIM local(5) AS STRING\n FOR j = 1 TO 2\n"
        "  F = P(n)\n NEXT\nEND FUNCTION\nFOR held(2) = 1 TO 3\n x = F(held(2))\nNEXT\n");
    auto fine = t.Compile("REDIM held(5)\nFUNCTION G(n)\n G = n * 2\nEND FUNCTION\nFOR i = 1 TO 2\n PRINT G(i * 10 + 1)\nNEXT\n");
    for (int round = 0; round < 2; ++round) {
      t.response.InitRunner(failing.get(), &t.host, &t.context);
      EXPECT_THROW(t.response.DoRun(0), std::runtime_error);
      EXPECT_EQ(t.response.CallDepth(), 0);
      EXPECT_EQ(t.global.CallDepth(), 0);
      t.response.InitRunner(fine.get(), &t.host, &t.context);
      EXPECT_EQ(Hex(t.response.DoRun(0)), "0x4000");
    }
    EXPECT_EQ(t.host.output, "22\n42\n22\n42\n");
  }
  ScriptSetTranslation(1);
}

// Loops whose every round moves a megabyte (texts made, copied, compared,
// measured and searched, arrays made and freed): the break check comes
// after a round or two, as it does after thousands of plain statements, and
// the run ends after its fourth check. Every runner: records, the fast tree,
// flat programs. Each round prints one "r", so the rounds run are counted.
TEST(ScriptRunEnd, HeavyStatementsBringTheBreakCheckAsSoonAsThousandsOfPlainOnes) {
  const std::string prepare =
      "DIM s AS STRING, u AS STRING, p AS STRING, t AS STRING, f AS STRING * 1000000\n"
      "s = Space(1000000)\nu = Space(1000000)\n"
      "p = Space(20000) + \"x\"\nDIM a() AS STRING\n";
  const char* kRounds[] = {
      "t = Space(1000000)",
      "t = Repeat(1000000, \"ab\")",
      "t = s + \"x\"",
      "t = s",
      "IF s = u THEN n = n + 1",
      "n = StrComp(s, u, 0)",
      "n = Len(s)",
      "t = Left(s, 1)",
      "t = Mid(s, 2, 1)",
      "n = InStr(0, s, p, 0)",
      "n = InStr(0, s, p, 1)",
      "n = LineCount(s)",
      "REDIM a(100000)",
      "f = \"x\"",
  };
  for (int visits : {-1, 0, 1}) {
    for (const char* round : kRounds) {
      BreakSCOPE scope(3);
      ScriptSetTranslation(visits);
      BuiltinRUN r = RunBuiltins(prepare + "DO\n " + round + "\n PRINT \"r\";\nLOOP\n");
      EXPECT_EQ(Hex(r.run), Hex(SCRIPT_ABORT)) << visits << " " << round;
      EXPECT_EQ(g_checks, 4) << round;
      EXPECT_GT(r.output.size(), 0u) << round;
      EXPECT_LE(r.output.size(), 12u) << visits << " " << round;
    }
  }
}

// A statement over megabytes asks the break check as it goes, once it has
// moved a few: one told to stop there is abandoned in the middle (nothing of
// it printed, the run ended silently) and what it made is given back (the
// leak checker sees nothing). The texts are made 4 MB by doubling, in
// statements too short to ask; the check says stop once "a" is printed.
BuiltinTestHOST* g_armedBy = nullptr;
int StopOnceArmed(std::uint64_t) { return g_armedBy && !g_armedBy->output.empty(); }

TEST(ScriptRunEnd, AHeavyStatementIsAbandonedInTheMiddleWhenTheCheckSaysStop) {
  const std::string prepare =
      "DIM s AS STRING, u AS STRING\nDIM a() AS STRING\ns = Space(1048576)\ns = s + s\ns = s + s\n"
      "u = Space(1048576)\nu = u + u\nu = u + u\nPRINT \"a\";\n";
  const char* kStatements[] = {
      "PRINT Len(Space(6000000))",
      "PRINT Len(Repeat(6000000, \"ab\"))",
      "PRINT Len(s + \"x\")",
      "PRINT Len(Mid(s, 2, 4000000))",
      "PRINT Len(UCase(s))",
      "PRINT InStr(0, s, \"x\", 1)",
      "PRINT StrComp(s, u, 0)",
      "PRINT s = u",
      "REDIM a(1000000)\nPRINT \"b\";",
  };
  for (int visits : {-1, 0, 1}) {
    for (const char* statement : kStatements) {
      BuiltinTestHOST host;
      g_armedBy = &host;
      ScriptSetBreakCheck(&StopOnceArmed);
      ScriptSetTranslation(visits);
      BuiltinRUN r = RunBuiltinsOn(host, prepare + statement + "\n");
      ScriptSetBreakCheck(nullptr);
      ScriptSetTranslation(1);
      g_armedBy = nullptr;
      EXPECT_EQ(Hex(r.run), Hex(SCRIPT_ABORT)) << visits << " " << statement;
      EXPECT_EQ(r.output, "a") << visits << " " << statement;
    }
  }
}

// InStr finds a text at its place with and without regard to case, from
// any start, in time that does not grow with the product of the lengths.
TEST(ScriptRunEnd, InStrFindsTextsInLinearTime) {
  const struct {
    const char* call;
    const char* want;
  } kCases[] = {
      {"InStr(0, \"abcabc\", \"ca\", 0)", "3"},   {"InStr(3, \"abcabc\", \"bc\", 0)", "5"},
      {"InStr(0, \"abcABC\", \"Ab\", 0)", "0"},   {"InStr(0, \"xxABC\", \"ab\", 1)", "3"},
      {"InStr(2, \"abcABC\", \"AB\", 1)", "4"},   {"InStr(6, \"abcabc\", \"\", 0)", "7"},
      {"InStr(0, \"abc\", \"abcd\", 0)", "0"},    {"InStr(0, Space(3000000), Space(300000) + \"x\", 0)", "0"},
      {"InStr(0, Space(3000000) + \"X\", Space(300000) + \"x\", 1)", "2700001"},
  };
  for (const auto& c : kCases) {
    BuiltinRUN r = RunBuiltins(std::string("PRINT ") + c.call + "\n");
    EXPECT_EQ(Hex(r.run), "0x4000") << c.call;
    EXPECT_EQ(r.output, std::string(c.want) + "\n") << c.call;
  }
}

}  // namespace
