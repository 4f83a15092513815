// Statements and control flow.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <new>
#include <string>
#include <utility>

#include "script/GlobalContext.h"
#include "script/ScriptNumber.h"
#include "script/ScriptRunner.h"
#include "script/ScriptScanner.h"
#include "script/ScriptValueOps.h"
#include "script/SystemContext.h"

namespace {


// Pins a value slot for the lifetime of the guard.
struct PinGUARD {
  const void* p = nullptr;
  PinGUARD() = default;
  explicit PinGUARD(const VALUE* v) { Set(v); }
  void Set(const VALUE* v) {
    p = v;
    ScriptPin(v, v + 1);
  }
  PinGUARD(const PinGUARD&) = delete;
  PinGUARD& operator=(const PinGUARD&) = delete;
  ~PinGUARD() {
    if (p) ScriptUnpin(p);
  }
};


void SetFixText(FixSTR* f, const char* s) {
  std::memset(f->text, 0, static_cast<std::size_t>(f->n) + 1);
  ScriptCountBytes(static_cast<std::size_t>(f->n));
  std::size_t len = std::strlen(s);
  if (len > static_cast<std::size_t>(f->n)) len = static_cast<std::size_t>(f->n);
  std::memcpy(f->text, s, len);
}

// Moves src's values into dst in place, so that references into dst's
// members stay valid; src is left holding dst's old values, for the caller
// to free. Nothing is copied, so that an assignment abandoned on the way
// (memory running out, the statement stopped) cannot leave dst half made.
void MoveInPlace(VALUE* dst, VALUE* src, int type) {
  if (IsUserType(static_cast<unsigned>(type)) && dst->m && src->m &&
      dst->m->members.size() == src->m->members.size()) {
    for (std::size_t i = 0; i < dst->m->members.size(); ++i) {
      VarVALUE& d = dst->m->members[i];
      VarVALUE& s = src->m->members[i];
      std::int64_t n = d.Count();
      if (d.type != s.type || n != s.Count() || !d.elems || !s.elems) {
        std::swap(d, s);
        continue;
      }
      for (std::int64_t k = 0; k < n; ++k) MoveInPlace(&d.elems[k], &s.elems[k], d.type);
    }
    return;
  }
  std::swap(*dst, *src);
}

constexpr std::size_t kPrintMax = 4095;

}  // namespace

std::int32_t ScriptRUNNER::FixLenOf(const VALUE* v, int type) const {
  return type == TYPE_FIXSTR && v->f ? v->f->n : 0;
}

// Converts src to the target's type and stores it; src is consumed.
int ScriptRUNNER::StoreValue(VALUE* target, int ttype, VALUE* src, int stype) {
  if (ttype == TYPE_STRING && stype == TYPE_STRING) {
    std::free(target->s);
    *target = *src;
    src->raw = 0;
    return SCRIPT_OK;
  }
  if (IsNumType(static_cast<unsigned>(ttype)) && IsNumType(static_cast<unsigned>(stype))) {
    ScriptStoreNumber(target, ttype, *src, stype);
    src->raw = 0;
    return SCRIPT_OK;
  }
  if (IsUserType(static_cast<unsigned>(ttype)) || IsUserType(static_cast<unsigned>(stype))) {
    if (ttype != stype) return 0x4012;
    MoveInPlace(target, src, ttype);
    KillValue(src, stype);
    return SCRIPT_OK;
  }
  if (ttype == TYPE_ANY) return 0x4012;
  std::int32_t n = FixLenOf(target, ttype);
  int st = ConvertType(src, stype, ttype, n);
  if (st != SCRIPT_OK) return st;
  if (ttype == TYPE_FIXSTR && src->f && src->f->n != n) {
    FixSTR* f = NewFixStr(n, src->f->text);
    std::free(src->f);
    src->f = f;
  }
  KillValue(target, ttype);
  *target = *src;
  src->raw = 0;
  return SCRIPT_OK;
}

int ScriptRUNNER::CheckEnd() { return AtStatementEnd() ? SCRIPT_OK : 0x4004; }

