// The key names of menu texts and the menu's command ids.
#pragma once

#include "platform/win32/Types.h"

// A command of the title menu has the id of its item's index + 100.
constexpr int kMenuCommandBase = 100;

// Modifier bits of hot keys and key events.
constexpr DWORD kHotKeyAlt = 0x80000000u;
constexpr DWORD kHotKeyCtrl = 0x40000000u;
constexpr DWORD kHotKeyShift = 0x20000000u;

struct KeyNAME {
  int code;  // virtual-key code; negative ends the table
  const char* name;
};
extern const KeyNAME kKeyNames[];
// The name of a key code in the table, or null.
const char* KeyNameOf(int code);
