// The platform layer's own modules. The parts of the layer that sit on a
// heavy library (the SDL window and sound backend, the GTK dialogs) are
// shared objects of their own, loaded on first use: a program run that never
// opens a window or a dialog never loads those libraries.
#pragma once

#include <string>

// The address of a module's entry, loading the module (a bare file name such
// as "libqz_sdl.so") on the first call. The module is looked for next to the
// running program, then in the program folder of the build that made it.
// Null when it is missing or has no such entry; error then says why.
void* PlatformModuleEntry(const char* file, const char* entry, std::string* error);

// The path of a file of the program's own (a module or a helper program),
// looked for as a module is; empty when it is in neither place (error then
// says so).
std::string PlatformFilePath(const char* file, std::string* error);

// Says on standard error that the module for what cannot be loaded, why, and
// what the program does without it.
void ReportMissingModule(const char* what, const std::string& error, const char* otherwise);

// The table of operations that a module's entry (taking nothing) answers,
// or null when the module is missing (reported as above).
template <class TABLE>
const TABLE* LoadModuleTable(const char* file, const char* entry, const char* what, const char* otherwise) {
  std::string error;
  using ENTRY = const TABLE* (*)();
  if (auto address = reinterpret_cast<ENTRY>(PlatformModuleEntry(file, entry, &error))) return address();
  ReportMissingModule(what, error, otherwise);
  return nullptr;
}
