// Flat programs: a translated numeric expression (or a whole assignment)
// turned into operations on typed registers, run in one loop. Types are
// fixed when the program is made (variables, constants, results and
// parameters have declared types), so conversions become operations of their
// own and nothing is dispatched on a type while the program runs.
//
// Expression nesting counts as the tree evaluator counts it: a program runs
// only when its deepest nesting stays within the limit from where it starts;
// otherwise the tree evaluator runs and fails at the same place.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "script/ScriptFast.h"
#include "script/ScriptRunner.h"
#include "script/ScriptValueOps.h"

namespace {

inline void SetI(VALUE& v, std::int32_t i) { v.raw = static_cast<std::uint32_t>(i); }

class FlatBUILDER {
 public:
  explicit FlatBUILDER(FastPROG& p) : p_(p) {}

  bool ok() const { return ok_; }

  // The registers of a node's value; -1 when the node has no flat form.
  int Emit(const FastEXPR& x, int n, int depth) {
    if (!ok_) return -1;
    if (depth > p_.maxDepth) p_.maxDepth = depth;
    const FastNODE& nd = x.nodes[static_cast<std::size_t>(n)];
    if (!IsNumType(nd.type)) return Text(x, n, depth);
    switch (nd.op) {
      case FX_CONST:
        return NewConst(nd.k);
      case FX_VAR: {
        FastINS i = Ins(nd.tok == TK_VAR ? FI_VAR : nd.tok == TK_LOCAL ? FI_LOC : nd.tok == TK_PARAM ? FI_PARAM : FI_RES);
        i.d = Reg();
        i.idx = nd.idx;
        i.x = &x;
        i.node = n;
        return Put(i);
      }
      case FX_ELEM: {
        FastINS i = Ins(FI_ELEM);
        if (!Indexes(x, nd, depth, &i)) return Fail();
        i.d = Reg();
        return Put(i);
      }
      case FX_NEG: {
        int a = Emit(x, nd.a, depth);
        if (a < 0) return -1;
        FastINS i = Ins(IsIntType(nd.type) ? FI_NEGI : FI_NEGD);
        i.a = static_cast<std::uint8_t>(a);
        i.d = Reg();
        return Put(i);
      }
      case FX_PAREN:
        return Emit(x, nd.a, depth + 1);
      case FX_ARITH:
        return Arith(x, nd, depth);
      case FX_CMP: {
        const FastNODE& l = x.nodes[static_cast<std::size_t>(nd.a)];
        const FastNODE& r = x.nodes[static_cast<std::size_t>(nd.b)];
        if (l.type == TYPE_STRING && r.type == TYPE_STRING) {
          FastINS i = Ins(FI_SCMP);
          int a = Emit(x, nd.a, depth), b = Emit(x, nd.b, depth);
          if (a < 0 || b < 0) return -1;
          i.tok = nd.tok;
          i.a = static_cast<std::uint8_t>(a);
          i.b = static_cast<std::uint8_t>(b);
          i.d = Reg();
          return Put(i);
        }
        if (!IsNumType(l.type) || !IsNumType(r.type)) return Fail();
        int a = Emit(x, nd.a, depth), b = Emit(x, nd.b, depth);
        if (a < 0 || b < 0) return -1;
        FastINS i = Ins(FI_ZERO);
        if (nd.tok != TK_LIKE) {
          bool ints = IsIntType(l.type) && IsIntType(r.type);
          i.op = static_cast<FastINSOP>((ints ? FI_GTI : FI_GTD) + (nd.tok - TK_GT));
          if (!ints) {
            a = ToDouble(a, l.type);
            b = ToDouble(b, r.type);
          }
        }
        i.a = static_cast<std::uint8_t>(a);
        i.b = static_cast<std::uint8_t>(b);
        i.d = Reg();
        return Put(i);
      }
      case FX_NOT: {
        const FastNODE& e = x.nodes[static_cast<std::size_t>(nd.a)];
        if (!IsNumType(e.type)) return Fail();
        int a = Emit(x, nd.a, depth);
        if (a < 0) return -1;
        FastINS i = Ins(IsIntType(e.type) ? FI_NOTI : FI_NOTD);
        i.a = static_cast<std::uint8_t>(a);
        i.d = Reg();
        return Put(i);
      }
      case FX_LOGIC: {
        const FastNODE& l = x.nodes[static_cast<std::size_t>(nd.a)];
        const FastNODE& r = x.nodes[static_cast<std::size_t>(nd.b)];
        if (!IsNumType(l.type) || !IsNumType(r.type)) return Fail();
        int a = Emit(x, nd.a, depth), b = Emit(x, nd.b, depth);
        if (a < 0 || b < 0) return -1;
        a = ToInt(a, l.type, FI_D2IW);
        b = ToInt(b, r.type, FI_D2IC);
        FastINS i = Ins(nd.tok == TK_AND ? FI_ANDI : nd.tok == TK_OR ? FI_ORI : FI_XORI);
        i.a = static_cast<std::uint8_t>(a);
        i.b = static_cast<std::uint8_t>(b);
        i.d = Reg();
        return Put(i);
      }
      case FX_CALL:
        return Call(x, n, depth);
    }
    return Fail();
  }

  // Registers are free again at the start of each statement of a block.
  // Texts are borrowed, so only a statement that runs no script code has them.
  void BeginStatement(bool texts) {
    regs_ = 0;
    store_ = FI_STORE;
    texts_ = texts;
  }

