// Messages of the title readers and start-up: a resource text (formatted
// with one argument when it holds %s) in a message box.
#pragma once

#include "platform/win32/Types.h"

// Shows resource text textId, formatted with arg when given; type as for
// MessageBoxA. Answers the button pressed.
int ShowTitleMessage(UINT textId, const char* arg, UINT type);
// Shows a fixed text with a caption.
int ShowFixedMessage(const char* text, const char* caption, UINT type);

// Tests watch the messages through this hook; a hook that answers non-zero
// replaces the box and gives the answer.
using TitleMessageHOOK = int (*)(UINT textId, const char* text, UINT type);
void SetTitleMessageHook(TitleMessageHOOK hook);
