// Umbrella header of the Win32-shaped platform layer.
#pragma once

#include "platform/win32/Types.h"