  // The line of the operations that follow; -1: the line they find.
  void Line(std::int32_t line) { line_ = line; }

  void Op(FastINSOP op, std::int32_t idx, std::int32_t n = 0) {
    FastINS i = Ins(op);
    i.idx = idx;
    i.n = n;
    Put(i);
  }

  // The target of an assignment: a scalar or an element of a fixed array;
  // pinned while a value that runs script code is evaluated.
  bool Target(const FastEXPR& x, bool pin) {
    const FastNODE& nd = x.nodes[static_cast<std::size_t>(x.root)];
    if (nd.type == TYPE_STRING && texts_ && nd.op == FX_VAR && nd.tok == TK_VAR) {
      store_ = FI_SSTOREV;
      targetVar_ = nd.idx;
      return true;
    }
    if (!IsNumType(nd.type)) return false;
    targetType_ = nd.type;
    // A scalar script variable can neither fail nor be freed: it is
    // addressed when the value is stored.
    if (nd.op == FX_VAR && (nd.tok == TK_VAR || nd.tok == TK_RESULT || (nd.tok == TK_PARAM && !pin))) {
      store_ = nd.tok == TK_VAR ? FI_STOREV : nd.tok == TK_RESULT ? FI_STORER : FI_STOREP;
      targetVar_ = nd.idx;
      return true;
    }
    FastINS i = Ins(FI_ADDR);
    i.b = pin ? 1 : 0;
    i.tok = nd.tok;
    i.idx = nd.idx;
    i.type = nd.type;
    i.x = &x;
    i.node = x.root;
    if (nd.op == FX_ELEM && !Indexes(x, nd, 0, &i)) return false;
    Put(i);
    return ok_;
  }

  int Finish(int r, unsigned type) {
    bool textStored = !p_.ins.empty() && p_.ins.back().op == FI_SSTOREV;
    if (r < 0 || !ok_ || (!IsNumType(type) && !textStored)) return -1;
    FastINS i = Ins(FI_END);
    i.a = static_cast<std::uint8_t>(r);
    Put(i);
    p_.type = static_cast<std::uint16_t>(type);
    return r;
  }

  void Accumulate(int r, std::int32_t var, FastINSOP op) {
    if (r < 0 || !ok_) return;
    FastINS i = Ins(op);
    i.a = static_cast<std::uint8_t>(r);
    i.idx = var;
    Put(i);
  }

  void Store(int r, unsigned type) {
    if (r < 0 || !ok_) return;
    // A text into a number or a number into a text is the tree's to refuse.
    if (store_ == FI_SSTOREV ? type != TYPE_STRING : !IsNumType(type)) {
      Fail();
      return;
    }
    // A number is converted to the target's type before it is stored.
    if (store_ != FI_SSTOREV) r = IsIntType(targetType_) ? ToInt(r, type, FI_D2IW) : ToDouble(r, type);
    if (r < 0 || !ok_) return;
    FastINS i = Ins(store_);
    i.a = static_cast<std::uint8_t>(r);
    i.tok = static_cast<std::uint8_t>(type);
    i.idx = targetVar_;
    i.type = targetType_;
    Put(i);
  }

 private:
  int Fail() {
    ok_ = false;
    return -1;
  }

  // A STRING operand: a constant, a scalar variable, or a concatenation.
  int Text(const FastEXPR& x, int n, int depth) {
    const FastNODE& nd = x.nodes[static_cast<std::size_t>(n)];
    if (!texts_ || nd.type != TYPE_STRING) return Fail();
    switch (nd.op) {
      case FX_CONST:
        return NewConst(nd.k);
      case FX_VAR: {
        if (nd.tok != TK_VAR && nd.tok != TK_LOCAL) return Fail();
        FastINS i = Ins(nd.tok == TK_VAR ? FI_VAR : FI_LOC);
        i.d = Reg();
        i.idx = nd.idx;
        i.x = &x;
        i.node = n;
        return Put(i);
      }
      case FX_PAREN:
        return Emit(x, nd.a, depth + 1);
      case FX_ARITH: {
        const FastNODE& l = x.nodes[static_cast<std::size_t>(nd.a)];
        const FastNODE& r = x.nodes[static_cast<std::size_t>(nd.b)];
        if (nd.tok != TK_PLUS || l.type != TYPE_STRING || r.type != TYPE_STRING) return Fail();
        int a = Emit(x, nd.a, depth), b = Emit(x, nd.b, depth);
        if (a < 0 || b < 0) return -1;
        FastINS i = Ins(FI_SCAT);
        i.a = static_cast<std::uint8_t>(a);
        i.b = static_cast<std::uint8_t>(b);
        i.idx = static_cast<std::int32_t>(p_.texts.size());
        p_.texts.emplace_back();
        i.d = Reg();
        return Put(i);
      }
      default:
        return Fail();
    }
  }
  static FastINS Ins(FastINSOP op) {
    FastINS i;
    i.op = op;
    return i;
  }
  std::uint8_t Reg() {
    if (regs_ >= kFlatRegs - static_cast<int>(p_.consts.size())) {
      ok_ = false;
      return 0;
    }
    return static_cast<std::uint8_t>(regs_++);
  }
  int Put(const FastINS& i) {
    p_.ins.push_back(i);
    p_.ins.back().line = line_;
    return ok_ ? i.d : -1;
  }
  // A constant register: converted now, as another constant.
  int NewConst(VALUE v) {
    // Constants are registers filled before the program runs.
    int k = kFlatRegs - 1 - static_cast<int>(p_.consts.size());
    if (k < regs_) return Fail();
    p_.consts.push_back(v);
    return k;
  }
  VALUE Const(int r) const { return p_.consts[static_cast<std::size_t>(kFlatRegs - 1 - r)]; }

