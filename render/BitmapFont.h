// Bitmap fonts of user-interface labels: westfont.dot (four fixed and eight
// proportional faces of 13, 16, 20 and 24 pixels) and the square double-byte
// glyph files unifont.13/16/20/24, with the measuring and drawing of label
// text in them, the ideograph variant tables and the scaling of one-bit
// bitmaps.
//
// Label text is FontMBCS: bytes below 0x80 are ASCII, 0xFF starts a
// three-byte code and any other byte from 0x80 a two-byte code.
#pragma once

#include <cstdint>

#include "platform/win32/Types.h"
#include "render/DeviceContext.h"

// Font selector of label text.
constexpr DWORD kLabelFaceMask = 0x0F;        // 0-3 fixed, 4-11 proportional; bits 0-1 the height class
constexpr DWORD kLabelLiteralAmp = 0x10000;   // '&' is a plain character
constexpr DWORD kLabelTurnShift = 20;         // bits 20-23: 0 none, 1 and 2 quarter turns

// Label flags of DrawBitmapText.
constexpr DWORD kLabelRopMask = 0x0F;
constexpr DWORD kLabelHAlignMask = 0xF0000;   // 0 left, 0x10000 centred, others right
constexpr DWORD kLabelHCentre = 0x10000;
constexpr DWORD kLabelVAlignMask = 0xF00000;  // 0 top, 0x100000 middle, others bottom
constexpr DWORD kLabelVMiddle = 0x100000;
constexpr DWORD kLabelAsImage = 0x1000000;    // each line through DeviceINFO::DrawImage
constexpr DWORD kLabelDisabled = 0xFFFFFFFFu; // colour of the disabled look

constexpr int kUnifontGlyphCount = 27497;

int LoadSystemFonts();
void FreeSystemFonts();

// Height in pixels of a face (13, 16, 20 or 24 by its low two bits).
int BitmapFaceHeight(DWORD selector);
// Largest unifont size open (0: none).
int LargestUnifontSize();

// A glyph of size rows of (size + 7) / 8 bytes, or null.
const BYTE* GetUnifontGlyph(int index, int size);

// Variant of an ideograph for the table of selector >> 4 (1 simchi.trs,
// 2 tradchi.trs, 3 japkanji.trs, 4 korhanja.trs). The list, when given,
// receives the alternatives ended by 0, at most capacity words in all.
DWORD MapCJKVariant(DWORD code, int selector, DWORD* list, int capacity);

int NextTabStop(int x, int step, const int* tabStops);

// Width in pixels of (multi-line) label text; the N form takes a length.
int MeasureBitmapText(const BYTE* text, DWORD selector, const int* tabStops);
int MeasureBitmapTextN(const BYTE* text, int length, DWORD selector, const int* tabStops);

// Renders one line (length bytes, no line feed) into a one-bit image held in
// a buffer of this file until the next call; answers the image height
// (0 for nothing).
int RenderBitmapText(const BYTE* text, int length, DWORD selector, const int* tabStops, MonoBITMAP* out);

// Draws multi-line label text; colour kLabelDisabled draws the disabled look.
// The On form takes the device's origin explicitly.
void DrawBitmapText(DeviceCONTEXT* dc, int x, int y, const BYTE* text, DWORD selector, DWORD flags,
                    DWORD colour, const int* tabStops);
void DrawBitmapTextOn(DeviceINFO* dev, int originX, int originY, int x, int y, const BYTE* text,
                      DWORD selector, DWORD flags, DWORD colour, const int* tabStops);

// Scales rows firstRow .. firstRow + rowCount - 1 (cut at outHeight) of a
// one-bit bitmap to the out size, nearest pixel. Modes 1 and 3 read the in
// bitmap turned a quarter (1 counter-clockwise, 3 clockwise on the screen),
// 2 turned a half. Answers the rows written.
int StretchMonoBits(BYTE* out, const BYTE* in, int inWidth, int inHeight, int inStride, int outWidth,
                    int outHeight, int outStride, int firstRow, int rowCount, int mode);

// Scales a one-bit glyph like StretchMonoBits (same arguments and answer),
// but a shrink keeps every inked pixel: each out row (column) is the union of
// a run of in rows (columns), and the runs are chosen so that rows that are
// alike (blank rows, the rows of one thick stroke) merge first, one-pixel
// strokes keep their gaps where the size allows, and no run strays more than
// about a pixel from where the nearest-pixel rule puts it. Growing is by the
// nearest pixel, as StretchMonoBits does.
int ScaleGlyphBits(BYTE* out, const BYTE* in, int inWidth, int inHeight, int inStride, int outWidth,
                   int outHeight, int outStride, int firstRow, int rowCount, int mode);

// True when a device context has more than one colour plane.
bool IsPlanarDevice(HDC dc);

// Hook through which characters the bitmap fonts lack are drawn by the glyph
// rasterizer: renders code at the face height into bitmap (width, height,
// bits within bufferSize bytes), answers the rendered height.
using RenderGlyphBitmapFn = int (*)(MonoBITMAP* bitmap, POINT* origin, int bufferSize, DWORD code, int height);
void SetRenderGlyphBitmapHook(RenderGlyphBitmapFn hook);

// Test entry: frees the fonts and the variant table and binds the hook to
// the glyph rasterizer again.
void ResetBitmapFonts();
