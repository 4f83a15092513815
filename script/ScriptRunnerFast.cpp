// Translated expressions: the records of a full expression read once into a
// tree of operations, then evaluated from the tree. The tree follows the
// expression levels exactly; whatever it cannot express (PUBLIC variables,
// TYPE values, "^", built-ins, reference arguments, syntax errors) stays
// with the record-reading evaluator.
#include <cstdlib>
#include <cstring>

#include "script/ScriptFast.h"
#include "script/ScriptRunner.h"
#include "script/ScriptValueOps.h"

namespace {

// Translation states of a code position, for expressions and statements.
enum : std::int32_t { kUnseen = 0, kSeenOnce = 1, kUntranslatable = 2, kFirstTranslation = 3 };

// Visits of a code position before it is translated; negative: never.
int g_translateAfter = 1;

// Whether the position is to be translated now; counts the visit.
bool TranslateNow(std::int32_t& slot) {
  if (slot == kUntranslatable || g_translateAfter < 0) return false;
  if (slot == kUnseen && g_translateAfter > 0) {
    // Code met once is read from the records: translating costs more than that.
    slot = kSeenOnce;
    return false;
  }
  return true;
}

constexpr int kMaxNest = 64;     // parentheses, indexes and calls inside one translation
constexpr std::uint32_t kMaxArgs = 16;

bool IsBasicType(unsigned t) { return t >= TYPE_BYTE && t <= TYPE_FIXSTR; }

// Type of the result of an arithmetic operation, 0 when it always fails.
std::uint16_t ArithType(int op, unsigned lt, unsigned rt) {
  bool li = IsIntType(lt), ri = IsIntType(rt), ln = IsNumType(lt), rn = IsNumType(rt);
  switch (op) {
    case TK_PLUS:
    case TK_MINUS:
    case TK_MUL:
    case TK_DIV:
      if (li && ri) return static_cast<std::uint16_t>(lt > rt ? lt : rt);
      if (ln && rn) return TYPE_DOUBLE;
      if (op == TK_PLUS && IsTextType(lt) && IsTextType(rt)) return TYPE_STRING;
      return 0;
    default:
      return ln && rn ? TYPE_INTEGER : 0;
  }
}

// A node that FastNum evaluates itself: a number from a constant, a variable
// or arithmetic.
inline bool IsNumberNode(const FastNODE& nd) {
  return IsNumType(nd.type) && (nd.op == FX_CONST || nd.op == FX_VAR || nd.op == FX_ELEM || nd.op == FX_NEG ||
                                nd.op == FX_ARITH || nd.op == FX_PAREN);
}

inline void Drop(FastVAL& v) {
  if (v.own && !IsNumType(static_cast<unsigned>(v.t))) ScriptRUNNER::KillValue(&v.v, v.t);
  v.own = false;
}

// The value as one the holder owns.
void Own(FastVAL& v) {
  if (v.own || IsNumType(static_cast<unsigned>(v.t))) return;
  VALUE copy{};
  ScriptRUNNER::CopyValue(&copy, &v.v, v.t);
  v.v = copy;
  v.own = true;
}

int AddNode(FastEXPR& x, const FastNODE& n) {
  x.nodes.push_back(n);
  return static_cast<int>(x.nodes.size()) - 1;
}

// An operation on one or two operands.
int AddOp(FastEXPR& x, FastOP op, int tok, unsigned type, int a, int b = -1) {
  FastNODE n;
  n.op = op;
  n.tok = static_cast<std::uint8_t>(tok);
  n.type = static_cast<std::uint16_t>(type);
  n.a = a;
  n.b = b;
  return AddNode(x, n);
}

}  // namespace

void ScriptSetTranslation(int visitsBefore) { g_translateAfter = visitsBefore; }

FastCACHE& ScriptRUNNER::Fast() {
  if (m_fast && m_fast->code == m_code) return *m_fast;
  if (!m_fast) m_fast = std::make_unique<FastCACHE>();
  FastCACHE& fc = *m_fast;
  fc.code = m_code;
  fc.at.assign(static_cast<std::size_t>(m_code ? m_code->Size() : 0), 0);
  fc.stmtAt.assign(fc.at.size(), 0);
  fc.stmtPtr.assign(fc.at.size(), nullptr);
  fc.exprs.clear();
  fc.stmts.clear();
  return fc;
}

// The value of a scalar script variable, parameter or result, read without
// index expressions; null for anything else (FastAddress then decides).
[[gnu::always_inline]] inline VALUE* ScriptRUNNER::ScalarSlot(const FastNODE& nd) {
  if (nd.op != FX_VAR) return nullptr;
  switch (nd.tok) {
    case TK_VAR: {
      if (static_cast<std::size_t>(nd.idx) >= nVarREF) return nullptr;
      VarVALUE& var = VarREF[nd.idx];
      return var.dims == 0 ? var.elems : nullptr;
    }
    case TK_PARAM:
      return nCallTop > 0 ? static_cast<VALUE*>(CallStack[nCallTop - 1].ParamList[nd.idx]) : nullptr;
    case TK_RESULT:
      return nCallTop > 0 ? CallStack[nCallTop - 1].pReturnValue : nullptr;
    default:
      return nullptr;
  }
}

