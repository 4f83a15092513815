#include "title/TitleMessages.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dialogs/MessageBox.h"
#include "platform/mfc/WinApp.h"
#include "title/ResText.h"

namespace {
TitleMessageHOOK g_hook = nullptr;
}

void SetTitleMessageHook(TitleMessageHOOK hook) { g_hook = hook; }

int ShowTitleMessage(UINT textId, const char* arg, UINT type) {
  const char* format = LoadResText(textId);
  // The resource text is a format of one %s (a file name, which may be long);
  // anything else in it is shown as it stands.
  std::string text = format;
  if (arg) {
    if (const char* at = std::strstr(format, "%s")) text = std::string(format, at) + arg + (at + 2);
  }
  if (g_hook) {
    if (int answer = g_hook(textId, text.c_str(), type)) return answer;
  }
  return AfxMessageBox(text.c_str(), type);
}

int ShowFixedMessage(const char* text, const char* caption, UINT type) {
  if (g_hook) {
    if (int answer = g_hook(0, text, type)) return answer;
  }
  return MessageBoxA(nullptr, text, caption, type);
}
