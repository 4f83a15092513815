// Paragraph text (ParaTEXT): 16-bit units where a unit of 32 or more is one
// character and a unit below 32 opens a control element whose length follows
// from its first unit. This file steps over elements, writes and reads the
// format switches (codes 6-11) and holds the static tables that switches
// index (font-id lists, standard colours, predefined text effects).
//
// Element lengths by first unit:
//   0-3, 5        1 (stepping forward writes 0 in their place)
//   4             up to and including the next 5 (group)
//   6..10         code - 3 (format switches of byte, word, long, word+long, pair)
//   11, 14, 18    {code, n, n payload units..., n, code}: n + 4
//   12, 13        code - 8 (paragraph controls)
//   15, 19, 20    up to and including the next 21
//   16, 17        code - 13
//   21..31        1
#pragma once

#include <cstdint>

#include "platform/win32/Types.h"
#include "shapes/ColorRecords.h"

// The first units of the control elements that have a name of their own.
enum TextELEMENT : WCHAR {
  TE_GROUP = 4,
  TE_GROUP_END = 5,
  TE_FMT_BYTE = 6,
  TE_FMT_WORD = 7,
  TE_FMT_LONG = 8,
  TE_FMT_WORDLONG = 9,
  TE_FMT_PAIR = 10,
  TE_FMT_COLOR = 11,
  TE_PARA_GROUP = 15,
  TE_OBJECT = 18,
  TE_TEXT_GROUP = 19,
  TE_FIELD = 20,
  TE_CLOSE = 21,
  TE_SEPARATOR = 22,
  TE_LINE_BREAK = 24,
  TE_TEXT_END = 25,
  TE_NO_SPACING = 28,
  TE_TAB = 29,
};

// The hot-text mark {8, 0xF885, id, 8} and its end {6, 0x1F86, 6}.
constexpr WCHAR kHotTextMarkKind = 0xF885;
constexpr WCHAR kHotTextEndKind = 0x1F86;
constexpr DWORD kHotTextKind = 0x10000085;

// The 84-byte text-effect record: kind word, four colour slots, four
// parameters (stored at record offsets 68, 72, 76 and 80).
struct TextEFFECT {
  DWORD Kind = 0;
  ColorSPEC Colors[4];
  int Params[4] = {0, 0, 0, 0};
};
constexpr int kTextEffectBytes = 84;
void TextEffectToBytes(const TextEFFECT& e, BYTE* out84);
TextEFFECT TextEffectFromBytes(const BYTE* in84);
bool TextEffectsEqual(const TextEFFECT& a, const TextEFFECT& b);

// Decoded value of one switch.
struct FormatVALUE {
  int Code = 0;          // 6..11
  int Kind = 0;          // low byte of the kind unit
  WORD KindUnit = 0;     // the whole kind unit
  int Slot = 0;          // bits 11-15 of the kind unit
  DWORD Value = 0;       // the main value (32-bit, or byte/word widened)
  DWORD Value2 = 0;      // the second value (code 9: the 16-bit value; code 10: b)
  ColorSPEC Color;       // colour kinds
  bool HasColor = false;
};

// ---- static tables
constexpr int kBuiltinFontIdCount = 60;
constexpr int kSecondFontIdCount = 37;
constexpr int kStandardColorCount = 29;
constexpr int kPredefinedEffectCount = 13;
extern const DWORD BuiltinFontIds[kBuiltinFontIdCount];
extern const DWORD SecondFontIds[kSecondFontIdCount];
const ColorSPEC& StandardColor(int index);
const TextEFFECT& PredefinedEffect(int index);
// Index of value in a font-id list (entry 0 first, then up to the first 0
// after it); -1 when absent.
int FindFontIdIndex(const DWORD* list, int count, DWORD value);

// The shared colour-change word: readers set bit 31 when they decode a colour
// or a text effect; the line output tests and clears it.
extern DWORD g_ColorChangeWord;

// ---- stepping
WCHAR* NextTextElement(WCHAR* p);
// Bounded form: never steps beyond end (an element cut short by end ends at end).
WCHAR* NextTextElement(WCHAR* p, const WCHAR* end);
const WCHAR* NextElementConst(const WCHAR* p, const WCHAR* end);
// Steps back over the element that ends just before p; never before start.
WCHAR* PrevTextElement(WCHAR* p, const WCHAR* start);
WCHAR* SkipFormatCodes(WCHAR* p, const WCHAR* limit);
WCHAR* SkipFormatCodesBack(WCHAR* p, const WCHAR* limit);
WCHAR* SkipFormatAndParaCodes(WCHAR* p, const WCHAR* limit);
WCHAR* SkipFormatAndParaCodesBack(WCHAR* p, const WCHAR* limit);
WCHAR* SkipParaCodes(WCHAR* p, const WCHAR* limit);
WCHAR* SkipParaCodesBack(WCHAR* p, const WCHAR* limit);

using ScanElementPROC = int (*)(WCHAR* p, WCHAR* end, int a, int b, WCHAR* previous, void* user);
WCHAR* ScanTextElements(WCHAR* p, WCHAR* end, int* found, const BYTE* table, ScanElementPROC callback,
                        int a, int b, void* user);

bool IsHotTextMark(const WCHAR* p);
bool IsHotTextEnd(const WCHAR* p);

// ---- writing switches (answer the units written)
int PutFormatByte(WCHAR* dest, int kind, int value);
int PutFormatWord(WCHAR* dest, int kind, int value);
int PutFormatLong(WCHAR* dest, int kind, DWORD value);
int PutFormatWordLong(WCHAR* dest, int kind, int value16, DWORD value32);
int PutFormatPair(WCHAR* dest, int kind, DWORD a, DWORD b);
// At most 13 units. For kind 8, extra points to a ColorSPEC and value is the slot.
int MakeFormatCode(WCHAR* dest, DWORD kind, int value, std::intptr_t extra);
int MakeColorCode(WCHAR* dest, int slot, const ColorSPEC& color);

DWORD GetEffectColorSlots(DWORD kindWord);
int MakeEffectRecordCodes(WCHAR* dest, const TextEFFECT& effect, int record, int flag);

// ---- reading switches. Each reader takes the position of the kind unit;
// the available units end at end. Answers false for a switch cut short.
bool ReadFormatByte(FormatVALUE* out, const WCHAR* kindUnit);
bool ReadFormatWord(FormatVALUE* out, const WCHAR* kindUnit);
bool ReadFormatLong(FormatVALUE* out, const WCHAR* kindUnit);
bool ReadFormatWordLong(FormatVALUE* out, const WCHAR* kindUnit);
bool ReadFormatPair(FormatVALUE* out, const WCHAR* kindUnit);
bool ReadFormatColor(FormatVALUE* out, const WCHAR* kindUnit);
using FormatReaderPROC = bool (*)(FormatVALUE*, const WCHAR*);
extern const FormatReaderPROC FormatReaders[6];  // codes 6..11
// Decodes the switch at p (which must lie wholly before end); answers the
// position after it, or null when p is no whole switch.
const WCHAR* ReadFormatSwitch(FormatVALUE* out, const WCHAR* p, const WCHAR* end);
// Length in units of the element at p, never more than end - p.
int ElementLength(const WCHAR* p, const WCHAR* end);
