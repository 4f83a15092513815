/*
 * Owns the life of script values and drives the runs of a code buffer. InitRunner binds a buffer
 * and makes its variables, DoRun or GetConditionResult executes from the first record, and
 * EndBinding frees what the binding made. Values are built, copied and freed by mutually recursive
 * pairs, one for a single value and one for a variable with its elements, so TYPE members nest to
 * any depth. Process-wide state sits beside the runner: the list of pinned address ranges, and the
 * work counters through which long statements reach the host's break check and are abandoned by an
 * exception.
 */
#include "script/ScriptRunner.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "script/GlobalContext.h"
#include "script/ScriptFast.h"
#include "script/ScriptValueOps.h"
#include "script/SystemContext.h"

// ---- pinned storage (process-wide) ----

namespace {
std::vector<std::pair<const void*, const void*>>& Pins() {
  static std::vector<std::pair<const void*, const void*>> pins;
  return pins;
}
}  // namespace

void ScriptPin(const void* begin, const void* end) { Pins().emplace_back(begin, end); }

void ScriptUnpin(const void* begin) {
  auto& pins = Pins();
  // One call removes one entry, the latest with this start. Storage pinned twice therefore stays
  // pinned until it has been unpinned twice.
  for (std::size_t i = pins.size(); i-- > 0;) {
    if (pins[i].first == begin) {
      pins.erase(pins.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

bool ScriptIsPinned(const void* begin, const void* end) {
  // The ranges may lie in unrelated arrays, whose pointers have no defined order, so they are
  // compared as integers. Both are half-open: ranges that merely touch do not overlap.
  auto b = reinterpret_cast<std::uintptr_t>(begin), e = reinterpret_cast<std::uintptr_t>(end);
  for (const auto& pin : Pins()) {
    auto pb = reinterpret_cast<std::uintptr_t>(pin.first), pe = reinterpret_cast<std::uintptr_t>(pin.second);
    if (pb < e && b < pe) return true;
  }
  return false;
}

void ScriptResetEngine() {
  Pins().clear();
  ScriptTextForget(nullptr);
}

// Tells whether a pin reaches into these elements or anything nested in them. The element array is
// tested first, then for TYPE values the array of members, then each member's own elements by
// recursion.
bool ScriptStorageReferenced(const VALUE* elems, std::int64_t count, int type) {
  if (Pins().empty() || !elems || count <= 0) return false;
  if (ScriptIsPinned(elems, elems + count)) return true;
  if (!IsUserType(static_cast<unsigned>(type))) return false;
  for (std::int64_t i = 0; i < count; ++i) {
    const StructVALUE* s = elems[i].m;
    if (!s || s->members.empty()) continue;
    if (ScriptIsPinned(s->members.data(), s->members.data() + s->members.size())) return true;
    for (const auto& m : s->members)
      if (ScriptStorageReferenced(m.elems, m.Count(), m.type)) return true;
  }
  return false;
}

// ---- values ----

namespace {
constexpr std::int64_t kMaxElements = kScriptMaxElements;
}

const StructDEFINE* ScriptTypeDef(int type, const CodeBUFFER* code, const GlobalCONTEXT* context) {
  if (!IsUserType(static_cast<unsigned>(type))) return nullptr;
  // Types with bit 0x8000 are looked up in the shared context. Others index the buffer's own list,
  // so STRUCTBEGIN + 2 is its third TYPE. An unknown type answers null.
  if (type & 0x8000) return context ? context->GetTypeDef(type) : nullptr;
  if (!code || type - STRUCTBEGIN >= static_cast<int>(code->types.size())) return nullptr;
  return &code->types[static_cast<std::size_t>(type - STRUCTBEGIN)];
}

// Replaces the dimension sizes with an owned copy. The old array is freed before the copy, so
// sizes must not point to the variable's own array. The elements are left alone.
void ScriptSetSizes(VarVALUE* var, std::int32_t dims, const std::int32_t* sizes) {
  if (var->ownSizes) delete[] var->sizes;
  var->dims = dims;
  var->sizes = nullptr;
  var->ownSizes = false;
  if (dims > 0 && sizes) {
    var->sizes = new std::int32_t[static_cast<std::size_t>(dims)];
    std::memcpy(var->sizes, sizes, sizeof(std::int32_t) * static_cast<std::size_t>(dims));
    var->ownSizes = true;
  }
}

void ScriptInitValue(VALUE* v, int type, std::int32_t fixLen, const CodeBUFFER* code,
                     const GlobalCONTEXT* context) {
  // Cleared before anything is allocated, so that KillValue can be called on this value even if an
  // allocation below throws.
  v->raw = 0;
  switch (type) {
    case TYPE_BYTE:
    case TYPE_SHORT:
    case TYPE_INTEGER:
      v->i = 0;
      return;
    case TYPE_DOUBLE:
    case TYPE_SINGLE:
      v->d = 0.0;
      return;
    case TYPE_STRING:
      v->s = ScriptStrDup("");
      return;
    case TYPE_FIXSTR:
      v->f = NewFixStr(fixLen, nullptr);
      return;
    case TYPE_ANY:
      v->v = nullptr;
      return;
    default:
      break;
  }
  auto* s = new StructVALUE();
  // Attached before the members are filled: if one of them throws, KillValue still finds the
  // struct and frees the members already made.
  v->m = s;
  const StructDEFINE* def = ScriptTypeDef(type, code, context);
  if (!def) return;
  s->members.resize(def->members.size());
  for (std::size_t i = 0; i < def->members.size(); ++i) {
    const MemberDEFINE& md = def->members[i];
    VarVALUE& mv = s->members[i];
    mv.type = md.type;
    ScriptSetSizes(&mv, md.dims, md.sizes.data());
    mv.fixLen = md.fixLen;
    ScriptInitVarValue(&mv, md.fixLen, code, context);
  }
}

// Values held by one value of the type, TYPE members included (a STRING*n
// member by its weight, ScriptValueWeight); stops
// counting past the limit.
std::int64_t ScriptValueCount(int type, const CodeBUFFER* code, const GlobalCONTEXT* context) {
  const StructDEFINE* def = ScriptTypeDef(type, code, context);
  if (!def) return 1;
  // A TYPE is counted once: every DIM of it, and every TYPE that holds it,
  // asks again.
  if (def->valueCount >= 0) return def->valueCount;
  // The TYPE value itself counts as one. With an INTEGER member and an INTEGER array of 10
  // elements the total is 1 + 1 + 10 = 12.
  std::int64_t total = 1;
  for (const auto& md : def->members) {
    std::int64_t n = 1;
    // The product stops growing once it is past the limit, instead of multiplying on through the
    // remaining dimensions.
    for (int k = 0; k < md.dims && n <= kMaxElements; ++k) n *= md.sizes[static_cast<std::size_t>(k)];
    if (n > kMaxElements) {
      total = kMaxElements + 1;
      break;
    }
    total += n * ScriptValueWeight(md.type, md.fixLen, code, context);
    if (total > kMaxElements) {
      total = kMaxElements + 1;
      break;
    }
  }
  def->valueCount = total;
  return total;
}

std::int64_t ScriptValueWeight(int type, std::int32_t fixLen, const CodeBUFFER* code, const GlobalCONTEXT* context) {
  // A fixed string weighs one slot plus one more for each full kScriptBytesPerElement characters
  // of its length. A negative length counts as 0.
  if (type == TYPE_FIXSTR) return 1 + (fixLen > 0 ? fixLen : 0) / static_cast<std::int64_t>(kScriptBytesPerElement);
  return ScriptValueCount(type, code, context);
}

void ScriptInitVarValue(VarVALUE* var, std::int32_t fixLen, const CodeBUFFER* code,
                        const GlobalCONTEXT* context) {
  var->fixLen = fixLen;
  std::int64_t n = var->Count();
  // The limit holds for everything nested in the elements, not just their number: an array of 1000
  // TYPE values weighing 12 each is measured as 12000.
  if (n >= 1 && n * ScriptValueWeight(var->type, fixLen, code, context) > kMaxElements)
    n = kMaxElements + 1;
  if (n > kMaxElements) {
    // Too large to hold: the variable stays undimensioned and every use of it
    // is refused.
    if (var->ownSizes) delete[] var->sizes;
    var->ownSizes = false;
    var->sizes = nullptr;
    var->dims = -1;
    n = 0;
  }
  var->elems = n > 0 ? new VALUE[static_cast<std::size_t>(n)] : nullptr;
  ScriptCountBytes(static_cast<std::size_t>(n) * kScriptBytesPerElement);
  std::int64_t made = 0;
  // Pieces of this many values (their slots are counted above).
  constexpr std::int64_t kPiece = static_cast<std::int64_t>(kScriptPieceBytes / kScriptBytesPerElement);
  try {
    for (; made < n; ++made) {
      ScriptInitValue(&var->elems[made], var->type, fixLen, code, context);
      // After each full piece the break check gets its chance. It may throw ScriptSTOPPED, which
      // the handler below cleans up after like a failed allocation.
      if (made % kPiece == kPiece - 1) ScriptWorkPiece(kScriptPieceBytes, true);
    }
  } catch (...) {
    // The values made go again, the one that failed with what it had made
    // (it was cleared first); the variable holds nothing (memory ran out, or
    // the statement was abandoned).
    for (std::int64_t i = 0; i <= made && i < n; ++i) ScriptRUNNER::KillValue(&var->elems[i], var->type);
    delete[] var->elems;
    var->elems = nullptr;
    throw;
  }
}

// Frees what one value owns. The type must be the one the value was made with, since it alone
// decides which pointer is freed and how.
void ScriptRUNNER::KillValue(VALUE* v, int type) {
  switch (type) {
    case TYPE_STRING:
      std::free(v->s);
      break;
    case TYPE_FIXSTR:
      std::free(v->f);
      break;
    case TYPE_ANY:
      if (v->v) {
        KillVarValue(v->v);
        delete v->v;
      }
      break;
    default:
      if (IsUserType(static_cast<unsigned>(type)) && v->m) {
        for (auto& m : v->m->members) {
          KillVarValue(&m);
          if (m.ownSizes) delete[] m.sizes;
        }
        delete v->m;
      }
      break;
  }
  // A cleared value can be killed again without freeing anything twice.
  v->raw = 0;
}

// Makes an independent deep copy. What dst held before is overwritten and not freed, so it must
// own nothing on entry.
void ScriptRUNNER::CopyValue(VALUE* dst, const VALUE* src, int type) {
  dst->raw = 0;
  switch (type) {
    case TYPE_BYTE:
    case TYPE_SHORT:
    case TYPE_INTEGER:
      dst->i = src->i;
      return;
    case TYPE_DOUBLE:
    case TYPE_SINGLE:
      dst->d = src->d;
      return;
    case TYPE_STRING:
      dst->s = ScriptStrDup(src->s);
      return;
    case TYPE_FIXSTR:
      if (src->f) {
        // The header up to the text, n characters and one byte after them: a text of 5 characters
        // takes the header plus 6 bytes.
        std::size_t bytes = offsetof(FixSTR, text) + static_cast<std::size_t>(src->f->n) + 1;
        dst->f = static_cast<FixSTR*>(ScriptTextAlloc(bytes));
        std::memcpy(dst->f, src->f, bytes);
      } else {
        dst->f = NewFixStr(0, nullptr);
      }
      return;
    // The copy stays null. KillValue deletes the variable an ANY value points to, so sharing the
    // pointer would free it twice.
    case TYPE_ANY:
      return;
    default:
      break;
  }
  auto* s = new StructVALUE();
  dst->m = s;
  if (!src->m) return;
  s->members.resize(src->m->members.size());
  for (std::size_t i = 0; i < s->members.size(); ++i) CopyVarValue(&s->members[i], &src->m->members[i]);
}

// Frees the elements but not the sizes array, which is left to the caller: FreeVarList and
// KillValue delete it afterwards. A view does not own its elements and merely drops the pointer.
void ScriptRUNNER::KillVarValue(VarVALUE* var) {
  if (!var->view && var->elems) {
    std::int64_t n = var->Count();
    for (std::int64_t i = 0; i < n; ++i) KillValue(&var->elems[i], var->type);
    delete[] var->elems;
    ScriptCountBytes(static_cast<std::size_t>(n) * kScriptBytesPerElement);
  }
  var->elems = nullptr;
}

void ScriptRUNNER::CopyVarValue(VarVALUE* dst, const VarVALUE* src) {
  dst->type = src->type;
  ScriptSetSizes(dst, src->dims, src->sizes);
  // The copy has elements of its own even when the source is a view, so KillVarValue must free
  // them.
  dst->view = false;
  dst->fixLen = src->fixLen;
  std::int64_t n = src->elems ? src->Count() : 0;
  dst->elems = n > 0 ? new VALUE[static_cast<std::size_t>(n)] : nullptr;
  ScriptCountBytes(static_cast<std::size_t>(n) * kScriptBytesPerElement);
  for (std::int64_t i = 0; i < n; ++i) CopyValue(&dst->elems[i], &src->elems[i], src->type);
}

void ScriptRUNNER::InitValue(VALUE* v, int type, std::int32_t fixLen) {
  ScriptInitValue(v, type, fixLen, m_code, m_context);
}

void ScriptRUNNER::InitVarValue(VarVALUE* var, std::int32_t fixLen) {
  ScriptInitVarValue(var, fixLen, m_code, m_context);
}

VarVALUE* ScriptRUNNER::InitVarList(const std::vector<VarDEFINE>& defs) {
  if (defs.empty()) return nullptr;
  auto* vars = new VarVALUE[defs.size()];
  for (std::size_t i = 0; i < defs.size(); ++i) {
    const VarDEFINE& d = defs[i];
    try {
      vars[i].type = d.type;
      ScriptSetSizes(&vars[i], d.dims, d.sizes.data());
      InitVarValue(&vars[i], d.fixLen);
    } catch (const std::bad_alloc&) {
      // The run that cannot start names the DIM of the variable that did
      // not fit; nothing of the list stays.
      m_line = d.line;
      // The whole list is passed, including entries not reached yet. This relies on a fresh
      // VarVALUE holding no elements and no sizes of its own.
      FreeVarList(vars, defs.size());
      throw;
    }
  }
  return vars;
}

void ScriptRUNNER::FreeVarList(VarVALUE* vars, std::size_t count) {
  if (!vars) return;
  for (std::size_t i = 0; i < count; ++i) {
    KillVarValue(&vars[i]);
    if (vars[i].ownSizes) delete[] vars[i].sizes;
  }
  delete[] vars;
}

void ScriptRUNNER::FreeAllVar() {
  FreeLocalPool();
  FreeVarList(VarREF, nVarREF);
  VarREF = nullptr;
  nVarREF = 0;
}

const StructDEFINE* ScriptRUNNER::GetTypeDef(int type) const {
  // The basic types answer a row of their own that names them and has no
  // members.
  static const std::vector<StructDEFINE> kBasic = [] {
    std::vector<StructDEFINE> rows(8);
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i].name = kBasicTypeNames[i];
    return rows;
  }();
  if (type >= 0 && type < STRUCTBEGIN) return &kBasic[static_cast<std::size_t>(type)];
  return ScriptTypeDef(type, m_code, m_context);
}

// ---- runner ----

ScriptRUNNER::ScriptRUNNER(int allowLibraryCalls) : m_allowLib(allowLibraryCalls) {}

// The FOR pins go first, while the variables they refer to still exist. The context's pointer is
// cleared only if it names this runner, so another global runner stays registered.
ScriptRUNNER::~ScriptRUNNER() {
  PopForPins(0);
  FreeAllVar();
  FreeDll();
  if (m_context && m_context->pGlobalRunner == this) m_context->pGlobalRunner = nullptr;
}

void ScriptRUNNER::InitRunner(CodeBUFFER* code, SystemCONTEXT* host, GlobalCONTEXT* context) {
  // Marks a binding, not a run: ScriptWorkPiece then never asks the break check, so making the
  // variables cannot throw ScriptSTOPPED.
  ScriptWorkSCOPE binding(false);
  m_code = code;
  if (m_fast) m_fast->code = nullptr;  // translations belong to the old binding
  FreeLocalPool();  // kept by the old binding's functions
  m_host = host;
  m_context = context;
  m_line = 0;
  VarREF = code ? InitVarList(code->vars) : nullptr;
  nVarREF = code ? code->vars.size() : 0;
  m_libs.clear();
  // A runner that may not call outside libraries never loads them.
  if (code && m_allowLib) {
    std::vector<ExFuncDECLARE*> decls;
    for (auto& f : code->funcs) decls.push_back(f.get());
    BindLibraries(decls, m_libs);
  }
  m_pc = 0;
}

ScriptBreakCHECK g_scriptBreakCheck = nullptr;

void ScriptSetBreakCheck(ScriptBreakCHECK check) { g_scriptBreakCheck = check; }

std::size_t g_scriptStatementBytes = 0;

namespace {
// Whether the innermost of the runs and bindings under way is a run.
bool g_scriptRunning = false;
}  // namespace

// Adds n bytes to the current statement's work and may abandon the statement by throwing
// ScriptSTOPPED. Callers must therefore leave their data in a state that can be freed. Pass
// counted as true when ScriptCountBytes has already been told of these bytes.
void ScriptWorkPiece(std::size_t n, bool counted) {
  if (!counted) ScriptCountBytes(n);
  const std::size_t before = g_scriptStatementBytes;
  g_scriptStatementBytes += n;
  if (!g_scriptRunning || g_scriptStatementBytes < kScriptStatementQuietBytes || !g_scriptBreakCheck) return;
  // The check is asked once a piece's worth of bytes, however small the
  // pieces come (a comparison goes a few kilobytes at a time).
  if (before >= kScriptStatementQuietBytes && before / kScriptPieceBytes == g_scriptStatementBytes / kScriptPieceBytes)
    return;
  const std::uint64_t work = g_scriptWork;
  // Reset before the call, so that the next check is told only of work done since this one, even
  // when this one ends the run.
  g_scriptWork = 0;
  if (g_scriptBreakCheck(work)) throw ScriptSTOPPED{};
}

// Sets the counters of the enclosing run or binding aside and starts from zero. Scopes must end in
// reverse order, as local objects do, because each one restores what it saved.
ScriptWorkSCOPE::ScriptWorkSCOPE(bool running)
    : m_work(g_scriptWork), m_bytes(g_scriptStatementBytes), m_running(g_scriptRunning) {
  g_scriptWork = 0;
  g_scriptStatementBytes = 0;
  g_scriptRunning = running;
}

ScriptWorkSCOPE::~ScriptWorkSCOPE() {
  // Work is added to the outer count, so the host hears of nested runs too. The byte count instead
  // returns to the outer statement's own value.
  g_scriptWork += m_work;
  g_scriptStatementBytes = m_bytes;
  g_scriptRunning = m_running;
}

void ScriptRUNNER::UnwindCalls(int depth, int st) {
  while (nCallTop > depth) PopCall(st);
}

int ScriptRUNNER::Jump(std::int32_t pos) {
  // A target outside the buffer is refused and the code pointer stays where it was; a position
  // equal to the size is already outside.
  if (!m_code || pos < 0 || pos >= m_code->Size()) return 0x4004;
  m_pc = pos;
  return SCRIPT_OK;
}

// Drops the innermost FOR entries until newCount are left, giving back the pin of each loop
// variable. Lowering m_forCount directly would leave the storage pinned and REDIM refusing it.
void ScriptRUNNER::PopForPins(int newCount) {
  while (m_forCount > newCount) {
    --m_forCount;
    ScriptUnpin(m_for[m_forCount].var);
  }
}

// Runs the buffer from its first record until its end, an end request or a status other than
// SCRIPT_OK. On each way out the loop pins are given back, and with keep 0 the binding is freed as
// well, so another run then needs InitRunner first.
int ScriptRUNNER::DoRun(int keep) {
  // Must come before the other resets, since it still needs the old loop count to find the pins of
  // an earlier run.
  PopForPins(0);
  m_doCount = 0;
  m_gosubCount = 0;
  m_ifLevel = 0;
  m_dataPtr = 0;
  m_end = 0;
  m_pc = 0;
  m_slIf = m_slEnd = -1;
  m_steps = 0;
  m_depth = 0;
  int st = SCRIPT_OK;
  ScriptWorkSCOPE work(true);
  try {
    while (Tok() != TK_EOC && !m_end) {
      st = MayGoOn();
      if (st != SCRIPT_OK) break;
      st = ExecStatement();
      if (st != SCRIPT_OK) break;
    }
  } catch (const ScriptSTOPPED&) {
    // A long statement abandoned as the break check asked: the run ends as
    // it would have before the next statement.
    UnwindCalls(0, SCRIPT_ABORT);
    st = SCRIPT_ABORT;
  } catch (const std::bad_alloc&) {
    // A script that asks for more memory than there is fails; the player
    // goes on.
    UnwindCalls(0, SCRIPT_NO_MEMORY);
    st = SCRIPT_NO_MEMORY;
  } catch (...) {
    // Anything else a built-in let out goes on to the host, with the calls
    // it left ended, the loops' references given back and, unless kept,
    // what the binding made freed.
    UnwindCalls(0, SCRIPT_NO_MEMORY);
    PopForPins(0);
    if (!keep) EndBinding();
    throw;
  }
  // Only a run that otherwise succeeded is checked for open blocks, and an open FOR is reported
  // before an open GOSUB. This has to happen before PopForPins below sets the loop count to 0.
  if (st == SCRIPT_OK) {
    if (m_forCount > 0)
      st = 0x4023;
    else if (m_gosubCount > 0)
      st = 0x4025;
  }
  PopForPins(0);
  if (!keep) EndBinding();
  return st;
}

void ScriptRUNNER::EndBinding() {
  FreeAllVar();
  // Entry addresses of library functions are cleared before FreeDll, so that no declaration keeps
  // an address into a library that has been released.
  if (m_code && !m_libs.empty())
    for (auto& f : m_code->funcs)
      if (f->LibName) f->Entry = nullptr;
  FreeDll();
}

// Evaluates the buffer as one condition. The result is 0 from the start and set only on success,
// so a caller that ignores the status reads a failed condition as false. The variables stay bound
// for the next evaluation.
int ScriptRUNNER::GetConditionResult(int* result, int) {
  assert(result != nullptr && "YES!=NULL");
  *result = 0;
  m_pc = 0;
  m_depth = 0;
  // A leading line record is optional; it only sets the line reported for errors.
  if (Tok() == TK_LINE) {
    m_line = Val();
    Step();
  }
  int r = 0;
  int st = SCRIPT_OK;
  ScriptWorkSCOPE work(true);
  try {
    st = EvalCondition(&r);
  } catch (const ScriptSTOPPED&) {
    UnwindCalls(0, SCRIPT_ABORT);
    st = SCRIPT_ABORT;
  } catch (const std::bad_alloc&) {
    UnwindCalls(0, SCRIPT_NO_MEMORY);
    st = SCRIPT_NO_MEMORY;
  } catch (...) {
    UnwindCalls(0, SCRIPT_NO_MEMORY);
    throw;
  }
  // A page change inside a condition stops it; the condition then counts as false.
  if (st == SCRIPT_OK) *result = r;
  return st;
}

// Executes the statement whose first token is at the code pointer. An unknown token answers 0x4004
// without moving the pointer, so the caller must stop on that status or it would meet the same
// record again.
int ScriptRUNNER::ExecCode(int token) {
  switch (token) {
    case TK_VAR:
    case TK_LOCAL:
    case TK_PUBVAR:
    case TK_PARAM:
    case TK_RESULT:
      return ExecAssignment();
    case FUNCBEGIN:
      return SkipFunction();
    case TK_BUILTIN:
    case TK_PUBFUNC:
    case TK_FUNC: {
      // A call used as a statement is evaluated like an expression and its result thrown away. The
      // result may own text or members, so it has to be killed.
      VALUE v{};
      int t = 0;
      int st = eval_exp6(&v, &t);
      if (st == SCRIPT_OK) KillValue(&v, t);
      return st;
    }
    case TK_IF: return ExecIf();
    case TK_ELSEIF: return ExecElseIf();
    case TK_ELSE: return ExecElse();
    case TK_ENDIF: return ExecEndIf();
    case TK_FOR: return ExecFor();
    case TK_NEXT: return ExecNext();
    case TK_GOTO: return ExecGoto();
    case TK_GOSUB: return ExecGosub();
    case TK_RETURN: return ExecReturn();
    case TK_END: return ExecEnd();
    case TK_INPUT: return ExecInput();
    case TK_PRINT: return ExecPrint();
    case TK_EXIT: return ExecExit();
    case TK_DO: return ExecDo();
    case TK_LOOP: return ExecLoop();
    case TK_READ: return ExecRead();
    case TK_RESTORE: return ExecRestore();
    case TK_REDIM: return ExecRedim();
    case TK_LINE:
      m_line = Val();
      Step();
      return SCRIPT_OK;
    case TK_BREAKPOINT:
    case TK_EOS:
      Step();
      return SCRIPT_OK;
    default:
      return 0x4004;
  }
}

// Cuts off the fraction and limits the result to 32 bits: -3.7 gives -3, 3000000000.0 gives
// 2147483647, and NaN gives 0. The limits are tested on the double because converting an
// out-of-range value is undefined.
std::int32_t TruncClampSlow(double d) {
  if (std::isnan(d)) return 0;
  d = std::trunc(d);
  if (d < -2147483648.0) return INT32_MIN;
  if (d > 2147483647.0) return INT32_MAX;
  return static_cast<std::int32_t>(d);
}

// Cuts off the fraction and keeps the low 32 bits: 4294967297.0 gives 1 and 2147483648.0 gives
// -2147483648.
std::int32_t TruncWrapSlow(double d) {
  if (std::isnan(d)) return 0;
  d = std::trunc(d);
  // Beyond 64 bits there is nothing to wrap and the result is 0. The upper bound itself is
  // excluded, because 2^63 is one more than the largest int64.
  if (d < -9223372036854775808.0 || d >= 9223372036854775808.0) return 0;
  auto w = static_cast<std::int64_t>(d);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(w)));
}
