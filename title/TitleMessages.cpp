#include "title/TitleMessages.h"

#include <cstdio>
#include <cstring>

#include "platform/dialogs/MessageBox.h"
#include "platform/mfc/WinApp.h"
#include "title/ResText.h"

namespace {
TitleMessageHOOK g_hook = nullptr;
}

void SetTitleMessageHook(TitleMessageHOOK hook) { g_hook = hook; }

int ShowTitleMessage(UINT textId, const char* arg, UINT type) {
  const char* format = LoadResText(textId);
  char text[1024];
  if (arg && std::strstr(format, "%s")) {
    // The resource text is a format of one %s; anything else in it is
    // shown as it stands.
    const char* at = std::strstr(format, "%s");
    std::snprintf(text, sizeof text, "%.*s%s%s", static_cast<int>(at - format), format, arg, at + 2);
  } else {
    std::snprintf(text, sizeof text, "%s", format);
  }
  if (g_hook) {
    if (int answer = g_hook(textId, text, type)) return answer;
  }
  return AfxMessageBox(text, type);
}

int ShowFixedMessage(const char* text, const char* caption, UINT type) {
  if (g_hook) {
    if (int answer = g_hook(0, text, type)) return answer;
  }
  return MessageBoxA(nullptr, text, caption, type);
}
