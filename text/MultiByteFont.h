// ExtMBCS text through the built-in bitmap fonts: conversion to the font
// engine's own FontMBCS code, drawing and measuring.
#pragma once

#include "platform/win32/Types.h"

struct DeviceCONTEXT;

constexpr int kFontConvertBufferSize = 10240;

// Converts to FontMBCS in the shared conversion buffer and answers it; the
// contents stay valid until the next call of a routine that uses the buffer.
BYTE* MultiByteToFontCode(const char* src);
BYTE* SharedConvertBuffer();
void DrawMultiByteString(DeviceCONTEXT* dc, int x, int y, const int* tabStops, DWORD colour, DWORD flags,
                         DWORD selector, const char* text);
int MultiByteStringWidth(const char* text, DWORD selector, const int* tabStops);
