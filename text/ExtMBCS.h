// The title text encoding ExtMBCS: the native code page of the loaded
// code-page module, extended by three-byte escapes (lead 0x80 or 0xFF, two
// base-222 digits stored as bytes 33..254) that carry any 16-bit unit.
#pragma once

#include "platform/win32/Types.h"

// Entry k (counted from 1) of a module's alternative mapper table serves the
// fonts whose mapper selector is 0xFF0000 + k: the table is indexed by
// position, and the first word of an entry is the module's own.
struct AltMAPPER {
  DWORD Reserved;
  DWORD (*TextToCode)(WCHAR unit);
};

// Interface block of a code-page module. The slot order is the module
// interface order; the layout in memory is ours.
struct CodePageMODULE {
  WCHAR (*CodeToText)(DWORD code);                       // native code -> UTF-16
  DWORD (*TextToCode)(WCHAR unit);                       // UTF-16 -> 1..3 byte code
  DWORD (*VerticalForm)(WCHAR code, BYTE charset, BYTE flags1, BYTE flags2,
                        int* offsets);                   // may be null
  const char* (*ScanNativeRun)(const char* text);        // end of a run the platform draws
  const char* (*SkipBuiltinRun)(const char* text);       // end of a run of built-in-font chars
  const BYTE* LeadBytes;                                 // 128 entries or null
  void (*StartUp)(DWORD platformVersion);                // may be null
  const void* MultiByteToWideCharProc;                   // written by the host
  const void* WideCharToMultiByteProc;                   // written by the host
  const void* Unused;
  const AltMAPPER* AltMappers;                           // may be null
  int AltMapperCount;
};

constexpr DWORD kCodePageModuleKind = 0x021B53CA;

// Character lengths of lead bytes 0x80..0xFF (index = byte - 0x80).
extern BYTE LeadByteTABLE[128];

// Loads the module file, binds its interface block and answers 1; 0 when the
// file does not open, is not a code-page module or has no implementation.
int LoadCodePageModule(const char* path);
// The bound module block, null until a module is loaded.
CodePageMODULE* GetCodePageModule();
// Binds a module block directly (the module loader's native answer).
void BindCodePageModule(CodePageMODULE* module);
// Forgets the bound module and restores the built-in lead-byte table.
void ResetCodePageModule();

// ExtMBCS to UTF-16 in a buffer of count units; always terminated when
// count > 0.
void MultiByteToText(WCHAR* dest, const char* src, int count);
// UTF-16 to ExtMBCS in a buffer of size bytes; always terminated when
// size > 0; never splits a code.
void TextToMultiByte(char* dest, const WCHAR* src, int size);
WCHAR CodePageToText(DWORD code);
DWORD TextToCodePage(WCHAR unit);

// Decodes one character at p into *unit and answers the bytes it takes
// (0 at the terminator). A character cut short by the terminator decodes
// to U+FFFD and takes only the bytes before the terminator.
int DecodeMultiByteChar(const char* p, WCHAR* unit);
// Encodes one unit as ExtMBCS into out (up to 3 bytes); answers the length.
int EncodeMultiByteChar(WCHAR unit, char* out);
