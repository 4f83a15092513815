// Variable addressing, conversions, comparisons and the expression levels.
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "script/GlobalContext.h"
#include "script/ScriptRunner.h"
#include "script/ScriptValueOps.h"

namespace {





// An integer type is read from v.i and every other type from v.d, so callers must have made sure
// that t is numeric. A 32-bit integer fits a double exactly.
double NumOf(const VALUE& v, int t) { return IsIntType(static_cast<unsigned>(t)) ? v.i : v.d; }

// Subtracting as unsigned wraps modulo 2^32, where a signed overflow would be undefined: 0 minus
// INT32_MIN gives INT32_MIN again.
std::int32_t WrapSub(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

// ---- LIKE ----

enum PatKIND { PAT_STAR, PAT_ANY, PAT_DIGIT, PAT_GROUP, PAT_CHAR };
// One parsed element of a LIKE pattern: c has meaning for PAT_CHAR, negate and group for
// PAT_GROUP.
struct PatITEM {
  PatKIND kind;
  char c;
  bool negate;
  std::string group;
};

// Reads the group as single characters and "a-z" ranges, whose ends may come in either order. A
// "-" at the start or end of the group has no range around it and stands for itself. Bytes are
// compared as signed chars, so those from 0x80 up sort below the ASCII ones. An empty group has no
// character.
bool GroupHas(const PatITEM& it, char ch) {
  const std::string& g = it.group;
  auto sc = static_cast<signed char>(ch);
  for (std::size_t i = 0; i < g.size(); ++i) {
    if (i + 2 < g.size() && g[i + 1] == '-') {
      auto a = static_cast<signed char>(g[i]), b = static_cast<signed char>(g[i + 2]);
      if (a > b) std::swap(a, b);
      if (sc >= a && sc <= b) return true;
      // Together with the loop's own ++i this passes the three characters of the range.
      i += 2;
    } else if (static_cast<signed char>(g[i]) == sc) {
      return true;
    }
  }
  return false;
}

// Tests one item against one character. PAT_STAR falls to the default, as LikeMatch handles stars
// before it calls here.
bool ItemMatches(const PatITEM& it, char ch) {
  switch (it.kind) {
    case PAT_ANY: return true;
    case PAT_DIGIT: return ch >= '0' && ch <= '9';
    case PAT_GROUP: return GroupHas(it, ch) != it.negate;
    case PAT_CHAR: return it.c == ch;
    default: return false;
  }
}

// A step of the match below takes about the time of moving this many bytes
// of text; the steps count as work in rounds of kLikeStepsPerRound, after
// each of which the break check may end the match.
constexpr std::size_t kLikeBytesPerStep = 8;
// One full round is charged as 4096 * 8 = 32768 bytes of work.
constexpr std::size_t kLikeStepsPerRound = 4096;

// "*" stands for one or more characters; every other item for exactly one,
// so "*" is matched as one any-character item followed by a zero-or-more star.
// Each "*" may send the text back to where it began to match, so a long
// pattern against a long text takes steps in proportion to both: they count
// as work, and the break check (checkBreak) is asked between rounds of them.
// 1 when the text matches, 0 when not, -1 when the break check ended it.
template <class BREAK>
int LikeMatch(const char* text, const char* pattern, BREAK checkBreak) {
  // The pattern is parsed in full first, so the match below can step back by item index without
  // parsing again.
  std::vector<PatITEM> items;
  for (const char* q = pattern; *q;) {
    if (*q == '*') {
      // "a*" becomes 'a', any, star, so the text "a" fails: it ends with the any item still
      // unmatched.
      items.push_back({PAT_ANY, 0, false, {}});
      items.push_back({PAT_STAR, 0, false, {}});
      ++q;
    } else if (*q == '?') {
      items.push_back({PAT_ANY, 0, false, {}});
      ++q;
    } else if (*q == '#') {
      items.push_back({PAT_DIGIT, 0, false, {}});
      ++q;
    } else if (*q == '[') {
      // Without a closing "]" the group takes the rest of the pattern. "[]" is an empty group,
      // which matches no character.
      const char* close = std::strchr(q + 1, ']');
      const char* end = close ? close : q + std::strlen(q);
      std::string content(q + 1, end);
      PatITEM it{PAT_GROUP, 0, false, {}};
      // A "!" first negates the group unless "]" follows it at once: "[!]"
      // is the group of "!", "[!" at the end an empty negated group.
      if (!content.empty() && content[0] == '!' && (content.size() > 1 || !close)) {
        it.negate = true;
        content.erase(0, 1);
      }
      it.group = content;
      items.push_back(it);
      q = close ? close + 1 : end;
    } else {
      items.push_back({PAT_CHAR, *q, false, {}});
      ++q;
    }
  }
  std::size_t n = std::strlen(text), m = items.size();
  std::size_t ti = 0, pi = 0;
  // starP is the index of the latest star reached, SIZE_MAX while there is none; starT is the text
  // position from which the items after that star were last tried.
  std::size_t starP = SIZE_MAX, starT = 0;
  std::size_t steps = 0;
  while (ti < n) {
    if (++steps == kLikeStepsPerRound) {
      steps = 0;
      ScriptCountBytes(kLikeStepsPerRound * kLikeBytesPerStep);
      if (checkBreak() != SCRIPT_OK) return -1;
    }
    if (pi < m && items[pi].kind == PAT_STAR) {
      starP = pi++;
      starT = ti;
    } else if (pi < m && ItemMatches(items[pi], text[ti])) {
      ++pi;
      ++ti;
    } else if (starP != SIZE_MAX) {
      // On a mismatch the latest star takes one more character and the items after it start over.
      // With "*b" on "abb" the first b uses up the pattern while text remains, so starT goes from
      // 1 to 2 and the last b then matches. Going back to an earlier star could not find a match
      // that this one misses.
      pi = starP + 1;
      ti = ++starT;
    } else {
      // The steps of the unfinished round are charged here and after the loop, so short matches
      // count as work too.
      ScriptCountBytes(steps * kLikeBytesPerStep);
      return 0;
    }
  }
  ScriptCountBytes(steps * kLikeBytesPerStep);
  while (pi < m && items[pi].kind == PAT_STAR) ++pi;
  // The text is used up and trailing stars may stand for nothing; any other item left over means
  // no match.
  return pi == m ? 1 : 0;
}


}  // namespace

// Gives a number as a 32-bit integer, a double by way of TruncClamp; other types fail with 0x4012
// and leave *out alone. ScriptLogic uses it for its right operand as well.
int ScriptIndexOf(const VALUE& v, int type, std::int32_t* out) {
  if (IsIntType(static_cast<unsigned>(type))) {
    *out = v.i;
    return SCRIPT_OK;
  }
  if (IsDoubleType(static_cast<unsigned>(type))) {
    *out = TruncClamp(v.d);
    return SCRIPT_OK;
  }
  return 0x4012;
}

int ScriptRUNNER::ConvertIndex(const VALUE& v, int type, std::int32_t* out) { return ScriptIndexOf(v, type, out); }

// Resolves a variable, parameter or result with its indices and members to the address of the
// stored value, not a copy. A whole array gives *varOut with a null *valueOut. Otherwise *varOut
// is the variable or member that directly holds the value, or null for a typed parameter or the
// function result. A failure leaves the outputs unset and the token position wherever it stopped,
// so a caller that wants to try something else must restore m_pc, as GetParam does.
int ScriptRUNNER::GetVarAddress(VarVALUE** varOut, VALUE** valueOut, int* typeOut) {
  VarVALUE* var = nullptr;
  VALUE* value = nullptr;
  int type = TYPE_ANY;
  std::int32_t idx = Val();
  CallFRAME* frame = nCallTop > 0 ? &CallStack[nCallTop - 1] : nullptr;
  switch (Tok()) {
    case TK_VAR:
      if (idx < 0 || static_cast<std::size_t>(idx) >= nVarREF) return 0x4004;
      var = &VarREF[idx];
      break;
    case TK_LOCAL:
      if (!frame || idx < 0 || static_cast<std::size_t>(idx) >= nLocVar) return 0x4004;
      var = &LocVar[idx];
      break;
    case TK_PUBVAR: {
      GlobalVAR* g = m_context ? m_context->GetVar(idx) : nullptr;
      if (!g) return 0x4004;
      // A public variable gets its storage at its first use; a dynamic array without dimensions
      // yet (dims < 0) is left alone and refused below.
      if (!g->elems && g->dims >= 0) m_context->InitVarValue(g, g->fixLen);
      var = g;
      break;
    }
    case TK_PARAM:
      if (!frame || idx < 0 || static_cast<std::uint32_t>(idx) >= frame->decl->ParamCount) return 0x4004;
      // The declared type decides how the argument pointer is read: GetParam stores a VarVALUE for
      // TYPE_ANY and a plain VALUE for the rest.
      type = frame->decl->ParamType[idx];
      if (type == TYPE_ANY)
        var = static_cast<VarVALUE*>(frame->ParamList[idx]);
      else
        value = static_cast<VALUE*>(frame->ParamList[idx]);
      break;
    case TK_RESULT:
      if (!frame) return 0x4004;
      value = frame->pReturnValue;
      type = frame->resultType;
      break;
    default:
      return 0x4004;
  }
  Step();
  VarVALUE* owner = nullptr;
  // Each round takes one variable to one of its values; a member access then makes the member the
  // variable of the next round, so chains such as a(2).b(3).c work to any length.
  for (;;) {
    if (var) {
      if (var->dims < 0) return 0x4050;
      // An array name without "(" means the whole array.
      if (var->dims > 0 && Tok() != TK_LPAREN) {
        *varOut = var;
        *valueOut = nullptr;
        *typeOut = TYPE_ANY;
        return SCRIPT_OK;
      }
      if (var->dims > 0) {
        Step();
        int dims = var->dims;
        std::int32_t index[20];
        for (int k = 0; k < dims && k < 20; ++k) {
          TempVAL e;
          int st = eval_cond1(&e.v, &e.t);
          if (st != SCRIPT_OK) return st;
          st = ConvertIndex(e.v, e.t, &index[k]);
          if (st != SCRIPT_OK) return st;
          // Each index is checked before the next is evaluated; the index
          // expressions may have run script code that changed the shape.
          if (var->dims != dims || !var->elems || index[k] < 1 || index[k] > var->sizes[k]) return 0x400E;
          if (k < dims - 1) {
            // Too few indices end here with 0x4021; too many leave a comma where ")" is expected
            // below and give 0x400D.
            if (Tok() != TK_COMMA) return 0x4021;
            Step();
          }
        }
        if (Tok() != TK_RPAREN) return 0x400D;
        Step();
        // The index expressions may have run script code: check the shape now.
        if (var->dims != dims || !var->elems) return 0x400E;
        // Indices count from 1 and the last one varies fastest. With sizes 3 and 4, element (2,3)
        // gives 1, then 1 * 4 + 2 = 6.
        std::int64_t off = 0;
        for (int k = 0; k < dims; ++k) {
          if (index[k] < 1 || index[k] > var->sizes[k]) return 0x400E;
          off = off * var->sizes[k] + (index[k] - 1);
        }
        value = &var->elems[off];
      } else {
        if (Tok() == TK_LPAREN) return 0x4021;
        if (!var->elems) return 0x4050;
        value = &var->elems[0];
      }
      type = var->type;
      // Clearing var makes the next test look at the value; a member access sets it again.
      owner = var;
      var = nullptr;
    }
    if (IsUserType(static_cast<unsigned>(type)) && Tok() == TK_DOT) {
      Step();
      if (Tok() != TK_MEMBER) return 0x4004;
      std::int32_t mi = Val();
      if (!value->m || mi < 0 || static_cast<std::size_t>(mi) >= value->m->members.size()) return 0x401F;
      var = &value->m->members[static_cast<std::size_t>(mi)];
      Step();
      continue;
    }
    break;
  }
  *varOut = owner;
  *valueOut = value;
  *typeOut = type;
  return SCRIPT_OK;
}

// Converts *v in place. The caller keeps the type and must update it after success, or the value
// would later be read or freed as the wrong kind. A failed conversion leaves *v as it was. Between
// two integer types nothing is changed, so 300 going from INTEGER to BYTE is still 300 here.
int ScriptRUNNER::ConvertType(VALUE* v, int from, int to, std::int32_t fixLen) {
  if (from == to) return SCRIPT_OK;
  if (IsIntType(static_cast<unsigned>(from)) && IsIntType(static_cast<unsigned>(to))) return SCRIPT_OK;
  if (IsDoubleType(static_cast<unsigned>(from)) && IsDoubleType(static_cast<unsigned>(to))) return SCRIPT_OK;
  if (IsDoubleType(static_cast<unsigned>(from)) && IsIntType(static_cast<unsigned>(to))) {
    std::int32_t i = TruncWrap(v->d);
    // The integer takes up less room than the double, so the whole value is cleared before it is
    // set.
    v->raw = 0;
    v->i = i;
    return SCRIPT_OK;
  }
  if (IsIntType(static_cast<unsigned>(from)) && IsDoubleType(static_cast<unsigned>(to))) {
    v->d = static_cast<double>(v->i);
    return SCRIPT_OK;
  }
  if (from == TYPE_FIXSTR && to == TYPE_STRING) {
    FixSTR* f = v->f;
    // The new text is made from the old block, which is freed only afterwards; the pointer is kept
    // in f because v->s replaces it.
    v->s = ScriptStrDup(FixText(f));
    std::free(f);
    return SCRIPT_OK;
  }
  if (from == TYPE_STRING && to == TYPE_FIXSTR) {
    char* s = v->s;
    v->f = NewFixStr(fixLen, s);
    std::free(s);
    return SCRIPT_OK;
  }
  return 0x4012;
}

// Puts 1 or 0 in *result. A number against a text is no error but gives 0 for every operator, even
// TK_NE; values that are neither fail with 0x4032.
int ScriptRUNNER::CompareValue(const VALUE* l, int lt, const VALUE* r, int rt, int op, int* result) {
  auto comparable = [](int t) { return IsNumType(static_cast<unsigned>(t)) || IsTextType(static_cast<unsigned>(t)); };
  if (!comparable(lt) || !comparable(rt)) return 0x4032;
  *result = 0;
  bool ln = IsNumType(static_cast<unsigned>(lt)), rn = IsNumType(static_cast<unsigned>(rt));
  if (ln != rn) return SCRIPT_OK;
  int c = 0;
  if (ln) {
    if (op == TK_LIKE) return SCRIPT_OK;
    // Both sides are compared as doubles, which is exact for integers. A NaN makes every operator
    // give 0 except TK_NE.
    double a = NumOf(*l, lt), b = NumOf(*r, rt);
    switch (op) {
      case TK_GT: *result = a > b; break;
      case TK_EQ: *result = a == b; break;
      case TK_LT: *result = a < b; break;
      case TK_GE: *result = a >= b; break;
      case TK_LE: *result = a <= b; break;
      case TK_NE: *result = a != b; break;
      default: break;
    }
    return SCRIPT_OK;
  }
  const char* a = TextOf(*l, lt);
  const char* b = TextOf(*r, rt);
  if (op == TK_LIKE) {
    // The left text is matched against the right one as the pattern; the break check can end a
    // long match, which then ends the statement's evaluation with SCRIPT_ABORT.
    const int matched = LikeMatch(a, b, [this] { return CheckBreak(); });
    if (matched < 0) return SCRIPT_ABORT;
    *result = matched;
    return SCRIPT_OK;
  }
  c = ScriptCompareTexts(a, b);
  switch (op) {
    case TK_GT: *result = c > 0; break;
    case TK_EQ: *result = c == 0; break;
    case TK_LT: *result = c < 0; break;
    case TK_GE: *result = c >= 0; break;
    case TK_LE: *result = c <= 0; break;
    case TK_NE: *result = c != 0; break;
    default: break;
  }
  return SCRIPT_OK;
}

// Any non-zero number is true, so 0.5 is true as well; a text fails with 0x4016.
int ScriptRUNNER::EvalCondition(int* result) {
  TempVAL e;
  int st = eval_cond1(&e.v, &e.t);
  if (st != SCRIPT_OK) return st;
  if (IsIntType(static_cast<unsigned>(e.t)))
    *result = e.v.i != 0;
  else if (IsDoubleType(static_cast<unsigned>(e.t)))
    *result = e.v.d != 0.0;
  else
    return 0x4016;
  return SCRIPT_OK;
}

int ScriptRUNNER::GetDigitResult(double* out) {
  TempVAL e;
  int st = eval_cond1(&e.v, &e.t);
  if (st != SCRIPT_OK) return st;
  st = ConvertType(&e.v, e.t, TYPE_DOUBLE, 0);
  if (st != SCRIPT_OK) return st;
  // The type must follow the conversion at once, so that e describes what it now holds.
  e.t = TYPE_DOUBLE;
  *out = e.v.d;
  return SCRIPT_OK;
}

// Accepts both kinds of text but no numbers. The caller receives its own copy, since e still owns
// the text it holds.
int ScriptRUNNER::GetStringResult(char** out) {
  TempVAL e;
  int st = eval_cond1(&e.v, &e.t);
  if (st != SCRIPT_OK) return st;
  st = ConvertType(&e.v, e.t, TYPE_STRING, 0);
  if (st != SCRIPT_OK) return st;
  e.t = TYPE_STRING;
  *out = ScriptStrDup(e.v.s);
  return SCRIPT_OK;
}

// Every level leaves *v empty when it fails.

int ScriptRUNNER::eval_cond1(VALUE* v, int* type) {
  // Parentheses, arguments and indices all come back to this level, so the guard here bounds the
  // recursion of nested expressions.
  DepthGUARD guard(m_depth);
  if (guard.TooDeep()) return 0x4004;
  // The fast path is tried first; any status but kNotCompiled is final, errors included. Otherwise
  // the levels below evaluate the tokens, from loosest to tightest binding.
  int fast = FastEval(v, type);
  if (fast != kNotCompiled) return fast;
  TempVAL l;
  int st = eval_cond2(&l.v, &l.t);
  if (st != SCRIPT_OK) return st;
  // OR and XOR rank equally and go from left to right. The right side is evaluated whatever the
  // left one is, so its function calls do run. After a left operand that is not a number the
  // operator stays unread for the caller to deal with.
  while ((Tok() == TK_OR || Tok() == TK_XOR) && IsNumType(static_cast<unsigned>(l.t))) {
    int op = Tok();
    Step();
    TempVAL r;
    st = eval_cond2(&r.v, &r.t);
    if (st != SCRIPT_OK) return st;
    st = ScriptLogic(op, l.v, l.t, r.v, r.t, &l.v);
    if (st != SCRIPT_OK) return st;
    l.t = TYPE_INTEGER;
  }
  *v = l.v;
  *type = l.t;
  // The value now belongs to the caller; clearing it keeps l from releasing the same text. The
  // other levels hand over their results in the same way.
  l.v.raw = 0;
  return SCRIPT_OK;
}

// AND binds tighter than OR: 1 OR 0 AND 0 is 1, where going from left to right would give 0.
int ScriptRUNNER::eval_cond2(VALUE* v, int* type) {
  TempVAL l;
  int st = eval_cond3(&l.v, &l.t);
  if (st != SCRIPT_OK) return st;
  while (Tok() == TK_AND && IsNumType(static_cast<unsigned>(l.t))) {
    Step();
    TempVAL r;
    st = eval_cond3(&r.v, &r.t);
    if (st != SCRIPT_OK) return st;
    st = ScriptLogic(TK_AND, l.v, l.t, r.v, r.t, &l.v);
    if (st != SCRIPT_OK) return st;
    l.t = TYPE_INTEGER;
  }
  *v = l.v;
  *type = l.t;
  l.v.raw = 0;
  return SCRIPT_OK;
}

// NOT stands above the comparisons, so NOT a = b negates the result of a = b. A second NOT
// directly after the first is refused and needs parentheses.
int ScriptRUNNER::eval_cond3(VALUE* v, int* type) {
  if (Tok() != TK_NOT) return eval_cond4(v, type);
  Step();
  if (Tok() == TK_NOT) return 0x4004;
  TempVAL e;
  int st = eval_cond4(&e.v, &e.t);
  if (st != SCRIPT_OK) return st;
  st = ScriptNot(e.v, e.t, v);
  if (st != SCRIPT_OK) return st;
  *type = TYPE_INTEGER;
  return SCRIPT_OK;
}

int ScriptRUNNER::eval_cond4(VALUE* v, int* type) {
  TempVAL l;
  int st = eval_exp1(&l.v, &l.t);
  if (st != SCRIPT_OK) return st;
  int op = Tok();
  // The range test relies on the comparison tokens having consecutive values from TK_GT to TK_NE.
  // There is no loop: in a < b < c the second operator is left unread.
  if ((op >= TK_GT && op <= TK_NE) || op == TK_LIKE) {
    Step();
    TempVAL r;
    st = eval_exp1(&r.v, &r.t);
    if (st != SCRIPT_OK) return st;
    int res = 0;
    st = CompareValue(&l.v, l.t, &r.v, r.t, op, &res);
    if (st != SCRIPT_OK) return st;
    v->raw = 0;
    v->i = res;
    *type = TYPE_INTEGER;
    return SCRIPT_OK;
  }
  *v = l.v;
  *type = l.t;
  l.v.raw = 0;
  return SCRIPT_OK;
}

// Works bit by bit: 6 AND 3 is 2, and 1 AND 2 is 0 though both are non-zero. A left double goes
// through TruncWrap, a right one through TruncClamp. Both operands are read before out is written,
// so out may be the left value itself, as in eval_cond1.
int ScriptLogic(int op, const VALUE& l, int lt, const VALUE& r, int rt, VALUE* out) {
  // Only a numeric left operand gets here; it becomes an INTEGER.
  std::int32_t a = IsIntType(static_cast<unsigned>(lt)) ? l.i : TruncWrap(l.d);
  std::int32_t b = 0;
  if (ScriptIndexOf(r, rt, &b) != SCRIPT_OK) return 0x4016;
  out->raw = 0;
  out->i = op == TK_OR ? (a | b) : op == TK_XOR ? (a ^ b) : (a & b);
  return SCRIPT_OK;
}

// A logical negation, unlike the bitwise operators above: NOT 5 is 0 and NOT 0 is 1.
int ScriptNot(const VALUE& v, int type, VALUE* out) {
  if (!IsNumType(static_cast<unsigned>(type))) return 0x4016;
  bool zero = NumOf(v, type) == 0;
  out->raw = 0;
  out->i = zero ? 1 : 0;
  return SCRIPT_OK;
}

int ScriptNegate(VALUE* v, int type) {
  if (IsIntType(static_cast<unsigned>(type)))
    v->i = WrapSub(0, v->i);
  else if (IsDoubleType(static_cast<unsigned>(type)))
    v->d = -v->d;
  else
    return 0x4012;
  return SCRIPT_OK;
}

// ScriptArithNum gets the first try, and any status but kScriptNotNumbers is the final answer.
// What follows handles TK_DIV and the joining of texts. out must not be one of the operands,
// because it is cleared before they are read.
int ScriptArith(int op, const VALUE& l, int lt, const VALUE& r, int rt, VALUE* out, int* outType) {
  int st = ScriptArithNum(op, l, lt, r, rt, out, outType);
  if (st != kScriptNotNumbers) return st;
  bool li = IsIntType(static_cast<unsigned>(lt)), ri = IsIntType(static_cast<unsigned>(rt));
  bool ln = IsNumType(static_cast<unsigned>(lt)), rn = IsNumType(static_cast<unsigned>(rt));
  out->raw = 0;
  if (op == TK_DIV) {
    if (!ln || !rn) return 0x4012;
    if (li && ri) {
      if (r.i == 0) return 0x4044;
      // INT32_MIN / -1 does not fit 32 bits and would be undefined, so it is given as INT32_MIN.
      // Other quotients are cut toward zero: -7 / 2 is -3. The result takes the operand type with
      // the larger number.
      out->i = (l.i == INT32_MIN && r.i == -1) ? INT32_MIN : l.i / r.i;
      *outType = lt > rt ? lt : rt;
    } else {
      // One double is enough to make the division a floating one: 7 / 2.0 is 3.5.
      double b = NumOf(r, rt);
      if (b == 0.0) return 0x4044;
      out->d = NumOf(l, lt) / b;
      *outType = TYPE_DOUBLE;
    }
    return SCRIPT_OK;
  }
  if (op == TK_PLUS && IsTextType(static_cast<unsigned>(lt)) && IsTextType(static_cast<unsigned>(rt))) {
    const char* a = TextOf(l, lt);
    const char* b = TextOf(r, rt);
    std::size_t na = std::strlen(a), nb = std::strlen(b);
    if (na + nb > kScriptMaxText) return 0x4012;
    // Both sides were measured, then copied.
    ScriptCountBytes(na + nb);
    char* s = static_cast<char*>(ScriptTextAlloc(na + nb + 1));
    try {
      ScriptInPieces(na, true, [&](std::size_t at, std::size_t n) { std::memcpy(s + at, a + at, n); });
      ScriptInPieces(nb, true, [&](std::size_t at, std::size_t n) { std::memcpy(s + na + at, b + at, n); });
    } catch (...) {
      // The new block is not in *out yet, so nobody else would free it when the copying is
      // abandoned.
      std::free(s);
      throw;
    }
    s[na + nb] = 0;
    out->s = s;
    *outType = TYPE_STRING;
    return SCRIPT_OK;
  }
  // Texts or other values with any other operator, or a text with a number.
  return 0x4012;
}

// len must be the present length of *text, which is not measured again. The pointer is passed by
// address because growing the text may move it. Refused operands leave *text as it was.
int ScriptAppendText(char** text, std::size_t len, const VALUE& r, int rt) {
  if (!IsTextType(static_cast<unsigned>(rt))) return 0x4012;
  const char* b = TextOf(r, rt);
  std::size_t nb = std::strlen(b);
  if (len + nb > kScriptMaxText) return 0x4012;
  ScriptTextAppend(text, len, b, nb);
  return SCRIPT_OK;
}

// Applies a binary operation to the left value, which receives the result.
int ScriptRUNNER::ApplyArith(int op, VALUE* l, int* lt, const VALUE& r, int rt) {
  // The left text is the expression's own: a chain of "+" grows it in place.
  if (op == TK_PLUS && *lt == TYPE_STRING && l->s) return ScriptAppendText(&l->s, ScriptTextLength(l->s), r, rt);
  // The result is built apart from the left value, which is released only once the operation has
  // succeeded; after an error *l still holds its old value for its owner to free.
  VALUE res{};
  int t = 0;
  int st = ScriptArith(op, *l, *lt, r, rt, &res, &t);
  if (st != SCRIPT_OK) return st;
  KillValue(l, *lt);
  *l = res;
  *lt = t;
  return SCRIPT_OK;
}

// A leading sign covers the whole first term, so -2 ^ 2 is -4. No sign is taken further inside a
// term: 2 * -3 fails and needs 2 * (-3). A leading plus changes nothing.
int ScriptRUNNER::eval_exp1(VALUE* v, int* type) {
  if (AtStatementEnd()) return 0x400C;
  int sign = 0;
  if (Tok() == TK_PLUS || Tok() == TK_MINUS) {
    sign = Tok();
    Step();
  }
  TempVAL l;
  int st = eval_exp2(&l.v, &l.t);
  if (st != SCRIPT_OK) return st;
  if (sign == TK_MINUS) {
    st = ScriptNegate(&l.v, l.t);
    if (st != SCRIPT_OK) return st;
  }
  while (Tok() == TK_PLUS || Tok() == TK_MINUS) {
    int op = Tok();
    Step();
    TempVAL r;
    st = eval_exp2(&r.v, &r.t);
    if (st != SCRIPT_OK) return st;
    st = ApplyArith(op, &l.v, &l.t, r.v, r.t);
    if (st != SCRIPT_OK) return st;
  }
  *v = l.v;
  *type = l.t;
  l.v.raw = 0;
  return SCRIPT_OK;
}

// Operators of this level go from left to right: 8 / 4 * 2 is 4.
int ScriptRUNNER::eval_exp2(VALUE* v, int* type) {
  TempVAL l;
  int st = eval_exp3(&l.v, &l.t);
  if (st != SCRIPT_OK) return st;
  for (;;) {
    int op = Tok();
    if (op != TK_MUL && op != TK_DIV && op != TK_IDIV && op != TK_MOD) break;
    Step();
    TempVAL r;
    st = eval_exp3(&r.v, &r.t);
    if (st != SCRIPT_OK) return st;
    st = ApplyArith(op, &l.v, &l.t, r.v, r.t);
    if (st != SCRIPT_OK) return st;
  }
  *v = l.v;
  *type = l.t;
  l.v.raw = 0;
  return SCRIPT_OK;
}

// Powers also go from left to right: 2 ^ 3 ^ 2 is 8 ^ 2 = 64. The exponent is a single operand, so
// a negative one needs parentheses.
int ScriptRUNNER::eval_exp3(VALUE* v, int* type) {
  TempVAL l;
  int st = eval_exp4(&l.v, &l.t);
  if (st != SCRIPT_OK) return st;
  while (Tok() == TK_POW) {
    Step();
    TempVAL r;
    st = eval_exp4(&r.v, &r.t);
    if (st != SCRIPT_OK) return st;
    st = ConvertType(&l.v, l.t, TYPE_DOUBLE, 0);
    if (st != SCRIPT_OK) return st;
    l.t = TYPE_DOUBLE;
    st = ConvertType(&r.v, r.t, TYPE_DOUBLE, 0);
    if (st != SCRIPT_OK) return st;
    r.t = TYPE_DOUBLE;
    double a = l.v.d, b = r.v.d;
    // Refuses what has no real result, such as (-8) ^ 0.5, and zero to a negative power.
    if (std::isnan(a) || std::isnan(b) || (a < 0 && std::isfinite(b) && b != std::floor(b)) || (a == 0 && b < 0))
      return 0x4053;
    double res = std::pow(a, b);
    if (std::isnan(res)) return 0x4053;
    // Finite operands whose power leaves the range of doubles: too large is
    // +infinity whatever its sign, too small the smallest normal double.
    if (std::isfinite(a) && std::isfinite(b) && a != 0) {
      if (std::isinf(res)) res = HUGE_VAL;
      else if (std::fabs(res) < DBL_MIN) res = DBL_MIN;
    }
    // A whole result in the 32-bit range becomes an INTEGER: 2 ^ 3 gives the INTEGER 8, while 2 ^
    // 31 = 2147483648 is one too large and stays a DOUBLE. Infinity passes the floor test but not
    // the range.
    if (res == std::floor(res) && res >= -2147483648.0 && res <= 2147483647.0) {
      l.v.raw = 0;
      l.v.i = static_cast<std::int32_t>(res);
      l.t = TYPE_INTEGER;
    } else {
      l.v.d = res;
    }
  }
  *v = l.v;
  *type = l.t;
  l.v.raw = 0;
  return SCRIPT_OK;
}

// Reads a single operand and leaves the token position just after it.
int ScriptRUNNER::eval_exp4(VALUE* v, int* type) {
  switch (Tok()) {
    case TK_VAR:
    case TK_LOCAL:
    case TK_PUBVAR:
    case TK_PARAM:
    case TK_RESULT:
      return eval_exp5(v, type);
    case TK_CONST: {
      std::int32_t idx = Val();
      if (idx < 0 || static_cast<std::size_t>(idx) >= m_code->consts.size()) return 0x4004;
      const CONSTVALUE& c = m_code->consts[static_cast<std::size_t>(idx)];
      v->raw = 0;
      switch (c.type) {
        // The masks keep a BYTE constant in 0..255 and a SHORT one in 0..65535, so neither comes
        // out negative.
        case TYPE_BYTE: v->i = c.v.i & 0xFF; break;
        case TYPE_SHORT: v->i = c.v.i & 0xFFFF; break;
        case TYPE_INTEGER: v->i = c.v.i; break;
        case TYPE_DOUBLE:
        case TYPE_SINGLE: v->d = c.v.d; break;
        // The expression gets its own copy, as it may grow or free the text while the constant
        // must last for later runs.
        case TYPE_STRING: v->s = ScriptStrDup(c.v.s); break;
        default: return 0x4004;
      }
      *type = c.type;
      Step();
      return SCRIPT_OK;
    }
    case TK_BUILTIN:
    case TK_PUBFUNC:
    case TK_FUNC:
      return eval_exp6(v, type);
    case TK_LPAREN: {
      Step();
      TempVAL e;
      // Starting again at the top level lets any operator stand inside the parentheses.
      int st = eval_cond1(&e.v, &e.t);
      if (st != SCRIPT_OK) return st;
      if (Tok() != TK_RPAREN) return 0x400D;
      Step();
      *v = e.v;
      *type = e.t;
      e.v.raw = 0;
      return SCRIPT_OK;
    }
    default:
      return 0x4004;
  }
}

// Gives a copy, so working on the expression's value does not touch the variable. A whole array
// has no single value and fails with 0x4020.
int ScriptRUNNER::eval_exp5(VALUE* v, int* type) {
  VarVALUE* var = nullptr;
  VALUE* value = nullptr;
  int t = 0;
  int st = GetVarAddress(&var, &value, &t);
  if (st != SCRIPT_OK) return st;
  if (!value) return 0x4020;
  CopyValue(v, value, t);
  *type = t;
  return SCRIPT_OK;
}
