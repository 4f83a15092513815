/*
 * Keeps the functions, TYPEs and variables that scripts of a title share, and runs the shared
 * functions. Declarations are added first and then addressed by index; PrepareRunning makes the
 * variables' values, sets the runner and binds libraries, and only after it can CallFunction
 * succeed. Entries are not removed one by one, so indexes held by compiled code stay good even
 * after FreeAllVar or DropBodies.
 */
#include "script/GlobalContext.h"

#include <cassert>
#include <cstring>
#include <new>

#include "script/ScriptRunner.h"
#include "script/ScriptValueOps.h"
#include "script/SystemContext.h"

GlobalCONTEXT::GlobalCONTEXT() = default;

GlobalCONTEXT::~GlobalCONTEXT() {
  FreeAllVar();
  for (auto& v : vars)
    if (v->ownSizes) delete[] v->sizes;
  ScriptCloseLibraries(libs);
}

int GlobalCONTEXT::LookupFunction(const char* name) const {
  return m_funcIndex.Find(name, funcs.size(), [&](std::size_t i) { return funcs[i]->name; });
}

int GlobalCONTEXT::LookupVaribal(const char* name) const {
  return m_varIndex.Find(name, vars.size(), [&](std::size_t i) { return vars[i]->name.c_str(); });
}

// Shared TYPEs are numbered from GLOBALSTRUCT, which keeps them apart from those of a code buffer:
// the second one is GLOBALSTRUCT + 1.
int GlobalCONTEXT::LookupStruct(const char* name) const {
  int i = m_typeIndex.Find(name, types.size(), [&](std::size_t k) { return types[k].name.c_str(); });
  return i < 0 ? -1 : GLOBALSTRUCT + i;
}

const StructDEFINE* GlobalCONTEXT::GetTypeDef(int type) const {
  // Only the title's own TYPEs are asked here; the others belong to a code
  // buffer.
  assert(type >= GLOBALSTRUCT && "iType>=0x8000");
  // Repeats the assertion's test because assert is compiled out when NDEBUG is defined; a wrong
  // type then gives null.
  if (type < GLOBALSTRUCT || type - GLOBALSTRUCT >= static_cast<int>(types.size())) return nullptr;
  // The pointer is good only until the next AddTypeDef, which may move the list.
  return &types[static_cast<std::size_t>(type - GLOBALSTRUCT)];
}

int GlobalCONTEXT::LookupComponent(const char* name, int type) const {
  const StructDEFINE* def = GetTypeDef(type);
  return def ? ScriptMemberIndex(*def, name) : -1;
}

const MemberDEFINE* GlobalCONTEXT::GetItemNode(int index, int type) const {
  const StructDEFINE* def = GetTypeDef(type);
  if (!def || index < 0 || index >= def->Count()) return nullptr;
  return &def->members[static_cast<std::size_t>(index)];
}

// decl becomes this object's only if its name is new. In the other cases the caller still owns it,
// and the earlier declaration is returned unchanged or, for a different signature, null.
ExFuncDECLARE* GlobalCONTEXT::AddFuncDecl(ExFuncDECLARE* decl) {
  int i = LookupFunction(decl->name);
  if (i < 0) {
    funcs.emplace_back(decl);
    return decl;
  }
  ExFuncDECLARE* old = funcs[static_cast<std::size_t>(i)].get();
  return old->SameSignature(*decl) ? old : nullptr;
}

int GlobalCONTEXT::AddTypeDef(StructDEFINE* def) {
  if (static_cast<int>(types.size()) >= CodeBUFFER::kMaxTypes) return 0;
  types.push_back(std::move(*def));
  return 1;
}

int GlobalCONTEXT::AddVarDefine(const char* name, std::uint16_t type, std::int32_t dims,
                                const std::int32_t* sizes, std::int32_t fixLen) {
  auto v = std::make_unique<GlobalVAR>();
  v->name = name;
  v->type = type;
  v->dims = dims;
  v->fixLen = fixLen;
  v->dynamic = dims == -1;
  if (sizes && dims > 0) v->declSizes.assign(sizes, sizes + dims);
  // Points into the variable's own declSizes. This holds while vars grows, because the list moves
  // only the unique_ptrs and not the variables.
  v->sizes = dims > 0 ? v->declSizes.data() : nullptr;
  vars.push_back(std::move(v));
  return static_cast<int>(vars.size()) - 1;
}

ExFuncDECLARE* GlobalCONTEXT::GetFuncDeclare(int index) const {
  // Compiled code names only declarations made before it.
  assert(index < static_cast<int>(funcs.size()) && "iFunc<nFunc");
  if (index < 0 || index >= static_cast<int>(funcs.size())) return nullptr;
  return funcs[static_cast<std::size_t>(index)].get();
}

