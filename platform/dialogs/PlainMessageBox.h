// A message box drawn by the window layer alone, without GTK: a plain
// window of the box's caption, its text and its buttons, for when GTK
// cannot be started or has no room in memory for its work. It asks what a
// GTK box asks and answers with the same codes: a click on a button, Enter
// or Space on the button that has the focus (at first the default one),
// Tab and the arrow keys to move the focus, a button's letter (with or
// without Alt), Esc, Alt+F4 or the window frame's close for the refusing
// button; a stop signal closes it, refused.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/Types.h"

// Text and caption in the title encoding. Answers the code of the button,
// or 0 when the box's window cannot be made.
int PlainMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type);

// The text's lines as the box shows them: cut at its line ends, and lines
// wider than `width` pixels (as `measure` gives them) broken after their
// last space that fits, else between two characters (a two-byte character
// stays whole).
std::vector<std::string> PlainBoxLines(const std::string& text, int width, int (*measure)(const char*, int));