// Whether the records of two operands, each from its start for span bytes,
// name the same storage: the same records, where constants (a literal is
// compiled into a constant of its own each time it is written) count as the
// same when their values are.
bool ScriptRUNNER::SameOperand(std::int32_t a, std::int32_t b, std::int32_t span) const {
  const std::uint8_t* code = m_code->Code();
  for (std::int32_t k = 0; k < span;) {
    const std::int32_t len = m_code->Len(a + k);
    if (len <= 0 || k + len > span || m_code->Len(b + k) != len) return false;
    if (std::memcmp(code + a + k, code + b + k, static_cast<std::size_t>(len)) != 0) {
      if (TokAt(a + k) != TK_CONST || TokAt(b + k) != TK_CONST) return false;
      const auto ia = static_cast<std::size_t>(m_code->Value(a + k)), ib = static_cast<std::size_t>(m_code->Value(b + k));
      if (ia >= m_code->consts.size() || ib >= m_code->consts.size()) return false;
      const CONSTVALUE &ca = m_code->consts[ia], &cb = m_code->consts[ib];
      if (ca.type != cb.type) return false;
      if (ca.type == TYPE_STRING) {
        if (!ca.v.s || !cb.v.s || std::strcmp(ca.v.s, cb.v.s) != 0) return false;
      } else if (IsIntType(ca.type) ? ca.v.i != cb.v.i : std::memcmp(&ca.v, &cb.v, sizeof ca.v) != 0) {
        return false;
      }
    }
    k += len;
  }
  return true;
}

// Whether the assignment whose target has the records from target to the
// "=" at eq adds to the target's own text, `v = v + x [+ y ...]`: the value
// starts with the same operand and "+", and its terms join with no operator
// but "+" outside parentheses and run no script code (which could change the
// target before its text is read). Such a statement makes its terms first,
// as the value would have made them, and then appends them to the text in
// place; so its terms may read the target, or a BYREF parameter that is it.
// rest: the first term.
bool ScriptRUNNER::AppendsToTarget(std::int32_t target, std::int32_t eq, std::int32_t* rest) const {
  const std::uint8_t base = TokAt(target);
  if (base != TK_VAR && base != TK_LOCAL && base != TK_PUBVAR && base != TK_PARAM && base != TK_RESULT) return false;
  const std::int32_t span = eq - target, value = eq + m_code->Len(eq);
  if (span <= 0 || value + span >= m_code->Size()) return false;
  // An index that calls a function could name another element the second time.
  for (std::int32_t c = target; c < eq; c += m_code->Len(c)) {
    std::uint8_t t = TokAt(c);
    if (t == TK_FUNC || t == TK_PUBFUNC || t == TK_BUILTIN) return false;
  }
  if (!SameOperand(target, value, span) || TokAt(value + span) != TK_PLUS) return false;
  *rest = value + span + m_code->Len(value + span);
  int depth = 0;
  for (std::int32_t c = *rest;; c += m_code->Len(c)) {
    std::uint8_t t = TokAt(c);
    if (t == TK_EOS || t == TK_EOC || (t == TK_ELSE && depth == 0)) return true;
    switch (t) {
      case TK_LPAREN: ++depth; break;
      case TK_RPAREN: --depth; break;
      case TK_FUNC:
      case TK_PUBFUNC: return false;
      case TK_GT: case TK_EQ: case TK_LT: case TK_GE: case TK_LE: case TK_NE:
      case TK_AND: case TK_OR: case TK_XOR: case TK_NOT: case TK_LIKE: case TK_MINUS:
        if (depth == 0) return false;
        break;
      default:
        break;
    }
  }
}

