// Function calls and argument passing.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "script/GlobalContext.h"
#include "script/ScriptRunner.h"
#include "script/ScriptValueOps.h"
#include "script/SystemContext.h"

namespace {


bool RefCompatible(int have, int want) {
  return have == want || (IsIntType(static_cast<unsigned>(have)) && IsIntType(static_cast<unsigned>(want))) ||
         (IsDoubleType(static_cast<unsigned>(have)) && IsDoubleType(static_cast<unsigned>(want)));
}

}  // namespace

void ScriptRUNNER::FreeParam(const FuncDECLARE* decl, std::uint8_t* modes, void** args) {
  for (std::uint32_t i = 0; i < decl->ParamCount; ++i) {
    void* a = args[i];
    if (!a) continue;
    int t = decl->ParamType[i];
    switch (modes[i]) {
      case 0:
        if (t == TYPE_ANY) {
          auto* w = static_cast<VarVALUE*>(a);
          KillVarValue(w);
          delete w;
        } else {
          auto* v = static_cast<VALUE*>(a);
          KillValue(v, t);
          delete v;
        }
        break;
      case 1:
        ScriptUnpin(a);
        break;
      default: {
        auto* view = static_cast<VarVALUE*>(a);
        ScriptUnpin(view->elems);
        if (view->ownSizes) delete[] view->sizes;
        delete view;
        break;
      }
    }
    args[i] = nullptr;
  }
}

// A by-value argument as parameter i wants it: converted to its type, a
// fixed-length text to exactly the parameter's length.
int ScriptRUNNER::ConvertArgument(const FuncDECLARE* decl, std::uint32_t i, VALUE* v, int* type) {
  int want = decl->ParamType[i];
  std::int32_t n = static_cast<std::int32_t>(decl->ParamLen ? decl->ParamLen[i] : 0);
  int st = ConvertType(v, *type, want, n);
  if (st != SCRIPT_OK) return st;
  *type = want;
  if (want == TYPE_FIXSTR && v->f && v->f->n != n) {
    FixSTR* f = NewFixStr(n, v->f->text);
    std::free(v->f);
    v->f = f;
  }
  return SCRIPT_OK;
}

int ScriptRUNNER::GetParam(const FuncDECLARE* decl, std::uint8_t* modes, void** args) {
  std::uint32_t count = decl->ParamCount;
  for (std::uint32_t i = 0; i <= count; ++i) args[i] = nullptr;
  if (Tok() != TK_LPAREN) return 0x4004;
  Step();
  for (std::uint32_t i = 0; i < count; ++i) {
    int want = decl->ParamType[i];
    modes[i] = decl->ByRef ? decl->ByRef[i] : 0;
    bool taken = false;
    if (modes[i] == 1 && Tok() <= TK_RESULT) {
      std::int32_t save = m_pc;
      VarVALUE* var = nullptr;
      VALUE* value = nullptr;
      int have = 0;
      int st = GetVarAddress(&var, &value, &have);
      if (st == SCRIPT_ABORT) {
        FreeParam(decl, modes, args);
        return st;
      }
      if (st == SCRIPT_OK) {
        if (want == TYPE_ANY) {
          if (Tok() == TK_COMMA || Tok() == TK_RPAREN) {
            if (!value) {
              args[i] = var;
              ScriptPin(var, var + 1);
            } else {
              auto* view = new VarVALUE();
              view->type = static_cast<std::uint16_t>(have);
              view->elems = value;
              view->view = true;
              view->fixLen = have == TYPE_FIXSTR && value->f ? value->f->n : 0;
              std::int64_t n = 1;
              if (var && var->dims > 0 && var->elems) {
                n = var->Count() - (value - var->elems);
                view->dims = 1;
                view->sizes = new std::int32_t[1]{static_cast<std::int32_t>(n)};
                view->ownSizes = true;
              }
              ScriptPin(value, value + n);
              args[i] = view;
              modes[i] = 2;
            }
            taken = true;
          }
        } else if (!value && var && RefCompatible(var->type, want)) {
          FreeParam(decl, modes, args);
          return 0x4020;
        } else if (value && RefCompatible(have, want)) {
          args[i] = value;
          ScriptPin(value, value + 1);
          taken = true;
        }
      }
      if (!taken) m_pc = save;
    }
    if (!taken) {
      modes[i] = 0;
      TempVAL e;
      int st = eval_cond1(&e.v, &e.t);
      if (st == SCRIPT_OK && want != TYPE_ANY) {
        if (IsUserType(static_cast<unsigned>(want)) || IsUserType(static_cast<unsigned>(e.t))) {
          if (want != e.t) st = 0x4012;
        } else {
          st = ConvertArgument(decl, i, &e.v, &e.t);
        }
      }
      if (st != SCRIPT_OK) {
        FreeParam(decl, modes, args);
        return st;
      }
      if (want == TYPE_ANY) {
        auto* w = new VarVALUE();
        w->type = static_cast<std::uint16_t>(e.t);
        w->fixLen = e.t == TYPE_FIXSTR && e.v.f ? e.v.f->n : 0;
        w->elems = new VALUE[1];
        w->elems[0] = e.v;
        args[i] = w;
      } else {
        args[i] = new VALUE(e.v);
      }
      e.v.raw = 0;
    }
    if (i + 1 < count) {
      if (Tok() != TK_COMMA) {
        FreeParam(decl, modes, args);
        return 0x404D;
      }
      Step();
    }
  }
  if (Tok() != TK_RPAREN) {
    FreeParam(decl, modes, args);
    return 0x4004;
  }
  Step();
  return SCRIPT_OK;
}