// Runs the statement at the code pointer, and after it the translated
// statements that follow while none of them can end the run or the call
// (END, EXIT, a failure, the end of the code or an untranslated statement
// hands control back to the caller's loop).
int ScriptRUNNER::ExecStatement() {
  FastCACHE* fc = m_fast.get();
  if (!fc || fc->code != m_code) {
    if (!m_code) return ExecCode(Tok());
    fc = &Fast();
  }
  // Under a step limit every record counts: each runs on its own.
  if (m_stepLimit > 0) return ExecCode(Tok());
  for (bool first = true;; first = false) {
    if (static_cast<std::size_t>(m_pc) >= fc->stmtPtr.size()) return first ? ExecCode(Tok()) : SCRIPT_OK;
    const FastSTMT* sp = fc->stmtPtr[static_cast<std::size_t>(m_pc)];
    if (!sp) {
      std::int32_t& slot = fc->stmtAt[static_cast<std::size_t>(m_pc)];
      if (!first) return SCRIPT_OK;
      if (!TranslateNow(slot)) return ExecCode(Tok());
      slot = FastCompileStatement(m_pc);
      if (slot < kFirstTranslation) return ExecCode(Tok());
      sp = fc->stmts[static_cast<std::size_t>(slot - kFirstTranslation)].get();
      fc->stmtPtr[static_cast<std::size_t>(m_pc)] = sp;
    }
    const FastSTMT& s = *sp;
    if (s.hasLine) m_line = s.line;
    m_pc = s.pos;
    int st = SCRIPT_OK;
    switch (s.kind) {
      case FS_SKIP:
        m_pc = s.next;
        break;
      case FS_BLOCK: {
        const ExFuncDECLARE* decl = nCallTop > 0 ? CallStack[nCallTop - 1].decl : nullptr;
        if ((s.usesFrame && s.frame != decl) || m_depth + s.prog->maxDepth > kScriptMaxDepth) {
          // Its first statement on its own, which knows what to do.
          if (s.head->hasLine) m_line = s.head->line;
          if (s.head->kind == FS_IF) {
            m_pc = s.head->pos;
            return ExecIf();
          }
          st = Assign(*s.head);
          if (st != SCRIPT_OK || m_end) return st;
          break;
        }
        VALUE v;
        st = RunFlat(*s.prog, &v);
        if (st != SCRIPT_OK || m_end || (nCallTop > 0 && CallStack[nCallTop - 1].exitFlag)) return st;
        break;
      }
      case FS_ASSIGN:
        st = Assign(s);
        if (st != SCRIPT_OK || m_end) return st;
        break;
      case FS_NEXT:
        if (m_forCount <= ForBase()) return 0x4024;
        if (ForAgain(m_for[m_forCount - 1])) {
          m_pc = m_for[m_forCount - 1].body;
          st = CheckBreak();
          if (st != SCRIPT_OK) return st;
          break;
        }
        st = ForExit();
        if (st != SCRIPT_OK) return st;
        break;
      case FS_IF: {
        // As ExecIf, with the condition translated and THEN already checked.
        int cond = 0;
        st = FastCondition(*s.value, &cond);
        if (st == kNotCompiled) return ExecIf();
        if (st != SCRIPT_OK) return st;
        if (m_ifLevel + 1 >= 40) return 0x4029;
        ++m_ifLevel;
        m_if[m_ifLevel] = {s.pos, cond};
        if (!cond) {
          if (s.ifSingle) --m_ifLevel;
          st = Jump(s.ifNext >= 0 ? s.ifNext : s.ifEnd);
          if (st != SCRIPT_OK) return st;
          break;
        }
        if (s.ifSingle) {
          --m_ifLevel;
          m_slIf = s.pos;
          m_slEnd = s.ifEnd;
        }
        m_pc = s.next;
        break;
      }
      case FS_ENDFUNC:
        // The call ends: its loop sees the exit flag.
        if (nCallTop == 0) return 0x4061;
        CallStack[nCallTop - 1].exitFlag = 1;
        m_pc = s.next;
        return SCRIPT_OK;
      default:
        return ExecCode(s.tok);
    }
  }
}

// The statement at pos and, when it is an assignment with a flat form, the
// translated statements after it that can join it in one flat program.
int ScriptRUNNER::FastCompileStatement(std::int32_t pos) {
  FastCACHE& fc = *m_fast;
  int slot = FastCompileOne(pos);
  if (slot < kFirstTranslation) return slot;
  const FastSTMT* head = fc.stmts[static_cast<std::size_t>(slot - kFirstTranslation)].get();
  // Assignments with a flat form, and single-line IFs without ELSE whose
  // condition has one, start a run; lines alone go with it, NEXT and END
  // FUNCTION close it.
  auto starts = [](const FastSTMT* m) {
    return (m->kind == FS_ASSIGN && m->prog) ||
           (m->kind == FS_IF && m->ifSingle && m->ifNext < 0 && m->value->prog);
  };
  if (!starts(head)) return slot;
  const ExFuncDECLARE* frame = nCallTop > 0 ? CallStack[nCallTop - 1].decl : nullptr;
  std::vector<const FastSTMT*> members{head};
  for (std::int32_t at = head->next; at >= 0 && static_cast<std::size_t>(at) < fc.stmtPtr.size();) {
    const FastSTMT* m = fc.stmtPtr[static_cast<std::size_t>(at)];
    if (!m) {
      std::int32_t one = fc.stmtAt[static_cast<std::size_t>(at)] < kFirstTranslation ? FastCompileOne(at) : kUntranslatable;
      if (one < kFirstTranslation) break;
      fc.stmtAt[static_cast<std::size_t>(at)] = one;
      m = fc.stmts[static_cast<std::size_t>(one - kFirstTranslation)].get();
      fc.stmtPtr[static_cast<std::size_t>(at)] = m;
    }
    bool joins = starts(m) || m->kind == FS_NEXT || m->kind == FS_ENDFUNC ||
                 (m->kind == FS_SKIP && m_code->Tok(m->next) != TK_EOC);
    if (!joins) break;
    members.push_back(m);
    if (m->kind == FS_NEXT || m->kind == FS_ENDFUNC) break;
    at = m->next;
  }
  FastSTMT b;
  b.kind = FS_BLOCK;
  b.pos = pos;
  b.head = head;
  b.frame = frame;
  for (const FastSTMT* m : members) {
    if (m->kind != FS_ASSIGN && m->kind != FS_IF) continue;
    for (const FastEXPR* x : {m->target, m->value}) {
      if (!x || !x->usesFrame) continue;
      if (x->frame != frame) return slot;
      b.usesFrame = true;
    }
  }
  if (members.size() < 2 || !(b.prog = ScriptMakeFlatBlock(members, pos))) return slot;
  fc.stmts.push_back(std::make_unique<FastSTMT>(std::move(b)));
  return static_cast<int>(fc.stmts.size()) - 1 + kFirstTranslation;
}

