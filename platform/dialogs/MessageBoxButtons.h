// The buttons of a message box by its type, shared by every way a box is
// drawn (GTK, or the window layer alone), so that both ask the same and
// answer with the same codes.
#pragma once

#include <cstddef>

#include "platform/dialogs/MessageBox.h"

struct MessageBoxBUTTON {
  const char* label;  // '_' before the letter that answers it
  int code;
};

struct MessageBoxBUTTONS {
  MessageBoxBUTTON button[3];
  std::size_t count;
};

inline MessageBoxBUTTONS MessageBoxButtonsOf(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{{"_OK", IDOK}, {"_Cancel", IDCANCEL}}, 2};
    case MB_ABORTRETRYIGNORE: return {{{"_Abort", IDABORT}, {"_Retry", IDRETRY}, {"_Ignore", IDIGNORE}}, 3};
    case MB_YESNOCANCEL: return {{{"_Yes", IDYES}, {"_No", IDNO}, {"_Cancel", IDCANCEL}}, 3};
    case MB_YESNO: return {{{"_Yes", IDYES}, {"_No", IDNO}}, 2};
    case MB_RETRYCANCEL: return {{{"_Retry", IDRETRY}, {"_Cancel", IDCANCEL}}, 2};
    default: return {{{"_OK", IDOK}}, 1};
  }
}

// The answer of a box closed by its window frame or by Esc: the button that
// refuses.
inline int MessageBoxRefusal(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OK: return IDOK;
    case MB_YESNO: return IDNO;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    default: return IDCANCEL;
  }
}

// The button that has the focus when the box opens (MB_DEFBUTTON1-3); the
// first when the type names one the box does not have.
inline std::size_t MessageBoxDefault(UINT type) {
  const std::size_t def = (type & MB_DEFMASK) >> 8;
  return def < MessageBoxButtonsOf(type).count ? def : 0;
}
