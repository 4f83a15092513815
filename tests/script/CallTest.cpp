/*
 * Runs small scripts and checks the status they end with and the text they print, mostly around
 * function calls: argument passing, recursion, leaving a run from inside nested calls, and library
 * calls. Simple cases go through RunScript, which compiles and runs in one step. Tests that need a
 * special runner compile with DoScan, keep the code buffer in a unique_ptr, and call InitRunner
 * before DoRun. The last test checks the engine's pinned storage directly.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/script/ScriptTestHost.h"

namespace {

// The expected status is that of the run, since each source here has to compile. The output is all
// the text printed, so it is empty for scripts that stop before a PRINT.
struct OutCASE {
  const char* src;
  int status;
  const char* output;
};

TEST(ScriptCall, ArgumentsAndResults) {
  // By reference, x% goes from 1 to 11 and the BYTE b receives 7, while x = 1.5 passed to an
  // INTEGER parameter keeps its value. The recursive f(30) adds 30 + 29 + ... + 1 = 465.
  const OutCASE cases[] = {
      {"FUNCTION f()\nf = 3\nEND FUNCTION\nPRINT f()", 0x4000, "3\n"},
      {"FUNCTION f()\nEND FUNCTION\nx = f", 0x4004, ""},
      {"FUNCTION f(a)\nEND FUNCTION\nx = f(1, 2)", 0x4004, ""},
      {"FUNCTION f(a, b)\nEND FUNCTION\nx = f(1)", 0x404D, ""},
      {"FUNCTION f(BYREF a AS INTEGER)\na = a + 10\nEND FUNCTION\nx% = 1\ny = f(1 + x%)\nPRINT x%", 0x4000, "1\n"},
      {"FUNCTION f(BYREF a AS INTEGER)\na = a + 10\nEND FUNCTION\nx% = 1\ny = f(x% + 1)", 0x4004, ""},
      {"FUNCTION f(BYREF a AS INTEGER)\na = a + 10\nEND FUNCTION\nx% = 1\ny = f(x%)\nPRINT x%", 0x4000, "11\n"},
      {"FUNCTION f(BYREF a AS INTEGER)\na = a + 10\nEND FUNCTION\nx = 1.5\ny = f(x)\nPRINT x", 0x4000, "1.5\n"},
      {"DIM b AS BYTE\nFUNCTION f(BYREF a AS INTEGER)\na = 7\nEND FUNCTION\ny = f(b)\nPRINT b", 0x4000, "7\n"},
      {"FUNCTION f(BYVAL a AS INTEGER)\na = 9\nEND FUNCTION\nx% = 1\ny = f(x%)\nPRINT x%", 0x4000, "1\n"},
      {"FUNCTION f(a$) AS STRING\nf = a$ + \"!\"\nEND FUNCTION\nPRINT f(\"hi\")", 0x4000, "hi!\n"},
      {"FUNCTION f() AS DOUBLE\nEND FUNCTION\nFUNCTION g() AS STRING\nEND FUNCTION\nPRINT f(); \"|\"; g(); \"|\"",
       0x4000, "0||\n"},
      {"FUNCTION f(BYREF s AS STRING * 3)\ns = \"abcdef\"\nEND FUNCTION\nDIM t AS STRING * 3\ny = f(t)\nPRINT t",
       0x4000, "abc\n"},
      {"FUNCTION f(n)\nIF n > 0 THEN f = n + f(n - 1)\nEND FUNCTION\nPRINT f(30)", 0x4000, "465\n"},
      {"FUNCTION f(n)\nf = f(n + 1)\nEND FUNCTION\nx = f(1)", 0x4042, ""},
      {"FUNCTION f()\nEXIT FUNCTION\nf = 1\nEND FUNCTION\nPRINT f()", 0x4000, "0\n"},
      {"FUNCTION f()\nGOTO 10\nEND FUNCTION\n10 x = 1", 0x4000, ""},
      {"FUNCTION f()\nGOTO 10\nEND FUNCTION\nx = f()\n10 y = 1", 0x4041, ""},
      {"DECLARE FUNCTION nobody LIB \"qz-no-such-library.so\" (a AS INTEGER)\nx = nobody(1)", 0x4037, ""},
      {"FUNCTION f()\nx = 1 / 0\nEND FUNCTION\ny = f()", 0x4044, ""},
      {"FUNCTION f(a)\nEND FUNCTION\nDIM v(3)\nx = f(v)", 0x4020, ""},
      {"x = SetArg(q%)\nPRINT q%", 0x4000, "42\n"},
      {"DIM a(10) AS INTEGER\nPRINT Describe(a(3)); \" \"; Describe(a); \" \"; Describe(1.5)", 0x4000, "3:8 3:10 4:1\n"},
      {"FUNCTION f()\nEND\nf = 2\nEND FUNCTION\nx = f()\nPRINT \"not here\"", 0x4000, ""},
      {"FUNCTION f()\nPRINT \"in\"\nEND FUNCTION\nf()\nPRINT \"out\"", 0x4000, "in\nout\n"},
      {"Twice(1)", 0x4000, ""},
  };
  for (const auto& c : cases) {
    RunRESULT r = RunScript(c.src);
    // A source that does not compile ends the whole table here, whereas a wrong status or output
    // lets the remaining cases run.
    ASSERT_EQ(Hex(r.compile), Hex(0x4000)) << c.src << " line " << r.line;
    EXPECT_EQ(Hex(r.run), Hex(c.status)) << c.src;
    EXPECT_EQ(r.output, c.output) << c.src;
  }
}

TEST(ScriptCall, AnyParametersAndTreat) {
  // TREAT gives the untyped argument a type, and writes reach the caller: sumxy returns 2 + 3 = 5
  // and then q.x prints as 100. Passing a(3) makes v(1) the element a(3) and v(2) the element
  // a(4), hence 44 and then -1.
  RunRESULT r = RunScript(
      "TYPE PT\n x AS INTEGER\n y AS INTEGER\nEND TYPE\n"
      "FUNCTION sumxy(BYREF p AS ANY)\nTREAT p AS PT\nsumxy = p.x + p.y\np.x = 100\nEND FUNCTION\n"
      "FUNCTION count(BYREF v AS ANY)\nTREAT v AS INTEGER\nv(1) = -1\ncount = v(2)\nEND FUNCTION\n"
      "DIM q AS PT\nq.x = 2\nq.y = 3\nPRINT sumxy(q); q.x\n"
      "DIM a(10) AS INTEGER\na(4) = 44\nPRINT count(a(3)); a(3)\n");
  EXPECT_EQ(Hex(r.compile), Hex(0x4000));
  EXPECT_EQ(Hex(r.run), Hex(0x4000));
  EXPECT_EQ(r.output, "5100\n44-1\n");
}

TEST(ScriptCall, RunnerCallsAgainAfterTooDeepRecursion) {
  TestHOST host;
  ScriptSCANNER s;
  // Counting n down to 0 takes n + 1 nested calls. f(40) needs 41 and is refused, f(39) needs 40
  // and passes, so the two scripts sit on either side of the limit.
  const char* fn = "FUNCTION f(n)\nIF n > 0 THEN f = f(n - 1) + 1\nEND FUNCTION\n";
  CodeBUFFER* deep = nullptr;
  CodeBUFFER* shallow = nullptr;
  ASSERT_EQ(s.DoScan((std::string(fn) + "PRINT f(40)").c_str(), &host, 0, nullptr, deep), 0x4000);
  ASSERT_EQ(s.DoScan((std::string(fn) + "PRINT f(39)").c_str(), &host, 0, nullptr, shallow), 0x4000);
  std::unique_ptr<CodeBUFFER> own1(deep), own2(shallow);
  ScriptRUNNER runner(1);
  runner.InitRunner(deep, &host, nullptr);
  EXPECT_EQ(Hex(runner.DoRun(0)), Hex(0x4042));
  // The same runner is used again on purpose: calls left open by the failed run must not count
  // against this one.
  runner.InitRunner(shallow, &host, nullptr);
  EXPECT_EQ(Hex(runner.DoRun(0)), Hex(0x4000));
  EXPECT_EQ(host.output, "39\n");
}

TEST(ScriptCall, PageChangeInsideNestedCallsLeavesNothingBehind) {
  TestHOST host;
  // PageChange ends the run two calls deep, inside two FOR loops, with a local string array and a
  // by-reference argument in use. Neither PRINT may be reached.
  RunRESULT r = RunScript(
      "FUNCTION g(s$)\nDIM local$(5)\nlocal$(1) = s$ + \"x\"\nx = PageChange()\nPRINT \"not reached\"\nEND FUNCTION\n"
      "FUNCTION f(BYREF a AS INTEGER)\nFOR k = 1 TO 3\ny = g(\"abc\")\nNEXT\nEND FUNCTION\n"
      "FOR i = 1 TO 3\nq% = 0\nz = f(q%)\nNEXT\nPRINT \"not reached\"",
      0, &host);
  EXPECT_EQ(Hex(r.run), Hex(0x4001));
  EXPECT_EQ(r.output, "");
  // The range spans practically the whole address space, so a pin left anywhere by the abandoned
  // calls would show up.
  EXPECT_FALSE(ScriptIsPinned(reinterpret_cast<void*>(1), reinterpret_cast<void*>(~std::uintptr_t{0})));
}

TEST(ScriptCall, LibraryCallsCanBeForbidden) {
  TestHOST host;
  ScriptSCANNER s;
  CodeBUFFER* code = nullptr;
  ASSERT_EQ(s.DoScan("DECLARE FUNCTION abs LIB \"libc.so.6\" (BYVAL a AS INTEGER)\nx = abs(-3)", nullptr, 0, nullptr,
                     code),
            0x4000);
  std::unique_ptr<CodeBUFFER> own(code);
  ScriptRUNNER runner(0);
  runner.InitRunner(code, &host, nullptr);
  // The declaration compiles even without a host; the refusal comes only when the script runs.
  EXPECT_EQ(Hex(runner.DoRun(0)), Hex(0x4059));
}

TEST(ScriptCall, BuiltInWithoutHostAndNextWithoutFor) {
  TestHOST host;
  ScriptSCANNER s;
  CodeBUFFER* code = nullptr;
  ASSERT_EQ(s.DoScan("x = Twice(2)", &host, 0, nullptr, code), 0x4000);
  std::unique_ptr<CodeBUFFER> own(code);
  ScriptRUNNER runner(1);
  // Compiled with a host that knows Twice but run without one, so the call fails at run time.
  runner.InitRunner(code, nullptr, nullptr);
  EXPECT_EQ(Hex(runner.DoRun(0)), Hex(0x400F));
  // The GOTO jumps past the FOR, so NEXT finds no loop that was started.
  RunRESULT r = RunScript("GOTO 10\nFOR i = 1 TO 2\n10 NEXT");
  EXPECT_EQ(Hex(r.run), Hex(0x4024));
}

TEST(ScriptCall, StepLimitEndsEndlessScripts) {
  TestHOST host;
  ScriptSCANNER s;
  CodeBUFFER* code = nullptr;
  ASSERT_EQ(s.DoScan("DO\nLOOP", &host, 0, nullptr, code), 0x4000);
  std::unique_ptr<CodeBUFFER> own(code);
  ScriptRUNNER runner(1);
  // Without a limit this script would never return and the test would hang. It is set before
  // InitRunner and has to survive that call.
  runner.SetStepLimit(1000);
  runner.InitRunner(code, &host, nullptr);
  EXPECT_EQ(Hex(runner.DoRun(0)), Hex(0x4001));
}

}  // namespace

namespace {

TEST(ScriptEngine, ResetClearsPinnedStorage) {
  int slot[2] = {};
  ScriptPin(&slot[0], &slot[1]);
  // The range asked about is wider than the pinned one, and overlapping it is enough. The address
  // of slot[2] is one past the array and serves only as an end mark.
  EXPECT_TRUE(ScriptIsPinned(&slot[0], &slot[2]));
  ScriptResetEngine();
  EXPECT_FALSE(ScriptIsPinned(&slot[0], &slot[2]));
}

}  // namespace
