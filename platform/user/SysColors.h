// System colours: the classic desktop scheme, fixed (no user settings).
#pragma once

#include "platform/gdi/GdiTypes.h"
#include "platform/win32/Types.h"

// The colour of a COLOR_ index (0x00BBGGRR); 0 for an index outside
// COLOR_SCROLLBAR .. COLOR_INFOBK.
DWORD GetSysColor(int index);