int ScriptRUNNER::FastCompileOne(std::int32_t pos) {
  FastCACHE& fc = *m_fast;
  FastSTMT s;
  s.at = pos;
  std::int32_t c = pos;
  if (m_code->Tok(c) == TK_LINE) {
    s.hasLine = true;
    s.line = m_code->Value(c);
    c += m_code->Len(c);
  }
  s.pos = c;
  int tok = m_code->Tok(c);
  if (s.hasLine && (tok == TK_EOC || tok == TK_LINE)) {
    s.kind = FS_SKIP;
    s.next = c;
  } else if (tok == TK_EOS || tok == TK_BREAKPOINT) {
    s.kind = FS_SKIP;
    s.next = c + m_code->Len(c);
  } else if (tok == TK_NEXT) {
    s.kind = FS_NEXT;
  } else if (tok == TK_END && m_code->Tok(c + m_code->Len(c)) == TK_FUNCTION) {
    s.kind = FS_ENDFUNC;
    std::int32_t fn = c + m_code->Len(c);
    s.next = fn + m_code->Len(fn);
  } else if (tok == TK_VAR || tok == TK_LOCAL || tok == TK_PARAM || tok == TK_RESULT) {
    s.kind = FS_OTHER;
    s.tok = static_cast<std::uint8_t>(tok);
    FastEXPR target;
    target.frame = nCallTop > 0 ? CallStack[nCallTop - 1].decl : nullptr;
    int node = -1;
    std::int32_t rest = -1;
    // A text that adds to itself is grown in place by the record reader.
    if (CompVar(target, c, &node, 0) && m_code->Tok(c) == TK_EQ &&
        !(target.nodes[static_cast<std::size_t>(node)].type == TYPE_STRING && AppendsToTarget(s.pos, c, &rest))) {
      target.root = node;
      target.end = c;
      c += m_code->Len(c);
      // A damaged buffer may end without its end-of-code record.
      if (c < 0 || static_cast<std::size_t>(c) >= fc.at.size()) return kUntranslatable;
      const FastEXPR* value = FastExprAt(c);
      // What follows the value must end the statement; anything else (an
      // ELSE, or an error) is left to the record reader.
      int after = value ? m_code->Tok(value->end) : -1;
      if (after == TK_EOS || after == TK_EOC) {
        s.kind = FS_ASSIGN;
        s.value = value;
        s.next = after == TK_EOS ? value->end + m_code->Len(value->end) : value->end;
        fc.exprs.push_back(std::make_unique<FastEXPR>(std::move(target)));
        s.target = fc.exprs.back().get();
        if (value->root >= 0) s.prog = ScriptMakeFlatAssign(*s.target, *value);
      }
    }
  } else if (tok == TK_IF) {
    s.kind = FS_OTHER;
    s.tok = static_cast<std::uint8_t>(tok);
    if (m_code->Len(c) >= 11) {
      s.ifNext = m_code->Value(c, 0);
      s.ifEnd = m_code->Value(c, 1);
      s.ifSingle = m_code->Code()[c + 10] == 1;
      std::int32_t e = c + m_code->Len(c);
      const FastEXPR* cond =
          e > 0 && static_cast<std::size_t>(e) < fc.at.size() ? FastExprAt(e) : nullptr;
      // A numeric condition followed by THEN; anything else stays with the record reader.
      if (cond && IsNumType(cond->nodes[static_cast<std::size_t>(cond->root)].type) &&
          m_code->Tok(cond->end) == TK_THEN) {
        s.kind = FS_IF;
        s.value = cond;
        s.next = cond->end + m_code->Len(cond->end);
      }
    }
  } else if (tok != TK_EOC) {
    s.kind = FS_OTHER;
    s.tok = static_cast<std::uint8_t>(tok);
  } else {
    return kUntranslatable;
  }
  fc.stmts.push_back(std::make_unique<FastSTMT>(std::move(s)));
  return static_cast<int>(fc.stmts.size()) - 1 + kFirstTranslation;
}