// The terms of `v = v + x [+ y ...]` from the code pointer, made one after
// the other as the value would have made them (a term that is no text, or
// that would make the value too long, fails there, and the terms after it are
// not made), then appended to the target's text. A failure leaves the text
// as it was.
int ScriptRUNNER::AppendTerms(VALUE* target) {
  constexpr std::size_t kFew = 4;
  TempVAL few[kFew];
  std::deque<TempVAL> more;
  std::size_t count = 0, len = ScriptTextLength(target->s);
  for (;;) {
    TempVAL& r = count < kFew ? few[count] : more.emplace_back();
    ++count;
    int st = eval_exp2(&r.v, &r.t);
    if (st != SCRIPT_OK) return st;
    if (!IsTextType(static_cast<unsigned>(r.t))) return 0x4012;
    len += std::strlen(TextOf(r.v, r.t));
    if (len > kScriptMaxText) return 0x4012;
    if (Tok() != TK_PLUS) break;
    Step();
  }
  if (!AtStatementEnd() && Tok() != TK_ELSE) return 0x4004;
  // A built-in that waits may have let other scripts at the variable: its
  // length is asked again before each term goes in.
  const std::size_t before = ScriptTextLength(target->s);
  try {
    for (std::size_t k = 0; k < count; ++k) {
      const TempVAL& r = k < kFew ? few[k] : more[k - kFew];
      int st = ScriptAppendText(&target->s, ScriptTextLength(target->s), r.v, r.t);
      if (st != SCRIPT_OK) {
        ScriptTextCut(target->s, before);
        return st;
      }
    }
  } catch (...) {
    ScriptTextCut(target->s, before);
    throw;
  }
  return SCRIPT_OK;
}

int ScriptRUNNER::ExecAssignment() {
  VarVALUE* var = nullptr;
  VALUE* target = nullptr;
  int tt = 0;
  const std::int32_t targetPos = m_pc;
  int st = GetVarAddress(&var, &target, &tt);
  if (st != SCRIPT_OK) return st;
  if (!target) return 0x4020;
  if (Tok() != TK_EQ) return 0x4004;
  std::int32_t rest = -1;
  if (tt == TYPE_STRING && target->s && AppendsToTarget(targetPos, m_pc, &rest)) {
    // As the value would be made, one term after the other, but into the
    // variable's own text; a failing term leaves the text as it was. A
    // built-in that waits may let other scripts at the variable meanwhile:
    // its length is asked again before each term goes in.
    m_pc = rest;
    PinGUARD pin(target);
    return AppendTerms(target);
  }
  Step();
  TempVAL e;
  if (FastRunsCode(m_pc)) {
    // Script code run by the expression must not free the target.
    PinGUARD pin(target);
    st = eval_cond1(&e.v, &e.t);
  } else {
    st = eval_cond1(&e.v, &e.t);
  }
  if (st != SCRIPT_OK) return st;
  st = StoreValue(target, tt, &e.v, e.t);
  if (st != SCRIPT_OK) return st;
  e.v.raw = 0;
  if (!AtStatementEnd() && Tok() != TK_ELSE) return 0x4004;
  return SCRIPT_OK;
}

int ScriptRUNNER::SkipFunction() {
  std::int32_t pos = Val();
  if (pos < 0) return 0x4004;
  return Jump(pos);
}

int ScriptRUNNER::ExecIf() {
  std::int32_t ifPos = m_pc;
  std::int32_t next = Val(0), end = Val(1);
  bool single = m_code->Len(m_pc) >= 11 && m_code->Code()[ifPos + 10] == 1;
  Step();
  int cond = 0;
  int st = EvalCondition(&cond);
  if (st != SCRIPT_OK) return st;
  if (Tok() != TK_THEN) return 0x4004;
  Step();
  if (m_ifLevel + 1 >= 40) return 0x4029;
  ++m_ifLevel;
  m_if[m_ifLevel] = {ifPos, cond};
  if (!cond) {
    if (single) --m_ifLevel;
    return Jump(next >= 0 ? next : end);
  }
  if (single) {
    --m_ifLevel;
    m_slIf = ifPos;
    m_slEnd = end;
  }
  return SCRIPT_OK;
}

int ScriptRUNNER::ExecElseIf() {
  if (m_ifLevel == 0) return 0x4004;
  IfLEVEL& lv = m_if[m_ifLevel];
  if (lv.taken) return Jump(m_code->Value(lv.ifPos, 1));
  std::int32_t next = Val(0);
  Step();
  int cond = 0;
  int st = EvalCondition(&cond);
  if (st != SCRIPT_OK) return st;
  if (Tok() != TK_THEN) return 0x4004;
  Step();
  if (!AtStatementEnd()) return 0x4004;
  lv.taken = cond;
  if (cond) return SCRIPT_OK;
  return Jump(next);
}

