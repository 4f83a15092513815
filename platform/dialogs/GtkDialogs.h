// The GTK side of the dialogs. GTK lives in a module of its own (only
// dialogs/gtk/GtkModule.cpp includes it), loaded when the program shows a
// window (or on the first call that needs it), so a run without a window
// never loads GTK.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/win32/Types.h"

// Loads the module (and GTK's libraries) now, so that a report made once
// memory has run out does not need memory for that; false when it cannot be
// loaded (said once on standard error). While memory is short no dialog
// is shown: each answers as one that cannot be shown.
bool GtkDialogsLoad();
// Starts GTK once; false when the module cannot be loaded (said once on
// standard error) or GTK cannot open the display.
bool GtkDialogsAvailable();
// Texts are UTF-8. Answers an ID* code. The box stands centred over the
// screen rectangle `over` (its owner's window), or the screen's middle when
// it is empty.
int GtkMessageBox(const std::string& text, const std::string& caption, UINT type, const RECT& over);
// A folder chooser that opens at start (UTF-8; may be empty). Answers false
// on cancel; path is UTF-8.
bool GtkFolderDialog(const std::string& title, const std::string& start, std::string& path);
// filters: pairs of (description, patterns separated by ';'). Answers false
// on cancel; path is UTF-8. With many, several files may be chosen: all of
// them go there and path is the first.
bool GtkFileDialog(bool save, const std::string& title, const std::string& initial,
                   const std::vector<std::pair<std::string, std::string>>& filters, int filterIndex,
                   bool overwritePrompt, std::string& path, std::vector<std::string>* many = nullptr);

// What the module hands out (its entry QzGtkDialogs answers it): the four
// operations above, and the stop question's setter.
struct GtkDialogFUNCS {
  bool (*available)();
  int (*messageBox)(const std::string& text, const std::string& caption, UINT type, const RECT& over);
  bool (*folderDialog)(const std::string& title, const std::string& start, std::string& path);
  bool (*fileDialog)(bool save, const std::string& title, const std::string& initial,
                     const std::vector<std::pair<std::string, std::string>>& filters, int filterIndex,
                     bool overwritePrompt, std::string& path, std::vector<std::string>* many);
  // The question a dialog asks while it is open: whether the program was
  // asked to stop (it closes then, refused); it asks when the descriptor
  // (-1: none) becomes readable, else every 50 ms.
  void (*setStopQuery)(bool (*query)(), int wakeFd);
};
// The module's file, looked for next to the program.
constexpr const char* kGtkDialogsModule = "libqz_gtk.so";