// The translation of the expression at pos, made now when it has none yet;
// null when it cannot be translated.
const FastEXPR* ScriptRUNNER::FastExprAt(std::int32_t pos) {
  FastCACHE& fc = *m_fast;
  std::int32_t slot = fc.at[static_cast<std::size_t>(pos)];
  if (slot == kUnseen || slot == kSeenOnce) slot = g_translateAfter < 0 ? kUntranslatable : FastCompile(pos);
  fc.at[static_cast<std::size_t>(pos)] = slot;
  return slot < kFirstTranslation ? nullptr : fc.exprs[static_cast<std::size_t>(slot - kFirstTranslation)].get();
}

// The condition of an IF, as EvalCondition evaluates it.
int ScriptRUNNER::FastCondition(const FastEXPR& x, int* cond) {
  if (x.usesFrame && x.frame != (nCallTop > 0 ? CallStack[nCallTop - 1].decl : nullptr)) return kNotCompiled;
  DepthGUARD guard(m_depth);
  if (guard.TooDeep()) return 0x4004;
  VALUE v{};
  int t = 0;
  if (x.prog && m_depth + x.prog->maxDepth <= kScriptMaxDepth) {
    int st = RunFlat(*x.prog, &v);
    if (st != SCRIPT_OK) return st;
    t = x.prog->type;
  } else {
    FastVAL r;
    int st = FastNode(x, x.root, &r);
    if (st != SCRIPT_OK) return st;
    Own(r);
    v = r.v;
    t = r.t;
  }
  if (IsIntType(static_cast<unsigned>(t))) {
    *cond = v.i != 0;
  } else if (IsDoubleType(static_cast<unsigned>(t))) {
    *cond = v.d != 0.0;
  } else {
    KillValue(&v, t);
    return 0x4016;
  }
  return SCRIPT_OK;
}

// The start of a function body when it is a translated run of statements.
// A call site from a flat program keeps what the lookup found: the entries it
// walks are never replaced while the cache lives, and the site lives in it.
int ScriptRUNNER::FastBody(const ExFuncDECLARE* decl, const FastINS* site) {
  const FastSTMT* s = site ? site->body : nullptr;
  if (s) {
    m_pc = site->bodyPc;
    if (site->bodyLine >= 0) m_line = site->bodyLine;
  } else {
    FastCACHE* fc = m_fast.get();
    if (!fc || fc->code != m_code || m_pc < 0 || static_cast<std::size_t>(m_pc) >= fc->stmtPtr.size()) return SCRIPT_OK;
    s = fc->stmtPtr[static_cast<std::size_t>(m_pc)];
    std::int32_t line = -1;
    // The end of the header's statement comes first.
    while (s && s->kind == FS_SKIP) {
      if (s->hasLine) m_line = line = s->line;
      m_pc = s->next;
      s = static_cast<std::size_t>(m_pc) < fc->stmtPtr.size() ? fc->stmtPtr[static_cast<std::size_t>(m_pc)] : nullptr;
    }
    // Kept only for a run translated in this function's own frame, so a call
    // site that has one needs no frame check.
    if (site && s && s->kind == FS_BLOCK && (!s->usesFrame || s->frame == decl)) {
      site->body = s;
      site->bodyPc = m_pc;
      site->bodyLine = line;
      site->bodyRoom = kScriptMaxDepth - site->depth - s->prog->maxDepth;
      // The flat interpreter runs the next calls of this site itself.
      if (!m_flatCalls) m_flatCalls = std::make_unique<FlatCALL[]>(kMaxCalls);
    }
  }
  if (!s || s->kind != FS_BLOCK || (s->usesFrame && s->frame != decl) ||
      m_depth + s->prog->maxDepth > kScriptMaxDepth)
    return SCRIPT_OK;
  VALUE v;
  return RunFlat(*s->prog, &v);
}

// A translated assignment; the code pointer moves past it.
int ScriptRUNNER::Assign(const FastSTMT& s) {
  m_pc = s.pos;
  int st = s.prog ? FlatAssign(s) : FastAssign(s);
  if (st == kNotCompiled) return ExecAssignment();
  if (st == SCRIPT_OK) m_pc = s.next;
  return st;
}

// Variable = expression from the flat program of the whole statement.
int ScriptRUNNER::FlatAssign(const FastSTMT& s) {
  const ExFuncDECLARE* decl = nCallTop > 0 ? CallStack[nCallTop - 1].decl : nullptr;
  if ((s.target->usesFrame && s.target->frame != decl) || (s.value->usesFrame && s.value->frame != decl))
    return kNotCompiled;
  if (m_depth + s.prog->maxDepth > kScriptMaxDepth) return FastAssign(s);
  VALUE v;
  return RunFlat(*s.prog, &v);
}

// Variable = expression, as ExecAssignment does it.
int ScriptRUNNER::FastAssign(const FastSTMT& s) {
  const FastEXPR& tx = *s.target;
  const FastEXPR& vx = *s.value;
  const ExFuncDECLARE* decl = nCallTop > 0 ? CallStack[nCallTop - 1].decl : nullptr;
  if ((tx.usesFrame && tx.frame != decl) || (vx.usesFrame && vx.frame != decl)) return kNotCompiled;
  const FastNODE& tn = tx.nodes[static_cast<std::size_t>(tx.root)];
  VALUE* target = ScalarSlot(tn);
  int st = target ? SCRIPT_OK : FastAddress(tx, tn, &target);
  if (st != SCRIPT_OK) return st;
  const FastNODE& vn = vx.nodes[static_cast<std::size_t>(vx.root)];
  if (!vx.calls && IsNumType(tn.type) && IsNumberNode(vn)) {
    DepthGUARD guard(m_depth);
    if (guard.TooDeep()) return 0x4004;
    VALUE v;
    st = FastNum(vx, vx.root, &v);
    if (st == SCRIPT_OK) ScriptStoreNumber(target, tn.type, v, vn.type);
    return st;
  }
  FastVAL r;
  {
    DepthGUARD guard(m_depth);
    if (guard.TooDeep()) return 0x4004;
    if (vx.calls) {
      // Script code run by the expression must not free the target.
      ScriptPin(target, target + 1);
      st = FastNode(vx, vx.root, &r);
      ScriptUnpin(target);
    } else {
      st = FastNode(vx, vx.root, &r);
    }
  }
  if (st != SCRIPT_OK) return st;
  Own(r);
  st = StoreValue(target, tn.type, &r.v, r.t);
  if (st != SCRIPT_OK) Drop(r);
  return st;
}

