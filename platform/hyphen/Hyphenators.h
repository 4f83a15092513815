// Native hyphenation of western words over the system's hyphenation
// dictionaries (libhyphen), by the language index of the hyphenation
// modules: 1 and 2 English, 3 German, 4 French, 5 Spanish, 6 Portuguese,
// 7 Italian, 8 Dutch.
#pragma once

#include "platform/win32/Types.h"

// Positions (unit counts from the word's start after which a hyphen may
// stand) of a UTF-16 word, at most room of them, inside the word; 0 when the
// language has no dictionary.
int NativeHyphenate(int language, int* positions, const WCHAR* word, int length, int room);
// Whether a dictionary for the language is installed.
bool HasNativeHyphenator(int language);
