/*
 * Moves numbers and text in and out of dialog controls and lets the user pick a folder. Both
 * edit-child functions locate their control through FindEditChild, which enumerates the window's
 * children with a callback and gets the match back in a search record on its own stack.
 */
#include "title/DialogHelpers.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dialogs/FolderDialog.h"
#include "platform/kernel/FileApi.h"
#include "platform/user/Controls.h"
#include "platform/user/Window.h"

double GetDlgItemDouble(HWND dialog, int item) {
  char text[100] = {};
  GetDlgItemTextA(dialog, item, text, sizeof text);
  double value = std::strtod(text, nullptr);
  return std::isinf(value) ? 0 : value;
}

void SetDlgItemDouble(HWND dialog, int item, double value) {
  // The largest double has 309 digits before the point, so sign and decimal still fit. 2.5 is
  // padded on the right to ten columns, then trimmed back to "2.5".
  char text[400];
  std::snprintf(text, sizeof text, "%-10.1lf", value);
  std::size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == ' ') text[--n] = 0;
  SetDlgItemTextA(dialog, item, text);
}

int BrowseForFolder(HWND owner, const char* title, const char* startFolder, char* path) {
  char current[MAX_PATH] = {};
  if (!startFolder || !*startFolder) {
    GetCurrentDirectoryA(sizeof current, current);
    startFolder = current;
  }
  std::string chosen;
  if (!path || !BrowseFolderDialog(owner, title, startFolder, chosen)) return 0;
  // The terminator needs a byte too, so the longest path accepted is MAX_PATH - 1 characters.
  if (chosen.size() >= MAX_PATH) return 0;
  std::memcpy(path, chosen.c_str(), chosen.size() + 1);
  return 1;
}

namespace {

// Class names are compared on their first 9 characters, ignoring ASCII case.
bool SameClassName(const char* a, const char* b) {
  for (int i = 0; i < 9; ++i) {
    char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 32) : a[i];
    char y = b[i] >= 'a' && b[i] <= 'z' ? static_cast<char>(b[i] - 32) : b[i];
    if (x != y) return false;
    // Both names ended together, as "EDIT" and "Edit" do at index 4.
    if (!x) return true;
  }
  return true;
}

struct EditSEARCH {
  HWND parent;
  HWND found;
};

BOOL FindEditCallback(HWND child, LPARAM lParam) {
  auto* search = reinterpret_cast<EditSEARCH*>(lParam);
  // EnumChildWindows also visits deeper descendants, so an edit box nested inside another child is
  // passed over; TRUE continues the enumeration.
  if (GetParent(child) != search->parent) return TRUE;
  char name[16] = {};
  GetClassNameA(child, name, sizeof name);
  if (!SameClassName(name, "Edit")) return TRUE;
  search->found = child;
  return FALSE;
}

}  // namespace

HWND FindEditChild(HWND window) {
  EditSEARCH search{window, nullptr};
  if (window) EnumChildWindows(window, &FindEditCallback, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

int GetEditChildText(HWND window, char* out, int size) {
  if (size > 0) out[0] = 0;
  HWND edit = FindEditChild(window);
  return edit && size > 0 ? GetWindowTextA(edit, out, size) : 0;
}

void SetEditChildText(HWND window, const char* text) {
  if (HWND edit = FindEditChild(window)) SetWindowTextA(edit, text);
}
