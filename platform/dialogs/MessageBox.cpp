#include "platform/dialogs/MessageBox.h"

#include <cstdio>
#include <new>
#include <optional>

#include "platform/backend/AddressRoom.h"
#include "platform/backend/Backend.h"
#include "platform/dialogs/DialogResponder.h"
#include "platform/dialogs/GtkDialogs.h"
#include "platform/dialogs/PlainMessageBox.h"
#include "platform/user/UiText.h"
#include "platform/user/Window.h"

namespace {

// Address space kept back for the dialogs the window layer draws (message
// boxes, the program's own dialogs): once a title has taken all the memory
// the process may have, a dialog still has room for its texts, its windows
// and their pictures. Their font is opened while memory is there
// (DialogsKeepRoom).
constexpr std::size_t kBoxRoomBytes = std::size_t{16} << 20;

std::optional<AddressROOM>& BoxRoom() {
  static std::optional<AddressROOM> room;
  return room;
}

}  // namespace

DialogsROOM::DialogsROOM() {
  if (DialogsShowWindows() && BoxRoom()) open_.emplace(*BoxRoom());
}

bool DialogsShowWindows() { return HasBackend() && !GetBackend().IsHeadless(); }

bool DialogsUseGtk() { return DialogsShowWindows() && GtkDialogsAvailable(); }

void DialogsKeepRoom() {
  if (!DialogsShowWindows()) return;
  GtkDialogsLoad();
  if (!BoxRoom()) BoxRoom().emplace(kBoxRoomBytes, std::size_t{1} << 20, AddressROOM::LOSS::kIsBorne);
  // The interface font's faces, Western and Chinese, are opened now.
  UiTextWidth("Yes \xd6\xd0", 6);
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  // A box that cannot be made because memory ran out answers 0, as a box
  // that fails does; nothing escapes to the caller.
  BOOL wasEnabled = FALSE;
  HWND top = owner;
  const DialogsROOM room;
  try {
    std::string body = text ? text : "";
    // A null caption is the system's "Error" caption.
    std::string title = caption ? caption : "Error";
    if (DialogsShowWindows()) {
      int answer = 0;
      if (DialogsUseGtk()) {
        wasEnabled = top && IsWindow(top) ? IsWindowEnabled(top) : FALSE;
        if (wasEnabled) EnableWindow(top, FALSE);
        // The box stands over the window of its owner (on the screen, the top
        // window the owner lies in).
        RECT over{0, 0, 0, 0};
        HWND frame = top && IsWindow(top) ? GetAncestor(top, GA_ROOT) : nullptr;
        if (frame) GetWindowRect(frame, &over);
        // A window of the player left showing only to keep the keyboard (a
        // start-up picture that went) goes as the box opens: the box takes
        // the keyboard, and the picture is not left standing behind it.
        UserReleaseKeptNatives();
        answer = GtkMessageBox(TitleBytesToUtf8(body), TitleBytesToUtf8(title), type, over);
        if (wasEnabled && IsWindow(top)) EnableWindow(top, TRUE);
        wasEnabled = FALSE;
      }
      // GTK could not be started, or had no room in memory for the box: the
      // window layer draws it.
      if (answer == 0) answer = PlainMessageBox(owner, body, title, type);
      if (answer != 0) return answer;
    }
    DialogQuestion q;
    q.kind = DialogKind::MessageBox;
    q.text = body;
    q.caption = title;
    q.type = type;
    DialogAnswer a = DialogResponderAnswer(q);
    return a.code;
  } catch (const std::bad_alloc&) {
    if (wasEnabled && IsWindow(top)) EnableWindow(top, TRUE);
    return 0;
  }
}

BOOL MessageBeep(UINT) { return TRUE; }

void DialogsSayNotShown(const char* what) {
  if (DialogsShowWindows())
    std::fprintf(stderr, "qzplayer: the %s cannot be shown (GTK cannot start, or has no room in memory)\n", what);
}