namespace {

// Forgets what was known of the texts in a value or a variable (members of
// TYPEs too), after outside code had them. A lone text is forgotten by
// itself; an array or a TYPE may hold any number of texts, and forgetting
// them all at once costs the few entries kept, where a walk of the value
// would cost every element of a long array at every call.
void ForgetTextsOf(const VALUE& v, int type) {
  if (type == TYPE_STRING)
    ScriptTextForget(v.s);
  else if (IsUserType(static_cast<unsigned>(type)))
    ScriptTextForget(nullptr);
}
void ForgetTextsOf(const VarVALUE& var) {
  if (var.type != TYPE_STRING && !IsUserType(var.type)) return;
  if (var.dims == 0 && var.elems)
    ForgetTextsOf(var.elems[0], var.type);
  else
    ScriptTextForget(nullptr);
}

}  // namespace

int ScriptRUNNER::eval_exp6(VALUE* v, int* type) {
  int kind = Tok();
  if (kind != TK_BUILTIN && kind != TK_PUBFUNC && kind != TK_FUNC) return 0x4004;
  std::int32_t id = Val();
  Step();
  const FuncDECLARE* decl = nullptr;
  ExFuncDECLARE* ex = nullptr;
  if (kind == TK_BUILTIN) {
    if (!m_host) return 0x400F;
    decl = m_host->GetFuncDeclare(id);
  } else if (kind == TK_PUBFUNC) {
    if (!m_context) return 0x400F;
    ex = m_context->GetFuncDeclare(id);
    decl = ex;
  } else if (id >= 0 && static_cast<std::size_t>(id) < m_code->funcs.size()) {
    ex = m_code->funcs[static_cast<std::size_t>(id)].get();
    decl = ex;
  }
  if (!decl) return 0x400F;
  std::vector<std::uint8_t> modes(decl->ParamCount + 1);
  std::vector<void*> args(decl->ParamCount + 1);
  int st = SCRIPT_OK;
  try {
    st = GetParam(decl, modes.data(), args.data());
  } catch (...) {
    // Memory ran out, or the statement was abandoned, in an argument: the
    // arguments taken so far go.
    FreeParam(decl, modes.data(), args.data());
    throw;
  }
  if (st != SCRIPT_OK) return st;
  VALUE* result = nullptr;
  try {
    if (kind == TK_BUILTIN) {
      int status = SCRIPT_OK;
      result = m_host->CallFunction(this, id, args.data(), &status);
      st = status;
      // The host may have written into the texts of the variables it was
      // given, and makes its text results in blocks of its own, perhaps
      // where a text that grew here stood: what was known of them is gone.
      for (std::uint32_t i = 0; i < decl->ParamCount; ++i) {
        if (modes[i] != 1 || !args[i]) continue;
        if (decl->ParamType[i] == TYPE_ANY)
          ForgetTextsOf(*static_cast<const VarVALUE*>(args[i]));
        else
          ForgetTextsOf(*static_cast<const VALUE*>(args[i]), decl->ParamType[i]);
      }
      if (result) ForgetTextsOf(*result, decl->ResultType);
    } else if (kind == TK_PUBFUNC) {
      st = m_context->CallFunction(id, args.data(), &result);
    } else {
      st = CallFunction(ex, args.data(), &result);
    }
  } catch (...) {
    // Memory running out, or anything a built-in let out.
    FreeParam(decl, modes.data(), args.data());
    throw;
  }
  FreeParam(decl, modes.data(), args.data());
  int rtype = decl->ResultType;
  if (st == SCRIPT_OK) {
    if (result) {
      *v = *result;
      result->raw = 0;
      // A zero-filled text result of a built-in stands for the empty text.
      if (rtype == TYPE_STRING && !v->s) v->s = ScriptStrDup("");
      if (rtype == TYPE_FIXSTR && !v->f) v->f = NewFixStr(static_cast<std::int32_t>(decl->ResultLen), nullptr);
    } else {
      InitValue(v, rtype, static_cast<std::int32_t>(decl->ResultLen));
    }
    *type = rtype;
  } else if (result) {
    KillValue(result, rtype);
  }
  delete result;
  return st;
}