int ScriptRUNNER::ExecElse() {
  if (m_slEnd >= 0 && m_pc > m_slIf && m_pc < m_slEnd) {
    // The THEN part of a single-line IF has run: skip its ELSE part.
    std::int32_t end = m_slEnd;
    m_slIf = m_slEnd = -1;
    return Jump(end);
  }
  if (m_ifLevel == 0) return 0x4004;
  IfLEVEL& lv = m_if[m_ifLevel];
  if (lv.taken) {
    bool single = m_code->Code()[lv.ifPos + 10] == 1;
    std::int32_t end = m_code->Value(lv.ifPos, 1);
    if (single) --m_ifLevel;
    return Jump(end);
  }
  Step();
  return CheckEnd();
}

int ScriptRUNNER::ExecEndIf() {
  Step();
  if (!AtStatementEnd()) return 0x4004;
  if (m_ifLevel == 0) return 0x4004;
  --m_ifLevel;
  return SCRIPT_OK;
}

int ScriptRUNNER::EvalNumber(double* out) {
  TempVAL e;
  int st = eval_cond1(&e.v, &e.t);
  if (st == SCRIPT_ABORT) return st;
  if (st != SCRIPT_OK || !IsNumType(static_cast<unsigned>(e.t))) return 0x4004;
  *out = IsIntType(static_cast<unsigned>(e.t)) ? e.v.i : e.v.d;
  return SCRIPT_OK;
}

int ScriptRUNNER::ExecFor() {
  std::int32_t exitPos = Val(0);
  Step();
  if (m_forCount >= 20) return 0x402A;
  VarVALUE* var = nullptr;
  VALUE* value = nullptr;
  int t = 0;
  int st = GetVarAddress(&var, &value, &t);
  if (st != SCRIPT_OK) return st;
  if (!value) return 0x4004;
  if (!IsNumType(static_cast<unsigned>(t))) return 0x4012;
  if (Tok() != TK_EQ) return 0x4004;
  Step();
  PinGUARD pin(value);
  double start = 0, limit = 0, step = 1.0;
  st = EvalNumber(&start);
  if (st != SCRIPT_OK) return st;
  if (IsIntType(static_cast<unsigned>(t)))
    value->i = TruncWrap(start);
  else
    value->d = start;
  if (Tok() != TK_TO) return 0x4004;
  Step();
  st = EvalNumber(&limit);
  if (st != SCRIPT_OK) return st;
  if (Tok() == TK_STEP) {
    Step();
    st = EvalNumber(&step);
    if (st != SCRIPT_OK) return st;
  }
  if (step == 0) return 0x4033;
  if (Tok() != TK_EOS) return 0x4004;
  Step();
  if ((step < 0 && start < limit) || (step > 0 && start > limit)) return Jump(exitPos);
  ForENTRY& f = m_for[m_forCount];
  f = {static_cast<std::uint16_t>(t), value, start, limit, step, m_pc, exitPos, m_ifLevel};
  ++m_forCount;
  pin.p = nullptr;  // the entry keeps the pin until it is popped
  return SCRIPT_OK;
}

int ScriptRUNNER::ExecNext() {
  if (m_forCount <= ForBase()) return 0x4024;
  ForENTRY& f = m_for[m_forCount - 1];
  if (ForAgain(f)) return Jump(f.body);
  return ForExit();
}

// The innermost loop has ended at the NEXT at the code pointer: its entry
// goes and execution continues after the NEXT statement.
int ScriptRUNNER::ForExit() {
  PopForPins(m_forCount - 1);
  std::int32_t eos = m_code->FindCode(m_pc, TK_EOS, false);
  if (eos < 0) return Jump(m_code->Size() - 2);
  m_pc = eos;
  Step();
  return SCRIPT_OK;
}

int ScriptRUNNER::ExecGoto() {
  Step();
  if (Tok() != TK_LABEL) return 0x4004;
  std::int32_t pos = Val();
  Step();
  if (Tok() != TK_EOS) return 0x4004;
  return Jump(pos);
}

