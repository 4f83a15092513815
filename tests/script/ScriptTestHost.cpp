/*
 * Compiles script text, runs it on a fresh runner against a small in-memory host, and returns both
 * statuses, a line number and the output in one record. A function name resolves to an id, and
 * that id later picks both a declaration row and a branch of the call switch, so table order and
 * case numbers must stay in step. PRINT text gathers in the host, while INPUT takes replies from a
 * queue and records the defaults and prompts it was offered.
 */
#include "tests/script/ScriptTestHost.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

namespace {

std::uint16_t kIntParam[] = {TYPE_INTEGER};
std::uint16_t kAnyParam[] = {TYPE_ANY};
std::uint8_t kRef[] = {1};
std::uint16_t kStrParam[] = {TYPE_STRING};

// A row's index plus 0x10000 is the function's id, and CallFunction switches on the same index:
// Shout is row 5, id 0x10005, case 5. Add new rows at the end, since one put in the middle shifts
// the later cases.
FuncDECLARE kRows[] = {
    {"Twice", TYPE_INTEGER, 0, 1, nullptr, kIntParam, nullptr},
    {"PageChange", TYPE_INTEGER, 0, 0, nullptr, nullptr, nullptr},
    {"Refuse", TYPE_INTEGER, 0, 0, nullptr, nullptr, nullptr},
    {"SetArg", TYPE_INTEGER, 0, 1, kRef, kIntParam, nullptr},
    {"Describe", TYPE_STRING, 0, 1, kRef, kAnyParam, nullptr},
    {"Shout", TYPE_STRING, 0, 1, nullptr, kStrParam, nullptr},
    {"Nothing", TYPE_STRING, 0, 0, nullptr, nullptr, nullptr},
    {"Exhaust", TYPE_INTEGER, 0, 0, nullptr, nullptr, nullptr},
    // Host texts made in blocks a text of the variable had: Reuse takes the
    // variable's text, gives it an empty one and answers "ab" written into
    // the block it took; Shorten writes "ab" into the variable's own block.
    {"Reuse", TYPE_STRING, 0, 1, kRef, kStrParam, nullptr},
    {"Shorten", TYPE_INTEGER, 0, 1, kRef, kStrParam, nullptr},
    // Lets out an exception of its own.
    {"Explode", TYPE_INTEGER, 0, 0, nullptr, nullptr, nullptr},
};
constexpr int kRowCount = sizeof kRows / sizeof kRows[0];

}  // namespace

TestHOST::TestHOST() = default;

int TestHOST::LookupFunction(const char* name) {
  for (int i = 0; i < kRowCount; ++i)
    if (ScriptNameEqual(kRows[i].name, name)) return 0x10000 + i;
  return -1;
}

int TestHOST::IsConstant(const char* name) {
  return ScriptNameEqual(name, "PI") || ScriptNameEqual(name, "TRUE") || ScriptNameEqual(name, "HELLO") ||
         ScriptNameEqual(name, "SMALLBYTE");
}

// The names must match those IsConstant accepts; for another name the record is left as it came.
void TestHOST::GetConstant(const char* name, CONSTVALUE* rec) {
  if (ScriptNameEqual(name, "PI")) {
    rec->type = TYPE_DOUBLE;
    rec->v.d = 3.141592653589793;
  } else if (ScriptNameEqual(name, "TRUE")) {
    rec->type = TYPE_INTEGER;
    rec->v.i = 1;
  } else if (ScriptNameEqual(name, "HELLO")) {
    rec->type = TYPE_STRING;
    rec->v.s = ScriptStrDup("hello");
  } else if (ScriptNameEqual(name, "SMALLBYTE")) {
    rec->type = TYPE_BYTE;
    // Wider than a byte on purpose of the type: v.i holds 511, while a reader that narrows it to a
    // byte gets 255.
    rec->v.i = 0x1FF;
  }
}

FuncDECLARE* TestHOST::GetFuncDeclare(int id) {
  if (id < 0x10000 || id >= 0x10000 + kRowCount) return nullptr;
  return &kRows[id - 0x10000];
}

