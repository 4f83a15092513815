// The title's shared scope: PUBLIC variables, PUBLIC functions and the TYPEs
// of the title-wide script, seen by every script of the title.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "script/CodeBuffer.h"

class ScriptRUNNER;
class SystemCONTEXT;

// A PUBLIC variable: a variable the runner addresses like any other, plus
// its declaration.
struct GlobalVAR : VarVALUE {
  std::string name;
  int dynamic = 0;                      // declared with "()": REDIM accepts it
  std::vector<std::int32_t> declSizes;  // the declared sizes
  std::int32_t line = 0;                // of its declaration in the title-wide script
};

class GlobalCONTEXT {
 public:
  GlobalCONTEXT();
  ~GlobalCONTEXT();
  GlobalCONTEXT(const GlobalCONTEXT&) = delete;
  GlobalCONTEXT& operator=(const GlobalCONTEXT&) = delete;

  int LookupFunction(const char* name) const;
  int LookupVaribal(const char* name) const;
  int LookupStruct(const char* name) const;
  int LookupComponent(const char* name, int type) const;
  const MemberDEFINE* GetItemNode(int index, int type) const;
  const StructDEFINE* GetTypeDef(int type) const;
  ExFuncDECLARE* AddFuncDecl(ExFuncDECLARE* decl);
  int AddTypeDef(StructDEFINE* def);
  int AddVarDefine(const char* name, std::uint16_t type, std::int32_t dims,
                   const std::int32_t* sizes, std::int32_t fixLen);
  ExFuncDECLARE* GetFuncDeclare(int index) const;
  GlobalVAR* GetVar(int index) const;
  int VarCount() const { return static_cast<int>(vars.size()); }
  int FuncCount() const { return static_cast<int>(funcs.size()); }

  void InitValue(VALUE* v, int type, std::int32_t fixLen);
  void KillValue(VALUE* v, int type);
  void InitVarValue(VarVALUE* var, std::int32_t fixLen);
  void KillVarValue(VarVALUE* var);
  // Makes the values of the PUBLIC variables not made yet; when one does
  // not fit in memory, std::bad_alloc goes on with FailedLine() its line.
  void PrepareVar();
  int FailedLine() const { return failedLine; }
  void FreeAllVar();
  void PrepareRunning(ScriptRUNNER* runner);
  int CallFunction(int index, void** args, VALUE** result);
  // Forgets the bodies that lie in a code buffer about to be deleted.
  void DropBodies(const CodeBUFFER* code);

  ScriptRUNNER* pGlobalRunner = nullptr;
  // Folders searched for outside libraries before the system's search.
  std::vector<std::string> libraryFolders;

 private:
  std::vector<std::unique_ptr<ExFuncDECLARE>> funcs;
  std::vector<StructDEFINE> types;
  std::vector<std::unique_ptr<GlobalVAR>> vars;
  std::vector<void*> libs;
  ScriptNameINDEX m_funcIndex, m_varIndex, m_typeIndex;
  int failedLine = 0;
};