  // A conversion of the variable the last operation read joins that operation.
  bool Fuse(int r, FastINSOP op) {
    if (p_.ins.empty() || p_.ins.back().op != FI_VAR || p_.ins.back().d != r) return false;
    p_.ins.back().op = op;
    return true;
  }

  int ToDouble(int r, unsigned t) {
    if (!IsIntType(t) || r < 0) return r;
    if (r >= kFlatRegs - static_cast<int>(p_.consts.size())) {
      VALUE v{};
      v.d = Const(r).i;
      return NewConst(v);
    }
    if (Fuse(r, FI_VARD)) return r;
    FastINS i = Ins(FI_I2D);
    i.a = static_cast<std::uint8_t>(r);
    i.d = Reg();
    return Put(i);
  }
  int ToInt(int r, unsigned t, FastINSOP how) {
    if (IsIntType(t) || r < 0) return r;
    if (r >= kFlatRegs - static_cast<int>(p_.consts.size())) {
      double d = Const(r).d;
      VALUE v{};
      v.raw = static_cast<std::uint32_t>(how == FI_D2IW ? TruncWrap(d) : TruncClamp(d));
      return NewConst(v);
    }
    if (Fuse(r, how == FI_D2IW ? FI_VARW : FI_VARC)) return r;
    FastINS i = Ins(how);
    i.a = static_cast<std::uint8_t>(r);
    i.d = Reg();
    return Put(i);
  }

  // Index expressions of an element, one nesting level below the element.
  // Whether evaluating the node can neither fail nor run script code.
  static bool Quiet(const FastEXPR& x, int n) {
    const FastNODE& nd = x.nodes[static_cast<std::size_t>(n)];
    switch (nd.op) {
      case FX_CONST:
      case FX_VAR: return true;
      case FX_NEG:
      case FX_PAREN:
      case FX_NOT: return Quiet(x, nd.a);
      case FX_ARITH:
        if (nd.tok != TK_PLUS && nd.tok != TK_MINUS && nd.tok != TK_MUL) return false;
        return Quiet(x, nd.a) && Quiet(x, nd.b);
      case FX_CMP:
      case FX_LOGIC: return Quiet(x, nd.a) && Quiet(x, nd.b);
      default: return false;
    }
  }

  bool Indexes(const FastEXPR& x, const FastNODE& nd, int depth, FastINS* i) {
    if (nd.tok != TK_VAR && nd.tok != TK_LOCAL) return false;
    std::vector<std::uint8_t> idx;
    for (int k = 0; k < nd.n; ++k) {
      int e = x.list[static_cast<std::size_t>(nd.a + k)];
      unsigned t = x.nodes[static_cast<std::size_t>(e)].type;
      if (!IsNumType(t)) return false;
      // The element checks its indexes after all are evaluated; an index
      // after the first is evaluated only when those before it are in
      // range, so it must be one whose evaluation nothing can tell apart.
      if (k > 0 && !Quiet(x, e)) return false;
      int r = ToInt(Emit(x, e, depth + 1), t, FI_D2IC);
      if (r < 0) return false;
      idx.push_back(static_cast<std::uint8_t>(r));
    }
    i->a = static_cast<std::uint8_t>(p_.regs.size());
    if (p_.regs.size() + idx.size() > 255) return false;
    p_.regs.insert(p_.regs.end(), idx.begin(), idx.end());
    i->n = nd.n;
    i->idx = nd.idx;
    i->tok = nd.tok;
    i->x = &x;
    return true;
  }

  int Arith(const FastEXPR& x, const FastNODE& nd, int depth) {
    const FastNODE& l = x.nodes[static_cast<std::size_t>(nd.a)];
    const FastNODE& r = x.nodes[static_cast<std::size_t>(nd.b)];
    if (!IsNumType(l.type) || !IsNumType(r.type)) return Fail();
    int a = Emit(x, nd.a, depth), b = Emit(x, nd.b, depth);
    if (a < 0 || b < 0) return -1;
    bool ints = IsIntType(l.type) && IsIntType(r.type);
    FastINSOP op = FI_END;
    switch (nd.tok) {
      case TK_PLUS: op = ints ? FI_ADDI : FI_ADDD; break;
      case TK_MINUS: op = ints ? FI_SUBI : FI_SUBD; break;
      case TK_MUL: op = ints ? FI_MULI : FI_MULD; break;
      case TK_DIV: op = ints ? FI_DIVI : FI_DIVD; break;
      case TK_IDIV: op = FI_IDIVI; break;
      case TK_MOD: op = FI_MODI; break;
      default: return Fail();
    }
    if (op == FI_IDIVI || op == FI_MODI) {
      a = ToInt(a, l.type, FI_D2IW);
      b = ToInt(b, r.type, FI_D2IW);
    } else if (!ints) {
      a = ToDouble(a, l.type);
      b = ToDouble(b, r.type);
    }
    FastINS i = Ins(op);
    i.a = static_cast<std::uint8_t>(a);
    i.b = static_cast<std::uint8_t>(b);
    i.d = Reg();
    return Put(i);
  }