int ScriptRUNNER::ExecGosub() {
  Step();
  if (Tok() != TK_LABEL) return 0x4004;
  std::int32_t pos = Val();
  Step();
  if (Tok() != TK_EOS) return 0x4004;
  m_gosub[m_gosubCount++] = m_pc + m_code->Len(m_pc);
  if (m_gosubCount >= 20) return 0x4013;
  return Jump(pos);
}

int ScriptRUNNER::ExecReturn() {
  Step();
  if (Tok() != TK_EOS && Tok() != TK_EOC) return 0x4004;
  if (m_gosubCount == 0) return 0x4014;
  return Jump(m_gosub[--m_gosubCount]);
}

int ScriptRUNNER::ExecEnd() {
  Step();
  if (Tok() == TK_FUNCTION) {
    if (nCallTop == 0) return 0x4061;
    CallStack[nCallTop - 1].exitFlag = 1;
    Step();
    return SCRIPT_OK;
  }
  if (!AtStatementEnd()) return 0x4004;
  m_end = 1;
  return SCRIPT_OK;
}

int ScriptRUNNER::ExecExit() {
  Step();
  switch (Tok()) {
    case TK_FOR: {
      int base = nCallTop > 0 ? CallStack[nCallTop - 1].forCount : 0;
      if (m_forCount <= base) return 0x4060;
      const ForENTRY& f = m_for[m_forCount - 1];
      std::int32_t exitPos = f.exit;
      m_ifLevel = f.ifLevel;
      PopForPins(m_forCount - 1);
      return Jump(exitPos);
    }
    case TK_DO: {
      int base = nCallTop > 0 ? CallStack[nCallTop - 1].doCount : 0;
      if (m_doCount <= base) return 0x4060;
      const DoENTRY& d = m_do[--m_doCount];
      m_ifLevel = d.ifLevel;
      return Jump(d.exit);
    }
    case TK_FUNCTION:
      if (nCallTop == 0) return 0x4061;
      CallStack[nCallTop - 1].exitFlag = 1;
      Step();
      return SCRIPT_OK;
    default:
      return 0x4060;
  }
}

int ScriptRUNNER::ExecPrint() {
  Step();
  std::string line;
  bool newLine = true;
  while (!AtStatementEnd() && Tok() != TK_ELSE) {
    if (Tok() == TK_COMMA) {
      line.push_back('\t');
      newLine = false;
      Step();
      continue;
    }
    if (Tok() == TK_SEMI) {
      newLine = false;
      Step();
      continue;
    }
    TempVAL e;
    int st = eval_cond1(&e.v, &e.t);
    if (st != SCRIPT_OK) return st;
    newLine = true;
    switch (e.t) {
      case TYPE_BYTE: line += std::to_string(static_cast<std::int8_t>(e.v.i & 0xFF)); break;
      case TYPE_SHORT: line += std::to_string(static_cast<std::int16_t>(e.v.i & 0xFFFF)); break;
      case TYPE_INTEGER: line += std::to_string(e.v.i); break;
      case TYPE_DOUBLE:
      case TYPE_SINGLE: line += ScriptFormatNumber(e.v.d); break;
      case TYPE_STRING: line += e.v.s; break;
      case TYPE_FIXSTR: line += FixText(e.v.f); break;
      default: break;
    }
    if (line.size() > 2 * kPrintMax) line.resize(2 * kPrintMax);
  }
  if (line.size() > kPrintMax) {
    // Cut to the line buffer, never through a double-byte character.
    std::size_t i = 0;
    while (i < line.size()) {
      std::size_t w = ScriptIsLeadByte(static_cast<unsigned char>(line[i])) && i + 1 < line.size() ? 2 : 1;
      if (i + w > kPrintMax) break;
      i += w;
    }
    line.resize(i);
  }
  // The host draws or writes the whole line.
  ScriptCountBytes(line.size());
  if (m_host) m_host->Print(line.c_str(), newLine ? 1 : 0);
  return SCRIPT_OK;
}

