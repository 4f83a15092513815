// FontID values: the 32-bit names of fonts in the font engine.
//
// Bits 26-31 are the family group. Ids built from a PANOSE classification
// hold mixed-radix fields: the top nibble is the serif class, and the low 28
// bits are ((((((weight * 8 + proportion) * 8 + contrast) * 7 + stroke) * 10
// + arm) * 14 + letterform) * 12 + midline) * 32 + x-height, the x-height
// field itself being class * 5 + sub-variant.
#pragma once

#include <cstdint>

#include "platform/win32/Types.h"

constexpr DWORD kFontFamilyMask = 0xFC000000u;
constexpr DWORD kDefaultDirectoryFontId = 0x40500000u;
constexpr DWORD kDefaultWesternFontId = 0x05FF0D2Au;

// Field i (0 to 9) of an id: 0 the serif class (top nibble), 1 weight,
// 2 proportion, 3 contrast, 4 stroke, 5 arm, 6 letterform, 7 midline,
// 8 x-height class, 9 x-height sub-variant.
int FontIdField(DWORD id, int field);

// The FontID of a 10-byte PANOSE classification.
DWORD FontIdFromPanose(const BYTE* panose);

// Style bits of a western face: what a reader sees of it at a glance.
constexpr DWORD kWesternStyleSlanted = 1;
constexpr DWORD kWesternStyleBold = 2;
constexpr DWORD kWesternStyleFixedPitch = 4;
constexpr DWORD kWesternStyleSans = 8;
// The style bits that an id built from a PANOSE classification records.
DWORD WesternStyleOfFontId(DWORD id);

// True when id a is a closer match to wanted than id b (directory search).
bool IsCloserFontId(DWORD a, DWORD b, DWORD wanted);

// Similarity level 0 to 7 of two ids (vector-font search).
int FontIdSimilarity(DWORD a, DWORD b);
