#include "platform/dialogs/MessageBox.h"

#include <new>

#include "platform/backend/Backend.h"
#include "platform/dialogs/DialogResponder.h"
#include "platform/dialogs/GtkDialogs.h"
#include "platform/user/Window.h"

bool DialogsUseGtk() {
  if (!HasBackend() || GetBackend().IsHeadless()) return false;
  return GtkDialogsAvailable();
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  // A box that cannot be made because memory ran out answers 0, as a box
  // that fails does; nothing escapes to the caller.
  BOOL wasEnabled = FALSE;
  HWND top = owner;
  try {
    std::string body = text ? text : "";
    // A null caption is the system's "Error" caption.
    std::string title = caption ? caption : "Error";
    if (DialogsUseGtk()) {
      wasEnabled = top && IsWindow(top) ? IsWindowEnabled(top) : FALSE;
      if (wasEnabled) EnableWindow(top, FALSE);
      // The box stands over the window of its owner (on the screen, the top
      // window the owner lies in).
      RECT over{0, 0, 0, 0};
      HWND frame = top && IsWindow(top) ? GetAncestor(top, GA_ROOT) : nullptr;
      if (frame) GetWindowRect(frame, &over);
      int answer = GtkMessageBox(TitleBytesToUtf8(body), TitleBytesToUtf8(title), type, over);
      if (wasEnabled && IsWindow(top)) EnableWindow(top, TRUE);
      return answer;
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
