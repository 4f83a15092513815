/*
 * Asks for a folder through GTK when it can be used, otherwise through the dialog responder, and
 * hands back a path in the title encoding either way. The caller's path is written only on
 * success.
 */
#include "platform/dialogs/FolderDialog.h"

#include "platform/backend/Backend.h"
#include "platform/dialogs/DialogResponder.h"
#include "platform/dialogs/GtkDialogs.h"
#include "platform/kernel/PathMap.h"
#include "platform/user/MessageCodes.h"

BOOL BrowseFolderDialog(HWND, LPCSTR title, LPCSTR startFolder, std::string& path) {
  const std::string start = startFolder ? startFolder : "";
  if (DialogsUseGtk()) {
    // The dialog works on host paths in UTF-8; the program gets a title path.
    std::string hostStart = start.empty() ? std::string() : qz::ResolveWindowsPath(start.c_str()).host;
    std::string chosen;
    if (!GtkFolderDialog(TitleBytesToUtf8(title ? title : ""), hostStart, chosen)) return FALSE;
    path = qz::PathMapToWindows(chosen);
    return TRUE;
  }
  DialogsSayNotShown("folder dialog");
  DialogQuestion q;
  q.kind = DialogKind::Folder;
  q.text = start;
  q.caption = title ? title : "";
  DialogAnswer a = DialogResponderAnswer(q);
  // An OK with no folder text is a cancel too, so TRUE from the responder comes with a non-empty
  // path.
  if (a.code != IDOK || a.text.empty()) return FALSE;
  path = a.text;
  return TRUE;
}