bool ScriptRUNNER::FastRunsCode(std::int32_t pos) {
  if (!m_fast || m_fast->code != m_code || pos < 0 || static_cast<std::size_t>(pos) >= m_fast->at.size()) return true;
  std::int32_t slot = m_fast->at[static_cast<std::size_t>(pos)];
  return slot < kFirstTranslation || m_fast->exprs[static_cast<std::size_t>(slot - kFirstTranslation)]->calls;
}

int ScriptRUNNER::FastEval(VALUE* v, int* type) {
  if (!m_code) return kNotCompiled;
  FastCACHE& fc = m_fast && m_fast->code == m_code ? *m_fast : Fast();
  if (m_pc < 0 || static_cast<std::size_t>(m_pc) >= fc.at.size()) return kNotCompiled;
  std::int32_t slot = fc.at[static_cast<std::size_t>(m_pc)];
  if (slot < kFirstTranslation) {
    bool now = TranslateNow(slot);
    fc.at[static_cast<std::size_t>(m_pc)] = slot;
    if (!now) return kNotCompiled;
    slot = FastCompile(m_pc);
    fc.at[static_cast<std::size_t>(m_pc)] = slot;
    if (slot < kFirstTranslation) return kNotCompiled;
  }
  const FastEXPR& x = *fc.exprs[static_cast<std::size_t>(slot - kFirstTranslation)];
  if (x.usesFrame && x.frame != (nCallTop > 0 ? CallStack[nCallTop - 1].decl : nullptr)) return kNotCompiled;
  if (x.prog && m_depth + x.prog->maxDepth <= kScriptMaxDepth) {
    int st = RunFlat(*x.prog, v);
    if (st != SCRIPT_OK) return st;
    *type = x.prog->type;
    m_pc = x.end;
    return SCRIPT_OK;
  }
  FastVAL r;
  int st = FastNode(x, x.root, &r);
  if (st != SCRIPT_OK) return st;
  Own(r);
  *v = r.v;
  *type = r.t;
  m_pc = x.end;
  return SCRIPT_OK;
}

// ---- translation ----

int ScriptRUNNER::FastCompile(std::int32_t pos) {
  FastCACHE& fc = *m_fast;
  FastEXPR x;
  x.frame = nCallTop > 0 ? CallStack[nCallTop - 1].decl : nullptr;
  std::int32_t c = pos;
  int root = -1;
  if (!CompCond(x, c, 1, &root, 0)) return kUntranslatable;
  x.root = root;
  x.end = c;
  fc.exprs.push_back(std::make_unique<FastEXPR>(std::move(x)));
  fc.exprs.back()->prog = ScriptMakeFlatExpr(*fc.exprs.back());
  return static_cast<int>(fc.exprs.size()) - 1 + kFirstTranslation;
}

// Levels 1-7 of the expression grammar: 1 OR/XOR, 2 AND, 3 NOT, 4 comparison,
// 5 additive, 6 multiplicative, 7 power (not translated).
bool ScriptRUNNER::CompCond(FastEXPR& x, std::int32_t& c, int level, int* node, int nest) {
  auto tok = [&] { return m_code->Tok(c); };
  auto step = [&] {
    if (tok() != TK_EOC) c += m_code->Len(c);
  };
  int l = -1;
  switch (level) {
    case 1:
    case 2: {
      if (!CompCond(x, c, level + 1, &l, nest)) return false;
      for (;;) {
        int op = tok();
        bool mine = level == 1 ? (op == TK_OR || op == TK_XOR) : op == TK_AND;
        if (!mine || !IsNumType(x.nodes[static_cast<std::size_t>(l)].type)) break;
        step();
        int r = -1;
        if (!CompCond(x, c, level + 1, &r, nest)) return false;
        l = AddOp(x, FX_LOGIC, op, TYPE_INTEGER, l, r);
      }
      break;
    }
    case 3: {
      if (tok() != TK_NOT) return CompCond(x, c, 4, node, nest);
      step();
      if (tok() == TK_NOT) return false;
      if (!CompCond(x, c, 4, &l, nest)) return false;
      l = AddOp(x, FX_NOT, TK_NOT, TYPE_INTEGER, l);
      break;
    }
    case 4: {
      if (!CompCond(x, c, 5, &l, nest)) return false;
      int op = tok();
      if ((op >= TK_GT && op <= TK_NE) || op == TK_LIKE) {
        step();
        int r = -1;
        if (!CompCond(x, c, 5, &r, nest)) return false;
        l = AddOp(x, FX_CMP, op, TYPE_INTEGER, l, r);
      }
      break;
    }
    case 5:
    case 6: {
      int sign = 0;
      if (level == 5) {
        if (tok() == TK_EOS || tok() == TK_EOC) return false;
        if (tok() == TK_PLUS || tok() == TK_MINUS) {
          sign = tok();
          step();
        }
      }
      if (!CompCond(x, c, level + 1, &l, nest)) return false;
      if (sign == TK_MINUS) {
        unsigned t = x.nodes[static_cast<std::size_t>(l)].type;
        l = AddOp(x, FX_NEG, TK_MINUS, IsNumType(t) ? t : 0, l);
      }
      for (;;) {
        int op = tok();
        bool mine = level == 5 ? (op == TK_PLUS || op == TK_MINUS)
                               : (op == TK_MUL || op == TK_DIV || op == TK_IDIV || op == TK_MOD);
        if (!mine) break;
        step();
        int r = -1;
        if (!CompCond(x, c, level + 1, &r, nest)) return false;
        l = AddOp(x, FX_ARITH, op,
                  ArithType(op, x.nodes[static_cast<std::size_t>(l)].type, x.nodes[static_cast<std::size_t>(r)].type), l,
                  r);
      }
      break;
    }
    default:
      if (!CompPrimary(x, c, &l, nest)) return false;
      // "^" gives an INTEGER or a DOUBLE depending on the value: not translated.
      if (tok() == TK_POW) return false;
      break;
  }
  *node = l;
  return true;
}

