// Text of the system's own drawing (menu bar, drop-downs, dialog
// controls): by default the stock interface font (DEFAULT_GUI_FONT) through
// the GDI text calls. Another painter and measurer can be installed (tests
// use fixed widths); null restores the default. Texts are in the title
// encoding.
#pragma once

#include "platform/win32/Types.h"

using UiTextPainter = void (*)(HDC dc, const RECT& box, LPCSTR text, int length, BOOL highlighted, BOOL grayed);
using UiTextMeasurer = int (*)(LPCSTR text, int length);
void UserSetUiText(UiTextPainter painter, UiTextMeasurer measurer);

int UiTextWidth(LPCSTR text, int length);
// Draws text at the left of box, centred vertically.
void UiTextDraw(HDC dc, const RECT& box, LPCSTR text, int length, BOOL highlighted, BOOL grayed);