  // A script function with by-value numeric parameters and a numeric result;
  // each argument is converted to its parameter's type as it is evaluated.
  int Call(const FastEXPR& x, int n, int depth) {
    const FastNODE& nd = x.nodes[static_cast<std::size_t>(n)];
    ExFuncDECLARE* fn = nd.fn;
    if (!fn || static_cast<std::uint32_t>(nd.n) > kMaxFlatArgs) return Fail();
    std::vector<std::uint8_t> args;
    for (int k = 0; k < nd.n; ++k) {
      int e = x.list[static_cast<std::size_t>(nd.a + k)];
      unsigned t = x.nodes[static_cast<std::size_t>(e)].type;
      unsigned want = fn->ParamType[k];
      if (!IsNumType(t) || !IsNumType(want)) return Fail();
      int r = Emit(x, e, depth + 1);
      r = IsIntType(want) ? ToInt(r, t, FI_D2IW) : ToDouble(r, t);
      if (r < 0) return -1;
      args.push_back(static_cast<std::uint8_t>(r));
    }
    if (p_.regs.size() + args.size() > 255) return Fail();
    FastINS i = Ins(FI_CALL);
    i.a = static_cast<std::uint8_t>(p_.regs.size());
    p_.regs.insert(p_.regs.end(), args.begin(), args.end());
    i.n = nd.n;
    i.fn = fn;
    i.depth = static_cast<std::uint16_t>(depth);
    i.d = Reg();
    p_.calls = true;
    int d = Put(i);
    // The call leaves the called function's line current.
    line_ = -1;
    return d;
  }

  FastPROG& p_;
  int regs_ = 0;
  bool texts_ = false;
  FastINSOP store_ = FI_STORE;
  std::int32_t targetVar_ = -1;
  std::int32_t line_ = -1;
  std::uint16_t targetType_ = 0;
  bool ok_ = true;
};

}  // namespace

std::unique_ptr<FastPROG> ScriptMakeFlatExpr(const FastEXPR& x) {
  auto p = std::make_unique<FastPROG>();
  FlatBUILDER b(*p);
  b.BeginStatement(!x.calls);
  int r = b.Emit(x, x.root, 0);
  if (b.Finish(r, x.nodes[static_cast<std::size_t>(x.root)].type) < 0) return nullptr;
  return p;
}

namespace {

// The register of the stored value, -1 when the assignment has no flat form.
int EmitAssign(FlatBUILDER& b, const FastEXPR& target, const FastEXPR& value) {
  b.BeginStatement(!value.calls);
  // v = v + value, for a DOUBLE script variable and a value that runs no
  // script code: the variable read last gives the same sum.
  const FastNODE& t = target.nodes[static_cast<std::size_t>(target.root)];
  const FastNODE& v = value.nodes[static_cast<std::size_t>(value.root)];
  if (!value.calls && t.op == FX_VAR && t.tok == TK_VAR && IsDoubleType(t.type) && v.op == FX_ARITH &&
      v.tok == TK_PLUS) {
    const FastNODE& l = value.nodes[static_cast<std::size_t>(v.a)];
    unsigned rt = value.nodes[static_cast<std::size_t>(v.b)].type;
    if (l.op == FX_VAR && l.tok == TK_VAR && l.idx == t.idx && IsNumType(rt)) {
      int r = b.Emit(value, v.b, 1);
      b.Accumulate(r, t.idx, IsIntType(rt) ? FI_ACCDI : FI_ACCD);
      return b.ok() ? r : -1;
    }
  }
  if (!b.Target(target, value.calls)) return -1;
  // The value is evaluated one nesting level down, as a full expression.
  int r = b.Emit(value, value.root, 1);
  b.Store(r, value.nodes[static_cast<std::size_t>(value.root)].type);
  return b.ok() ? r : -1;
}

}  // namespace

std::unique_ptr<FastPROG> ScriptMakeFlatAssign(const FastEXPR& target, const FastEXPR& value) {
  auto p = std::make_unique<FastPROG>();
  FlatBUILDER b(*p);
  int r = EmitAssign(b, target, value);
  if (b.Finish(r, value.nodes[static_cast<std::size_t>(value.root)].type) < 0) return nullptr;
  return p;
}

std::unique_ptr<FastPROG> ScriptMakeFlatBlock(const std::vector<const FastSTMT*>& stmts, std::int32_t start) {
  auto p = std::make_unique<FastPROG>();
  FlatBUILDER b(*p);
  // IFs whose false branch goes on at a statement further on.
  std::vector<std::pair<std::size_t, std::int32_t>> pending;
  for (const FastSTMT* s : stmts) {
    if (s->hasLine) b.Line(s->line);
    for (auto& [ins, at] : pending) {
      if (at != s->at) continue;
      // Only the statements of a single-line IF's branch share a line with
      // the statement before them; a jump lands where the line is known.
      if (!s->hasLine) return nullptr;
      p->ins[ins].jump = static_cast<std::int32_t>(p->ins.size());
    }
    switch (s->kind) {
      case FS_SKIP:
        break;
      case FS_IF: {
        // As an assignment's value, the condition is a full expression.
        const FastEXPR& c = *s->value;
        b.BeginStatement(!c.calls);
        int r = b.Emit(c, c.root, 1);
        if (r < 0 || !b.ok()) return nullptr;
        b.Op(FI_IF, s->pos, s->ifEnd);
        FastINS& i = p->ins.back();
        i.a = static_cast<std::uint8_t>(r);
        i.tok = IsDoubleType(c.nodes[static_cast<std::size_t>(c.root)].type) ? 1 : 0;
        pending.emplace_back(p->ins.size() - 1, s->ifEnd);
        break;
      }
      case FS_ASSIGN:
        if (!s->prog || EmitAssign(b, *s->target, *s->value) < 0) return nullptr;
        if (s->value->calls) b.Op(FI_ENDCHK, s->next);
        break;
      case FS_NEXT:
        b.Op(FI_NEXT, s->pos, start);
        // The next pass starts at an operation that knows its line.
        if (p->ins.front().line < 0) return nullptr;
        p->ins.back().depth = 0;
        return b.ok() ? std::move(p) : nullptr;
      case FS_ENDFUNC:
        b.Op(FI_ENDFN, s->next);
        return b.ok() ? std::move(p) : nullptr;
      default:
        return nullptr;
    }
  }
  if (stmts.empty()) return nullptr;
  b.Op(FI_DONE, stmts.back()->next);
  return b.ok() ? std::move(p) : nullptr;
}

