// The readable dump of a title object: its built-in properties row by row,
// then its user properties, nested objects indented below their rows.
#pragma once

#include <string>

class ScriptBASE;

// "Built in properties :" and "User defined properties :", each followed by
// a braced block of lines "Name(Type) = {value}". Nesting indents by three
// spaces a level, at most 99.
std::string DumpProperties(ScriptBASE* object);
