// The dialog responder: answers message boxes, file dialogs and modal
// dialogs when no person can (headless runs, tests, or no GTK). Answers are
// taken in order, each by the first question of its kind; a question with no
// answer waiting gets Cancel (or No, or OK when that is the only button),
// and is written to standard error.
//
// Answer file (qzplayer --dialog-answers FILE), one answer a line, '#'
// starts a comment:
//   messagebox yes            ok, cancel, yes, no, abort, retry or ignore
//   open C:\titles\demo.qzr   the file an Open dialog returns (no path: cancel)
//   save out.txt              the file a Save dialog returns (no path: cancel)
//   folder C:\titles          the folder a folder dialog returns (none: cancel)
//   dialog 100 ok             a modal dialog by template id (* for any id):
//   dialog * 1 some text      ok, cancel or a number, then an optional text
//                             that goes into the dialog's edit boxes in
//                             order, '|' between the boxes' texts
// Paths and texts are UTF-8 in the file and reach the program in the title
// encoding.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/backend/AddressRoom.h"

#include "platform/win32/Types.h"

enum class DialogKind { MessageBox, OpenFile, SaveFile, Dialog, Folder };

struct DialogAnswer {
  DialogKind kind = DialogKind::MessageBox;
  int code = 0;            // IDOK, IDCANCEL, IDYES, ... (file dialogs: IDOK or IDCANCEL)
  std::string text;        // the file chosen, or the text a dialog returns (title encoding)
  int dialogId = -1;       // DialogKind::Dialog: the template id, -1 for any
};

struct DialogQuestion {
  DialogKind kind = DialogKind::MessageBox;
  std::string text;     // message text, the file filter, or a folder dialog's start folder
  std::string caption;
  UINT type = 0;        // message box type bits
  int dialogId = -1;
  bool answered = false;  // an answer was waiting
  int code = 0;           // the answer given
};

void DialogResponderPush(const DialogAnswer& answer);
// Reads an answer file; false with "FILE: line N: ..." in error.
bool DialogResponderLoad(const std::string& path, std::string& error);
bool DialogResponderParse(const std::string& text, std::string& error);
// Drops the waiting answers and the log.
void DialogResponderReset();
// Every question asked so far, oldest first.
const std::vector<DialogQuestion>& DialogResponderLog();

// Takes the answer for a question (or the default), logs it. Used by the
// dialog functions; the class library's modal dialogs ask here too.
DialogAnswer DialogResponderAnswer(const DialogQuestion& question);

// True when dialogs are shown to a person: the backend shows real windows.
// Message boxes and the program's own dialogs are drawn by the window layer
// where GTK cannot draw them.
bool DialogsShowWindows();
// In a window, while memory is there: loads GTK's module (see
// GtkDialogsLoad), keeps back room for the boxes the window layer draws and
// opens their font, so that a report made once a title has taken all the
// memory still shows in a box.
void DialogsKeepRoom();
// The room kept for dialogs, given up while one is made and open.
class DialogsROOM {
 public:
  DialogsROOM();
  DialogsROOM(const DialogsROOM&) = delete;
  DialogsROOM& operator=(const DialogsROOM&) = delete;

 private:
  std::optional<AddressROOM::OPEN> open_;
};
// True when dialogs are shown to a person through GTK: the backend shows real
// windows and GTK could open the display. Tests never get here.
bool DialogsUseGtk();
// A dialog of the window system (a file or folder chooser) that cannot be
// shown in a window: says so on standard error, as the caller goes on to
// answer it as cancelled.
void DialogsSayNotShown(const char* what);
