// Dialog descriptions of the resource libraries. A dialog resource holds
// text lines in the library's code page, one statement a line:
//   DIALOG x y cx cy            position and size in dialog units (first line)
//   CAPTION "text"
//   FONT size "face"
//   CONTROL kind id x y cx cy "text"
// kind is one of LTEXT, CTEXT, RTEXT, PUSHBUTTON, DEFPUSHBUTTON, EDITTEXT,
// PASSWORDTEXT (an edit box showing '*'), GROUPBOX, CHECKBOX, ICON. Numbers are decimal (a leading '-' allowed);
// texts are in double quotes with \" \\ and \n escapes. Blank lines and lines
// starting with ';' are skipped.
#pragma once

#include <string>
#include <vector>

#include "platform/afx/String.h"
#include "platform/win32/Types.h"

struct DialogItemTemplate {
  std::string kind;
  int id = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
  std::string text;
};

struct DialogTemplate {
  int x = 0, y = 0, cx = 0, cy = 0;
  std::string caption;
  int fontSize = 0;
  std::string fontName;
  std::vector<DialogItemTemplate> items;
};

namespace qz {
constexpr size_t kMaxDialogItems = 256;
// False with a reason (and the line number) on a malformed description.
bool ParseDialogTemplate(const void* data, size_t size, DialogTemplate& out, std::string* error);

// Dialog units to pixels with the base units of the dialog font this layer
// assumes (6 pixels wide, 13 high): x * 6 / 4 and y * 13 / 8.
int DialogUnitsToPixelsX(int x);
int DialogUnitsToPixelsY(int y);

// The frame of a dialog resource for the framework's dialogs: its size in
// pixels and its caption (in the library's code page). False when the
// resource is missing or malformed. Fits CDialog::SetTemplateReader.
bool ReadDialogFrame(HINSTANCE resources, LPCSTR templateName, SIZE& size, CString& caption);
}  // namespace qz
