// The dialogs' way to GTK: the module is loaded when the program shows a
// window, or on the first question that needs it. Without the module every
// call answers as a dialog that cannot be shown, and the caller falls back
// to the scripted answers.
#include "platform/dialogs/GtkDialogs.h"

#include <sys/mman.h>

#include "platform/backend/PlatformModule.h"
#include "platform/backend/StopRequest.h"
#include "platform/user/MessageCodes.h"

namespace {

const GtkDialogFUNCS* Funcs() {
  static const GtkDialogFUNCS* funcs = LoadModuleTable<GtkDialogFUNCS>(
      kGtkDialogsModule, "QzGtkDialogs", "dialogs", "dialogs are answered without a window");
  return funcs;
}

// GTK (through GLib) ends the program when an allocation of its own fails,
// so a dialog asked for once a title has taken all the memory would end the
// player by a signal. GTK is called only while memory is not short: while
// address space for its work can be had (mapped for a moment, never
// touched). Its first message box raises the program's address space by
// some 300 MB (GTK's start, its font machinery and the threads it makes);
// the room asked for is that with a margin. Otherwise the dialog counts as
// one that cannot be shown, and the caller shows it another way (a message
// box is drawn by the window layer) or says so.
constexpr std::size_t kGtkRoomBytes = std::size_t{384} << 20;

bool RoomForGtk() {
  void* at = mmap(nullptr, kGtkRoomBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (at == MAP_FAILED) return false;
  munmap(at, kGtkRoomBytes);
  return true;
}

template <class RESULT, class CALL>
RESULT InRoom(RESULT otherwise, CALL call) {
  return Funcs() && RoomForGtk() ? call() : otherwise;
}

bool Started() {
  if (!Funcs()->available()) return false;
  Funcs()->setStopQuery(&StopRequested, StopRequestWakeFd());
  return true;
}

}  // namespace

bool GtkDialogsLoad() { return Funcs() != nullptr; }

bool GtkDialogsAvailable() { return InRoom(false, &Started); }

int GtkMessageBox(const std::string& text, const std::string& caption, UINT type, const RECT& over) {
  // A box that cannot be had for lack of memory answers 0, as a box that
  // fails does, so that the caller says its text another way.
  return InRoom(0, [&] { return Started() ? Funcs()->messageBox(text, caption, type, over) : IDCANCEL; });
}

bool GtkFolderDialog(const std::string& title, const std::string& start, std::string& path) {
  return InRoom(false, [&] { return Started() && Funcs()->folderDialog(title, start, path); });
}

bool GtkFileDialog(bool save, const std::string& title, const std::string& initial,
                   const std::vector<std::pair<std::string, std::string>>& filters, int filterIndex,
                   bool overwritePrompt, std::string& path, std::vector<std::string>* many) {
  return InRoom(false, [&] {
    return Started() && Funcs()->fileDialog(save, title, initial, filters, filterIndex, overwritePrompt, path, many);
  });
}
