// The interpreter of one code buffer: values and variables, expressions,
// statements, calls and outside-library calls.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "script/CodeBuffer.h"

class SystemCONTEXT;
class GlobalCONTEXT;
struct FastCACHE;
struct FastEXPR;
struct FastNODE;
struct FastVAL;
struct FastSTMT;
struct FastPROG;
struct FastINS;
struct FlatCALL;

constexpr int SCRIPT_OK = 0x4000;
constexpr int SCRIPT_ABORT = 0x4001;  // a built-in changed the page: silent end
// Memory ran out while the script ran; the run ends with this error.
constexpr int SCRIPT_NO_MEMORY = 0x4052;
// A condition ran past the host's budget and was stopped (the host's break
// check ended it); it counts as false.
constexpr int SCRIPT_TOO_LONG = 0x405A;
// A response program ran past the host's bound while the title waited for
// it, and the host's break check ended it.
constexpr int SCRIPT_HELD_TOO_LONG = 0x405B;

// Asked by every running script once it has done so much work (so many
// statements and loop rounds, fewer when they move many bytes), with the
// work done since the last time; an answer other than 0 ends the run
// silently, as a page change does (the host is closing). Null: nothing is
// asked.
using ScriptBreakCHECK = int (*)(std::uint64_t work);
void ScriptSetBreakCheck(ScriptBreakCHECK check);

class ScriptRUNNER {
 public:
  explicit ScriptRUNNER(int allowLibraryCalls);
  ~ScriptRUNNER();
  ScriptRUNNER(const ScriptRUNNER&) = delete;
  ScriptRUNNER& operator=(const ScriptRUNNER&) = delete;

  // 0 when the runner refuses calls of outside-library functions; such a
  // runner loads no library at all.
  int AllowsLibraryCalls() const { return m_allowLib; }

  // ---- binding and running ----
  void InitRunner(CodeBUFFER* code, SystemCONTEXT* host, GlobalCONTEXT* context);
  int DoRun(int keep);
  int GetConditionResult(int* result, int unused = 0);
  int ExecCode(int token);
  void FreeDll();
  // Frees what the binding made: the script variables and the libraries
  // loaded for the code (DoRun does so with keep 0).
  void EndBinding();
  int CurrentLine() const { return m_line; }
  CodeBUFFER* GetCode() const { return m_code; }
  SystemCONTEXT* GetHost() const { return m_host; }
  GlobalCONTEXT* GetContext() const { return m_context; }
  // A host-imposed limit on executed statements (0: none); when it runs out
  // the run ends silently as after a page change.
  void SetStepLimit(std::int64_t steps) { m_stepLimit = steps; }
  // Ends the calls above the given depth as a failing statement ends them
  // (after memory ran out in one of them).
  void UnwindCalls(int depth, int st);
  int CallDepth() const { return nCallTop; }

  // ---- values and variables ----
  void InitValue(VALUE* v, int type, std::int32_t fixLen);
  static void KillValue(VALUE* v, int type);
  static void CopyValue(VALUE* dst, const VALUE* src, int type);
  void InitVarValue(VarVALUE* var, std::int32_t fixLen);
  static void KillVarValue(VarVALUE* var);
  static void CopyVarValue(VarVALUE* dst, const VarVALUE* src);
  VarVALUE* InitVarList(const std::vector<VarDEFINE>& defs);
  static void FreeVarList(VarVALUE* vars, std::size_t count);
  void FreeAllVar();
  const StructDEFINE* GetTypeDef(int type) const;
  int GetVarAddress(VarVALUE** var, VALUE** value, int* type);
  int ConvertType(VALUE* v, int from, int to, std::int32_t fixLen);
  int CompareValue(const VALUE* l, int lt, const VALUE* r, int rt, int op, int* result);
  int EvalCondition(int* result);
  int GetDigitResult(double* out);
  int GetStringResult(char** out);

  int eval_cond1(VALUE* v, int* type);
  int eval_cond2(VALUE* v, int* type);
  int eval_cond3(VALUE* v, int* type);
  int eval_cond4(VALUE* v, int* type);
  int eval_exp1(VALUE* v, int* type);
  int eval_exp2(VALUE* v, int* type);
  int eval_exp3(VALUE* v, int* type);
  int eval_exp4(VALUE* v, int* type);
  int eval_exp5(VALUE* v, int* type);
  int eval_exp6(VALUE* v, int* type);

