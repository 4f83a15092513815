// Programs of very many names, labels, members and nested lines, as a hostile
// title could carry: each compiles in time of its size (the suite would not
// end otherwise), or is refused where the language's limits say, and every
// name keeps its own slot.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "tests/script/ScriptTestHost.h"

namespace {

std::string Lines(int from, int to, const std::function<std::string(int)>& line) {
  std::string s;
  for (int k = from; k < to; ++k) s += line(k) + "\n";
  return s;
}

std::string N(int k) { return std::to_string(k); }

TEST(ScriptLargeProgram, ManyVariablesLocalsAndLabelsKeepTheirOwn) {
  constexpr int kN = 100000;
  // Script variables: written and read in other letter cases; a second DIM
  // of one is refused on its line.
  std::string vars = Lines(0, kN, [](int k) { return "DIM v" + N(k) + " AS INTEGER"; }) +
                     "v0 = 1\nV77777 = 2\nv99999 = 3\nPRINT v0; v77777; V99999; v5";
  RunRESULT r = RunScript(vars);
  EXPECT_EQ(Hex(r.run), Hex(0x4000));
  EXPECT_EQ(r.output, "1230\n");
  r = RunScript(vars + "\nDIM V4242");
  EXPECT_EQ(Hex(r.compile), Hex(0x4008));
  EXPECT_EQ(r.line, kN + 5);
  // The locals of one function.
  r = RunScript("FUNCTION L() AS INTEGER\n" + Lines(0, kN, [](int k) { return "DIM a" + N(k); }) +
                "a0 = 1\nA99998 = 5\nL = a99998 + a0 + a7\nEND FUNCTION\nPRINT L()");
  EXPECT_EQ(Hex(r.run), Hex(0x4000));
  EXPECT_EQ(r.output, "6\n");
  // Labels: the first line jumps to the last, which jumps back to the second.
  r = RunScript("GOTO " + N(kN + 1) + "\n" + Lines(2, kN + 1, [](int k) { return N(k) + " x = x + 1"; }) + N(kN + 1) +
                " PRINT \"end\"; x\nIF x = 0 THEN GOTO 2");
  EXPECT_EQ(Hex(r.run), Hex(0x4000));
  EXPECT_EQ(r.output, "end0\nend" + N(kN - 1) + "\n");
}

TEST(ScriptLargeProgram, ManyFunctionsPublicNamesAndMembers) {
  constexpr int kN = 20000;
  GlobalCONTEXT context;
  RunRESULT r = RunScript(Lines(0, kN, [](int k) { return "PUBLIC p" + N(k) + " AS INTEGER"; }) +
                              Lines(0, kN, [](int k) { return "FUNCTION f" + N(k) + "()\nf" + N(k) + " = " + N(k) +
                                                               "\nEND FUNCTION"; }) +
                              "TYPE Big\n" + Lines(0, kN, [](int k) { return " m" + N(k); }) + "END TYPE\n" +
                              "DIM b AS Big\nb.M19999 = 7\nb.m0 = 1\nP12345 = 3\n"
                              "PRINT F19999() + f1(); b.m19999 + b.M0 + b.m5; p12345 + P0",
                          PGT_GLOBAL_DEF, nullptr, &context);
  EXPECT_EQ(Hex(r.run), Hex(0x4000));
  EXPECT_EQ(r.output, "2000083\n");
  context.FreeAllVar();
  // Members are told apart by their exact spelling when declared, found
  // whatever the letter case when used.
  EXPECT_EQ(Hex(RunScript("TYPE Two\n a\n A\nEND TYPE\nDIM t AS Two\nt.A = 2\nPRINT t.a").run), Hex(0x4000));
  r = RunScript("TYPE T\n" + Lines(0, kN, [](int k) { return " m" + N(k); }) + " m77\nEND TYPE");
  EXPECT_EQ(Hex(r.compile), Hex(0x4008));
  EXPECT_EQ(r.line, kN + 2);
}

// Nesting: FOR loops beyond the 20 the language has are refused on the line
// of the 21st, however many follow; single-line IFs nested on one line share
// the line's ELSE, however many they are.
TEST(ScriptLargeProgram, DeepNestingIsLinkedOrRefusedAsShallowNesting) {
  for (int n : {21, 20000}) {
    RunRESULT r = RunScript(Lines(0, n, [](int k) { return "FOR i" + N(k) + " = 1 TO 2"; }) +
                            Lines(0, n, [](int) { return "NEXT"; }));
    EXPECT_EQ(Hex(r.compile), Hex(0x402A)) << n;
    EXPECT_EQ(r.line, 21) << n;
  }
  for (int n : {3, 20000}) {
    std::string ifs;
    for (int k = 0; k < n; ++k) ifs += "IF 1 THEN ";
    for (const char* last : {"1", "0"}) {
      RunRESULT r = RunScript(ifs + "IF " + last + " THEN PRINT \"in\" ELSE PRINT \"out\"\nPRINT \"after\"");
      EXPECT_EQ(Hex(r.run), Hex(0x4000)) << n;
      EXPECT_EQ(r.output, std::string(*last == '1' ? "in" : "out") + "\nafter\n") << n << last;
    }
  }
}

// A TYPE of TYPEs that holds millions of values, used in a thousand DIMs: its
// values are counted once, not for each DIM; twice as many values as a
// variable may hold are refused where declared.
TEST(ScriptLargeProgram, ATypeOfManyValuesIsCountedOnce) {
  std::string src = "TYPE T0\n a AS INTEGER\nEND TYPE\n" + Lines(1, 23, [](int k) {
                      return "TYPE T" + N(k) + "\n a AS T" + N(k - 1) + "\n b AS T" + N(k - 1) + "\nEND TYPE";
                    }) +
                    Lines(0, 1000, [](int k) { return "DIM x" + N(k) + "(2) AS T21"; });
  auto compile = [](const std::string& text) {
    TestHOST host;
    ScriptSCANNER scanner;
    CodeBUFFER* code = nullptr;
    int st = scanner.DoScan(text.c_str(), &host, PGT_PROGRAM, nullptr, code);
    delete code;
    return st;
  };
  EXPECT_EQ(Hex(compile(src)), Hex(0x4000));
  EXPECT_EQ(Hex(compile(src + "DIM y(2) AS T22")), Hex(0x400E));
}

}  // namespace
