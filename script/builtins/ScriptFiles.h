// The 20 file slots of the file built-ins and the directory search, shared
// by every play window of the process.
#pragma once

#include <cstdint>

#include "platform/win32/Types.h"

class PlayFRAME;

constexpr int kScriptFileSlots = 20;

struct ScriptFILE {
  HANDLE file = INVALID_HANDLE_VALUE;  // INVALID_HANDLE_VALUE: the slot is free
  PlayFRAME* owner = nullptr;
  std::int32_t access = 0;  // 1 read, 2 write, 3 both
  std::int32_t mode = 0;    // 1 append, 2 input, 3 output, 4 binary, 5 random
  std::int32_t recordLength = 1;
  std::uint32_t position = 0;
  std::uint32_t size = 0;
  int writable = 0;
};

// Slot k - 1 of file number k; null outside 1-20.
const ScriptFILE* ScriptFileSlot(int number);
// Closes the files that a play window opened and, with flag 1, the
// directory search.
void CloseScriptFiles(PlayFRAME* window, int flag);