int ScriptRUNNER::CallFunction(ExFuncDECLARE* decl, void** args, VALUE** result) {
  if (decl->LibName) {
    if (!m_allowLib) return 0x4059;
    return CallDllFunction(decl, args, result);
  }
  if (decl->BodyPos < 0 || decl->BodyCode != m_code || !m_code) return 0x4037;
  return CallNativeFunction(decl, args, result);
}

int ScriptRUNNER::CallNativeFunction(ExFuncDECLARE* decl, void** args, VALUE** result) {
  if (result) *result = nullptr;
  std::unique_ptr<VALUE> held(new VALUE{});
  VALUE* value = held.get();
  int st = RunFunction(decl, args, value);
  held.release();
  if (st == SCRIPT_OK && result) {
    *result = value;
    return st;
  }
  if (st == SCRIPT_OK) KillValue(value, decl->ResultType);
  delete value;
  return st;
}

// Runs the body with the result kept in *result, which holds a live value of
// the result type only when the call succeeds.
int ScriptRUNNER::RunFunction(ExFuncDECLARE* decl, void** args, VALUE* result, const FastINS* site) {
  if (nCallTop >= kMaxCalls) return 0x4042;
  const int depth = nCallTop;
  int st = SCRIPT_OK;
  try {
    PushCall(decl, args, result);
    // Under a step limit every statement counts on its own.
    st = CallRest(m_stepLimit > 0 ? SCRIPT_OK : FastBody(decl, site));
  } catch (...) {
    // Memory ran out in the body (or a built-in let something out): its
    // frames end here on the way out.
    UnwindCalls(depth, SCRIPT_NO_MEMORY);
    throw;
  }
  PopCall(st);
  return st;
}

int ScriptRUNNER::CallRest(int st) {
  const CallFRAME& f = CallStack[nCallTop - 1];
  while (st == SCRIPT_OK && Tok() != TK_EOC && !f.exitFlag) {
    st = MayGoOn();
    if (st != SCRIPT_OK) break;
    st = ExecStatement();
  }
  if (st == SCRIPT_OK && !f.exitFlag) st = 0x4041;
  return st;
}

VarVALUE* ScriptRUNNER::TakeLocals(const ExFuncDECLARE* decl) {
  LocPOOL& k = m_locPool[nCallTop - 1];
  if (k.decl != decl || k.count != decl->Locals.size()) return InitVarList(decl->Locals);
  VarVALUE* vars = k.vars;
  k = LocPOOL{};
  return vars;
}

// Locals that are all numbers of a fixed shape are kept, zeroed, for the next
// call at this level; anything else is freed.
void ScriptRUNNER::GiveLocals(const ExFuncDECLARE* decl, VarVALUE* vars, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const VarVALUE& v = vars[i];
    const VarDEFINE& d = decl->Locals[i];
    // A dynamic array starts undimensioned again: never kept.
    if (!IsNumType(v.type) || d.dims < 0 || v.dims != d.dims || !v.elems || v.view) {
      FreeVarList(vars, count);
      return;
    }
  }
  for (std::size_t i = 0; i < count; ++i)
    std::memset(static_cast<void*>(vars[i].elems), 0, static_cast<std::size_t>(vars[i].Count()) * sizeof(VALUE));
  LocPOOL& k = m_locPool[nCallTop - 1];
  if (k.vars) FreeVarList(k.vars, k.count);
  k = LocPOOL{decl, vars, count};
}

void ScriptRUNNER::FreeLocalPool() {
  for (LocPOOL& k : m_locPool) {
    if (k.vars) FreeVarList(k.vars, k.count);
    k = LocPOOL{};
  }
}