  // ---- statements ----
  int ExecAssignment();
  int SkipFunction();
  int ExecIf();
  int ExecElseIf();
  int ExecElse();
  int ExecEndIf();
  int ExecFor();
  int ExecNext();
  int ExecGoto();
  int ExecGosub();
  int ExecReturn();
  int ExecEnd();
  int ExecExit();
  int ExecInput();
  int ExecPrint();
  int ExecDo();
  int ExecWhile();
  int ExecUntil();
  int ExecLoop();
  int ExecRead();
  int ReadStruct(VALUE* v, int type);
  int ExecRestore();
  int ExecRedim();

  // ---- calls ----
  int GetParam(const FuncDECLARE* decl, std::uint8_t* modes, void** args);
  void FreeParam(const FuncDECLARE* decl, std::uint8_t* modes, void** args);
  int CallFunction(ExFuncDECLARE* decl, void** args, VALUE** result);
  int CallNativeFunction(ExFuncDECLARE* decl, void** args, VALUE** result);
  int CallDllFunction(ExFuncDECLARE* decl, void** args, VALUE** result);
  void BindLibraries(const std::vector<ExFuncDECLARE*>& decls, std::vector<void*>& loaded);

  // ---- byte images for outside-library calls ----
  std::size_t GetStructSize(int type);
  std::size_t GetStructAlign(int type);
  std::size_t GetVarSize(const VarVALUE* var);
  std::size_t LoadStruct(std::uint8_t* image, const VALUE* v, int type);
  std::size_t LoadVarValue(std::uint8_t* image, const VarVALUE* var);
  void RestoreStruct(const std::uint8_t* image, VALUE* v, int type);
  void RestoreVarValue(const std::uint8_t* image, VarVALUE* var);

 private:
  struct IfLEVEL {
    std::int32_t ifPos;
    int taken;
  };
  struct ForENTRY {
    std::uint16_t type;
    VALUE* var;
    double start, limit, step;
    std::int32_t body, exit;
    int ifLevel;
  };
  struct DoENTRY {
    std::uint16_t kind;  // 0 plain, 1 DO WHILE, 2 DO UNTIL
    std::int32_t body, exit;
    int ifLevel;
  };
  struct CallFRAME {
    ExFuncDECLARE* decl;
    VALUE* pReturnValue;
    int resultType;
    void** ParamList;
    std::int32_t retPos;
    int exitFlag;
    int ifLevel, forCount, doCount;
    VarVALUE* LocVar;  // the caller's locals
    std::size_t nLocVar;
    std::int32_t slIf, slEnd;
  };

  std::uint8_t Tok() const { return m_code ? m_code->Tok(m_pc) : static_cast<std::uint8_t>(TK_EOC); }
  std::uint8_t TokAt(std::int32_t pos) const { return m_code ? m_code->Tok(pos) : static_cast<std::uint8_t>(TK_EOC); }
  std::int32_t Val(int slot = 0) const { return m_code->Value(m_pc, slot); }
  void Step() {
    if (Tok() != TK_EOC) m_pc += m_code->Len(m_pc);
  }
  bool AtStatementEnd() const { return Tok() == TK_EOS || Tok() == TK_EOC; }
  int Jump(std::int32_t pos);
  // FOR entries below this count belong to the callers of the running call.
  int ForBase() const { return nCallTop > 0 ? CallStack[nCallTop - 1].forCount : 0; }
  // NEXT on an entry: steps the variable; whether the loop runs again.
  static bool ForAgain(ForENTRY& f);  // defined with the value helpers
  int ForExit();
  int EvalNumber(double* out);
  int CheckEnd();
  // SCRIPT_OK, or SCRIPT_ABORT when the host's break check asks to stop;
  // the check runs once in so many calls.
  int CheckBreak();
  int MayGoOn();
  void PopForPins(int newCount);
  int ConvertIndex(const VALUE& v, int type, std::int32_t* out);
  int ReadDataItem(VALUE* v, int type, std::int32_t fixLen);
  std::int32_t FixLenOf(const VALUE* v, int type) const;
  int StoreValue(VALUE* target, int ttype, VALUE* src, int stype);
  bool SameOperand(std::int32_t a, std::int32_t b, std::int32_t span) const;
  bool AppendsToTarget(std::int32_t target, std::int32_t eq, std::int32_t* rest) const;
  int AppendTerms(VALUE* target);
  int ApplyArith(int op, VALUE* l, int* lt, const VALUE& r, int rt);
  int RunFunction(ExFuncDECLARE* decl, void** args, VALUE* result, const FastINS* site = nullptr);
  // A call in three steps: its frame made (below the call limit), the rest of
  // its body statement by statement from the code pointer, its frame undone
  // (the code pointer back at the caller's when it succeeded).
  void PushCall(ExFuncDECLARE* decl, void** args, VALUE* result);
  int CallRest(int st);
  void PopCall(int st);
  // A call's locals: those its function left at this call level, set to 0,
  // or new ones; given back when the call ends.
  VarVALUE* TakeLocals(const ExFuncDECLARE* decl);
  void GiveLocals(const ExFuncDECLARE* decl, VarVALUE* vars, std::size_t count);
  void FreeLocalPool();
  int ConvertArgument(const FuncDECLARE* decl, std::uint32_t i, VALUE* v, int* type);

