// TYPE definitions as a runner finds them: the basic types by their names,
// a script's own TYPEs and the title's shared ones.
#include <gtest/gtest.h>

#include <memory>

#include "tests/script/ScriptTestHost.h"

namespace {

// Both scans share one GlobalCONTEXT: the title's definitions go in first, then the program is
// scanned, and the runner gets the program together with that context.
TEST(ScriptTypeDef, RunnerFindsBasicOwnAndSharedTypes) {
  TestHOST host;
  GlobalCONTEXT context;
  ScriptSCANNER scanner;
  CodeBUFFER* code = nullptr;
  ASSERT_EQ(Hex(scanner.DoScan("PUBLIC TYPE Shared\n a AS INTEGER\n b AS STRING\nEND TYPE\n"
                               "TYPE Also\n c AS DOUBLE\nEND TYPE\n",
                               &host, PGT_GLOBAL_DEF, &context, code)),
            Hex(0x4000));
  // The scanner returns its result through the raw pointer, so it must be owned before the second
  // scan writes to the same variable.
  std::unique_ptr<CodeBUFFER> title(code);
  ASSERT_EQ(Hex(scanner.DoScan("TYPE Own\n x AS INTEGER\n y AS INTEGER\n z AS INTEGER\nEND TYPE\n", &host,
                               PGT_PROGRAM, &context, code)),
            Hex(0x4000));
  std::unique_ptr<CodeBUFFER> program(code);
  ScriptRUNNER runner(0);
  runner.InitRunner(program.get(), &host, &context);

  const char* const kBasic[] = {"ANY", "BYTE", "SHORT", "INTEGER", "DOUBLE", "SINGLE", "STRING", "STRING*"};
  // The loop index is the type number itself, so the order of kBasic is part of what is tested.
  for (int t = 0; t < 8; ++t) {
    const StructDEFINE* def = runner.GetTypeDef(t);
    ASSERT_NE(def, nullptr) << t;
    EXPECT_EQ(def->name, kBasic[t]);
    EXPECT_EQ(def->Count(), 0);
  }
  const struct {
    int type;
    const char* name;
    // "Also" is found although it is not PUBLIC.
    int members;
  } kUser[] = {{STRUCTBEGIN, "Own", 3}, {GLOBALSTRUCT, "Shared", 2}, {GLOBALSTRUCT + 1, "Also", 1}};
  for (const auto& c : kUser) {
    const StructDEFINE* def = runner.GetTypeDef(c.type);
    ASSERT_NE(def, nullptr) << c.type;
    EXPECT_EQ(def->name, c.name);
    EXPECT_EQ(def->Count(), c.members);
  }
  // The number just past the last type of each range yields null.
  EXPECT_EQ(runner.GetTypeDef(STRUCTBEGIN + 1), nullptr);
  EXPECT_EQ(runner.GetTypeDef(GLOBALSTRUCT + 2), nullptr);
}

}  // namespace
