// Value helpers shared by the runner and the global context.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "script/CodeBuffer.h"
#include "script/ScriptRunner.h"

class GlobalCONTEXT;

// TYPE definition of a code: 8.. in the code buffer, 0x8000.. in the context.
const StructDEFINE* ScriptTypeDef(int type, const CodeBUFFER* code, const GlobalCONTEXT* context);
// Gives a variable its own copy of the dimension sizes.
void ScriptSetSizes(VarVALUE* var, std::int32_t dims, const std::int32_t* sizes);
void ScriptInitValue(VALUE* v, int type, std::int32_t fixLen, const CodeBUFFER* code,
                     const GlobalCONTEXT* context);
void ScriptInitVarValue(VarVALUE* var, std::int32_t fixLen, const CodeBUFFER* code,
                        const GlobalCONTEXT* context);
std::int64_t ScriptValueCount(int type, const CodeBUFFER* code, const GlobalCONTEXT* context);
// What one value of the type weighs against kScriptMaxElements: its count,
// and for a STRING*n one more value for every kScriptBytesPerElement bytes
// of its text, so that long fixed texts are bounded by their bytes as
// arrays are by their values.
std::int64_t ScriptValueWeight(int type, std::int32_t fixLen, const CodeBUFFER* code, const GlobalCONTEXT* context);
// Whether a reference points into these elements or anything they own.
bool ScriptStorageReferenced(const VALUE* elems, std::int64_t count, int type);

// Binds every declaration that names a library: opens the library (kept in
// loaded) and finds the function under its name, then with "A" appended.
void ScriptBindLibraries(const std::vector<ExFuncDECLARE*>& decls, const std::vector<std::string>& folders,
                         std::vector<void*>& loaded);
void ScriptCloseLibraries(std::vector<void*>& loaded);

// Values one variable may hold (elements, and TYPE members within them):
// more could not be allocated.
constexpr std::int64_t kScriptMaxElements = std::int64_t{1} << 24;

// Texts grow by doubling in a loop quickly; past this size the memory would
// run out, so a concatenation is refused instead.
constexpr std::size_t kScriptMaxText = std::size_t{1} << 26;

// Nesting limit of full expressions (parentheses, indexes, arguments, calls).
constexpr int kScriptMaxDepth = 256;

// Counts one level of expression nesting for its lifetime.
struct DepthGUARD {
  int& d;
  explicit DepthGUARD(int& depth) : d(depth) { ++d; }
  ~DepthGUARD() { --d; }
  DepthGUARD(const DepthGUARD&) = delete;
  DepthGUARD& operator=(const DepthGUARD&) = delete;
  bool TooDeep() const { return d > kScriptMaxDepth; }
};

// Owns a temporary value of the runner until it is handed on.
struct TempVAL {
  VALUE v{};
  int t = TYPE_INTEGER;
  TempVAL() = default;
  TempVAL(const TempVAL&) = delete;
  TempVAL& operator=(const TempVAL&) = delete;
  ~TempVAL() {
    if (!IsNumType(static_cast<unsigned>(t))) ScriptRUNNER::KillValue(&v, t);
  }
};

// A double as INTEGER by truncation, saturating at the 32-bit range; NaN -> 0.
std::int32_t TruncClampSlow(double d);
inline std::int32_t TruncClamp(double d) {
  // Inside the 32-bit range the conversion itself truncates toward zero.
  if (d > -2147483649.0 && d < 2147483648.0) return static_cast<std::int32_t>(d);
  return TruncClampSlow(d);
}
// Truncation toward zero to 64 bits, low 32 bits kept; nothing representable -> 0.
std::int32_t TruncWrapSlow(double d);
inline std::int32_t TruncWrap(double d) {
  if (d > -2147483649.0 && d < 2147483648.0) return static_cast<std::int32_t>(d);
  return TruncWrapSlow(d);
}

// "+", "-", "*", "\\" and MOD of two numbers, the common case of ScriptArith;
// kScriptNotNumbers when an operand is not a number or the operator another.
constexpr int kScriptNotNumbers = -1;
inline int ScriptArithNum(int op, const VALUE& l, int lt, const VALUE& r, int rt, VALUE* out, int* outType) {
  bool li = IsIntType(static_cast<unsigned>(lt)), ri = IsIntType(static_cast<unsigned>(rt));
  if (!(li || IsDoubleType(static_cast<unsigned>(lt))) || !(ri || IsDoubleType(static_cast<unsigned>(rt))))
    return kScriptNotNumbers;
  out->raw = 0;
  if (op == TK_IDIV || op == TK_MOD) {
    std::int32_t a = li ? l.i : TruncWrap(l.d);
    std::int32_t b = ri ? r.i : TruncWrap(r.d);
    if (b == 0) return 0x4044;
    if (a == INT32_MIN && b == -1)
      out->i = op == TK_IDIV ? INT32_MIN : 0;
    else
      out->i = op == TK_IDIV ? a / b : a % b;
    *outType = TYPE_INTEGER;
    return SCRIPT_OK;
  }
  if (op != TK_PLUS && op != TK_MINUS && op != TK_MUL) return kScriptNotNumbers;
  if (li && ri) {
    // 32-bit wrap-around arithmetic.
    auto a = static_cast<std::uint32_t>(l.i), b = static_cast<std::uint32_t>(r.i);
    out->i = static_cast<std::int32_t>(op == TK_PLUS ? a + b : op == TK_MINUS ? a - b : a * b);
    *outType = lt > rt ? lt : rt;
    return SCRIPT_OK;
  }
  double a = li ? l.i : l.d, b = ri ? r.i : r.d;
  out->d = op == TK_PLUS ? a + b : op == TK_MINUS ? a - b : a * b;
  *outType = TYPE_DOUBLE;
  return SCRIPT_OK;
}