  // Expressions met more than once are translated into a tree of operations
  // kept per code position, and evaluated from it with the same results,
  // statuses and side effects as reading the records.
  static constexpr int kNotCompiled = -1;
  FastCACHE& Fast();
  int FastEval(VALUE* v, int* type);
  int ExecStatement();
  int FastCompileStatement(std::int32_t pos);
  int FastCompileOne(std::int32_t pos);
  int Assign(const FastSTMT& s);
  int FastBody(const ExFuncDECLARE* decl, const FastINS* site);
  int FastAssign(const FastSTMT& s);
  int FlatAssign(const FastSTMT& s);
  const FastEXPR* FastExprAt(std::int32_t pos);
  int FastNum(const FastEXPR& x, int n, VALUE* out);
  bool FastRunsCode(std::int32_t pos);
  int FastCompile(std::int32_t pos);
  bool CompCond(FastEXPR& x, std::int32_t& c, int level, int* node, int nest);
  bool CompPrimary(FastEXPR& x, std::int32_t& c, int* node, int nest);
  bool CompVar(FastEXPR& x, std::int32_t& c, int* node, int nest);
  bool CompCall(FastEXPR& x, std::int32_t& c, int* node, int nest);
  int FastNode(const FastEXPR& x, int n, FastVAL* out);
  int FastAddress(const FastEXPR& x, const FastNODE& nd, VALUE** p);
  VALUE* ScalarSlot(const FastNODE& nd);
  int FastCall(const FastEXPR& x, const FastNODE& nd, FastVAL* out);
  int FastCondition(const FastEXPR& x, int* cond);
  int RunFlat(const FastPROG& p, VALUE* out);
  int FlatElement(const FastINS& i, const VALUE* r, const std::uint8_t* regs, VALUE** p);
  int FlatSlowLoad(const FastINS& i, VALUE* out);
  VALUE* FlatOneIndex(const FastINS& i, std::int32_t k);

  CodeBUFFER* m_code = nullptr;
  std::int32_t m_pc = 0;  // the record being executed
  GlobalCONTEXT* m_context = nullptr;
  SystemCONTEXT* m_host = nullptr;
  int m_end = 0;
  int m_allowLib = 0;
  std::vector<void*> m_libs;
  // The script variables, made from the code buffer's definitions.
  VarVALUE* VarREF = nullptr;
  std::size_t nVarREF = 0;
  // The locals of the running call.
  VarVALUE* LocVar = nullptr;
  std::size_t nLocVar = 0;
  ForENTRY m_for[20]{};
  int m_forCount = 0;
  DoENTRY m_do[20]{};
  int m_doCount = 0;
  IfLEVEL m_if[40]{};
  int m_ifLevel = 0;
  std::int32_t m_gosub[20]{};
  int m_gosubCount = 0;
  static constexpr int kMaxCalls = 40;
  CallFRAME CallStack[kMaxCalls]{};
  // Per call level: the numeric locals of the last call that ended there.
  struct LocPOOL {
    const ExFuncDECLARE* decl;
    VarVALUE* vars;
    std::size_t count;
  };
  LocPOOL m_locPool[kMaxCalls]{};
  int nCallTop = 0;
  int m_line = 0;
  std::int32_t m_dataPtr = 0;
  // The single-line IF whose THEN part is running: its record and the
  // record after its line, so that its ELSE part is skipped.
  std::int32_t m_slIf = -1, m_slEnd = -1;
  int m_depth = 0;  // expression nesting
  std::int64_t m_stepLimit = 0;
  std::int64_t m_steps = 0;
  std::unique_ptr<FastCACHE> m_fast;
  // Per call level: calls that flat programs run in their own loop.
  std::unique_ptr<FlatCALL[]> m_flatCalls;
};

// Storage that references point into (FOR variables, BYREF arguments,
// assignment targets): REDIM refuses to free it.
void ScriptPin(const void* begin, const void* end);
void ScriptUnpin(const void* begin);
bool ScriptIsPinned(const void* begin, const void* end);

// Clears the engine's process-wide state (for tests).
void ScriptResetEngine();
// How often a code position is evaluated from its records before the runner
// translates it (default 1); negative: never. For tests, which compare both ways.
void ScriptSetTranslation(int visitsBefore);
