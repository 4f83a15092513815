/*
 * Checks calls from scripts into native shared libraries: how arguments and results are converted,
 * how storage passed BYREF comes back, and when a call is refused. Most tests build a source text
 * of DECLARE lines followed by calls, pass it to RunWithLibrary and compare the printed output, so
 * a conversion mistake shows up as a wrong number or text. The refusal test drives scanner and
 * runner itself, because it needs a runner constructed with 0, and it detects loading through an
 * environment variable shared by the whole process.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "tests/script/ScriptTestHost.h"

namespace {

// The quotes are part of the result, since it is pasted into script source as the string literal
// after LIB.
std::string Lib() { return std::string("\"") + QZ_SCRIPT_TESTLIB + "\""; }

// Host and context are new for each call, so no variable or declaration carries over from one
// source to the next. The folder has to be added before RunScript, which compiles and runs in one
// go.
RunRESULT RunWithLibrary(const std::string& src) {
  TestHOST host;
  GlobalCONTEXT context;
  context.libraryFolders.push_back(QZ_SCRIPT_TESTLIB_DIR);
  return RunScript(src, PGT_PROGRAM, &host, &context);
}

// Two cases depend on narrowing to a BYTE: NextByte(255) wraps to 0, and ByteIntSum(300, 5)
// receives 300 - 256 = 44 and returns 49.
TEST(ScriptLibrary, NumbersInAndOut) {
  std::string src =
      "DECLARE FUNCTION AddInts LIB " + Lib() + " (BYVAL a AS INTEGER, BYVAL b AS INTEGER) AS INTEGER\n" +
      "DECLARE FUNCTION MulDoubles LIB " + Lib() + " (BYVAL a AS DOUBLE, BYVAL b AS DOUBLE) AS DOUBLE\n" +
      "DECLARE FUNCTION HalfFloat LIB " + Lib() + " (BYVAL f AS SINGLE) AS SINGLE\n" +
      "DECLARE FUNCTION NextByte LIB " + Lib() + " (BYVAL b AS BYTE) AS BYTE\n" +
      "DECLARE FUNCTION NegShort LIB " + Lib() + " (BYVAL s AS SHORT) AS SHORT\n" +
      "DECLARE FUNCTION ByteIntSum LIB " + Lib() + " (BYVAL b AS BYTE, BYVAL i AS INTEGER) AS INTEGER\n" +
      "PRINT AddInts(2, 3); \" \"; MulDoubles(1.5, 4); \" \"; HalfFloat(3); \" \"; NextByte(255); \" \";"
      " NegShort(5); \" \"; ByteIntSum(300, 5)\n";
  RunRESULT r = RunWithLibrary(src);
  ASSERT_EQ(Hex(r.compile), Hex(0x4000)) << r.line;
  EXPECT_EQ(Hex(r.run), Hex(0x4000));
  EXPECT_EQ(r.output, "5 6 1.5 0 -5 49\n");
}

// Upcase has no declared result and is checked through s$, which it changes in place. NullText
// must print as an empty text between the brackets, and the STRING * 3 result as three characters.
// CountChars names its library by bare file name instead of Lib().
TEST(ScriptLibrary, TextsInAndOut) {
  std::string src =
      "DECLARE FUNCTION StrLength LIB " + Lib() + " (BYVAL s AS STRING) AS INTEGER\n" +
      "DECLARE FUNCTION Greeting LIB " + Lib() + " () AS STRING\n" +
      "DECLARE FUNCTION NullText LIB " + Lib() + " () AS STRING\n" +
      "DECLARE FUNCTION LongText LIB " + Lib() + " () AS STRING * 3\n" +
      "DECLARE FUNCTION Upcase LIB " + Lib() + " (BYREF s AS STRING)\n" +
      "DECLARE FUNCTION CountChars LIB \"qzscripttest.dll\" (BYVAL s AS STRING) AS INTEGER\n" +
      "s$ = \"mixed Case\"\nx = Upcase(s$)\n"
      "PRINT StrLength(\"hello\"); Greeting(); \"[\"; NullText(); \"]\"; LongText(); \" \"; s$; CountChars(\"abcd\")\n";
  RunRESULT r = RunWithLibrary(src);
  ASSERT_EQ(Hex(r.compile), Hex(0x4000)) << r.line;
  EXPECT_EQ(Hex(r.run), Hex(0x4000));
  EXPECT_EQ(r.output, "5hello[]abc MIXED CASE4\n");
}

// A library function that shortens a text that grew by appending: the next
// append goes on from where the text now ends.
TEST(ScriptLibrary, ATextCutByALibraryGrowsFromItsNewEnd) {
  std::string src = "DECLARE FUNCTION CutAt LIB " + Lib() +
                    " (BYREF s AS STRING, BYVAL n AS INTEGER)\n"
                    "s$ = \"\"\nFOR i = 1 TO 3\ns$ = s$ + \"abcdef\"\nNEXT\nx = CutAt(s$, 2)\n"
                    "FOR i = 1 TO 2\ns$ = s$ + \"Z\"\nNEXT\nPRINT s$";
  RunRESULT r = RunWithLibrary(src);
  ASSERT_EQ(Hex(r.compile), Hex(0x4000)) << r.line;
  EXPECT_EQ(Hex(r.run), Hex(0x4000));
  // The loop makes 18 characters and CutAt leaves "ab". Appending at the old length would put the
  // two Z's behind the cut, so the result would not be "abZZ".
  EXPECT_EQ(r.output, "abZZ\n");
}

// Each argument is doubled in storage of its own C width. The BYTE 200 becomes 400, which wraps to
// 144 and prints as -112. The SHORT -3 becomes -6 and prints so, but in the sum s + 0 it counts as
// 65536 - 6 = 65530.
TEST(ScriptLibrary, ByReferenceStorageOfTheExactWidth) {
  std::string src =
      "DECLARE FUNCTION TwiceAll LIB " + Lib() +
      " (BYREF i AS INTEGER, BYREF d AS DOUBLE, BYREF f AS SINGLE, BYREF b AS BYTE, BYREF s AS SHORT) AS INTEGER\n" +
      "DIM b AS BYTE, s AS SHORT, f AS SINGLE\ni% = 21\nd = 1.25\nf = 1.5\nb = 200\ns = 0 - 3\n"
      "x = TwiceAll(i%, d, f, b, s)\nPRINT i%; \" \"; d; \" \"; f; \" \"; b; \" \"; s; \" \"; s + 0\n";
  RunRESULT r = RunWithLibrary(src);
  ASSERT_EQ(Hex(r.compile), Hex(0x4000)) << r.line;
  EXPECT_EQ(Hex(r.run), Hex(0x4000));
  // BYTE and SHORT come back zero-extended into the 32-bit storage.
  EXPECT_EQ(r.output, "42 2.5 3 -112 -6 65530\n");
}

// PointT mixes widths, a fixed text and a variable text, so a wrong member offset would spoil the
// printed values. MovePoint's changes must come back into p, with "MOVED" filling all five
// characters of nm, while label stays "four" for the next call. Small goes by value: 1 + 2 + 0.5 =
// 3.5.
TEST(ScriptLibrary, TypesAsCStructs) {
  std::string src =
      "TYPE PointT\n x AS INTEGER\n y AS DOUBLE\n tag AS BYTE\n nm AS STRING * 5\n label AS STRING\nEND TYPE\n"
      "TYPE Small\n a AS INTEGER\n b AS INTEGER\n c AS DOUBLE\nEND TYPE\n"
      "DECLARE FUNCTION MovePoint LIB " + Lib() + " (BYREF p AS PointT, BYVAL dx AS INTEGER) AS INTEGER\n" +
      "DECLARE FUNCTION PointLabelLength LIB " + Lib() + " (BYREF p AS PointT) AS INTEGER\n" +
      "DECLARE FUNCTION SumSmall LIB " + Lib() + " (BYVAL s AS Small) AS DOUBLE\n" +
      "DIM p AS PointT, q AS Small\np.x = 1\np.y = 1.5\np.tag = 9\np.nm = \"ab\"\np.label = \"four\"\n"
      "x = MovePoint(p, 10)\nPRINT p.x; \" \"; p.y; \" \"; p.tag; \" \"; p.nm; \" \"; p.label; \" \"; "
      "PointLabelLength(p)\n"
      "q.a = 1\nq.b = 2\nq.c = 0.5\nPRINT SumSmall(q)\n";
  RunRESULT r = RunWithLibrary(src);
  ASSERT_EQ(Hex(r.compile), Hex(0x4000)) << r.line;
  EXPECT_EQ(Hex(r.run), Hex(0x4000));
  EXPECT_EQ(r.output, "11 3 10 MOVED four 4\n3.5\n");
}

// Passing a(3) hands over elements 3 to 10, whose sum is 52. The function also negates what it
// receives, so a(3) and a(10) print negative while a(2), before the start, keeps its value.
TEST(ScriptLibrary, AnyArgumentPassesTheRestOfTheArray) {
  std::string src =
      "DECLARE FUNCTION SumInts LIB " + Lib() + " (BYREF a AS ANY, BYVAL n AS INTEGER) AS INTEGER\n" +
      "DIM a(10) AS INTEGER\nFOR i = 1 TO 10\na(i) = i\nNEXT\n"
      "PRINT SumInts(a(3), 8); \" \"; a(2); a(3); a(10)\n";
  RunRESULT r = RunWithLibrary(src);
  ASSERT_EQ(Hex(r.compile), Hex(0x4000)) << r.line;
  EXPECT_EQ(Hex(r.run), Hex(0x4000));
  EXPECT_EQ(r.output, "52 2-3-10\n");
}

// A runner that refuses library calls loads no library, neither for the
// program's own declarations nor for the public ones of the title-wide
// script: the probe library's constructor would note any load.
TEST(ScriptLibrary, ARefusingRunnerLoadsNoLibrary) {
  // The variable belongs to the process, so a value left from earlier would make the checks below
  // fail.
  unsetenv("QZ_SCRIPT_PROBE_LOADED");
  const std::string probe = std::string("\"") + QZ_SCRIPT_PROBELIB + "\"";
  const struct {
    int kind;
    std::string declare;
  } cases[] = {
      {PGT_GLOBAL_DEF, "PUBLIC DECLARE FUNCTION ProbeValue LIB " + probe + " () AS INTEGER\n"},
      {PGT_PROGRAM, "DECLARE FUNCTION ProbeValue LIB " + probe + " () AS INTEGER\n"},
  };
  for (const auto& c : cases) {
    TestHOST host;
    GlobalCONTEXT context;
    ScriptSCANNER scanner;
    CodeBUFFER* code = nullptr;
    const std::string src = c.declare + "x = ProbeValue()\n";
    ASSERT_EQ(Hex(scanner.DoScan(src.c_str(), &host, c.kind, &context, code)), Hex(0x4000)) << c.kind;
    std::unique_ptr<CodeBUFFER> owned(code);
    ScriptRUNNER runner(0);
    runner.InitRunner(code, &host, &context);
    if (c.kind == PGT_GLOBAL_DEF) context.PrepareRunning(&runner);
    EXPECT_EQ(Hex(runner.DoRun(0)), Hex(0x4059)) << c.kind;
    EXPECT_EQ(std::getenv("QZ_SCRIPT_PROBE_LOADED"), nullptr) << "kind " << c.kind << " loaded the library";
    context.FreeAllVar();
    // The runner is declared after the context and destroyed first, so the context must not keep
    // pointing at it.
    context.pGlobalRunner = nullptr;
  }
  // A runner that allows the calls loads it and calls it.
  RunRESULT r = RunWithLibrary("DECLARE FUNCTION ProbeValue LIB " + probe + " () AS INTEGER\nPRINT ProbeValue()\n");
  EXPECT_EQ(r.output, "7\n");
  // Shows that the marker does get set on a load, which gives the null checks above their meaning.
  // This part has to come last, as the variable stays set.
  EXPECT_NE(std::getenv("QZ_SCRIPT_PROBE_LOADED"), nullptr);
}

TEST(ScriptLibrary, MissingFunctionAndTooManyImages) {
  // The declaration alone is no error; the missing function is noticed when the script runs.
  RunRESULT r = RunWithLibrary("DECLARE FUNCTION NotThere LIB " + Lib() + " () AS INTEGER\nx = NotThere()");
  EXPECT_EQ(Hex(r.run), Hex(0x4037));
  r = RunWithLibrary("DECLARE FUNCTION Greeting LIB " + Lib() + " () AS ANY\nx = Greeting()");
  EXPECT_EQ(Hex(r.run), Hex(0x4038));

  // Builds a declaration with n BYREF parameters and a call passing the same p for each. For n = 2
  // the call is "PRINT FirstX(p, p)". It is used on both sides of the limit: 100 arguments run and
  // print 77, 101 end with 0x403A before anything is printed.
  auto declare = [](int n) {
    std::string s = "TYPE PointT\n x AS INTEGER\nEND TYPE\nDIM p AS PointT\np.x = 77\n";
    s += "DECLARE FUNCTION FirstX LIB " + Lib() + " (";
    std::string call = "PRINT FirstX(";
    for (int i = 0; i < n; ++i) {
      s += (i ? ", " : "") + std::string("BYREF p") + std::to_string(i) + " AS PointT";
      call += (i ? ", p" : "p");
    }
    return s + ") AS INTEGER\n" + call + ")\n";
  };
  r = RunWithLibrary(declare(100));
  ASSERT_EQ(Hex(r.compile), Hex(0x4000));
  EXPECT_EQ(Hex(r.run), Hex(0x4000));
  EXPECT_EQ(r.output, "77\n");
  r = RunWithLibrary(declare(101));
  EXPECT_EQ(Hex(r.run), Hex(0x403A));
  EXPECT_EQ(r.output, "");
}

}  // namespace
