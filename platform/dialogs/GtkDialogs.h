// The GTK side of the dialogs (only GtkDialogs.cpp includes GTK).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/win32/Types.h"

// Starts GTK once; false when it cannot open the display.
bool GtkDialogsAvailable();
// Texts are UTF-8. Answers an ID* code.
int GtkMessageBox(const std::string& text, const std::string& caption, UINT type);
// A folder chooser that opens at start (UTF-8; may be empty). Answers false
// on cancel; path is UTF-8.
bool GtkFolderDialog(const std::string& title, const std::string& start, std::string& path);
// filters: pairs of (description, patterns separated by ';'). Answers false
// on cancel; path is UTF-8. With many, several files may be chosen: all of
// them go there and path is the first.
bool GtkFileDialog(bool save, const std::string& title, const std::string& initial,
                   const std::vector<std::pair<std::string, std::string>>& filters, int filterIndex,
                   bool overwritePrompt, std::string& path, std::vector<std::string>* many = nullptr);
