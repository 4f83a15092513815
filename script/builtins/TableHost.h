// A host whose built-ins and constants are the tables of the language, for
// hosts without a play window (the console, tests). Rows that need a play
// window are offered only when asked for.
#pragma once

#include "script/SystemContext.h"

class TableHOST : public SystemCONTEXT {
 public:
  int LookupFunction(const char* name) override;
  int IsConstant(const char* name) override;
  void GetConstant(const char* name, CONSTVALUE* rec) override;
  VALUE* CallFunction(ScriptRUNNER* runner, int id, void** args, int* status) override;
  FuncDECLARE* GetFuncDeclare(int id) override;

 protected:
  explicit TableHOST(int playerRows) : m_playerRows(playerRows) {}
  ~TableHOST() = default;
  TableHOST(const TableHOST&) = delete;
  TableHOST& operator=(const TableHOST&) = delete;

 private:
  bool Offered(int id) const;
  int m_playerRows;
};
