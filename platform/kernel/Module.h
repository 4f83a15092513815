// Modules: the program itself, shared objects reached through dlopen,
// built-in modules that the program registers by file name with a table of
// symbols, and resource libraries (ResourceLibrary.h).
//
// LoadLibraryA (name):
//   1. A module already loaded under the same file name (compared ignoring
//      case, without folder; a name without extension gets ".dll") gets one
//      more reference and its handle.
//   2. A built-in module registered under that file name is answered next,
//      before any file is looked for.
//   3. Otherwise the file: the path as given when it names a folder, else
//      the program folder, then the current folder. For a "name.dll" that
//      is not found, "name.so" and "libname.so" are tried too.
//   4. A file that starts with the resource-library signature is read as a
//      resource module; any other file goes to dlopen.
// Failures answer null with ERROR_MOD_NOT_FOUND (no file) or
// ERROR_BAD_EXE_FORMAT (a file that neither reader takes).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/win32/Types.h"

// GetProcAddress answers a plain function pointer; callers cast it to the
// function's real type.
using FARPROC = void (*)();

class ResourceLibrary;

struct HINSTANCE__ {
  enum class Kind { Program, Native, Builtin, Resource };
  explicit HINSTANCE__(Kind k);
  virtual ~HINSTANCE__() = default;
  virtual FARPROC FindSymbol(const char* name) const;
  // The resources of the module, null when it has none.
  virtual const ResourceLibrary* Resources() const { return nullptr; }

  Kind kind;
  std::string fileName;  // lower-case file name, the key of the loaded list
  std::string hostPath;  // the file it came from; empty for built-in modules
  int refCount = 1;
  // Unique per module ever made, so that caches keyed by module never mix up
  // a freed module with a later one at the same address.
  unsigned long long serial;
};

HMODULE LoadLibraryA(LPCSTR lpLibFileName);
BOOL FreeLibrary(HMODULE hLibModule);
FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
// Null asks for the program; a name finds a loaded module without loading.
HMODULE GetModuleHandleA(LPCSTR lpModuleName);
// The module's file as a Windows path (for the program: the executable).
// Answers the length copied; when the buffer is too small, the text is cut
// to nSize - 1 characters, nSize is answered and ERROR_INSUFFICIENT_BUFFER set.
DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);

namespace qz {

struct BuiltinSymbol {
  const char* name;
  FARPROC address;
};

// Registers (or replaces) a built-in module under a file name such as
// "tunedeck.dll". Loading it never touches the file system.
void RegisterBuiltinModule(const char* fileName, std::vector<BuiltinSymbol> symbols);
void UnregisterBuiltinModule(const char* fileName);

// Makes GetModuleFileNameA of the program answer this host path instead of
// the executable's (tests and tools that stand in for the program); empty
// goes back to the executable.
void SetProgramPathOverride(const std::string& hostPath);
// The program's host path (the override when set).
std::string ProgramHostPath();
// GetModuleFileNameA without a buffer limit: the module's full path as
// Windows names it; empty when the handle names no loaded module.
std::string ModuleFileName(HMODULE module);

// Loads a resource-library image held in memory as a module of that file
// name (as LoadLibraryA would load the file); null when the image is
// damaged. Freed with FreeLibrary.
HMODULE LoadResourceModuleImage(std::vector<BYTE> image, const char* fileName);

// The resource module loaded last that is still loaded; null when none.
HMODULE LatestResourceModule();

// True for the program's handle and for handles LoadLibraryA answered that
// are still loaded.
bool IsModuleHandle(HMODULE hModule);

// Forgets built-in registrations and the program override, and unloads
// every module still loaded. For tests.
void ResetModules();

}  // namespace qz
