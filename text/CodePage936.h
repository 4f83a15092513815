// The native implementation of the simplified-Chinese code-page module
// (code page 936). The module file the program ships is a relocatable module
// whose code cannot run here; the loader answers this implementation in its
// place, found by module kind and file name.
#pragma once

#include "text/ExtMBCS.h"

// File name of the module in the program folder.
constexpr const char* kCodePage936FileName = "codepage.cpm";

CodePageMODULE* GetCodePage936Module();
// Registers every built-in code-page implementation with the module loader.
void RegisterBuiltinCodePages();

// Tables generated at build time: GBK double-byte codes (lead 0x81..0xFE,
// trail 0x40..0xFE) to UTF-16, and UTF-16 to GBK (0 = not in the code page).
extern const WCHAR kGbkToUnicode[126 * 191];
extern const WORD kUnicodeToGbk[65536];
