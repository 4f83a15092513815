// Calls of functions in shared libraries named by scripts: opening and
// closing the libraries, finding their functions and calling them with
// argument types known only at run time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ForeignTYPE {
  enum Kind : std::uint8_t { Void, UInt8, SInt16, SInt32, Double, Float, Pointer, Struct };
  Kind kind = Void;
  std::vector<ForeignTYPE> members;  // Struct: in order, arrays written out element by element

  static ForeignTYPE Of(Kind k) {
    ForeignTYPE t;
    t.kind = k;
    return t;
  }
};

// Opens a library by a script's name for it: the name itself, and for a name
// ending in ".dll" the same base name ending in ".so"; each first in the
// given folders, then through the system's search. Null when none opens.
void* ForeignOpenLibrary(const char* name, const std::vector<std::string>& folders);
void ForeignCloseLibrary(void* library);
void* ForeignFindFunction(void* library, const char* name);

// Size and alignment of a type as a C compiler lays it out on this machine.
std::size_t ForeignSizeOf(const ForeignTYPE& type);
std::size_t ForeignAlignOf(const ForeignTYPE& type);

// Calls entry: args[i] points to the value of params[i] (a struct's bytes for
// Struct). The result is written to result (at least 8 bytes, or the size of
// a Struct result). False when the call could not be prepared.
bool ForeignCall(void* entry, const ForeignTYPE& resultType, const std::vector<ForeignTYPE>& params,
                 void** args, void* result);