VALUE* TestHOST::CallFunction(ScriptRUNNER*, int id, void** args, int* status) {
  ++calls;
  auto* r = new VALUE{};
  switch (id - 0x10000) {
    case 0: r->i = static_cast<VALUE*>(args[0])->i * 2; break;
    // A status set here travels beside the result, which is still allocated and returned.
    case 1: *status = 0x4001; break;
    case 2: *status = 0x4002; break;
    case 3: static_cast<VALUE*>(args[0])->i = 42; break;
    case 4: {
      auto* v = static_cast<VarVALUE*>(args[0]);
      std::string s = std::to_string(v->type) + ":" + std::to_string(v->Count());
      r->s = ScriptStrDup(s.c_str());
      break;
    }
    case 5: {
      std::string s = static_cast<VALUE*>(args[0])->s;
      s += "!";
      r->s = ScriptStrDup(s.c_str());
      break;
    }
    case 7:
      // Memory runs out inside the call.
      delete r;
      throw std::bad_alloc();
    case 8: {
      auto* v = static_cast<VALUE*>(args[0]);
      r->s = v->s;
      // One zero byte is an empty text, so the variable keeps a block of its own after losing the
      // old one.
      v->s = static_cast<char*>(std::calloc(1, 1));
      // Writes three bytes, so the variable's text must have had at least two characters.
      std::strcpy(r->s, "ab");
      break;
    }
    case 9: std::strcpy(static_cast<VALUE*>(args[0])->s, "ab"); break;
    case 10:
      // The throw skips the return, so the result has to be freed here.
      delete r;
      throw std::runtime_error("the built-in failed");
    default: break;
  }
  return r;
}

void TestHOST::Print(const char* text, int newLine) {
  output += text;
  if (newLine) output += "\n";
}

int TestHOST::Input(char** prompts, char** defaults, char** results, int count) {
  std::vector<std::string> d, p;
  for (int i = 0; i < count; ++i) {
    d.push_back(defaults[i] ? defaults[i] : "(null)");
    p.push_back(prompts[i] ? prompts[i] : "(null)");
  }
  // Recorded before the reply is looked at, so a cancelled INPUT leaves its defaults and prompts
  // too.
  inputDefaults.push_back(d);
  inputPrompts.push_back(p);
  if (answers.empty()) return 0;
  std::vector<std::string> a = answers.front();
  answers.pop_front();
  if (a.empty()) return 0;
  // Stops at the shorter of the two counts; results without a reply are not touched.
  for (int i = 0; i < count && i < static_cast<int>(a.size()); ++i) results[i] = ScriptStrDup(a[i].c_str());
  return 1;
}

RunRESULT RunScript(const std::string& src, int kind, TestHOST* host, GlobalCONTEXT* context) {
  RunRESULT r;
  TestHOST own;
  if (!host) host = &own;
  GlobalCONTEXT ownContext;
  if (!context && kind == PGT_GLOBAL_DEF) context = &ownContext;
  ScriptSCANNER scanner;
  CodeBUFFER* code = nullptr;
  r.compile = scanner.DoScan(src.c_str(), host, kind, context, code);
  r.line = scanner.CurrentLine();
  if (r.compile != SCRIPT_OK) return r;
  std::unique_ptr<CodeBUFFER> owned(code);
  ScriptRUNNER runner(1);
  runner.InitRunner(code, host, context);
  // The context cannot be null here, because a missing one was replaced by ownContext for this
  // kind.
  if (kind == PGT_GLOBAL_DEF) context->PrepareRunning(&runner);
  if (kind == PGT_CONDITION) {
    int yes = 0;
    r.run = runner.GetConditionResult(&yes);
    r.output = std::to_string(yes);
  } else {
    r.run = runner.DoRun(0);
    r.output = host->output;
  }
  r.line = runner.CurrentLine();
  if (context == &ownContext) ownContext.FreeAllVar();
  // The runner is a local, so a caller's context would otherwise keep a pointer to a destroyed
  // object.
  if (context && kind == PGT_GLOBAL_DEF) context->pGlobalRunner = nullptr;
  return r;
}

std::string Hex(int status) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%04X", status);
  return b;
}
