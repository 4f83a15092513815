// Value helpers shared by the runner and the global context.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "script/CodeBuffer.h"
#include "script/ScriptRunner.h"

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

// Owns a temporary value of the runner until it is handed on.
struct TempVAL {
  VALUE v{};
  int t = TYPE_INTEGER;
  TempVAL() = default;
  TempVAL(const TempVAL&) = delete;
  TempVAL& operator=(const TempVAL&) = delete;
  ~TempVAL() {
    if (!IsNumType(static_cast<unsigned>(t))) ScriptRUNNER::KillValue(&v, t);
  }
};

// A double as INTEGER by truncation, saturating at the 32-bit range; NaN -> 0.
std::int32_t TruncClamp(double d);
// Truncation toward zero to 64 bits, low 32 bits kept; nothing representable -> 0.
std::int32_t TruncWrap(double d);
