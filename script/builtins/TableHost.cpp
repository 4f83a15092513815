/*
 * Answers a script's look-ups of built-ins and constants from the shared tables. Calls and
 * declarations pass the same Offered test, so a row that needs a player yields null unless
 * m_playerRows is set.
 */
#include "script/builtins/TableHost.h"

#include "script/builtins/BuiltinTable.h"

bool TableHOST::Offered(int id) const {
  // The row test comes first, so only an id that has a row reaches the player test.
  return BuiltinRowOfId(id) && (m_playerRows || !BuiltinNeedsPlayer(id - kBuiltinBase));
}

int TableHOST::LookupFunction(const char* name) { return BuiltinLookupId(name, m_playerRows); }
int TableHOST::IsConstant(const char* name) { return FindBuiltinConst(name) ? 1 : 0; }
void TableHOST::GetConstant(const char* name, CONSTVALUE* rec) { BuiltinGetConstant(name, rec); }

VALUE* TableHOST::CallFunction(ScriptRUNNER* runner, int id, void** args, int* status) {
  return Offered(id) ? BuiltinCall(runner, id, args, status) : nullptr;
}

FuncDECLARE* TableHOST::GetFuncDeclare(int id) { return Offered(id) ? BuiltinRowOfId(id) : nullptr; }
