/*
 * Turns the written name of a key into its Win32 virtual-key code, ignoring case, with -1 for a
 * name it does not know. The forms that can be computed (one letter or digit, F keys, number pad
 * digits) are tried first, and what is left is looked up in a fixed table.
 */
#include "platform/backend/VirtualKeys.h"

#include <strings.h>

#include <cstring>

namespace {

// Several names may carry one code (ENTER and RETURN), so the table leads from name to code but
// not back to a single name.
struct KeyName {
  const char* name;
  int code;
};

// Names of the keys that have no single-character name.
constexpr KeyName kKeyNames[] = {
    {"LBUTTON", VK_LBUTTON}, {"RBUTTON", VK_RBUTTON}, {"CANCEL", VK_CANCEL},
    {"MBUTTON", VK_MBUTTON}, {"BACK", VK_BACK},       {"TAB", VK_TAB},
    {"CLEAR", VK_CLEAR},     {"RETURN", VK_RETURN},   {"ENTER", VK_RETURN},
    {"SHIFT", VK_SHIFT},     {"CONTROL", VK_CONTROL}, {"CTRL", VK_CONTROL},
    {"MENU", VK_MENU},       {"ALT", VK_MENU},        {"PAUSE", VK_PAUSE},
    {"CAPITAL", VK_CAPITAL}, {"ESCAPE", VK_ESCAPE},   {"ESC", VK_ESCAPE},
    {"SPACE", VK_SPACE},     {"PRIOR", VK_PRIOR},     {"PGUP", VK_PRIOR},
    {"NEXT", VK_NEXT},       {"PGDN", VK_NEXT},       {"END", VK_END},
    {"HOME", VK_HOME},       {"LEFT", VK_LEFT},       {"UP", VK_UP},
    {"RIGHT", VK_RIGHT},     {"DOWN", VK_DOWN},       {"SELECT", VK_SELECT},
    {"PRINT", VK_PRINT},     {"EXECUTE", VK_EXECUTE}, {"SNAPSHOT", VK_SNAPSHOT},
    {"INSERT", VK_INSERT},   {"DELETE", VK_DELETE},   {"HELP", VK_HELP},
    {"LWIN", VK_LWIN},       {"RWIN", VK_RWIN},       {"APPS", VK_APPS},
    {"MULTIPLY", VK_MULTIPLY}, {"ADD", VK_ADD},       {"SEPARATOR", VK_SEPARATOR},
    {"SUBTRACT", VK_SUBTRACT}, {"DECIMAL", VK_DECIMAL}, {"DIVIDE", VK_DIVIDE},
    {"NUMLOCK", VK_NUMLOCK}, {"SCROLL", VK_SCROLL},   {"LSHIFT", VK_LSHIFT},
    {"RSHIFT", VK_RSHIFT},   {"LCONTROL", VK_LCONTROL}, {"RCONTROL", VK_RCONTROL},
    {"LMENU", VK_LMENU},     {"RMENU", VK_RMENU},
    // The punctuation keys of the main block, as a window reports them.
    {"OEM_1", VK_OEM_1},     {"OEM_PLUS", VK_OEM_PLUS}, {"OEM_COMMA", VK_OEM_COMMA},
    {"OEM_MINUS", VK_OEM_MINUS}, {"OEM_PERIOD", VK_OEM_PERIOD}, {"OEM_2", VK_OEM_2},
    {"OEM_3", VK_OEM_3},     {"OEM_4", VK_OEM_4},     {"OEM_5", VK_OEM_5},
    {"OEM_6", VK_OEM_6},     {"OEM_7", VK_OEM_7},
};

}  // namespace

int VirtualKeyFromName(const char* name) {
  if (!name || !*name) return -1;
  // The prefix may be left out; "VK_" alone leaves an empty name, which matches nothing below and
  // gives -1.
  if (strncasecmp(name, "VK_", 3) == 0) name += 3;
  std::size_t len = std::strlen(name);
  if (len == 1) {
    char c = name[0];
    // Letter keys have the codes of the capitals; a small letter's own value would be another key
    // ('a' is 0x61, the code of VK_NUMPAD1).
    if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return c;
    return -1;
  }
  // A lone "F" was answered above as the letter. "F12" gives n = 12 and so VK_F1 + 11; "F0" and
  // "F25" give -1.
  if ((name[0] == 'F' || name[0] == 'f') && len <= 3) {
    int n = 0;
    for (std::size_t i = 1; i < len; ++i) {
      if (name[i] < '0' || name[i] > '9') return -1;
      n = n * 10 + (name[i] - '0');
    }
    if (n >= 1 && n <= 24) return VK_F1 + n - 1;
    return -1;
  }
  // The length is tested before name[6] is read; "NUMPAD10" falls through to the table and finds
  // nothing.
  if (strncasecmp(name, "NUMPAD", 6) == 0 && len == 7 && name[6] >= '0' && name[6] <= '9') {
    return VK_NUMPAD0 + (name[6] - '0');
  }
  for (const KeyName& k : kKeyNames) {
    if (strcasecmp(k.name, name) == 0) return k.code;
  }
  return -1;
}