// An element of a fixed array from index registers already converted.
int ScriptRUNNER::FlatElement(const FastINS& i, const VALUE* r, const std::uint8_t* regs, VALUE** p) {
  VarVALUE* var = nullptr;
  if (i.tok == TK_VAR) {
    if (static_cast<std::size_t>(i.idx) >= nVarREF) return 0x4004;
    var = &VarREF[i.idx];
  } else {
    if (nCallTop == 0 || static_cast<std::size_t>(i.idx) >= nLocVar) return 0x4004;
    var = &LocVar[i.idx];
  }
  if (var->dims < 0) return 0x4050;
  if (var->dims != i.n || !var->elems) return 0x400E;
  const std::uint8_t* ix = regs + i.a;
  std::int64_t off = 0;
  for (int k = 0; k < i.n; ++k) {
    std::int32_t v = r[ix[k]].i;
    if (v < 1 || v > var->sizes[k]) return 0x400E;
    off = off * var->sizes[k] + (v - 1);
  }
  *p = &var->elems[off];
  return SCRIPT_OK;
}

// A scalar read the tree's way, for the cases the quick checks leave out.
int ScriptRUNNER::FlatSlowLoad(const FastINS& i, VALUE* out) {
  VALUE* p = nullptr;
  int st = FastAddress(*i.x, i.x->nodes[static_cast<std::size_t>(i.node)], &p);
  if (st == SCRIPT_OK) *out = *p;
  return st;
}

// A scalar variable's value, null when the slow way must read it.
inline const VALUE* FlatScalar(const FastINS& i, const VarVALUE* vars, std::size_t count) {
  if (static_cast<std::size_t>(i.idx) < count) {
    const VarVALUE& v = vars[i.idx];
    if (v.dims == 0 && v.elems) [[likely]]
      return v.elems;
  }
  return nullptr;
}

// Constants are the registers at the top, in the order they were made.
inline void FlatConsts(const FastPROG& p, VALUE* r) {
  for (std::size_t k = 0; k < p.consts.size(); ++k) r[kFlatRegs - 1 - k] = p.consts[k];
}

// An element of a one-dimensional script variable or local within its bounds;
// null for the checks of FlatElement.
inline VALUE* ScriptRUNNER::FlatOneIndex(const FastINS& i, std::int32_t k) {
  const bool var = i.tok == TK_VAR;
  if (static_cast<std::size_t>(i.idx) >= (var ? nVarREF : nLocVar)) return nullptr;
  const VarVALUE& v = (var ? VarREF : LocVar)[i.idx];
  if (v.dims != 1 || !v.elems || k < 1 || k > v.sizes[0]) return nullptr;
  return &v.elems[k - 1];
}

// Threaded: every operation ends with its own jump to the next one.
#define FLAT_NEXT() goto* kOps[(++i)->op]
// The program stops with a status; a call it runs in its own loop goes on
// statement by statement first (see `leave`).
// Back to the caller of the innermost call, at its call operation.
// A call ends between statements, where no target is pinned.
#define FLAT_RESUME(c)           \
  do {                           \
    p = (c).prog;                \
    i = (c).at;                  \
    r = (c).r;                   \
    regs = p->regs.data();       \
    target = (c).target;         \
    pin.at = (c).pin;            \
    params = (c).params;         \
    res = (c).res;               \
    base = (c).base;             \
    m_depth = base;              \
    --inner;                     \
  } while (0)
// A stop makes the operation's line current first; a stop with a status from
// a call the operation made keeps the line the call left (FLAT_STOP).
#define FLAT_LEAVE(expr)                  \
  do {                                    \
    if (i->line >= 0) m_line = i->line;   \
    st = (expr);                          \
    goto leave;                           \
  } while (0)
#define FLAT_STOP(expr) \
  do {                  \
    st = (expr);        \
    goto leave;         \
  } while (0)