bool ScriptRUNNER::CompPrimary(FastEXPR& x, std::int32_t& c, int* node, int nest) {
  switch (m_code->Tok(c)) {
    case TK_VAR:
    case TK_LOCAL:
    case TK_PARAM:
    case TK_RESULT:
      return CompVar(x, c, node, nest);
    case TK_CONST: {
      std::int32_t idx = m_code->Value(c);
      if (idx < 0 || static_cast<std::size_t>(idx) >= m_code->consts.size()) return false;
      const CONSTVALUE& k = m_code->consts[static_cast<std::size_t>(idx)];
      FastNODE n;
      n.op = FX_CONST;
      n.type = k.type;
      switch (k.type) {
        case TYPE_BYTE: n.k.i = k.v.i & 0xFF; break;
        case TYPE_SHORT: n.k.i = k.v.i & 0xFFFF; break;
        case TYPE_INTEGER: n.k.i = k.v.i; break;
        case TYPE_DOUBLE:
        case TYPE_SINGLE: n.k.d = k.v.d; break;
        case TYPE_STRING:
          if (!k.v.s) return false;
          n.k.s = k.v.s;
          break;
        default: return false;
      }
      c += m_code->Len(c);
      *node = AddNode(x, n);
      return true;
    }
    case TK_FUNC:
      return CompCall(x, c, node, nest);
    case TK_LPAREN: {
      if (nest >= kMaxNest) return false;
      c += m_code->Len(c);
      int e = -1;
      if (!CompCond(x, c, 1, &e, nest + 1)) return false;
      if (m_code->Tok(c) != TK_RPAREN) return false;
      c += m_code->Len(c);
      *node = AddOp(x, FX_PAREN, TK_LPAREN, x.nodes[static_cast<std::size_t>(e)].type, e);
      return true;
    }
    default:
      return false;
  }
}

bool ScriptRUNNER::CompVar(FastEXPR& x, std::int32_t& c, int* node, int nest) {
  int kind = m_code->Tok(c);
  std::int32_t idx = m_code->Value(c);
  const ExFuncDECLARE* decl = x.frame;
  FastNODE n;
  n.op = FX_VAR;
  n.tok = static_cast<std::uint8_t>(kind);
  n.idx = idx;
  std::int32_t dims = 0;
  switch (kind) {
    case TK_VAR: {
      if (idx < 0 || static_cast<std::size_t>(idx) >= m_code->vars.size()) return false;
      const VarDEFINE& d = m_code->vars[static_cast<std::size_t>(idx)];
      n.type = d.type;
      dims = d.dims;
      break;
    }
    case TK_LOCAL: {
      if (!decl || idx < 0 || static_cast<std::size_t>(idx) >= decl->Locals.size()) return false;
      const VarDEFINE& d = decl->Locals[static_cast<std::size_t>(idx)];
      n.type = d.type;
      dims = d.dims;
      x.usesFrame = true;
      break;
    }
    case TK_PARAM:
      if (!decl || idx < 0 || static_cast<std::uint32_t>(idx) >= decl->ParamCount) return false;
      n.type = decl->ParamType[idx];
      x.usesFrame = true;
      break;
    default:  // TK_RESULT
      if (!decl) return false;
      n.type = decl->ResultType;
      x.usesFrame = true;
      break;
  }
  if (!IsBasicType(n.type)) return false;
  c += m_code->Len(c);
  bool hasVar = kind == TK_VAR || kind == TK_LOCAL;
  if (hasVar && dims != 0) {
    // Arrays of a fixed shape only: a dynamic one may change its dimension count.
    if (dims < 0 || dims > 20 || m_code->Tok(c) != TK_LPAREN || nest >= kMaxNest) return false;
    c += m_code->Len(c);
    std::vector<std::int32_t> index;
    for (std::int32_t k = 0; k < dims; ++k) {
      int e = -1;
      if (!CompCond(x, c, 1, &e, nest + 1)) return false;
      index.push_back(e);
      if (k < dims - 1) {
        if (m_code->Tok(c) != TK_COMMA) return false;
        c += m_code->Len(c);
      }
    }
    if (m_code->Tok(c) != TK_RPAREN) return false;
    c += m_code->Len(c);
    n.op = FX_ELEM;
    n.a = static_cast<std::int32_t>(x.list.size());
    n.n = dims;
    x.list.insert(x.list.end(), index.begin(), index.end());
  } else if (hasVar && m_code->Tok(c) == TK_LPAREN) {
    return false;
  }
  *node = AddNode(x, n);
  return true;
}

