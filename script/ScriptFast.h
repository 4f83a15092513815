// The runner's translated expressions: a tree of operations per code
// position, built from the records the second time the position is evaluated.
#pragma once

#include <cstdint>
#include <memory>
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

struct FastEXPR {
  std::vector<FastNODE> nodes;
  std::vector<std::int32_t> list;
  std::int32_t root = -1;
  std::int32_t end = 0;                  // the record after the expression
  const ExFuncDECLARE* frame = nullptr;  // the call it was translated in
  bool usesFrame = false;                // reads locals, parameters or the result
  bool calls = false;                    // runs script code while it is evaluated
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
  FS_ENDFUNC, // END FUNCTION
  FS_OTHER    // any other statement, run by the record reader
};

struct FastSTMT {
  FastSTMTKIND kind = FS_SKIP;
  std::uint8_t tok = 0;     // FS_OTHER: the statement's record
  bool hasLine = false;
  std::int32_t line = 0;
  std::int32_t pos = 0;     // the statement's first record
  std::int32_t next = 0;    // FS_SKIP: the record after; FS_ASSIGN: after the statement's end
  const FastEXPR* target = nullptr;  // FS_ASSIGN: the variable and the value
  const FastEXPR* value = nullptr;
};

struct FastCACHE {
  const CodeBUFFER* code = nullptr;
  // Per record: 0 not met, 1 met once, 2 not translatable, 3 + k expression k.
  std::vector<std::int32_t> at;
  std::vector<std::unique_ptr<FastEXPR>> exprs;
  // Per record that starts a statement, numbered as above.
  std::vector<std::int32_t> stmtAt;
  std::vector<std::unique_ptr<FastSTMT>> stmts;
};