// A script function called from a flat program whose body starts with a flat
// program of its own runs in this loop: the caller's place is kept in the
// call level's FlatCALL, and the body's program runs on that level's
// registers. When the body's program ends anywhere but at END FUNCTION the
// rest of the body runs statement by statement, then the caller goes on.
int ScriptRUNNER::RunFlat(const FastPROG& prog, VALUE* out) {
  // In the order of FastINSOP.
  static const void* const kOps[] = {
      &&op_end, &&op_var, &&op_varw, &&op_varc, &&op_vard, &&op_loc, &&op_param,
      &&op_res, &&op_elem, &&op_addr, &&op_store, &&op_storev, &&op_storer, &&op_storep,
      &&op_accd, &&op_accdi, &&op_i2d, &&op_d2iw, &&op_d2ic, &&op_addi, &&op_subi,
      &&op_muli, &&op_divi, &&op_divi, &&op_modi, &&op_addd, &&op_subd, &&op_muld,
      &&op_divd, &&op_negi, &&op_negd, &&op_gti, &&op_eqi, &&op_lti, &&op_gei,
      &&op_lei, &&op_nei, &&op_gtd, &&op_eqd, &&op_ltd, &&op_ged, &&op_led,
      &&op_ned, &&op_zero, &&op_noti, &&op_notd, &&op_andi, &&op_ori, &&op_xori,
      &&op_call, &&op_scat, &&op_scmp, &&op_sstorev, &&op_if, &&op_endchk,
      &&op_next, &&op_endfn, &&op_done};
  static_assert(sizeof(kOps) / sizeof(kOps[0]) == FI_COUNT, "one label per operation");
  VALUE own[kFlatRegs];
  VALUE* r = own;
  const FastPROG* p = &prog;
  VALUE* target = nullptr;
  // Script code run by the value must not free the target.
  struct PIN {
    const void* at = nullptr;
    ~PIN() {
      if (at) ScriptUnpin(at);
    }
  } pin;
  int base = m_depth;
  int inner = 0;  // calls running in this loop
  // The running call's parameters and result.
  void** params = nCallTop > 0 ? CallStack[nCallTop - 1].ParamList : nullptr;
  VALUE* res = nCallTop > 0 ? CallStack[nCallTop - 1].pReturnValue : nullptr;
  const std::uint8_t* regs = p->regs.data();
  FlatConsts(*p, r);
  const FastINS* i = p->ins.data();
  int st = SCRIPT_OK;
  goto* kOps[i->op];

op_end:
  *out = r[i->a];
  return SCRIPT_OK;
leave:
  while (inner > 0) {
    if (st == SCRIPT_OK) {
      st = CallRest(SCRIPT_OK);
      if (st == SCRIPT_OK) goto returned;
    }
    if (pin.at) {
      ScriptUnpin(pin.at);
      pin.at = nullptr;
    }
    const FlatCALL& c = m_flatCalls[nCallTop - 1];
    PopCall(st);
    FLAT_RESUME(c);
  }
  return st;
returned: {
  const FlatCALL& c = m_flatCalls[nCallTop - 1];
  PopCall(SCRIPT_OK);
  FLAT_RESUME(c);
  FLAT_NEXT();
}
// A scalar read as e; the slow way gives the status of anything unusual.
// A conversion reads e, so the value is stored once.
#define FLAT_SCALAR(vars, count)                     \
  const VALUE* e = FlatScalar(*i, vars, count);      \
  if (!e) {                                          \
    st = FlatSlowLoad(*i, &r[i->d]);                 \
    if (st != SCRIPT_OK) FLAT_LEAVE(st);             \
    e = &r[i->d];                                    \
  }
op_var: {
  FLAT_SCALAR(VarREF, nVarREF)
  r[i->d] = *e;
  FLAT_NEXT();
}
op_varw: {
  FLAT_SCALAR(VarREF, nVarREF)
  SetI(r[i->d], TruncWrap(e->d));
  FLAT_NEXT();
}
op_varc: {
  FLAT_SCALAR(VarREF, nVarREF)
  SetI(r[i->d], TruncClamp(e->d));
  FLAT_NEXT();
}
op_vard: {
  FLAT_SCALAR(VarREF, nVarREF)
  r[i->d].d = e->i;
  FLAT_NEXT();
}
op_loc: {
  FLAT_SCALAR(LocVar, nLocVar)
  r[i->d] = *e;
  FLAT_NEXT();
}
#undef FLAT_SCALAR
op_param:
  r[i->d] = *static_cast<const VALUE*>(params[i->idx]);
  FLAT_NEXT();
op_res:
  r[i->d] = *res;
  FLAT_NEXT();
op_elem: {
  VALUE* e = i->n == 1 ? FlatOneIndex(*i, r[regs[i->a]].i) : nullptr;
  if (e) {
    r[i->d] = *e;
    FLAT_NEXT();
  }
  st = FlatElement(*i, r, regs, &e);
  if (st != SCRIPT_OK) FLAT_LEAVE(st);
  r[i->d] = *e;
  FLAT_NEXT();
}
op_addr:
  // The previous statement's target must not stand in for this one's.
  target = i->n == 1 ? FlatOneIndex(*i, r[regs[i->a]].i) : nullptr;
  if (!target && i->n > 0) {
    st = FlatElement(*i, r, regs, &target);
  } else if (!target) {
    switch (i->tok) {
      case TK_LOCAL:
        if (static_cast<std::size_t>(i->idx) < nLocVar && LocVar[i->idx].dims == 0) target = LocVar[i->idx].elems;
        break;
      case TK_PARAM:
        target = static_cast<VALUE*>(params[i->idx]);
        break;
      case TK_RESULT:
        target = res;
        break;
      default:
        break;
    }
    if (!target) st = FastAddress(*i->x, i->x->nodes[static_cast<std::size_t>(i->node)], &target);
  }
  if (st != SCRIPT_OK) FLAT_LEAVE(st);
  if (i->b) {
    ScriptPin(target, target + 1);
    pin.at = target;
  }
  FLAT_NEXT();
op_store:
  *target = r[i->a];
  if (pin.at) {
    ScriptUnpin(pin.at);
    pin.at = nullptr;
  }
  FLAT_NEXT();
op_storev:
  if (static_cast<std::size_t>(i->idx) < nVarREF && VarREF[i->idx].dims == 0 && VarREF[i->idx].elems) {
    *VarREF[i->idx].elems = r[i->a];
    FLAT_NEXT();
  }
  FLAT_LEAVE(0x4050);
op_accd:
op_accdi:
  if (static_cast<std::size_t>(i->idx) < nVarREF && VarREF[i->idx].dims == 0 && VarREF[i->idx].elems) {
    VALUE* t = VarREF[i->idx].elems;
    t->d += i->op == FI_ACCD ? r[i->a].d : static_cast<double>(r[i->a].i);
    FLAT_NEXT();
  }
  FLAT_LEAVE(0x4050);
op_storer:
  *res = r[i->a];
  FLAT_NEXT();
op_storep:
  *static_cast<VALUE*>(params[i->idx]) = r[i->a];
  FLAT_NEXT();
op_scat: {
  const char* a = r[i->a].s;
  const char* b = r[i->b].s;
  std::size_t na = std::strlen(a), nb = std::strlen(b);
  if (na + nb > kScriptMaxText) FLAT_LEAVE(0x4012);
  ScriptCountBytes(2 * (na + nb));
  std::string& t = p->texts[static_cast<std::size_t>(i->idx)];
  t.assign(a, na);
  t.append(b, nb);
  r[i->d].s = t.data();
  FLAT_NEXT();
}
op_scmp: {
  int yes = 0;
  st = CompareValue(&r[i->a], TYPE_STRING, &r[i->b], TYPE_STRING, i->tok, &yes);
  if (st != SCRIPT_OK) FLAT_LEAVE(st);
  SetI(r[i->d], yes);
  FLAT_NEXT();
}
op_sstorev:
  if (static_cast<std::size_t>(i->idx) < nVarREF && VarREF[i->idx].dims == 0 && VarREF[i->idx].elems) {
    // The variable keeps its text buffer when the new text fits in it.
    VALUE* t = VarREF[i->idx].elems;
    const char* src = r[i->a].s;
    std::size_t n = std::strlen(src);
    ScriptCountBytes(2 * n);
    if (t->s && std::strlen(t->s) >= n) {
      std::memmove(t->s, src, n + 1);
      ScriptTextForget(t->s);
    } else {
      char* copy = ScriptStrDupN(src, n);
      std::free(t->s);
      t->s = copy;
    }
    FLAT_NEXT();
  }
  FLAT_LEAVE(0x4050);
op_if: {
  // As the IF statement: the level opens and closes again on its line.
  int cond = i->tok ? r[i->a].d != 0.0 : r[i->a].i != 0;
  if (m_ifLevel + 1 >= 40) FLAT_LEAVE(0x4029);
  m_if[m_ifLevel + 1] = {i->idx, cond};
  if (cond) {
    m_slIf = i->idx;
    m_slEnd = i->n;
    FLAT_NEXT();
  }
  if (i->jump < 0) FLAT_LEAVE(Jump(i->n));
  i = p->ins.data() + i->jump;
  goto* kOps[i->op];
}
op_endchk:
  // END in a function the value called stops the run after this statement.
  if (m_end) {
    m_pc = i->idx;
    FLAT_LEAVE(SCRIPT_OK);
  }
  FLAT_NEXT();
op_next: {
  m_pc = i->idx;
  const int n = m_forCount;
  if (n <= ForBase()) FLAT_LEAVE(0x4024);
  ForENTRY& f = m_for[n - 1];
  if (ForAgain(f)) {
    if (CheckBreak() != SCRIPT_OK) FLAT_LEAVE(SCRIPT_ABORT);
    if (f.body != i->n) FLAT_LEAVE(Jump(f.body));
    i = p->ins.data();
    goto* kOps[i->op];
  }
  FLAT_LEAVE(ForExit());
}
op_endfn:
  if (i->line >= 0) m_line = i->line;
  if (inner > 0) goto returned;
  // The call ends: its loop sees the exit flag.
  if (nCallTop == 0) FLAT_LEAVE(0x4061);
  CallStack[nCallTop - 1].exitFlag = 1;
  m_pc = i->idx;
  return SCRIPT_OK;
op_done:
  m_pc = i->idx;
  FLAT_LEAVE(SCRIPT_OK);
op_i2d:
  r[i->d].d = r[i->a].i;
  FLAT_NEXT();
op_d2iw:
  SetI(r[i->d], TruncWrap(r[i->a].d));
  FLAT_NEXT();
op_d2ic:
  SetI(r[i->d], TruncClamp(r[i->a].d));
  FLAT_NEXT();
// 32-bit wrap-around arithmetic.
#define FLAT_WRAP(label, expr)                                                                          \
  label:                                                                                                \
  SetI(r[i->d], static_cast<std::int32_t>(static_cast<std::uint32_t>(r[i->a].i) expr static_cast<std::uint32_t>(r[i->b].i))); \
  FLAT_NEXT();
  FLAT_WRAP(op_addi, +)
  FLAT_WRAP(op_subi, -)
  FLAT_WRAP(op_muli, *)
#undef FLAT_WRAP
op_divi: {
  std::int32_t a = r[i->a].i, b = r[i->b].i;
  if (b == 0) FLAT_LEAVE(0x4044);
  SetI(r[i->d], a == INT32_MIN && b == -1 ? INT32_MIN : a / b);
  FLAT_NEXT();
}
op_modi: {
  std::int32_t a = r[i->a].i, b = r[i->b].i;
  if (b == 0) FLAT_LEAVE(0x4044);
  SetI(r[i->d], a == INT32_MIN && b == -1 ? 0 : a % b);
  FLAT_NEXT();
}
#define FLAT_DOUBLE(label, expr)          \
  label:                                  \
  r[i->d].d = r[i->a].d expr r[i->b].d; \
  FLAT_NEXT();
  FLAT_DOUBLE(op_addd, +)
  FLAT_DOUBLE(op_subd, -)
  FLAT_DOUBLE(op_muld, *)
#undef FLAT_DOUBLE
op_divd:
  if (r[i->b].d == 0.0) FLAT_LEAVE(0x4044);
  r[i->d].d = r[i->a].d / r[i->b].d;
  FLAT_NEXT();
op_negi:
  SetI(r[i->d], static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(r[i->a].i)));
  FLAT_NEXT();
