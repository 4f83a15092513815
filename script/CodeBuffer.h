// The compiled form of one script: a byte stream of token records and the
// tables of function declarations, TYPEs, constants, DATA items and variables.
//
// Every record starts with its total length and its token. Positions inside
// the stream are signed 32-bit little-endian byte offsets, -1 when unlinked.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "script/ScriptValue.h"

// Finds a name in a list that only grows, letter case ignored as
// ScriptNameEqual ignores it: the position of its first entry, or -1.
// Entries added since the last lookup are taken in at the next one, so that
// a program of many names is not searched from its start for every name.
class ScriptNameINDEX {
 public:
  template <class NameAt>
  int Find(const char* name, std::size_t count, NameAt nameAt) const {
    if (count < m_indexed) Clear();
    for (; m_indexed < count; ++m_indexed) m_first.emplace(Key(nameAt(m_indexed)), static_cast<int>(m_indexed));
    auto it = m_first.find(Key(name));
    return it == m_first.end() ? -1 : it->second;
  }
  // After the list was emptied.
  void Clear() const {
    m_first.clear();
    m_indexed = 0;
  }

 private:
  static std::string Key(const char* name);
  mutable std::unordered_map<std::string, int> m_first;
  mutable std::size_t m_indexed = 0;
};

// Record tokens.
enum : std::uint8_t {
  TK_VAR = 0,       // script variable
  TK_LOCAL = 1,     // local of the function being compiled
  TK_PUBVAR = 2,    // PUBLIC variable
  TK_PARAM = 3,     // parameter
  TK_RESULT = 4,    // the function's own name: its result
  TK_MEMBER = 5,    // TYPE member
  TK_CONST = 6,     // constant
  TK_LABEL = 7,     // label operand of GOTO, GOSUB, RESTORE
  FUNCBEGIN = 9,    // FUNCTION header, {6, 9, position after the body}
  TK_BUILTIN = 10,
  TK_PUBFUNC = 11,
  TK_FUNC = 12,
  TK_IF = 15,       // {11, 15, next branch, end, single-line flag}
  TK_THEN = 16,
  TK_ELSEIF = 17,   // {6, 17, next branch}
  TK_ELSE = 18,
  TK_ENDIF = 19,
  TK_FOR = 20,      // {6, 20, exit}
  TK_TO = 21,
  TK_STEP = 22,
  TK_NEXT = 23,
  TK_GOTO = 24,
  TK_GOSUB = 25,
  TK_RETURN = 26,
  TK_END = 27,
  TK_INPUT = 28,
  TK_PRINT = 29,
  TK_DIM = 30,
  TK_AS = 31,
  TK_TYPE = 32,
  TK_EXIT = 33,
  TK_DO = 34,       // {6, 34, exit}
  TK_WHILE = 35,
  TK_UNTIL = 36,
  TK_LOOP = 37,
  TK_FUNCTION = 38,
  TK_SUB = 39,
  TK_BYVAL = 40,
  TK_BYREF = 41,
  TK_BREAKPOINT = 42,
  TK_LIB = 43,
  TK_DECLARE = 44,
  TK_PUBLIC = 45,
  TK_READ = 46,
  TK_DATA = 47,
  TK_RESTORE = 48,
  TK_REM = 49,
  TK_TREAT = 51,
  TK_REDIM = 52,
  TK_PRESERVE = 53,
  TK_MOD = 54,
  TK_XOR = 55,
  TK_LIKE = 56,
  TK_MUL = 60,
  TK_PLUS = 61,
  TK_MINUS = 62,
  TK_DIV = 63,
  TK_IDIV = 64,
  TK_POW = 65,
  TK_GT = 66,
  TK_EQ = 67,
  TK_LT = 68,
  TK_GE = 69,
  TK_LE = 70,
  TK_NE = 71,
  TK_LPAREN = 72,
  TK_RPAREN = 73,
  TK_COMMA = 74,
  TK_SEMI = 75,
  TK_DOT = 78,
  TK_LINE = 79,     // {6, 79, 1-based line}
  TK_EOS = 80,      // end of statement
  TK_EOC = 81,      // end of code
  TK_AND = 82,
  TK_OR = 83,
  TK_NOT = 84
};

// One record as built by the compiler: Length bytes of it are appended.
struct CODE {
  std::uint8_t Length;
  std::uint8_t Token;
  std::uint8_t Data[9];
};

// Constant and DATA item: a type code and its value; a type-6 text is owned.
struct CONSTVALUE {
  std::uint8_t type = TYPE_INTEGER;
  VALUE v{};
};

struct VarDEFINE {
  std::string name;
  std::uint16_t type = TYPE_DOUBLE;
  std::int32_t fixLen = 0;
  std::int32_t dims = 0;  // -1: declared with "()", sized by REDIM
  std::vector<std::int32_t> sizes;
  std::int32_t line = 0;  // of its DIM; 0 for a variable made by its first use
};

struct MemberDEFINE : VarDEFINE {};

