/*
 * Feeds script source to ScriptSCANNER::DoScan and checks what comes out: the emitted bytes, the
 * tables of the CodeBUFFER, or the status and line of a refused script. Compile covers the
 * accepted scripts and can hand the buffer over to the caller, while Rec, Idx and Cat assemble the
 * expected byte streams record by record. Every record starts with its own length in bytes, so
 * links between records are checked as byte offsets added up from those lengths. Refused scripts
 * are scanned directly, because Compile expects status 0x4000.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/script/ScriptTestHost.h"

namespace {

// The copied bytes outlive the buffer, which is deleted here unless keep is given; then the caller
// owns it. If the scan produced no buffer, keep is left untouched, so callers start with a null
// pointer and test it.
std::vector<std::uint8_t> Compile(const std::string& src, int kind = PGT_PROGRAM, CodeBUFFER** keep = nullptr) {
  TestHOST host;
  ScriptSCANNER s;
  CodeBUFFER* code = nullptr;
  int st = s.DoScan(src.c_str(), &host, kind, nullptr, code);
  EXPECT_EQ(Hex(st), Hex(0x4000)) << src;
  if (!code) return {};
  std::vector<std::uint8_t> bytes = code->code;
  if (keep)
    *keep = code;
  else
    delete code;
  return bytes;
}

// Each int is narrowed to its low byte, which lets the expected values be written in decimal or
// hex without casts.
std::vector<std::uint8_t> Rec(std::initializer_list<int> b) {
  std::vector<std::uint8_t> v;
  for (int x : b) v.push_back(static_cast<std::uint8_t>(x));
  return v;
}

std::vector<std::uint8_t> Cat(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> v;
  for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
  return v;
}

// Builds a six-byte record: the length 6, the kind, then the value in four bytes, lowest first.
// Idx(79, 258) gives 6, 79, 2, 1, 0, 0. The value goes through an unsigned type so that the shifts
// of a negative value bring in no sign bits.
std::vector<std::uint8_t> Idx(int kind, int value) {
  auto u = static_cast<std::uint32_t>(value);
  return Rec({6, kind, static_cast<int>(u & 0xFF), static_cast<int>((u >> 8) & 0xFF), static_cast<int>((u >> 16) & 0xFF),
              static_cast<int>(u >> 24)});
}

TEST(ScriptCompile, EmptyTextIsLineRecordAndEndOfCode) {
  EXPECT_EQ(Compile(""), Rec({6, 0x4F, 1, 0, 0, 0, 2, 0x51}));
}

TEST(ScriptCompile, AssignmentStreamAndTables) {
  CodeBUFFER* code = nullptr;
  auto bytes = Compile("A=1", PGT_PROGRAM, &code);
  // Owning the buffer before the first ASSERT matters, because a failing ASSERT returns from the
  // test at once.
  std::unique_ptr<CodeBUFFER> own(code);
  EXPECT_EQ(bytes, Cat({Idx(79, 1), Idx(0, 0), Rec({2, 67}), Idx(6, 0), Rec({2, 80}), Rec({2, 81})}));
  ASSERT_EQ(code->vars.size(), 1u);
  EXPECT_EQ(code->vars[0].name, "A");
  // The variable has no suffix and becomes a double, while the constant 1 stays an integer, so the
  // compiler does not convert the constant to the type of its target.
  EXPECT_EQ(code->vars[0].type, TYPE_DOUBLE);
  ASSERT_EQ(code->consts.size(), 1u);
  EXPECT_EQ(code->consts[0].type, TYPE_INTEGER);
  EXPECT_EQ(code->consts[0].v.i, 1);
}

TEST(ScriptCompile, PrintAndGotoStreams) {
  EXPECT_EQ(Compile("PRINT 1, \"a\";"),
            Cat({Idx(79, 1), Rec({2, 29}), Idx(6, 0), Rec({2, 74}), Idx(6, 1), Rec({2, 75}), Rec({2, 80}), Rec({2, 81})}));
  // The label operand is linked to the line record of the label's line.
  EXPECT_EQ(Compile("x\n10 GOTO 10"),
            Cat({Idx(79, 1), Idx(0, 0), Rec({2, 80}), Idx(79, 2), Rec({2, 24}), Idx(7, 14), Rec({2, 80}), Rec({2, 81})}));
  // END FUNCTION and EXIT FUNCTION, ELSE IF and END IF written as two words.
  EXPECT_EQ(Compile("FUNCTION f()\nEXIT FUNCTION\nEND FUNCTION"),
            Cat({Idx(79, 1), Idx(9, 36), Rec({2, 80}), Idx(79, 2), Rec({2, 33}), Rec({2, 38}), Rec({2, 80}), Idx(79, 3),
                 Rec({2, 27}), Rec({2, 38}), Rec({2, 80}), Rec({2, 81})}));
}

TEST(ScriptCompile, SingleLineIfIsLinked) {
  // L1 IF(11) c THEN b = 1 ELSE b = 2 EOS EOC
  auto bytes = Compile("IF a THEN b = 1 ELSE b = 2");
  // The terms are the records in order: line, IF, c, THEN, b, the sign, the constant and ELSE.
  // They add up to 41, where the statement behind ELSE begins; a false condition continues there.
  std::int32_t afterElse = 6 + 11 + 6 + 2 + 6 + 2 + 6 + 2;
  // Adds b, the sign, the constant and the end of statement: 41 + 16 = 57, the offset of the
  // end-of-code record.
  std::int32_t afterLine = afterElse + 6 + 2 + 6 + 2;
  // The line record takes 6 bytes and the IF record 11, so the fixed indexes up to 16 below need
  // 17 bytes.
  ASSERT_GE(bytes.size(), 17u);
  EXPECT_EQ(bytes[6], 11);
  EXPECT_EQ(bytes[7], 15);
  // Reads four bytes back as one number, lowest first, the reverse of what Idx writes.
  auto val = [&](int at) {
    return static_cast<std::int32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24);
  };
  EXPECT_EQ(val(8), afterElse);
  EXPECT_EQ(val(12), afterLine);
  // The last byte of the IF record is 1 for a single-line IF; the block form in the next test has
  // 0 there.
  EXPECT_EQ(bytes[16], 1);
}

TEST(ScriptCompile, BlockIfForDoAndFunctionLinks) {
  CodeBUFFER* code = nullptr;
  Compile("IF x THEN\ny = 1\nELSE IF x > 2 THEN\ny = 2\nELSE\ny = 3\nEND IF\n"
          "FOR i = 1 TO 2\nNEXT\nDO\nLOOP\nFUNCTION f()\nEND FUNCTION\n",
          PGT_PROGRAM, &code);
  ASSERT_NE(code, nullptr);
  std::unique_ptr<CodeBUFFER> own(code);
  std::int32_t ifPos = code->FindCode(0, TK_IF, false);
  std::int32_t elseIf = code->FindCode(0, TK_ELSEIF, false);
  std::int32_t els = code->FindCode(0, TK_ELSE, false);
  std::int32_t endIf = code->FindCode(0, TK_ENDIF, false);
  // Links between the branches of a block IF point 6 bytes before the keyword. Each of these
  // keywords opens its line, so that is where the six-byte line record stands, and the jump passes
  // through it.
  EXPECT_EQ(code->Value(ifPos, 0), elseIf - 6);
  EXPECT_EQ(code->Value(elseIf, 0), els - 6);
  EXPECT_EQ(code->Value(ifPos, 1), endIf - 6);
  EXPECT_EQ(code->Code()[ifPos + 10], 0);
  std::int32_t forPos = code->FindCode(0, TK_FOR, false);
  std::int32_t next = code->FindCode(0, TK_NEXT, false);
  // The loop link goes 2 bytes past the start of NEXT, over the whole two-byte record, so leaving
  // the loop does not run NEXT again. DO and LOOP are linked the same way.
  EXPECT_EQ(code->Value(forPos, 0), next + 2);
  std::int32_t doPos = code->FindCode(0, TK_DO, false);
  std::int32_t loop = code->FindCode(0, TK_LOOP, false);
  EXPECT_EQ(code->Value(doPos, 0), loop + 2);
  std::int32_t fb = code->FindCode(0, FUNCBEGIN, false);
  ASSERT_EQ(code->funcs.size(), 1u);
  // The body starts right behind the six-byte function record.
  EXPECT_EQ(code->funcs[0]->BodyPos, fb + 6);
  // The search starts at the function record, so it finds the FUNCTION word of END FUNCTION, the
  // last record that the link has to pass.
  std::int32_t endFn = code->FindCode(fb, TK_FUNCTION, false);
  EXPECT_EQ(code->Value(fb, 0), endFn + 2);
}

TEST(ScriptCompile, LexicalRules) {
  CodeBUFFER* code = nullptr;
  Compile("x = 1.0\ny = 2147483648\nFORX = 2\nz$ = \"q\"\n", PGT_PROGRAM, &code);
  ASSERT_NE(code, nullptr);
  std::unique_ptr<CodeBUFFER> own(code);
  // The text 1.0 has a whole value that fits 32 bits and is stored as an integer. 2147483648 is
  // one above the largest 32-bit integer and becomes a double.
  EXPECT_EQ(code->consts[0].type, TYPE_INTEGER);
  EXPECT_EQ(code->consts[0].v.i, 1);
  EXPECT_EQ(code->consts[1].type, TYPE_DOUBLE);
  EXPECT_EQ(code->consts[1].v.d, 2147483648.0);
  // FORX is read as one name, not as FOR followed by X. Indexes follow first use: x is 0, y is 1,
  // FORX is 2 and z$ is 3.
  EXPECT_EQ(code->LookupVarDefine("FORX"), 2);
  EXPECT_EQ(code->vars[3].type, TYPE_STRING);
}

TEST(ScriptCompile, DataLabelsAndNewLocals) {
  CodeBUFFER* code = nullptr;
  Compile("10 DATA 5, \"t\",\nRESTORE 10\nFUNCTION f()\np$ = \"a\"\nEND FUNCTION\n", PGT_PROGRAM, &code);
  ASSERT_NE(code, nullptr);
  std::unique_ptr<CodeBUFFER> own(code);
  // The comma at the end of the DATA line adds no empty entry.
  ASSERT_EQ(code->data.size(), 2u);
  EXPECT_EQ(code->data[0].type, TYPE_INTEGER);
  EXPECT_EQ(code->data[1].type, TYPE_STRING);
  std::int32_t r = code->FindCode(0, TK_RESTORE, false);
  // The operand stands in a record of its own, behind the two-byte RESTORE record.
  EXPECT_EQ(code->Value(r + 2), 0);
  // A name first assigned inside a function becomes a local of that function, so the lookup among
  // the script's own variables misses and gives -1.
  EXPECT_EQ(code->LookupVarDefine("p$"), -1);
  ASSERT_EQ(code->funcs[0]->Locals.size(), 1u);
  EXPECT_EQ(code->funcs[0]->Locals[0].type, TYPE_STRING);
}

TEST(ScriptCompile, CodeBufferTables) {
  CodeBUFFER b;
  EXPECT_EQ(b.LookupStruct("string*"), 7);
  EXPECT_EQ(b.LookupStruct("Integer"), 3);
  StructDEFINE t;
  t.name = "INTEGER";
  b.AddTypeDef(&t);
  // Type names are found without regard to case, and a user type named INTEGER does not hide the
  // built-in one: the lookup still gives 3.
  EXPECT_EQ(b.LookupStruct("integer"), 3);
  b.AddCommCode(TK_THEN);
  EXPECT_EQ(b.FindCode(0, TK_THEN, true), 0);

  // Builds declarations of f with one parameter that differ only in the three arguments, so each
  // refusal below has a single cause.
  auto make = [](std::uint8_t byRef, std::uint32_t len, const char* lib) {
    auto* d = new ExFuncDECLARE();
    d->SetName("f");
    d->SetParams(1);
    d->ByRef[0] = byRef;
    d->ParamType[0] = TYPE_FIXSTR;
    d->ParamLen[0] = len;
    if (lib) d->LibName = ScriptStrDup(lib);
    return d;
  };
  ExFuncDECLARE* first = make(1, 4, nullptr);
  // The first declaration passes to the buffer, so the test does not delete it. The later ones are
  // not adopted and stay in unique_ptrs: an equal one returns the pointer already stored, and one
  // that differs in passing, length or library returns null.
  EXPECT_EQ(b.AddFuncDecl(first), first);
  std::unique_ptr<ExFuncDECLARE> same(make(1, 4, nullptr)), ref(make(0, 4, nullptr)), len(make(1, 5, nullptr)),
      lib(make(1, 4, "x"));
  EXPECT_EQ(b.AddFuncDecl(same.get()), first);
  EXPECT_EQ(b.AddFuncDecl(ref.get()), nullptr);
  EXPECT_EQ(b.AddFuncDecl(len.get()), nullptr);
  EXPECT_EQ(b.AddFuncDecl(lib.get()), nullptr);
}

TEST(ScriptCompile, TypeTableIsCapped) {
  CodeBUFFER b;
  // Exactly kMaxTypes definitions are accepted and the next returns 0. All carry the same default
  // name, so the table counts entries, not distinct names.
  for (int i = 0; i < CodeBUFFER::kMaxTypes; ++i) {
    StructDEFINE t;
    ASSERT_EQ(b.AddTypeDef(&t), 1);
  }
  StructDEFINE t;
  EXPECT_EQ(b.AddTypeDef(&t), 0);
}

// The line counts from 1 and is compared only for refused scripts, so accepted rows put 0 there.
struct StatusCASE {
  const char* src;
  int kind;
  int status;
  int line;
};

TEST(ScriptCompile, StatusTable) {
  // Size limits are pinned from both sides: 4096 * 4096 = 16777216 values pass and 16777217 do
  // not. An array of a TYPE multiplies, so 100000 * 100 passes and 200000 * 100 does not. A text
  // of 536870880 bytes is 16777215 shares of 32 and passes; one share more is refused. A block
  // left open is reported on the last line, not on the line that opened it.
  const StatusCASE cases[] = {
      {"x = 1 : y = 2", 0, 0x4003, 1},
      {"x = &", 0, 0x4003, 1},
      {"x = a$$", 0, 0x4003, 1},
      {"DIM", 0, 0x4004, 1},
      {"DIM a(0)", 0, 0x4004, 1},
      {"1.5 x = 1", 0, 0x4004, 1},
      {"GOTO 1.5", 0, 0x4004, 1},
      {"TYPE T\n a AS INTEGER\n\n b AS INTEGER\nEND TYPE", 0, 0x4004, 3},
      {"TYPE T x", 0, 0x4004, 1},
      {"TYPE T\n a\nEND", 0, 0x4004, 3},
      {"x = \"abc", 0, 0x4005, 1},
      {"10 x = 1\n10 y = 2", 0, 0x4006, 2},
      {"DIM if", 0, 0x4007, 1},
      {"TYPE T\n next AS INTEGER\nEND TYPE", 0, 0x4007, 2},
      {"x = 1\nDIM x", 0, 0x4008, 2},
      {"TYPE T\n a\n a\nEND TYPE", 0, 0x4008, 3},
      {"DIM v AS WIDGET", 0, 0x4009, 1},
      {"GOTO 20", 0, 0x400A, 1},
      {"DIM Twice", 0, 0x4010, 1},
      {"DIM pi", 0, 0x4010, 1},
      {"a = 1\nx = a.b", 0, 0x4017, 2},
      {"TYPE T\n q\nEND TYPE\nDIM a AS T\nx = a.b", 0, 0x401F, 5},
      {"ELSE IF x THEN", 0, 0x4018, 1},
      {"ELSE", 0, 0x4019, 1},
      {"IF x THEN\nELSE\nELSE\nEND IF", 0, 0x4019, 3},
      {"END IF", 0, 0x401A, 1},
      {"IF x THEN\ny = 1", 0, 0x401A, 2},
      {"IF1 = 2", 0, 0x401B, 1},
      {"DIM a b", 0, 0x401C, 1},
      {"x = 1 DIM y", 0, 0x401D, 1},
      {"x = 1 TYPE T", 0, 0x401E, 1},
      {"NEXT", 0, 0x4024, 1},
      {"DIM s AS STRING * 0", 0, 0x4028, 1},
      {"DIM s AS", 0, 0x4027, 1},
      {"FOR a=1 TO 2\nFOR b=1 TO 2\nFOR c=1 TO 2\nFOR d=1 TO 2\nFOR e=1 TO 2\nFOR f=1 TO 2\nFOR g=1 TO 2\n"
       "FOR h=1 TO 2\nFOR i=1 TO 2\nFOR j=1 TO 2\nFOR k=1 TO 2\nFOR l=1 TO 2\nFOR m=1 TO 2\nFOR n=1 TO 2\n"
       "FOR o=1 TO 2\nFOR p=1 TO 2\nFOR q=1 TO 2\nFOR r=1 TO 2\nFOR s=1 TO 2\nFOR t=1 TO 2\nFOR u=1 TO 2\n",
       0, 0x402A, 21},
      {"LOOP", 0, 0x402C, 1},
      {"DECLARE g LIB \"x\"", 0, 0x4031, 1},
      {"FUNCTION f(a, b)\nDIM b\nEND FUNCTION", 0, 0x4034, 2},
      {"DECLARE FUNCTION g(a)", 0, 0x4035, 1},
      {"DECLARE FUNCTION g LIB x", 0, 0x4036, 1},
      {"FUNCTION f(a AS STRING * 3)\nEND FUNCTION", 0, 0x4039, 1},
      {"FUNCTION f()\nFUNCTION g()", 0, 0x403C, 2},
      {"DECLARE FUNCTION f LIB \"a\" (a)\nDECLARE FUNCTION f LIB \"a\" (BYREF a)", 0, 0x403D, 2},
      {"FUNCTION f()\nEND FUNCTION\nFUNCTION f()\nEND FUNCTION", 0, 0x403E, 3},
      {"END FUNCTION", 0, 0x403F, 1},
      {"FUNCTION f()\nx = 1", 0, 0x4041, 2},
      {"PUBLIC x", 0, 0x4043, 1},
      {"10 DATA 1\nGOTO 10", 0, 0x4046, 2},
      {"10 x = 1\nRESTORE 10", 0, 0x4047, 2},
      {"DATA -1", 0, 0x4048, 1},
      {"DATA", 0, 0x4048, 1},
      {"TYPE T$\nEND TYPE", 0, 0x4049, 1},
      {"DIM a(1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1)", 0, 0x404A, 1},
      // Arrays that could never be made are refused where they are declared.
      {"x = 1\nDIM a(16777217)", 0, 0x400E, 2},
      {"DIM a(4096, 4097) AS STRING", 0, 0x400E, 1},
      {"DIM a(2147483647, 2147483647, 5)\nx = a(1, 1, 1)", 0, 0x400E, 1},
      {"DIM a(4096, 4096) AS STRING", 0, 0x4000, 0},
      {"TYPE T\nv(100)\nEND TYPE\nDIM a(200000) AS T", 0, 0x400E, 4},
      {"TYPE T\nv(100)\nEND TYPE\nDIM a(100000) AS T", 0, 0x4000, 0},
      // One value of a TYPE nested four deep, 100 of each: 10^8 values.
      {"TYPE T1\nv(100)\nEND TYPE\nTYPE T2\nw(100) AS T1\nEND TYPE\nTYPE T3\nx(100) AS T2\nEND TYPE\n"
       "TYPE T4\ny(100) AS T3\nEND TYPE\nx = 1\nDIM z AS T4",
       0, 0x400E, 14},
      {"TYPE T1\nv(100)\nEND TYPE\nTYPE T2\nw(100) AS T1\nEND TYPE\nTYPE T3\nx(100) AS T2\nEND TYPE\nDIM z AS T3", 0,
       0x4000, 0},
      {"FUNCTION f()\nDIM big(20000000)\nEND FUNCTION", 0, 0x400E, 2},
      {"PUBLIC p(20000, 20000)", 1, 0x400E, 1},
      // Fixed texts weigh one value for every 32 bytes: one text or an array
      // of them past that bound, in a variable, a TYPE member, a parameter
      // or a result, is refused as well.
      {"x = 1\nDIM s AS STRING * 2147483647", 0, 0x400E, 2},
      {"DIM s AS STRING * 536870912", 0, 0x400E, 1},
      {"DIM s AS STRING * 536870880", 0, 0x4000, 0},
      {"DIM a(1000) AS STRING * 20000000", 0, 0x400E, 1},
      {"DIM a(1000) AS STRING * 500000", 0, 0x4000, 0},
      {"TYPE T\ns AS STRING * 100000\nEND TYPE\nDIM a(10000) AS T", 0, 0x400E, 4},
      {"TYPE T\ns AS STRING * 100000\nEND TYPE\nDIM a(1000) AS T", 0, 0x4000, 0},
      {"FUNCTION f(BYVAL s AS STRING * 2147483647)\nEND FUNCTION", 0, 0x400E, 1},
      {"FUNCTION f() AS STRING * 2147483647\nEND FUNCTION", 0, 0x400E, 1},
      {"PUBLIC s AS STRING * 2000000000", 1, 0x400E, 1},
      {"x = 1)", 0, 0x404C, 1},
      {"TREAT x", 0, 0x404F, 1},
      {"FUNCTION f(a)\nTREAT a AS INTEGER\nEND FUNCTION", 0, 0x404F, 2},
      {"x = 1e999", 0, 0x4057, 1},
      {"DIM v AS ANY", 0, 0x4058, 1},
      {"EXIT x", 0, 0x4060, 1},
      {"IF x THEN\ny = 1 ELSE y = 2\nEND IF", 0, 0x4004, 2},
      {"x = 10\n20 y = 1", 2, 0x4000, 0},
      {"PUBLIC x AS INTEGER\nPUBLIC x AS INTEGER", 1, 0x4011, 2},
      {"FORX = 2", 0, 0x4000, 0},
  };
  // Every row gets its own scanner, host and context, so public names and errors of one row cannot
  // reach the next.
  for (const auto& c : cases) {
    TestHOST host;
    GlobalCONTEXT context;
    ScriptSCANNER s;
    CodeBUFFER* code = nullptr;
    int st = s.DoScan(c.src, &host, c.kind, &context, code);
    std::unique_ptr<CodeBUFFER> own(code);
    EXPECT_EQ(Hex(st), Hex(c.status)) << c.src;
    if (c.status != 0x4000) {
      // A refused scan must hand out no buffer at all, not a partly filled one.
      EXPECT_EQ(code, nullptr);
      EXPECT_EQ(s.CurrentLine(), c.line) << c.src;
    }
  }
}

TEST(ScriptCompile, FortyOpenIfsAreRefusedOnTheLineOfTheIf) {
  std::string src;
  for (int i = 0; i < 41; ++i) src += "IF x THEN\n";
  for (int i = 0; i < 41; ++i) src += "END IF\n";
  TestHOST host;
  ScriptSCANNER s;
  CodeBUFFER* code = nullptr;
  EXPECT_EQ(Hex(s.DoScan(src.c_str(), &host, 0, nullptr, code)), Hex(0x4029));
  EXPECT_EQ(s.CurrentLine(), 41);
  // Single-line IFs do not stay open.
  src.clear();
  // The 39 open blocks and one single-line IF reach the limit of 40 without passing it. If
  // single-line IFs stayed open, the second one would already be refused.
  for (int i = 0; i < 39; ++i) src += "IF x THEN\n";
  for (int i = 0; i < 50; ++i) src += "IF x THEN y = 1\n";
  for (int i = 0; i < 39; ++i) src += "END IF\n";
  // The scanner that has just failed is used again, so DoScan must begin without the IFs left open
  // by the previous text.
  EXPECT_EQ(Hex(s.DoScan(src.c_str(), &host, 0, nullptr, code)), Hex(0x4000));
  delete code;
}

TEST(ScriptCompile, DoubleByteNamesNeverReadPastTheEnd) {
  TestHOST host;
  ScriptSCANNER s;
  CodeBUFFER* code = nullptr;
  // A name of two GBK characters, and a lead byte right before the end of the text.
  const char text[] = "\xC3\xFB\xD7\xD6 = 1\nx\xC3";
  ASSERT_EQ(Hex(s.DoScan(text, &host, 0, nullptr, code)), Hex(0x4000));
  std::unique_ptr<CodeBUFFER> own(code);
  EXPECT_EQ(code->vars[0].name, "\xC3\xFB\xD7\xD6");
  EXPECT_EQ(code->vars[1].name, "x\xC3");
  // The lead byte stands right before the line end here. Taking two bytes would swallow the line
  // feed and join both lines, so the byte stays alone in the name.
  const char lineEnd[] = "y\xC3\nz = 1";
  CodeBUFFER* code2 = nullptr;
  ASSERT_EQ(Hex(s.DoScan(lineEnd, &host, 0, nullptr, code2)), Hex(0x4000));
  EXPECT_EQ(code2->vars[0].name, "y\xC3");
  delete code2;
}

TEST(ScriptCompile, NamesKeepSixtyFourCharacters) {
  std::string longName(100, 'q');
  CodeBUFFER* code = nullptr;
  Compile(longName + " = 1", PGT_PROGRAM, &code);
  ASSERT_NE(code, nullptr);
  // The 36 characters beyond the limit are dropped without an error, and they do not start a
  // second name, which would have broken the assignment.
  EXPECT_EQ(code->vars[0].name, std::string(64, 'q'));
  delete code;
}

}  // namespace
