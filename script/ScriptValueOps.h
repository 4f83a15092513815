// Value helpers shared by the runner and the global context.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "script/CodeBuffer.h"

class GlobalCONTEXT;

// TYPE definition of a code: 8.. in the code buffer, 0x8000.. in the context.
const StructDEFINE* ScriptTypeDef(int type, const CodeBUFFER* code, const GlobalCONTEXT* context);
// Gives a variable its own copy of the dimension sizes.
void ScriptSetSizes(VarVALUE* var, std::int32_t dims, const std::int32_t* sizes);
void ScriptInitValue(VALUE* v, int type, std::int32_t fixLen, const CodeBUFFER* code,
                     const GlobalCONTEXT* context);
void ScriptInitVarValue(VarVALUE* var, std::int32_t fixLen, const CodeBUFFER* code,
                        const GlobalCONTEXT* context);
std::int64_t ScriptValueCount(int type, const CodeBUFFER* code, const GlobalCONTEXT* context);
// Whether a reference points into these elements or anything they own.
bool ScriptStorageReferenced(const VALUE* elems, std::int64_t count, int type);

// Binds every declaration that names a library: opens the library (kept in
// loaded) and finds the function under its name, then with "A" appended.
void ScriptBindLibraries(const std::vector<ExFuncDECLARE*>& decls, const std::vector<std::string>& folders,
                         std::vector<void*>& loaded);
void ScriptCloseLibraries(std::vector<void*>& loaded);