int ScriptRUNNER::ExecInput() {
  Step();
  char* prompts[10] = {};
  char* defaults[10] = {};
  char* results[10] = {};
  VALUE* values[10] = {};
  int types[10] = {};
  PinGUARD pins[10];
  int n = 0;
  struct CLEANUP {
    char** d;
    char** r;
    ~CLEANUP() {
      for (int i = 0; i < 10; ++i) {
        std::free(d[i]);
        std::free(r[i]);
      }
    }
  } cleanup{defaults, results};
  while (!AtStatementEnd()) {
    if (n == 10) return 0x4054;
    if (Tok() == TK_CONST) {
      std::int32_t idx = Val();
      if (idx >= 0 && static_cast<std::size_t>(idx) < m_code->consts.size() &&
          m_code->consts[static_cast<std::size_t>(idx)].type == TYPE_STRING) {
        prompts[n] = m_code->consts[static_cast<std::size_t>(idx)].v.s;
        Step();
        if (Tok() != TK_COMMA) return 0x4004;
        Step();
      }
    }
    VarVALUE* var = nullptr;
    VALUE* value = nullptr;
    int t = 0;
    int st = GetVarAddress(&var, &value, &t);
    if (st != SCRIPT_OK) return st;
    if (!value) return 0x4020;
    pins[n].Set(value);
    values[n] = value;
    types[n] = t;
    ++n;
    if (Tok() == TK_COMMA) {
      Step();
      continue;
    }
    if (!AtStatementEnd()) return 0x4004;
  }
  for (int i = 0; i < n; ++i) {
    std::string d;
    switch (types[i]) {
      case TYPE_BYTE:
      case TYPE_SHORT:
      case TYPE_INTEGER: d = std::to_string(values[i]->i); break;
      case TYPE_DOUBLE:
      case TYPE_SINGLE: d = ScriptFormatDefault(values[i]->d); break;
      case TYPE_STRING: d = values[i]->s; break;
      case TYPE_FIXSTR: d = FixText(values[i]->f); break;
      default: return 0x4056;
    }
    if (d.size() > 400) d.resize(400);
    defaults[i] = ScriptStrDup(d.c_str());
  }
  if (!m_host || !m_host->Input(prompts, defaults, results, n)) return SCRIPT_OK;
  for (int i = 0; i < n; ++i) {
    const char* r = results[i] ? results[i] : "";
    VALUE* v = values[i];
    switch (types[i]) {
      case TYPE_BYTE:
      case TYPE_SHORT:
      case TYPE_INTEGER: v->i = TruncClamp(ScriptParseNumber(r)); break;
      case TYPE_DOUBLE:
      case TYPE_SINGLE: v->d = ScriptParseNumber(r); break;
      case TYPE_STRING: {
        char* copy = ScriptStrDup(r);
        std::free(v->s);
        v->s = copy;
        break;
      }
      case TYPE_FIXSTR: SetFixText(v->f, r); break;
      default: break;
    }
  }
  return SCRIPT_OK;
}

int ScriptRUNNER::ExecDo() {
  std::int32_t exitPos = Val(0);
  Step();
  if (m_doCount >= 20) return 0x402B;
  std::uint16_t kind = Tok() == TK_WHILE ? 1 : Tok() == TK_UNTIL ? 2 : 0;
  m_do[m_doCount++] = {kind, m_pc, exitPos, m_ifLevel};
  if (kind == 1) return ExecWhile();
  if (kind == 2) return ExecUntil();
  return SCRIPT_OK;
}

int ScriptRUNNER::ExecWhile() {
  int base = nCallTop > 0 ? CallStack[nCallTop - 1].doCount : 0;
  if (m_doCount <= base) return 0x402F;
  Step();
  int cond = 0;
  int st = EvalCondition(&cond);
  if (st != SCRIPT_OK) return st;
  if (cond) return SCRIPT_OK;
  std::int32_t exitPos = m_do[--m_doCount].exit;
  if (exitPos < 0) return 0x402D;
  return Jump(exitPos);
}

int ScriptRUNNER::ExecUntil() {
  int base = nCallTop > 0 ? CallStack[nCallTop - 1].doCount : 0;
  if (m_doCount <= base) return 0x4030;
  Step();
  int cond = 0;
  int st = EvalCondition(&cond);
  if (st != SCRIPT_OK) return st;
  if (!cond) return SCRIPT_OK;
  std::int32_t exitPos = m_do[--m_doCount].exit;
  if (exitPos < 0) return 0x402D;
  return Jump(exitPos);
}