struct StructDEFINE {
  std::string name;
  std::vector<MemberDEFINE> members;
  std::int32_t Count() const { return static_cast<std::int32_t>(members.size()); }
  // Members by name; and the values one value of the TYPE holds, counted
  // once (-1 until then).
  ScriptNameINDEX memberIndex;
  mutable std::int64_t valueCount = -1;
};

// A signature; the rows of the built-in table begin with one, so it stays a
// plain aggregate.
struct FuncDECLARE {
  const char* name;
  std::uint16_t ResultType;
  std::uint32_t ResultLen;
  std::uint32_t ParamCount;
  std::uint8_t* ByRef;        // may be null: all BYVAL
  std::uint16_t* ParamType;
  std::uint32_t* ParamLen;
};

class CodeBUFFER;

// A declared or defined script function; owns its name and arrays.
struct ExFuncDECLARE : FuncDECLARE {
  char* LibName = nullptr;          // DECLARE ... LIB, else null
  std::int32_t BodyPos = -1;        // record after FUNCBEGIN
  const CodeBUFFER* BodyCode = nullptr;  // the buffer that holds the body
  void* Entry = nullptr;            // bound library function
  std::vector<VarDEFINE> Locals;
  ScriptNameINDEX localIndex;

  ExFuncDECLARE();
  ~ExFuncDECLARE();
  ExFuncDECLARE(const ExFuncDECLARE&) = delete;
  ExFuncDECLARE& operator=(const ExFuncDECLARE&) = delete;

  void SetName(const char* n);
  void SetParams(std::uint32_t count);  // allocates the three arrays
  int AddLocal(const char* name, std::uint16_t type, std::int32_t dims,
               const std::int32_t* sizes, std::int32_t fixLen);
  int LookupLocal(const char* name) const;
  bool SameSignature(const ExFuncDECLARE& o) const;
};

bool ScriptNameEqual(const char* a, const char* b);  // ASCII case-insensitive
// A member of a TYPE by name (ScriptNameEqual), or -1.
int ScriptMemberIndex(const StructDEFINE& def, const char* name);

class CodeBUFFER {
 public:
  CodeBUFFER();
  ~CodeBUFFER();
  CodeBUFFER(const CodeBUFFER&) = delete;
  CodeBUFFER& operator=(const CodeBUFFER&) = delete;

  void AddCode(const CODE* rec);
  void AddCommCode(std::uint16_t token);
  void AddIndexCode(std::uint16_t kind, std::int32_t value);
  int LookupVarDefine(const char* name) const;
  int LookupFunction(const char* name) const;
  int LookupStruct(const char* name) const;
  int LookupComponent(const char* name, int type) const;
  const MemberDEFINE* GetItemNode(int index, int type) const;
  int AddVarDefine(const char* name, std::uint16_t type, std::int32_t dims,
                   const std::int32_t* sizes, std::int32_t fixLen);
  ExFuncDECLARE* AddFuncDecl(ExFuncDECLARE* decl);
  int AddConst(std::uint8_t type, VALUE v);
  int AddData(std::uint8_t type, VALUE v);
  int AddTypeDef(StructDEFINE* def);
  // First record from pos on (itself included) with that token; -1 when an
  // end-of-code record (or, with withinStatement, an end of statement) comes first.
  std::int32_t FindCode(std::int32_t pos, std::uint8_t token, bool withinStatement) const;

  // Stream access.
  const std::uint8_t* Code() const { return code.data(); }
  std::int32_t Size() const { return static_cast<std::int32_t>(code.size()); }
  std::uint8_t Len(std::int32_t pos) const {
    if (pos < 0 || static_cast<std::size_t>(pos) + 2 > code.size()) return 2;
    std::uint8_t l = code[static_cast<std::size_t>(pos)];
    return l < 2 ? 2 : l;
  }
  // 81 (end of code) outside the stream.
  std::uint8_t Tok(std::int32_t pos) const {
    if (pos < 0 || static_cast<std::size_t>(pos) + 2 > code.size()) return 81;
    return code[static_cast<std::size_t>(pos) + 1];
  }
  std::int32_t Value(std::int32_t pos, int slot = 0) const {
    std::int64_t at = static_cast<std::int64_t>(pos) + 2 + 4 * slot;
    if (pos < 0 || at + 4 > static_cast<std::int64_t>(code.size())) return -1;
    const std::uint8_t* p = code.data() + at;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                     (static_cast<std::uint32_t>(p[2]) << 16) |
                                     (static_cast<std::uint32_t>(p[3]) << 24));
  }
  void SetValue(std::int32_t pos, int slot, std::int32_t v);
  std::uint8_t* Mutable(std::int32_t pos) { return code.data() + pos; }

  static constexpr int kMaxTypes = 30000;

  std::vector<std::uint8_t> code;
  std::vector<std::unique_ptr<ExFuncDECLARE>> funcs;
  std::vector<StructDEFINE> types;
  std::vector<CONSTVALUE> consts;
  std::vector<CONSTVALUE> data;
  std::vector<VarDEFINE> vars;

 private:
  ScriptNameINDEX m_varIndex, m_funcIndex, m_typeIndex;
};

// The eight basic type names in lookup order; index = type code.
extern const char* const kBasicTypeNames[8];
