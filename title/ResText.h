// Texts and counted text lists of the user-interface resource library.
#pragma once

#include "platform/win32/Types.h"

// Texts come from the framework's resource module, which start-up makes
// the user-interface resource library.
// The text of a string resource in the next of eight 256-byte buffers; the
// eight latest answers stay valid. A missing resource gives "".
const char* LoadResText(UINT id);
void ResetResText();

// A list whose count resource id holds n in decimal and whose items are ids
// id + 1 to id + n; null-terminated array of heap texts; null when the count
// is missing.
char** LoadResStringList(UINT id);
void FreeStringList(char** list);
int FindInStringList(char** list, const char* text);
int CountStringList(char** list);
