// The dialogs' way to GTK: the module is loaded on the first question that
// needs it. Without the module every call answers as a dialog that cannot
// be shown, and the caller falls back to the scripted answers.
#include "platform/dialogs/GtkDialogs.h"

#include "platform/backend/PlatformModule.h"
#include "platform/backend/StopRequest.h"
#include "platform/user/MessageCodes.h"

namespace {

const GtkDialogFUNCS* Funcs() {
  static const GtkDialogFUNCS* funcs = LoadModuleTable<GtkDialogFUNCS>(
      kGtkDialogsModule, "QzGtkDialogs", "dialogs", "dialogs are answered without a window");
  return funcs;
}

}  // namespace

bool GtkDialogsAvailable() {
  if (!Funcs() || !Funcs()->available()) return false;
  Funcs()->setStopQuery(&StopRequested, StopRequestWakeFd());
  return true;
}

int GtkMessageBox(const std::string& text, const std::string& caption, UINT type, const RECT& over) {
  return GtkDialogsAvailable() ? Funcs()->messageBox(text, caption, type, over) : IDCANCEL;
}

bool GtkFolderDialog(const std::string& title, const std::string& start, std::string& path) {
  return GtkDialogsAvailable() && Funcs()->folderDialog(title, start, path);
}

bool GtkFileDialog(bool save, const std::string& title, const std::string& initial,
                   const std::vector<std::pair<std::string, std::string>>& filters, int filterIndex,
                   bool overwritePrompt, std::string& path, std::vector<std::string>* many) {
  return GtkDialogsAvailable() &&
         Funcs()->fileDialog(save, title, initial, filters, filterIndex, overwritePrompt, path, many);
}
