// The host interface: everything the script engine needs from the program
// that embeds it. Every operation has a body that does nothing useful, so a
// host overrides only what it supports.
#pragma once

#include "script/CodeBuffer.h"

class ScriptRUNNER;

class SystemCONTEXT {
 public:
  // Built-in id (0x10000 + row) of a name, or -1.
  virtual int LookupFunction(const char* name) { (void)name; return -1; }
  virtual int IsConstant(const char* name) { (void)name; return 0; }
  virtual void GetConstant(const char* name, CONSTVALUE* rec) { (void)name; (void)rec; }
  // A new VALUE (new, zero-filled) by the built-in's result type, or null;
  // *status is 0x4000 on entry.
  virtual VALUE* CallFunction(ScriptRUNNER* runner, int id, void** args, int* status) {
    (void)runner; (void)id; (void)args; (void)status;
    return nullptr;
  }
  virtual FuncDECLARE* GetFuncDeclare(int id) { (void)id; return nullptr; }
  virtual void Print(const char* text, int newLine) { (void)text; (void)newLine; }
  // Results are allocated by the host with malloc; the engine frees them.
  virtual int Input(char** prompts, char** defaults, char** results, int count) {
    (void)prompts; (void)defaults; (void)results; (void)count;
    return 0;
  }
  virtual void SetErrorRunner(ScriptRUNNER* runner) { (void)runner; }

 protected:
  SystemCONTEXT() = default;
  ~SystemCONTEXT() = default;
  SystemCONTEXT(const SystemCONTEXT&) = default;
  SystemCONTEXT& operator=(const SystemCONTEXT&) = default;
};