bool ScriptRUNNER::CompCall(FastEXPR& x, std::int32_t& c, int* node, int nest) {
  std::int32_t id = m_code->Value(c);
  if (id < 0 || static_cast<std::size_t>(id) >= m_code->funcs.size() || nest >= kMaxNest) return false;
  ExFuncDECLARE* ex = m_code->funcs[static_cast<std::size_t>(id)].get();
  // By-value arguments of basic types into a script function only.
  if (ex->LibName || ex->ParamCount > kMaxArgs || !IsBasicType(ex->ResultType)) return false;
  for (std::uint32_t i = 0; i < ex->ParamCount; ++i)
    if ((ex->ByRef && ex->ByRef[i]) || !IsBasicType(ex->ParamType[i])) return false;
  c += m_code->Len(c);
  if (m_code->Tok(c) != TK_LPAREN) return false;
  c += m_code->Len(c);
  std::vector<std::int32_t> args;
  for (std::uint32_t i = 0; i < ex->ParamCount; ++i) {
    int e = -1;
    if (!CompCond(x, c, 1, &e, nest + 1)) return false;
    args.push_back(e);
    if (i + 1 < ex->ParamCount) {
      if (m_code->Tok(c) != TK_COMMA) return false;
      c += m_code->Len(c);
    }
  }
  if (m_code->Tok(c) != TK_RPAREN) return false;
  c += m_code->Len(c);
  FastNODE n;
  n.op = FX_CALL;
  n.type = ex->ResultType;
  n.fn = ex;
  n.a = static_cast<std::int32_t>(x.list.size());
  n.n = static_cast<std::int32_t>(ex->ParamCount);
  x.list.insert(x.list.end(), args.begin(), args.end());
  x.calls = true;
  *node = AddNode(x, n);
  return true;
}

// ---- evaluation ----

int ScriptRUNNER::FastAddress(const FastEXPR& x, const FastNODE& nd, VALUE** p) {
  VarVALUE* var = nullptr;
  switch (nd.tok) {
    case TK_VAR:
      if (static_cast<std::size_t>(nd.idx) >= nVarREF) return 0x4004;
      var = &VarREF[nd.idx];
      break;
    case TK_LOCAL:
      if (nCallTop == 0 || static_cast<std::size_t>(nd.idx) >= nLocVar) return 0x4004;
      var = &LocVar[nd.idx];
      break;
    case TK_PARAM:
      if (nCallTop == 0) return 0x4004;
      *p = static_cast<VALUE*>(CallStack[nCallTop - 1].ParamList[nd.idx]);
      return SCRIPT_OK;
    default:
      if (nCallTop == 0) return 0x4004;
      *p = CallStack[nCallTop - 1].pReturnValue;
      return SCRIPT_OK;
  }
  if (var->dims < 0) return 0x4050;
  if (nd.op == FX_VAR) {
    if (!var->elems) return 0x4050;
    *p = var->elems;
    return SCRIPT_OK;
  }
  std::int32_t index[20];
  for (int k = 0; k < nd.n; ++k) {
    DepthGUARD guard(m_depth);
    if (guard.TooDeep()) return 0x4004;
    FastVAL e;
    int st = FastNode(x, x.list[static_cast<std::size_t>(nd.a + k)], &e);
    if (st != SCRIPT_OK) return st;
    st = ScriptIndexOf(e.v, e.t, &index[k]);
    Drop(e);
    if (st != SCRIPT_OK) return st;
    if (var->dims != nd.n || !var->elems || index[k] < 1 || index[k] > var->sizes[k]) return 0x400E;
  }
  // The index expressions may have run script code: check the shape now.
  if (var->dims != nd.n || !var->elems) return 0x400E;
  std::int64_t off = 0;
  for (int k = 0; k < nd.n; ++k) {
    if (index[k] < 1 || index[k] > var->sizes[k]) return 0x400E;
    off = off * var->sizes[k] + (index[k] - 1);
  }
  *p = &var->elems[off];
  return SCRIPT_OK;
}

int ScriptRUNNER::FastCall(const FastEXPR& x, const FastNODE& nd, FastVAL* out) {
  ExFuncDECLARE* ex = nd.fn;
  VALUE vals[kMaxArgs];
  void* args[kMaxArgs + 1];
  std::uint32_t count = static_cast<std::uint32_t>(nd.n);
  auto release = [&](std::uint32_t made) {
    for (std::uint32_t i = 0; i < made; ++i) KillValue(&vals[i], ex->ParamType[i]);
  };
  for (std::uint32_t i = 0; i < count; ++i) {
    DepthGUARD guard(m_depth);
    FastVAL e;
    int st = guard.TooDeep() ? 0x4004 : FastNode(x, x.list[static_cast<std::size_t>(nd.a) + i], &e);
    if (st == SCRIPT_OK) {
      Own(e);
      st = ConvertArgument(ex, i, &e.v, &e.t);
    }
    if (st != SCRIPT_OK) {
      Drop(e);
      release(i);
      return st;
    }
    vals[i] = e.v;
    args[i] = &vals[i];
  }
  args[count] = nullptr;
  int st = 0x4037;
  VALUE result{};
  if (ex->BodyPos >= 0 && ex->BodyCode == m_code) st = RunFunction(ex, args, &result);
  release(count);
  if (st != SCRIPT_OK) return st;
  out->v = result;
  out->t = ex->ResultType;
  out->own = true;
  return SCRIPT_OK;
}

