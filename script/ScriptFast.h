// The runner's translated expressions: a tree of operations per code
// position, built from the records the second time the position is evaluated.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "script/ScriptValue.h"

struct ExFuncDECLARE;
class CodeBUFFER;

enum FastOP : std::uint8_t {
  FX_CONST,  // constant of the code buffer
  FX_VAR,    // scalar variable, parameter or the function's result
  FX_ELEM,   // array element: n index operands from list[a]
  FX_NEG,    // unary minus of a
  FX_ARITH,  // a tok b for "+", "-", "*", "/", "\", MOD
  FX_CMP,    // comparison or LIKE
  FX_NOT,
  FX_LOGIC,  // AND, OR, XOR
  FX_PAREN,  // a full expression in parentheses
  FX_CALL    // script function: n arguments from list[a]
};

struct FastNODE {
  FastOP op = FX_CONST;
  std::uint8_t tok = 0;    // operator record; record kind of a variable
  std::uint16_t type = 0;  // type of the result; 0 when the operation always fails
  std::int32_t idx = 0;    // variable, local or parameter index
  std::int32_t a = -1, b = -1;
  std::int32_t n = 0;
  VALUE k{};                      // constant; a text stays the constant table's
  ExFuncDECLARE* fn = nullptr;    // called function
};

// The flat form of a numeric expression: operations in evaluation order on
// registers whose types are known when it is made, so that none is looked at
// while it runs.
enum FastINSOP : std::uint8_t {
  FI_END,    // r[a] is the result
  FI_VAR,    // r[d] = scalar script variable idx
  FI_VARW,   // FI_VAR, then FI_D2IW
  FI_VARC,   // FI_VAR, then FI_D2IC
  FI_VARD,   // FI_VAR, then FI_I2D
  FI_LOC,    // r[d] = scalar local idx
  FI_PARAM,  // r[d] = parameter idx
  FI_RES,    // r[d] = the running call's result
  FI_ELEM,   // r[d] = element of variable idx (kind in tok), n index registers from regs[a]
  FI_ADDR,   // the assignment's target: scalar (n 0) or element, as FI_ELEM
  FI_STORE,  // target = r[a], already converted to the target's type
  FI_STOREV, // the same into scalar script variable idx of type `type`
  FI_STORER, // the same into the running call's result
  FI_STOREP, // the same into parameter idx
  FI_ACCD,   // DOUBLE script variable idx += r[a], a double: v = v + value
  FI_ACCDI,  // the same with r[a] an integer
  FI_I2D,
  FI_D2IW,   // truncated, low 32 bits kept (conversion)
  FI_D2IC,   // truncated and clamped (indexes, right operands of AND, OR, XOR)
  FI_ADDI, FI_SUBI, FI_MULI, FI_DIVI, FI_IDIVI, FI_MODI,
  FI_ADDD, FI_SUBD, FI_MULD, FI_DIVD,
  FI_NEGI, FI_NEGD,
  FI_GTI, FI_EQI, FI_LTI, FI_GEI, FI_LEI, FI_NEI,  // in the order of the comparison records
  FI_GTD, FI_EQD, FI_LTD, FI_GED, FI_LED, FI_NED,
  FI_ZERO,   // LIKE between numbers
  FI_NOTI, FI_NOTD,
  FI_ANDI, FI_ORI, FI_XORI,
  FI_CALL,   // r[d] = fn(n argument registers from regs[a])
  // Texts, in statements that run no script code: registers hold texts that
  // belong to variables, constants or the program's own buffers.
  FI_SCAT,   // r[d] = r[a] + r[b], built in buffer idx
  FI_SCMP,   // r[d] = r[a] tok r[b]: comparison or LIKE
  FI_SSTOREV,// STRING script variable idx = a copy of r[a]
  // Statements of a block:
  FI_IF,     // single-line IF at idx on r[a] (tok 1: a double); false: on at jump, or at record n
  FI_ENDCHK, // after a statement that ran script code: END stops here (idx the next record)
  FI_NEXT,   // NEXT at idx; the loop runs again from the first operation when its body is n
  FI_ENDFN,  // END FUNCTION, idx the record after it
  FI_DONE,   // the block ends; execution goes on at idx
  FI_COUNT
};

struct FastEXPR;
struct FastSTMT;

constexpr int kFlatRegs = 64;
constexpr std::uint32_t kMaxFlatArgs = 16;

struct FastINS {
  FastINSOP op = FI_END;
  std::uint8_t d = 0, a = 0, b = 0;
  std::uint8_t tok = 0;
  std::uint16_t depth = 0;   // FI_CALL: expression nesting at the call
  std::uint16_t type = 0;    // FI_ADDR: the target's type
  std::int32_t idx = 0;
  std::int32_t n = 0;
  VALUE k{};
  const FastEXPR* x = nullptr;  // loads: the tree and node that read the
  std::int32_t node = -1;       // variable the slow way, for its status
  // The line current while the operation runs; -1 when it is the one found on
  // entry or left by a call earlier in the statement. A block sets no line as
  // it goes: the line is made current where it can be seen (a stop, a call,
  // the end of a function).
  std::int32_t line = -1;
  ExFuncDECLARE* fn = nullptr;
  std::int32_t jump = -1;  // FI_IF: the operation to go on at
  // FI_CALL: the called body's translated run, found on the first call that
  // has one, with the code position and line the lookup leaves behind
  // (bodyLine -1: the line stays). Both belong to the same cache.
  // bodyRoom: the deepest expression nesting the call may start from for
  // the body's program to stay within the limit.
  mutable const FastSTMT* body = nullptr;
  mutable std::int32_t bodyPc = -1, bodyLine = -1, bodyRoom = -1;
};

