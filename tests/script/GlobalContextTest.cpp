/*
 * Runs small scripts through the scanner and runner to check what programs share through one
 * GlobalCONTEXT. A title script is compiled as PGT_GLOBAL_DEF and run on the global runner, which
 * is registered with the context by PrepareRunning before DoRun. Later programs are compiled
 * against the same context and run on runners of their own, so PUBLIC variables, types and
 * functions are what carries over between them. Statuses are compared as hex text, where 0x4000 is
 * a normal end, and printed text collects in the host across all programs of a test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/script/ScriptTestHost.h"

namespace {

// A title: the title-wide script run once on the global runner, then
// response programs on a second runner.
struct TitleFIXTURE {
  TestHOST host;
  GlobalCONTEXT context;
  ScriptSCANNER scanner;
  ScriptRUNNER global{1};
  // Held for the whole test, because programs run later call PUBLIC functions whose bodies were
  // compiled into this buffer.
  std::unique_ptr<CodeBUFFER> titleCode;

  // Returns the compile status if the scan fails, otherwise the run status, so one comparison with
  // 0x4000 covers both stages. It has to come before Run, whose programs look up the names
  // declared here.
  int Start(const char* src) {
    CodeBUFFER* code = nullptr;
    int st = scanner.DoScan(src, &host, PGT_GLOBAL_DEF, &context, code);
    if (st != SCRIPT_OK) return st;
    titleCode.reset(code);
    global.InitRunner(code, &host, &context);
    context.PrepareRunning(&global);
    return global.DoRun(1);
  }

  // Each call compiles and runs one program and then frees its code, so a following call sees
  // earlier effects through the context and host alone. The compile status goes to the optional
  // pointer even when the scan fails and nothing runs.
  int Run(const char* src, int* compile = nullptr) {
    CodeBUFFER* code = nullptr;
    int st = scanner.DoScan(src, &host, PGT_PROGRAM, &context, code);
    if (compile) *compile = st;
    if (st != SCRIPT_OK) return st;
    // Declared before the runner, so the runner is destroyed first and never outlives the code it
    // was given.
    std::unique_ptr<CodeBUFFER> own(code);
    ScriptRUNNER runner(1);
    runner.InitRunner(code, &host, &context);
    return runner.DoRun(0);
  }
};

TEST(ScriptGlobal, PublicNamesAreSharedAcrossCodeBuffers) {
  TitleFIXTURE t;
  ASSERT_EQ(Hex(t.Start("PUBLIC counter AS INTEGER, names() AS STRING\n"
                        "PUBLIC TYPE Pt\n x AS INTEGER\n label AS STRING\nEND TYPE\n"
                        "PUBLIC home AS Pt\n"
                        "PUBLIC FUNCTION Bump(BYVAL n AS INTEGER) AS INTEGER\n"
                        "counter = counter + n\nBump = counter\nEND FUNCTION\n"
                        "PUBLIC FUNCTION LabelOf(BYREF p AS Pt) AS STRING\nLabelOf = p.label + \"@\"\nEND FUNCTION\n"
                        "DIM work(3) AS STRING\nwork(2) = \"w\"\n"
                        "counter = 10\nhome.label = \"base\"\nREDIM names(2)\nnames(2) = \"two\"\n")),
            Hex(0x4000));
  // Bump(5) raises the title's counter from 10 to 15, and both x and counter print 15. LabelOf
  // takes a local Pt as well as the PUBLIC one, since both have the PUBLIC type.
  EXPECT_EQ(Hex(t.Run("x = Bump(5)\nPRINT x; counter; names(2)\nDIM p AS Pt\np.label = \"q\"\n"
                      "PRINT LabelOf(p); LabelOf(home)")),
            Hex(0x4000));
  // The array grown here belongs to the context, so the next program still finds "two" beside the
  // new "three".
  EXPECT_EQ(Hex(t.Run("PRINT Bump(1)\nREDIM PRESERVE names(3)\nnames(3) = \"three\"")), Hex(0x4000));
  EXPECT_EQ(Hex(t.Run("PRINT names(2); names(3)")), Hex(0x4000));
  EXPECT_EQ(t.host.output, "1515two\nq@base@\n16\ntwothree\n");
  EXPECT_EQ(t.host.errorRunner, nullptr);
  t.context.FreeAllVar();
}

TEST(ScriptGlobal, FailingPublicFunctionNamesTheGlobalRunner) {
  TitleFIXTURE t;
  ASSERT_EQ(Hex(t.Start("PUBLIC FUNCTION Bad()\nx = 1\nBad = 1 / 0\nEND FUNCTION\n")), Hex(0x4000));
  EXPECT_EQ(Hex(t.Run("y = Bad()")), Hex(0x4044));
  EXPECT_EQ(t.host.errorRunner, &t.global);
  // The failing division is on the third line of the title script, so the position is read from
  // the global runner, not from the calling program's.
  EXPECT_EQ(t.global.CurrentLine(), 3);
}

TEST(ScriptGlobal, PageChangeInPublicFunctionEndsTheResponse) {
  TitleFIXTURE t;
  ASSERT_EQ(Hex(t.Start("PUBLIC FUNCTION Go()\nFOR i = 1 TO 3\nx = PageChange()\nNEXT\nEND FUNCTION\n")),
            Hex(0x4000));
  // The first PageChange cuts off both loops and the final PRINT. The status 0x4001 differs from a
  // normal end, yet no error reaches the host.
  EXPECT_EQ(Hex(t.Run("FOR k = 1 TO 2\ny = Go()\nNEXT\nPRINT \"no\"")), Hex(0x4001));
  EXPECT_EQ(t.host.output, "");
  EXPECT_EQ(t.host.errorRunner, nullptr);
  // The global runner is usable afterwards.
  ASSERT_EQ(Hex(t.Run("PRINT 1")), Hex(0x4000));
}

TEST(ScriptGlobal, AnyParameterOfPublicFunctionRefusesLocalTypes) {
  TitleFIXTURE t;
  ASSERT_EQ(Hex(t.Start("PUBLIC FUNCTION Peek(BYREF v AS ANY)\nPeek = 1\nEND FUNCTION\n")), Hex(0x4000));
  EXPECT_EQ(Hex(t.Run("TYPE Loc\n a\nEND TYPE\nDIM l AS Loc\nx = Peek(l)")), Hex(0x404E));
  // An array of plain values is accepted by the same ANY parameter that refuses a variable of a
  // TYPE declared in the program.
  EXPECT_EQ(Hex(t.Run("DIM a(3)\nx = Peek(a)\nPRINT x")), Hex(0x4000));
}

TEST(ScriptGlobal, TitleScriptRulesAtCompileTime) {
  TitleFIXTURE t;
  int compile = 0;
  ASSERT_EQ(Hex(t.Start("PUBLIC g AS INTEGER\nTYPE Shared\n v\nEND TYPE\n")), Hex(0x4000));
  // A TYPE written without PUBLIC in the title script is still registered in the context, and is
  // found in another letter case.
  EXPECT_EQ(t.context.LookupStruct("shared"), 0x8000);
  t.Run("DIM g", &compile);
  EXPECT_EQ(Hex(compile), Hex(0x4011));
  t.Run("PUBLIC h", &compile);
  EXPECT_EQ(Hex(compile), Hex(0x4043));
  EXPECT_EQ(Hex(t.Run("DIM s AS Shared\ns.v = 2\nPRINT s.v")), Hex(0x4000));
  EXPECT_EQ(t.host.output, "2\n");
}

TEST(ScriptGlobal, FailedTitleCompileLeavesNoDanglingBody) {
  TestHOST host;
  GlobalCONTEXT context;
  ScriptSCANNER scanner;
  CodeBUFFER* code = nullptr;
  ASSERT_EQ(Hex(scanner.DoScan("PUBLIC FUNCTION Kept()\nKept = 1\nEND FUNCTION\nx = &", &host, PGT_GLOBAL_DEF,
                               &context, code)),
            Hex(0x4003));
  // The name stays registered at index 0 although the compile failed, which is why the program
  // below still compiles and the call fails with 0x4037 when run.
  ASSERT_EQ(context.LookupFunction("kept"), 0);
  ScriptRUNNER global(1);
  global.InitRunner(nullptr, &host, &context);
  context.PrepareRunning(&global);
  ASSERT_EQ(Hex(scanner.DoScan("x = Kept()", &host, PGT_PROGRAM, &context, code)), Hex(0x4000));
  std::unique_ptr<CodeBUFFER> own(code);
  ScriptRUNNER runner(1);
  runner.InitRunner(code, &host, &context);
  EXPECT_EQ(Hex(runner.DoRun(0)), Hex(0x4037));
}

// A PUBLIC text that adds to itself, grown in place, and then fails on the
// way (a term that is no text, memory running out in a built-in): the text
// stays as it was before the statement, for the scripts that read it later.
TEST(ScriptGlobal, AFailingAppendLeavesThePublicTextAsItWas) {
  TitleFIXTURE t;
  ASSERT_EQ(Hex(t.Start("PUBLIC journal AS STRING\nPUBLIC pages(2) AS STRING\njournal = \"start\"\n")), Hex(0x4000));
  // The sum is built from left to right, so "a" and "b" are already joined when the number 1
  // fails. The text must go back to "start...", without "ab".
  EXPECT_EQ(Hex(t.Run("FOR i = 1 TO 3\njournal = journal + \".\"\nNEXT\njournal = journal + \"a\" + \"b\" + 1")), Hex(0x4012));
  EXPECT_EQ(Hex(t.Run("FOR i = 1 TO 2\njournal = journal + \"c\" + Exhaust()\nNEXT")), Hex(0x4052));
  // Through a BYREF parameter, and an element named by a constant index.
  EXPECT_EQ(Hex(t.Run("FUNCTION G(BYREF p AS STRING) AS INTEGER\np = p + \"-\"\np = p + \"d\" + 1\nEND FUNCTION\n"
                      "x = G(journal)\n")),
            Hex(0x4012));
  EXPECT_EQ(Hex(t.Run("FUNCTION G(BYREF p AS STRING) AS INTEGER\np = p + \"e\" + Exhaust()\nEND FUNCTION\n"
                      "x = G(journal)\n")),
            Hex(0x4052));
  // The first statement succeeds and leaves "p" in the element; the second must take back its "q".
  EXPECT_EQ(Hex(t.Run("pages(2) = pages(2) + \"p\"\npages(2) = pages(2) + \"q\" + Exhaust()\n")), Hex(0x4052));
  EXPECT_EQ(Hex(t.Run("journal = journal + \"!\"\nPRINT journal; pages(2)")), Hex(0x4000));
  EXPECT_EQ(t.host.output, "start...-!p\n");
  t.context.FreeAllVar();
}

}  // namespace