// A node whose result is a number: the value alone, its type is the node's.
int ScriptRUNNER::FastNum(const FastEXPR& x, int n, VALUE* out) {
  const FastNODE& nd = x.nodes[static_cast<std::size_t>(n)];
  switch (nd.op) {
    case FX_CONST:
      *out = nd.k;
      return SCRIPT_OK;
    case FX_VAR:
    case FX_ELEM: {
      VALUE* p = ScalarSlot(nd);
      int st = p ? SCRIPT_OK : FastAddress(x, nd, &p);
      if (st == SCRIPT_OK) *out = *p;
      return st;
    }
    case FX_ARITH: {
      // Constants and scalars are read here rather than by a call each.
      const FastNODE& a = x.nodes[static_cast<std::size_t>(nd.a)];
      const FastNODE& b = x.nodes[static_cast<std::size_t>(nd.b)];
      VALUE l, r;
      const VALUE* p = a.op == FX_CONST ? &a.k : ScalarSlot(a);
      int st = SCRIPT_OK;
      if (p)
        l = *p;
      else
        st = FastNum(x, nd.a, &l);
      if (st != SCRIPT_OK) return st;
      p = b.op == FX_CONST ? &b.k : ScalarSlot(b);
      if (p)
        r = *p;
      else
        st = FastNum(x, nd.b, &r);
      if (st != SCRIPT_OK) return st;
      int t = 0;
      st = ScriptArithNum(nd.tok, l, a.type, r, b.type, out, &t);
      if (st == kScriptNotNumbers) st = ScriptArith(nd.tok, l, a.type, r, b.type, out, &t);
      return st;
    }
    case FX_NEG: {
      int st = FastNum(x, nd.a, out);
      if (st != SCRIPT_OK) return st;
      return ScriptNegate(out, nd.type);
    }
    case FX_PAREN: {
      DepthGUARD guard(m_depth);
      if (guard.TooDeep()) return 0x4004;
      return FastNum(x, nd.a, out);
    }
    default: {
      FastVAL v;
      int st = FastNode(x, n, &v);
      if (st == SCRIPT_OK) *out = v.v;
      return st;
    }
  }
}

int ScriptRUNNER::FastNode(const FastEXPR& x, int n, FastVAL* out) {
  const FastNODE& nd = x.nodes[static_cast<std::size_t>(n)];
  if (IsNumberNode(nd)) {
    out->t = nd.type;
    out->own = false;
    return FastNum(x, n, &out->v);
  }
  switch (nd.op) {
    case FX_CONST:
      out->v = nd.k;
      out->t = nd.type;
      out->own = false;
      return SCRIPT_OK;
    case FX_VAR:
    case FX_ELEM: {
      VALUE* p = ScalarSlot(nd);
      int st = p ? SCRIPT_OK : FastAddress(x, nd, &p);
      if (st != SCRIPT_OK) return st;
      out->v = *p;
      out->t = nd.type;
      out->own = false;
      // Script code run later in the expression could change the variable.
      if (x.calls) Own(*out);
      return SCRIPT_OK;
    }
    case FX_NEG: {
      int st = FastNode(x, nd.a, out);
      if (st != SCRIPT_OK) return st;
      st = ScriptNegate(&out->v, out->t);
      if (st != SCRIPT_OK) Drop(*out);
      return st;
    }
    case FX_PAREN: {
      DepthGUARD guard(m_depth);
      if (guard.TooDeep()) return 0x4004;
      return FastNode(x, nd.a, out);
    }
    case FX_CALL:
      return FastCall(x, nd, out);
    case FX_NOT: {
      FastVAL e;
      int st = FastNode(x, nd.a, &e);
      if (st != SCRIPT_OK) return st;
      st = ScriptNot(e.v, e.t, &out->v);
      Drop(e);
      out->t = TYPE_INTEGER;
      out->own = false;
      return st;
    }
    default:
      break;
  }
  FastVAL l, r;
  int st = FastNode(x, nd.a, &l);
  if (st != SCRIPT_OK) return st;
  st = FastNode(x, nd.b, &r);
  if (st != SCRIPT_OK) {
    Drop(l);
    return st;
  }
  VALUE res{};
  int rt = TYPE_INTEGER;
  if (nd.op == FX_ARITH) {
    st = ScriptArithNum(nd.tok, l.v, l.t, r.v, r.t, &res, &rt);
    if (st == kScriptNotNumbers) st = ScriptArith(nd.tok, l.v, l.t, r.v, r.t, &res, &rt);
  } else if (nd.op == FX_CMP) {
    int yes = 0;
    st = CompareValue(&l.v, l.t, &r.v, r.t, nd.tok, &yes);
    res.i = yes;
  } else {
    st = ScriptLogic(nd.tok, l.v, l.t, r.v, r.t, &res);
  }
  Drop(l);
  Drop(r);
  if (st != SCRIPT_OK) return st;
  out->v = res;
  out->t = rt;
  out->own = true;
  return SCRIPT_OK;
}
