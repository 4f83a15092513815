// The 16-byte class and interface identifier shared by control hosting and
// the streaming-media service.
#pragma once

#include "platform/win32/Types.h"

struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};