op_negd:
  r[i->d].d = -r[i->a].d;
  FLAT_NEXT();
// Comparisons give the INTEGER 1 or 0; logical operators work on INTEGERs.
#define FLAT_BINARY(label, field, expr) \
  label:                                 \
  SetI(r[i->d], r[i->a].field expr r[i->b].field); \
  FLAT_NEXT();
  FLAT_BINARY(op_gti, i, >)
  FLAT_BINARY(op_eqi, i, ==)
  FLAT_BINARY(op_lti, i, <)
  FLAT_BINARY(op_gei, i, >=)
  FLAT_BINARY(op_lei, i, <=)
  FLAT_BINARY(op_nei, i, !=)
  FLAT_BINARY(op_gtd, d, >)
  FLAT_BINARY(op_eqd, d, ==)
  FLAT_BINARY(op_ltd, d, <)
  FLAT_BINARY(op_ged, d, >=)
  FLAT_BINARY(op_led, d, <=)
  FLAT_BINARY(op_ned, d, !=)
  FLAT_BINARY(op_andi, i, &)
  FLAT_BINARY(op_ori, i, |)
  FLAT_BINARY(op_xori, i, ^)
#undef FLAT_BINARY
op_zero:
  SetI(r[i->d], 0);
  FLAT_NEXT();