struct FastPROG {
  std::vector<FastINS> ins;
  std::vector<std::uint8_t> regs;  // index and argument registers
  std::vector<VALUE> consts;       // constant k is register kFlatRegs - 1 - k
  mutable std::vector<std::string> texts;  // buffers of concatenations
  std::uint16_t type = 0;          // type of the result
  int maxDepth = 0;                // deepest nesting relative to the start
  bool calls = false;
};

// A script function called by a flat program and run in the same loop as
// its caller: where the caller goes on when the call ends, and the call's
// arguments and registers.
struct FlatCALL {
  const FastPROG* prog = nullptr;
  const FastINS* at = nullptr;  // the call
  VALUE* r = nullptr;
  VALUE* target = nullptr;
  const void* pin = nullptr;
  void** params = nullptr;
  VALUE* res = nullptr;
  const FastPROG* loaded = nullptr;  // the program whose constants regs holds
  int base = 0;
  VALUE args[kMaxFlatArgs]{};  // constant arguments
  void* argp[kMaxFlatArgs + 1]{};  // the parameters, then null
  VALUE regs[kFlatRegs]{};
};

struct FastEXPR {
  std::vector<FastNODE> nodes;
  std::vector<std::int32_t> list;
  std::int32_t root = -1;
  std::int32_t end = 0;                  // the record after the expression
  const ExFuncDECLARE* frame = nullptr;  // the call it was translated in
  bool usesFrame = false;                // reads locals, parameters or the result
  bool calls = false;                    // runs script code while it is evaluated
  std::unique_ptr<FastPROG> prog;        // the flat form, when it has one
};

// A value met during evaluation; a text that is not owned belongs to a
// constant or a variable and is copied before it is kept.
struct FastVAL {
  VALUE v{};
  int t = 0;
  bool own = false;
};

// A statement with the line record before it and the end-of-statement
// record after it, run in one step.
enum FastSTMTKIND : std::uint8_t {
  FS_SKIP,    // line record or end of statement alone
  FS_ASSIGN,  // variable = expression
  FS_NEXT,
  FS_IF,      // IF condition THEN
  FS_ENDFUNC, // END FUNCTION
  FS_BLOCK,   // a run of statements as one flat program; head is the first on its own
  FS_OTHER    // any other statement, run by the record reader
};

struct FastSTMT {
  FastSTMTKIND kind = FS_SKIP;
  std::uint8_t tok = 0;     // FS_OTHER: the statement's record
  bool hasLine = false;
  std::int32_t line = 0;
  std::int32_t at = 0;      // where it starts, its line record included
  std::int32_t pos = 0;     // the statement's first record
  std::int32_t next = 0;    // FS_SKIP: the record after; FS_ASSIGN: after the statement's end
  const FastEXPR* target = nullptr;  // FS_ASSIGN: the variable and the value
  const FastEXPR* value = nullptr;   // FS_IF: the condition
  std::unique_ptr<FastPROG> prog;    // FS_ASSIGN: target, value and store in one; FS_BLOCK: all
  const FastSTMT* head = nullptr;    // FS_BLOCK
  const ExFuncDECLARE* frame = nullptr;  // FS_BLOCK: the call its statements were translated in
  bool usesFrame = false;                // FS_BLOCK: reads locals, parameters or the result
  std::int32_t ifNext = -1, ifEnd = -1;  // FS_IF: the IF record's positions
  bool ifSingle = false;
};

struct FastCACHE {
  const CodeBUFFER* code = nullptr;
  // Per record: 0 not met, 1 met once, 2 not translatable, 3 + k expression k.
  std::vector<std::int32_t> at;
  std::vector<std::unique_ptr<FastEXPR>> exprs;
  // Per record that starts a statement, numbered as above.
  std::vector<std::int32_t> stmtAt;
  std::vector<std::unique_ptr<FastSTMT>> stmts;
  std::vector<const FastSTMT*> stmtPtr;  // per record: its statement once translated
};

// The flat program of a translated expression, or of an assignment of one to
// a translated target; null when some part has no flat form.
std::unique_ptr<FastPROG> ScriptMakeFlatExpr(const FastEXPR& x);
std::unique_ptr<FastPROG> ScriptMakeFlatAssign(const FastEXPR& target, const FastEXPR& value);
// A run of translated statements (assignments with a flat form, lines alone,
// and a closing NEXT or END FUNCTION) starting at start; null when it has none.
std::unique_ptr<FastPROG> ScriptMakeFlatBlock(const std::vector<const FastSTMT*>& stmts, std::int32_t start);