int ScriptRUNNER::ExecLoop() {
  int base = nCallTop > 0 ? CallStack[nCallTop - 1].doCount : 0;
  if (m_doCount <= base) return 0x402C;
  const DoENTRY& d = m_do[m_doCount - 1];
  Step();
  if (d.kind != 0) {
    if (!AtStatementEnd()) return 0x402E;
    m_pc = d.body;
    return d.kind == 1 ? ExecWhile() : ExecUntil();
  }
  if (Tok() == TK_WHILE || Tok() == TK_UNTIL) {
    bool isWhile = Tok() == TK_WHILE;
    Step();
    int cond = 0;
    int st = EvalCondition(&cond);
    if (st != SCRIPT_OK) return st;
    if (isWhile == (cond != 0)) return Jump(m_do[m_doCount - 1].body);
    --m_doCount;
    return SCRIPT_OK;
  }
  return Jump(d.body);
}

int ScriptRUNNER::ReadDataItem(VALUE* v, int type, std::int32_t) {
  if (m_dataPtr < 0 || static_cast<std::size_t>(m_dataPtr) >= m_code->data.size()) return 0x404B;
  const CONSTVALUE& item = m_code->data[static_cast<std::size_t>(m_dataPtr)];
  if (IsIntType(item.type) && IsIntType(static_cast<unsigned>(type))) {
    v->i = item.v.i;
  } else if (IsIntType(item.type) && IsDoubleType(static_cast<unsigned>(type))) {
    v->d = item.v.i;
  } else if (IsDoubleType(item.type) && IsDoubleType(static_cast<unsigned>(type))) {
    v->d = item.v.d;
  } else if (IsDoubleType(item.type) && IsIntType(static_cast<unsigned>(type))) {
    v->i = TruncWrap(item.v.d);
  } else if (item.type == TYPE_STRING && type == TYPE_STRING) {
    char* copy = ScriptStrDup(item.v.s);
    std::free(v->s);
    v->s = copy;
  } else if (item.type == TYPE_STRING && type == TYPE_FIXSTR && v->f) {
    SetFixText(v->f, item.v.s);
  } else {
    return 0x4012;
  }
  ++m_dataPtr;
  return SCRIPT_OK;
}

int ScriptRUNNER::ReadStruct(VALUE* v, int type) {
  if (!v->m) return 0x4012;
  (void)type;
  for (auto& m : v->m->members) {
    std::int64_t n = m.elems ? m.Count() : 0;
    for (std::int64_t k = 0; k < n; ++k) {
      int st = IsUserType(m.type) ? ReadStruct(&m.elems[k], m.type) : ReadDataItem(&m.elems[k], m.type, m.fixLen);
      if (st != SCRIPT_OK) return st;
    }
  }
  return SCRIPT_OK;
}

int ScriptRUNNER::ExecRead() {
  Step();
  for (;;) {
    VarVALUE* var = nullptr;
    VALUE* value = nullptr;
    int t = 0;
    int st = GetVarAddress(&var, &value, &t);
    if (st != SCRIPT_OK) return st;
    if (!value) return 0x4020;
    st = IsUserType(static_cast<unsigned>(t)) ? ReadStruct(value, t) : ReadDataItem(value, t, 0);
    if (st != SCRIPT_OK) return st;
    if (Tok() == TK_COMMA) {
      Step();
      continue;
    }
    return CheckEnd();
  }
}

int ScriptRUNNER::ExecRestore() {
  Step();
  m_dataPtr = 0;
  if (Tok() == TK_LABEL) {
    m_dataPtr = Val();
    Step();
  }
  return CheckEnd();
}