GlobalVAR* GlobalCONTEXT::GetVar(int index) const {
  if (index < 0 || index >= static_cast<int>(vars.size())) return nullptr;
  return vars[static_cast<std::size_t>(index)].get();
}

void GlobalCONTEXT::InitValue(VALUE* v, int type, std::int32_t fixLen) {
  ScriptInitValue(v, type, fixLen, nullptr, this);
}

void GlobalCONTEXT::KillValue(VALUE* v, int type) { ScriptRUNNER::KillValue(v, type); }

void GlobalCONTEXT::InitVarValue(VarVALUE* var, std::int32_t fixLen) {
  ScriptInitVarValue(var, fixLen, nullptr, this);
}

void GlobalCONTEXT::KillVarValue(VarVALUE* var) { ScriptRUNNER::KillVarValue(var); }

void GlobalCONTEXT::PrepareVar() {
  ScriptWorkSCOPE binding(false);
  failedLine = 0;
  for (auto& v : vars) {
    // Values that exist are kept, so calling this again makes only those still missing and does
    // not reset the others.
    if (v->elems) continue;
    try {
      InitVarValue(v.get(), v->fixLen);
    } catch (const std::bad_alloc&) {
      // Noted before the exception goes on, so that the caller can name the declaration. Variables
      // made before this one keep their values.
      failedLine = v->line;
      throw;
    }
  }
}

void GlobalCONTEXT::FreeAllVar() {
  for (auto& v : vars) KillVarValue(v.get());
}

// The variables are made even for a null runner. Library handles collect in libs and are closed by
// the destructor.
void GlobalCONTEXT::PrepareRunning(ScriptRUNNER* runner) {
  pGlobalRunner = runner;
  PrepareVar();
  // The public declarations are called through this runner: one that refuses
  // library calls must not load their libraries either (loading one runs its
  // code).
  if (!runner || !runner->AllowsLibraryCalls()) return;
  std::vector<ExFuncDECLARE*> decls;
  for (auto& f : funcs) decls.push_back(f.get());
  ScriptBindLibraries(decls, libraryFolders, libs);
}

// args must hold at least ParamCount entries; a null entry is skipped by the type check. Failures
// come back as status codes, and only exceptions other than bad_alloc leave this method.
int GlobalCONTEXT::CallFunction(int index, void** args, VALUE** result) {
  assert(pGlobalRunner != nullptr && "pGlobalRunner!=NULL");
  if (!pGlobalRunner) return 0x4037;
  ExFuncDECLARE* decl = GetFuncDeclare(index);
  if (!decl) return 0x400F;
  for (std::uint32_t i = 0; i < decl->ParamCount; ++i) {
    if (decl->ParamType[i] != TYPE_ANY || !args[i]) continue;
    unsigned t = static_cast<VarVALUE*>(args[i])->type;
    // A TYPE number without bit 0x8000 means something only in the code buffer that defined it. An
    // ANY parameter would carry it into the shared script, where the same number could name
    // another TYPE, so the call is refused.
    if (t >= STRUCTBEGIN && !(t & 0x8000)) return 0x404E;
  }
  // Taken before the call, so that unwinding ends only the calls begun here and leaves those
  // already running.
  const int depth = pGlobalRunner->CallDepth();
  int st = SCRIPT_OK;
  try {
    st = pGlobalRunner->CallFunction(decl, args, result);
  } catch (const std::bad_alloc&) {
    // The calls it made end here; the calling script fails with the status.
    pGlobalRunner->UnwindCalls(depth, SCRIPT_NO_MEMORY);
    st = SCRIPT_NO_MEMORY;
  } catch (...) {
    // Anything else a built-in let out goes on, the calls ended.
    pGlobalRunner->UnwindCalls(depth, SCRIPT_NO_MEMORY);
    throw;
  }
  // A page change is no failure: the error report of a later script must
  // not name the title-wide script because of it.
  if (st != SCRIPT_OK && st != SCRIPT_ABORT && pGlobalRunner->GetHost())
    pGlobalRunner->GetHost()->SetErrorRunner(pGlobalRunner);
  return st;
}

// The declarations stay, so their indexes still work, but they no longer point into the buffer.
// Only the address is compared; code itself is not read.
void GlobalCONTEXT::DropBodies(const CodeBUFFER* code) {
  for (auto& f : funcs) {
    if (f->BodyCode == code) {
      f->BodyCode = nullptr;
      f->BodyPos = -1;
    }
  }
}
