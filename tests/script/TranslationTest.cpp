// The runner evaluates code met more than once from a translation of its
// records. Every program here runs three ways: read from the records only,
// translated at the first visit, and translated at the second (the default);
// output, status and reported line must be the same each time.
//
// With QZ_SCRIPT_TRANSLATE set, every engine test of this executable runs
// with that translation setting (CTest runs the suite once that way).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/script/ScriptTestHost.h"

namespace {

// Carries the environment variable into the script engine for a run of this executable. Google
// Test calls SetUp once before the first test and TearDown once after the last, so the setting is
// in place before a script runs and is put back to the default of 1 at the end. It belongs to the
// process, not to one runner, since ScriptSetTranslation takes no object.
class TranslationENV : public ::testing::Environment {
 public:
  void SetUp() override {
    // getenv gives null for a variable that is not set, and the engine's own setting is then left
    // as it is. The value is the number of visits: -1 reads the records only, 0 translates at the
    // first visit, 1 at the second. atoi turns text that is no number into 0, so a word such as
    // "on" selects the first visit.
    if (const char* v = std::getenv("QZ_SCRIPT_TRANSLATE")) ScriptSetTranslation(std::atoi(v));
  }
  void TearDown() override { ScriptSetTranslation(1); }
};

// The registration has to happen before RUN_ALL_TESTS, and an initializer at namespace scope runs
// ahead of main, so no main of our own is needed for it. Google Test takes ownership of the
// environment and deletes it, so nothing here may do so. The pointer exists just to give the call
// a place to stand; without the definition the environment variable would have no effect.
[[maybe_unused]] ::testing::Environment* const kEnv = ::testing::AddGlobalTestEnvironment(new TranslationENV);

// One way of running a script: the value handed to ScriptSetTranslation and the words that name it
// in a failure message.
struct MODE {
  int visits;
  const char* name;
};
// The records entry repeats the setting of the base run on purpose. In the tests that compare with
// a base it shows that a script gives the same result when run twice, and in the index test, which
// has no base, it is what brings the record reader under test at all.
constexpr MODE kModes[] = {{-1, "records"}, {0, "first visit"}, {1, "second visit"}};

// Runs one script under the given setting and leaves the setting at 1 afterwards. The setting must
// be made before RunScript, which does both the compiling and the running, and the result is held
// by value, so it stays valid after the setting changes again. Tests go through here instead of
// calling ScriptSetTranslation themselves, so that one run's choice does not carry over into the
// next.
RunRESULT RunWith(int visits, const std::string& src) {
  ScriptSetTranslation(visits);
  RunRESULT r = RunScript(src);
  ScriptSetTranslation(1);
  return r;
}

struct CASE {
  const char* what;
  // Whole script text with "\n" as its line ends, since the line a run reports is compared. In
  // these literals "\\" is a single backslash, the integer division of the script language. Blank
  // and REM lines in some sources are part of the case: they move the failing statement away from
  // the line after the FUNCTION header.
  const char* src;
  int status;  // expected run status
};

const CASE kCases[] = {
    {"integer wrap, doubles, mixed types",
     "DIM a AS INTEGER, b AS BYTE, d AS DOUBLE\n"
     "FOR k = 1 TO 3\n a = 2147483647\n a = a + k\n b = 300\n d = b / 7 + a\n"
     " PRINT a; b * b; d; 7 \\ 2; -7 MOD 2; 7 / 2; -7 / 2; 1 / 4; -a * 2\nNEXT\n",
     0x4000},
    {"division by zero met in the third pass",
     "FOR i = 1 TO 5\n PRINT 10 \\ (3 - i)\nNEXT\n", 0x4044},
    {"MOD of doubles beyond 32 bits and truncation of the loop value",
     "DIM n AS INTEGER\nFOR x = 2.5 TO 6 STEP 1.25\n n = x\n PRINT n; x MOD 2; 3e9 MOD 7; -x \\ 1\nNEXT\n", 0x4000},
    {"comparisons, NOT, AND, OR, XOR",
     "FOR i = 0 TO 3\n PRINT i > 1; i = 2.0; NOT i; i AND 2; i OR 4.7; i XOR 1; NOT (i < 2) AND i <> 3\nNEXT\n",
     0x4000},
    {"logical operator on a text left as it is, then refused by the statement",
     "FOR i = 1 TO 2\n t$ = \"a\" OR 1\nNEXT\n", 0x4004},
    {"logical operator with a text on the right",
     "FOR i = 1 TO 2\n PRINT i OR \"x\"\nNEXT\n", 0x4016},
    {"texts: concatenation, comparison, LIKE, fixed length",
     "DIM f AS STRING * 4\nFOR i = 1 TO 3\n t$ = t$ + \"ab\"\n f = t$ + \"xyz\"\n"
     " PRINT t$; \"|\"; f; \"|\"; t$ > \"ab\"; f = \"abab\"; t$ LIKE \"a*b\"; f + t$\nNEXT\n",
     0x4000},
    {"a text where a number is needed",
     "FOR i = 1 TO 2\n PRINT i\n x = \"a\" + i\nNEXT\n", 0x4012},
    {"negation of a text", "FOR i = 1 TO 2\n t$ = \"q\"\n PRINT -t$\nNEXT\n", 0x4012},
    {"arrays: two dimensions, row-major, integer and double indexes",
     "DIM a(3, 4) AS INTEGER\nFOR i = 1 TO 3\n FOR j = 1 TO 4\n  a(i, j) = i * 10 + j\n NEXT\nNEXT\n"
     "FOR i = 1 TO 3\n PRINT a(i, 4.9); a(i / 1.5 + 0.5, 1); a(3, i)\nNEXT\n",
     0x4000},
    {"index out of range in a loop", "DIM a(3)\nFOR i = 1 TO 5\n a(i) = i\n PRINT a(i)\nNEXT\n", 0x400E},
    {"text index", "DIM a(3)\nFOR i = 1 TO 2\n PRINT a(\"1\")\nNEXT\n", 0x4012},
    {"array of texts",
     "DIM s(3) AS STRING\nFOR i = 1 TO 3\n s(i) = s(i - (i > 1)) + \"x\"\nNEXT\nPRINT s(1); s(2); s(3)\n", 0x4000},
    {"functions: by-value parameters, result, recursion, locals",
     "FUNCTION Fact(n AS INTEGER) AS INTEGER\n IF n <= 1 THEN Fact = 1 ELSE Fact = n * Fact(n - 1)\n"
     " n = 99\nEND FUNCTION\n"
     "FUNCTION Join(a AS STRING, BYVAL b AS STRING * 3) AS STRING\n DIM k AS INTEGER\n"
     " FOR k = 1 TO 2\n  Join = Join + a + b\n NEXT\nEND FUNCTION\n"
     "DIM m AS INTEGER\nFOR m = 1 TO 6\n PRINT Fact(m); Join(\"<\", \"abcdef\"); m\nNEXT\n",
     0x4000},
    {"a function that changes the variable read before it in the same expression",
     "FUNCTION Bump(x) AS STRING\n t$ = t$ + \"!\"\n g = g + 1\n Bump = \"<\"\nEND FUNCTION\n"
     "FUNCTION Num(x)\n g = g + x\n Num = x\nEND FUNCTION\n"
     "t$ = \"a\"\nFOR i = 1 TO 3\n PRINT t$ + Bump(i) + t$; g + Num(g) + g\nNEXT\n",
     0x4000},
    {"error inside a function body called from a loop",
     "FUNCTION Inv(x)\n Inv = 1 \\ x\nEND FUNCTION\nFOR i = 3 TO -1 STEP -1\n PRINT Inv(i)\nNEXT\n", 0x4044},
    {"too few arguments", "FUNCTION F(a, b)\n F = a + b\nEND FUNCTION\nFOR i = 1 TO 2\n PRINT F(1)\nNEXT\n",
     0x404D},
    {"recursion past 40 calls",
     "FUNCTION Down(n)\n Down = Down(n + 1)\nEND FUNCTION\nFOR i = 1 TO 2\n PRINT Down(1)\nNEXT\n", 0x4042},
    {"power keeps its value-dependent type", "FOR i = -1 TO 3\n x = 2 ^ i\n PRINT x; 2 ^ i + 1\nNEXT\n", 0x4000},
    {"single-line IF with ELSE after an assignment",
     "FOR i = 1 TO 4\n IF i MOD 2 THEN n = n + i ELSE n = n - 1\nNEXT\nPRINT n\n", 0x4000},
    {"END in a function called by an assignment stops the run after that statement",
     "FUNCTION Stop(x)\n END\n Stop = x\nEND FUNCTION\nFOR i = 1 TO 3\n y = Stop(i) + y\n PRINT y\nNEXT\n", 0x4023},
    {"assignment to the loop variable",
     "FOR i = 1 TO 10\n i = i + 1\n PRINT i;\nNEXT\nPRINT\n", 0x4000},
    {"not-a-number and infinity through comparisons, NOT, AND and conversions",
     "DIM n AS INTEGER\nbig = 1e300 * 1e300\nq = big - big\nFOR k = 1 TO 2\n"
     " PRINT q = q; q <> q; q < 1; q >= 1; NOT q; q AND 7; 7 OR q; big > 1e308; -big < 0\n"
     " n = q\n PRINT n; big \\ 1; 5 MOD 3.99\nNEXT\nFOR k = 1 TO 2\n PRINT 5 MOD q\nNEXT\n",
     0x4044},
    {"operands beyond 32 bits: clamped as indexes and right operands, wrapped as conversions",
     "DIM a(3)\nx = 4294967297\nFOR k = 1 TO 2\n PRINT 7 OR -x; x AND 3; -x XOR 1; x MOD 5; x \\ 3\n PRINT a(x)\nNEXT\n",
     0x400E},
    {"single-line IFs that fail many times leave no level open",
     "FOR i = 1 TO 60\n IF i < 0 THEN PRINT i\n IF i > 58 THEN\n  PRINT i\n END IF\nNEXT\n", 0x4000},
    {"loop variables after loops in both directions, fractional and integer steps",
     "FOR i = 1 TO 3\n FOR j = 10 TO 1 STEP -4.5\n  s = s + j\n NEXT\n PRINT j;\nNEXT\nPRINT i; s\n"
     "FOR k% = 5 TO 5 STEP -1\n n = n + 1\nNEXT\nFOR k% = 1 TO 0\n n = n + 100\nNEXT\nPRINT k%; n\n"
     "FOR k% = 1 TO 7 STEP 2.5\n n = n + k%\nNEXT\nPRINT k%; n\n",
     0x4000},
    {"a run of assignments that starts inside a loop body",
     "FOR i = 1 TO 3\n PRINT i;\n a = a + i\n b = b + a\nNEXT\nPRINT a; b\n", 0x4000},
    {"END in a function called by the first of several assignments",
     "FUNCTION Stop(x)\n IF x > 2 THEN END\n Stop = x\nEND FUNCTION\nFOR i = 1 TO 3\n y = Stop(i) + y\n z = z + y\nNEXT\n"
     "PRINT z\n",
     0x4023},
    {"GOTO out of a loop leaves it open", "FOR i = 1 TO 5\n s = s + i\n IF i = 3 THEN GOTO 10\nNEXT\n10 PRINT s; i\n",
     0x4023},
    {"a not-a-number index", "DIM a(3)\nq = 1e300 * 1e300\nq = q - q\nFOR k = 1 TO 2\n PRINT a(q)\nNEXT\n",
     0x400E},
    {"integer and double comparisons of every kind",
     "DIM a AS INTEGER, b AS SHORT\nFOR k = -2 TO 2\n a = k * 1000000\n b = k\n"
     " PRINT a > b; a = b; a < b; a >= b; a <= b; a <> b; k > 0.5; k = 1.0; k < -1.5; k >= 2; k <= -2; k <> 0;"
     " a LIKE b; k LIKE 1\nNEXT\n",
     0x4000},
    {"integer division and MOD at the edges",
     "DIM a AS INTEGER, m AS INTEGER\nm = -2147483647 - 1\nFOR k = -3 TO 3\n"
     " IF k <> 0 THEN PRINT m / k; m \\ k; m MOD k; -m; 7 / k; -7 \\ k; 7 MOD k; 7.5 / k\nNEXT\n"
     "FOR k = 1 TO 2\n a = 7 / (k - 1)\nNEXT\n",
     0x4044},
    {"block IF, ELSE IF and ELSE with translated conditions",
     "FOR i = 1 TO 7\n IF i < 3 THEN\n  PRINT \"low\"; i\n ELSE IF i MOD 2 = 0 THEN\n  PRINT \"even\"; i\n"
     " ELSE IF i = 5 THEN\n  PRINT \"five\"\n ELSE\n  IF i > 6.5 THEN PRINT \"last\" ELSE PRINT \"odd\"; i\n"
     " END IF\n IF i / 2 THEN PRINT \"nonzero\";\n IF NOT i - 4 THEN PRINT \"four\"\nNEXT\nPRINT\n",
     0x4000},
    {"IF on a text condition", "t$ = \"x\"\nFOR i = 1 TO 2\n IF t$ = \"x\" THEN PRINT i\n IF t$ THEN PRINT t$\nNEXT\n",
     0x4016},
    {"IF opened 40 deep through recursion",
     "FUNCTION Deep(n)\n IF n > 0 THEN\n  IF n > 1 THEN t = t + 1\n  Deep = Deep(n - 1) + 1\n END IF\nEND FUNCTION\n"
     "FOR i = 1 TO 2\n PRINT Deep(30); Deep(38 + i)\nNEXT\n",
     0x4029},
    {"target index checked before the value, element targets of one and two dimensions",
     "DIM a(2) AS INTEGER, g(2, 3)\nFOR i = 1 TO 3\n g(i MOD 2 + 1, i) = i * 1.5\n"
     " PRINT g(1, i); g(2, i); a(1)\n a(i + 1.9) = 10 \\ (2 - i)\nNEXT\n",
     0x400E},
    {"arguments converted to their parameters, numeric results of every type",
     "FUNCTION Mix(BYVAL n AS INTEGER, BYVAL d AS DOUBLE, BYVAL b AS BYTE) AS SHORT\n"
     " n = n + 1\n Mix = n * 2 + b\n PRINT n; d; b;\nEND FUNCTION\n"
     "FUNCTION Half(x) AS DOUBLE\n Half = x / 2\nEND FUNCTION\n"
     "DIM k AS INTEGER\nFOR v = -2.5 TO 3.7 STEP 1.55\n k = v\n PRINT Mix(v, k, 300 + k); Half(k); Half(v); k\nNEXT\n"
     "FOR v = 1 TO 2\n PRINT Mix(3e9, 1, 1)\nNEXT\n",
     0x4000},
    {"locals, local arrays and parameters inside a body run as flat code",
     "FUNCTION Sum(n AS INTEGER) AS INTEGER\n DIM t(5) AS INTEGER, j AS INTEGER\n FOR j = 1 TO n\n"
     "  t(j) = j * j\n  Sum = Sum + t(j) - t(1)\n NEXT\n k = n\n IF k > 4 THEN Sum = Sum + t(k + 1)\nEND FUNCTION\n"
     "FOR i = 1 TO 6\n PRINT Sum(i)\nNEXT\n",
     0x400E},
    {"a reference argument's storage stays while a called function runs",
     "DIM d() AS INTEGER\nREDIM d(3)\nFUNCTION G(k)\n REDIM d(5)\n G = k\nEND FUNCTION\n"
     "FUNCTION F(BYREF x AS INTEGER)\n x = G(1) + x\n F = x\nEND FUNCTION\n"
     "FOR i = 1 TO 2\n PRINT F(d(2))\nNEXT\n",
     0x4051},
    {"texts: concatenation, every comparison, LIKE, and stores that shrink, grow and read themselves",
     "a$ = \"abc\"\nFOR i = 1 TO 4\n t$ = a$ + \"-\" + a$\n u$ = t$\n t$ = t$ + t$\n a$ = \"x\"\n"
     " IF i MOD 2 = 0 THEN a$ = \"longer text \" + u$\n v$ = v$ + (\"<\" + a$) + \">\"\n"
     " PRINT t$; \"|\"; u$; \"|\"; v$; t$ > u$; t$ = t$; u$ < \"b\"; u$ >= \"x-x\"; u$ <= \"\"; a$ <> \"x\";"
     " u$ LIKE \"*-*\"; u$ LIKE \"x?x\"\n v$ = \"\"\n u$ = u$\nNEXT\n",
     0x4000},
    {"a text and a number in one comparison or concatenation",
     "t$ = \"5\"\nFOR i = 1 TO 2\n IF t$ = \"5\" THEN n = n + 1\n PRINT t$ = 5; n\n t$ = t$ + 1\nNEXT\n", 0x4012},
    {"texts of locals, and a text target inside a function",
     "FUNCTION Wrap(s AS STRING) AS STRING\n DIM l AS STRING\n l = \"[\"\n g$ = l + s + \"]\"\n Wrap = g$\nEND FUNCTION\n"
     "FOR i = 1 TO 3\n k$ = k$ + \"k\"\n PRINT Wrap(k$); g$\nNEXT\n",
     0x4000},
    {"single-line IFs inside runs of assignments, true and false, with a condition of each type",
     "FOR i = 1 TO 6\n IF i MOD 3 THEN n = n + 1\n IF i / 4 > 1 THEN m = m + i\n x = i * 0.5\n"
     " IF x - 1 THEN z = z + x\n IF i = 2 THEN k = k + 1\nNEXT\nPRINT n; m; z; k\n",
     0x4000},
    {"a run that starts with an IF, whose THEN part is no assignment",
     "FOR i = 1 TO 5\n IF i > 2 THEN PRINT i;\n s = s + i\n IF s > 9 THEN s = 0\nNEXT\nPRINT s\n", 0x4000},
    {"an error in the second statement of a function body reports its line",
     "FUNCTION F(x)\n y = x * 2\n F = 10 \\ (x - 3)\nEND FUNCTION\nFOR i = 1 TO 5\n s = s + F(i)\nNEXT\n",
     0x4044},
    {"a variable added to itself: numbers of each type, itself, and a failing addend",
     "DIM f AS SINGLE, n AS INTEGER\nFOR i = 1 TO 4\n s = s + i\n s = s + 0.25\n f = f + i / 2\n n = n + i\n"
     " t = t + t + 1\n u = 1 + u\n PRINT s; f; n; t; u\n s = s + 1 \\ (3 - i)\nNEXT\n",
     0x4044},
    {"a variable added to a function's result that changes it",
     "DIM s\nFUNCTION Bump(x)\n s = s + 100\n Bump = x\nEND FUNCTION\nFOR i = 1 TO 3\n s = s + Bump(i)\n PRINT s\nNEXT\n",
     0x4000},
    {"an inner loop whose step becomes 0", "FOR i = 1 TO 3\n s = s + i\n FOR j = 1 TO 2 STEP i - 2\n  s = s + j\n NEXT\nNEXT\n",
     0x4033},
    {"elements at both bounds, the lower one passed in a falling loop",
     "DIM a(3), b(2, 2) AS INTEGER\nFOR i = 3 TO 0 STEP -1\n b(i MOD 2 + 1, 2) = i\n a(i) = b(1, 2) + b(2, 2)\n"
     " s = s + a(i)\n PRINT s\nNEXT\n",
     0x400E},
    {"an error after a call in the same statement",
     "FUNCTION G(x)\n G = x\n\nEND FUNCTION\nFOR i = 1 TO 2\n y = G(i) \\ (i - 2)\n z = z + y\nNEXT\n", 0x4044},
    {"a body after blank and remark lines fails on a later call: its own line is reported",
     "FUNCTION F(x)\n\n REM first\n\n F = 10 \\ (x - 3)\n y = 1\nEND FUNCTION\nFOR i = 1 TO 5\n s = s + F(i)\n PRINT s\nNEXT\n",
     0x4044},
    {"two call sites of one function, and a call inside the called function",
     "FUNCTION Sq(x)\n Sq = x * x + 1\nEND FUNCTION\nFUNCTION Two(x)\n Two = Sq(x) + Sq(x + 1)\nEND FUNCTION\n"
     "FOR i = 1 TO 4\n s = s + Sq(i MOD 3) + Two(i)\n t = t + Sq(i) \\ (i - 3)\n PRINT s; t\nNEXT\n",
     0x4044},
    {"arguments converted to the parameters' types on every call, until one overflows",
     "FUNCTION B(BYVAL b AS BYTE, BYVAL n AS INTEGER, BYVAL d AS DOUBLE) AS DOUBLE\n B = b + n + d\nEND FUNCTION\n"
     "FOR i = 1 TO 6\n s = s + B(i * 60, i * 1.5 + 0.5, i \\ 2)\n PRINT s\nNEXT\n",
     0x4000},
    {"locals start afresh on every call, repeated and recursive",
     "FUNCTION Acc(x) AS INTEGER\n DIM t AS INTEGER, u AS DOUBLE\n t = t + x\n u = u + t / 2\n Acc = t + u\nEND FUNCTION\n"
     "FUNCTION R(n) AS INTEGER\n DIM k AS INTEGER\n k = k + n\n IF n > 0 THEN k = k + R(n - 1)\n R = k\nEND FUNCTION\n"
     "FOR i = 1 TO 5\n s = s + Acc(i)\n w = w + R(i)\n PRINT s; w\nNEXT\n",
     0x4000},
    {"stores to two locals in a row, and to a local after an element, each reach their own",
     "FUNCTION F(x) AS INTEGER\n DIM t AS INTEGER, u AS INTEGER, a(3) AS INTEGER\n t = x\n u = 7\n a(2) = x\n t = t + 1\n"
     " F = t * 100 + u * 10 + a(2)\nEND FUNCTION\nFOR i = 1 TO 4\n PRINT F(i)\nNEXT\n",
     0x4000},
    {"recursion that reaches the call limit on a later pass, calls before it reusing frames",
     "FUNCTION R(n)\n R = 1\n IF n > 0 THEN R = R(n - 1) + 1\nEND FUNCTION\n"
     "FOR i = 35 TO 45\n PRINT R(i);\nNEXT\n",
     0x4042},
    {"recursion 40 calls deep and back, then one call past the limit",
     "FUNCTION R(n)\n R = 1\n IF n > 1 THEN R = R(n - 1) + n\nEND FUNCTION\n"
     "FOR i = 38 TO 41\n PRINT R(i)\nNEXT\n",
     0x4042},
    {"an error deep in a recursion reports the line of the failing statement",
     "FUNCTION D(n)\n DIM q AS INTEGER\n q = n\n D = q\n IF n = 3 THEN D = 10 \\ (n - 3)\n IF n > 0 THEN D = D(n - 1) + D\nEND FUNCTION\n"
     "FOR i = 1 TO 6\n s = s + D(i)\n PRINT s\nNEXT\n",
     0x4044},
    {"calls inside the arguments of calls, at two levels",
     "FUNCTION Sq(x)\n Sq = x * x + 1\nEND FUNCTION\nFUNCTION Add(a, b)\n Add = a + b * 2\nEND FUNCTION\n"
     "FOR i = 1 TO 4\n s = s + Add(Sq(i), Add(Sq(i + 1), i))\n PRINT s; Sq(Sq(i) - Sq(i - 1))\nNEXT\n",
     0x4000},
    {"a function called from a loop, then from statements that stay with the record reader",
     "FUNCTION Sq(x)\n Sq = x * x + 1\nEND FUNCTION\n"
     "FOR i = 1 TO 3\n s = s + Sq(i)\nNEXT\nPRINT s; Sq(s); Sq(2) ^ 2\nDO WHILE Sq(k) < 50\n k = k + 1\nLOOP\n"
     "IF Sq(k) > 50 THEN t = Sq(k) ELSE t = 0\nPRINT k; t\n",
     0x4000},
    {"locals and local arrays in a recursion stay each call's own",
     "FUNCTION T(n) AS INTEGER\n DIM a(3) AS INTEGER, k AS INTEGER\n a(2) = n * 10\n k = k + n\n"
     " IF n > 0 THEN k = k + T(n - 1)\n T = k + a(2) + a(1)\n a(1) = 5\nEND FUNCTION\n"
     "FOR i = 1 TO 5\n s = s + T(i)\n PRINT s\nNEXT\n",
     0x4000},
    {"bodies whose run of assignments ends early: statements after it, a loop, EXIT FUNCTION",
     "FUNCTION F(x)\n F = x * 2\n PRINT \"<\"; x;\n F = F + 1\nEND FUNCTION\n"
     "FUNCTION L(x)\n L = x\n FOR j = 1 TO 3\n  L = L + j\n NEXT\n L = L * 2\nEND FUNCTION\n"
     "FUNCTION E(x)\n E = x + 0.5\n IF x > 2 THEN EXIT FUNCTION\n E = -x\nEND FUNCTION\n"
     "FOR i = 1 TO 4\n s = s + F(i) + L(i) + E(i)\n PRINT s\nNEXT\n",
     0x4000},
    {"END reached in a function after its run of assignments",
     "FUNCTION Stop(x)\n Stop = x * 2\n IF x > 2 THEN END\n Stop = Stop + 1\nEND FUNCTION\n"
     "FOR i = 1 TO 4\n y = y + Stop(i)\n z = z + y\n PRINT y; z\nNEXT\n",
     0x4023},
    {"parameters changed inside the called function, the caller's values and constants kept",
     "FUNCTION P(x, BYVAL n AS INTEGER) AS INTEGER\n x = x + 1.5\n n = n * 2\n P = x * n\nEND FUNCTION\n"
     "FUNCTION Q(x)\n Q = x\n PRINT x;\n x = x * 10\n Q = Q + x\nEND FUNCTION\n"
     "FOR i = 1 TO 4\n v = i\n s = s + P(v, v + 0.7) + P(3, 2) + Q(7) + Q(v)\n t = t + v\nNEXT\nPRINT s; t\n",
     0x4000},
    {"an element target kept while its value calls a function that fails on a later pass",
     "DIM a(5)\nFUNCTION G(x)\n G = 6 \\ (4 - x)\nEND FUNCTION\n"
     "FOR i = 1 TO 5\n a(i) = a(i - (i > 1)) + G(i)\n PRINT a(i)\nNEXT\n",
     0x4044},
    {"locals of a function called again at the same level: arrays zeroed, a dynamic array undimensioned again",
     "FUNCTION A(n) AS INTEGER\n DIM t(3) AS INTEGER, d() AS INTEGER, k AS DOUBLE\n A = t(2) + n + k\n t(2) = n\n"
     " k = n / 2\n IF n > 3 THEN A = A + d(1)\n REDIM d(n)\n d(n) = n\n A = A + d(n)\nEND FUNCTION\n"
     "FOR i = 1 TO 4\n s = s + A(i)\n PRINT s\nNEXT\n",
     0x4050},
    {"locals are zero when a call starts, the same function called again at each level of a recursion",
     "FUNCTION Z(n) AS INTEGER\n DIM t(3) AS INTEGER, k AS DOUBLE\n Z = 1 \\ ((k = 0) * (t(2) = 0))\n"
     " k = n\n t(2) = n\n IF n > 0 THEN Z = Z + Z(n - 1)\nEND FUNCTION\n"
     "FOR i = 1 TO 5\n s = s + Z(i)\nNEXT\nPRINT s\n",
     0x4000},
    {"lines current after a single-line IF is skipped, at a call and at a stop in the called function",
     "FUNCTION F(x)\n F = x\n\n F = 12 \\ (4 - x)\n\nEND FUNCTION\nFOR i = 1 TO 5\n IF i > 2 THEN y = i\n"
     " s = s + F(i) + y\n t = s\nNEXT\n",
     0x4044},
    {"dynamic arrays stay with the record reader",
     "DIM d() AS INTEGER\nREDIM d(3)\nFOR i = 1 TO 3\n d(i) = i\n PRINT d(i)\nNEXT\nREDIM PRESERVE d(2)\nFOR i = 1 TO 3\n"
     " PRINT d(i)\nNEXT\n",
     0x400E},
};

// The records run is the yardstick. Its status must match the table, which guards against a case
// that no longer reaches the point it was written for; output and line have no fixed values and
// are measured against that run. A case whose intended output matters in itself needs a literal
// expectation, as the index test below has.
TEST(Translation, EveryWayGivesTheSameOutputStatusAndLine) {
  for (const CASE& c : kCases) {
    RunRESULT base = RunWith(-1, c.src);
    EXPECT_EQ(Hex(base.compile), "0x4000") << c.what << " line " << base.line;
    // The compile check is an EXPECT followed by continue, not an ASSERT, so a script that does
    // not compile is reported once and the remaining cases still run. Going on with it would add
    // failures about a run that has no meaning.
    if (base.compile != 0x4000) continue;
    EXPECT_EQ(Hex(base.run), Hex(c.status)) << c.what << "\n" << base.output;
    for (const MODE& m : kModes) {
      RunRESULT r = RunWith(m.visits, c.src);
      // Output is compared for failing runs as well, because it shows how far they got. In the
      // case that counts i from 35 to 45, R(i) opens i + 1 calls; with 40 allowed, the passes 35
      // to 39 print 36 to 40 and the sixth pass fails. A translation that counted one call too
      // many would end with the same status but print one number less.
      EXPECT_EQ(r.output, base.output) << c.what << " (" << m.name << ")";
      EXPECT_EQ(Hex(r.run), Hex(base.run)) << c.what << " (" << m.name << ")";
      // The line has to be carried along by translated code. In the case of an error in the second
      // statement of a function body, i = 3 makes the divisor x - 3 zero on the third line of the
      // source, while the call stands on the sixth; losing track of the line inside the body would
      // leave the status right and this value wrong.
      EXPECT_EQ(r.line, base.line) << c.what << " (" << m.name << ")";
    }
  }
}

// The indexes of an element are evaluated one after the other, each
// checked (a number, in range) before the next is evaluated: an index out of
// range is reported before a later index runs a function or fails itself.
TEST(Translation, EachIndexIsCheckedBeforeTheNext) {
  // This table hides the outer kCases within the test and adds a literal output, because the order
  // of evaluation shows in what was printed. In the first row F prints an "F" whenever it runs: i
  // = 2 and i = 1 give "FF", and at i = 0 the first index is refused before F is called. Were both
  // indexes evaluated first, the status would be the same and the output "FFF".
  const struct {
    const char* src;
    int status;
    // What the script printed before it stopped. The "00" of the third row is two elements that
    // were never assigned, a(2, 1) and a(1, 2), read on the passes before i reaches 0.
    const char* output;
  } kCases[] = {
      {"DIM a(3, 3)\nFUNCTION F(x)\n PRINT \"F\";\n F = x\nEND FUNCTION\n"
       "FOR i = 2 TO 0 STEP -1\n y = a(i, F(1))\nNEXT\n",
       0x400E, "FF"},
      {"DIM a(3, 3)\nFOR i = 2 TO 0 STEP -1\n y = a(i, 2 \\ i)\nNEXT\n", 0x400E, ""},
      {"DIM a(3, 3)\nFOR i = 2 TO 0 STEP -1\n PRINT a(i, 2 \\ i);\nNEXT\n", 0x400E, "00"},
      {"DIM a(3, 3)\nFOR i = 1 TO 0 STEP -1\n IF i = 0 THEN y = a(i, \"x\")\nNEXT\n", 0x400E, ""},
      {"DIM a(3, 3)\nFOR i = 1 TO 0 STEP -1\n IF i = 0 THEN y = a(1, \"x\")\nNEXT\n", 0x4012, ""},
      {"DIM a(3, 3)\nFOR i = 1 TO 0 STEP -1\n y = a(i + 3, i)\nNEXT\n", 0x400E, ""},
      {"DIM a(3, 3)\nFOR i = 3 TO 4\n y = a(3, i)\nNEXT\n", 0x400E, ""},
  };
  for (const auto& c : kCases) {
    // No base run is needed here: each way is held to the row's own values, so three ways that
    // agreed on the wrong order would still fail.
    for (const MODE& m : kModes) {
      RunRESULT r = RunWith(m.visits, c.src);
      EXPECT_EQ(Hex(r.run), Hex(c.status)) << m.name << "\n" << c.src;
      EXPECT_EQ(r.output, c.output) << m.name << "\n" << c.src;
    }
  }
}

// Parentheses nested past the limit fail the same way, and so does the
// nesting that recursion adds to it.
TEST(Translation, NestingLimitIsTheSame) {
  // 300 parentheses are past the limit and the 60 below are within it, as the two checks at the
  // end of the test confirm. The loop around the PRINT gives the default setting a second visit on
  // which to translate the accepted expression.
  std::string deep = "FOR i = 1 TO 2\n PRINT " + std::string(300, '(') + "i" + std::string(300, ')') + "\nNEXT\n";
  std::string fine = "FOR i = 1 TO 2\n PRINT " + std::string(60, '(') + "i" + std::string(60, ')') + "\nNEXT\n";
  // Here no single line is nested deeply; the depth builds up because each call is made from
  // inside the parentheses of the call before. Run through, R(35) would have 36 calls open, from n
  // = 35 down to 0, which is less than the 40 that the recursion cases above allow, so the call
  // limit stays out of the picture. No status is written down for this script: the three ways just
  // have to agree with the records.
  std::string rec =
      "FUNCTION R(n)\n IF n > 0 THEN R = ((((((((R(n - 1)))))))) + 1\nEND FUNCTION\n"
      "FOR i = 1 TO 2\n PRINT R(35)\nNEXT\n";
  for (const std::string& src : {deep, fine, rec}) {
    RunRESULT base = RunWith(-1, src);
    for (const MODE& m : kModes) {
      RunRESULT r = RunWith(m.visits, src);
      // The source is cut to 80 characters for the message, as the deep one holds more than 600;
      // substr from 0 accepts a shorter string as well.
      EXPECT_EQ(Hex(r.run), Hex(base.run)) << m.name << "\n" << src.substr(0, 80);
      EXPECT_EQ(r.output, base.output) << m.name;
    }
  }
  // The loop alone would also pass if the deep script ran through in all three ways or the fine
  // one was refused in all of them, so the two outcomes are pinned here. One setting is enough,
  // because the loop has already compared the others with the same base.
  EXPECT_EQ(Hex(RunWith(0, deep).run), "0x4004");
  EXPECT_EQ(Hex(RunWith(0, fine).run), "0x4000");
}

}  // namespace