int ScriptRUNNER::ExecRedim() {
  Step();
  bool preserve = false;
  if (Tok() == TK_PRESERVE) {
    preserve = true;
    Step();
  }
  for (;;) {
    VarVALUE* var = nullptr;
    bool dynamic = false;
    std::int32_t fixLen = 0;
    std::int32_t idx = Val();
    switch (Tok()) {
      case TK_VAR:
        if (idx < 0 || static_cast<std::size_t>(idx) >= nVarREF) return 0x4051;
        var = &VarREF[idx];
        dynamic = m_code->vars[static_cast<std::size_t>(idx)].dims == -1;
        fixLen = m_code->vars[static_cast<std::size_t>(idx)].fixLen;
        break;
      case TK_LOCAL: {
        if (nCallTop == 0 || idx < 0 || static_cast<std::size_t>(idx) >= nLocVar) return 0x4051;
        const VarDEFINE& d = CallStack[nCallTop - 1].decl->Locals[static_cast<std::size_t>(idx)];
        var = &LocVar[idx];
        dynamic = d.dims == -1;
        fixLen = d.fixLen;
        break;
      }
      case TK_PUBVAR: {
        GlobalVAR* g = m_context ? m_context->GetVar(idx) : nullptr;
        if (!g) return 0x4051;
        var = g;
        dynamic = g->dynamic != 0;
        fixLen = g->fixLen;
        break;
      }
      default:
        return 0x4051;
    }
    if (!dynamic) return 0x4051;
    Step();
    if (Tok() != TK_LPAREN) return 0x4004;
    Step();
    if (Tok() == TK_RPAREN) return 0x4051;
    std::vector<std::int32_t> sizes;
    for (;;) {
      TempVAL e;
      int st = eval_cond1(&e.v, &e.t);
      if (st != SCRIPT_OK) return st;
      std::int32_t n = 0;
      if (IsIntType(static_cast<unsigned>(e.t)))
        n = e.v.i;
      else if (IsDoubleType(static_cast<unsigned>(e.t)))
        n = TruncClamp(e.v.d);
      else
        return 0x4012;
      if (n < 0) n = 0;
      if (sizes.size() == 20) return 0x404A;
      sizes.push_back(n);
      if (Tok() == TK_COMMA) {
        Step();
        continue;
      }
      if (Tok() != TK_RPAREN) return 0x4004;
      Step();
      break;
    }
    std::int64_t count = 1;
    std::int64_t each = ScriptValueWeight(var->type, fixLen, m_code, m_context);
    for (std::int32_t s : sizes) {
      count *= s;
      // More values than memory can hold: refused like an index out of range.
      if (count > kScriptMaxElements || count * each > kScriptMaxElements) return 0x400E;
    }
    std::int64_t oldCount = var->elems ? var->Count() : 0;
    if (ScriptStorageReferenced(var->elems, oldCount, var->type)) return 0x4051;
    // Cleared first: the values not made yet are given back as empty ones
    // when memory runs out or the statement is abandoned on the way.
    VALUE* elems = count > 0 ? new VALUE[static_cast<std::size_t>(count)]() : nullptr;
    try {
      ScriptInPieces(static_cast<std::size_t>(count) * kScriptBytesPerElement, false, [&](std::size_t at, std::size_t n) {
        for (std::size_t i = at / kScriptBytesPerElement; i < (at + n) / kScriptBytesPerElement; ++i)
          InitValue(&elems[i], var->type, fixLen);
      });
    } catch (...) {
      for (std::int64_t i = 0; i < count; ++i) KillValue(&elems[i], var->type);
      delete[] elems;
      throw;
    }
    if (preserve) {
      std::int64_t keep = oldCount < count ? oldCount : count;
      for (std::int64_t i = 0; i < keep; ++i) {
        KillValue(&elems[i], var->type);
        elems[i] = var->elems[i];
        var->elems[i].raw = 0;
      }
    }
    KillVarValue(var);
    if (var->ownSizes) delete[] var->sizes;
    var->sizes = new std::int32_t[sizes.size()];
    std::memcpy(var->sizes, sizes.data(), sizes.size() * sizeof(std::int32_t));
    var->ownSizes = true;
    var->dims = static_cast<std::int32_t>(sizes.size());
    var->elems = elems;
    var->fixLen = fixLen;
    if (Tok() == TK_COMMA) {
      Step();
      continue;
    }
    return CheckEnd();
  }
}
