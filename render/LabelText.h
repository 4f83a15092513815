// Label text in the title encoding: drawn and measured with the Windows
// user-interface font when the label font is asked for, otherwise through the
// built-in bitmap fonts.
//
// The title encoding is cut into runs by the code-page module: plain runs go
// to the platform's text output, runs of three-byte escapes (characters the
// code page lacks) go to the bitmap fonts. The rendering library cannot reach
// the text engine, so the code-page scanner and the text engine's multibyte
// routines are bound here when the code-page module loads; before that, built-in fallbacks
// serve (two-byte codes with leads 0x81-0xFE, escapes decoded directly).
#pragma once

#include "platform/win32/Types.h"
#include "render/DeviceContext.h"

struct LabelTextSERVICES {
  // End of a run the platform draws (stops at tab, line feed, an escape or the end).
  const char* (*ScanNativeRun)(const char* text) = nullptr;
  // End of a run of characters of the built-in fonts.
  const char* (*SkipBuiltinRun)(const char* text) = nullptr;
  // The text engine's conversion to the bitmap fonts, drawing and measuring.
  void (*DrawMultiByteString)(DeviceCONTEXT* dc, int x, int y, const int* tabStops, DWORD colour, DWORD flags,
                              DWORD selector, const char* text) = nullptr;
  int (*MultiByteStringWidth)(const char* text, DWORD selector, const int* tabStops) = nullptr;
};

// Binds the services (null members keep the built-in fallbacks); null unbinds.
void SetLabelTextServices(const LabelTextSERVICES* services);

// The font selector that labels draw with the Windows user-interface font.
DWORD LabelFontSelector();
void SetLabelFontSelector(DWORD selector);

// flags: those of DrawBitmapText; colour kLabelDisabled draws the disabled look.
void DrawLabelText(DeviceCONTEXT* dc, int x, int y, const char* text, DWORD selector, DWORD flags, DWORD colour,
                   const int* tabStops);
int MeasureLabelText(DeviceCONTEXT* dc, const char* text, DWORD selector, const int* tabStops);

// Test entry: unbinds the services and restores the label font selector.
void ResetLabelText();