// Stores a number into a numeric variable of type tt, converted as assignment
// converts (ScriptRUNNER::ConvertType).
inline void ScriptStoreNumber(VALUE* target, int tt, VALUE v, int vt) {
  if (IsIntType(static_cast<unsigned>(tt)) && IsDoubleType(static_cast<unsigned>(vt))) {
    std::int32_t i = TruncWrap(v.d);
    v.raw = 0;
    v.i = i;
  } else if (IsDoubleType(static_cast<unsigned>(tt)) && IsIntType(static_cast<unsigned>(vt))) {
    v.d = static_cast<double>(v.i);
  }
  *target = v;
}

// The operations of the expression levels on values that stay the caller's;
// a text result is new. Each returns 0x4000 or the error of the operation.
// "+", "-", "*", "/", "\" and MOD:
int ScriptArith(int op, const VALUE& l, int lt, const VALUE& r, int rt, VALUE* out, int* outType);
// The text of a STRING or STRING*n value.
inline const char* TextOf(const VALUE& v, int t) {
  if (t == TYPE_STRING) return v.s ? v.s : "";
  return FixText(v.f);
}
// "+" of an owned text of length len (ScriptTextLength) and a value, the
// text growing in place; 0x4012 when the value is no text or the result would
// be too long, the text then as it was.
int ScriptAppendText(char** text, std::size_t len, const VALUE& r, int rt);
// Unary minus in place.
int ScriptNegate(VALUE* v, int type);
// AND, OR and XOR of a numeric left operand; the result is INTEGER.
int ScriptLogic(int op, const VALUE& l, int lt, const VALUE& r, int rt, VALUE* out);
// NOT; the result is INTEGER.
int ScriptNot(const VALUE& v, int type, VALUE* out);
// An array index or the right operand of AND, OR, XOR: truncated and clamped.
int ScriptIndexOf(const VALUE& v, int type, std::int32_t* out);

inline bool ScriptRUNNER::ForAgain(ForENTRY& f) {
  double cur;
  if (IsIntType(f.type)) {
    // Past the top or the bottom of the 32-bit range the loop is over: the
    // sum would wrap around to the other end and start again from there.
    // The variable keeps the last value the body saw.
    const double next = static_cast<double>(f.var->i) + f.step;
    if (!(next > -2147483649.0 && next < 2147483648.0)) return false;
    f.var->i = TruncWrap(next);
    cur = f.var->i;
  } else {
    f.var->d += f.step;
    cur = f.var->d;
  }
  return f.step > 0 ? cur <= f.limit : cur >= f.limit;
}

// The host's break check, asked once this much work is done (g_scriptWork:
// so many statements or loop rounds, fewer when they move many bytes).
constexpr unsigned kScriptBreakEvery = 4096;
extern ScriptBreakCHECK g_scriptBreakCheck;

inline int ScriptRUNNER::CheckBreak() {
  g_scriptStatementBytes = 0;
  if (++g_scriptWork < kScriptBreakEvery) return SCRIPT_OK;
  const std::uint64_t work = g_scriptWork;
  g_scriptWork = 0;
  return g_scriptBreakCheck && g_scriptBreakCheck(work) ? SCRIPT_ABORT : SCRIPT_OK;
}

// Before each statement of a run or a call body: SCRIPT_ABORT once the step
// limit is used up or the host asks to stop.
inline int ScriptRUNNER::MayGoOn() {
  if (m_stepLimit > 0 && ++m_steps > m_stepLimit) return SCRIPT_ABORT;
  return CheckBreak();
}

// Frames of script-function calls, made and undone here for flat programs too.
inline void ScriptRUNNER::PushCall(ExFuncDECLARE* decl, void** args, VALUE* result) {
  CallFRAME& f = CallStack[nCallTop];
  f.decl = decl;
  f.pReturnValue = result;
  f.resultType = decl->ResultType;
  // A number starts as 0 (0.0 for doubles: all bits clear).
  if (IsNumType(decl->ResultType))
    f.pReturnValue->raw = 0;
  else
    InitValue(f.pReturnValue, decl->ResultType, static_cast<std::int32_t>(decl->ResultLen));
  f.ParamList = args;
  f.retPos = m_pc;
  f.exitFlag = 0;
  f.ifLevel = m_ifLevel;
  f.forCount = m_forCount;
  f.doCount = m_doCount;
  f.LocVar = LocVar;
  f.nLocVar = nLocVar;
  f.slIf = m_slIf;
  f.slEnd = m_slEnd;
  ++nCallTop;
  // Until the locals are made the frame owns none (making them may run out
  // of memory).
  LocVar = nullptr;
  nLocVar = 0;
  LocVar = decl->Locals.empty() ? nullptr : TakeLocals(decl);
  nLocVar = decl->Locals.size();
  m_pc = decl->BodyPos;
  m_slIf = m_slEnd = -1;
}

inline void ScriptRUNNER::PopCall(int st) {
  CallFRAME& f = CallStack[nCallTop - 1];
  if (st == SCRIPT_OK)
    m_pc = f.retPos;
  else
    KillValue(f.pReturnValue, f.resultType);
  if (LocVar) GiveLocals(f.decl, LocVar, nLocVar);
  LocVar = f.LocVar;
  nLocVar = f.nLocVar;
  m_ifLevel = f.ifLevel;
  if (m_forCount > f.forCount) PopForPins(f.forCount);
  m_doCount = f.doCount;
  m_slIf = f.slIf;
  m_slEnd = f.slEnd;
  --nCallTop;
}