op_noti:
  SetI(r[i->d], r[i->a].i == 0);
  FLAT_NEXT();
op_notd:
  SetI(r[i->d], r[i->a].d == 0.0);
  FLAT_NEXT();
op_call: {
  ExFuncDECLARE* ex = i->fn;
  const int at = base + i->depth;
  if (i->line >= 0) m_line = i->line;
  // A body whose start was found by an earlier call, with a flat program that
  // can run at this level: as RunFunction runs it, in this loop.
  if (i->body && base <= i->bodyRoom && nCallTop < kMaxCalls && m_stepLimit <= 0) {
    FlatCALL& c = m_flatCalls[nCallTop];
    // A parameter is the caller's register of its argument, which nothing
    // reads after the call; a constant's register is read again, so a
    // constant argument is copied.
    const std::uint8_t* ax = regs + i->a;
    const int firstConst = kFlatRegs - static_cast<int>(p->consts.size());
    for (int k = 0; k < i->n; ++k) {
      if (ax[k] < firstConst) {
        c.argp[k] = &r[ax[k]];
      } else {
        c.args[k] = r[ax[k]];
        c.argp[k] = &c.args[k];
      }
    }
    c.argp[i->n] = nullptr;
    // The result is made in the caller's register.
    PushCall(ex, c.argp, &r[i->d]);
    m_pc = i->bodyPc;
    if (i->bodyLine >= 0) m_line = i->bodyLine;
    c.prog = p;
    c.at = i;
    c.r = r;
    c.target = target;
    c.pin = pin.at;
    c.params = params;
    c.res = res;
    c.base = base;
    pin.at = nullptr;
    params = c.argp;
    res = &r[i->d];
    ++inner;
    p = i->body->prog.get();
    r = c.regs;
    regs = p->regs.data();
    base = m_depth = at;
    // The level's registers keep the constants of the last program run on them.
    if (c.loaded != p) {
      FlatConsts(*p, r);
      c.loaded = p;
    }
    i = p->ins.data();
    goto* kOps[i->op];
  }
  if (ex->BodyPos < 0 || ex->BodyCode != m_code) FLAT_LEAVE(0x4037);
  VALUE vals[kMaxFlatArgs];
  void* args[kMaxFlatArgs + 1];
  const std::uint8_t* ax = regs + i->a;
  for (int k = 0; k < i->n; ++k) {
    vals[k] = r[ax[k]];
    args[k] = &vals[k];
  }
  args[i->n] = nullptr;
  VALUE v{};
  m_depth = at;
  st = RunFunction(ex, args, &v, i);
  m_depth = base;
  if (st != SCRIPT_OK) FLAT_STOP(st);
  r[i->d] = v;
  FLAT_NEXT();
}
}
#undef FLAT_NEXT
#undef FLAT_LEAVE
#undef FLAT_STOP
#undef FLAT_RESUME
