// Small helpers for the editing side's dialogs: numbers in edit items and
// the text of a window's edit child.
#pragma once

#include "platform/win32/Types.h"

// The item's text (at most 99 characters) read as a floating number; 0 for
// a text that is no number or a number too large to hold.
double GetDlgItemDouble(HWND dialog, int item);
// Writes the value with one decimal, without trailing blanks.
void SetDlgItemDouble(HWND dialog, int item, double value);

// The folder dialog (folders of the file system only, with an edit box),
// opened at the start folder or, without one, at the current folder. Answers
// 1 with the chosen folder in path (MAX_PATH bytes), 0 when none was chosen.
int BrowseForFolder(HWND owner, const char* title, const char* startFolder, char* path);

// The first direct child of class "Edit" (names compared on their first 9
// characters); null when there is none.
HWND FindEditChild(HWND window);
// Reads the edit child's text into out (size bytes with the terminator);
// answers the length, 0 and "" when there is no edit child.
int GetEditChildText(HWND window, char* out, int size);
// Sets the edit child's text; nothing when there is none.
void SetEditChildText(HWND window, const char* text);
