// The built-in functions and constants of the script language: two static
// tables that a host looks names up in while a script is compiled and whose
// handlers it calls while the script runs.
#pragma once

#include <cstdint>

#include "script/CodeBuffer.h"
#include "script/ScriptValue.h"

class ScriptRUNNER;

// Every handler takes the runner of the call, one argument pointer per
// parameter (a VALUE for a typed parameter, a VarVALUE for an ANY one) and
// the status word (0x4000 on entry), and answers a new zero-filled VALUE of
// the row's result type; a text result is malloc'd.
using BuiltinHANDLER = VALUE* (*)(ScriptRUNNER* runner, void** args, int* status);

// Groups of the table.
enum : std::uint32_t {
  BG_MATH = 0,
  BG_STRINGS = 1,
  BG_TIME = 2,
  BG_PAGES = 3,
  BG_EFFECTS = 4,
  BG_OBJECTS = 5,
  BG_FILES = 6,
  BG_MEDIA = 7,
  BG_WINDOW = 8
};

// One built-in: its signature first, so that the engine checks and
// evaluates its arguments as for any declared function.
struct SystemFUNC : FuncDECLARE {
  BuiltinHANDLER handler;
  std::uint32_t group;
  std::uint32_t reserved;
};

constexpr int kBuiltinCount = 120;
constexpr int kBuiltinBase = 0x10000;

// Statuses the built-ins set beyond the engine's own.
constexpr int BST_BAD_ARGUMENT = 0x4002;
constexpr int BST_BAD_OUTPUT = 0x4012;
constexpr int BST_CANNOT_OPEN = 0x4500;
constexpr int BST_NO_FILE = 0x4501;
constexpr int BST_WRONG_MODE = 0x4502;

// The table, in id order (id = 0x10000 + row), and its row count.
extern SystemFUNC SystemFunc[kBuiltinCount];
extern const std::uint32_t SystemFuncCount;

struct SystemCONST {
  const char* name;  // null ends the table
  std::uint16_t type;
  std::int32_t i;
  double d;
  const char* s;
};
extern const SystemCONST SystemConst[];

// Row of a name (case-insensitive), or -1.
int FindBuiltinRow(const char* name);
// The first constant of that name (case-insensitive), or null.
const SystemCONST* FindBuiltinConst(const char* name);
// The row of an id, or null outside the table.
SystemFUNC* BuiltinRowOfId(int id);
// Installs the handler of a row; the player fills in the rows that need a
// play window. Null restores the row's own handler.
void SetBuiltinHandler(int row, BuiltinHANDLER handler);

// ---- result records
VALUE* NewIntValue(std::int32_t n);
VALUE* NewPairValue(std::int32_t a, std::int32_t b);
VALUE* NewStringValue(const char* text);
// A text block of the script's allocator (ScriptTextAlloc), owned from here.
VALUE* NewOwnedStringValue(char* text);
VALUE* NewDoubleValue(double d);

// ---- argument access
inline std::int32_t ArgInt(void** args, int i) { return static_cast<VALUE*>(args[i])->i; }
inline double ArgDouble(void** args, int i) { return static_cast<VALUE*>(args[i])->d; }
inline const char* ArgText(void** args, int i) {
  const char* s = static_cast<VALUE*>(args[i])->s;
  return s ? s : "";
}
inline VarVALUE* ArgVar(void** args, int i) { return static_cast<VarVALUE*>(args[i]); }

// Stores a text into the first element of a variable: a STRING gets a copy,
// a STRING*n at most n bytes. 0 for a variable of another type.
int StoreTextInVar(VarVALUE* var, const char* text, std::size_t n);
// Reads a number from an ANY argument: integers and doubles as they are,
// texts as Val reads them; 0 for other types.
double VarNumber(const VarVALUE* var);
// Stores an integer into an ANY variable of a numeric or text type; 0 for a
// variable that cannot hold it.
int StoreIntInVar(VarVALUE* var, std::int32_t n);

// ---- handlers of the groups that need no play window
VALUE* BuiltinZeroResult(const SystemFUNC& row);

// ---- the host operations over the tables, shared by every host
// Built-in id of a name, or -1; with playerRows 0 the rows that need a play
// window are not offered.
int BuiltinLookupId(const char* name, int playerRows = 1);
// Fills a constant record from the first constant of that name; untouched
// when there is none. A text is a new copy owned by the record.
void BuiltinGetConstant(const char* name, CONSTVALUE* rec);
// Calls the handler of an id; null outside the table.
VALUE* BuiltinCall(ScriptRUNNER* runner, int id, void** args, int* status);
// True for a row whose work needs a play window.
bool BuiltinNeedsPlayer(int row);
