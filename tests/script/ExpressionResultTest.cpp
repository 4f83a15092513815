// A whole expression at the code pointer taken as a number or as a text,
// for hosts that hand expressions to the runner.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "tests/script/ScriptTestHost.h"

namespace {

// Appends a constant record for a new constant.
void AddConstRecord(CodeBUFFER& code, std::uint8_t type, VALUE v) {
  code.AddIndexCode(TK_CONST, code.AddConst(type, v));
}

VALUE Int(std::int32_t i) {
  VALUE v{};
  v.i = i;
  return v;
}

VALUE Dbl(double d) {
  VALUE v{};
  v.d = d;
  return v;
}

VALUE Text(const char* s) {
  VALUE v{};
  v.s = ScriptStrDup(s);
  return v;
}

// left operator right, then the end of the statement and of the code.
struct BINARY {
  std::uint8_t lt;
  VALUE l;
  std::uint8_t op;
  std::uint8_t rt;
  VALUE r;
};

void Build(CodeBUFFER& code, const BINARY& b) {
  AddConstRecord(code, b.lt, b.l);
  code.AddCommCode(b.op);
  AddConstRecord(code, b.rt, b.r);
  code.AddCommCode(TK_EOS);
  code.AddCommCode(TK_EOC);
}

TEST(ScriptExpressionResult, NumbersAndTextsOfWholeExpressions) {
  TestHOST host;
  // Texts are made per case: a code buffer owns the texts of its constants.
  const struct {
    BINARY expr;
    bool asText;
    int status;
    double number;
    const char* text;
  } kCases[] = {
      {{TYPE_INTEGER, Int(7), TK_PLUS, TYPE_DOUBLE, Dbl(2.5)}, false, 0x4000, 9.5, nullptr},
      {{TYPE_INTEGER, Int(7), TK_DIV, TYPE_INTEGER, Int(2)}, false, 0x4000, 3.0, nullptr},
      {{TYPE_STRING, {}, TK_PLUS, TYPE_STRING, {}}, true, 0x4000, 0, "abcd"},
      // No implicit conversion between numbers and texts.
      {{TYPE_STRING, {}, TK_PLUS, TYPE_STRING, {}}, false, 0x4012, -1, nullptr},
      {{TYPE_INTEGER, Int(1), TK_PLUS, TYPE_INTEGER, Int(2)}, true, 0x4012, 0, nullptr},
  };
  for (const auto& c : kCases) {
    BINARY b = c.expr;
    if (b.lt == TYPE_STRING) b.l = Text("ab");
    if (b.rt == TYPE_STRING) b.r = Text("cd");
    CodeBUFFER code;
    Build(code, b);
    ScriptRUNNER runner(0);
    runner.InitRunner(&code, &host, nullptr);
    if (c.asText) {
      char* s = nullptr;
      EXPECT_EQ(Hex(runner.GetStringResult(&s)), Hex(c.status));
      if (c.text) {
        ASSERT_NE(s, nullptr);
        EXPECT_STREQ(s, c.text);
      } else {
        EXPECT_EQ(s, nullptr);
      }
      std::free(s);  // the caller's own copy
    } else {
      double d = -1;
      EXPECT_EQ(Hex(runner.GetDigitResult(&d)), Hex(c.status));
      EXPECT_EQ(d, c.number);
    }
  }
}

}  // namespace
